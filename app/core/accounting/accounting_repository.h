#pragma once

#include "core/data/zarn_executor.h"

// The accounting export and its log of exported invoices.
class AccountingRepository {
public:
    // Creates the export log table when missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
