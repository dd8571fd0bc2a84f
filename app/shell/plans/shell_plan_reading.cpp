/*
 * Carries a project's plan reading from the button press to the final message. readAllPlans counts
 * the open work in the background and opens a dialog, whose start button calls runPlanReading;
 * that reads the files and, unless it is stopped or the shell is hidden, hands over to
 * runRoomContours for tracing and merging. Both phases report through ShellPlansState, which holds
 * the phase, the counters and the shared stop flag, and the banner shows these fields after each
 * redraw. Stored readings are loaded separately into the same state, where planScalePill looks up
 * its scale. Results come back later than they were asked for, so the callbacks check that the
 * shell is still shown before they draw.
 */
#include "shell/plans/shell_plan_reading.h"

#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/plans/plan_reading_run.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "planviewer/page/plan_viewer_session.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_context.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Stored readings of at least this reader version count as read.
constexpr int currentReaderVersion = 3;

// The numbers behind the dialog, counted once before it opens, so that the check box can switch
// between them without another look at the repository. read counts a subset of files, so files -
// read cannot become negative.
struct ReadingCounts {
    int files = 0;
    int read = 0;
    int toTrace = 0;
    int toTraceForced = 0;
};

// Guards a result that arrives late: by then the shell may be hidden or another project active,
// and the readings would land under the wrong project.
bool stillActive(const ShellContext& context, const QString& projectId)
{
    return context.shown() && context.workspace().activeProjectId() == projectId;
}

// The project's readings into the plans state when they arrive and the project is still shown.
void loadReadings(ShellContext& context, const QString& projectId)
{
    // The loading part holds only a copy of the id and touches no shell state; the state is
    // written in the result callback.
    ZarnAsync::run(
        context.lifetime(), [projectId] { return PlanReadingRun().readings(projectId); },
        [&context, projectId](PlanReadingRepository::Readings readings) {
            if (!stillActive(context, projectId))
                return;
            // The set is replaced as a whole, so no readings of a project shown before stay
            // behind. The lambda refers to the callback's own parameter and therefore has to run
            // before the callback returns.
            context.redraw([&] { context.moduleState<ShellPlansState>().planReadings = std::move(readings); });
        },
        [](std::exception_ptr error) {
            // A failed load is only logged, and the cards go on with the readings they had.
            ErrorLog::info(QStringLiteral("Leseergebnisse nicht lesbar: ") + ErrorLog::describe(error));
        });
}

// The banner's line: files done in the phase and the one being worked on.
void showProgress(ShellContext& context, int done, const QString& label)
{
    // Count and label change inside one redraw, so the banner does not pair a new count with the
    // previous file's name.
    context.redraw([&] {
        ShellPlansState& plans = context.moduleState<ShellPlansState>();
        plans.planReadingDone = done;
        plans.planReadingCurrent = label;
    });
}

// Built anew at each call, so the color is that of the theme in use when the dialog opens. name()
// without a format gives #RRGGBB and drops any alpha.
QString muted()
{
    return QStringLiteral("color: %1;").arg(zarn().textMuted.toQColor().name());
}

