// The issue center's actions on its ticked issues (bulk edit, completion, defect report), the
// deletion of one issue and the jump to the place where an issue was recorded.
#include "core/data/bim/bim_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/plan_lookups.h"
#include "core/format/zarn_json.h"
#include "core/plan/plan_open_request.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/issues/issue_form_values.h"
#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "shell/services/defect_reports.h"
#include "shell/services/document_host.h"
#include "shell/services/model_viewer.h"
#include "shell/shell_context.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int locationMessageMs = 4000;

// The visible issues whose key is ticked, in table order.
QList<ProjectIssue> selectedIssues(const ShellContext& context)
{
    // Stays empty when the issue center has no state yet, which callers treat like nothing ticked.
    QList<ProjectIssue> selected;
    const auto* center = context.findModuleState<ShellIssueCenterState>();
    if (!center)
        return selected;
    // The loop runs over the visible issues and not over the key set, so a ticked key without a
    // visible issue is skipped. The result holds copies, which stay as they are when the table is
    // refreshed later.
    for (const ProjectIssue& issue : center->visibleIssues)
        if (center->selectedIssueKeys.contains(ShellIssues::issueSelectionKey(issue)))
            selected.append(issue);
    return selected;
}

// Drops the whole key set, including keys that selectedIssues skipped because their issue was not
// visible.
void clearSelection(ShellContext& context)
{
    if (auto* center = context.findModuleState<ShellIssueCenterState>())
        center->selectedIssueKeys.clear();
}

// The issue center's lists and counts follow the change; then the shell redraws and `after` runs.
void refreshAfterChange(ShellContext& context, std::function<void()> after)
{
    // The callback can run when the shell is already gone, so it goes through the guard and not
    // through `context`. Only the redraw depends on a living, shown shell; `after` runs either
    // way, because callers hang their own completion on it.
    const ShellGuard guard(context);
    ShellIssues::refreshCounts(context, [guard, after = std::move(after)] {
        if (guard && guard->shown())
            guard->redraw();
        // applyBulk passes an empty function here when some issues failed, and calling an empty
        // std::function throws.
        if (after)
            after();
    });
}

// Callers may pass no callback; calling an empty std::function would throw std::bad_function_call,
// so the end of each action goes through this test.
void finish(const std::function<void()>& done)
{
    if (done)
        done();
}

// Any index other than 5 and 6 counts as tasks. With three ticked issues in module 5 the bulk
// dialog's title becomes "3 Mängel gemeinsam bearbeiten".
QString pluralOfModule(int moduleIndex)
{
    if (moduleIndex == 5)
        return QStringLiteral("Mängel");
    if (moduleIndex == 6)
        return QStringLiteral("RFI");
    return QStringLiteral("Aufgaben");
}

// "Nicht ändern", then the labels of the values.
template <class E, class Label>
QComboBox* changeChoice(const QString& name, const QList<E>& values, Label label, QWidget* parent)
{
    // This entry takes index 0 and is preselected, so an untouched box changes nothing. It also
    // moves each value one place down, which `chosen` has to undo.
    QStringList items{QStringLiteral("Nicht ändern")};
    for (E value : values)
        items << label(value);
    return ZarnForm::choiceField(name, items, 0, parent);
}

// The value of a change choice, none for "Nicht ändern".
template <class E> std::optional<E> chosen(const QComboBox* choice, const QList<E>& values)
{
    // With three values the box has the indices 0 to 3: index 2 gives values.at(1), while 0 and
    // the -1 of a box without a current entry give nothing. `values` must be the list the box was
    // built from, in the same order, or the wrong value is saved.
    const int index = choice->currentIndex();
    if (index <= 0 || index > values.size())
        return std::nullopt;
    return values.at(index - 1);
}

