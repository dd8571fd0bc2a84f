/*
 * Reads, checks, repairs and saves the shell's workspace, which is kept twice: as a snapshot in
 * the database and as a recovery JSON file. A load reads the snapshot first and turns to the file
 * when the snapshot is not readable or a marker file tells of a failed database save; both sources
 * pass through readEnvelope. A save writes one envelope to both places and sets or removes that
 * marker, which decides the source of the next load. Sample data, path helpers and a cached cover
 * picture complete the set.
 */
#include "shell/shell_models.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_time.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>

namespace {

ProjectPlan samplePlan(const QString& projectId, const QString& planId, const QString& number, const QString& title,
                       const QString& building, const QString& floor, QList<PlanRevision> revisions)
{
    ProjectPlan plan;
    plan.projectId = projectId;
    plan.planId = planId;
    plan.number = number;
    plan.title = title;
    plan.discipline = QStringLiteral("Architektur");
    plan.planType = QStringLiteral("Grundriss");
    plan.planStatus = QStringLiteral("In Bearbeitung");
    plan.building = building;
    plan.floor = floor;
    // Equal zeros count as "never ordered" in repairPlanOrder, so once the sample plans have been
    // saved and read back, the three plans of the first project get 0, 1 and 2.
    plan.sortOrder = 0;
    plan.revisions = std::move(revisions);
    return plan;
}

PlanRevision sampleRevision(const QString& id, const QString& revision, const QString& date, bool current)
{
    PlanRevision r;
    r.id = id;
    r.revision = revision;
    r.date = date;
    // Status text and flag come from the same argument, so the two cannot contradict each other.
    r.status = current ? QStringLiteral("Aktuell") : QStringLiteral("Archiv");
    r.isCurrent = current;
    return r;
}

// Shared by sampleProjects and samplePlans: the plans find their project only through this id.
const QString firstSampleProjectId = QStringLiteral("project-rheinblick");

template <class T>
QList<T> readRecords(const ordered_json& envelope, const char* key)
{
    QList<T> records;
    for (const ordered_json& entry : ZarnJson::readArray(envelope, key, ZarnJson::Mode::strict))
        records.append(T::fromJson(entry));
    return records;
}

// Folders and documents stay raw JSON instead of becoming typed records, so fields unknown to this
// code survive a load and a save. One entry that is not an object fails the whole read.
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

// Call it only inside a catch block; elsewhere std::current_exception() is null and there is
// nothing to describe.
QString describeCurrent() { return ErrorLog::describe(std::current_exception()); }

// One place the workspace can come from, as the load sees it.
struct Source {
    // "empty" means nothing was stored, "unreadable" that something is there but cannot be used.
    // The load reports a failure only for the second, so the two must not be mixed up.
    enum class State { empty, readable, unreadable };
    State state = State::empty;
    ShellWorkspace workspace;
};

// Does not throw; problems come back as the state. `usable` must be true on entry, because it is
// only ever cleared here: when the database itself throws, not when the stored JSON merely has the
// wrong shape.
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
    if (!stored.is_object()) {
        // A snapshot row that is JSON but no object is unreadable, not absent: the sample must not
        // be saved over it.
        try {
            const bool present =
                database.database().scalar(QStringLiteral("SELECT COUNT(*) FROM workspace_snapshots WHERE id = 1")).toInt() > 0;
            if (present) {
                qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: the stored workspace is not an object");
                source.state = Source::State::unreadable;
            }
        } catch (...) {
            // Without an answer to the count it is unknown whether a snapshot exists, so it is
            // treated as present but unreadable.
            usable = false;
            source.state = Source::State::unreadable;
        }
        return source;
    }
    try {
        source.workspace = ShellModels::readEnvelope(stored);
        source.state = Source::State::readable;
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") + describeCurrent();
        source.state = Source::State::unreadable;
    }
    return source;
}

// A missing file is "empty"; a failure to open, parse or interpret it is "unreadable". `envelope`
// receives the parsed JSON so that the caller can store it unchanged in the database. It may be
// filled even when the state is unreadable, so use it only after a readable result.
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
        // A blank file holds no work that could be lost, so it counts as empty and not as damaged.
        if (text.trimmed().isEmpty())
            return source;
        envelope = ZarnJson::parse(text);
        if (!envelope.is_object())
            throw ZarnError(QStringLiteral("Der Arbeitsbereich ist kein JSON-Objekt."));
        source.workspace = ShellModels::readEnvelope(envelope);
        source.state = Source::State::readable;
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") + describeCurrent();
        source.state = Source::State::unreadable;
    }
    return source;
}

}  // namespace

