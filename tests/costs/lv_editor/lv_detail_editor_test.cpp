/*
 * Checks how the detail editor loads, edits, saves and discards one row of a tender, first on the
 * editor state alone and then through the visible panel. A test seeds rows, selects one, changes
 * fields and triggers a save by a command, a key or another selection. `settle` or `wait` then
 * lets the work finish before the stored row is read. The undo count serves as a measure of
 * writing: it tells whether a save happened and how many steps it made.
 */
#include "core/ava/lv_editor_rules.h"
#include "costs/lv_editor/lv_editor.h"
#include "lv_editor_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Field = LvEditorState::DetailField;

class DetailEditor : public LvEditorTest {
protected:
    ZarnRow stored(const QString& id) const
    {
        // Reads the table directly, past the editor state, so a check sees what was saved and not
        // what is displayed. The row has to exist, because front() on an empty result is
        // undefined.
        return service().database().rawQuery("SELECT * FROM ava_lv_nodes WHERE id = ?", {id}).front();
    }
};

TEST_F(DetailEditor, SelectingLoadsTheRowAndLeavingItSavesThePendingEdits)
{
    LvEditorState& s = open("DE_DIN");
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010", 2.5, 1234.5), position("Aushub", "01.0020")});
    const QString humus = idOf("Humus");
    const QString aushub = idOf("Aushub");
    s.select(humus);
    EXPECT_EQ(s.editingId(), humus);
    // The fields hold text in German notation: 2.5 becomes "2,5" and 1234.5 becomes "1.234,50".
    EXPECT_EQ(s.detailFields().quantity, "2,5");
    EXPECT_EQ(s.detailFields().ep, "1.234,50");
    EXPECT_FALSE(s.dirty());
    // Taken after seeding and selecting, so the difference below counts the save alone.
    const int steps = s.undoCount();

    // The blank at the end is typed on purpose: the stored text comes out trimmed.
    s.editField(Field::shortText, "Humus abtragen ");
    s.editField(Field::quantity, "3");
    EXPECT_TRUE(s.dirty());
    // No save is called here; choosing another row is what writes the pending edits of the first.
    s.select(aushub);
    settle();
    EXPECT_EQ(s.selectedId(), aushub);
    EXPECT_EQ(s.detailFields().shortText, "Aushub");
    EXPECT_EQ(stored(humus).text("short_text"), "Humus abtragen");
    EXPECT_DOUBLE_EQ(stored(humus).real("quantity"), 3.0);
    // The total follows the new quantity, 3 * 1234.5 = 3703.5, while the unit price stays as it
    // was.
    EXPECT_DOUBLE_EQ(stored(humus).real("calculation_total"), 3703.5);
    EXPECT_DOUBLE_EQ(stored(humus).real("calculation_unit_price"), 1234.5);
    // Two edited fields make one undo step, so the single undo below brings back the old text.
    EXPECT_EQ(s.undoCount(), steps + 1);

    s.undo();
    settle();
    EXPECT_EQ(stored(humus).text("short_text"), "Humus");
}

TEST_F(DetailEditor, UebernehmenWritesWithoutAChangeButNothingWhileLocked)
{
    LvEditorState& s = open("DE_DIN");
    seed({position("Humus", "0010")});
    s.select(idOf("Humus"));
    const int steps = s.undoCount();
    // Committing writes even without a pending edit, which shows as one more undo step.
    s.commitEditor();
    settle();
    EXPECT_EQ(s.undoCount(), steps + 1);
    EXPECT_FALSE(s.dirty());

    // "published" locks the tender: the edit and the commit below leave no step, no toast and no
    // changed text.
    setStatus("published");
    s.select(idOf("Humus"));
    // Emptied here so that the check below speaks for the edit and the commit alone.
    host.toasts.clear();
    s.editField(Field::shortText, "Gesperrt");
    s.commitEditor();
    settle();
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(s.undoCount(), steps + 1);
    EXPECT_TRUE(host.toasts.isEmpty());
    EXPECT_EQ(stored(idOf("Humus")).text("short_text"), "Humus");
}

