/*
 * Covers how the two standard books get into the library tables and what the page state does with
 * libraries afterwards. The first tests run the installer alone against an asset folder written by
 * the fixture. The later ones go through the page state, where a scripted host answers the dialogs
 * and a shared log records what was asked or shown. That work runs on workers, so a test polls
 * with settle for a result it expects and drains the workers before it claims that nothing
 * happened. Removing a library keeps its row as inactive, and that row also stops the book from
 * being installed again.
 */
#include "costs/ava_standard_libraries.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "support/ava_book_fixture.h"
#include "support/database_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using ShellTest::settle;

namespace {

class AvaLibrariesTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        assets = ZarnTestEnv::freshDir(QStringLiteral("assets"));
        AvaBookFixture::writeAssets(assets);
        state.setHost(&host);
        state.setAssets(AvaStandardLibraries::folder(assets));
    }
    // Builds a new installer on each call, so a second run has to learn from the database, not
    // from a kept object, that the books are there.
    AvaStandardLibraries installer() { return AvaStandardLibraries(AvaStandardLibraries::folder(assets)); }
    // Lists the active libraries. A removed one keeps its row but is missing here, so tests that
    // must see every row count with SQL instead.
    static ZarnRows libraries() { return CostControllingRepository(service()).avaLibraries(); }
    static void drain() { drainWorkers(); }
    // A file below the test's folder.
    static QString file(const QString& name, const QByteArray& bytes)
    {
        // The stream closes when `out` goes out of scope, so the bytes are on disk before the
        // caller uses the path.
        const QString path = ZarnTestEnv::freshDir(QStringLiteral("files")) + QLatin1Char('/') + name;
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }

    QString assets;
    // The order of these members matters: host is built from log, and state, which is given a
    // pointer to host, comes last and is therefore destroyed before it.
    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    ScriptedAvaHost host{log};
    AvaPageState state{{QStringLiteral("p1"), {}, {}}};
};

} // namespace

TEST_F(AvaLibrariesTest, TheTwoBooksInstallOnceWithTheirCodesAndEditions)
{
    EXPECT_EQ(installer().ensureInstalled(), 2);
    const ZarnRows rows = libraries();
    ASSERT_EQ(rows.size(), 2);
    // By title: 2015 before 2021.
    EXPECT_EQ(rows[0].text("code"), "LB-HB-023-HOCHBAU-2015-LTERE-FASSUNG");
    EXPECT_EQ(rows[0].text("version_label"), "023 / 2015");
    EXPECT_EQ(rows[0].text("source_file_name"), "LB-HB-023-2015.onlb");
    EXPECT_EQ(rows[1].text("code"), "LB-HB-023-HOCHBAU-2021");
    EXPECT_EQ(rows[1].text("version_label"), "023 / 2021");
    for (const ZarnRow& row : rows) {
        EXPECT_EQ(row.text("description"), "Standardisierte Leistungsbeschreibung Hochbau, mitgeliefert");
        EXPECT_EQ(row.text("standard_profile"), "AT_OENORM");
        // 12 positions, 2 LG and 4 ULG make 18 nodes per book, the number the removal test below
        // finds in the node table.
        EXPECT_EQ(row.int64("position_count"), 12);
        EXPECT_EQ(row.int64("lg_count"), 2);
        EXPECT_EQ(row.int64("ulg_count"), 4);
    }
    EXPECT_EQ(installer().ensureInstalled(), 0);
    EXPECT_EQ(libraries().size(), 2);
}

TEST_F(AvaLibrariesTest, AnyRowWithTheBookFileCountsAsInstalled)
{
    CostControllingRepository costs(service());
    const ZarnRow own = costs.createAvaLibrary("Import", "OENORM_A2063", "LB-HB-023-2021.onlb", "AT_OENORM", "Alt");
    // Deleting only deactivates the row. It still carries the file name of the 2021 book, so the
    // next run adds just the 2015 one and a library the user removed does not come back.
    costs.deleteAvaLibrary(own.text("id"));
    EXPECT_EQ(installer().ensureInstalled(), 1);
    const ZarnRows rows = libraries();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text("source_file_name"), "LB-HB-023-2015.onlb");
}

