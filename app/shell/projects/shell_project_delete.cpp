/*
 * Asks before deleting one or all projects and then runs the purge, first in the cloud, then on
 * this device. Both dialogs end in purgeProjects, which creates one PurgeRun that the callbacks of
 * all steps share. deleteInCloud works through the cloud ids one at a time and hands over to
 * purgeHere after the last; that deletes the stored data, takes the projects out of the workspace
 * and saves it. Success, failure and a closed shell all end in PurgeRun::finish, which clears
 * purgeRunning, so a new step must reach it on every path or later purges are refused.
 */
#include "shell/projects/shell_project_delete.h"

#include "core/cloud/cloud_service.h"
#include "core/data/zarn_async.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_progress_dialog.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int messageMilliseconds = 8000;

// What the steps of one purge share; the dialog is closed exactly once.
struct PurgeRun {
    // The steps run in callbacks that can come after the context is gone, so each use tests the
    // guard first.
    ShellGuard guard;
    // Becomes null when the dialog is destroyed with its parent, so progress and closeDialog test
    // it before use.
    QPointer<ZarnProgressDialog> dialog;
    bool dialogOpen = false;
    ProjectLifecycle::PurgePlan plan;
    int cloudFiles = 0;
    std::function<void()> done;

    void progress(const QString& text) const
    {
        if (dialog)
            dialog->setStatus(text);
    }

    // May be called repeatedly: the first call clears dialogOpen and later ones do nothing. The
    // success and failure paths rely on this, since they close the dialog before their message and
    // finish closes it again.
    void closeDialog()
    {
        if (dialogOpen && dialog) {
            dialog->hide();
            dialog->deleteLater();
        }
        dialogOpen = false;
    }
    void tell(const QString& text) const
    {
        if (guard && guard->shown())
            guard->showSnack(text, messageMilliseconds);
    }
    // Reached only while cloud deletions are still under way. purgeHere starts after the last of
    // them has succeeded, so the local data has not been touched yet, as the message says.
    void cloudFailed(const CloudException& error)
    {
        closeDialog();
        ErrorLog::info(QStringLiteral("Projekte in der Cloud nicht gelöscht: ") + error.message());
        tell(QStringLiteral("Nicht gelöscht: ") + error.message() +
             QStringLiteral(" Auf diesem Gerät wurde nichts verändert."));
        finish();
    }
    void fail(const QString& error)
    {
        closeDialog();
        ZarnFailure::report(QStringLiteral("Projekte löschen"), error);
        tell(ZarnFailure::text(QStringLiteral("Löschen"), ZarnFailure::clause(error)) +
             QStringLiteral(". Die Daten sind unverändert, die Sicherung liegt unter Administration › Sicherung."));
        finish();
    }
    // The last step of every outcome. purgeRunning is cleared before the redraw and before `done`,
    // so both already see the purge as ended and `done` may start another one.
    void finish()
    {
        closeDialog();
        if (ShellContext* context = guard.get()) {
            if (auto* projects = context->findModuleState<ShellProjectsState>())
                projects->purgeRunning = false;
            if (context->shown())
                context->redraw();
        }
        if (done)
            done();
        // Dropping the callback frees what it captured and keeps a second finish from running it
        // again.
        done = {};
    }
};

// The workspace without the purged projects; never without a project.
void removeFromWorkspace(ShellContext& context, const QStringList& ids)
{
    context.redraw([&] {
        ProjectLifecycle::removeFromWorkspace(context.workspace(), ids, context.userName());
        // An open viewer may show a plan of a removed project: the rooms hear of it as of a switch.
        context.notifyModules(ShellEvent::projectSwitched);
    });
}

// In the cloud's order, each once.
QStringList sharedIds()
{
    QStringList ids;
    for (const CloudProject& project : CloudService::instance().projects())
        if (!ids.contains(project.id))
            ids.append(project.id);
    return ids;
}

