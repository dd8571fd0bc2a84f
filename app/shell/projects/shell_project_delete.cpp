#include "shell/projects/shell_project_delete.h"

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
#include "core/workspace/workspace_models.h"
#include "shell/plans/shell_plans.h"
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

constexpr int messageMilliseconds = 8000;

QString backupReason(ShellProjectDelete::PurgeFlags flags)
{
    if (flags.remote)
        return QStringLiteral("vor_abgleich_projekt_entfernt");
    return flags.all ? QStringLiteral("vor_alle_projekte_loeschen") : QStringLiteral("vor_projekt_loeschen");
}

// What the steps of one purge share; the dialog is closed exactly once.
struct Purge {
    QPointer<ZarnovaShellState> state;
    QPointer<ShellProgressDialog> dialog;
    bool dialogOpen = false;
    QList<ProjectInfo> projects;
    QStringList cloudIds;
    QStringList ids; // the purge set in list order
    ShellProjectDelete::PurgeFlags flags;
    int cloudFiles = 0;
    std::function<void()> done;

    void progress(const QString& text) const
    {
        if (dialog)
            dialog->setStatus(text);
    }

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
        if (state && state->shown())
            state->showSnack(text, messageMilliseconds);
    }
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
        done = {};
    }
};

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
    state.redraw([&] {
        state.projects = without(state.projects, ids, [](const ProjectInfo& p) { return p.id; });
        state.plans = without(state.plans, ids, [](const ProjectPlan& p) { return p.projectId; });
        state.projectStructures =
            without(state.projectStructures, ids, [](const ProjectStructure& s) { return s.projectId; });
        state.documents = without(state.documents, ids, jsonProject);
        state.documentFolders = without(state.documentFolders, ids, jsonProject);
        if (state.projects.isEmpty())
            state.projects = {ShellProjectDelete::starterProject(state.userName())};
        const bool activeKept = std::any_of(state.projects.begin(), state.projects.end(),
                                            [&](const ProjectInfo& p) { return p.id == state.activeProjectId; });
        if (!activeKept)
            state.activeProjectId = state.projects.first().id;
        ShellPlans::closeViewer(state);
    });
}

// Only the shell's own copies are removed; a path that points elsewhere is left alone.
void removeCoverImages(const QList<ProjectInfo>& projects)
{
    for (const ProjectInfo& project : projects) {
        const QString image = project.imagePath;
        if (image.isEmpty() || !QFileInfo::exists(image))
            continue;
        if (!WorkspaceModels::isInside(image, ZarnovaShellState::projectImagesDirectory())) {
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + image +
                           QStringLiteral(" liegt nicht im Ordner der Projektbilder"));
            continue;
        }
        QFile file(image);
        if (!file.remove())
            ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + file.errorString());
    }
}

QString label(const ProjectInfo& project)
{
    return (project.number + QLatin1Char(' ') + project.name).trimmed();
}

QString report(const Purge& purge, const ProjectPurgeResult& result)
{
    const qsizetype n = purge.ids.size();
    QString text;
    if (purge.flags.remote) {
        QStringList labels;
        for (const ProjectInfo& project : purge.projects)
            labels << label(project);
        const QString joined = labels.join(QStringLiteral(", "));
        text = n == 1 ? QStringLiteral("Projekt ") + joined + QStringLiteral(" wurde")
                      : QString::number(n) + QStringLiteral(" Projekte (") + joined + QStringLiteral(") wurden");
        text += QStringLiteral(" auf einem anderen Gerät gelöscht und hier entfernt.");
    } else {
        text = n == 1 ? QStringLiteral("Projekt") : QString::number(n) + QStringLiteral(" Projekte");
        text += QStringLiteral(" gelöscht (") + QString::number(result.rowsChanged) + QStringLiteral(" Einträge");
        if (!purge.cloudIds.isEmpty())
            text += QStringLiteral(", in der Cloud ") + QString::number(purge.cloudIds.size()) +
                    QStringLiteral(" Projekte und ") + QString::number(purge.cloudFiles) + QStringLiteral(" Dateien");
        text += QStringLiteral(").");
    }
    if (result.backupPath)
        text += QStringLiteral(" Sicherung: ") + *result.backupPath;
    return text;
}

void logOutcome(const Purge& purge, const ProjectPurgeResult& result)
{
    const QString head = purge.flags.remote ? QStringLiteral("Abgleich: in der Cloud gelöschte Projekte entfernt: ")
                                            : QStringLiteral("Projekte gelöscht: ");
    ErrorLog::info(head + purge.ids.join(QStringLiteral(", ")) + QStringLiteral(" – ") +
                   QString::number(result.rowsChanged) + QStringLiteral(" Einträge"));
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
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; "
                       "padding: 6px 14px; } QPushButton:disabled { background: %2; }")
            .arg(css(zarn().danger), css(zarn().textMuted)));
}

QPixmap warningIcon(const QWidget* dialog)
{
    return ZarnIcons::pixmap(QStringLiteral("warning"), 32, zarn().danger.toQColor(), dialog->devicePixelRatioF());
}

} // namespace

