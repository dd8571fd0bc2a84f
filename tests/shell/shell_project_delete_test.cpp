/*
 * Checks that deleting projects removes their traces and leaves a usable workspace, for one
 * project from its card menu, for the only project, and for all projects after a typed word. Each
 * test starts from a `Workspace` that has been loaded and saved, so the projects exist in the
 * database as well as in memory. Deletion finishes later than the call that starts it; the tests
 * therefore wait for its message or its callback, and only then look at the state, tables, files,
 * backups and log.
 */
#include "shell/shell_project_delete.h"
#include "shell/shell_projects.h"
#include "shell/zarnova_shell.h"
#include "shell_support.h"

#include "core/cloud/cloud_service.h"
#include "core/data/unified_core/unified_core_repository.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

ProjectInfo project(const QString& id, const QString& number, const QString& name)
{
    ProjectInfo p;
    p.id = id;
    p.number = number;
    p.name = name;
    return p;
}

// Lists backups by the reason at the end of their names: "vor_projekt_loeschen" finds files ending
// in "_vor_projekt_loeschen.sqlite.bak". Deleting all projects uses another reason, so the two
// kinds are counted apart. The names come without a directory, in the form the closing message
// ends with.
QStringList backups(const QString& reason)
{
    return QDir(ZarnDatabase::instance().backupDirectory())
        .entryList({QStringLiteral("*_") + reason + QStringLiteral(".sqlite.bak")}, QDir::Files);
}

// SQL cannot bind table or column names as parameters, so they are put into the text and only the
// id is bound. Pass fixed names here.
qint64 rows(const QString& table, const QString& column, const QString& id)
{
    return ZarnDatabase::instance()
        .database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {id})
        .toLongLong();
}

// Finds a widget by object name and type, either as a window itself or inside one. Widgets in
// hidden windows are passed over, so a null result also serves as proof that no question is on
// screen.
template <typename T> T* openWidget(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            if (T* found = qobject_cast<T*>(top))
                return found;
        if (T* found = top->findChild<T*>(name); found && found->window()->isVisible())
            return found;
    }
    return nullptr;
}

// A cloud that is set up but nobody is signed in to.
struct SetUpSignedOut : SignedOutCloudService {
    // Registers itself as the process-wide cloud for as long as the object lives. The destructor
    // sets the instance to null and does not bring back an earlier one.
    SetUpSignedOut() { CloudService::setInstance(this); }
    ~SetUpSignedOut() override { CloudService::setInstance(nullptr); }
    bool isConfigured() const override { return true; }
};

// A loaded and saved workspace with the given projects.
struct Workspace {
    // `projects` must not be empty, because its first entry becomes the active project.
    explicit Workspace(const QList<ProjectInfo>& projects)
    {
        appData = freshStart();
        state = std::make_unique<ZarnovaShellState>();
        bool loaded = false;
        state->loadWorkspace([&] { loaded = true; });
        // The ASSERT macros return from the function, which a constructor does not allow. With
        // EXPECT the test goes on after a failed load, so look at this failure first if later ones
        // seem odd.
        EXPECT_TRUE(settle([&] { return loaded; }));
        // The projects are set only once loading has reported its end, and are then saved, so that
        // the database holds rows which a deletion can remove.
        state->redraw([&] {
            state->projects = projects;
            state->activeProjectId = projects.first().id;
        });
        bool saved = false;
        state->saveWorkspace([&] { saved = true; });
        EXPECT_TRUE(settle([&] { return saved; }));
    }
    QString appData;
    std::unique_ptr<ZarnovaShellState> state;
};

} // namespace