// Text of blanks only counts as not given, and " Elektro " becomes "Elektro". A bulk edit can
// therefore replace a text but not empty it.
std::optional<QString> givenText(const QLineEdit* field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The input of one bulk save, gathered before the job starts so that the job needs neither the
// dialog nor the shell. An unset status or change means that the issues keep what they have.
struct BulkEdit {
    QList<ProjectIssue> issues;
    QString actor;
    std::optional<ZarnDateTime> resolvedAt;
    std::optional<ProjectIssueStatus> status;
    ProjectIssueBulkChanges changes;
};

// Saves the bulk change; when every issue was saved the selection is emptied and the shell
// follows, else the selection stays and `failed` gets the message (the saved issues stay saved).
void applyBulk(ShellContext& context, const BulkEdit& edit, std::function<void()> succeeded,
               std::function<void(const QString&)> failed)
{
    const ShellGuard guard(context);
    // Failures returned by the repository and errors thrown in the job both go through here, so
    // the caller sees one kind of message.
    const auto report = [failed](const QString& message) {
        failed(ZarnFailure::text(QStringLiteral("Sammelbearbeitung"), message));
    };
    // The shell as context: a save already running ends its work also when its dialog has closed.
    ZarnAsync::run(
        context.lifetime(),
        [edit] {
            // The job works on its own copy of `edit` and creates its repository itself, so
            // nothing here depends on the caller's variables still existing.
            return ProjectIssueRepository(ZarnDatabase::instance())
                .bulkUpdate(edit.issues, edit.actor, edit.resolvedAt, edit.status, edit.changes);
        },
        [guard, succeeded = std::move(succeeded), report](const QStringList& failures) {
            if (!guard) {
                succeeded();
                return;
            }
            // Some issues may have been saved although others failed, so the lists are refreshed
            // before the message is passed on. Only the first message is reported: with three
            // failures the other two are not shown.
            if (!failures.isEmpty()) {
                refreshAfterChange(*guard, {});
                report(failures.first());
                return;
            }
            // The ticks go before the refresh, so the redraw at its end already shows an empty
            // selection. `succeeded` runs last, once the lists are up to date.
            clearSelection(*guard);
            refreshAfterChange(*guard, succeeded);
        },
        [report](std::exception_ptr error) { report(ZarnFailure::message(error)); });
}

// The plan of the location when it belongs to the active project.
const ProjectPlan* planOf(const ShellContext& context, const ProjectIssueLocation& location)
{
    // An unset plan id and an empty one are treated alike. A null result is normal here, and
    // callers answer it with the message that the location is not available.
    if (!location.planId || location.planId->isEmpty())
        return nullptr;
    const ZarnWorkspace& workspace = context.workspace();
    return workspace.findPlan(workspace.activeProjectId(), *location.planId);
}

// The plan in the plan module's viewer, at the revision that holds the location's pin (the
// current one when the location names none of the plan's).
void openPlan(ShellContext& context, const ProjectPlan& plan, const ProjectIssueLocation& location)
{
    ProjectPlanOpenRequest request;
    request.projectId = plan.projectId;
    request.planId = plan.planId;
    if (const std::optional<PlanRevision> pinned =
            PlanLookups::revisionOf(plan, location.planRevisionId, location.planPath))
        request.revisionId = pinned->id;
    context.openPlan(request);
}

void unavailable(ShellContext& context)
{
    // This is also reached from the model query's callbacks, when the shell may no longer be on
    // screen; the message is then dropped.
    if (context.shown())
        context.showSnack(QStringLiteral("Die verknüpfte Fundstelle ist derzeit nicht verfügbar."), locationMessageMs);
}

// The model branch: the model's 3D view when it and its file are there, else the location's plan.
void openModelLocation(ShellContext& context, const ProjectIssue& issue, const ProjectIssueLocation& location)
{
    // Model and element are named in the location's payload. The project id is copied out because
    // `issue` is only a reference and the query may outlive it.
    const QString modelId = ZarnJson::readString(location.payload, "modelId");
    const QString guid = ZarnJson::readString(location.payload, "guid");
    const QString projectId = issue.projectId;
    const ShellGuard guard(context);
    // Shared by the two ways the model can be missed: no usable model in the list, or a failed
    // query. It holds a copy of the location and looks the plan up only when it runs, so it uses
    // the workspace as it is then.
    auto fallBack = [guard, location] {
        if (!guard)
            return;
        if (const ProjectPlan* plan = planOf(*guard, location))
            openPlan(*guard, *plan, location);
        else
            unavailable(*guard);
    };
    ZarnAsync::run(
        context.lifetime(), [projectId] { return BimRepository(ZarnDatabase::instance()).models(projectId); },
        [guard, modelId, guid, projectId, fallBack](const QList<BimModelRecord>& models) {
            if (!guard)
                return;
            ModelViewer* open3d = guard->services().find<ModelViewer>();
            // The id must match, the file must exist, the shell must be shown and a viewer service
            // must be registered. If no model meets all four, the loop ends without returning and
            // the plan is tried.
            for (const BimModelRecord& model : models)
                if (model.id == modelId && model.fileExists() && guard->shown() && open3d) {
                    const QString cache =
                        QDir(ZarnDatabase::instance().dataDirectory()).filePath(QStringLiteral("cache/ifc3d"));
                    // The values are matched by position, and several are plain strings, so a
                    // swapped pair would still compile and send the viewer wrong data.
                    open3d->open(*guard, {cache, model.id, model.filePath, projectId, model.name, guid});
                    return;
                }
            fallBack();
        },
        [fallBack](std::exception_ptr error) {
            // A failed query is reported and then handled like a missing model, so the user can
            // still reach the plan.
            ZarnFailure::report(QStringLiteral("Modelle lesen"), error);
            fallBack();
        });
}

// The document branch: true when the document of the active project was found and handed over.
bool openDocumentLocation(ShellContext& context, const QString& documentId)
{
    // The document host is an optional service; without it the result is false and
    // openIssueLocation shows its message.
    DocumentHost* documents = context.services().find<DocumentHost>();
    if (!documents)
        return false;
    const ZarnWorkspace& workspace = context.workspace();
    // The is_object test comes first so that the fields are read from JSON objects only. Project
    // and id must both match, so a document with the same id in another project is not opened.
    for (const ordered_json& document : workspace.documents())
        if (document.is_object() && ZarnJson::readString(document, "projectId") == workspace.activeProjectId() &&
            ZarnJson::readString(document, "id") == documentId) {
            // A copy: the hand-over may change the list.
            const ordered_json chosen = document;
            documents->openDocumentWindow(context, chosen);
            return true;
        }
    return false;
}

} // namespace

