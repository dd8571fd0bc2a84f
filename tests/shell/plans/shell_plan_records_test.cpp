/*
 * Checks the record helpers of ShellPlans without a window, apart from one small widget that is
 * painted into an image. Plain plan and revision records are built by hand and run through the
 * revision choice, the sort order and the label and lookup functions, mostly as tables of named
 * cases. Labels and lookups search the same project structures, so both are fed the same ids and
 * have to agree. They differ in one effect: a lookup may add an entry to the list it is given,
 * while the labels leave the state as it is. The size of that list is therefore checked at several
 * points.
 */
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// The id is derived from the label, so revision("C", false) gets "rev-C". Distinct labels in a
// table give distinct ids, and comparing ids is enough to tell which revision was picked.
PlanRevision revision(const QString& label, bool current)
{
    PlanRevision r;
    r.id = QStringLiteral("rev-") + label;
    r.revision = label;
    r.isCurrent = current;
    return r;
}

// The free texts differ from every name in StructuredState, so a label shows by itself whether it
// came from the structure or from the fallback.
ProjectPlan recordPlan(const QString& planId, qint64 sortOrder = 0)
{
    ProjectPlan p;
    p.projectId = QStringLiteral("p-1");
    p.planId = planId;
    p.sortOrder = sortOrder;
    p.building = QStringLiteral("Haus frei");
    p.floor = QStringLiteral("Geschoss frei");
    return p;
}

// A state whose project p-1 has building "b-1" (levels "l-1", "l-2") and an empty building "b-2".
struct StructuredState {
    ZarnovaShellState state{ShellModules::standard()};
    StructuredState()
    {
        freshStart();
        // The assignment replaces the whole list, so it holds exactly one entry. Later checks for
        // size 1 or 2 count from here.
        state.projectStructures = {ProjectStructure(
            QStringLiteral("p-1"),
            {BuildingInfo(QStringLiteral("b-1"), QStringLiteral("B"), QStringLiteral("Haus B"),
                          {LevelInfo(QStringLiteral("l-1"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss")),
                           LevelInfo(QStringLiteral("l-2"), QStringLiteral("O1"), QStringLiteral("1. OG"))}),
             BuildingInfo(QStringLiteral("b-2"), QStringLiteral("C"), QStringLiteral("Haus C"))})};
    }
};

} // namespace

TEST(ShellPlanRecords, CurrentRevisionIsTheFirstMarkedElseTheFirst)
{
    // When several revisions are marked the lowest index wins: with B at 1 and A at 2 the answer
    // is 1. Index -1 stands for a plan without revisions.
    const struct Case {
        const char* name;
        QList<PlanRevision> revisions;
        int index;
    } cases[] = {
        {"none marked", {revision("C", false), revision("B", false)}, 0},
        {"two marked", {revision("C", false), revision("B", true), revision("A", true)}, 1},
        {"only the last marked", {revision("C", false), revision("B", false), revision("A", true)}, 2},
        {"no revisions", {}, -1},
    };
    for (const Case& c : cases) {
        ProjectPlan p = recordPlan(QStringLiteral("x"));
        p.revisions = c.revisions;
        EXPECT_EQ(ShellPlans::currentRevisionIndex(p), c.index) << c.name;
        const std::optional<PlanRevision> current = ShellPlans::currentRevision(p);
        // The optional must be empty exactly when the index is -1. Stopping here on a mismatch
        // keeps the at() below from being called with -1.
        ASSERT_EQ(current.has_value(), c.index >= 0) << c.name;
        if (current) {
            EXPECT_EQ(current->id, c.revisions.at(c.index).id) << c.name;
        }
    }
}

TEST(ShellPlanRecords, PlansOrderBySortOrderThenByCodeUnitsOfTheirIds)
{
    // The sort order decides first: -1 puts plan-a in front, and 3 puts plan-1 last although its
    // id is the smallest. The other three tie at 0 and go by code units: 'P' (0x50) comes before
    // 'p' (0x70), then '1' before '9', so plan-10 precedes plan-9. Neither case folding nor
    // numeric comparison takes part.
    QList<ProjectPlan> plans = {recordPlan(QStringLiteral("plan-9")), recordPlan(QStringLiteral("plan-a"), -1),
                                recordPlan(QStringLiteral("plan-10")), recordPlan(QStringLiteral("Plan-9")),
                                recordPlan(QStringLiteral("plan-1"), 3)};
    std::sort(plans.begin(), plans.end(), ShellPlans::planOrderLess);
    QStringList ids;
    for (const ProjectPlan& p : plans)
        ids << p.planId;
    EXPECT_EQ(ids, QStringList({"plan-a", "Plan-9", "plan-10", "plan-9", "plan-1"}));
    // A plan is not less than itself. std::sort needs such a strict ordering, and a comparison
    // that answered true for equal plans would make the sort undefined.
    EXPECT_FALSE(ShellPlans::planOrderLess(plans.at(1), plans.at(1)));
}

TEST(ShellPlanRecords, LabelsNameTheStructureElseFallBackToTheFreeTexts)
{
    StructuredState s;
    // Building and floor fall back separately, but a level counts only inside its own building. In
    // "stale building" the level l-2 exists under b-1, yet b-9 is not found and so both labels use
    // the free texts. In "level of another building" b-2 is found and gives "Haus C", while l-1 is
    // not one of its levels.
    const struct Case {
        const char* name;
        std::optional<QString> buildingId;
        std::optional<QString> levelId;
        QString building;
        QString floor;
    } cases[] = {
        {"both found", QStringLiteral("b-1"), QStringLiteral("l-2"), "Haus B", "1. OG"},
        {"stale building", QStringLiteral("b-9"), QStringLiteral("l-2"), "Haus frei", "Geschoss frei"},
        {"empty level id", QStringLiteral("b-1"), QString(), "Haus B", "Geschoss frei"},
        {"no level id", QStringLiteral("b-1"), std::nullopt, "Haus B", "Geschoss frei"},
        {"level of another building", QStringLiteral("b-2"), QStringLiteral("l-1"), "Haus C", "Geschoss frei"},
        {"no ids", std::nullopt, std::nullopt, "Haus frei", "Geschoss frei"},
    };
    for (const Case& c : cases) {
        ProjectPlan p = recordPlan(QStringLiteral("x"));
        p.buildingId = c.buildingId;
        p.levelId = c.levelId;
        EXPECT_EQ(ShellPlans::planBuildingLabel(s.state, p), c.building) << c.name;
        EXPECT_EQ(ShellPlans::planFloorLabel(s.state, p), c.floor) << c.name;

        // The lookups agree with the labels.
        const BuildingInfo* building = ShellPlans::buildingById(s.state.projectStructures, p.projectId, c.buildingId);
        // Both ids are passed because the level is searched within the building. A null result
        // must go with the free text in the label, a hit with the structure's name.
        const LevelInfo* level = ShellPlans::levelById(s.state.projectStructures, p.projectId, c.buildingId, c.levelId);
        EXPECT_EQ(building ? building->name : p.building, c.building) << c.name;
        EXPECT_EQ(level ? level->name : p.floor, c.floor) << c.name;
    }
    // A level is found in the structure itself, so changes through it stay.
    ShellPlans::levelById(s.state.projectStructures, QStringLiteral("p-1"), QStringLiteral("b-1"),
                          QStringLiteral("l-1"))
        ->name = QStringLiteral("EG neu");
    EXPECT_EQ(s.state.projectStructures.first().buildings.first().levels.first().name, "EG neu");
    // Misses such as b-9 added nothing either, because project p-1 already has a structure entry.
    EXPECT_EQ(s.state.projectStructures.size(), 1);
}

TEST(ShellPlanRecords, LookupInAProjectWithoutStructureAppendsAnEmptyOneButLabelsDoNot)
{
    StructuredState s;
    ProjectPlan other = recordPlan(QStringLiteral("x"));
    other.projectId = QStringLiteral("p-2");
    other.buildingId = QStringLiteral("b-1");
    other.levelId = QStringLiteral("l-1");

    // No id: answered at once, nothing appended.
    EXPECT_EQ(ShellPlans::buildingById(s.state.projectStructures, QStringLiteral("p-2"), std::nullopt), nullptr);
    EXPECT_EQ(ShellPlans::buildingById(s.state.projectStructures, QStringLiteral("p-2"), QString()), nullptr);
    // The labels look without appending and give the free texts.
    EXPECT_EQ(ShellPlans::planBuildingLabel(s.state, other), "Haus frei");
    EXPECT_EQ(ShellPlans::planFloorLabel(s.state, other), "Geschoss frei");
    // Taken before the next lookup, this count shows that neither the lookups without an id nor
    // the labels added an entry for p-2.
    EXPECT_EQ(s.state.projectStructures.size(), 1);

    // With a real id the search goes on to the project's structure, which is created empty. The
    // answer is still null: b-1 belongs to p-1 and is not found across projects.
    EXPECT_EQ(ShellPlans::buildingById(s.state.projectStructures, QStringLiteral("p-2"), QStringLiteral("b-1")),
              nullptr);
    ASSERT_EQ(s.state.projectStructures.size(), 2);
    EXPECT_EQ(s.state.projectStructures.last().projectId, "p-2");
    EXPECT_TRUE(s.state.projectStructures.last().buildings.isEmpty());
    // Nothing was saved by the lookup.
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));
}