void makeDanger(QPushButton* button)
{
    // The colours are taken from the current theme when the button is built: %1 is the danger
    // colour, %2 the muted one for the disabled state.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; "
                       "padding: 6px 14px; } QPushButton:disabled { background: %2; }")
            .arg(css(zarn().danger), css(zarn().textMuted)));
}

QPixmap warningIcon(const QWidget* dialog)
{
    // The pixmap is made for the dialog's pixel ratio, so it stays sharp on scaled screens.
    return ZarnIcons::pixmap(QStringLiteral("warning"), 32, zarn().danger.toQColor(), dialog->devicePixelRatioF());
}

} // namespace

// Builds the question with its counts and returns at once; the purge starts from the confirm
// button's click. Without a parent the box belongs to the context's dialog parent.
void ShellProjectDelete::deleteProject(ShellContext& context, const ProjectInfo& project, QWidget* parent)
{
    const int plans = int(context.workspace().plansOf(project.id).size());
    int buildings = 0;
    // Adds up the buildings of every structure with this project id: two structures with 2 and 3
    // buildings show as 5.
    for (const ProjectStructure& structure : context.workspace().structures())
        if (structure.projectId == project.id)
            buildings += int(structure.buildings.size());
    // Looked up once and used for both the warning text and the purge, so the cloud copy is
    // deleted exactly when the question said so.
    const bool inCloud = sharedIds().contains(project.id);

    QString text = QStringLiteral("Das Projekt ") + project.number + QStringLiteral(" „") + project.name +
                   QStringLiteral("“ wird dauerhaft gelöscht – mit allen Plänen, Mängeln, LV, Rechnungen, Terminen "
                                  "und Dokumenten.\n\nBetroffen: ") +
                   QString::number(buildings) + QStringLiteral(" Gebäude/Objekte, ") + QString::number(plans) +
                   QStringLiteral(" Pläne.");
    if (inCloud)
        text += QStringLiteral("\nDas Projekt wird auch in der Cloud und damit für alle Beteiligten gelöscht.");
    text += QStringLiteral("\n\nVorher wird eine Sicherung angelegt.");

    auto* box = new QMessageBox(parent ? parent : context.dialogParent());
    box->setObjectName(QStringLiteral("project.delete.dialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Projekt löschen?"));
    box->setText(QStringLiteral("Projekt löschen?"));
    box->setInformativeText(text);
    box->setIconPixmap(warningIcon(box));
    box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("project.delete.cancel"));
    QPushButton* confirm = box->addButton(QStringLiteral("Projekt löschen"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("project.delete.confirm"));
    makeDanger(confirm);
    const ShellGuard guard(context);
    // The project is captured by value because the caller's reference need not live until the
    // click. The context is held through a guard, and a click after the shell has gone does
    // nothing.
    QObject::connect(confirm, &QPushButton::clicked, box, [guard, project, inCloud] {
        if (!guard || !guard->shown())
            return;
        purgeProjects(*guard, {project}, inCloud ? QStringList{project.id} : QStringList{});
    });
    box->open();
}

// Blanks around the word and its case do not matter: " löschen " passes, while "loeschen" or an
// empty field does not.
bool ShellProjectDelete::deleteAllConfirmed(const QString& typed)
{
    return typed.trimmed().toUpper() == QStringLiteral("LÖSCHEN");
}

