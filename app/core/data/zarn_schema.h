#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <optional>

// The schema of the one database file: the create step for a new file and the
// numbered upgrade steps for an older one. Both run inside the open's exclusive transaction.
namespace ZarnSchema {

constexpr int currentVersion = 52;

using SchemaStep = void (*)(ZarnExecutor& tx);

// A named slot of the create step; a slot without a function is skipped.
struct CreateSlot {
    const char* name;
    SchemaStep run;
};

// A numbered upgrade step: runs when the stored version is below `version`.
struct UpgradeSlot {
    int version;
    const char* name;
    SchemaStep run;
};

// The base tables, then every slot in order, then the "schema_version" row.
void createSchema(ZarnExecutor& tx);
// Runs every upgrade step above `oldVersion` in list order, then writes the "schema_version" row.
// Throws ZarnError before running anything when a due step has no function.
void migrateSchema(ZarnExecutor& tx, int oldVersion, int newVersion);

void createBaseTables(ZarnExecutor& tx);

// The rooms' create steps after the base tables, in the order they run, and the numbered
// upgrade steps in order. Defined by the steps file, the one place that knows the rooms.
QList<CreateSlot> createSlots();
QList<UpgradeSlot> upgradeSlots();

// True when a step exists for every version after `oldVersion` up to `newVersion`, so an
// upgrade brings the file all the way; a file that cannot be brought there is left untouched.
bool canUpgrade(int oldVersion, int newVersion);
// The first version after `oldVersion` up to `newVersion` whose step is missing (there is no
// step 37 by design), or nothing.
std::optional<int> missingUpgradeStep(int oldVersion, int newVersion);

// Tests only: the upgrade list stands in for the real one until reset with nothing.
void setUpgradeSlotsForTests(std::optional<QList<UpgradeSlot>> replacement);

} // namespace ZarnSchema
