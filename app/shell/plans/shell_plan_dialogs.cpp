/*
 * Building blocks for the plan dialogs: the frame, its button pair, reading a combo box and ending
 * with a save. A dialog starts with planDialog, adds its buttons after the fields, and ends in
 * saveThenTell or finish, so the caller's callback runs either way.
 */
#include "shell/plans/shell_plan_dialogs_internal.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/shell_context.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace ShellPlanDialogs {

void finish(const Done& done)
{
    if (done)
        done();
}

void saveThenTell(ShellContext& context, const QString& message, const Done& done)
{
    const ShellGuard guard(context);
    // A failed save is told by the workspace; the success only after the save.
    context.workspace().saveChecked([guard, message, done](bool stored) {
        // The shell may be gone or hidden by the time the save ends, so both are checked first.
        if (stored && guard && guard->shown() && !message.isEmpty())
            guard->showSnack(message);
        // Runs after a failed save too.
        finish(done);
    });
}

ZarnDialogFrame planDialog(ShellContext& context, const QString& prefix, const QString& title, const QString& icon,
                           int width)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(context.dialogParent(), prefix + QStringLiteral(".dialog"),
                                                        icon, zarn().accent.toQColor(), title, width);
    frame.error->setObjectName(prefix + QStringLiteral(".error"));
    return frame;
}

QPushButton* addCancelAndMain(const ZarnDialogFrame& d, const QString& prefix, const QString& text, const QString& name,
                              const QString& icon)
{
    QObject::connect(
        d.addButton(QStringLiteral("Abbrechen"), prefix + QStringLiteral(".cancel"), QStringLiteral("text")),
        &QPushButton::clicked, d.dialog, &QDialog::reject);
    QPushButton* main = d.addButton(text, name, QStringLiteral("filled"), icon);
    main->setDefault(true);
    return main;
}

ProjectStructure structureOf(ShellContext& context, const QString& projectId)
{
    // The empty structure is stored before the read, so structureFor finds an entry for this
    // project.
    ZarnWorkspace& workspace = context.workspace();
    if (!workspace.findStructure(projectId))
        workspace.setStructure(ProjectStructure(projectId));
    return workspace.structureFor(projectId);
}

std::optional<QString> chosenId(const QComboBox* combo)
{
    // Without this check an empty selection would come back as an empty id instead of none.
    if (combo->currentIndex() < 0)
        return std::nullopt;
    return combo->currentData().toString();
}

} // namespace ShellPlanDialogs
