/*
 * Checks how issues from three sources become one list, how that list is counted by kind, and when
 * a changed count redraws the shell. The first three tests work on values built in memory. The
 * others start from a workspace on disk and write rows through a second connection, so that a
 * refresh has to notice them by itself. Loading and refreshing finish later through callbacks or
 * timers, so the tests wait with settle() before they look at the state. A state's project and
 * change key tell which project the current counts belong to.
 */
#include "modules.h"
#include "shell/shell_issue_counts.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/zarn_connection.h"
#include "core/plan/planviewer_state_store.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

// The fields not set here keep their defaults, and the signature test relies on that: its expected
// text contains "open" and "normal", which no test sets. An empty legacySource and legacyId make
// an issue that mirrors nothing.
ProjectIssue issue(const QString& id, ProjectIssueKind kind, const QString& legacySource = {},
                   const QString& legacyId = {})
{
    ProjectIssue i;
    i.id = id;
    i.kind = kind;
    i.title = QStringLiteral("Titel ") + id;
    i.legacySource = legacySource;
    i.legacyId = legacyId;
    return i;
}

// Writes an issue row the way another process would: on a connection of its own.
void insertFromOtherConnection(const QString& projectId, const QString& id, const QString& kind, int number)
{
    ZarnConnection other(ZarnDatabase::instance().databaseFile(), ZarnConnection::Mode::readWrite);
    // The two timestamps are fixed, so rows written by different calls differ just in project, id,
    // kind and number. A refresh must therefore notice a new row even though its updated_at is no
    // later than that of the row before it.
    other.execute(
        QStringLiteral("INSERT INTO project_issues (id, project_id, kind, sequence_number, title, created_at, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {id, projectId, kind, number, QStringLiteral("Von außen"), QStringLiteral("2026-05-01T08:00:00"),
         QStringLiteral("2026-05-01T09:00:00")});
    other.close();
}

// Gives a loaded state without a window. The load reports its end through the callback, so the
// function waits for that before handing the state out. It uses EXPECT because gtest's ASSERT
// macros can't be used in a function that returns a value.
std::unique_ptr<ZarnovaShellState> countsState()
{
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    bool done = false;
    state->loadWorkspace([&] { done = true; });
    EXPECT_TRUE(settle([&] { return done; }));
    return state;
}

// Waits for the callback, which must also come when the refresh finds nothing new or is dropped;
// otherwise the ASSERT fails. A failed ASSERT leaves this helper but not the test that called it.
void refreshAndWait(ZarnovaShellState& state, bool onlyIfChanged)
{
    bool done = false;
    ShellIssueCounts::refresh(state, onlyIfChanged, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
}

// Returns -1 for a kind without an entry, so an expected 0 proves that the zero was really stored.
int kindCount(const ZarnovaShellState& state, ProjectIssueKind kind)
{
    return state.issueCounts.value(kind, -1);
}

} // namespace

TEST(ShellIssueCounts, MergeListsAMirroredLegacyIssueOnceAsTheCentralIssue)
{
    // c1 carries the legacy key planviewer/X, which the first plan issue below has too. c2 and c3
    // have no legacy key and must not be taken for duplicates of each other.
    const QList<ProjectIssue> central = {
        issue(QStringLiteral("c1"), ProjectIssueKind::defect, QStringLiteral("planviewer"), QStringLiteral("X")),
        issue(QStringLiteral("c2"), ProjectIssueKind::task), issue(QStringLiteral("c3"), ProjectIssueKind::task)};
    const QList<ProjectIssue> plan = {
        issue(QStringLiteral("X"), ProjectIssueKind::defect, QStringLiteral("planviewer"), QStringLiteral("X")),
        issue(QStringLiteral("Y"), ProjectIssueKind::rfi, QStringLiteral("planviewer"), QStringLiteral("Y"))};
    const QList<ProjectIssue> documents = {
        issue(QStringLiteral("Y"), ProjectIssueKind::rfi, QStringLiteral("document"), QStringLiteral("Y"))};

    const QList<ProjectIssue> merged = ShellIssueCounts::merge(central, plan, documents);
    QStringList ids;
    // The source goes in front of the id because two of the remaining issues are both called Y.
    for (const ProjectIssue& i : merged)
        ids << i.legacySource + QLatin1Char('/') + i.id;
    // Five of the six issues remain, in the order central, plan, documents. Plan issue X is left
    // out because c1 stands for it. Both Y stay, since the key is source and id together and their
    // sources differ.
    EXPECT_EQ(ids, (QStringList{"planviewer/c1", "/c2", "/c3", "planviewer/Y", "document/Y"}));

    // A later central issue under the same key takes the earlier one's place.
    const QList<ProjectIssue> twice = ShellIssueCounts::merge(
        {issue(QStringLiteral("a"), ProjectIssueKind::task, QStringLiteral("document"), QStringLiteral("K")),
         issue(QStringLiteral("b"), ProjectIssueKind::task),
         issue(QStringLiteral("c"), ProjectIssueKind::defect, QStringLiteral("document"), QStringLiteral("K"))},
        {}, {});
    ASSERT_EQ(twice.size(), 2);
    // Issues a and c share document/K, so c replaces a at position 0 and b stays at position 1.
    // Appending c instead would put b first.
    EXPECT_EQ(twice[0].id, QStringLiteral("c"));
}

