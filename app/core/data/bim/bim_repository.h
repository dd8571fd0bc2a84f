#pragma once

#include "core/data/zarn_executor.h"

// The imported building models of a project with their storeys, spaces and elements.
class BimRepository {
public:
    // Creates the four model tables and their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
