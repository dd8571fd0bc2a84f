/*
 * Checks the duplication of a project together with its structure, plans, folders and documents.
 * duplicate() takes the source, the workspace, a stamp and the current time, and returns new
 * records while the workspace stays as it was. New ids share one counter that runs through
 * project, structure, plans, folders and documents in this order, so the expected numbers depend
 * on how many records come before. References between records are moved to the new ids, and those
 * without a target are emptied or sent to a fallback folder.
 */
#include "core/domain/project_duplication.h"
#include "core/domain/system_document_folders.h"

#include <gtest/gtest.h>

namespace {

// Fixed stamp and time make the new ids and dates predictable.
constexpr qint64 stamp = 1700000000000001;
const QString now = QStringLiteral("2026-12-16T09:00:00.000");

// Builds an expected id from kind, stamp and counter, for example level-1700000000000001-2. The
// counter is shared between the kinds, so a number occurs only once in a copy.
QString id(const char* kind, int n)
{
    return QLatin1String(kind) + QLatin1Char('-') + QString::number(stamp) + QLatin1Char('-') + QString::number(n);
}

// Shows null as a visible text, so a test can expect an empty link. A missing key is something
// else: at() throws for it.
QString text(const ordered_json& json, const char* key)
{
    const auto& value = json.at(key);
    return value.is_null() ? QStringLiteral("<null>") : QString::fromStdString(value.get<std::string>());
}

ProjectInfo project(const QString& projectId, const QString& number)
{
    ProjectInfo p;
    p.id = projectId;
    p.number = number;
    p.name = QStringLiteral("Schulhaus");
    return p;
}

// Measurements and finishes are filled in on purpose, so that the structure test can see that the
// copy leaves them empty.
RoomInfo room(const QString& roomId, const QString& number)
{
    RoomInfo r;
    r.id = roomId;
    r.number = number;
    r.name = QStringLiteral("Büro ") + number;
    r.usage = QStringLiteral("Büro");
    r.area = 18.5;
    r.height = 2.6;
    r.wall = QStringLiteral("Putz");
    r.ceiling = QStringLiteral("Gips");
    r.floor = QStringLiteral("Parkett");
    return r;
}

// One building of two levels with three rooms each.
ProjectStructure building(const QString& projectId)
{
    // The nine records below the project decide the later numbers: building 1, first level 2 with
    // rooms 3 to 5, second level 6 with rooms 7 to 9.
    return ProjectStructure(
        projectId, {BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"),
                                 {LevelInfo(QStringLiteral("eg"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss"),
                                            {room(QStringLiteral("r1"), QStringLiteral("0.01")),
                                             room(QStringLiteral("r2"), QStringLiteral("0.02")),
                                             room(QStringLiteral("r3"), QStringLiteral("0.03"))}),
                                  LevelInfo(QStringLiteral("og"), QStringLiteral("OG"), QStringLiteral("Obergeschoss"),
                                            {room(QStringLiteral("r4"), QStringLiteral("1.01")),
                                             room(QStringLiteral("r5"), QStringLiteral("1.02")),
                                             room(QStringLiteral("r6"), QStringLiteral("1.03"))})})});
}

// Type, status and description differ from what a copied plan receives, so the reset is visible.
// Each requested revision uses up one more number of the shared counter.
ProjectPlan plan(const QString& projectId, const QString& planId, qint64 sortOrder, int revisions = 0)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = planId.toUpper();
    p.title = QStringLiteral("Grundriss ") + planId;
    p.discipline = QStringLiteral("Architektur");
    p.planType = QStringLiteral("Schnitt");
    p.planStatus = QStringLiteral("Freigegeben");
    p.description = QStringLiteral("alt");
    p.sortOrder = sortOrder;
    for (int i = 0; i < revisions; ++i) {
        PlanRevision revision;
        revision.id = planId + QStringLiteral("-rev") + QString::number(i);
        // Revisions are lettered from A, and the last one is the current one.
        revision.revision = QString(QChar(u'A' + i));
        revision.isCurrent = i == revisions - 1;
        revision.localPath = QStringLiteral("/plans/") + planId + QStringLiteral(".pdf");
        revision.fileName = planId + QStringLiteral(".pdf");
        p.revisions.append(revision);
    }
    return p;
}

