// Tenders and their LV rows: listing, manual tenders with their technical snapshots, the flat LV
// of a tender made from a calculation, hand-made and imported rows, the archive of exchange files.
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// Manages a project's tenders, the rows of their LV and the archive of exchange files. The listing
// joins every tender to a calculation snapshot, so a tender created by hand first gets a technical
// snapshot of its own, marked with the status below. LV rows arrive by three routes: copied from
// the tender items on the first read, added one at a time, or taken from an import that replaces
// the earlier ones. Changes that span several statements run in one transaction, so an error
// undoes them together; an archived file lies outside the database and is removed separately when
// its record fails.
const QString manualStatus = QStringLiteral("ava_manual");

// The number of a code that is exactly the prefix followed by digits (0 when they do not fit an
// integer); nothing for any other code.
std::optional<qint64> codeNumber(const QString& code, const QRegularExpression& form)
{
    const QRegularExpressionMatch match = form.match(code);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    // A 0 keeps an oversized number out of the numbering: it does not raise the largest number
    // found, and a preferred number must be at least 1.
    return ok ? value : 0;
}

const QRegularExpression& tenderCodeForm()
{
    // Compiled once, on the first call. The anchored pattern must cover the whole code and
    // respects case: LV07 gives 7, while LV07a and lv07 give nothing.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("LV([0-9]+)")));
    return form;
}

const QRegularExpression& snapshotCodeForm()
{
    // Matches the codes createManualAvaTender forms by putting MAN- before the tender code, so
    // MAN-LV03 gives 3. Change the two together, or used numbers are no longer recognised.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("MAN-LV([0-9]+)")));
    return form;
}

QString tenderCode(qint64 number)
{
    // Pads to at least two digits without cutting longer numbers: 7 becomes LV07 and 123 becomes
    // LV123. Sorted as text, codes from 100 on therefore no longer follow their numbers.
    return QStringLiteral("LV%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Every character but A–Z, a–z, 0–9, ".", "_" and "-" becomes "_" (one for a pair of surrogates).
QString safeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'_' || c == u'-';
        safe.append(plain ? c : QChar(u'_'));
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
    }
    // The result is pure ASCII, so its length in characters is also its length in bytes, which
    // archiveName relies on for its limit.
    return safe;
}

// The archive copy's name: time, "_" and the safe file name; a name too long for the file
// system keeps its start, its extension and a piece of the file's hash, which tells copies apart.
QString archiveName(const QString& timeName, const QString& fileName, const QString& sha256)
{
    // Well below the 255 bytes a name may have: the atomic write adds a suffix of its own.
    constexpr qsizetype longest = 200;
    // Counts the dot. Whatever follows the last dot beyond this length is treated as part of the
    // name, not as an extension, so the tail stays short.
    constexpr qsizetype longestExtension = 16;
    const QString safe = safeFileName(fileName);
    const QString whole = timeName + QLatin1Char('_') + safe;
    if (whole.size() <= longest)
        return whole;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension. For plan.x83 the dot is at 4 and the size
    // is 8, so the four characters .x83 are kept.
    const QString extension = dot > 0 && safe.size() - dot <= longestExtension ? safe.mid(dot) : QString();
    // With the extension .x83 the tail has 1 + 16 + 4 = 21 characters. The cut below then keeps
    // 179 characters of the start, and the name is exactly 200 long.
    const QString tail = QLatin1Char('_') + sha256.left(16) + extension;
    return whole.left(longest - tail.size()) + tail;
}

// The listing's figures: from the LV rows when the tender has any, else from its tender items.
const QString tenderListing = QStringLiteral(
    "SELECT t.*, s.revision_code AS source_revision, "
    "CASE WHEN EXISTS (SELECT 1 FROM ava_lv_nodes n WHERE n.tender_id = t.id) "
    "THEN (SELECT COUNT(*) FROM ava_lv_nodes n WHERE n.tender_id = t.id AND n.node_type = 'position') "
    "ELSE (SELECT COUNT(*) FROM ava_tender_items i WHERE i.tender_id = t.id) END AS item_count, "
    "CASE WHEN EXISTS (SELECT 1 FROM ava_lv_nodes n WHERE n.tender_id = t.id) "
    "THEN COALESCE((SELECT zarn_dsum(n.calculation_total) FROM ava_lv_nodes n WHERE n.tender_id = t.id "
    "AND n.node_type = 'position' AND COALESCE(n.position_kind, 'normal') NOT IN ('eventual', 'alternative')), 0.0) "
    "ELSE COALESCE((SELECT zarn_dsum(i.calculation_total) FROM ava_tender_items i WHERE i.tender_id = t.id), 0.0) "
    "END AS calculation_total "
    "FROM ava_tenders t JOIN calculation_snapshots s ON s.id = t.source_snapshot_id ");

} // namespace