// Works only with numbers counted beforehand and changes no state itself; a run begins solely
// through the start button. The list of files that was counted is also the one handed to the run,
// so estimate and run speak of the same plans.
void openDialog(ShellContext& context, const QString& projectId, const QList<PlanFileRef>& files,
                const ReadingCounts& counts)
{
    const ZarnDialogFrame d = ZarnDialogFrame::make(context.dialogParent(), QStringLiteral("plans.read.dialog"),
                                                    QStringLiteral("document_scanner"), zarn().accent.toQColor(),
                                                    QStringLiteral("Pläne lesen"), 520);
    d.addText(
        QStringLiteral("ZARNOVA liest alle %1 Pläne dieses Projekts: den Maßstab aus dem Plankopf und die "
                       "Raumstempel der Grundrisse. Danach werden die Räume in den Grundrissen umfahren – nur wo "
                       "die Fläche zur NGF im Stempel passt. Die Räume stehen dann im Planviewer und im Raumbuch, "
                       "Mängel kennen ihren Raum.")
            .arg(counts.files),
        QStringLiteral("plans.read.text"));
    // Created empty, because its text depends on the check box; update() fills it below.
    QLabel* estimate = d.addText({}, QStringLiteral("plans.read.estimate"), muted());
    auto* force = new QCheckBox(QStringLiteral("Auch bereits gelesene Pläne neu lesen"), d.dialog);
    force->setObjectName(QStringLiteral("plans.read.force"));
    d.content->addWidget(force);
    d.buttons->addStretch();
    QPushButton* cancel =
        d.addButton(QStringLiteral("Abbrechen"), QStringLiteral("plans.read.cancel"), QStringLiteral("text"));
    QPushButton* start = d.addButton(QStringLiteral("Im Hintergrund lesen"), QStringLiteral("plans.read.start"),
                                     QStringLiteral("filled"), QStringLiteral("play_arrow"));
    // Captures by value, because it is called on later toggles when this function has long
    // returned. With 40 files, 30 of them read, 5 floor plans to trace and 12 when forced, the
    // unticked box gives 10 to read and 5 to trace, the ticked one 40 and 12.
    const auto update = [estimate, start, force, counts] {
        const bool forced = force->isChecked();
        const int toRead = forced ? counts.files : counts.files - counts.read;
        const int toTrace = forced ? counts.toTraceForced : counts.toTrace;
        estimate->setText(ShellPlanReading::estimateText(toRead, toTrace, counts.toTraceForced));
        // With nothing to read or trace the button is disabled; ticking the box enables it again
        // as soon as the project has at least one file.
        start->setEnabled(toRead + toTrace > 0);
    };
    // toggled is emitted only on a change, so the first state of line and button has to be set by
    // hand.
    update();
    QObject::connect(force, &QCheckBox::toggled, d.dialog, update);
    QObject::connect(cancel, &QPushButton::clicked, d.dialog, &QDialog::reject);
    // The click comes after this function has returned, so the slot keeps a guard in place of the
    // plain reference and tests it before use.
    const ShellGuard guard(context);
    QObject::connect(start, &QPushButton::clicked, d.dialog, [guard, dialog = d.dialog, force, projectId, files] {
        // The box is a child of the dialog, so its state is taken before accept() closes the
        // dialog.
        const bool forced = force->isChecked();
        dialog->accept();
        if (guard && guard->shown())
            ShellPlanReading::runPlanReading(*guard, projectId, files, forced);
    });
    d.open();
}

} // namespace

// The time is summed in tenths of a second and rounded up: 100 plans and 30 floor plans give 800 +
// 600 = 1400, and (1400 + 599) / 600 is 3 minutes. toTraceForced has no part in the time; it only
// decides whether the hint about later tracing appears.
QString ShellPlanReading::estimateText(int toRead, int toTrace, int toTraceForced)
{
    if (toRead + toTrace == 0)
        return QStringLiteral("Alle Pläne sind schon gelesen.");
    // 0.8 s a plan to read, 2 s a floor plan to trace, in whole minutes rounded up.
    const int minutes = (8 * toRead + 20 * toTrace + 599) / 600;
    QString text;
    if (toRead > 0)
        text += QStringLiteral("%1 Pläne zu lesen").arg(toRead);
    // The comma belongs only between two parts, so it needs both counts.
    if (toRead >= 1 && toTrace >= 1)
        text += QStringLiteral(", ");
    if (toTrace > 0)
        text += QStringLiteral("%1 Grundrisse zu umfahren").arg(toTrace);
    // With no floor plan known even to a forced run, tracing cannot be given a number and is only
    // announced. With toTrace 0 and toTraceForced 7 the hint is left out, since floor plans are
    // known but none is due.
    if (toRead >= 1 && toTrace == 0 && toTraceForced == 0)
        text += QStringLiteral(" (danach die Grundrisse umfahren)");
    text += QStringLiteral(" – etwa ");
    // minutes is at least 1 here: the smallest case past the early return, one plan to read, gives
    // (8 + 599) / 600 = 1.
    text += minutes > 1 ? QStringLiteral("%1 Minuten").arg(minutes) : QStringLiteral("eine Minute");
    return text + QStringLiteral(". Das läuft im Hintergrund, Sie können weiterarbeiten.");
}

