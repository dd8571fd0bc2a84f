/*
 * Runs the sample project action from the first question to the closing log. createDemoProject
 * looks up whether the sample exists, shows the matching dialog, then hands the choice to
 * DemoProjectRun together with host callbacks that reach the shell through a ShellGuard. The guard
 * is tested again after asynchronous steps and after the modal dialog, because the window may have
 * gone meanwhile. The paths through the action end in one shared callback that fires at most once.
 * The service wraps the same action for callers that only know DemoProject.
 */
#include "shell/admin/shell_demo.h"

#include "core/demo/demo_project_run.h"
#include "core/diagnostics/error_log.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/services/demo_project.h"
#include "shell/services/issue_counts.h"
#include "shell/shell_context.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace {

// Width of the text column in pixels; the dialogs are made 48 wider, so 508.
constexpr int textWidth = 460;

ZarnDialogFrame demoFrame(ShellContext& state, const QString& name, const QString& title)
{
    return ZarnDialogFrame::make(state.dialogParent(), name, QStringLiteral("school"), zarn().accent.toQColor(), title,
                                 textWidth + 48);
}

QLabel* demoText(const ZarnDialogFrame& frame, const QString& text, const QString& name)
{
    QLabel* label = frame.addText(text, name);
    label->setFixedWidth(textWidth);
    return label;
}

