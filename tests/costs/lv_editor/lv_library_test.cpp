/*
 * Exercises the ways rows get from a library into an LV: a direct call on the editor state, the
 * library panel, and a drop on a row or on the grid. Each test writes a library through
 * LvLibraryFixture, keeps its nodes in libraryRows and looks up ids by short text. All routes end
 * in LvEditorState, whose rows, toasts and profile callback are then compared. The work runs as
 * jobs, so results are read after settle() or settleAll(). The last test paints a single row into
 * an image and needs no fixture.
 */
#include "core/ava/lv_library_rules.h"
#include "core/ava/lv_norm.h"
#include "core/theme/zarn_theme_context.h"
#include "costs/lv_editor/lv_editor.h"
#include "costs/lv_editor/lv_grid.h"
#include "costs/lv_library_drag.h"
#include "costs/lv_library_panel.h"
#include "lv_editor_fixture.h"
#include "support/lv_library_fixture.h"

#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Check = LvLibraryRules::Check;

// The panel holds on to the state it was built with, so it must be destroyed before that state;
// openWith() and TearDown() keep this order. Texts passed to row() and rowsOf() are resolved
// against the library created last.
class LvLibrary : public LvEditorTest {
protected:
    void SetUp() override
    {
        LvEditorTest::SetUp();
        // The last chosen library is remembered statically and outlives its panel, so it is
        // cleared before and after each test; otherwise one test's choice would be preselected in
        // the next.
        LvLibraryPanel::forgetLastLibrary();
    }
    void TearDown() override
    {
        // The panel works on the inherited state, so it goes before the base class tears down.
        panel.reset();
        LvLibraryPanel::forgetLastLibrary();
        LvEditorTest::TearDown();
    }

    // A tender of the profile with the rows, its editor state with a profile-change callback that
    // records the codes.
    LvEditorState& openWith(const QString& profile, const QList<LvDraft>& drafts = {}, const QString& status = {})
    {
        // The state below is replaced, and a panel left open would keep pointing at the old one.
        panel.reset();
        LvEditorInputs inputs = makeTender(profile, drafts, status);
        // Calls done() at once, so the state goes on as if the host had accepted the profile. Only
        // the code is recorded; the tender itself keeps its stored profile.
        inputs.onProfileChanged = [this](const QString& code, std::function<void()> done) {
            changedTo << code;
            done();
        };
        state = std::make_unique<LvEditorState>(inputs, host);
        state->start();
        settle();
        return *state;
    }
    // Overwrites libraryRows, so after a second call row() gives ids of the new library, even for
    // texts that both contain.
    QString library(const QString& profile, const QString& title = QStringLiteral("LB Hochbau"))
    {
        const QString id = LvLibraryFixture::create(costs, profile, title);
        libraryRows = structure.libraryNodes(id);
        return id;
    }
    QString row(const QString& text) const { return LvLibraryFixture::idOf(libraryRows, text); }
    QSet<QString> rowsOf(const QStringList& texts) const
    {
        QSet<QString> ids;
        for (const QString& text : texts)
            ids.insert(row(text));
        return ids;
    }
    // Lets every job of the state and the panel end.
    void settleAll()
    {
        // Repeated so that a job started by the end of another one, such as the profile change
        // after a take, is waited for too.
        for (int i = 0; i < 3; ++i)
            settle();
    }
    LvLibraryPanel& openPanel()
    {
        // The new panel is built before the assignment destroys the former one. What carries over
        // between them is the remembered library.
        panel = std::make_unique<LvLibraryPanel>(*state);
        panel->resize(420, 700);
        panel->show();
        settleAll();
        return *panel;
    }
    // visible() yields indexes into rows(), so the texts come in display order and rows below a
    // collapsed heading are missing.
    QStringList shown() const
    {
        QStringList texts;
        for (int place : panel->visible())
            texts << panel->rows()[place].text("short_text");
        return texts;
    }

    ZarnRows libraryRows;
    // Not cleared by openWith(), so comparing it again with the same single entry proves that no
    // later step reported a profile.
    QStringList changedTo;
    std::unique_ptr<LvLibraryPanel> panel;
};

