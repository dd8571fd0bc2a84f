/*
 * Checks how BimIssueRepository stores an issue raised at a model element and how it finds such
 * issues and their place in the building again. Creating one writes the issue with its payload and
 * location, plus a link whose target is made of model id and element GUID. The listing for a model
 * reads through these links, so both issue and link have to be live. The context tests cover the
 * way from a storey, or from the model's building letter, to building, level and plans.
 */
#include "core/data/bim/bim_issue_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_connection.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

namespace {

// Offers two buildings and two levels that are easy to confuse, so that a context lookup has to
// pick by the right rule and not by the first row.
class BimIssues : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        // Comes first by sort order, and its name contains the letter a. A loose search for the
        // model's letter "a" would therefore stop here instead of at Haus A.
        row("buildings", {{"id", "b-x"}, {"project_id", "p1"}, {"code", "X"}, {"name", "Nebenbau"}, {"sort_order", 0}});
        // Has no code, so the model can find it only through the letter in its name.
        row("buildings", {{"id", "b-a"}, {"project_id", "p1"}, {"name", "Haus A"}, {"sort_order", 1}});
        row("levels", {{"id", "l-og"}, {"building_id", "b-a"}, {"code", "OG1"}, {"name", "1.OG"}, {"sort_order", 2}});
        // The name does not resemble EG, so this level is found by its code. It is inserted after
        // the upper level although it sorts before it.
        row("levels",
            {{"id", "l-eg"}, {"building_id", "b-a"}, {"code", "EG"}, {"name", "Parterre"}, {"sort_order", 1}});
        // Lower case on purpose: the letter has to match "Haus A" regardless of case.
        row("bim_models", {{"id", "m1"}, {"project_id", "p1"}, {"building", "a"}});
    }

    static void row(const QString& table, const QVariantMap& values)
    {
        ZarnTestDatabase::insertRow(db(), table, values);
    }

    // A minimal input without building, level, room or plan. Tests add what they need and compare
    // against the plain version.
    static NewBimIssue column()
    {
        NewBimIssue input;
        input.projectId = "p1";
        input.modelId = "m1";
        input.modelName = "Haus A Architektur";
        input.guid = "G-col";
        input.element = "Stütze";
        input.type = "Stütze";
        input.storey = "E0";
        input.title = "Riss";
        return input;
    }
};

} // namespace

TEST_F(BimIssues, CreateStoresPayloadLocationAndTheElementLink)
{
    NewBimIssue input = column();
    input.company = "Bau AG";
    // Values in order: building id and name, level id and name, and the list of plans, which is
    // empty here because the chosen plan is given separately.
    input.where = BimIssueContext{"b-a", "Haus A", "l-eg", "EG", {}};
    input.roomId = "r-flur";
    input.roomLabel = "0.14 · Flur";
    input.plan = BimIssuePlan{"plan-1", "rev-1", "A-101", "Grundriss EG", "/plaene/A-101.pdf"};
    input.extraPayload = {{"bcf", "T1"}};
    const ProjectIssue issue = BimIssueRepository().create(input);

    EXPECT_EQ(issue.displayId(), "M-0001");
    // Compares the whole text, so key order counts too: company, the bim block, the structure ids,
    // the room, and the extra keys last. Renaming or moving a key breaks this check.
    EXPECT_EQ(scalar("SELECT payload_json FROM project_issues WHERE id = ?", {issue.id}).toString(),
              R"({"company":"Bau AG","bim":{"modelId":"m1","modelName":"Haus A Architektur","guid":"G-col",)"
              R"("element":"Stütze","type":"Stütze","storey":"E0"},"buildingId":"b-a","levelId":"l-eg",)"
              R"("structureRoomId":"r-flur","room":"0.14 · Flur","bcf":"T1"})");

    const std::optional<ProjectIssue> stored = ProjectIssueRepository().get("p1", issue.id);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->locations.size(), 1);
    const ProjectIssueLocation& location = stored->locations.first();
    EXPECT_EQ(location.sourceType, "bim");
    // With a context, building and level name take the place of the model's own storey name "E0".
    // The payload still keeps "E0" inside its bim block.
    EXPECT_EQ(location.label, "Haus A Architektur · Stütze · Haus A · EG · 0.14 · Flur");
    EXPECT_EQ(location.planId, "plan-1");
    EXPECT_EQ(location.planRevisionId, "rev-1");
    EXPECT_EQ(location.planPath, "/plaene/A-101.pdf");
    EXPECT_EQ(ZarnJson::readText(location.payload, "guid"), "G-col");
    EXPECT_EQ(ZarnJson::readText(location.payload, "planNumber"), "A-101");
    EXPECT_EQ(ZarnJson::readText(location.payload, "planTitle"), "Grundriss EG");

    const ZarnRows links = db().rawQuery("SELECT * FROM zarn_entity_links WHERE relation_type = 'located_at'");
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.first().text("source_type"), "project_issue");
    EXPECT_EQ(links.first().text("source_id"), issue.id);
    EXPECT_EQ(links.first().text("target_type"), "bim_element");
    // Model id and element GUID joined by a colon. The listing by model depends on this form.
    EXPECT_EQ(links.first().text("target_id"), "m1:G-col");
    EXPECT_EQ(links.first().text("metadata_json"), "{}");
    EXPECT_TRUE(links.first().text("id").startsWith("link_"));
}

