#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace MailBridge {

using ordered_json = nlohmann::ordered_json;

// Answers one request of the mail bridge over the IMAP account it carries; folder is the folder
// of the request file (the program's "tools" folder), which also holds the list cache and the
// copies opened by "open". Raises on any failure; the caller turns it into "ok" false.
ordered_json answer(const ordered_json& request, const QString& folder);

} // namespace MailBridge