QString ShellPlanReading::snackText(bool stopped, const PlanReadingSummary& summary, qint64 elapsedMs,
                                    const QString& contours)
{
    // Reused readings count as done: 4 read and 6 reused show as 10, and 90000 ms become 1.5
    // minutes. The last two values go in through one arg() call, which fills both in a single
    // pass, so that a percent sign in the summary text is not taken for another place marker.
    QString text = QStringLiteral("Pläne %1: %2 in %3 min – %4")
                       .arg(stopped ? QStringLiteral("angehalten") : QStringLiteral("gelesen"))
                       .arg(summary.read + summary.reused)
                       .arg(ZarnFormat::number(double(elapsedMs) / 60000.0, 1), summary.text());
    if (!contours.isEmpty())
        text += QLatin1Char('\n') + contours;
    return text;
}

void ShellPlanReading::readAllPlans(ShellContext& context)
{
    // A second press during a run only shows a message, because the state has room for a single
    // run's counters and stop flag.
    if (context.moduleState<ShellPlansState>().planReadingRunning) {
        context.showSnack(QStringLiteral("Die Pläne werden bereits gelesen."));
        return;
    }
    // Project, plans and files are taken together before the background work starts, so they fit
    // each other even if the user changes the project while counting is under way.
    const QString projectId = context.workspace().activeProjectId();
    const QList<ProjectPlan> plans = context.workspace().plans();
    const QList<PlanFileRef> files = PlanReadingRun::planReadFiles(plans, projectId);
    ZarnAsync::run(
        context.lifetime(),
        [projectId, plans, files] {
            PlanReadingRun run;
            const PlanReadingRepository::Readings readings = run.readings(projectId);
            ReadingCounts counts;
            counts.files = int(files.size());
            // A file counts as read only with a stored reading of at least currentReaderVersion.
            // With that at 3, a stored reading of version 2 is counted among the plans still to
            // read.
            for (const PlanFileRef& file : files) {
                const std::optional<PlanReading> reading = PlanReadingRepository::lookup(readings, file.path);
                if (reading && reading->readerVersion >= currentReaderVersion)
                    ++counts.read;
            }
            // Only the lengths matter here; runRoomContours builds the list again when its phase
            // begins. It is asked for twice because forcing changes which floor plans are due.
            counts.toTrace = int(run.roomContourTodo(plans, projectId, files).size());
            counts.toTraceForced = int(run.roomContourTodo(plans, projectId, files, true).size());
            return counts;
        },
        [&context, projectId, files](const ReadingCounts& counts) {
            // The shell may have been hidden while the counting ran, and then no dialog appears.
            if (context.shown())
                openDialog(context, projectId, files, counts);
        },
        [&context](std::exception_ptr error) {
            // This failure answers a button press, so it goes to the shell's failure sink, whereas
            // loadReadings only writes to the log.
            ZarnFailure::report(QStringLiteral("Pläne lesen"), error, context.failureSink());
        });
}

