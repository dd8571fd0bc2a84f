#pragma once

#include "core/data/zarn_executor.h"

// Reserve, budget transfers, invoice approvals, change order links and notices of the controlling.
class ControllingWorkflowRepository {
public:
    // Creates the five workflow tables with their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
