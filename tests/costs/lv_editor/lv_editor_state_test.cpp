/*
 * Runs the editor's commands on an LV in a test database: insert, delete, move, shift, copy,
 * paste, renumber, unlock and undo. A test seeds rows, selects one, gives a command and calls
 * settle() so that its work is finished before results are read. The outcome is then checked in
 * the editor's rows, and in several tests also in the stored ones read through structure. The host
 * stands in for the user: it records toasts and questions and answers them with host.answer.
 * Commands need an unlocked LV and run one at a time.
 */
#include "lv_editor_fixture.h"

#include <gtest/gtest.h>

namespace {

using Editor = LvEditorTest;

TEST_F(Editor, NewPositionAndHeadingInAnEmptyDinLv)
{
    LvEditorState& s = open();
    int flags = 0;
    // Gathers the flags of every signal, since it is not fixed which one of them carries
    // focusText.
    QObject::connect(&s, &LvEditorState::changed, [&flags](int f) { flags |= f; });
    s.newPosition();
    settle();
    ASSERT_EQ(texts(), QStringList{"Neue Position"});
    // Without a heading above it the position gets only the position part of the mask, starting at
    // 10.
    EXPECT_EQ(numbers(), QStringList{"0010"});
    EXPECT_EQ(s.selectedId(), idOf("Neue Position"));
    EXPECT_TRUE(flags & LvEditorState::focusText);
    EXPECT_EQ(s.undoCount(), 1);

    // With the position selected a title begins at it: the position comes under it.
    s.newHeading(0);
    settle();
    EXPECT_EQ(texts(), (QStringList{"Neuer Titel", "Neue Position"}));
    EXPECT_EQ(numbers().front(), "01");
    EXPECT_EQ(s.placements()[1].parentId, idOf("Neuer Titel"));
    EXPECT_EQ(s.selectedId(), idOf("Neuer Titel"));
    EXPECT_EQ(s.currentHeadingLevel(), 0);
    EXPECT_TRUE(host.toasts.isEmpty());
}

TEST_F(Editor, NewRowInsideACollapsedHeadingExpandsItsChain)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), heading(1, "Aushub", "01.01"), position("Humus", "01.01.0010")});
    s.setCollapsed(idOf("Erdarbeiten"), true);
    s.setCollapsed(idOf("Aushub"), true);
    // Erdarbeiten hides the whole chain, so collapsing Aushub as well makes no visible difference
    // but leaves two headings to expand.
    EXPECT_EQ(s.visible(), QList<int>{0});
    // A hidden row can be selected. The new position goes in after it, inside both collapsed
    // headings, and would be selected but out of sight if either stayed collapsed.
    s.select(idOf("Humus"));
    s.newPosition();
    settle();
    EXPECT_TRUE(s.collapsed().isEmpty());
    EXPECT_EQ(texts(), (QStringList{"Erdarbeiten", "Aushub", "Humus", "Neue Position"}));
    EXPECT_EQ(numbers().back(), "01.01.0020");
}

TEST(LvEditorLabels, LevelNamesFollowTheProfile)
{
    // Profiles name only their upper levels; below those the label is a number one above the
    // level, so AT_OENORM level 2 is "Stufe 3". Level 7 still gives "Stufe 4", as the number goes
    // no higher.
    const struct {
        const char* profile;
        int level;
        const char* label;
    } cases[] = {
        {"DE_DIN", 0, "Neuer Titel"},
        {"DE_DIN", 2, "Neuer Unter-Untertitel"},
        {"ZARNOVA", 1, "Neuer Untertitel"},
        {"AT_OENORM", 0, "Neue Leistungsgruppe"},
        {"AT_OENORM", 1, "Neue Unterleistungsgruppe"},
        {"AT_OENORM", 2, "Neue Stufe 3"},
        {"CH_SIA", 0, "Neues Kapitel"},
        {"LI_SIA", 1, "Neuer Abschnitt"},
        {"CH_SIA", 2, "Neuer Unterabschnitt"},
        {"CH_SIA", 7, "Neue Stufe 4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LvEditorRules::newLabel(c.profile, c.level), c.label) << c.profile << " " << c.level;
}

// 31 changes keep the newest 30 steps: undoing them all gives the rows after the first change,
// every column of every row as it was.
TEST_F(Editor, ThirtyUndosLeadBackToTheStateAfterTheFirstChange)
{
    LvEditorState& s = open();
    s.newPosition();
    settle();
    // Taken from the database, not from the editor, so the comparison at the end covers what was
    // really stored.
    const ZarnRows afterFirst = AvaLvNode::toRows(structure.ordered(tenderId));
    // Thirty more changes make 31 steps, one more than the history holds. The step leading back to
    // the empty LV drops out, so the undos end at one row, not at none.
    for (int i = 1; i < 31; ++i) {
        s.newPosition();
        settle();
    }
    EXPECT_EQ(s.undoCount(), LvUndoHistory::capacity);
    EXPECT_EQ(s.rows().size(), 31);
    for (int i = 0; i < 30; ++i) {
        s.undo();
        settle();
    }
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), afterFirst);
    EXPECT_EQ(s.rows(), afterFirst);
    host.toasts.clear();
    // One undo too many must change nothing and give exactly one message.
    s.undo();
    settle();
    EXPECT_EQ(host.toasts, QStringList{"Nichts mehr rückgängig zu machen."});
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), afterFirst);
}

