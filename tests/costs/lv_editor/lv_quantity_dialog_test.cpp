/*
 * Drives the take-off dialog of a tender position through its widgets and checks what reaches the
 * editor's state and the database. Each test builds an editor with show() and then calls
 * openFor(), which selects a position and hands back its open dialog. Fields are looked up by
 * object names such as qty.formula.0, whose number is the zero-based line. After a save the tests
 * settle the editor's state before reading it, because the result may arrive after click() has
 * returned.
 */
#include "core/ui/zarn_snack_bar.h"
#include "costs/lv_editor/lv_editor.h"
#include "costs/lv_quantity_dialog.h"
#include "lv_editor_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class QuantityDialog : public LvEditorTest {
protected:
    LvEditor& show(const QList<LvDraft>& drafts, const QString& status = {})
    {
        // Replaces the editor held in the member, so a reference from an earlier call would
        // dangle. openFor() dereferences that member and needs this to have run first.
        editor = std::make_unique<LvEditor>(makeTender("DE_DIN", drafts, status));
        editor->resize(1200, 800);
        editor->show();
        settle(&editor->state());
        return *editor;
    }
    // The take-off of the position, as the ribbon's tool opens it.
    QDialog* openFor(const QString& shortText)
    {
        // A text that matches no row leaves the selection as it was, so callers pass a short text
        // from their own drafts.
        LvEditorState& s = editor->state();
        for (const ZarnRow& row : s.rows())
            if (row.text("short_text") == shortText)
                s.select(row.text("id"));
        s.openQuantities();
        settle(&s);
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        // The dialog is looked up among the application's top-level widgets. The visibility test
        // skips one that is closed but not yet deleted, which matters when a test opens the dialog
        // twice.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w);
                dialog && dialog->isVisible() && dialog->objectName() == "qty")
                return dialog;
        return nullptr;
    }
    // Gives null for a missing widget; the read-only test relies on that to show that a button
    // does not exist.
    template <class T> static T* in(QDialog* dialog, const QString& name) { return dialog->findChild<T*>(name); }

    std::unique_ptr<LvEditor> editor;
};

TEST_F(QuantityDialog, ResultsFollowTheTypingABrokenLineBlocksAndTheSumBecomesTheQuantity)
{
    LvEditor& e = show({position("Wand", "0010", 5.0, 10.0)});
    QDialog* dialog = openFor("Wand");
    ASSERT_TRUE(dialog);
    auto* formula = in<QLineEdit>(dialog, "qty.formula.0");
    ASSERT_TRUE(formula);
    // 4.5 x 2.8 = 12.60 and 0.9 x 2.1 = 1.89, so the sum is 10.71.
    QTest::keyClicks(formula, "4,5 x 2,8 - 0,9 x 2,1");
    EXPECT_EQ(in<QLabel>(dialog, "qty.sum")->text(), "10,71 m2");
    // Enter inserts a line right after, and a comment only is broken.
    QTest::keyClick(formula, Qt::Key_Return);
    auto* second = in<QLineEdit>(dialog, "qty.formula.1");
    ASSERT_TRUE(second);
    QTest::keyClicks(second, "[Wand]");
    in<QPushButton>(dialog, "qty.save")->click();
    settle(&e.state());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<ZarnSnackBar*>("qty.snack")->text(), "Ein Rechenansatz ist fehlerhaft (rot markiert).");
    // The refused save is all or nothing: the readable first line is not stored either.
    EXPECT_TRUE(structure.quantityLines(e.state().rows()[0].text("id")).isEmpty());

    second->clear();
    // A label without a formula is a valid line. It adds nothing to the sum but is stored, hence
    // the count of 2 below.
    in<QLineEdit>(dialog, "qty.label.1")->setText("nur Text");
    // A saved dialog may delete itself, and the guarded pointer turns null then, where the raw one
    // would dangle.
    QPointer<QDialog> alive = dialog;
    in<QPushButton>(dialog, "qty.save")->click();
    settle(&e.state());
    QCoreApplication::processEvents();
    EXPECT_TRUE(!alive || !alive->isVisible());
    EXPECT_DOUBLE_EQ(e.state().rows()[0].real("quantity"), 10.71);
    const QString id = e.state().rows()[0].text("id");
    EXPECT_EQ(e.state().quantityLineCounts().value(id), 2);

    // Opened again: the stored lines.
    QDialog* again = openFor("Wand");
    ASSERT_TRUE(again);
    EXPECT_EQ(in<QLineEdit>(again, "qty.formula.0")->text(), "4,5 x 2,8 - 0,9 x 2,1");
    EXPECT_EQ(in<QLineEdit>(again, "qty.label.1")->text(), "nur Text");
    again->reject();
}

TEST_F(QuantityDialog, ALockedLvShowsTheLinesReadOnly)
{
    show({position("Wand", "0010", 5.0)}, "published");
    QDialog* dialog = openFor("Wand");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(in<QPushButton>(dialog, "qty.save"));
    EXPECT_FALSE(in<QPushButton>(dialog, "qty.add"));
    EXPECT_EQ(in<QPushButton>(dialog, "qty.cancel")->text(), "Schließen");
    EXPECT_TRUE(in<QLineEdit>(dialog, "qty.formula.0")->isReadOnly());
    dialog->reject();
}

TEST_F(QuantityDialog, RemovingTheOnlyLineLeavesAnEmptyOne)
{
    show({position("Wand", "0010", 5.0)});
    QDialog* dialog = openFor("Wand");
    ASSERT_TRUE(dialog);
    auto* controller = dialog->findChild<LvQuantityDialog*>();
    ASSERT_TRUE(controller);
    // The dialog starts with one line, so two additions make three. The third removal hits the
    // last line, which is replaced by an empty one instead of leaving none.
    controller->addLine();
    controller->addLine(0);
    EXPECT_EQ(controller->lineCount(), 3);
    for (int i = 0; i < 3; ++i)
        controller->removeLine(0);
    EXPECT_EQ(controller->lineCount(), 1);
    EXPECT_TRUE(in<QLineEdit>(dialog, "qty.formula.0")->text().isEmpty());
    dialog->reject();
}

} // namespace

namespace {

// A save that fails keeps the dialog open with what was typed, and a second try can still run.
TEST_F(QuantityDialog, AFailedSaveKeepsTheDialogAndItsLines)
{
    LvEditor& e = show({position("Wand", "0010", 5.0)});
    QDialog* dialog = openFor("Wand");
    ASSERT_TRUE(dialog);
    in<QLineEdit>(dialog, "qty.formula.0")->setText("3");
    // Makes the database abort the update of the position's quantity, so the save gets past the
    // dialog's own checks and fails on writing.
    db().execute("CREATE TRIGGER refuse BEFORE UPDATE OF quantity ON ava_lv_nodes BEGIN SELECT RAISE(ABORT, 'nein'); "
                 "END");
    in<QPushButton>(dialog, "qty.save")->click();
    settle(&e.state());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(in<QLineEdit>(dialog, "qty.formula.0")->text(), "3");
    EXPECT_DOUBLE_EQ(e.state().rows()[0].real("quantity"), 5.0);

    db().execute("DROP TRIGGER refuse");
    in<QPushButton>(dialog, "qty.save")->click();
    settle(&e.state());
    EXPECT_DOUBLE_EQ(e.state().rows()[0].real("quantity"), 3.0);
}

} // namespace
