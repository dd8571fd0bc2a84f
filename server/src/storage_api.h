#pragma once

#include "pg.h"
#include "router.h"
#include "settings.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ZarnCloud {

// The largest object a bucket takes; nullopt for an unknown bucket.
std::optional<std::size_t> bucketLimit(const std::string& bucket);

// The bucket and the still encoded name of an upload path as sent
// (/storage/v1/object/<bucket>/<name>); nullopt for other paths (the list call among them).
struct UploadTarget {
    std::string bucket;
    std::string name;
};
std::optional<UploadTarget> uploadTargetOf(const std::string& path);

// A stored name: segments split at "/", none empty, "." or "..", no backslash and no control
// character, at most 1,024 bytes.
bool validObjectName(const std::string& name);

// The file of an object in the storage folder: a digest of bucket and name, never the name.
std::string objectPathHash(const std::string& bucket, const std::string& name);

// Hands the body on in chunks; false from the sink stops it. False when the body broke off.
using BodySource = std::function<bool(const std::function<bool(const char*, std::size_t)>&)>;

// Stores an upload of `length` bytes read from `body` inside the call's transaction: the row
// first (rights and an existing name decide), the bytes into a temporary file, then renamed.
void storeUpload(ApiCall& call, const UploadTarget& target, std::size_t length, const BodySource& body);

// Removes temporary files and files without a row from the storage folder (at the start).
void cleanStorageFolder(PgConnection& db, const Settings& settings);

} // namespace ZarnCloud
