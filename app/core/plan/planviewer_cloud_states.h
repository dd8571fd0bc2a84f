#pragma once

#include "core/cloud/planviewer_cloud.h"

// The plan viewer's own way to a project's stored state, for the cloud's merge of plan viewer
// states: the database row, or the state file while the database is behind it; saves through
// PlanviewerStorage (row, derived rooms and quantities, state file).
namespace PlanviewerCloudStates {

PlanviewerStates standard();

} // namespace PlanviewerCloudStates
