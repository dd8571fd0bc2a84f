/*
 * Checks that a plan viewer state survives saving and loading when it lives in two places, a JSON
 * file and a `planviewer_states` row. A save writes the file, turns the previous readable file
 * into `.bak`, and writes the row if there is a project id; a refused row leaves a marker behind.
 * Loading prefers the row, unless the marker says the file is newer or there is no row, and then
 * the file is moved into the database. The fixture helpers reach file and row directly, so a test
 * can make them disagree and see which one wins. The last two tests work as a pair, one process
 * starting two others that save to the same file.
 */
#include "core/data/issues/issue_test_db.h"
#include "core/data/zarn_database.h"
#include "core/plan/plan_state_document.h"
#include "core/plan/planviewer_state_store.h"
#include "core/plan/planviewer_storage.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The issue store's fixture: a fresh data folder and database per test, and project rows.
class PlanviewerStorageTest : public IssueStoreTest {
protected:
    static QString dataDir() { return ZarnDatabase::instance().dataDirectory(); }
    // Reads the row without going through `PlanviewerStorage`, whose `load()` might answer from
    // the file instead.
    static ordered_json storedRow(const QString& id) { return PlanviewerStateStore(ZarnDatabase::instance()).load(id); }
    static int rowCount() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM planviewer_states")).toInt(); }
    // A missing file and an empty one both give an empty array, so tests that care about the
    // difference also ask `QFile::exists`.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed `ASSERT_TRUE` here leaves only this helper; the calling test records the failure
    // but runs on.
    static void write(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // `n` tells the saves apart. The ordered JSON type keeps the keys in this order, so files can
    // be compared byte by byte.
    static ordered_json state(int n) { return {{"version", 16}, {"openPdfPaths", {"a.pdf"}}, {"n", n}}; }
};

} // namespace

TEST(PlanviewerStorageName, CleansTheProjectId)
{
    EXPECT_EQ(PlanviewerStorage::stateFileName("P 12/a"), "planviewer_project_P_12_a_state.json");
    EXPECT_EQ(PlanviewerStorage::stateFileName("  Bau-7_x  "), "planviewer_project_Bau-7_x_state.json");
    // Each character that is not kept becomes one underscore: ß gives the one after "Stra", the
    // dot and ä give two more, and the third in that run belongs to the "_state" ending.
    EXPECT_EQ(PlanviewerStorage::stateFileName("Straße.ä"), "planviewer_project_Stra_e___state.json");
    // Two dots and a slash become three underscores after the one ending the prefix, so the id
    // cannot lead out of the data folder.
    EXPECT_EQ(PlanviewerStorage::stateFileName("../x"), "planviewer_project____x_state.json");
    // Outer blanks are trimmed first, so an id of blanks counts as empty and gets the shared file
    // name.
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
    // Checks the layout against a literal, since the comparison above would still pass if the
    // writer's indented style changed.
    EXPECT_TRUE(read(file).contains("\n  \"version\": 16"));
    EXPECT_EQ(read(file + ".bak"), ZarnJson::writeUtf8(state(1), ZarnJson::Style::indented));
    EXPECT_TRUE(QDir(dataDir()).entryList({"*.tmp"}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(storage.pendingMarkerFile()));
    // The row is found by the raw project id; the cleaned form is for the file name.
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
    // A copy in `backups` belongs to the move from file to database, which does not happen without
    // a project id.
    EXPECT_FALSE(QDir(dataDir() + "/backups").exists());
}

namespace {

// State files that do not read: no object, cut off, empty, nested past the reader's limit.
const QByteArray unreadableStates[] = {
    "[1, 2]", "{\"a\": ", "\"text\"", "", "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
};

// The files the storage kept aside in the data folder.
QStringList keptAside()
{
    return QDir(ZarnDatabase::instance().dataDirectory()).entryList({"*.unreadable-*"}, QDir::Files, QDir::Name);
}

} // namespace

TEST_F(PlanviewerStorageTest, UnreadableFileLoadsAsNoneAndIsKeptAside)
{
    PlanviewerStorage storage;
    QString kept;
    // A file that does not exist is no error: nothing is loaded and no kept name is reported.
    EXPECT_EQ(storage.load(&kept), std::nullopt);
    EXPECT_TRUE(kept.isEmpty());
    for (const QByteArray& bytes : unreadableStates) {
        // The trace is cut to 20 bytes because the nested sample is about 200,000 bytes long.
        SCOPED_TRACE(bytes.left(20).toStdString());
        write(storage.stateFile(), bytes);
        kept.clear();
        EXPECT_EQ(storage.load(&kept), std::nullopt);
        // The broken file is moved, not copied, so the next round starts with no state file.
        EXPECT_FALSE(QFile::exists(storage.stateFile()));
        ASSERT_TRUE(kept.startsWith(storage.stateFile() + ".unreadable-")) << kept.toStdString();
        EXPECT_EQ(read(kept), bytes);
    }
    // One kept file per sample shows that names do not collide, even when several are made within
    // the same second; the pattern below allows a trailing counter.
    EXPECT_EQ(keptAside().size(), std::size(unreadableStates));
    // A UTC time that is a valid file name everywhere.
    EXPECT_TRUE(
        QRegularExpression(R"(^planviewer_v7_state\.json\.unreadable-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d(\.\d+)?Z(-\d+)?$)")
            .match(QFileInfo(kept).fileName())
            .hasMatch())
        << kept.toStdString();
    EXPECT_EQ(PlanviewerStorage::keptAsideMessage(kept),
              "Der gespeicherte Planzustand konnte nicht gelesen werden und wurde als „" + QFileInfo(kept).fileName() +
                  "“ aufbewahrt.");
}

TEST_F(PlanviewerStorageTest, UnreadableFileNeverReplacesTheBackup)
{
    // The row wins on load, so only the save meets the broken file.
    insertProject("p6");
    PlanviewerStorage storage("p6");
    storage.save(state(1));
    storage.save(state(2));
    const QByteArray goodBackup = read(storage.stateFile() + ".bak");
    ASSERT_EQ(goodBackup, ZarnJson::writeUtf8(state(1), ZarnJson::Style::indented));
    // `n` is the next state to save, so the row holds `state(n - 1)` at the start of each round:
    // the first round loads `state(2)` and saves `state(3)`.
    int n = 3;
    for (const QByteArray& bytes : unreadableStates) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        write(storage.stateFile(), bytes);
        EXPECT_EQ(storage.load(), state(n - 1));
        QString kept;
        storage.save(state(n), &kept);
        // Still `state(1)`: each good file saved in the loop is overwritten with broken bytes
        // before the next save could turn it into the backup.
        EXPECT_EQ(read(storage.stateFile() + ".bak"), goodBackup);
        EXPECT_EQ(read(storage.stateFile()), ZarnJson::writeUtf8(state(n), ZarnJson::Style::indented));
        ASSERT_TRUE(kept.startsWith(storage.stateFile() + ".unreadable-")) << kept.toStdString();
        EXPECT_EQ(read(kept), bytes);
        ++n;
    }
    EXPECT_EQ(keptAside().size(), std::size(unreadableStates));

    // A readable file becomes the backup again.
    QString kept;
    // After five samples `n` is 8, so this save finds the readable `state(7)` file and makes that
    // the backup.
    storage.save(state(n), &kept);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(read(storage.stateFile() + ".bak"), ZarnJson::writeUtf8(state(n - 1), ZarnJson::Style::indented));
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
    // There is a row now and no marker, so `state(8)` in the file is ignored and no second
    // migration copy is made.
    EXPECT_EQ(storage.load(), state(7));
    EXPECT_EQ(QDir(dataDir() + "/backups").entryList(QDir::Files).size(), 1);
}

