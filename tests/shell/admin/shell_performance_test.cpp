/*
 * Operates the performance and reference page through its buttons and checks messages, log lines,
 * running flags and the files left behind. A helper struct holds the loaded state and the page. A
 * run keeps a flag in the shared performance state raised while it works, and the tests take its
 * fall as the end. The tests cover runs refused before they start, one that breaks halfway, and a
 * full reference suite followed by two mesh runs that share a cache.
 */
#include "modules.h"
#include "shell/admin/admin_area.h"
#include "shell/admin/shell_performance.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/zarn_database.h"
#include "core/workspace/zarn_workspace.h"
#include "support/floor_plan_fixture.h"
#include "support/reference_fixture.h"
#include "support/saved_env.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using ShellTest::settle;

// Loads the workspace in its constructor, so the fresh start has to come before it. The page is
// declared after the state and is therefore destroyed first.
struct PerformancePage {
    PerformancePage() : state(std::make_unique<ZarnovaShellState>(ShellModules::standard()))
    {
        bool loaded = false;
        state->loadWorkspace([&] { loaded = true; });
        // EXPECT, because ASSERT cannot be used in a constructor.
        EXPECT_TRUE(settle([&] { return loaded; }));
        state->setShown(true);
        // The page comes back as a plain pointer, and the unique_ptr takes over its deletion.
        page.reset(ShellPerformance::buildPerformanceTestPage(*state));
        page->resize(1000, 900);
        page->show();
    }

    QPushButton* button(const QString& name) { return page->findChild<QPushButton*>(name); }
    ShellPerformanceState& perf() { return ShellPerformance::state(*state); }
    // Types key by key instead of calling setText, so the field also sends textEdited, as it does
    // for a user.
    void type(const QString& field, const QString& text)
    {
        auto* edit = page->findChild<QLineEdit*>(field);
        ASSERT_TRUE(edit) << field.toStdString();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QStringList logLines()
    {
        // Reads the lines from a property of the label, so nothing has to be parsed out of the
        // displayed text.
        return page->findChild<QLabel*>(QStringLiteral("perf.log.lines"))->property("lines").toStringList();
    }
    // Clicks and waits until the flag has come and gone.
    bool clickAndWait(const QString& name, bool ShellPerformanceState::*flag)
    {
        // The click has to raise the flag before it returns. If it rose later, the wait would see
        // it still down and end at once.
        button(name)->click();
        return settle([&] { return !(perf().*flag); });
    }

    std::unique_ptr<ZarnovaShellState> state;
    std::unique_ptr<QWidget> page;
};

// Takes the first argument of each recorded signal, in the order they were sent.
QStringList snacks(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& call : spy)
        out << call.value(0).toString();
    return out;
}

int backups()
{
    return int(QDir(ZarnDatabase::instance().backupDirectory())
                   .entryList({QStringLiteral("*_before_performance_test*")}, QDir::Files)
                   .size());
}

// Clicks the actions without what they need. Each must answer with a message, start no run and
// make no backup.
TEST(ShellPerformance, WithoutTheirProjectsOrFolderTheActionsOnlySaySo)
{
    ShellTest::freshStart();
    PerformancePage p;
    QSignalSpy spy(p.state.get(), &ZarnovaShellState::snackMessage);
    p.button(QStringLiteral("reference.bim"))->click();
    p.button(QStringLiteral("reference.bimDemo"))->click();
    p.button(QStringLiteral("perf.run"))->click();
    p.type(QStringLiteral("perf.folder"), QDir::tempPath() + QStringLiteral("/gibt-es-nicht-235"));
    p.button(QStringLiteral("perf.run"))->click();
    // Four clicks give four messages in click order. An empty folder field and a folder that does
    // not exist get the same text.
    EXPECT_EQ(snacks(spy), (QStringList{QStringLiteral("Bitte zuerst das Testprojekt anlegen."),
                                        QStringLiteral("Bitte zuerst das Musterprojekt anlegen."),
                                        QStringLiteral("Bitte einen vorhandenen Planordner wählen."),
                                        QStringLiteral("Bitte einen vorhandenen Planordner wählen.")}));
    EXPECT_FALSE(p.perf().perfRunning);
    EXPECT_FALSE(p.perf().referenceRunning);
    EXPECT_EQ(backups(), 0);
    // isVisibleTo looks at the log's own visibility within the page, whatever the state of the
    // window around it.
    EXPECT_FALSE(p.page->findChild<QWidget*>(QStringLiteral("perf.log"))->isVisibleTo(p.page.get()));

    // The defects field's text goes into the explanation as typed; the run would take 2000.
    p.type(QStringLiteral("perf.defects"), QStringLiteral("abc"));
    EXPECT_TRUE(
        p.page->findChild<QLabel*>(QStringLiteral("perf.text"))->text().contains(QStringLiteral(" und abc Mängel")));
    // The state keeps the text unparsed, so input that is not a number survives here.
    EXPECT_EQ(p.perf().perfDefects, QStringLiteral("abc"));
}