void ShellProjectDelete::deleteAllProjects(ShellContext& context, QWidget* parent)
{
    const CloudService& cloud = CloudService::instance();
    // Only a configured cloud without a sign-in stops here. Without a configured cloud the
    // deletion goes on.
    if (cloud.isConfigured() && !cloud.signedIn()) {
        // Signed out, the shared projects cannot be deleted there and would come back.
        if (context.shown())
            context.showSnack(
                QStringLiteral("Bitte zuerst in der Cloud anmelden (Administration › Konto & Team). Sonst "
                               "kommen geteilte Projekte beim nächsten Abgleich zurück."),
                messageMilliseconds);
        return;
    }
    const QStringList cloudIds = sharedIds();
    // A set, because a shared project can be both in the cloud and in the workspace. Cloud ids a
    // and b with local ids b and c give 3 projects, not 4.
    QSet<QString> allIds(cloudIds.begin(), cloudIds.end());
    for (const ProjectInfo& project : context.workspace().projects())
        allIds.insert(project.id);

    auto* dialog = new QDialog(parent ? parent : context.dialogParent());
    dialog->setObjectName(QStringLiteral("project.deleteAll.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Alle Projekte löschen?"));
    dialog->setFixedWidth(480);
    auto* layout = new QVBoxLayout(dialog);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(warningIcon(dialog));
    head->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Alle Projekte löschen?"), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    head->addWidget(title, 1);
    layout->addLayout(head);

    QString text = QString::number(allIds.size()) +
                   QStringLiteral(" Projekte werden dauerhaft gelöscht – mit allen Plänen, Mängeln, LV, Rechnungen, "
                                  "Terminen, Dokumenten und Modellen");
    text += cloudIds.isEmpty() ? QStringLiteral(".")
                               : QStringLiteral(", auch in der Cloud (") + QString::number(cloudIds.size()) +
                                     QStringLiteral(") und damit für alle Beteiligten.");
    auto* body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("project.deleteAll.message"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto* kept = new QLabel(QStringLiteral("Es bleiben: Firma und Firmenprofil, Adressbuch und Gewerke, "
                                           "LV-Bibliotheken, Vorlagen, Einstellungen und das Konto. Vorher wird eine "
                                           "Sicherung angelegt. Danach gibt es ein leeres Projekt zum Starten."),
                            dialog);
    kept->setWordWrap(true);
    layout->addWidget(kept);
    auto* prompt = new QLabel(QStringLiteral("Zum Bestätigen LÖSCHEN eintippen:"), dialog);
    prompt->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(prompt);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("project.deleteAll.text"));
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("project.deleteAll.cancel"));
    QPushButton* confirm = buttons->addButton(QStringLiteral("Alle Projekte löschen"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("project.deleteAll.confirm"));
    // The field starts empty and textChanged fires only on a change, so the button has to begin
    // disabled.
    confirm->setEnabled(false);
    makeDanger(confirm);
    layout->addWidget(buttons);
    QObject::connect(field, &QLineEdit::textChanged, confirm,
                     [confirm](const QString& typed) { confirm->setEnabled(deleteAllConfirmed(typed)); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    const ShellGuard guard(context);
    // Tests the typed word again, so the purge depends on the text itself and not only on the
    // button's state. The cloud ids are the ones the dialog counted, while the local projects are
    // read from the workspace at this moment.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, guard, cloudIds] {
        if (!deleteAllConfirmed(field->text()))
            return;
        dialog->accept();
        if (guard && guard->shown())
            purgeProjects(*guard, guard->workspace().projects(), cloudIds, {.all = true});
    });
    dialog->open();
    field->setFocus();
}