ordered_json document(const QString& documentId, const QString& projectId, const std::optional<QString>& folderId)
{
    ordered_json json = ordered_json::object();
    json["id"] = documentId.toStdString();
    json["projectId"] = projectId.toStdString();
    // Without a folder the key is still written, with null as its value.
    json["folderId"] = ZarnJson::orNull(folderId);
    json["title"] = "Vertrag";
    json["isFavorite"] = true;
    json["createdAt"] = "2020-01-01T10:00:00.000";
    // The inner pairs each begin with a text, so the JSON library builds an object from them, here
    // as the single entry of an array.
    json["revisions"] = ordered_json::array({{{"id", "rev-1"},
                                              {"version", 3},
                                              {"fileName", "v.pdf"},
                                              {"localPath", "/docs/v.pdf"},
                                              {"sizeBytes", 1234},
                                              {"createdAt", "2020-01-01T10:00:00.000"}}});
    return json;
}

} // namespace

TEST(ProjectDuplication, CopyNumberTakesTheFirstFreeSuffixIgnoringCase)
{
    struct Case {
        QString source;
        QStringList taken;
        QString expected;
    };
    // Numbers are compared without regard to case, so "p-9-kopie" blocks the plain suffix.
    // Counting starts at 2. A source that is itself a copy gets the suffix again: its ending is
    // not recognised and counted up.
    const Case cases[] = {
        {QStringLiteral("P-9"), {QStringLiteral("P-9")}, QStringLiteral("P-9-KOPIE")},
        {QStringLiteral("P-9"), {QStringLiteral("P-9"), QStringLiteral("P-9-KOPIE")}, QStringLiteral("P-9-KOPIE-2")},
        {QStringLiteral("P-9"), {QStringLiteral("P-9"), QStringLiteral("p-9-kopie")}, QStringLiteral("P-9-KOPIE-2")},
        {QStringLiteral("P-9"),
         {QStringLiteral("P-9"), QStringLiteral("P-9-KOPIE"), QStringLiteral("p-9-Kopie-2")},
         QStringLiteral("P-9-KOPIE-3")},
        {QStringLiteral("P-9-KOPIE"),
         {QStringLiteral("P-9"), QStringLiteral("P-9-KOPIE")},
         QStringLiteral("P-9-KOPIE-KOPIE")},
    };
    for (const Case& c : cases) {
        QList<ProjectInfo> projects;
        for (const QString& number : c.taken)
            projects.append(project(QStringLiteral("id-") + number, number));
        EXPECT_EQ(ProjectDuplication::copyNumber(c.source, projects), c.expected) << c.taken.join(u',').toStdString();
    }
}

TEST(ProjectDuplication, ProjectRecordIsCopiedWithNewIdNumberAndNameButWithoutCover)
{
    ProjectInfo source = project(QStringLiteral("p9"), QStringLiteral("P-9"));
    source.status = QStringLiteral("Archiviert");
    source.client = QStringLiteral("Gemeinde");
    source.colorValue = 0xFF112233;
    source.currency = QStringLiteral("EUR");
    // The image path is the one filled field here that the copy must not take over.
    source.imagePath = QStringLiteral("/images/p9_cover.jpg");
    ProjectDuplication::Workspace workspace;
    workspace.projects = {source};

    const ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, workspace, stamp, now);

    // The project takes number 0, so the records below it start at 1.
    EXPECT_EQ(copy.project.id, id("project", 0));
    EXPECT_EQ(copy.project.number, QStringLiteral("P-9-KOPIE"));
    EXPECT_EQ(copy.project.name, QStringLiteral("Schulhaus – Kopie"));
    EXPECT_EQ(copy.project.status, QStringLiteral("Archiviert"));
    EXPECT_EQ(copy.project.client, QStringLiteral("Gemeinde"));
    EXPECT_EQ(copy.project.colorValue, 0xFF112233);
    EXPECT_EQ(copy.project.currency, QStringLiteral("EUR"));
    EXPECT_TRUE(copy.project.imagePath.isEmpty());
    // A project without a structure record yields an empty list, not an entry without buildings.
    EXPECT_TRUE(copy.projectStructures.isEmpty());
    EXPECT_TRUE(copy.plans.isEmpty());
    EXPECT_TRUE(copy.documents.isEmpty());
    EXPECT_EQ(ProjectDuplication::report(copy),
              QStringLiteral("Schulhaus – Kopie vollständig dupliziert: 0 Gebäude/Objekte und 0 Pläne."));
}