// The neutral profile stores what is typed; the field shows three decimals, so the next save stores those.
TEST_F(DetailEditor, ANeutralQuantityIsStoredUnroundedAndTheNextSaveStoresWhatIsShown)
{
    LvEditorState& s = open("ZARNOVA");
    seed({position("Humus", "0010")});
    const QString humus = idOf("Humus");
    s.select(humus);
    s.editField(Field::quantity, "1,23456");
    s.saveEditor();
    settle();
    EXPECT_DOUBLE_EQ(stored(humus).real("quantity"), 1.23456);
    EXPECT_EQ(s.detailFields().quantity, "1,235");
    // No field is touched in between: the commit reads the shown "1,235" back, and the further
    // decimals of 1.23456 are gone.
    s.commitEditor();
    settle();
    EXPECT_DOUBLE_EQ(stored(humus).real("quantity"), 1.235);
}

TEST_F(DetailEditor, AnUnknownUnitInAStrictLvIsRefusedWhileTheShortTextIsSaved)
{
    LvEditorState& s = open("AT_OENORM");
    seed({position("Humus", "01")});
    const QString humus = idOf("Humus");
    s.select(humus);
    // A refused and an accepted field go into the same save. The unit keeps the seeded "m2", and
    // the short text is written all the same.
    s.editField(Field::unit, "Satz");
    s.editField(Field::shortText, "Humus neu");
    host.toasts.clear();
    s.saveEditor();
    settle();
    ASSERT_EQ(host.toasts.size(), 1);
    EXPECT_TRUE(host.toasts.front().startsWith("Einheit „Satz“ gibt es in Österreich · ÖNORM nicht"));
    EXPECT_EQ(stored(humus).text("unit"), "m2");
    EXPECT_EQ(stored(humus).text("short_text"), "Humus neu");
}

TEST_F(DetailEditor, EscapeRestoresTheStoredValuesAndTheTabChipSavesFirst)
{
    LvEditorState& s = open("DE_DIN");
    seed({position("Humus", "0010", 2.0, 10.0)});
    const QString humus = idOf("Humus");
    s.select(humus);
    s.editField(Field::ep, "99");
    s.setKind(LvPositionKind::eventual);
    // Calculated from the unsaved fields, 2 * 99 = 198. A position of this kind shows its total
    // but does not count in the sum.
    EXPECT_EQ(LvEditorRules::detailTotal(s.detailFields()), "GP 198,00 € · zählt nicht in die Summe");
    // Discarding brings back the price and the kind together, from the stored row.
    s.discardToGrid();
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(s.detailFields().ep, "10,00");
    EXPECT_EQ(s.detailFields().kind, LvPositionKind::normal);

    s.editField(Field::longText, "Oberboden 30 cm");
    // Switching the tab is the only trigger here, so the stored long text shows that it saves
    // first.
    s.setDetailTab(1);
    settle();
    EXPECT_EQ(s.detailTab(), 1);
    EXPECT_EQ(stored(humus).text("long_text"), "Oberboden 30 cm");
}

TEST_F(DetailEditor, ZuordnenStoresTheChosenItemAndACancelledPickKeepsTheEdits)
{
    // The state is built by hand in this test because the picker callback has to be in the inputs
    // before the state is made.
    LvEditorInputs inputs = makeTender("DE_DIN", {position("Humus", "0010")});
    QStringList searches;
    std::optional<ZarnRow> answer;
    // Answers at once with whatever `answer` holds. It is captured by reference, so the first call
    // is a cancelled pick and the second, after the assignment below, returns an item.
    inputs.onPickClassification = [&](const QString& search, std::function<void(std::optional<ZarnRow>)> done) {
        searches << search;
        done(answer);
    };
    state = std::make_unique<LvEditorState>(inputs, host);
    state->start();
    settle();
    LvEditorState& s = *state;
    const QString humus = idOf("Humus");
    s.select(humus);
    // The blanks at both ends tell two things apart: the search gets the trimmed text, while the
    // field keeps them after the cancelled pick.
    s.editField(Field::shortText, " Humus abtragen ");
    s.assignCostItem();
    settle();
    EXPECT_EQ(searches, QStringList{"Humus abtragen"});
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(s.detailFields().shortText, " Humus abtragen ");

    // The item is put into the master classification before the picker returns its id.
    costs.importMasterClassification(ordered_json::array({{{"zarnId", "ZT-100"}, {"name", "Erdbau"}}}));
    ZarnRow item;
    item.insert("zarn_id", "ZT-100");
    answer = item;
    // A chosen item is stored together with the pending short text, which is why nothing is dirty
    // afterwards.
    s.assignCostItem();
    settle();
    EXPECT_EQ(stored(humus).text("zarn_id"), "ZT-100");
    EXPECT_EQ(stored(humus).text("short_text"), "Humus abtragen");
    EXPECT_FALSE(s.dirty());
}

