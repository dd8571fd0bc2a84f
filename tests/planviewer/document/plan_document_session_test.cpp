/*
 * Checks how PlanDocument keeps markups, measurements and rooms under the active plan's path, and
 * how it finds and labels LV positions. The active plan follows from activePdfIndex, so changing
 * that index switches the lists which the active accessors reach. Data stored for a path before
 * the plan is opened takes precedence over what opening it brings along.
 */
#include "planviewer/document/plan_document.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The title doubles as the id, so two records for the same path can be told apart by their title.
PlanRecord recordOf(const QString& path, const QString& title)
{
    PlanRecord record;
    record.id = title;
    record.path = path;
    record.title = title;
    return record;
}

} // namespace

TEST(PlanDocument, TheActivePlansListsAreKeptUnderItsPathAndWithoutOneBelongToNoPlan)
{
    PlanDocument document;
    EXPECT_FALSE(document.activePlanPath());
    // Without an active plan a new record goes nowhere that is stored.
    document.activeMarkups()->push_back(PlanMarkup());
    document.activeMeasurements()->push_back(std::make_shared<LengthMeasurement>());
    // A second call gives an empty list again, so the markup pushed before was not kept anywhere.
    EXPECT_TRUE(document.activeMarkups()->empty());
    EXPECT_TRUE(document.data().markupsByPlan.isEmpty());
    EXPECT_TRUE(document.data().measurementsByPlan.isEmpty());

    const QString eg = QStringLiteral("/p/EG.pdf");
    const QString og = QStringLiteral("/p/OG.pdf");
    // A plan reopened from the stored state keeps its record and its scale.
    document.edit().selectedScaleByPlan.insert(og, QStringLiteral("1:50"));
    // Scale and record must be in place before addOpenPlan runs, since the test is about what
    // opening leaves untouched.
    document.edit().planRecords.insert(og, recordOf(og, QStringLiteral("stored")));
    document.addOpenPlan(eg, QStringLiteral("EG"), recordOf(eg, QStringLiteral("EG")));
    document.addOpenPlan(og, QStringLiteral("OG"), recordOf(og, QStringLiteral("new")));

    // The plan opened last becomes the active one.
    EXPECT_EQ(document.activePlanPath(), og);
    EXPECT_EQ(document.data().openPdfNames, QStringList({QStringLiteral("EG"), QStringLiteral("OG")}));
    EXPECT_EQ(document.activePlanRecord()->title, QStringLiteral("stored"));
    EXPECT_EQ(*document.data().selectedScaleByPlan.find(og), QStringLiteral("1:50"));
    // A plan without a stored scale starts at 1:100, while the stored 1:50 of the other one
    // survives.
    EXPECT_EQ(*document.data().selectedScaleByPlan.find(eg), QStringLiteral("1:100"));
    EXPECT_FALSE(document.activeCalibration());

    document.activeRooms()->push_back(ZarnRoom());
    EXPECT_EQ((*document.data().roomsByPlan.find(og))->size(), 1u);
    // The lookup is dereferenced unchecked, so this plan needs its own list even though no room
    // was added to it.
    EXPECT_TRUE((*document.data().roomsByPlan.find(eg))->empty());
    document.edit().activePdfIndex = 0;
    EXPECT_TRUE(document.activeRooms()->empty());
    // An index beyond the tabs names no plan.
    document.edit().activePdfIndex = 2;
    // With two open plans the valid indices are 0 and 1; 2 is just past the end.
    EXPECT_FALSE(document.activePlanPath());
    EXPECT_FALSE(document.activePlanRecord());
}

TEST(PlanDocument, LvPositionsAreFoundByIdAndLabelledByNumberAndTitle)
{
    PlanDocument document;
    document.edit().lvPositions = {
        LvPosition(QStringLiteral("lv-1"), QStringLiteral("01.01"), QStringLiteral("Estrich"), QString(),
                   QStringLiteral("m²")),
        LvPosition(QStringLiteral("lv-2"), QString(), QStringLiteral("Parkett"), QString(), QStringLiteral("m²"))};
    EXPECT_EQ(document.lvLabel(QStringLiteral("lv-1")), QStringLiteral("01.01 Estrich"));
    // Without a number the label is the title alone, with no leading space.
    EXPECT_EQ(document.lvLabel(QStringLiteral("lv-2")), QStringLiteral("Parkett"));
    EXPECT_EQ(document.lvLabel(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(document.lvLabel(QStringLiteral("gone")), QStringLiteral("—"));

    EXPECT_EQ(document.lvById(std::nullopt), nullptr);
    EXPECT_EQ(document.lvById(QString()), nullptr);
    EXPECT_EQ(document.lvById(QStringLiteral("gone")), nullptr);
    LvPosition* found = document.lvById(QStringLiteral("lv-2"));
    ASSERT_NE(found, nullptr);
    // The pointer leads into the document's stored list, so writing through it changes the
    // position itself.
    found->title = QStringLiteral("Parkett Eiche");
    EXPECT_EQ(document.data().lvPositions[1].title, QStringLiteral("Parkett Eiche"));
}
