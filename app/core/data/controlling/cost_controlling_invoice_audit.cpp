// An invoice's audit trail, its snapshots and its document versions.
#include "core/data/controlling/cost_controlling_repository.h"

#include "core/ava/invoice_audit_chain.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

// Keeps a hash-linked event trail for invoices, freezes an invoice with its dependent rows as
// checksummed JSON, and numbers its document versions. appendInvoiceAudit and
// createInvoiceSnapshot work on an executor handed in, so their writes join the caller's
// transaction; the methods that open their own transaction check first that the invoice exists.
// Version and sequence numbers are the highest stored value plus one, read in the transaction that
// writes them. The remaining methods are reads, which avaInvoiceProtocolData gathers into one
// nested row.
const QString invoiceMissingMessage = QStringLiteral("Rechnung wurde nicht gefunden.");

// One cell as stored: an INTEGER stays an integer (15000), a REAL a real (15000.0).
ordered_json invoiceSnapshotCell(const ZarnRowView& row, int column)
{
    const QVariant value = row.value(column);
    // The choice follows the type of the stored value, not the declared column type, so one column
    // may yield different JSON types from row to row.
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return ZarnJson::str(value.toString());
    // JSON has no binary type, so bytes are written as text and read as UTF-8.
    case QMetaType::QByteArray:
        return ZarnJson::str(QString::fromUtf8(value.toByteArray()));
    // NULL ends up here and stays visible as JSON null instead of dropping its key.
    default:
        return nullptr;
    }
}

// The rows of a statement as objects of their columns in select order (SELECT * gives the
// table's order).
ordered_json invoiceSnapshotRows(ZarnExecutor& executor, const QString& sql, const QString& invoiceId)
{
    // Starting from an explicit array makes a statement without rows give [] rather than null. The
    // statement must take exactly one parameter, the invoice id.
    ordered_json rows = ordered_json::array();
    executor.forEach(sql, {invoiceId}, [&](const ZarnRowView& row) {
        ordered_json object = ordered_json::object();
        // Columns are taken as the statement returns them, so a column added to a table enters
        // later snapshots without a change here.
        for (int i = 0; i < row.columnCount(); ++i)
            object[row.name(i)] = invoiceSnapshotCell(row, i);
        rows.push_back(std::move(object));
    });
    return rows;
}

// Takes the executor so that the check runs in the same transaction as the write that depends on
// it.
bool invoiceExists(ZarnExecutor& executor, const QString& invoiceId)
{
    return !executor.rawQuery(QStringLiteral("SELECT 1 FROM ava_invoices WHERE id = ?"), {invoiceId}).isEmpty();
}

// The file name's text after its last ".", lower case; empty without a dot.
QString invoiceDocumentExtension(const QString& fileName)
{
    // "Rechnung.PDF" gives "pdf", "plan.tar.gz" gives "gz", and a name ending in a dot gives an
    // empty text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

// Wraps the rows as variant maps so that a whole result can sit under one key of another row.
QVariantList invoiceRowList(const ZarnRows& rows)
{
    QVariantList list;
    list.reserve(rows.size());
    for (const ZarnRow& row : rows)
        list.append(QVariantMap(row));
    return list;
}

} // namespace