ZarnRows CostControllingRepository::avaTenders(const QString& projectId)
{
    // The rowid settles the order of tenders with the same creation time, the later one first. In
    // the figures, eventual and alternative positions count as items but are left out of the
    // total: positions of 100, 50 and an alternative of 20 give 3 items and 150.
    return m_database.database().rawQuery(
        tenderListing + QStringLiteral("WHERE t.project_id = ? ORDER BY t.created_at DESC, t.rowid DESC"), {projectId});
}

std::optional<ZarnRow> CostControllingRepository::avaTender(const QString& tenderId)
{
    // Returns the bare table row, without the source revision, item count and total that the
    // listing adds.
    const ZarnRows rows =
        m_database.database().rawQuery(QStringLiteral("SELECT * FROM ava_tenders WHERE id = ?"), {tenderId});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

ZarnRow CostControllingRepository::createManualAvaTender(const QString& projectId, const QString& standardProfile,
                                                         const QString& title, const QString& description,
                                                         const std::optional<QString>& preferredCode)
{
    return m_database.database().transaction([&](ZarnExecutor& tx) {
        // The used numbers are gathered in the same transaction that writes the new tender, so the
        // choice of number and its use belong together.
        QSet<qint64> used;
        qint64 largest = 0;
        const auto take = [&](const std::optional<qint64>& number) {
            if (!number)
                return;
            used.insert(*number);
            largest = std::max(largest, *number);
        };
        tx.forEach(QStringLiteral("SELECT tender_code FROM ava_tenders WHERE project_id = ?"), {projectId},
                   [&](const ZarnRowView& row) { take(codeNumber(row.text(0), tenderCodeForm())); });
        // Snapshots count as well as tenders, because a manual tender's snapshot can outlive it.
        // Limiting the query to the manual status leaves the project's other snapshots out of the
        // numbering.
        tx.forEach(QStringLiteral("SELECT revision_code FROM calculation_snapshots WHERE project_id = ? "
                                  "AND status = ?"),
                   {projectId, manualStatus},
                   [&](const ZarnRowView& row) { take(codeNumber(row.text(0), snapshotCodeForm())); });
        qint64 number = largest + 1;
        // With 3 and 7 in use, LV05 is accepted, whereas LV07, LV0 or any text of another form
        // silently falls back to 8. Only the number is taken over, so LV005 is stored as LV05.
        if (preferredCode) {
            const std::optional<qint64> preferred = codeNumber(*preferredCode, tenderCodeForm());
            if (preferred && *preferred >= 1 && !used.contains(*preferred))
                number = *preferred;
        }
        const QString code = tenderCode(number);
        const QString tenderId =
            QStringLiteral("ava-%1-%2-%3").arg(projectId).arg(number).arg(ZarnIdFactory::uniqueMicros());
        // Goes one below the project's lowest revision number, so it cannot meet an existing one
        // and never becomes the highest where snapshots already exist. Without snapshots the
        // result is -1; with a lowest number of 1 it is 0, and the next manual tender gets -1.
        const qint64 revisionNo =
            tx.rawQuery(QStringLiteral("SELECT COALESCE(MIN(revision_no), 0) AS low FROM calculation_snapshots "
                                       "WHERE project_id = ?"),
                        {projectId})
                .front()
                .int64(QStringLiteral("low")) -
            1;
        const QString snapshotId =
            QStringLiteral("ava-manual-%1-%2-%3").arg(projectId).arg(number).arg(ZarnIdFactory::uniqueMicros());
        const QString now = ZarnClock::nowUtcIso();
        // Written before the tender, which stores this snapshot's id as its source.
        tx.execute(QStringLiteral("INSERT INTO calculation_snapshots (id, project_id, revision_no, revision_code, "
                                  "title, status, total_amount, fixed_at, note) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                   {snapshotId, projectId, revisionNo, QStringLiteral("MAN-") + code,
                    QStringLiteral("Manuelles Leistungsverzeichnis ") + code, manualStatus, now,
                    QStringLiteral("Technischer Quellstand fuer manuell angelegtes AVA-LV")});
        const QString trimmed = title.trimmed();
        // A title of blanks counts as missing and is replaced by one made from the code, such as
        // Leistungsverzeichnis LV03.
        const QString storedTitle = trimmed.isEmpty() ? QStringLiteral("Leistungsverzeichnis ") + code : trimmed;
        tx.execute(QStringLiteral("INSERT INTO ava_tenders (id, project_id, source_snapshot_id, tender_code, title, "
                                  "status, standard_profile, description, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, 'draft', ?, ?, ?)"),
                   {tenderId, projectId, snapshotId, code, storedTitle, standardProfile, description, now});
        // Built by hand with the listing's extra columns, so the caller can show the tender
        // without reading it again. A column added to the listing or the table has to be added
        // here too. The source revision reads Manuell here, while the listing returns the
        // snapshot's MAN- code.
        ZarnRow row;
        row.insert(QStringLiteral("id"), tenderId);
        row.insert(QStringLiteral("project_id"), projectId);
        row.insert(QStringLiteral("source_snapshot_id"), snapshotId);
        row.insert(QStringLiteral("tender_code"), code);
        row.insert(QStringLiteral("title"), storedTitle);
        row.insert(QStringLiteral("status"), QStringLiteral("draft"));
        row.insert(QStringLiteral("standard_profile"), standardProfile);
        row.insert(QStringLiteral("description"), description);
        row.insert(QStringLiteral("created_at"), now);
        row.insert(QStringLiteral("source_revision"), QStringLiteral("Manuell"));
        row.insert(QStringLiteral("item_count"), qint64(0));
        row.insert(QStringLiteral("calculation_total"), 0.0);
        return row;
    });
}

std::pair<std::optional<QString>, QString> CostControllingRepository::splitLvTitle(const QString& text)
{
    // Takes one to three digits and demands a separator or blank after them: "LV 3 - Rohbau" gives
    // LV03 and Rohbau, and "lv-12: Dach" gives LV12 and Dach. "LV3Rohbau" and "LV1234 Dach" do not
    // match and stay plain titles.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(
            QStringLiteral("[ \\t]*LV[ \\-_]?([0-9]{1,3})(?:[ \\t]*[·:\\-–][ \\t]*|[ \\t]+)([^\\r\\n]+)")),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (match.hasMatch()) {
        const int number = match.captured(1).toInt();
        const QString rest = match.captured(2).trimmed();
        // Number 0 or an empty rest does not count as a code; the whole text is then returned as
        // the title. A returned code has the form createManualAvaTender accepts as its preferred
        // code.
        if (number > 0 && !rest.isEmpty())
            return {tenderCode(number), rest};
    }
    return {std::nullopt, text.trimmed()};
}

