// The saves of the issue center's rows: one field at a time, written against the issue as it is
// stored when the save runs, so a second quick edit of the same row does not undo the first.
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "shell/issues/shell_issues.h"
#include "shell/services/issue_counts.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QTimer>

namespace {

constexpr int savedSnackMs = 850;
constexpr int refreshPollMs = 20;

// A refresh that reads the change stamp after the save: one already running may have read it
// before, and a refresh asked for meanwhile returns at once, so this waits for that one's end.
void refreshAfterSave(ShellContext& context, std::function<void()> done)
{
    const IssueCounts* counts = context.services().find<IssueCounts>();
    if (!counts || !counts->refreshing(context)) {
        ShellIssues::refreshCounts(context, std::move(done));
        return;
    }
    // The shell as context: the wait ends with it.
    QTimer::singleShot(refreshPollMs, context.lifetime(),
                       [&context, done = std::move(done)] { refreshAfterSave(context, done); });
}

// The stored issue (a legacy one not yet in the store is saved from the row's copy), changed by
// `change`, saved with `action`.
void saveOnWorker(ShellContext& context, const ProjectIssue& issue,
                  std::function<ProjectIssue(const ProjectIssue& stored, const ZarnDateTime& nowUtc)> change,
                  const QString& action, bool announce, std::function<void()> done)
{
    const ShellGuard guard(context);
    auto after = [guard, announce, done](bool saved) {
        if (!guard) {
            if (done)
                done();
            return;
        }
        // Also after a failure: the row then shows what is stored.
        refreshAfterSave(*guard, [guard, announce, saved, done] {
            if (guard && guard->shown()) {
                guard->redraw();
                if (announce && saved)
                    guard->showSnack(QStringLiteral("Gespeichert"), savedSnackMs);
            }
            if (done)
                done();
        });
    };
    ZarnAsync::run(
        context.lifetime(),
        [issue, change = std::move(change), action] {
            ProjectIssueRepository repository(ZarnDatabase::instance());
            const ProjectIssue stored = repository.get(issue.projectId, issue.id).value_or(issue);
            repository.save(change(stored, ZarnClock::nowUtc()), action);
            return true;
        },
        [after](bool) { after(true); },
        [guard, after](std::exception_ptr error) {
            ZarnFailure::report(QStringLiteral("Speichern"), error, guard ? guard->failureSink() : FailureSink{});
            after(false);
        });
}

} // namespace

ProjectIssue ShellIssues::applyInlineChange(const ProjectIssue& stored, const InlineIssueChange& change,
                                            const QString& actor, const ZarnDateTime& nowUtc)
{
    ordered_json payload = stored.payload.is_object() ? stored.payload : ordered_json::object();
    if (change.company)
        payload["company"] = ZarnJson::str(*change.company);
    ProjectIssueCompletion{change.status, std::nullopt, nowUtc, ProjectIssueCompletionStamp::onceEach}.writeInto(
        payload, stored);
    ProjectIssueChanges changes;
    changes.title = change.title;
    changes.description = change.description;
    changes.status = change.status;
    changes.responsible = change.responsible;
    changes.dueAt = change.updateDue ? change.dueAt : stored.dueAt;
    changes.payload = payload;
    changes.updatedBy = actor;
    changes.updatedAt = nowUtc.toUtc();
    return stored.copyWith(changes);
}

void ShellIssues::saveInlineIssue(ShellContext& context, const ProjectIssue& issue, const InlineIssueChange& change,
                                  std::function<void()> done)
{
    saveOnWorker(
        context, issue,
        [change, actor = context.userName()](const ProjectIssue& stored, const ZarnDateTime& nowUtc) {
            return applyInlineChange(stored, change, actor, nowUtc);
        },
        QStringLiteral("Direkt in Tabelle bearbeitet"), true, std::move(done));
}

void ShellIssues::saveInlineAdditionalDeadline(ShellContext& context, const ProjectIssue& issue, const QString& key,
                                               const QDate& day, std::function<void()> done)
{
    const QString value = ZarnDateTime::local(day.year(), day.month(), day.day()).toIso8601();
    saveOnWorker(
        context, issue,
        [key, value, actor = context.userName()](const ProjectIssue& stored, const ZarnDateTime& nowUtc) {
            ordered_json payload = stored.payload.is_object() ? stored.payload : ordered_json::object();
            payload[key.toStdString()] = ZarnJson::str(value);
            ProjectIssueChanges changes;
            changes.payload = payload;
            changes.updatedBy = actor;
            changes.updatedAt = nowUtc.toUtc();
            return stored.copyWith(changes);
        },
        QStringLiteral("Frist direkt geändert"), false, std::move(done));
}
