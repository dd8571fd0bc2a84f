#pragma once

#include "core/data/zarn_executor.h"

// Tender dates and the invitations of bidders to a tender.
class AvaTenderingRepository {
public:
    // Adds the four date columns of the tender table and creates the invitation table;
    // does nothing while the tender table is missing.
    static void upgradeSchema(ZarnExecutor& tx);
};
