// The project list after a cloud sync run: projects deleted elsewhere go, an untouched starter
// gives way to the company's, new local projects are shared.
#include "shell/projects/shell_project_delete.h"

#include "core/cloud/cloud_service.h"
#include "core/cloud/project_presence.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/training/training_project_seeder.h"
#include "shell/shell_training.h"
#include "shell/zarnova_shell.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <memory>

namespace {

struct NotShared {
    QSet<QString> ids;
};

// What one reconciliation carries from step to step.
struct Presence {
    QPointer<ZarnovaShellState> state;
    std::function<void(bool)> done;
    std::function<void(std::exception_ptr)> failed;
    QStringList share;
    int shared = 0;
};

QSet<QString> cloudIdsNow()
{
    QSet<QString> ids;
    for (const CloudProject& project : CloudService::instance().projects())
        ids.insert(project.id);
    return ids;
}

std::optional<CloudProject> cloudStarter()
{
    for (const CloudProject& project : CloudService::instance().projects())
        if (isStarterSignature(project.number, project.name) && project.meta.is_object() && !project.meta.empty())
            return project;
    return std::nullopt;
}

// The training project takes no part unless it is shared already.
bool takesPart(const ProjectInfo& project, const QSet<QString>& cloudIds)
{
    return project.id != TrainingProjectSeeder::projectId() || cloudIds.contains(project.id);
}

void shareNext(const std::shared_ptr<Presence>& run, qsizetype index)
{
    ZarnovaShellState* state = run->state.data();
    if (!state || index >= run->share.size()) {
        run->done(run->shared > 0);
        return;
    }
    const QString id = run->share[index];
    const auto found =
        std::find_if(state->projects.begin(), state->projects.end(), [&](const ProjectInfo& p) { return p.id == id; });
    if (found == state->projects.end()) {
        shareNext(run, index + 1);
        return;
    }
    const ProjectInfo project = *found;
    try {
        CloudService::instance().shareProject(
            project.id, project.number, project.name, project.toJson(),
            [run, index, number = project.number](int) {
                ++run->shared;
                ErrorLog::info(QStringLiteral("Abgleich: Projekt ") + number +
                               QStringLiteral(" in die Cloud übernommen"));
                shareNext(run, index + 1);
            },
            [run, index, number = project.number](const CloudException& error) {
                ErrorLog::info(QStringLiteral("Abgleich: Projekt ") + number +
                               QStringLiteral(" nicht in die Cloud übernommen: ") + error.message());
                shareNext(run, index + 1);
            });
    } catch (const CloudException& error) {
        ErrorLog::info(QStringLiteral("Abgleich: Projekt ") + project.number +
                       QStringLiteral(" nicht in die Cloud übernommen: ") + error.message());
        shareNext(run, index + 1);
    } catch (const std::exception&) {
        run->failed(std::current_exception());
    }
}

void removeDeleted(const std::shared_ptr<Presence>& run, const QSet<QString>& remove)
{
    ZarnovaShellState* state = run->state.data();
    if (remove.isEmpty() || !state || !state->shown()) {
        shareNext(run, 0);
        return;
    }
    QList<ProjectInfo> gone;
    for (const ProjectInfo& project : state->projects)
        if (remove.contains(project.id))
            gone.append(project);
    if (gone.isEmpty()) {
        shareNext(run, 0);
        return;
    }
    ShellProjectDelete::purgeProjects(*state, gone, {}, {.remote = true}, [run] { shareNext(run, 0); });
}

// Puts the company's starter in place of the untouched local ones; any error is logged and the
// reconciliation goes on.
void replaceStarter(const std::shared_ptr<Presence>& run, const QSet<QString>& replace, const CloudProject& starter,
                    std::function<void()> next)
{
    ZarnovaShellState& state = *run->state;
    const auto failedStep = [next](const QString& error) {
        ErrorLog::info(QStringLiteral("Abgleich: Startprojekt der Cloud nicht übernommen: ") + error);
        next();
    };
    ProjectInfo fresh;
    try {
        ordered_json meta = starter.meta;
        meta["id"] = starter.id.toStdString();
        fresh = ProjectInfo::fromJson(meta);
    } catch (const std::exception&) {
        failedStep(ErrorLog::describe(std::current_exception()));
        return;
    }
    const bool activeReplaced = replace.contains(state.activeProjectId);
    state.redraw([&] {
        QList<ProjectInfo> kept;
        for (const ProjectInfo& project : state.projects)
            if (!replace.contains(project.id))
                kept.append(project);
        const bool present =
            std::any_of(kept.begin(), kept.end(), [&](const ProjectInfo& p) { return p.id == fresh.id; });
        if (!present)
            kept.append(fresh);
        state.projects = kept;
        QList<ProjectStructure> structures;
        for (const ProjectStructure& structure : state.projectStructures)
            if (!replace.contains(structure.projectId))
                structures.append(structure);
        state.projectStructures = structures;
        QList<ordered_json> folders;
        for (const ordered_json& folder : state.documentFolders)
            if (!replace.contains(ZarnJson::readString(folder, "projectId")))
                folders.append(folder);
        state.documentFolders = folders;
        if (activeReplaced)
            state.activeProjectId = fresh.id;
    });
    QStringList replaced(replace.begin(), replace.end());
    replaced.sort();
    QPointer<ZarnovaShellState> guard(&state);
    try {
        CloudService::instance().markWorkspaceSynced(
            fresh.id, QStringLiteral("project"), fresh.toJson(), [guard, replaced, id = fresh.id, next] {
                if (!guard) {
                    next();
                    return;
                }
                if (guard->shown())
                    guard->redraw();
                guard->saveWorkspace([replaced, id, next] {
                    ErrorLog::info(QStringLiteral("Abgleich: eigenes Startprojekt ") +
                                   replaced.join(QStringLiteral(", ")) + QStringLiteral(" durch ") + id +
                                   QStringLiteral(" aus der Cloud ersetzt"));
                    next();
                });
            });
    } catch (const std::exception&) {
        failedStep(ErrorLog::describe(std::current_exception()));
    }
}

void carryOut(const std::shared_ptr<Presence>& run, const NotShared& notShared)
{
    ZarnovaShellState* state = run->state.data();
    if (!state) {
        run->done(false);
        return;
    }
    CloudService& cloud = CloudService::instance();
    const QSet<QString> cloudIds = cloudIdsNow();
    const std::optional<CloudProject> starter = cloudStarter();
    QList<LocalProjectRef> local;
    for (const ProjectInfo& project : state->projects)
        if (takesPart(project, cloudIds))
            local.append({project.id, ShellProjectDelete::isUntouchedStarter(*state, project)});
    QSet<QString> deletedIds;
    for (const CloudDeletedProject& project : cloud.deletedProjects())
        deletedIds.insert(project.id);
    const ProjectPresencePlan plan = planProjectPresence(cloud.company().has_value(), starter.has_value(), cloudIds,
                                                         deletedIds, local, notShared.ids);
    run->share = plan.share;
    const QSet<QString> remove = plan.remove;
    auto next = [run, remove] { removeDeleted(run, remove); };
    if (!plan.replace.isEmpty() && starter)
        replaceStarter(run, plan.replace, *starter, next);
    else
        next();
}

} // namespace

