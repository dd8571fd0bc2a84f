#pragma once

#include "core/data/zarn_executor.h"

// The row-level sync engine: the outbox of local changes and its bookkeeping tables.
class CloudSync {
public:
    // Creates the outbox, sync state and sync switch (recording off in a new file), then
    // installs the change triggers. Safe to run again.
    static void upgradeSchema(ZarnExecutor& tx);
    // Gives every synchronised table that exists three change triggers; existing triggers stay.
    static void installTriggers(ZarnExecutor& tx);
};
