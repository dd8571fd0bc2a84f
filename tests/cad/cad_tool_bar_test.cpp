/*
 * Drives the tool bar, the text and calibration dialogs and the measure card of a real drawing
 * page, and compares what the widgets show with the page's state. The fixture writes the sample
 * drawings to a fresh folder, opens one of them in a visible window and waits until its scene is
 * loaded and fitted. The tests act in two ways: through clicks and keys on widgets found by object
 * name, and through taps given straight to the state at canvas points. Events are processed before
 * the bar is read, so that queued updates have reached it.
 */
#include "cad/cad_canvas.h"
#include "cad/cad_viewer_page.h"
#include "core/cad/cad_format.h"
#include "support/cad_fixture.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The window is the parent side of the page and a member of the fixture, so the page has to go
// first: TearDown deletes it before the base is taken down and before the members are destroyed.
class CadToolBarTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad-bar"));
        CadFixture::writeAll(dir);
        window.resize(1024, 700);
        window.show();
        page = CadViewerPage::open(
            &window, CadViewerArgs{dir + "/cache", QDir(dir).filePath("haus_ac1015.dxf"), std::nullopt, "p1"}, {});
        // Loading goes on after open() returns, so the wait runs the event loop. Taps are given in
        // canvas points, which settle on their place in the drawing only once the view is fitted.
        // If this fails, gtest skips the test body but still calls TearDown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().scene() && state().fitted(); }, 20000));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete page;
        ZarnDatabaseFixture::TearDown();
    }

    CadViewerState& state() const { return *page->state(); }
    // Returns the first visible match. Null stands for "absent" as well as "hidden", and the
    // EXPECT_FALSE checks rely on that.
    template <class T> T* shown(const QString& name) const
    {
        for (T* widget : window.findChildren<T*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // A dialog may appear only after the triggering tap has returned, hence the wait of up to two
    // seconds. The condition assigns its find to the outer variable, which is then returned.
    QDialog* dialogNamed(const QString& name) const
    {
        QDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = shown<QDialog>(name)) != nullptr; }, 2000))
            return nullptr;
        return dialog;
    }
    // A canvas point near the middle, and one 150 pixels to its right.
    QPointF middle() const { return QPointF(state().canvasSize().width() / 2.0, state().canvasSize().height() / 2.0); }

    QString dir;
    QWidget window;
    QPointer<CadViewerPage> page;
};

} // namespace

