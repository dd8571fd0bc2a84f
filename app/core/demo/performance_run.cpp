/*
 * Runs the performance test as a chain of timed steps, each started from the result callback of
 * the one before. The entry point checks the folder and creates a shared Run object holding the
 * host callbacks, the collected figures and the result lines. Database steps and file steps hand a
 * job to a worker, while host steps get a continuation to call when they are ready. The order
 * matters: backup, reset, project record, plan import, page sizes, pins, issue counts. An
 * exception at a step leads to one common failure path, which reports the lines so far through the
 * same callback as a success.
 */
#include "core/demo/performance_run.h"

#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/project_standard_profile.h"
#include "core/plans/plan_folder_scan.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace {

const QString tag = QStringLiteral("Leistungstest: ");

// What the steps of one run share.
struct Run : std::enable_shared_from_this<Run> {
    // The run spans many turns of the event loop, so the context and the workspace may be
    // destroyed in between. QPointer then turns null instead of dangling, which is what the checks
    // before using the workspace rely on.
    QPointer<QObject> context;
    QPointer<ZarnWorkspace> workspace;
    PerformanceRunHost host;
    QString folder;
    int count = 0;
    std::function<void(const PerformanceRunOutcome&)> done;
    PerformanceRunOutcome outcome;
    QStringList steps;
    QElapsedTimer total;
    // Set once the outcome has been handed over; a failure arriving afterwards is dropped, so it
    // cannot report a second one.
    bool ended = false;

    // Scan and import figures for the head lines.
    int scanned = 0;
    int kept = 0;
    qint64 keptBytes = 0;
    PlanImportCounts imported;
    PerformanceRun::Plans plans;
    QStringList seedLines;

    // A host without a shown callback counts as not shown: it gets no progress, but the steps
    // still run.
    bool shown() const { return host.shown && host.shown(); }
    // The step's TEMPO entry; its result line only when it has succeeded.
    void record(const QString& label, const QElapsedTimer& timer, bool succeeded)
    {
        const qint64 ms = timer.elapsed();
        ErrorLog::tempo(tag + label + QStringLiteral(": ") + QString::number(ms) + QStringLiteral(" ms"));
        if (!succeeded)
            return;
        // Failed steps leave a TEMPO entry only. The list therefore holds just completed steps,
        // and fail() can use it as the start of its report.
        steps << PerformanceRun::stepLine(label, ms);
        showSteps();
    }
    void showSteps()
    {
        if (shown() && host.progress)
            host.progress(steps);
    }

    // One timed step: `action` gets the continuation for its result; the TEMPO entry and the
    // result line are written when it has ended, a failure ends the run.
    template <class Result>
    void step(const QString& label, std::function<void(std::function<void(Result)>)> action,
              std::function<void(Result)> next)
    {
        // The timer is shared because the result may arrive long after this function has returned.
        // The captured self keeps the run alive until then, which also keeps the bare `this` in
        // the next callbacks valid. If the action does not call its continuation, the run stays at
        // this step.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        auto self = shared_from_this();
        try {
            action([self, label, timer, next = std::move(next)](Result result) {
                self->record(label, *timer, true);
                // The follow-up has its own guard because an action may call its continuation at
                // once. Without it, an exception from the next step would reach the catch below
                // and record this finished step a second time, as failed.
                self->guard([&] { next(std::move(result)); });
            });
        } catch (...) {
            record(label, *timer, false);
            fail(std::current_exception());
        }
    }

