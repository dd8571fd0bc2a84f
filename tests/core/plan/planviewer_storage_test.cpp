#include "core/data/issue_test_db.h"
#include "core/data/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_storage.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The issue store's fixture: a fresh data folder and database per test, and project rows.
class PlanviewerStorageTest : public IssueStoreTest {
protected:
    static QString dataDir() { return ZarnDatabase::instance().dataDirectory(); }
    static ordered_json storedRow(const QString& id)
    {
        return WorkspaceRepository(ZarnDatabase::instance()).loadPlanviewerState(id);
    }
    static int rowCount() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM planviewer_states")).toInt(); }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static ordered_json state(int n) { return {{"version", 16}, {"openPdfPaths", {"a.pdf"}}, {"n", n}}; }
};

} // namespace

TEST(PlanviewerStorageName, CleansTheProjectId)
{
    EXPECT_EQ(PlanviewerStorage::stateFileName("P 12/a"), "planviewer_project_P_12_a_state.json");
    EXPECT_EQ(PlanviewerStorage::stateFileName("  Bau-7_x  "), "planviewer_project_Bau-7_x_state.json");
    EXPECT_EQ(PlanviewerStorage::stateFileName("Straße.ä"), "planviewer_project_Stra_e___state.json");
    EXPECT_EQ(PlanviewerStorage::stateFileName("../x"), "planviewer_project____x_state.json");
    EXPECT_EQ(PlanviewerStorage::stateFileName("   "), "planviewer_v7_state.json");
    EXPECT_EQ(PlanviewerStorage::stateFileName(""), "planviewer_v7_state.json");
}

TEST_F(PlanviewerStorageTest, SavingTwiceKeepsTheFileItsBackupAndTheRow)
{
    insertProject("P 12/a");
    PlanviewerStorage storage("P 12/a");
    const QString file = QDir(dataDir()).filePath("planviewer_project_P_12_a_state.json");
    EXPECT_EQ(storage.stateFile(), file);

    storage.save(state(1));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + ".bak")); // nothing to back up on the first save

    storage.save(state(2));
    EXPECT_EQ(read(file), ZarnJson::writeUtf8(state(2), ZarnJson::Style::indented));
    EXPECT_TRUE(read(file).contains("\n  \"version\": 16"));
    EXPECT_EQ(read(file + ".bak"), ZarnJson::writeUtf8(state(1), ZarnJson::Style::indented));
    EXPECT_FALSE(QFile::exists(file + ".tmp"));
    EXPECT_FALSE(QFile::exists(storage.pendingMarkerFile()));
    EXPECT_EQ(storedRow("P 12/a"), state(2));
    EXPECT_EQ(storage.load(), state(2));
}

TEST_F(PlanviewerStorageTest, BlankProjectIdUsesTheSharedFileOnly)
{
    PlanviewerStorage storage("   ");
    storage.save(state(1));
    EXPECT_TRUE(QFile::exists(QDir(dataDir()).filePath("planviewer_v7_state.json")));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(storage.load(), state(1));
    EXPECT_FALSE(QDir(dataDir() + "/backups").exists());
}

TEST_F(PlanviewerStorageTest, UnreadableFileLoadsAsNone)
{
    PlanviewerStorage storage;
    EXPECT_EQ(storage.load(), std::nullopt);
    for (const QByteArray& bytes : {QByteArray("[1, 2]"), QByteArray("{\"a\": "), QByteArray("\"text\"")}) {
        write(storage.stateFile(), bytes);
        EXPECT_EQ(storage.load(), std::nullopt) << bytes.toStdString();
    }
}

