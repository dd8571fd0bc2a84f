/*
 * Carries out what happens to whole projects: archiving, reactivating, duplicating, importing a
 * package and purging. Duplicating and importing prepare their records first and put them into the
 * workspace in a single edit. Purging is split into steps for the caller: a plan collects the ids,
 * a kept list records what survives, and separate functions clear the database with the viewer
 * files, the cover images and the workspace. The two steps that delete files consult the kept
 * list, because different projects can use one file.
 */
#include "core/projects/project_lifecycle.h"

#include "core/cloud/project_presence.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/domain/project_duplication.h"
#include "core/format/zarn_json.h"
#include "core/plan/planviewer_storage.h"
#include "core/plans/plan_reading_repository.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/workspace/workspace_models.h"
#include "core/workspace/zarn_workspace.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Written into project.status and compared literally, so a changed spelling would no longer match
// projects that carry the old one.
const QString archived = QStringLiteral("Archiviert");
const QString active = QStringLiteral("Aktiv");

// Makes the project active; true when that changed the active project.
bool makeActive(ZarnWorkspace& workspace, const QString& projectId)
{
    if (workspace.activeProjectId() == projectId)
        return false;
    workspace.setActiveProject(projectId);
    return true;
}

QString label(const ProjectInfo& project)
{
    // Trimmed, so a project without a number or a name leaves no stray blank in messages.
    return (project.number + QLatin1Char(' ') + project.name).trimmed();
}

// Whether two ids give their projects files of one name: covers and document folders keep
// A-Z, a-z, 0-9, "_" and "-" and make every other character "_"; the viewer state trims first.
// In any case, as the file system of Windows compares names.
bool idsShareFileNames(const QString& a, const QString& b)
{
    // By the rule above, "p 1" and "P_1" are two ids with one file name: the blank becomes "_" and
    // case is ignored.
    const auto same = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
    return a == b || same(ProjectPackage::safeName(a), ProjectPackage::safeName(b)) ||
           same(PlanviewerStorage::stateFileName(a), PlanviewerStorage::stateFileName(b));
}

bool namesSameFile(const QString& a, const QString& b)
{
    // The absolute paths are compared first, which works even for a file that does not exist yet,
    // such as a cover about to be written. sameFile is asked only when the texts differ.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() || ZarnPlatform::sameFile(a, b);
}

// The package's project as it would come in, against every project of the workspace.
bool importWouldCollide(const ZarnWorkspace& workspace, const ProjectInfo& incoming, const QString& coverEntry)
{
    // Covers the project records themselves; the loop below adds the clashes that arise only
    // through files on disk.
    if (ProjectPackage::collides(incoming, workspace.projects()))
        return true;
    // Left empty when the package brings no cover, which switches off the cover comparison in the
    // loop.
    const QString cover = coverEntry.isEmpty() ? QString()
                                               : ZarnPath::join(ZarnWorkspace::projectImagesDirectory(),
                                                                ProjectPackage::coverFileName(incoming.id, coverEntry));
    for (const ProjectInfo& project : workspace.projects()) {
        // Two ids can differ and still lead to one folder or viewer state file, which would mix
        // the files of two projects.
        if (idsShareFileNames(project.id, incoming.id))
            return true;
        if (!cover.isEmpty() && !project.imagePath.isEmpty() && namesSameFile(project.imagePath, cover))
            return true;
    }
    return false;
}

} // namespace

namespace ProjectLifecycle {

// The result tells whether another project became active, not whether the archiving worked: an
// unknown id gives false, and so does archiving a project that was not active.
bool archive(ZarnWorkspace& workspace, const QString& projectId)
{
    const ProjectInfo* found = workspace.findProject(projectId);
    if (!found)
        return false;
    // A copy, since found points into the workspace's own list and updateProject is about to
    // change that.
    ProjectInfo project = *found;
    project.status = archived;
    workspace.updateProject(project);
    if (workspace.activeProjectId() != projectId)
        return false;
    // The first project in list order that is not archived takes over. If there is none, the
    // archived project stays the active one and the result is false.
    for (const ProjectInfo& other : workspace.projects())
        if (other.id != projectId && other.status != archived)
            return makeActive(workspace, other.id);
    return false;
}

bool reactivate(ZarnWorkspace& workspace, const QString& projectId)
{
    const ProjectInfo* found = workspace.findProject(projectId);
    if (!found)
        return false;
    ProjectInfo project = *found;
    project.status = active;
    workspace.updateProject(project);
    // False here can also mean that the project was active already; its status has been written
    // all the same.
    return makeActive(workspace, projectId);
}

std::optional<Duplicate> duplicate(ZarnWorkspace& workspace, const QString& projectId, qint64 stamp, const QString& now)
{
    const ProjectInfo* found = workspace.findProject(projectId);
    if (!found)
        return std::nullopt;
    // Held by value, because the edit further down appends to the list found points into.
    const ProjectInfo source = *found;

    // The duplication gets plain lists instead of the workspace, so the workspace stays unchanged
    // until the edit below.
    ProjectDuplication::Workspace lists;
    lists.projects = workspace.projects();
    lists.projectStructures = workspace.structures();
    lists.plans = workspace.plans();
    lists.documentFolders = workspace.documentFolders();
    lists.documents = workspace.documents();
    ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, lists, stamp, now);

