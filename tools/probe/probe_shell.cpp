// The main window: the program's own start on the data folder of APPDATA, driven by steps once the
// workspace has loaded, then closed as a user closes it.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "main.h"
#include "shell/zarnova_shell.h"

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <memory>

namespace {

using ZarnJson::str;

ordered_json shell(const QStringList& arguments)
{
    // A --size before the first step sizes the window before the steps run; a later one is a step.
    QStringList words = arguments;
    QStringList sizeOption;
    while (words.size() >= 2 && words.first() == QLatin1String("--size")) {
        sizeOption = words.mid(0, 2);
        words = words.mid(2);
    }
    const ProbeStepCall call = ProbeStepCall::parse(words, {});
    const std::optional<QSize> size =
        sizeOption.isEmpty() ? std::nullopt : std::optional(ProbeStepCall::parseSize(sizeOption.last()));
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
            if (size)
                window->resize(*size);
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
        {QStringLiteral("shell"), QStringLiteral("shell [--size <B>x<H>] ") + ProbeStepCall::usage(),
         QStringLiteral("das Hauptfenster über den Programmstart, Schritt für Schritt bedient"), shell},
    };
}