TEST_F(DetailEditor, ARowDeletedMeanwhileIsNotSaved)
{
    LvEditorState& s = open("DE_DIN");
    seed({position("Humus", "0010"), position("Aushub", "0020")});
    s.select(idOf("Humus"));
    s.editField(Field::shortText, "weg");
    // Deletes past the editor state, which still holds the row and its pending edit.
    structure.deleteBlock(tenderId, idOf("Humus"));
    const int steps = s.undoCount();
    // The save finds no row to write to: it adds no undo step and does not bring the position
    // back.
    s.saveEditor();
    settle();
    EXPECT_EQ(s.undoCount(), steps);
    EXPECT_EQ(texts(), QStringList{"Aushub"});
}

// A structure command stores the pending edits first: its own undo step comes after theirs.
TEST_F(DetailEditor, ANewRowAndTheTakeoffSaveThePendingEditsFirst)
{
    LvEditorState& s = open("DE_DIN");
    seed({position("Humus", "0010")});
    const QString humus = idOf("Humus");
    s.select(humus);
    const int steps = s.undoCount();
    s.editField(Field::shortText, "Oberboden");
    s.newPosition();
    settle();
    EXPECT_EQ(texts(), (QStringList{"Oberboden", "Neue Position"}));
    // One step for the saved short text and one for the new row. The undo below takes back the row
    // alone and leaves "Oberboden".
    EXPECT_EQ(s.undoCount(), steps + 2);
    EXPECT_EQ(s.detailFields().shortText, "Neue Position");

    s.undo();
    settle();
    EXPECT_EQ(texts(), QStringList{"Oberboden"});
    s.select(humus);
    s.editField(Field::oz, "0020");
    // Opening the quantities counts as leaving the fields too, so the typed number is stored
    // first.
    s.openQuantities();
    settle();
    EXPECT_EQ(numbers(), QStringList{"0020"});
}

// ---- the panel

