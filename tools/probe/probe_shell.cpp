// The main window: the program's own start on the data folder of APPDATA, driven by steps once the
// workspace has loaded, then closed as a user closes it.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "main.h"
#include "shell/zarnova_shell.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

using ZarnJson::str;

ordered_json shell(const QStringList& arguments)
{
    const ProbeStepCall call = ProbeStepCall::parse(arguments, {});
    // Before the start wraps the file dialogs in its own layer.
    ProbeFileDialogs::install();
    std::unique_ptr<ProbeStepRunner> runner;
    std::optional<QString> error;
    zarnSetHomeObserver([&](QWidget* home) {
        const QPointer<ZarnovaShell> shell = qobject_cast<ZarnovaShell*>(home);
        if (!shell)
            return;
        // Once the loop runs, the page sits in its window.
        QTimer::singleShot(0, shell, [&, shell] {
            QPointer<QWidget> window = shell->window();
            runner = std::make_unique<ProbeStepRunner>(
                window, call.steps, [shell] { return shell && shell->state().workspaceLoaded && shell->modulePage(); },
                [&error, window](std::optional<QString> failed) {
                    error = failed;
                    if (window)
                        window->close();
                });
            runner->start();
        });
    });
    const int code = zarnAppMain({});
    zarnSetHomeObserver({});
    runner.reset();
    if (error)
        throw ZarnError(*error);
    if (code != 0)
        throw ZarnError(QStringLiteral("Das Programm endete mit dem Code %1.").arg(code));
    return {
        {"steps", call.steps.size()}, {"exitCode", code}, {"workspaceFile", str(ZarnovaShellState::workspaceFile())}};
}

} // namespace

QList<ZarnToolCommand> probeShellCommands()
{
    return {
        {QStringLiteral("shell"), QStringLiteral("shell ") + ProbeStepCall::usage(),
         QStringLiteral("das Hauptfenster über den Programmstart, Schritt für Schritt bedient"), shell},
    };
}