void ShellProjectDelete::deleteProject(ZarnovaShellState& state, const ProjectInfo& project, QWidget* parent)
{
    int plans = 0;
    for (const ProjectPlan& plan : state.plans)
        plans += plan.projectId == project.id ? 1 : 0;
    int buildings = 0;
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
    QPointer<ZarnovaShellState> guard(&state);
    QObject::connect(confirm, &QPushButton::clicked, box, [guard, project, inCloud] {
        if (!guard || !guard->shown())
            return;
        purgeProjects(*guard, {project}, inCloud ? QStringList{project.id} : QStringList{});
    });
    box->open();
}

bool ShellProjectDelete::deleteAllConfirmed(const QString& typed)
{
    return typed.trimmed().toUpper() == QStringLiteral("LÖSCHEN");
}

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
    const QStringList cloudIds = sharedIds();
    QSet<QString> allIds(cloudIds.begin(), cloudIds.end());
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
    QPushButton* confirm = buttons->addButton(QStringLiteral("Alle Projekte löschen"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("project.deleteAll.confirm"));
    confirm->setEnabled(false);
    makeDanger(confirm);
    layout->addWidget(buttons);
    QObject::connect(field, &QLineEdit::textChanged, confirm,
                     [confirm](const QString& typed) { confirm->setEnabled(deleteAllConfirmed(typed)); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<ZarnovaShellState> guard(&state);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, guard, cloudIds] {
        if (!deleteAllConfirmed(field->text()))
            return;
        dialog->accept();
        if (guard && guard->shown())
            purgeProjects(*guard, guard->projects, cloudIds, {.all = true});
    });
    dialog->open();
    field->setFocus();
}

ProjectInfo ShellProjectDelete::starterProject(const QString& projectManager)
{
    ProjectInfo project;
    project.id = QStringLiteral("project-") + QString::number(ZarnIdFactory::uniqueMicros());
    project.number = QStringLiteral("P-0001");
    project.name = QStringLiteral("Erstes Projekt");
    project.projectManager = projectManager;
    return project;
}

namespace {

void purgeHere(const std::shared_ptr<Purge>& purge)
{
    ZarnovaShellState* state = purge->state.data();
    if (!state) {
        purge->finish();
        return;
    }
    purge->progress(QStringLiteral("Sicherung und Löschen auf diesem Gerät …"));
    const QStringList ids = purge->ids;
    const QString reason = backupReason(purge->flags);
    ZarnAsync::run(
        state,
        [ids, reason] {
            const ProjectPurgeResult result =
                ProjectPurge(ZarnDatabase::instance()).purge(QSet<QString>(ids.begin(), ids.end()), reason);
            // On the worker, after every viewer save queued before: none of them can bring a file back.
            for (const QString& id : ids)
                PlanviewerStorage(id).removeFiles(reason);
            return result;
        },
        [purge](const ProjectPurgeResult& result) {
            removeCoverImages(purge->projects);
            ZarnovaShellState* state = purge->state.data();
            if (!state || !state->shown()) {
                purge->finish();
                return;
            }
            removeFromWorkspace(*state, QSet<QString>(purge->ids.begin(), purge->ids.end()));
            state->saveWorkspace([purge, result] {
                purge->closeDialog();
                purge->tell(report(*purge, result));
                logOutcome(*purge, result);
                purge->finish();
            });
        },
        [purge](std::exception_ptr error) { purge->fail(ErrorLog::describe(error)); });
}

// One cloud deletion after the other: nothing here may go before the cloud copies are gone, or
// they come back with the next sync.
void deleteInCloud(const std::shared_ptr<Purge>& purge, qsizetype index)
{
    if (index == purge->cloudIds.size()) {
        purgeHere(purge);
        return;
    }
    purge->progress(QStringLiteral("Cloud: Projekt ") + QString::number(index + 1) + QStringLiteral(" von ") +
                    QString::number(purge->cloudIds.size()) + QStringLiteral(" wird gelöscht …"));
    try {
        CloudService::instance().deleteProject(
            purge->cloudIds[index],
            [purge, index](int files) {
                purge->cloudFiles += files;
                deleteInCloud(purge, index + 1);
            },
            [purge](const CloudException& error) { purge->cloudFailed(error); });
    } catch (const CloudException& error) {
        purge->cloudFailed(error);
    } catch (const std::exception&) {
        purge->fail(ErrorLog::describe(std::current_exception()));
    }
}

} // namespace

void ShellProjectDelete::purgeProjects(ZarnovaShellState& state, const QList<ProjectInfo>& projects,
                                       const QStringList& cloudIds, PurgeFlags flags, std::function<void()> done)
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
    purge->flags = flags;
    purge->done = std::move(done);
    for (const QString& id : cloudIds)
        if (!purge->cloudIds.contains(id))
            purge->cloudIds.append(id);
    for (const ProjectInfo& project : projects)
        if (!purge->ids.contains(project.id))
            purge->ids.append(project.id);
    if (flags.all)
        for (const QString& id : purge->cloudIds)
            if (!purge->ids.contains(id))
                purge->ids.append(id);
    purge->dialog = new ShellProgressDialog(state.shellWidget(), QStringLiteral("project.purge.progress"));
    purge->dialogOpen = true;
    purge->dialog->show();
    purge->progress(flags.remote ? QStringLiteral("In der Cloud gelöschte Projekte werden entfernt …")
                                 : QStringLiteral("Wird vorbereitet …"));
    deleteInCloud(purge, 0);
}
