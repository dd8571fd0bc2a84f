#pragma once

#include "core/data/zarn_executor.h"

// The upgrade steps that belong to no table builder: column additions, data repairs and the
// room relinking of issue locations. Each gets the executor of the open's transaction.
namespace ZarnSchema {

// The workforce, work time and photo columns of the daily reports.
void upgradeDailyReportsV2(ZarnExecutor& tx);
// Due and payment dates of invoices.
void upgradeAvaCashflowSchema(ZarnExecutor& tx);
// The invoice accounting columns, the deduction tables, and the new amounts filled from `amount`.
void upgradeAvaInvoiceAccountingSchema(ZarnExecutor& tx);
void upgradeAvaInvoiceDocumentsSchema(ZarnExecutor& tx);
void upgradeAvaInvoiceDeductionBasisSchema(ZarnExecutor& tx);
// The invoice number within its contract (counted once, when the column is new) and the two
// renamed statuses.
void upgradeAvaInvoiceChainSchema(ZarnExecutor& tx);
// Every plan location of every issue gets the plan room its point lies in.
void relinkIssueLocationRooms(ZarnExecutor& tx);

} // namespace ZarnSchema
