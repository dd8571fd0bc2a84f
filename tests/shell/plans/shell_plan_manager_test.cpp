/*
 * Checks how the plan list is searched, filtered, given its filter options and reordered, by
 * calling the free functions of ShellPlans on a shell state filled in memory. A test calls
 * freshStart() before it builds a Workspace, sets filters or plans in that state, and compares
 * plan numbers or sortOrder values. The filters live in the ShellPlansState held by the shell
 * state, so visiblePlans needs no other input. Reordering takes the list visiblePlans returned
 * plus two indices, redraws during the call and reports through a callback, which may come only
 * after the save.
 */
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Title and location are built from the same texts, e.g. "Grundriss EG Haus B". buildingId and
// levelId are not set here, so the free texts are what the filters have to work with.
ProjectPlan managerPlan(const QString& planId, const QString& number, const QString& discipline,
                        const QString& building, const QString& floor, qint64 sortOrder,
                        const QString& projectId = QStringLiteral("p1"))
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = number;
    p.title = QStringLiteral("Grundriss ") + floor + QStringLiteral(" ") + building;
    p.discipline = discipline;
    p.building = building;
    p.floor = floor;
    p.sortOrder = sortOrder;
    return p;
}

// Keeps the list order, so one comparison of numbers checks both which plans were chosen and how
// they were sorted.
QStringList numbers(const QList<ProjectPlan>& plans)
{
    QStringList list;
    for (const ProjectPlan& p : plans)
        list.append(p.number);
    return list;
}

// Five plans of the active project (two with the same sortOrder, gaps in between) and one of
// another project.
struct Workspace {
    ZarnovaShellState state{ShellModules::standard()};
    Workspace()
    {
        state.setShown(false);
        state.activeProjectId = QStringLiteral("p1");
        // The plans are inserted as e a x c b d, while plan order is a b c d e, so returning them
        // unsorted would fail. "x" has sortOrder 7 and would appear between "b" (5) and "c" (9) if
        // the project were not checked.
        state.plans = {
            managerPlan(QStringLiteral("e"), QStringLiteral("T-E-001"), QStringLiteral("Tragwerk"),
                        QStringLiteral("Haus E"), QStringLiteral("EG"), 30),
            managerPlan(QStringLiteral("a"), QStringLiteral("A-B-201"), QStringLiteral("Architektur"),
                        QStringLiteral("Haus B"), QStringLiteral("2. OG"), 5),
            managerPlan(QStringLiteral("x"), QStringLiteral("X-1"), QStringLiteral("Architektur"),
                        QStringLiteral("Haus B"), QStringLiteral("EG"), 7, QStringLiteral("p2")),
            managerPlan(QStringLiteral("c"), QStringLiteral("A-C-101"), QStringLiteral("Architektur"),
                        QStringLiteral("Haus C"), QStringLiteral("1. OG"), 9),
            managerPlan(QStringLiteral("b"), QStringLiteral("T-B-001"), QStringLiteral("Tragwerk"),
                        QStringLiteral("Haus B"), QStringLiteral("EG"), 5),
            managerPlan(QStringLiteral("d"), QStringLiteral("A-E-001"), QStringLiteral("Architektur"),
                        QStringLiteral("Haus E"), QStringLiteral("EG"), 20),
        };
    }
    // Returns a reference into the state, so assigning to a field changes the filter visiblePlans
    // reads next.
    ShellPlansState& filters() { return state.moduleState<ShellPlansState>(); }
    // A missing plan gives -1. The expected places start at 0, so a plan that got lost cannot pass
    // for a sorted one.
    qint64 sortOrderOf(const QString& planId)
    {
        for (const ProjectPlan& p : state.plans)
            if (p.planId == planId)
                return p.sortOrder;
        return -1;
    }
};

} // namespace