TEST_F(Editor, AnImpossibleMoveLeavesNoStepAndSaysNothing)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010"), position("Mutterboden", "01.0020")});
    // Erdarbeiten is the first row, and Humus is the first under its heading and may not leave it
    // upwards. Neither move may leave a step, or the next undo would appear to do nothing.
    for (const char* text : {"Erdarbeiten", "Humus"}) {
        s.select(idOf(text));
        s.move(-1);
        settle();
        EXPECT_EQ(s.undoCount(), 0) << text;
    }
    EXPECT_TRUE(host.toasts.isEmpty());
    s.select(idOf("Mutterboden"));
    // Mutterboden has Humus before it under the same heading, so the two change places, and the
    // selection stays with the moved row.
    s.move(-1);
    settle();
    EXPECT_EQ(texts(), (QStringList{"Erdarbeiten", "Mutterboden", "Humus"}));
    EXPECT_EQ(s.selectedId(), idOf("Mutterboden"));
    EXPECT_EQ(s.undoCount(), 1);
}

// The take-off lines of a deleted position come back with it, and so does the quantity made of them.
TEST_F(Editor, UndoingADeleteBringsTheQuantityLinesBack)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010"), position("Kies", "01.0020")});
    const QString humus = idOf("Humus");
    // Written straight into the table, past the editor, so its line counts are right only after
    // the reload below.
    for (int i = 0; i < 2; ++i)
        db().execute("INSERT INTO ava_lv_quantity_lines (id, node_id, sort_order, label, formula, result, created_at) "
                     "VALUES (?, ?, ?, 'Achse A', '4,5 x 2', 9.0, '2026-01-01T00:00:00.000Z')",
                     {QString("q%1").arg(i), humus, i});
    s.reload();
    settle();
    EXPECT_EQ(s.quantityLineCounts().value(humus), 2);
    // Kept whole, to compare the lines brought back by undo with these and not just their number.
    const ZarnRows lines = structure.tenderQuantityLines(tenderId);

    s.select(idOf("Erdarbeiten"));
    s.deleteSelected();
    settle();
    // Must hold before questions[0] is read.
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].title, "Titel löschen?");
    EXPECT_EQ(host.questions[0].text, "„Erdarbeiten“ wird mit allen 2 Zeilen darunter gelöscht.");
    EXPECT_TRUE(s.rows().isEmpty());
    // Deleting the heading takes its positions along, and their take-off lines with them; undo
    // therefore has to restore both.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ava_lv_quantity_lines").toInt(), 0);
    EXPECT_FALSE(s.selectedId());

    s.undo();
    settle();
    EXPECT_EQ(texts(), (QStringList{"Erdarbeiten", "Humus", "Kies"}));
    EXPECT_EQ(structure.tenderQuantityLines(tenderId), lines);
    EXPECT_EQ(s.quantityLineCounts().value(humus), 2);
    EXPECT_EQ(host.toasts.back(), "Rückgängig gemacht.");
}