TEST_F(LvLibrary, TakingWithStructureTellsTheCountSelectsTheLastRowAndUndoesInOneStep)
{
    openWith("DE_DIN", {heading(0, "Rohbau", "01")});
    const QString lib = library("DE_DIN");
    // Two positions are ticked but three rows go in: with structure, the heading Mauerwerk is
    // created for them, while the Rohbau already in the LV is reused.
    state->takeFromLibrary(lib, libraryRows, rowsOf({"Wand 17,5", "Wand 24"}), true);
    settleAll();
    EXPECT_EQ(texts(), QStringList({"Rohbau", "Mauerwerk", "Wand 17,5", "Wand 24"}));
    EXPECT_EQ(numbers(), QStringList({"01", "01.01", "01.01.0010", "01.01.0020"}));
    EXPECT_EQ(host.toasts.back(), "3 Zeilen aus der Bibliothek übernommen.");
    EXPECT_EQ(state->selectedId(), idOf("Wand 24"));
    EXPECT_TRUE(changedTo.isEmpty());
    // A single undo takes back the whole take, the created heading included.
    state->undo();
    settle();
    EXPECT_EQ(texts(), QStringList({"Rohbau"}));

    // Without structure the ticked subtitle goes in at the selection, on the level beside it.
    state->select(idOf("Rohbau"));
    // The true or false at the end decides whether missing parent headings are added; here only
    // the two ticked rows go in.
    state->takeFromLibrary(lib, libraryRows, rowsOf({"Beton", "Decke"}), false);
    settle();
    EXPECT_EQ(texts(), QStringList({"Rohbau", "Beton", "Decke"}));
    EXPECT_EQ(host.toasts.back(), "2 Zeilen eingefügt.");
    // Beton stands below Rohbau in the library. It gets the level of the selected Rohbau here,
    // which turns it from a subtitle into a title.
    EXPECT_EQ(state->rows()[1].text("node_type"), "title");
    // An inserted row keeps its origin: the kind of source and the id of the library node it was
    // made from.
    EXPECT_EQ(state->rows()[2].text("source_kind"), "library");
    EXPECT_EQ(state->rows()[2].text("source_library_node_id"), row("Decke"));
}

TEST_F(LvLibrary, ATakeStoresThePendingDetailEditsFirst)
{
    openWith("DE_DIN", {heading(0, "Rohbau", "01")});
    const QString lib = library("DE_DIN");
    state->select(idOf("Rohbau"));
    state->editField(LvEditorState::DetailField::shortText, "Rohbau Haus A");
    ASSERT_TRUE(state->dirty());
    // Nothing asks for a save here, so the take has to store the edit itself. Otherwise the new
    // title would be missing afterwards or the state would still be dirty.
    state->takeFromLibrary(lib, libraryRows, rowsOf({"Wand 24"}), true);
    settleAll();
    EXPECT_FALSE(state->dirty());
    EXPECT_EQ(texts().front(), "Rohbau Haus A");
    EXPECT_TRUE(texts().contains("Wand 24"));
}