TEST_F(AvaLibrariesTest, OnlyAFileEntryEndingInOnlbIsTheBook)
{
    const QByteArray book = AvaBookFixture::book(QStringLiteral("B"));
    // The ending must close the entry name: ".ONLB.bak" is refused though it contains the letters,
    // while "LB.ONLB" shows that upper case is accepted.
    EXPECT_FALSE(AvaStandardLibraries::readBook(AvaBookFixture::archive("book.ONLB.bak", book), "x.onlb"));
    const auto taken = AvaStandardLibraries::readBook(AvaBookFixture::archive("LB.ONLB", book), "x.onlb");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->formatCode, "OENORM_A2063");

    // A book whose archive holds no book is tried again at the next start.
    QFile::remove(assets + "/assets/data/ava/LB-HB-023-2021.zip");
    QFile bad(assets + "/assets/data/ava/LB-HB-023-2021.zip");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(AvaBookFixture::archive("book.ONLB.bak", book));
    bad.close();
    // Only the 2015 book can be read here. The damaged archive neither stops the run nor leaves a
    // row, so once the good file is back the next run installs the one still open.
    EXPECT_EQ(installer().ensureInstalled(), 1);
    AvaBookFixture::writeAssets(assets);
    EXPECT_EQ(installer().ensureInstalled(), 1);
    EXPECT_EQ(libraries().size(), 2);
}

TEST_F(AvaLibrariesTest, AFailureAfterTheLibraryRowLeavesNoRowAndTheNextStartInstalls)
{
    // The library row is written before its nodes, so refusing the first node fails the
    // installation halfway. The count of 0 below includes inactive rows and shows that the library
    // row was rolled back too.
    db().execute("CREATE TRIGGER refuse BEFORE INSERT ON ava_library_nodes BEGIN SELECT RAISE(ABORT, 'voll'); END");
    EXPECT_ANY_THROW(installer().ensureInstalled());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_libraries").toInt(), 0);
    db().execute("DROP TRIGGER refuse");
    EXPECT_EQ(installer().ensureInstalled(), 2);
}

TEST_F(AvaLibrariesTest, TwoRunsAtOnceInstallOnceAndTheSecondGetsZero)
{
    // These two counters force the overlap: the first load waits until the second thread runs, and
    // the second thread is not created before the first load has begun.
    std::atomic<bool> secondStarted = false;
    std::atomic<int> loads = 0;
    const AvaStandardLibraries::AssetLoader files = AvaStandardLibraries::folder(assets);
    AvaStandardLibraries::AssetLoader slow = [&](const QString& path) {
        // The increment lets exactly one call see 0, so only the very first load waits. Later
        // loads skip the loop and merely sleep.
        if (loads++ == 0)
            while (!secondStarted)
                std::this_thread::yield();
        // The second caller is inside ensureInstalled by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return files(path);
    };
    int first = -1;
    int second = -1;
    std::thread a([&] { first = AvaStandardLibraries(slow).ensureInstalled(); });
    while (loads == 0)
        std::this_thread::yield();
    std::thread b([&] {
        secondStarted = true;
        second = AvaStandardLibraries(slow).ensureInstalled();
    });
    // Both joins must come before the checks: the threads write first and second without a lock
    // and use the locals of this test by reference.
    a.join();
    b.join();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(libraries().size(), 2);
}

TEST_F(AvaLibrariesTest, ThePageStartInstallsAndReloadsOnlyWhenItInstalled)
{
    state.start();
    // A count of 1 means the start found something to install and asked the page to reload.
    ASSERT_TRUE(settle([&] { return state.reloadCounter() == 1; }));
    AvaPageState again({QStringLiteral("p1"), {}, {}});
    again.setAssets(AvaStandardLibraries::folder(assets));
    again.start();
    // The counter is 0 from the beginning, so it says something only after the workers have
    // finished.
    drain();
    EXPECT_EQ(again.reloadCounter(), 0);
    // No assets at all: nothing installed, nothing said.
    AvaPageState bare({QStringLiteral("p1"), {}, {}});
    bare.setHost(&host);
    // With the rows gone both books would be due again, so the missing assets alone explain why
    // nothing is installed.
    db().execute("DELETE FROM ava_libraries");
    bare.setAssets([](const QString&) { return std::nullopt; });
    bare.start();
    drain();
    EXPECT_EQ(bare.reloadCounter(), 0);
    EXPECT_TRUE(log->snacks.isEmpty());
}