TEST(ProjectDuplication, StructureIsNumberedDepthFirstAndPlansContinueTheCount)
{
    const ProjectInfo source = project(QStringLiteral("p9"), QStringLiteral("P-9"));
    ProjectDuplication::Workspace workspace;
    workspace.projects = {source, project(QStringLiteral("other"), QStringLiteral("X-1"))};
    // Both structures use the same building, level and room ids, so the source's structure can be
    // told apart only by its project id.
    workspace.projectStructures = {building(QStringLiteral("other")), building(source.id)};
    ProjectPlan linked = plan(source.id, QStringLiteral("a"), 0, 2);
    linked.buildingId = QStringLiteral("b1");
    linked.levelId = QStringLiteral("og");
    // This plan points to an existing building but to a level that is not there. The two links
    // must be handled separately.
    ProjectPlan stale = plan(source.id, QStringLiteral("b"), 1);
    stale.buildingId = QStringLiteral("b1");
    stale.levelId = QStringLiteral("gone");
    workspace.plans = {plan(QStringLiteral("other"), QStringLiteral("x"), 0), linked, stale};

    const ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, workspace, stamp, now);

    ASSERT_EQ(copy.projectStructures.size(), 1);
    const ProjectStructure& structure = copy.projectStructures.first();
    EXPECT_EQ(structure.projectId, id("project", 0));
    ASSERT_EQ(structure.buildings.size(), 1);
    const BuildingInfo& b = structure.buildings.first();
    EXPECT_EQ(b.id, id("building", 1));
    EXPECT_EQ(b.code, QStringLiteral("A"));
    EXPECT_EQ(b.name, QStringLiteral("Haus A"));
    ASSERT_EQ(b.levels.size(), 2);
    // Numbers follow the tree depth first: the first level takes 2, its rooms 3 to 5, and only
    // then does the second level get 6.
    EXPECT_EQ(b.levels[0].id, id("level", 2));
    EXPECT_EQ(b.levels[1].id, id("level", 6));
    EXPECT_EQ(b.levels[1].code, QStringLiteral("OG"));
    QStringList roomIds;
    for (const LevelInfo& level : b.levels)
        for (const RoomInfo& r : level.rooms) {
            roomIds << r.id;
            // Identity and usage of a room are copied, but its measurements and finishes are not.
            EXPECT_FALSE(r.area || r.height) << r.id.toStdString();
            EXPECT_TRUE(r.wall.isEmpty() && r.ceiling.isEmpty() && r.floor.isEmpty()) << r.id.toStdString();
        }
    EXPECT_EQ(roomIds,
              (QStringList{id("room", 3), id("room", 4), id("room", 5), id("room", 7), id("room", 8), id("room", 9)}));
    const RoomInfo& first = b.levels[0].rooms[0];
    EXPECT_EQ(first.number, QStringLiteral("0.01"));
    EXPECT_EQ(first.name, QStringLiteral("Büro 0.01"));
    EXPECT_EQ(first.usage, QStringLiteral("Büro"));
    EXPECT_EQ(copy.buildingCount, 1);

    ASSERT_EQ(copy.plans.size(), 2);
    const ProjectPlan& a = copy.plans[0];
    // The structure used 1 to 9, so the first plan gets 10, its two revisions 11 and 12, and the
    // second plan 13.
    EXPECT_EQ(a.planId, id("plan", 10));
    EXPECT_EQ(a.projectId, id("project", 0));
    EXPECT_EQ(a.buildingId, id("building", 1));
    // The old level "og" is the second level, whose new number is 6.
    EXPECT_EQ(a.levelId, id("level", 6));
    EXPECT_EQ(a.number, QStringLiteral("A"));
    EXPECT_EQ(a.title, QStringLiteral("Grundriss a"));
    EXPECT_EQ(a.discipline, QStringLiteral("Architektur"));
    // The source has "Schnitt" and "Freigegeben"; a copied plan starts again with fixed values for
    // type and status and without a description.
    EXPECT_EQ(a.planType, QStringLiteral("Grundriss"));
    EXPECT_EQ(a.planStatus, QStringLiteral("In Bearbeitung"));
    EXPECT_TRUE(a.description.isEmpty());
    ASSERT_EQ(a.revisions.size(), 2);
    EXPECT_EQ(a.revisions[0].id, id("revision", 11));
    EXPECT_EQ(a.revisions[1].id, id("revision", 12));
    EXPECT_EQ(a.revisions[1].revision, QStringLiteral("B"));
    EXPECT_TRUE(a.revisions[1].isCurrent);
    // The path is the one of the source, so both plans refer to the same file.
    EXPECT_EQ(a.revisions[1].localPath, QStringLiteral("/plans/a.pdf"));
    EXPECT_EQ(copy.plans[1].planId, id("plan", 13));
    EXPECT_EQ(copy.plans[1].buildingId, id("building", 1));
    EXPECT_FALSE(copy.plans[1].levelId) << "a level that no longer exists leaves no link";

    // The source records stay as they were.
    EXPECT_EQ(workspace.projectStructures[1].buildings[0].levels[0].rooms[0].area, 18.5);
    EXPECT_EQ(workspace.plans[1].planType, QStringLiteral("Schnitt"));
}

