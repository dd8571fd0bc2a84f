#pragma once

#include "core/ava/invoice_calculation.h"
#include "core/data/zarn_row.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;
class ZarnExecutor;

// Options of a new change order, daywork or invoice; all but the status matter for invoices only.
struct AvaExecutionEntryOptions {
    // None: "received" for an invoice (the first status of its machine), "open" for the others.
    std::optional<QString> status;
    QString invoiceNo;
    std::optional<ZarnDateTime> invoiceDate; // none: now, local
    std::optional<ZarnDateTime> dueDate;
    double vatPct = 0;
};

// Options of an invoice status change.
struct AvaExecutionStatusOptions {
    std::optional<double> paidAmount;
    std::optional<ZarnDateTime> paymentDate; // none: now, local
    std::optional<bool> skontoApplied;
};

// The review of one invoice as the review form saves it. A deduction is a map with the keys
// "category", "label", "calc_type", "rate", "basis" and "custom_base"; other keys are ignored.
struct AvaInvoiceAccounting {
    QString invoiceNo;
    QString invoiceType;
    ZarnDateTime invoiceDate;
    std::optional<ZarnDateTime> dueDate;
    double performanceNet = 0;
    QString discountType; // "fixed", anything else a percentage
    double discountValue = 0;
    double vatPct = 0;
    QString skontoType;
    double skontoValue = 0;
    bool skontoApplied = false;
    QString note;
    QList<QVariantMap> deductions;
    std::optional<ZarnDateTime> skontoDueDate;
};

// The master cost items, their national classification references and the import markers, the
// projects' cost structure, the live controlling figures and the execution entries.
class CostControllingRepository {
public:
    explicit CostControllingRepository(ZarnDatabase& database) : m_database(database) {}

    // Writes every item of the list and its references in one transaction, updating known
    // items in place so that rows referring to them stay; records version, row count and time.
    void importMasterClassification(const ordered_json& items);
    qint64 costItemCount();
    // The stored master classification version, or nothing.
    std::optional<QString> metadataValue();

    // Adds every active master item the project's cost structure lacks; existing rows stay.
    void ensureProjectCostStructure(const QString& projectId);
    // The active items in one system ("ZARNOVA" for the own ids and names), at most limit
    // rows; a search text matches id, name, code or title literally.
    ZarnRows classificationRows(int limit, const QString& search, const QString& system);
    // One row per listed cost position with its figures, computed live, followed by the
    // positions that have figures but are not listed (outside the search or the limit, or no
    // master item at all).
    ZarnRows controllingRows(int limit, const QString& projectId, const QString& system, const QString& search = {});
    // The keys of a controlling row in their order, for readers that show them in order.
    static const QStringList& controllingKeys();
    // The project's change orders ("change"), dayworks ("daywork") or invoices (anything else)
    // with "contract_code" and "bidder_name", newest first.
    ZarnRows avaExecutionEntries(const QString& projectId, const QString& kind);

    // Execution entries: kind "change", "daywork" or "invoice". The new entry's id; codes NT-, RG-
    // and RE- count per project, an invoice's sequence per contract.
    QString createAvaExecutionEntry(const QString& contractId, const QString& zarnId, const QString& kind,
                                    const QString& projectId, const QString& title, double amount,
                                    const AvaExecutionEntryOptions& options = {});
    // Change orders and dayworks take any status (a change order's linked change orders follow);
    // invoices go through their status machine with its guards, bookings, snapshot, audit event
    // and the chain recalculation in one transaction. A missing entry changes nothing.
    void updateAvaExecutionStatus(const QString& kind, const QString& id, const QString& status,
                                  const AvaExecutionStatusOptions& options = {});

