/*
 * Drives the viewer page's side panels and layer picker as a user would, on a small DXF file
 * written for each test. The fixture opens the page on that file and waits until the scene is
 * loaded and fitted; tests then act through widgets found by object name or through
 * CadViewerState, and check list models, labels, the undo state or the grabbed canvas. Markups
 * live in the test database, so one stored by a test is picked up when the page is opened
 * afterwards. Reopening deletes the old page, and with it the widget and state pointers a test
 * still holds.
 */
#include "cad/cad_canvas.h"
#include "cad/cad_panels.h"
#include "cad/cad_viewer_page.h"
#include "cad/painting/cad_tiled_painter.h"
#include "core/cad/cad_markup_repository.h"
#include "support/database_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A DXF record is pairs of lines, a group code and its value: 0 names the entity, 8 the layer, 10
// and 20 are the start, 11 and 21 the end. Numbers are written with six significant digits, enough
// for the whole coordinates used here.
QByteArray cadPanelsLine(double x1, double y1, double x2, double y2, const QByteArray& layer)
{
    return "0\nLINE\n8\n" + layer + "\n10\n" + QByteArray::number(x1) + "\n20\n" + QByteArray::number(y1) + "\n11\n" +
           QByteArray::number(x2) + "\n21\n" + QByteArray::number(y2) + "\n";
}

// A millimetre drawing: ten layers "Dach 1" … "Dach 7", "Wand 1" … "Wand 3"; "Wand 1" holds a
// dense hatch of lines and a text in the middle of the sheet.
class CadPanelsTest : public ZarnDatabaseFixture {
protected:
    // The file has no layer table, so the ten layers come from the entities alone. The order of
    // records matters: the diagonal on "Dach 1" comes first and is therefore entity 0 for the test
    // that moves it.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        dir = ZarnTestEnv::freshDir(QStringLiteral("cad-panels"));
        path = QDir(dir).filePath("plan.dxf");
        QByteArray records = cadPanelsLine(0, 0, 4000, 3000, "Dach 1");
        for (int i = 2; i <= 7; ++i)
            records += cadPanelsLine(i * 100, 2900, i * 100 + 50, 2900, "Dach " + QByteArray::number(i));
        for (int i = 2; i <= 3; ++i)
            records += cadPanelsLine(3900, i * 100, 3950, i * 100, "Wand " + QByteArray::number(i));
        // 51 lines, from 1000 to 2000 in steps of 20: enough ink for the layer's disappearance to
        // stand out in a pixel count.
        for (int y = 1000; y <= 2000; y += 20)
            records += cadPanelsLine(1000, y, 3000, y, "Wand 1");
        records += "0\nTEXT\n8\nWand 1\n10\n1200\n20\n500\n40\n200\n1\nSchnitt A\n";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // $INSUNITS 4 declares millimetres.
        file.write("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + records +
                   "0\nENDSEC\n0\nEOF\n");
        file.close();
        window.resize(1024, 700);
        // The window must really be shown, since the lookups below skip widgets that are not
        // visible.
        window.show();
    }
    void TearDown() override
    {
        // The page goes before the database it works on is taken down. The QPointer is null if the
        // page was never opened or is already gone, and deleting null does nothing.
        delete page;
        ZarnDatabaseFixture::TearDown();
    }

    // Can be called again within a test to see what a fresh page reads back; the old page is
    // deleted first. Loading goes on in the background, so it waits for both the scene and the
    // first fit, as screen positions mean little before that.
    void openPage()
    {
        delete page;
        page = CadViewerPage::open(&window, CadViewerArgs{dir + "/cache", path, std::nullopt, "p1"}, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return state().scene() && state().fitted(); }, 20000));
        QApplication::processEvents();
    }
    CadViewerState& state() const { return *page->state(); }
    // First visible widget of this type and name below the window, or null. A hidden one counts as
    // absent, which is how tests check that a panel's part is not showing.
    template <class T> T* shown(const QString& name) const
    {
        for (T* widget : window.findChildren<T*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    template <class T> T* shownOf() const
    {
        for (T* widget : window.findChildren<T*>())
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Writes straight to the database, past the page, so tests open the page afterwards. "p1" and
    // the path key must match what openPage passes, or the page would not find the markup.
    CadMarkup stored(std::vector<double> points, ZarnDateTime created, const QString& text = {})
    {
        CadMarkup m(CadMarkup::newId(), "p1", ZarnDatabase::pathKey(path), "plan.dxf", CadMarkupKind::rect, 0xFF1E7FD6u,
                    std::move(points), text, "Ada", created);
        CadMarkupRepository::save(db(), m);
        return m;
    }
    // The canvas once every tile has come.
    QImage settledCanvas()
    {
        CadCanvas* canvas = shownOf<CadCanvas>();
        EXPECT_TRUE(canvas);
        QImage image;
        // Grabbing makes the canvas paint, and painting is what requests tiles, so pending() is
        // asked after the grab. Between tries the wait runs the event loop, in which tiles arrive.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                image = canvas->grab().toImage();
                return !canvas->tiles().pending();
            },
            5000));
        return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    QString dir;
    QString path;
    QWidget window;
    QPointer<CadViewerPage> page;
};

