/*
 * Checks how a workspace changes the plans of a project: adding, updating and removing plans,
 * stacking revisions on one plan, and moving a plan within a list that may be filtered. The tests
 * start from Plans, a filled workspace with two projects, so an effect that leaks into the other
 * project shows up. A refused operation throws ZarnError, which refusal() turns into its text for
 * comparison. Listeners are connected after the setup, so the counted signals belong to the
 * operations under test.
 */
#include "core/workspace/zarn_workspace.h"

#include "core/util/zarn_error.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The status text follows the flag here, but the two are separate fields; the revision test relies
// on seeing them change independently.
PlanRevision revision(const QString& id, const QString& label, bool current)
{
    PlanRevision r;
    r.id = id;
    r.revision = label;
    r.isCurrent = current;
    r.status = current ? QStringLiteral("Aktuell") : QStringLiteral("Archiv");
    return r;
}

ProjectPlan plan(const QString& projectId, const QString& planId, const QString& number, qint64 sortOrder = 0)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = number;
    p.sortOrder = sortOrder;
    return p;
}

// Two projects; "p1" has the plans a … e in that order (sort orders 10, 20, …), "p2" one plan.
struct Plans {
    ZarnWorkspace workspace;

    Plans()
    {
        // One edit fills everything, replacing whatever projects and plans a new workspace starts
        // with.
        workspace.edit(WorkspaceChanges::of(WorkspaceChange::all), [](ShellWorkspace& data) {
            ProjectInfo first;
            first.id = QStringLiteral("p1");
            first.number = QStringLiteral("P-1");
            ProjectInfo second;
            second.id = QStringLiteral("p2");
            second.number = QStringLiteral("P-2");
            data.projects = {first, second};
            data.activeProjectId = first.id;
            data.plans.clear();
            // The steps of ten differ from the 0, 1, 2 … that a move leaves behind, so a missing
            // renumbering is noticed.
            int order = 10;
            for (const char* id : {"a", "b", "c", "d", "e"}) {
                // The number is the id in upper case: plan "b" has the number "B".
                data.plans.append(plan(first.id, QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), order));
                order += 10;
            }
            // Has the number "A" like plan "a" of the first project, which is allowed because
            // numbers are unique only within a project. The 7 must survive moves in "p1".
            data.plans.append(plan(second.id, QStringLiteral("x"), QStringLiteral("A"), 7));
        });
    }

    // Joins the plan ids in sort order, for example "eabcd". It also expects the sort orders to
    // run 0, 1, 2 … without gaps, so it is meant for use after movePlan(); straight after the
    // setup the orders 10 to 50 would fail it.
    QString order(const QString& projectId = QStringLiteral("p1")) const
    {
        QList<ProjectPlan> plans = workspace.plansOf(projectId);
        // Stable, so plans with equal sort orders keep the sequence in which plansOf() lists them.
        std::stable_sort(plans.begin(), plans.end(),
                         [](const ProjectPlan& a, const ProjectPlan& b) { return a.sortOrder < b.sortOrder; });
        QString ids;
        for (int i = 0; i < plans.size(); ++i) {
            EXPECT_EQ(plans.at(i).sortOrder, i) << plans.at(i).planId.toStdString();
            ids += plans.at(i).planId;
        }
        return ids;
    }
};

