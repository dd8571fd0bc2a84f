/*
 * Drives the AVA page through its real widgets, found by object name, and checks the navigation,
 * the tender picker and the page state behind them. A test seeds the database first, builds the
 * page with page(), and then clicks. Reads run on workers, so the tests drain them before looking
 * at anything a click made the page load, while marks and state values can be checked straight
 * away. The last test leaves the fixture and runs the page inside the shell window, to see which
 * state object outlives a project switch.
 */
#include "costs/ava_page.h"

#include "core/ava/ava_page_rules.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_test_support.h"
#include "shell/shell_main_window.h"
#include "support/ava_fixture.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/widget_texts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

class AvaPageTest : public ZarnDatabaseFixture {
protected:
    // Without a state the page gets a new one for project p1. A test that passes its own can set
    // choices before the page exists and watch them afterwards. Seed before calling this: the
    // first reads are already finished when it returns.
    std::unique_ptr<AvaPage> page(std::shared_ptr<AvaPageState> state = {})
    {
        if (!state)
            state = std::make_shared<AvaPageState>(
                AvaProject{QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Projekt")});
        auto shown = std::make_unique<AvaPage>(std::move(state), std::make_unique<ScriptedAvaHost>(log));
        shown->resize(1280, 800);
        shown->show();
        // The LV stage and the navigation both read the tenders: let both answers arrive.
        drainWorkers();
        return shown;
    }
    // The navigation's LV entries from top to bottom.
    static QStringList lvEntries(AvaPage& shown)
    {
        // isHidden() looks at the entry itself, not at its ancestors. findChildren() follows the
        // object tree, which need not match the screen, hence the sort by y(); that value is
        // relative to the parent, so it orders the entries only while they share one.
        QList<QAbstractButton*> rows;
        for (QAbstractButton* button : shown.findChildren<QAbstractButton*>())
            if (button->objectName().startsWith("ava.nav.lv.") && !button->isHidden())
                rows << button;
        std::sort(rows.begin(), rows.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->y() < b->y(); });
        QStringList texts;
        for (QAbstractButton* row : rows)
            texts << row->text();
        return texts;
    }
    // The shown tender picker (a replaced body may linger until it is deleted).
    static QComboBox* picker(AvaPage& shown)
    {
        // Null means that the shown stage has no picker, which the test of the empty project
        // relies on.
        for (QComboBox* box : shown.findChildren<QComboBox*>("ava.stageTender"))
            if (box->isVisibleTo(&shown))
                return box;
        return nullptr;
    }
    static QAbstractButton* entry(AvaPage& shown, int index)
    {
        // Stage entries end in a bare index, LV entries in "lv." and a tender id, so the two kinds
        // never share a name.
        return shown.findChild<QAbstractButton*>("ava.nav." + QString::number(index));
    }
    // Lets the page take what the worker read.
    static void drain() { drainWorkers(); }

    std::shared_ptr<AvaHostLog> log = std::make_shared<AvaHostLog>();
};

} // namespace

TEST_F(AvaPageTest, AnEmptyProjectShowsTheElevenStagesUnderThreeHeadingsAndNoLv)
{
    CostFixture(service(), QStringLiteral("p1")).project();
    const auto shown = page();
    EXPECT_EQ(shown->findChild<QLabel*>("ava.heading")->text(), "AVA");
    EXPECT_EQ(shown->findChild<QScrollArea*>("ava.navigation")->width(), AvaPageParts::navigationWidth);
    QStringList headings;
    for (int g = 0; g < 3; ++g)
        headings << shown->findChild<QWidget*>("ava.group." + QString::number(g))
                        ->findChild<QLabel*>("ava.group.label")
                        ->text();
    EXPECT_EQ(headings, QStringList({"AUSSCHREIBUNG", "VERGABE", "ABRECHNUNG"}));
    // Starting at -1 lets a first row at y 0 pass. mapTo() turns each position into page
    // coordinates, so rows with different parents can still be compared.
    int lastY = -1;
    for (int i = 0; i < AvaPageRules::stageCount; ++i) {
        QAbstractButton* row = entry(*shown, i);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->text(), AvaPageRules::stageTitles()[i]);
        const int y = row->mapTo(shown.get(), QPoint()).y();
        EXPECT_GT(y, lastY) << "in index order: " << i;
        lastY = y;
        EXPECT_EQ(row->isChecked(), i == 0);
    }
    EXPECT_TRUE(lvEntries(*shown).isEmpty());

    // These stages work on a tender. With none in the project each must show its own title and the
    // hint, and offer no picker.
    for (int stage = 2; stage <= 6; ++stage) {
        entry(*shown, stage)->click();
        drain();
        const QStringList texts = shownLabelTexts(shown.get());
        EXPECT_TRUE(texts.contains(AvaPageRules::stageTitles()[stage])) << stage;
        EXPECT_TRUE(texts.contains("Lege zuerst ein Leistungsverzeichnis an.")) << stage;
        EXPECT_EQ(picker(*shown), nullptr);
    }
}

