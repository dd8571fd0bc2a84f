/*
 * Keeps the shell state's issue lists, the counts per kind and the interaction counts in step with
 * the database for the active project. A timer polls, and the state's changed signal triggers a
 * full refresh when the project switches. A refresh first reads a change stamp on the worker, then
 * loads the issues there, and finally merges and stores them in the state, redrawing if something
 * differs. The flag refreshingIssueCounts lets one refresh run at a time. Service modules reach
 * the same functions and lists through the IssueCounts adapter at the end.
 */
#include "shell/shell_issue_counts.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/domain/project_issue_merge.h"
#include "shell/zarnova_shell.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// Issues of another kind would still be in allIssues but get no entry in issueCounts.
const QList<ProjectIssueKind> countedKinds = {ProjectIssueKind::task, ProjectIssueKind::defect, ProjectIssueKind::rfi};

// The result of one worker pass. It travels to the callback as a whole, so the worker never
// touches the shell state.
struct IssueLoad {
    QList<ProjectIssue> central;
    // The inner keys read in this code are "comments" and "attachments".
    QMap<QString, QMap<QString, int>> interactionCounts;
    QMap<QString, QString> roomLabels;
    QList<ProjectIssue> documentIssues;
    QList<ProjectIssue> planIssues;
};

// The word "null" keeps an unset time visible as a field of its own in the signature line.
QString timeText(const std::optional<ZarnDateTime>& time)
{
    return time ? time->toIso8601() : QStringLiteral("null");
}

// Stores the counts of `issues`; true when one of them changed.
bool storeCounts(ZarnovaShellState& state, const QList<ProjectIssue>& issues)
{
    bool changed = false;
    for (ProjectIssueKind kind : countedKinds) {
        const int count =
            int(std::count_if(issues.begin(), issues.end(), [kind](const ProjectIssue& i) { return i.kind == kind; }));
        // A kind without an entry counts as 0. With 2 tasks stored and 3 in the list, the count is
        // replaced and reported as changed; a first load with no defects changes nothing for
        // defects.
        if (state.issueCounts.value(kind, 0) != count) {
            state.issueCounts[kind] = count;
            changed = true;
        }
    }
    return changed;
}

void debugFailure(std::exception_ptr error)
{
    qInfo().noquote() << QStringLiteral("ZARNOVA Vorgangszähler konnten nicht geladen werden: ") +
                             ErrorLog::describe(error);
}

} // namespace

void ShellIssueCounts::install(ZarnovaShellState& state)
{
    QPointer<ZarnovaShellState> guard(&state);
    // The timer is a child of the state and is created only if there is none yet.
    if (!state.issueCountTimer) {
        state.issueCountTimer = new QTimer(&state);
        state.issueCountTimer->setInterval(refreshInterval);
        // Polling passes onlyIfChanged, so a tick with an unchanged stamp ends after that one
        // small read. Ticks during the first load or the migration of legacy issues are skipped.
        QObject::connect(state.issueCountTimer, &QTimer::timeout, &state, [guard] {
            if (guard && guard->workspaceLoaded && !guard->migratingLegacyIssues)
                refresh(*guard, true);
        });
        state.issueCountTimer->start();
    }
    // The end of the first load and every project switch ask for a full refresh.
    auto seenProject = std::make_shared<std::optional<QString>>();
    // seenProject starts unset, so the first signal after loading counts as a switch. The early
    // return comes before the project is noted; otherwise that first refresh would be lost.
    QObject::connect(&state, &ZarnovaShellState::changed, &state, [guard, seenProject] {
        if (!guard || !guard->workspaceLoaded || guard->workspace().projects().isEmpty())
            return;
        const QString active = guard->workspace().activeProject().id;
        // Signals that leave the active project as it was end here.
        if (*seenProject == active)
            return;
        *seenProject = active;
        // The load refreshes the counts itself once the start-up migration is done.
        if (!guard->migratingLegacyIssues)
            refresh(*guard, false);
    });
}

QList<ProjectIssue> ShellIssueCounts::merge(const QList<ProjectIssue>& central, const QList<ProjectIssue>& planIssues,
                                            const QList<ProjectIssue>& documentIssues)
{
    return ProjectIssueMerge::mergeByKey(central, planIssues, documentIssues);
}