bool ShellProjectDelete::isUntouchedStarter(const ZarnovaShellState& state, const ProjectInfo& project)
{
    if (!isStarterSignature(project.number, project.name) || project.colorValue != ProjectInfo::defaultColor ||
        !project.location.isEmpty() || !project.client.isEmpty() || !project.description.isEmpty() ||
        !project.imagePath.isEmpty())
        return false;
    const bool hasPlan = std::any_of(state.plans.begin(), state.plans.end(),
                                     [&](const ProjectPlan& plan) { return plan.projectId == project.id; });
    const bool hasDocument = std::any_of(state.documents.begin(), state.documents.end(), [&](const ordered_json& d) {
        return ZarnJson::readString(d, "projectId") == project.id;
    });
    return !hasPlan && !hasDocument;
}

void ShellProjectDelete::syncProjectPresence(ZarnovaShellState& state, std::function<void(bool shared)> done,
                                             std::function<void(std::exception_ptr)> failed)
{
    if (!state.savesAllowed()) {
        // The list is the sample, not the user's: recording or purging against it would be wrong.
        ErrorLog::info(QStringLiteral("Abgleich der Projektliste übersprungen: der Arbeitsbereich ist nicht geladen"));
        done(false);
        return;
    }
    auto run = std::make_shared<Presence>();
    run->state = &state;
    run->done = std::move(done);
    run->failed = std::move(failed);

    const QSet<QString> cloudIds = cloudIdsNow();
    QStringList firstRecord; // local-only projects, in list order, that the first run keeps local
    QStringList localIds;
    for (const ProjectInfo& project : state.projects) {
        localIds.append(project.id);
        if (!cloudIds.contains(project.id) && !isUntouchedStarter(state, project) && !firstRecord.contains(project.id))
            firstRecord.append(project.id);
    }
    ZarnAsync::run(
        &state,
        [firstRecord, localIds] {
            WorkspaceRepository repository(ZarnDatabase::instance());
            const ZarnSetting<QString>& setting = ShellTraining::notAutoSharedSetting;
            const std::optional<QString> value = repository.stored(setting);
            if (!value) {
                repository.write(setting, ShellTraining::notAutoSharedValue(firstRecord));
                return NotShared{QSet<QString>(firstRecord.begin(), firstRecord.end())};
            }
            try {
                const QStringList ids = ShellTraining::notAutoSharedIds(*value);
                return NotShared{QSet<QString>(ids.begin(), ids.end())};
            } catch (const ZarnError& error) {
                ErrorLog::info(QStringLiteral("Einstellung ") + setting.name + QStringLiteral(" unlesbar: ") +
                               error.message());
                return NotShared{QSet<QString>(localIds.begin(), localIds.end())};
            }
        },
        [run](const NotShared& notShared) { carryOut(run, notShared); },
        [run](std::exception_ptr error) { run->failed(error); });
}
