/*
 * Holds the open workspace in memory and is the place where projects, structures, plans, documents
 * and folders are changed. A change is checked first, then written to m_data, then announced with
 * its kind and, where known, the projects concerned, so a refused change throws and leaves the
 * data as it was. Documents and folders stay as JSON and are turned into records only when asked
 * for. Loading and saving run through ZarnAsync; load only hands its result to the caller, who has
 * to pass the data on to replace or edit.
 */
#include "core/workspace/zarn_workspace.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/plan_lookups.h"
#include "core/domain/project_package.h"
#include "core/domain/system_document_folders.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/workspace/workspace_models.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

// Shared by the plan methods that need an existing plan.
const QString planGone = QStringLiteral("Den Plan gibt es nicht mehr.");

// Plan numbers and revision labels are told apart as the dialogs do: trimmed, in any case.
bool sameLabel(const QString& a, const QString& b)
{
    // So " a-b-201" and "A-B-201" count as the same number.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Does nothing while no error log is set up.
void writeTempo(const QString& label, const QElapsedTimer& timer)
{
    if (ErrorLog* log = ErrorLog::current())
        log->write(QStringLiteral("TEMPO"),
                   label + QStringLiteral(": ") + QString::number(timer.elapsed()) + QStringLiteral(" ms"));
}

} // namespace

// Starts with the sample data, so there is a project to show before load has finished.
ZarnWorkspace::ZarnWorkspace(QObject* parent) : QObject(parent)
{
    m_data.projects = WorkspaceModels::sampleProjects();
    m_data.plans = WorkspaceModels::samplePlans();
    m_data.activeProjectId = m_data.projects.first().id;
}

ZarnWorkspace::~ZarnWorkspace() = default;

// Call it only after m_data is complete: directly connected listeners run inside the emit and read
// the new state.
void ZarnWorkspace::announce(const WorkspaceChanges& changes)
{
    emit changed(changes);
}

int ZarnWorkspace::indexOfProject(const QString& projectId) const
{
    for (int i = 0; i < m_data.projects.size(); ++i)
        if (m_data.projects[i].id == projectId)
            return i;
    return -1;
}

// Both ids are compared because a plan id has to be unique only within its project.
int ZarnWorkspace::indexOfPlan(const QString& projectId, const QString& planId) const
{
    for (int i = 0; i < m_data.plans.size(); ++i)
        if (m_data.plans[i].projectId == projectId && m_data.plans[i].planId == planId)
            return i;
    return -1;
}

// The pointer leads into the project list, so it must not be kept across a change of the
// workspace.
const ProjectInfo* ZarnWorkspace::findProject(const QString& projectId) const
{
    const int at = indexOfProject(projectId);
    return at < 0 ? nullptr : &m_data.projects[at];
}

// Falls back to the first project when the active id matches none. This needs a list that is never
// empty, which is why removeProjects, replace and edit refuse to leave it without a project.
const ProjectInfo& ZarnWorkspace::activeProject() const
{
    if (const ProjectInfo* project = findProject(m_data.activeProjectId))
        return *project;
    return m_data.projects.first();
}

const ProjectStructure* ZarnWorkspace::findStructure(const QString& projectId) const
{
    for (const ProjectStructure& structure : m_data.projectStructures)
        if (structure.projectId == projectId)
            return &structure;
    return nullptr;
}

// A project without a stored structure gets a new one carrying its id; it is not added to the
// workspace until setStructure is called.
ProjectStructure ZarnWorkspace::structureFor(const QString& projectId) const
{
    if (const ProjectStructure* structure = findStructure(projectId))
        return *structure;
    return ProjectStructure(projectId);
}

// The copies come in the order of the stored list, not by sortOrder.
QList<ProjectPlan> ZarnWorkspace::plansOf(const QString& projectId) const
{
    QList<ProjectPlan> result;
    for (const ProjectPlan& plan : m_data.plans)
        if (plan.projectId == projectId)
            result.append(plan);
    return result;
}

const ProjectPlan* ZarnWorkspace::findPlan(const QString& projectId, const QString& planId) const
{
    const int at = indexOfPlan(projectId, planId);
    return at < 0 ? nullptr : &m_data.plans[at];
}

