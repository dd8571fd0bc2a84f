/*
 * Drives CadViewerState through markups, layer rows and the layer picker, using a drawing written
 * to disk, the cad_markups table and a scripted host in place of the dialogs. A test stores the
 * rows it needs, opens the drawing, then taps or calls the state and compares its lists, selection
 * and undo session with the table. The lists change inside the call while the table follows later,
 * so checks of rows written by the state wait. Rows must be stored before open(), and dialog
 * answers queued before the call that asks for them.
 */
#include "core/cad/cad_markup_repository.h"
#include "core/cad/cad_viewer_state.h"
#include "core/diagnostics/error_log.h"
#include "dxf_test_drawing.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Answers the text dialog and the layer picker from queues; an empty queue cancels.
struct CadMarkupsTestHost : CadViewerHost {
    QStringList toasts;
    std::deque<std::optional<CadTextAnswer>> texts;
    std::deque<std::optional<QString>> layers;
    QStringList asked;
    QStringList pickerNames;
    void askLeave(const QString&, const QString&, std::function<void(CadLeaveChoice)> answer) override
    {
        answer(CadLeaveChoice::stay);
    }
    void toast(const QString& text) override { toasts << text; }
    void leave() override {}
    void askText(const QString& title, bool, std::function<void(std::optional<CadTextAnswer>)> answer) override
    {
        // The question is recorded before the queue is looked at, so a cancelled dialog is still
        // seen in asked.
        asked << title;
        std::optional<CadTextAnswer> reply;
        if (!texts.empty()) {
            reply = texts.front();
            texts.pop_front();
        }
        // The answer comes inside the call, so a test can check the outcome on its next line
        // without waiting.
        answer(reply);
    }
    void askLayer(const QString& title, const QString& current, const QStringList& names,
                  std::function<void(std::optional<QString>)> answer) override
    {
        // Title and current layer share one entry, for example "Auf Layer legen | A", so one
        // comparison checks both.
        asked << title + " | " + current;
        pickerNames = names;
        std::optional<QString> reply;
        if (!layers.empty()) {
            reply = layers.front();
            layers.pop_front();
        }
        answer(reply);
    }
};

// A millimetre drawing of 3000 × 2000 units whose frame lies on layer "A"; the canvas of
// 3040 × 2040 shows it at one pixel per unit.
class CadViewerMarkupsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The log gets a fresh folder, so that log() finds messages of this test and not those of
        // an earlier one.
        ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
        path = QDir(ZarnTestEnv::freshDir(QStringLiteral("cad-markups"))).filePath("plan_mm.dxf");
        write(dxfLine(0, 0, 3000, 0) + dxfLine(3000, 0, 3000, 2000) + dxfLine(3000, 2000, 0, 2000) +
              dxfLine(0, 2000, 0, 0));
    }

    // Replaces the whole file, so a later call drops the frame from SetUp. The tables go between
    // header and entities, and $INSUNITS 4 declares millimetres. A failed ASSERT leaves this
    // helper alone; the calling test runs on.
    void write(const QByteArray& entities, const QByteArray& tables = {})
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n" + tables + dxfEntities(entities));
    }

    // The hit tests count pixels at one pixel per unit, which the frame drawing gives.
    void open(bool onePixelPerUnit = true)
    {
        // The host is passed as a bare pointer and has to outlive the state. "p1" is the project
        // that stored() also writes, which lets the state find those rows.
        state = std::make_unique<CadViewerState>(CadViewerArgs{QString(), path, std::nullopt, "p1"}, &host);
        state->load();
        // Loading ends with either a scene or an error. Waiting for both makes a bad drawing fail
        // at once with its message instead of after 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->scene() || state->error(); }, 20000));
        ASSERT_TRUE(state->scene()) << state->error().value_or("").toStdString();
        // The fit needs a canvas size and finishes later, hence the second wait. 3000 × 2000 units
        // on 3040 × 2040 pixels leave 20 pixels on each side at scale 1.
        state->layoutCanvas(QSize(3040, 2040));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->fitted(); }, 2000));
        if (onePixelPerUnit) {
            ASSERT_DOUBLE_EQ(state->scale(), 1.0);
        }
    }

    // Turns file coordinates into a canvas position: the scene keeps its points relative to an
    // origin, so that origin is subtracted before the view's own mapping is applied.
    QPointF at(double x, double y) const
    {
        return state->screen(QPointF(x - state->scene()->originX(), y - state->scene()->originY()));
    }
    void click(double x, double y) { state->tap(at(x, y), Qt::NoModifier); }

    // Writes a row straight through the repository, past the state and its undo session. Project
    // and file key have to match those of the opened drawing, or the state would not list the
    // markup.
    CadMarkup stored(CadMarkupKind kind, std::vector<double> points, const QString& text = {},
                     std::optional<ZarnDateTime> created = std::nullopt)
    {
        CadMarkup m(CadMarkup::newId(), "p1", ZarnDatabase::pathKey(path), "plan_mm.dxf", kind, CadMarkup::defaultColor,
                    std::move(points), text, "Ada", created);
        CadMarkupRepository::save(db(), m);
        return m;
    }
    // A null value means the row is live. Deleting a markup sets this column and keeps the row,
    // which is what lets an undo bring it back.
    QVariant deletedAt(const QString& id) { return scalar("SELECT deleted_at FROM cad_markups WHERE id = ?", {id}); }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
    static QString log() { return ErrorLog::current()->tail().join('\n'); }
    void refuseUpdates()
    {
        // Blocks updates but not inserts. Since a delete is an update of deleted_at, both deleting
        // a markup and undoing its creation fail from here on.
        db().execute("CREATE TRIGGER cad_markups_locked BEFORE UPDATE ON cad_markups "
                     "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    }

    QString path;
    CadMarkupsTestHost host;
    // Declared after the host, so it is destroyed first and never holds a pointer to a host that
    // is gone.
    std::unique_ptr<CadViewerState> state;
};

} // namespace