// The landing place depends on both the target row and what is carried: headings go behind a whole
// block, positions directly below the target.
TEST_F(LvLibrary, DropsLandByTheRowTheyAreDroppedOn)
{
    struct Case {
        const char* name;
        QString target;
        QStringList carried;
        QStringList after;
    };
    // In the third case Innenputz is listed before Wand 24 but lands after it: rowsOf() returns a
    // set without order, and the drafts follow the order of the library rows.
    const QList<Case> cases = {
        {"headings onto a position inside a subtitle: after the subtitle's block on its level",
         "Wand",
         {"Putz", "Innenputz"},
         {"Rohbau", "Mauerwerk", "Wand", "Putz", "Innenputz", "Beton", "Decke"}},
        {"positions onto a heading: directly below it",
         "Rohbau",
         {"Innenputz"},
         {"Rohbau", "Innenputz", "Mauerwerk", "Wand", "Beton", "Decke"}},
        {"the free area: the last row's id, positions below it",
         "Decke",
         {"Innenputz", "Wand 24"},
         {"Rohbau", "Mauerwerk", "Wand", "Beton", "Decke", "Wand 24", "Innenputz"}},
    };
    const QString lib = library("DE_DIN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("DE_DIN", {heading(0, "Rohbau"), heading(1, "Mauerwerk"), position("Wand"), heading(1, "Beton"),
                            position("Decke")});
        // The callback runs only when the drafts are asked for and captures by reference, so the
        // payload must not outlive this pass of the loop.
        const LvLibraryDrag payload(lib, "x", [&] {
            return AvaLvStructureRepository::libraryDrafts(libraryRows, LvStructure::normalize(libraryRows), lib,
                                                           rowsOf(c.carried));
        });
        state->dropOn(idOf(c.target), payload);
        settle();
        EXPECT_EQ(texts(), c.after);
        // A drop adds no parent headings, so the reported count equals the number of carried rows.
        EXPECT_EQ(host.toasts.back(), QStringLiteral("%1 Zeilen eingefügt.").arg(c.carried.size()));
        if (c.carried.front() == "Putz") {
            // Putz takes level 1 from Mauerwerk, the block it was dropped into and now follows.
            EXPECT_EQ(state->level(int(texts().indexOf("Putz"))), 1);
        }
    }

    openWith("DE_DIN");
    const LvLibraryDrag onEmpty(lib, "x", [&] {
        return AvaLvStructureRepository::libraryDrafts(libraryRows, LvStructure::normalize(libraryRows), lib,
                                                       rowsOf({"Ausbau", "Putz"}));
    });
    // An empty LV has no row to name as the target, hence nullopt. The block keeps its nesting:
    // Ausbau on level 0, Putz below it on level 1.
    state->dropOn(std::nullopt, onEmpty);
    settle();
    EXPECT_EQ(texts(), QStringList({"Ausbau", "Putz"}));
    EXPECT_EQ(state->level(1), 1);
}

TEST_F(LvLibrary, ANeutralLvTakesTheProfileOfItsSourceOnceTheRowsAreIn)
{
    const QString onorm = library("AT_OENORM", "ÖNORM LB");
    openWith("ZARNOVA");
    // The LV is empty, so the one ticked position brings both of its headings along.
    state->takeFromLibrary(onorm, libraryRows, rowsOf({"Decke"}), true);
    settleAll();
    EXPECT_EQ(texts(), QStringList({"Rohbau", "Beton", "Decke"}));
    EXPECT_EQ(changedTo, QStringList({"AT_OENORM"}));
    // The profile toast is the last one, which shows that the profile is adopted after the rows
    // have been inserted.
    EXPECT_EQ(host.toasts.back(), "Das LV gehört jetzt zu Österreich · ÖNORM (wie die Quelle).");

    // From a neutral library, and into an LV that has a profile already, nothing is adopted.
    const QString neutral = library("ZARNOVA", "Eigene");
    openWith("ZARNOVA");
    state->takeFromLibrary(neutral, libraryRows, rowsOf({"Decke"}), true);
    settleAll();
    openWith("DE_DIN");
    // libraryRows now belongs to the neutral library, so the ÖNORM nodes are read again and one is
    // picked by its index instead of through row().
    state->takeFromLibrary(onorm, structure.libraryNodes(onorm), {structure.libraryNodes(onorm)[5].text("id")}, true);
    settleAll();
    EXPECT_EQ(changedTo, QStringList({"AT_OENORM"}));

    // A locked LV refuses the take and the drop with the lock text and adopts nothing.
    openWith("ZARNOVA", {position("Alt")}, "published");
    const ZarnRows onormRows = structure.libraryNodes(onorm);
    state->takeFromLibrary(onorm, onormRows, {onormRows[5].text("id")}, true);
    settleAll();
    EXPECT_EQ(host.toasts.back(), LvEditorRules::lockMessage());
    const LvLibraryDrag payload(onorm, "x", [&] {
        return AvaLvStructureRepository::libraryDrafts(onormRows, LvStructure::normalize(onormRows), onorm,
                                                       {onormRows[5].text("id")});
    });
    // Emptied so that the comparison below proves the drop gives exactly one toast.
    host.toasts.clear();
    state->dropOn(idOf("Alt"), payload);
    settleAll();
    EXPECT_EQ(host.toasts, QStringList({LvEditorRules::lockMessage()}));
    EXPECT_EQ(texts(), QStringList({"Alt"}));
    EXPECT_EQ(changedTo, QStringList({"AT_OENORM"}));
}

