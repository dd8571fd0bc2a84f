#include "shell/plans/shell_plan_dialogs_internal.h"

#include "core/domain/workspace_records.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "shell/zarnova_shell.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace ShellPlanDialogs {

void finish(const Done& done)
{
    if (done)
        done();
}

void saveThenTell(ZarnovaShellState& state, const QString& message, const Done& done)
{
    const QPointer<ZarnovaShellState> guard(&state);
    state.saveWorkspace([guard, message, done] {
        if (guard && guard->shown() && !message.isEmpty())
            guard->showSnack(message);
        finish(done);
    });
}

ZarnDialogFrame planDialog(ZarnovaShellState& state, const QString& prefix, const QString& title, const QString& icon,
                           int width)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(state.shellWidget(), prefix + QStringLiteral(".dialog"), icon,
                                                        zarn().accent.toQColor(), title, width);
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

void addCurrentRevision(ProjectPlan& plan, const PlanRevision& revision)
{
    for (PlanRevision& older : plan.revisions) {
        older.isCurrent = false;
        if (older.status == QLatin1String("Aktuell"))
            older.status = QStringLiteral("Archiv");
    }
    plan.revisions.prepend(revision);
}

std::optional<QString> chosenId(const QComboBox* combo)
{
    if (combo->currentIndex() < 0)
        return std::nullopt;
    return combo->currentData().toString();
}

} // namespace ShellPlanDialogs
