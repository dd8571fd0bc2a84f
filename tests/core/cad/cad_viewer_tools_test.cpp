/*
 * Plays clicks, keys and dialog answers into a CadViewerState on a small generated drawing and
 * checks tools, selection, undo steps, measuring and calibration. Tests give positions in file
 * units; at() turns them into canvas pixels, and tap() then takes the same path as a click.
 * Effects are read back through the selection, the undo label and the entities of the edit
 * session. open() has to run first in a test, since the helpers use the loaded scene and its
 * session.
 */
#include "core/cad/cad_format.h"
#include "core/cad/cad_markup_repository.h"
#include "core/cad/cad_viewer_state.h"
#include "dxf_test_drawing.h"
#include "support/database_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Answers the dialogs from queues; an empty queue cancels.
struct CadToolsTestHost : CadViewerHost {
    QStringList toasts;
    // The height in these answers is already parsed, whereas lengths holds text as typed.
    std::deque<std::optional<CadTextAnswer>> texts;
    std::deque<QString> lengths;
    // Both dialogs write here, so last() is the most recent question of either kind.
    QStringList asked;
    void askLeave(const QString&, const QString&, std::function<void(CadLeaveChoice)> answer) override
    {
        answer(CadLeaveChoice::stay);
    }
    void toast(const QString& text) override { toasts << text; }
    void leave() override {}
    void askText(const QString& title, bool withHeight,
                 std::function<void(std::optional<CadTextAnswer>)> answer) override
    {
        asked << title + (withHeight ? " | Höhe" : "");
        std::optional<CadTextAnswer> reply;
        if (!texts.empty()) {
            reply = texts.front();
            texts.pop_front();
        }
        // Without a queued text, reply is still empty, which stands for a cancelled dialog.
        answer(reply);
    }
    void askCalibration(const QString& proposal, std::function<void(std::optional<double>)> answer) override
    {
        asked << proposal;
        QString typed;
        if (!lengths.empty()) {
            typed = lengths.front();
            lengths.pop_front();
        }
        // Typed text goes through the viewer's own parser, so the calibration test covers number
        // formats and rejected input as well.
        answer(CadViewerState::readLength(typed));
    }
};

// A millimetre drawing, 3000 × 2000 units: four lines of the frame (ids 0 to 3) and two inside
// (ids 4, 5); the canvas of 3040 × 2040 fits it at one pixel per unit.
class CadViewerToolsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        path = QDir(ZarnTestEnv::freshDir(QStringLiteral("cad-tools"))).filePath("plan_mm.dxf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // $INSUNITS 4 means millimetres in DXF, which leads to the 0.001 metres per unit that
        // open() expects. The order of the lines fixes their ids, so a new line belongs at the
        // end.
        file.write("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n" +
                   dxfEntities(dxfLine(0, 0, 3000, 0) + dxfLine(3000, 0, 3000, 2000) + dxfLine(3000, 2000, 0, 2000) +
                               dxfLine(0, 2000, 0, 0) + dxfLine(500, 500, 2000, 500) + dxfLine(500, 1500, 1000, 1500)));
        // Closing flushes the text to disk before a state reads it.
        file.close();
    }

    // A failed ASSERT in here leaves only this function, not the calling test.
    void open()
    {
        // No conversion takes place for a DXF, so the cache folder can stay empty.
        state = std::make_unique<CadViewerState>(CadViewerArgs{QString(), path, std::nullopt, "p1"}, &host);
        state->load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->scene() || state->error(); }, 20000));
        ASSERT_TRUE(state->scene()) << state->error().value_or("").toStdString();
        ASSERT_EQ(state->metersPerUnit(), 0.001);
        // The canvas leaves 20 pixels on each side: 3040 - 3000 = 40. At one pixel per unit,
        // distances between clicks are the same in pixels and in file units.
        state->layoutCanvas(QSize(3040, 2040));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->fitted(); }, 2000));
    }

    // Canvas pixels of a file point.
    QPointF at(double x, double y) const
    {
        // Scene coordinates are relative to the scene's origin, so the origin is subtracted before
        // the conversion to pixels.
        return state->screen(QPointF(x - state->scene()->originX(), y - state->scene()->originY()));
    }
    void click(double x, double y) { state->tap(at(x, y), Qt::NoModifier); }
    // For comparing with selectionSegments(), which uses scene coordinates and not pixels.
    QPointF scenePoint(double x, double y) const
    {
        return {x - state->scene()->originX(), y - state->scene()->originY()};
    }
    std::optional<QString> undoLabel() const { return state->session()->undoLabel(); }

    QString path;
    CadToolsTestHost host;
    std::unique_ptr<CadViewerState> state;
};

} // namespace