TEST_F(LvLibrary, PanelOffersTheLibrariesOfTheLvsFamilyAndRemembersTheLastOne)
{
    openWith("AT_OENORM");
    EXPECT_TRUE(openPanel().libraries().isEmpty());
    EXPECT_FALSE(panel->loading());
    // isVisibleTo() asks whether the label is shown within the panel, whatever the state of the
    // window around it.
    EXPECT_TRUE(panel->findChild<QLabel*>("lvlib.empty")->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->findChild<QLabel*>("lvlib.empty")->text(),
              "Noch keine Bibliothek. Unter AVA → Bibliotheken ein Leistungsbuch (ÖNORM LB, NPK/CRBX, GAEB) einlesen.");

    const QString din = library("DE_DIN", "DIN Buch");
    const QString neutral = library("ZARNOVA", "Eigenes Buch");
    const QString onorm = library("AT_OENORM", "ÖNORM Buch");
    openPanel();
    QStringList entries;
    auto* choice = panel->findChild<QComboBox*>("lvlib.library");
    for (int i = 0; i < choice->count(); ++i)
        entries << choice->itemText(i);
    // The DIN library is left out for an Austrian LV, while the neutral one is offered. The count
    // covers the positions Wand 17,5, Wand 24, Decke and Innenputz, not the headings above them.
    EXPECT_EQ(entries, QStringList({"Eigenes Buch · 4 Pos.", "ÖNORM Buch · 4 Pos."}));
    // No library has been chosen yet, so the first entry is the selected one.
    EXPECT_EQ(panel->selectedLibrary(), neutral);
    panel->selectLibrary(onorm);
    settleAll();
    EXPECT_EQ(LvLibraryPanel::lastLibrary(), onorm);

    // A neutral LV is offered every library, and the next panel shows the one chosen last.
    openWith("ZARNOVA");
    // Both the state and the panel are new here; only the static memory can bring the ÖNORM
    // library back.
    openPanel();
    EXPECT_EQ(panel->libraries().size(), 3);
    EXPECT_EQ(panel->selectedLibrary(), onorm);
    EXPECT_NE(din, onorm);
}

TEST_F(LvLibrary, AFailedReadIsSaidWhereTheListWouldBe)
{
    openWith("DE_DIN");
    // Removing the table after the state has started makes the panel's own read fail, not the
    // opening of the LV.
    service().database().execute("DROP TABLE ava_library_nodes");
    openPanel();
    auto* text = panel->findChild<QLabel*>("lvlib.empty");
    EXPECT_TRUE(text->isVisibleTo(panel.get()));
    // Only the beginning is compared, since the rest of the text depends on the error.
    EXPECT_TRUE(text->text().startsWith("Bibliotheken laden fehlgeschlagen: ")) << text->text().toStdString();
    // A failed read must end the loading state too, or the panel would wait forever.
    EXPECT_FALSE(panel->loading());
}

