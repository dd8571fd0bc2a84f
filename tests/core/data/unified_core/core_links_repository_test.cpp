/*
 * Checks CoreLinksRepository against a small project written row by row into a test database. The
 * fixture sets up two plans, one revision, one room-book room and three plan rooms, and each test
 * adds the quantities or issues it needs before asking for links by room or by measurement. The
 * answers gather plan, room, quantities and issues in one CoreLinks value, so the expectations
 * mostly compare finished label texts. Rows in a second project show that a lookup stays within
 * the project it is given.
 */
#include "core/data/issues/issue_test_db.h"
#include "core/data/unified_core/core_links_repository.h"

namespace {

// The base class brings the database and the insert helpers, so its SetUp has to run before any
// row is written here. Project p7 holds the data under test, while p8 holds just one plan room
// whose id clashes with one of p7.
class CoreLinksTest : public IssueStoreTest {
protected:
    void SetUp() override
    {
        IssueStoreTest::SetUp();
        insertProject("p7");
        insertProject("p8");
        const QString t = "2024-01-01T00:00:00.000Z";
        db().insert("buildings", {{"id", "b1"}, {"project_id", "p7"}, {"name", "Haus A"}});
        db().insert("levels", {{"id", "l1"}, {"building_id", "b1"}, {"name", "OG 1"}});
        db().insert("rooms", {{"id", "rb1"},
                              {"project_id", "p7"},
                              {"building_id", "b1"},
                              {"level_id", "l1"},
                              {"number", "0.12"},
                              {"name", "Küche"}});
        for (const auto& [id, number] : {std::pair{"plan-a", "A-101"}, std::pair{"plan-b", "A-102"}})
            db().insert("plans", {{"id", id},
                                  {"project_id", "p7"},
                                  {"number", number},
                                  {"title", "Grundriss"},
                                  {"created_at", t},
                                  {"updated_at", t}});
        // Only plan-a gets a revision. Plan-b has none, which is why its label is later expected
        // as the bare "A-102" while plan-a reads "A-101 · Rev C".
        db().insert("plan_revisions",
                    {{"id", "rev-c"}, {"plan_id", "plan-a"}, {"revision", "C"}, {"is_current", 1}, {"created_at", t}});
        // Another project already uses r12, so this project's room is scoped.
        insertPlanRoom("r12", "p8", "x.pdf", "[]");
        // This room and r13 below point to the same room-book room rb1 from two different plans.
        // That shared link is what makes each plan appear under the other's otherPlans.
        insertPlanRoom("p7::r12", "p7", "a.pdf", square(0, 0, 100), "rb1", "0.12", "Küche");
        db().execute("UPDATE plan_rooms SET plan_id = 'plan-a', revision_id = 'rev-c' WHERE id = 'p7::r12'");
        // The empty number tests the label without its first part: "Küche" alone, with no
        // separator in front.
        insertPlanRoom("r13", "p7", "b.pdf", square(0, 0, 100), "rb1", "", "Küche");
        db().execute("UPDATE plan_rooms SET plan_id = 'plan-b' WHERE id = 'r13'");
        // This room has no outline, no room-book link and no plan, so it stands for the case where
        // nearly every link is missing.
        insertPlanRoom("r14", "p7", "b.pdf", "[]");
    }

    // Writes a measurement quantity of project p7, fixed to plan-a and rev-c whatever room is
    // given. The room is a QVariant so that an invalid one can stand for a measurement outside any
    // room.
    static void quantityRow(const QString& id, const QVariant& planRoom, const QString& sourceId,
                            const QString& lvNo = {})
    {
        db().insert("quantity_items", {{"id", id},
                                       {"project_id", "p7"},
                                       {"plan_id", "plan-a"},
                                       {"revision_id", "rev-c"},
                                       {"plan_room_id", planRoom},
                                       {"source_type", "measurement"},
                                       {"source_id", sourceId},
                                       {"name", "Fläche " + id},
                                       {"value", 12.5},
                                       {"unit", "m²"},
                                       {"lv_position_no", lvNo},
                                       {"created_at", "x"},
                                       {"updated_at", "x"}});
    }
};

} // namespace

TEST_F(CoreLinksTest, NothingFoundGivesTheEmptyLinks)
{
    CoreLinksRepository repo;
    const CoreLinks none = repo.forMeasurement("p7", "m-missing");
    EXPECT_FALSE(none.inCore());
    EXPECT_FALSE(none.planNumber);
    EXPECT_FALSE(repo.forRoom("p7", "r99").inCore());
    // Room r13 exists, but in p7. Asking for it through p8 must find nothing, so the project id
    // takes part in the lookup.
    EXPECT_FALSE(repo.forRoom("p8", "r13").inCore());
}