TEST_F(CadViewerToolsTest, GroupsChooseTheirStartToolAndTheSelectionStaysOnlyInTheEditGroup)
{
    open();
    EXPECT_EQ(state->tool(), CadTool::distance);
    state->setGroup(CadToolGroup::markup);
    EXPECT_EQ(state->tool(), CadTool::mkCloud);
    // Choosing the markup group also makes markups visible, so that new ones can be seen.
    EXPECT_TRUE(state->showMarkups());
    state->setGroup(CadToolGroup::edit);
    EXPECT_EQ(state->tool(), CadTool::select);
    state->setGroup(CadToolGroup::view);
    EXPECT_EQ(state->tool(), CadTool::distance);

    state->setTool(CadTool::select);
    state->setSelection({4, 5});
    // Select and move both belong to the edit group, so the ids survive this change; the distance
    // tool below clears them.
    state->setTool(CadTool::move);
    EXPECT_EQ(state->selection(), QSet<qint32>({4, 5}));
    state->setTool(CadTool::distance);
    EXPECT_TRUE(state->selection().isEmpty());

    // Every tool is in exactly one group's row, and the groups' rows hold all eighteen.
    size_t tools = 0;
    for (const CadToolGroup g : {CadToolGroup::view, CadToolGroup::markup, CadToolGroup::edit}) {
        for (const CadTool t : cadGroupTools(g)) {
            // Since cadToolGroup() names one group per tool, a tool listed in two rows would fail
            // here. A new tool needs a group, a tip and a higher total below.
            EXPECT_EQ(cadToolGroup(t), g) << cadToolName(t).toStdString();
            EXPECT_FALSE(cadToolTip(t).isEmpty()) << cadToolName(t).toStdString();
        }
        tools += cadGroupTools(g).size();
    }
    EXPECT_EQ(tools, 18u);
}