TEST_F(LvLibrary, PanelTicksByBlockCountsPositionsAndSearchesWithHeadings)
{
    openWith("DE_DIN");
    library("DE_DIN");
    openPanel();
    EXPECT_EQ(shown(), QStringList({"Rohbau", "Ausbau"}));
    auto* take = panel->findChild<QPushButton*>("lvlib.take");
    EXPECT_EQ(take->text(), "Übernehmen");
    EXPECT_FALSE(take->isEnabled());

    // A place is an index into all rows of the panel, not into the visible ones, so hidden rows
    // can be ticked as well.
    const int title = panel->placeOf(row("Rohbau"));
    panel->toggleCheck(title);
    // Ticking Rohbau ticks its whole block of six rows. The button counts only the three positions
    // among them: Wand 17,5, Wand 24 and Decke.
    EXPECT_EQ(take->text(), "3 übernehmen");
    EXPECT_EQ(panel->checkState(title), Check::on);
    panel->toggleCheck(panel->placeOf(row("Decke")));
    EXPECT_EQ(panel->checkState(title), Check::mixed);
    // Decke is the only row below Beton and is off, yet Beton is mixed rather than off because its
    // own tick is still set.
    EXPECT_EQ(panel->checkState(panel->placeOf(row("Beton"))), Check::mixed);
    // Unticking a row leaves the ticks of its headings alone; their mixed state is worked out from
    // the block.
    EXPECT_TRUE(panel->ticked().contains(row("Rohbau")));
    // A mixed heading is first completed to on; only the next toggle clears the block.
    panel->toggleCheck(title);
    EXPECT_EQ(panel->checkState(title), Check::on);
    panel->toggleCheck(title);
    EXPECT_EQ(panel->checkState(title), Check::off);

    // Only a heading ticked: the button reads "Übernehmen" and is enabled.
    panel->toggleCheck(panel->placeOf(row("Beton")));
    // The line before ticked Beton together with Decke, so this leaves the heading alone.
    panel->toggleCheck(panel->placeOf(row("Decke")));
    EXPECT_EQ(panel->ticked(), QSet<QString>({row("Beton")}));
    // With no position ticked there is no number to show, but the heading can still be taken.
    EXPECT_EQ(take->text(), "Übernehmen");
    EXPECT_TRUE(take->isEnabled());

    // Tapping a heading expands it; a search shows every hit with its headings, expanded;
    // clearing the search gives the collapsed view back with its expansions.
    ASSERT_TRUE(panel->tree()->press(LvLibraryRowPainter::key("row", row("Ausbau"))));
    EXPECT_EQ(shown(), QStringList({"Rohbau", "Ausbau", "Putz"}));
    // Spaces around the word and its case do not matter. Rohbau is collapsed at this point, yet it
    // is shown open with the hits below it.
    panel->setSearch("  WAND ");
    EXPECT_EQ(shown(), QStringList({"Rohbau", "Mauerwerk", "Wand 17,5", "Wand 24"}));
    EXPECT_TRUE(panel->tree()->rowsModel()->at(0).open);
    // The word is not part of the short text "Wand 17,5", so a hit can come from another text of
    // the row.
    panel->setSearch("kalksand");
    EXPECT_EQ(shown(), QStringList({"Rohbau", "Mauerwerk", "Wand 17,5"}));
    // A tap on a heading during a search must not touch the remembered expansions: once the search
    // is cleared, Rohbau is collapsed as before.
    ASSERT_TRUE(panel->tree()->press(LvLibraryRowPainter::key("row", row("Rohbau"))));
    panel->setSearch("");
    EXPECT_EQ(shown(), QStringList({"Rohbau", "Ausbau", "Putz"}));

    // The focused row's detail: its long text, or "Kein Langtext.".
    auto* longText = panel->findChild<QLabel*>("lvlib.longText");
    ASSERT_TRUE(panel->tree()->press(LvLibraryRowPainter::key("row", row("Putz"))));
    EXPECT_EQ(longText->text(), "Kein Langtext.");
    EXPECT_EQ(panel->focused(), row("Putz"));
}