// Overwrites the running flag, the counters and the stop flag without looking at them, so it
// expects that no other run is under way. It returns at once; the outcome arrives through finish.
void ShellPlanReading::runPlanReading(ShellContext& context, const QString& projectId, const QList<PlanFileRef>& files,
                                      bool force, Done done)
{
    // Shared by the callbacks of both phases, so the minutes in the final message cover reading,
    // tracing and merging.
    auto watch = std::make_shared<QElapsedTimer>();
    watch->start();
    // One flag serves the whole run. State, worker and callbacks own it jointly, so it stays valid
    // whichever of them goes first, and it is atomic because the banner's button sets it while the
    // worker reads it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // The fields are reset together before the worker starts, so the first banner shows 0 of the
    // new total without a file name from an earlier run.
    context.redraw([&] {
        ShellPlansState& plans = context.moduleState<ShellPlansState>();
        plans.planReadingRunning = true;
        plans.planReadingStop = stop;
        plans.planReadingDone = 0;
        plans.planReadingTotal = int(files.size());
        plans.planReadingCurrent.clear();
        plans.planReadingPhase = QStringLiteral("Pläne lesen");
    });

    // The common end of a completed, stopped or failed run. done is called whether or not the
    // shell is shown; state and message are touched only when it is.
    const auto finish = [&context, stop, watch, done](const PlanReadingSummary& summary, const QString& contours) {
        const PlanReadingOutcome outcome{ShellPlanReading::snackText(stop->load(), summary, watch->elapsed(), contours),
                                         contours};
        if (context.shown()) {
            context.redraw([&] {
                ShellPlansState& plans = context.moduleState<ShellPlansState>();
                plans.planReadingRunning = false;
                // Forgetting the project id makes ensurePlanReadings load again. With the id left
                // in place it would take the old readings for current and return at once.
                plans.planReadingsProjectId.clear();
            });
            ShellPlanReading::ensurePlanReadings(context);
            context.showSnack(outcome.summary, 10000);
        }
        if (done)
            done(outcome);
    };

    ZarnTask::run(
        context.lifetime(),
        [&context, files, force, stop, projectId](const ZarnTask::Token& token) {
            // Called while readAll works, so it only packs copies of index and label; the file
            // reference is not kept, because the delivered part runs later.
            const auto progress = [&context, token, projectId](int index, int, const PlanFileRef& file) {
                // Runs on the UI thread only while the shell lives.
                token.deliver([&context, index, label = file.label, projectId] {
                    if (!context.shown())
                        return;
                    // The count is shown at each report, while the reload below comes at index 20,
                    // 40, 60 and so on. Index 0 would pass the modulo test too, hence the separate
                    // lower bound.
                    showProgress(context, index, label);
                    // The scale markers fill in during a long run, without a load after every file.
                    if (index >= 1 && index % 20 == 0 && context.workspace().activeProjectId() == projectId)
                        loadReadings(context, projectId);
                });
            };
            PlanReadingSummary summary;
            // This task is given no failure callback, so an exception is turned into a summary
            // here. That way the result callback still runs, and finish can end the run.
            try {
                summary = PlanReadingRun().readAll(files, force, *stop, progress, projectId);
            } catch (...) {
                ErrorLog::info(QStringLiteral("Pläne lesen abgebrochen: ") +
                               ErrorLog::describe(std::current_exception()));
                // An aborted run has no counts to offer; the one unreadable file stands for the
                // failure, so the message does not look like an empty success.
                summary = PlanReadingSummary{};
                summary.unreadable = 1;
            }
            return summary;
        },
        [&context, projectId, files, force, stop, watch, finish](const PlanReadingSummary& summary) {
            ErrorLog::tempo(QStringLiteral("Pläne lesen: %1 Pläne (%2 neu) in %3 ms – %4")
                                .arg(summary.read + summary.reused)
                                .arg(summary.read)
                                .arg(watch->elapsed())
                                .arg(summary.text()));
            // Only the stop flag and the shell's visibility skip the second phase. A reading that
            // failed with an exception still goes on to it.
            if (stop->load() || !context.shown()) {
                finish(summary, {});
                return;
            }
            // The second phase knows only its own contour text, so the reading summary travels
            // along in the callback and finish joins the two.
            ShellPlanReading::runRoomContours(
                context, projectId, files, force,
                [summary, finish](const QString& contours) { finish(summary, contours); });
        });
}