void ZarnWorkspace::setActiveProject(const QString& projectId)
{
    if (indexOfProject(projectId) < 0)
        throw ZarnError(QStringLiteral("Das Projekt gibt es nicht mehr."));
    // Choosing the active project again is no change and is not announced.
    if (m_data.activeProjectId == projectId)
        return;
    m_data.activeProjectId = projectId;
    announce(WorkspaceChanges::of(WorkspaceChange::activeProject, projectId));
}

// The project's own entry is skipped by id, so it never collides with itself. Case is ignored:
// "p-2026-001" clashes with "P-2026-001".
void ZarnWorkspace::checkProjectNumber(const QString& number, const QString& projectId) const
{
    const QString wanted = number.toLower();
    for (const ProjectInfo& p : m_data.projects)
        if (p.id != projectId && p.number.toLower() == wanted)
            throw ZarnError(QStringLiteral("Diese Projektnummer ist bereits vorhanden."));
}

// All checks come before the first append, so a refused project leaves neither itself nor a
// structure behind.
void ZarnWorkspace::addProject(const ProjectInfo& project, const std::optional<ProjectStructure>& structure)
{
    if (project.id.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Das Projekt hat keine Kennung."));
    if (indexOfProject(project.id) >= 0)
        throw ZarnError(QStringLiteral("Ein Projekt mit dieser Kennung gibt es bereits."));
    checkProjectNumber(project.number, project.id);
    m_data.projects.append(project);
    WorkspaceChangeFlags what = WorkspaceChange::projects;
    if (structure) {
        ProjectStructure own = *structure;
        // The structure is tied to the new project whatever id it carried before, for example when
        // it was made from a template.
        own.projectId = project.id;
        m_data.projectStructures.append(own);
        what |= WorkspaceChange::structure;
    }
    announce(WorkspaceChanges::of(what, project.id));
}

void ZarnWorkspace::updateProject(const ProjectInfo& project)
{
    const int at = indexOfProject(project.id);
    if (at < 0)
        throw ZarnError(QStringLiteral("Das Projekt gibt es nicht mehr."));
    // Numbers taken twice already (an older list) do not block other changes of the project.
    if (m_data.projects[at].number != project.number)
        checkProjectNumber(project.number, project.id);
    m_data.projects[at] = project;
    announce(WorkspaceChanges::of(WorkspaceChange::projects, project.id));
}

// Removes the projects together with all that refers to them: plans, structures, documents and
// folders. If none would be left, starter supplies the replacement; without a starter the call is
// refused.
void ZarnWorkspace::removeProjects(const QStringList& projectIds, const std::function<ProjectInfo()>& starter)
{
    const QSet<QString> gone(projectIds.begin(), projectIds.end());
    // Counted beforehand, because the refusal has to come before anything is removed.
    qsizetype left = 0;
    for (const ProjectInfo& project : m_data.projects)
        left += gone.contains(project.id) ? 0 : 1;
    if (left == 0 && !starter)
        throw ZarnError(QStringLiteral("Das letzte Projekt kann nicht entfernt werden."));
    m_data.projects.removeIf([&](const ProjectInfo& p) { return gone.contains(p.id); });
    m_data.plans.removeIf([&](const ProjectPlan& p) { return gone.contains(p.projectId); });
    m_data.projectStructures.removeIf([&](const ProjectStructure& s) { return gone.contains(s.projectId); });
    // Documents and folders are raw JSON, so their owner is read from the entry.
    auto ownedByGone = [&](const ordered_json& entry) {
        return gone.contains(ZarnJson::readString(entry, "projectId"));
    };
    m_data.documents.removeIf(ownedByGone);
    m_data.documentFolders.removeIf(ownedByGone);
    WorkspaceChangeFlags what =
        WorkspaceChange::projects | WorkspaceChange::plans | WorkspaceChange::structure | WorkspaceChange::documents;
    // An empty list here means that left was 0, and then the check above has made sure that
    // starter can be called.
    if (m_data.projects.isEmpty())
        m_data.projects = {starter()};
    // The active project may be among those removed; the first remaining one, or the starter,
    // takes over.
    if (indexOfProject(m_data.activeProjectId) < 0) {
        m_data.activeProjectId = m_data.projects.first().id;
        what |= WorkspaceChange::activeProject;
    }
    announce({what, gone});
}

// Replaces the stored structure of the project, or adds it if there is none yet.
void ZarnWorkspace::setStructure(const ProjectStructure& structure)
{
    for (ProjectStructure& known : m_data.projectStructures)
        if (known.projectId == structure.projectId) {
            known = structure;
            announce(WorkspaceChanges::of(WorkspaceChange::structure, structure.projectId));
            return;
        }
    m_data.projectStructures.append(structure);
    announce(WorkspaceChanges::of(WorkspaceChange::structure, structure.projectId));
}

// ---------------------------------------------------------------------------------------------
// plans

void ZarnWorkspace::addPlan(const ProjectPlan& plan)
{
    // A plan may not be added for a project that is not in the list, since plansOf would then
    // never be asked for it.
    if (indexOfProject(plan.projectId) < 0)
        throw ZarnError(QStringLiteral("Das Projekt gibt es nicht mehr."));
    if (plan.planId.trimmed().isEmpty())
        throw ZarnError(QStringLiteral("Der Plan hat keine Kennung."));
    for (const ProjectPlan& known : m_data.plans) {
        if (known.projectId != plan.projectId)
            continue;
        if (known.planId == plan.planId)
            throw ZarnError(QStringLiteral("Ein Plan mit dieser Kennung ist im Projekt bereits vorhanden."));
        // The number has to be unique only within the project; other projects may use it too.
        if (sameLabel(known.number, plan.number))
            throw ZarnError(QStringLiteral("Diese Plan-Nr. ist im Projekt bereits vorhanden."));
    }
    m_data.plans.append(plan);
    announce(WorkspaceChanges::of(WorkspaceChange::plans, plan.projectId));
}

void ZarnWorkspace::updatePlan(const ProjectPlan& plan)
{
    const int at = indexOfPlan(plan.projectId, plan.planId);
    if (at < 0)
        throw ZarnError(planGone);
    // Plans stored with one number before the rule keep it.
    if (!sameLabel(m_data.plans.at(at).number, plan.number))
        for (const ProjectPlan& other : m_data.plans)
            if (other.projectId == plan.projectId && other.planId != plan.planId &&
                sameLabel(other.number, plan.number))
                throw ZarnError(QStringLiteral("Diese Plan-Nr. ist im Projekt bereits vorhanden."));
    // The whole plan is replaced, revisions included, so the caller has to pass a complete one.
    m_data.plans[at] = plan;
    announce(WorkspaceChanges::of(WorkspaceChange::plans, plan.projectId));
}

void ZarnWorkspace::removePlan(const QString& projectId, const QString& planId)
{
    // A plan listed twice goes as a whole.
    const qsizetype removed = m_data.plans.removeIf(
        [&](const ProjectPlan& plan) { return plan.projectId == projectId && plan.planId == planId; });
    if (removed == 0)
        throw ZarnError(planGone);
    announce(WorkspaceChanges::of(WorkspaceChange::plans, projectId));
}

// The new revision goes to the front of the list whether or not it becomes the current one. Its
// label must differ from the plan's other labels, ignoring case and outer spaces.
void ZarnWorkspace::addRevision(const QString& projectId, const QString& planId, const PlanRevision& revision,
                                bool makeCurrent)
{
    const int at = indexOfPlan(projectId, planId);
    if (at < 0)
        throw ZarnError(planGone);
    ProjectPlan& plan = m_data.plans[at];
    for (const PlanRevision& known : plan.revisions)
        if (sameLabel(known.revision, revision.revision))
            throw ZarnError(QStringLiteral("Diese Revision ist bereits vorhanden."));
    // The makeCurrent argument decides the flag, not the value in the passed revision; its status
    // text is taken over as it is.
    PlanRevision added = revision;
    added.isCurrent = makeCurrent;
    if (makeCurrent)
        for (PlanRevision& older : plan.revisions) {
            older.isCurrent = false;
            // Only "Aktuell" turns into "Archiv"; any other status is kept.
            if (older.status == QLatin1String("Aktuell"))
                older.status = QStringLiteral("Archiv");
        }
    plan.revisions.prepend(added);
    announce(WorkspaceChanges::of(WorkspaceChange::plans, projectId));
}

// Moves a plan within the list the user sees, which may be filtered, and renumbers all plans of
// the project. Hidden plans keep their places. Example: the order is A, B, C, D, shown are A, C,
// D, and D moves to index 0. The shown order becomes D, A, C; these fill the places of A, C and D
// in turn, which gives D, B, A, C with sortOrder 0 to 3.
void ZarnWorkspace::movePlan(const QString& projectId, const QString& planId, int toIndex,
                             const QStringList& shownPlanIds)
{
    if (indexOfPlan(projectId, planId) < 0)
        throw ZarnError(planGone);
    std::vector<int> full; // positions in m_data.plans of the project's plans, in plan order
    for (int i = 0; i < m_data.plans.size(); ++i)
        if (m_data.plans.at(i).projectId == projectId)
            full.push_back(i);
    // Stable, so plans that compare equal keep the order of the stored list.
    std::stable_sort(full.begin(), full.end(), [this](int a, int b) {
        return PlanLookups::planOrderLess(m_data.plans.at(a), m_data.plans.at(b));
    });

    // An empty list means that no filter applies and all plans of the project are shown.
    QStringList shown = shownPlanIds;
    if (shown.isEmpty())
        for (int at : full)
            shown.append(m_data.plans.at(at).planId);
    const qsizetype from = shown.indexOf(planId);
    if (from < 0)
        throw ZarnError(QStringLiteral("Der Plan steht nicht in der gezeigten Liste."));
    // The index counts within the shown list and is the plan's final place there, so the last
    // valid value is size - 1.
    if (toIndex < 0 || toIndex >= shown.size())
        throw ZarnError(QStringLiteral("Der Plan kann nicht an diese Stelle verschoben werden."));
    shown.move(from, toIndex);

    // Leads from the ids of the shown list back to positions in m_data.plans.
    QHash<QString, int> atOf;
    for (int at : full)
        atOf.insert(m_data.plans.at(at).planId, at);
    std::vector<int> order; // the listed plans that are still there, in their new order
    QSet<int> listed;
    // Ids that are unknown or repeated are dropped. Each position is therefore in order once and
    // in listed once, and the filling loop below takes exactly as many entries as order holds.
    for (const QString& id : std::as_const(shown))
        if (const auto found = atOf.constFind(id); found != atOf.constEnd() && !listed.contains(*found)) {
            order.push_back(*found);
            listed.insert(*found);
        }
    size_t next = 0;
    // The test sees the old value of a slot before it is overwritten, so only places that belonged
    // to shown plans are filled anew.
    for (int& slot : full)
        if (listed.contains(slot))
            slot = order.at(next++);
    // The plans stay where they are in m_data.plans; only sortOrder changes, counted from 0
    // without gaps.
    for (size_t position = 0; position < full.size(); ++position)
        m_data.plans[full[position]].sortOrder = qint64(position);
    announce(WorkspaceChanges::of(WorkspaceChange::plans, projectId));
}

// Takes both lists over as they are, without the checks of the add methods, and announces no
// particular project.
void ZarnWorkspace::setDocuments(const QList<ordered_json>& folders, const QList<ordered_json>& documents)
{
    m_data.documentFolders = folders;
    m_data.documents = documents;
    announce(WorkspaceChanges::of(WorkspaceChange::documents));
}

namespace {

QString entryId(const ordered_json& entry)
{
    return ZarnJson::readString(entry, "id");
}

// Gives the first match, or -1; it searches the entries of all projects, so these ids have to be
// unique across the workspace.
int indexOfEntry(const QList<ordered_json>& list, const QString& id)
{
    for (int i = 0; i < list.size(); ++i)
        if (entryId(list[i]) == id)
            return i;
    return -1;
}

// An entry that cannot be read is logged and left out of the result, so one bad record does not
// hide the others. It remains in the stored list and is still there at the next save.
template <class Record>
QList<Record> readEntries(const QList<ordered_json>& list, const QString& projectId, const char* kind)
{
    QList<Record> records;
    for (const ordered_json& entry : list) {
        if (ZarnJson::readString(entry, "projectId") != projectId)
            continue;
        try {
            records.append(Record::fromJson(entry));
        } catch (const ZarnError& error) {
            qInfo().noquote() << QStringLiteral("ZARNOVA %1 %2 not read: %3")
                                     .arg(QString::fromLatin1(kind), entryId(entry), error.message());
        }
    }
    return records;
}

} // namespace

// The records are read anew from JSON at each call; changing them has no effect until
// updateDocument is called.
QList<ManagedDocument> ZarnWorkspace::documentsOf(const QString& projectId) const
{
    return readEntries<ManagedDocument>(m_data.documents, projectId, "document");
}

QList<DocumentFolder> ZarnWorkspace::foldersOf(const QString& projectId) const
{
    return readEntries<DocumentFolder>(m_data.documentFolders, projectId, "document folder");
}

void ZarnWorkspace::addDocument(const ManagedDocument& document)
{
    addDocuments({document});
}

void ZarnWorkspace::addDocuments(const QList<ManagedDocument>& documents)
{
    // All are checked before any is added: a refused one leaves the list as it was.
    QSet<QString> ids;
    for (const ManagedDocument& document : documents) {
        if (!findProject(document.projectId))
            throw ZarnError(QStringLiteral("Das Projekt des Dokuments gibt es nicht mehr."));
        // The set finds an id used twice within this batch, the search one that is already stored.
        // An empty id is refused with the same text.
        if (document.id.isEmpty() || ids.contains(document.id) || indexOfEntry(m_data.documents, document.id) >= 0)
            throw ZarnError(QStringLiteral("Ein Dokument mit dieser Kennung gibt es bereits."));
        ids.insert(document.id);
    }
    // An empty batch changes nothing, so listeners are not woken.
    if (documents.isEmpty())
        return;
    // One announcement covers the whole batch and names each project that received a document.
    WorkspaceChanges changes = WorkspaceChanges::of(WorkspaceChange::documents);
    for (const ManagedDocument& document : documents) {
        m_data.documents.append(document.toJson());
        changes.projectIds.insert(document.projectId);
    }
    announce(changes);
}

void ZarnWorkspace::updateDocument(const ManagedDocument& document)
{
    const int at = indexOfEntry(m_data.documents, document.id);
    if (at < 0)
        throw ZarnError(QStringLiteral("Das Dokument gibt es nicht mehr."));
    // The stored entry is replaced, not merged: what toJson does not write is gone afterwards.
    m_data.documents[at] = document.toJson();
    announce(WorkspaceChanges::of(WorkspaceChange::documents, document.projectId));
}

// An unknown id is ignored, unlike in updateDocument, so removing twice does no harm.
void ZarnWorkspace::removeDocument(const QString& documentId)
{
    const int at = indexOfEntry(m_data.documents, documentId);
    if (at < 0)
        return;
    // Read before the removal, because the announcement needs the project and the entry is gone by
    // then.
    const QString projectId = ZarnJson::readString(m_data.documents[at], "projectId");
    m_data.documents.removeIf([&documentId](const ordered_json& entry) { return entryId(entry) == documentId; });
    announce(WorkspaceChanges::of(WorkspaceChange::documents, projectId));
}

void ZarnWorkspace::addDocumentFolder(const DocumentFolder& folder)
{
    if (!findProject(folder.projectId))
        throw ZarnError(QStringLiteral("Das Projekt des Ordners gibt es nicht mehr."));
    if (folder.id.isEmpty() || indexOfEntry(m_data.documentFolders, folder.id) >= 0)
        throw ZarnError(QStringLiteral("Einen Ordner mit dieser Kennung gibt es bereits."));
    m_data.documentFolders.append(folder.toJson());
    announce(WorkspaceChanges::of(WorkspaceChange::documents, folder.projectId));
}

void ZarnWorkspace::updateDocumentFolder(const DocumentFolder& folder)
{
    const int at = indexOfEntry(m_data.documentFolders, folder.id);
    if (at < 0)
        throw ZarnError(QStringLiteral("Den Ordner gibt es nicht mehr."));
    // The mark is read from the stored folder, not from the passed one, so a caller cannot lift
    // the lock by clearing it.
    if (ZarnJson::readBool(m_data.documentFolders[at], "isSystem"))
        throw ZarnError(QStringLiteral("Systemordner können nicht geändert werden."));
    m_data.documentFolders[at] = folder.toJson();
    announce(WorkspaceChanges::of(WorkspaceChange::documents, folder.projectId));
}

void ZarnWorkspace::removeDocumentFolder(const QString& folderId)
{
    const int at = indexOfEntry(m_data.documentFolders, folderId);
    if (at < 0)
        return;
    // As in removeDocument, the owner has to be known before the entry goes.
    const QString projectId = ZarnJson::readString(m_data.documentFolders[at], "projectId");
    m_data.documentFolders.removeIf([&folderId](const ordered_json& entry) { return entryId(entry) == folderId; });
    announce(WorkspaceChanges::of(WorkspaceChange::documents, projectId));
}

// Works on a copy and compares it afterwards, so a sync that finds everything in place causes no
// announcement.
void ZarnWorkspace::syncSystemDocumentFolders()
{
    QList<ordered_json> folders = m_data.documentFolders;
    SystemDocumentFolders::sync(folders, m_data.projects, m_data.projectStructures);
    if (folders == m_data.documentFolders)
        return;
    m_data.documentFolders = std::move(folders);
    announce(WorkspaceChanges::of(WorkspaceChange::documents));
}

// Takes over a whole workspace, for instance a loaded one. An active id that matches no project is
// accepted, since activeProject then falls back to the first.
void ZarnWorkspace::replace(const ShellWorkspace& workspace)
{
    if (workspace.projects.isEmpty())
        throw ZarnError(QStringLiteral("Ein Arbeitsbereich ohne Projekte kann nicht übernommen werden."));
    m_data = workspace;
    announce(WorkspaceChanges::of(WorkspaceChange::all));
}

// For changes that touch several parts at once. The function works on a copy, so if it throws or
// removes the last project, m_data stays as it was. The announcement is what the caller passes in;
// it is not derived from the edit and has to cover all that was changed.
void ZarnWorkspace::edit(const WorkspaceChanges& changes, const std::function<void(ShellWorkspace&)>& change)
{
    ShellWorkspace edited = m_data;
    change(edited);
    if (edited.projects.isEmpty())
        throw ZarnError(QStringLiteral("Das letzte Projekt kann nicht entfernt werden."));
    m_data = std::move(edited);
    announce(changes);
}

// ---------------------------------------------------------------------------------------------
// storage

QString ZarnWorkspace::workspaceFile()
{
    return ZarnPath::join(ZarnDatabase::instance().dataDirectory(), QStringLiteral("workspace_v1.json"));
}

QString ZarnWorkspace::projectImagesDirectory()
{
    return ZarnPath::join(QFileInfo(workspaceFile()).absolutePath(), QStringLiteral("project_images"));
}

// Returns the path of the copy, or an empty string when there is no source file. The name is fixed
// for each project, such as "project-rheinblick_cover" plus the extension, so a new picture with
// the same extension takes the place of the old one.
QString ZarnWorkspace::copyProjectImage(const QString& projectId, const QString& sourcePath)
{
    if (sourcePath.isEmpty() || !QFileInfo(sourcePath).isFile())
        return {};
    const QString folder = projectImagesDirectory();
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner für Projektbilder kann nicht angelegt werden."));
    const QString target =
        ZarnPath::join(folder, WorkspaceModels::safePathSegment(projectId) + QStringLiteral("_cover") +
                                   ProjectPackage::imageExtension(sourcePath));
    // A second guard besides safePathSegment: nothing is written unless the finished path lies in
    // the image folder.
    if (!WorkspaceModels::isInside(target, folder))
        throw ZarnError(QStringLiteral("Das bisherige Projektbild kann nicht ersetzt werden."));
    // The old image stays whole until the new one is completely in place.
    QString error;
    if (!ZarnPlatform::copyFileAtomically(sourcePath, target, &error))
        throw ZarnError(QStringLiteral("Das Projektbild kann nicht kopiert werden: ") + error);
    return target;
}

// From here on saveChecked turns saves away, so the sample data in memory cannot overwrite a
// stored workspace that could not be read.
void ZarnWorkspace::refuseSaves(const QString& reason)
{
    m_savesAllowed = false;
    ErrorLog::error(QStringLiteral("Arbeitsbereich nicht geladen, Speichern für diese Sitzung gesperrt: ") + reason);
}

// Reads the stored workspace on a worker and calls done with the result, or with nullptr if the
// job threw. The result lives only during that call, so the caller must copy what it wants to
// keep. m_data is not changed here.
void ZarnWorkspace::load(const std::function<void(const ShellLoadResult* result)>& done)
{
    // Shared, because finish is copied into both callbacks and outlives this function.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    const QString file = workspaceFile();
    auto finish = [timer, done](const ShellLoadResult* result) {
        writeTempo(QStringLiteral("Start: Arbeitsbereich laden"), *timer);
        if (done)
            done(result);
    };
    ZarnAsync::run(
        this, [file] { return WorkspaceDocument::loadWorkspaceData(ZarnDatabase::instance(), file); },
        [this, finish](ShellLoadResult result) {
            // Saving is locked before done runs, so a save started from there is already refused.
            // The failed result is still passed on and carries its error text.
            if (result.outcome == ShellLoadResult::Outcome::failed)
                refuseSaves(result.error);
            finish(&result);
        },
        [finish](std::exception_ptr error) {
            qInfo().noquote() << QStringLiteral("ZARNOVA workspace load failed: ") + ErrorLog::describe(error);
            finish(nullptr);
        });
}

// For callers that need to know only that the attempt is over; done runs after a failure too.
void ZarnWorkspace::save(const std::function<void()>& done)
{
    saveChecked([done](bool) {
        if (done)
            done();
    });
}

// Stores the workspace and tells done whether the database took it. An early refusal is also
// reported through done, not by an exception.
void ZarnWorkspace::saveChecked(const std::function<void(bool stored)>& done)
{
    const auto notStored = [this, done] {
        // Deferred to the event loop, so done does not run before saveChecked has returned.
        if (done)
            QTimer::singleShot(0, this, [done] { done(false); });
    };
    if (!m_savesAllowed) {
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace save skipped: the load failed in this session");
        notStored();
        return;
    }
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    ordered_json envelope;
    try {
        // Listeners can still put pending edits into the workspace here; the signal has to come
        // before the envelope is built, or they would miss this save.
        emit aboutToSave();
        // Built on the calling thread, so the worker writes a finished snapshot and does not read
        // m_data while it may be changing.
        envelope = WorkspaceDocument::buildEnvelope(m_data, ZarnClock::nowLocal().toIso8601());
    } catch (...) {
        qInfo().noquote() << QStringLiteral("ZARNOVA workspace save failed: ") +
                                 ErrorLog::describe(std::current_exception());
        notStored();
        return;
    }
    const QString file = workspaceFile();
    // The database worker runs one job at a time in order, so saves queue and never share the
    // temporary file.
    auto finish = [this, timer, done](const std::optional<QString>& databaseError, bool stored) {
        writeTempo(QStringLiteral("Arbeitsbereich speichern"), *timer);
        // Only an error returned by the database is reported to the user's failure sink; a job
        // that throws is logged and passes no text.
        if (databaseError)
            ZarnFailure::report(QStringLiteral("Speichern in der Datenbank"), *databaseError, m_failureSink);
        if (done)
            done(stored);
    };
    ZarnAsync::run(
        this,
        [envelope = std::move(envelope), file] {
            return WorkspaceDocument::saveWorkspaceNow(ZarnDatabase::instance(), envelope, file);
        },
        [finish](const WorkspaceDocument::ShellSaveResult& result) {
            // The save counts as stored when the database reported no error.
            finish(result.databaseError, !result.databaseError);
        },
        [finish](std::exception_ptr error) {
            qInfo().noquote() << QStringLiteral("ZARNOVA workspace save failed: ") + ErrorLog::describe(error);
            finish(std::nullopt, false);
        });
}
