/*
 * Drives the creation, reset and local marking of the training project through a loaded shell
 * state and checks what reaches the settings, the backup folder, the workspace file, the log and
 * the user's messages. The shell works asynchronously, so the helpers turn a call into a blocking
 * step: start it, settle until its callback has set a flag, then let the async layer run idle. The
 * database behind `ZarnDatabase::instance()` is shared by the whole process, so each test begins
 * with freshStart() before it loads a state.
 */
#include "modules.h"
#include "shell/admin/shell_training.h"
#include "shell/plans/shell_plans.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_support.h"
#include "shell/training_test_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/plan/planviewer_storage.h"
#include "core/training/training_project_seeder.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ShellTest;
using namespace TrainingTest;

namespace {

// The callback captures `done` by reference, so settle() has to hold this frame until the load has
// reported back. EXPECT is used because the bare return inside ASSERT does not compile in a
// function that returns a value.
std::unique_ptr<ZarnovaShellState> trainingState()
{
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    bool done = false;
    state->loadWorkspace([&] { done = true; });
    EXPECT_TRUE(settle([&] { return done; }));
    return state;
}

// A failed ASSERT leaves this helper and not the calling test, which then goes on. The idle wait
// comes after the callback so that jobs still queued at that moment are finished before the caller
// reads settings or backups.
void create(ZarnovaShellState& state)
{
    bool done = false;
    ShellTraining::createTrainingProject(state, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    ZarnAsync::waitForIdle();
}

// The ending follows the reason directly, so `vor_projekt_loeschen` finds the database copy but
// not a file named `..._vor_projekt_loeschen_planviewer_project_...`.
QStringList backups(const QString& reason)
{
    return QDir(ZarnDatabase::instance().backupDirectory())
        .entryList({QStringLiteral("zarnova_*_") + reason + QStringLiteral(".sqlite.bak")}, QDir::Files);
}

// Counts instead of searching, so that a project listed twice shows up as 2.
int countOf(const QList<ProjectInfo>& projects, const QString& id)
{
    return int(std::count_if(projects.begin(), projects.end(), [&](const ProjectInfo& p) { return p.id == id; }));
}

} // namespace

TEST(ShellTraining, CreationBacksUpKeepsTheProjectLocalAndShowsIt)
{
    freshStart();
    SeederInstalled seeder;
    auto state = trainingState();
    WorkspaceRepository settings(ZarnDatabase::instance());
    // Two foreign ids stand in the list beforehand, so the check below shows that the new id is
    // appended and the earlier ones keep their places.
    settings.writeAppSetting(QStringLiteral("cloud.not_auto_shared"), QStringLiteral(R"(["p-a","p-b"])"));
    // Moves the shell away from module 0 and opens the viewer, so that the 0 and false expected
    // later come from the creation and not from default values.
    state->moduleIndex = 5;
    state->moduleState<ShellPlansState>().planViewerOpen = true;

    create(*state);
    const QString id = TrainingProjectSeeder::projectId();
    EXPECT_EQ(backups(QStringLiteral("before_training_project")).size(), 1);
    EXPECT_EQ(settings.readAppSetting(QStringLiteral("cloud.not_auto_shared")),
              QStringLiteral(R"(["p-a","p-b","zarnova-schulung"])"));
    EXPECT_EQ(state->activeProjectId, id);
    EXPECT_EQ(state->moduleIndex, 0);
    EXPECT_FALSE(state->moduleState<ShellPlansState>().planViewerOpen);
    EXPECT_EQ(countOf(state->projects, id), 1);
    EXPECT_EQ(state->plans.last().planId, "training-plan-1");
    EXPECT_EQ(ZarnJson::readString(state->documents.last(), "id"), "training-doc-1");
    // Reads the workspace from disk: the project has to be saved, not just added to the list in
    // memory.
    EXPECT_TRUE(QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile())).contains(id));

    // A second creation backs up again but neither enters the id twice nor lists the project twice.
    create(*state);
    EXPECT_EQ(settings.readAppSetting(QStringLiteral("cloud.not_auto_shared")),
              QStringLiteral(R"(["p-a","p-b","zarnova-schulung"])"));
    EXPECT_EQ(countOf(state->projects, id), 1);
}

