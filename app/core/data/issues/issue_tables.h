#pragma once

#include "core/data/zarn_executor.h"

// The create steps of the project issue tables and of the document folder tree.
namespace ZarnSchema {

void createDocumentFoldersTable(ZarnExecutor& tx);
void createProjectIssuesSchema(ZarnExecutor& tx);

} // namespace ZarnSchema