// Breaks a run after its backup step and checks that the page recovers: the flag falls, the log
// names the abort, and the buttons can be used again.
TEST(ShellPerformance, AFailedRunEndsWithAbgebrochenAndTheButtonsComeBack)
{
    ShellTest::freshStart();
    PerformancePage p;
    QTemporaryDir plans;
    ZarnFloorPlanFixture::write(plans.path(), QStringLiteral("grundriss_eg.pdf"));
    // The pins cannot be stored without their table.
    ZarnDatabase::instance().database().execute(QStringLiteral("DROP TABLE planviewer_states"));
    p.type(QStringLiteral("perf.folder"), plans.path());
    ASSERT_TRUE(p.clickAndWait(QStringLiteral("perf.run"), &ShellPerformanceState::perfRunning));
    const QStringList lines = p.logLines();
    ASSERT_GE(lines.size(), 2);
    // The backup comes first in the log, so it was done before the run reached the dropped table.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Datenbank sichern ")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Abgebrochen: "))) << lines.last().toStdString();
    // A total belongs only to a run that reached its end.
    EXPECT_FALSE(lines.filter(QStringLiteral("Gesamt")).size());
    EXPECT_TRUE(p.button(QStringLiteral("perf.run"))->isEnabled());
    EXPECT_TRUE(p.button(QStringLiteral("perf.choose"))->isEnabled());
    // The backup stays in place after the abort.
    EXPECT_EQ(backups(), 1);
}

// Runs the suite on generated reference files, then the mesh test twice. The second mesh run must
// take every mesh from the cache that the first one filled.
TEST(ShellPerformance, TheSuiteShowsARowPerCaseAndTheSecondMeshTestComesFromTheCache)
{
    ShellTest::freshStart();
    ZarnSavedEnv env({"ZARNOVA_REFERENCE_DIR"});
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("referenz"));
    ReferenceFixture::writeAll(root);
    // The folder is passed through the environment, and it is set before the page is built and the
    // suite started.
    qputenv("ZARNOVA_REFERENCE_DIR", root.toUtf8());
    PerformancePage p;

    ASSERT_TRUE(p.clickAndWait(QStringLiteral("reference.run"), &ShellPerformanceState::referenceRunning));
    ASSERT_EQ(p.perf().referenceResults.size(), 14);
    int rows = 0;
    for (int i = 0; i < 14; ++i)
        if (QWidget* row = p.page->findChild<QWidget*>(QStringLiteral("reference.result.%1").arg(i)))
            rows += row->property("ok").toBool() ? 1 : 0;
    EXPECT_EQ(rows, 14);
    const QString logs = ZarnDatabase::instance().dataDirectory() + QStringLiteral("/logs/");
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("reference_expected.json")));
    EXPECT_TRUE(QFile::exists(logs + QStringLiteral("reference_results.json")));
    EXPECT_TRUE(p.button(QStringLiteral("reference.run"))->isEnabled());

    ASSERT_TRUE(p.clickAndWait(QStringLiteral("reference.mesh"), &ShellPerformanceState::referenceRunning));
    const QStringList first = p.logLines();
    ASSERT_EQ(first.size(), 15);
    EXPECT_FALSE(first[0].contains(QStringLiteral("aus Cache"))) << first[0].toStdString();
    EXPECT_TRUE(first[6].contains(QStringLiteral(": aus Cache – "))) << first[6].toStdString();
    ASSERT_TRUE(p.clickAndWait(QStringLiteral("reference.mesh"), &ShellPerformanceState::referenceRunning));
    const QStringList second = p.logLines();
    ASSERT_EQ(second.size(), 15);
    for (const QString& line : second)
        EXPECT_TRUE(line.contains(QStringLiteral(": aus Cache – "))) << line.toStdString();
}

} // namespace