TEST(ProjectDuplication, PlansAreSortedBySortOrderThenByNewIdAsText)
{
    const ProjectInfo source = project(QStringLiteral("p9"), QStringLiteral("P-9"));
    ProjectDuplication::Workspace workspace;
    workspace.projects = {source};
    // Seven revisions make the next plan's id end in -9 and the one after in -10.
    workspace.plans = {plan(source.id, QStringLiteral("first"), 5, 7), plan(source.id, QStringLiteral("nine"), 5),
                       plan(source.id, QStringLiteral("ten"), 5), plan(source.id, QStringLiteral("early"), -1)};

    const ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, workspace, stamp, now);

    // Each entry joins the plan number with the last part of its id, which shows order and
    // numbering in one list.
    QStringList order;
    for (const ProjectPlan& p : copy.plans)
        order << p.number + QLatin1Char(' ') + p.planId.section(u'-', -1);
    // Numbers are given in workspace order: the first plan takes 1 and its revisions 2 to 8, then
    // follow 9, 10 and 11. Sorting comes afterwards, so the plan with order -1 leads despite
    // number 11. The other three share order 5 and are compared by id as text, where "-10" comes
    // before "-9" because '1' is less than '9'.
    EXPECT_EQ(order, (QStringList{QStringLiteral("EARLY 11"), QStringLiteral("FIRST 1"), QStringLiteral("TEN 10"),
                                  QStringLiteral("NINE 9")}));
}