// The ticked issues are copied when the dialog opens, so ticks changed afterwards do not alter
// what is saved. With nothing ticked, `done` runs at once and no dialog appears. Otherwise it runs
// once, after the dialog is rejected or the save has succeeded; a failed save keeps an open dialog
// for another try, and `done` keeps waiting.
void ShellIssues::bulkEditSelectedIssues(ShellContext& context, std::function<void()> done)
{
    const QList<ProjectIssue> issues = selectedIssues(context);
    if (issues.isEmpty()) {
        finish(done);
        return;
    }
    const int module = context.activeModule();
    const IssueKindLook look = IssueFormValues::kindLook(IssueFormValues::kindForModule(module));
    const QString title = QString::number(issues.size()) + QLatin1Char(' ') + pluralOfModule(module) +
                          QStringLiteral(" gemeinsam bearbeiten");
    const ZarnDialogFrame frame = ZarnDialogFrame::make(context.dialogParent(), QStringLiteral("issue.bulk"), look.icon,
                                                        QColor::fromRgba(look.color), title, 560);
    QDialog* dialog = frame.dialog;

    QComboBox* status = changeChoice(
        QStringLiteral("issue.bulk.status"), allProjectIssueStatuses(),
        [](ProjectIssueStatus s) { return statusLabel(s); }, dialog);
    QComboBox* priority = changeChoice(
        QStringLiteral("issue.bulk.priority"), allProjectIssuePriorities(),
        [](ProjectIssuePriority p) { return priorityLabel(p); }, dialog);
    const QString keep = QStringLiteral("Leer = nicht ändern");
    QLineEdit* company = ZarnForm::lineField(QStringLiteral("issue.bulk.company"), {}, keep, dialog);
    QLineEdit* person = ZarnForm::lineField(QStringLiteral("issue.bulk.responsible"), {}, keep, dialog);
    QLineEdit* trade = ZarnForm::lineField(QStringLiteral("issue.bulk.trade"), {}, keep, dialog);
    QLineEdit* due = ZarnForm::lineField(QStringLiteral("issue.bulk.due"), {}, IssueFormValues::dateHint(), dialog);
    QLineEdit* resolved =
        ZarnForm::lineField(QStringLiteral("issue.bulk.resolved"), {}, IssueFormValues::dateHint(), dialog);
    const auto pair = [dialog](const QString& a, QWidget* first, const QString& b, QWidget* second) {
        return ZarnForm::formRow(
            {{ZarnForm::labelled(a, first, dialog), 1}, {ZarnForm::labelled(b, second, dialog), 1}});
    };
    frame.content->addLayout(
        pair(QStringLiteral("Status ändern"), status, QStringLiteral("Priorität ändern"), priority));
    frame.content->addLayout(
        pair(QStringLiteral("Zuständige Firma"), company, QStringLiteral("Zuständige Person"), person));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gewerk"), trade, dialog));
    frame.content->addLayout(
        pair(QStringLiteral("Fälligkeitsdatum"), due, QStringLiteral("Behebungs-/Abschlussdatum"), resolved));
    frame.addText(QStringLiteral("Nur ausgefüllte Felder werden auf alle markierten Einträge übertragen."),
                  QStringLiteral("issue.bulk.note"),
                  QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));

    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("issue.bulk.cancel"), QStringLiteral("text"));
    QPushButton* apply = frame.addButton(QStringLiteral("Auf Auswahl anwenden"), QStringLiteral("issue.bulk.apply"),
                                         QStringLiteral("filled"), QStringLiteral("done_all"));
    // `end` can be reached twice: rejecting the dialog during a save calls it, and the save calls
    // it again when it succeeds. The lambda is copied into several callbacks, so the flag sits
    // behind a shared pointer; a flag held by value would be separate in each copy and `done`
    // could run twice.
    auto ended = std::make_shared<bool>(false);
    auto end = [ended, done] {
        if (*ended)
            return;
        *ended = true;
        finish(done);
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Listening to the signal and not to the cancel button also covers Escape and closing the
    // window, which QDialog turns into a rejection.
    QObject::connect(dialog, &QDialog::rejected, dialog, end);
    const ShellGuard guard(context);
    // The handler copies what it uses, since it runs after this method has returned. With the
    // dialog as the connection's context it is disconnected when the dialog is destroyed, so the
    // field pointers are valid whenever it runs.
    QObject::connect(apply, &QPushButton::clicked, dialog, [=] {
        if (!guard)
            return;
        BulkEdit edit;
        edit.issues = issues;
        edit.actor = guard->userName();
        // The list has to be the one given to changeChoice above, because the box only stores a
        // position in it. The same holds for the priority.
        edit.status = chosen(status, allProjectIssueStatuses());
        edit.changes.priority = chosen(priority, allProjectIssuePriorities());
        edit.changes.company = givenText(company);
        edit.changes.responsible = givenText(person);
        edit.changes.trade = givenText(trade);
        edit.changes.dueAt = IssueFormValues::readDate(due->text());
        edit.resolvedAt = IssueFormValues::readDate(resolved->text());
        // Disabled while the save runs, so a second click cannot start another save of the same
        // issues. Only the failure path enables it again, as success closes the dialog.
        apply->setEnabled(false);
        frame.showError({});
        // Turns null when the dialog is destroyed. The callbacks test it before they touch the
        // dialog or its widgets, because the save does not stop with the dialog.
        QPointer<QDialog> open(dialog);
        applyBulk(
            *guard, edit,
            [open, end] {
                if (open)
                    open->accept();
                // accept() does not emit rejected, so the connection above does not fire and `end`
                // has to be called here. If the dialog was rejected earlier, the flag makes this
                // call do nothing.
                end();
            },
            [open, apply, frame, guard](const QString& message) {
                // The dialog stays with its inputs, the selection with it; closed meanwhile, the
                // snack bar tells.
                if (!open) {
                    if (guard && guard->shown())
                        guard->showSnack(message);
                    return;
                }
                apply->setEnabled(true);
                frame.showError(message);
            });
    });
    frame.open();
}

