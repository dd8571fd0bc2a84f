/*
 * Checks how the start checklist of a project is worked out from what is stored for it. The
 * company and project steps are passed to load() as flags; plans, scale, rooms, lv and issue
 * follow from rows that the helpers insert. The status that comes back holds a done flag for each
 * step and a German detail text for steps found in the database, and next() names the first open
 * one. Whether the card is hidden is kept apart from this, as an app setting for each project.
 */
#include "core/data/site_records/project_start_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "support/database_fixture.h"

namespace {

using ZarnTestDatabase::insertRow;

class ProjectStartRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        // The second project owns the rows that must not count for p1.
        ZarnTestDatabase::insertProject("p2");
    }

    // A plan with one revision, A, whose id is the plan id plus -A. The path is a QVariant so that
    // a test can store null as well as blank text.
    static void insertPlan(const QString& id, const QVariant& localPath, const QString& projectId = "p1")
    {
        insertRow(db(), "plans", {{"id", id}, {"project_id", projectId}, {"number", id}, {"title", id}});
        insertRow(db(), "plan_revisions",
                  {{"id", id + "-A"}, {"plan_id", id}, {"revision", "A"}, {"local_path", localPath}});
    }
    // Rooms belong to p1 throughout; a value in deletedAt marks one as deleted.
    static void insertRoom(const QString& id, const QVariant& deletedAt = {})
    {
        insertRow(db(), "plan_rooms", {{"id", id}, {"project_id", "p1"}, {"deleted_at", deletedAt}});
    }
    // A reading is tied to a file path and a project, not to a plan id, and its scale may be null.
    static void insertReading(const QString& path, const QVariant& scale, const QString& projectId = "p1")
    {
        insertRow(db(), "plan_readings",
                  {{"file_path", path}, {"project_id", projectId}, {"scale", scale}, {"source", "titleBlock"}});
    }
    // This inserts and does not replace, so a test that needs another state updates the row or
    // deletes it first.
    static void storeState(const QString& json)
    {
        insertRow(db(), "planviewer_states", {{"project_id", "p1"}, {"state_json", json}});
    }

    // Both flags default to false, so a bare load() shows only what the database yields.
    ProjectStartStatus load(bool company = false, bool project = false)
    {
        return repository.load("p1", company, project);
    }

    ProjectStartRepository repository;
};

TEST(ProjectStartStatus, NextIsTheFirstOpenStepInChecklistOrder)
{
    ProjectStartStatus status;
    // A step missing from the map counts as open, so a fresh status starts at the first step.
    EXPECT_EQ(status.next(), ProjectStartStep::company);
    for (ProjectStartStep step : {ProjectStartStep::company, ProjectStartStep::project, ProjectStartStep::plans,
                                  ProjectStartStep::rooms, ProjectStartStep::lv, ProjectStartStep::issue})
        status.done.insert(step, true);
    // A step entered as false is as open as a missing one. Six of the seven are done, and next()
    // goes back to scale although rooms, lv and issue are finished.
    status.done.insert(ProjectStartStep::scale, false);
    EXPECT_EQ(status.next(), ProjectStartStep::scale);
    EXPECT_EQ(status.doneCount(), 6);
    EXPECT_FALSE(status.complete());
    status.done.insert(ProjectStartStep::scale, true);
    EXPECT_TRUE(status.complete());
    // With nothing left open, next() is an empty optional.
    EXPECT_FALSE(status.next());
    EXPECT_EQ(title(ProjectStartStep::issue), "Ersten Mangel erfassen");
}

TEST_F(ProjectStartRepositoryTest, AnEmptyProjectHasOnlyTheStepsTheCallerMarksAndNoDetails)
{
    const ProjectStartStatus status = load(true, true);
    EXPECT_EQ(status.doneCount(), 2);
    EXPECT_EQ(status.next(), ProjectStartStep::plans);
    // The five open steps are in the map too, entered as false, so its size is 7 while doneCount()
    // is 2.
    EXPECT_EQ(status.done.size(), 7);
    EXPECT_TRUE(status.details.isEmpty());
}

