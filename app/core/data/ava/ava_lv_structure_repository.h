#pragma once

#include "core/data/zarn_executor.h"

// The structure of a tender's bill of quantities: numbering mask, position kinds, quantity lines.
class AvaLvStructureRepository {
public:
    // Adds the mask and position kind columns and creates the quantity line table; does
    // nothing while the tender table is missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
