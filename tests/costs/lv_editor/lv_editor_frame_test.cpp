/*
 * Drives the LvEditor widget on a stored tender and checks what its header, norm selector, lock
 * banner, grid and totals show. show() stores the tender and opens the widget, and child() finds
 * its parts by object name. Changes come in through the state, through keys and clicks, or
 * straight into the database followed by a reload. Commands finish asynchronously, so waitLoaded()
 * belongs between a command and the check of its result. The grid tests share this setup and
 * mainly compare a partly updated grid with one built anew.
 */
#include "core/ava/lv_norm.h"
#include "core/data/lv_editor/lv_editor_commands.h"
#include "core/ui/zarn_snack_bar.h"
#include "costs/lv_editor/lv_editor.h"
#include "costs/lv_editor/lv_grid.h"
#include "lv_editor_fixture.h"
#include "lv_modal_answer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The widget owns its state, and the inherited `state` stays null. Helpers that read it, such as
// idOf() and numbers(), must not be called here; rows come from editor->state().
class LvEditorFrame : public LvEditorTest {
protected:
    LvEditor& show(const QString& profile, const QList<LvDraft>& drafts = {}, const QString& status = {})
    {
        LvEditorInputs inputs = makeTender(profile, drafts, status);
        for (const char* code : {"ZARNOVA", "AT_OENORM", "DE_DIN", "CH_SIA", "LI_SIA"})
            inputs.profileLabels.insert(code, LvNorm::of(QString(code)).label());
        // Records the chosen code and reports completion at once, so a test can check the choice
        // without a real switch of the profile.
        inputs.onProfileChanged = [this](const QString& code, std::function<void()> done) {
            changedTo << code;
            done();
        };
        editor = std::make_unique<LvEditor>(inputs);
        editor->resize(900, 700);
        // Has to be shown: isVisible() is false for children of a hidden window, and the focus
        // test needs one on screen.
        editor->show();
        waitLoaded();
        return *editor;
    }
    void waitLoaded() { settle(&editor->state()); }
    // Gives null if no child has this type and name. Names that carry a state, such as that of the
    // norm selector, must be looked up again after a change.
    template <class T> T* child(const QString& name) const { return editor->findChild<T*>(name); }
    QStringList normEntries(QComboBox* box) const
    {
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
        return entries;
    }

    std::unique_ptr<LvEditor> editor;
    QStringList changedTo;
};

TEST_F(LvEditorFrame, HeaderOfADinLvWithAPosition)
{
    show("DE_DIN", {position("Humus", "0010", std::nullopt, std::nullopt)});
    EXPECT_EQ(child<QLabel>("lv.title")->text(), "LV01 · Rohbau Haus A");
    EXPECT_EQ(child<QLabel>("lv.figures")->text(),
              "1 Positionen · 0,00 € netto · VOB/B · VOB/C (DIN 18299 ff.) · GAEB DA XML");
    EXPECT_EQ(child<QPushButton>("lv.mask")->text(), "OZ-Maske 11.22.PPPP");
    // The name holds the profile code and whether the LV has positions, so finding it under this
    // name checks both.
    auto* norm = child<QComboBox>("lv.norm.DE_DIN.true");
    ASSERT_TRUE(norm);
    EXPECT_EQ(normEntries(norm), QStringList{"Deutschland · DIN / VOB"});
    EXPECT_TRUE(norm->toolTip().startsWith("Der Normenkreis ist fest"));
    EXPECT_TRUE(child<QLabel>("lv.norm.lock")->isVisible());
    // A fixed norm leaves a single entry but does not disable the box; a locked LV does that.
    EXPECT_TRUE(norm->isEnabled());
    EXPECT_FALSE(child<QWidget>("lv.lockBanner")->isVisible());
}

