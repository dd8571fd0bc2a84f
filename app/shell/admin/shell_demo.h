#pragma once

#include "core/ui/app_export.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DemoProject;
class ShellContext;

// The shell's side of the sample project: its dialogs, the workspace records and the log.
class ZARN_APP_EXPORT ShellDemo {
public:
    // Asks, then creates, selects or rebuilds the sample; `done` runs on the UI thread when the
    // action has ended, also after a failure or a cancel.
    static void createDemoProject(ShellContext& context, std::function<void()> done = {});
    // The action as the administration room's service.
    static std::shared_ptr<DemoProject> service();
    // The seeder's log lines with a bullet each; returns at once, the dialog is not awaited.
    static void showDemoLog(ShellContext& context, const QStringList& lines,
                            const QString& title = QStringLiteral("Musterprojekt angelegt"));
};
