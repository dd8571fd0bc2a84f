/*
 * Creates, opens and resets the training project. Opening an absent project asks first and then
 * starts the creation; resetting purges the project and starts the same creation from the purge's
 * callback. The creation is a chain of callbacks: backup, entry in the sharing setting, file
 * copies, the parts into the workspace, save, seeding, report. One shared Creation travels through
 * the chain, and a failure, a vanished shell or the last step ends it, each through finish().
 * Workers do the slow steps, while the workspace and the dialog are touched only in the callbacks
 * between them.
 */
#include "shell/admin/shell_training.h"

#include "core/cloud/cloud_service.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/training/not_auto_shared.h"
#include "core/training/training_project_seeder.h"
#include "core/training/training_workspace.h"
#include "core/ui/zarn_progress_dialog.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/admin/shell_demo.h"
#include "shell/services/issue_counts.h"
#include "shell/services/project_removal.h"
#include "shell/services/training_project.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Answers from the project list CloudService holds at the moment of the call. The answer is not
// kept: a caller that has run a dialog in between asks again.
bool trainingShared()
{
    const QString id = TrainingProjectSeeder::projectId();
    for (const CloudProject& project : CloudService::instance().projects())
        if (project.id == id)
            return true;
    return false;
}

// What the steps of one creation share; the dialog is closed exactly once.
struct Creation {
    // Tested before each use after a worker step, because the shell can close while a worker runs.
    ShellGuard state;
    // Turns null by itself when the dialog is destroyed from elsewhere, for instance together with
    // its parent.
    QPointer<ZarnProgressDialog> dialog;
    bool dialogOpen = false;
    std::function<void()> done;
    // Handed from one worker step to the next; never used by two threads at once.
    std::shared_ptr<TrainingProjectSeeder> seeder;

    // A second call finds dialogOpen false and leaves the dialog alone, so the paths that end a
    // creation need not know whether it was closed before.
    void closeDialog()
    {
        if (dialogOpen && dialog) {
            dialog->hide();
            dialog->deleteLater();
        }
        dialogOpen = false;
    }
    void setStatus(const QString& text)
    {
        if (dialog)
            dialog->setStatus(text);
    }
    // The common end of every failed step. The log entry is written even when the shell is gone,
    // the message only when it is still shown. `done` runs here as well, so a caller waiting for
    // the end is not left hanging.
    void fail(const QString& error)
    {
        closeDialog();
        ErrorLog::info(QStringLiteral("Schulungsprojekt nicht vollständig angelegt: ") + error);
        if (state && state->shown())
            state->showSnack(QStringLiteral("Schulungsprojekt konnte nicht vollständig angelegt werden: ") + error,
                             12000);
        finish();
    }
    // Gives up the seeder, then runs `done` and empties it, so that a later call runs nothing and
    // whatever the callback captured is released.
    void finish()
    {
        seeder.reset();
        if (done)
            done();
        done = {};
    }
    // The shell is gone: the remaining steps are left out.
    bool abandoned()
    {
        // True means that the attempt has already been ended here, `done` included: the caller
        // just returns and calls neither fail() nor finish().
        if (state && state->shown())
            return false;
        closeDialog();
        finish();
        return true;
    }
};

// The parts into the workspace lists, the training project active.
void addParts(ShellContext& state, const TrainingProjectParts& parts)
{
    const QString id = ZarnJson::readString(parts.project, "id");
    // The modules are told last, when the workspace already holds the new project. The dashboard,
    // for one, drops its weather details on projectSwitched.
    state.redraw([&] {
        state.workspace().edit(WorkspaceChanges::of(WorkspaceChange::all, id),
                               [&](ShellWorkspace& w) { TrainingWorkspace::addParts(w, parts); });
        state.goToModule(0);
        state.notifyModules(ShellEvent::projectSwitched);
    });
}

} // namespace

QStringList ShellTraining::notAutoSharedIds(const QString& value)
{
    return NotAutoShared::ids(value);
}

QString ShellTraining::notAutoSharedValue(const QStringList& ids)
{
    return NotAutoShared::value(ids);
}

// An empty result tells keepTrainingProjectLocal that nothing has to be written.
std::optional<QString> ShellTraining::withProjectId(const QString& value, const QString& id)
{
    return NotAutoShared::withProjectId(value, id);
}

