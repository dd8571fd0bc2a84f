#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class CloudClient;
class ZarnToolArgs;

// The cloud files, the plan viewer states and the company profile: "files upload|ensure|key",
// "planviewer sync" and "company-profile".
// None for another command.
std::optional<ordered_json> cloudFilesRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args);