TEST_F(ProjectStartRepositoryTest, OnlyPlansWithALocalFileCountAndOtherProjectsDoNotCount)
{
    // None of these three may complete the step: one path is only white space, one is null, and
    // one belongs to p2.
    insertPlan("blank", QStringLiteral("  \t"));
    insertPlan("none", QVariant());
    insertPlan("other", QStringLiteral("C:/Plaene/B.pdf"), "p2");
    EXPECT_FALSE(load().isDone(ProjectStartStep::plans));

    insertPlan("a", QStringLiteral("C:/Plaene/A.pdf"));
    // A second revision of the same plan. The detail must stay at one plan, since plans are
    // counted and not their revisions.
    insertRow(db(), "plan_revisions",
              {{"id", "a-B"}, {"plan_id", "a"}, {"revision", "B"}, {"local_path", "C:/A_B.pdf"}});
    ProjectStartStatus status = load(true, true);
    EXPECT_TRUE(status.isDone(ProjectStartStep::plans));
    EXPECT_EQ(status.details.value(ProjectStartStep::plans), "1 Plan");
    EXPECT_EQ(status.next(), ProjectStartStep::scale);
    // The three are company, project and plans; the room added below makes it four.
    EXPECT_EQ(status.doneCount(), 3);

    insertPlan("b", QStringLiteral("C:/Plaene/B.pdf"));
    insertRoom("r1");
    status = load(true, true);
    EXPECT_EQ(status.details.value(ProjectStartStep::plans), "2 Pläne");
    // Later steps done do not move the next step past the open scale.
    EXPECT_EQ(status.next(), ProjectStartStep::scale);
    EXPECT_EQ(status.doneCount(), 4);
}

TEST_F(ProjectStartRepositoryTest, TheScaleStepFollowsReadingsCalibrationsAndChosenScales)
{
    // Scales that are 1:100 on both plans do not complete the step while the project has no room.
    storeState(R"({"selectedScaleByPlan":{"A":"1:100","B":"1:100"}})");
    ProjectStartStatus status = load();
    EXPECT_FALSE(status.isDone(ProjectStartStep::scale));
    EXPECT_FALSE(status.details.contains(ProjectStartStep::scale));

    // One live room is enough for the same state to count. The deleted one must not, which the
    // detail of one room confirms.
    insertRoom("r1");
    insertRoom("r-gone", QStringLiteral("2025-01-01"));
    status = load();
    EXPECT_TRUE(status.isDone(ProjectStartStep::scale));
    EXPECT_EQ(status.details.value(ProjectStartStep::scale), "Maßstab 1:100 gewählt");
    EXPECT_EQ(status.details.value(ProjectStartStep::rooms), "1 Raum");

    // A calibration takes precedence over chosen scales: three plans have a scale, but the text
    // speaks of the one calibrated plan.
    db().execute("UPDATE planviewer_states SET state_json = ?",
                 {R"({"selectedScaleByPlan":{"A":"1:100","B":"1:50","C":"1:200"},"calibrations":{"A":{}}})"});
    EXPECT_EQ(load().details.value(ProjectStartStep::scale), "Kalibriert auf 1 Plan");

    // Readings in turn take precedence over calibrations. Of the four rows, C has no scale and D
    // belongs to p2, which leaves two plans.
    insertReading("C:/A.pdf", 100);
    insertReading("C:/B.pdf", 50);
    insertReading("C:/C.pdf", QVariant());
    insertReading("C:/D.pdf", 100, "p2");
    EXPECT_EQ(load().details.value(ProjectStartStep::scale), "Maßstab bei 2 Plänen aus dem Plankopf");

    db().execute("DELETE FROM plan_readings");
    db().execute("UPDATE planviewer_states SET state_json = ?",
                 {R"({"selectedScaleByPlan":{"A":"1:100","B":"1:50"}})"});
    // Without readings, calibrations and rooms, only the chosen scales are left. Now B differs
    // with 1:50, and that completes the step and is the scale named in the detail.
    db().execute("DELETE FROM plan_rooms");
    status = load();
    EXPECT_TRUE(status.isDone(ProjectStartStep::scale));
    EXPECT_EQ(status.details.value(ProjectStartStep::scale), "Maßstab 1:50 gewählt");
}