// Adds the next link to an invoice's trail. It does not look the invoice up itself, so callers
// have to know that it exists. Statuses are given for status changes and left empty for other
// events.
void CostControllingRepository::appendInvoiceAudit(ZarnExecutor& executor, const QString& invoiceId,
                                                   const QString& eventType, const QString& description,
                                                   const ordered_json& details, const AuditStatuses& statuses)
{
    // The last link is read and the next written under one lock: two writers on one invoice
    // can neither take the same number nor chain to a hash that is no longer the last.
    executor.transaction([&](ZarnExecutor& tx) {
        // These values stand if the invoice has no event yet: the first one gets number 1 and an
        // empty previous hash. If the last event is number 4, the new one is 5 and carries the
        // hash of event 4.
        qint64 last = 0;
        QString previousHash;
        tx.forEach(QStringLiteral("SELECT sequence_no, event_hash FROM ava_invoice_audit_events "
                                  "WHERE invoice_id = ? ORDER BY sequence_no DESC LIMIT 1"),
                   {invoiceId}, [&](const ZarnRowView& row) {
                       last = row.int64(0);
                       previousHash = row.text(1);
                   });
        const qint64 sequence = last + 1;
        // Read once, because the time is both hashed and stored. A second clock reading for the
        // insert would leave a row whose hash cannot be recomputed from its columns.
        const QString createdAt = ZarnClock::nowUtc().toIso8601();
        // The same text is hashed and stored, so the details are serialized once. Anything that is
        // not an object is recorded as an empty object.
        const QString payload = ZarnJson::writeString(details.is_object() ? details : ordered_json::object());
        // The previous hash goes into the new one, so altering an old event no longer fits the
        // events after it. Changing the inputs or their format here would make stored events fail
        // recomputation.
        const QString hash =
            InvoiceAuditChain::eventHash(invoiceId, sequence, eventType, statuses.fromStatus, statuses.toStatus,
                                         description, payload, previousHash, createdAt);
        // The row id is not among the hashed values; sequence number and previous hash define the
        // place in the chain.
        tx.execute(QStringLiteral("INSERT INTO ava_invoice_audit_events (id, invoice_id, sequence_no, event_type, "
                                  "from_status, to_status, description, payload_json, previous_hash, event_hash, "
                                  "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("audit-%1-%2-%3").arg(invoiceId).arg(sequence).arg(ZarnIdFactory::uniqueMicros()),
                    invoiceId, sequence, eventType, ZarnValue::orNull(statuses.fromStatus),
                    ZarnValue::orNull(statuses.toStatus), description, payload, previousHash, hash, createdAt});
    });
}

// Entry point for events that are not status changes, hence no statuses are passed. The lookup and
// the append share one transaction.
void CostControllingRepository::appendInvoiceAuditEvent(const QString& invoiceId, const QString& eventType,
                                                        const QString& description, const ordered_json& details)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        if (!invoiceExists(tx, invoiceId))
            throw ZarnError(invoiceMissingMessage);
        appendInvoiceAudit(tx, invoiceId, eventType, description, details);
    });
}

// Collects the invoice and its dependent rows inside one transaction, so all parts show the same
// state, and returns the id of the stored snapshot. Changes the caller made earlier in its
// transaction are included, which lets an approval be frozen with its new status.
QString CostControllingRepository::createInvoiceSnapshot(ZarnExecutor& executor, const QString& invoiceId,
                                                         const QString& snapshotType)
{
    return executor.transaction([&](ZarnExecutor& tx) {
        const ordered_json invoice =
            invoiceSnapshotRows(tx, QStringLiteral("SELECT * FROM ava_invoices WHERE id = ?"), invoiceId);
        if (invoice.empty())
            throw ZarnError(invoiceMissingMessage);
        ordered_json document = ordered_json::object();
        // The query is by id and yields one row, so the invoice is stored as an object, while the
        // other parts remain arrays even when empty.
        document["invoice"] = invoice.front();
        // This and the following lists are read in a set order, since the order of rows affects
        // the JSON text and with it the checksum.
        document["deductions"] = invoiceSnapshotRows(
            tx, QStringLiteral("SELECT * FROM ava_invoice_deductions WHERE invoice_id = ? ORDER BY sort_order, id"),
            invoiceId);
        document["items"] = invoiceSnapshotRows(
            tx, QStringLiteral("SELECT * FROM ava_invoice_items WHERE invoice_id = ? ORDER BY id"), invoiceId);
        document["documents"] = invoiceSnapshotRows(
            tx, QStringLiteral("SELECT * FROM ava_invoice_documents WHERE invoice_id = ? ORDER BY version_no"),
            invoiceId);
        document["payments"] = invoiceSnapshotRows(
            tx, QStringLiteral("SELECT * FROM ava_invoice_payments WHERE invoice_id = ? ORDER BY booking_no"),
            invoiceId);
        document["credits"] = invoiceSnapshotRows(tx,
                                                  QStringLiteral("SELECT * FROM ava_invoice_credit_notes WHERE "
                                                                 "invoice_id = ? ORDER BY credit_date, created_at"),
                                                  invoiceId);
        // The checksum is taken over exactly this text, so it can be verified from the stored
        // column without building the document again.
        const QString json = ZarnJson::writeString(document);
        const qint64 version =
            tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(version_no), 0) + 1 AS next FROM ava_invoice_snapshots "
                                       "WHERE invoice_id = ?"),
                        {invoiceId})
                .front()
                .int64(QStringLiteral("next"));
        // The id has no random part and relies on the version being new for this invoice: after
        // two snapshots the next id ends in "-3".
        const QString id = QStringLiteral("snapshot-%1-%2").arg(invoiceId).arg(version);
        tx.execute(QStringLiteral("INSERT INTO ava_invoice_snapshots (id, invoice_id, version_no, snapshot_type, "
                                  "snapshot_json, checksum, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {id, invoiceId, version, snapshotType, json, InvoiceAuditChain::sha256(json),
                    ZarnClock::nowUtc().toIso8601()});
        return id;
    });
}

