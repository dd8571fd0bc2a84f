#pragma once

#include "core/data/zarn_executor.h"

// The create steps of the rows derived from the plan viewer state: plan rooms and quantity items.
namespace ZarnSchema {

void createPlanRoomsSchema(ZarnExecutor& tx);
void createQuantityItemsSchema(ZarnExecutor& tx);
// Makes idx_quantity_items_lv cover the sums per LV position in a file made before.
void upgradeQuantityItemsLvIndex(ZarnExecutor& tx);

} // namespace ZarnSchema