// A plan has to pass the search and all three filters at once. The search ignores case and outer
// blanks, while the discipline filter compares the text exactly.
TEST(ShellPlanManagerTest, VisiblePlansFollowSearchAndFiltersInPlanOrder)
{
    freshStart();
    struct Case {
        // Printed when the comparison fails, since the loop runs many cases through the same line.
        const char* name;
        QString search;
        QString discipline;
        QString building;
        QString level;
        QStringList expected;
    };
    // These three texts stand for "no filter". The building and level texts are also the first
    // entries of the option lists tested further down.
    const QString allD = QStringLiteral("Alle Gewerke");
    const QString allB = QStringLiteral("Alle Häuser");
    const QString allL = QStringLiteral("Alle Geschosse");
    // In the last case "e-0" is found in A-E-001 and in T-E-001; the discipline filter then
    // removes the second, so search and filters are shown to combine.
    const QList<Case> cases = {
        // Equal sortOrder: by planId ("a" before "b").
        {"everything", {}, allD, allB, allL, {"A-B-201", "T-B-001", "A-C-101", "A-E-001", "T-E-001"}},
        {"blank search",
         QStringLiteral("   "),
         allD,
         allB,
         allL,
         {"A-B-201", "T-B-001", "A-C-101", "A-E-001", "T-E-001"}},
        {"number, any case, trimmed", QStringLiteral("  a-c-101 "), allD, allB, allL, {"A-C-101"}},
        {"building label", QStringLiteral("HAUS B"), allD, allB, allL, {"A-B-201", "T-B-001"}},
        {"discipline text", QStringLiteral("tragwerk"), allD, allB, allL, {"T-B-001", "T-E-001"}},
        // The parts are joined with single blanks: discipline, building, level in a row.
        {"across the join", QStringLiteral("architektur haus e eg"), allD, allB, allL, {"A-E-001"}},
        {"no match", QStringLiteral("Z-999"), allD, allB, allL, {}},
        {"discipline filter", {}, QStringLiteral("Tragwerk"), allB, allL, {"T-B-001", "T-E-001"}},
        {"discipline filter is exact", {}, QStringLiteral("tragwerk"), allB, allL, {}},
        {"building filter", {}, allD, QStringLiteral("Haus E"), allL, {"A-E-001", "T-E-001"}},
        {"level filter", {}, allD, allB, QStringLiteral("EG"), {"T-B-001", "A-E-001", "T-E-001"}},
        {"all together",
         QStringLiteral("e-0"),
         QStringLiteral("Architektur"),
         QStringLiteral("Haus E"),
         QStringLiteral("EG"),
         {"A-E-001"}},
    };
    for (const Case& c : cases) {
        // A new Workspace for each case, so no search or filter of the case before remains.
        Workspace w;
        w.state.searchQuery = c.search;
        w.filters().planDisciplineFilter = c.discipline;
        w.filters().planBuildingFilter = c.building;
        w.filters().planLevelFilter = c.level;
        EXPECT_EQ(numbers(ShellPlans::visiblePlans(w.state)), c.expected) << c.name;
    }
}

// Plan "c" gets ids that the structure does not know. It must then behave like a plan without ids
// instead of dropping out of the filtered list.
TEST(ShellPlanManagerTest, AStaleBuildingIdShowsAndFiltersByTheFreeText)
{
    freshStart();
    Workspace w;
    // The structure knows only "Haus B" and no levels, so neither "gone" nor "gone-too" can be
    // resolved to a name.
    w.state.projectStructures = {ProjectStructure(
        QStringLiteral("p1"), {BuildingInfo(QStringLiteral("b1"), QStringLiteral("B"), QStringLiteral("Haus B"))})};
    for (ProjectPlan& p : w.state.plans)
        if (p.planId == QLatin1String("c")) {
            p.buildingId = QStringLiteral("gone");
            p.levelId = QStringLiteral("gone-too");
        }
    // Only "c" carries "Haus C" or "1. OG". Both filters are set, so the fallback to free text has
    // to work for the building and for the level.
    w.filters().planBuildingFilter = QStringLiteral("Haus C");
    w.filters().planLevelFilter = QStringLiteral("1. OG");
    EXPECT_EQ(numbers(ShellPlans::visiblePlans(w.state)), QStringList{"A-C-101"});
}

