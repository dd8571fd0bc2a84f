/*
 * Deletes projects for good, one at a time or all together, after asking the user in a dialog.
 * Both dialogs lead to purgeProjects(), which lets one purge run at a time, shows its progress and
 * stops with a message when it is given cloud ids. Otherwise a worker purges the database rows and
 * removes the plan viewer files; the result callback then deletes cover images, takes the projects
 * out of the workspace and saves it. One shared Purge object links these steps, and a started
 * purge has to end in its finish(), which releases the state's purgeRunning flag.
 */
#include "shell/shell_project_delete.h"

#include "core/cloud/cloud_service.h"
#include "core/data/workspace/project_purge.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/plan/planviewer_storage.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "shell/shell_models.h"
#include "shell/shell_plans.h"
#include "shell/shell_progress_dialog.h"
#include "shell/zarnova_shell.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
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

// Handed to the database purge and to the removal of the viewer files alike; purgeProjects() picks
// one of the two by its `all` flag.
const QString oneReason = QStringLiteral("vor_projekt_loeschen");
const QString allReason = QStringLiteral("vor_alle_projekte_loeschen");
constexpr int messageMilliseconds = 8000;

// What the steps of one purge share; the dialog is closed exactly once.
struct Purge {
    // Both pointers are guarded, because the shell or the dialog can be gone by the time a
    // callback arrives; the later steps test them before use.
    QPointer<ZarnovaShellState> state;
    QPointer<ShellProgressDialog> dialog;
    bool dialogOpen = false;
    // Full records, since the image paths are still needed after the worker is done. `ids` can be
    // longer than this list when cloud ids without a local project were added.
    QList<ProjectInfo> projects;
    QStringList ids; // the purge set in list order
    std::function<void()> done;

    // The flag turns a repeated call into a no-op, so finish() may call this again after a step
    // that has already closed the dialog.
    void closeDialog()
    {
        if (dialogOpen && dialog) {
            dialog->hide();
            dialog->deleteLater();
        }
        dialogOpen = false;
    }
    // Stays silent once the shell is no longer shown, as there is no window left for the message.
    void tell(const QString& text) const
    {
        if (state && state->shown())
            state->showSnack(text, messageMilliseconds);
    }
    // Ends a purge whose worker threw: the dialog goes first, then the error is reported and
    // shown, and finish() lets a later purge start.
    void fail(const QString& error)
    {
        closeDialog();
        ZarnFailure::report(QStringLiteral("Projekte löschen"), error);
        tell(ZarnFailure::text(QStringLiteral("Löschen"), ZarnFailure::clause(error)) +
             QStringLiteral(". Die Daten sind unverändert, die Sicherung liegt unter Administration › Sicherung."));
        finish();
    }
    // Common end of success, refusal and failure. The flag is cleared before `done` runs, so a
    // callback that starts the next purge is not turned away.
    void finish()
    {
        closeDialog();
        if (state) {
            state->purgeRunning = false;
            if (state->shown())
                state->redraw();
        }
        if (done)
            done();
        // Dropping the callback frees what it captured and keeps a second finish() from running it
        // again.
        done = {};
    }
};

// Copies the items whose project id is not in `ids`, in their old order. `projectOf` reads the id,
// so one filter serves records and JSON objects: with ids {b}, items of the projects a, b, a leave
// the two of a.
template <typename T, typename ProjectOf>
QList<T> without(const QList<T>& list, const QSet<QString>& ids, ProjectOf projectOf)
{
    QList<T> kept;
    for (const T& item : list)
        if (!ids.contains(projectOf(item)))
            kept.append(item);
    return kept;
}

