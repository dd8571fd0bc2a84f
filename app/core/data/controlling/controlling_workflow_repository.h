#pragma once

#include "core/ava/controlling_lifecycle.h"
#include "core/ava/controlling_records.h"
#include "core/ava/invoice_approval.h"
#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_executor.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;

// A damage allocation as the dialog hands it over: the damaged firm's contract claims a change
// order at +amount, the causer's contract is charged the same amount. Texts as typed.
struct DamageAllocationInput {
    QString projectId;
    QString claimContractId;
    QString chargeContractId;
    QString title;
    QString cause;
    // The chosen cost position: the claim's, and the charge's when the causer's contract has none.
    QString zarnId;
    double amount = 0;
    // "open" or "approved".
    QString status = QStringLiteral("open");
};

struct DamageAllocationIds {
    QString chargeId;
    QString claimId;
};

// A written notice letter about one charge.
struct DamageNoticeRecord {
    QString projectId;
    QString chargeId;
    QString recipient;
    QString email;
    QString subject;
    QString pdfPath;
    QString emlPath;
};

// Reserve, budget transfers, invoice approvals, change order links and notices of the controlling.
// Keeps no state between calls; any number may exist side by side.
class ControllingWorkflowRepository {
public:
    explicit ControllingWorkflowRepository(ZarnDatabase& database) : m_database(database), m_costs(database) {}

    // Creates the five workflow tables with their indexes when missing.
    static void upgradeSchema(ZarnExecutor& tx);
    // The accounts of requester and decider of a budget transfer (schema step 50).
    static void upgradeActorKeys(ZarnExecutor& tx);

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

    // The reserve and the budget transfers under the four-eyes rule; the acting person requests,
    // decides and sets the reserve.
    // The stored reserve and the sums of approved transfers out of and back into it.
    ReserveStatus reserveStatus(const QString& projectId);
    // Sets the project's reserve (net); it cannot fall below what has left it.
    void setReserve(const QString& projectId, double amount, const QString& note, const ControllingActor& actor);
    // Requests a transfer from `source` to `target` (the empty key is the reserve); its id. The
    // code is "BV-" and the project's number of transfers + 1, taken inside the inserting
    // transaction.
    QString requestBudgetTransfer(const QString& projectId, const QString& source, const QString& target, double amount,
                                  const QString& reason, const ControllingActor& actor);
    // Approves or rejects a requested transfer. An approval moves the budgets and records a budget
    // revision in the same transaction: a refusal or failure leaves the transfer undecided and no
    // budget moved; only "no budget recorded" skips the revision.
    void decideBudgetTransfer(const QString& transferId, bool approve, const ControllingActor& actor, bool deputy,
                              const QString& note);
    // Every column of the project's transfers, newest request first.
    ZarnRows budgetTransfers(const QString& projectId);

    // Damage allocations and notices.
    // The claim, the charge, both notes and their link in one transaction, created by the acting
    // person: a refusal or failure leaves none of them.
    DamageAllocationIds createDamageAllocation(const DamageAllocationInput& input, const ControllingActor& actor);
    // The cost item with the largest contract total among the contract's items; none without one.
    std::optional<QString> mainZarnIdOfContract(const QString& contractId);
    // The project's damage links with both change orders, their firms and the charged firm's
    // e-mail, newest first.
    ZarnRows damageLinks(const QString& projectId);
    // A notice in "draft", created by the acting person; its id.
    QString recordNotice(const DamageNoticeRecord& notice, const ControllingActor& actor);
    // Every notice of the project, newest first.
    ZarnRows notices(const QString& projectId);
    // "sent" now by the acting person, whatever its status was.
    void markNoticeSent(const QString& noticeId, const ControllingActor& actor);

    // The lifecycle of the project's controlling and its closing by the acting person.
    // The 14 facts in their order, each read by its own query outside any transaction.
    ControllingLifecycleFacts lifecycleFacts(const QString& projectId);
    // What stands against closing now, in order; empty when nothing does.
    QStringList closingBlockers(const QString& projectId);
    // Freezes the controlling as a snapshot titled "Abschluss Controlling" whose note names the
    // acting person and the open points; its id. With open points and no override it refuses and
    // stores nothing; it does not itself ask for a reason.
    QString closeControlling(const QString& projectId, const ControllingActor& actor, bool overrideBlockers,
                             const QString& note);

private:
    ZarnDatabase& m_database;
    CostControllingRepository m_costs;
};
