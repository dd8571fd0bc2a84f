#pragma once

#include "core/ava/controlling_row.h"
#include "core/ava/invoice_calculation.h"
#include "core/data/zarn_row.h"
#include "core/domain/cost_price.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>

class ZarnDatabase;
struct OfferCheckItem;
struct AvaComparisonOffer;
class ZarnExecutor;
namespace ControllingExecution {
struct Entry;
}

// Eventual and alternative positions count 0 in every offer and award total.
bool isOutsideLvTotal(const QVariant& positionKind);

// The optional parts of a hand-made LV row.
struct AvaLvNodeOptions {
    std::optional<QString> parentId;
    QString longText;
    int hierarchyLevel = 0;
};

// One exchange file read into a tender, as the archive keeps it.
struct AvaExchangeImport {
    QByteArray bytes;
    // An array of objects (the import's severity, code and message of each finding).
    ordered_json diagnostics = ordered_json::array();
    QString fileName;
    QString formatCode;
    QString formatLabel;
    QString projectId;
    std::optional<QString> tenderId;
    // "ok", "warning" or "error".
    QString validationStatus;
};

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

// The named arguments of CostControllingRepository::upsertCostItem.
struct CostItemFields {
    std::optional<QString> parentZarnId = std::nullopt;
    QString unit = {};
    qint64 level = 1;
    QString legacyId = {};
    QString objectType = {};
};

// The one store behind tendering, execution and cost controlling: tenders and their LV rows,
// the master cost items, their national classification references and the import markers, the
// projects' cost structure, the live controlling figures, the execution entries and the invoice
// audit trail.
class CostControllingRepository {
public:
    explicit CostControllingRepository(ZarnDatabase& database) : m_database(database) {}

    // Tenders ("Leistungsverzeichnis") of a project, newest first, with "source_revision",
    // "item_count" and "calculation_total" (from the LV rows when there are any, else from the
    // tender items; eventual and alternative positions count 0 in the total).
    ZarnRows avaTenders(const QString& projectId);
    std::optional<ZarnRow> avaTender(const QString& tenderId);
    // A new empty tender with a technical source snapshot of its own: code "LV" and the next free
    // number (the preferred one when it is free), the snapshot numbered below every other one.
    // The row as avaTenders gives it.
    ZarnRow createManualAvaTender(const QString& projectId, const QString& standardProfile, const QString& title,
                                  const QString& description = {},
                                  const std::optional<QString>& preferredCode = std::nullopt);
    // "LV 3 - Rohbau" -> ("LV03", "Rohbau"); a text without such a code -> (nothing, the text trimmed).
    static std::pair<std::optional<QString>, QString> splitLvTitle(const QString& text);
    // Every LV row of the tender in LV order, after giving a tender without rows its flat LV.
    ZarnRows avaLvNodes(const QString& tenderId);
    // A tender without LV rows gets one position per tender item; two first calls give one LV.
    void ensureAvaLvEditorNodes(const QString& tenderId);
    // A row at the end of the LV; its id.
    QString createAvaLvNode(const QString& tenderId, const QString& nodeType, const QString& positionNo,
                            const QString& shortText, const std::optional<double>& quantity, const QString& unit,
                            const std::optional<double>& calculationUnitPrice, const AvaLvNodeOptions& options = {});
    // The named columns of one row, as AvaLvStructureRepository::update writes them.
    void updateAvaLvNode(const QString& nodeId, const QVariantMap& changes);
    void deleteAvaLvNode(const QString& nodeId);
    // All LV rows of the tender replaced by the imported ones, in list order.
    void replaceAvaLvNodesFromImport(const QString& tenderId, const ZarnRows& rows);
    // Archives the file's bytes below ava_exchange/<project>/imports/ of the data folder and
    // records it; the archived file's path. A failed record leaves no archived file.
    QString recordAvaExchangeImport(const AvaExchangeImport& file);
    void updateAvaTenderProfile(const QString& tenderId, const QString& profileCode);
    // The tender with its LV rows and items; its exchange records and technical snapshot stay.
    // Refused for a tender that has a contract.
    void deleteAvaTender(const QString& tenderId);

    // Offers, awards and contracts. A bidder of the project is found by its trimmed name in any
    // case (else made); the offer gets one item per LV position, priced from the calculation
    // unless `prefillCalculation` is false. The new offer's id.
    QString createAvaOfferFromLv(const QString& bidderName, const QString& projectId, const QString& tenderId,
                                 bool prefillCalculation = true);
    // The offer's items with their LV row's number, texts, quantity, unit, prices and kind, in LV order.
    ZarnRows avaOfferItems(const QString& offerId);
    // The same items as the offer check reads them, without a row map per item.
    QList<OfferCheckItem> avaOfferCheckItems(const QString& offerId);
    void updateAvaOfferItemPrice(const QString& itemId, double unitPrice);
    void updateAvaOfferDiscount(const QString& offerId, double percent);
    // The tender's offers with "bidder_name", "gross_total" and "offer_total", the cheapest first.
    ZarnRows avaOffersForTender(const QString& tenderId);
    // avaOffersForTender, each offer with its "items".
    ZarnRows avaPriceComparison(const QString& tenderId);
    // The same offers and items as the price comparison reads them, without a row map per item.
    QList<AvaComparisonOffer> avaPriceComparisonOffers(const QString& tenderId);
    // The tender's award (replacing an earlier one without contract) from the offer, its prices with
    // the discount applied; the award's id.
    QString awardAvaOffer(const QString& offerId);
    std::optional<ZarnRow> avaAwardForTender(const QString& tenderId);
    // The award's contract, made when missing; its id.
    QString createContractFromAward(const QString& awardId);
    // The project's contracts with "bidder_name", "award_code", "tender_code" and "tender_title", newest first.
    ZarnRows avaContracts(const QString& projectId);