// Uses the same save as the bulk dialog, but with fixed values and no questions: status done and
// the stamp resolvedAndCompleted, with no date passed in resolvedAt. After a failure the ticks
// stay, so the action can be repeated, and the message goes to the snack bar. `done` runs after
// success and after failure.
void ShellIssues::completeSelectedIssues(ShellContext& context, std::function<void()> done)
{
    const QList<ProjectIssue> issues = selectedIssues(context);
    if (issues.isEmpty()) {
        finish(done);
        return;
    }
    BulkEdit edit;
    edit.issues = issues;
    edit.actor = context.userName();
    edit.status = ProjectIssueStatus::done;
    edit.changes.stamp = ProjectIssueCompletionStamp::resolvedAndCompleted;
    const ShellGuard guard(context);
    applyBulk(
        context, edit, [done] { finish(done); },
        [guard, done](const QString& message) {
            if (guard && guard->shown())
                guard->showSnack(message);
            finish(done);
        });
}

// Asks before it deletes. The handlers keep their own copy of the issue, because the dialog and
// the job can outlast the caller's reference. `done` runs after a cancel, after the deletion and
// after an error, so a caller cannot tell from it whether the issue is gone.
void ShellIssues::deleteSingleIssue(ShellContext& context, const ProjectIssue& issue, std::function<void()> done)
{
    const QColor color = QColor::fromRgba(IssueFormValues::kindLook(issue.kind).color);
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(context.dialogParent(), QStringLiteral("issue.delete"), QStringLiteral("delete"), color,
                              issue.displayId() + QStringLiteral(" löschen?"), 460, 40);
    QDialog* dialog = frame.dialog;
    frame.addText(issue.title + QStringLiteral("\n\nDer Vorgang und seine Markierung im Plan oder Dokument werden "
                                               "gelöscht. Externe Originaldateien bleiben erhalten."),
                  QStringLiteral("issue.delete.text"));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("issue.delete.cancel"), QStringLiteral("text"));
    QPushButton* confirm = frame.addButton(QStringLiteral("Endgültig löschen"), QStringLiteral("issue.delete.confirm"),
                                           QStringLiteral("filled"), QStringLiteral("delete"));
    // The button warns with the defect colour whatever the issue's kind is, while the dialog frame
    // uses the colour of the kind.
    const QColor danger = QColor::fromRgba(IssueFormValues::kindLook(ProjectIssueKind::defect).color);
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                          "border-radius: 4px; padding: 6px 14px; }")
                               .arg(danger.name()));
    confirm->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, Qt::white));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::rejected, dialog, [done] { finish(done); });
    const ShellGuard guard(context);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, guard, issue, done] {
        // The dialog closes before the deletion starts, so the outcome can only be told in the
        // snack bar. accept() does not emit rejected, so `done` is not run by the connection
        // above.
        dialog->accept();
        if (!guard) {
            finish(done);
            return;
        }
        ZarnAsync::run(
            guard->lifetime(), [issue] { ProjectIssueRepository(ZarnDatabase::instance()).deleteIssue(issue); },
            [guard, issue, done] {
                // Only this issue's key is removed; the other ticks stay. Left in the set, the key
                // would outlive its issue.
                if (auto* center = guard->findModuleState<ShellIssueCenterState>())
                    center->selectedIssueKeys.remove(issueSelectionKey(issue));
                // The message waits for the refresh, so it appears when the lists no longer rely
                // on the old data. The guard is tested again because the shell may have gone in
                // the meantime.
                refreshAfterChange(*guard, [guard, issue, done] {
                    if (guard && guard->shown())
                        guard->showSnack(issue.displayId() +
                                         QStringLiteral(" wurde einschließlich Markierung gelöscht."));
                    finish(done);
                });
            },
            [guard, done](std::exception_ptr error) {
                if (guard->shown())
                    guard->showSnack(QStringLiteral("Vorgang konnte nicht vollständig gelöscht werden: ") +
                                     ZarnFailure::message(error));
                finish(done);
            });
    });
    frame.open();
}