TEST_F(CoreLinksTest, RoomShowsPlanRoomBookOtherPlansQuantitiesAndIssues)
{
    quantityRow("q1", "p7::r12", "m1", "01.02.0030");
    ProjectIssueRepository issues;
    NewProjectIssue d = draft("p7", ProjectIssueKind::defect, "Fliese");
    // The point 5, 5 on a.pdf falls to room p7::r12, whose outline is drawn on that file.
    d.locations = {planLocation("loc-1", "a.pdf", 5, 5)};
    ProjectIssue defect = issues.create(d);
    // The number is set by hand so that the display id has a known value: 3 becomes "M-0003",
    // padded to four digits.
    defect.number = 3;
    issues.save(defect.copyWith({.status = ProjectIssueStatus::review}), "");
    NewProjectIssue other = draft("p7", ProjectIssueKind::task, "Zu");
    other.status = ProjectIssueStatus::closed;
    // This issue has one place on each plan. It must still be listed once, which the expected
    // count of two issues checks.
    other.locations = {planLocation("loc-2", "b.pdf", 5, 5), planLocation("loc-3", "a.pdf", 6, 6)};
    issues.create(other);
    NewProjectIssue gone = draft("p7", ProjectIssueKind::rfi, "Weg");
    gone.locations = {planLocation("loc-4", "a.pdf", 7, 7)};
    const ProjectIssue deleted = issues.create(gone);
    // The row stays in the table and only gets a deletion mark. Without a filter on deleted_at the
    // room would list three issues instead of two.
    db().execute("UPDATE project_issues SET deleted_at = 'x' WHERE id = ?", {deleted.id});

    CoreLinksRepository repo;
    // The caller passes the plain id "r12" although the row is stored as "p7::r12". The lookup has
    // to try the scoped form, and must not return the r12 of p8.
    const CoreLinks links = repo.forRoom("p7", "r12");
    EXPECT_EQ(links.planNumber, "A-101");
    EXPECT_EQ(links.revision, "C");
    EXPECT_TRUE(links.isCurrent);
    EXPECT_EQ(links.roomLabel, "0.12 · Küche");
    EXPECT_EQ(links.raumbuch, "0.12 · Küche · Haus A · OG 1");
    EXPECT_EQ(links.otherPlans, QStringList{"A-102"});
    ASSERT_EQ(links.quantities.size(), 1);
    EXPECT_EQ(links.quantities[0].positionNumber, "01.02.0030");
    EXPECT_FALSE(links.quantities[0].linked);
    EXPECT_EQ(links.quantities[0].value, 12.5);

    ASSERT_EQ(links.issues.size(), 2);
    EXPECT_EQ(links.issues[0].displayId, "M-0003");
    EXPECT_EQ(links.issues[0].statusLabel, "Zur Prüfung");
    EXPECT_TRUE(links.issues[0].open);
    // A closed issue is still listed, with open set to false, so a reader of the links cannot take
    // the size of the list as the number of open issues.
    EXPECT_EQ(links.issues[1].displayId, "A-0001");
    EXPECT_EQ(links.issues[1].statusLabel, "Geschlossen");
    EXPECT_FALSE(links.issues[1].open);

    // The same room-book room on the other plan lists the defect too.
    const CoreLinks onB = repo.forRoom("p7", "r13");
    EXPECT_EQ(onB.roomLabel, "Küche");
    EXPECT_FALSE(onB.revision);
    EXPECT_EQ(onB.otherPlans, QStringList{"A-101 · Rev C"});
    EXPECT_EQ(onB.issues.size(), 2);

    const CoreLinks plain = repo.forRoom("p7", "r14");
    EXPECT_FALSE(plain.raumbuch);
    EXPECT_TRUE(plain.otherPlans.isEmpty());
    // The second issue has a place on b.pdf, the file of r14 too, but a room without an outline
    // takes in no point and lists no issue.
    EXPECT_TRUE(plain.issues.isEmpty());
    EXPECT_EQ(plain.roomLabel, "");
}

TEST_F(CoreLinksTest, MeasurementRoomLabels)
{
    quantityRow("q1", "r14", "m-unnamed");
    quantityRow("q2", QVariant(), "m-outside");
    CoreLinksRepository repo;
    const CoreLinks unnamed = repo.forMeasurement("p7", "m-unnamed");
    EXPECT_EQ(unnamed.roomLabel, "Raum ohne Nummer");
    EXPECT_EQ(unnamed.planTitle, "Grundriss");
    EXPECT_TRUE(unnamed.inCore());
    const CoreLinks outside = repo.forMeasurement("p7", "m-outside");
    // With no room at all the label is unset, which is different from the text for an unnamed
    // room. The plan and the quantity are still found.
    EXPECT_FALSE(outside.roomLabel);
    EXPECT_FALSE(outside.raumbuch);
    ASSERT_EQ(outside.quantities.size(), 1);
    EXPECT_EQ(outside.quantities[0].unit, "m²");
}