TEST_F(BimIssues, PayloadAndLabelWithoutContextAndWithAnExtraRoom)
{
    // Without a context the payload has no building or level ids, and the label falls back to the
    // storey name E0.
    NewBimIssue input = column();
    input.roomLabel = "0.14 · Flur";
    // The same key as the room taken from roomLabel. The extra value wins in the payload, while
    // the label goes on using roomLabel.
    input.extraPayload = {{"room", "Flur Nord"}};
    EXPECT_EQ(ZarnJson::writeString(BimIssueRepository::payloadOf(input)),
              R"({"bim":{"modelId":"m1","modelName":"Haus A Architektur","guid":"G-col","element":"Stütze",)"
              R"("type":"Stütze","storey":"E0"},"room":"Flur Nord"})");
    EXPECT_EQ(BimIssueRepository::locationOf(input).label, "Haus A Architektur · Stütze · E0 · 0.14 · Flur");
    EXPECT_FALSE(BimIssueRepository::locationOf(input).planId.has_value());
    EXPECT_TRUE(BimIssueRepository::locationOf(input).id.startsWith("loc-"));

    // Now each optional part is blank: no room, a storey of one space, no level name. Blank parts
    // are dropped with their separators, so the label ends after the building.
    input.roomLabel.clear();
    input.storey = " ";
    input.where = BimIssueContext{"b-a", "Haus A", std::nullopt, "", {}};
    EXPECT_EQ(BimIssueRepository::locationOf(input).label, "Haus A Architektur · Stütze · Haus A");
}

TEST_F(BimIssues, AFailingLinkLeavesNoIssueBehind)
{
    // Lets the issue insert through and refuses only the link written for it. This puts the
    // failure in the middle of create(), where a partial result could remain.
    db().execute("CREATE TRIGGER refuse BEFORE INSERT ON zarn_entity_links WHEN NEW.relation_type = 'located_at' "
                 "BEGIN SELECT RAISE(ABORT, 'nein'); END");
    EXPECT_ANY_THROW(BimIssueRepository().create(column()));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_issues").toInt(), 0);
    db().execute("DROP TRIGGER refuse");
    // The number is M-0001 again, so the failed attempt used up no number.
    EXPECT_EQ(BimIssueRepository().create(column()).displayId(), "M-0001");
}

