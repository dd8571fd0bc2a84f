#include "shell/shell_project_delete.h"

#include "core/data/workspace/project_purge.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_json.h"
#include "core/plan/planviewer_storage.h"
#include "shell/shell_models.h"
#include "shell/shell_plans.h"
#include "shell/shell_progress_dialog.h"
#include "shell/zarnova_shell.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <memory>

namespace {

const QString backupReason = QStringLiteral("vor_projekt_loeschen");
constexpr int messageMilliseconds = 8000;

// What the steps of one purge share; the dialog is closed exactly once.
struct Purge {
    QPointer<ZarnovaShellState> state;
    QPointer<ShellProgressDialog> dialog;
    bool dialogOpen = false;
    QList<ProjectInfo> projects;
    QStringList ids; // the purge set in list order
    std::function<void()> done;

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
        if (image.isEmpty() || !QFileInfo::exists(image) ||
            !ShellModels::isInside(image, ZarnovaShellState::projectImagesDirectory()))
            continue;
        QFile file(image);
        if (!file.remove())
            qInfo().noquote() << QStringLiteral("Projektbild nicht gelöscht: ") + file.errorString();
    }
}

QString report(const QStringList& ids, const ProjectPurgeResult& result)
{
    QString text =
        ids.size() == 1 ? QStringLiteral("Projekt") : QString::number(ids.size()) + QStringLiteral(" Projekte");
    text += QStringLiteral(" gelöscht (") + QString::number(result.rowsChanged) + QStringLiteral(" Einträge).");
    if (result.backupPath)
        text += QStringLiteral(" Sicherung: ") + *result.backupPath;
    return text;
}

} // namespace

ProjectInfo ShellProjectDelete::starterProject(const QString& projectManager)
{
    ProjectInfo project;
    project.id = QStringLiteral("project-") + QString::number(ZarnIdFactory::uniqueMicros());
    project.number = QStringLiteral("P-0001");
    project.name = QStringLiteral("Erstes Projekt");
    project.projectManager = projectManager;
    return project;
}

void ShellProjectDelete::purgeProjects(ZarnovaShellState& state, const QList<ProjectInfo>& projects,
                                       const QSet<QString>& cloudIds, std::function<void()> done)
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
    for (const ProjectInfo& project : projects)
        if (!purge->ids.contains(project.id))
            purge->ids.append(project.id);
    purge->dialog = new ShellProgressDialog(state.shellWidget(), QStringLiteral("project.purge.progress"));
    purge->dialogOpen = true;
    purge->dialog->show();
    purge->dialog->setStatus(QStringLiteral("Wird vorbereitet …"));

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
    const QStringList ids = purge->ids;
    ZarnAsync::run(
        &state,
        [ids] {
            const ProjectPurgeResult result =
                ProjectPurge(ZarnDatabase::instance()).purge(QSet<QString>(ids.begin(), ids.end()), backupReason);
            // On the worker, after every viewer save queued before: none of them can bring a file back.
            for (const QString& id : ids)
                PlanviewerStorage(id).removeFiles(backupReason);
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
                purge->tell(report(purge->ids, result));
                ErrorLog::info(QStringLiteral("Projekte gelöscht: ") + purge->ids.join(QStringLiteral(", ")) +
                               QStringLiteral(" – ") + QString::number(result.rowsChanged) +
                               QStringLiteral(" Einträge"));
                purge->finish();
            });
        },
        [purge](std::exception_ptr error) { purge->fail(ErrorLog::describe(error)); });
}