TEST_F(LvLibrary, ADragCarriesTheTickedRowsOrTheRowsBlockAndBuildsItsDraftsOnce)
{
    openWith("DE_DIN");
    library("DE_DIN");
    openPanel();
    panel->toggleCheck(panel->placeOf(row("Wand 24")));
    panel->toggleCheck(panel->placeOf(row("Innenputz")));

    // An unticked heading carries its block while other rows are ticked.
    const std::shared_ptr<LvLibraryDrag> heading = panel->dragData(panel->placeOf(row("Mauerwerk")));
    EXPECT_EQ(heading->label(), "01.01 Mauerwerk");
    // Starting a drag costs no drafts; they are built by the first call of drafts() below.
    EXPECT_FALSE(heading->built());
    // The heading Mauerwerk and its two walls.
    ASSERT_EQ(heading->drafts().size(), 3);
    // Equal addresses show that the second call returns the stored list instead of building it
    // again.
    EXPECT_EQ(&heading->drafts(), &heading->drafts());
    EXPECT_TRUE(heading->drafts().front().heading);
    // Mauerwerk is on level 1 in the library; the levels of a carried block are counted from its
    // topmost row.
    EXPECT_EQ(heading->drafts().front().hierarchyLevel, 0);

    // The dragged row is ticked itself, so all ticked rows go along and the label gives their
    // number instead of a name.
    const std::shared_ptr<LvLibraryDrag> ticked = panel->dragData(panel->placeOf(row("Innenputz")));
    EXPECT_EQ(ticked->label(), "2 Zeilen");
    ASSERT_EQ(ticked->drafts().size(), 2);
    EXPECT_EQ(ticked->drafts()[0].shortText, "Wand 24");

    // Taking through the panel clears its ticks; the taken rows are marked as held.
    panel->take(QSet<QString>(panel->ticked()));
    settleAll();
    EXPECT_TRUE(panel->ticked().isEmpty());
    // The LV was empty, so the two positions bring all four of their headings, in library order.
    EXPECT_EQ(texts(), QStringList({"Rohbau", "Mauerwerk", "Wand 24", "Ausbau", "Putz", "Innenputz"}));
    // Expands Ausbau so that Putz has a row in the tree to look at.
    ASSERT_TRUE(panel->tree()->press(LvLibraryRowPainter::key("row", row("Ausbau"))));
    const LvLibraryRow* putz = panel->tree()->rowsModel()->find(row("Putz"));
    ASSERT_TRUE(putz);
    EXPECT_TRUE(putz->held);
    // A row already held by the LV still offers its check box.
    EXPECT_TRUE(panel->tree()->hitRect(LvLibraryRowPainter::key("check", row("Putz"))));
}

TEST_F(LvLibrary, TheRibbonSwitchAndTheCloseButtonOpenAndCloseThePanelFrame)
{
    LvEditorInputs inputs = makeTender("DE_DIN", {});
    // The editor creates its own state, so settle() is given that one instead of the fixture's.
    LvEditor editor(inputs);
    editor.resize(1200, 800);
    editor.show();
    settle(&editor.state());
    EXPECT_FALSE(editor.libraryPanel());
    auto* toggle = editor.findChild<QAbstractButton*>("lv.library");
    ASSERT_TRUE(toggle);
    toggle->click();
    settle(&editor.state());
    ASSERT_TRUE(editor.libraryPanel());
    EXPECT_TRUE(editor.state().libraryOpen());
    auto* close = editor.findChild<QToolButton*>("lv.library.close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Bibliothek schließen");
    close->click();
    // No settle() in between: the panel is gone as soon as the click returns.
    EXPECT_FALSE(editor.libraryPanel());
    EXPECT_FALSE(editor.state().libraryOpen());
}