ZarnRows CostControllingRepository::avaLvNodes(const QString& tenderId)
{
    // This read can write: a tender without LV rows first gets them from its tender items, so the
    // list below already contains them.
    ensureAvaLvEditorNodes(tenderId);
    return AvaLvNode::toRows(AvaLvStructureRepository(m_database).ordered(tenderId));
}

void CostControllingRepository::ensureAvaLvEditorNodes(const QString& tenderId)
{
    // Counted inside the transaction: a second first call finds the rows of the first one.
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // A single existing row, whatever its origin, stops the copy, so edited or imported rows
        // are not mixed with calculated ones. A tender whose rows have all been deleted is filled
        // again on the next read.
        if (tx.rawQuery(QStringLiteral("SELECT 1 FROM ava_lv_nodes WHERE tender_id = ? LIMIT 1"), {tenderId}).size() >
            0)
            return;
        // Position numbers are compared as text, so 1.10 comes before 1.2; the id settles equal
        // numbers. This order becomes the rows' lasting sort order.
        const ZarnRows items = tx.rawQuery(
            QStringLiteral("SELECT * FROM ava_tender_items WHERE tender_id = ? ORDER BY CAST(position_no AS TEXT), id"),
            {tenderId});
        const QString now = ZarnClock::nowUtcIso();
        qint64 sortOrder = 0;
        for (const ZarnRow& item : items) {
            // Steps of 10 leave free places between neighbouring rows.
            sortOrder += 10;
            // A missing total is stored as 0.0, whereas a missing quantity or unit price is passed
            // on as null.
            const QVariant total = item.value(QStringLiteral("calculation_total"));
            tx.execute(QStringLiteral("INSERT INTO ava_lv_nodes (id, tender_id, parent_id, source_item_id, zarn_id, "
                                      "node_type, position_no, short_text, long_text, quantity, unit, "
                                      "calculation_unit_price, calculation_total, tender_total, hierarchy_level, "
                                      "sort_order, source_kind, created_at, updated_at) "
                                      "VALUES (?, ?, NULL, ?, ?, 'position', ?, ?, '', ?, ?, ?, ?, 0, 2, ?, "
                                      "'calculation', ?, ?)"),
                       {QStringLiteral("node-") + item.text(QStringLiteral("id")), tenderId,
                        item.value(QStringLiteral("id")), item.value(QStringLiteral("zarn_id")),
                        item.text(QStringLiteral("position_no")), item.text(QStringLiteral("title")),
                        item.value(QStringLiteral("quantity")), item.text(QStringLiteral("unit")),
                        item.value(QStringLiteral("calculation_unit_price")), total.isNull() ? QVariant(0.0) : total,
                        sortOrder, now, now});
        }
    });
}