    // Libraries of LV rows ("Leistungsbibliothek"). The active ones by title in any case, with
    // "node_count", "position_count", "lg_count" and "ulg_count".
    ZarnRows avaLibraries();
    ZarnRows avaLibraryNodes(const QString& libraryId);
    // The inserted row: id "avalib-" and a stamp, the code from the title's A–Z and 0–9.
    ZarnRow createAvaLibrary(const QString& description, const QString& formatCode, const QString& sourceFileName,
                             const QString& standardProfile, const QString& title, const QString& versionLabel = {});
    // createAvaLibrary and replaceAvaLibraryNodesFromImport in one transaction: a failure leaves
    // neither the library nor any of its rows.
    ZarnRow createAvaLibraryWithNodes(const QString& description, const QString& formatCode,
                                      const QString& sourceFileName, const QString& standardProfile,
                                      const QString& title, const QString& versionLabel, const ZarnRows& nodes);
    // All rows of the library replaced by the imported ones, in list order.
    void replaceAvaLibraryNodesFromImport(const QString& libraryId, const ZarnRows& rows);
    // Active or removed alike.
    std::optional<ZarnRow> avaLibraryBySourceFile(const QString& sourceFileName);
    // Takes the library out of the list; its rows and the references to them stay.
    void deleteAvaLibrary(const QString& libraryId);

    // Writes every item of the list and its references in one transaction, updating known
    // items in place so that rows referring to them stay; records version, row count and time.
    void importMasterClassification(const ordered_json& items);
    qint64 costItemCount();
    // The stored master classification version, or nothing.
    std::optional<QString> metadataValue();

    // Adds every active master item the project's cost structure lacks; existing rows stay. A project
    // without a row in `projects` gets none.
    void ensureProjectCostStructure(const QString& projectId);
    // The active items in one system ("ZARNOVA" for the own ids and names), at most limit
    // rows; a search text matches id, name, code or title literally.
    ZarnRows classificationRows(int limit, const QString& search, const QString& system);
    // One row per listed cost position with its figures, computed live, followed by the
    // positions that have figures but are not listed (outside the search or the limit, or no
    // master item at all).
    ControllingRows controllingRows(int limit, const QString& projectId, const QString& system,
                                    const QString& search = {});
    // Budget approval, controlling snapshots, kept values, single master items and table layouts.
    // Writes the position's kept values; a column whose key is missing or null becomes 0 or "".
    void saveProjectCostControl(const QString& zarnId, const QString& projectId, const QVariantMap& values);
    // The position's kept values as stored (the row of project_cost_control), or nothing.
    std::optional<ZarnRow> keptCostControl(const QString& zarnId, const QString& projectId);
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
    // The same entries with what the controlling page's lists show of them.
    QList<ControllingExecution::Entry> avaExecutionListEntries(const QString& projectId, const QString& kind);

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

    // What may still happen to an invoice once released, each in one transaction that either
    // writes everything or, on a refusal, nothing. Cancels any invoice but a cancelled one whose
    // payments are all reversed; freezes a "cancellation" snapshot and recalculates the chain.
    void cancelAvaInvoice(const QString& invoiceId, const QString& reason);
    // An approved credit note against a released invoice, at most its remaining net; its id. The
    // invoice's status, figures and chain stay.
    QString createAvaInvoiceCreditNote(const ZarnDateTime& creditDate, const QString& creditNo,
                                       const QString& invoiceId, const QString& reason, double netAmount);
    // A copy of an approved or cancelled invoice without payments in "corrected" ("<code>-K1",
    // also after an earlier correction was cancelled), with its deductions and items; its
    // approval cancels the corrected invoice. The correction's id.
    QString createAvaInvoiceCorrection(const QString& invoiceId, const QString& reason);
    // A counter-booking of the negated amount; the invoice's paid amount, payment date and status
    // follow the bookings left. The counter-booking's id.
    QString reverseAvaInvoicePayment(const QString& invoiceId, const QString& paymentId, const QString& reason,
                                     const ZarnDateTime& bookingDate);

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
    // The invoice's approval decisions as stored (ava_invoice_approvals), for the chain check.
    ZarnRows avaInvoiceApprovalRows(const QString& invoiceId);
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

    // Recalculates the contract's invoices under review in chain order against the net released
    // before each; released and cancelled ones keep their figures. Every rewritten invoice gets
    // an audit event. Inside the caller's transaction.
    void recalculateInvoiceChain(ZarnExecutor& tx, const QString& contractId);
    static InvoiceAdjustment storedAdjustment(const QString& type, const QVariant& value);
    static InvoiceDeductionBasis storedDeductionBasis(const QString& basis);
    // The chain context read on the executor; nothing when invoice, contract or bidder is missing.
    std::optional<ZarnRow> invoiceChainContext(ZarnExecutor& executor, const QString& invoiceId);
    // Refuses an approval or payment whose stages the current round has not approved.
    void checkApprovalStages(ZarnExecutor& executor, const QString& invoiceId, const QString& status);
    // Clears the invoice's decisions; the audit trail keeps them.
    void startApprovalRound(ZarnExecutor& tx, const QString& invoiceId);
    void updateInvoiceStatus(const QString& invoiceId, const QString& status, const AvaExecutionStatusOptions& options);

    friend struct CostControllingRepositoryTestAccess;

    ZarnDatabase& m_database;
};
