/*
 * Takes the training project through create, open and reset with the bundled scenario, on a fixed
 * day. The main proof is a text dump of a project's rows: it is taken before and after the steps,
 * and another project's dump must stay equal throughout. Each step builds on the one before it, so
 * their order matters. The log dialog marks the end of a build and must be closed before the next
 * one is awaited.
 */
#include "modules.h"
#include "shell/admin/shell_training.h"
#include "shell/services/training_project.h"
#include "shell/shell_support.h"
#include "shell/training_test_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/training/training_project_seeder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace ShellTest;
using namespace TrainingTest;

namespace {

ZarnConnection& db()
{
    return ZarnDatabase::instance().database();
}

// The real scenario with its reference day as today.
struct ScenarioInstalled {
    ScenarioInstalled()
    {
        // The result is kept for the test to assert, since a constructor cannot use ASSERT.
        installed = TrainingProjectSeeder::installBundled(QCoreApplication::applicationDirPath());
        // With the day fixed, the shifted dates and the log texts come out the same whenever the
        // test runs.
        TrainingProjectSeeder::setFactory([] { return std::make_unique<TrainingProjectSeeder>(QDate(2027, 5, 10)); });
    }
    // The factory is static and would outlive this object; an empty one takes the fixed day away
    // again.
    ~ScenarioInstalled() { TrainingProjectSeeder::setFactory({}); }
    bool installed = false;
};

// Every row of every table that belongs to the project, as text.
QStringList rowsOf(const QString& projectId)
{
    QStringList rows;
    // Picks the tables by their project_id column, so a table added later is included without a
    // change here.
    for (const ZarnRow& table : db().rawQuery(
             QStringLiteral("SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS (SELECT 1 FROM "
                            "pragma_table_info(m.name) c WHERE c.name = 'project_id') ORDER BY m.name"))) {
        const QString name = table.value(QStringLiteral("name")).toString();
        // A table name cannot be bound as a parameter and is put in quoted; the project id is
        // bound. Sorting by the first column keeps two dumps comparable line by line.
        for (const ZarnRow& row : db().rawQuery(
                 QStringLiteral("SELECT * FROM \"%1\" WHERE project_id = ? ORDER BY 1").arg(name), {projectId})) {
            QStringList cells;
            // Each cell carries its column name. A null value and an empty text both appear as
            // nothing after the equals sign.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                cells << it.key() + u'=' + it.value().toString();
            rows << name + u':' + cells.join(u'|');
        }
    }
    return rows;
}

// The lines of the log dialog on screen, without their bullets.
QStringList shownLog()
{
    // Returns an empty list both without a visible log and for a log without lines, so callers can
    // wait until the list is no longer empty.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"demo.log" && widget->isVisible()) {
            QStringList lines;
            // Lines are numbered from 0, and the first missing number ends the list.
            for (int i = 0;; ++i) {
                auto* label = widget->findChild<QLabel*>(QStringLiteral("demo.log.line%1").arg(i));
                if (!label)
                    return lines;
                // Drops two characters, the bullet and the space after it.
                lines << label->text().mid(2);
            }
        }
    return {};
}

// Has to run before the next log is awaited, or the old window would satisfy that wait at once.
void closeLog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"demo.log")
            widget->close();
}

// Counts the backups whose file name contains the reason after an underscore.
int backupsOf(const QString& reason)
{
    return int(QDir(ZarnDatabase::instance().backupDirectory())
                   .entryList({QStringLiteral("*_") + reason + QStringLiteral("*")}, QDir::Files)
                   .size());
}

} // namespace

