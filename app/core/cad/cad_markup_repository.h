#pragma once

#include "core/data/zarn_executor.h"

// Markups drawn over CAD drawings, kept beside the drawing file in the database.
class CadMarkupRepository {
public:
    // Creates the markup table and its index when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
