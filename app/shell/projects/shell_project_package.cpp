/*
 * Writes one project to a package file and reads such a file back into the workspace. Both ways
 * build or parse the package in a ZarnTask and come back to the shell through callbacks that check
 * a ShellGuard, since the shell may have closed meanwhile. Export collects the records first and
 * asks for the file name only when the bytes are ready. Import asks for the file first, then
 * settles a collision, adds the project in one redraw and saves.
 */
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/domain/project_package.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/projects/project_lifecycle.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"
#include "core/util/zarn_time.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_context.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

QWidget* dialogParent(const ShellContext& context, const QPointer<QWidget>& parent)
{
    // The widget given by the caller may be deleted while a task runs; the QPointer is then null
    // and the shell's own parent takes over.
    return parent ? parent.data() : context.dialogParent();
}

void showImportFailure(ShellContext& context, const QPointer<QWidget>& parent, const QString& description)
{
    if (!context.shown())
        return;
    QMessageBox box(dialogParent(context, parent));
    box.setObjectName(QStringLiteral("projects.import.failure"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Import nicht möglich"));
    box.setText(QStringLiteral("Die ZARNOVA-Datei konnte nicht importiert werden.\n\n") + description);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("projects.import.ok"));
    box.exec();
}

// True for "Als Kopie importieren".
bool askImportAsCopy(ShellContext& context, const QPointer<QWidget>& parent)
{
    QMessageBox box(dialogParent(context, parent));
    box.setObjectName(QStringLiteral("projects.import.collision"));
    box.setWindowTitle(QStringLiteral("Projekt bereits vorhanden"));
    box.setText(QStringLiteral("Ein Projekt mit gleicher ID oder Projektnummer ist bereits vorhanden.\n\n"
                               "„Als Kopie importieren“ legt das Projekt mit neuer interner ID an und "
                               "überschreibt keine vorhandenen Daten."));
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("projects.import.cancel"));
    QPushButton* copy = box.addButton(QStringLiteral("Als Kopie importieren"), QMessageBox::AcceptRole);
    copy->setObjectName(QStringLiteral("projects.import.copy"));
    box.exec();
    // Escape and closing the box count as "Abbrechen", its only button with the reject role, so
    // only a press on the copy button gives true.
    return box.clickedButton() == copy;
}

// Steps after the package was read: the collision question, then the project in one redraw
// and the save.
void addImportedProject(ShellContext& context, const QPointer<QWidget>& parent, const ProjectPackageContents& contents)
{
    const bool collision = ProjectLifecycle::importCollides(context.workspace(), contents);
    // The shell is checked on both sides of the question: no box appears for a hidden shell, and
    // an answer given after it was hidden adds nothing. Without a collision there is no question
    // and no such check.
    if (collision && (!context.shown() || !askImportAsCopy(context, parent) || !context.shown()))
        return;
    // Only a copy draws a fresh stamp. An import without collision passes false and 0.
    const qint64 stamp = collision ? ZarnIdFactory::uniqueMicros() : 0;
    ProjectLifecycle::PackageImport added;
    context.redraw([&] {
        added = ProjectLifecycle::importPackage(context.workspace(), contents, collision, stamp);
        ShellProjects::projectSwitched(context);
        context.goToModule(1);
    });
    const ShellGuard guard(context);
    // The message waits for the save, so it does not announce a project that is still being
    // written.
    context.workspace().save([guard, message = added.message] {
        if (guard && guard->shown())
            guard->showSnack(message);
    });
}

} // namespace

void ShellProjects::exportProjectPackage(ShellContext& context, const QString& projectId, QWidget* parent)
{
    const ZarnWorkspace& workspace = context.workspace();
    const ProjectInfo* found = workspace.findProject(projectId);
    if (!found)
        return;
    // Copied by value, because the task and its callbacks run after this call and must not hold a
    // pointer obtained from the workspace.
    const ProjectInfo project = *found;
    const ShellGuard guard(context);
    QPointer<QWidget> owner(parent);
    // Shared by a failed build and a failed write, so both reach the user in the same words.
    auto fail = [guard](const QString& description) {
        if (guard && guard->shown())
            guard->showSnack(QStringLiteral("Projekt konnte nicht exportiert werden: ") + description);
    };
    // The worker gets only this project's records, taken now.
    QList<ProjectPlan> plans = workspace.plansOf(project.id);
    QList<ProjectStructure> structures;
    for (const ProjectStructure& structure : workspace.structures()) {
        if (structure.projectId == project.id)
            structures.append(structure);
    }
    // Taken before the task starts, so the package carries the time of the request, matching the
    // records collected above.
    const QString exportedAt = ZarnClock::nowLocal().toIso8601();
    ZarnTask::run(
        context.lifetime(),
        [project, plans = std::move(plans), structures = std::move(structures), exportedAt] {
            return ProjectPackage::build(project, plans, structures, exportedAt);
        },
        [guard, owner, project, fail](const QByteArray& bytes) {
            // Without a visible shell the finished bytes are dropped and no file dialog opens.
            if (!guard || !guard->shown())
                return;
            FileDialogRequest request;
            request.title = QStringLiteral("ZARNOVA Projekt exportieren");
            request.fileName = ProjectPackage::suggestedFileName(project);
            request.allowedExtensions = {QStringLiteral("zarnova")};
            request.fileType = QStringLiteral("ZARNOVA-Projektpaket");
            request.parent = dialogParent(*guard, owner);
            const std::optional<QString> chosen = FileDialogService::instance()->saveFile(request);
            // Cancelling is not an error and ends without a message.
            if (!chosen || chosen->isEmpty())
                return;
            QString error;
            if (!ZarnPlatform::writeFileAtomically(*chosen, bytes, &error)) {
                fail(error);
                return;
            }
            // The guard is tested again because the shell may have gone while the file dialog was
            // open. The file is already written by then; only the message is left out.
            if (guard && guard->shown())
                guard->showSnack(QStringLiteral("Projekt exportiert: ") + QDir::toNativeSeparators(*chosen));
        },
        [fail](std::exception_ptr error) { fail(ZarnFailure::message(error)); });
}

void ShellProjects::importProjectPackage(ShellContext& context, QWidget* parent)
{
    FileDialogRequest request;
    request.title = QStringLiteral("ZARNOVA Projekt importieren");
    request.allowedExtensions = {QStringLiteral("zarnova")};
    request.fileType = QStringLiteral("ZARNOVA-Projektpaket");
    request.parent = parent ? parent : context.dialogParent();
    const std::optional<QString> chosen = FileDialogService::instance()->pickFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = *chosen;
    // The reading ends after this call has returned, so the callbacks hold the guard and a
    // QPointer instead of the two raw arguments.
    const ShellGuard guard(context);
    QPointer<QWidget> owner(parent);
    ZarnTask::run(
        context.lifetime(), [path] { return ProjectPackage::readFile(path); },
        [guard, owner](const ProjectPackageContents& contents) {
            if (!guard || !guard->shown())
                return;
            // Errors while adding the project are caught here and shown in the same box as errors
            // from reading the file, instead of leaving the callback.
            try {
                addImportedProject(*guard, owner, contents);
            } catch (...) {
                // Tested once more, since the collision question may have kept the import waiting
                // while the shell closed.
                if (guard)
                    showImportFailure(*guard, owner, ZarnFailure::message(std::current_exception()));
            }
        },
        [guard, owner](std::exception_ptr error) {
            if (guard)
                showImportFailure(*guard, owner, ZarnFailure::message(error));
        });
}