TEST_F(LvEditorFrame, ANeutralLvOffersAllProfilesAndPassesAChoiceOn)
{
    show("ZARNOVA", {position("Humus")});
    EXPECT_TRUE(child<QLabel>("lv.figures")->text().endsWith(" · noch ohne Normenkreis"));
    auto* norm = child<QComboBox>("lv.norm.ZARNOVA.true");
    ASSERT_TRUE(norm);
    EXPECT_EQ(normEntries(norm),
              (QStringList{"Ohne Normenkreis (Entwurf)", "Österreich · ÖNORM", "Deutschland · DIN / VOB",
                           "Schweiz · SIA / NPK", "Liechtenstein · SIA / NPK"}));
    EXPECT_FALSE(child<QLabel>("lv.norm.lock")->isVisible());
    // With positions the choice is confirmed first; the units and quantities are adapted before it is passed on.
    whenModal([](QWidget* modal) { modal->findChild<QPushButton*>("lv.norm.confirm")->click(); });
    // The signal is emitted by hand because setting an index in code does not raise activated().
    // Index 3 counts from zero and is the Swiss entry. The answer to the modal dialog had to be
    // arranged before this, since the dialog may hold up the call.
    emit norm->activated(3);
    // Several jobs follow one another before the code is passed on, so this polls with short
    // pauses. After 200 rounds it gives up, and the expectation below fails instead of the test
    // hanging.
    for (int i = 0; i < 200 && changedTo.isEmpty(); ++i) {
        waitLoaded();
        QTest::qWait(5);
    }
    EXPECT_EQ(changedTo, QStringList{"CH_SIA"});
}

TEST_F(LvEditorFrame, NewRowsRenameTheSelectorAndPutTheFocusIntoTheShortText)
{
    LvEditor& e = show("DE_DIN");
    ASSERT_TRUE(child<QComboBox>("lv.norm.DE_DIN.false"));
    // Without positions even a DIN LV still offers all five profiles.
    EXPECT_EQ(child<QComboBox>("lv.norm.DE_DIN.false")->count(), 5);
    // focusWidget() reports a widget of the active window, so the window has to be active before
    // the row is added.
    e.activateWindow();
    e.state().newPosition();
    waitLoaded();
    EXPECT_TRUE(child<QComboBox>("lv.norm.DE_DIN.true"));
    auto* text = child<QLineEdit>("lv.edit.text");
    EXPECT_EQ(text->text(), "Neue Position");
    // The whole default text is selected, so that typing replaces it.
    EXPECT_EQ(text->selectedText(), "Neue Position");
    EXPECT_EQ(QApplication::focusWidget(), text);
}

TEST_F(LvEditorFrame, APublishedLvShowsTheBannerAndLocksTheSelector)
{
    LvEditor& e = show("CH_SIA", {position("Aushub")}, "published");
    EXPECT_TRUE(child<QWidget>("lv.lockBanner")->isVisible());
    auto* norm = child<QComboBox>("lv.norm.CH_SIA.true");
    ASSERT_TRUE(norm);
    EXPECT_FALSE(norm->isEnabled());
    // The two SIA profiles remain open to each other even with positions, unlike DIN with its
    // single entry.
    EXPECT_EQ(normEntries(norm), (QStringList{"Schweiz · SIA / NPK", "Liechtenstein · SIA / NPK"}));
    structure.setTenderStatus(tenderId, "draft");
    e.state().reload();
    waitLoaded();
    EXPECT_FALSE(child<QWidget>("lv.lockBanner")->isVisible());
    // Uses the pointer fetched before the reload: the selector is updated in place here, because
    // its name did not change.
    EXPECT_TRUE(norm->isEnabled());
}

} // namespace

