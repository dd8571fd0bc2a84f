#pragma once

#include "core/data/zarn_executor.h"

// The create steps of the contract execution tables: change orders, dayworks, invoices.
namespace ZarnSchema {

void createAvaExecutionSchema(ZarnExecutor& tx);
// Parts of it that an upgrade step also runs on its own: the invoice deduction tables with their
// templates, and the invoice document table, each with its index, when missing.
void createAvaInvoiceDeductionTables(ZarnExecutor& tx);
void createAvaInvoiceDocumentsTable(ZarnExecutor& tx);
void createAvaInvoiceRevisionSchema(ZarnExecutor& tx);
void createAvaInvoiceCreditSchema(ZarnExecutor& tx);

} // namespace ZarnSchema