TEST(ShellTraining, AbsentSettingStaysAbsentAndAnUnreadableOneIsOnlyLogged)
{
    freshStart();
    WorkspaceRepository settings(ZarnDatabase::instance());
    const QString key = QStringLiteral("cloud.not_auto_shared");
    // If the failure callback ran instead of the completion, `done` would stay false and the
    // expectation on settle() would report it.
    const auto keepLocal = [] {
        bool done = false;
        ShellTraining::keepTrainingProjectLocal([&] { done = true; }, [](std::exception_ptr) {});
        EXPECT_TRUE(settle([&] { return done; }));
    };
    keepLocal();
    // Tests for presence, not for content: a setting written with an empty text would fail here
    // too.
    EXPECT_FALSE(settings.readAppSetting(key));

    settings.writeAppSetting(key, QStringLiteral("{kaputt"));
    keepLocal();
    // The broken text has to survive unchanged; a new list written over it would lose whatever the
    // user had stored.
    EXPECT_EQ(settings.readAppSetting(key), QStringLiteral("{kaputt"));
    EXPECT_TRUE(logText().contains("Einstellung cloud.not_auto_shared unlesbar, Schulungsprojekt nicht eingetragen: "));

    // No value means there is nothing to write, as when `t` is already in the list. In the last
    // case the second "a" is dropped, 3 and null turn into the texts "3" and "null", and `t` goes
    // to the end.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"[]", QStringLiteral(R"(["t"])")},
        {R"(["t"])", std::nullopt},
        {R"(["a","a",3,null])", QStringLiteral(R"(["a","3","null","t"])")},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ShellTraining::withProjectId(QString::fromUtf8(value), QStringLiteral("t")), expected) << value;
    // Valid JSON with an object at its root is refused by an exception, not taken for an empty
    // list.
    EXPECT_THROW(ShellTraining::withProjectId(QStringLiteral(R"({"a":1})"), QStringLiteral("t")), ZarnError);
}

TEST(ShellTraining, FailedSeedKeepsWhatWasSavedAndTellsTheUser)
{
    freshStart();
    // With `true` the seeding ends in "LV-Datei fehlt." although the project itself is already
    // there, which gives the test a partial result to look at.
    SeederInstalled seeder(true);
    auto state = trainingState();
    QStringList snacks;
    QObject::connect(state.get(), &ZarnovaShellState::snackMessage, [&](const QString& text) { snacks << text; });
    create(*state);
    EXPECT_EQ(countOf(state->projects, TrainingProjectSeeder::projectId()), 1);
    EXPECT_EQ(snacks, QStringList{"Schulungsprojekt konnte nicht vollständig angelegt werden: LV-Datei fehlt."});
    EXPECT_TRUE(logText().contains("Schulungsprojekt nicht vollständig angelegt: LV-Datei fehlt."));

    // Without installed training data nothing is backed up or added.
    TrainingProjectSeeder::setFactory({});
    // The count includes the project left by the failed run, so equality rules out a second entry
    // as well as a removal.
    const int projects = state->projects.size();
    create(*state);
    EXPECT_EQ(state->projects.size(), projects);
    EXPECT_TRUE(snacks.last().startsWith("Schulungsprojekt konnte nicht vollständig angelegt werden: "));
}

namespace {

// A loaded shell with the training project created, and the messages it shows from then on.
struct WithTrainingProject {
    // Declared before the state, so it is in place when the constructor body runs and is destroyed
    // after the state.
    SeederInstalled seeder;
    std::unique_ptr<ZarnovaShellState> state;
    const QString id = TrainingProjectSeeder::projectId();
    QStringList snacks;

    WithTrainingProject()
    {
        freshStart();
        state = trainingState();
        create(*state);
        // Connected after the creation, so `snacks` starts empty for the test. The lambda holds
        // `this`, so the struct has to stay where it was constructed.
        QObject::connect(state.get(), &ZarnovaShellState::snackMessage,
                         [this](const QString& text) { snacks << text; });
    }
};

int trainingIssues()
{
    return ZarnDatabase::instance()
        .database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = ?"),
                {TrainingProjectSeeder::projectId()})
        .toInt();
}

} // namespace

