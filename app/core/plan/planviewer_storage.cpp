/*
 * Keeps a project's state both in a database row and in a JSON file, with a marker file beside the
 * latter telling that the row is the older of the two. A save tries the row first, sets or clears
 * the marker by the outcome and then replaces the file; readers look at the marker before they
 * choose a source. A load that had to use the file also copies its state into the database and
 * then clears the marker. Without a project id, saves and loads use the file alone. In a save, a
 * database error is returned as text, while a file error is thrown.
 */
#include "core/plan/planviewer_storage.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_backup_files.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/plan/planviewer_state_store.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

QString describe(const std::exception& e)
{
    // ZarnError hands out its text as a QString; taking it directly avoids the local 8-bit
    // encoding of what(), which may lack characters such as the German quotation marks.
    if (const auto* z = dynamic_cast<const ZarnError*>(&e))
        return z->message();
    return QString::fromLocal8Bit(e.what());
}

// Being [[noreturn]], it lets keepAside end with this call instead of a return value.
[[noreturn]] void fileFailed(const QString& file, const QString& detail)
{
    throw ZarnError(QStringLiteral("Der Planviewer-Zustand konnte nicht in „%1“ gespeichert werden: %2")
                        .arg(QDir::toNativeSeparators(file), detail));
}

// The state a file holds: a JSON object, else none.
std::optional<ordered_json> stateIn(const QByteArray& bytes)
{
    std::optional<ordered_json> decoded = ZarnJson::tryParse(bytes);
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    return decoded;
}

} // namespace

PlanviewerStorage::PlanviewerStorage(QString projectId, AfterStore afterStore) : m_projectId(std::move(projectId))
{
    // The wrapper drops the document so that both constructors can share one member type. An empty
    // callback must stay unwrapped: the lambda around it would count as set in saveWritten and
    // throw std::bad_function_call when called.
    if (afterStore)
        m_afterStore = [told = std::move(afterStore)](const QString& id, const ordered_json*) { told(id); };
}

PlanviewerStorage::PlanviewerStorage(QString projectId, AfterStoreWith afterStore)
    : m_projectId(std::move(projectId)), m_afterStore(std::move(afterStore))
{
}

QString PlanviewerStorage::stateFileName(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return QStringLiteral("planviewer_v7_state.json");
    QString cleaned;
    cleaned.reserve(id.size());
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool keep =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        // Each other UTF-16 unit becomes one underscore, so no path separator reaches the file
        // name: " A 7/b " is trimmed, cleaned to "A_7_b" and gives
        // "planviewer_project_A_7_b_state.json".
        cleaned.append(keep ? c : QLatin1Char('_'));
    }
    return QStringLiteral("planviewer_project_") + cleaned + QStringLiteral("_state.json");
}

QString PlanviewerStorage::stateFile() const
{
    const QString folder = ZarnDatabase::instance().dataDirectory();
    QDir().mkpath(folder);
    return ZarnPath::join(folder, stateFileName(m_projectId));
}

QString PlanviewerStorage::pendingMarkerFile() const
{
    return stateFile() + QStringLiteral(".dbpending");
}

std::optional<QString> PlanviewerStorage::save(const ordered_json& state, QString* keptAside)
{
    return saveWritten(PlanStateWrite::of(state), keptAside);
}

std::optional<QString> PlanviewerStorage::saveWritten(const PlanStateWrite& state, QString* keptAside)
{
    const QString id = m_projectId.trimmed();
    if (id.isEmpty()) {
        // Without an id there is no row to write, so the file is the whole store: no marker is
        // touched and the callback is not told.
        writeFile(state.indented, keptAside);
        return std::nullopt;
    }
    std::optional<QString> databaseError;
    try {
        // Only errors around the row itself arrive here. A failed room derivation is caught inside
        // the store and therefore does not mark the database as behind.
        PlanviewerStateStore(ZarnDatabase::instance()).saveWritten(id, state);
    } catch (const ZarnSqlError& e) {
        databaseError = e.code() == SQLITE_CONSTRAINT_FOREIGNKEY
                            ? QStringLiteral("Das Projekt „%1“ ist in der Datenbank nicht angelegt.").arg(id)
                            : e.message();
    } catch (const std::exception& e) {
        databaseError = describe(e);
    }
    // A failing callback must not end the save: after a database write the file is written only
    // after this call, and an escaping exception would leave it with the previous state.
    const auto told = [this, &id](const ordered_json* stored) {
        if (!m_afterStore)
            return;
        try {
            m_afterStore(id, stored);
        } catch (const std::exception& e) {
            ErrorLog::info(QStringLiteral("Planviewer: Vorgänge nicht abgeglichen: ") + describe(e));
        }
    };
    // The marker must exist before the file is replaced, so a file newer than the row is never
    // mistaken for an older one.
    if (!databaseError) {
        // The marker has to go before the callback runs. If one were left from an earlier failed
        // save, a callback reading through storedState would get the old file instead of the row
        // just written.
        markDatabaseCurrent();
        told(&state.document);
        writeFile(state.indented, keptAside);
        return std::nullopt;
    }
    const QString message = QStringLiteral("Der Planviewer-Zustand ist nur in der Datei gespeichert, nicht in der "
                                           "Datenbank: ") +
                            *databaseError;
    ErrorLog::error(QStringLiteral("Planviewer: ") + message);
    markDatabaseBehind();
    writeFile(state.indented, keptAside);
    // Only the file holds this state: whoever is told reads it from there.
    told(nullptr);
    return message;
}