TEST_F(CadViewerMarkupsTest, ACloudIsShownAtOnceAndItsUndoAndRedoMarkTheRow)
{
    open();
    state->setTool(CadTool::mkCloud);
    // Kept outside the block because the id is needed again once the worker has been let go.
    QString id;
    {
        // The database worker is busy: the cloud is there and selected before any answer.
        ZarnTestDatabase::HeldWorker held;
        click(100, 200);
        click(400, 600);
        ASSERT_EQ(state->markups().size(), 1);
        id = state->markups()[0].id;
        EXPECT_TRUE(id.startsWith("cadm-"));
        EXPECT_EQ(state->selectedMarkupId(), id);
        EXPECT_TRUE(state->points().empty());
        EXPECT_EQ(state->session()->undoLabel(), "Wolke markieren");
    }
    const CadMarkup& m = state->markups()[0];
    // Stored in the file's own coordinates with the page's project, file and author.
    const std::vector<double> expected = {100, 200, 400, 600};
    // The size is asserted before the loop, which would otherwise read past the end of a shorter
    // list. Points are a flat row of x and y values, so two corners make four numbers.
    ASSERT_EQ(m.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(m.points[i], expected[i], 1e-6);
    EXPECT_EQ(m.kind, CadMarkupKind::cloud);
    EXPECT_EQ(m.projectId, "p1");
    EXPECT_EQ(m.fileKey, ZarnDatabase::pathKey(path));
    EXPECT_EQ(m.fileName, "plan_mm.dxf");
    ASSERT_TRUE(waitFor([&] { return scalar("SELECT COUNT(*) FROM cad_markups").toInt() == 1; }));
    EXPECT_TRUE(deletedAt(id).isNull());

    // Markup steps are no drawing changes: nothing to save, nothing holds the page.
    EXPECT_FALSE(state->session()->hasDrawingChanges());
    EXPECT_EQ(state->session()->changeCount(), 0);
    EXPECT_TRUE(state->mayLeave());

    // The list loses the cloud inside the call, while the row is marked by the worker afterwards.
    // That is why the list is checked directly and deletedAt() through a wait.
    state->undo();
    EXPECT_TRUE(state->markups().isEmpty());
    EXPECT_FALSE(state->selectedMarkupId());
    EXPECT_EQ(state->session()->redoLabel(), "Wolke markieren");
    ASSERT_TRUE(waitFor([&] { return !deletedAt(id).isNull(); }));
    state->redo();
    ASSERT_EQ(state->markups().size(), 1);
    // The same id proves that redo revives the old row instead of inserting a second one.
    EXPECT_EQ(state->markups()[0].id, id);
    ASSERT_TRUE(waitFor([&] { return deletedAt(id).isNull(); }));
    EXPECT_TRUE(state->mayLeave());
    EXPECT_TRUE(host.toasts.isEmpty());

    // The text tool asks with its own title and stores the single clicked point and the text.
    host.texts.push_back(CadTextAnswer{"Riss prüfen", 0.25});
    state->setTool(CadTool::mkText);
    click(1500, 1000);
    EXPECT_EQ(host.asked.back(), "Text-Markierung");
    ASSERT_EQ(state->markups().size(), 2);
    // Two numbers are one point: x and y of the click.
    ASSERT_EQ(state->markups()[1].points.size(), 2u);
    EXPECT_NEAR(state->markups()[1].points[0], 1500, 1e-6);
    EXPECT_NEAR(state->markups()[1].points[1], 1000, 1e-6);
    EXPECT_EQ(state->markups()[1].text, "Riss prüfen");
    EXPECT_EQ(state->session()->undoLabel(), "Text markieren");

    // A freehand drag of two points or more is a pen markup; a new step empties the redo history.
    state->undo();
    ASSERT_TRUE(state->session()->canRedo());
    state->setTool(CadTool::mkPen);
    // Start and update each give a point, (10, 10) and (50, 40), which is just enough for a pen
    // markup.
    state->panStart(at(10, 10), Qt::NoModifier);
    state->panUpdate(at(50, 40), {});
    state->panEnd(Qt::NoModifier);
    EXPECT_EQ(state->markups().back().kind, CadMarkupKind::pen);
    EXPECT_EQ(state->session()->undoLabel(), "Freihand markieren");
    EXPECT_FALSE(state->session()->canRedo());
}

TEST_F(CadViewerMarkupsTest, DeletingClearsOnlyItsOwnSelectionAndBackspaceDeletesTheSelectedMarkup)
{
    const CadMarkup a = stored(CadMarkupKind::rect, {100, 100, 300, 300});
    const CadMarkup b = stored(CadMarkupKind::line, {1000, 1000, 1500, 1000});
    open();
    state->setTool(CadTool::mkSelect);
    state->selectMarkup(a.id);
    // Deletes b while a is selected: the list shrinks at once and the selection stays, because it
    // belongs to another markup.
    state->deleteMarkup(b);
    EXPECT_EQ(state->selectedMarkupId(), a.id);
    ASSERT_EQ(state->markups().size(), 1);
    // The step comes once the table took the delete.
    ASSERT_TRUE(waitFor([&] { return state->session()->canUndo(); }));
    EXPECT_EQ(state->session()->undoLabel(), "Markierung löschen");
    EXPECT_FALSE(deletedAt(b.id).isNull());

    state->deleteMarkup(a);
    EXPECT_FALSE(state->selectedMarkupId());
    // Counting the steps tells this delete from the first. canUndo() is already true here, so
    // waiting for it would not wait at all.
    ASSERT_TRUE(waitFor([&] { return state->session()->undoStack().size() == 2; }));
    EXPECT_FALSE(deletedAt(a.id).isNull());
    // Reverts the newest step alone: a comes back and b stays deleted.
    state->undo();
    ASSERT_EQ(state->markups().size(), 1);
    EXPECT_EQ(state->markups()[0].id, a.id);
    ASSERT_TRUE(waitFor([&] { return deletedAt(a.id).isNull(); }));

    // Backspace without clicked points deletes the selected markup; without one it does nothing.
    click(200, 200);
    ASSERT_EQ(state->selectedMarkupId(), a.id);
    EXPECT_TRUE(state->onKey(Qt::Key_Backspace, Qt::NoModifier));
    EXPECT_TRUE(state->markups().isEmpty());
    // False reports the key as not handled, since the first press left nothing selected.
    EXPECT_FALSE(state->onKey(Qt::Key_Backspace, Qt::NoModifier));
    ASSERT_TRUE(waitFor([&] { return !deletedAt(a.id).isNull(); }));
}

TEST_F(CadViewerMarkupsTest, ARefusedStoreIsToldAndTheListFollowsTheTable)
{
    const CadMarkup a = stored(CadMarkupKind::rect, {100, 100, 300, 300});
    open();
    state->setTool(CadTool::mkCloud);
    click(500, 500);
    click(700, 700);
    const QString fresh = state->markups().back().id;
    // The insert has to reach the table before updates are blocked, so that the test starts from
    // two stored rows: a and the new cloud.
    ASSERT_TRUE(waitFor([&] { return scalar("SELECT COUNT(*) FROM cad_markups").toInt() == 2; }));
    refuseUpdates();

    // The delete the table refuses: the markup stays listed and selected, no step.
    state->selectMarkup(a.id);
    // Holds one step, the cloud. A delete counts as a step only after the table accepted it, so
    // this number must not grow.
    const qsizetype steps = state->session()->undoStack().size();
    state->deleteMarkup(a);
    ASSERT_TRUE(waitFor([&] { return !host.toasts.isEmpty(); }));
    EXPECT_EQ(host.toasts.back(), "Die Markierung konnte nicht gelöscht werden.");
    EXPECT_TRUE(log().contains("Markierung nicht gelöscht: "));
    ASSERT_EQ(state->markups().size(), 2);
    // The markup is back at its old index, in front of the cloud, and not appended at the end.
    EXPECT_EQ(state->markups()[0].id, a.id);
    EXPECT_EQ(state->selectedMarkupId(), a.id);
    EXPECT_EQ(qsizetype(state->session()->undoStack().size()), steps);
    EXPECT_TRUE(deletedAt(a.id).isNull());

    // The undo's store call fails the same way: told, not silent.
    host.toasts.clear();
    // Undoing the cloud would set deleted_at on its row. The trigger refuses that, so the row of
    // the new cloud stays live.
    state->undo();
    ASSERT_TRUE(waitFor([&] { return !host.toasts.isEmpty(); }));
    EXPECT_EQ(host.toasts.back(), "Die Markierung konnte nicht gespeichert werden.");
    EXPECT_TRUE(log().contains("Markierung nicht gespeichert: "));
    EXPECT_TRUE(deletedAt(fresh).isNull());
}

TEST_F(CadViewerMarkupsTest, AClickFindsTheMarkupWithinItsReachAndTheNearerCentre)
{
    // Line and text alone, then two overlapping rectangles: A centred at (700, 700), B at (800, 800).
    const CadMarkup line = stored(CadMarkupKind::line, {1000, 1500, 1400, 1500});
    const CadMarkup text = stored(CadMarkupKind::text, {2500, 1000}, "Hinweis");
    const CadMarkup a = stored(CadMarkupKind::rect, {500, 500, 900, 900});
    const CadMarkup b = stored(CadMarkupKind::rect, {600, 600, 1000, 1000});
    open();
    ASSERT_EQ(state->markups().size(), 4);
    state->setTool(CadTool::mkSelect);
    const struct {
        QPointF at;
        std::optional<QString> hit;
    } clicks[] = {
        {at(1200, 1500) + QPointF(0, -8), line.id}, // 8 px above the line's box
        {at(1200, 1500) + QPointF(0, -12), std::nullopt},
        {at(1400, 1500) + QPointF(8, 0), line.id}, // 8 px right of its end
        {at(1400, 1500) + QPointF(12, 0), std::nullopt},
        {at(1000, 1500) + QPointF(-8, 0), line.id},
        {at(2500, 1000) + QPointF(-59, 59), text.id}, // a text reaches 60 px around its anchor
        {at(2500, 1000) + QPointF(0, -61), std::nullopt},
        {at(760, 760), b.id}, // nearer B's centre
        {at(740, 740), a.id},
        {at(750, 750), a.id}, // equally near: the earlier one
        {at(2000, 300), std::nullopt},
    };
    for (const auto& c : clicks) {
        state->tap(c.at, Qt::NoModifier);
        // The selection carries over from one click to the next, so an expected miss after a hit
        // also proves that a click on nothing clears it.
        EXPECT_EQ(state->selectedMarkupId(), c.hit) << c.at.x() << "," << c.at.y();
    }
    // The box in scene coordinates: the least and largest x and y of the points.
    const QRectF box = state->markupBounds(b);
    EXPECT_EQ(box.left(), 600 - state->scene()->originX());
    // For a QRectF the bottom is the larger y, here 1000, although the drawing's y axis points up.
    EXPECT_EQ(box.bottom(), 1000 - state->scene()->originY());
}

TEST_F(CadViewerMarkupsTest, RowsAreNewestFirstAndARowZoomsToItsMarkupWithAMetreAround)
{
    // Stored in the opposite order to the one expected, so the rows have to be sorted by date to
    // pass.
    const CadMarkup older = stored(CadMarkupKind::cloud, {0, 0, 400, 200}, {}, ZarnDateTime::local(2025, 3, 7, 9, 5));
    const CadMarkup newer = stored(CadMarkupKind::text, {2000, 1000}, "Bitte den Anschluss prüfen",
                                   ZarnDateTime::local(2025, 11, 12, 14, 30));
    open();
    const std::vector<CadMarkupRow> rows = state->markupRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, newer.id);
    EXPECT_EQ(rows[0].title, "Bitte den Anschluss prüfen");
    // A markup without text is titled by its kind, one with text by that text.
    EXPECT_EQ(rows[1].title, "Wolke");
    EXPECT_EQ(rows[1].meta, "Ada · 07.03.2025 09:05");
    EXPECT_EQ(rows[0].meta, "Ada · 12.11.2025 14:30");

    // Millimetres: 1000 units plus 60 % of the larger side (400) on every side.
    ASSERT_TRUE(state->showMarkupRow(1));
    // Gives 1240, so the area to show is 2880 × 2680 units. The smaller of the two ratios wins,
    // since both sides must fit; here that is the height.
    const double margin = 0.6 * 400 + 1000;
    const double expected = std::min((3040 - 2 * CadViewerState::zoomToMargin) / (400 + 2 * margin),
                                     (2040 - 2 * CadViewerState::zoomToMargin) / (200 + 2 * margin));
    EXPECT_NEAR(state->scale(), expected, 1e-12);
    // The middle of the cloud must land in the middle of the canvas, half of 3040 × 2040.
    const QPointF centre = at(200, 100);
    EXPECT_NEAR(centre.x(), 1520, 1e-6);
    EXPECT_NEAR(centre.y(), 1020, 1e-6);
    EXPECT_EQ(state->selectedMarkupId(), older.id);
    EXPECT_EQ(state->tool(), CadTool::mkSelect);
    EXPECT_TRUE(state->markupRows()[1].selected);
    // Within the markup group the tool stays.
    state->setTool(CadTool::mkArrow);
    state->showMarkupRow(0);
    EXPECT_EQ(state->tool(), CadTool::mkArrow);
    EXPECT_EQ(state->selectedMarkupId(), newer.id);
    // Two rows have the indexes 0 and 1, so 2 is out of range and is answered with false.
    EXPECT_FALSE(state->showMarkupRow(2));
}