// Pixels of the image close to the colour.
int cadPanelsPixels(const QImage& image, const std::function<bool(QColor)>& wanted)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

// Covers the empty panel, then a panel with two stored markups, then one after deleting, drawing
// and reopening. Row names such as cad.markup.1 carry the position in the list, not the markup's
// id, so they shift when a row goes.
TEST_F(CadPanelsTest, TheMarkupsPanelListsNewestFirstZoomsToARowAndDeletes)
{
    openPage();
    state().toggleMarkups();
    QApplication::processEvents();
    ASSERT_TRUE(shown<QWidget>("cad.markupPanel"));
    EXPECT_EQ(shown<QWidget>("cad.markupPanel")->width(), 280);
    EXPECT_EQ(shown<QLabel>("cad.markupPanel.title")->text(), "MARKIERUNGEN (0)");
    ASSERT_TRUE(shown<QLabel>("cad.markupPanel.empty"));
    EXPECT_EQ(shown<QLabel>("cad.markupPanel.empty")->text(),
              "Noch keine Markierungen. Oben „Markieren“ wählen und z. B. eine Wolke um die Stelle ziehen.");

    const CadMarkup older = stored({500, 500, 900, 700}, ZarnDateTime::local(2025, 3, 7, 9, 5));
    const CadMarkup newer = stored({2000, 2000, 2100, 2100}, ZarnDateTime::local(2025, 3, 8, 17, 45), "Fuge offen");
    openPage();
    state().toggleMarkups();
    QApplication::processEvents();
    // Fetched after the second openPage, since the first page's widgets are gone; it stays valid
    // until the page is opened once more.
    CadMarkupListView* list = shownOf<CadMarkupListView>();
    ASSERT_TRUE(list);
    EXPECT_FALSE(shown<QLabel>("cad.markupPanel.empty"));
    EXPECT_EQ(shown<QLabel>("cad.markupPanel.title")->text(), "MARKIERUNGEN (2)");
    ASSERT_EQ(list->listModel()->rowCount(), 2);
    EXPECT_EQ(list->listModel()->at(0).title, "Fuge offen");
    EXPECT_EQ(list->listModel()->at(1).meta, "Ada · 07.03.2025 09:05");
    ASSERT_TRUE(list->hitRect("cad.markup.1"));
    EXPECT_FALSE(list->hitRect("cad.markup.2"));

    // A click on the second row zooms to the older markup and selects it.
    const QRect row = *list->hitRect("cad.markup.1");
    // Aims left of the middle, so that the click lands on the row itself and not on its bin.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center() - QPoint(40, 0));
    EXPECT_EQ(state().selectedMarkupId(), older.id);
    EXPECT_EQ(state().tool(), CadTool::mkSelect);
    EXPECT_TRUE(list->listModel()->at(1).selected);
    // The markup spans 500 to 900 by 500 to 700, so its middle is 700,600, less the origin because
    // the state works in scene coordinates.
    const QPointF centre = state().screen(QPointF(700 - state().scene()->originX(), 600 - state().scene()->originY()));
    EXPECT_NEAR(centre.x(), state().canvasSize().width() / 2.0, 1e-6);

    // The bin of the first row deletes the newer one; the selection of the other stays.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      CadMarkupListView::deleteRect(*list->hitRect("cad.markup.0")).center());
    ASSERT_EQ(list->listModel()->rowCount(), 1);
    EXPECT_EQ(shown<QLabel>("cad.markupPanel.title")->text(), "MARKIERUNGEN (1)");
    EXPECT_EQ(state().selectedMarkupId(), older.id);
    // The row disappears at once, but the undo step may come later, so it is waited for before the
    // tooltip is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().session()->canUndo(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown<QToolButton>("cad.undo")->toolTip(), "Rückgängig: Markierung löschen");
    // Markup steps never offer saving.
    EXPECT_FALSE(shown<QPushButton>("cad.saveAs")->isEnabled());
    EXPECT_EQ(shown<QPushButton>("cad.saveAs")->text(), "Speichern unter …");

    // A new cloud of two clicks: listed first and selected; opened again, the page has both.
    state().setTool(CadTool::mkCloud);
    // Two taps are the opposite corners of the cloud, given in scene coordinates and turned into
    // screen positions by the state.
    state().tap(state().screen({100, 100}), Qt::NoModifier);
    state().tap(state().screen({300, 200}), Qt::NoModifier);
    QApplication::processEvents();
    ASSERT_EQ(list->listModel()->rowCount(), 2);
    EXPECT_TRUE(list->listModel()->at(0).selected);
    EXPECT_EQ(list->listModel()->at(0).title, "Wolke");
    EXPECT_EQ(shown<QToolButton>("cad.undo")->toolTip(), "Rückgängig: Wolke markieren");
    // The new cloud must have reached the database before the page is replaced, otherwise the
    // reopened page could count one markup too few. Two remain: the older rectangle and the cloud.
    ZarnAsync::waitForIdle();
    QApplication::processEvents();
    openPage();
    EXPECT_EQ(state().markups().size(), 2);
}