// Unlike readFile, this leaves an unreadable file where it is. With no result, the callers in this
// program part turn to the row instead.
std::optional<ordered_json> PlanviewerStorage::stateAheadOfDatabase() const
{
    if (m_projectId.trimmed().isEmpty() || !QFileInfo::exists(pendingMarkerFile()))
        return std::nullopt;
    QFile in(stateFile());
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return stateIn(in.readAll());
}

// The marker outranks rowText: text the caller has already read from the row is ignored while the
// file is ahead. Otherwise rowText merely saves the query, and both ways end in the same parse.
std::optional<ordered_json> PlanviewerStorage::storedState(const std::optional<QString>& rowText) const
{
    ZarnExecutor& database = ZarnDatabase::instance().database();
    // A failed database write left the newer state only in the file. Without a project row the
    // state waits there: no reader keeps records of unknown projects.
    if (std::optional<ordered_json> ahead = stateAheadOfDatabase()) {
        if (database.rawQuery(QStringLiteral("SELECT id FROM projects WHERE id = ? LIMIT 1"), {m_projectId}).isEmpty())
            return std::nullopt;
        return ahead;
    }
    QString text;
    if (rowText) {
        text = *rowText;
    } else {
        const ZarnRows rows = database.rawQuery(
            QStringLiteral("SELECT state_json FROM planviewer_states WHERE project_id = ? LIMIT 1"), {m_projectId});
        if (rows.isEmpty())
            return std::nullopt;
        text = rows.first().value(QStringLiteral("state_json")).toString();
    }
    // The books are most of a large state, and no reader of the pins needs them.
    return ZarnJson::tryParseWithout(text.toUtf8(), "performanceBooks");
}

// Reads and judges the current file, secures it as backup or sets it aside, and only then writes
// the new text. Every failure before the last step throws, so the current file is not overwritten
// unless its content was dealt with. On a first save there is no file and only the last step runs.
void PlanviewerStorage::writeFile(const QByteArray& text, QString* keptAside) const
{
    const QString file = stateFile();
    QString error;
    QFile current(file);
    bool opened = current.open(QIODevice::ReadOnly);
    // Another process may have made the first file between the failed open and now: look again.
    if (!opened && current.exists())
        opened = current.open(QIODevice::ReadOnly);
    if (opened) {
        const QByteArray previous = current.readAll();
        // A read that broke off would look like damaged JSON and send a good file aside, so the
        // read error is checked before the content is judged.
        if (current.error() != QFileDevice::NoError)
            fileFailed(file, current.errorString());
        // Windows can refuse to rename or replace a file that is still open, and both may follow.
        current.close();
        // The backup gets the very bytes that were found readable; an unreadable file must not
        // take the place of a good backup.
        if (ZarnJson::isObjectText(previous)) {
            const QString backup = file + QStringLiteral(".bak");
            if (!ZarnPlatform::writeFileAtomically(backup, previous, &error))
                fileFailed(backup, error);
        } else if (const QString kept = keepAside(file); !kept.isEmpty() && keptAside) {
            *keptAside = kept;
        }
    } else if (current.exists()) {
        // The file is there but cannot be opened, for instance for lack of rights. Its content can
        // be neither checked nor backed up, so the save stops rather than replace it.
        fileFailed(file, current.errorString());
    }
    // One atomic rename over the old file: a crash leaves either the old or the new state.
    if (!ZarnPlatform::writeFileAtomically(file, text, &error))
        fileFailed(file, error);
}

QString PlanviewerStorage::keepAside(const QString& file) const
{
    const QString base = file + QStringLiteral(".unreadable-") + ZarnBackupFiles::timeStampText(ZarnClock::nowUtc());
    QString kept = base;
    // A second file set aside under the same time stamp gets "-2", the next "-3".
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = base + QLatin1Char('-') + QString::number(n);
    // The rename never replaces a file; it fails when another process moved the file first.
    if (QFile::rename(file, kept)) {
        ErrorLog::error(QStringLiteral("Planviewer: Zustandsdatei nicht lesbar, aufbewahrt als „%1“")
                            .arg(QDir::toNativeSeparators(kept)));
        return kept;
    }
    // A file that is gone needs no more protection, so the empty result lets the caller go on with
    // no path to report. If it is still there, the throw below keeps writeFile from overwriting
    // it.
    if (!QFileInfo::exists(file))
        return {};
    fileFailed(kept, QStringLiteral("die nicht lesbare Zustandsdatei lässt sich nicht beiseitelegen."));
}