// The workspace without the purged projects; never without a project.
void removeFromWorkspace(ZarnovaShellState& state, const QSet<QString>& ids)
{
    const auto jsonProject = [](const ordered_json& json) { return ZarnJson::readString(json, "projectId"); };
    // The lists and the active id change inside one redraw, so its signal goes out only when they
    // fit together again.
    state.redraw([&] {
        state.projects = without(state.projects, ids, [](const ProjectInfo& p) { return p.id; });
        state.plans = without(state.plans, ids, [](const ProjectPlan& p) { return p.projectId; });
        state.projectStructures =
            without(state.projectStructures, ids, [](const ProjectStructure& s) { return s.projectId; });
        state.documents = without(state.documents, ids, jsonProject);
        state.documentFolders = without(state.documentFolders, ids, jsonProject);
        // Has to come before the active id is checked: it guarantees that first() below finds an
        // element.
        if (state.projects.isEmpty())
            state.projects = {ShellProjectDelete::starterProject(state.userName())};
        // If the active project was purged, the first remaining one takes over. With projects a,
        // b, c, active b and ids {b}, the list becomes a, c and a is active.
        const bool activeKept = std::any_of(state.projects.begin(), state.projects.end(),
                                            [&](const ProjectInfo& p) { return p.id == state.activeProjectId; });
        if (!activeKept)
            state.activeProjectId = state.projects.first().id;
        // The viewer could still hold a plan of a purged project, so it is closed without checking
        // which plan it shows.
        ShellPlans::closeViewer(state);
    });
}

// Only the shell's own copies are removed; a path that points elsewhere is left alone.
void removeCoverImages(const QList<ProjectInfo>& projects)
{
    // An empty path or a missing file is skipped. A failed removal is only logged, because the
    // database rows are already gone and the remaining steps must still run.
    for (const ProjectInfo& project : projects) {
        const QString image = project.imagePath;
        if (image.isEmpty() || !QFileInfo::exists(image))
            continue;
        if (!ShellModels::isInside(image, ZarnovaShellState::projectImagesDirectory())) {
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + image +
                           QStringLiteral(" liegt nicht im Ordner der Projektbilder"));
            continue;
        }
        QFile file(image);
        if (!file.remove())
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + file.errorString());
    }
}

// One id and 12 changed rows give "Projekt gelöscht (12 Einträge).", three ids give "3 Projekte
// gelöscht (12 Einträge).". The backup is mentioned only when the result carries a path.
QString report(const QStringList& ids, const ProjectPurgeResult& result)
{
    QString text =
        ids.size() == 1 ? QStringLiteral("Projekt") : QString::number(ids.size()) + QStringLiteral(" Projekte");
    text += QStringLiteral(" gelöscht (") + QString::number(result.rowsChanged) + QStringLiteral(" Einträge).");
    if (result.backupPath)
        text += QStringLiteral(" Sicherung: ") + *result.backupPath;
    return text;
}

// Both dialogs call this before they ask, so what they pass on later is the cloud's project list
// as it was when the dialog was opened.
QSet<QString> sharedIds()
{
    QSet<QString> ids;
    for (const CloudProject& project : CloudService::instance().projects())
        ids.insert(project.id);
    return ids;
}

// The colours are written into the style sheet at the time of the call, so the button does not
// follow a later theme change. The :disabled rule makes the locked button of the delete-all dialog
// look different from the unlocked one.
void makeDanger(QPushButton* button)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; "
                       "padding: 6px 14px; } QPushButton:disabled { background: %2; }")
            .arg(css(zarn().danger), css(zarn().textMuted)));
}

// The dialog is needed for its device pixel ratio, so that the icon suits the scaling of the
// screen.
QPixmap warningIcon(const QWidget* dialog)
{
    return ZarnIcons::pixmap(QStringLiteral("warning"), 32, zarn().danger.toQColor(), dialog->devicePixelRatioF());
}

} // namespace