namespace {

// The local half of the purge: backup and stored data in the background task, then cover images,
// workspace and save in its completion. Without a context it only finishes the run.
void purgeHere(const std::shared_ptr<PurgeRun>& run)
{
    ShellContext* context = run->guard.get();
    if (!context) {
        run->finish();
        return;
    }
    run->progress(QStringLiteral("Sicherung und Löschen auf diesem Gerät …"));
    const QStringList ids = run->plan.ids;
    const QString reason = run->plan.backupReason();
    // What stays now, after the cloud: its files and plan readings outlive the purge.
    auto kept = std::make_shared<const ProjectLifecycle::PurgeKept>(
        ProjectLifecycle::keptBeside(context->workspace(), run->plan.ids));
    // The task gets its own copies of the ids and the reason and a shared constant `kept`, not the
    // run, which holds the dialog and the guard. The completion needs `kept` again for the cover
    // images, hence the shared pointer.
    ZarnAsync::run(
        context->lifetime(), [ids, reason, kept] { return ProjectLifecycle::purgeStored(ids, reason, *kept); },
        [run, kept](const ProjectPurgeResult& result) {
            // Comes before the shell check, so the cover images are removed even when the window
            // has closed meanwhile.
            ProjectLifecycle::removeCoverImages(run->plan.projects, *kept);
            ShellContext* shell = run->guard.get();
            if (!shell || !shell->shown()) {
                run->finish();
                return;
            }
            removeFromWorkspace(*shell, run->plan.ids);
            // The report, the log line and finish wait for the save's callback, so purgeRunning
            // stays set until then. The dialog closes first so that it does not cover the message.
            shell->workspace().save([run, result] {
                run->closeDialog();
                run->tell(ProjectLifecycle::purgeReport(run->plan, result, run->cloudFiles));
                ErrorLog::info(ProjectLifecycle::purgeLogLine(run->plan, result));
                run->finish();
            });
        },
        [run](std::exception_ptr error) { run->fail(ErrorLog::describe(error)); });
}

// One cloud deletion after the other: nothing here may go before the cloud copies are gone, or
// they come back with the next sync.
void deleteInCloud(const std::shared_ptr<PurgeRun>& run, qsizetype index)
{
    // `index` is the number of projects already deleted. With two ids, index 0 shows "1 von 2",
    // index 1 shows "2 von 2", and index 2 equals the size and goes on to purgeHere. An empty list
    // goes there at once.
    const QStringList& cloudIds = run->plan.cloudIds;
    if (index == cloudIds.size()) {
        purgeHere(run);
        return;
    }
    run->progress(QStringLiteral("Cloud: Projekt ") + QString::number(index + 1) + QStringLiteral(" von ") +
                  QString::number(cloudIds.size()) + QStringLiteral(" wird gelöscht …"));
    // Errors can arrive in two ways: through the failure callback or thrown by the call itself. A
    // CloudException ends in cloudFailed either way; other standard exceptions are reported
    // through fail.
    try {
        CloudService::instance().deleteProject(
            cloudIds[index],
            [run, index](int files) {
                // Sums the counts of all deletions for the final report: 3 files and then 5 give
                // 8. The next deletion starts only from this success callback, so a failure leaves
                // the remaining cloud projects alone.
                run->cloudFiles += files;
                deleteInCloud(run, index + 1);
            },
            [run](const CloudException& error) { run->cloudFailed(error); });
    } catch (const CloudException& error) {
        run->cloudFailed(error);
    } catch (const std::exception&) {
        run->fail(ErrorLog::describe(std::current_exception()));
    }
}

} // namespace

// Returns once the first step has been started; the outcome arrives through messages and `done`.
// One purge runs at a time per module state: a call during a running one deletes nothing and runs
// its `done` immediately.
void ShellProjectDelete::purgeProjects(ShellContext& context, const QList<ProjectInfo>& projects,
                                       const QStringList& cloudIds, PurgeFlags flags, std::function<void()> done)
{
    auto* state = context.findModuleState<ShellProjectsState>();
    if (state && state->purgeRunning) {
        if (done)
            done();
        return;
    }
    // Set before the first step and cleared only in PurgeRun::finish. A context without the state
    // still purges, but has no such lock.
    if (state)
        state->purgeRunning = true;
    // The callbacks of the steps hold the run through the shared pointer, so it lives until the
    // last of them is released.
    auto run = std::make_shared<PurgeRun>();
    run->guard = ShellGuard(context);
    run->plan = ProjectLifecycle::planPurge(projects, cloudIds, flags);
    run->done = std::move(done);
    run->dialog = new ZarnProgressDialog(context.dialogParent(), QStringLiteral("project.purge.progress"));
    run->dialogOpen = true;
    run->dialog->show();
    run->progress(flags.remote ? QStringLiteral("In der Cloud gelöschte Projekte werden entfernt …")
                               : QStringLiteral("Wird vorbereitet …"));
    deleteInCloud(run, 0);
}