    // Copied under the new id before the edit, so the record goes in with its final image path. A
    // source image that is no longer on disk is passed over without a report.
    if (!source.imagePath.isEmpty() && QFileInfo::exists(source.imagePath)) {
        try {
            copy.project.imagePath = ZarnWorkspace::copyProjectImage(copy.project.id, source.imagePath);
        } catch (...) {
            // The copy is still whole without its cover; the user can pick one again.
            ZarnFailure::report(QStringLiteral("Projektbild kopieren"), std::current_exception());
        }
    }

    const QString newId = copy.project.id;
    // One flag for each part the edit touches; the documents flag stands for both the folders and
    // the documents.
    const WorkspaceChangeFlags what = WorkspaceChange::projects | WorkspaceChange::structure | WorkspaceChange::plans |
                                      WorkspaceChange::documents | WorkspaceChange::activeProject;
    // Everything goes in together with the new active id, so the workspace does not pass through a
    // state with the project but without its plans.
    workspace.edit(WorkspaceChanges::of(what, newId), [&](ShellWorkspace& data) {
        data.projects.append(copy.project);
        data.projectStructures.append(copy.projectStructures);
        data.plans.append(copy.plans);
        data.documentFolders.append(copy.documentFolders);
        data.documents.append(copy.documents);
        data.activeProjectId = newId;
    });

    const ProjectInfo& p = copy.project;
    // The profile is only handed back here; storing it in the database is a separate step through
    // storeProfile.
    return Duplicate{newId,
                     UnifiedCore::ProjectStandardProfile(p.countryProfile, p.classificationSystem, p.librarySystem,
                                                         p.exchangeFormat, p.currency),
                     ProjectDuplication::report(copy)};
}

// Writes to the database without touching the workspace, so the project's own profile fields have
// to be set separately.
void storeProfile(const QString& projectId, const UnifiedCore::ProjectStandardProfile& profile)
{
    UnifiedCoreRepository(ZarnDatabase::instance()).saveProjectProfile(projectId, profile);
}

bool importCollides(const ZarnWorkspace& workspace, const ProjectPackageContents& contents)
{
    // Judges the project as the package carries it. importPackage judges the record that takeOver
    // returns, so the two answers can differ when importing as a copy.
    return importWouldCollide(workspace, contents.project, contents.coverEntry);
}

// The order matters: the id and collision checks come before the cover is written and the edit is
// made, so a refused package leaves neither a file nor a record behind.
PackageImport importPackage(ZarnWorkspace& workspace, const ProjectPackageContents& contents, bool asCopy, qint64 stamp)
{
    ProjectPackageImport records = ProjectPackage::takeOver(contents, workspace.projects(), asCopy, stamp);
    ProjectPackage::requireId(records.project);
    // Checked again as the project comes in: nothing of another project may be overwritten.
    if (importWouldCollide(workspace, records.project, contents.coverEntry))
        throw ZarnError(QStringLiteral("Ein Projekt mit gleicher ID oder Projektnummer ist bereits vorhanden."));
    // Written ahead of the edit, since the record has to carry the resulting path. The check above
    // has already compared this target with the covers in use.
    if (!contents.coverEntry.isEmpty())
        records.project.imagePath = ProjectPackage::writeCover(
            ZarnWorkspace::projectImagesDirectory(), records.project.id, contents.coverEntry, contents.coverBytes);

    const QString id = records.project.id;
    // Unlike in duplicate there is no documents flag, because only projects, plans and structures
    // are added here.
    const WorkspaceChangeFlags what = WorkspaceChange::projects | WorkspaceChange::plans | WorkspaceChange::structure |
                                      WorkspaceChange::activeProject;
    workspace.edit(WorkspaceChanges::of(what, id), [&](ShellWorkspace& data) {
        data.projects.append(records.project);
        data.plans.append(records.plans);
        data.projectStructures.append(records.structures);
        data.activeProjectId = id;
    });
    return {id, records.project.name + QStringLiteral(" wurde importiert (") + QString::number(records.plans.size()) +
                    QStringLiteral(" Pläne).")};
}

