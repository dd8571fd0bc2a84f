#pragma once

#include "core/data/zarn_executor.h"

namespace ZarnSchema {

// The two triggers that make a table write-once: every update and every delete aborts
// with `message`, which reaches the caller as the statement's error text.
void createWriteOnceTriggers(ZarnExecutor& tx, const QString& table, const QString& updateTrigger,
                             const QString& deleteTrigger, const QString& message);

} // namespace ZarnSchema