namespace ShellModels {

QList<ProjectInfo> sampleProjects()
{
    ProjectInfo first;
    first.id = firstSampleProjectId;
    first.number = QStringLiteral("P-2026-001");
    first.name = QStringLiteral("Wohnanlage Rheinblick");
    first.location = QStringLiteral("Schaan, Liechtenstein");
    first.client = QStringLiteral("Rheinblick Wohnbau AG");
    first.type = QStringLiteral("Neubau");
    first.phase = QStringLiteral("Ausführung / Bau");
    first.status = QStringLiteral("Aktiv");
    first.projectManager = QStringLiteral("Projektleitung Hochbau");

    ProjectInfo second;
    second.id = QStringLiteral("project-demo");
    second.number = QStringLiteral("P-2026-002");
    second.name = QStringLiteral("Projekt Muster");
    second.location = QStringLiteral("Liechtenstein");
    second.type = QStringLiteral("Neubau");
    second.phase = QStringLiteral("Entwurf");
    second.status = QStringLiteral("Aktiv");
    return {first, second};
}

QList<ProjectPlan> samplePlans()
{
    const QString p = firstSampleProjectId;
    return {
        samplePlan(p, QStringLiteral("plan-b-2og"), QStringLiteral("A-B-201"), QStringLiteral("Grundriss 2. OG Haus B"),
                   QStringLiteral("Haus B"), QStringLiteral("2. OG"),
                   {sampleRevision(QStringLiteral("plan-b-2og-a"), QStringLiteral("A"), QStringLiteral("14.08.2026"), true),
                    sampleRevision(QStringLiteral("plan-b-2og-0"), QStringLiteral("0"), QStringLiteral("03.07.2026"),
                                   false)}),
        samplePlan(p, QStringLiteral("plan-c-1og"), QStringLiteral("A-C-101"), QStringLiteral("Grundriss 1. OG Haus C"),
                   QStringLiteral("Haus C"), QStringLiteral("1. OG"),
                   {sampleRevision(QStringLiteral("plan-c-1og-a"), QStringLiteral("A"), QStringLiteral("21.08.2026"), true)}),
        samplePlan(p, QStringLiteral("plan-e-eg"), QStringLiteral("A-E-001"), QStringLiteral("Grundriss EG Haus E"),
                   QStringLiteral("Haus E"), QStringLiteral("EG"),
                   {sampleRevision(QStringLiteral("plan-e-eg-a"), QStringLiteral("A"), QStringLiteral("28.08.2026"), true)}),
        samplePlan(QStringLiteral("project-demo"), QStringLiteral("demo-001"), QStringLiteral("P-001"),
                   QStringLiteral("Projekt Muster Grundriss"), QStringLiteral("Haus A"), QStringLiteral("EG"),
                   {sampleRevision(QStringLiteral("demo-001-a"), QStringLiteral("A"), QStringLiteral("01.09.2026"), true)}),
    };
}

// The counterpart of readEnvelope: a key renamed here must be renamed there as well.
// `schemaVersion` and `savedAt` are written but not read back by readEnvelope. The ordered JSON
// type keeps the keys in the order of these assignments.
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

// All or nothing: an exception from one bad record leaves the caller without a workspace.
// readDatabase and readFile rely on this and turn the exception into the unreadable state.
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
    // The condition groups as (known or no projects). With projects a and b, a stored id "x"
    // becomes a; with no projects the stored id is kept, which also keeps first() from being
    // called on an empty list.
    workspace.activeProjectId = known || workspace.projects.isEmpty() ? active : workspace.projects.first().id;
    repairPlanOrder(workspace.projects, workspace.plans);
    return workspace;
}

// Numbers the plans of a project by their list position, but only while all of them still have
// sort order 0. Orders 0, 0, 0 become 0, 1, 2, whereas 0, 0, 3 stays as it is, since one other
// value shows that an order was set. Plans whose project is not in `projects` are not touched. A
// second run changes nothing.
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
        // A single plan is already in order with 0.
        if (indexes.size() < 2 || !allZero)
            continue;
        for (qsizetype order = 0; order < indexes.size(); ++order)
            plans[indexes[order]].sortOrder = order;
    }
}

// The marker lies in the folder of the workspace file, so load and save agree on it as long as
// both get the same path.
QString databaseFailedMarker(const QString& workspaceFile)
{
    return ZarnPath::join(QFileInfo(workspaceFile).absolutePath(), QStringLiteral("workspace_db_failed.txt"));
}

