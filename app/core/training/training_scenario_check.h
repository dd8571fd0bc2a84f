#pragma once

#include "core/format/zarn_json.h"

class TrainingProjectSeeder;

// Reads every file of the training scenario with the program's own readers and says what they
// found: the reference day, plans with their pages, LVs with their positions against the data
// file, offers with their prices, the model's storeys, spaces, columns and component "TWP-D7",
// and "problems" (German sentences; empty when all agree). Throws only when the data file is
// unreadable.
namespace TrainingScenarioCheck {

ordered_json run(TrainingProjectSeeder& seeder);

} // namespace TrainingScenarioCheck
