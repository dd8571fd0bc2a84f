/*
 * Checks how the shell's workspace moves between memory, the database and the recovery file,
 * including what happens when one of the stores is empty, unreadable or refuses a write. The tests
 * that touch these stores share one process-wide database instance and one workspace file, so they
 * begin with freshStart(). They then prepare stored data, load a state and wait for its callback,
 * change or save it, and compare both stores. A restart is imitated by dropping the state and
 * calling resetForTests() before loading again. The remaining tests cover envelope reading, plan
 * order, file names, cover images and labels.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/dashboard/dashboard_rules.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

// Asks the instance at each call, so a statement that follows freshStart() or resetForTests() does
// not go through a reference taken before it.
ZarnConnection& db()
{
    return ZarnDatabase::instance().database();
}

// The table name is pasted into the SQL because a name cannot be bound as a parameter; pass only
// literals from the tests.
int tableCount(const char* table)
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
}

// Sorted by id, so the result can be compared with a literal list whatever order the rows were
// stored in.
QStringList projectIds()
{
    QStringList ids;
    for (const auto& row : db().rawQuery(QStringLiteral("SELECT id FROM projects ORDER BY id")))
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

ProjectInfo project(const QString& id, const QString& number)
{
    ProjectInfo p;
    p.id = id;
    p.number = number;
    p.name = QStringLiteral("Projekt ") + number;
    return p;
}

// A two-project workspace document as an older version left it in the recovery file.
ordered_json twoProjectWorkspace(const QString& active = QStringLiteral("p-2"))
{
    ShellWorkspace workspace;
    workspace.projects = {project(QStringLiteral("p-1"), QStringLiteral("N-1")),
                          project(QStringLiteral("p-2"), QStringLiteral("N-2"))};
    // The only plan belongs to p-2, which leaves p-1 as a project without plans.
    ProjectPlan plan;
    plan.projectId = QStringLiteral("p-2");
    plan.planId = QStringLiteral("pl-1");
    plan.number = QStringLiteral("A-1");
    workspace.plans = {plan};
    // By default the second project is active. A load that lost the stored id and fell back to the
    // first project would therefore be noticed.
    workspace.activeProjectId = active;
    // The save time is fixed, so two calls with the same argument give equal documents.
    return WorkspaceDocument::buildEnvelope(workspace, QStringLiteral("2026-01-02T03:04:05.006"));
}

// A state that has finished its load.
std::unique_ptr<ZarnovaShellState> workspaceState()
{
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    bool done = false;
    state->loadWorkspace([&] { done = true; });
    // EXPECT instead of ASSERT, because ASSERT can only leave a function that returns void. After
    // a timeout the failure is recorded and the state is still returned.
    EXPECT_TRUE(settle([&] { return done; }));
    return state;
}

// Temporary files left in the workspace file's folder.
QStringList temporaryFiles()
{
    return QFileInfo(ZarnovaShellState::workspaceFile()).dir().entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

// Starts a save and pumps events until its callback has run. A failing ASSERT leaves only this
// helper: the calling test goes on, with the failure recorded. The callback writes to a local
// variable, so it must not arrive after the wait has ended.
void saveAndWait(ZarnovaShellState& state)
{
    bool done = false;
    state.saveWorkspace([&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
}

TEST(ShellWorkspace, FirstStartStoresTheSampleInTheDatabaseAndTheRecoveryFile)
{
    freshStart();
    auto state = workspaceState();
    EXPECT_TRUE(state->workspaceLoaded);
    EXPECT_TRUE(state->savesAllowed());
    EXPECT_EQ(state->activeProject().id, state->projects.first().id);

    const QString file = ZarnovaShellState::workspaceFile();
    const QByteArray text = readFile(file);
    EXPECT_TRUE(temporaryFiles().isEmpty());
    // Compares raw text, since parsing would hide the two-space indent and the position of the
    // first two keys.
    ASSERT_TRUE(text.startsWith("{\n  \"schemaVersion\": 4,\n  \"savedAt\": \"")) << text.left(80).toStdString();
    const ordered_json envelope = ordered_json::parse(text.toStdString());
    QStringList keys;
    for (const auto& item : envelope.items())
        keys << QString::fromStdString(item.key());
    // ordered_json keeps the order of the file, so this checks the sequence of the keys as well as
    // their presence.
    EXPECT_EQ(keys, QStringList({"schemaVersion", "savedAt", "activeProjectId", "projects", "plans",
                                 "projectStructures", "documentFolders", "documents"}));
    EXPECT_EQ(envelope["projects"].size(), 2u);

    EXPECT_EQ(tableCount("projects"), 2);
    EXPECT_EQ(tableCount("plans"), 4);
    EXPECT_EQ(tableCount("plan_revisions"), 5);
    // The snapshot must equal the file's whole envelope, savedAt included, so both stores have to
    // come from the same save.
    EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace(), envelope);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QRegularExpression("TEMPO\\W.*Start: Arbeitsbereich laden: \\d+ ms")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("TEMPO\\W.*Arbeitsbereich speichern: \\d+ ms")));
}

TEST(ShellWorkspace, EmptyDatabaseMigratesTheRecoveryFileAfterABackupCopy)
{
    freshStart();
    QDir().mkpath(ZarnDatabase::instance().dataDirectory());
    // The file has to be in place before the state loads, while the database still holds no
    // workspace.
    writeFile(ZarnovaShellState::workspaceFile(), QByteArray::fromStdString(twoProjectWorkspace().dump(2)));
    auto state = workspaceState();
    ASSERT_EQ(state->projects.size(), 2);
    EXPECT_EQ(state->activeProjectId, "p-2");
    EXPECT_EQ(projectIds(), QStringList({"p-1", "p-2"}));
    // loadWorkspace() gives a JSON object only once a snapshot is stored; here that shows the
    // migration wrote the snapshot as well as the project rows.
    EXPECT_TRUE(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace().is_object());
    const QStringList backups = QDir(ZarnDatabase::instance().backupDirectory()).entryList(QDir::Files);
    // Exactly one backup is expected: the migration makes one, and no other step of this start may
    // add a second.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.first().contains("before_json_migration")) << backups.first().toStdString();
}

TEST(ShellWorkspace, FailedMigrationIsTriedAgainAtTheNextStart)
{
    freshStart();
    QDir().mkpath(ZarnDatabase::instance().dataDirectory());
    writeFile(ZarnovaShellState::workspaceFile(), QByteArray::fromStdString(twoProjectWorkspace().dump(2)));
    // The trigger aborts each insert into the snapshot table while reads still work, so the
    // migration fails at its write and not when the file is read.
    db().execute(QStringLiteral("CREATE TRIGGER refuse_snapshot BEFORE INSERT ON workspace_snapshots "
                                "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    auto state = workspaceState();
    EXPECT_EQ(state->projects.size(), 2);
    EXPECT_EQ(state->activeProjectId, "p-2"); // the file's workspace is shown
    // No snapshot may remain after the failure, because a stored one would make the next start
    // treat the database as filled.
    EXPECT_FALSE(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace().is_object());

    // The second start: the state goes first, so it is gone when the database is reset beneath it.
    // With the trigger dropped, the same file must now migrate.
    state.reset();
    db().execute(QStringLiteral("DROP TRIGGER refuse_snapshot"));
    ZarnDatabase::instance().resetForTests();
    state = workspaceState();
    EXPECT_EQ(projectIds(), QStringList({"p-1", "p-2"}));
    EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace()["activeProjectId"], "p-2");
}

TEST(ShellWorkspace, StoredWorkspaceWithoutProjectsLeavesTheSampleShown)
{
    freshStart();
    ShellWorkspace empty;
    // The stored envelope is valid but has an empty project list. That counts as a successful
    // load, yet the two sample projects and their four plans stay on screen.
    WorkspaceRepository(ZarnDatabase::instance())
        .saveWorkspace(WorkspaceDocument::buildEnvelope(empty, QStringLiteral("2026-01-01T00:00:00.000")));
    auto state = workspaceState();
    EXPECT_TRUE(state->workspaceLoaded);
    EXPECT_EQ(state->projects.size(), 2);
    EXPECT_EQ(state->plans.size(), 4);
}

TEST(ShellWorkspace, BlankFileCountsAsNothingStoredAndUnknownActiveProjectFallsBack)
{
    freshStart();
    QDir().mkpath(ZarnDatabase::instance().dataDirectory());
    // Only spaces, a line break and a tab. Such a file is treated like no file, not like broken
    // JSON, so saving stays allowed and the sample's two projects replace it.
    writeFile(ZarnovaShellState::workspaceFile(), "  \n\t ");
    auto state = workspaceState();
    EXPECT_TRUE(state->savesAllowed());
    EXPECT_EQ(ordered_json::parse(readFile(ZarnovaShellState::workspaceFile()).toStdString())["projects"].size(), 2u);

    // The active id matches neither p-1 nor p-2, so reading falls back to the first project in the
    // list.
    const ShellWorkspace read = WorkspaceDocument::readEnvelope(twoProjectWorkspace(QStringLiteral("gelöscht")));
    EXPECT_EQ(read.activeProjectId, "p-1");
}

// A stored workspace that cannot be read must not be replaced by the sample on the first change.
TEST(ShellWorkspace, UnreadableSnapshotWithoutRecoveryFileBlocksEverySave)
{
    freshStart();
    // Saved through the repository and not through a state, so no recovery file comes into being.
    // The last check of this test relies on that.
    WorkspaceRepository(ZarnDatabase::instance()).saveWorkspace(twoProjectWorkspace());
    db().execute(QStringLiteral("UPDATE workspace_snapshots SET state_json = '{kaputt' WHERE id = 1"));
    ZarnDatabase::instance().resetForTests(); // a new process: no remembered signature

    auto state = workspaceState();
    QStringList snacks;
    QObject::connect(state.get(), &ZarnovaShellState::snackMessage, [&](const QString& t) { snacks << t; });
    EXPECT_TRUE(state->workspaceLoaded);
    EXPECT_FALSE(state->savesAllowed());
    EXPECT_EQ(state->projects.size(), 2); // the sample is shown
    EXPECT_TRUE(logText().contains("FEHLER"));

    // Changing the active project and saving explicitly are the two ways tried here to overwrite
    // the stored data. Both must leave the project rows and the damaged snapshot as they were, and
    // no recovery file may appear.
    state->setActiveProject(state->projects.last().id);
    saveAndWait(*state);
    EXPECT_EQ(projectIds(), QStringList({"p-1", "p-2"}));
    EXPECT_EQ(db().scalar("SELECT state_json FROM workspace_snapshots WHERE id = 1").toString(), "{kaputt");
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));
}

TEST(ShellWorkspace, SnapshotThatIsNoObjectCountsAsUnreadable)
{
    freshStart();
    WorkspaceRepository(ZarnDatabase::instance()).saveWorkspace(twoProjectWorkspace());
    // This text is valid JSON, so parsing succeeds; the snapshot is refused for its shape, an
    // array where an object is needed.
    db().execute(QStringLiteral("UPDATE workspace_snapshots SET state_json = '[1, 2]' WHERE id = 1"));
    ZarnDatabase::instance().resetForTests();
    auto state = workspaceState();
    EXPECT_FALSE(state->savesAllowed());
    // The callback must arrive even though saving is blocked; otherwise this wait would time out.
    saveAndWait(*state);
    EXPECT_EQ(projectIds(), QStringList({"p-1", "p-2"}));
}

TEST(ShellWorkspace, UnreadableFileOnAnEmptyDatabaseIsKeptAndTheUserIsTold)
{
    // A record that does not read, and 100,000 nested arrays (200 KB) that once overflowed the stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // Three inputs: numbers where project records belong, the deep nesting at the top level, and
    // the same nesting inside "projects", where the outer object looks normal.
    for (const QByteArray& bytes : {QByteArray("{\"projects\": [1, 2]}"), deep, "{\"projects\": " + deep + "}"}) {
        // Only the first 20 bytes name the case, so a failure does not print 200 KB of brackets.
        SCOPED_TRACE(bytes.left(20).toStdString());
        freshStart();
        QDir().mkpath(ZarnDatabase::instance().dataDirectory());
        writeFile(ZarnovaShellState::workspaceFile(), bytes);
        // The loader is called directly first to see its outcome and error text. It must leave the
        // file alone, since the state below loads the same bytes again.
        const ShellLoadResult result =
            WorkspaceDocument::loadWorkspaceData(ZarnDatabase::instance(), ZarnovaShellState::workspaceFile());
        EXPECT_EQ(result.outcome, ShellLoadResult::Outcome::failed);
        EXPECT_EQ(result.error, QStringLiteral("Die Wiederherstellungsdatei des Arbeitsbereichs ist nicht lesbar."));

        // workspaceState() is no use here: it returns after the load, too late to connect to a
        // message sent during it.
        auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
        QStringList snacks;
        QObject::connect(state.get(), &ZarnovaShellState::snackMessage, [&](const QString& t) { snacks << t; });
        bool done = false;
        state->loadWorkspace([&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
        EXPECT_FALSE(state->savesAllowed());
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_EQ(snacks.first(),
                  QStringLiteral("Der Arbeitsbereich konnte nicht geladen werden – Änderungen werden in "
                                 "dieser Sitzung nicht gespeichert."));
        saveAndWait(*state);
        EXPECT_EQ(readFile(ZarnovaShellState::workspaceFile()), bytes);
        EXPECT_FALSE(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace().is_object());
    }
}

TEST(ShellWorkspace, FailedDatabaseSaveLeavesAMarkerThatMakesTheNextLoadPreferTheFile)
{
    freshStart();
    auto state = workspaceState();
    const QString marker = WorkspaceDocument::databaseFailedMarker(ZarnovaShellState::workspaceFile());
    // Set up only after the first load has stored its snapshot, so the database keeps that older
    // snapshot while the next save fails.
    db().execute(QStringLiteral("CREATE TRIGGER refuse_snapshot BEFORE INSERT ON workspace_snapshots "
                                "BEGIN SELECT RAISE(ABORT, 'Platte voll'); END"));
    QStringList snacks;
    QObject::connect(state.get(), &ZarnovaShellState::snackMessage, [&](const QString& t) { snacks << t; });
    const QString second = state->projects.last().id;
    state->setActiveProject(second);
    // setActiveProject() starts a save by itself; its failure message is the sign that the attempt
    // is over, so the marker and the log can be checked.
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    EXPECT_TRUE(snacks.first().startsWith("Speichern in der Datenbank fehlgeschlagen: "))
        << snacks.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(logText().contains("FEHLER"));
    // The snapshot still names the first project; the recovery file the second.
    EXPECT_NE(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace()["activeProjectId"], second.toStdString());

    // Another start, now with a database that accepts writes. Snapshot and file disagree about the
    // active project, and the marker decides for the file.
    state.reset();
    db().execute(QStringLiteral("DROP TRIGGER refuse_snapshot"));
    ZarnDatabase::instance().resetForTests();
    state = workspaceState();
    EXPECT_EQ(state->activeProjectId, second);
    // Loading does not clear the marker. It goes away with the save below, once the database holds
    // the file's state too.
    EXPECT_TRUE(QFileInfo::exists(marker));
    saveAndWait(*state);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace()["activeProjectId"], second.toStdString());
}

TEST(ShellWorkspace, SavesStartedTogetherRunInOrderAndLeaveTheLastWorkspace)
{
    freshStart();
    auto state = workspaceState();
    QList<int> finished;
    // Five saves start without waiting for one another, each after a new name. The callback copies
    // i, because the loop variable has moved on by the time it runs.
    for (int i = 0; i < 5; ++i) {
        state->projects.first().name = QStringLiteral("Stand %1").arg(i);
        state->saveWorkspace([&finished, i] { finished << i; });
    }
    // Waits for all five callbacks, because the stores may still hold an earlier name until the
    // last save has finished.
    ASSERT_TRUE(settle([&] { return finished.size() == 5; }));
    EXPECT_EQ(finished, QList<int>({0, 1, 2, 3, 4}));
    const ordered_json file = ordered_json::parse(readFile(ZarnovaShellState::workspaceFile()).toStdString());
    EXPECT_EQ(file["projects"][0]["name"], "Stand 4");
    EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace()["projects"][0]["name"], "Stand 4");
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST(ShellWorkspace, PlanOrderIsRepairedOnlyWhenEveryPlanOfAProjectIsZero)
{
    const QList<ProjectInfo> projects = {project("a", "1"), project("b", "2"), project("c", "3")};
    auto plan = [](const QString& projectId, qint64 order) {
        ProjectPlan p;
        p.projectId = projectId;
        p.sortOrder = order;
        return p;
    };
    // a: three zeros (interleaved with other projects); b: one zero; c: 0, 0, 5
    QList<ProjectPlan> plans = {plan("a", 0), plan("c", 0), plan("a", 0), plan("b", 0),
                                plan("c", 0), plan("a", 0), plan("c", 5)};
    // Project a has only zeros, so its plans at list positions 0, 2 and 5 get 0, 1 and 2 in the
    // order they appear. The single zero of b stays 0. Project c has a 5, so its two equal zeros
    // are left as they are.
    WorkspaceDocument::repairPlanOrder(projects, plans);
    QList<qint64> orders;
    for (const ProjectPlan& p : plans)
        orders << p.sortOrder;
    EXPECT_EQ(orders, QList<qint64>({0, 0, 1, 0, 0, 2, 5}));
}

TEST(ShellWorkspace, EnvelopeEntriesMustBeObjects)
{
    ordered_json envelope = twoProjectWorkspace();
    envelope["documents"] = ordered_json::array({"kein Objekt"});
    EXPECT_THROW(WorkspaceDocument::readEnvelope(envelope), ZarnError);
    // Starts again from a good envelope, since the one above already has a broken "documents". A
    // missing "plans" key reads as an empty list and does not throw.
    envelope = twoProjectWorkspace();
    envelope.erase("plans");
    EXPECT_TRUE(WorkspaceDocument::readEnvelope(envelope).plans.isEmpty());
}

TEST(ShellWorkspace, IdsBecomeSafeFileNames)
{
    // A single dot inside a name stays, but a pair of dots is replaced sign by sign: "../../" has
    // four dots and two slashes and becomes six underscores. An empty id becomes "_", so there is
    // always a name to use.
    const QList<std::pair<QString, QString>> cases = {
        {"project-demo", "project-demo"},
        {"p_1.2", "p_1.2"},
        {"../../etc/passwd", "______etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"..", "__"},
        {"", "_"},
        {QStringLiteral("x\ny"), "x_y"},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(WorkspaceModels::safePathSegment(id), expected) << id.toStdString();
}

TEST(ShellWorkspace, CoverImagesAreCopiedUnderASafeName)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    const QString source = ZarnTestEnv::freshDir("images");
    writeFile(source + "/Bild.PNG", "png");
    writeFile(source + "/scan.tiff", "tiff");
    writeFile(source + "/ohne", "raw");
    const QString folder = ZarnovaShellState::projectImagesDirectory();

    // The ending is taken from the source in lower case, so .PNG gives .png. A .tiff file and a
    // file without an ending both get .jpg, and a source that does not exist gives an empty path.
    EXPECT_EQ(state.copyProjectImage("p-1", source + "/Bild.PNG"), folder + "/p-1_cover.png");
    EXPECT_EQ(state.copyProjectImage("p-1", source + "/scan.tiff"), folder + "/p-1_cover.jpg");
    EXPECT_EQ(state.copyProjectImage("p-2", source + "/ohne"), folder + "/p-2_cover.jpg");
    EXPECT_EQ(state.copyProjectImage("p-1", source + "/fehlt.png"), "");

    // A hostile id stays inside the images folder and replaces nothing outside it.
    writeFile(ZarnDatabase::instance().dataDirectory() + "/x_cover.png", "keep");
    // The three signs of "../" each become an underscore, which gives "___x" and keeps the target
    // in the images folder.
    const QString target = state.copyProjectImage("../x", source + "/Bild.PNG");
    EXPECT_EQ(target, folder + "/___x_cover.png");
    EXPECT_EQ(readFile(ZarnDatabase::instance().dataDirectory() + "/x_cover.png"), "keep");
    EXPECT_EQ(readFile(target), "png");

    // A new image that cannot be written completely leaves the current one whole.
    writeFile(source + "/neu.png", QByteArray(200000, 'n'));
    // Makes writes fail for targets ending in _cover.png. The hook is global, so it is taken out
    // right after the expected exception; left in place, it would also hit later tests that copy
    // covers.
    ZarnPlatform::setWriteFaultForTests([](const QString& t) { return t.endsWith("_cover.png"); });
    EXPECT_THROW(state.copyProjectImage("p-1", source + "/neu.png"), ZarnError);
    ZarnPlatform::setWriteFaultForTests({});
    EXPECT_EQ(readFile(folder + "/p-1_cover.png"), "png");
}

TEST(ShellState, LabelsUserNameAndActiveProject)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QList<int> indexes;
    for (const ShellModuleItem& item : state.moduleItems())
        indexes << item.index;
    // The menu leaves out 3, 16, 18 and 19. Of these, 16, 18 and 19 still have a label of their
    // own below, while 3 and the unused 22 fall back to the program name.
    EXPECT_EQ(indexes, (QList<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 20, 21}));
    const QMap<int, QString> labels{{2, "Pläne"},
                                    {5, "Mängel"},
                                    {6, "RFI"},
                                    {13, "Termine"},
                                    {16, "Administration"},
                                    {18, "Wetter"},
                                    {19, "Firmen & Gewerke"},
                                    {3, "ZARNOVA"},
                                    {22, "ZARNOVA"}};
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        EXPECT_EQ(state.moduleLabel(it.key()), it.value()) << it.key();

    // The id belongs to no project, so activeProject() answers with the first one instead of
    // failing.
    state.activeProjectId = "unbekannt";
    EXPECT_EQ(state.activeProject().id, state.projects.first().id);
    // Outer spaces are trimmed and the inner ones kept; firstName() then takes the part before the
    // first space.
    state.companyUserName = "  Erika Maria Muster ";
    EXPECT_EQ(state.userName(), "Erika Maria Muster");
    EXPECT_EQ(DashboardRules::firstName(state.userName()), "Erika");
}

} // namespace

namespace {

TEST(ShellWorkspace, CoverImagesAreDecodedOncePerFileVersion)
{
    const QString folder = ZarnTestEnv::freshDir("covers");
    const QString path = folder + "/p_cover.png";
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    const QPixmap first = WorkspaceModels::coverImage(path);
    ASSERT_FALSE(first.isNull());
    // Equal cache keys mean that the second call returned the same pixmap and did not decode the
    // file again.
    EXPECT_EQ(WorkspaceModels::coverImage(path).cacheKey(), first.cacheKey());

    image = QImage(16, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Both saves can fall within one tick of the file system's clock. Moving the time five seconds
    // ahead makes the new version differ for certain; the new size, 16 by 4 instead of 8 by 8,
    // then shows that it was decoded.
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_EQ(WorkspaceModels::coverImage(path).size(), QSize(16, 4));
    EXPECT_TRUE(WorkspaceModels::coverImage(folder + "/fehlt.png").isNull());
    EXPECT_TRUE(WorkspaceModels::coverImage("").isNull());
}

} // namespace