// Chooses between the snapshot and the recovery file. A readable snapshot wins unless the marker
// exists; then a readable file wins, and the snapshot is the fallback if the file cannot be used.
// When neither is readable, the result is a failure if at least one of them was damaged; if both
// are empty, the outcome keeps its default value.
ShellLoadResult loadWorkspaceData(ZarnDatabase& database, const QString& workspaceFile)
{
    ShellLoadResult result;
    bool databaseUsable = true;
    const bool preferFile = QFileInfo::exists(databaseFailedMarker(workspaceFile));

    ordered_json fileEnvelope;
    Source fromDatabase = readDatabase(database, databaseUsable);
    Source fromFile;
    // With a readable snapshot and no marker the file is not opened at all, so a damaged file does
    // not disturb a normal load.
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
        // The file is copied into the database only when there is no snapshot. An older or damaged
        // snapshot is left alone here, even if the file was preferred over it.
        if (fromDatabase.state == Source::State::empty && databaseUsable) {
            try {
                // The backup comes first: if it throws, the save is skipped. Either failure is
                // only logged, because the workspace is already in the result, and a later load
                // tries again while the snapshot is still missing.
                database.backupLegacyFile(workspaceFile, QStringLiteral("before_json_migration"));
                WorkspaceRepository(database).saveWorkspace(fileEnvelope);
            } catch (...) {
                qInfo().noquote() << QStringLiteral("ZARNOVA JSON migration deferred: ") + describeCurrent();
            }
        }
        return result;
    }
    // Also reached with the marker present, when the recovery file turned out to be missing, blank
    // or unreadable.
    if (fromDatabase.state == Source::State::readable) {
        result.outcome = ShellLoadResult::Outcome::loaded;
        result.workspace = std::move(fromDatabase.workspace);
        return result;
    }
    // An empty source beside a damaged one is still a failure; otherwise the caller would take
    // lost data for a first start. If both are damaged, the database message is the one reported.
    if (fromDatabase.state == Source::State::unreadable || fromFile.state == Source::State::unreadable) {
        result.outcome = ShellLoadResult::Outcome::failed;
        result.error = fromDatabase.state == Source::State::unreadable
                           ? QStringLiteral("Die gespeicherte Arbeitsbereichs-Sicherung ist nicht lesbar, "
                                            "die Wiederherstellungsdatei fehlt oder ist nicht lesbar.")
                           : QStringLiteral("Die Wiederherstellungsdatei des Arbeitsbereichs ist nicht lesbar.");
    }
    return result;
}

// Tries the database and the file independently, so a failure of one does not stop the other. Each
// failure goes into its own field of the result, and the caller has to look at both.
ShellSaveResult saveWorkspaceNow(ZarnDatabase& database, const ordered_json& envelope, const QString& workspaceFile)
{
    ShellSaveResult result;
    const QString marker = databaseFailedMarker(workspaceFile);
    try {
        WorkspaceRepository(database).saveWorkspace(envelope);
        // Removed only after the save has succeeded. If the save throws, a marker from an earlier
        // failure stays, and the next load keeps preferring the file.
        QFile::remove(marker);
    } catch (...) {
        const QString error = describeCurrent();
        result.databaseError = error;
        qInfo().noquote() << QStringLiteral("ZARNOVA database save failed, recovery JSON retained: ") + error;
        ErrorLog::error(QStringLiteral("Arbeitsbereich nicht in der Datenbank gespeichert: ") + error);
        QFile mark(marker);
        // The load tests only whether the marker exists; the time and the error text are for a
        // human reader. Truncating leaves just the latest failure in it.
        if (QDir().mkpath(QFileInfo(marker).absolutePath()) && mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
            mark.write(ZarnDateTime::nowUtc().toIso8601().toUtf8() + "\n" + error.toUtf8() + "\n");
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

// Makes an id usable as one file or folder name. Control characters, separators and characters
// reserved by Windows become underscores: "a/b:c" gives "a_b_c".
QString safePathSegment(const QString& id)
{
    QString safe = id;
    for (QChar& c : safe) {
        const ushort u = c.unicode();
        if (u < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    // Runs after the separators are replaced, so "../x" is first ".._x" and then "___x". No pair
    // of dots is left that could mean the parent folder.
    safe.replace(QStringLiteral(".."), QStringLiteral("__"));
    // An empty name or a single dot would address the folder itself instead of an entry in it.
    if (safe.isEmpty() || safe == QLatin1String("."))
        safe = QStringLiteral("_");
    return safe;
}

// Compares cleaned absolute paths as text, so neither path has to exist. "/data/a/../b" is cleaned
// to "/data/b" and is therefore not inside "/data/a". The folder itself does not count as inside.
bool isInside(const QString& path, const QString& folder)
{
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added slash keeps "/data/ab" from passing as a child of "/data/a". The comparison is
    // case-sensitive.
    return target.startsWith(base + QLatin1Char('/'));
}

// Returns a null pixmap for an empty path, a folder, a missing file or a picture that cannot be
// loaded. Call it on the GUI thread, as QPixmap and its cache require.
QPixmap coverImage(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    // A replaced file under the same name must not show the old picture.
    const QString key = QStringLiteral("cover|") + info.absoluteFilePath() + QLatin1Char('|') +
                        QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
                        QString::number(info.size());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A failed load is not cached, so the next call tries the file again.
    if (pixmap.load(path))
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

}  // namespace ShellModels
