/*
 * Tests the deletion of projects and the reconciliation of the local project list with the cloud,
 * against a real shell state and the database singleton. All tests but the last start from
 * Workspace, which loads, fills and saves a state. A request then runs asynchronously, and settle
 * waits for its callback or for the snackMessage signal before anything is checked. The results
 * are read from several places that have to agree: the project list, database rows, backup files,
 * the log and the calls recorded by the fake cloud. The presence tests go through reconcile, which
 * turns the two callbacks into one optional answer.
 */
#include "core/ui/zarn_progress_dialog.h"
#include "modules.h"
#include "shell/projects/shell_project_delete.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_cloud.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "support/fake_cloud.h"

#include "core/cloud/cloud_service.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/training/training_project_seeder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

// Sets only the three identifying fields. The others keep their defaults, so a test that depends
// on a location, client or image path sets it afterwards.
ProjectInfo project(const QString& id, const QString& number, const QString& name)
{
    ProjectInfo p;
    p.id = id;
    p.number = number;
    p.name = name;
    return p;
}

// Matches on the reason at the end of the file name, so "vor_projekt_loeschen" finds
// "*_vor_projekt_loeschen.sqlite.bak" whatever stands before the underscore. The result holds bare
// names without a directory, which lets a test compare one with the end of a message.
QStringList backups(const QString& reason)
{
    return QDir(ZarnDatabase::instance().backupDirectory())
        .entryList({QStringLiteral("*_") + reason + QStringLiteral(".sqlite.bak")}, QDir::Files);
}

// Table and column are put into the SQL text because identifiers cannot be bound as parameters, so
// pass fixed names only. The id is bound.
qint64 rows(const QString& table, const QString& column, const QString& id)
{
    return ZarnDatabase::instance()
        .database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {id})
        .toLongLong();
}

// Returns nullptr when no visible window has a matching widget. Tests use that both to find an
// open dialog and to show that none is open.
template <typename T> T* openWidget(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The name alone is not enough: a closed dialog can still exist until it is deleted, and
        // the visibility check keeps it from being found.
        if (top->objectName() == name && top->isVisible())
            if (T* found = qobject_cast<T*>(top))
                return found;
        // For a child it is the window's visibility that counts, so a button that is itself hidden
        // inside an open dialog is still found.
        if (T* found = top->findChild<T*>(name); found && found->window()->isVisible())
            return found;
    }
    return nullptr;
}

// A cloud that is set up but nobody is signed in to.
struct SetUpSignedOut : SignedOutCloudService {
    // The object registers itself as the global service for exactly its own lifetime. The
    // destructor sets nullptr and does not restore an earlier service, so do not nest it inside
    // the scope of another one.
    SetUpSignedOut() { CloudService::setInstance(this); }
    ~SetUpSignedOut() override { CloudService::setInstance(nullptr); }
    bool isConfigured() const override { return true; }
};

// A loaded and saved workspace with the given projects.
struct Workspace {
    // The list must not be empty, because its first project becomes the active one.
    explicit Workspace(const QList<ProjectInfo>& projects)
    {
        // Comes before the state is created, so that the load below does not meet data of an
        // earlier test.
        appData = freshStart();
        state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
        // The callback holds a reference to this local flag, so the wait has to follow in the same
        // scope.
        bool loaded = false;
        state->loadWorkspace([&] { loaded = true; });
        EXPECT_TRUE(settle([&] { return loaded; }));
        // Replaces whatever the load put into the list, so a test sees exactly its own projects.
        state->redraw([&] {
            state->projects = projects;
            state->activeProjectId = projects.first().id;
        });
        // Without this save the projects would exist in memory only, and the tests that count rows
        // in the projects table would start from zero.
        bool saved = false;
        state->saveWorkspace([&] { saved = true; });
        EXPECT_TRUE(settle([&] { return saved; }));
    }
    QString appData;
    std::unique_ptr<ZarnovaShellState> state;
};

} // namespace

