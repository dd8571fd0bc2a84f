/*
 * Checks the rules by which the issue center merges, filters, sorts, counts and labels issues.
 * Hand-written tables settle each rule on a few issues, Scenario takes a small store and its
 * legacy copies through the whole computation, and a plainly written reference is then compared
 * with compute on several hundred generated issues. The moment and the day are passed in as fixed
 * values, so no expectation depends on when the tests run. Most checks reduce issues to their ids,
 * which shows membership and order at once.
 */
#include "shell/issues/issue_center_logic.h"

#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "support/test_ids.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace IssueCenterLogic;

namespace {

using ZarnTestIds::project;
// Handed to deadlineColor as the colour for a missing deadline. It differs from the other expected
// colours, so a wrong branch shows.
const QColor muted(0x80, 0x80, 0x80);

// Monday 10 March 2025, 14:30 local.
ZarnDateTime nowInstant()
{
    return ZarnDateTime::local(2025, 3, 10, 14, 30);
}

// Each call wraps the same instant, so the limits for overdue and for the next seven days do not
// move while a test runs.
Now now()
{
    return Now::at(nowInstant());
}

// Leaves the legacy source and id unset, so the issue's selection key is a colon and its id, such
// as ":yesterday". The title follows from the id: "s1" becomes "Mangel s1".
ProjectIssue defect(const QString& id, qint64 number, ProjectIssueStatus status = ProjectIssueStatus::open,
                    std::optional<ZarnDateTime> dueAt = std::nullopt)
{
    ProjectIssue issue;
    issue.id = id;
    issue.projectId = project;
    issue.kind = ProjectIssueKind::defect;
    issue.number = number;
    issue.title = QStringLiteral("Mangel ") + id;
    issue.status = status;
    issue.dueAt = dueAt;
    return issue;
}

// Takes its issue by value and returns the changed copy. The key then comes from the pin,
// "planviewer:pin-1" for instance, so two issues with different ids can still count as the same
// one.
ProjectIssue fromPlan(ProjectIssue issue, const QString& pinId)
{
    issue.legacySource = QStringLiteral("planviewer");
    issue.legacyId = pinId;
    return issue;
}

template <class Issues> QStringList ids(const Issues& issues)
{
    QStringList list;
    for (const ProjectIssue& issue : issues)
        list << issue.id;
    return list;
}

// Sets only status and deadline; source, basis, the done chip and the sorting keep their defaults.
// A test that needs those changes them on the returned value.
Filters filter(const QString& status, const QString& deadline = QStringLiteral("Alle Fristen"))
{
    Filters filters;
    filters.status = status;
    filters.deadline = deadline;
    return filters;
}

// Applies passes alone, without merging or sorting, so the expected ids are written in the order
// of the input.
QStringList shown(const QList<ProjectIssue>& issues, const Filters& filters, const Now& at = now())
{
    QStringList list;
    for (const ProjectIssue& issue : issues)
        if (passes(issue, filters, at))
            list << issue.id;
    return list;
}

// Six defects of the store (one closed, one due yesterday, one due today at 00:00, one from a plan
// pin) and the pin's own copy from the plan viewer state with an older title.
struct Scenario {
    QList<ProjectIssue> store;
    QList<ProjectIssue> legacyPlan;
    // Stays empty in this scenario; copies from documents are covered by the merge test and the
    // generated lists.
    QList<ProjectIssue> legacyDocument;

    Scenario()
    {
        store = {defect("closed", 1, ProjectIssueStatus::closed, ZarnDateTime::local(2025, 3, 1)),
                 defect("yesterday", 2, ProjectIssueStatus::inProgress, ZarnDateTime::local(2025, 3, 9)),
                 defect("today", 3, ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 10)),
                 defect("later", 4, ProjectIssueStatus::review, ZarnDateTime::local(2025, 3, 18)),
                 defect("none", 5, ProjectIssueStatus::waiting),
                 fromPlan(defect("pinned", 6), QStringLiteral("pin-1"))};
        // Index 5 is "pinned". Its title differs from the "Riss" of the copy below, which reveals
        // which of the two survived the merge.
        store[5].title = QStringLiteral("Riss in der Wand");
        // The copy has an id and number of its own; only the pin id ties it to the store's issue.
        ProjectIssue pinCopy = fromPlan(defect("pin-1", 0), QStringLiteral("pin-1"));
        pinCopy.title = QStringLiteral("Riss");
        // This issue and the task after it each break one condition for legacy issues, the project
        // here and the kind there. Their pin ids are unknown to the store, so nothing but that
        // condition keeps them out.
        ProjectIssue otherProject = fromPlan(defect("elsewhere", 0), QStringLiteral("pin-2"));
        otherProject.projectId = QStringLiteral("p2");
        ProjectIssue task = fromPlan(defect("task", 0), QStringLiteral("pin-3"));
        task.kind = ProjectIssueKind::task;
        legacyPlan = {pinCopy, otherProject, task};
    }

    // Fixes project, kind and moment, so a test varies only filters and search.
    Result compute(const Filters& filters = {}, const QString& search = {}) const
    {
        // The namespace has to be written out: inside this member the bare name would find the
        // member itself and not the function under test.
        return IssueCenterLogic::compute(store, legacyPlan, legacyDocument, project, ProjectIssueKind::defect, search,
                                         filters, now());
    }
};

} // namespace

TEST(IssueCenterLogic, TheSixDefectsWithAPinCopyGiveTheFiguresAndListTheDuplicateOnce)
{
    const Scenario scenario;
    const Result result = scenario.compute();

    // Nine issues go in and six come out: the pin copy shares its key with "pinned", and the other
    // two legacy issues fail on project or kind.
    EXPECT_EQ(ids(result.merged), (QStringList{"closed", "yesterday", "today", "later", "none", "pinned"}));
    EXPECT_EQ(result.merged.last().title, "Riss in der Wand");
    EXPECT_EQ(result.figures.merged, 6);
    // Six merged less the closed one. That one was due on 1 March but does not count as overdue,
    // since only open issues do.
    EXPECT_EQ(result.figures.open, 5);
    // Due yesterday and due today at 00:00 both lie before now.
    EXPECT_EQ(result.figures.overdue, 2);
    EXPECT_EQ(result.figures.done, 1);
    EXPECT_EQ(ids(result.visible), (QStringList{"yesterday", "today", "later", "none", "pinned"}));

    // The filters change what is shown, never the figures.
    const Result done = scenario.compute(filter("Erledigt"));
    EXPECT_EQ(ids(done.visible), QStringList{"closed"});
    EXPECT_EQ(done.figures.open, 5);
    EXPECT_EQ(done.figures.done, 1);
}