// Counts the project's plans and buildings for the question and opens the box without blocking.
// The method returns before the user has answered; the purge starts in the click handler of the
// confirm button.
void ShellProjectDelete::deleteProject(ZarnovaShellState& state, const ProjectInfo& project, QWidget* parent)
{
    int plans = 0;
    for (const ProjectPlan& plan : state.plans)
        plans += plan.projectId == project.id ? 1 : 0;
    int buildings = 0;
    // Adds up over all structures of the project: two structures with 2 and 3 buildings are shown
    // as 5.
    for (const ProjectStructure& structure : state.projectStructures)
        if (structure.projectId == project.id)
            buildings += int(structure.buildings.size());
    const bool inCloud = sharedIds().contains(project.id);

    QString text = QStringLiteral("Das Projekt ") + project.number + QStringLiteral(" „") + project.name +
                   QStringLiteral("“ wird dauerhaft gelöscht – mit allen Plänen, Mängeln, LV, Rechnungen, Terminen "
                                  "und Dokumenten.\n\nBetroffen: ") +
                   QString::number(buildings) + QStringLiteral(" Gebäude/Objekte, ") + QString::number(plans) +
                   QStringLiteral(" Pläne.");
    if (inCloud)
        text += QStringLiteral("\nDas Projekt wird auch in der Cloud und damit für alle Beteiligten gelöscht.");
    text += QStringLiteral("\n\nVorher wird eine Sicherung angelegt.");

    // On the heap because open() returns at once; WA_DeleteOnClose frees the box when it closes.
    auto* box = new QMessageBox(parent ? parent : state.shellWidget());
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
    // The state may be gone or hidden when the button is clicked, hence the guard. The project is
    // captured by value, since the caller's reference need not last that long.
    QPointer<ZarnovaShellState> guard(&state);
    QObject::connect(confirm, &QPushButton::clicked, box, [guard, project, inCloud] {
        if (!guard || !guard->shown())
            return;
        // An empty set tells purgeProjects() that the project is local only; an id in it leads to
        // the cloud branch.
        QSet<QString> cloudIds;
        if (inCloud)
            cloudIds.insert(project.id);
        purgeProjects(*guard, {project}, cloudIds);
    });
    box->open();
}

// Only blanks at the ends are dropped before the text is upper-cased: " löschen " passes, "lö
// schen" and "loeschen" do not.
bool ShellProjectDelete::deleteAllConfirmed(const QString& typed)
{
    return typed.trimmed().toUpper() == QStringLiteral("LÖSCHEN");
}

