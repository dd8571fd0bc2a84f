#pragma once

#include "core/data/zarn_row.h"
#include "core/domain/cost_price.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;
class ZarnExecutor;

// The named arguments of CostControllingRepository::upsertCostItem.
struct CostItemFields {
    std::optional<QString> parentZarnId = std::nullopt;
    QString unit = {};
    qint64 level = 1;
    QString legacyId = {};
    QString objectType = {};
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
    // Budget approval, controlling snapshots, kept values, single master items and table layouts.
    // Writes the position's kept values; a column whose key is missing or null becomes 0 or "".
    void saveProjectCostControl(const QString& zarnId, const QString& projectId, const QVariantMap& values);
    // Freezes every budget other than 0 as the next revision (B-001, …); its id.
    QString approveCurrentBudget(const QString& projectId, const QString& reason, const QString& title);
    // Newest revision first.
    ZarnRows budgetRevisions(const QString& projectId);
    // Freezes the controlling rows as the next snapshot (KS-001, …) at the cut-off text; its id.
    QString createControllingSnapshot(const ZarnDateTime& cutoff, const QString& note, const QString& projectId,
                                      const QString& title);
    // By cut-off date, then number, newest first.
    ZarnRows controllingSnapshots(const QString& projectId);
    // Inserts the master item or overwrites its columns in place, so rows referring to it stay.
    void upsertCostItem(const QString& zarnId, const QString& name, const CostItemFields& fields = {});
    void saveTablePreference(const QString& projectId, const QString& tableKey, const QString& configJson);
    // The stored text, or nothing.
    std::optional<QString> loadTablePreference(const QString& projectId, const QString& tableKey);

    // Price memory and calculation snapshots.
    // The item's entries from all projects, newest price date first, at most 100.
    ZarnRows pricesFor(const QString& zarnId);
    // Nothing when the item has no entry.
    std::optional<CostPriceStats> statsFor(const QString& zarnId);
    // The newest 1000 entries with "item_name"; entries of a missing item are left out.
    ZarnRows allPrices();
    // Inserts the entry or replaces the one with its id.
    void savePrice(const HistoricalCostPrice& price);
    // The fixed snapshots, highest number first.
    ZarnRows calculationSnapshots(const QString& projectId);
    // Fixes the newest estimate price per item as the next snapshot (K01, …): "id",
    // "revision_code", "total_amount", "item_count".
    ZarnRow fixCalculationSnapshot(const QString& note, const QString& projectId, const QString& title);
    // A draft tender of the snapshot's items: "id", "tender_code", "item_count", "source_revision".
    ZarnRow createAvaFromSnapshot(const QString& projectId, const QString& snapshotId);
    // Rebuilds the project's estimate prices from the calculation of its LV positions.
    void syncLvCalculationsToProject(const QString& projectId);

    // The project's change orders ("change"), dayworks ("daywork") or invoices (anything else)
    // with "contract_code" and "bidder_name", newest first.
    ZarnRows avaExecutionEntries(const QString& projectId, const QString& kind);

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

    friend struct CostControllingRepositoryTestAccess;

    ZarnDatabase& m_database;
};
