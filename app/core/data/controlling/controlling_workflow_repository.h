#pragma once

#include "core/ava/invoice_approval.h"
#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_executor.h"

#include <QMap>
#include <QString>

class ZarnDatabase;

// Reserve, budget transfers, invoice approvals, change order links and notices of the controlling.
// Keeps no state between calls; any number may exist side by side.
class ControllingWorkflowRepository {
public:
    explicit ControllingWorkflowRepository(ZarnDatabase& database) : m_database(database), m_costs(database) {}

    // Creates the five workflow tables with their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);

    // Every decision on the invoice, by decision time, then in the order they were written.
    InvoiceApprovalState invoiceApprovals(const QString& invoiceId);
    // Invoice id -> its decisions, for the project's invoices with at least one decision.
    QMap<QString, InvoiceApprovalState> invoiceApprovalsForProject(const QString& projectId);

    // Confirms the next stage as the acting person. The decision row, the status change and
    // the audit event are written in one transaction: a refusal leaves none of them.
    void approveInvoiceStage(const QString& invoiceId, int stage, const ControllingActor& actor, bool deputy,
                             const QString& note);
    // Rejects the invoice with a reason; every approval before it stops counting.
    void rejectInvoice(const QString& invoiceId, int stage, const ControllingActor& actor, const QString& note);

private:
    ZarnDatabase& m_database;
    CostControllingRepository m_costs;
};
