// Libraries of LV rows ("Leistungsbibliothek"): listed with their counts, created, filled by an
// import, found by their source file, taken out of the list.
#include "core/data/controlling/cost_controlling_repository.h"

#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/zarn_database.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_clock.h"

namespace {

// Upper case; every run of characters outside A–Z and 0–9 one "-", none at either end.
QString libraryCode(const QString& title)
{
    // Example: " Müller & Co. 2024 " becomes "M-LLER-CO-2024". Umlauts lie outside A to Z and so
    // count as separators, like blanks and punctuation.
    QString code;
    bool separator = false;
    for (const QChar c : title.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
            // The dash is written only when the next kept character arrives, so a run at the end
            // of the title leaves none. The check for an empty code does the same for a run at the
            // start.
            if (separator && !code.isEmpty())
                code.append(QLatin1Char('-'));
            separator = false;
            code.append(c);
        } else {
            separator = true;
        }
    }
    return code;
}

// The underscore is part of the match: a profile beginning "AT_" gives "AT", while "AT" alone or
// "ATX_" gives an empty string. The comparison is case-sensitive.
QString countryOf(const QString& profile)
{
    for (const char* country : {"AT", "DE", "CH", "LI"}) {
        if (profile.startsWith(QLatin1String(country) + QLatin1Char('_')))
            return QLatin1String(country);
    }
    return {};
}

} // namespace

// The left join keeps a library that has no rows yet, and COALESCE turns its missing sums into 0.
// With 2 titles, 5 subtitles and 40 positions the inner query yields three rows, and the outer
// sums give 47, 40, 2 and 5. A row of another type raises node_count alone. NOCASE folds only A to
// Z, so a title starting with an umlaut sorts after Z.
ZarnRows CostControllingRepository::avaLibraries()
{
    // The rows are counted per library and type along the library index of the rows (library, type,
    // …) alone, without reading a row of the table or sorting; the outer sums take a few counts a library.
    return m_database.database().rawQuery(QStringLiteral(
        "SELECT l.*, COALESCE(SUM(c.n), 0) AS node_count, "
        "COALESCE(SUM(CASE WHEN c.node_type = 'position' THEN c.n ELSE 0 END), 0) AS position_count, "
        "COALESCE(SUM(CASE WHEN c.node_type = 'title' THEN c.n ELSE 0 END), 0) AS lg_count, "
        "COALESCE(SUM(CASE WHEN c.node_type = 'subtitle' THEN c.n ELSE 0 END), 0) AS ulg_count "
        "FROM ava_libraries l LEFT JOIN (SELECT library_id, node_type, COUNT(*) AS n FROM ava_library_nodes "
        "GROUP BY library_id, node_type) c ON c.library_id = l.id WHERE l.is_active = 1 "
        "GROUP BY l.id ORDER BY l.title COLLATE NOCASE ASC"));
}

ZarnRows CostControllingRepository::avaLibraryNodes(const QString& libraryId)
{
    // One reading of a library's rows, shared with the LV editor's library panel.
    return AvaLvStructureRepository(m_database).libraryNodes(libraryId);
}

// Writes the library's head row without any nodes. The caller gets the row as it was built here,
// not read back, so a column the table fills by itself is not in it.
ZarnRow CostControllingRepository::createAvaLibrary(const QString& description, const QString& formatCode,
                                                    const QString& sourceFileName, const QString& standardProfile,
                                                    const QString& title, const QString& versionLabel)
{
    const QString now = ZarnClock::nowUtcIso();
    const QString id = QStringLiteral("avalib-%1").arg(ZarnIdFactory::uniqueMicros());
    const QString code = libraryCode(title);
    const QString trimmed = title.trimmed();
    ZarnRow row;
    row.insert(QStringLiteral("id"), id);
    // A title without a single letter A to Z or digit gives an empty code; the unique id then
    // stands in for it. In the same way, a blank title is replaced by the file name in the next
    // step.
    row.insert(QStringLiteral("code"), code.isEmpty() ? id : code);
    row.insert(QStringLiteral("title"), trimmed.isEmpty() ? sourceFileName : trimmed);
    row.insert(QStringLiteral("country_code"), countryOf(standardProfile));
    row.insert(QStringLiteral("standard_profile"), standardProfile);
    row.insert(QStringLiteral("version_label"), versionLabel);
    row.insert(QStringLiteral("source_file_name"), sourceFileName);
    row.insert(QStringLiteral("format_code"), formatCode);
    row.insert(QStringLiteral("description"), description);
    // This flag is what avaLibraries filters on; deleteAvaLibrary sets it to 0.
    row.insert(QStringLiteral("is_active"), qint64(1));
    row.insert(QStringLiteral("created_at"), now);
    row.insert(QStringLiteral("updated_at"), now);
    m_database.database().insert(QStringLiteral("ava_libraries"), row);
    return row;
}