// Builds a dialog whose confirm button stays locked until deleteAllConfirmed() accepts the typed
// word. It returns while the dialog is open; the purge starts in the accepted handler.
void ShellProjectDelete::deleteAllProjects(ZarnovaShellState& state, QWidget* parent)
{
    const CloudService& cloud = CloudService::instance();
    if (cloud.isConfigured() && !cloud.signedIn()) {
        // Signed out, the shared projects cannot be deleted there and would come back.
        if (state.shown())
            state.showSnack(QStringLiteral("Bitte zuerst in der Cloud anmelden (Administration › Konto & Team). Sonst "
                                           "kommen geteilte Projekte beim nächsten Abgleich zurück."),
                            messageMilliseconds);
        return;
    }
    const QSet<QString> cloudIds = sharedIds();
    // A set, so that a project which is both local and shared counts once: local a, b and shared
    // b, c give 3 in the message.
    QSet<QString> allIds = cloudIds;
    for (const ProjectInfo& project : state.projects)
        allIds.insert(project.id);

    auto* dialog = new QDialog(parent ? parent : state.shellWidget());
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
    // AcceptRole makes the button box emit accepted(). That alone does not close the dialog; the
    // handler below calls accept() itself.
    QPushButton* confirm = buttons->addButton(QStringLiteral("Alle Projekte löschen"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("project.deleteAll.confirm"));
    // textChanged does not fire for the empty text at the start, so the button has to begin
    // disabled.
    confirm->setEnabled(false);
    makeDanger(confirm);
    layout->addWidget(buttons);
    QObject::connect(field, &QLineEdit::textChanged, confirm,
                     [confirm](const QString& typed) { confirm->setEnabled(deleteAllConfirmed(typed)); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<ZarnovaShellState> guard(&state);
    // The word is tested again here, so the purge does not depend on the button's state alone. The
    // local projects are read from the state at this moment, while the cloud ids date from the
    // opening of the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, guard, cloudIds] {
        if (!deleteAllConfirmed(field->text()))
            return;
        dialog->accept();
        if (guard && guard->shown())
            purgeProjects(*guard, guard->projects, cloudIds, {}, true);
    });
    dialog->open();
    field->setFocus();
}

// Number and name are fixed texts, only the id is made at run time. removeFromWorkspace() uses
// this when a purge has emptied the project list.
ProjectInfo ShellProjectDelete::starterProject(const QString& projectManager)
{
    ProjectInfo project;
    project.id = QStringLiteral("project-") + QString::number(ZarnIdFactory::uniqueMicros());
    project.number = QStringLiteral("P-0001");
    project.name = QStringLiteral("Erstes Projekt");
    project.projectManager = projectManager;
    return project;
}

// Works in three stages: checks and progress dialog at once, database and viewer files on the
// worker, images and workspace in the result callback. The callbacks hold the shared Purge and so
// keep it alive between the stages. A call during another purge runs its own `done` straight away
// and changes nothing.
void ShellProjectDelete::purgeProjects(ZarnovaShellState& state, const QList<ProjectInfo>& projects,
                                       const QSet<QString>& cloudIds, std::function<void()> done, bool all)
{
    if (state.purgeRunning) {
        if (done)
            done();
        return;
    }
    state.purgeRunning = true;
    auto purge = std::make_shared<Purge>();
    purge->state = &state;
    purge->projects = projects;
    purge->done = std::move(done);
    // Duplicates are dropped and the list order is kept: projects a, b, a give a, b. With `all`,
    // cloud ids that have no local project follow at the end.
    for (const ProjectInfo& project : projects)
        if (!purge->ids.contains(project.id))
            purge->ids.append(project.id);
    if (all)
        for (const QString& id : cloudIds)
            if (!purge->ids.contains(id))
                purge->ids.append(id);
    purge->dialog = new ShellProgressDialog(state.shellWidget(), QStringLiteral("project.purge.progress"));
    purge->dialogOpen = true;
    purge->dialog->show();
    purge->dialog->setStatus(QStringLiteral("Wird vorbereitet …"));

    // Ends the whole call, local projects included, before a backup is made or anything is
    // deleted.
    if (!cloudIds.isEmpty()) {
        // Nothing here may go before the cloud copies are gone, or they come back with the next sync.
        purge->closeDialog();
        purge->tell(QStringLiteral("Nicht gelöscht: Projekte in der Cloud lassen sich mit dieser Version nicht "
                                   "löschen. Auf diesem Gerät wurde nichts verändert."));
        purge->finish();
        return;
    }

    if (purge->dialog)
        purge->dialog->setStatus(QStringLiteral("Sicherung und Löschen auf diesem Gerät …"));
    // Copies for the worker, so that it does not touch the Purge object, whose pointers belong to
    // the UI side.
    const QStringList ids = purge->ids;
    const QString backupReason = all ? allReason : oneReason;
    ZarnAsync::run(
        &state,
        [ids, backupReason] {
            // The rows go first: if the purge throws, the loop below is not reached and the viewer
            // files stay.
            const ProjectPurgeResult result =
                ProjectPurge(ZarnDatabase::instance()).purge(QSet<QString>(ids.begin(), ids.end()), backupReason);
            // On the worker, after every viewer save queued before: none of them can bring a file back.
            for (const QString& id : ids)
                PlanviewerStorage(id).removeFiles(backupReason);
            return result;
        },
        [purge](const ProjectPurgeResult& result) {
            // Placed before the test for a shown shell: the rows are gone in any case, so the
            // images are removed even if the window was closed meanwhile.
            removeCoverImages(purge->projects);
            ZarnovaShellState* state = purge->state.data();
            if (!state || !state->shown()) {
                purge->finish();
                return;
            }
            removeFromWorkspace(*state, QSet<QString>(purge->ids.begin(), purge->ids.end()));
            // The success message waits for the save to call back, and the progress dialog stays
            // open until then.
            state->saveWorkspace([purge, result] {
                purge->closeDialog();
                purge->tell(report(purge->ids, result));
                ErrorLog::info(QStringLiteral("Projekte gelöscht: ") + purge->ids.join(QStringLiteral(", ")) +
                               QStringLiteral(" – ") + QString::number(result.rowsChanged) +
                               QStringLiteral(" Einträge"));
                purge->finish();
            });
        },
        [purge](std::exception_ptr error) { purge->fail(ErrorLog::describe(error)); });
}