// Each legacy issue carries "fenster" in a different field or not at all, so one search shows
// which fields are read: description, trade and responsible match, while the door has it nowhere.
TEST(IssueCenterLogic, MergeTakesLegacyIssuesOnlyOfTheProjectKindAndSearch)
{
    const QList<ProjectIssue> store = {defect("s1", 1), defect("s2", 2)};
    ProjectIssue window = fromPlan(defect("w", 3), QStringLiteral("pin-w"));
    window.title = QStringLiteral("Riss");
    window.description = QStringLiteral("unter dem FENSTER links");
    ProjectIssue door = fromPlan(defect("d", 4), QStringLiteral("pin-d"));
    door.title = QStringLiteral("Tür klemmt");
    ProjectIssue byTrade = defect("t", 5);
    byTrade.legacySource = QStringLiteral("document");
    byTrade.legacyId = QStringLiteral("doc-t");
    byTrade.trade = QStringLiteral("Fensterbau");
    ProjectIssue byResponsible = defect("r", 6);
    byResponsible.legacySource = QStringLiteral("document");
    byResponsible.legacyId = QStringLiteral("doc-r");
    byResponsible.responsible = QStringLiteral("Fenstermann");

    // The store has already searched its own issues; only legacy ones are matched here.
    EXPECT_EQ(ids(merge(store, {window, door}, {byTrade, byResponsible}, project, ProjectIssueKind::defect,
                        QStringLiteral("  fenster "))),
              (QStringList{"s1", "s2", "w", "t", "r"}));
    // A search of blanks is empty once trimmed and filters nothing, so the door comes in as well.
    EXPECT_EQ(ids(merge(store, {window, door}, {byTrade}, project, ProjectIssueKind::defect, QStringLiteral("   "))),
              (QStringList{"s1", "s2", "w", "d", "t"}));
    // The store's defects stay although tasks are asked for: merge takes the store as already
    // selected and tests kind and project on legacy issues alone. The next check shows the same
    // for a foreign project.
    EXPECT_EQ(ids(merge(store, {window}, {}, project, ProjectIssueKind::task, {})), (QStringList{"s1", "s2"}));
    EXPECT_EQ(ids(merge(store, {window}, {}, QStringLiteral("p2"), ProjectIssueKind::defect, {})),
              (QStringList{"s1", "s2"}));

    // A key repeated in the store keeps its first place with the later value; a plan copy beats
    // the document copy of the same key.
    ProjectIssue again = defect("s1", 1);
    again.title = QStringLiteral("neu");
    // Same key as the window, "planviewer:pin-w", but passed in the document list.
    ProjectIssue sameAsWindow = window;
    sameAsWindow.title = QStringLiteral("Dokumentkopie");
    const QList<ProjectIssue> merged = merge({defect("s1", 1), defect("s2", 2), again}, {window}, {sameAsWindow},
                                             project, ProjectIssueKind::defect, {});
    EXPECT_EQ(ids(merged), (QStringList{"s1", "s2", "w"}));
    EXPECT_EQ(merged.first().title, "neu");
    EXPECT_EQ(merged.last().title, "Riss");
    // The same two versions of "s1" the other way round. Now the plain title wins, so it is the
    // later position that decides and not the content.
    const QList<ProjectIssue> storeOnly =
        merge({again, defect("s2", 2), defect("s1", 1)}, {window}, {}, project, ProjectIssueKind::task, {});
    EXPECT_EQ(ids(storeOnly), (QStringList{"s1", "s2"}));
    EXPECT_EQ(storeOnly.first().title, "Mangel s1");
}

// One issue for each status, so every expected list shows exactly which statuses a filter lets
// through.
TEST(IssueCenterLogic, StatusFiltersAndTheDoneChip)
{
    const QList<ProjectIssue> issues = {
        defect("open", 1, ProjectIssueStatus::open),     defect("progress", 2, ProjectIssueStatus::inProgress),
        defect("review", 3, ProjectIssueStatus::review), defect("waiting", 4, ProjectIssueStatus::waiting),
        defect("done", 5, ProjectIssueStatus::done),     defect("closed", 6, ProjectIssueStatus::closed)};
    const QStringList open{"open", "progress", "review", "waiting"};
    struct Case {
        const char* status;
        bool showDone;
        QStringList expected;
    };
    // Each status filter appears with the chip off and on. The chip makes a difference only for
    // "Alle Status"; a status chosen by name means the same either way.
    const Case cases[] = {
        {"Alle Status", false, open},
        {"Alle Status", true, open + QStringList{"done", "closed"}},
        {"Offen", false, open},
        {"Offen", true, open},
        {"In Bearbeitung", false, {"progress"}},
        {"In Bearbeitung", true, {"progress"}},
        // "Erledigt" shows done and closed issues while the chip is off.
        {"Erledigt", false, {"done", "closed"}},
        {"Erledigt", true, {"done", "closed"}},
    };
    for (const Case& c : cases) {
        Filters filters = filter(c.status);
        filters.showDone = c.showDone;
        EXPECT_EQ(shown(issues, filters), c.expected) << c.status << " showDone " << c.showDone;
    }
}

