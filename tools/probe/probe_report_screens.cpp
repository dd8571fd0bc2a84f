// The report screens, each in a window of its own with a snack bar named as the shell's, driven
// by the shared step runner.
#include "probe_site_records.h"
#include "probe_steps.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/site_records/daily_report_repository.h"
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
#include "reports/daily_reports_page.h"
#include "reports/daily_reports_view.h"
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

const QStringList reportScreens = {QStringLiteral("hub"), QStringLiteral("weekly"), QStringLiteral("daily")};

// The project's daily reports as stored after the run, newest day first, with their card lines.
ordered_json probeDailyReports(const QString& projectId)
{
    ordered_json list = ordered_json::array();
    for (const DailyReport& report : DailyReportRepository().listForProject(projectId)) {
        const DailyCardRow card = DailyCardRow::of(report);
        ordered_json shown = probeDailyReportJson(report);
        shown["weatherLine"] = str(card.weather);
        shown["meta"] = str(card.meta);
        list.push_back(std::move(shown));
    }
    return list;
}

ordered_json reports(const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments[0] != QLatin1String("show") || !reportScreens.contains(arguments[1]))
        throw ZarnError(QStringLiteral("Aufruf: reports show <hub|weekly|daily> --project <id> [--size <B>x<H>] "
                                       "[--theme light|dark] <Schritte>."));
    const QString screen = arguments[1];
    // A --size before the first step sizes the window; a later one is a step.
    QStringList words = arguments.mid(2);
    QSize size(1600, 1000);
    QStringList options;
    while (words.size() >= 2 &&
           (words.first() == QLatin1String("--size") || words.first() == QLatin1String("--project") ||
            words.first() == QLatin1String("--theme"))) {
        if (words.first() == QLatin1String("--size"))
            size = ProbeStepCall::parseSize(words.at(1));
        else
            options << words.mid(0, 2);
        words = words.mid(2);
    }
    const ProbeStepCall call =
        ProbeStepCall::parse(options + words, {QStringLiteral("project"), QStringLiteral("theme")});
    const std::optional<QString> projectId = call.option(QStringLiteral("project"));
    if (!projectId || projectId->trimmed().isEmpty())
        throw ZarnError(QStringLiteral("--project <id> fehlt."));
    const QString theme = call.option(QStringLiteral("theme")).value_or(QStringLiteral("light"));
    if (theme != QLatin1String("light") && theme != QLatin1String("dark"))
        throw ZarnError(QStringLiteral("--theme erwartet „light“ oder „dark“, nicht „%1“.").arg(theme));
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnWorkspace::workspaceFile());
    const ReportProject project = ReportProject::of(probeProject(workspace, projectId->trimmed()));

    ZarnDatabase& database = ZarnDatabase::instance();
    if (!ErrorLog::current())
        ErrorLog::initWindow(database.dataDirectory());
    ProbeFileDialogs::install();
    ZarnovaApp root;
    ZarnovaApp::installLocale();

    QPointer<QWidget> page;
    std::unique_ptr<ZarnovaMainWindow> window(root.createWindow([&](ZarnThemeController& controller) {
        // After the stored appearance has been read, which would otherwise win.
        QTimer::singleShot(0, &controller, [&controller, dark = theme == QLatin1String("dark")] {
            controller.setStyle(dark ? ZarnThemeStyle::dark : ZarnThemeStyle::light);
        });
        auto* host = new QWidget;
        host->setObjectName(QStringLiteral("reports.window"));
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(0, 0, 0, 0);
        auto* snack = new ZarnSnackBar(host);
        snack->setObjectName(QStringLiteral("shell.snack"));
        const ReportMessages messages = ReportMessages::onSnackBar(snack);
        if (screen == QLatin1String("hub"))
            page = new ReportsHubPage(project, messages);
        else if (screen == QLatin1String("daily"))
            page = new DailyReportsPage(project, messages);
        else
            page = new WeeklyReportsPage(project, messages);
        column->addWidget(page);
        return host;
    }));
    window->resize(size);
    window->show();

    QEventLoop loop;
    std::optional<QString> error;
    const auto ready = [page, settled = ProbeThemeSettled()] {
        if (!page)
            return false;
        if (auto* weekly = qobject_cast<WeeklyReportsPage*>(page.data()); weekly && weekly->loading())
            return false;
        if (auto* daily = qobject_cast<DailyReportsPage*>(page.data()); daily && daily->loading())
            return false;
        return settled();
    };
    ProbeStepRunner runner(window.get(), call.steps, ready, [&](std::optional<QString> failed) {
        error = failed;
        loop.quit();
    });
    QTimer::singleShot(0, &runner, [&runner] { runner.start(); });
    loop.exec();
    window.reset();
    ZarnTask::waitForIdle();
    ZarnAsync::waitForIdle();
    if (error)
        throw ZarnError(*error);
    ordered_json out = {{"screen", str(screen)},
                        {"project", str(project.id)},
                        {"number", str(project.number)},
                        {"steps", call.steps.size()},
                        {"reportsFolder", str(database.dataDirectory() + QStringLiteral("/Berichte"))}};
    if (screen == QLatin1String("daily"))
        out["reports"] = probeDailyReports(project.id);
    return out;
}

} // namespace

QList<ZarnToolCommand> probeReportScreenCommands()
{
    return {
        {QStringLiteral("reports"),
         QStringLiteral("reports show <hub|weekly|daily> --project <id> [--size <B>x<H>] [--theme light|dark] ") +
             ProbeStepCall::usage(),
         QStringLiteral("ein Berichtsbildschirm in einem eigenen Fenster, Schritt für Schritt bedient"), reports},
    };
}