TEST_F(PlanviewerStorageTest, FailedDatabaseWriteLetsTheFileWinUntilTheNextGoodWrite)
{
    // No project row: the database refuses the state (foreign key), the file still gets it.
    PlanviewerStorage storage("p2");
    // The refused row does not make `save` throw; the marker is the trace it leaves.
    storage.save(state(1));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(QFile::exists(storage.pendingMarkerFile()));
    EXPECT_EQ(storage.load(), state(1)); // the migration fails quietly as well
    EXPECT_TRUE(QFile::exists(storage.pendingMarkerFile()));

    // An older row appears; while the marker exists the newer file wins and is migrated.
    insertProject("p2");
    // Written through the store directly, so that the file and the marker stay as the failed save
    // left them.
    PlanviewerStateStore(ZarnDatabase::instance()).save("p2", state(0));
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
    // The good save above left no marker, so one is placed by hand to make the storage try the
    // file first.
    write(storage.pendingMarkerFile(), {});
    write(storage.stateFile(), "kaputt");
    EXPECT_EQ(storage.load(), state(3));
}

TEST_F(PlanviewerStorageTest, FileFailureIsReported)
{
    PlanviewerStorage storage;
    const QString file = storage.stateFile();
    // A full disk under the state file, then under its backup.
    for (const QString& failing : {file, file + ".bak"}) {
        SCOPED_TRACE(failing.toStdString());
        // The fault hits just the one path, so the state file and its backup can fail separately.
        ZarnPlatform::setWriteFaultForTests([failing](const QString& target) { return target == failing; });
        EXPECT_THROW(storage.save(state(2)), ZarnError);
        // Must be cleared before the save at the end of the round, which has to succeed.
        ZarnPlatform::setWriteFaultForTests({});
        // In the first round no state file existed and none may appear. In the second the backup
        // fails, and the old `state(1)` must still be in place, so the state file may not be
        // replaced before its backup is written.
        if (failing == file)
            EXPECT_FALSE(QFile::exists(file));
        else
            EXPECT_EQ(read(file), ZarnJson::writeUtf8(state(1), ZarnJson::Style::indented));
        // Gives the second round an existing file, without which there would be nothing to back
        // up.
        storage.save(state(1));
    }
    EXPECT_TRUE(QDir(dataDir()).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

TEST_F(PlanviewerStorageTest, SaveHandsTheStoredStateToTheIssueMirror)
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

    // The callback gets just the project id, so the sync has to look the state up itself; an issue
    // can appear only if the state was stored before the callback ran.
    PlanviewerStorage("p5", [](const QString& id) {
        ProjectIssueRepository().syncFromPlanviewer(id);
    }).save(document.toJson());
    const QList<ProjectIssue> issues = ProjectIssueRepository().list("p5");
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].legacySource, "planviewer");
    EXPECT_EQ(issues[0].legacyId, pin.id);
    EXPECT_EQ(issues[0].title, "Fliese gesprungen");
}