TEST(IssueCenterLogic, DeadlineFiltersCompareInstantsExceptTodayWhichComparesDays)
{
    const ZarnDateTime at = nowInstant();
    // Seven days are 604,800,000,000 microseconds, more than a 32-bit int holds, so the first
    // factor is widened before the multiplication.
    const ZarnDateTime weekAhead = at.addMicros(qint64(7) * 24 * 3600 * 1000 * 1000);
    // The extra deadlines live in the payload while dueAt stays unset, so this issue and the next
    // also count as having no deadline.
    ProjectIssue followUp = defect("followUp", 10);
    followUp.payload["followUpDueAt"] = "2025-03-20T00:00:00.000";
    ProjectIssue finalDate = defect("final", 11);
    finalDate.payload["finalDueAt"] = "2025-04-01";
    // Neither a text that is no date nor a null may pass as an active deadline; the issue may
    // appear under "Ohne Frist" and nowhere else.
    ProjectIssue unreadable = defect("unreadable", 12);
    unreadable.payload["followUpDueAt"] = "bald";
    unreadable.payload["finalDueAt"] = nullptr;
    // Pairs one microsecond apart sit on both limits: "justBefore" against "exactlyNow" at the
    // present moment, "weekAhead" against "pastWeek" at the end of the seven days.
    const QList<ProjectIssue> issues = {
        defect("midnight", 1, ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 10)),
        defect("justBefore", 2, ProjectIssueStatus::open, at.addMicros(-1)),
        defect("exactlyNow", 3, ProjectIssueStatus::open, at),
        defect("tonight", 4, ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 10, 23, 59)),
        defect("weekAhead", 5, ProjectIssueStatus::open, weekAhead),
        defect("pastWeek", 6, ProjectIssueStatus::open, weekAhead.addMicros(1)),
        defect("yesterday", 7, ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 9, 23, 59)),
        defect("doneToday", 8, ProjectIssueStatus::done, ZarnDateTime::local(2025, 3, 10, 18)),
        followUp,
        finalDate,
        unreadable,
    };
    struct Case {
        const char* deadline;
        QStringList expected;
    };
    // An issue due exactly now is not overdue but the first of the next seven days, and the last
    // instant of those days still belongs to them. "midnight" is in two views: 00:00 lies before
    // 14:30, yet it is the same day.
    const Case cases[] = {
        {"Überfällig", {"midnight", "justBefore", "yesterday"}},
        {"Nächste 7 Tage", {"exactlyNow", "tonight", "weekAhead"}},
        {"Heute fällig", {"midnight", "justBefore", "exactlyNow", "tonight"}},
        {"Ohne Frist", {"followUp", "final", "unreadable"}},
        {"Nachfrist aktiv", {"followUp"}},
        {"Letzte Frist aktiv", {"final"}},
    };
    for (const Case& c : cases) {
        Filters filters = filter(QStringLiteral("Alle Status"), c.deadline);
        // The done issue would match on its day alone; it stays out of every deadline view.
        filters.showDone = true;
        EXPECT_EQ(shown(issues, filters), c.expected) << c.deadline;
    }
}

// Source and basis are independent filters, and an issue must satisfy both.
TEST(IssueCenterLogic, SourceAndBasisFilters)
{
    ProjectIssue plan = fromPlan(defect("plan", 1), QStringLiteral("pin"));
    // An empty location is enough, as its presence is what counts: "free" is the one issue without
    // any, and the only one under "Ohne Fundstelle".
    plan.locations = {ProjectIssueLocation{}};
    ProjectIssue document = defect("document", 2);
    document.legacySource = QStringLiteral("document");
    document.legacyId = QStringLiteral("doc");
    document.locations = {ProjectIssueLocation{}};
    document.payload["deadlineBase"] = "SIA 118";
    ProjectIssue free = defect("free", 3);
    // This text belongs to none of the named bases, so the issue turns up only under "Alle
    // Grundlagen".
    free.payload["deadlineBase"] = "Keine Grundlage";
    ProjectIssue vob = defect("vob", 4);
    vob.payload["deadlineBase"] = "VOB/B · DIN";
    vob.locations = {ProjectIssueLocation{}};
    // Has a location but no legacy source, like "vob", so neither "Plan" nor "Dokument" lists it.
    ProjectIssue manual = defect("manual", 5);
    manual.payload["deadlineBase"] = "Vertraglich / manuell";
    manual.locations = {ProjectIssueLocation{}};
    const QList<ProjectIssue> issues = {plan, document, free, vob, manual};

    struct Case {
        const char* source;
        const char* basis;
        QStringList expected;
    };
    const Case cases[] = {
        {"Alle Quellen", "Alle Grundlagen", {"plan", "document", "free", "vob", "manual"}},
        {"Plan", "Alle Grundlagen", {"plan"}},
        {"Dokument", "Alle Grundlagen", {"document"}},
        {"Ohne Fundstelle", "Alle Grundlagen", {"free"}},
        // An issue without a basis counts as contractual.
        {"Alle Quellen", "Vertraglich", {"plan", "manual"}},
        {"Alle Quellen", "SIA 118", {"document"}},
        {"Alle Quellen", "ÖNORM B 2110", {}},
        {"Alle Quellen", "VOB/B · DIN", {"vob"}},
        {"Plan", "SIA 118", {}},
    };
    // In the last case "plan" has the source and "document" the basis, but no issue has both, so
    // nothing is shown.
    for (const Case& c : cases) {
        Filters filters;
        filters.source = QString::fromUtf8(c.source);
        filters.basis = QString::fromUtf8(c.basis);
        EXPECT_EQ(shown(issues, filters), c.expected) << c.source << " / " << c.basis;
    }
    // The missing basis is filled in when it is read; the payload of "plan" holds no such entry.
    EXPECT_EQ(deadlineBase(plan), "Vertraglich / manuell");
    EXPECT_EQ(deadlineBase(free), "Keine Grundlage");
}

