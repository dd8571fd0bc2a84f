// Damage allocations (a claim of the damaged firm and the linked charge of the causer) and the
// notices written to the charged firm.
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_money.h"

#include <cmath>

namespace {

// Picks the cost item with the largest summed price in the contract. Rows of 400 and 300 on one
// item beat a single 600 on another; with equal sums the item with the lowest rowid wins. Rows
// without a cost item are ignored, and if no others exist the result is empty.
std::optional<QString> mainCostItemOf(ZarnExecutor& executor, const QString& contractId)
{
    const ZarnRows rows = executor.rawQuery(
        QStringLiteral("SELECT zarn_id FROM ava_contract_items WHERE contract_id = ? AND zarn_id IS NOT NULL "
                       "GROUP BY zarn_id ORDER BY SUM(total_price) DESC, MIN(rowid) LIMIT 1"),
        {contractId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front().text(QStringLiteral("zarn_id"));
}

// The bidder name of the contract: none for a missing contract, "" for a bidder without name.
std::optional<QString> damageFirmOf(ZarnExecutor& executor, const QString& contractId)
{
    // COALESCE covers both a bidder without name and a contract whose bidder is not found. Only a
    // missing contract gives no row, so the substitute words in createDamageAllocation appear in
    // that case alone.
    const ZarnRows rows = executor.rawQuery(QStringLiteral("SELECT COALESCE(b.name, '') AS name FROM ava_contracts c "
                                                           "LEFT JOIN ava_bidders b ON b.id = c.bidder_id "
                                                           "WHERE c.id = ?"),
                                            {contractId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front().text(QStringLiteral("name"));
}

} // namespace

// Books one damage as two change orders of opposite sign: for 500, a claim of +500 on the damaged
// firm's contract and a charge of -500 on the causer's, so the pair adds up to zero. One
// transaction holds both entries, their notes and the link, so neither half can remain without the
// other.
DamageAllocationIds ControllingWorkflowRepository::createDamageAllocation(const DamageAllocationInput& input,
                                                                          const ControllingActor& actor)
{
    // Written as "not greater than 0" so that NaN is refused too: every comparison with NaN is
    // false.
    if (!(input.amount > 0) || !ZarnMoney::valid(input.amount))
        throw ZarnError(QStringLiteral("Der Nachtragsbetrag muss größer als 0 sein."));
    // On a single contract the claim and the charge would just cancel each other out.
    if (input.claimContractId == input.chargeContractId)
        throw ZarnError(QStringLiteral("Geschädigte Firma und Verursacher müssen verschiedene Aufträge sein."));
    const QString title = input.title.trimmed();
    const QString cause = input.cause.trimmed();
    if (title.isEmpty() || cause.isEmpty())
        throw ZarnError(QStringLiteral("Titel und Schadensursache sind erforderlich."));
    const QString change = QStringLiteral("change");
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        const QString causer = damageFirmOf(tx, input.chargeContractId).value_or(QStringLiteral("Verursacher"));
        const QString damaged = damageFirmOf(tx, input.claimContractId).value_or(QStringLiteral("geschädigter Firma"));
        // Both change orders start with the status given in the input.
        AvaExecutionEntryOptions options;
        options.status = input.status;
        DamageAllocationIds ids;
        // The creator's own transactions run as savepoints of this one.
        ids.claimId = m_costs.createAvaExecutionEntry(input.claimContractId, input.zarnId, change, input.projectId,
                                                      QStringLiteral("%1 (Schaden durch %2)").arg(title, causer),
                                                      input.amount, options);
        // The creator returns only the id, so the code is read back. The charge's title and note
        // quote it, which is why the claim has to be created before the charge.
        const QString claimCode =
            tx.rawQuery(QStringLiteral("SELECT code FROM ava_change_orders WHERE id = ?"), {ids.claimId})
                .front()
                .text(QStringLiteral("code"));
        // The charge goes to the main cost item of the causer's own contract. Only if that
        // contract has no row with a cost item does it fall to the item of the claim.
        const QString chargeItem = mainCostItemOf(tx, input.chargeContractId).value_or(input.zarnId);
        ids.chargeId = m_costs.createAvaExecutionEntry(
            input.chargeContractId, chargeItem, change, input.projectId,
            QStringLiteral("Belastung: %1 (Umlage %2)").arg(title, claimCode), -input.amount, options);
        // One time stamp for both notes and the link, so the three writes carry the same moment.
        const QString now = ZarnClock::nowUtcIso();
        // Each note points to the other side: the claim names the causer, the charge names the
        // claim's code and the damaged firm. They can be written only now, when both entries
        // exist.
        tx.execute(QStringLiteral("UPDATE ava_change_orders SET note = ?, updated_at = ? WHERE id = ?"),
                   {QStringLiteral("Schadensursache: %1\nUmgelegt auf %2.").arg(cause, causer), now, ids.claimId});
        tx.execute(QStringLiteral("UPDATE ava_change_orders SET note = ?, updated_at = ? WHERE id = ?"),
                   {QStringLiteral("Schadensursache: %1\nAbzug in der Schlussrechnung. Nachtrag %2 von %3.")
                        .arg(cause, claimCode, damaged),
                    now, ids.chargeId});
        // damageLinks finds the pair through this row and filters on kind 'damage'. Only the ids
        // are stored; titles, amounts and firms are looked up on reading and so follow later
        // changes.
        tx.execute(QStringLiteral("INSERT INTO ava_change_order_links (id, project_id, claim_change_id, "
                                  "charge_change_id, kind, cause, created_by, created_at) "
                                  "VALUES (?, ?, ?, ?, 'damage', ?, ?, ?)"),
                   {QStringLiteral("change-link-%1").arg(ZarnIdFactory::uniqueMicros()), input.projectId, ids.claimId,
                    ids.chargeId, cause, actor.name.trimmed(), now});
        return ids;
    });
}

// Makes the same choice as createDamageAllocation does for the charge, so a caller can learn
// beforehand which item it would be booked on. Empty if the contract has no row with a cost item.
std::optional<QString> ControllingWorkflowRepository::mainZarnIdOfContract(const QString& contractId)
{
    return mainCostItemOf(m_database.database(), contractId);
}

ZarnRows ControllingWorkflowRepository::damageLinks(const QString& projectId)
{
    // Change order, contract and bidder are each joined twice, once for the claim and once for the
    // charge. The left joins keep a link in the list when one side is gone; the columns of that
    // side are then NULL.
    return m_database.database().rawQuery(
        QStringLiteral("SELECT l.*, cl.code AS claim_code, cl.title AS claim_title, cl.amount AS claim_amount, "
                       "cl.status AS claim_status, ch.code AS charge_code, ch.title AS charge_title, "
                       "ch.amount AS charge_amount, ch.status AS charge_status, ch.contract_id AS charge_contract_id, "
                       "claim_bidder.name AS claim_company, charge_bidder.name AS charge_company, "
                       "charge_bidder.email AS charge_email "
                       "FROM ava_change_order_links l "
                       "LEFT JOIN ava_change_orders cl ON cl.id = l.claim_change_id "
                       "LEFT JOIN ava_change_orders ch ON ch.id = l.charge_change_id "
                       "LEFT JOIN ava_contracts claim_contract ON claim_contract.id = cl.contract_id "
                       "LEFT JOIN ava_bidders claim_bidder ON claim_bidder.id = claim_contract.bidder_id "
                       "LEFT JOIN ava_contracts charge_contract ON charge_contract.id = ch.contract_id "
                       "LEFT JOIN ava_bidders charge_bidder ON charge_bidder.id = charge_contract.bidder_id "
                       "WHERE l.project_id = ? AND l.kind = 'damage' ORDER BY l.created_at DESC, l.rowid DESC"),
        {projectId});
}

// Files a notice under the charge, not the claim: chargeId goes into change_order_id. The PDF and
// the mail are recorded by path only. The status is left to the table's default until
// markNoticeSent sets it.
QString ControllingWorkflowRepository::recordNotice(const DamageNoticeRecord& notice, const ControllingActor& actor)
{
    const QString id = QStringLiteral("notice-%1").arg(ZarnIdFactory::uniqueMicros());
    m_database.database().execute(
        QStringLiteral("INSERT INTO controlling_notices (id, project_id, change_order_id, recipient, email, subject, "
                       "pdf_path, eml_path, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, notice.projectId, notice.chargeId, notice.recipient, notice.email, notice.subject, notice.pdfPath,
         notice.emlPath, actor.name.trimmed(), ZarnClock::nowUtcIso()});
    return id;
}

ZarnRows ControllingWorkflowRepository::notices(const QString& projectId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM controlling_notices WHERE project_id = ? "
                                                         "ORDER BY created_at DESC, rowid DESC"),
                                          {projectId});
}

// Records that a notice went out, with time and person; it sends nothing itself. A repeated call
// stamps the notice anew.
void ControllingWorkflowRepository::markNoticeSent(const QString& noticeId, const ControllingActor& actor)
{
    const int changed = m_database.database().update(QStringLiteral("controlling_notices"),
                                                     {{QStringLiteral("status"), QStringLiteral("sent")},
                                                      {QStringLiteral("sent_at"), ZarnClock::nowUtcIso()},
                                                      {QStringLiteral("sent_by"), actor.name.trimmed()}},
                                                     QStringLiteral("id = ?"), {noticeId});
    // An UPDATE that matches no row is no error in SQL, so the count of changed rows is what
    // reveals an unknown id.
    if (changed == 0)
        throw ZarnError(QStringLiteral("Die Mitteilung wurde nicht gefunden."));
}