// Runs the card menu's delete twice on the same project, first cancelled and then confirmed, and
// follows the confirmed run through every place that held data of p2.
TEST(ShellProjectDelete, CardMenuDeletesOneOfTwoProjectsAfterTheQuestion)
{
    ProjectInfo gone = project(QStringLiteral("p2"), QStringLiteral("P-2"), QStringLiteral("Halle"));
    Workspace ws({project(QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Schule")), gone});
    ZarnovaShellState& state = *ws.state;
    // This cover lies in the shell's own image folder, so the deletion is expected to remove it
    // together with the project.
    const QString cover = QDir(ZarnovaShellState::projectImagesDirectory()).filePath(QStringLiteral("p2_cover.png"));
    QDir().mkpath(ZarnovaShellState::projectImagesDirectory());
    writeFile(cover, "image");
    const QString elsewhere = QDir(ws.appData).filePath(QStringLiteral("mine.png"));
    writeFile(elsewhere, "image");
    // Set in memory without another save, so the deletion has to take the path from the state's
    // list.
    state.projects[1].imagePath = cover;
    // Gives p2 rows in tables other than projects, linked by project_id, to show that the purge
    // reaches them too.
    UnifiedCoreRepository(ZarnDatabase::instance())
        .saveProjectProfile(gone.id, UnifiedCore::ProjectStandardProfile(
                                         QStringLiteral("DE"), QStringLiteral("BKP"), QStringLiteral("NPK"),
                                         QStringLiteral("CRBX_IFA18"), QStringLiteral("EUR")));
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT INTO planviewer_states (project_id, state_json, updated_at) VALUES (?, '{}', '2026')"),
        {gone.id});
    // Makes sure the rows exist beforehand; otherwise the zero counts after the purge would prove
    // nothing.
    ASSERT_EQ(rows(QStringLiteral("projects"), QStringLiteral("id"), gone.id), 1);
    ASSERT_EQ(rows(QStringLiteral("project_standard_profiles"), QStringLiteral("project_id"), gone.id), 1);

    const QList<ProjectMenuEntry> entries = ShellProjects::projectMenuEntries(state.projects[1]);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last().text, QStringLiteral("Projekt löschen …"));
    EXPECT_EQ(entries.last().action, QStringLiteral("delete"));
    EXPECT_TRUE(entries.last().dividerBefore && entries.last().danger);

    // Cancelling leaves everything as it was.
    ShellProjects::handleProjectMenu(state, gone.id, QStringLiteral("delete"));
    QPushButton* cancel = openWidget<QPushButton>(QStringLiteral("project.delete.cancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Gives a deletion started by mistake the time to run and become visible, before the checks
    // conclude that nothing happened.
    QCoreApplication::processEvents();
    ZarnAsync::waitForIdle();
    EXPECT_EQ(state.projects.size(), 2);
    EXPECT_TRUE(backups(QStringLiteral("vor_projekt_loeschen")).isEmpty());

    // Created after the cancelled attempt, so the first recorded message belongs to the confirmed
    // run.
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    ShellProjects::handleProjectMenu(state, gone.id, QStringLiteral("delete"));
    QPushButton* confirm = openWidget<QPushButton>(QStringLiteral("project.delete.confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Projekt löschen"));
    confirm->click();
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));

    // The single backup is looked up first because the message is expected to end with its file
    // name.
    const QStringList made = backups(QStringLiteral("vor_projekt_loeschen"));
    ASSERT_EQ(made.size(), 1);
    const QString text = snacks.first().first().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Projekt gelöscht ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" Einträge). Sicherung: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(made.first())) << text.toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("Projekte gelöscht: p2 – ")));
    for (const auto& [table, column] : {std::pair{"projects", "id"},
                                        {"project_standard_profiles", "project_id"},
                                        {"planviewer_states", "project_id"}})
        EXPECT_EQ(rows(QString::fromLatin1(table), QString::fromLatin1(column), gone.id), 0) << table;
    EXPECT_EQ(rows(QStringLiteral("projects"), QStringLiteral("id"), QStringLiteral("p1")), 1);
    EXPECT_FALSE(QFileInfo::exists(cover));
    ASSERT_EQ(state.projects.size(), 1);
    EXPECT_EQ(state.projects.first().id, QStringLiteral("p1"));
    EXPECT_EQ(state.activeProjectId, QStringLiteral("p1")) << "the active project stays";
    // This flag blocks further purges while one runs. If it stayed set, the purge at the end of
    // this test would be ignored.
    EXPECT_FALSE(state.moduleState<ShellProjectsState>().purgeRunning);
    // The workspace file has to be rewritten as well. The quotes make the search match the whole
    // id and not a longer string that merely contains p2.
    EXPECT_FALSE(QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile())).contains(QStringLiteral("\"p2\"")));

    // A cover outside the shell's own folder is the user's file: it stays and the log says so.
    state.projects[0].imagePath = elsewhere;
    snacks.clear();
    // The empty third argument means that no project is to be deleted in the cloud.
    ShellProjectDelete::purgeProjects(state, {state.projects[0]}, {});
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(logText().contains(QStringLiteral("Projektbild nicht gelöscht: ") + elsewhere));
}

