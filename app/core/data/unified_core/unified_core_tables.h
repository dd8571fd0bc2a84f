#pragma once

#include "core/data/zarn_executor.h"

// The create step of the tables that tie the project records together: standards profiles,
// viewer assets and entity links.
namespace ZarnSchema {

void createUnifiedCoreLinkSchema(ZarnExecutor& tx);

} // namespace ZarnSchema