TEST(ShellPlanManagerTest, FilterOptionsComeFromTheActiveProjectsStructure)
{
    freshStart();
    Workspace w;
    // The plans already name buildings and floors, yet only the "all" entries appear: options are
    // not collected from the plans' texts.
    EXPECT_EQ(ShellPlans::buildingFilterOptions(w.state), QStringList{"Alle Häuser"});
    EXPECT_EQ(ShellPlans::levelFilterOptions(w.state), QStringList{"Alle Geschosse"});

    // The other project comes first, so taking the first structure instead of the one with the
    // active id would offer "Fremdhaus" and "DG". Building "n" has a blank name and an empty
    // level, and neither may become an option.
    w.state.projectStructures = {
        ProjectStructure(QStringLiteral("p2"),
                         {BuildingInfo(QStringLiteral("o"), QStringLiteral("O"), QStringLiteral("Fremdhaus"),
                                       {LevelInfo(QStringLiteral("o1"), QStringLiteral("DG"), QStringLiteral("DG"))})}),
        ProjectStructure(
            QStringLiteral("p1"),
            {BuildingInfo(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("Haus B"),
                          {LevelInfo(QStringLiteral("b0"), QStringLiteral("EG"), QStringLiteral("EG")),
                           LevelInfo(QStringLiteral("b2"), QStringLiteral("O2"), QStringLiteral("2. OG"))}),
             BuildingInfo(QStringLiteral("n"), QStringLiteral("N"), QStringLiteral("  "),
                          {LevelInfo(QStringLiteral("n0"), QStringLiteral(""), QStringLiteral(""))}),
             BuildingInfo(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("Haus C"),
                          {LevelInfo(QStringLiteral("c0"), QStringLiteral("EG"), QStringLiteral("EG")),
                           LevelInfo(QStringLiteral("c1"), QStringLiteral("U1"), QStringLiteral("UG"))})}),
    };
    // Options keep the order of the structure and are not sorted by text: "EG" stays before "2.
    // OG", and "UG" from the second named building follows.
    EXPECT_EQ(ShellPlans::buildingFilterOptions(w.state), (QStringList{"Alle Häuser", "Haus B", "Haus C"}));
    // Two buildings with "EG" give one option, which matches the plans of both.
    EXPECT_EQ(ShellPlans::levelFilterOptions(w.state), (QStringList{"Alle Geschosse", "EG", "2. OG", "UG"}));
    // The plans have no levelId here and match through their floor text. So the two plans of "Haus
    // E" are found although the structure does not list that building.
    w.filters().planLevelFilter = QStringLiteral("EG");
    EXPECT_EQ(numbers(ShellPlans::visiblePlans(w.state)), (QStringList{"T-B-001", "A-E-001", "T-E-001"}));
}

TEST(ShellPlanManagerTest, ReorderUnderAFilterKeepsHiddenPlansInPlace)
{
    // Shown under the filter "Architektur": A-B-201 (a), A-C-101 (c), A-E-001 (d); hidden: T-B-001
    // (b) and T-E-001 (e). Full order before: a b c d e.
    struct Case {
        const char* name;
        int oldIndex;
        // Counts the gaps of the shown list before the plan is taken out, so it runs from 0 to 3
        // for three plans. Moving down needs one more than the final place: 0 to 2 puts "a" behind
        // "c".
        int newIndex;
        QString expectedOrder; // planIds by new sortOrder 0 … 4
    };
    // Worked through for the first case: a, c and d hold places 0, 2 and 3 of the full order. The
    // move gives c d a, which is dealt into those same places, while b and e stay: c b d a e.
    const QList<Case> cases = {
        {"first to the end", 0, 3, QStringLiteral("cbdae")},
        {"last to the front", 2, 0, QStringLiteral("dbace")},
        {"middle one down", 1, 3, QStringLiteral("abdce")},
        {"first behind the second", 0, 2, QStringLiteral("cbade")},
    };
    for (const Case& c : cases) {
        // Each case needs its own empty folder, or the workspace file saved by the case before
        // would satisfy the last check.
        freshStart();
        Workspace w;
        w.filters().planDisciplineFilter = QStringLiteral("Architektur");
        const QList<ProjectPlan> visible = ShellPlans::visiblePlans(w.state);
        ASSERT_EQ(numbers(visible), (QStringList{"A-B-201", "A-C-101", "A-E-001"}));
        QSignalSpy redraws(&w.state, &ZarnovaShellState::changed);
        bool done = false;
        ShellPlans::reorderVisiblePlans(w.state, visible, c.oldIndex, c.newIndex, [&] { done = true; });
        // Counted before any waiting, so the redraw has to come from the call itself and not from
        // the end of the save.
        EXPECT_EQ(redraws.size(), 1) << c.name;
        ASSERT_TRUE(settle([&] { return done; })) << c.name;
        // Plan ids are single letters, so each character of the expected order is one id. The old
        // values 5, 5, 9, 20, 30 are replaced by 0 to 4 without gaps.
        for (int position = 0; position < c.expectedOrder.size(); ++position)
            EXPECT_EQ(w.sortOrderOf(c.expectedOrder.mid(position, 1)), position) << c.name << " " << position;
        EXPECT_EQ(w.sortOrderOf(QStringLiteral("x")), 7) << c.name; // another project's plan
        // The save ran before `done`.
        EXPECT_TRUE(QFile::exists(ZarnovaShellState::workspaceFile())) << c.name;
    }
}