// The MAX in the INSERT ... SELECT has no GROUP BY, so it yields exactly one row even for a tender
// without LV rows: the first row gets place 10, and after a highest place of 30 the next gets 40.
// The tender id is therefore bound twice, once as a value and once, last, for the WHERE clause.
// The line total is worked out here from quantity and unit price.
QString CostControllingRepository::createAvaLvNode(const QString& tenderId, const QString& nodeType,
                                                   const QString& positionNo, const QString& shortText,
                                                   const std::optional<double>& quantity, const QString& unit,
                                                   const std::optional<double>& calculationUnitPrice,
                                                   const AvaLvNodeOptions& options)
{
    const QString id = QStringLiteral("lvnode-%1-%2").arg(tenderId).arg(ZarnIdFactory::uniqueMicros());
    const QString now = ZarnClock::nowUtcIso();
    // An absent number is stored as null, which keeps it apart from an entered 0.
    const auto orNull = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    // One statement: the place at the end is taken where the row is written.
    m_database.database().execute(
        QStringLiteral(
            "INSERT INTO ava_lv_nodes (id, tender_id, parent_id, node_type, position_no, short_text, "
            "long_text, quantity, unit, calculation_unit_price, calculation_total, tender_total, "
            "hierarchy_level, sort_order, source_kind, created_at, updated_at) "
            "SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, COALESCE(MAX(sort_order), 0) + 10, 'manual', ?, ? "
            "FROM ava_lv_nodes WHERE tender_id = ?"),
        {id, tenderId, ZarnValue::orNull(options.parentId), nodeType, positionNo, shortText, options.longText,
         orNull(quantity), unit, orNull(calculationUnitPrice),
         AvaLvStructureRepository::lineTotal(quantity, calculationUnitPrice), qint64(options.hierarchyLevel), now, now,
         tenderId});
    return id;
}

void CostControllingRepository::updateAvaLvNode(const QString& nodeId, const QVariantMap& changes)
{
    AvaLvStructureRepository(m_database).update(nodeId, changes);
}

void CostControllingRepository::deleteAvaLvNode(const QString& nodeId)
{
    // An unknown id deletes nothing and raises no error.
    m_database.database().execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE id = ?"), {nodeId});
}

void CostControllingRepository::replaceAvaLvNodesFromImport(const QString& tenderId, const ZarnRows& rows)
{
    const QString now = ZarnClock::nowUtcIso();
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // Must come before the inserts, because the row ids are built from tender and place and
        // repeat with every import. Sharing one transaction, a failing row brings the old LV back.
        // An empty import leaves the tender without LV rows.
        tx.execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE tender_id = ?"), {tenderId});
        // Only a null value takes the fallback; an empty text is kept as it is, even for the node
        // type.
        const auto textOf = [](const ZarnRow& row, const char* key, const QString& fallback = {}) {
            const QVariant value = row.value(QLatin1String(key));
            return value.isNull() ? fallback : ZarnValue::text(value);
        };
        qint64 place = 0;
        for (const ZarnRow& row : rows) {
            // Counts from 1, so the first row ends in -1 and sorts at 10, the second at 20. The
            // order of the given rows thus decides the order of the LV.
            ++place;
            const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
            const std::optional<double> price = row.optReal(QStringLiteral("calculation_unit_price"));
            // Imported rows get no parent, so their nesting is carried by hierarchy level and
            // order alone. The total is calculated from quantity and price; one supplied in the
            // row is not read.
            tx.execute(QStringLiteral(
                           "INSERT INTO ava_lv_nodes (id, tender_id, parent_id, source_item_id, zarn_id, node_type, "
                           "position_no, short_text, long_text, quantity, unit, calculation_unit_price, "
                           "calculation_total, tender_total, hierarchy_level, sort_order, position_kind, "
                           "source_kind, created_at, updated_at) "
                           "VALUES (?, ?, NULL, NULL, NULL, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 'file_import', ?, ?)"),
                       {QStringLiteral("import-%1-%2").arg(tenderId).arg(place), tenderId,
                        textOf(row, "node_type", QStringLiteral("position")), textOf(row, "position_no"),
                        textOf(row, "short_text"), textOf(row, "long_text"),
                        quantity ? QVariant(*quantity) : QVariant(), textOf(row, "unit"),
                        price ? QVariant(*price) : QVariant(), AvaLvStructureRepository::lineTotal(quantity, price),
                        row.optInt64(QStringLiteral("hierarchy_level")).value_or(0), 10 * place,
                        textOf(row, "position_kind", QStringLiteral("normal")), now, now});
        }
    });
}