// Runs in three steps: trace in the background, let an open viewer save, then merge in the
// background. It needs planReadingStop to be set and done to be callable, as both are used
// untested.
void ShellPlanReading::runRoomContours(ShellContext& context, const QString& projectId, const QList<PlanFileRef>& files,
                                       bool force, std::function<void(const QString&)> done)
{
    // Separate from the run's watch, so the log line gives the time of this phase alone.
    auto watch = std::make_shared<QElapsedTimer>();
    watch->start();
    // Fetched anew, since reading can take minutes and the workspace may have changed meanwhile;
    // files is still the list the run began with.
    const QList<ProjectPlan> plans = context.workspace().plans();
    // The same flag that the banner's button sets, so one click works in either phase; the copied
    // pointer keeps it alive for the worker.
    const std::shared_ptr<std::atomic<bool>> stop = context.moduleState<ShellPlansState>().planReadingStop;
    // Used by both tracing and merging. The empty text makes snackText leave out the second line,
    // so the run still ends with its reading result.
    const auto failed = [done](std::exception_ptr error) {
        ErrorLog::info(QStringLiteral("Räume umfahren abgebrochen: ") + ErrorLog::describe(error));
        done({});
    };
    ZarnTask::run(
        context.lifetime(),
        [&context, plans, projectId, files, force, stop](const ZarnTask::Token& token) {
            PlanReadingRun run;
            const QList<PlanContourTodo> todo = run.roomContourTodo(plans, projectId, files, force);
            // The total is known only once the list has been built on the worker, so the change of
            // phase is delivered from there. Only its length is passed on; the list itself stays
            // with the tracing.
            token.deliver([&context, total = int(todo.size())] {
                if (!context.shown())
                    return;
                context.redraw([&] {
                    ShellPlansState& plans = context.moduleState<ShellPlansState>();
                    plans.planReadingPhase = QStringLiteral("Räume umfahren");
                    plans.planReadingDone = 0;
                    plans.planReadingTotal = total;
                    plans.planReadingCurrent.clear();
                });
            });
            return run.traceRoomContours(todo, *stop, [&context, token](int k, int, const PlanFileRef& file) {
                token.deliver([&context, k, label = file.label] {
                    if (context.shown())
                        showProgress(context, k, label);
                });
            });
        },
        [&context, plans, projectId, files, watch, done, failed](const PlanContourTrace& trace) {
            // The stop flag is not tested here: when tracing was stopped and returned a result,
            // the merge still takes place.
            const QSet<QString> nonFloorPlans = PlanReadingRun::nonFloorPlanPaths(plans, files);
            // An open viewer of the project holds its own copy of the document: its edits are
            // written before the merge, and it reads the merged document after it.
            QPointer<PlanViewerSession> viewer = context.moduleState<ShellPlansState>().embeddedSession;
            // A viewer on another project has no part in this merge and is left alone. The
            // QPointer becomes null if the viewer is destroyed during the save or the merge, which
            // is why it is tested again before the reload.
            if (viewer && viewer->params().projectId != projectId)
                viewer = nullptr;
            // Kept as a callable because it either runs at once or is handed to flushSave. Apart
            // from the context it captures by value, since this callback may have returned by
            // then.
            const auto merge = [&context, plans, projectId, nonFloorPlans, trace, watch, done, failed, viewer] {
                ZarnAsync::run(
                    context.lifetime(),
                    [plans, projectId, nonFloorPlans] {
                        return PlanReadingRun().mergeRoomContours(plans, projectId, nonFloorPlans);
                    },
                    [trace, watch, done, viewer](const PlanContourMerge& merge) {
                        if (viewer)
                            viewer->reloadState();
                        // The text needs the results of both tracing and merging, so it can be
                        // built only at this point.
                        const QString text = trace.text(merge);
                        ErrorLog::tempo(QStringLiteral("Räume umfahren: %1 ms – %2").arg(watch->elapsed()).arg(text));
                        done(text);
                    },
                    failed);
            };
            if (viewer)
                viewer->flushSave(merge);
            else
                merge();
        },
        failed);
}

// Suited to repeated calls: without a plans state, or with the active project already marked, it
// returns without starting a load.
void ShellPlanReading::ensurePlanReadings(ShellContext& context)
{
    ShellPlansState* plans = context.findModuleState<ShellPlansState>();
    const QString projectId = context.workspace().activeProjectId();
    if (!plans || plans->planReadingsProjectId == projectId)
        return;
    // Marked before the load starts, so calls that arrive while it is still running do not begin
    // another one.
    plans->planReadingsProjectId = projectId;
    loadReadings(context, projectId);
}