TEST_F(CadViewerMarkupsTest, AllAndNoneActOnTheShownLayersAndTheCountStays)
{
    // Ten used layers in mixed case, one that holds only a text, one of the table that holds nothing.
    QByteArray lines;
    for (int i = 1; i <= 7; ++i)
        lines += dxfLine(i * 100, 0, i * 100 + 50, 0, "Dach " + QByteArray::number(i));
    lines += dxfLine(0, 500, 50, 500, "wand 1") + dxfLine(0, 600, 50, 600, "Wand 2") +
             dxfLine(0, 700, 50, 700, "WAND 3") + "0\nTEXT\n8\nNotiz\n10\n100\n20\n100\n40\n25\n1\nText\n";
    write(lines, "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nLeer\n62\n3\n0\nENDTAB\n0\nENDSEC\n");
    // These lines have other extents than the frame, so the scale is not 1 and must not be
    // asserted.
    open(false);
    const auto names = [&] {
        QStringList out;
        for (const CadLayerRow& row : state->layerRows())
            out << row.id;
        return out;
    };
    // Sorted without regard to case, which keeps "wand 1" ahead of "Wand 2". "Leer" is absent
    // because no entity lies on it.
    EXPECT_EQ(names(), QStringList({"Dach 1", "Dach 2", "Dach 3", "Dach 4", "Dach 5", "Dach 6", "Dach 7", "Notiz",
                                    "wand 1", "Wand 2", "WAND 3"}));
    const size_t used = state->usedLayers().size();
    EXPECT_EQ(used, 11u);

    // With no filter set this hides all eleven layers, the starting point for showing some of them
    // again.
    state->setShownLayersVisible(false);
    // Spaces around the filter and its case are ignored. It narrows layerRows() to three rows
    // while usedLayers() keeps counting eleven.
    state->setLayerFilter(" wAnD ");
    ASSERT_EQ(state->layerRows().size(), 3u);
    EXPECT_EQ(state->usedLayers().size(), used);
    state->setShownLayersVisible(true);
    // The filter has to go before the check, or the hidden layers would be missing from the rows
    // and prove nothing.
    state->setLayerFilter({});
    QStringList visible;
    for (const CadLayerRow& row : state->layerRows())
        if (row.visible)
            visible << row.id;
    EXPECT_EQ(visible, QStringList({"wand 1", "Wand 2", "WAND 3"}));

    // A row's index refers to the scene's layer list, not to the row's position, and is what
    // toggleLayer() expects.
    const int roof = state->layerRows()[0].index;
    state->toggleLayer(roof);
    EXPECT_TRUE(state->scene()->layers()[size_t(roof)].visible);
    state->toggleLayer(roof);
    EXPECT_FALSE(state->scene()->layers()[size_t(roof)].visible);
    // Visibility is no step.
    EXPECT_FALSE(state->session()->canUndo());
}