class DetailPanel : public DetailEditor {
protected:
    // Builds and shows a real editor on a new tender. Use its own state in these tests, not the
    // fixture's `state`, which is not set up here.
    LvEditor& show(const QString& profile, const QList<LvDraft>& drafts = {})
    {
        LvEditorInputs inputs = makeTender(profile, drafts);
        editor = std::make_unique<LvEditor>(inputs);
        editor->resize(1400, 900);
        editor->show();
        // The key and focus checks need an active window; without one setFocus would not make a
        // field the focus widget.
        editor->activateWindow();
        settle(&editor->state());
        return *editor;
    }
    void wait() { settle(&editor->state()); }
    // Finds a visible widget by name. A hidden one with that name is passed over, so a null result
    // means that the current view does not show it.
    template <class T> T* child(const QString& name) const
    {
        for (T* found : editor->findChildren<T*>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Looks the id up in the rows the editor has loaded, and gives an empty string when none has
    // the text.
    QString idIn(const QString& text) const
    {
        for (const ZarnRow& row : editor->state().rows())
            if (row.text("short_text") == text)
                return row.text("id");
        return {};
    }
    std::unique_ptr<LvEditor> editor;
};

TEST_F(DetailPanel, TheHelpCardHeadingAndPositionViews)
{
    LvEditor& e = show("DE_DIN", {heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010", 2.0, 10.0)});
    // Without a selected row the panel shows the keyboard help instead of the fields.
    e.state().select(std::nullopt);
    ASSERT_TRUE(child<QLabel>("lv.help.title"));
    EXPECT_EQ(child<QLabel>("lv.help.title")->text(), "Bedienung mit der Tastatur");
    EXPECT_EQ(child<QLabel>("lv.help.key.9")->text(), "Strg+Enter");
    // The keys are numbered from 0, so 9 is the last entry and 10 must not be there.
    EXPECT_FALSE(child<QLabel>("lv.help.key.10"));

    e.state().select(idIn("Erdarbeiten"));
    EXPECT_EQ(child<QLabel>("lv.detail.title")->text(), "Titel · Stufe 1");
    // A heading has neither a quantity nor tabs, so both lookups come back empty.
    EXPECT_FALSE(child<QLineEdit>("lv.edit.qty"));
    EXPECT_FALSE(child<QPushButton>("lv.detailTab.0"));

    const QString humus = idIn("Humus");
    e.state().select(humus);
    EXPECT_EQ(child<QLabel>("lv.detail.title")->text(), "Position 01.0010");
    EXPECT_EQ(child<QLineEdit>("lv.edit.qty")->text(), "2");
    EXPECT_FALSE(child<QLineEdit>("lv.edit.qty")->isReadOnly());
    // The row's id is part of the box's name, so the lookup also shows which position the box
    // belongs to.
    auto* kind = child<QComboBox>("lv.edit.kind." + humus);
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->itemText(1), "E · Bedarfsposition");
    // Emitted by hand because QComboBox sends `activated` for a user's choice, not when the index
    // is set in code.
    emit kind->activated(1);
    EXPECT_EQ(child<QLabel>("lv.edit.total")->text(), "GP 20,00 € · zählt nicht in die Summe");
    EXPECT_TRUE(child<QLabel>("lv.edit.kindInfo")->text().startsWith("Wird nur bei Bedarf"));
    EXPECT_EQ(child<QLabel>("lv.edit.costLink")->text(), "Keiner Kostenposition zugeordnet");

    // Typing in the quantity follows in the total; Esc in the field view drops it.
    QLineEdit* qty = child<QLineEdit>("lv.edit.qty");
    qty->setFocus();
    // Selected first, so that the key replaces the "2" instead of making it "23" or "32".
    qty->selectAll();
    QTest::keyClicks(qty, "3");
    EXPECT_EQ(child<QLabel>("lv.edit.total")->text(), "GP 30,00 € · zählt nicht in die Summe");
    QTest::keyClick(qty, Qt::Key_Escape);
    EXPECT_EQ(child<QLineEdit>("lv.edit.qty")->text(), "2");
    EXPECT_FALSE(e.state().dirty());
}

TEST_F(DetailPanel, AnotherRowOfTheSameKindIsFilledIntoThePanelShown)
{
    LvEditor& e = show("DE_DIN", {heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010", 2.0, 10.0),
                                  heading(0, "Mauerwerk", "02"), position("Wand", "02.0010", 3.0, 5.0)});
    const QString humus = idIn("Humus");
    const QString wand = idIn("Wand");
    e.state().select(humus);
    // The pointers are kept to compare them after the next selection: the panel should refill its
    // widgets, not build new ones.
    QLineEdit* qty = child<QLineEdit>("lv.edit.qty");
    ASSERT_TRUE(qty);
    QComboBox* kind = child<QComboBox>("lv.edit.kind." + humus);
    ASSERT_TRUE(kind);
    // Moves the box off index 0 and drops the edit again, so index 0 for the other row shows that
    // the kind was filled in anew.
    emit kind->activated(1);
    e.state().discardToGrid();
    e.state().select(wand);
    wait();
    // The same fields show the other row: texts, kind, total and the kind box's name.
    EXPECT_EQ(child<QLineEdit>("lv.edit.qty"), qty);
    EXPECT_EQ(qty->text(), "3");
    EXPECT_EQ(child<QLineEdit>("lv.edit.text")->text(), "Wand");
    EXPECT_EQ(child<QLabel>("lv.detail.title")->text(), "Position 02.0010");
    // The same box under a new name: its object name follows the selected row.
    EXPECT_EQ(child<QComboBox>("lv.edit.kind." + wand), kind);
    EXPECT_EQ(kind->currentIndex(), 0);
    EXPECT_EQ(child<QLabel>("lv.edit.total")->text(), "GP 15,00 €");

    // Headings: each shows its own subtotal.
    e.state().select(idIn("Erdarbeiten"));
    // Each heading has one position, so the subtotals are 2 * 10 = 20 here and 3 * 5 = 15 for the
    // other.
    EXPECT_EQ(child<QLabel>("lv.detail.subtotal")->text(), "20,00 €");
    QLabel* subtotal = child<QLabel>("lv.detail.subtotal");
    e.state().select(idIn("Mauerwerk"));
    EXPECT_EQ(child<QLabel>("lv.detail.subtotal"), subtotal);
    EXPECT_EQ(subtotal->text(), "15,00 €");
    EXPECT_EQ(child<QLineEdit>("lv.edit.text")->text(), "Mauerwerk");
}

TEST_F(DetailPanel, WithQuantityLinesTheQuantityIsDerivedAndTheTabListsThem)
{
    LvEditor& e = show("DE_DIN", {position("Wand", "0010", 1.0, 10.0)});
    const QString wand = idIn("Wand");
    e.state().select(wand);
    // 4.5 * 2.8 - 0.9 * 2.1 = 12.6 - 1.89 = 10.71, and the second line adds 1 to make 11.71. The
    // third has no result: it counts as a line but adds nothing to the sum.
    ASSERT_TRUE(
        e.state().saveQuantities(wand, {{"a", "4,5 x 2,8 - 0,9 x 2,1", 10.71}, {"b", "1", 1.0}, {"c", "", {}}}));
    wait();
    QLineEdit* qty = child<QLineEdit>("lv.edit.qty");
    ASSERT_TRUE(qty);
    EXPECT_TRUE(qty->isReadOnly());
    EXPECT_EQ(qty->text(), "11,71");
    EXPECT_EQ(child<QPushButton>("lv.detailTab.1")->text(), "Mengenermittlung (3)");
    // This label is looked for by its text, among the visible ones only, since a hidden label with
    // the old text would prove nothing.
    bool derived = false;
    for (QLabel* label : e.findChildren<QLabel*>())
        derived |= label->isVisible() && label->text() == "Menge (ermittelt)";
    EXPECT_TRUE(derived);

    QTest::mouseClick(child<QPushButton>("lv.detailTab.1"), Qt::LeftButton);
    wait();
    EXPECT_EQ(e.state().detailTab(), 1);
    ASSERT_TRUE(child<QLabel>("lv.qtyTab.info"));
    EXPECT_EQ(child<QLabel>("lv.qtyTab.info")->text(), "3 Zeilen, Summe ist die LV-Menge.");
    EXPECT_EQ(child<QPushButton>("lv.qtyTab.edit")->text(), "Bearbeiten");
    ASSERT_TRUE(child<QLabel>("lv.qtyTab.result.2"));
    EXPECT_EQ(child<QLabel>("lv.qtyTab.result.0")->text(), "10,71 m2");
    // A line without a result stays blank rather than showing a zero.
    EXPECT_EQ(child<QLabel>("lv.qtyTab.result.2")->text(), "");
    EXPECT_EQ(child<QLabel>("lv.qtyTab.sum")->text(), "Menge 11,71 m2");

    // Once the lines are gone the field is editable again.
    e.state().setDetailTab(0);
    // An empty list removes the lines. The first tab is chosen before, because `child` finds the
    // quantity field only while it is visible.
    ASSERT_TRUE(e.state().saveQuantities(wand, {}));
    wait();
    EXPECT_FALSE(child<QLineEdit>("lv.edit.qty")->isReadOnly());
    EXPECT_EQ(child<QPushButton>("lv.detailTab.1")->text(), "Mengenermittlung");
}

TEST_F(DetailPanel, EnterInTheShortTextSavesAndUebernehmenGoesBackToTheGrid)
{
    LvEditor& e = show("DE_DIN", {position("Humus", "0010")});
    const QString humus = idIn("Humus");
    e.state().select(humus);
    QLineEdit* text = child<QLineEdit>("lv.edit.text");
    text->setFocus();
    text->selectAll();
    QTest::keyClicks(text, "Oberboden");
    // Return in the short text saves without leaving the row.
    QTest::keyClick(text, Qt::Key_Return);
    wait();
    EXPECT_EQ(stored(humus).text("short_text"), "Oberboden");
    auto* longText = child<QPlainTextEdit>("lv.edit.long");
    ASSERT_TRUE(longText);
    EXPECT_EQ(child<QLineEdit>("lv.edit.text")->text(), "Oberboden");
    // Nothing has been edited since, so the extra step comes from the button, which writes
    // regardless.
    const int steps = e.state().undoCount();
    QTest::mouseClick(child<QPushButton>("lv.edit.save"), Qt::LeftButton);
    wait();
    EXPECT_EQ(e.state().undoCount(), steps + 1);
    // Ctrl+Enter in the field view starts the save and hands the focus to the grid.
    QLineEdit* oz = child<QLineEdit>("lv.edit.oz");
    oz->setFocus();
    oz->selectAll();
    QTest::keyClicks(oz, "0030");
    QTest::keyClick(oz, Qt::Key_Return, Qt::ControlModifier);
    wait();
    EXPECT_EQ(stored(humus).text("position_no"), "0030");
    // Looked up by name without the visibility test, and compared with the widget that really has
    // the keyboard focus.
    EXPECT_EQ(QApplication::focusWidget(), e.findChild<QWidget*>("lv.grid"));
}

} // namespace