TEST(ShellPlanManagerTest, ADropInPlaceChangesAndSavesNothing)
{
    struct Case {
        int oldIndex;
        int newIndex;
    };
    // With three shown plans, a newIndex equal to oldIndex or one above it is the gap the plan
    // already fills. Case{5, 0} names no shown plan and Case{0, -1} no gap; both count as no move.
    for (const Case& c : {Case{1, 1}, Case{1, 2}, Case{0, 1}, Case{2, 3}, Case{5, 0}, Case{0, -1}}) {
        freshStart();
        Workspace w;
        const QList<ProjectPlan> before = w.state.plans;
        const QList<ProjectPlan> visible = ShellPlans::visiblePlans(w.state);
        QSignalSpy redraws(&w.state, &ZarnovaShellState::changed);
        bool done = false;
        ShellPlans::reorderVisiblePlans(w.state, visible.mid(0, 3), c.oldIndex, c.newIndex, [&] { done = true; });
        // Checked without settle: when nothing is to be saved, the callback still runs, and does
        // so before the call returns.
        EXPECT_TRUE(done) << c.oldIndex << "→" << c.newIndex;
        EXPECT_EQ(redraws.size(), 0) << c.oldIndex << "→" << c.newIndex;
        for (int i = 0; i < before.size(); ++i)
            EXPECT_EQ(w.state.plans.at(i).sortOrder, before.at(i).sortOrder);
        // Without this wait the file could be absent merely because a background save had not
        // finished yet.
        ZarnAsync::waitForIdle();
        EXPECT_FALSE(QFile::exists(ZarnovaShellState::workspaceFile())) << c.oldIndex << "→" << c.newIndex;
    }
}

TEST(ShellPlanManagerTest, AMoveAfterAPlanWentFillsTheRemainingPlaces)
{
    freshStart();
    Workspace w;
    // This list is a separate value, so removing a plan from the state below leaves "c" in it.
    const QList<ProjectPlan> visible = ShellPlans::visiblePlans(w.state); // a b c d e
    // "c" is deleted while the list still shows it.
    w.state.plans.removeIf([](const ProjectPlan& p) { return p.planId == QLatin1String("c"); });
    bool done = false;
    // Moving index 4 to 0 in the old list gives e a b c d. "c" no longer exists and is skipped, so
    // the other four close up to places 0 to 3.
    ShellPlans::reorderVisiblePlans(w.state, visible, 4, 0, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(w.sortOrderOf(QStringLiteral("e")), 0);
    EXPECT_EQ(w.sortOrderOf(QStringLiteral("a")), 1);
    EXPECT_EQ(w.sortOrderOf(QStringLiteral("b")), 2);
    EXPECT_EQ(w.sortOrderOf(QStringLiteral("d")), 3);
}