// Registers a file as the newest version of the invoice's document and makes it the current one.
// Name and path are stored as given; the file itself is not opened here.
void CostControllingRepository::addAvaInvoiceDocument(const QString& fileName, const QString& filePath,
                                                      const QString& invoiceId)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        if (!invoiceExists(tx, invoiceId))
            throw ZarnError(invoiceMissingMessage);
        // Numbered inside the transaction, so two additions never get the same version.
        const qint64 version =
            tx.rawQuery(QStringLiteral("SELECT COALESCE(MAX(version_no), 0) + 1 AS next FROM ava_invoice_documents "
                                       "WHERE invoice_id = ?"),
                        {invoiceId})
                .front()
                .int64(QStringLiteral("next"));
        // Clears the flag on the older versions before the new row arrives with 1. The other way
        // round, the new version would lose its flag as well.
        tx.execute(QStringLiteral("UPDATE ava_invoice_documents SET is_current = 0 WHERE invoice_id = ?"), {invoiceId});
        tx.execute(QStringLiteral("INSERT INTO ava_invoice_documents (id, invoice_id, file_name, file_path, file_ext, "
                                  "version_no, is_current, created_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
                   {QStringLiteral("invdoc-%1-%2").arg(invoiceId).arg(ZarnIdFactory::uniqueMicros()), invoiceId,
                    fileName, filePath, invoiceDocumentExtension(fileName), version, ZarnClock::nowUtc().toIso8601()});
        // Written in the same transaction, so the trail and the list of versions agree on the
        // number.
        appendInvoiceAudit(tx, invoiceId, QStringLiteral("document_version_added"),
                           QStringLiteral("Rechnungsdokument Version %1 hinzugefügt").arg(version),
                           {{"file_name", fileName.toStdString()}, {"version_no", version}});
    });
}

// Newest version first; an invoice without documents gives an empty result, not an error.
ZarnRows CostControllingRepository::avaInvoiceDocuments(const QString& invoiceId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_documents WHERE invoice_id = ? "
                                                         "ORDER BY version_no DESC, created_at DESC"),
                                          {invoiceId});
}

std::optional<ZarnRow> CostControllingRepository::avaCurrentInvoiceDocument(const QString& invoiceId)
{
    // One row is expected to carry the flag; the order and limit settle on the highest version if
    // there are more.
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoice_documents WHERE invoice_id = ? AND is_current = 1 "
                       "ORDER BY version_no DESC LIMIT 1"),
        {invoiceId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

// Notes in the trail that a protocol exists at this path. The PDF is not produced here.
void CostControllingRepository::recordAvaInvoiceProtocol(const QString& invoiceId, const QString& filePath)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        if (!invoiceExists(tx, invoiceId))
            throw ZarnError(invoiceMissingMessage);
        appendInvoiceAudit(tx, invoiceId, QStringLiteral("protocol_generated"),
                           QStringLiteral("Rechnungsprüfprotokoll als PDF erzeugt"),
                           {{"file_path", filePath.toStdString()}});
    });
}