TEST_F(BimIssues, IssuesOfTheModelWithTheirNumbersWhileIssueAndLinkLive)
{
    BimIssueRepository repo;
    NewBimIssue defect = column();
    const ProjectIssue first = repo.create(defect);
    NewBimIssue task = column();
    task.kind = ProjectIssueKind::task;
    task.guid = "G-wall";
    task.status = ProjectIssueStatus::inProgress;
    repo.create(task);
    NewBimIssue rfi = column();
    rfi.kind = ProjectIssueKind::rfi;
    const ProjectIssue question = repo.create(rfi);
    NewBimIssue other = column();
    // The id m10 begins with m1. The listing has to compare up to the colon, or this issue would
    // show up among those of m1.
    other.modelId = "m10";
    repo.create(other);

    // Joined into one text per issue and checked with contains(), so the test does not fix an
    // order.
    QStringList listed;
    for (const BimElementIssue& issue : repo.issuesOfModel("p1", "m1"))
        listed << issue.displayId + "/" + issue.guid + "/" + name(issue.status) + "/" + issue.title;
    EXPECT_EQ(listed.size(), 3);
    EXPECT_TRUE(listed.contains("M-0001/G-col/open/Riss"));
    EXPECT_TRUE(listed.contains("A-0001/G-wall/inProgress/Riss"));
    EXPECT_TRUE(listed.contains("RFI-0001/G-col/open/Riss"));

    // A status text that no enum value matches. The issue must stay in the list and read as open,
    // not vanish or fail the read.
    db().execute("UPDATE project_issues SET status = 'verloren' WHERE id = ?", {question.id});
    // Takes away one issue by deleting it and another by deleting only its link. The rfi sits at
    // the same element as the deleted defect and has to remain.
    ProjectIssueRepository().deleteIssue(first);
    db().execute("UPDATE zarn_entity_links SET deleted_at = '2026-01-01' WHERE target_id = 'm1:G-wall'");
    const QList<BimElementIssue> left = repo.issuesOfModel("p1", "m1");
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().displayId, "RFI-0001");
    EXPECT_EQ(left.first().status, ProjectIssueStatus::open);
}

TEST_F(BimIssues, ContextByTheStoreysLevelOrTheModelsBuildingLetter)
{
    row("bim_storeys", {{"id", "m1:S-og"}, {"model_id", "m1"}, {"guid", "S-og"}, {"level_id", "l-og"}});
    // This storey refers to a level that does not exist, so the lookup has to go on with the
    // storey's name.
    row("bim_storeys", {{"id", "m1:S-gone"}, {"model_id", "m1"}, {"guid", "S-gone"}, {"level_id", "l-weg"}});
    row("levels", {{"id", "l-name"}, {"building_id", "b-a"}, {"code", ""}, {"name", "Erdgeschoss"}});
    // The storey's own level comes first: S-og gives the upper level even though the name says E0.
    // Without a usable level the name decides: E0 and eg both lead to the level with code EG, and
    // "Erdgeschoss" matches a level by name. E9 matches nothing, yet the building is still found.
    const struct {
        const char* storeyGuid;
        const char* storeyName;
        const char* level;
        const char* levelName;
    } cases[] = {
        {"S-og", "E0", "l-og", "1.OG"},
        {"S-none", "E0", "l-eg", "Parterre"},
        {"S-none", "eg", "l-eg", "Parterre"},
        {"S-gone", "EG", "l-eg", "Parterre"},
        {"", "Erdgeschoss", "l-name", "Erdgeschoss"},
        {"", "E9", "", ""},
    };
    BimIssueRepository repo;
    for (const auto& c : cases) {
        const BimIssueContext found = repo.context("m1", "p1", c.storeyGuid, QString::fromUtf8(c.storeyName));
        EXPECT_EQ(found.levelId.value_or(""), QString::fromUtf8(c.level)) << c.storeyName;
        EXPECT_EQ(found.levelName, QString::fromUtf8(c.levelName)) << c.storeyName;
        EXPECT_EQ(found.buildingId, "b-a") << c.storeyName;
        EXPECT_EQ(found.buildingName, "Haus A") << c.storeyName;
    }

    // Without a building letter, and with an unknown storey, there is nothing to search in. EG
    // alone must not pick a level of just any building.
    db().execute("UPDATE bim_models SET building = '' WHERE id = 'm1'");
    const BimIssueContext none = repo.context("m1", "p1", "S-none", "EG");
    EXPECT_FALSE(none.buildingId.has_value());
    EXPECT_FALSE(none.levelId.has_value());
    EXPECT_TRUE(none.plans.isEmpty());

    // The other way to match: here the letter equals the code X, again regardless of case, and the
    // name Nebenbau plays no part.
    db().execute("UPDATE bim_models SET building = 'x' WHERE id = 'm1'");
    EXPECT_EQ(repo.context("m1", "p1", "S-none", "EG").buildingName, "Nebenbau");
}