namespace {

class LvGridFrame : public LvEditorFrame {};

TEST_F(LvGridFrame, CellsOpenTheInlineEditorAndKeysReachTheState)
{
    LvEditor& e = show("DE_DIN", {heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010", 2.0, 12.345)});
    auto* grid = child<LvGrid>("lv.grid");
    ASSERT_TRUE(grid);
    const QString humus = e.state().rows()[1].text("id");
    // Parts of the grid are painted and not widgets. They are addressed by a key that ends in the
    // row's id, and hitRect gives nothing for a part the row does not have.
    ASSERT_TRUE(grid->hitRect("lv.cell.calculation_unit_price." + humus));
    ASSERT_TRUE(grid->hitRect("lv.kind." + humus));
    EXPECT_FALSE(grid->hitRect("lv.chevron." + humus));
    const QString title = e.state().rows()[0].text("id");
    EXPECT_TRUE(grid->press("lv.chevron." + title));
    EXPECT_TRUE(e.state().collapsed().contains(title));
    // Unfolds the heading again, since the steps below need the position to be shown.
    EXPECT_TRUE(grid->press("lv.chevron." + title));

    e.state().startInline(humus, "calculation_unit_price");
    auto* field = child<QLineEdit>("lv.inline.calculation_unit_price");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "12,35");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(e.state().inlineEdit());
    // The field showed the rounded 12,35; leaving with Escape must not write that back over
    // 12.345.
    EXPECT_EQ(e.state().rows()[1].real("calculation_unit_price"), 12.345);

    grid->setFocus();
    e.state().select(title);
    // Moves from the heading to the next shown row, which is the position.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(e.state().selectedId(), humus);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(host.toasts.isEmpty()); // the editor's own snack bar took it
    // Compares the first 28 characters, the fixed start of the message up to and including the
    // blank after "bei".
    EXPECT_EQ(child<ZarnSnackBar>("lv.snack")->text().left(28), "Ein- und Ausrücken geht bei ");
}

// The grid makes again only the rows whose stored row, level or take-off changed, and every heading.
TEST_F(LvGridFrame, AChangedRowIsMadeAgainAndTheOthersKeepTheirCells)
{
    LvEditor& e = show("DE_DIN", {heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010", 2.0, 10.0),
                                  position("Aushub", "01.0020", 1.0, 5.0)});
    auto* grid = child<LvGrid>("lv.grid");
    ASSERT_TRUE(grid);
    const auto* model = static_cast<const LvGridModel*>(grid->model());
    // Picks the cells in the order badge, quantity, price, total, take-off lines; the expectations
    // below rely on these places.
    const auto cells = [&](int row) {
        const LvGridRow& r = model->at(row);
        return QStringList{r.badge, r.quantity, r.price, r.total, QString::number(r.takeoffLines)};
    };
    ASSERT_EQ(model->rowCount(), 3);
    const QString humus = e.state().rows()[1].text("id");
    const QString aushub = e.state().rows()[2].text("id");

    e.state().startInline(humus, "quantity");
    e.state().commitInline("3", false);
    waitLoaded();
    // The heading is made again as well, although its own row did not change: 3 × 10 + 1 × 5 = 35.
    EXPECT_EQ(cells(0)[3], "35,00 €");
    EXPECT_EQ(cells(1), QStringList({"N", "3", "10,00 €", "30,00 €", "0"}));
    EXPECT_EQ(cells(2), QStringList({"N", "1", "5,00 €", "5,00 €", "0"}));

    // Written behind the editor's back: a reload reads the row anew and shows it.
    service().database().execute(
        "UPDATE ava_lv_nodes SET position_kind = 'eventual', quantity = 4, calculation_total = 20 WHERE id = ?",
        {aushub});
    e.state().reload();
    waitLoaded();
    // An eventual position shows its total in brackets. The amount of 4 × 5 = 20 was written
    // together with the quantity, as the statement bypasses the editor's own calculation.
    EXPECT_EQ(cells(2), QStringList({"E", "4", "5,00 €", "(20,00 €)", "0"}));
    EXPECT_EQ(cells(1), QStringList({"N", "3", "10,00 €", "30,00 €", "0"}));

    // A take-off changes the row's marks though the stored row stays.
    ASSERT_TRUE(e.state().saveQuantities(humus, {{"a", "3", 3.0}}));
    waitLoaded();
    // The take-off yields 3, the quantity already stored, so the count of lines is what changes in
    // this row.
    EXPECT_EQ(cells(1)[4], "1");
}

// After an inline commit the grid updates only what changed: its rows, the figures, subtotals and
// totals must be those of a full rebuild from the rows read anew, also with a heading folded and
// after undoing the commit.
TEST_F(LvGridFrame, ACommitShowsWhatAFullRebuildShowsAndUndoBringsTheRowsBack)
{
    // The kind goes in through the extra columns because position() offers no argument for it.
    // This row must show an amount and yet stay out of the sums.
    LvDraft eventual = position("Wasserhaltung", "01.01.0030", 1.0, 7.0);
    eventual.extra.insert("position_kind", "eventual");
    LvEditor& e =
        show("DE_DIN", {heading(0, "Erdarbeiten", "01"), heading(1, "Boden", "01.01"),
                        position("Humus", "01.01.0010", 2.0, 10.0), position("Aushub", "01.01.0020", 1.0, 5.0),
                        eventual, heading(1, "Fels", "01.02"), position("Sprengen", "01.02.0010", 3.0, 4.0),
                        heading(0, "Mauerwerk", "02"), position("Wand", "02.0010", 5.0, 2.0)});
    LvEditorState& s = e.state();
    // Looks in the widget's own state, since the inherited idOf() reads a state that is not set
    // here.
    const auto idIn = [&](const QString& text) {
        for (const ZarnRow& row : s.rows())
            if (row.text("short_text") == text)
                return row.text("id");
        return QString();
    };
    auto* grid = child<LvGrid>("lv.grid");
    ASSERT_TRUE(grid);
    const auto* model = static_cast<const LvGridModel*>(grid->model());
    // Returns a copy of the rows, so a result that is kept stays as it was while the model goes on
    // changing.
    const auto shownRows = [&] { return model->rows(); };
    const auto figures = [&] {
        return QStringList{child<QLabel>("lv.figures")->text(), child<QLabel>("lv.totals.summary")->text(),
                           child<QLabel>("lv.totals.net")->text(), child<QLabel>("lv.totals.gross")->text()};
    };
    // What the screen would show when made from nothing: a new model and the figures from the rows.
    const auto expectAsRebuilt = [&] {
        // Filled from the same state but with no earlier rows to reuse, so any cell the shown
        // model failed to refresh makes the two differ.
        LvGridModel rebuilt;
        rebuilt.show(s);
        EXPECT_TRUE(shownRows() == rebuilt.rows());
        // Compares the rows in memory with a fresh load, which also catches a commit whose result
        // differs from what was stored.
        EXPECT_TRUE(s.rows() == LvEditorCommands(service()).load(tenderId).rows);
        EXPECT_TRUE(s.subtotals() == LvEditorRules::subtotals(s.rows()));
        const LvEditorRules::Totals totals =
            LvEditorRules::totals(s.rows(), s.mask(), s.locked(), s.inputs().defaultVatPercent);
        EXPECT_EQ(figures(), (QStringList{LvEditorRules::headerFigures(s.rows(), s.profileCode()), totals.summary,
                                          totals.netAmount, totals.grossAmount}));
    };
    expectAsRebuilt();
    // Snapshots of the starting point, compared again after both commits have been undone.
    const std::vector<LvGridRow> before = shownRows();
    const ZarnRows rowsBefore = s.rows();
    const QStringList figuresBefore = figures();

    s.startInline(idIn("Aushub"), "quantity");
    s.commitInline("4", false);
    waitLoaded();
    expectAsRebuilt();
    // Aushub becomes 4 × 5 = 20. Boden then sums to 20 + 20 = 40, Erdarbeiten adds 3 × 4 = 12 from
    // Fels for 52, and the net total adds 5 × 2 = 10 from Wand for 62. The bracketed 7 of the
    // eventual position is in none of them.
    EXPECT_EQ(model->at(3).total, "20,00 €");
    EXPECT_EQ(model->at(0).total, "52,00 €");
    EXPECT_EQ(model->at(1).total, "40,00 €");
    EXPECT_EQ(model->at(4).total, "(7,00 €)");
    EXPECT_EQ(child<QLabel>("lv.totals.net")->text(), "62,00 €");

    // With a heading folded the shown rows are fewer: the commit below it changes the rest alike.
    s.setCollapsed(idIn("Fels"), true);
    s.startInline(idIn("Wand"), "calculation_unit_price");
    s.commitInline("3", false);
    waitLoaded();
    expectAsRebuilt();
    // Folding Fels hides one of the nine rows, so Wand moves from index 8 to 7. A partial update
    // has to go by shown rows and not by the position in the stored list. Its total is 5 × 3 = 15.
    EXPECT_EQ(model->rowCount(), 8);
    EXPECT_EQ(model->at(7).total, "15,00 €");

    // One undo for each of the two commits. Folding is not an undo step, so it is reversed
    // separately below.
    s.undo();
    waitLoaded();
    s.undo();
    waitLoaded();
    s.setCollapsed(idIn("Fels"), false);
    expectAsRebuilt();
    EXPECT_TRUE(shownRows() == before);
    EXPECT_EQ(figures(), figuresBefore);
    // Stops on a different count, since the loop below reads both lists with the same index.
    ASSERT_EQ(s.rows().size(), rowsBefore.size());
    for (int i = 0; i < int(rowsBefore.size()); ++i)
        for (const char* column : {"id", "quantity", "calculation_unit_price", "calculation_total", "sort_order"})
            EXPECT_EQ(s.rows()[i].value(column), rowsBefore[i].value(column)) << i << column;

    // A commit after the undo again compares with the rows it shows.
    s.startInline(idIn("Humus"), "quantity");
    // Shows that the undo left the model with usable rows to compare against: one changed quantity
    // gives 1 × 10 = 10 and matches a rebuild.
    s.commitInline("1", false);
    waitLoaded();
    expectAsRebuilt();
    EXPECT_EQ(model->at(2).total, "10,00 €");
}

} // namespace

namespace {

// Closing the editor with an open inline field stores nothing behind its back and does not crash.
TEST_F(LvGridFrame, ClosingWithAnOpenInlineField)
{
    LvEditor& e = show("DE_DIN", {position("Humus", "0010", 2.0, 5.0)});
    e.state().startInline(e.state().rows()[0].text("id"), "quantity");
    auto* field = child<QLineEdit>("lv.inline.quantity");
    ASSERT_TRUE(field);
    // Typed but not committed, so closing has to drop it.
    field->setText("9");
    // Destroys the widget and its state while the field is still open. A field that loses the
    // focus on the way out must not start a commit.
    editor.reset();
    // Gives a stray write the chance to finish before the store is read, or the check could pass
    // too early.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId))[0].real("quantity"), 2.0);
}

} // namespace

namespace {

// Clicks on the painted parts: a chevron toggles its heading, a row's cell selects it, a double
// click on an EP cell puts the inline editor over that cell, one on the short text leaves the grid.
TEST_F(LvGridFrame, ClicksOnThePaintedPartsReachTheirRows)
{
    // Has a long text and no take-off, so the first mark must be painted and the second must not.
    LvDraft humus = position("Humus", "01.0010", 2.0, 12.5);
    humus.longText = "Oberboden abtragen und seitlich lagern.";
    LvEditor& e = show("DE_DIN", {heading(0, "Erdarbeiten", "01"), humus, position("Aushub", "01.0020")});
    auto* grid = child<LvGrid>("lv.grid");
    ASSERT_TRUE(grid);
    const QString title = e.state().rows()[0].text("id");
    const QString humusId = e.state().rows()[1].text("id");
    // A missing key is recorded as a failure and gives a null point, so the optional is not read
    // when it is empty.
    const auto centre = [&](const QString& key) {
        const std::optional<QRect> rect = grid->hitRect(key);
        EXPECT_TRUE(rect) << key.toStdString();
        return rect ? rect->center() : QPoint();
    };
    EXPECT_TRUE(grid->hitRect("lv.longtext." + humusId));
    EXPECT_FALSE(grid->hitRect("lv.takeoff." + humusId));

    // The click goes to the viewport because the cells are painted there and hitRect supplies the
    // position in it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre("lv.cell.short_text." + humusId));
    EXPECT_EQ(e.state().selectedId(), humusId);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre("lv.chevron." + title));
    EXPECT_TRUE(e.state().collapsed().contains(title));
    // Folding the single heading hides both positions and leaves one row.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre("lv.chevron." + title));
    EXPECT_FALSE(e.state().collapsed().contains(title));

    // Taken before the double click, so the place of the opened field is compared with the cell as
    // it was painted.
    const QRect price = *grid->hitRect("lv.cell.calculation_unit_price." + humusId);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, price.center());
    auto* field = child<QLineEdit>("lv.inline.calculation_unit_price");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(price.contains(field->geometry().center()));
    EXPECT_EQ(field->text(), "12,50");
    // Closes the field without a commit, so no job is left running when the test ends.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(e.state().inlineEdit());
}

} // namespace