TEST(ProjectDuplication, OwnFoldersAreCopiedWithTheirTreeAndSystemFoldersAreLeftToTheSave)
{
    const ProjectInfo source = project(QStringLiteral("p9"), QStringLiteral("P-9"));
    ProjectDuplication::Workspace workspace;
    workspace.projects = {source};
    workspace.documentFolders = {
        // A child before its parent, a folder under a system folder, a system folder, another project's folder.
        SystemDocumentFolders::folder(QStringLiteral("child"), source.id, QStringLiteral("top"),
                                      QStringLiteral("Unterordner"), false, 2),
        SystemDocumentFolders::folder(QStringLiteral("system:p9:05"), source.id, std::nullopt,
                                      QStringLiteral("05 Ausführung"), true, 5),
        SystemDocumentFolders::folder(QStringLiteral("top"), source.id, std::nullopt, QStringLiteral("Eigene"), false,
                                      1),
        SystemDocumentFolders::folder(QStringLiteral("under-system"), source.id, QStringLiteral("system:p9:05"),
                                      QStringLiteral("Fotos"), false, 3),
        SystemDocumentFolders::folder(QStringLiteral("foreign"), QStringLiteral("other"), std::nullopt,
                                      QStringLiteral("Fremd"), false, 0),
    };

    const ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, workspace, stamp, now);

    // Three of the five remain: the system folder and the other project's folder are left out and
    // use up no number.
    ASSERT_EQ(copy.documentFolders.size(), 3);
    const QString newId = id("project", 0);
    const ordered_json& child = copy.documentFolders[0];
    EXPECT_EQ(text(child, "id"), id("folder", 1));
    EXPECT_EQ(text(child, "projectId"), newId);
    // The child is numbered 1 and its parent 2, as they stand in the list. The parent's new id
    // must therefore be known before the link is set, which means numbering the folders first and
    // linking them afterwards.
    EXPECT_EQ(text(child, "parentId"), id("folder", 2));
    EXPECT_EQ(text(child, "name"), QStringLiteral("Unterordner"));
    EXPECT_EQ(child.at("isSystem"), false);
    EXPECT_EQ(child.at("sortOrder"), 2);
    EXPECT_EQ(text(copy.documentFolders[1], "parentId"), QStringLiteral("<null>"));
    // The parent is not among the copied folders, but a system folder's id contains its project's
    // id. Exchanging that part gives the id of the same folder in the new project.
    EXPECT_EQ(text(copy.documentFolders[2], "parentId"), QStringLiteral("system:") + newId + QStringLiteral(":05"));
}