TEST(IssueCenterLogic, SortEachColumnBothWays)
{
    auto make = [](const char* id, qint64 number, const char* title, ProjectIssuePriority priority,
                   ProjectIssueStatus status, const char* responsible, std::optional<ZarnDateTime> due) {
        ProjectIssue issue = defect(id, number, status, due);
        issue.title = QString::fromUtf8(title);
        issue.priority = priority;
        issue.responsible = QString::fromUtf8(responsible);
        return issue;
    };
    // The input order a to e is the right answer for no column, so a sort that does nothing fails
    // in each of them.
    const QList<ProjectIssue> issues = {
        make("a", 3, "Zaun", ProjectIssuePriority::low, ProjectIssueStatus::open, "bauer",
             ZarnDateTime::local(2025, 4, 1)),
        make("b", 1, "Ärger", ProjectIssuePriority::critical, ProjectIssueStatus::waiting, "Öz", std::nullopt),
        make("c", 4, "anker", ProjectIssuePriority::normal, ProjectIssueStatus::done, "Zeller",
             ZarnDateTime::local(2025, 3, 1)),
        make("d", 2, "Bad", ProjectIssuePriority::high, ProjectIssueStatus::review, "Adler",
             ZarnDateTime::local(2025, 3, 15)),
        make("e", 5, "dach", ProjectIssuePriority::critical, ProjectIssueStatus::closed, "meier",
             ZarnDateTime::utc(2025, 3, 10, 12)),
    };
    struct Case {
        const char* column;
        QStringList ascending;
    };
    // An unknown column falls back to the number, where 1 to 5 belong to b, d, a, c and e.
    const Case cases[] = {
        {"number", {"b", "d", "a", "c", "e"}},
        {"unknown", {"b", "d", "a", "c", "e"}},
        // Lower-cased code units: umlauts after every plain letter.
        {"name", {"c", "d", "e", "a", "b"}},
        {"responsible", {"d", "a", "e", "c", "b"}},
        // "Erledigt", "Geschlossen", "Offen", "Wartet", "Zur Prüfung".
        {"status", {"c", "e", "a", "b", "d"}},
        // No deadline counts as 9999: last ascending, first descending.
        {"deadline", {"c", "e", "d", "a", "b"}},
    };
    for (const Case& c : cases) {
        QList<ProjectIssue> sorted = issues;
        sort(sorted, c.column, true);
        EXPECT_EQ(ids(sorted), c.ascending) << c.column;
        // Runs on the list just sorted upwards. The plain reversal is a valid expectation only
        // because no two issues tie in these columns; ties keep their order in both directions.
        sort(sorted, c.column, false);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(ids(sorted), descending) << c.column << " descending";
    }

    // Priority: critical first; the two critical ones compare equal.
    QList<ProjectIssue> byPriority = issues;
    // Two issues are critical, so the first two places are checked by priority and only the rest
    // by id: high, normal, low.
    sort(byPriority, "priority", true);
    EXPECT_EQ(byPriority[0].priority, ProjectIssuePriority::critical);
    EXPECT_EQ(byPriority[1].priority, ProjectIssuePriority::critical);
    EXPECT_EQ(ids(byPriority).mid(2), (QStringList{"d", "c", "a"}));
    EXPECT_EQ(compare(issues[1], issues[4], "priority", true), 0);
    // The result already includes the direction: negative means the first issue is listed before
    // the second. Critical stands before low when ascending, and the sign turns when descending.
    EXPECT_LT(compare(issues[1], issues[0], "priority", true), 0);
    EXPECT_GT(compare(issues[1], issues[0], "priority", false), 0);
    // Issue "b" has no deadline and counts as the year 9999, so it follows the one due on 1 April
    // until the direction turns.
    EXPECT_GT(compare(issues[1], issues[0], "deadline", true), 0);
    EXPECT_LT(compare(issues[1], issues[0], "deadline", false), 0);
}

TEST(IssueCenterLogic, ComputeShowsTheSortedFilteredListAndToggleSortFlipsOrStartsAscending)
{
    const Scenario scenario;
    Filters filters;
    filters.sortColumn = QStringLiteral("deadline");
    filters.sortAscending = false;
    // "none" and "pinned" both lack a deadline and tie at the front, where they keep their merged
    // order. The closed issue is still hidden by the default filter.
    EXPECT_EQ(ids(scenario.compute(filters).visible), (QStringList{"none", "pinned", "later", "today", "yesterday"}));

    struct Step {
        const char* clicked;
        const char* column;
        bool ascending;
    };
    // The steps build on one another, since column and direction carry over. Moving from a
    // descending "name" to "status" starts ascending again, so a new column does not inherit the
    // old direction.
    const Step steps[] = {
        {"number", "number", false}, {"number", "number", true},  {"name", "name", true},     {"name", "name", false},
        {"status", "status", true},  {"status", "status", false}, {"status", "status", true},
    };
    QString column = QStringLiteral("number");
    bool ascending = true;
    for (const Step& step : steps) {
        // Changes both variables in place, which is why they are declared outside the loop.
        toggleSort(column, ascending, step.clicked);
        EXPECT_EQ(column, step.column);
        EXPECT_EQ(ascending, step.ascending) << step.clicked;
    }
}

// The selection is a set of keys and not of issues, so it can outlive the rows it was made from;
// pruning cuts it down to what is on show.
TEST(IssueCenterLogic, NarrowingAFilterKeepsOnlyTheVisibleSelection)
{
    const Scenario scenario;
    const Result all = scenario.compute();
    QSet<QString> selected;
    for (const ProjectIssue& issue : all.visible)
        selected.insert(ShellIssues::issueSelectionKey(issue));
    // A key without an issue behind it. Six keys go in and five remain.
    selected.insert(QStringLiteral(":verschwunden"));
    EXPECT_EQ(pruneSelection(selected, all.visible).size(), 5);

    const Result overdue = scenario.compute(filter("Alle Status", "Überfällig"));
    EXPECT_EQ(pruneSelection(selected, overdue.visible), (QSet<QString>{":yesterday", ":today"}));
    EXPECT_TRUE(pruneSelection({}, all.visible).isEmpty());
    // The pin copy's key names the store's issue made from it.
    EXPECT_EQ(pruneSelection({"planviewer:pin-1"}, all.visible), QSet<QString>{"planviewer:pin-1"});
}

// The filter values differ from the defaults, so one that Filters::of failed to carry over would
// show.
TEST(IssueCenterLogic, FiltersAreReadFromTheCenterState)
{
    ShellIssueCenterState state;
    state.issueStatusFilter = QStringLiteral("Erledigt");
    state.issueDeadlineFilter = QStringLiteral("Ohne Frist");
    state.issueSourceFilter = QStringLiteral("Plan");
    state.issueBasisFilter = QStringLiteral("SIA 118");
    state.showDoneIssues = true;
    state.issueSortColumn = QStringLiteral("deadline");
    state.issueSortAscending = false;
    const Filters filters = Filters::of(state);
    EXPECT_EQ(filters.status, "Erledigt");
    EXPECT_EQ(filters.deadline, "Ohne Frist");
    EXPECT_EQ(filters.source, "Plan");
    EXPECT_EQ(filters.basis, "SIA 118");
    EXPECT_TRUE(filters.showDone);
    EXPECT_EQ(filters.sortColumn, "deadline");
    EXPECT_FALSE(filters.sortAscending);

    // The defaults are the first option of each drop-down.
    const Filters defaults;
    EXPECT_EQ(defaults.status, statusOptions().first());
    EXPECT_EQ(defaults.deadline, deadlineOptions().first());
    EXPECT_EQ(defaults.source, sourceOptions().first());
    EXPECT_EQ(defaults.basis, basisOptions().first());
}