TEST_F(CadViewerToolsTest, AMoveKeepsItsEntitiesSelectedAndACopySelectsTheCopies)
{
    open();
    state->setTool(CadTool::move);
    // With nothing selected, the click must not be kept as a base point, or the next one would be
    // taken as a target.
    click(100, 100);
    EXPECT_EQ(host.toasts, QStringList{"Zuerst Elemente auswählen."});
    EXPECT_TRUE(state->points().empty());

    state->setTool(CadTool::select);
    state->setSelection({4});
    state->setTool(CadTool::move);
    click(500, 500);
    EXPECT_EQ(state->hint(), "Ziel anklicken · Esc = abbrechen");
    // The base point snapped to the line's end; the target is 100 units below and left of it.
    state->hoverAt(at(400, 400));
    // The offset is target minus base in metres: (400 - 500) × 0.001 = -0.10 on both axes.
    EXPECT_EQ(state->measureResults(), QStringList{"Δx -0,10 m · Δy -0,10 m"});
    // The second click commits the move and returns to the select tool, with the same id still
    // selected.
    click(400, 400);
    EXPECT_EQ(state->tool(), CadTool::select);
    EXPECT_EQ(state->selection(), QSet<qint32>({4}));
    EXPECT_EQ(undoLabel(), "Element verschieben");
    // The highlight stands at the new place.
    const std::vector<float> moved = *state->selectionSegments();
    // One line gives four floats, x and y of its start and then of its end. Being floats, they are
    // compared with a tolerance.
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_NEAR(moved[0], scenePoint(400, 400).x(), 1e-3);
    EXPECT_NEAR(moved[1], scenePoint(400, 400).y(), 1e-3);

    state->setSelection({0, 4, 5});
    state->setTool(CadTool::move);
    // Base and target coincide here. The undo label must stay that of the earlier move, though the
    // tool still goes back to select.
    click(0, 0);
    click(0, 0);
    // No offset, no step.
    EXPECT_EQ(undoLabel(), "Element verschieben");
    EXPECT_EQ(state->tool(), CadTool::select);
    state->setTool(CadTool::move);
    click(0, 0);
    click(3000, 0);
    EXPECT_EQ(undoLabel(), "3 Elemente verschieben");
    EXPECT_EQ(state->selection(), QSet<qint32>({0, 4, 5}));

    state->setTool(CadTool::copy);
    // The bottom line has just moved 3000 to the right, so its start now lies at this point.
    click(3000, 0);
    click(3000, 2000);
    EXPECT_EQ(undoLabel(), "3 Elemente kopieren");
    EXPECT_EQ(state->tool(), CadTool::select);
    const qint32 base = state->session()->baseCount();
    ASSERT_EQ(state->selection().size(), 3);
    // Ids from baseCount() upward belong to entities added in the session, so the selection must
    // hold copies and none of the originals.
    for (const qint32 id : state->selection())
        EXPECT_GE(id, base);
    EXPECT_EQ(state->selectionLabel(), "3 Elemente ausgewählt");
}

TEST_F(CadViewerToolsTest, NewEntitiesLandOnTheDrawLayerSelectedAsOneStepEach)
{
    open();
    state->setTool(CadTool::drawRect);
    // Upper right, then lower left.
    click(2500, 1800);
    click(1500, 1200);
    EXPECT_EQ(undoLabel(), "Rechteck zeichnen");
    ASSERT_EQ(state->selection().size(), 1);
    const qint32 rect = *state->selection().begin();
    const DxfNewEntity* made = state->session()->createdEntity(rect);
    ASSERT_NE(made, nullptr);
    // std::get throws if the new entity is of another kind, so this line also checks that a
    // rectangle is stored as a polyline.
    const auto& poly = std::get<DxfNewPolyline>(*made);
    EXPECT_TRUE(poly.closed);
    EXPECT_EQ(poly.layer, "ZARNOVA");
    // x and y alternate, starting at the first click and going round: (2500, 1800), (1500, 1800),
    // (1500, 1200), (2500, 1200). The corners are not sorted.
    EXPECT_EQ(poly.points, (std::vector<double>{2500, 1800, 1500, 1800, 1500, 1200, 2500, 1200}));
    EXPECT_EQ(state->selectionLabel(), "LWPOLYLINE · Layer ZARNOVA · neu");
    // Unlike move and copy, drawing tools stay active with no points left over, so the next shape
    // can follow directly.
    EXPECT_EQ(state->tool(), CadTool::drawRect);
    EXPECT_TRUE(state->points().empty());

    // A radius of zero makes nothing and keeps the centre for the next click.
    state->setTool(CadTool::drawCircle);
    click(1700, 700);
    click(1700, 700);
    EXPECT_EQ(undoLabel(), "Rechteck zeichnen");
    EXPECT_EQ(state->points().size(), 1u);
    // The centre kept from before and this click give a radius of 100.
    click(1800, 700);
    EXPECT_EQ(undoLabel(), "Kreis zeichnen");
    EXPECT_EQ(state->selectionLabel(), "CIRCLE · Layer ZARNOVA · neu");

    // Lines: one point is dropped without a step, two are a line, three a polyline.
    state->setTool(CadTool::drawLine);
    click(100, 1000);
    state->finishPolyline();
    EXPECT_TRUE(state->points().empty());
    EXPECT_EQ(undoLabel(), "Kreis zeichnen");
    const auto line = [&](std::vector<QPointF> points) {
        for (const QPointF& p : points)
            click(p.x(), p.y());
        // Return must be reported as handled, and it ends the line just as finishPolyline() does.
        EXPECT_TRUE(state->onKey(Qt::Key_Return, Qt::NoModifier));
    };
    line({{100, 1000}, {300, 1000}});
    EXPECT_EQ(undoLabel(), "Linie zeichnen");
    EXPECT_EQ(state->selectionLabel(), "LINE · Layer ZARNOVA · neu");
    line({{100, 1100}, {300, 1100}, {300, 1300}});
    EXPECT_EQ(undoLabel(), "Polylinie zeichnen");
    EXPECT_EQ(state->tool(), CadTool::drawLine);

    // An entity of the drawing itself is not new.
    state->setTool(CadTool::select);
    state->setSelection({4});
    // The layer is the entity's own, and the mark for new entities is missing.
    EXPECT_EQ(state->selectionLabel(), "LINE · Layer A");
}