// Head row and nodes are written in one outer transaction, so a failed import of the nodes leaves
// no empty library behind. replaceAvaLibraryNodesFromImport opens its own transaction inside this
// one, so both must keep running on the same database connection.
ZarnRow CostControllingRepository::createAvaLibraryWithNodes(const QString& description, const QString& formatCode,
                                                             const QString& sourceFileName,
                                                             const QString& standardProfile, const QString& title,
                                                             const QString& versionLabel, const ZarnRows& nodes)
{
    return m_database.database().transaction([&](ZarnExecutor&) {
        const ZarnRow library =
            createAvaLibrary(description, formatCode, sourceFileName, standardProfile, title, versionLabel);
        replaceAvaLibraryNodesFromImport(library.text(QStringLiteral("id")), nodes);
        // This row was built before the nodes went in, so its updated_at can be slightly earlier
        // than the stored one.
        return library;
    });
}

// Replaces the whole content of the library; nothing is merged with the old rows. An empty list
// therefore leaves the library without nodes.
void CostControllingRepository::replaceAvaLibraryNodesFromImport(const QString& libraryId, const ZarnRows& rows)
{
    const QString now = ZarnClock::nowUtcIso();
    m_database.database().transaction([&](ZarnExecutor& tx) {
        // The delete has to come first: node ids are made from the library id and the place, so a
        // second import builds the same ids again.
        tx.execute(QStringLiteral("DELETE FROM ava_library_nodes WHERE library_id = ?"), {libraryId});
        // A missing or null field takes the fallback, so a row without a type is stored as a
        // position.
        const auto textOf = [](const ZarnRow& row, const char* key, const QString& fallback = {}) {
            const QVariant value = row.value(QLatin1String(key));
            return value.isNull() ? fallback : ZarnValue::text(value);
        };
        // Places count from 1 in the order of the import. The third row gets an id ending in "-3"
        // and sort order 30, which leaves nine free numbers between neighbours. A missing quantity
        // is stored as NULL, distinct from 0, while a missing level becomes 0.
        qint64 place = 0;
        for (const ZarnRow& row : rows) {
            ++place;
            // One statement text for every row: prepared once, served from the cache.
            tx.execute(
                QStringLiteral("INSERT INTO ava_library_nodes (id, library_id, node_type, position_no, "
                               "short_text, long_text, quantity, unit, hierarchy_level, sort_order, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("libnode-%1-%2").arg(libraryId).arg(place), libraryId,
                 textOf(row, "node_type", QStringLiteral("position")), textOf(row, "position_no"),
                 textOf(row, "short_text"), textOf(row, "long_text"),
                 row.optReal(QStringLiteral("quantity")) ? QVariant(row.real(QStringLiteral("quantity"))) : QVariant(),
                 textOf(row, "unit"), row.optInt64(QStringLiteral("hierarchy_level")).value_or(0), 10 * place, now});
        }
        // Uses the same time as created_at of the new nodes, so the library and its content carry
        // one import time.
        tx.execute(QStringLiteral("UPDATE ava_libraries SET updated_at = ? WHERE id = ?"), {now, libraryId});
    });
}

// Does not look at is_active, so a library already taken out of the list is found too; a caller
// that wants only listed ones must check the flag. With several matches the query sets no order
// among them.
std::optional<ZarnRow> CostControllingRepository::avaLibraryBySourceFile(const QString& sourceFileName)
{
    const ZarnRows rows = m_database.database().rawQuery(
        QStringLiteral("SELECT * FROM ava_libraries WHERE source_file_name = ? LIMIT 1"), {sourceFileName});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

// Only hides the library: its row and its nodes stay in the database, and avaLibraryBySourceFile
// still returns it.
void CostControllingRepository::deleteAvaLibrary(const QString& libraryId)
{
    m_database.database().execute(QStringLiteral("UPDATE ava_libraries SET is_active = 0, updated_at = ? WHERE id = ?"),
                                  {ZarnClock::nowUtcIso(), libraryId});
}
