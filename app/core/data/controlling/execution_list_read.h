#pragma once

#include "core/ava/invoice_approval.h"
#include "core/data/zarn_row.h"

#include <QMap>
#include <QSet>
#include <QString>

class ZarnDatabase;

// What one load of an execution list reads: the project's entries of the kind ("change",
// "daywork" or "invoice") with their contract and firm, newest first; for invoices the approval
// decisions of those with at least one; for change orders the ids on either side of a damage
// allocation.
struct ExecutionListRead {
    ZarnRows entries;
    QMap<QString, InvoiceApprovalState> approvals;
    QSet<QString> linkedChangeIds;

    static ExecutionListRead read(ZarnDatabase& database, const QString& projectId, const QString& kind);
};