// Sorts by project id alone, so a plan is kept whenever its projectId is not among ids, even if no
// project in the list has that id.
PurgeKept keptBeside(const ZarnWorkspace& workspace, const QStringList& ids)
{
    const QSet<QString> gone(ids.begin(), ids.end());
    PurgeKept kept;
    for (const ProjectInfo& project : workspace.projects())
        if (!gone.contains(project.id))
            kept.projects.append(project);
    for (const ProjectPlan& plan : workspace.plans())
        if (!gone.contains(plan.projectId))
            kept.plans.append(plan);
    return kept;
}

QString PurgePlan::backupReason() const
{
    // Tested first, so a purge with both remote and all set is backed up under the reason of the
    // sync.
    if (flags.remote)
        return QStringLiteral("vor_abgleich_projekt_entfernt");
    return flags.all ? QStringLiteral("vor_alle_projekte_loeschen") : QStringLiteral("vor_projekt_loeschen");
}

PurgePlan planPurge(const QList<ProjectInfo>& projects, const QStringList& cloudIds, ProjectPurgeFlags flags)
{
    PurgePlan plan;
    plan.projects = projects;
    plan.flags = flags;
    // Appends only what is not there yet, which drops duplicates and keeps the order of first
    // mention; purgeLogLine prints the ids in that order.
    for (const QString& id : cloudIds)
        if (!plan.cloudIds.contains(id))
            plan.cloudIds.append(id);
    for (const ProjectInfo& project : projects)
        if (!plan.ids.contains(project.id))
            plan.ids.append(project.id);
    // Only a purge of everything also reaches ids known from the cloud alone. Projects a and b
    // with cloud ids b and c give the ids a, b, c with all set and a, b without; cloudIds is b, c
    // either way.
    if (flags.all)
        for (const QString& id : plan.cloudIds)
            if (!plan.ids.contains(id))
                plan.ids.append(id);
    return plan;
}

// Clears the database first and the viewer files after it, so if the purge throws, no viewer file
// has been removed yet.
ProjectPurgeResult purgeStored(const QStringList& ids, const QString& reason, const PurgeKept& kept)
{
    const QSet<QString> leaving(ids.begin(), ids.end());
    QList<PlanFileUse> staying;
    // Gathers the files the surviving plans still point to; a revision without a local path has
    // none to protect.
    for (const ProjectPlan& plan : kept.plans)
        for (const PlanRevision& revision : plan.revisions)
            if (revision.localPath)
                staying.append({plan.projectId, plan.planId, *revision.localPath});
    // The callback runs inside the purge on its executor and gets both sides: the ids that leave
    // and the files the kept plans go on using.
    const ProjectPurgeResult result =
        ProjectPurge(ZarnDatabase::instance()).purge(leaving, reason, [&](ZarnExecutor& tx) {
            PlanReadingRepository::handOverReadings(tx, leaving, staying);
        });
    for (const QString& id : ids) {
        // Different ids may lead to one state file, so each file is checked against the kept
        // projects before it goes, ignoring case as file names do on Windows.
        const auto user = std::find_if(kept.projects.begin(), kept.projects.end(), [&](const ProjectInfo& project) {
            // Needed in case kept still lists a leaving project, which would otherwise pass as a
            // user of its own file and hold on to it.
            return !leaving.contains(project.id) &&
                   PlanviewerStorage::stateFileName(project.id)
                           .compare(PlanviewerStorage::stateFileName(id), Qt::CaseInsensitive) == 0;
        });
        if (user != kept.projects.end()) {
            ErrorLog::info(QStringLiteral("Planviewer: Zustandsdatei nicht entfernt, das Projekt ") + label(*user) +
                           QStringLiteral(" nutzt sie: ") + PlanviewerStorage::stateFileName(id));
            continue;
        }
        PlanviewerStorage(id).removeFiles(reason);
    }
    return result;
}

// Expects kept without the leaving projects, as keptBeside builds it from the same ids. A leaving
// project in it would match its own cover, and the file would stay.
void removeCoverImages(const QList<ProjectInfo>& projects, const PurgeKept& kept)
{
    for (const ProjectInfo& project : projects) {
        const QString image = project.imagePath;
        // Also settles two purged projects with one cover: the first removes the file, the second
        // no longer finds it and moves on.
        if (image.isEmpty() || !QFileInfo::exists(image))
            continue;
        // The path is only stored text and may name a file anywhere on disk, so deletion is
        // limited to the folder of project images.
        if (!WorkspaceModels::isInside(image, ZarnWorkspace::projectImagesDirectory())) {
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + image +
                           QStringLiteral(" liegt nicht im Ordner der Projektbilder"));
            continue;
        }
        const auto user = std::find_if(kept.projects.begin(), kept.projects.end(), [&](const ProjectInfo& other) {
            return !other.imagePath.isEmpty() && namesSameFile(other.imagePath, image);
        });
        if (user != kept.projects.end()) {
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + image +
                           QStringLiteral(" gehört auch zum Projekt ") + label(*user));
            continue;
        }
        QFile file(image);
        // A file that cannot be removed is only logged, so the remaining covers still get their
        // turn.
        if (!file.remove())
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + file.errorString());
    }
}

