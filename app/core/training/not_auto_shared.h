#pragma once

#include "core/data/workspace/zarn_setting.h"

#include <QString>
#include <QStringList>
#include <optional>

// The project ids kept off the automatic cloud sharing: the setting and its JSON array text.
namespace NotAutoShared {

// Absent until the cloud presence step creates it.
inline const ZarnSetting<QString> setting{QStringLiteral("cloud.not_auto_shared")};

// The ids of the setting's value, each once, non-text elements by their JSON text. Throws
// ZarnError when `value` is no JSON array.
QStringList ids(const QString& value);
QString value(const QStringList& ids);
// The setting's new value with `id` added at the end, or none when it is in already.
// Throws ZarnError when `value` is no JSON array.
std::optional<QString> withProjectId(const QString& value, const QString& id);

} // namespace NotAutoShared
