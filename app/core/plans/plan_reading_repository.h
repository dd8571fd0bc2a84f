#pragma once

#include "core/data/zarn_executor.h"

// The stored readings of plan files: scale, room stamps and traced room contours.
class PlanReadingRepository {
public:
    // Creates the reading table and its index when missing and adds the three later columns.
    static void upgradeSchema(ZarnExecutor& tx);
};