// An operation that goes through yields an empty text, which matches none of the expected
// messages. Exceptions of another type are not caught and fail the test.
QString refusal(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const ZarnError& error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(ZarnWorkspacePlans, AddAndUpdateKeepIdsAndNumbersApartWithinAProject)
{
    Plans p;
    QList<WorkspaceChanges> changes;
    QObject::connect(&p.workspace, &ZarnWorkspace::changed, [&](const WorkspaceChanges& c) { changes.append(c); });
    // A blank id counts as none. " b " clashes with "B" once spaces and case are ignored, and so
    // does renaming "a" to "c" with "C". The last row names a plan that exists in "p1" only, so
    // ids are looked up within the given project.
    const struct {
        const char* name;
        std::function<void(ZarnWorkspace&)> operation;
        QString message;
    } refused[] = {
        {"unknown project", [](ZarnWorkspace& w) { w.addPlan(plan(QStringLiteral("p9"), "n", "N")); },
         QStringLiteral("Das Projekt gibt es nicht mehr.")},
        {"no id", [](ZarnWorkspace& w) { w.addPlan(plan(QStringLiteral("p1"), " ", "N")); },
         QStringLiteral("Der Plan hat keine Kennung.")},
        {"known id", [](ZarnWorkspace& w) { w.addPlan(plan(QStringLiteral("p1"), "a", "N")); },
         QStringLiteral("Ein Plan mit dieser Kennung ist im Projekt bereits vorhanden.")},
        {"known number in another case", [](ZarnWorkspace& w) { w.addPlan(plan(QStringLiteral("p1"), "n", " b ")); },
         QStringLiteral("Diese Plan-Nr. ist im Projekt bereits vorhanden.")},
        {"renamed to a known number", [](ZarnWorkspace& w) { w.updatePlan(plan(QStringLiteral("p1"), "a", "c")); },
         QStringLiteral("Diese Plan-Nr. ist im Projekt bereits vorhanden.")},
        {"update of a plan that is gone", [](ZarnWorkspace& w) { w.updatePlan(plan(QStringLiteral("p1"), "z", "Z")); },
         QStringLiteral("Den Plan gibt es nicht mehr.")},
        {"removal of a plan that is gone", [](ZarnWorkspace& w) { w.removePlan(QStringLiteral("p2"), "a"); },
         QStringLiteral("Den Plan gibt es nicht mehr.")},
    };
    for (const auto& c : refused)
        EXPECT_EQ(refusal([&] { c.operation(p.workspace); }), c.message) << c.name;
    // A refusal must neither announce nor alter anything: the five plans of "p1" and the one of
    // "p2" are still there.
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(p.workspace.plans().size(), 6);

    // Another project may use the number; each operation announces its project's plans once.
    p.workspace.addPlan(plan(QStringLiteral("p2"), QStringLiteral("y"), QStringLiteral("b")));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.at(0).has(WorkspaceChange::plans));
    // Only the project whose plans changed is named, so listeners for "p1" can ignore the signal.
    EXPECT_EQ(changes.at(0).projectIds, QSet<QString>{QStringLiteral("p2")});

    // Two plans stored with one number before the rule can still be edited.
    p.workspace.edit(WorkspaceChanges::of(WorkspaceChange::plans),
                     [](ShellWorkspace& data) { data.plans.last().number = QStringLiteral("A"); });
    // A copy, so the stored plan changes only through updatePlan(). Its number stays "A" as
    // stored, which is why the clash with "x" does not block the new title.
    ProjectPlan edited = *p.workspace.findPlan(QStringLiteral("p2"), QStringLiteral("y"));
    edited.title = QStringLiteral("Neu");
    p.workspace.updatePlan(edited);
    EXPECT_EQ(p.workspace.findPlan(QStringLiteral("p2"), QStringLiteral("y"))->title, "Neu");

    p.workspace.removePlan(QStringLiteral("p2"), QStringLiteral("y"));
    EXPECT_EQ(p.workspace.findPlan(QStringLiteral("p2"), QStringLiteral("y")), nullptr);
    // One signal each for the add, the direct edit, the update and the removal.
    EXPECT_EQ(changes.size(), 4);
}

