// The report screens, each in a window of its own with a snack bar named as the shell's, driven
// by the shared step runner.
#include "probe_steps.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/theme/theme_controller.h"
#include "core/ui/root_app.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "reports/report_messages.h"
#include "reports/report_project.h"
#include "reports/reports_hub_page.h"
#include "reports/weekly_reports_page.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

using ZarnJson::str;

const QStringList reportScreens = {QStringLiteral("hub"), QStringLiteral("weekly")};

ordered_json reports(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments[0] != QLatin1String("show") || !reportScreens.contains(arguments[1]))
        throw ZarnError(QStringLiteral("Aufruf: reports show <hub|weekly> --project <id> [--size <B>x<H>] "
                                       "[--theme light|dark] <Schritte>."));
    const QString screen = arguments[1];
    // A --size before the first step sizes the window; a later one is a step.
    QStringList words = arguments.mid(2);
    const QStringList optionNames{QStringLiteral("project"), QStringLiteral("theme")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1600, 1000));
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames);
    const std::optional<QString> projectId = call.option(QStringLiteral("project"));
    if (!projectId || projectId->trimmed().isEmpty())
        throw ZarnError(QStringLiteral("--project <id> fehlt."));
    const bool dark = call.darkTheme();
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnWorkspace::workspaceFile());
    const ReportProject project = ReportProject::of(probeProject(workspace, projectId->trimmed()));

    ZarnDatabase& database = ZarnDatabase::instance();
    if (!ErrorLog::current())
        ErrorLog::initWindow(database.dataDirectory());
    ProbeFileDialogs::install();
    QPointer<QWidget> page;
    probeRunOnWindow(
        [&] {
            auto* host = new QWidget;
            host->setObjectName(QStringLiteral("reports.window"));
            auto* column = new QVBoxLayout(host);
            column->setContentsMargins(0, 0, 0, 0);
            auto* snack = new ZarnSnackBar(host);
            snack->setObjectName(QStringLiteral("shell.snack"));
            const ReportMessages messages = ReportMessages::onSnackBar(snack);
            if (screen == QLatin1String("hub"))
                page = new ReportsHubPage(project, messages);
            else
                page = new WeeklyReportsPage(project, messages);
            column->addWidget(page);
            return host;
        },
        size, dark, call.steps,
        [&page, settled = ProbeThemeSettled()] {
            if (!page)
                return false;
            if (auto* weekly = qobject_cast<WeeklyReportsPage*>(page.data()); weekly && weekly->loading())
                return false;
            return settled();
        });
    return {{"screen", str(screen)},
            {"project", str(project.id)},
            {"number", str(project.number)},
            {"steps", call.steps.size()},
            {"reportsFolder", str(database.dataDirectory() + QStringLiteral("/Berichte"))}};
}

} // namespace

QList<ZarnToolCommand> probeReportScreenCommands()
{
    return {
        {QStringLiteral("reports"),
         QStringLiteral("reports show <hub|weekly> --project <id> [--size <B>x<H>] [--theme light|dark] ") +
             ProbeStepCall::usage(),
         QStringLiteral("ein Berichtsbildschirm in einem eigenen Fenster, Schritt für Schritt bedient"), reports},
    };
}