QString CostControllingRepository::recordAvaExchangeImport(const AvaExchangeImport& file)
{
    // The project's folder is one name below ava_exchange, never a way out of it.
    const QString project = file.projectId;
    // An empty name or a single dot would put the files into an imports folder shared by all
    // projects, and two dots would lead up into the data directory. Both kinds of slash are
    // refused on every platform.
    if (project.isEmpty() || project == u"." || project == u".." || project.contains(QLatin1Char('/')) ||
        project.contains(QLatin1Char('\\')))
        throw ZarnError(QStringLiteral("Die Projektkennung „%1“ taugt nicht als Ordnername.").arg(project));
    // One time value feeds the record's id, its creation time and the file name, so a copy on disk
    // can be matched to its record.
    const qint64 micros = ZarnIdFactory::uniqueMicros();
    const QString time = ZarnDateTime::fromMicrosSinceEpoch(micros, true).toIso8601();
    QString timeName = time;
    // Windows does not allow colons in file names, so 10:20:30.5 becomes 10-20-30-5. The record
    // keeps the unchanged time.
    timeName.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    const QString folder =
        m_database.dataDirectory() + QStringLiteral("/ava_exchange/") + project + QStringLiteral("/imports");
    // Creates missing parent folders as well and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Archivordner „%1“ lässt sich nicht anlegen.").arg(folder));
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex());
    const QString path = folder + QLatin1Char('/') + archiveName(timeName, file.fileName, sha256);
    QString error;
    // The file is written before the record, so a record is not stored for a copy that could not
    // be written.
    if (!ZarnPlatform::writeFileAtomically(path, file.bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht im Archivordner „%2“ ablegen.")
                            .arg(file.fileName, QDir::toNativeSeparators(folder)),
                        error);
    // Anything but an array is replaced by an empty one, so the stored diagnostics can be read as
    // a list.
    const ordered_json diagnostics = file.diagnostics.is_array() ? file.diagnostics : ordered_json::array();
    try {
        m_database.database().execute(
            QStringLiteral("INSERT INTO ava_exchange_files (id, project_id, tender_id, direction, format_code, "
                           "format_label, file_name, archived_path, byte_size, sha256_hint, validation_status, "
                           "diagnostics_json, created_at) VALUES (?, ?, ?, 'import', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("ava-xchg-%1").arg(micros), project, ZarnValue::orNull(file.tenderId), file.formatCode,
             file.formatLabel, file.fileName, path, qint64(file.bytes.size()), sha256, file.validationStatus,
             ZarnJson::writeString(diagnostics), time});
    } catch (...) {
        // The database cannot undo a written file, so the copy is removed here. The bare throw
        // then passes the original error on unchanged.
        QFile::remove(path);
        throw;
    }
    return path;
}

void CostControllingRepository::updateAvaTenderProfile(const QString& tenderId, const QString& profileCode)
{
    m_database.database().execute(QStringLiteral("UPDATE ava_tenders SET standard_profile = ? WHERE id = ?"),
                                  {profileCode, tenderId});
}

void CostControllingRepository::deleteAvaTender(const QString& tenderId)
{
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // Checked before the first change and in the same transaction, so a tender with a contract
        // is refused with all its rows intact.
        if (!tx.rawQuery(QStringLiteral("SELECT 1 FROM ava_contracts WHERE tender_id = ? LIMIT 1"), {tenderId})
                 .isEmpty())
            throw ZarnError(QStringLiteral("Das LV ist bereits beauftragt und kann nicht gelöscht werden."));
        // The exchange records and their archived files stay; they only lose the link to the
        // tender.
        tx.execute(QStringLiteral("UPDATE ava_exchange_files SET tender_id = NULL WHERE tender_id = ?"), {tenderId});
        tx.execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE tender_id = ?"), {tenderId});
        tx.execute(QStringLiteral("DELETE FROM ava_tender_items WHERE tender_id = ?"), {tenderId});
        // Comes last, after the rows that carry its id. The source snapshot is not deleted, so the
        // number of a manual tender stays taken: after LV04 is deleted, the next one is at least
        // LV05 unless a free number is asked for.
        tx.execute(QStringLiteral("DELETE FROM ava_tenders WHERE id = ?"), {tenderId});
    });
}
