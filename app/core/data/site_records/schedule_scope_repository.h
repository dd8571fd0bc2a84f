#pragma once

#include "core/data/zarn_executor.h"

// Links of schedule tasks to their scope (LV nodes, rooms, levels) in the unified link table.
class ScheduleScopeRepository {
public:
    // Adds the change and deletion stamps of the link table when it exists.
    static void upgradeSchema(ZarnExecutor& tx);
};