TEST_F(CadViewerToolsTest, TextIsWrittenAsManyMetresHighAsAnsweredAndNoAnswerWritesNothing)
{
    open();
    state->setTool(CadTool::drawText);
    host.texts.push_back(CadTextAnswer{"Schacht", CadViewerState::readTextHeight("0,5")});
    click(1200, 800);
    EXPECT_EQ(host.asked, QStringList{"Text in die Zeichnung schreiben | Höhe"});
    EXPECT_EQ(undoLabel(), "Text schreiben");
    ASSERT_EQ(state->selection().size(), 1);
    const auto& text = std::get<DxfNewText>(*state->session()->createdEntity(*state->selection().begin()));
    // Half a metre at 0.001 metres per unit is 0.5 / 0.001 = 500 drawing units.
    EXPECT_DOUBLE_EQ(text.height, 500);
    EXPECT_EQ(text.text, "Schacht");
    EXPECT_EQ(state->selectionLabel(), "TEXT · Layer ZARNOVA · neu");

    const qint64 changes = state->session()->changeCount();
    // The queue is empty by now, so the dialog is cancelled and the number of changes must not
    // move.
    click(1300, 800);
    EXPECT_EQ(state->session()->changeCount(), changes);

    // Comma and point both work as the decimal sign. Text that is not a number, zero and negative
    // values fall back to 0.25 metres.
    for (const auto& [typed, height] : std::vector<std::pair<QString, double>>{
             {"0,5", 0.5}, {"1.25", 1.25}, {"abc", 0.25}, {"0", 0.25}, {"-2", 0.25}, {"", 0.25}})
        EXPECT_DOUBLE_EQ(CadViewerState::readTextHeight(typed), height) << typed.toStdString();
}