// Goes through the view, markup and edit groups on one page. Each step builds on the tool and
// history left by the one before, so the order of the blocks matters.
TEST_F(CadToolBarTest, TheBarShowsTheActiveGroupsControlsAndTheSelection)
{
    ASSERT_TRUE(shown<QToolButton>("cad.group.view"));
    EXPECT_TRUE(shown<QToolButton>("cad.group.view")->isChecked());
    EXPECT_EQ(shown<QLabel>("cad.groupLabel")->text(), "ANSICHT");
    for (const char* name : {"cad.tool.pan", "cad.tool.distance", "cad.tool.area", "cad.tool.calibrate"})
        EXPECT_TRUE(shown<QToolButton>(name)) << name;
    EXPECT_EQ(shown<QToolButton>("cad.tool.distance")->text(), "Strecke");

    shown<QToolButton>("cad.group.markup")->click();
    QApplication::processEvents();
    // Choosing a group also activates one of its tools: mkCloud here, select for the edit group.
    EXPECT_EQ(state().tool(), CadTool::mkCloud);
    EXPECT_TRUE(shown<QWidget>("cad.markupPanel"));
    EXPECT_EQ(shown<QLabel>("cad.groupLabel")->text(), "MARKIEREN");
    for (const char* name :
         {"cad.color.ffe5484d", "cad.color.fff08c00", "cad.color.ff1e7fd6", "cad.color.ff2f9e44", "cad.color.ff212529"})
        EXPECT_TRUE(shown<QWidget>(name)) << name;
    // Nothing has been marked yet, so the button is present but disabled. The pan tool belongs to
    // the view group and has left the bar.
    EXPECT_FALSE(shown<QToolButton>("cad.markupsToDrawing")->isEnabled());
    EXPECT_FALSE(shown<QToolButton>("cad.tool.pan"));
    QTest::mouseClick(shown<QWidget>("cad.color.ff1e7fd6"), Qt::LeftButton);
    // The swatch's object name carries its colour as hex with alpha first: ff1e7fd6 has to arrive
    // as 0xFF1E7FD6.
    EXPECT_EQ(state().markupColor(), 0xFF1E7FD6u);

    shown<QToolButton>("cad.group.edit")->click();
    QApplication::processEvents();
    EXPECT_EQ(state().tool(), CadTool::select);
    EXPECT_FALSE(shown<QToolButton>("cad.delete")->isEnabled());
    EXPECT_FALSE(shown<QLabel>("cad.selection"));
    EXPECT_TRUE(shown<QToolButton>("cad.drawLayer")->text().startsWith("ZARNOVA"));

    // A new rectangle: selected, described, and the title bar offers its undo.
    shown<QToolButton>("cad.tool.drawRect")->click();
    // Two taps set opposite corners, the second 150 pixels to the right and 90 down.
    state().tap(middle(), Qt::NoModifier);
    state().tap(middle() + QPointF(150, 90), Qt::NoModifier);
    QApplication::processEvents();
    ASSERT_TRUE(shown<QLabel>("cad.selection"));
    EXPECT_EQ(shown<QLabel>("cad.selection")->text(), "LWPOLYLINE · Layer ZARNOVA · neu");
    // The row scrolls; the text stays within the bar.
    QWidget* bar = shown<QWidget>("cad.toolbar");
    EXPECT_LE(shown<QLabel>("cad.selection")->geometry().right(), bar->width());
    EXPECT_TRUE(shown<QToolButton>("cad.delete")->isEnabled());
    EXPECT_EQ(shown<QToolButton>("cad.undo")->toolTip(), "Rückgängig: Rechteck zeichnen");
    EXPECT_EQ(shown<QPushButton>("cad.saveAs")->text(), "Speichern unter … (1)");

    // The shortcut is sent to the canvas, so undo is covered by key and redo by button. With no
    // step left, the undo tool tip falls back to naming the shortcut.
    QTest::keyClick(shown<CadCanvas>("cad.canvas"), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(shown<QToolButton>("cad.redo")->toolTip(), "Wiederholen: Rechteck zeichnen");
    EXPECT_EQ(shown<QToolButton>("cad.undo")->toolTip(), "Rückgängig (Strg+Z)");
    EXPECT_FALSE(shown<QLabel>("cad.selection"));
    shown<QToolButton>("cad.redo")->click();
    QApplication::processEvents();
    EXPECT_EQ(shown<QToolButton>("cad.undo")->toolTip(), "Rückgängig: Rechteck zeichnen");
}

// Covers both forms of the text dialog: one line with a height for drawing text, several lines
// without a height for markup text.
TEST_F(CadToolBarTest, TheTextDialogStaysOpenWithoutTextAndWritesItsHeightInMetres)
{
    state().setTool(CadTool::drawText);
    state().tap(middle(), Qt::NoModifier);
    QDialog* dialog = dialogNamed("cad.text");
    ASSERT_TRUE(dialog);
    auto* height = dialog->findChild<QLineEdit*>("cad.text.height");
    auto* value = dialog->findChild<QLineEdit*>("cad.text.value");
    ASSERT_TRUE(height && value);
    EXPECT_EQ(height->text(), "0,25");
    auto* ok = dialog->findChild<QPushButton*>("cad.text.ok");
    // Blanks count as no text, so OK must leave the dialog open.
    value->setText("   ");
    ok->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    value->setText(" Schacht ");
    // The height is typed in metres with a decimal comma and stored in drawing units. At 0.001
    // metres per unit, 0,5 becomes 0.5 / 0.001 = 500 units.
    height->setText("0,5");
    ok->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().session()->canUndo(); }, 2000));
    EXPECT_EQ(state().session()->undoLabel(), "Text schreiben");
    // The new text is expected to be selected, and its id leads to the created entity. std::get
    // throws if that entity is of another kind.
    const auto& text = std::get<DxfNewText>(*state().session()->createdEntity(*state().selection().begin()));
    EXPECT_EQ(text.text, "Schacht");
    // The house is drawn in millimetres.
    EXPECT_DOUBLE_EQ(text.height, 0.5 / *state().metersPerUnit());

    // The markup text takes several lines and no height.
    std::optional<CadTextAnswer> answer;
    // Kept apart from the answer, because a callback that delivers nullopt would otherwise look
    // like no callback at all.
    bool answered = false;
    page->askText("Text-Markierung", false, [&](std::optional<CadTextAnswer> a) {
        answer = a;
        answered = true;
    });
    dialog = dialogNamed("cad.text");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<QLineEdit*>("cad.text.height"));
    auto* lines = dialog->findChild<QPlainTextEdit*>("cad.text.value");
    ASSERT_TRUE(lines);
    QTest::keyClicks(lines, "Riss");
    // Return has to insert a line break here and not accept the dialog, which is why the dialog
    // must still be visible afterwards.
    QTest::keyClick(lines, Qt::Key_Return);
    QTest::keyClicks(lines, "Ende");
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QPushButton*>("cad.text.ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "Riss\nEnde");
}

