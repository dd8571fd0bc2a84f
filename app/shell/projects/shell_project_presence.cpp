// The project list after a cloud sync run: projects deleted elsewhere go, an untouched starter
// gives way to the company's, new local projects are shared.
#include "shell/projects/shell_project_delete.h"

#include "core/cloud/cloud_service.h"
#include "core/cloud/project_presence.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/projects/project_lifecycle.h"
#include "core/training/not_auto_shared.h"
#include "core/training/training_project_seeder.h"
#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <memory>

namespace {

// Ids of projects recorded as staying local. The stored setting, or its first record, fills it in
// the asynchronous job, and carryOut hands it to planProjectPresence as the last argument.
struct NotShared {
    QSet<QString> ids;
};

// What one reconciliation carries from step to step.
struct Presence {
    // Cloud and save callbacks come back later, when the shell may be gone, so carryOut, shareNext
    // and removeDeleted test this for null before they use the context.
    ShellGuard guard;
    std::function<void(bool)> done;
    std::function<void(std::exception_ptr)> failed;
    // Ids rather than project copies: shareNext looks each one up again, so what goes to the cloud
    // is the project as it stands at its turn.
    QStringList share;
    int shared = 0;
};

// Reads the list CloudService holds at the moment of the call. syncProjectPresence and carryOut
// each ask for it, because it may change while the setting is being read.
QSet<QString> cloudIdsNow()
{
    QSet<QString> ids;
    for (const CloudProject& project : CloudService::instance().projects())
        ids.insert(project.id);
    return ids;
}

// The first cloud project that has the starter signature and a non-empty JSON object as meta. Null
// or an empty object is passed over, since replaceStarter builds the local project from meta.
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

// Shares one project at a time: the success or error callback of one index starts the next. A
// refused project is logged and the chain goes on. With three ids where the second fails, shared
// ends at 2 and done receives true.
void shareNext(const std::shared_ptr<Presence>& run, qsizetype index)
{
    ShellContext* context = run->guard.get();
    // A vanished shell ends the chain through done as well, so the caller still hears how the run
    // ended; projects shared up to then count.
    if (!context || index >= run->share.size()) {
        run->done(run->shared > 0);
        return;
    }
    // The project may have been deleted since the plan was made; its id is then skipped without
    // counting.
    const ProjectInfo* found = context->workspace().findProject(run->share[index]);
    if (!found) {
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
        // shareProject can throw instead of calling back. A CloudException counts as a failure of
        // this one project; any other standard exception ends the run through failed, and done is
        // then not called.
        ErrorLog::info(QStringLiteral("Abgleich: Projekt ") + project.number +
                       QStringLiteral(" nicht in die Cloud übernommen: ") + error.message());
        shareNext(run, index + 1);
    } catch (const std::exception&) {
        run->failed(std::current_exception());
    }
}

// Purges the local projects named in remove and then starts sharing. All ways out lead to
// shareNext at index 0, so sharing also happens when nothing is to go or the shell is not on
// screen.
void removeDeleted(const std::shared_ptr<Presence>& run, const QSet<QString>& remove)
{
    ShellContext* context = run->guard.get();
    if (remove.isEmpty() || !context || !context->shown()) {
        shareNext(run, 0);
        return;
    }
    // Ids that are no longer in the workspace drop out here; if none is left, the purge is
    // skipped.
    QList<ProjectInfo> gone;
    for (const ProjectInfo& project : context->workspace().projects())
        if (remove.contains(project.id))
            gone.append(project);
    if (gone.isEmpty()) {
        shareNext(run, 0);
        return;
    }
    ShellProjectDelete::purgeProjects(*context, gone, {}, {.remote = true}, [run] { shareNext(run, 0); });
}

// Puts the company's starter in place of the untouched local ones; any error is logged and the
// reconciliation goes on.
void replaceStarter(const std::shared_ptr<Presence>& run, const QSet<QString>& replace, const CloudProject& starter,
                    std::function<void()> next)
{
    // Dereferenced without a test because carryOut checked the guard just before, in the same
    // call.
    ShellContext& context = *run->guard;
    const auto failedStep = [next](const QString& error) {
        ErrorLog::info(QStringLiteral("Abgleich: Startprojekt der Cloud nicht übernommen: ") + error);
        next();
    };
    ProjectInfo fresh;
    try {
        // The id inside meta is overwritten with the cloud project's own id, so the local copy
        // matches the cloud list in later runs. Parsing happens before the workspace is touched:
        // if it fails, the local starters stay.
        ordered_json meta = starter.meta;
        meta["id"] = starter.id.toStdString();
        fresh = ProjectInfo::fromJson(meta);
    } catch (const std::exception&) {
        failedStep(ErrorLog::describe(std::current_exception()));
        return;
    }
    ZarnWorkspace& workspace = context.workspace();
    // Must be read before the edit, which moves the active id to the new project.
    const bool activeReplaced = replace.contains(workspace.activeProjectId());
    WorkspaceChangeFlags what = WorkspaceChange::projects | WorkspaceChange::structure | WorkspaceChange::documents;
    if (activeReplaced)
        what |= WorkspaceChange::activeProject;
    WorkspaceChanges changes{what, replace};
    // The change set names the removed projects as well as the added one.
    changes.projectIds.insert(fresh.id);
    context.redraw([&] {
        workspace.edit(changes, [&](ShellWorkspace& data) {
            QList<ProjectInfo> kept;
            for (const ProjectInfo& project : data.projects)
                if (!replace.contains(project.id))
                    kept.append(project);
            // The cloud starter may already be in the local list. With projects A and S, A to be
            // replaced and S the cloud starter, the result is S once, not twice.
            const bool present =
                std::any_of(kept.begin(), kept.end(), [&](const ProjectInfo& p) { return p.id == fresh.id; });
            if (!present)
                kept.append(fresh);
            data.projects = kept;
            QList<ProjectStructure> structures;
            // Structures and document folders of the replaced projects leave in the same edit,
            // otherwise they would refer to projects that no longer exist.
            for (const ProjectStructure& structure : data.projectStructures)
                if (!replace.contains(structure.projectId))
                    structures.append(structure);
            data.projectStructures = structures;
            QList<ordered_json> folders;
            for (const ordered_json& folder : data.documentFolders)
                if (!replace.contains(ZarnJson::readString(folder, "projectId")))
                    folders.append(folder);
            data.documentFolders = folders;
            if (activeReplaced)
                data.activeProjectId = fresh.id;
        });
    });
    // A QSet has no fixed order; sorting keeps the log line stable.
    QStringList replaced(replace.begin(), replace.end());
    replaced.sort();
    const ShellGuard guard = run->guard;
    try {
        // The save is nested in this callback and next in the save's callback, so removal and
        // sharing start after both. If the shell is gone by then, next still runs and the run ends
        // through done.
        CloudService::instance().markWorkspaceSynced(
            fresh.id, QStringLiteral("project"), fresh.toJson(), [guard, replaced, id = fresh.id, next] {
                if (!guard) {
                    next();
                    return;
                }
                if (guard->shown())
                    guard->redraw();
                guard->workspace().save([replaced, id, next] {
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

// Second half of the run: reads the cloud lists and the workspace afresh, lets planProjectPresence
// decide, then carries the plan out in the order replace, remove, share.
void carryOut(const std::shared_ptr<Presence>& run, const NotShared& notShared)
{
    ShellContext* context = run->guard.get();
    if (!context) {
        run->done(false);
        return;
    }
    const ZarnWorkspace& workspace = context->workspace();
    CloudService& cloud = CloudService::instance();
    const QSet<QString> cloudIds = cloudIdsNow();
    const std::optional<CloudProject> starter = cloudStarter();
    QList<LocalProjectRef> local;
    for (const ProjectInfo& project : workspace.projects())
        if (takesPart(project, cloudIds))
            local.append({project.id, ProjectLifecycle::isUntouchedStarter(workspace, project)});
    QSet<QString> deletedIds;
    for (const CloudDeletedProject& project : cloud.deletedProjects())
        deletedIds.insert(project.id);
    const ProjectPresencePlan plan = planProjectPresence(cloud.company().has_value(), starter.has_value(), cloudIds,
                                                         deletedIds, local, notShared.ids);
    // The share list is kept in the run because shareNext reads it there, across several
    // callbacks; the remove set is needed for one step and is captured instead.
    run->share = plan.share;
    const QSet<QString> remove = plan.remove;
    auto next = [run, remove] { removeDeleted(run, remove); };
    if (!plan.replace.isEmpty() && starter)
        replaceStarter(run, plan.replace, *starter, next);
    else
        next();
}

} // namespace

// Collects the project ids here, reads or creates the stored record in the ZarnAsync job and
// continues in carryOut. On the first run nothing is stored, so projects that exist just locally
// are recorded as not shared; later runs use that record.
void ShellProjectDelete::syncProjectPresence(ShellContext& context, std::function<void(bool shared)> done,
                                             std::function<void(std::exception_ptr)> failed)
{
    const ZarnWorkspace& workspace = context.workspace();
    if (!workspace.savesAllowed()) {
        // The list is the sample, not the user's: recording or purging against it would be wrong.
        ErrorLog::info(QStringLiteral("Abgleich der Projektliste übersprungen: der Arbeitsbereich ist nicht geladen"));
        done(false);
        return;
    }
    // Shared ownership, because the callbacks of the later steps outlive this call.
    auto run = std::make_shared<Presence>();
    run->guard = ShellGuard(context);
    run->done = std::move(done);
    run->failed = std::move(failed);

    // Example: local projects A, B and C, with B in the cloud and C an untouched starter, give
    // firstRecord = A.
    const QSet<QString> cloudIds = cloudIdsNow();
    QStringList firstRecord; // local-only projects, in list order, that the first run keeps local
    QStringList localIds;
    for (const ProjectInfo& project : workspace.projects()) {
        localIds.append(project.id);
        if (!cloudIds.contains(project.id) && !ProjectLifecycle::isUntouchedStarter(workspace, project) &&
            !firstRecord.contains(project.id))
            firstRecord.append(project.id);
    }
    ZarnAsync::run(
        context.lifetime(),
        [firstRecord, localIds] {
            WorkspaceRepository repository(ZarnDatabase::instance());
            const ZarnSetting<QString>& setting = NotAutoShared::setting;
            const std::optional<QString> value = repository.stored(setting);
            // No stored value marks the first run; the record is written and used at once.
            if (!value) {
                repository.write(setting, NotAutoShared::value(firstRecord));
                return NotShared{QSet<QString>(firstRecord.begin(), firstRecord.end())};
            }
            try {
                const QStringList ids = NotAutoShared::ids(*value);
                return NotShared{QSet<QString>(ids.begin(), ids.end())};
            } catch (const ZarnError& error) {
                // If the record cannot be read, all local projects count as not shared for this
                // run, and the stored value is left as it is.
                ErrorLog::info(QStringLiteral("Einstellung ") + setting.name + QStringLiteral(" unlesbar: ") +
                               error.message());
                return NotShared{QSet<QString>(localIds.begin(), localIds.end())};
            }
        },
        [run](const NotShared& notShared) { carryOut(run, notShared); },
        [run](std::exception_ptr error) { run->failed(error); });
}
