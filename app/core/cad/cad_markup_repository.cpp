/*
 * Reads and writes the markups of CAD drawings in the table cad_markups. Each operation is a
 * static function on a given executor plus a member that runs that same function as a job through
 * ZarnAsync, so both share one SQL statement. Saving, removing and restoring go through the
 * private run, while listing has its own call because it hands a result back. Removing sets
 * deleted_at and restoring clears it, and lists show only rows where it is null. The table must
 * have been made by upgradeSchema before any of the others is called.
 */
#include "core/cad/cad_markup_repository.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/util/zarn_clock.h"

#include <algorithm>

namespace {

// Puts the error log in place of an empty handler, so that a failure in a job started without
// `failed` is still recorded.
CadMarkupRepository::Failed orLogged(CadMarkupRepository::Failed failed)
{
    if (failed)
        return failed;
    return [](std::exception_ptr error) { ErrorLog::reportUncaught(error); };
}

} // namespace

CadMarkupRepository::CadMarkupRepository(ZarnDatabase& database) : m_database(&database) {}

// Both statements do nothing when their object exists, so this may run repeatedly. A table that is
// already there keeps its columns: adding one to the text below does not reach it.
void CadMarkupRepository::upgradeSchema(ZarnExecutor& tx)
{
    tx.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS cad_markups (
        id TEXT PRIMARY KEY,
        project_id TEXT NOT NULL DEFAULT '',
        file_key TEXT NOT NULL,
        file_name TEXT NOT NULL DEFAULT '',
        kind TEXT NOT NULL,
        color INTEGER NOT NULL DEFAULT 0,
        points_json TEXT NOT NULL DEFAULT '[]',
        text TEXT NOT NULL DEFAULT '',
        author TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        deleted_at TEXT))"));
    tx.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cad_markups_file ON cad_markups(file_key)"));
}

QList<CadMarkup> CadMarkupRepository::forFile(ZarnExecutor& db, const QString& drawingPath)
{
    ZarnQuery query;
    query.where = QStringLiteral("file_key = ? AND deleted_at IS NULL");
    // The path is turned into the same kind of key that a markup holds in fileKey. A markup saved
    // with a key made another way is not found here.
    query.whereArgs = {ZarnDatabase::pathKey(drawingPath)};
    query.orderBy = QStringLiteral("created_at ASC");
    QList<CadMarkup> markups;
    // fromRow throws for a malformed row, so one such row fails the whole list instead of being
    // left out.
    for (const ZarnRow& row : db.query(QStringLiteral("cad_markups"), query))
        markups.push_back(CadMarkup::fromRow(row));
    // The stored text drops a zero fraction ("…00.000Z" after "…00.000123Z"), so the instant decides.
    std::stable_sort(markups.begin(), markups.end(),
                     [](const CadMarkup& a, const CadMarkup& b) { return a.createdAt < b.createdAt; });
    return markups;
}

void CadMarkupRepository::save(ZarnExecutor& db, const CadMarkup& markup)
{
    // A row with the same id is replaced, so saving a changed copy under its old id updates the
    // markup.
    db.insert(QStringLiteral("cad_markups"), markup.toRow(), ZarnConflict::replace);
}

void CadMarkupRepository::remove(ZarnExecutor& db, const QString& id)
{
    // An id without a row changes nothing and raises no error. The row's updated_at is left as it
    // was.
    db.execute(QStringLiteral("UPDATE cad_markups SET deleted_at = ? WHERE id = ?"), {ZarnClock::nowUtcIso(), id});
}

void CadMarkupRepository::restore(ZarnExecutor& db, const QString& id)
{
    db.execute(QStringLiteral("UPDATE cad_markups SET deleted_at = NULL WHERE id = ?"), {id});
}

void CadMarkupRepository::forFile(QObject* context, const QString& drawingPath,
                                  std::function<void(QList<CadMarkup>)> done, Failed failed) const
{
    // The job captures the pointer and not `this`, so the repository may go before the job runs;
    // the database must outlive it.
    ZarnDatabase* database = m_database;
    ZarnAsync::run(
        context, [database, drawingPath] { return forFile(database->database(), drawingPath); },
        [done = std::move(done)](QList<CadMarkup> markups) {
            if (done)
                done(std::move(markups));
        },
        orLogged(std::move(failed)));
}

void CadMarkupRepository::run(QObject* context, std::function<void(ZarnExecutor&)> job, std::function<void()> done,
                              Failed failed) const
{
    ZarnDatabase* database = m_database;
    ZarnAsync::run(
        context, [database, job = std::move(job)] { job(database->database()); },
        [done = std::move(done)] {
            if (done)
                done();
        },
        orLogged(std::move(failed)));
}

void CadMarkupRepository::save(QObject* context, const CadMarkup& markup, std::function<void()> done,
                               Failed failed) const
{
    // The markup is copied into the job, since the caller's reference may be gone by the time it
    // runs.
    run(
        context, [markup](ZarnExecutor& db) { save(db, markup); }, std::move(done), std::move(failed));
}

void CadMarkupRepository::remove(QObject* context, const QString& id, std::function<void()> done, Failed failed) const
{
    run(
        context, [id](ZarnExecutor& db) { remove(db, id); }, std::move(done), std::move(failed));
}

void CadMarkupRepository::restore(QObject* context, const QString& id, std::function<void()> done, Failed failed) const
{
    run(
        context, [id](ZarnExecutor& db) { restore(db, id); }, std::move(done), std::move(failed));
}