TEST_F(BimIssues, ContextPlansListGroundPlansFirst)
{
    const QString now = "2026-01-01T00:00:00Z";
    // Has the lowest sort order on this level but is a section, so it has to end up behind both
    // ground plans.
    row("plans", {{"id", "pl-cut"},
                  {"project_id", "p1"},
                  {"level_id", "l-eg"},
                  {"number", "A-201"},
                  {"title", "Schnitt A-A"},
                  {"sort_order", 1},
                  {"created_at", now},
                  {"updated_at", now}});
    // Counts as a ground plan by its title.
    row("plans", {{"id", "pl-gr"},
                  {"project_id", "p1"},
                  {"level_id", "l-eg"},
                  {"number", "A-101"},
                  {"title", "Grundriss EG"},
                  {"sort_order", 5},
                  {"created_at", now},
                  {"updated_at", now}});
    // Counts as a ground plan by its plan type alone, written in capitals. Its title gives no
    // hint.
    row("plans", {{"id", "pl-type"},
                  {"project_id", "p1"},
                  {"level_id", "l-eg"},
                  {"number", "A-102"},
                  {"title", "Möblierung"},
                  {"plan_type", "GRUNDRISS"},
                  {"sort_order", 9},
                  {"created_at", now},
                  {"updated_at", now}});
    // A ground plan too, but on the other level, so it must not appear.
    row("plans", {{"id", "pl-og"},
                  {"project_id", "p1"},
                  {"level_id", "l-og"},
                  {"number", "A-111"},
                  {"title", "Grundriss OG"},
                  {"created_at", now},
                  {"updated_at", now}});
    // The older revision is not current. Its path must not be offered, although it was inserted
    // first.
    row("plan_revisions", {{"id", "rev-old"},
                           {"plan_id", "pl-gr"},
                           {"revision", "A"},
                           {"is_current", 0},
                           {"local_path", "/alt.pdf"},
                           {"created_at", now}});
    row("plan_revisions", {{"id", "rev-now"},
                           {"plan_id", "pl-gr"},
                           {"revision", "B"},
                           {"is_current", 1},
                           {"local_path", "/neu.pdf"},
                           {"created_at", now}});

    // No storey GUID is given, so the level comes from the name EG.
    const BimIssueContext found = BimIssueRepository().context("m1", "p1", "", "EG");
    QStringList plans;
    for (const BimIssuePlan& plan : found.plans)
        plans << plan.planId + "/" + plan.revisionId.value_or("-") + "/" + plan.localPath + "/" + plan.label();
    // Ground plans by sort order 5 and 9, then the section with 1. A plan without a current
    // revision is still listed, with no revision id and an empty path.
    EXPECT_EQ(plans, (QStringList{"pl-gr/rev-now//neu.pdf/A-101 · Grundriss EG", "pl-type/-//A-102 · Möblierung",
                                  "pl-cut/-//A-201 · Schnitt A-A"}));
}