// Only a date is given for today, with no time, so a deadline at 23:59 and one at 00:00 of the
// same day must look alike.
TEST(IssueCenterLogic, DeadlineColoursAndTextsCompareCalendarDays)
{
    const QDate today(2025, 3, 10);
    const ProjectIssue open = defect("o", 1);
    struct Case {
        const char* what;
        ProjectIssueStatus status;
        std::optional<ZarnDateTime> date;
        QColor colour;
        const char* text;
    };
    // The limit lies between 17 March, seven days ahead and still orange, and 18 March in blue.
    // Done and closed issues are green whatever the date, but a missing date comes before that:
    // "none, done" is muted and not green.
    const Case cases[] = {
        {"today 23:59", ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 10, 23, 59), QColor("#E38B19"),
         "H 10.03.2025"},
        {"today 00:00", ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 10), QColor("#E38B19"), "H 10.03.2025"},
        {"yesterday 23:59", ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 9, 23, 59), QColor("#D94A4A"),
         "H 09.03.2025"},
        {"in 7 days", ProjectIssueStatus::inProgress, ZarnDateTime::local(2025, 3, 17), QColor("#E38B19"),
         "H 17.03.2025"},
        {"in 8 days", ProjectIssueStatus::open, ZarnDateTime::local(2025, 3, 18), QColor("#1976D2"), "H 18.03.2025"},
        {"done, overdue", ProjectIssueStatus::done, ZarnDateTime::local(2025, 3, 1), QColor("#27945B"), "H 01.03.2025"},
        {"closed, later", ProjectIssueStatus::closed, ZarnDateTime::local(2025, 5, 1), QColor("#27945B"),
         "H 01.05.2025"},
        {"none", ProjectIssueStatus::open, std::nullopt, muted, "H –"},
        {"none, done", ProjectIssueStatus::done, std::nullopt, muted, "H –"},
    };
    for (const Case& c : cases) {
        ProjectIssue issue = open;
        issue.status = c.status;
        // The date is passed beside the issue, whose own dueAt is unset here, so the colour must
        // follow the argument. That lets one function serve the payload deadlines too.
        EXPECT_EQ(deadlineColor(issue, c.date, today, muted), c.colour) << c.what;
        EXPECT_EQ(deadlineText("H", c.date), QString::fromUtf8(c.text)) << c.what;
    }
}

// A payload is free-form data, so reading a date must cope with whatever lies under the key.
TEST(IssueCenterLogic, PayloadDatesParseOrCountAsNone)
{
    ProjectIssue issue = defect("o", 1);
    issue.payload["followUpDueAt"] = "2025-03-10T00:00:00.000";
    issue.payload["finalDueAt"] = "kein Datum";
    issue.payload["discoveredAt"] = nullptr;
    // Has to stop the test on failure, because the next line dereferences the result. A text
    // without a zone is read as local time.
    ASSERT_TRUE(payloadDate(issue, "followUpDueAt"));
    EXPECT_EQ(*payloadDate(issue, "followUpDueAt"), ZarnDateTime::local(2025, 3, 10));
    EXPECT_EQ(deadlineText("N", payloadDate(issue, "followUpDueAt")), "N 10.03.2025");
    // Three ways to have no date: text that does not parse, a null, and a key that was never set.
    // All give an empty optional, which deadlineText shows as a dash.
    EXPECT_FALSE(payloadDate(issue, "finalDueAt"));
    EXPECT_FALSE(payloadDate(issue, "discoveredAt"));
    EXPECT_FALSE(payloadDate(issue, "noticeDueAt"));
    EXPECT_EQ(deadlineText("L", payloadDate(issue, "finalDueAt")), "L –");
}

TEST(IssueCenterLogic, ToneFollowsStatusAndOverdueDays)
{
    const QDate today(2025, 3, 10);
    struct Case {
        ProjectIssueStatus status;
        std::optional<ZarnDateTime> due;
        ZarnTone tone;
    };
    const std::optional<ZarnDateTime> yesterday = ZarnDateTime::local(2025, 3, 9, 23, 59);
    const std::optional<ZarnDateTime> todayMidnight = ZarnDateTime::local(2025, 3, 10);
    // Being overdue changes the tone only for issues in progress, from warning to critical. An
    // open issue is critical without any deadline, and the other statuses keep their tone even
    // when due yesterday.
    const Case cases[] = {
        {ProjectIssueStatus::open, std::nullopt, ZarnTone::critical},
        {ProjectIssueStatus::inProgress, yesterday, ZarnTone::critical},
        // Due today is not overdue by days, though its instant has passed.
        {ProjectIssueStatus::inProgress, todayMidnight, ZarnTone::warning},
        {ProjectIssueStatus::inProgress, std::nullopt, ZarnTone::warning},
        {ProjectIssueStatus::review, yesterday, ZarnTone::info},
        {ProjectIssueStatus::waiting, yesterday, ZarnTone::neutral},
        {ProjectIssueStatus::done, yesterday, ZarnTone::success},
        {ProjectIssueStatus::closed, std::nullopt, ZarnTone::success},
    };
    for (const Case& c : cases) {
        const ProjectIssue issue = defect("o", 1, c.status, c.due);
        EXPECT_EQ(tone(issue, today), c.tone) << name(c.status).toStdString();
    }
    // isOverdue looks at the date alone and says yes for a done issue too; taking the status into
    // account is left to the caller.
    EXPECT_TRUE(isOverdue(defect("o", 1, ProjectIssueStatus::done, yesterday), today));
    // Here the day decides, whereas the "Überfällig" filter and the figures compare instants and
    // already count this same deadline as overdue.
    EXPECT_FALSE(isOverdue(defect("o", 1, ProjectIssueStatus::open, todayMidnight), today));
    EXPECT_FALSE(isOverdue(defect("o", 1), today));
}