TEST_F(ProjectStartRepositoryTest, AnUnreadableOrForeignStateGivesNoScales)
{
    // Text that is no JSON, JSON that is no object, and the expected keys holding values of the
    // wrong type. Each must read as no scales at all and must not make load() fail.
    for (const char* state : {"kaputt", "[1]", R"({"calibrations":[1,2],"selectedScaleByPlan":{"A":5}})"}) {
        db().execute("DELETE FROM planviewer_states");
        storeState(state);
        EXPECT_FALSE(load().isDone(ProjectStartStep::scale)) << state;
    }
}

TEST_F(ProjectStartRepositoryTest, ADatabaseWithoutPlanReadingsStillLoads)
{
    // With the table gone, load() has to carry on as if there were no readings and fall back to
    // the calibrations.
    db().execute("DROP TABLE plan_readings");
    storeState(R"({"calibrations":{"A":{},"B":{}}})");
    const ProjectStartStatus status = load();
    EXPECT_EQ(status.details.value(ProjectStartStep::scale), "Kalibriert auf 2 Plänen");
}

TEST_F(ProjectStartRepositoryTest, PositionsOfTheProjectsTendersAndLiveDefectsCount)
{
    // The tender refers to this snapshot, so the snapshot is inserted first.
    insertRow(db(), "calculation_snapshots",
              {{"id", "snap"}, {"project_id", "p1"}, {"revision_code", "A"}, {"revision_no", 1}});
    insertRow(db(), "ava_tenders",
              {{"id", "t1"}, {"project_id", "p1"}, {"source_snapshot_id", "snap"}, {"tender_code", "T1"}});
    for (const char* id : {"n1", "n2"})
        insertRow(db(), "ava_lv_nodes", {{"id", id}, {"tender_id", "t1"}, {"node_type", "position"}});
    // Nodes that only group others are not positions, so the count stays at 2.
    insertRow(db(), "ava_lv_nodes", {{"id", "g1"}, {"tender_id", "t1"}, {"node_type", "group"}});
    insertRow(db(), "project_issues", {{"id", "d1"}, {"project_id", "p1"}, {"kind", "defect"}, {"sequence_number", 1}});
    insertRow(
        db(), "project_issues",
        {{"id", "d2"}, {"project_id", "p1"}, {"kind", "defect"}, {"sequence_number", 2}, {"deleted_at", "2025-01-01"}});
    // Of these three issues only d1 counts: d2 is deleted and this one is a task, not a defect.
    insertRow(db(), "project_issues", {{"id", "t"}, {"project_id", "p1"}, {"kind", "task"}, {"sequence_number", 1}});

    const ProjectStartStatus status = load();
    EXPECT_EQ(status.details.value(ProjectStartStep::lv), "2 LV-Positionen");
    EXPECT_EQ(status.details.value(ProjectStartStep::issue), "1 Mangel");
}

TEST_F(ProjectStartRepositoryTest, TheCardIsHiddenOnlyByTheTextOne)
{
    EXPECT_EQ(ProjectStartRepository::hiddenKey("p1"), "project_start.hidden.p1");
    EXPECT_FALSE(repository.isHidden("p1"));
    repository.setHidden("p1", true);
    EXPECT_TRUE(repository.isHidden("p1"));
    EXPECT_FALSE(repository.isHidden("p2"));
    repository.setHidden("p1", false);
    EXPECT_FALSE(repository.isHidden("p1"));
    // Showing the card again writes 0 and does not remove the setting.
    EXPECT_EQ(*WorkspaceRepository(service()).readAppSetting("project_start.hidden.p1"), "0");
    // Only the text 1 hides the card, so even the word true leaves it visible.
    WorkspaceRepository(service()).writeAppSetting("project_start.hidden.p1", "true");
    EXPECT_FALSE(repository.isHidden("p1"));
}

} // namespace
