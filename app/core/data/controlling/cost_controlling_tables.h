#pragma once

#include "core/data/zarn_executor.h"

// The create steps of the cost controlling tables: classification, prices, controlling figures,
// budget revisions.
namespace ZarnSchema {

void createCostControllingSchema(ZarnExecutor& tx);
void createCostControllingV2Schema(ZarnExecutor& tx);
void createMasterClassificationCoreSchema(ZarnExecutor& tx);
void createControllingRevisionSchema(ZarnExecutor& tx);

} // namespace ZarnSchema