TEST_F(CadViewerMarkupsTest, ThePickerListsEveryLayerAndMovesTheSelectionAsOneStep)
{
    open();
    // No "ZARNOVA" in the drawing: it comes first.
    EXPECT_EQ(CadViewerState::pickerNames(*state->scene()).value(0), "ZARNOVA");
    state->setTool(CadTool::select);
    // Two of the four frame lines. Both lie on "A", which the picker therefore names as the
    // current layer.
    state->setSelection({1, 2});
    host.layers.push_back(QString("Abbruch"));
    state->changeLayer();
    EXPECT_EQ(host.asked.back(), "Auf Layer legen | A");
    EXPECT_EQ(state->session()->layerOf(1), "Abbruch");
    EXPECT_EQ(state->session()->layerOf(2), "Abbruch");
    EXPECT_EQ(state->session()->undoLabel(), "Layer „Abbruch“");
    EXPECT_EQ(state->selection(), QSet<qint32>({1, 2}));
    // Two frame lines remain on "A", and the other two now lie on "Abbruch".
    EXPECT_EQ(state->usedLayers().size(), 2u);

    // Cancelled: nothing changes.
    state->changeLayer();
    EXPECT_EQ(state->session()->undoStack().size(), 1u);

    host.layers.push_back(QString("Neu"));
    state->pickDrawLayer();
    EXPECT_EQ(host.asked.back(), "Layer für neue Elemente | ZARNOVA");
    EXPECT_EQ(state->drawLayer(), "Neu");

    // Once the drawing has "ZARNOVA", it stands in its sorted place.
    state->setTool(CadTool::drawLine);
    state->setDrawLayer("ZARNOVA");
    // Two clicks and finishPolyline() create an entity, and with it the layer "ZARNOVA". "Neu" was
    // merely picked and never drawn on.
    click(10, 10);
    click(100, 10);
    state->finishPolyline();
    const QStringList names = CadViewerState::pickerNames(*state->scene());
    EXPECT_EQ(names.count("ZARNOVA"), 1);
    EXPECT_EQ(names.back(), "ZARNOVA") << names.join(", ").toStdString();
    EXPECT_LT(names.indexOf("A"), names.indexOf("Abbruch"));
}

TEST_F(CadViewerMarkupsTest, NewLayerNamesAreTrimmedAndControlCharactersRefused)
{
    const QString refusedText = "Der Layername darf keine Zeilenumbrüche oder Steuerzeichen enthalten.";
    const struct {
        QString typed;
        std::optional<QString> name;
        QString refusal;
    } cases[] = {
        {"  Bestand  ", QString("Bestand"), {}},
        {"   ", std::nullopt, {}},
        {"", std::nullopt, {}},
        {"Neu\nBau", std::nullopt, refusedText},
        {"Tab\tX", std::nullopt, refusedText},
        {QString("A") + QChar(0x1B), std::nullopt, refusedText},
        {"Tür äöü", QString("Tür äöü"), {}},
    };
    for (const auto& c : cases) {
        // Starts with a text no case expects, so a call that fails to reset the message is
        // noticed. A null and an empty QString compare equal, so {} stands for no message.
        QString refusal = "vorher";
        EXPECT_EQ(CadViewerState::newLayerName(c.typed, &refusal), c.name) << c.typed.toStdString();
        EXPECT_EQ(refusal, c.refusal) << c.typed.toStdString();
    }
}
