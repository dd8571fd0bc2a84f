/*
 * Carries the sample project through its asynchronous steps by chaining callbacks on one shared
 * Run. Creation goes backup, plan file, workspace change, save, seed and count refresh. Selecting
 * only activates the sample and saves, while a rebuild continues from there with backup and data
 * reset before it joins the same tail. A step that throws goes to the failure callback, and then
 * the done callback is not called.
 */
#include "core/demo/demo_project_run.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"

#include <QPointer>
#include <memory>

namespace {

using Failed = std::function<void(std::exception_ptr)>;

// What the steps of one run share.
struct Run {
    // Guarded pointers, because context and workspace may be destroyed while a worker is busy;
    // they then read as null and gone() reports it.
    QPointer<QObject> context;
    QPointer<ZarnWorkspace> workspace;
    DemoProjectHost host;
    DemoProjectOutcome outcome;
    std::function<void(const DemoProjectOutcome&)> done;
    Failed failed;

    // A host without a shown function counts as present as long as context and workspace live.
    bool gone() const { return !context || !workspace || (host.shown && !host.shown()); }
    void finish(bool finished)
    {
        outcome.finished = finished;
        if (done)
            done(outcome);
    }
};

void backup(const std::shared_ptr<Run>& run, const QString& reason, std::function<void()> next)
{
    ZarnAsync::run(
        run->context, [reason] { return WorkspaceRepository(ZarnDatabase::instance()).backupDatabase(reason); },
        [run, next = std::move(next)](const std::optional<QString>& path) {
            // Kept before next() runs, so an outcome that ends early still names the backup.
            run->outcome.backup = path;
            next();
        },
        run->failed);
}

// Plan file and records, then the workspace change, its save and the seed.
void prepareAndSeed(const std::shared_ptr<Run>& run, bool rebuild)
{
    // prepareWorkspace needs only the data directory, the clock and the file system, no query, so
    // it can run away from the database worker.
    ZarnTask::run(
        run->context, [] { return DemoProjectSeeder(ZarnDatabase::instance()).prepareWorkspace(); },
        [run, rebuild](const DemoWorkspaceParts& parts) {
            if (run->gone())
                return run->finish(false);
            // The change captures by reference, so the host has to run it before redraw returns.
            run->host.redraw([&] {
                if (rebuild)
                    DemoProjectRun::replaceParts(*run->workspace, parts);
                else
                    DemoProjectRun::addParts(*run->workspace, parts);
            });
            // The path is copied because parts ends with this callback, while the seed starts only
            // after the save.
            run->host.save([run, path = parts.pdfPath] {
                ZarnAsync::run(
                    run->context, [path] { return DemoProjectSeeder(ZarnDatabase::instance()).seed(path); },
                    [run](const QStringList& log) {
                        run->outcome.log = log;
                        // A host that leaves during the refresh yields finished = false, although
                        // the seed is done and its log is kept.
                        run->host.refreshCounts([run] { run->finish(!run->gone()); });
                    },
                    run->failed);
            });
        },
        run->failed);
}

} // namespace

void DemoProjectRun::exists(QObject* context, std::function<void(bool)> done, Failed failed)
{
    ZarnAsync::run(
        context, [] { return DemoProjectSeeder(ZarnDatabase::instance()).exists(); }, std::move(done),
        std::move(failed));
}

void DemoProjectRun::run(QObject* context, ZarnWorkspace& workspace, DemoProjectChoice choice, DemoProjectHost host,
                         std::function<void(const DemoProjectOutcome&)> done, Failed failed)
{
    // Every pending callback holds this pointer, which keeps the state alive after run() has
    // returned.
    auto run = std::make_shared<Run>();
    run->context = context;
    run->workspace = &workspace;
    run->host = std::move(host);
    run->done = std::move(done);
    run->failed = std::move(failed);
    if (run->gone())
        return run->finish(false);
    if (choice == DemoProjectChoice::create) {
        backup(run, QStringLiteral("before_demo_project"), [run] {
            if (run->gone())
                return run->finish(false);
            prepareAndSeed(run, false);
        });
        return;
    }
    // Select and rebuild both make the sample active first; only a rebuild backs up and goes on.
    run->host.redraw([&] {
        // Without the sample in the workspace the active project stays as it was.
        if (workspace.findProject(DemoProjectSeeder::projectId()))
            workspace.setActiveProject(DemoProjectSeeder::projectId());
    });
    run->host.save([run, choice] {
        if (choice == DemoProjectChoice::select)
            return run->finish(!run->gone());
        if (run->gone())
            return run->finish(false);
        // The reset sits inside the backup's callback, so a failed backup leaves the sample's data
        // untouched.
        backup(run, QStringLiteral("before_demo_project_rebuild"), [run] {
            ZarnAsync::run(
                run->context, [] { DemoProjectSeeder(ZarnDatabase::instance()).resetData(); },
                [run] {
                    if (run->gone())
                        return run->finish(false);
                    prepareAndSeed(run, true);
                },
                run->failed);
        });
    });
}

void DemoProjectRun::addParts(ZarnWorkspace& workspace, const DemoWorkspaceParts& parts)
{
    const ProjectInfo project = ProjectInfo::fromJson(parts.project);
    const ProjectStructure structure = ProjectStructure::fromJson(parts.structure);
    const ProjectPlan plan = ProjectPlan::fromJson(parts.plan);
    // Appends without looking for an existing record, so a second call would list the sample
    // twice.
    workspace.edit(WorkspaceChanges::of(WorkspaceChange::all, project.id), [&](ShellWorkspace& w) {
        w.projects.append(project);
        w.projectStructures.append(structure);
        w.plans.append(plan);
        w.activeProjectId = project.id;
    });
}

void DemoProjectRun::replaceParts(ZarnWorkspace& workspace, const DemoWorkspaceParts& parts)
{
    const ProjectInfo project = ProjectInfo::fromJson(parts.project);
    const ProjectPlan plan = ProjectPlan::fromJson(parts.plan);
    // Structures are neither changed nor announced here, whereas addParts announces everything.
    workspace.edit(WorkspaceChanges::of(WorkspaceChange::projects | WorkspaceChange::plans, project.id),
                   [&](ShellWorkspace& w) {
                       // The project keeps its place in the list; if it is absent, it is not
                       // added.
                       QList<ProjectInfo> projects;
                       for (const ProjectInfo& p : w.projects)
                           projects.append(p.id == project.id ? project : p);
                       QList<ProjectPlan> plans;
                       // Both ids must match for a plan to be dropped, so other plans of the
                       // sample stay.
                       for (const ProjectPlan& p : w.plans)
                           if (!(p.projectId == plan.projectId && p.planId == plan.planId))
                               plans.append(p);
                       plans.append(plan);
                       w.projects = projects;
                       w.plans = plans;
                   });
}
