#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <optional>

class CloudClient;
class CloudSync;
class ZarnToolArgs;

// The cloud service's commands: context, team administration, history, workspace push and
// enqueueing, sign-in and sign-up with the steps after them, the sync run, sharing, deleting and
// the sign-out after a final run. None for another command.
std::optional<ordered_json> cloudTeamRun(CloudClient& client, const QString& sub, const ZarnToolArgs& args);

// `--die-at <point>` of the push and pull commands: the process ends with SIGKILL when the engine
// reaches that point. Throws ZarnError for an unknown point.
void cloudDieAt(CloudSync& sync, const ZarnToolArgs& args);