void ShellIssues::openIssueLocation(ShellContext& context, const ProjectIssue& issue)
{
    if (issue.locations.isEmpty()) {
        if (context.shown())
            context.showSnack(QStringLiteral("Dieser Vorgang besitzt noch keine Fundstelle."), locationMessageMs);
        return;
    }
    // Only the first location is followed, also when the issue has several.
    const ProjectIssueLocation& location = issue.locations.first();
    if (location.sourceType == QLatin1String("plan")) {
        if (const ProjectPlan* plan = planOf(context, location)) {
            openPlan(context, *plan, location);
            return;
        }
    } else if (location.sourceType == QLatin1String("bim")) {
        // Returns in any case, because the answer comes later and openModelLocation shows its own
        // message if neither model nor plan can be opened.
        openModelLocation(context, issue, location);
        return;
    } else if (location.sourceType == QLatin1String("document") && location.documentId &&
               openDocumentLocation(context, *location.documentId)) {
        return;
    }
    unavailable(context);
}

void ShellIssues::openDefectReport(ShellContext& context, ProjectIssueKind kind, std::function<void()> done)
{
    // The report is an optional service. Without it the user gets a note and `done` still runs, so
    // a waiting caller is released.
    DefectReports* report = context.services().find<DefectReports>();
    if (!report) {
        if (context.shown())
            context.showSnack(QStringLiteral("Dieser Bereich ist in Vorbereitung."));
        finish(done);
        return;
    }
    ShellDefectReportRequest request;
    // The active project is read only when there are projects; otherwise the request keeps its
    // default project fields.
    if (!context.workspace().projects().isEmpty()) {
        const ProjectInfo& project = context.workspace().activeProject();
        request.projectId = project.id;
        request.projectLocation = project.location;
        request.projectName = project.name;
        request.projectNumber = project.number;
    }
    // True for tasks only; defects and RFIs both give false.
    request.includeTasks = kind == ProjectIssueKind::task;
    // Issues without an id cannot be named in the request and are left out. With nothing ticked
    // the list stays empty and the report still opens.
    for (const ProjectIssue& issue : selectedIssues(context))
        if (!issue.id.isEmpty())
            request.selectedIssueIds.append(issue.id);
    report->open(context, request, [done] { finish(done); });
}