TEST_F(CadViewerToolsTest, UndoAndRedoByKeysKeepOnlySelectedIdsThatStillExist)
{
    open();
    state->setTool(CadTool::drawRect);
    click(100, 100);
    click(200, 200);
    ASSERT_EQ(state->selection().size(), 1);
    EXPECT_TRUE(state->onKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(state->session()->canUndo());
    // Undo removed the rectangle, so its id no longer exists and must leave the selection too.
    EXPECT_TRUE(state->selection().isEmpty());
    EXPECT_EQ(state->session()->redoLabel(), "Rechteck zeichnen");
    EXPECT_TRUE(state->onKey(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(undoLabel(), "Rechteck zeichnen");
    // Redo brings back the same step and does not count as a further change.
    EXPECT_EQ(state->session()->changeCount(), 1);

    // The moved entity stays selected through undo and redo, its highlight at each place.
    state->setTool(CadTool::select);
    state->setSelection({5});
    state->setTool(CadTool::move);
    click(500, 1500);
    click(500, 1000);
    state->undo();
    EXPECT_EQ(state->selection(), QSet<qint32>({5}));
    // Index 1 is the y of the line's start: 1500 again after undo, and 1000 after redo.
    EXPECT_NEAR((*state->selectionSegments())[1], scenePoint(500, 1500).y(), 1e-3);
    state->redo();
    EXPECT_NEAR((*state->selectionSegments())[1], scenePoint(500, 1000).y(), 1e-3);
}

TEST_F(CadViewerToolsTest, TheMeasureCardShowsLengthsAndAreasInMetres)
{
    open();
    // The distance tool is active after opening, so no tool is chosen first. One point is not yet
    // a length.
    click(0, 0);
    EXPECT_TRUE(state->measureResults().isEmpty());
    click(1500, 0);
    EXPECT_EQ(state->measureResults(), QStringList{"Länge: 1,50 m"});
    click(1500, 2000);
    // 1500 and 2000 units add up to 3500, which is 3.50 m; the second row holds only the last
    // 2000.
    EXPECT_EQ(state->measureResults(), (QStringList{"Länge: 3,50 m", "Letzte Strecke: 2,00 m"}));
    // The pointer does not enter the results.
    state->hoverAt(at(2900, 1900));
    EXPECT_EQ(state->measureResults().size(), 2);

    state->setTool(CadTool::area);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {3000, 0}, {3000, 2000}, {0, 2000}})
        click(x, y);
    // 3000 × 2000 units times 0.001 squared is 6 m². The perimeter includes the closing edge:
    // 10000 × 0.001 = 10 m.
    EXPECT_EQ(state->measureResults(), (QStringList{"Fläche: 6,00 m²", "Umfang: 10,00 m"}));

    const std::vector<QPointF> far = {{0, 0}, {12345678, 0}};
    // 12345678 × 0.001 = 12345.678, rounded to two decimals and grouped with an apostrophe.
    EXPECT_EQ(CadFormat::fmt(CadViewerState::length(far, 0.001)), "12'345,68");
    // A crossing polygon cancels partly; fewer than three points have no area.
    EXPECT_DOUBLE_EQ(CadViewerState::area({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 1), 0);
    EXPECT_DOUBLE_EQ(CadViewerState::area({{0, 0}, {2, 2}}, 1), 0);
    // Closed, the triangle has sides of 3, 4 and 5, and 12 × 2 = 24.
    EXPECT_DOUBLE_EQ(CadViewerState::length({{0, 0}, {3, 0}, {3, 4}}, 2, true), 24);
    // Two points get no closing edge even when closed is asked for, so the result is 3 and not 6.
    EXPECT_DOUBLE_EQ(CadViewerState::length({{0, 0}, {3, 0}}, 1, true), 3);
}

TEST_F(CadViewerToolsTest, EveryToolShowsItsHint)
{
    open();
    // These are the texts before the first click; a click can change them, as the move tool shows.
    const std::vector<std::pair<CadTool, QString>> hints = {
        {CadTool::pan, "Ziehen = verschieben · Mausrad = zoomen · Doppelklick = einpassen"},
        {CadTool::calibrate, "Maßstab: Anfang und Ende einer bekannten Strecke anklicken (z. B. Bemaßung), dann "
                             "echte Länge eingeben"},
        {CadTool::mkRect,
         "Zwei Ecken anklicken · die Markierung wird im Projekt gespeichert, die Datei bleibt unverändert"},
        {CadTool::mkPen, "Mit gedrückter Maustaste zeichnen"},
        {CadTool::copy, "Kopieren: Basispunkt anklicken (fängt Endpunkte)"},
        {CadTool::drawLine, "Punkte anklicken · letzten Punkt erneut oder Enter = fertig · ersten Punkt = geschlossen"},
        {CadTool::drawCircle, "Mittelpunkt, dann Radius anklicken"},
        {CadTool::drawText, "Stelle anklicken und Text eingeben"},
    };
    for (const auto& [tool, hint] : hints) {
        state->setTool(tool);
        EXPECT_EQ(state->hint(), hint) << cadToolName(tool).toStdString();
        EXPECT_TRUE(state->measureResults().isEmpty());
    }
}

TEST_F(CadViewerToolsTest, CalibrationSetsThePositiveAnswerPerUnitAndAlwaysReturnsToDistance)
{
    open();
    const auto calibrate = [&](const QString& typed) {
        // Queued before the clicks, because the second click opens the dialog and is answered at
        // once.
        host.lengths.push_back(typed);
        state->setTool(CadTool::calibrate);
        click(500, 500);
        click(1000, 500);
        EXPECT_EQ(state->tool(), CadTool::distance) << typed.toStdString();
        EXPECT_TRUE(state->points().empty());
    };
    calibrate("5");
    // The dialog proposes the length under the current unit: 500 × 0.001 = 0.50. The answer 5 then
    // gives 5 / 500 = 0.01, which is centimetres.
    EXPECT_EQ(host.asked.last(), "0,50");
    EXPECT_EQ(state->metersPerUnit(), 0.01);
    EXPECT_EQ(state->unitName(), "cm");
    calibrate("5,2");
    // The proposal already uses the new unit, 500 × 0.01 = 5.00. The answer 5.2 gives 0.0104,
    // which has no name of its own.
    EXPECT_EQ(host.asked.last(), "5,00");
    EXPECT_EQ(state->unitName(), "kalibriert");
    calibrate("1'250,5");
    EXPECT_DOUBLE_EQ(*state->metersPerUnit(), 1250.5 / 500);
    // Each of these is refused: the unit stays as it was, yet the tool still returns to distance
    // and the points are cleared.
    for (const QString& typed : {QString(), QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-3")}) {
        calibrate(typed);
        EXPECT_DOUBLE_EQ(*state->metersPerUnit(), 1250.5 / 500) << typed.toStdString();
    }
    // Two points on one spot leave the unit as it is.
    host.lengths.push_back("7");
    state->setTool(CadTool::calibrate);
    // The distance is zero, so no unit can be derived from it; taking the queued 7 would show as a
    // changed value below.
    click(500, 500);
    click(500, 500);
    EXPECT_DOUBLE_EQ(*state->metersPerUnit(), 1250.5 / 500);

    state->setMetersPerUnit(1.0);
    EXPECT_EQ(state->metersPerUnit(), 1.0);
    EXPECT_EQ(state->unitName(), "m");
}

TEST_F(CadViewerToolsTest, ASwatchRecoloursTheSelectedMarkupAndStoresIt)
{
    const CadMarkup markup(CadMarkup::newId(), "p1", ZarnDatabase::pathKey(path), "plan_mm.dxf", CadMarkupKind::cloud,
                           CadMarkup::defaultColor, {0, 0, 100, 100}, {}, "Ada");
    // Saved before open(), since markups are read along with the drawing.
    CadMarkupRepository::save(db(), markup);
    open();
    ASSERT_EQ(state->markups().size(), 1);

    // Without a selected markup only new markups change colour.
    state->setMarkupColor(0xFF1E7FD6);
    EXPECT_EQ(state->markupColor(), 0xFF1E7FD6u);
    // The stored markup keeps its colour here; the one just set applies to markups drawn later.
    EXPECT_EQ(state->markups()[0].color, CadMarkup::defaultColor);

    state->selectMarkup(markup.id);
    state->setMarkupColor(0xFF2F9E44);
    EXPECT_EQ(state->markups()[0].color, 0xFF2F9E44u);
    EXPECT_EQ(state->markups()[0].id, markup.id);
    // Storing may finish after the call returns, so the row is polled. The colour is above
    // 2147483647 and would not fit a signed 32-bit integer, hence toLongLong().
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return scalar("SELECT color FROM cad_markups WHERE id = ?", {markup.id}).toLongLong() == 0xFF2F9E44; },
        5000));
    // Recolouring must update the existing row, not add a second one beside it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cad_markups WHERE deleted_at IS NULL").toInt(), 1);
}