TEST_F(Editor, DeleteSelectsTheNextRowElseThePreviousAndAsksFirst)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), heading(1, "Aushub", "01.01"), position("Humus", "01.01.0010"),
          position("Kies", "01.01.0020"), position("Sand", "01.01.0030"), heading(0, "Mauerwerk", "02")});
    s.select(idOf("Erdarbeiten"));
    // The answer "no" must leave rows and history untouched.
    host.answer = false;
    s.deleteSelected();
    settle();
    // The 4 are all rows below the heading down to Mauerwerk: the subtitle Aushub and its three
    // positions.
    EXPECT_EQ(host.questions.back().text, "„Erdarbeiten“ wird mit allen 4 Zeilen darunter gelöscht.");
    EXPECT_EQ(s.rows().size(), 6);
    EXPECT_EQ(s.undoCount(), 0);

    host.answer = true;
    // The whole block goes, and the selection passes to the first row after it.
    s.deleteSelected();
    settle();
    EXPECT_EQ(texts(), QStringList{"Mauerwerk"});
    EXPECT_EQ(s.selectedId(), idOf("Mauerwerk"));

    // The new position becomes the last row, so after its deletion there is no next one and the
    // selection falls back to Mauerwerk.
    s.newPosition();
    settle();
    s.deleteSelected();
    settle();
    EXPECT_EQ(host.questions.back().title, "Position löschen?");
    EXPECT_EQ(host.questions.back().text, "„Neue Position“ wird gelöscht.");
    EXPECT_EQ(s.selectedId(), idOf("Mauerwerk"));
    // With the only row gone there is nothing left to select.
    s.deleteSelected();
    settle();
    EXPECT_TRUE(s.rows().isEmpty());
    EXPECT_FALSE(s.selectedId());
}

TEST_F(Editor, ALockedLvRefusesEveryChangeAndWritesNothing)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "0010")});
    setStatus("published");
    ASSERT_TRUE(s.locked());
    const ZarnRows before = AvaLvNode::toRows(structure.ordered(tenderId));
    // No step exists yet, and an empty history is reported ahead of the lock. With a step present,
    // the lock message comes instead, as UndoWithStepsIsRefusedWhileLocked shows.
    s.undo();
    EXPECT_EQ(host.toasts, QStringList{"Nichts mehr rückgängig zu machen."});
    host.toasts.clear();

    s.select(idOf("Erdarbeiten"));
    const QList<std::function<void()>> commands = {
        [&] { s.newPosition(); },
        [&] { s.newHeading(0); },
        [&] { s.insertDrafts({position("Kies")}, false, false); },
        [&] { s.deleteSelected(); },
        [&] { s.move(1); },
        [&] { s.shift(1); },
        [&] { s.renumber(); },
    };
    // Settling after each command gives a write that slipped through the time to show in the
    // comparison with `before`.
    for (const auto& command : commands) {
        command();
        settle();
    }
    // Exactly one message for each command, in place of its usual ones.
    EXPECT_EQ(host.toasts, QStringList(commands.size(), LvEditorRules::lockMessage()));
    EXPECT_EQ(host.toasts.front(), "Das LV ist versendet (In Ausschreibung) – Gliederung und OZ sind gesperrt. Oben "
                                   "„Sperre aufheben“, wenn es wirklich geändert werden muss.");
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), before);
    EXPECT_EQ(s.undoCount(), 0);
    // Deleting and renumbering are refused before they ask; a question whose "yes" has no effect
    // would mislead.
    EXPECT_TRUE(host.questions.isEmpty());

    // Copying and selecting stay free.
    s.copySelected();
    // Humus belongs to Erdarbeiten by its place in the order, although its number 0010 lacks the
    // heading's 01.
    EXPECT_EQ(host.toasts.back(), "2 Zeilen kopiert (Gliederung mit Inhalt).");

    host.answer = false;
    // A "no" keeps the lock; only the confirmed second call sets the status back to draft.
    s.unlock();
    settle();
    EXPECT_TRUE(s.locked());
    host.answer = true;
    s.unlock();
    settle();
    EXPECT_EQ(host.questions.back().title, "Sperre aufheben?");
    EXPECT_EQ(host.questions.back().confirmName, "lv.unlock.confirm");
    EXPECT_EQ(structure.tenderStatus(tenderId), "draft");
    EXPECT_FALSE(s.locked());
}

TEST_F(Editor, UndoWithStepsIsRefusedWhileLocked)
{
    LvEditorState& s = open();
    s.newPosition();
    settle();
    setStatus("awarded");
    host.toasts.clear();
    s.undo();
    settle();
    EXPECT_EQ(host.toasts, QStringList{LvEditorRules::lockMessage()});
    // The refused undo must not use up its step, so it is still there once the LV is unlocked.
    EXPECT_EQ(s.undoCount(), 1);
    EXPECT_EQ(s.rows().size(), 1);
}

