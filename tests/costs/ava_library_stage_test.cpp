/*
 * Drives the library stage through a real page, from the navigation button to the list, the detail
 * of a book and its removal. The page loads on workers and may replace its stage widget when the
 * state changes, so the tests look the stage up again after each such step and wait with settle
 * until the expected one is shown. Checks on the state confirm that a click reached it and did not
 * only change the display.
 */
#include "costs/ava_library_stage.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/util/zarn_task.h"
#include "costs/ava_page.h"
#include "costs/ava_standard_libraries.h"
#include "costs/ava_test_support.h"
#include "support/ava_book_fixture.h"
#include "support/database_fixture.h"
#include "support/test_env.h"
#include "support/widget_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

class AvaLibraryStageTest : public ZarnDatabaseFixture {
protected:
    // Opens the page on the library stage and waits for the workers. The state stays in the
    // fixture for checks, while the page owns its host; without books the asset folder is left
    // empty.
    std::unique_ptr<AvaPage> page(bool withBooks)
    {
        const QString assets = ZarnTestEnv::freshDir(QStringLiteral("assets"));
        if (withBooks)
            AvaBookFixture::writeAssets(assets);
        state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
        state->setAssets(AvaStandardLibraries::folder(assets));
        auto shown = std::make_unique<AvaPage>(state, std::make_unique<ScriptedAvaHost>(log));
        shown->resize(1280, 800);
        shown->show();
        shown->findChild<QAbstractButton*>("ava.nav.1")->click();
        drain();
        return shown;
    }
    static void drain() { drainWorkers(); }
    // The stage shown (a replaced one may linger until it is deleted).
    static AvaLibraryStage* stage(AvaPage& shown)
    {
        for (AvaLibraryStage* s : shown.findChildren<AvaLibraryStage*>())
            if (s->isVisibleTo(&shown))
                return s;
        return nullptr;
    }
    // Needs a visible stage that has the badge, because neither lookup is checked. Polling callers
    // therefore test stage() first.
    static QString badge(AvaPage& shown) { return stage(shown)->findChild<QLabel*>("ava.library.count")->text(); }

    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
    std::shared_ptr<AvaPageState> state;
};

} // namespace

TEST_F(AvaLibraryStageTest, WithoutLibrariesTheListSaysSo)
{
    const auto shown = page(false);
    ASSERT_NE(stage(*shown), nullptr);
    EXPECT_EQ(badge(*shown), "0 Bibliotheken");
    const QStringList texts = shownLabelTexts(stage(*shown));
    EXPECT_TRUE(texts.contains("Leistungsbibliotheken"));
    EXPECT_TRUE(texts.contains("Noch keine Leistungsbibliothek"));
    EXPECT_TRUE(texts.contains("Lies z. B. LB-HB, LB-HT oder später weitere Länderbibliotheken ein."));
}

TEST_F(AvaLibraryStageTest, InstalledBooksListAndOpenWithTheirNodes)
{
    const auto shown = page(true);
    ASSERT_TRUE(settle([&] { return stage(*shown) && badge(*shown) == "2 Bibliotheken"; }));
    const ZarnRows rows = CostControllingRepository(service()).avaLibraries();
    // Buttons carry the id of their library in the object name. Row 1 is the 2021 book, as the
    // list is sorted by title.
    auto* entry = stage(*shown)->findChild<QAbstractButton*>("ava.library." + rows[1].text("id"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "LB-HB 023 Hochbau (2021)");
    entry->click();
    ASSERT_TRUE(settle([&] { return stage(*shown) && stage(*shown)->nodeList(); }));
    ASSERT_TRUE(settle([&] { return badge(*shown) == "12 Pos. · 2 LG · 4 ULG"; })) << badge(*shown).toStdString();
    AvaLibraryStage* detail = stage(*shown);
    EXPECT_EQ(detail->findChild<QLabel*>("ava.library.source")->text(), "LB-HB-023-2021.onlb · Österreich · ÖNORM");
    QListView* nodes = detail->nodeList();
    // 12 positions, 2 LG and 4 ULG from the badge give the 18 rows.
    ASSERT_EQ(nodes->model()->rowCount(), 18);

    // A title changes nothing; a position without unit shows the dash.
    nodes->clicked(nodes->model()->index(0, 0));
    EXPECT_FALSE(state->selectedLibraryNode());
    EXPECT_NE(detail->findChild<QLabel*>("ava.library.hint"), nullptr);
    nodes->clicked(nodes->model()->index(2, 0));
    ASSERT_TRUE(state->selectedLibraryNode());
    drain();
    const QStringList texts = shownLabelTexts(detail);
    EXPECT_TRUE(texts.contains("Einheit"));
    EXPECT_TRUE(texts.contains("–"));
    EXPECT_TRUE(texts.contains("LB-HB 023 Hochbau (2021)"));

    // Removal from the detail returns to the list.
    auto* host = dynamic_cast<ScriptedAvaHost*>(state->host());
    ASSERT_NE(host, nullptr);
    host->confirm = true;
    detail->findChild<QAbstractButton*>("ava.library.delete")->click();
    // Leaving the detail may replace the stage, so `detail` and `nodes` must not be used from here
    // on.
    ASSERT_TRUE(
        settle([&] { return stage(*shown) && !stage(*shown)->nodeList() && badge(*shown) == "1 Bibliotheken"; }));
    EXPECT_FALSE(state->openLibrary());
}