TEST(ShellProjectDelete, CardMenuDeletesOneOfTwoProjectsAfterTheQuestion)
{
    ProjectInfo gone = project(QStringLiteral("p2"), QStringLiteral("P-2"), QStringLiteral("Halle"));
    Workspace ws({project(QStringLiteral("p1"), QStringLiteral("P-1"), QStringLiteral("Schule")), gone});
    ZarnovaShellState& state = *ws.state;
    // The cover lies in the shell's own image folder and has to vanish with its project. The
    // second image, outside that folder, is kept for the last part of the test.
    const QString cover = QDir(ZarnovaShellState::projectImagesDirectory()).filePath(QStringLiteral("p2_cover.png"));
    QDir().mkpath(ZarnovaShellState::projectImagesDirectory());
    writeFile(cover, "image");
    const QString elsewhere = QDir(ws.appData).filePath(QStringLiteral("mine.png"));
    writeFile(elsewhere, "image");
    state.projects[1].imagePath = cover;
    // Adds rows for "p2" in two more tables, so the deletion has to reach further than the
    // `projects` table.
    UnifiedCoreRepository(ZarnDatabase::instance())
        .saveProjectProfile(gone.id, UnifiedCore::ProjectStandardProfile(
                                         QStringLiteral("DE"), QStringLiteral("BKP"), QStringLiteral("NPK"),
                                         QStringLiteral("CRBX_IFA18"), QStringLiteral("EUR")));
    ZarnDatabase::instance().database().execute(
        QStringLiteral("INSERT INTO planviewer_states (project_id, state_json, updated_at) VALUES (?, '{}', '2026')"),
        {gone.id});
    // Without these counts the zeros expected after the deletion would prove little, as they would
    // also hold if the rows had never been there.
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
    QCoreApplication::processEvents();
    // Background work has to come to rest before the checks; a deletion started in spite of the
    // cancel would otherwise show up too late to be noticed.
    ZarnAsync::waitForIdle();
    EXPECT_EQ(state.projects.size(), 2);
    EXPECT_TRUE(backups(QStringLiteral("vor_projekt_loeschen")).isEmpty());

    // Created after the cancelled round, so the first message it records belongs to the confirmed
    // deletion.
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    ShellProjects::handleProjectMenu(state, gone.id, QStringLiteral("delete"));
    QPushButton* confirm = openWidget<QPushButton>(QStringLiteral("project.delete.confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Projekt löschen"));
    confirm->click();
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));

    const QStringList made = backups(QStringLiteral("vor_projekt_loeschen"));
    ASSERT_EQ(made.size(), 1);
    // The text has the form "Projekt gelöscht (N Einträge). Sicherung: file". The number of
    // entries is left open, while the file must be the one backup found on disk.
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
    EXPECT_FALSE(state.purgeRunning);
    // The quotes are part of the search, so only the complete id matches and not a longer text
    // such as "p2_cover.png".
    EXPECT_FALSE(QString::fromUtf8(readFile(ZarnovaShellState::workspaceFile())).contains(QStringLiteral("\"p2\"")));

    // A cover outside the shell's own folder is the user's file: it stays and the log says so.
    state.projects[0].imagePath = elsewhere;
    // The message of the first deletion is still recorded; without clearing it, the wait below
    // would end at once.
    snacks.clear();
    ShellProjectDelete::purgeProjects(state, {state.projects[0]}, {});
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(logText().contains(QStringLiteral("Projektbild nicht gelöscht: ") + elsewhere));
}