// The list must not end up empty: when the last project goes, a new starter takes its place and
// becomes active. The test also covers a second request made during the first.
TEST(ShellProjectDelete, DeletingTheOnlyProjectLeavesAFreshStarterThatIsActive)
{
    Workspace ws({project(QStringLiteral("p1"), QStringLiteral("P-7"), QStringLiteral("Schule"))});
    ZarnovaShellState& state = *ws.state;
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    bool done = false;
    ShellProjectDelete::purgeProjects(state, state.projects, {}, {}, [&] { done = true; });
    // A second request while the first runs is ignored.
    bool secondDone = false;
    ShellProjectDelete::purgeProjects(state, state.projects, {}, {}, [&] { secondDone = true; });
    // Checked without waiting: an ignored request calls its callback before it returns, so a
    // caller that waits for it does not hang.
    EXPECT_TRUE(secondDone);
    ASSERT_TRUE(settle([&] { return done; }));

    // One message and one backup for two requests show that the ignored one did no work.
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_EQ(backups(QStringLiteral("vor_projekt_loeschen")).size(), 1);
    ASSERT_EQ(state.projects.size(), 1);
    const ProjectInfo& starter = state.projects.first();
    // The starter gets a new generated id, so nothing that still refers to p1 can attach itself to
    // it.
    EXPECT_NE(starter.id, QStringLiteral("p1"));
    EXPECT_TRUE(starter.id.startsWith(QStringLiteral("project-")));
    EXPECT_EQ(starter.number, QStringLiteral("P-0001"));
    EXPECT_EQ(starter.name, QStringLiteral("Erstes Projekt"));
    // The starter's standards are fixed values and are not taken from the deleted project.
    EXPECT_EQ(starter.countryProfile, QStringLiteral("LI"));
    EXPECT_EQ(starter.classificationSystem, QStringLiteral("BKP"));
    EXPECT_EQ(starter.librarySystem, QStringLiteral("NPK"));
    EXPECT_EQ(starter.exchangeFormat, QStringLiteral("CRBX_IFA18"));
    EXPECT_EQ(starter.currency, QStringLiteral("CHF"));
    // The value is above 2147483647 and does not fit a signed 32-bit integer, hence the qint64.
    EXPECT_EQ(starter.colorValue, qint64(4279662546));
    EXPECT_EQ(state.activeProjectId, starter.id);
}