TEST_F(LvLibrary, TheGridTakesALibraryDropOnARowOrOnItsFreeArea)
{
    const QString lib = library("DE_DIN");
    LvEditorInputs inputs = makeTender("DE_DIN", {heading(0, "Rohbau"), position("Wand")});
    LvEditor editor(inputs);
    editor.resize(1200, 800);
    editor.show();
    settle(&editor.state());
    auto* grid = editor.findChild<LvGrid*>("lv.grid");
    ASSERT_TRUE(grid);
    // Plays a whole drag against the grid: the enter event must be accepted, then the drop is sent
    // to the same point. Both go to the viewport, where a scroll area receives its mouse and drag
    // events.
    const auto drop = [&](const QPoint& at, const QStringList& carried) {
        // The callback copies lib and carried, since the shared payload may be held longer than
        // this call lasts.
        auto* data = new LvLibraryMime(std::make_shared<LvLibraryDrag>(lib, "x", [this, lib, carried] {
            return AvaLvStructureRepository::libraryDrafts(libraryRows, LvStructure::normalize(libraryRows), lib,
                                                           rowsOf(carried));
        }));
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
        settle(&editor.state());
        // The events only point to the mime data and do not own it, so it is freed here once the
        // drop has been worked off.
        delete data;
    };
    const std::optional<QRect> rohbau = grid->hitRect("lv.row." + editor.state().rows()[0].text("id"));
    ASSERT_TRUE(rohbau);
    // Decke is a position dropped on a heading, so it lands directly below Rohbau and before Wand.
    drop(rohbau->center(), {"Decke"});
    const auto shortTexts = [&] {
        QStringList list;
        for (const ZarnRow& row : editor.state().rows())
            list << row.text("short_text");
        return list;
    };
    EXPECT_EQ(shortTexts(), QStringList({"Rohbau", "Decke", "Wand"}));
    // Below the rows: the LV's last row is the target.
    drop(QPoint(20, grid->viewport()->height() - 10), {"Innenputz"});
    EXPECT_EQ(shortTexts(), QStringList({"Rohbau", "Decke", "Wand", "Innenputz"}));
    EXPECT_EQ(editor.state().rows().back().text("source_kind"), "library");

    // A double tap on a library position takes it alone, with structure.
    editor.state().toggleLibrary();
    settle(&editor.state());
    ASSERT_TRUE(editor.libraryPanel());
    // The same three rounds as settleAll(), but for the editor's own state.
    for (int i = 0; i < 3; ++i)
        settle(&editor.state());
    LvLibraryPanel& panel = *editor.libraryPanel();
    panel.selectLibrary(lib);
    for (int i = 0; i < 3; ++i)
        settle(&editor.state());
    // Innenputz can only be pressed once Ausbau and then Putz have been expanded.
    ASSERT_TRUE(panel.tree()->press(LvLibraryRowPainter::key("row", row("Ausbau"))));
    ASSERT_TRUE(panel.tree()->press(LvLibraryRowPainter::key("row", row("Putz"))));
    // The second argument makes the press a double tap.
    ASSERT_TRUE(panel.tree()->press(LvLibraryRowPainter::key("row", row("Innenputz")), true));
    settle(&editor.state());
    // Skips the four rows already there. The Innenputz dropped earlier is not reused: the position
    // comes in again below its own headings.
    EXPECT_EQ(shortTexts().mid(4), QStringList({"Ausbau", "Putz", "Innenputz"}));
}

TEST(LvLibraryRowPainter, RowsAreIndentedByLevelAndShowTickFocusAndHeldMark)
{
    LvLibraryRow row;
    row.id = "n1";
    row.level = 2;
    row.number = "01.01.0010";
    row.shortText = "Wand";
    row.unit = "m2";
    row.check = Check::on;
    row.focused = true;
    row.held = true;
    const QRectF rect(0, 0, 420, LvLibraryRowPainter::rowHeight);
    QImage image(420, LvLibraryRowPainter::rowHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&image);
        LvLibraryRowPainter::paint(p, rect, row, false);
    }
    const ZarnThemeTokens& t = zarn();
    // A point near the upper edge, clear of the text, shows the background of the focused row.
    EXPECT_EQ(image.pixelColor(200, 2).rgb(), t.accentSoft.toQColor().rgb());
    QList<LvLibraryRegion> regions = LvLibraryRowPainter::hitRegions(rect, row);
    QStringList parts;
    for (const LvLibraryRegion& region : regions)
        parts << region.part;
    EXPECT_EQ(parts, QStringList({"row", "check", "held"}));
    // The box sits after 2 × 12 + 4 px and is filled with the accent; the mark carries its tooltip.
    EXPECT_GE(regions[1].rect.left(), 24.0);
    // The box starts at x = 28, so x = 40 lies 12 px inside it.
    EXPECT_EQ(image.pixelColor(40, 20).rgb(), t.accent.toQColor().rgb());
    EXPECT_EQ(regions[2].tooltip, "Schon im LV");
    EXPECT_EQ(LvLibraryRowPainter::key("check", "n1"), "lvlib.check.n1");

    row.heading = true;
    row.level = 0;
    row.focused = false;
    row.check = Check::mixed;
    regions = LvLibraryRowPainter::hitRegions(rect, row);
    // held is still set, but on a heading the arrow takes the third place, where the position had
    // its held mark.
    EXPECT_EQ(regions[2].part, "arrow");
}

} // namespace
