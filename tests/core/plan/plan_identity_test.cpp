/*
 * Checks how plan data finds its plan again after the file has moved. The revision id ties a new
 * path to an old record, since paths change and revisions don't. movedFrom finds the old path,
 * rehome rewrites stored state from old to new paths, and missingObjects rebuilds plan objects
 * from project issues, filed under the path where the plan is now.
 */
#include "core/plan/plan_identity.h"

#include <gtest/gtest.h>

namespace {

// One text serves as id, path and file name, so a test can name a record by its path.
PlanRecord record(const QString& path, const QString& revisionId, const QString& projectId)
{
    PlanRecord r;
    r.id = path;
    r.path = path;
    r.fileName = path;
    r.revisionId = revisionId;
    r.projectId = projectId;
    return r;
}

// Builds an issue that can be restored. The payload keeps an outdated path, "alt.pdf", so a
// rebuilt object shows whether its path was taken from the payload or from the matching plan
// record.
ProjectIssue planIssue(const QString& legacyId, const QString& planPath, std::optional<QString> revisionId)
{
    ProjectIssue issue;
    issue.id = "issue-" + legacyId;
    issue.legacySource = "planviewer";
    issue.legacyId = legacyId;
    PlanProjectObject object;
    object.id = legacyId;
    object.type = ProjectObjectType::defect;
    object.planPath = "alt.pdf";
    object.title = "Riss";
    object.createdAt = ZarnDateTime::local(2025, 1, 2, 10, 0);
    issue.payload = object.toJson();
    ProjectIssueLocation location;
    location.id = "loc-" + legacyId;
    location.sourceType = "plan";
    location.planPath = planPath;
    location.planRevisionId = std::move(revisionId);
    location.x = 120.5;
    location.y = 80;
    issue.locations = {location};
    return issue;
}

} // namespace

TEST(PlanIdentity, MovedFromFindsTheSameRevisionOfTheProject)
{
    // X and Y share a revision but belong to different projects, so the project has to decide
    // between them. W has no project.
    const std::vector<PlanRecord> records = {record("X", "r1", "p1"), record("Y", "r1", "p2"), record("W", "r2", "")};
    struct Case {
        QString path;
        std::optional<QString> project;
        std::optional<QString> revision;
        std::optional<QString> expected;
    };
    // A missing or empty project accepts any record and takes the first, X. The revision is
    // trimmed, and a blank one matches nothing. In the last case Y would fit by revision and
    // project, but X is itself a recorded path.
    const Case cases[] = {
        {"Z", QString("p2"), QString("r1"), QString("Y")},  {"Z", QString("p3"), QString("r1"), std::nullopt},
        {"Z", std::nullopt, QString(" r1 "), QString("X")}, {"Z", QString(""), QString("r1"), QString("X")},
        {"Z", QString("p9"), QString("r2"), QString("W")}, // a record without project matches any
        {"Z", QString("p1"), QString("  "), std::nullopt},  {"Z", QString("p1"), std::nullopt, std::nullopt},
        {"X", QString("p2"), QString("r1"), std::nullopt}, // the path is known: nothing moved
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanIdentity::movedFrom(records, c.path, c.project, c.revision), c.expected)
            << c.path.toStdString() << " " << c.project.value_or("-").toStdString();
}

TEST(PlanIdentity, RehomeReplacesWholeTextsAndKeysOnly)
{
    // The same path appears as a list item, a key, a value and inside a longer text. Only the last
    // must survive, because replacing parts of texts would alter what users wrote.
    const ordered_json state = ordered_json::parse(R"json({
        "openPdfPaths": ["C:/alt/EG.pdf", "C:/alt/OG.pdf"],
        "markupsByPlan": {"C:/alt/EG.pdf": [{"planPath": "C:/alt/EG.pdf", "text": "C:/alt/EG.pdf (alt)"}]},
        "activePdfIndex": 0,
        "flag": true,
        "none": null
    })json");
    const QMap<QString, QString> paths = {{"C:/alt/EG.pdf", "D:/neu/EG.pdf"}};
    // ordered_json keeps keys in insertion order, so the comparison below also shows that a
    // renamed key stays in its place.
    const ordered_json moved = PlanIdentity::rehome(state, paths);
    EXPECT_EQ(
        ZarnJson::write(moved),
        R"json({"openPdfPaths":["D:/neu/EG.pdf","C:/alt/OG.pdf"],"markupsByPlan":{"D:/neu/EG.pdf":[{"planPath":)json"
        R"json("D:/neu/EG.pdf","text":"C:/alt/EG.pdf (alt)"}]},"activePdfIndex":0,"flag":true,"none":null})json");
    // With no paths to replace, the state comes back equal.
    EXPECT_EQ(PlanIdentity::rehome(state, {}), state);
}

TEST(PlanIdentity, MissingObjectsAreRebuiltOnTheCurrentPath)
{
    const std::vector<PlanRecord> records = {record("neu/EG.pdf", "rev-1", "p1"), record("OG.pdf", "", "p1")};
    // No record has this old path; revision rev-1 leads to neu/EG.pdf instead.
    ProjectIssue byRevision = planIssue("o1", "alt/EG.pdf", QString("rev-1"));
    // Has no revision, so its path alone must find the record.
    ProjectIssue byPath = planIssue("o2", "OG.pdf", std::nullopt);
    ProjectIssue known = planIssue("o3", "OG.pdf", std::nullopt);
    ProjectIssue unknownPlan = planIssue("o4", "fremd.pdf", QString("rev-x"));
    ProjectIssue noPosition = planIssue("o5", "OG.pdf", std::nullopt);
    // Half a position is not enough to place an object on the plan, so the issue is passed over.
    noPosition.locations[0].y.reset();
    ProjectIssue otherSource = planIssue("o6", "OG.pdf", std::nullopt);
    otherSource.legacySource = "document";
    ProjectIssue wrongPayload = planIssue("o7", "OG.pdf", std::nullopt);
    // The payload must describe the object that legacyId names; when the ids differ it is not
    // used.
    wrongPayload.payload["id"] = "anders";
    ProjectIssue unreadable = planIssue("o8", "OG.pdf", std::nullopt);
    // A number where a date text belongs makes the payload unreadable. That skips this one issue
    // and must not stop the others from being restored.
    unreadable.payload["createdAt"] = 5;

    // The set holds the ids of objects that exist already; o3 is in it and must not be created a
    // second time.
    const auto result = PlanIdentity::missingObjects(
        {byRevision, byPath, known, unknownPlan, noPosition, otherSource, wrongPayload, unreadable}, {"o3"}, records);

    // The map sorts its keys by code units, so the capital O comes before the small n.
    ASSERT_EQ(result.keys(), QStringList({"OG.pdf", "neu/EG.pdf"}));
    ASSERT_EQ(result["neu/EG.pdf"].size(), 1);
    // A copy: the const map's operator[] returns its list by value.
    const PlanProjectObject moved = result.value("neu/EG.pdf").at(0);
    EXPECT_EQ(moved.id, "o1");
    EXPECT_EQ(moved.planPath, "neu/EG.pdf");
    // The position comes from the issue's location, while the title is read back from the payload.
    EXPECT_EQ(moved.position, QPointF(120.5, 80));
    EXPECT_EQ(moved.title, "Riss");
    ASSERT_EQ(result["OG.pdf"].size(), 1);
    EXPECT_EQ(result["OG.pdf"][0].id, "o2");
    EXPECT_TRUE(PlanIdentity::missingObjects({}, {}, records).isEmpty());
}