TEST(ProjectDuplication, DocumentsLandInTheCopiedFoldersAndPointToTheCopiedRecords)
{
    const ProjectInfo source = project(QStringLiteral("p9"), QStringLiteral("P-9"));
    ProjectDuplication::Workspace workspace;
    workspace.projects = {source};
    workspace.projectStructures = {building(source.id)};
    workspace.plans = {plan(source.id, QStringLiteral("a"), 0)}; // plan-S-10
    workspace.documentFolders = {SystemDocumentFolders::folder(QStringLiteral("own"), source.id, std::nullopt,
                                                               QStringLiteral("Eigene"), false, 0)}; // folder-S-11
    const QString newId = id("project", 0);
    // Fallback for a folder reference that cannot be moved to the new project.
    const QString mainFolder01 = QStringLiteral("system:") + newId + QStringLiteral(":01");

    struct Case {
        std::optional<QString> folderId;
        QString expected;
    };
    // System ids keep what follows the project id, including deeper parts such as 05:2. Folders
    // derived from plans follow the new building or level. A vanished level, another project's
    // system folder, an unknown id and no folder at all lead to the fallback.
    const Case cases[] = {
        {QStringLiteral("system:p9:03"), QStringLiteral("system:") + newId + QStringLiteral(":03")},
        {QStringLiteral("system:p9:05:2"), QStringLiteral("system:") + newId + QStringLiteral(":05:2")},
        {QStringLiteral("own"), id("folder", 11)},
        {QStringLiteral("plan-building:b1"), QStringLiteral("plan-building:") + id("building", 1)},
        {QStringLiteral("plan-level:og"), QStringLiteral("plan-level:") + id("level", 6)},
        {QStringLiteral("plan-level:gone"), mainFolder01},
        {QStringLiteral("system:other:03"), mainFolder01},
        {QStringLiteral("somewhere"), mainFolder01},
        {std::nullopt, mainFolder01},
    };
    // These documents share the id "d"; the copies must still get ids of their own.
    for (const Case& c : cases)
        workspace.documents.append(document(QStringLiteral("d"), source.id, c.folderId));
    // The trashed document lies in a valid folder of the source, so only its deletion time can
    // keep it out of the copy.
    ordered_json trashed = document(QStringLiteral("trashed"), source.id, QStringLiteral("own"));
    trashed["deletedAt"] = "2026-01-01T00:00:00.000";
    workspace.documents.append(trashed);
    workspace.documents.append(document(QStringLiteral("foreign"), QStringLiteral("other"), QStringLiteral("own")));
    // References into the list are taken only after the last append, because appending may move
    // the entries.
    ordered_json& linked = workspace.documents.first();
    linked["buildingId"] = "b1";
    linked["levelId"] = "eg";
    // This room lies on the second level although the document names the first. Each link is
    // translated on its own, so the copy gets level 2 and room 7 without a check that they fit
    // together.
    linked["roomId"] = "r4";
    linked["planId"] = "a";
    ordered_json& unlinked = workspace.documents[1];
    // A room that is not in the structure must end as null, not as the old id.
    unlinked["roomId"] = "unknown";

    const ProjectDuplication::Copy copy = ProjectDuplication::duplicate(source, workspace, stamp, now);

    ASSERT_EQ(copy.documents.size(), std::size(cases)) << "trashed and foreign documents stay behind";
    // Copies keep the order of the workspace, so index i belongs to case i.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(text(copy.documents[qsizetype(i)], "folderId"), cases[i].expected)
            << cases[i].folderId.value_or(QStringLiteral("<null>")).toStdString();

    const ordered_json& first = copy.documents.first();
    // Structure and plan used 1 to 10 and the own folder 11, so documents start at 12. Each one
    // takes two numbers, one for itself and one for its single revision, hence 13 here and 14 for
    // the next document.
    EXPECT_EQ(text(first, "id"), id("document", 12));
    EXPECT_EQ(text(first, "projectId"), newId);
    EXPECT_EQ(text(first, "title"), QStringLiteral("Vertrag"));
    // The source document sets neither status nor access level, so both values come from the
    // duplication itself.
    EXPECT_EQ(text(first, "status"), QStringLiteral("Aktuell"));
    EXPECT_EQ(text(first, "accessLevel"), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(text(first, "buildingId"), id("building", 1));
    EXPECT_EQ(text(first, "levelId"), id("level", 2));
    EXPECT_EQ(text(first, "roomId"), id("room", 7));
    EXPECT_EQ(text(first, "planId"), id("plan", 10));
    // The copied document counts as new and gets the passed time, while its revision further down
    // keeps the date from 2020.
    EXPECT_EQ(text(first, "createdAt"), now);
    EXPECT_EQ(text(first, "modifiedAt"), now);
    // The source is marked as a favourite; the mark is not carried over.
    EXPECT_EQ(first.at("isFavorite"), false);
    EXPECT_TRUE(first.at("deletedAt").is_null());
    ASSERT_EQ(first.at("revisions").size(), 1u);
    const ordered_json& revision = first.at("revisions").at(0);
    EXPECT_EQ(text(revision, "id"), id("docrev", 13));
    EXPECT_EQ(revision.at("version"), 3);
    // The revision still names the source's path, so no new file location is expected.
    EXPECT_EQ(text(revision, "localPath"), QStringLiteral("/docs/v.pdf"));
    EXPECT_EQ(revision.at("sizeBytes"), 1234);
    EXPECT_EQ(text(revision, "createdAt"), QStringLiteral("2020-01-01T10:00:00.000"));
    EXPECT_EQ(text(copy.documents[1], "id"), id("document", 14));
    EXPECT_EQ(text(copy.documents[1], "roomId"), QStringLiteral("<null>"));
    // The source never had a plan link, yet the key must exist in the copy, because text() would
    // throw if it were missing.
    EXPECT_EQ(text(copy.documents[1], "planId"), QStringLiteral("<null>"));
}