// Three cases end in `done`: the setting is absent, the id is already in it, or the id was added
// and written. A value that is no JSON array also ends there after a log entry, so an unreadable
// setting does not stop the creation of the project.
void ShellTraining::keepTrainingProjectLocal(std::function<void()> done, std::function<void(std::exception_ptr)> failed)
{
    ZarnAsync::run(
        QCoreApplication::instance(),
        [] {
            WorkspaceRepository repository(ZarnDatabase::instance());
            // Read outside the try block: a database that cannot be read is a failure of the whole
            // step and must reach `failed`, not the log entry below.
            const std::optional<QString> value = repository.stored(notAutoSharedSetting);
            // An absent setting stays absent, because another step is responsible for creating it.
            if (!value)
                return;
            try {
                if (const std::optional<QString> updated = withProjectId(*value, TrainingProjectSeeder::projectId()))
                    repository.write(notAutoSharedSetting, *updated);
            } catch (const ZarnError& error) {
                ErrorLog::info(QStringLiteral("Einstellung ") + notAutoSharedSetting.name +
                               QStringLiteral(" unlesbar, Schulungsprojekt nicht eingetragen: ") + error.message());
            }
        },
        std::move(done), std::move(failed));
}

// The steps are defined in reverse order, since each lambda captures the one that follows it: read
// from the last call upwards. The order at run time is backup, keepTrainingProjectLocal, prepare,
// seed.
void ShellTraining::createTrainingProject(ShellContext& state, std::function<void()> done)
{
    // Each callback holds a copy of this pointer, which keeps the shared state alive after this
    // function has returned.
    auto creation = std::make_shared<Creation>();
    creation->state = ShellGuard(state);
    creation->done = std::move(done);
    creation->dialog = new ZarnProgressDialog(state.dialogParent(), QStringLiteral("training.progress"));
    creation->dialogOpen = true;
    creation->dialog->show();
    creation->setStatus(QStringLiteral("Schulungsprojekt wird angelegt …"));
    // A failure here comes before any worker has started, so `done` runs before this function
    // returns.
    try {
        creation->seeder = TrainingProjectSeeder::create();
    } catch (const std::exception&) {
        creation->fail(ErrorLog::describe(std::current_exception()));
        return;
    }

    // Every step runs off the UI thread and hands its copies to the next one. The steps report to
    // the application, not to the shell, so that a shell closed meanwhile still ends the attempt.
    QObject* context = QCoreApplication::instance();
    const auto failed = [creation](std::exception_ptr error) { creation->fail(ErrorLog::describe(error)); };
    const auto seed = [creation, context, failed](const TrainingProjectParts& parts) {
        creation->setStatus(QStringLiteral("Modell, LVs, Vergabe und Termine werden eingelesen …"));
        // The worker gets its own reference to the seeder, so finish() can drop the one in
        // Creation without taking it from a running step.
        ZarnAsync::run(
            context, [seeder = creation->seeder, parts] { return seeder->seed(parts); },
            [creation](const QStringList& report) {
                if (creation->abandoned())
                    return;
                // The last step, run directly or after the counts were refreshed. It tests the
                // shell again, because the shell can close during that refresh; finish() runs
                // either way.
                auto shown = [creation, report] {
                    creation->closeDialog();
                    if (creation->state && creation->state->shown())
                        ShellDemo::showDemoLog(*creation->state, report, QStringLiteral("Schulungsprojekt angelegt"));
                    creation->finish();
                };
                // The issue counts are refreshed before the report appears, since the seeding has
                // just changed the project's records.
                if (IssueCounts* counts = creation->state->services().find<IssueCounts>())
                    counts->refresh(*creation->state, false, shown);
                else
                    shown();
            },
            failed);
    };
    const auto prepare = [creation, context, failed, seed] {
        creation->setStatus(QStringLiteral("Pläne, Modell und LV-Dateien werden kopiert …"));
        ZarnTask::run(
            context, [seeder = creation->seeder] { return seeder->prepareWorkspace(); },
            [creation, seed, failed](const TrainingProjectParts& parts) {
                if (creation->abandoned())
                    return;
                // This runs in the result callback and not in the worker, so the exception is
                // passed on by hand to reach the same end as a worker's failure.
                try {
                    addParts(*creation->state, parts);
                } catch (const std::exception&) {
                    failed(std::current_exception());
                    return;
                }
                // Seeding starts only from the callback of the save, after the workspace with the
                // new project has been handed to storage.
                creation->state->workspace().save([creation, seed, parts] {
                    if (!creation->abandoned())
                        seed(parts);
                });
            },
            failed);
    };
    // The backup comes before the first change, and a failed backup ends the attempt. The id
    // enters the sharing setting before addParts puts the project into the workspace, so with that
    // setting present the project is listed as local from its first moment.
    ZarnAsync::run(
        context,
        [] { WorkspaceRepository(ZarnDatabase::instance()).backupDatabase(QStringLiteral("before_training_project")); },
        [prepare, failed] { keepTrainingProjectLocal(prepare, failed); }, failed);
}