TEST_F(AvaLibrariesTest, AnImportedFileIsConfirmedStoredAndOpened)
{
    QFile x83(ZarnTestEnv::fixture("ava/import_roundtrip.X83"));
    ASSERT_TRUE(x83.open(QIODevice::ReadOnly));
    const QString path = file("Ausbau.X83", x83.readAll());
    host.file = path;
    host.confirm = true;
    state.importLibraryFile();
    // The library opens at the end of the import, so waiting for it covers dialog, reading,
    // question and storing in one step.
    ASSERT_TRUE(settle([&] { return state.openLibrary().has_value(); }));
    ASSERT_EQ(log->fileDialogs.size(), 1);
    EXPECT_TRUE(log->fileDialogs[0].startsWith("Leistungsbibliothek einlesen: onlb onlv xml crbx x80 x81"));
    ASSERT_EQ(log->questions.size(), 1);
    const AvaQuestion& question = log->questions[0];
    EXPECT_EQ(question.title, "Als Leistungsbibliothek speichern");
    EXPECT_TRUE(question.text.contains(" Positionen werden dauerhaft als Vorlage gespeichert.\nSystem: "
                                       "Deutschland · DIN / VOB"))
        << question.text.toStdString();
    EXPECT_EQ(question.confirmLabel, "Bibliothek speichern");
    EXPECT_EQ(state.stage(), 1);
    EXPECT_EQ(state.openLibrary()->text("description"), "Import GAEB DA XML");
    EXPECT_EQ(state.openLibrary()->text("source_file_name"), "Ausbau.X83");
    // This fixture never calls start on the state in SetUp, so the single reload comes from the
    // import.
    EXPECT_EQ(state.reloadCounter(), 1);
    EXPECT_GT(scalar("SELECT COUNT(*) FROM ava_library_nodes WHERE library_id = ?", {state.openLibrary()->text("id")})
                  .toInt(),
              0);

    // The same file again gives a second library; a cancelled confirmation stores nothing.
    state.importLibraryFile();
    // The first library is still open, so openLibrary would be true at once; the number of rows
    // tells when the second import is done.
    ASSERT_TRUE(settle([&] { return libraries().size() == 2; }));
    host.confirm = false;
    state.importLibraryFile();
    drain();
    EXPECT_EQ(libraries().size(), 2);
}

TEST_F(AvaLibrariesTest, AnUnreadableFileSaysSoAndStoresNothing)
{
    host.file = file("kaputt.onlb", "<onlv><nichts/>");
    // Saying yes in advance shows that the file fails before the question is reached, since no
    // question is logged.
    host.confirm = true;
    state.importLibraryFile();
    ASSERT_TRUE(settle([&] { return !log->snacks.isEmpty(); }));
    EXPECT_TRUE(log->snacks[0].startsWith("Bibliothek konnte nicht gelesen werden: ")) << log->snacks[0].toStdString();
    EXPECT_TRUE(log->questions.isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_libraries").toInt(), 0);
    // An empty file stands for a cancelled dialog. The import must end silently, so the count of
    // messages stays at the one from the broken file.
    host.file.reset();
    state.importLibraryFile();
    drain();
    EXPECT_EQ(log->snacks.size(), 1) << "a cancelled file dialog ends the import";
}

TEST_F(AvaLibrariesTest, RemovalAsksThenDeactivatesAndReturnsToTheList)
{
    ASSERT_EQ(installer().ensureInstalled(), 2);
    // Sorted by title, the first row is the 2015 book, whose title appears in the question below.
    const ZarnRow library = libraries()[0];
    state.openLibraryDetail(library);
    host.confirm = false;
    state.deleteLibrary(library);
    drain();
    EXPECT_EQ(libraries().size(), 2);
    ASSERT_EQ(log->questions.size(), 1);
    EXPECT_EQ(log->questions[0].title, "Bibliothek entfernen?");
    EXPECT_EQ(log->questions[0].text, "„LB-HB 023 Hochbau (2015, ältere Fassung)“ wird aus der aktiven "
                                      "Bibliotheksliste entfernt. Bereits in Projekt-LVs übernommene Positionen "
                                      "bleiben erhalten.");
    EXPECT_EQ(log->questions[0].confirmLabel, "Entfernen");

    host.confirm = true;
    state.deleteLibrary(library);
    // The detail closes only after the removal went through; the stage stays at 1, so the user
    // lands on the library list.
    ASSERT_TRUE(settle([&] { return !state.openLibrary(); }));
    EXPECT_EQ(state.stage(), 1);
    EXPECT_EQ(libraries().size(), 1);
    // The row and its 18 nodes remain in the tables; only the flag takes the library out of the
    // list.
    EXPECT_EQ(scalar("SELECT is_active FROM ava_libraries WHERE id = ?", {library.text("id")}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_library_nodes WHERE library_id = ?", {library.text("id")}).toInt(), 18);
}

TEST_F(AvaLibrariesTest, OnlyPositionsAreSelected)
{
    ZarnRow title;
    title.insert("id", "n1");
    title.insert("node_type", "title");
    ZarnRow position;
    position.insert("id", "n2");
    position.insert("node_type", "position");
    // Nothing is selected at this point, so the title row must simply be ignored. The position
    // after it proves that selecting works.
    state.selectLibraryNode(title);
    EXPECT_FALSE(state.selectedLibraryNode());
    state.selectLibraryNode(position);
    ASSERT_TRUE(state.selectedLibraryNode());
    state.openLibraryDetail(position);
    EXPECT_FALSE(state.selectedLibraryNode()) << "another library clears the selection";
}