TEST(IssueCenterLogic, RowTextsSourceLocationRoomChangeAndExpand)
{
    auto location = [](const char* type, const char* label) {
        ProjectIssueLocation l;
        l.sourceType = QString::fromUtf8(type);
        l.label = QString::fromUtf8(label);
        return l;
    };
    ProjectIssue plan = fromPlan(defect("p", 1), QStringLiteral("pin"));
    ProjectIssue document = defect("d", 2);
    document.legacySource = QStringLiteral("document");
    ProjectIssue model = defect("m", 3);
    // The plan location comes first, yet the chip says "Modell": one model location anywhere in
    // the list outweighs it.
    model.locations = {location("plan", ""), location("bim", "Wand 4")};
    const ProjectIssue free = defect("f", 4);
    EXPECT_EQ(sourceChipLabel(sourceChip(plan)), "Plan");
    EXPECT_EQ(sourceChipLabel(sourceChip(document)), "Dokument");
    EXPECT_EQ(sourceChipLabel(sourceChip(model)), "Modell");
    EXPECT_EQ(sourceChipLabel(sourceChip(free)), "Frei");

    // On a plan location the label is the revision, so "  C " is trimmed and shown as "Rev C".
    ProjectIssueLocation planned = location("plan", "  C ");
    planned.payload["planNumber"] = "A-101";
    // A blank label leaves out the revision together with its separator, giving "A-102" and not
    // "A-102 · Rev".
    ProjectIssueLocation planWithoutRevision = location("plan", "  ");
    planWithoutRevision.payload["planNumber"] = "A-102";
    ProjectIssueLocation page = location("document", "");
    page.payload["planNumber"] = "A-103";
    // A title of blanks counts as missing and must leave no trace beside number and page.
    page.payload["planTitle"] = " ";
    page.pageNumber = 2;
    ProjectIssueLocation titled = location("document", "");
    titled.payload["planTitle"] = "Grundriss EG";
    struct Case {
        QList<ProjectIssueLocation> locations;
        const char* text;
    };
    // The parts are joined by " · " and each may be absent, so the cases cover both halves, either
    // one alone, and neither.
    const Case cases[] = {
        {{}, ""},
        {{planned}, "A-101 · Rev C"},
        {{planWithoutRevision}, "A-102"},
        {{location("plan", "B")}, "Rev B"},
        {{location("bim", "Stütze S3")}, "Stütze S3"},
        {{page}, "A-103 · Seite 2"},
        {{titled}, "Grundriss EG"},
        // Only the first location counts.
        {{location("document", ""), planned}, ""},
    };
    for (const Case& c : cases) {
        ProjectIssue issue = free;
        issue.locations = c.locations;
        EXPECT_EQ(locationText(issue), QString::fromUtf8(c.text)) << c.text;
    }

    ProjectIssue roomed = free;
    ProjectIssueLocation noRoom = location("plan", "");
    ProjectIssueLocation unnamed = location("plan", "");
    unnamed.roomId = QStringLiteral("r0");
    ProjectIssueLocation kitchen = location("plan", "");
    kitchen.roomId = QStringLiteral("r1");
    // The first location names no room and the second names one whose label is empty. Both are
    // skipped, so the text comes from the third.
    roomed.locations = {noRoom, unnamed, kitchen};
    const QMap<QString, QString> labels{{"r0", ""}, {"r1", "Küche"}};
    EXPECT_EQ(roomText(roomed, labels), "Küche");
    EXPECT_EQ(roomText(free, labels), "");

    // The stored UTC day, whatever the local day is.
    ProjectIssue changed = free;
    // Held as local time on purpose: east of Greenwich 23:30 UTC already falls on 6 March, but the
    // text has to say 5 March. The second instant, 00:30 UTC, tests the same for zones to the
    // west.
    changed.updatedAt = ZarnDateTime::utc(2025, 3, 5, 23, 30).toLocal();
    EXPECT_EQ(changedText(changed), "Geändert 05.03.2025");
    changed.updatedAt = ZarnDateTime::utc(2025, 3, 6, 0, 30);
    EXPECT_EQ(changedText(changed), "Geändert 06.03.2025");

    // Seventy characters still fit, the seventy-first makes the text expandable.
    EXPECT_FALSE(descriptionExpandable(QString(70, QLatin1Char('x'))));
    EXPECT_TRUE(descriptionExpandable(QString(71, QLatin1Char('x'))));
    EXPECT_FALSE(descriptionExpandable({}));

    EXPECT_EQ(priorityLabel(ProjectIssuePriority::critical), "Kritisch");
    EXPECT_EQ(kindColor(ProjectIssueKind::task), QColor("#0875D1"));
    EXPECT_EQ(kindColor(ProjectIssueKind::defect), QColor("#D94A4A"));
    EXPECT_EQ(kindColor(ProjectIssueKind::rfi), QColor("#E5A323"));
}