// Builds a text that is compared as a whole to decide on a redraw. It holds one line per issue,
// then "#", then the interactions: key a1 with 2 comments and 1 attachment ends the text with
// "#a1:2:1". A field that is not listed has no influence.
QString ShellIssueCounts::signature(const QList<ProjectIssue>& issues,
                                    const QMap<QString, QMap<QString, int>>& interactionCounts)
{
    // Pointers into `issues` allow sorting without copying the issues; they are valid only inside
    // this call.
    QList<const ProjectIssue*> sorted;
    for (const ProjectIssue& issue : issues)
        sorted.append(&issue);
    // Sorting by id makes the text independent of the order the lists were merged in. Equal ids
    // keep their incoming order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ProjectIssue* a, const ProjectIssue* b) { return a->id < b->id; });
    QStringList lines;
    for (const ProjectIssue* issue : sorted)
        lines << QStringList{issue->id,
                             QString::number(issue->number),
                             issue->title,
                             name(issue->status),
                             name(issue->priority),
                             issue->responsible,
                             issue->company(),
                             issue->trade,
                             timeText(issue->dueAt),
                             timeText(issue->resolvedAt()),
                             issue->updatedAt.toIso8601()}
                     .join(QLatin1Char('|'));
    // QMap iterates its keys in code-unit order.
    QStringList interactions;
    for (auto it = interactionCounts.constBegin(); it != interactionCounts.constEnd(); ++it)
        interactions << it.key() + QLatin1Char(':') + QString::number(it->value(QStringLiteral("comments"), 0)) +
                            QLatin1Char(':') + QString::number(it->value(QStringLiteral("attachments"), 0));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('#') + interactions.join(QLatin1Char('|'));
}

// Works in two worker steps, the stamp and then the load. `done` also runs when nothing had to be
// loaded or when a step failed, so it says that the call has ended, not that there is new data.
void ShellIssueCounts::refresh(ZarnovaShellState& state, bool onlyIfChanged, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    // A call during a running refresh is not queued: its `done` runs at once, before the other
    // refresh has finished.
    if (state.refreshingIssueCounts || state.workspace().projects().isEmpty()) {
        finish();
        return;
    }
    state.refreshingIssueCounts = true;
    QPointer<ZarnovaShellState> guard(&state);
    // The flag is cleared before `done` runs, so `done` may itself start a refresh. The exits of
    // the callbacks below go through here; one that did not would leave the flag set and block
    // later refreshes.
    auto end = [guard, finish] {
        if (guard)
            guard->refreshingIssueCounts = false;
        finish();
    };
    // Taken by value now, because the worker must not read the state and the user may switch
    // projects meanwhile.
    const QString projectId = state.workspace().activeProject().id;
    auto failed = [end](std::exception_ptr error) {
        debugFailure(error);
        end();
    };
    ZarnAsync::run(
        &state, [projectId] { return ProjectIssueRepository(ZarnDatabase::instance()).changeStamp(projectId); },
        [guard, projectId, onlyIfChanged, end, failed](const QString& stamp) {
            if (!guard) {
                end();
                return;
            }
            // The project id is part of the key, so equal stamps of two projects stay apart: stamp
            // 7 gives "p1#7" and "p2#7". A switch made during a refresh is thus noticed at the
            // next tick.
            const QString key = projectId + QLatin1Char('#') + stamp;
            if (onlyIfChanged && key == guard->issueChangeKey) {
                end();
                return;
            }
            guard->issueChangeKey = key;
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            // Only the last reconciled project is remembered, so going from A to B and back
            // reconciles A again.
            const bool reconcile = guard->reconciledProjectId != projectId;
            ZarnAsync::run(
                guard.data(),
                [projectId, reconcile] {
                    ProjectIssueRepository repository(ZarnDatabase::instance());
                    // Must come before the lists are read, so that they contain its result.
                    if (reconcile)
                        repository.reconcileProject(projectId);
                    IssueLoad load;
                    load.central = repository.list(projectId);
                    load.interactionCounts = repository.interactionCounts(projectId);
                    load.roomLabels = repository.roomLabels(projectId);
                    load.documentIssues = repository.listLegacyDocumentIssues(projectId);
                    load.planIssues = repository.listLegacyPlanIssues(projectId);
                    return load;
                },
                [guard, projectId, reconcile, timer, end, failed](const IssueLoad& load) {
                    if (!guard || !guard->shown()) {
                        end();
                        return;
                    }
                    // An exception leaving this callback would skip `end`, and the refresh flag
                    // would stay set.
                    try {
                        ZarnovaShellState& s = *guard;
                        // Noted before the project check: the reconciling did take place, even if
                        // the loaded lists are dropped below.
                        if (reconcile)
                            s.reconciledProjectId = projectId;
                        // A switch while loading: these results belong to the old project.
                        if (s.workspace().activeProject().id != projectId) {
                            end();
                            return;
                        }
                        s.documentIssues = load.documentIssues;
                        s.planIssues = load.planIssues;
                        s.issueInteractionCounts = load.interactionCounts;
                        s.issueRoomLabels = load.roomLabels;
                        s.allIssues = merge(load.central, load.planIssues, load.documentIssues);
                        // Compared apart from the signature, since live counts may have replaced
                        // the stored ones. If a load stored 3 tasks and a live call then 5, the
                        // next load can find the same signature, yet it restores 3 and must
                        // redraw.
                        const bool countsChanged = storeCounts(s, s.allIssues);
                        const QString next = signature(s.allIssues, s.issueInteractionCounts);
                        if (next != s.issueSignature) {
                            s.issueSignature = next;
                            s.redraw();
                        } else if (countsChanged) {
                            s.redraw();
                        }
                        // The time spans the worker's load, the wait for delivery and the merge;
                        // only slow runs are logged.
                        if (timer->elapsed() > 150)
                            ErrorLog::info(QStringLiteral("Vorgänge neu geladen: ") +
                                           QString::number(s.allIssues.size()) + QStringLiteral(" in ") +
                                           QString::number(timer->elapsed()) + QStringLiteral(" ms"));
                    } catch (...) {
                        failed(std::current_exception());
                        return;
                    }
                    end();
                },
                failed);
        },
        failed);
}