TEST(ShellTraining, ResetPurgesTheTrainingProjectAndCreatesItAgain)
{
    WithTrainingProject env;
    ZarnovaShellState* state = env.state.get();
    const QString& id = env.id;
    const QStringList& snacks = env.snacks;
    // Gives the project a database row, and the viewer state below gives it a file outside the
    // database; the reset has to remove both.
    ProjectIssueRepository(ZarnDatabase::instance()).create([&] {
        NewProjectIssue draft;
        draft.projectId = id;
        draft.title = QStringLiteral("Übung");
        return draft;
    }());
    PlanviewerStorage viewerState(id);
    viewerState.save({{"version", 16}, {"openPdfPaths", {"a.pdf"}}});
    // Without these two preconditions the later checks for zero issues and no file would pass even
    // if nothing had been purged.
    ASSERT_EQ(trainingIssues(), 1);
    ASSERT_TRUE(QFileInfo::exists(viewerState.stateFile()));
    // Another project becomes active, so the active id expected at the end has to come from the
    // reset.
    state->activeProjectId = state->projects.first().id;
    // Taken as a baseline, so reports shown earlier in the process do not count.
    const int reports = reportsShown();

    // The answer is set before the call that asks the question.
    answerWith(QStringLiteral("training.reset"));
    ShellTraining::openTrainingProject(*state);
    ASSERT_TRUE(settle([&] { return reportsShown() == reports + 1; }));
    ZarnAsync::waitForIdle();

    EXPECT_EQ(trainingIssues(), 0);
    EXPECT_FALSE(QFileInfo::exists(viewerState.stateFile())) << "an old viewer state would come back";
    EXPECT_EQ(backups(QStringLiteral("vor_projekt_loeschen")).size(), 1);
    EXPECT_EQ(QDir(ZarnDatabase::instance().backupDirectory())
                  .entryList({QStringLiteral("*_vor_projekt_loeschen_planviewer_project_*")}, QDir::Files)
                  .size(),
              1);
    // One backup comes from the creation in WithTrainingProject, the second from the creation
    // after the purge.
    EXPECT_EQ(backups(QStringLiteral("before_training_project")).size(), 2);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_TRUE(snacks.first().startsWith("Projekt gelöscht (")) << snacks.first().toStdString();
    EXPECT_EQ(countOf(state->projects, id), 1);
    EXPECT_EQ(state->activeProjectId, id);
    EXPECT_FALSE(state->moduleState<ShellProjectsState>().purgeRunning);
}

TEST(ShellTraining, ResetThatCannotPurgeSaysSoAndCreatesNothing)
{
    WithTrainingProject env;
    ZarnovaShellState* state = env.state.get();
    const QString& id = env.id;
    const QStringList& snacks = env.snacks;

    // Another purge is running: nothing is deleted, nothing created, nothing said.
    state->moduleState<ShellProjectsState>().purgeRunning = true;
    answerWith(QStringLiteral("training.reset"));
    ShellTraining::openTrainingProject(*state);
    // No outcome is expected, so there is no condition to settle on; waiting for idle gives a
    // purge started by mistake the time to show itself.
    ZarnAsync::waitForIdle();
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(backups(QStringLiteral("vor_projekt_loeschen")).isEmpty());
    state->moduleState<ShellProjectsState>().purgeRunning = false;

    // The database refuses the purge (a row that holds on to the project): the user reads why and
    // the project stays as it was.
    ZarnConnection& db = ZarnDatabase::instance().database();
    // The reference names no ON DELETE action, so under foreign key enforcement the row `k` blocks
    // the deletion of its project.
    db.execute(QStringLiteral("CREATE TABLE purge_keeper (id TEXT PRIMARY KEY, owner TEXT NOT NULL REFERENCES "
                              "projects(id))"));
    db.execute(QStringLiteral("INSERT INTO purge_keeper VALUES ('k', ?)"), {id});
    answerWith(QStringLiteral("training.reset"));
    ShellTraining::openTrainingProject(*state);
    // Waits for the message and for the end of the purge, since one may come before the other.
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty() && !state->moduleState<ShellProjectsState>().purgeRunning; }));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].startsWith("Löschen fehlgeschlagen: Die Änderung verweist auf einen Datensatz, den es "
                                     "nicht gibt, oder entfernt einen, der noch verwendet wird. Die Daten sind "
                                     "unverändert, die Sicherung liegt unter Administration › Sicherung."))
        << snacks[0].toStdString();
    EXPECT_TRUE(logText().contains("Projekte löschen fehlgeschlagen: Die Änderung verweist auf einen Datensatz"));
    EXPECT_EQ(countOf(state->projects, id), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = ?"), {id}).toInt(), 1);
    // Still the one backup of the first creation: a second would mean that the reset went on to
    // create after the failed purge.
    EXPECT_EQ(backups(QStringLiteral("before_training_project")).size(), 1);
}
