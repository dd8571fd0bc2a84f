#pragma once

#include "core/data/zarn_executor.h"

// The create steps of the tendering tables: calculation snapshots, tenders, LV, exchange files,
// libraries, offers, awards, contracts.
namespace ZarnSchema {

void createCalculationWorkflowSchema(ZarnExecutor& tx);
void createAvaLvEditorSchema(ZarnExecutor& tx);
void createAvaExchangeSchema(ZarnExecutor& tx);
void createAvaLibrarySchema(ZarnExecutor& tx);
void createAvaOfferAwardSchema(ZarnExecutor& tx);
void createAvaContractSchema(ZarnExecutor& tx);

} // namespace ZarnSchema
