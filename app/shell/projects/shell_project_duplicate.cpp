/*
 * Copies a project inside the workspace in one redraw, saves, then stores the copy's profile and
 * only after that shows the message.
 */
#include "core/data/zarn_async.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/projects/project_lifecycle.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_context.h"

#include <optional>

// Asks nothing, so the dialog parent goes unused.
void ShellProjects::duplicateProject(ShellContext& context, const QString& projectId, QWidget*)
{
    if (!context.workspace().findProject(projectId))
        return;
    const qint64 stamp = ZarnIdFactory::uniqueMicros();
    const QString now = ZarnClock::nowLocal().toIso8601();
    std::optional<ProjectLifecycle::Duplicate> copy;
    // The test of `copy` below relies on this block having run by the time redraw returns. An
    // empty result switches nothing and saves nothing.
    context.redraw([&] {
        copy = ProjectLifecycle::duplicate(context.workspace(), projectId, stamp, now);
        if (copy)
            projectSwitched(context);
    });
    if (!copy)
        return;

    // The save and the profile step report back later, when the shell may have closed, so they go
    // through the guard and never touch `context`.
    const ShellGuard guard(context);
    // The profile goes into the project's database row, which the workspace save writes first.
    context.workspace().save([guard, newId = copy->projectId, profile = copy->profile, message = copy->message] {
        ZarnAsync::run(
            guard ? guard->lifetime() : nullptr, [newId, profile] { ProjectLifecycle::storeProfile(newId, profile); },
            [guard, message] {
                if (guard && guard->shown())
                    guard->showSnack(message);
            },
            [](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Projekt duplizieren"), error); });
    });
}
