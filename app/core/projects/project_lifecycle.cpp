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
#include "core/workspace/workspace_models.h"
#include "core/workspace/zarn_workspace.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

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
    return (project.number + QLatin1Char(' ') + project.name).trimmed();
}

} // namespace

namespace ProjectLifecycle {

bool archive(ZarnWorkspace& workspace, const QString& projectId)
{
    const ProjectInfo* found = workspace.findProject(projectId);
    if (!found)
        return false;
    ProjectInfo project = *found;
    project.status = archived;
    workspace.updateProject(project);
    if (workspace.activeProjectId() != projectId)
        return false;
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
    return makeActive(workspace, projectId);
}

std::optional<Duplicate> duplicate(ZarnWorkspace& workspace, const QString& projectId, qint64 stamp, const QString& now)
{
    const ProjectInfo* found = workspace.findProject(projectId);
    if (!found)
        return std::nullopt;
    const ProjectInfo source = *found;

    ProjectDuplication::Workspace lists;
    lists.projects = workspace.projects();
    lists.projectStructures = workspace.structures();
    lists.plans = workspace.plans();
    lists.documentFolders = workspace.documentFolders();
    lists.documents = workspace.documents();
    ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, lists, stamp, now);

    if (!source.imagePath.isEmpty() && QFileInfo::exists(source.imagePath)) {
        try {
            copy.project.imagePath = ZarnWorkspace::copyProjectImage(copy.project.id, source.imagePath);
        } catch (...) {
            // The copy is still whole without its cover; the user can pick one again.
            ZarnFailure::report(QStringLiteral("Projektbild kopieren"), std::current_exception());
        }
    }

    const QString newId = copy.project.id;
    const WorkspaceChangeFlags what = WorkspaceChange::projects | WorkspaceChange::structure | WorkspaceChange::plans |
                                      WorkspaceChange::documents | WorkspaceChange::activeProject;
    workspace.edit(WorkspaceChanges::of(what, newId), [&](ShellWorkspace& data) {
        data.projects.append(copy.project);
        data.projectStructures.append(copy.projectStructures);
        data.plans.append(copy.plans);
        data.documentFolders.append(copy.documentFolders);
        data.documents.append(copy.documents);
        data.activeProjectId = newId;
    });

    const ProjectInfo& p = copy.project;
    return Duplicate{newId,
                     UnifiedCore::ProjectStandardProfile(p.countryProfile, p.classificationSystem, p.librarySystem,
                                                         p.exchangeFormat, p.currency),
                     ProjectDuplication::report(copy)};
}

void storeProfile(const QString& projectId, const UnifiedCore::ProjectStandardProfile& profile)
{
    UnifiedCoreRepository(ZarnDatabase::instance()).saveProjectProfile(projectId, profile);
}

QString PurgePlan::backupReason() const
{
    if (flags.remote)
        return QStringLiteral("vor_abgleich_projekt_entfernt");
    return flags.all ? QStringLiteral("vor_alle_projekte_loeschen") : QStringLiteral("vor_projekt_loeschen");
}

PurgePlan planPurge(const QList<ProjectInfo>& projects, const QStringList& cloudIds, ProjectPurgeFlags flags)
{
    PurgePlan plan;
    plan.projects = projects;
    plan.flags = flags;
    for (const QString& id : cloudIds)
        if (!plan.cloudIds.contains(id))
            plan.cloudIds.append(id);
    for (const ProjectInfo& project : projects)
        if (!plan.ids.contains(project.id))
            plan.ids.append(project.id);
    if (flags.all)
        for (const QString& id : plan.cloudIds)
            if (!plan.ids.contains(id))
                plan.ids.append(id);
    return plan;
}

ProjectPurgeResult purgeStored(const QStringList& ids, const QString& reason)
{
    const ProjectPurgeResult result =
        ProjectPurge(ZarnDatabase::instance()).purge(QSet<QString>(ids.begin(), ids.end()), reason);
    for (const QString& id : ids)
        PlanviewerStorage(id).removeFiles(reason);
    return result;
}

void removeCoverImages(const QList<ProjectInfo>& projects)
{
    for (const ProjectInfo& project : projects) {
        const QString image = project.imagePath;
        if (image.isEmpty() || !QFileInfo::exists(image))
            continue;
        if (!WorkspaceModels::isInside(image, ZarnWorkspace::projectImagesDirectory())) {
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + image +
                           QStringLiteral(" liegt nicht im Ordner der Projektbilder"));
            continue;
        }
        QFile file(image);
        if (!file.remove())
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + file.errorString());
    }
}

void removeFromWorkspace(ZarnWorkspace& workspace, const QStringList& ids, const QString& projectManager)
{
    workspace.removeProjects(ids, [&projectManager] { return starterProject(projectManager); });
}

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
        text = n == 1 ? QStringLiteral("Projekt") : QString::number(n) + QStringLiteral(" Projekte");
        text += QStringLiteral(" gelöscht (") + QString::number(result.rowsChanged) + QStringLiteral(" Einträge");
        if (!plan.cloudIds.isEmpty())
            text += QStringLiteral(", in der Cloud ") + QString::number(plan.cloudIds.size()) +
                    QStringLiteral(" Projekte und ") + QString::number(cloudFiles) + QStringLiteral(" Dateien");
        text += QStringLiteral(").");
    }
    if (result.backupPath)
        text += QStringLiteral(" Sicherung: ") + *result.backupPath;
    return text;
}

QString purgeLogLine(const PurgePlan& plan, const ProjectPurgeResult& result)
{
    const QString head = plan.flags.remote ? QStringLiteral("Abgleich: in der Cloud gelöschte Projekte entfernt: ")
                                           : QStringLiteral("Projekte gelöscht: ");
    return head + plan.ids.join(QStringLiteral(", ")) + QStringLiteral(" – ") + QString::number(result.rowsChanged) +
           QStringLiteral(" Einträge");
}

ProjectInfo starterProject(const QString& projectManager)
{
    ProjectInfo project;
    project.id = QStringLiteral("project-") + QString::number(ZarnIdFactory::uniqueMicros());
    project.number = QStringLiteral("P-0001");
    project.name = QStringLiteral("Erstes Projekt");
    project.projectManager = projectManager;
    return project;
}

bool isUntouchedStarter(const ZarnWorkspace& workspace, const ProjectInfo& project)
{
    if (!isStarterSignature(project.number, project.name) || project.colorValue != ProjectInfo::defaultColor ||
        !project.location.isEmpty() || !project.client.isEmpty() || !project.description.isEmpty() ||
        !project.imagePath.isEmpty())
        return false;
    const QList<ProjectPlan>& plans = workspace.plans();
    const bool hasPlan =
        std::any_of(plans.begin(), plans.end(), [&](const ProjectPlan& plan) { return plan.projectId == project.id; });
    const QList<ordered_json>& documents = workspace.documents();
    const bool hasDocument = std::any_of(documents.begin(), documents.end(), [&](const ordered_json& d) {
        return ZarnJson::readString(d, "projectId") == project.id;
    });
    return !hasPlan && !hasDocument;
}

} // namespace ProjectLifecycle
