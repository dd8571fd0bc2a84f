#pragma once

#include "core/data/zarn_executor.h"

// Fee agreements of a project with their time entries and fee invoices.
class FeeRepository {
public:
    // Creates the three fee tables and the invoice index when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