TEST_F(Editor, CopyAndPasteABlock)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), heading(1, "Aushub", "01.01"), position("Humus", "01.01.0010", 2.5, 8.5)});
    db().execute("UPDATE ava_lv_nodes SET position_kind = 'eventual', tender_total = 77 WHERE id = ?", {idOf("Humus")});
    s.select(idOf("Erdarbeiten"));
    s.copySelected();
    // The text form has tabs between fields and CRLF between lines. A heading is set in by one tab
    // for each level, a position is not; quantities have three decimals, prices two. The editor
    // keeps the rows themselves in its own clipboard as well.
    EXPECT_EQ(host.clipboard, "01\tErdarbeiten\r\n\t01.01\tAushub\r\n01.01.0010\tHumus\t2,500\tm2\t8,50");
    EXPECT_EQ(host.toasts.back(), "3 Zeilen kopiert (Gliederung mit Inhalt).");
    ASSERT_EQ(s.clipboard().size(), 3);
    EXPECT_EQ(s.clipboard()[1].hierarchyLevel, 1);

    // The copy goes in behind the selected block on the same level, so it is numbered 02 and its
    // subtitle and position follow with 02.01 and 02.01.0010.
    s.paste();
    settle();
    EXPECT_EQ(host.toasts.back(), "3 Zeilen eingefügt.");
    EXPECT_EQ(texts(), (QStringList{"Erdarbeiten", "Aushub", "Humus", "Erdarbeiten", "Aushub", "Humus"}));
    EXPECT_EQ(numbers(), (QStringList{"01", "01.01", "01.01.0010", "02", "02.01", "02.01.0010"}));
    const ZarnRow copy = s.rows().back();
    // Quantity travels with a copy, but the pasted position is of normal kind and has no tender
    // total.
    EXPECT_EQ(copy.text("position_kind"), "normal");
    EXPECT_EQ(copy.real("tender_total"), 0.0);
    EXPECT_EQ(copy.real("quantity"), 2.5);
    // Row 3 is the pasted heading, the first row of the new block.
    EXPECT_EQ(s.selectedId(), s.rows()[3].text("id"));

    // A single position copies as one line.
    s.select(idOf("Humus"));
    s.copySelected();
    EXPECT_EQ(host.toasts.back(), "Zeile kopiert.");
}

TEST_F(Editor, RenumberAsksThenNumbersAndSaysWhenThereIsNothingToDo)
{
    LvEditorState& s = open();
    // The heading already fits the mask and "7" does not, so the question speaks of 1 in 2
    // numbers.
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "7")});
    host.answer = false;
    s.renumber();
    settle();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].title, "Neu nummerieren");
    EXPECT_TRUE(host.questions[0].text.startsWith("1 von 2 Ordnungszahlen werden nach der Maske 11.22.PPPP (Beispiel "
                                                  "01.01.0010, Schritt 10) neu vergeben.\n\nAchtung bei LV"));
    EXPECT_EQ(numbers(), (QStringList{"01", "7"}));
    EXPECT_EQ(s.undoCount(), 0);

    host.answer = true;
    s.renumber();
    settle();
    // Directly under a title the subtitle part is left out: 01.0010, not 01.00.0010.
    EXPECT_EQ(numbers(), (QStringList{"01", "01.0010"}));
    EXPECT_EQ(host.toasts.back(), "1 Ordnungszahlen neu vergeben.");
    EXPECT_EQ(s.undoCount(), 1);

    // Nothing differs any more, so a message replaces the question and the count of questions
    // stays at 2.
    s.renumber();
    settle();
    EXPECT_EQ(host.toasts.back(), "Alle Ordnungszahlen entsprechen bereits der Maske 11.22.PPPP.");
    EXPECT_EQ(host.questions.size(), 2);
}

TEST_F(Editor, RenumberRefusesTooDeepAnLvAndNpkNumbers)
{
    LvEditorState& s = open();
    // The headings reach level 2, which makes three levels against the two of the mask 11.22.PPPP.
    seed({heading(0, "A", "01"), heading(1, "B", "01.01"), heading(2, "C", "01.01.01"), position("P")});
    // The refusal comes at once, before any work is started, so the toast can be read without
    // settle().
    s.renumber();
    EXPECT_EQ(host.toasts.back(),
              "Das LV hat 3 Gliederungsstufen, die OZ-Maske nur 2. Bitte zuerst die OZ-Maske anpassen.");
    // The new mask reaches the editor only through the reload. This time the kind of numbers is
    // the reason for the refusal, no longer the depth.
    structure.setMask(tenderId, OzMask({3}, 6, false, 1));
    s.reload();
    settle();
    s.renumber();
    EXPECT_EQ(host.toasts.back(), "NPK-Nummern (SIA 451 / CRBX) sind durch den Katalog festgelegt und werden nicht "
                                  "neu nummeriert.");
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_EQ(s.undoCount(), 0);
}