TEST_F(CadPanelsTest, TheLayerFilterNarrowsTheRowsAndAllSwitchesOnOnlyTheShownOnes)
{
    openPage();
    ASSERT_TRUE(shown<QWidget>("cad.layerPanel"));
    EXPECT_EQ(shown<QWidget>("cad.layerPanel")->width(), 260);
    CadLayerListView* list = shownOf<CadLayerListView>();
    ASSERT_TRUE(list);
    QLabel* header = shown<QLabel>("cad.layerPanel.title");
    EXPECT_EQ(header->text(), "LAYER (10)");
    EXPECT_EQ(list->listModel()->rowCount(), 10);
    ASSERT_TRUE(list->hitRect("cad.layer.Dach 3"));
    EXPECT_EQ(list->hitRect("cad.layer.Dach 3")->height(), 32);

    // Clicked while no filter is set, so all ten layers go off; what is on at the end can then
    // only come from the button clicked under the filter.
    shown<QPushButton>("cad.layers.none")->click();
    QLineEdit* filter = shown<QLineEdit>("cad.layers.filter");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->placeholderText(), "Layer suchen …");
    QTest::keyClicks(filter, "wand");
    // The match ignores case: "wand" finds the three "Wand" layers. The title keeps counting the
    // whole drawing.
    EXPECT_EQ(list->listModel()->rowCount(), 3);
    EXPECT_EQ(header->text(), "LAYER (10)");
    shown<QPushButton>("cad.layers.all")->click();
    // Clearing brings all rows back, so the rows that were filtered out can be checked for having
    // stayed off.
    filter->clear();
    ASSERT_EQ(list->listModel()->rowCount(), 10);
    QStringList on;
    for (const CadLayerRow& row : list->listModel()->rows())
        if (row.visible)
            on << row.id;
    EXPECT_EQ(on, QStringList({"Wand 1", "Wand 2", "Wand 3"}));
    // The panel follows the filter in place: the field typed into is still the one shown.
    EXPECT_EQ(shown<QLineEdit>("cad.layers.filter"), filter);
}

