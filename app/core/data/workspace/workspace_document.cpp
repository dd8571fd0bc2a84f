/*
 * Converts the workspace between its lists in memory and one JSON envelope, and moves that
 * envelope to and from two stores, the database snapshot and a recovery file. A load reads what it
 * needs into a Source per store, whose state tells absent from unreadable, and picks between them;
 * both pass through readEnvelope, so they meet the same checks and repairs. A save writes the
 * database first, then the file. A marker file ties the two directions together: a failed database
 * save leaves it, the next successful one removes it, and the load takes it as a sign that the
 * file is newer.
 */
#include "core/data/workspace/workspace_document.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_time.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// A record that does not parse throws out of the whole list, so the caller gets the complete list
// or none; a partly read workspace could otherwise be saved over the full one.
template <class T> QList<T> readRecords(const ordered_json& envelope, const char* key)
{
    QList<T> records;
    for (const ordered_json& entry : ZarnJson::readArray(envelope, key, ZarnJson::Mode::strict))
        records.append(T::fromJson(entry));
    return records;
}

// Folders and documents stay raw JSON, so keys that no record type knows survive a load followed
// by a save.
QList<ordered_json> readObjects(const ordered_json& envelope, const char* key)
{
    QList<ordered_json> objects;
    for (const ordered_json& entry : ZarnJson::readArray(envelope, key, ZarnJson::Mode::strict)) {
        if (!entry.is_object())
            throw ZarnError(QStringLiteral("Ein Eintrag des Arbeitsbereichs ist kein JSON-Objekt."));
        objects.append(entry);
    }
    return objects;
}

// Call it only inside a catch block: elsewhere there is no current exception to describe.
QString describeCurrent()
{
    return ErrorLog::describe(std::current_exception());
}

// One place the workspace can come from, as the load sees it.
struct Source {
    // The difference between `empty` and `unreadable` decides what may be overwritten: `empty`
    // lets the recovery file migrate into the database, `unreadable` means something is stored
    // that must not be replaced by the load.
    enum class State { empty, readable, unreadable };
    State state = State::empty;
    ShellWorkspace workspace;
};

// Does not throw on a failed read: the failure is logged or turned into a state. `usable` is
// cleared when fetching the snapshot or counting its row throws; it stays true when the snapshot
// was fetched but its records do not read.
Source readDatabase(ZarnDatabase& database, bool& usable)
{
    Source source;
    ordered_json stored;
    try {
        stored = WorkspaceRepository(database).loadWorkspace();
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ZARNOVA database load failed, using recovery JSON: ") + describeCurrent();
        usable = false;
        source.state = Source::State::unreadable;
        return source;
    }
    // loadWorkspace gives null both for a missing row and for a row that holds no object, so the
    // row is counted: 0 leaves the state `empty`, 1 makes it `unreadable`.
    if (!stored.is_object()) {
        // A snapshot row that is JSON but no object is unreadable, not absent: the sample must not
        // be saved over it.
        try {
            const bool present = database.database()
                                     .scalar(QStringLiteral("SELECT COUNT(*) FROM workspace_snapshots WHERE id = 1"))
                                     .toInt() > 0;
            if (present) {
                qInfo().noquote() << QStringLiteral(
                    "ZARNOVA workspace load failed: the stored workspace is not an object");
                source.state = Source::State::unreadable;
            }
        } catch (...) {
            usable = false;
            source.state = Source::State::unreadable;
        }
        return source;
    }
    try {
        source.workspace = WorkspaceDocument::readEnvelope(stored);
        source.state = Source::State::readable;
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") + describeCurrent();
        source.state = Source::State::unreadable;
    }
    return source;
}

// `envelope` hands out the parsed JSON beside the records, because the migration stores that
// document itself and not one rebuilt from the records. A missing file leaves it untouched and the
// state `empty`.
Source readFile(const QString& file, ordered_json& envelope)
{
    Source source;
    if (!QFileInfo::exists(file))
        return source;
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(file));
        const QString text = QString::fromUtf8(in.readAll());
        // A file with nothing but white space counts as empty, so it leads to a fresh start and
        // not to a failed load.
        if (text.trimmed().isEmpty())
            return source;
        envelope = ZarnJson::parse(text);
        if (!envelope.is_object())
            throw ZarnError(QStringLiteral("Der Arbeitsbereich ist kein JSON-Objekt."));
        source.workspace = WorkspaceDocument::readEnvelope(envelope);
        source.state = Source::State::readable;
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") + describeCurrent();
        source.state = Source::State::unreadable;
    }
    return source;
}

} // namespace