TEST_F(AvaPageTest, SeededTendersListNewestFirstAndAStalePickerChoiceGivesTheNewest)
{
    const AvaFixture::Seed seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    auto state = std::make_shared<AvaPageState>(AvaProject{QStringLiteral("p1"), {}, {}});
    // Set before the page exists, so stage 3 meets an id that matches neither seeded tender and
    // has to fall back to LV02, the newest.
    state->chooseStageTender(QStringLiteral("deleted-tender"));
    const auto shown = page(state);
    EXPECT_EQ(lvEntries(*shown), QStringList({"LV02 Ausbau", "LV01 Rohbau"}));

    entry(*shown, 3)->click();
    drain();
    QComboBox* chooser = picker(*shown);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->width(), AvaPageParts::tenderPickerWidth);
    EXPECT_EQ(chooser->currentData().toString(), seed.lv02);
    EXPECT_EQ(chooser->currentText(), "LV02 · Ausbau");
    ASSERT_EQ(chooser->count(), 2);

    // Another tender: the offer choice is cleared, the body and the navigation's list read again.
    const QPointer<QWidget> oldBody = chooser->parentWidget();
    // A QPointer turns null when its widget is deleted, so a rebuild can be noticed without
    // touching a dead object. For the body either outcome passes below: already deleted, or still
    // lingering at another address than the new one.
    const QPointer<QWidget> oldNavEntry = shown->findChild<QAbstractButton*>("ava.nav.lv." + seed.lv01);
    const int counter = state->reloadCounter();
    // Emits the signal of a user's choice without moving the box's own index. Row 1 is LV01, as
    // the newest comes first. The state must change within this call; the new picker can show LV01
    // later only by taking it from the state.
    chooser->activated(1);
    EXPECT_EQ(state->stageTenderId(), seed.lv01);
    EXPECT_FALSE(state->selectedOfferId());
    EXPECT_EQ(state->reloadCounter(), counter + 1);
    drain();
    EXPECT_TRUE(oldNavEntry.isNull()) << "the navigation's LV list was read again";
    QComboBox* again = picker(*shown);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->parentWidget(), oldBody);
    EXPECT_EQ(again->currentData().toString(), seed.lv01);
    EXPECT_EQ(lvEntries(*shown), QStringList({"LV02 Ausbau", "LV01 Rohbau"}));
}

TEST_F(AvaPageTest, AnOpenLvIsMarkedInTheListAndNotItsStage)
{
    const AvaFixture::Seed seed = AvaFixture::seed(service(), QStringLiteral("p1"), AvaFixture::Until::lv);
    const auto shown = page();
    // Starts from stage 6, so that opening an LV has to bring the stage back to 0.
    entry(*shown, 6)->click();
    auto* lv = shown->findChild<QAbstractButton*>("ava.nav.lv." + seed.lv01);
    ASSERT_NE(lv, nullptr);
    lv->click();
    drain();
    EXPECT_EQ(shown->state().stage(), 0);
    // The button found before the click is still used here, which holds only while opening an LV
    // leaves the navigation list in place, unlike a choice in the picker.
    EXPECT_TRUE(lv->isChecked());
    EXPECT_FALSE(entry(*shown, 0)->isChecked());
    EXPECT_FALSE(entry(*shown, 6)->isChecked());
    EXPECT_FALSE(shown->findChild<QAbstractButton*>("ava.nav.lv." + seed.lv02)->isChecked());

    // The stage is 0 before and after this click. Only the mark moves, from the LV to its stage.
    entry(*shown, 0)->click();
    EXPECT_TRUE(entry(*shown, 0)->isChecked());
    EXPECT_FALSE(lv->isChecked());
}

TEST(AvaModule, AnotherActiveProjectReachesTheSameStateAsNewArguments)
{
    ShellTest::freshStart();
    ShellMainWindow window({1280, 800});
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(11));
    auto* page = qobject_cast<AvaPage*>(window.shell->modulePage());
    ASSERT_NE(page, nullptr);
    const ProjectInfo first = window.state().activeProject();
    EXPECT_EQ(page->state().project().id, first.id);
    EXPECT_EQ(page->state().project().number, first.number);
    // A weak pointer on purpose: a shared_ptr held here would keep the state alive and make the
    // last check fail.
    const QPointer<AvaPageState> state = page->sharedState().get();
    // Stage 9 differs from the starting stage 0, so a kept state can be told from a new one.
    page->findChild<QAbstractButton*>("ava.nav.9")->click();

    const ProjectInfo second = window.state().projects.at(1);
    window.state().setActiveProject(second.id);
    // The page is fetched anew on each try because the switch replaces it. The old pointer is only
    // compared, never followed.
    ASSERT_TRUE(settle([&] {
        auto* now = qobject_cast<AvaPage*>(window.shell->modulePage());
        return now && now != page && now->state().project().id == second.id;
    }));
    auto* now = qobject_cast<AvaPage*>(window.shell->modulePage());
    EXPECT_EQ(now->sharedState().get(), state.data()) << "the state stays with the new arguments";
    EXPECT_EQ(now->state().stage(), 9);
    EXPECT_EQ(now->state().project().name, second.name);
    EXPECT_TRUE(now->findChild<QAbstractButton*>("ava.nav.9")->isChecked());

    // Another module and back: a new page starts afresh.
    ASSERT_TRUE(window.openModule(15));
    settle([] { return true; });
    ASSERT_TRUE(window.openModule(11));
    auto* fresh = qobject_cast<AvaPage*>(window.shell->modulePage());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->state().stage(), 0);
    EXPECT_TRUE(state.isNull());
}
