#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

// The hash and apply rule of the workspace entries that travel to and from the cloud.
namespace WorkspaceEntries {

// SHA-1 of the UTF-8 bytes of the entry's compact JSON text, as 40 lower-case hex digits.
QString entryHash(const ordered_json& entry);
// "ws:" + project id + ":" + entry key: where the hash of the last uploaded or applied state lies.
QString metaKey(const QString& projectId, const QString& entryKey);
// True without a local entry; false when local and remote hash alike; otherwise true only when
// the stored hash is missing or still equals the local hash (a locally changed entry wins).
bool shouldApply(const std::optional<ordered_json>& local, const ordered_json& remote,
                 const std::optional<QString>& storedHash);

} // namespace WorkspaceEntries