namespace WorkspaceDocument {

// The JSON type keeps keys in the order of insertion, so the order of the assignments below is the
// order in the stored document.
ordered_json buildEnvelope(const ShellWorkspace& workspace, const QString& savedAt)
{
    auto list = [](const auto& records) {
        ordered_json array = ordered_json::array();
        for (const auto& record : records)
            array.push_back(record.toJson());
        return array;
    };
    auto objects = [](const QList<ordered_json>& entries) {
        ordered_json array = ordered_json::array();
        for (const ordered_json& entry : entries)
            array.push_back(entry);
        return array;
    };
    ordered_json envelope = ordered_json::object();
    envelope["schemaVersion"] = 4;
    envelope["savedAt"] = ZarnJson::str(savedAt);
    envelope["activeProjectId"] = ZarnJson::str(workspace.activeProjectId);
    envelope["projects"] = list(workspace.projects);
    envelope["plans"] = list(workspace.plans);
    envelope["projectStructures"] = list(workspace.projectStructures);
    envelope["documentFolders"] = objects(workspace.documentFolders);
    envelope["documents"] = objects(workspace.documents);
    return envelope;
}

ShellWorkspace readEnvelope(const ordered_json& envelope)
{
    if (!envelope.is_object())
        throw ZarnError(QStringLiteral("Der Arbeitsbereich ist kein JSON-Objekt."));
    ShellWorkspace workspace;
    workspace.projects = readRecords<ProjectInfo>(envelope, "projects");
    workspace.plans = readRecords<ProjectPlan>(envelope, "plans");
    workspace.projectStructures = readRecords<ProjectStructure>(envelope, "projectStructures");
    workspace.documentFolders = readObjects(envelope, "documentFolders");
    workspace.documents = readObjects(envelope, "documents");
    // Only a matching id is taken; otherwise the first project becomes active.
    const QString active = ZarnJson::readString(envelope, "activeProjectId");
    const bool known = std::any_of(workspace.projects.cbegin(), workspace.projects.cend(),
                                   [&](const ProjectInfo& project) { return project.id == active; });
    // With projects A and B, a stored id "B" stays and an unknown "X" becomes A. Without projects
    // the stored id is kept, as there is no first project to take.
    workspace.activeProjectId = known || workspace.projects.isEmpty() ? active : workspace.projects.first().id;
    repairPlanOrder(workspace.projects, workspace.plans);
    return workspace;
}

// Numbers count per project in list order: 0, 0, 0 becomes 0, 1, 2, while 0, 0, 3 passes for a
// chosen order and stays. Plans whose project is not in `projects` are left alone.
void repairPlanOrder(const QList<ProjectInfo>& projects, QList<ProjectPlan>& plans)
{
    for (const ProjectInfo& project : projects) {
        QList<qsizetype> indexes;
        bool allZero = true;
        for (qsizetype i = 0; i < plans.size(); ++i) {
            if (plans[i].projectId != project.id)
                continue;
            indexes.append(i);
            allZero = allZero && plans[i].sortOrder == 0;
        }
        if (indexes.size() < 2 || !allZero)
            continue;
        for (qsizetype order = 0; order < indexes.size(); ++order)
            plans[indexes[order]].sortOrder = order;
    }
}

QString databaseFailedMarker(const QString& workspaceFile)
{
    return ZarnPath::join(QFileInfo(workspaceFile).absolutePath(), QStringLiteral("workspace_db_failed.txt"));
}

// The snapshot wins unless the marker exists or the snapshot is not readable; then a readable file
// wins. When both are empty, the result keeps its default outcome, nothingStored.
ShellLoadResult loadWorkspaceData(ZarnDatabase& database, const QString& workspaceFile)
{
    ShellLoadResult result;
    bool databaseUsable = true;
    const bool preferFile = QFileInfo::exists(databaseFailedMarker(workspaceFile));

    ordered_json fileEnvelope;
    Source fromDatabase = readDatabase(database, databaseUsable);
    Source fromFile;
    // The file is not even opened when the snapshot is readable and no marker exists, so a damaged
    // file goes unnoticed in that case.
    const bool needFile = preferFile || fromDatabase.state != Source::State::readable;
    if (needFile)
        fromFile = readFile(workspaceFile, fileEnvelope);

    // The last database save failed: the recovery file is newer than the snapshot.
    const bool useFile =
        fromFile.state == Source::State::readable && (preferFile || fromDatabase.state != Source::State::readable);
    if (useFile) {
        result.outcome = ShellLoadResult::Outcome::loaded;
        result.workspace = std::move(fromFile.workspace);
        result.fromFile = true;
        // Migration runs only into a database without a snapshot; an unreadable one is left as it
        // is. The old file is backed up before the save, and a failure of either step only
        // postpones the migration: the workspace is already in the result.
        if (fromDatabase.state == Source::State::empty && databaseUsable) {
            try {
                database.backupLegacyFile(workspaceFile, QStringLiteral("before_json_migration"));
                WorkspaceRepository(database).saveWorkspace(fileEnvelope);
            } catch (...) {
                qInfo().noquote() << QStringLiteral("ZARNOVA JSON migration deferred: ") + describeCurrent();
            }
        }
        return result;
    }
    // Also reached when the marker exists but the file is missing or unreadable: the older
    // snapshot is still better than a failed load.
    if (fromDatabase.state == Source::State::readable) {
        result.outcome = ShellLoadResult::Outcome::loaded;
        result.workspace = std::move(fromDatabase.workspace);
        return result;
    }
    if (fromDatabase.state == Source::State::unreadable || fromFile.state == Source::State::unreadable) {
        result.outcome = ShellLoadResult::Outcome::failed;
        result.error = fromDatabase.state == Source::State::unreadable
                           ? QStringLiteral("Die gespeicherte Arbeitsbereichs-Sicherung ist nicht lesbar, "
                                            "die Wiederherstellungsdatei fehlt oder ist nicht lesbar.")
                           : QStringLiteral("Die Wiederherstellungsdatei des Arbeitsbereichs ist nicht lesbar.");
    }
    return result;
}

// The two stores have separate try blocks, so one failing does not keep the other from being
// written, and the result can carry both errors at once.
ShellSaveResult saveWorkspaceNow(ZarnDatabase& database, const ordered_json& envelope, const QString& workspaceFile)
{
    ShellSaveResult result;
    const QString marker = databaseFailedMarker(workspaceFile);
    try {
        WorkspaceRepository(database).saveWorkspace(envelope);
        // Removed only after the save returned without throwing: from then on the snapshot is
        // current again and the load may trust it.
        QFile::remove(marker);
    } catch (...) {
        const QString error = describeCurrent();
        result.databaseError = error;
        qInfo().noquote() << QStringLiteral("ZARNOVA database save failed, recovery JSON retained: ") + error;
        ErrorLog::error(QStringLiteral("Arbeitsbereich nicht in der Datenbank gespeichert: ") + error);
        // The load tests only whether the marker exists; the time and the error text in it are for
        // people.
        QFile mark(marker);
        if (QDir().mkpath(QFileInfo(marker).absolutePath()) && mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
            mark.write(ZarnClock::nowUtc().toIso8601().toUtf8() + "\n" + error.toUtf8() + "\n");
    }
    try {
        if (!QDir().mkpath(QFileInfo(workspaceFile).absolutePath()))
            throw ZarnError(QStringLiteral("Der Ordner von %1 kann nicht angelegt werden.").arg(workspaceFile));
        // A write of its own beside the file, renamed over it: the recovery copy is never missing
        // on disk, and a second process saving at the same time uses another temporary file.
        QString error;
        if (!ZarnPlatform::writeFileAtomically(workspaceFile, ZarnJson::writeUtf8(envelope, ZarnJson::Style::indented),
                                               &error))
            throw ZarnError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(workspaceFile, error));
    } catch (...) {
        const QString error = describeCurrent();
        result.fileError = error;
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace save failed: ") + error;
    }
    return result;
}

} // namespace WorkspaceDocument
