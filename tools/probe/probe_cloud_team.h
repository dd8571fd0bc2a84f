#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class CloudClient;
class ZarnToolArgs;

// The cloud service's commands: context, team administration, history, workspace push and
// enqueueing, sign-in and sign-up with the steps after them. None for another command.
std::optional<ordered_json> cloudTeamRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args);