TEST_F(PlanviewerStorageTest, StateOnlyInTheFileMovesIntoTheDatabase)
{
    insertProject("p1");
    PlanviewerStorage storage("p1");
    write(storage.stateFile(), ZarnJson::writeUtf8(state(7), ZarnJson::Style::indented));

    EXPECT_EQ(storage.load(), state(7));
    EXPECT_EQ(storedRow("p1"), state(7));
    const QStringList backups = QDir(dataDir() + "/backups").entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].endsWith("_before_planviewer_migration_planviewer_project_p1_state.json"))
        << backups[0].toStdString();
    EXPECT_TRUE(QFile::exists(storage.stateFile())); // the file stays as the mirror

    // From now on the row wins over the file.
    write(storage.stateFile(), ZarnJson::writeUtf8(state(8)));
    EXPECT_EQ(storage.load(), state(7));
    EXPECT_EQ(QDir(dataDir() + "/backups").entryList(QDir::Files).size(), 1);
}

TEST_F(PlanviewerStorageTest, FailedDatabaseWriteLetsTheFileWinUntilTheNextGoodWrite)
{
    // No project row: the database refuses the state (foreign key), the file still gets it.
    PlanviewerStorage storage("p2");
    storage.save(state(1));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(QFile::exists(storage.pendingMarkerFile()));
    EXPECT_EQ(storage.load(), state(1)); // the migration fails quietly as well
    EXPECT_TRUE(QFile::exists(storage.pendingMarkerFile()));

    // An older row appears; while the marker exists the newer file wins and is migrated.
    insertProject("p2");
    WorkspaceRepository(ZarnDatabase::instance()).savePlanviewerState("p2", state(0));
    EXPECT_EQ(storage.load(), state(1));
    EXPECT_EQ(storedRow("p2"), state(1));
    EXPECT_FALSE(QFile::exists(storage.pendingMarkerFile()));

    // Without the marker the row wins again.
    write(storage.stateFile(), ZarnJson::writeUtf8(state(5)));
    EXPECT_EQ(storage.load(), state(1));
}

TEST_F(PlanviewerStorageTest, GoodWriteRemovesTheMarker)
{
    PlanviewerStorage storage("p3");
    storage.save(state(1));
    ASSERT_TRUE(QFile::exists(storage.pendingMarkerFile()));
    insertProject("p3");
    storage.save(state(2));
    EXPECT_FALSE(QFile::exists(storage.pendingMarkerFile()));
    EXPECT_EQ(storedRow("p3"), state(2));
}

TEST_F(PlanviewerStorageTest, MarkerWithAnUnreadableFileFallsBackToTheRow)
{
    insertProject("p4");
    PlanviewerStorage storage("p4");
    storage.save(state(3));
    write(storage.pendingMarkerFile(), {});
    write(storage.stateFile(), "kaputt");
    EXPECT_EQ(storage.load(), state(3));
}

TEST_F(PlanviewerStorageTest, FileFailureIsReported)
{
    PlanviewerStorage storage;
    // A folder in the way of the temporary file makes the write fail.
    QDir().mkpath(storage.stateFile() + ".tmp");
    EXPECT_THROW(storage.save(state(1)), ZarnError);
    EXPECT_FALSE(QFile::exists(storage.stateFile()));
}

TEST_F(PlanviewerStorageTest, SaveMirrorsThePinsOfTheStoredState)
{
    insertProject("p5");
    PlanStateDocument document;
    PlanProjectObject pin;
    pin.id = "1741170000000001";
    pin.type = ProjectObjectType::defect;
    pin.planPath = "C:/Plaene/EG.pdf";
    pin.position = QPointF(100, 200);
    pin.createdAt = ZarnDateTime::local(2025, 3, 5, 9, 0);
    pin.title = "Fliese gesprungen";
    document.projectObjectsByPlan.insert(pin.planPath, makePlanList<PlanProjectObject>({pin}));

    PlanviewerStorage("p5").save(document.toJson());
    const QList<ProjectIssue> issues = ProjectIssueRepository().list("p5");
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].legacySource, "planviewer");
    EXPECT_EQ(issues[0].legacyId, pin.id);
    EXPECT_EQ(issues[0].title, "Fliese gesprungen");
}