TEST(ShellTrainingScenario, TheRailBuildsTheWholeProjectAndAResetRebuildsOnlyIt)
{
    freshStart();
    ScenarioInstalled scenario;
    // Without the resource file there is no scenario to build, so the test stops here with a hint
    // at what is needed.
    ASSERT_TRUE(scenario.installed) << "schulung.rcc beside the test program";
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    bool loaded = false;
    state->loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));
    ASSERT_FALSE(state->projects.isEmpty());
    const QString other = state->projects.first().id;
    const QString id = TrainingProjectSeeder::projectId();
    // The list starts with one foreign entry, so that the check after the build can tell adding to
    // it from overwriting it.
    WorkspaceRepository(ZarnDatabase::instance())
        .writeAppSetting(QStringLiteral("cloud.not_auto_shared"), QStringLiteral(R"(["p-a"])"));

    // Another project's own records.
    ProjectIssueRepository(ZarnDatabase::instance()).create([&] {
        NewProjectIssue draft;
        draft.projectId = other;
        draft.title = QStringLiteral("Eigener Mangel");
        return draft;
    }());
    DailyReportRepository(ZarnDatabase::instance())
        .createOrGet(ZarnDateTime::local(2027, 5, 3), other, ordered_json{{"temperatureMin", 3.0}});
    ProjectProtocolRepository(ZarnDatabase::instance()).create(other, QStringLiteral("Baubesprechung"));
    // Taken after the three records were added, so the later comparisons cover them too.
    const QStringList before = rowsOf(other);
    ASSERT_GE(before.size(), 3);

    TrainingProject* rail = state->services().find<TrainingProject>();
    ASSERT_TRUE(rail);
    // The answer is set up before open, which asks the question.
    answerWith(QStringLiteral("training.create"));
    rail->open(*state);
    ASSERT_TRUE(ZarnSettle::until([] { return !shownLog().isEmpty(); }, 60000));
    const QStringList log = shownLog();
    EXPECT_EQ(log.last(), "Alle Termine sind so verschoben, dass heute (10.05.2027) mitten in der Ausführung liegt.");
    EXPECT_TRUE(log.contains("Protokolle: 1 Besprechung")) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains("Bautagebuch: 6 Tage mit Wetter, Personal und Ereignissen"));
    // The entry that was there stays, and the training project's id is added behind it.
    EXPECT_EQ(WorkspaceRepository(ZarnDatabase::instance()).readAppSetting(QStringLiteral("cloud.not_auto_shared")),
              QStringLiteral(R"(["p-a","zarnova-schulung"])"));
    EXPECT_EQ(backupsOf(QStringLiteral("before_training_project")), 1);
    EXPECT_EQ(state->activeProjectId, id);
    // Kept as the reference for the steps below: opening must leave these rows equal, and a reset
    // must bring back as many.
    const QStringList built = rowsOf(id);
    closeLog();
    EXPECT_EQ(rowsOf(other), before);

    // "Öffnen" only makes it the active project again.
    state->setActiveModule(13);
    state->setActiveProject(other);
    // Another project and another module are active by now, so the return to the training project
    // and to module 0 can be seen.
    answerWith(QStringLiteral("training.open"));
    rail->open(*state);
    ZarnAsync::waitForIdle();
    EXPECT_EQ(state->activeProjectId, id);
    EXPECT_EQ(state->moduleIndex, 0);
    // Still one backup: opening changes no data and makes none.
    EXPECT_EQ(backupsOf(QStringLiteral("before_training_project")), 1);
    EXPECT_EQ(rowsOf(id), built);

    // "Zurücksetzen": the training project's rows go and come again, the other project's stay.
    ProjectIssueRepository(ZarnDatabase::instance()).create([&] {
        NewProjectIssue draft;
        // A user's own record inside the training project, which the reset has to remove.
        draft.projectId = id;
        draft.title = QStringLiteral("Übung");
        return draft;
    }());
    answerWith(QStringLiteral("training.reset"));
    rail->open(*state);
    ASSERT_TRUE(ZarnSettle::until([] { return !shownLog().isEmpty(); }, 60000));
    // The rebuild must report the same lines, in the same order, as the first build.
    EXPECT_EQ(shownLog(), log);
    closeLog();
    EXPECT_EQ(rowsOf(other), before);
    // The reset made a backup of its own, in addition to the one from the first build.
    EXPECT_EQ(backupsOf(QStringLiteral("before_training_project")), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM project_issues WHERE project_id = ? AND title = ?"),
                          {id, QStringLiteral("Übung")})
                  .toInt(),
              0);
    // Compares only the number of rows; their values need not equal those of the first build.
    EXPECT_EQ(rowsOf(id).size(), built.size());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM schedule_tasks WHERE project_id = ?"), {id}).toInt(),
              19);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM planviewer_states WHERE project_id = ?"), {id}).toInt(),
              1);
    // Lets background work finish while the state and the scenario still exist; both are destroyed
    // at the end of the test.
    ZarnAsync::waitForIdle();
}