// Two dialogs, chosen by whether the project is in the workspace: create or cancel when it is
// absent; open, reset or cancel when it exists.
void ShellTraining::openTrainingProject(ShellContext& state)
{
    const QString id = TrainingProjectSeeder::projectId();
    if (!state.workspace().findProject(id)) {
        QMessageBox box(state.dialogParent());
        box.setWindowTitle(QStringLiteral("Schulungsprojekt anlegen?"));
        box.setText(QStringLiteral("Schulungsprojekt anlegen?"));
        box.setInformativeText(
            QStringLiteral("Legt „") + TrainingProjectSeeder::projectName() +
            QStringLiteral("“ an: IFC-Modell V03 mit Bauteilen und Räumen, 11 Pläne, 15 Leistungsverzeichnisse nach "
                           "ÖNORM A 2063 mit Mengen aus dem Modell, Angebote erfundener Schulungsbieter, Vergabe, "
                           "Nachträge, Rechnungen, Bauzeitenplan, Bautagebuch, Mängel und ein Protokoll.\n\n"
                           "Die Termine werden so verschoben, dass heute mitten in der Ausführung liegt. Das Projekt "
                           "bleibt auf diesem Gerät und wird nicht automatisch in die Cloud geteilt. Deine anderen "
                           "Projekte bleiben unverändert, vorher wird die Datenbank gesichert."));
        box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        QPushButton* create = box.addButton(QStringLiteral("Anlegen"), QMessageBox::AcceptRole);
        create->setObjectName(QStringLiteral("training.create"));
        create->setDefault(true);
        box.exec();
        // The dialog ran its own event loop, so the shell may have closed behind it; then nothing
        // is created.
        if (box.clickedButton() == create && state.shown())
            createTrainingProject(state);
        return;
    }

    QString text = QStringLiteral(
        "Öffnen zeigt es mit deinen bisherigen Übungen. Zurücksetzen löscht nur das Schulungsprojekt (vorher wird "
        "gesichert) und legt es neu an, mit heutigem Stichtag. Andere Projekte bleiben unberührt.");
    if (trainingShared())
        text += QStringLiteral("\n\nDas Schulungsprojekt ist geteilt. Zurücksetzen löscht es auch in der Cloud und "
                               "damit für alle Beteiligten.");
    QMessageBox box(state.dialogParent());
    box.setWindowTitle(QStringLiteral("Schulungsprojekt gibt es bereits"));
    box.setText(QStringLiteral("Schulungsprojekt gibt es bereits"));
    box.setInformativeText(text);
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* reset = box.addButton(QStringLiteral("Zurücksetzen"), QMessageBox::DestructiveRole);
    reset->setObjectName(QStringLiteral("training.reset"));
    QPushButton* open = box.addButton(QStringLiteral("Öffnen"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("training.open"));
    open->setDefault(true);
    box.exec();
    if (!state.shown())
        return;
    if (box.clickedButton() == open) {
        state.redraw([&] {
            // Looked up again, as the project may have been removed while the dialog was open. In
            // that case the active project stays and only the module changes.
            if (state.workspace().findProject(id))
                state.workspace().setActiveProject(id);
            state.goToModule(0);
        });
        state.workspace().save();
        return;
    }
    if (box.clickedButton() != reset)
        return;
    // The dialog ran its own event loop: the list may have changed meanwhile.
    const ProjectInfo* current = state.workspace().findProject(id);
    if (!current)
        return;
    // A copy, because the purge removes the record this pointer leads to.
    const ProjectInfo project = *current;
    // Asked again after the dialog; a project that is not shared gives the purge an empty list of
    // cloud ids.
    const QStringList cloudIds = trainingShared() ? QStringList{id} : QStringList{};
    const ShellGuard guard(state);
    // A purge that did not run (another one was running, or it failed) leaves the project: then
    // nothing is created.
    ProjectRemoval* removal = state.services().find<ProjectRemoval>();
    if (!removal)
        return;
    // The callback captures the guard and the id, not the reference to the shell, since it may run
    // after the shell has closed. The project's absence from the workspace is the sign that the
    // purge went through.
    removal->purge(state, {project}, cloudIds, [guard, id] {
        if (!guard || !guard->shown())
            return;
        if (!guard->workspace().findProject(id))
            createTrainingProject(*guard);
    });
}

namespace {

// Lets other rooms reach openTrainingProject through the TrainingProject interface, without
// depending on this class. It holds no state, so service() can make a new one at each call.
class TrainingProjectAction : public TrainingProject {
public:
    void open(ShellContext& context) override { ShellTraining::openTrainingProject(context); }
};

} // namespace

std::shared_ptr<TrainingProject> ShellTraining::service()
{
    return std::make_shared<TrainingProjectAction>();
}