// Checks the typed confirmation twice, first as a plain function and then through the dialog, with
// the refusal for a signed-out cloud in between.
TEST(ShellProjectDelete, DeleteAllNeedsTheTypedWordAndPurgesEverything)
{
    // Surrounding spaces and letter case do not matter, so " löschen " passes. The rest has to be
    // the whole word: "LÖSCHE" is one letter short, "LÖSCHEN!" has one character too many, and
    // "LOESCHEN" does not count as a spelling of the umlaut.
    const struct {
        const char* typed;
        bool enabled;
    } cases[] = {
        {"", false},         {"LÖSCHE", false}, {"LOESCHEN", false}, {"LÖSCHEN!", false},
        {" löschen ", true}, {"LÖSCHEN", true}, {"Löschen", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellProjectDelete::deleteAllConfirmed(QString::fromUtf8(c.typed)), c.enabled) << c.typed;

    Workspace ws({project(QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Schule")),
                  project(QStringLiteral("p2"), QStringLiteral("P-2"), QStringLiteral("Halle"))});
    ZarnovaShellState& state = *ws.state;
    {
        // Lives in its own block so that its destructor unregisters it. The second call to
        // deleteAllProjects further down then no longer meets a service that is configured but
        // signed out, and the dialog can open.
        SetUpSignedOut cloud;
        QSignalSpy refused(&state, &ZarnovaShellState::snackMessage);
        ShellProjectDelete::deleteAllProjects(state);
        // There is no wait here because the refusal is reported before deleteAllProjects returns.
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.first().first().toString(),
                  QStringLiteral("Bitte zuerst in der Cloud anmelden (Administration › Konto & Team). Sonst kommen "
                                 "geteilte Projekte beim nächsten Abgleich zurück."));
        // The refusal comes instead of the dialog, not after it.
        EXPECT_EQ(openWidget<QLineEdit>(QStringLiteral("project.deleteAll.text")), nullptr);
        EXPECT_EQ(state.projects.size(), 2);
    }
    ShellProjectDelete::deleteAllProjects(state);
    QLineEdit* field = openWidget<QLineEdit>(QStringLiteral("project.deleteAll.text"));
    QPushButton* confirm = openWidget<QPushButton>(QStringLiteral("project.deleteAll.confirm"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(confirm, nullptr);
    // The same table now drives the real field, so the button has to follow each change of the
    // text and agree with deleteAllConfirmed. The empty first case covers the button before a word
    // is typed.
    for (const auto& c : cases) {
        field->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(confirm->isEnabled(), c.enabled) << c.typed;
    }
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    // Uses the loosest accepted spelling, to show that the click handler does not insist on a
    // stricter one than the button.
    field->setText(QStringLiteral(" löschen "));
    confirm->click();
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));

    EXPECT_TRUE(snacks.first().first().toString().startsWith(QStringLiteral("2 Projekte gelöscht (")));
    // Deleting everything uses a backup reason of its own, which sets these files apart from those
    // of a single deletion.
    EXPECT_EQ(backups(QStringLiteral("vor_alle_projekte_loeschen")).size(), 1);
    ASSERT_EQ(state.projects.size(), 1);
    EXPECT_EQ(state.projects.first().number, QStringLiteral("P-0001"));
    EXPECT_EQ(rows(QStringLiteral("projects"), QStringLiteral("id"), QStringLiteral("p1")), 0);
}

// The order matters: the cloud is asked first and the local data is touched only once every cloud
// deletion has succeeded. The test makes the second of three deletions fail, then repeats the
// request without the failure.
TEST(ShellProjectDelete, CloudDeletionsComeFirstAndAFailureLeavesThisDeviceUnchanged)
{
    Workspace ws({project(QStringLiteral("a"), QStringLiteral("P-1"), QStringLiteral("Schule")),
                  project(QStringLiteral("b"), QStringLiteral("P-2"), QStringLiteral("Halle")),
                  project(QStringLiteral("c"), QStringLiteral("P-3"), QStringLiteral("Turm"))});
    ZarnovaShellState& state = *ws.state;
    FakeCloud cloud;
    // Mirrors the local projects into the fake cloud, so each id exists on both sides.
    for (const ProjectInfo& p : state.projects)
        cloud.cloudProjects.append({p.id, p.toJson(), p.number, p.name});
    cloud.failDeleteOf = QStringLiteral("b");
    // Holds back the cloud's answers until release, so the test can look at the purge in mid-run.
    cloud.hold = true;

    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    bool done = false;
    ShellProjectDelete::purgeProjects(state, state.projects,
                                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {.all = true},
                                      [&] { done = true; });
    // The search asks for a QDialog and casts afterwards, since dynamic_cast, unlike the
    // qobject_cast in openWidget, does not need the target class to have a meta-object of its own.
    auto* progress = dynamic_cast<ZarnProgressDialog*>(openWidget<QDialog>(QStringLiteral("project.purge.progress")));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->status(), QStringLiteral("Cloud: Projekt 1 von 3 wird gelöscht …"));
    // While the purge runs, neither a second purge nor a sync run starts.
    bool secondDone = false;
    ShellProjectDelete::purgeProjects(state, {state.projects[0]}, {}, {}, [&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    ShellCloud::cloudSync(state);
    // Has to be checked before the release, while the first purge is still running.
    EXPECT_EQ(cloud.syncRuns, 0);
    cloud.release();
    ASSERT_TRUE(settle([&] { return done; }));

    // The run stops at the first failure: a is deleted, b fails, and c is not attempted.
    EXPECT_EQ(cloud.deleteCalls, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(cloud.cloudProjects.size(), 2) << "the first one is gone from the cloud";
    ASSERT_EQ(snacks.size(), 1);
    // The promise in this message is limited to this device, because a is already gone from the
    // cloud by now.
    EXPECT_EQ(
        snacks.first().first().toString(),
        QStringLiteral("Nicht gelöscht: Die Cloud ist nicht erreichbar. Auf diesem Gerät wurde nichts verändert."));
    EXPECT_EQ(state.projects.size(), 3);
    EXPECT_EQ(ZarnDatabase::instance().database().scalar(QStringLiteral("SELECT COUNT(*) FROM projects")).toInt(), 3);
    // There is not even a backup, which shows that the local part was not started. The reason
    // searched for is the one for deleting everything, matching the "all" option of the request.
    EXPECT_TRUE(backups(QStringLiteral("vor_alle_projekte_loeschen")).isEmpty());
    EXPECT_FALSE(state.moduleState<ShellProjectsState>().purgeRunning);
    EXPECT_EQ(openWidget<QDialog>(QStringLiteral("project.purge.progress")), nullptr);

    // Without the failure the same request deletes there, then here, and says both.
    cloud.failDeleteOf.clear();
    snacks.clear();
    done = false;
    // Names only b and c for the cloud because a was deleted there in the first attempt. All three
    // are still on this device, so the message speaks of 3 projects here and 2 in the cloud.
    ShellProjectDelete::purgeProjects(state, state.projects, {QStringLiteral("b"), QStringLiteral("c")}, {},
                                      [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(snacks.size(), 1);
    const QString text = snacks.first().first().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("3 Projekte gelöscht ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" Einträge, in der Cloud 2 Projekte und 4 Dateien). Sicherung: ")))
        << text.toStdString();
    EXPECT_TRUE(cloud.cloudProjects.isEmpty());
}

// A missing database file must not be treated as a failed backup, which would stop the purge. The
// message then simply lacks the part that names a backup.
TEST(ShellProjectDelete, WithoutADatabaseFileThePurgeSucceedsWithoutABackup)
{
    Workspace ws({project(QStringLiteral("p1"), QStringLiteral("P-7"), QStringLiteral("Schule"))});
    ZarnovaShellState& state = *ws.state;
    // The open connection keeps working on the removed file; there is nothing left to back up.
    const QString file = ZarnDatabase::instance().databaseFile();
    ASSERT_TRUE(QFile::remove(file));
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    bool done = false;
    ShellProjectDelete::purgeProjects(state, state.projects, {}, {}, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(snacks.size(), 1);
    const QString text = snacks.first().first().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Projekt gelöscht ("))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" Sicherung: "))) << text.toStdString();
    EXPECT_EQ(state.projects.first().number, QStringLiteral("P-0001"));
}

namespace {

// Returns the raw JSON text of the setting. No value means it was never written, which is how the
// tests recognise that no first reconciliation has been recorded.
std::optional<QString> notAutoShared()
{
    return WorkspaceRepository(ZarnDatabase::instance()).readAppSetting(QStringLiteral("cloud.not_auto_shared"));
}

// Runs the reconciliation to its answer; none when it failed.
std::optional<bool> reconcile(ZarnovaShellState& state)
{
    // Stays empty unless the success callback runs. True means that at least one project was
    // shared in this run.
    std::optional<bool> answer;
    bool failed = false;
    ShellProjectDelete::syncProjectPresence(
        state, [&](bool shared) { answer = shared; }, [&](std::exception_ptr) { failed = true; });
    // Ends on either callback, so a failure returns at once as an empty answer instead of waiting
    // for the timeout.
    EXPECT_TRUE(settle([&] { return answer.has_value() || failed; }));
    // Lets work that goes on after the answer finish, so the callers check a state that no longer
    // changes.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    return answer;
}

// Keeps the order of the list, so a comparison checks positions as well as contents.
QStringList ids(const QList<ProjectInfo>& projects)
{
    QStringList out;
    for (const ProjectInfo& p : projects)
        out << p.id;
    return out;
}

// Uses the number and name of the starter the shell creates itself. With nothing else filled in,
// the reconciliation regards such a project as untouched.
ProjectInfo starter(const QString& id)
{
    return project(id, QStringLiteral("P-0001"), QStringLiteral("Erstes Projekt"));
}

} // namespace

// Three runs on the same state show how the setting works: the first records which projects stay
// local, and the later ones share whatever is neither recorded nor already in the cloud.
TEST(ShellProjectPresence, FirstRunKeepsExistingProjectsLocalAndLaterOnesAreShared)
{
    Workspace ws({project(QStringLiteral("p2"), QStringLiteral("P-2"), QStringLiteral("Halle")),
                  project(QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Schule")),
                  project(QStringLiteral("s"), QStringLiteral("P-1"), QStringLiteral("Schule"))});
    ZarnovaShellState& state = *ws.state;
    FakeCloud cloud;
    cloud.cloudCompany = CloudCompany{QStringLiteral("c-1"), QStringLiteral("Bau AG")};
    // Project s has the same number and name as p1 and differs only in its id. A match by number
    // or name would wrongly leave p1 out of the setting as well.
    cloud.cloudProjects.append({QStringLiteral("s"), state.projects[2].toJson(), QStringLiteral("P-1"), {}});

    // False is a regular answer here: the run succeeded but shared nothing.
    EXPECT_EQ(reconcile(state), false);
    EXPECT_EQ(notAutoShared(), QStringLiteral(R"(["p2","p1"])")) << "local order, shared ones left out";
    EXPECT_TRUE(cloud.shareCalls.isEmpty());

    // A project made after the first run is shared at the next one, with the project's own JSON.
    ProjectInfo fresh = project(QStringLiteral("p3"), QStringLiteral("P-3"), QStringLiteral("Neu"));
    state.projects.append(fresh);
    EXPECT_EQ(reconcile(state), true);
    EXPECT_EQ(cloud.shareCalls, QStringList({QStringLiteral("p3")}));
    EXPECT_EQ(cloud.sharedMeta.value(QStringLiteral("p3")), fresh.toJson());
    EXPECT_TRUE(logText().contains(QStringLiteral("Abgleich: Projekt P-3 in die Cloud übernommen")));
    EXPECT_EQ(notAutoShared(), QStringLiteral(R"(["p2","p1"])")) << "later runs leave the setting";

    // A cloud error for one project is logged; the next one is still tried.
    state.projects.append(project(QStringLiteral("p4"), QStringLiteral("P-4"), QStringLiteral("Vier")));
    state.projects.append(project(QStringLiteral("p5"), QStringLiteral("P-5"), QStringLiteral("Fünf")));
    cloud.failShareOf = QStringLiteral("p4");
    // Still true although p4 failed, because p5 was shared in the same run.
    EXPECT_EQ(reconcile(state), true);
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Abgleich: Projekt P-4 nicht in die Cloud übernommen: Zuerst eine Firma anlegen.")));
    EXPECT_TRUE(cloud.sharedMeta.contains(QStringLiteral("p5")));
}

// Each case sets up a local list, a cloud and the stored setting, runs one reconciliation and
// compares the list, the active project and the shares with the expected ones.
TEST(ShellProjectPresence, TheListFollowsTheCloud)
{
    const QString training = TrainingProjectSeeder::projectId();
    struct Case {
        const char* name;
        QList<ProjectInfo> local;
        QString active;
        // Without a value the setting is not written and the case is a first run; "[]" stands for
        // a later run with no project kept local.
        std::optional<QString> setting;
        bool company;
        QList<CloudProject> cloudProjects;
        QStringList deleted;
        QStringList expectedIds; // "*": the cloud's starter, in place of an untouched local one
        QString expectedActive;
        QStringList expectedShares;
    };
    ProjectInfo halle = project(QStringLiteral("p3"), QStringLiteral("P-3"), QStringLiteral("Halle"));
    // One field beyond number and name is enough to make a starter count as worked on, so it must
    // not be replaced.
    ProjectInfo worked = starter(QStringLiteral("s1"));
    worked.location = QStringLiteral("Vaduz");
    // The client is the one field that differs from an untouched starter, which lets the test tell
    // the cloud's record from a local one.
    ProjectInfo cloudStarter = starter(QStringLiteral("c-start"));
    cloudStarter.client = QStringLiteral("Gemeinde");
    const CloudProject cloudStarterRow{cloudStarter.id, cloudStarter.toJson(), cloudStarter.number, cloudStarter.name};
    ProjectInfo trainingProject = project(training, QStringLiteral("S-1"), QStringLiteral("Schulung"));
    // In "deleted elsewhere", p3 is active and deleted in the cloud, so it goes and p1 becomes
    // active. As the setting is "[]", p1 is not held back and gets shared. With the setting
    // "{kaputt" the run cannot know which projects are to stay local, so it shares none, but p3 is
    // still removed. The training project stays even though its id is among the deleted ones.
    const QList<Case> cases = {
        {"deleted elsewhere",
         {project(QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Schule")), halle},
         QStringLiteral("p3"),
         QStringLiteral("[]"),
         true,
         {},
         {QStringLiteral("p3")},
         {QStringLiteral("p1")},
         QStringLiteral("p1"),
         {QStringLiteral("p1")}},
        {"untouched starter gives way",
         {starter(QStringLiteral("s0"))},
         QStringLiteral("s0"),
         std::nullopt,
         true,
         {cloudStarterRow},
         {},
         {QStringLiteral("*")},
         QStringLiteral("*"),
         {}},
        {"worked-on starter stays local",
         {worked},
         QStringLiteral("s1"),
         std::nullopt,
         true,
         {cloudStarterRow},
         {},
         {QStringLiteral("s1")},
         QStringLiteral("s1"),
         {}},
        {"no cloud starter: the starter is shared",
         {starter(QStringLiteral("s0"))},
         QStringLiteral("s0"),
         std::nullopt,
         true,
         {},
         {},
         {QStringLiteral("s0")},
         QStringLiteral("s0"),
         {QStringLiteral("s0")}},
        {"training project takes no part",
         {trainingProject, starter(QStringLiteral("s0"))},
         training,
         QStringLiteral("[]"),
         true,
         {cloudStarterRow},
         {training},
         {training, QStringLiteral("*")},
         training,
         {}},
        {"unreadable setting shares nothing but removes",
         {project(QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Schule")), halle},
         QStringLiteral("p1"),
         QStringLiteral("{kaputt"),
         true,
         {},
         {QStringLiteral("p3")},
         {QStringLiteral("p1")},
         QStringLiteral("p1"),
         {}},
        {"without a company nothing is shared or replaced",
         {starter(QStringLiteral("s0")), halle},
         QStringLiteral("s0"),
         QStringLiteral("[]"),
         false,
         {cloudStarterRow},
         {QStringLiteral("p3")},
         {QStringLiteral("s0")},
         QStringLiteral("s0"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws(c.local);
        ZarnovaShellState& state = *ws.state;
        // Workspace has made the first project active, but some cases need another one, such as p3
        // in the first case.
        state.activeProjectId = c.active;
        if (c.setting)
            WorkspaceRepository(ZarnDatabase::instance())
                .writeAppSetting(QStringLiteral("cloud.not_auto_shared"), *c.setting);
        FakeCloud cloud;
        if (c.company)
            cloud.cloudCompany = CloudCompany{QStringLiteral("c-1"), QStringLiteral("Bau AG")};
        cloud.cloudProjects = c.cloudProjects;
        for (const QString& id : c.deleted)
            cloud.deleted.append({id, {}, {}, {}});
        QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);

        // The merge of the sync run adds the cloud's projects; here the reconciliation alone runs,
        // so the cloud starter appears only where it replaced one.
        const std::optional<bool> answer = reconcile(state);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, !c.expectedShares.isEmpty());
        EXPECT_EQ(cloud.shareCalls, c.expectedShares);

        // Has to be tested before the replacement, since the star is gone from the list
        // afterwards.
        QStringList expected = c.expectedIds;
        const bool replaced = expected.contains(QStringLiteral("*"));
        expected.replaceInStrings(QStringLiteral("*"), cloudStarter.id);
        EXPECT_EQ(ids(state.projects), expected);
        EXPECT_EQ(state.activeProjectId, c.expectedActive == QStringLiteral("*") ? cloudStarter.id : c.expectedActive);
        if (replaced) {
            // The replacement stands at the end of the list and carries the cloud's data, not just
            // its id.
            EXPECT_EQ(state.projects.last().client, QStringLiteral("Gemeinde")) << "the cloud's fields";
            EXPECT_TRUE(cloud.metaStore.contains(QStringLiteral("ws:c-start:project")));
        }
        // Only p3 leads to a backup and a message. The training project is deleted in the cloud
        // too in one case, but that deletion is ignored.
        if (c.deleted.contains(QStringLiteral("p3"))) {
            EXPECT_EQ(backups(QStringLiteral("vor_abgleich_projekt_entfernt")).size(), 1);
            ASSERT_FALSE(snacks.isEmpty());
            EXPECT_TRUE(snacks.last().first().toString().startsWith(QStringLiteral(
                "Projekt P-3 Halle wurde auf einem anderen Gerät gelöscht und hier entfernt. Sicherung: ")));
        }
    }
}

// When the stored workspace cannot be read, the state refuses to save. A reconciliation would then
// change a list that cannot be written back, so it has to be skipped altogether.
TEST(ShellProjectPresence, DoesNothingWhileThisRunMayNotSave)
{
    freshStart();
    // Creates the snapshot row first, because the UPDATE below can only damage a row that exists.
    WorkspaceRepository(ZarnDatabase::instance()).saveWorkspace(ordered_json::object());
    ZarnDatabase::instance().database().execute(
        QStringLiteral("UPDATE workspace_snapshots SET state_json = '{kaputt' WHERE id = 1"));
    ZarnDatabase::instance().resetForTests();
    // Built by hand because the constructor of Workspace expects its save to succeed.
    ZarnovaShellState state{ShellModules::standard()};
    bool loaded = false;
    state.loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));
    ASSERT_FALSE(state.savesAllowed());

    FakeCloud cloud;
    cloud.cloudCompany = CloudCompany{QStringLiteral("c-1"), QStringLiteral("Bau AG")};
    // Marks a project that is really in the list as deleted, so a run that was not skipped would
    // have something to remove.
    cloud.deleted.append({state.projects.first().id, {}, {}, {}});
    const qsizetype before = state.projects.size();
    // A skipped run answers false and does not report an error, so the caller can tell it from a
    // failure.
    EXPECT_EQ(reconcile(state), false);
    EXPECT_EQ(state.projects.size(), before);
    // The setting stays unwritten, so the first run is still to come once saving works again.
    EXPECT_EQ(notAutoShared(), std::nullopt);
    EXPECT_TRUE(cloud.shareCalls.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("Abgleich der Projektliste übersprungen")));
}
