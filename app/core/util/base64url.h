#pragma once

#include <QByteArray>
#include <optional>

namespace Base64Url {

// URL-safe alphabet, "=" padding kept.
QByteArray encode(const QByteArray& data);
// Accepts missing padding and the standard alphabet too; nullopt on bad input.
std::optional<QByteArray> decode(const QByteArray& text);

} // namespace Base64Url
