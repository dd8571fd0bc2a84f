// The plan manager's "Pläne lesen" without a window: the shell's run over the plans of a project
// of the stored workspace, waited for here.
#include "modules.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/plans/plan_reading_run.h"
#include "core/util/zarn_error.h"
#include "probe_workspace.h"
#include "shell/plans/shell_plan_reading.h"
#include "shell/zarnova_shell.h"

#include <QEventLoop>
#include <algorithm>

namespace {

using ZarnJson::str;

// Starts the shell's plan reading on a state filled from the stored workspace and waits for its
// end. This function does not store the workspace again.
ordered_json readPlans(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("project")}, {QStringLiteral("force")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    probeProject(workspace, projectId);

    // The run works on a shell state and not on the bare workspace, so one is built here and
    // filled for the project first. planReadFiles then picks the files from that state's plans.
    ZarnovaShellState state{ShellModules::standard()};
    fillProbeState(state, workspace, projectId);
    const QList<PlanFileRef> files = PlanReadingRun::planReadFiles(state.plans, projectId);

    QEventLoop loop;
    PlanReadingOutcome outcome;
    ShellPlanReading::runPlanReading(state, projectId, files, args.flag(QStringLiteral("force")),
                                     [&](const PlanReadingOutcome& o) {
                                         outcome = o;
                                         loop.quit();
                                     });
    // Waits for the quit() in the callback. The run has to report from the event loop, after the
    // call above has returned, because a quit() given before exec() does not count.
    loop.exec();
    // files is the number of files handed to the run; what became of them is told by the two
    // texts.
    return {{"project", str(projectId)},
            {"files", files.size()},
            {"summary", str(outcome.summary)},
            {"contours", str(outcome.contours)}};
}

} // namespace

QList<ZarnToolCommand> probePlanReadingCommands()
{
    return {
        {QStringLiteral("read-plans"), QStringLiteral("read-plans --project <id> [--force]"),
         QStringLiteral("liest alle Pläne eines Projekts des gespeicherten Arbeitsbereichs wie „Pläne lesen“ und "
                        "umfährt die Räume der Grundrisse; summary und contours sind die Texte der Meldung am Ende"),
         readPlans},
    };
}