void removeFromWorkspace(ZarnWorkspace& workspace, const QStringList& ids, const QString& projectManager)
{
    // Hands over a way to make the starter project, so an id is drawn only if removeProjects asks
    // for one. The lambda refers to projectManager and is therefore usable only during this call.
    workspace.removeProjects(ids, [&projectManager] { return starterProject(projectManager); });
}

// A remote purge names the projects, since the deletion was made on another device; a local one
// gives counts instead, and cloudFiles appears only there.
QString purgeReport(const PurgePlan& plan, const ProjectPurgeResult& result, int cloudFiles)
{
    const qsizetype n = plan.ids.size();
    QString text;
    if (plan.flags.remote) {
        QStringList labels;
        for (const ProjectInfo& project : plan.projects)
            labels << label(project);
        const QString joined = labels.join(QStringLiteral(", "));
        text = n == 1 ? QStringLiteral("Projekt ") + joined + QStringLiteral(" wurde")
                      : QString::number(n) + QStringLiteral(" Projekte (") + joined + QStringLiteral(") wurden");
        text += QStringLiteral(" auf einem anderen Gerät gelöscht und hier entfernt.");
    } else {
        // Two ids, 40 changed rows, two cloud ids and 3 cloud files read "2 Projekte gelöscht (40
        // Einträge, in der Cloud 2 Projekte und 3 Dateien)."; a single id drops the number and
        // starts with "Projekt".
        text = n == 1 ? QStringLiteral("Projekt") : QString::number(n) + QStringLiteral(" Projekte");
        text += QStringLiteral(" gelöscht (") + QString::number(result.rowsChanged) + QStringLiteral(" Einträge");
        if (!plan.cloudIds.isEmpty())
            text += QStringLiteral(", in der Cloud ") + QString::number(plan.cloudIds.size()) +
                    QStringLiteral(" Projekte und ") + QString::number(cloudFiles) + QStringLiteral(" Dateien");
        text += QStringLiteral(").");
    }
    // Added to both wordings, and left out when the purge returned no backup path.
    if (result.backupPath)
        text += QStringLiteral(" Sicherung: ") + *result.backupPath;
    return text;
}

QString purgeLogLine(const PurgePlan& plan, const ProjectPurgeResult& result)
{
    const QString head = plan.flags.remote ? QStringLiteral("Abgleich: in der Cloud gelöschte Projekte entfernt: ")
                                           : QStringLiteral("Projekte gelöscht: ");
    // Lists the ids where purgeReport shows labels or counts, so an entry can be matched with
    // stored data after the projects are gone.
    return head + plan.ids.join(QStringLiteral(", ")) + QStringLiteral(" – ") + QString::number(result.rowsChanged) +
           QStringLiteral(" Einträge");
}

ProjectInfo starterProject(const QString& projectManager)
{
    ProjectInfo project;
    project.id = QStringLiteral("project-") + QString::number(ZarnIdFactory::uniqueMicros());
    // Number and name are what isUntouchedStarter hands to isStarterSignature, so a change here
    // must be made there too, or new starters are no longer recognised.
    project.number = QStringLiteral("P-0001");
    project.name = QStringLiteral("Erstes Projekt");
    project.projectManager = projectManager;
    return project;
}

bool isUntouchedStarter(const ZarnWorkspace& workspace, const ProjectInfo& project)
{
    // One changed field is enough to make the project the user's own. The project manager is not
    // looked at, because starterProject fills it in itself.
    if (!isStarterSignature(project.number, project.name) || project.colorValue != ProjectInfo::defaultColor ||
        !project.location.isEmpty() || !project.client.isEmpty() || !project.description.isEmpty() ||
        !project.imagePath.isEmpty())
        return false;
    const QList<ProjectPlan>& plans = workspace.plans();
    const bool hasPlan =
        std::any_of(plans.begin(), plans.end(), [&](const ProjectPlan& plan) { return plan.projectId == project.id; });
    const QList<ordered_json>& documents = workspace.documents();
    // Documents are kept as JSON, so the owner has to be read from the "projectId" key of each
    // entry.
    const bool hasDocument = std::any_of(documents.begin(), documents.end(), [&](const ordered_json& d) {
        return ZarnJson::readString(d, "projectId") == project.id;
    });
    return !hasPlan && !hasDocument;
}

} // namespace ProjectLifecycle