TEST(ZarnWorkspacePlans, ANewCurrentRevisionGoesOnTopAndArchivesTheShownOne)
{
    Plans p;
    ProjectPlan stored = *p.workspace.findPlan(QStringLiteral("p1"), QStringLiteral("a"));
    // Neither current nor marked "Archiv", so the test can see that archiving leaves the status of
    // other revisions alone.
    PlanRevision checked = revision(QStringLiteral("a-0"), QStringLiteral("0"), false);
    checked.status = QStringLiteral("Geprüft");
    stored.revisions = {revision(QStringLiteral("a-a"), QStringLiteral("A"), true), checked};
    p.workspace.updatePlan(stored);

    p.workspace.addRevision(QStringLiteral("p1"), QStringLiteral("a"),
                            revision(QStringLiteral("a-b"), QStringLiteral("B"), false));
    // Looks the plan up on each call, so it reads the state after the latest change. An entry
    // reads label, status and, for the current revision, a marker.
    const auto shown = [&] {
        QStringList list;
        for (const PlanRevision& r : p.workspace.findPlan(QStringLiteral("p1"), QStringLiteral("a"))->revisions)
            list << r.revision + QLatin1Char('|') + r.status + (r.isCurrent ? QStringLiteral("|current") : QString());
        return list;
    };
    // B was passed with isCurrent false, yet becomes current because makeCurrent is on by default;
    // its status text stays as passed. A loses the flag and turns from "Aktuell" to "Archiv",
    // while 0 keeps "Geprüft".
    EXPECT_EQ(shown(), (QStringList{"B|Archiv|current", "A|Archiv", "0|Geprüft"}));

    // Without makeCurrent the revision is an archived one on top; the current one stays.
    p.workspace.addRevision(QStringLiteral("p1"), QStringLiteral("a"),
                            revision(QStringLiteral("a-c"), QStringLiteral("C"), true), false);
    // The reverse case: C was passed with isCurrent true and loses the flag, but keeps its status
    // text. B stays current.
    EXPECT_EQ(shown(), (QStringList{"C|Aktuell", "B|Archiv|current", "A|Archiv", "0|Geprüft"}));

    // The id is new, but the label " b " equals "B" once spaces and case are ignored.
    EXPECT_EQ(refusal([&] {
                  p.workspace.addRevision(QStringLiteral("p1"), QStringLiteral("a"),
                                          revision(QStringLiteral("a-x"), QStringLiteral(" b "), true));
              }),
              "Diese Revision ist bereits vorhanden.");
    EXPECT_EQ(refusal([&] {
                  p.workspace.addRevision(QStringLiteral("p1"), QStringLiteral("z"),
                                          revision(QStringLiteral("z-a"), QStringLiteral("A"), true));
              }),
              "Den Plan gibt es nicht mehr.");
    // Neither refused call has left a revision behind.
    EXPECT_EQ(shown().size(), 4);
}

TEST(ZarnWorkspacePlans, AMoveAmongShownPlansLeavesTheOthersInPlace)
{
    // toIndex counts in the shown list after the moved plan has been taken out: "a" to 2 leaves b
    // c d e and is inserted behind c, giving "bcade". An empty shown list stands for all plans of
    // the project.
    const struct {
        const char* name;
        QString planId;
        int toIndex;
        QStringList shown;
        QString order;
    } cases[] = {
        {"all plans, last to the front", "e", 0, {}, "eabcd"},
        {"all plans, first behind the third", "a", 2, {}, "bcade"},
        // b and d hidden: a, c and e share their places.
        {"filtered, first to the end", "a", 2, {"a", "c", "e"}, "cbeda"},
        {"filtered, last to the front", "e", 0, {"a", "c", "e"}, "ebadc"},
        // c went since the list was shown: the others fill the places that remain.
        {"a shown plan is gone", "e", 0, {"a", "b", "c", "d", "e"}, "eabd"},
    };
    for (const auto& c : cases) {
        Plans p;
        // The row's name doubles as the switch for the extra setup, so renaming the row means
        // changing this text too. The removal comes before the listener is connected and is not
        // counted.
        if (QLatin1String(c.name) == QLatin1String("a shown plan is gone"))
            p.workspace.removePlan(QStringLiteral("p1"), QStringLiteral("c"));
        int changes = 0;
        QObject::connect(&p.workspace, &ZarnWorkspace::changed, [&] { ++changes; });
        // With a, c and e shown they own the places 0, 2 and 4. Moving "a" to the end makes their
        // sequence c, e, a, which is dealt back onto those places around b and d: "cbeda".
        p.workspace.movePlan(QStringLiteral("p1"), c.planId, c.toIndex, c.shown);
        EXPECT_EQ(changes, 1) << c.name;
        EXPECT_EQ(p.order(), c.order) << c.name;
        EXPECT_EQ(p.workspace.findPlan(QStringLiteral("p2"), QStringLiteral("x"))->sortOrder, 7) << c.name;
    }

    Plans p;
    EXPECT_EQ(refusal([&] { p.workspace.movePlan(QStringLiteral("p1"), QStringLiteral("z"), 0); }),
              "Den Plan gibt es nicht mehr.");
    // Five plans allow the targets 0 to 4, so 5 is the first one refused.
    EXPECT_EQ(refusal([&] { p.workspace.movePlan(QStringLiteral("p1"), QStringLiteral("a"), 5); }),
              "Der Plan kann nicht an diese Stelle verschoben werden.");
    // The target 0 would be valid; the call fails because the moved plan is missing from the shown
    // list.
    EXPECT_EQ(
        refusal([&] { p.workspace.movePlan(QStringLiteral("p1"), QStringLiteral("a"), 0, {QStringLiteral("b")}); }),
        "Der Plan steht nicht in der gezeigten Liste.");
}