QString PlanviewerStorage::keptAsideMessage(const QString& keptFile)
{
    return QStringLiteral("Der gespeicherte Planzustand konnte nicht gelesen werden und wurde als „%1“ aufbewahrt.")
        .arg(QFileInfo(keptFile).fileName());
}

std::optional<ordered_json> PlanviewerStorage::readFile(QString* keptAside) const
{
    try {
        const QString file = stateFile();
        QFile in(file);
        // A file that cannot be opened or fully read says nothing about its content, so it stays
        // in place; only bytes that were read completely and hold no JSON object lead to
        // keepAside.
        if (!in.exists() || !in.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return std::nullopt;
        in.close();
        std::optional<ordered_json> state = stateIn(bytes);
        if (!state)
            if (const QString kept = keepAside(file); !kept.isEmpty() && keptAside)
                *keptAside = kept;
        return state;
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("Planviewer: Zustandsdatei nicht gelesen: ") + describe(e));
        return std::nullopt;
    }
}

// A missing row, a stored value that is no object and a failed read all end as none, so load can
// go on to its other source.
std::optional<ordered_json> PlanviewerStorage::loadFromDatabase(const QString& id) const
{
    try {
        ordered_json state = PlanviewerStateStore(ZarnDatabase::instance()).load(id);
        if (state.is_object())
            return state;
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("Planviewer: Zustand nicht aus der Datenbank gelesen: ") + describe(e));
    }
    return std::nullopt;
}

// The marker decides the order of sources: without it the row comes first and the file is the
// fallback, with it the file comes first and the row is the fallback.
std::optional<ordered_json> PlanviewerStorage::load(QString* keptAside)
{
    const QString id = m_projectId.trimmed();
    // After a failed database write the file holds the newer state.
    const bool databaseBehind = !id.isEmpty() && QFileInfo::exists(pendingMarkerFile());
    if (!id.isEmpty() && !databaseBehind)
        if (std::optional<ordered_json> state = loadFromDatabase(id))
            return state;

    std::optional<ordered_json> state = readFile(keptAside);
    if (!state) {
        // With the marker set the row has not been tried yet, and its older state is better than
        // none. Without the marker it was already tried above.
        if (databaseBehind)
            return loadFromDatabase(id);
        return std::nullopt;
    }
    // With an id, this point is reached only when the row gave no state or is behind, so the
    // file's state is copied into it. The caller gets the state even if that copy fails.
    if (!id.isEmpty())
        migrateFile(id, *state);
    return state;
}

// The order matters: copy the file, write the row, clear the marker. An exception from either of
// the first two skips the last, so an existing marker stays and the next load starts from the file
// again.
void PlanviewerStorage::migrateFile(const QString& id, const ordered_json& state) const
{
    try {
        WorkspaceRepository(ZarnDatabase::instance())
            .backupLegacyFile(stateFile(), QStringLiteral("before_planviewer_migration"));
        PlanviewerStateStore(ZarnDatabase::instance()).save(id, state);
        markDatabaseCurrent();
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("Planviewer: Zustandsdatei nicht in die Datenbank übernommen: ") + describe(e));
    }
}

void PlanviewerStorage::markDatabaseBehind() const
{
    QFile marker(pendingMarkerFile());
    // Opening for writing creates the empty file; its existence is the whole message, so a marker
    // already there needs no rewrite.
    if (!marker.exists() && !marker.open(QIODevice::WriteOnly))
        ErrorLog::info(QStringLiteral("Planviewer: Markierung „%1“ nicht angelegt: %2")
                           .arg(QDir::toNativeSeparators(marker.fileName()), marker.errorString()));
}

void PlanviewerStorage::markDatabaseCurrent() const
{
    const QString marker = pendingMarkerFile();
    // Most often there may be no marker to clear, and QFile::remove reports false for a missing
    // file; the existence test keeps that from being logged as a failure.
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        ErrorLog::info(
            QStringLiteral("Planviewer: Markierung „%1“ nicht entfernt.").arg(QDir::toNativeSeparators(marker)));
}

// An exception from the copy skips every deletion. A file that cannot be deleted ends the loop,
// leaving the paths after it in place; paths that do not exist are passed over.
void PlanviewerStorage::removeFiles(const QString& backupReason) const
{
    const QString file = stateFile();
    try {
        // The copy keeps a state that may be newer than the database's own backup.
        ZarnDatabase::instance().backupLegacyFile(file, backupReason);
        for (const QString& path : {file, file + QStringLiteral(".bak"), pendingMarkerFile()})
            if (QFileInfo::exists(path) && !QFile::remove(path))
                throw ZarnError(QStringLiteral("„%1“ lässt sich nicht löschen.").arg(QDir::toNativeSeparators(path)));
    } catch (const std::exception& e) {
        ErrorLog::info(QStringLiteral("Planviewer: Zustandsdateien nicht entfernt: ") + describe(e));
    }
}