TEST(ShellPlanRecords, StatusPillIsRoundedInItsColoursWithExtraBoldSmallText)
{
    // The two colours lie far apart so that the pixel search below cannot confuse them: the
    // background has red 18 and blue 214, the text red 255 and blue 0.
    const QColor background(0x12, 0x34, 0xd6);
    const QColor foreground(0xff, 0xee, 0x00);
    std::unique_ptr<QWidget> pill(ShellPlans::statusPill(QStringLiteral("AKTUELL"), background, foreground));
    auto* label = qobject_cast<QLabel*>(pill.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "AKTUELL");
    // Style sheet fonts are applied when a widget is polished, which otherwise happens on first
    // show. The font is read before that, so it is polished by hand.
    pill->ensurePolished();
    EXPECT_DOUBLE_EQ(pill->font().pointSizeF(), 9.5);
    EXPECT_EQ(pill->font().weight(), QFont::ExtraBold);

    pill->resize(pill->sizeHint());
    QImage image(pill->size(), QImage::Format_ARGB32);
    // A new QImage has undefined content. Starting from alpha 0 lets the corner checks tell
    // unpainted pixels from painted ones.
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps Qt from filling the whole rectangle with the window's
    // background, which would cover the open corners.
    pill->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int middle = image.height() / 2;
    // Filled inside the rounded end, open in the corners, the text in its own colour.
    EXPECT_EQ(image.pixelColor(3, middle), background);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    bool textSeen = false;
    for (int y = 0; y < image.height() && !textSeen; ++y)
        for (int x = 0; x < image.width() && !textSeen; ++x) {
            // Antialiasing mixes text and background at the glyph edges, so the test accepts near
            // matches. The pure text colour (255, 238, 0) passes all three limits, the background
            // fails each of them, and one hit ends both loops.
            const QColor c = image.pixelColor(x, y);
            textSeen = c.red() > 225 && c.green() > 205 && c.blue() < 60;
        }
    EXPECT_TRUE(textSeen);
}