namespace {

// The list work written plainly, as a reference: text keys in a hash, a stable sort with a
// comparator that reads the issues, the figures in a walk of their own.
struct Reference {
    QStringList merged;
    QStringList visible;
    Figures figures;
};

// Returns a negative number, zero or a positive one for ascending order; the caller applies the
// direction. Being separate from the tested compare, it must be kept in step when a column's order
// changes.
int referenceOrder(const ProjectIssue& a, const ProjectIssue& b, const QString& column)
{
    // Compares rather than subtracts, so distant values such as the year 9999 cannot overflow.
    const auto numbers = [](qint64 x, qint64 y) { return x < y ? -1 : (x > y ? 1 : 0); };
    const qint64 noDeadline = ZarnDateTime::local(9999, 1, 1).microsSinceEpoch();
    const auto due = [&](const ProjectIssue& issue) {
        return issue.dueAt ? issue.dueAt->microsSinceEpoch() : noDeadline;
    };
    if (column == "name")
        return a.title.toLower().compare(b.title.toLower());
    if (column == "responsible")
        return a.responsible.toLower().compare(b.responsible.toLower());
    // Negated so that critical, the highest value, comes first when ascending.
    if (column == "priority")
        return numbers(-qint64(a.priority), -qint64(b.priority));
    // Orders by the label shown and not by the enum value, so renaming a label moves its issues.
    if (column == "status")
        return statusLabel(a.status).compare(statusLabel(b.status));
    if (column == "deadline")
        return numbers(due(a), due(b));
    return numbers(a.number, b.number);
}

// The id alone would not show an entry that sits in the right place but carries the content of
// another version, so the title goes with it.
QString signature(const ProjectIssue& issue)
{
    return issue.id + QLatin1Char('|') + issue.title;
}

template <class Issues> QStringList signatures(const Issues& issues)
{
    QStringList list;
    for (const ProjectIssue& issue : issues)
        list << signature(issue);
    return list;
}

// Merges the store, adds the legacy issues, counts, and only then filters and sorts, so the
// figures never depend on the filters. Project and kind are fixed inside, and callers must pass
// the same two to compute.
Reference referenceCompute(const QList<ProjectIssue>& store, const QList<ProjectIssue>& legacyPlan,
                           const QList<ProjectIssue>& legacyDocument, const QString& search, const Filters& filters,
                           const Now& at)
{
    QList<ProjectIssue> merged;
    // Maps a key to its index in merged. Entries are replaced or appended and never removed, so a
    // stored index stays valid.
    QHash<QString, qsizetype> places;
    for (const ProjectIssue& issue : store) {
        // A legacy issue is known by its source and legacy id, "planviewer:pin-1"; without a
        // legacy id the issue's own id takes that part, as in ":s1".
        const QString key = issue.legacySource + ':' + (issue.legacyId.isEmpty() ? issue.id : issue.legacyId);
        if (places.contains(key)) {
            merged[places.value(key)] = issue;
            continue;
        }
        // The size before appending is the index the issue is about to get, so this must come
        // before the append.
        places.insert(key, merged.size());
        merged.append(issue);
    }
    const QString needle = search.trimmed().toLower();
    // Plan issues go first, and a key already taken is skipped, which is how a plan copy wins over
    // a document copy.
    for (const QList<ProjectIssue>* list : {&legacyPlan, &legacyDocument})
        for (const ProjectIssue& issue : *list) {
            const QString key = issue.legacySource + ':' + (issue.legacyId.isEmpty() ? issue.id : issue.legacyId);
            const QString text = issue.title + ' ' + issue.description + ' ' + issue.responsible + ' ' + issue.trade;
            // A legacy issue never replaces anything, unlike a repeat within the store. Its key is
            // entered only once it has passed all the tests, so a rejected issue does not block a
            // later one with the same key.
            if (issue.projectId != project || issue.kind != ProjectIssueKind::defect || places.contains(key) ||
                (!needle.isEmpty() && !text.toLower().contains(needle)))
                continue;
            places.insert(key, merged.size());
            merged.append(issue);
        }

    Reference reference;
    reference.merged = signatures(merged);
    for (const ProjectIssue& issue : merged) {
        ++reference.figures.merged;
        if (issue.status == ProjectIssueStatus::done || issue.status == ProjectIssueStatus::closed)
            continue;
        ++reference.figures.open;
        // Strictly earlier: an issue due at this very instant is not overdue yet.
        if (issue.dueAt && *issue.dueAt < at.instant)
            ++reference.figures.overdue;
    }
    reference.figures.done = reference.figures.merged - reference.figures.open;
    QList<ProjectIssue> visible;
    // The filter itself is the tested function; the tables above settle its meaning, and this walk
    // checks that compute applies it to the right issues.
    for (const ProjectIssue& issue : merged)
        if (passes(issue, filters, at))
            visible.append(issue);
    // Turning the comparison round, rather than reversing a sorted list, keeps equal issues in
    // merged order in both directions.
    std::stable_sort(visible.begin(), visible.end(), [&](const ProjectIssue& a, const ProjectIssue& b) {
        const int order = referenceOrder(a, b, filters.sortColumn);
        return filters.sortAscending ? order < 0 : order > 0;
    });
    reference.visible = signatures(visible);
    return reference;
}

// Many ties in every column, repeated and split keys, copies in the legacy lists.
struct GeneratedLists {
    QList<ProjectIssue> store;
    QList<ProjectIssue> legacyPlan;
    QList<ProjectIssue> legacyDocument;

    GeneratedLists()
    {
        // "Riss" and "riss" tie because names are compared in lower case, and so do the two
        // spellings of Max. Empty texts and umlauts cover both ends of the order.
        const char* titles[] = {"Riss", "riss", "Ärger am Tor", "Zaun", "anker", "Bad", "Öl", ""};
        const char* people[] = {"Max", "max", "Özlem", "", "Adler", "zeller"};
        // A fixed start value makes the lists the same on each run of a given build, so a failure
        // can be repeated.
        quint32 state = 12345;
        const auto next = [&state](quint32 bound) {
            // Unsigned arithmetic wraps round by definition, so the product may exceed 32 bits.
            // The result is taken from the upper half because the low bits of such a generator
            // repeat after a few steps.
            state = state * 1103515245u + 12345u;
            return (state >> 16) % bound;
        };
        for (int i = 0; i < 700; ++i) {
            // Seven hundred issues share 300 possible numbers, so ties are certain. The bound 6
            // covers the statuses and the 4 below the priorities; a new enum value would need a
            // higher bound to be drawn.
            ProjectIssue issue = defect(QStringLiteral("i%1").arg(i), qint64(next(300)), ProjectIssueStatus(next(6)));
            issue.title = QString::fromUtf8(titles[next(8)]);
            issue.responsible = QString::fromUtf8(people[next(6)]);
            issue.priority = ProjectIssuePriority(next(4));
            // About four in five get a deadline, from 1 to 20 March at 00:00, 08:00 or 16:00. On
            // 10 March the first two lie before now and the last after it.
            if (next(5) != 0)
                issue.dueAt = ZarnDateTime::local(2025, 3, 1 + int(next(20)), int(next(3)) * 8);
            if (next(4) == 0)
                issue.locations = {ProjectIssueLocation{}};
            if (next(6) == 0) {
                issue.legacySource = next(2) ? QStringLiteral("planviewer") : QStringLiteral("document");
                // Few legacy ids, so some keys repeat in the store.
                issue.legacyId = QStringLiteral("pin-%1").arg(next(60));
            }
            store.append(issue);
            // About half of the issues with a legacy source also get a copy under the same key.
            // The store already holds that key, so the title "Kopie" must never reach a result.
            if (!issue.legacySource.isEmpty() && next(2) == 0) {
                ProjectIssue copy = issue;
                copy.id = QStringLiteral("copy-%1").arg(i);
                copy.title = QStringLiteral("Kopie");
                (issue.legacySource == QStringLiteral("planviewer") ? legacyPlan : legacyDocument).append(copy);
            }
        }
        // Eighty pins share fifty ids, so keys repeat within and across the two legacy lists. All
        // have the source "planviewer", even those put in the document list, which lets the plan
        // copy compete with the document copy.
        for (int i = 0; i < 80; ++i) {
            ProjectIssue pin = fromPlan(defect(QStringLiteral("pin%1").arg(i), qint64(next(300))),
                                        QStringLiteral("new-%1").arg(next(50)));
            pin.title = QString::fromUtf8(titles[next(8)]);
            // Two pins in three can be found by searching for "fenster", the rest only when
            // nothing is searched.
            pin.description = i % 3 ? QStringLiteral("am Fenster") : QString();
            if (i % 7 == 0)
                pin.kind = ProjectIssueKind::task;
            if (i % 11 == 0)
                pin.projectId = QStringLiteral("p2");
            (i % 2 ? legacyPlan : legacyDocument).append(pin);
        }
        // The same key text split two ways: "planviewer:a:b".
        ProjectIssue split = defect(QStringLiteral("split"), 1);
        // Here the colon belongs to the source, in the legacy copy below it belongs to the id. A
        // key compared as two separate parts would take them for different issues.
        split.legacySource = QStringLiteral("planviewer:a");
        split.legacyId = QStringLiteral("b");
        store.append(split);
        legacyPlan.append(fromPlan(defect(QStringLiteral("split-copy"), 2), QStringLiteral("a:b")));
    }
};

} // namespace

