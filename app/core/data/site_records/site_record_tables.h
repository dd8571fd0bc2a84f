#pragma once

#include "core/data/zarn_executor.h"

namespace ZarnSchema {

// The create steps of print orders, daily reports, protocols and the project schedule.
void createPrintOrdersSchema(ZarnExecutor& tx);
void createDailyReportsSchema(ZarnExecutor& tx);
void createProjectProtocolsSchema(ZarnExecutor& tx);
void createProjectScheduleSchema(ZarnExecutor& tx);

// The two column steps of the protocol table; both do nothing while the table is missing.
void upgradeProjectProtocolsPayload(ZarnExecutor& tx);
void upgradeProjectProtocolsDeletedAt(ZarnExecutor& tx);

} // namespace ZarnSchema