TEST_F(CadToolBarTest, CalibratingSetsTheUnitAndTheCardShowsTheResults)
{
    const QPointF a = middle(), b = middle() + QPointF(150, 0);
    // The expected length is built from the snapped points, as the taps snap too. It is in drawing
    // units and must not be zero, since the calibration check divides by it.
    const QPointF pa = state().snap(a), pb = state().snap(b);
    const double d = std::hypot(pb.x() - pa.x(), pb.y() - pa.y());
    ASSERT_GT(d, 0);

    state().tap(a, Qt::NoModifier);
    state().tap(b, Qt::NoModifier);
    QApplication::processEvents();
    QLabel* result = shown<QLabel>("cad.result.0");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text(), "Länge: " + CadFormat::fmt(d * *state().metersPerUnit()) + " m");
    QWidget* card = shown<QWidget>("cad.measureCard");
    ASSERT_TRUE(card);
    EXPECT_LE(card->width(), 460);
    EXPECT_EQ(card->x(), CadCanvas::cardInset);
    // QRect::bottom() is y + height - 1, so the extra 1 gives the true lower edge, which sits one
    // inset above the parent's.
    EXPECT_EQ(card->geometry().bottom() + 1, card->parentWidget()->height() - CadCanvas::cardInset);

    shown<QToolButton>("cad.tool.calibrate")->click();
    state().tap(a, Qt::NoModifier);
    state().tap(b, Qt::NoModifier);
    QDialog* dialog = dialogNamed("cad.calibrate");
    ASSERT_TRUE(dialog);
    auto* value = dialog->findChild<QLineEdit*>("cad.calibrate.value");
    EXPECT_EQ(value->text(), CadViewerState::calibrationProposal(d, state().metersPerUnit()));
    // The apostrophe groups thousands and the comma is the decimal sign, so this reads as 1250.5
    // metres. Over a distance of 2501 units that would make 0.5 metres per unit.
    value->setText("1'250,5");
    QTest::keyClick(value, Qt::Key_Return);
    // The return to the distance tool marks the end of the calibration, so the new unit is read
    // only after it. The earlier result has to be gone by then as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().tool() == CadTool::distance; }, 2000));
    EXPECT_DOUBLE_EQ(*state().metersPerUnit(), 1250.5 / d);
    QApplication::processEvents();
    EXPECT_EQ(shown<QToolButton>("cad.unit")->text(), "kalibriert");
    EXPECT_FALSE(shown<QLabel>("cad.result.0"));
}