TEST(IssueCenterLogic, ComputeEqualsAPlainMergeStableSortAndCountOnGeneratedLists)
{
    const GeneratedLists lists;
    Filters shownDone;
    shownDone.showDone = true;
    const Filters variants[] = {Filters{}, shownDone, filter("Offen"), filter("Alle Status", "Ohne Frist"),
                                filter("Erledigt", "Überfällig")};
    // Six columns, two directions, five filters and two searches make 120 combinations, each
    // compared with the reference.
    for (const char* column : {"number", "name", "priority", "status", "responsible", "deadline"})
        for (bool ascending : {true, false})
            for (Filters filters : variants)
                for (const QString& search : {QString(), QStringLiteral(" fenster")}) {
                    filters.sortColumn = QString::fromUtf8(column);
                    filters.sortAscending = ascending;
                    const Result result =
                        IssueCenterLogic::compute(lists.store, lists.legacyPlan, lists.legacyDocument, project,
                                                  ProjectIssueKind::defect, search, filters, now());
                    const Reference expected =
                        referenceCompute(lists.store, lists.legacyPlan, lists.legacyDocument, search, filters, now());
                    const QString where =
                        QStringLiteral("%1 %2 %3 %4 '%5'")
                            .arg(column, ascending ? "asc" : "desc", filters.status, filters.deadline, search);
                    // A wrong list ends the test at the first combination, since the later ones
                    // would only repeat long printouts. The figures merely report and go on.
                    ASSERT_EQ(signatures(result.merged), expected.merged) << where.toStdString();
                    ASSERT_EQ(signatures(result.visible), expected.visible) << where.toStdString();
                    EXPECT_EQ(result.figures.merged, expected.figures.merged) << where.toStdString();
                    EXPECT_EQ(result.figures.open, expected.figures.open) << where.toStdString();
                    EXPECT_EQ(result.figures.overdue, expected.figures.overdue) << where.toStdString();
                    EXPECT_EQ(result.figures.done, expected.figures.done) << where.toStdString();
                }

    // The split key is one key: the store's issue stays, its legacy copy is not added.
    const QStringList merged = ids(IssueCenterLogic::merge(lists.store, lists.legacyPlan, lists.legacyDocument, project,
                                                           ProjectIssueKind::defect, {}));
    EXPECT_TRUE(merged.contains("split"));
    EXPECT_FALSE(merged.contains("split-copy"));
    // A plain sort of the whole list agrees too.
    for (const char* column : {"number", "name", "status", "deadline"}) {
        // The store goes in unmerged, so issues with repeated keys stay as separate entries and
        // must be kept in their order where they tie.
        QList<ProjectIssue> sorted = lists.store;
        sort(sorted, column, false);
        QList<ProjectIssue> expected = lists.store;
        std::stable_sort(expected.begin(), expected.end(), [&](const ProjectIssue& a, const ProjectIssue& b) {
            return referenceOrder(a, b, QString::fromUtf8(column)) > 0;
        });
        EXPECT_EQ(signatures(sorted), signatures(expected)) << column;
    }
}

// Calls compute again and again on lists that change in between; a result kept from an earlier
// call must not show through.
TEST(IssueCenterLogic, ARedrawSeesAListChangedInPlaceOrReplaced)
{
    const GeneratedLists lists;
    // Copies that may be changed, while the generated lists stay as they were. The lambda captures
    // them by reference, so each check sees their present content.
    QList<ProjectIssue> store = lists.store;
    QList<ProjectIssue> legacyPlan = lists.legacyPlan;
    const auto check = [&](const char* step) {
        const Result result = IssueCenterLogic::compute(store, legacyPlan, lists.legacyDocument, project,
                                                        ProjectIssueKind::defect, {}, Filters{}, now());
        const Reference expected = referenceCompute(store, legacyPlan, lists.legacyDocument, {}, Filters{}, now());
        EXPECT_EQ(signatures(result.merged), expected.merged) << step;
        EXPECT_EQ(signatures(result.visible), expected.visible) << step;
        EXPECT_EQ(result.figures.open, expected.figures.open) << step;
        EXPECT_EQ(result.figures.overdue, expected.figures.overdue) << step;
    };
    check("first");
    // Nothing has changed since the first call, so the answer must be the same.
    check("again");
    // Changed where it lies: the list the redraw saw before is kept whole, this one is read anew.
    store[3].status = ProjectIssueStatus::done;
    // Lower than any generated number, so the issue moves in an order by number.
    store[4].number = -1;
    // Changes the key and not just the content, so the merge has to be worked out anew and not
    // only the filter and the sorting.
    store[5].legacySource = QStringLiteral("planviewer");
    store[5].legacyId = QStringLiteral("pin-1");
    check("changed in place");
    // A pin id found nowhere else, so the issue is really added and not dropped as a copy.
    legacyPlan.append(fromPlan(defect(QStringLiteral("late"), 999), QStringLiteral("late-pin")));
    check("a legacy issue more");
    // Replaces the whole list with a shorter one; indices remembered from the seven hundred issues
    // would point past its end.
    store = {defect(QStringLiteral("only"), 1)};
    check("replaced");
    // Only the store and the plan list are emptied. The document list still supplies its pins, so
    // this checks a merge that starts from no store issue at all.
    store.clear();
    legacyPlan.clear();
    check("empty");
}
