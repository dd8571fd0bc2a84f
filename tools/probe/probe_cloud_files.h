#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class CloudClient;
class ZarnToolArgs;

// The cloud files and the plan viewer states: "files upload|ensure|key" and "planviewer sync".
// None for another command.
std::optional<ordered_json> cloudFilesRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args);