    // Saves the review of an invoice not yet released and recalculates its contract's chain.
    void updateAvaInvoiceAccounting(const QString& invoiceId, const AvaInvoiceAccounting& values);
    // The invoice's place in its contract: order value, earlier released net, remainder; empty
    // when the invoice, its contract or its bidder is missing.
    ZarnRow avaInvoiceChainContext(const QString& invoiceId);
    // Replaces the project's deduction templates by the list (deduction maps as above).
    void saveAvaInvoiceDeductionTemplates(const QString& projectId, const QList<QVariantMap>& deductions);
    // By sort_order, then id.
    ZarnRows avaInvoiceDeductionTemplates(const QString& projectId);
    // The project's released invoices with "contract_code", "bidder_name", "credit_net" and
    // "credit_gross" (approved credit notes), by due date (else invoice date), then invoice date.
    ZarnRows avaInvoiceCashflow(const QString& projectId);

    // The invoice row with "contract_code", "bidder_name" and "deductions" (its deduction rows by
    // sort_order, then id); nothing when the invoice, its contract or its bidder is missing.
    std::optional<ZarnRow> avaInvoiceAccounting(const QString& invoiceId);

    // Invoice audit trail: a hash chain of events per invoice that the store keeps unchanged.
    // Appends one event without statuses in a transaction of its own.
    void appendInvoiceAuditEvent(const QString& invoiceId, const QString& eventType, const QString& description,
                                 const ordered_json& details);
    // A new current document version of the invoice (the file stays where it is) and its event.
    void addAvaInvoiceDocument(const QString& fileName, const QString& filePath, const QString& invoiceId);
    // Newest version first.
    ZarnRows avaInvoiceDocuments(const QString& invoiceId);
    std::optional<ZarnRow> avaCurrentInvoiceDocument(const QString& invoiceId);
    // The event of a written audit protocol PDF.
    void recordAvaInvoiceProtocol(const QString& invoiceId, const QString& filePath);
    // avaInvoiceAccounting with "payments", "credits", "audit", "snapshots" and "documents".
    ZarnRow avaInvoiceProtocolData(const QString& invoiceId);
    // Newest version first.
    ZarnRows avaInvoiceSnapshots(const QString& invoiceId);
    // By sequence number.
    ZarnRows avaInvoiceAudit(const QString& invoiceId);
    // By credit date, then creation.
    ZarnRows avaInvoiceCreditNotes(const QString& invoiceId);
    // By booking number.
    ZarnRows avaInvoicePayments(const QString& invoiceId);

private:
    struct AuditStatuses {
        std::optional<QString> fromStatus;
        std::optional<QString> toStatus;
    };
    // Appends one event on the executor, inside a transaction (a savepoint of the caller's), so
    // that reading the last link and inserting the next one are one step for any writer.
    void appendInvoiceAudit(ZarnExecutor& executor, const QString& invoiceId, const QString& eventType,
                            const QString& description, const ordered_json& details,
                            const AuditStatuses& statuses = {});
    // Freezes the invoice with all its rows; the new snapshot's id.
    QString createInvoiceSnapshot(ZarnExecutor& executor, const QString& invoiceId, const QString& snapshotType);

    // Recalculates every invoice of the contract in its chain order against the net released
    // before it; inside the caller's transaction.
    void recalculateInvoiceChain(ZarnExecutor& tx, const QString& contractId);
    static InvoiceAdjustment storedAdjustment(const QString& type, const QVariant& value);
    static InvoiceDeductionBasis storedDeductionBasis(const QString& basis);
    // The chain context read on the executor; nothing when invoice, contract or bidder is missing.
    std::optional<ZarnRow> invoiceChainContext(ZarnExecutor& executor, const QString& invoiceId);
    // Refuses an approval or payment whose stages the workflow has not approved.
    void checkApprovalStages(ZarnExecutor& executor, const QString& invoiceId, const QString& status);
    void updateInvoiceStatus(const QString& invoiceId, const QString& status, const AvaExecutionStatusOptions& options);

    friend struct CostControllingRepositoryTestAccess;

    ZarnDatabase& m_database;
};
