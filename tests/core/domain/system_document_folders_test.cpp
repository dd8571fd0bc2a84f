/*
 * Checks the document folders generated for a project: a fixed tree of main folders and
 * sub-folders, plus one folder per building and level when a structure is given. forProject builds
 * the list for one project, folder builds a single record, and sync replaces the generated records
 * inside a mixed list while the others stay. Positions are checked as absolute indexes, so adding
 * or removing a folder in the fixed tree shifts the counts 54 and 58 and the indexes behind it.
 */
#include "core/domain/system_document_folders.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// at() throws on a missing key, so a dropped key fails the test, while a null value turns into
// "<null>" and compares like other text. A value that is neither null nor a string makes get
// throw.
QString text(const ordered_json& folder, const char* key)
{
    const auto& value = folder.at(key);
    return value.is_null() ? QStringLiteral("<null>") : QString::fromStdString(value.get<std::string>());
}

ProjectInfo project(const QString& id)
{
    ProjectInfo p;
    p.id = id;
    return p;
}

// b-a has two levels and b-b has none, so both shapes are covered and the structure adds 2 + 2
// folders.
ProjectStructure twoBuildings(const QString& projectId)
{
    return ProjectStructure(
        projectId,
        {BuildingInfo(QStringLiteral("b-a"), QStringLiteral("A"), QStringLiteral("Haus A"),
                      {LevelInfo(QStringLiteral("l-eg"), QStringLiteral("EG"), QStringLiteral("Erdgeschoss")),
                       LevelInfo(QStringLiteral("l-og"), QStringLiteral("OG"), QStringLiteral("Obergeschoss"))}),
         BuildingInfo(QStringLiteral("b-b"), QStringLiteral("B"), QStringLiteral("Haus B"))});
}

} // namespace

TEST(SystemDocumentFolders, ProjectWithoutStructureGetsTheElevenMainFoldersAndTheirSubFolders)
{
    const QList<ordered_json> folders = SystemDocumentFolders::forProject(QStringLiteral("p1"), nullptr);
    ASSERT_EQ(folders.size(), 54);

    int mains = 0;
    QSet<QString> ids;
    for (const ordered_json& folder : folders) {
        EXPECT_EQ(folder.at("isSystem"), true);
        EXPECT_EQ(text(folder, "projectId"), QStringLiteral("p1"));
        // A set drops duplicates, so 54 entries at the end prove that no id occurs twice.
        ids.insert(text(folder, "id"));
        if (folder.at("parentId").is_null())
            ++mains;
        // Nothing hangs under "03 Pläne" without a structure.
        EXPECT_NE(text(folder, "parentId"), QStringLiteral("system:p1:03"));
    }
    EXPECT_EQ(mains, 11);
    EXPECT_EQ(ids.size(), 54);

    // Keys in the stored order, main folder followed directly by its sub-folders.
    const ordered_json& first = folders.at(0);
    // ordered_json iterates in insertion order, so this list shows the order in which the keys
    // were written.
    QStringList keys;
    for (auto it = first.begin(); it != first.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"id", "projectId", "parentId", "name", "isSystem", "sortOrder"}));
    EXPECT_EQ(text(first, "id"), QStringLiteral("system:p1:01"));
    EXPECT_EQ(text(first, "name"), QStringLiteral("01 Projektgrundlagen"));
    // Main folders are spaced by hundreds: 01 has 100 and 11 has 1100.
    EXPECT_EQ(first.at("sortOrder"), 100);
    EXPECT_EQ(text(folders.at(1), "id"), QStringLiteral("system:p1:01:1"));
    EXPECT_EQ(text(folders.at(1), "parentId"), QStringLiteral("system:p1:01"));
    EXPECT_EQ(text(folders.at(1), "name"), QStringLiteral("Verträge"));
    EXPECT_EQ(folders.at(1).at("sortOrder"), 0);
    // The id suffix counts from 1 but sortOrder from 0, so 01:4 carries 3.
    EXPECT_EQ(text(folders.at(4), "id"), QStringLiteral("system:p1:01:4"));
    EXPECT_EQ(folders.at(4).at("sortOrder"), 3);
    EXPECT_EQ(text(folders.at(5), "id"), QStringLiteral("system:p1:02"));
    // 02 stands at index 5, so its eight sub-folders fill 6 to 13. 04 follows 03 directly because
    // 03 is empty here.
    EXPECT_EQ(text(folders.at(14), "id"), QStringLiteral("system:p1:03"));
    EXPECT_EQ(text(folders.at(15), "id"), QStringLiteral("system:p1:04"));
    const ordered_json& last = folders.last();
    EXPECT_EQ(text(last, "id"), QStringLiteral("system:p1:11:5"));
    EXPECT_EQ(text(last, "name"), QStringLiteral("Gewährleistung"));
    // Five sub-folders follow the last main folder, which puts it at index 54 - 6 = 48.
    EXPECT_EQ(folders.at(folders.size() - 6).at("sortOrder"), 1100);
}