// Counts exactly the issues passed in, without merging others. allIssues and the signature stay as
// they are until the next full load.
void ShellIssueCounts::acceptLivePlanIssueCounts(ZarnovaShellState& state, const QList<ProjectIssue>& issues)
{
    if (!state.shown())
        return;
    state.planIssues = issues;
    if (storeCounts(state, issues))
        state.redraw();
}

void ShellIssueCounts::clearLivePlanIssueCounts(ZarnovaShellState& state)
{
    // Makes the next load reconcile the project again.
    state.reconciledProjectId.reset();
    // A computed signature contains at least "#", so the next load differs from this empty one and
    // redraws. issueChangeKey is kept: refilling the lists under an unchanged stamp takes a
    // refresh with onlyIfChanged false.
    state.issueSignature.clear();
    state.planIssues.clear();
    state.documentIssues.clear();
    state.allIssues.clear();
}

namespace {

// Passes the IssueCounts calls on to the static functions and the state's fields. The context
// argument is not used; the state given at construction decides.
class FrameIssueCounts : public IssueCounts {
public:
    // Each shell state provides its own, so the counts are always that state's.
    explicit FrameIssueCounts(ZarnovaShellState& state) : m_state(state) {}

    void refresh(ShellContext& context, bool onlyIfChanged, std::function<void()> done) override
    {
        ShellIssueCounts::refresh(m_state, onlyIfChanged, std::move(done));
    }
    void acceptLivePlanIssueCounts(ShellContext& context, const QList<ProjectIssue>& issues) override
    {
        ShellIssueCounts::acceptLivePlanIssueCounts(m_state, issues);
    }
    void clearLivePlanIssueCounts(ShellContext& context) override
    {
        ShellIssueCounts::clearLivePlanIssueCounts(m_state);
    }
    bool refreshing(const ShellContext& context) const override { return m_state.refreshingIssueCounts; }
    QString changeKey(const ShellContext& context) const override { return m_state.issueChangeKey; }
    // This and the other list getters return references into the state, whose contents the next
    // refresh replaces. A caller that needs a fixed picture must copy.
    const QList<ProjectIssue>& legacyPlanIssues(const ShellContext& context) const override
    {
        return m_state.planIssues;
    }
    const QList<ProjectIssue>& legacyDocumentIssues(const ShellContext& context) const override
    {
        return m_state.documentIssues;
    }
    const QList<ProjectIssue>& issues(const ShellContext& context) const override { return m_state.allIssues; }
    const QMap<QString, QMap<QString, int>>& interactionCounts(const ShellContext& context) const override
    {
        return m_state.issueInteractionCounts;
    }
    const QMap<QString, QString>& roomLabels(const ShellContext& context) const override
    {
        return m_state.issueRoomLabels;
    }

private:
    // A plain reference, so the adapter must not be used after the state is destroyed.
    ZarnovaShellState& m_state;
};

} // namespace

std::shared_ptr<IssueCounts> ShellIssueCounts::service(ZarnovaShellState& state)
{
    // Each call makes a new adapter; it holds no data of its own, so several for one state show
    // the same lists.
    return std::make_shared<FrameIssueCounts>(state);
}
