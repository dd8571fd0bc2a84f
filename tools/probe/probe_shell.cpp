// The main window: the program's own start on the data folder of APPDATA, driven by steps once the
// workspace has loaded, then closed as a user closes it.
#include "probe_clock.h"
#include "probe_steps.h"
#include "zarn_tool.h"

#include "bim/bim_page.h"
#include "bim/ifc_3d_page.h"
#include "core/format/zarn_json.h"
#include "core/platform/detached_process.h"
#include "core/platform/file_opener.h"
#include "core/platform/window_launch.h"
#include "core/theme/theme_controller.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_error.h"
#include "mail/mail_list.h"
#include "mail/mail_page.h"
#include "main.h"
#include "shell/services/plan_viewer_program.h"
#include "shell/shell_documents.h"
#include "shell/zarnova_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <memory>

namespace {

// The program named by --viewer-program as the detached plan viewer.
class NamedViewerProgram : public PlanViewerProgram {
public:
    explicit NamedViewerProgram(QString program) : m_program(std::move(program)) {}
    QString program() const override { return m_program; }

private:
    QString m_program;
};

using ZarnJson::str;

ordered_json jsonOfObject(const QJsonObject& object)
{
    return ordered_json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

// "--dump ifc3d.page": the shown 3D page's model, selection and viewer state; from then on every
// command the page sends to its viewer as {"sent": …}.
std::optional<std::function<void()>> dumpIfc3dPage(const QPointer<QWidget>& window)
{
    for (Ifc3dPage* page : window->findChildren<Ifc3dPage*>())
        if (page->isVisible())
            return [page = QPointer<Ifc3dPage>(page)] {
                if (!page)
                    return;
                Ifc3dPageState* state = &page->state();
                ordered_json selection = ordered_json::array();
                for (const QString& guid : state->selection())
                    selection.push_back(str(guid));
                ZarnTool::printJsonLine(
                    {{"dump", "ifc3d.page"},
                     {"modelId", str(state->args().modelId)},
                     {"modelName", str(state->args().modelName)},
                     {"selectGuid", str(state->args().selectGuid)},
                     {"meshKey", state->meshKey() ? ordered_json(str(*state->meshKey())) : ordered_json()},
                     {"ready", state->ready()},
                     {"selection", selection},
                     {"quantities", jsonOfObject(state->quantitiesSummary())},
                     {"error", str(state->errorText())}});
                if (!state->property("zarnProbeLog").toBool()) {
                    state->setProperty("zarnProbeLog", true);
                    QObject::connect(state, &Ifc3dPageState::sending, state, [](const QJsonObject& message) {
                        ZarnTool::printJsonLine({{"sent", jsonOfObject(message)}});
                    });
                    QObject::connect(state, &Ifc3dPageState::received, state, [](const QJsonObject& event) {
                        QJsonObject shown = event;
                        shown.remove(QStringLiteral("png"));
                        ZarnTool::printJsonLine({{"event", jsonOfObject(shown)}});
                    });
                }
            };
    return std::nullopt;
}

// "--dump mail.list": the lines of each painted row of the mail list.
std::optional<std::function<void()>> dumpMailList(const QPointer<QWidget>& window)
{
    // Also while the empty text stands in its place.
    for (MailListView* list : window->findChildren<MailListView*>())
        if (list->window()->isVisible())
            return [list = QPointer<MailListView>(list)] {
                if (!list)
                    return;
                ordered_json rows = ordered_json::array();
                for (const MailListRow& row : list->mailModel()->rows())
                    rows.push_back({{"id", str(row.id)},
                                    {"first", str(row.lines.first)},
                                    {"date", str(row.lines.date)},
                                    {"second", str(row.lines.second)},
                                    {"third", str(row.lines.third)},
                                    {"sent", row.sent},
                                    {"attachments", row.attachments},
                                    {"linked", row.linked}});
                ZarnTool::printJsonLine({{"dump", "mail.list"}, {"rows", rows}});
            };
    return std::nullopt;
}

// "--dump bim.page": the models page's state rather than its widgets.
std::optional<std::function<void()>> roomStep(const QPointer<QWidget>& window, const ProbeStep& step)
{
    if (step.name == QLatin1String("dump") && step.value == QLatin1String("ifc3d.page") && window)
        return dumpIfc3dPage(window);
    if (step.name == QLatin1String("dump") && step.value == QLatin1String("mail.list") && window)
        return dumpMailList(window);
    if (step.name != QLatin1String("dump") || step.value != QLatin1String("bim.page") || !window)
        return std::nullopt;
    for (BimPage* page : window->findChildren<BimPage*>())
        if (page->isVisible())
            return [page = QPointer<BimPage>(page)] {
                if (!page)
                    return;
                const ordered_json described = page->state().describe();
                ordered_json line = ordered_json::object();
                line["dump"] = "bim.page";
                for (auto it = described.begin(); it != described.end(); ++it)
                    line[it.key()] = it.value();
                ZarnTool::printJsonLine(line);
            };
    return std::nullopt;
}

ordered_json shell(const QStringList& arguments)
{
    // A --size before the first step sizes the window before the steps run; a later one is a step.
    QStringList words = arguments;
    QStringList sizeOption;
    while (words.size() >= 2 && words.first() == QLatin1String("--size")) {
        sizeOption = words.mid(0, 2);
        words = words.mid(2);
    }
    const ProbeStepCall call = ProbeStepCall::parse(words, {QStringLiteral("theme"), QStringLiteral("viewer-program"),
                                                            QStringLiteral("now"), QStringLiteral("cloud")});
    // The whole run at that moment (the greeting, "today").
    const auto clock = fixedClock(call.option(QStringLiteral("now")));
    const std::optional<QSize> size =
        sizeOption.isEmpty() ? std::nullopt : std::optional(ProbeStepCall::parseSize(sizeOption.last()));
    const std::optional<QString> theme = call.option(QStringLiteral("theme"));
    if (theme && theme != QLatin1String("light") && theme != QLatin1String("dark"))
        throw ZarnError(QStringLiteral("--theme erwartet „light“ oder „dark“, nicht „%1“.").arg(*theme));
    // The plan viewer's own window is the program's, not the probe's: by default the program beside it.
    const QString besideProbe = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zarnova_app"));
    std::optional<QString> viewerProgram = call.option(QStringLiteral("viewer-program"));
    if (!viewerProgram && QFileInfo(besideProbe).isExecutable())
        viewerProgram = besideProbe;
    // Before the start wraps the file dialogs in its own layer.
    ProbeFileDialogs::install();
    // A file handed to the desktop is printed, no program starts.
    const FileOpener::Override opener([](const QString& path, QString*) {
        ZarnTool::printJsonLine({{"opened", str(path)}});
        return true;
    });
    std::unique_ptr<ProbeStepRunner> runner;
    std::optional<QString> error;
    // The plan viewer process the run started last, with its program.
    std::optional<std::pair<qint64, QString>> planViewer;
    zarnSetHomeObserver([&](QWidget* home) {
        const QPointer<ZarnovaShell> shell = qobject_cast<ZarnovaShell*>(home);
        if (!shell)
            return;
        // Once the loop runs, the page sits in its window.
        QTimer::singleShot(0, shell, [&, shell] {
            QPointer<QWidget> window = shell->window();
            if (size) {
                // A size of its own: out of the maximised state the start chose for a small screen.
                window->showNormal();
                window->resize(*size);
            }
            if (theme)
                shell->themeController.setStyle(theme == QLatin1String("dark") ? ZarnThemeStyle::dark
                                                                               : ZarnThemeStyle::light);
            if (viewerProgram)
                shell->state().services().provide<PlanViewerProgram>(
                    std::make_shared<NamedViewerProgram>(*viewerProgram));
            runner = std::make_unique<ProbeStepRunner>(
                window, call.steps,
                [shell, settled = ProbeThemeSettled()] {
                    return shell && shell->state().workspaceLoaded && shell->modulePage() && settled();
                },
                [&error, &planViewer, window, shell](std::optional<QString> failed) {
                    error = failed;
                    if (shell && shell->state().planViewerPid)
                        planViewer = {*shell->state().planViewerPid, ShellDocuments::planViewerProgram(shell->state())};
                    if (window)
                        window->close();
                });
            runner->setRoomSteps([window](const ProbeStep& step) { return roomStep(window, step); });
            runner->start();
        });
    });
    const int code = zarnAppMain({});
    zarnSetHomeObserver({});
    runner.reset();
    // A plan viewer window outlives the main window; the probe ends the one it started.
    ordered_json viewerJson = nullptr;
    if (planViewer) {
        const auto& [pid, program] = *planViewer;
        viewerJson = {{"pid", pid}, {"program", str(program)}, {"running", DetachedProcess::running(pid)}};
        // Ended only while it still runs the program as a plan viewer: that it was, is then known.
        viewerJson["ended"] = DetachedProcess::end(pid, program, QString::fromLatin1(WindowLaunch::planViewerFlag));
    }
    if (error)
        throw ZarnError(*error);
    if (code != 0)
        throw ZarnError(QStringLiteral("Das Programm endete mit dem Code %1.").arg(code));
    return {{"steps", call.steps.size()},
            {"exitCode", code},
            {"workspaceFile", str(ZarnovaShellState::workspaceFile())},
            {"planViewer", viewerJson}};
}

} // namespace

QList<ZarnToolCommand> probeShellCommands()
{
    return {
        {QStringLiteral("shell"),
         QStringLiteral("shell [--size <B>x<H>] [--theme light|dark] [--viewer-program <Programm>] [--now <Zeit>] ") +
             ProbeStepCall::usage(),
         QStringLiteral("das Hauptfenster über den Programmstart, Schritt für Schritt bedient (--dump mail.list: die "
                        "Zeilen der Mailliste); "
                        "jede Datei, die es dem Desktop gibt, erscheint als {\"opened\": …}, "
                        "ohne dass ein Programm startet"),
         shell},
    };
}