TEST(ShellIssueCounts, SignatureFollowsShownFieldsAndInteractions)
{
    // The list starts with b on purpose: the signature has to begin with a, so the order in which
    // issues arrive must not count as a change.
    QList<ProjectIssue> issues = {issue(QStringLiteral("b"), ProjectIssueKind::task),
                                  issue(QStringLiteral("a"), ProjectIssueKind::defect)};
    const QString base = ShellIssueCounts::signature(issues, {});
    EXPECT_TRUE(base.startsWith(QStringLiteral("a|0|Titel a|open|normal||||null|null|"))) << base.toStdString();
    // The part after '#' is for the interactions and is empty when none are passed.
    EXPECT_TRUE(base.endsWith(QLatin1Char('#')));
    issues[0].title = QStringLiteral("neu");
    EXPECT_NE(ShellIssueCounts::signature(issues, {}), base);
    const QString withComment =
        ShellIssueCounts::signature(issues, {{QStringLiteral("b"), {{QStringLiteral("comments"), 2}}},
                                             {QStringLiteral("a"), {{QStringLiteral("attachments"), 1}}}});
    // After '#' come the entries by id, each with its comments and then its attachments. A count
    // that was not given is written as 0, so a with one attachment becomes a:0:1 and b with two
    // comments becomes b:2:0.
    EXPECT_TRUE(withComment.endsWith(QStringLiteral("#a:0:1|b:2:0"))) << withComment.toStdString();
}

TEST(ShellIssueCounts, LiveCountsFromThePlanViewerRedrawOnlyWhenTheyChange)
{
    ZarnovaShellState state{ShellModules::standard()};
    QSignalSpy redraws(&state, &ZarnovaShellState::changed);
    const QList<ProjectIssue> live = {issue(QStringLiteral("1"), ProjectIssueKind::defect),
                                      issue(QStringLiteral("2"), ProjectIssueKind::defect),
                                      issue(QStringLiteral("3"), ProjectIssueKind::task)};
    ShellIssueCounts::acceptLivePlanIssueCounts(state, live);
    EXPECT_EQ(kindCount(state, ProjectIssueKind::task), 1);
    EXPECT_EQ(kindCount(state, ProjectIssueKind::defect), 2);
    // No rfi is in the list, yet its count must be a stored 0; a missing entry would read as -1
    // here.
    EXPECT_EQ(kindCount(state, ProjectIssueKind::rfi), 0);
    EXPECT_EQ(state.planIssues.size(), 3);
    EXPECT_EQ(redraws.size(), 1);
    ShellIssueCounts::acceptLivePlanIssueCounts(state, live);
    // The same list a second time leaves the spy at 1, so equal counts cause no further redraw.
    EXPECT_EQ(redraws.size(), 1);
}

TEST(ShellIssueCounts, RefreshReloadsOnlyWhenTheStampMovesAndDropsOverlappingCalls)
{
    freshStart();
    auto state = countsState();
    const QString project = state->activeProjectId;
    // An unconditional refresh first, so that the later calls with onlyIfChanged have a stored key
    // to compare with.
    refreshAndWait(*state, false);
    EXPECT_EQ(state->reconciledProjectId, project);
    EXPECT_TRUE(state->issueChangeKey.startsWith(project + QLatin1Char('#')));
    // The workspace may already hold defects, so the checks below compare with this number instead
    // of a fixed one.
    const int defectsBefore = kindCount(*state, ProjectIssueKind::defect);

    // Unchanged stamp: no reload, no redraw.
    QSignalSpy redraws(state.get(), &ZarnovaShellState::changed);
    refreshAndWait(*state, true);
    EXPECT_EQ(redraws.size(), 0);

    insertFromOtherConnection(project, QStringLiteral("ext-1"), QStringLiteral("defect"), 901);
    insertFromOtherConnection(project, QStringLiteral("ext-2"), QStringLiteral("rfi"), 902);
    // A refresh while one runs is dropped, not queued.
    state->refreshingIssueCounts = true;
    // Even a refresh that asks for an unconditional reload changes nothing while the flag is set,
    // although two new rows are waiting. Its callback still has to come.
    refreshAndWait(*state, false);
    EXPECT_EQ(kindCount(*state, ProjectIssueKind::defect), defectsBefore);
    // No real refresh is running that would clear the flag, so the test does it; otherwise the
    // next call would be dropped as well.
    state->refreshingIssueCounts = false;

    refreshAndWait(*state, true);
    EXPECT_EQ(kindCount(*state, ProjectIssueKind::defect), defectsBefore + 1);
    EXPECT_GE(kindCount(*state, ProjectIssueKind::rfi), 1);
    // The spy has watched since before the unchanged refresh. Three calls and two new rows make
    // one redraw: the unchanged and the dropped call add none, and both rows arrive in one reload.
    EXPECT_EQ(redraws.size(), 1);
    EXPECT_FALSE(state->refreshingIssueCounts);
}

