#pragma once

#include "core/data/zarn_executor.h"

// Cost estimates with their lines, and the imported benchmark libraries.
class CostEstimateRepository {
public:
    // Creates the four estimate and benchmark tables with their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