TEST_F(Editor, ShiftMessages)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010"), heading(0, "Mauerwerk", "02")});
    s.select(idOf("Humus"));
    s.shift(1);
    EXPECT_EQ(host.toasts.back(), "Ein- und Ausrücken geht bei Gliederungen (Titel, Untertitel …). Positionen "
                                  "gehören immer zur Gliederung darüber.");
    s.select(idOf("Erdarbeiten"));
    // Erdarbeiten is on level 0 already, and indenting it fails too, as no heading stands before
    // it to take it in.
    s.shift(-1);
    settle();
    EXPECT_EQ(host.toasts.back(), "Ausrücken nicht möglich: schon oberste Ebene.");
    EXPECT_EQ(s.undoCount(), 0);
    s.shift(1);
    settle();
    EXPECT_EQ(host.toasts.back(), "Einrücken nicht möglich: davor muss eine Gliederung derselben Ebene stehen, und "
                                  "die OZ-Maske hat 2 Stufen.");
    s.select(idOf("Mauerwerk"));
    // Mauerwerk has Erdarbeiten on the same level before it, so it can go under it. This is the
    // only shift of the test that leaves an undo step.
    s.shift(1);
    settle();
    EXPECT_EQ(s.level(2), 1);
    EXPECT_EQ(s.undoCount(), 1);
}

// Inserting with `replace` takes the place of the whole LV in one step; undo brings every former
// row back, ids included.
TEST_F(Editor, ReplaceAndUndo)
{
    LvEditorState& s = open();
    seed({heading(0, "Erdarbeiten", "01"), position("Humus", "01.0010")});
    const ZarnRows before = AvaLvNode::toRows(structure.ordered(tenderId));
    s.select(idOf("Humus"));
    // The last argument is `replace`. The selected Humus is no insertion point here, since it goes
    // away with the rest, and the drafts keep their own numbers 05 and 05.0010.
    s.insertDrafts({heading(0, "Neu", "05"), position("Neue Leistung", "05.0010")}, true, false, std::nullopt, 0, true);
    settle();
    EXPECT_EQ(texts(), (QStringList{"Neu", "Neue Leistung"}));
    EXPECT_EQ(numbers(), (QStringList{"05", "05.0010"}));
    EXPECT_EQ(host.toasts.back(), "2 Zeilen eingefügt.");
    s.undo();
    settle();
    EXPECT_EQ(AvaLvNode::toRows(structure.ordered(tenderId)), before);
}

// A failing command says so in the one form and keeps its step, so undo goes back to before it.
TEST_F(Editor, AFailedCommandSaysSoAndKeepsItsStep)
{
    LvEditorState& s = open();
    LvDraft bad = position("Kies");
    // An entry in `extra` is written as a column of the row, so an unknown name makes an otherwise
    // good draft fail.
    bad.extra.insert("no_such_column", 1);
    s.insertDrafts({bad}, false, false);
    settle();
    EXPECT_EQ(host.toasts.back(),
              "Einfügen fehlgeschlagen: Die Spalte „no_such_column“ gibt es in den LV-Zeilen nicht.");
    EXPECT_TRUE(s.rows().isEmpty());
    // The step is taken before the write and stays when that fails, so one step is counted though
    // no row was added.
    EXPECT_EQ(s.undoCount(), 1);
    // A failure has to end the busy state too; otherwise every later command would be dropped.
    EXPECT_FALSE(s.busy());
}

// One command at a time: a second one while the first runs is dropped; selecting stays free.
TEST_F(Editor, ACommandWhileAnotherRunsIsDropped)
{
    LvEditorState& s = open();
    seed({position("Humus", "0010")});
    {
        // Holds up the database work until the end of this block, so the first command is certain
        // to be still running when the next ones arrive. It has to be released before settle().
        ZarnTestDatabase::HeldWorker held;
        s.newPosition();
        EXPECT_TRUE(s.busy());
        s.newPosition();
        s.undo();
        s.select(idOf("Humus"));
        EXPECT_EQ(s.selectedId(), idOf("Humus"));
    }
    settle();
    // The second newPosition() was dropped and not queued, or there would be 3 rows; the undo was
    // dropped as well, or the first command's step would be gone.
    EXPECT_EQ(s.rows().size(), 2);
    EXPECT_EQ(s.undoCount(), 1);
}

} // namespace