// Null: the dialog was closed without an answer.
std::optional<DemoProjectChoice> askCreate(ShellContext& state)
{
    const ZarnDialogFrame frame =
        demoFrame(state, QStringLiteral("demo.create"), QStringLiteral("Musterprojekt anlegen?"));
    demoText(frame,
             QStringLiteral("Legt „ZARNOVA Musterprojekt – Schulhaus“ an: Grundriss 1:100 mit 5 Räumen, Raumbuch, "
                            "Messungen an LV-Positionen, zwei LVs mit Angeboten, Vergabe, Verträgen und Rechnung, "
                            "Firmen, Bauzeitenplan mit Umfang, Mängel, Markup und Bautagebuch.\n\n"
                            "Deine anderen Projekte bleiben unverändert. Vorher wird die Datenbank gesichert."),
             QStringLiteral("demo.create.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("demo.create.cancel"), QStringLiteral("text"));
    QPushButton* create =
        frame.addButton(QStringLiteral("Anlegen"), QStringLiteral("demo.create.ok"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    QObject::connect(create, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    if (frame.exec() != QDialog::Accepted)
        return std::nullopt;
    return DemoProjectChoice::create;
}

// Offers rebuild or select for a sample that is already there; nullopt means cancelled or closed.
std::optional<DemoProjectChoice> askExisting(ShellContext& state)
{
    const ZarnDialogFrame frame =
        demoFrame(state, QStringLiteral("demo.existing"), QStringLiteral("Musterprojekt gibt es bereits"));
    demoText(frame,
             QStringLiteral("Auswählen öffnet es unverändert. Neu aufbauen löscht nur die Daten des Musterprojekts "
                            "(Plan-Daten, AVA, Termine, Mängel, Bautagebuch) und legt sie neu an. Andere Projekte "
                            "bleiben unberührt."),
             QStringLiteral("demo.existing.text"));
    // Accepted alone can't tell the two positive buttons apart, so each stores its choice here
    // before it accepts. The value is shared because the handlers keep their own copy of the
    // pointer. It starts empty, so an accept by another route would still read as no answer.
    auto answer = std::make_shared<std::optional<DemoProjectChoice>>();
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("demo.existing.cancel"), QStringLiteral("text"));
    QPushButton* rebuild = frame.addButton(QStringLiteral("Neu aufbauen"), QStringLiteral("demo.existing.rebuild"),
                                           QStringLiteral("outlined"));
    QPushButton* select =
        frame.addButton(QStringLiteral("Auswählen"), QStringLiteral("demo.existing.select"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(rebuild, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = DemoProjectChoice::rebuild;
        dialog->accept();
    });
    QObject::connect(select, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = DemoProjectChoice::select;
        dialog->accept();
    });
    if (frame.exec() != QDialog::Accepted)
        return std::nullopt;
    return *answer;
}

// Adapts the static action to the DemoProject interface. It passes no end callback, so callers of
// create() are not told when the action is over.
class AdminDemoProject : public DemoProject {
public:
    void create(ShellContext& context) override { ShellDemo::createDemoProject(context); }
};

} // namespace

void ShellDemo::createDemoProject(ShellContext& state, std::function<void()> done)
{
    const ShellGuard guard(state);
    // Holds the end callback for the several paths below. The exchange empties it before the call,
    // so a second end, even one made from inside the callback, finds nothing to run; an empty
    // `done` is skipped the same way.
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    const auto end = [finish] {
        if (const auto once = std::exchange(*finish, {}))
            once();
    };
    // The application object is the receiver, not the window, so the run is not tied to the
    // window's life and can still end the action after it closes.
    QObject* context = QCoreApplication::instance();
    DemoProjectRun::exists(
        context,
        [guard, context, end](bool present) {
            if (!guard || !guard->shown())
                return end();
            const std::optional<DemoProjectChoice> choice = present ? askExisting(*guard) : askCreate(*guard);
            // The dialog ran its own event loop, so the window may have closed while it was open;
            // the guard is tested again before it is used.
            if (!choice || !guard || !guard->shown())
                return end();
            const QString lead = *choice == DemoProjectChoice::create
                                     ? QStringLiteral("Musterprojekt konnte nicht vollständig angelegt werden: ")
                                     : QStringLiteral("Musterprojekt konnte nicht neu aufgebaut werden: ");
            DemoProjectHost host;
            host.shown = [guard] { return guard && guard->shown(); };
            // A change is dropped once the window is gone, unlike the save and count steps, which
            // call back in either case.
            host.redraw = [guard](const std::function<void()>& change) {
                if (guard)
                    guard->redraw(change);
            };
            // Without the window nothing is saved, but the callback must still run, or the step
            // waiting for it would never go on.
            host.save = [guard](std::function<void()> saved) {
                if (guard)
                    guard->workspace().save(saved);
                else
                    saved();
            };
            host.refreshCounts = [guard](std::function<void()> refreshed) {
                // The counts service is optional: a null from find() skips the refresh and goes
                // on.
                if (IssueCounts* counts = guard ? guard->services().find<IssueCounts>() : nullptr)
                    counts->refresh(*guard, false, std::move(refreshed));
                else
                    refreshed();
            };
            const bool showLog = *choice != DemoProjectChoice::select;
            DemoProjectRun::run(
                context, guard->workspace(), *choice, host,
                [guard, end, showLog](const DemoProjectOutcome& outcome) {
                    // The log opens without blocking, so `end` runs while it is still on screen.
                    if (showLog && outcome.finished && guard && guard->shown())
                        showDemoLog(*guard, outcome.log);
                    end();
                },
                [guard, end, lead](std::exception_ptr error) {
                    const QString text = ErrorLog::describe(error);
                    ErrorLog::info(lead + text);
                    if (guard && guard->shown())
                        guard->showSnack(lead + text, 12000);
                    end();
                });
        },
        [end](std::exception_ptr error) {
            ErrorLog::reportUncaught(error);
            end();
        });
}

void ShellDemo::showDemoLog(ShellContext& state, const QStringList& lines, const QString& title)
{
    // Brings the shell up to date before the dialog covers it.
    state.redraw();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(state.dialogParent(), QStringLiteral("demo.log"), QStringLiteral("task_alt"),
                              zarn().accent.toQColor(), title, textWidth + 48);
    frame.content->setSpacing(4);
    // Each line gets its own label, named by index: the first is "demo.log.line0".
    for (qsizetype i = 0; i < lines.size(); ++i)
        demoText(frame, QStringLiteral("• ") + lines[i], QStringLiteral("demo.log.line%1").arg(i));
    QPushButton* ok = frame.addButton(QStringLiteral("OK"), QStringLiteral("demo.log.ok"), QStringLiteral("filled"));
    QObject::connect(ok, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.open();
}

std::shared_ptr<DemoProject> ShellDemo::service()
{
    return std::make_shared<AdminDemoProject>();
}