TEST_F(CadPanelsTest, ALayerSwitchedOffHidesItsLinesAndTextsButNoMarkup)
{
    stored({400, 400, 3600, 2600}, ZarnDateTime::local(2025, 3, 7, 9, 5));
    openPage();
    state().setShownLayersVisible(true);
    // The two tests on colour cannot overlap: the markup's 0x1E7FD6 has a green of 127, too light
    // for ink, and its blue of 214 passes the second.
    const auto ink = [](QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
    const auto blue = [](QColor c) { return c.blue() > 180 && c.red() < 80; };
    const QImage before = settledCanvas();
    const int inkBefore = cadPanelsPixels(before, ink);
    const int blueBefore = cadPanelsPixels(before, blue);
    ASSERT_GT(inkBefore, 2000);
    ASSERT_GT(blueBefore, 100);

    CadLayerListView* list = shownOf<CadLayerListView>();
    // Pressing a visible layer's row switches it off, which is why all layers were switched on
    // first.
    ASSERT_TRUE(list && list->press("cad.layer.Wand 1"));
    EXPECT_FALSE(list->listModel()->find("Wand 1")->visible);
    const QImage after = settledCanvas();
    // The hatch and its text are gone, the diagonal of "Dach 1" and the markup stay.
    EXPECT_LT(cadPanelsPixels(after, ink), inkBefore / 4);
    EXPECT_GT(cadPanelsPixels(after, ink), 50);
    // Five percent either way allows for edge pixels that blend differently once the lines around
    // them are gone.
    EXPECT_NEAR(cadPanelsPixels(after, blue), blueBefore, blueBefore / 20);
}

TEST_F(CadPanelsTest, ThePickerStaysOpenOnBlankAndRefusedNamesAndAnswersARow)
{
    openPage();
    std::optional<QString> answer;
    int answers = 0;
    // Returns while the dialog is still open; the answer comes later through the callback, as a
    // name or as nothing when cancelled. The counter shows that each dialog answers once and that
    // refused input does not answer at all.
    const auto ask = [&] {
        page->askLayer("Auf Layer legen", "Dach 2", CadViewerState::pickerNames(*state().scene()),
                       [&](std::optional<QString> a) {
                           answer = a;
                           ++answers;
                       });
    };
    ask();
    QDialog* dialog = nullptr;
    // Polls until the dialog is visible. Because hidden widgets are skipped, a later round does
    // not pick up a dialog that has closed but still exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shown<QDialog>("cad.layerPicker")) != nullptr; }, 2000));
    auto* view = dialog->findChild<CadLayerPickView*>();
    ASSERT_TRUE(view);
    // The first name is none of the drawing's ten layers: pickerNames puts it ahead of them.
    EXPECT_EQ(view->names().value(0), "ZARNOVA");
    EXPECT_EQ(view->names().value(1), "Dach 1");
    EXPECT_LE(dialog->width(), 1024);
    EXPECT_LE(dialog->height(), 700);
    auto* field = dialog->findChild<QLineEdit*>("cad.layer.new");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), "Name eingeben und Enter");

    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    // Set as text, because typing cannot bring a line break into a single-line field.
    field->setText("Neu\nBau");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    auto* error = dialog->findChild<QLabel*>("cad.layerPicker.error");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Der Layername darf keine Zeilenumbrüche oder Steuerzeichen enthalten.");
    EXPECT_EQ(answers, 0);
    // Blanks at both ends are cut off before the name is answered.
    field->setText("  Bestand ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 2000));
    EXPECT_EQ(answer, "Bestand");

    ask();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shown<QDialog>("cad.layerPicker")) != nullptr; }, 2000));
    // Each question opens a new dialog, so the view is looked up again; the old pointer belongs to
    // the first one.
    view = dialog->findChild<CadLayerPickView*>();
    ASSERT_TRUE(view && view->hitRect("cad.layer.pick.Wand 3"));
    const QRect rect = *view->hitRect("cad.layer.pick.Wand 3");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 2000));
    EXPECT_EQ(answer, "Wand 3");

    ask();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shown<QDialog>("cad.layerPicker")) != nullptr; }, 2000));
    dialog->findChild<QPushButton*>("cad.layerPicker.cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 3; }, 2000));
    // The variable still held "Wand 3", so an empty value proves that cancelling did call back.
    EXPECT_FALSE(answer);
}

TEST_F(CadPanelsTest, LayerMovesTheSelectionThroughThePicker)
{
    openPage();
    // Brings up the editing tools, among them the button clicked below, which the lookup finds
    // only while it is visible.
    state().setGroup(CadToolGroup::edit);
    // Entity 0 is the diagonal on "Dach 1", the first record of the file; the picker must
    // therefore open with that layer as the current one.
    state().setSelection({0});
    QApplication::processEvents();
    shown<QToolButton>("cad.changeLayer")->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shown<QDialog>("cad.layerPicker")) != nullptr; }, 2000));
    auto* view = dialog->findChild<CadLayerPickView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->current(), "Dach 1");
    ASSERT_TRUE(view->press("cad.layer.pick.Wand 2"));
    // The change is applied once the picker has answered, so the undo step marks the moment from
    // which the entity's layer can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().session()->canUndo(); }, 2000));
    EXPECT_EQ(state().session()->layerOf(0), "Wand 2");
    EXPECT_EQ(state().session()->undoLabel(), "Layer „Wand 2“");
    QApplication::processEvents();
    // The count is of the drawing as read: "Dach 1" stays listed.
    EXPECT_EQ(shown<QLabel>("cad.layerPanel.title")->text(), "LAYER (10)");
}
