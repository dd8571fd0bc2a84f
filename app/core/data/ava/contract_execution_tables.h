#pragma once

#include "core/data/zarn_executor.h"

// The create steps of the contract execution tables: change orders, dayworks, invoices.
namespace ZarnSchema {

void createAvaExecutionSchema(ZarnExecutor& tx);
void createAvaInvoiceRevisionSchema(ZarnExecutor& tx);
void createAvaInvoiceCreditSchema(ZarnExecutor& tx);

} // namespace ZarnSchema