TEST(ShellIssueCounts, RowsFromAnotherConnectionShowInTheBadgesWithinOneRefreshPeriod)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    ASSERT_TRUE(state.issueCountTimer);
    EXPECT_EQ(state.issueCountTimer->interval(), 3000);
    // Waits for the first refresh to end, so that the task count read next is not taken halfway
    // through it.
    ASSERT_TRUE(settle([&] { return !state.issueChangeKey.isEmpty() && !state.refreshingIssueCounts; }));
    const int tasks = kindCount(state, ProjectIssueKind::task);

    insertFromOtherConnection(state.activeProjectId, QStringLiteral("ext-task"), QStringLiteral("task"), 777);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(settle([&] { return kindCount(state, ProjectIssueKind::task) == tasks + 1; }));
    // One timer period of 3000 ms plus 500 ms for the reload. The clock starts after the insert,
    // so writing the row is not counted.
    EXPECT_LE(timer.elapsed(), 3500);
}

TEST(ShellIssueCounts, ProjectSwitchKeepsCountsUntilTheNewProjectsRefreshEnds)
{
    freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ZarnovaShellState& state = window.state();
    ASSERT_GE(state.projects.size(), 2);
    const QString second = state.projects.at(1).id;
    ASSERT_TRUE(settle([&] { return !state.issueChangeKey.isEmpty() && !state.refreshingIssueCounts; }));
    // These rows go into a project that is not active yet, so the counts can show them only after
    // the switch.
    insertFromOtherConnection(second, QStringLiteral("p2-rfi"), QStringLiteral("rfi"), 1);
    insertFromOtherConnection(second, QStringLiteral("p2-rfi2"), QStringLiteral("rfi"), 2);

    state.setActiveProject(second);
    // The switch empties the issue list at once, before any refresh for the new project has ended.
    EXPECT_TRUE(state.allIssues.isEmpty());
    // Three conditions together mark the end: the key starts with the new project's id, no refresh
    // is running, and the legacy issues were reconciled for this project. A refresh that belongs
    // to the previous project does not satisfy them.
    ASSERT_TRUE(settle([&] {
        return state.issueChangeKey.startsWith(second + QLatin1Char('#')) && !state.refreshingIssueCounts &&
               state.reconciledProjectId == second;
    }));
    EXPECT_EQ(kindCount(state, ProjectIssueKind::rfi), 2);
}

TEST(ShellIssueCounts, StartUpMirrorsThePinsOfAProjectNeverOpenedInAViewer)
{
    freshStart();
    countsState(); // the first start stores the sample workspace
    // Stores plan viewer state for project-demo with one defect pin per id, all on the plan a.pdf.
    // The caller passes the full list of pins each time.
    const auto storeState = [](const QStringList& pinIds) {
        ordered_json pins = ordered_json::array();
        for (const QString& id : pinIds)
            pins.push_back({{"id", id.toStdString()},
                            {"type", "defect"},
                            {"position", {{"dx", 5.0}, {"dy", 6.0}}},
                            {"title", ("Pin " + id).toStdString()},
                            {"status", "open"}});
        PlanviewerStateStore(ZarnDatabase::instance())
            .save(QStringLiteral("project-demo"), {{"version", 16}, {"projectObjectsByPlan", {{"a.pdf", pins}}}});
    };
    // Reads the table directly, so the result does not depend on which project a state has active.
    const auto mirrored = [] {
        QStringList titles;
        for (const ZarnRow& row : ZarnDatabase::instance().database().rawQuery(
                 QStringLiteral("SELECT title FROM project_issues WHERE project_id = 'project-demo' ORDER BY title")))
            titles << row.value(QStringLiteral("title")).toString();
        return titles;
    };

    // The first start with the migration and a later start that only mirrors.
    storeState({QStringLiteral("1")});
    // Storing pins alone creates no issue rows; the rows expected below come from the start that
    // follows.
    ASSERT_TRUE(mirrored().isEmpty());
    auto state = countsState();
    // Another project is active, so the pin was mirrored without project-demo being opened.
    EXPECT_NE(state->activeProject().id, "project-demo");
    EXPECT_EQ(mirrored(), QStringList{"Pin 1"});
    EXPECT_FALSE(state->migratingLegacyIssues);

    // Ends the first state before the pins change, so that the next one is a separate start on the
    // same database.
    state.reset();
    storeState({QStringLiteral("1"), QStringLiteral("2")});
    state = countsState();
    // Pin 1 is listed once although two starts have seen it, so a later start adds the new pin and
    // does not repeat the old one.
    EXPECT_EQ(mirrored(), QStringList({"Pin 1", "Pin 2"}));
}