std::optional<ZarnRow> CostControllingRepository::avaInvoiceAccounting(const QString& invoiceId)
{
    ZarnConnection& db = m_database.database();
    // Both joins are inner joins, so an invoice whose contract or bidder cannot be found gives no
    // row and is reported like an unknown id.
    const ZarnRows rows =
        db.rawQuery(QStringLiteral("SELECT i.*, c.contract_code AS contract_code, b.name AS bidder_name "
                                   "FROM ava_invoices i JOIN ava_contracts c ON c.id = i.contract_id "
                                   "JOIN ava_bidders b ON b.id = c.bidder_id WHERE i.id = ?"),
                    {invoiceId});
    if (rows.isEmpty())
        return std::nullopt;
    ZarnRow invoice = rows.front();
    // The deductions are nested under their own key and keep the order used in the snapshots.
    invoice.insert(QStringLiteral("deductions"),
                   invoiceRowList(db.rawQuery(QStringLiteral("SELECT * FROM ava_invoice_deductions "
                                                             "WHERE invoice_id = ? ORDER BY sort_order, id"),
                                              {invoiceId})));
    return invoice;
}

// Extends the accounting row with one list per topic. A missing invoice throws here, although
// avaInvoiceAccounting answers it with an empty optional. Audit events and payments run from
// oldest to newest, snapshots and documents from newest to oldest.
ZarnRow CostControllingRepository::avaInvoiceProtocolData(const QString& invoiceId)
{
    std::optional<ZarnRow> invoice = avaInvoiceAccounting(invoiceId);
    if (!invoice)
        throw ZarnError(invoiceMissingMessage);
    invoice->insert(QStringLiteral("payments"), invoiceRowList(avaInvoicePayments(invoiceId)));
    invoice->insert(QStringLiteral("credits"), invoiceRowList(avaInvoiceCreditNotes(invoiceId)));
    invoice->insert(QStringLiteral("audit"), invoiceRowList(avaInvoiceAudit(invoiceId)));
    invoice->insert(QStringLiteral("snapshots"), invoiceRowList(avaInvoiceSnapshots(invoiceId)));
    invoice->insert(QStringLiteral("documents"), invoiceRowList(avaInvoiceDocuments(invoiceId)));
    return *invoice;
}

// Uses the same order in which checkApprovalStages replays the decisions, so reading from the top
// shows how the current round came about.
ZarnRows CostControllingRepository::avaInvoiceApprovalRows(const QString& invoiceId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoice_approvals WHERE invoice_id = ? ORDER BY decided_at, rowid"),
        {invoiceId});
}

// Newest version first, with the full JSON text and checksum in the rows.
ZarnRows CostControllingRepository::avaInvoiceSnapshots(const QString& invoiceId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoice_snapshots WHERE invoice_id = ? ORDER BY version_no DESC"),
        {invoiceId});
}

// Ascending order lets a reader follow the chain: the previous hash of an event is the event hash
// of the row before it.
ZarnRows CostControllingRepository::avaInvoiceAudit(const QString& invoiceId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoice_audit_events WHERE invoice_id = ? ORDER BY sequence_no"),
        {invoiceId});
}

// Sorted like the credits in a snapshot, by credit date and then by time of entry.
ZarnRows CostControllingRepository::avaInvoiceCreditNotes(const QString& invoiceId)
{
    return m_database.database().rawQuery(QStringLiteral("SELECT * FROM ava_invoice_credit_notes WHERE invoice_id = ? "
                                                         "ORDER BY credit_date, created_at"),
                                          {invoiceId});
}

// Booking order, which is the order in which the payments were recorded and not necessarily that
// of their payment dates.
ZarnRows CostControllingRepository::avaInvoicePayments(const QString& invoiceId)
{
    return m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_invoice_payments WHERE invoice_id = ? ORDER BY booking_no"), {invoiceId});
}