    // Runs follow-up code that is called from a callback, where no try block of the run is left on
    // the stack. An exception ends the run instead of escaping into the caller.
    void guard(const std::function<void()>& work)
    {
        try {
            work();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    // A failure of a worker job: its step's line, then the end.
    std::function<void(std::exception_ptr)> failer(const QString& label, std::shared_ptr<QElapsedTimer> timer)
    {
        // The returned function owns the run and the timer, so both outlive the function that
        // started the job.
        auto self = shared_from_this();
        return [self, label, timer](std::exception_ptr error) {
            self->record(label, *timer, false);
            self->fail(error);
        };
    }

    // A step whose work runs on the database worker.
    template <class Result>
    void databaseStep(const QString& label, std::function<Result()> job, std::function<void(Result)> next)
    {
        // The job runs on another thread, so the callers give it copies of what it needs and no
        // access to the run. Changes to the run's fields belong in `next`. The measured time goes
        // up to the delivery of the result, including any wait for the worker.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        auto self = shared_from_this();
        ZarnAsync::run(
            context, std::move(job),
            [self, label, timer, next = std::move(next)](Result result) {
                self->record(label, *timer, true);
                self->guard([&] { next(std::move(result)); });
            },
            failer(label, timer));
    }

    // The same on a task worker.
    template <class Result>
    void fileStep(const QString& label, std::function<Result()> job, std::function<void(Result)> next)
    {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        auto self = shared_from_this();
        ZarnTask::run(
            context.data(), [job = std::move(job)] { return job(); },
            [self, label, timer, next = std::move(next)](Result result) {
                self->record(label, *timer, true);
                self->guard([&] { next(std::move(result)); });
            },
            failer(label, timer));
    }

    void fail(std::exception_ptr error)
    {
        if (ended)
            return;
        // The short description goes into the result lines, while the log entry adds the technical
        // cause on a second line.
        const QString text = ErrorLog::describe(error);
        ErrorLog::error(tag + text + QLatin1Char('\n') + ErrorLog::cause(error));
        outcome.failed = true;
        outcome.lines = steps;
        outcome.lines << QStringLiteral("Abgebrochen: ") + text;
        end();
    }

    void end()
    {
        // Set before the callback: if `done` throws inside a guarded step, fail() finds the run
        // ended and does not call it again.
        ended = true;
        if (done)
            done(outcome);
    }

    void start();
    void prepareProject();
    void importPlans();
    void seedPins();
    void finish();
};

// Stands in as the result of steps that return no value, since the step templates pass a Result
// object on and void cannot be passed.
struct Nothing {};

void Run::start()
{
    // The backup comes before the reset, so it still contains the data the reset removes. If it
    // throws, the reset is not started and the old test data stays.
    databaseStep<std::optional<QString>>(
        QStringLiteral("Datenbank sichern"),
        [] {
            return WorkspaceRepository(ZarnDatabase::instance())
                .backupDatabase(QStringLiteral("before_performance_test"));
        },
        [this](std::optional<QString> backup) {
            // Stored right away, so the outcome names the backup even when a later step fails.
            outcome.backup = backup;
            databaseStep<Nothing>(
                QStringLiteral("Alte Testdaten entfernen"),
                [] {
                    PerformanceProjectSeeder(ZarnDatabase::instance()).resetData();
                    return Nothing{};
                },
                [this](Nothing) { prepareProject(); });
        });
}

void Run::prepareProject()
{
    // Two database steps have passed since the run began, so the workspace may be gone. The throw
    // is caught by the guard around this follow-up and ends the run.
    if (!workspace)
        throw ZarnError(QStringLiteral("Der Arbeitsbereich ist nicht mehr da."));
    const QString id = PerformanceProjectSeeder::projectId();
    const ProjectInfo project = ProjectInfo::fromJson(PerformanceProjectSeeder::projectJson());
    ZarnWorkspace& w = *workspace;
    host.redraw(
        [&] {
            // Makes a repeated run start from the same state: an existing record with this id is
            // replaced by a fresh one at the end of the list, and its plans and structures are
            // dropped from the workspace. Other projects keep their order and content.
            w.edit(WorkspaceChanges::of(WorkspaceChange::all, id), [&](ShellWorkspace& data) {
                QList<ProjectInfo> projects;
                for (const ProjectInfo& p : data.projects)
                    if (p.id != id)
                        projects.append(p);
                projects.append(project);
                data.projects = projects;
                data.plans.removeIf([&](const ProjectPlan& plan) { return plan.projectId == id; });
                data.projectStructures.removeIf([&](const ProjectStructure& s) { return s.projectId == id; });
                data.activeProjectId = id;
            });
        },
        true);
    auto self = shared_from_this();
    step<Nothing>(
        QStringLiteral("Projekt anlegen"),
        [this](std::function<void(Nothing)> next) { host.save([next] { next({}); }); },
        [self, id](Nothing) {
            // The profile is saved only after the workspace save has called back. This job is not
            // a step of its own, so it leaves no result line, and its failure goes straight to
            // fail(). The import waits for it.
            ZarnAsync::run(
                self->context,
                [id] {
                    UnifiedCoreRepository(ZarnDatabase::instance())
                        .saveProjectProfile(id, UnifiedCore::ProjectStandardProfile::forCountry(QStringLiteral("CH")));
                },
                [self] { self->importPlans(); }, [self](std::exception_ptr error) { self->fail(error); });
        });
}

void Run::importPlans()
{
    const QString root = folder;
    // Nothing is known yet: the reset left the project without plans.
    const PlanFolderScan::ExistingPlanRevisions none = [](const PlanImportKey&) -> std::optional<QStringList> {
        // An empty answer for every key makes the scan treat no plan as already known.
        return std::nullopt;
    };
    fileStep<std::vector<PlanImportCandidate>>(
        QStringLiteral("Planordner lesen"), [root, none] { return PlanFolderScan::scan(root, none); },
        [this](std::vector<PlanImportCandidate> candidates) {
            // The scan figure counts all candidates, the kept figure only the selected ones. Both
            // appear in the first line of the final report.
            scanned = int(candidates.size());
            std::vector<PlanImportCandidate> chosen;
            for (const PlanImportCandidate& candidate : candidates)
                if (candidate.selected) {
                    chosen.push_back(candidate);
                    keptBytes += candidate.size;
                }
            kept = int(chosen.size());
            const QString id = PerformanceProjectSeeder::projectId();
            step<PlanImportCounts>(
                QStringLiteral("Pläne übernehmen"),
                [this, id, chosen](std::function<void(PlanImportCounts)> next) {
                    // A failure leaves the redraw first and then ends the run.
                    PlanImportCounts counts;
                    // The exception is carried across the redraw by hand. Both locals are captured
                    // by reference and read right below, so the host has to run the change before
                    // redraw returns.
                    std::exception_ptr error;
                    host.redraw(
                        [&] {
                            try {
                                counts = host.applyPlanImport(id, chosen, true);
                            } catch (...) {
                                error = std::current_exception();
                            }
                        },
                        false);
                    // Rethrown inside the step's action, so the step is recorded as failed and
                    // `next` is not called.
                    if (error)
                        std::rethrow_exception(error);
                    next(counts);
                },
                [this](PlanImportCounts counts) {
                    imported = counts;
                    step<Nothing>(
                        QStringLiteral("Arbeitsbereich speichern"),
                        [this](std::function<void(Nothing)> next) { host.save([next] { next({}); }); },
                        [this](Nothing) { seedPins(); });
                });
        });
}

void Run::seedPins()
{
    if (!workspace)
        throw ZarnError(QStringLiteral("Der Arbeitsbereich ist nicht mehr da."));
    // Read from the workspace only now, because the import has just filled it.
    plans = PerformanceRun::plansOf(workspace->plans(), PerformanceProjectSeeder::projectId());
    QList<PerfPlan> pinPlans = plans.pins;
    fileStep<QList<PerfPlan>>(
        QStringLiteral("Seitengrößen von %1 Plänen lesen").arg(pinPlans.size()),
        [pinPlans]() mutable {
            // Works on the job's own copy of the list. A plan whose first page size cannot be read
            // keeps the default of 2384 x 1684 points.
            for (PerfPlan& plan : pinPlans)
                if (const std::optional<QSizeF> size = pdfFirstPageSize(plan.pdfPath)) {
                    plan.pageWidth = size->width();
                    plan.pageHeight = size->height();
                }
            return pinPlans;
        },
        [this](QList<PerfPlan> sized) {
            plans.pins = sized;
            const QList<PerfPlan> pins = sized;
            // This list keeps the default page sizes; the measured ones are only in the pin plans.
            const QList<PerfPlan> all = plans.test;
            const int n = count;
            databaseStep<QStringList>(
                QStringLiteral("%1 Mängel anlegen").arg(count),
                [pins, all, n] { return PerformanceProjectSeeder(ZarnDatabase::instance()).seed(pins, n, all); },
                [this](QStringList lines) {
                    seedLines = lines;
                    step<Nothing>(
                        QStringLiteral("Mängelzähler aktualisieren"),
                        [this](std::function<void(Nothing)> next) { host.refreshCounts([next] { next({}); }); },
                        [this](Nothing) { finish(); });
                });
        });
}

void Run::finish()
{
    QStringList lines;
    // Bytes are divided by 1024 * 1024 and rounded to whole megabytes: 157286400 bytes give 150.
    lines << QStringLiteral("%1 PDF-Dateien gefunden, %2 übernommen (%3 MB)")
                 .arg(scanned)
                 .arg(kept)
                 .arg(QString::number(double(keptBytes) / 1048576.0, 'f', 0));
    lines << QStringLiteral("%1 Pläne, %2 zusätzliche Revisionen").arg(imported.newPlans).arg(imported.newRevisions);
    lines << seedLines;
    lines << QString();
    lines << steps;
    // The total is taken from the timer started in run(), so it also covers the untimed work
    // between the steps and can exceed their sum.
    lines << PerformanceRun::stepLine(QStringLiteral("Gesamt"), total.elapsed());
    ErrorLog::info(QStringLiteral("Leistungstest fertig: ") + lines.join(QStringLiteral(" | ")));
    outcome.lines = lines;
    end();
}

} // namespace

std::optional<QString> PerformanceRun::refusal(const QString& folder)
{
    // Blank input counts as empty. The caller trims in the same way before it stores the folder,
    // so the path tested is the path scanned.
    const QString root = folder.trimmed();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return noFolder;
    return std::nullopt;
}

int PerformanceRun::countOf(const QString& text)
{
    // " 500 " gives 500; empty text, "abc" or a number too large for int gives 2000. The range is
    // not checked here.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultCount;
}

QString PerformanceRun::stepLine(const QString& label, qint64 millis)
{
    // Padding does not cut: "Gesamt" with 1234 ms is filled to 44 characters, then a space, "
    // 1234" and " ms", 55 in all. A longer label pushes its number to the right.
    return label.leftJustified(44, QLatin1Char(' ')) + QLatin1Char(' ') +
           QString::number(millis).rightJustified(7, QLatin1Char(' ')) + QStringLiteral(" ms");
}

PerformanceRun::Plans PerformanceRun::plansOf(const QList<ProjectPlan>& plans, const QString& projectId)
{
    static const QStringList floorTypes{QStringLiteral("Grundriss"), QStringLiteral("Polierplan"),
                                        QStringLiteral("Deckenspiegel"), QStringLiteral("Fachplan")};
    Plans result;
    for (const ProjectPlan& plan : plans) {
        // The test for an empty list has to come before first() below, which needs at least one
        // revision.
        if (plan.projectId != projectId || plan.revisions.isEmpty())
            continue;
        const PlanRevision* revision = &plan.revisions.first();
        for (const PlanRevision& r : plan.revisions)
            if (r.isCurrent) {
                revision = &r;
                break;
            }
        // Only the chosen revision counts: a plan is left out when that one has no file, even if
        // another of its revisions has one.
        if (!revision->localPath || revision->localPath->isEmpty())
            continue;
        PerfPlan perf;
        perf.planId = plan.planId;
        perf.revisionId = revision->id;
        perf.pdfPath = *revision->localPath;
        perf.fileName = revision->fileName;
        perf.planNumber = plan.number;
        perf.title = plan.title;
        perf.revision = revision->revision;
        perf.status = plan.planStatus;
        result.test.append(perf);
        // The limit applies to the pin plans alone. With 150 matching floor plans, `test` gets all
        // 150 and `pins` the first 120.
        if (result.pins.size() < maxPinPlans && floorTypes.contains(plan.planType))
            result.pins.append(perf);
    }
    return result;
}

void PerformanceRun::run(QObject* context, ZarnWorkspace& workspace, const QString& folder, int count,
                         PerformanceRunHost host, std::function<void(const PerformanceRunOutcome&)> done)
{
    // A refusal is reported before the Run exists, so neither the database nor the workspace has
    // been touched.
    const QString root = folder.trimmed();
    if (const std::optional<QString> refused = refusal(root)) {
        PerformanceRunOutcome outcome;
        outcome.refused = *refused;
        if (done)
            done(outcome);
        return;
    }
    // This local pointer goes away on return; from then on the callbacks of the pending step own
    // the run.
    auto run = std::make_shared<Run>();
    run->context = context;
    run->workspace = &workspace;
    run->host = std::move(host);
    run->folder = root;
    run->count = count;
    run->done = std::move(done);
    run->total.start();
    // Guarded so that an exception while starting the first step also reaches `done` as a failed
    // outcome.
    run->guard([&] { run->start(); });
}