TEST(SystemDocumentFolders, BuildingsAndLevelsHangUnderThePlansFolderAfterTheMainFolders)
{
    const ProjectStructure structure = twoBuildings(QStringLiteral("p1"));
    const QList<ordered_json> folders = SystemDocumentFolders::forProject(QStringLiteral("p1"), &structure);
    ASSERT_EQ(folders.size(), 54 + 2 + 2);
    const QStringList expected = {
        "plan-building:b-a|system:p1:03|Haus A|0", "plan-level:l-eg|plan-building:b-a|Erdgeschoss|0",
        "plan-level:l-og|plan-building:b-a|Obergeschoss|1", "plan-building:b-b|system:p1:03|Haus B|1"};
    for (int i = 0; i < 4; ++i) {
        // sortOrder restarts under each parent: the buildings count 0 and 1, and so do the levels
        // inside Haus A. A building's levels come before the next building.
        const ordered_json& folder = folders.at(54 + i);
        EXPECT_EQ(text(folder, "id") + '|' + text(folder, "parentId") + '|' + text(folder, "name") + '|' +
                      QString::number(folder.at("sortOrder").get<qint64>()),
                  expected.at(i));
    }
}

TEST(SystemDocumentFolders, SyncReplacesOnlySystemFoldersAndIsRepeatable)
{
    // The isSystem flag decides what is replaced, not the parent: own-2 hangs under a system
    // folder and still stays. Its parent is generated again under the same id, so the link holds.
    QList<ordered_json> folders = {
        SystemDocumentFolders::folder(QStringLiteral("own-1"), QStringLiteral("p1"), std::nullopt,
                                      QStringLiteral("Eigene"), false, 5),
        SystemDocumentFolders::folder(QStringLiteral("plan-building:gone"), QStringLiteral("p1"),
                                      QStringLiteral("system:p1:03"), QStringLiteral("Abgerissen"), true, 0),
        SystemDocumentFolders::folder(QStringLiteral("own-2"), QStringLiteral("p2"), QStringLiteral("system:p2:01"),
                                      QStringLiteral("Unterordner"), false, 0),
    };
    const QList<ProjectInfo> projects = {project(QStringLiteral("p1")), project(QStringLiteral("p2"))};
    const QList<ProjectStructure> structures = {twoBuildings(QStringLiteral("p2"))};

    SystemDocumentFolders::sync(folders, projects, structures);
    // Two own folders remain, p1 without a structure gets 54 and p2 gets 54 + 4 = 58, which makes
    // 114.
    ASSERT_EQ(folders.size(), 2 + 54 + 58);
    EXPECT_EQ(text(folders.at(0), "id"), QStringLiteral("own-1"));
    EXPECT_EQ(text(folders.at(1), "id"), QStringLiteral("own-2"));
    EXPECT_EQ(text(folders.at(2), "id"), QStringLiteral("system:p1:01"));
    EXPECT_EQ(text(folders.at(2 + 54), "id"), QStringLiteral("system:p2:01"));
    for (const ordered_json& folder : folders)
        EXPECT_NE(text(folder, "id"), QStringLiteral("plan-building:gone"));

    const QList<ordered_json> once = folders;
    // The second run meets 112 system records from the first and has to end with the same list,
    // order included.
    SystemDocumentFolders::sync(folders, projects, structures);
    EXPECT_EQ(folders, once);
}
