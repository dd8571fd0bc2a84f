#pragma once

#include "core/data/zarn_executor.h"

namespace ZarnSchema {

// The two column steps of the protocol table; both do nothing while the table is missing.
void upgradeProjectProtocolsPayload(ZarnExecutor& tx);
void upgradeProjectProtocolsDeletedAt(ZarnExecutor& tx);

} // namespace ZarnSchema