namespace {

constexpr int savesPerProcess = 400;
// Serves as both switch and argument: unset means an ordinary test run, otherwise it names the
// folder to share with the parent.
const char* const childFolderVariable = "ZARN_TEST_STATE_SAVER_FOLDER";
// Must match the suite and test name below exactly, as it is used both as the filter and to find
// the result line in the child's output.
const char* const childTest = "PlanviewerStorageTwoProcesses.ChildSavesRepeatedly";

} // namespace

// Runs only inside the processes the next test starts: saves the shared state file again and again.
TEST(PlanviewerStorageTwoProcesses, ChildSavesRepeatedly)
{
    const QString folder = qEnvironmentVariable(childFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started by SavingTheSameFileFromTwoProcessesNeverFailsNorEmptiesIt";
    // Has to come before the storage is created, so that the child works in the parent's folder.
    qputenv("APPDATA", folder.toUtf8());
    PlanviewerStorage storage;
    const qint64 pid = QCoreApplication::applicationPid();
    int failed = 0;
    for (int i = 0; i < savesPerProcess; ++i) {
        // Caught per save, so one failure does not end the loop and take away the competition for
        // the file.
        try {
            storage.save({{"version", 16}, {"process", pid}, {"n", i}, {"openPdfPaths", {"a.pdf", "b.pdf"}}});
        } catch (const ZarnError& e) {
            ++failed;
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    EXPECT_EQ(failed, 0);
}

TEST(PlanviewerStorageTwoProcesses, SavingTheSameFileFromTwoProcessesNeverFailsNorEmptiesIt)
{
    const QString appData = ZarnTestEnv::freshAppData();
    PlanviewerStorage storage;
    const QString file = storage.stateFile();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childFolderVariable, appData);
    QProcess children[2];
    for (QProcess& child : children) {
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    // Read along while both save: whenever the file is there it is a whole state.
    int reads = 0;
    QStringList bad;
    QElapsedTimer clock;
    clock.start();
    // The time limit keeps a hanging child from blocking the whole test run.
    while (clock.elapsed() < 120000 &&
           (children[0].state() != QProcess::NotRunning || children[1].state() != QProcess::NotRunning)) {
        QFile in(file);
        // A failed open is not counted as an error, as the file may be missing or in the middle of
        // being replaced; only content that was read is judged.
        if (in.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = in.readAll();
            ++reads;
            if (!ZarnJson::tryParse(bytes))
                bad << QString::number(bytes.size());
        }
        // Waits up to a millisecond per child, which also lets `QProcess` notice the exit: no
        // event loop runs here, so `state()` would otherwise not change.
        for (QProcess& child : children)
            child.waitForFinished(1);
    }
    for (QProcess& child : children) {
        // The state is asked first because `waitForFinished` returns false for a process that has
        // already ended.
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(10000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Exit code 0 is not enough, since a skipped test also ends with it; the OK line proves
        // that the child really saved.
        EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] ") + childTest)) << output.toStdString();
    }
    EXPECT_TRUE(bad.isEmpty()) << "unreadable sizes: " << bad.join(", ").toStdString();
    // Without a single successful read the check for bad contents would pass without having tested
    // anything.
    EXPECT_GT(reads, 0);
    const std::optional<ordered_json> last = storage.load();
    ASSERT_TRUE(last.has_value());
    // Both children count from 0 to 399, and the very last save is the final one of whichever
    // child finishes later, so `n` is 399 either way.
    EXPECT_EQ((*last)["n"], savesPerProcess - 1);
    QFile backup(file + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ZarnJson::tryParse(backup.readAll()).has_value());
    EXPECT_TRUE(keptAside().isEmpty());
    EXPECT_TRUE(QDir(QFileInfo(file).path()).entryList({"*.tmp"}, QDir::Files).isEmpty());
}