// Built once and then kept up to date by follow. The frame belongs to parent if one is given,
// otherwise to the caller.
QWidget* ShellPlanReading::planReadingBanner(ShellContext& context, QWidget* parent)
{
    const ShellPlansState* plans = context.findModuleState<ShellPlansState>();
    if (!plans || !plans->planReadingRunning)
        return nullptr;
    auto* banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("plans.read.banner"));
    // The dots of the object name are escaped, because a bare dot in a style sheet selector begins
    // a class name. Selecting by name also keeps the background off the child widgets.
    banner->setStyleSheet(QStringLiteral("QFrame#plans\\.read\\.banner { background: %1; border-radius: 10px; }")
                              .arg(zarn().accentSoft.toQColor().name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* icon = new QLabel(banner);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("document_scanner"), 20, zarn().accent.toQColor(),
                                      banner->devicePixelRatioF()));
    row->addWidget(icon);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* progress = new ZarnElidedLabel(banner);
    progress->setObjectName(QStringLiteral("plans.read.progress"));
    QFont font = progress->font();
    font.setWeight(QFont::DemiBold);
    progress->setFont(font);
    column->addWidget(progress);
    auto* bar = new QProgressBar(banner);
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    column->addWidget(bar);
    row->addLayout(column, 1);

    // The click holds this run's flag and not the state, so a banner left over from one run cannot
    // stop the next. The flag exists whenever a banner is built, as runPlanReading sets it
    // together with planReadingRunning.
    QPushButton* stopButton = ZarnForm::button(QStringLiteral("plans.read.stop"), QStringLiteral("Anhalten"),
                                               QStringLiteral("text"), {}, banner);
    // The run stops before its next file.
    QObject::connect(stopButton, &QPushButton::clicked, banner, [flag = plans->planReadingStop] { flag->store(true); });
    row->addWidget(stopButton);

    // Updated in place, so that "Anhalten" stays the same button while the files go by.
    const auto follow = [&context, progress, bar] {
        const ShellPlansState* now = context.findModuleState<ShellPlansState>();
        // Gives for example "Pläne lesen: 12 von 40", followed by the current file's label; the
        // label is missing at the start of a phase, when planReadingCurrent is empty.
        QString text = QStringLiteral("%1: %2 von %3")
                           .arg(now->planReadingPhase)
                           .arg(now->planReadingDone)
                           .arg(now->planReadingTotal);
        if (!now->planReadingCurrent.isEmpty())
            text += QStringLiteral(" · ") + now->planReadingCurrent;
        progress->setText(text);
        // Without a total the bar runs without a value.
        bar->setRange(0, now->planReadingTotal);
        // The range has to be set first, because QProgressBar ignores a value outside its range:
        // after a change of total from 10 to 40, a value of 25 would otherwise be dropped.
        bar->setValue(now->planReadingTotal == 0 ? 0 : now->planReadingDone);
    };
    // Fills the banner before any redraw has happened; later redraws call the same lambda.
    follow();
    context.followRedraws(banner, follow);
    return banner;
}

// A scale from the title block or a view label is shown as it was read, a single or multiple
// source becomes a question, and the rest gives no pill. A titleBlock source without a scale text
// also falls through to null.
QWidget* ShellPlanReading::planScalePill(const ShellContext& context, const PlanRevision& revision, QWidget* parent)
{
    const ShellPlansState* plans = context.findModuleState<ShellPlansState>();
    if (!plans)
        return nullptr;
    const std::optional<PlanReading> reading = PlanReadingRepository::lookup(plans->planReadings, revision.localPath);
    if (!reading)
        return nullptr;
    const PlanScaleReading& scale = reading->scaleReading;
    const bool fromTitle = scale.source == PlanScaleSource::titleBlock || scale.source == PlanScaleSource::viewLabel;
    QString text;
    QColor color;
    if (fromTitle && scale.scaleText()) {
        text = *scale.scaleText();
        color = zarn().success.toQColor();
    } else if (scale.source == PlanScaleSource::single || scale.source == PlanScaleSource::multiple) {
        text = QStringLiteral("Maßstab?");
        color = zarn().warning.toQColor();
    } else {
        return nullptr;
    }
    // The text color at 12 percent opacity serves as the ground. The sheet below needs HexArgb for
    // it, since the plain name would lose the alpha and give a solid fill.
    QColor fill = color;
    fill.setAlphaF(0.12f);
    auto* pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("plan.scale.") + revision.id);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each dot is escaped, also one inside the revision id. replace() works on the copy that
    // objectName() returns, so the widget's own name keeps its dots.
    pill->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-radius: 9px; }")
            .arg(pill->objectName().replace(QLatin1Char('.'), QStringLiteral("\\.")), fill.name(QColor::HexArgb)));
    pill->setToolTip(scale.description() + (fromTitle ? QString() : QStringLiteral(" – beim Öffnen wählen")));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(6, 1, 8, 1);
    row->setSpacing(4);
    auto* icon = new QLabel(pill);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("document_scanner"), 12, color, pill->devicePixelRatioF()));
    row->addWidget(icon);
    auto* label = new QLabel(text, pill);
    label->setObjectName(QStringLiteral("plan.scale.text"));
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; font-size: 8.5pt; font-weight: 800; }")
            .arg(color.name(QColor::HexArgb)));
    row->addWidget(label);
    return pill;
}