TEST(ShellProjectDelete, DeletingTheOnlyProjectLeavesAFreshStarterThatIsActive)
{
    Workspace ws({project(QStringLiteral("p1"), QStringLiteral("P-7"), QStringLiteral("Schule"))});
    ZarnovaShellState& state = *ws.state;
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    bool done = false;
    ShellProjectDelete::purgeProjects(state, state.projects, {}, [&] { done = true; });
    // A second request while the first runs is ignored.
    bool secondDone = false;
    ShellProjectDelete::purgeProjects(state, state.projects, {}, [&] { secondDone = true; });
    // Checked before any waiting: the ignored request calls its callback right away, so a caller
    // that waits for it is not left hanging.
    EXPECT_TRUE(secondDone);
    ASSERT_TRUE(settle([&] { return done; }));

    // Two requests but one message and one backup, which shows that the second request deleted
    // nothing on its own.
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_EQ(backups(QStringLiteral("vor_projekt_loeschen")).size(), 1);
    ASSERT_EQ(state.projects.size(), 1);
    const ProjectInfo& starter = state.projects.first();
    // The starter gets a new id instead of taking over "p1", so it cannot be mistaken for the
    // deleted project.
    EXPECT_NE(starter.id, QStringLiteral("p1"));
    EXPECT_TRUE(starter.id.startsWith(QStringLiteral("project-")));
    EXPECT_EQ(starter.number, QStringLiteral("P-0001"));
    EXPECT_EQ(starter.name, QStringLiteral("Erstes Projekt"));
    EXPECT_EQ(starter.countryProfile, QStringLiteral("LI"));
    EXPECT_EQ(starter.classificationSystem, QStringLiteral("BKP"));
    EXPECT_EQ(starter.librarySystem, QStringLiteral("NPK"));
    EXPECT_EQ(starter.exchangeFormat, QStringLiteral("CRBX_IFA18"));
    EXPECT_EQ(starter.currency, QStringLiteral("CHF"));
    EXPECT_EQ(starter.colorValue, qint64(4279662546));
    EXPECT_EQ(state.activeProjectId, starter.id);
}

TEST(ShellProjectDelete, DeleteAllNeedsTheTypedWordAndPurgesEverything)
{
    // Case and surrounding blanks do not matter, everything else does: " löschen " passes, but
    // "LOESCHEN" without the umlaut and "LÖSCHEN!" with an extra character do not. The table is
    // used twice, for the function alone and for the button in the dialog.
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
        // Lives only in this block. At the closing brace no cloud is registered any more, and the
        // same call that is refused here opens the question below.
        SetUpSignedOut cloud;
        QSignalSpy refused(&state, &ZarnovaShellState::snackMessage);
        ShellProjectDelete::deleteAllProjects(state);
        // The refusal comes during the call itself, so it can be counted without waiting.
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.first().first().toString(),
                  QStringLiteral("Bitte zuerst in der Cloud anmelden (Administration › Konto & Team). Sonst kommen "
                                 "geteilte Projekte beim nächsten Abgleich zurück."));
        EXPECT_EQ(openWidget<QLineEdit>(QStringLiteral("project.deleteAll.text")), nullptr);
        EXPECT_EQ(state.projects.size(), 2);
    }
    ShellProjectDelete::deleteAllProjects(state);
    QLineEdit* field = openWidget<QLineEdit>(QStringLiteral("project.deleteAll.text"));
    QPushButton* confirm = openWidget<QPushButton>(QStringLiteral("project.deleteAll.confirm"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(confirm, nullptr);
    // Runs through the same field without reopening the dialog, so the button has to follow each
    // change of the text, in both directions.
    for (const auto& c : cases) {
        field->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(confirm->isEnabled(), c.enabled) << c.typed;
    }
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    // Confirms with the lower-case, padded spelling to show that an accepted variant also carries
    // the deletion through, not just the exact word.
    field->setText(QStringLiteral(" löschen "));
    confirm->click();
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));

    EXPECT_TRUE(snacks.first().first().toString().startsWith(QStringLiteral("2 Projekte gelöscht (")));
    // One backup covers the whole run; it is not made once for each of the two projects.
    EXPECT_EQ(backups(QStringLiteral("vor_alle_projekte_loeschen")).size(), 1);
    // The rule for the only project holds here too: after the last one is gone, a single starter
    // with the number "P-0001" takes its place.
    ASSERT_EQ(state.projects.size(), 1);
    EXPECT_EQ(state.projects.first().number, QStringLiteral("P-0001"));
    EXPECT_EQ(rows(QStringLiteral("projects"), QStringLiteral("id"), QStringLiteral("p1")), 0);
}
