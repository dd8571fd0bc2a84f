/*
 * Drives CadEditSession on a small hand-made drawing and checks its edits, its undo history and
 * the geometry the scene then shows. Entities of the drawing are addressed by their index and new
 * ones get the ids after them, so the first new id in editScene's drawing is 4. The session works
 * in scene coordinates, which are drawing coordinates minus the origin shift, and toEdits() turns
 * the result back into drawing coordinates for the writer. Each edit changes the session's entries
 * and the scene together, and undo must take both back. One test writes a house drawing and reads
 * it again, and the last compares selection on a large drawing with a plain scan.
 */
#include "core/cad/cad_edit_session.h"
#include "support/cad_fixture.h"
#include "support/error_of.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Points are a flat list x, y, x, y and so on. The first argument is the index of the owning
// entity in the drawing's entity list, and several polylines may share one. Colour 256 is the DXF
// value for "by layer", so the shown colour comes from the layer.
DxfPolyline editLine(qint64 entity, std::vector<double> points, const QString& layer, bool closed = false)
{
    DxfPolyline p;
    p.entity = entity;
    p.points = std::move(points);
    p.layer = layer;
    p.color = 256;
    p.closed = closed;
    return p;
}

// A LINE and a closed LWPOLYLINE on "Wände" (red), a TEXT on "Text" (green) and an INSERT of
// two lines; the first points put the origin shift at (1010, 2002).
CadScene editScene()
{
    DxfDrawing d;
    d.layers = {{QStringLiteral("Wände"), DxfLayer{1, true, false}},
                {QStringLiteral("Text"), DxfLayer{3, true, false}}};
    d.polylines = {editLine(0, {1000, 2000, 1010, 2000}, QStringLiteral("Wände")),
                   editLine(1, {1000, 2005, 1010, 2005, 1010, 2010}, QStringLiteral("Wände"), true),
                   editLine(3, {1020, 2000, 1025, 2000}, QStringLiteral("Wände")),
                   editLine(3, {1020, 2001, 1025, 2001}, QStringLiteral("Wände"))};
    DxfText t;
    t.entity = 2;
    t.x = 1002;
    t.y = 2002;
    t.height = 2.5;
    t.text = QStringLiteral("Tür");
    t.layer = QStringLiteral("Text");
    t.color = 256;
    d.texts = {t};
    // The position in this list is the id used by the tests: 0 LINE, 1 LWPOLYLINE, 2 TEXT, 3
    // INSERT. It must match the entity numbers given to the polylines and the text above.
    d.entities = {{QStringLiteral("LINE"), QStringLiteral("Wände"), 0, 0},
                  {QStringLiteral("LWPOLYLINE"), QStringLiteral("Wände"), 0, 0},
                  {QStringLiteral("TEXT"), QStringLiteral("Text"), 0, 0},
                  {QStringLiteral("INSERT"), QStringLiteral("Wände"), 0, 0}};
    return CadScene::build(std::move(d));
}

// Segments are four floats each, x and y in turn, so even positions take dx and odd ones dy. The
// list is taken by value, which leaves the caller's original usable for further comparisons.
std::vector<float> editShifted(std::vector<float> segments, float dx, float dy)
{
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i] += i % 2 == 0 ? dx : dy;
    return segments;
}

// The shown text objects with that id.
std::vector<CadTextPtr> editShownTexts(const CadScene& scene, qint32 id)
{
    // The scene's list can also hold hidden objects, so its size alone says nothing about what is
    // seen. Callers check for exactly one hit to notice a text that is missing or shown twice.
    std::vector<CadTextPtr> out;
    for (const CadTextPtr& t : scene.texts())
        if (t->id == id && !t->hidden)
            out.push_back(t);
    return out;
}

TEST(CadEditSessionTest, MovesAddUpPerEntityAndUndoTakesBackOneStep)
{
    CadScene scene = editScene();
    ASSERT_EQ(scene.originX(), 1010);
    ASSERT_EQ(scene.originY(), 2002);
    CadEditSession s(scene);
    const std::vector<float> original = s.selectionSegments({0});
    // Scene coordinates are the drawing's minus the origin: (1000, 2000) becomes (-10, -2) and
    // (1010, 2000) becomes (0, -2).
    ASSERT_EQ(original, (std::vector<float>{-10, -2, 0, -2}));

    // Both moves end up in one entry per entity, holding the sum, while the history keeps a step
    // for each. Undo therefore lowers the sum from 2 to 1 and does not remove the entry.
    s.move({0}, 1, 0);
    s.move({0}, 1, 0);
    EXPECT_EQ(s.moved().at(0), std::pair(2.0, 0.0));
    EXPECT_EQ(s.undoStack().size(), 2u);
    EXPECT_EQ(s.selectionSegments({0}), editShifted(original, 2, 0));
    s.undo();
    EXPECT_EQ(s.moved().at(0), std::pair(1.0, 0.0));
    EXPECT_EQ(s.selectionSegments({0}), editShifted(original, 1, 0));
    EXPECT_EQ(s.redoLabel(), QStringLiteral("Element verschieben"));

    // There and back: the entry stays, at (0, 0), and still counts.
    CadScene other = editScene();
    CadEditSession back(other);
    back.move({1, 2}, 5, 5);
    back.move({1, 2}, -5, -5);
    EXPECT_EQ(back.moved().at(1), std::pair(0.0, 0.0));
    EXPECT_TRUE(back.hasDrawingChanges());
    // The count goes by entity and not by step: two entities were moved twice, which makes 2. The
    // text is back at 1002 - 1010 = -8.
    EXPECT_EQ(back.changeCount(), 2);
    ASSERT_EQ(editShownTexts(other, 2).size(), 1u);
    EXPECT_EQ(editShownTexts(other, 2).front()->x, -8);

    // Nothing to do records nothing.
    back.move({1}, 0, 0);
    back.move({}, 3, 3);
    // Neither id exists in the drawing. They are passed over without an error, and since nothing
    // is left to move, no step is recorded.
    back.move({-1, 99}, 3, 3);
    EXPECT_EQ(back.undoStack().size(), 2u);
    // A value that is not a number is an error, unlike the empty moves above. It must be refused
    // before anything changes, so the history is the same size afterwards.
    EXPECT_EQ(errorOf([&] { back.move({1}, std::nan(""), 0); }),
              QStringLiteral("Die Koordinate ist keine gültige Zahl; es wurde nichts geändert."));
    EXPECT_EQ(back.undoStack().size(), 2u);
}

TEST(CadEditSessionTest, LayersComeBackAndCopiesStandWhereTheirSourceIsShown)
{
    CadScene scene = editScene();
    CadEditSession s(scene);
    const size_t layersBefore = scene.layers().size();
    // A layer name the scene does not know is appended to its layers, so its index is the old
    // layer count. The batch search below relies on that.
    s.setLayer({0}, QStringLiteral("Umbau"));
    EXPECT_EQ(s.relayered().at(0), QStringLiteral("Umbau"));
    ASSERT_EQ(scene.layers().size(), layersBefore + 1);
    EXPECT_EQ(scene.layers().back().color, 0x5B7FA6u);
    EXPECT_EQ(s.layerOf(0), QStringLiteral("Umbau"));
    // The segment keeps its red on the new layer.
    bool found = false;
    // Batches are searched by layer and must hold at least one segment, because an empty batch
    // would prove nothing about the moved line.
    for (const CadBatch& b : scene.batches())
        if (b.segmentCount() > 0 && b.layer == int(layersBefore)) {
            found = true;
            EXPECT_EQ(b.color, 0xFF0000u);
        }
    EXPECT_TRUE(found);
    s.setLayer({0}, QStringLiteral("Wände"));
    // Going back to the entity's own layer removes the entry, so nothing counts as changed. This
    // differs from a move, whose entry stays at (0, 0). The step itself remains in the history.
    EXPECT_TRUE(s.relayered().empty());
    EXPECT_EQ(s.changeCount(), 0);
    EXPECT_EQ(s.undoLabel(), QStringLiteral("Layer „Wände“"));
    // A name of blanks alone is ignored. The three steps counted below are the two earlier layer
    // changes and the one after this line.
    s.setLayer({0}, QStringLiteral("  "));
    s.setLayer({0}, QStringLiteral("ZARNOVA"));
    EXPECT_EQ(scene.layers().back().name, QStringLiteral("ZARNOVA"));
    EXPECT_EQ(scene.layers().back().color, 0xE5484Du);
    EXPECT_EQ(s.undoStack().size(), 3u);

    // A moved and re-layered drawing entity copied: the copy's offset includes the move.
    s.move({1}, 3, 0);
    s.setLayer({1}, QStringLiteral("Umbau"));
    // The drawing has four entities, so the first created one gets id 4.
    const std::vector<qint32> copies = s.copy({1}, 0, 2);
    ASSERT_EQ(copies, std::vector<qint32>{4});
    const auto* copy = std::get_if<DxfCopy>(s.createdEntity(4));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->source, 1);
    // The offset is measured from the source as it stands in the drawing, before its move. The
    // source was moved by (3, 0) and the copy by (0, 2), which gives (3, 2). The layer is likewise
    // the one the source has now, not the one in the drawing.
    EXPECT_EQ(copy->dx, 3);
    EXPECT_EQ(copy->dy, 2);
    EXPECT_EQ(copy->layer, QStringLiteral("Umbau"));
    EXPECT_EQ(s.selectionSegments({4}), editShifted(s.selectionSegments({1}), 0, 2));
    EXPECT_EQ(s.typeOf(4), QStringLiteral("LWPOLYLINE"));

    // A new line copied is a second new line, shifted, not a copy.
    const qint32 line = *s.addPolyline({{0, 0}, {4, 0}}, QStringLiteral("Skizze"));
    // Created entities hold their points in drawing coordinates. The line's start (0, 0) plus the
    // copy's (1, 1) plus the origin (1010, 2002) gives (1011, 2003), and its end (4, 0) gives
    // (1015, 2003).
    const std::vector<qint32> lineCopies = s.copy({line}, 1, 1);
    ASSERT_EQ(lineCopies.size(), 1u);
    const auto* second = std::get_if<DxfNewPolyline>(s.createdEntity(lineCopies[0]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->points, (std::vector<double>{1011, 2003, 1015, 2003}));
    EXPECT_EQ(second->layer, QStringLiteral("Skizze"));
    // Copying a text copies its text object, under the new id.
    const std::vector<qint32> textCopies = s.copy({2}, 10, 0);
    ASSERT_EQ(editShownTexts(scene, textCopies[0]).size(), 1u);
    EXPECT_EQ(editShownTexts(scene, textCopies[0]).front()->x, editShownTexts(scene, 2).front()->x + 10);
    EXPECT_EQ(s.typeOf(textCopies[0]), QStringLiteral("TEXT"));
}

TEST(CadEditSessionTest, UndoAndRedoBringBackEntriesAndGeometryUnderTheSameIds)
{
    CadScene scene = editScene();
    CadEditSession s(scene);
    const qint32 line = *s.addPolyline({{0, 0}, {4, 0}}, QStringLiteral("Skizze"));
    const std::vector<float> lineSegments = s.selectionSegments({line});
    // Removing a created entity takes its entry away altogether, so its id then answers like an
    // unknown one: no type, no segments and layer "0".
    s.remove({line});
    EXPECT_EQ(s.createdEntity(line), nullptr);
    EXPECT_TRUE(s.selectionSegments({line}).empty());
    EXPECT_EQ(s.typeOf(line), QString());
    EXPECT_EQ(s.layerOf(line), QStringLiteral("0"));
    EXPECT_EQ(s.undoLabel(), QStringLiteral("Element löschen"));
    s.undo();
    ASSERT_NE(s.createdEntity(line), nullptr);
    EXPECT_EQ(s.selectionSegments({line}), lineSegments);
    EXPECT_EQ(s.layerOf(line), QStringLiteral("Skizze"));

    // A copy of a line and a text: undo takes both out, redo brings the same ids and objects.
    const std::vector<float> source = s.selectionSegments({0});
    const std::vector<qint32> copies = s.copy({0, 2}, 0, 10);
    // A copy hands out ids one after another in the order of the given list, here 5 for the line
    // and 6 for the text.
    ASSERT_EQ(copies, (std::vector<qint32>{line + 1, line + 2}));
    // The address is kept only for comparison. After undo and redo the scene must show this very
    // object again, not a new one with equal content.
    const CadText* copiedText = editShownTexts(scene, copies[1]).front().get();
    // Undoing a copy must not lower this counter, otherwise a new entity could take an id that a
    // redo still needs.
    const qint32 next = s.nextId();
    s.undo();
    EXPECT_EQ(s.createdEntity(copies[0]), nullptr);
    EXPECT_EQ(s.createdEntity(copies[1]), nullptr);
    EXPECT_TRUE(s.selectionSegments(copies).empty());
    EXPECT_TRUE(editShownTexts(scene, copies[1]).empty());
    EXPECT_EQ(s.nextId(), next);
    s.redo();
    EXPECT_NE(s.createdEntity(copies[0]), nullptr);
    EXPECT_EQ(s.selectionSegments({copies[0]}), editShifted(source, 0, 10));
    ASSERT_EQ(editShownTexts(scene, copies[1]).size(), 1u);
    EXPECT_EQ(editShownTexts(scene, copies[1]).front().get(), copiedText);
    // Undo runs back to the start and leaves the drawing as read; ids are not given back.
    while (s.canUndo())
        s.undo();
    EXPECT_FALSE(s.hasDrawingChanges());
    EXPECT_EQ(s.selectionSegments({0}), source);
    EXPECT_EQ(s.nextId(), next);
    // The line had id 4 and the two undone copies 5 and 6, so this copy gets 7 although none of
    // the earlier ones exists any more.
    EXPECT_EQ(s.copy({0}, 1, 1), std::vector<qint32>{next});
    // A new step after an undo empties redo.
    EXPECT_FALSE(s.canRedo());
    // Redo is filled again first, so that the next edit has something to clear.
    s.undo();
    EXPECT_TRUE(s.canRedo());
    s.remove({3});
    EXPECT_FALSE(s.canRedo());
    EXPECT_EQ(s.redoLabel(), std::nullopt);

    // Deleting a moved drawing entity keeps its move; undo brings the moved geometry back.
    s.move({1}, 2, 0);
    const std::vector<float> moved = s.selectionSegments({1});
    // The id is given twice but counts once, as the label for a single element shows.
    s.remove({1, 1});
    EXPECT_EQ(s.undoLabel(), QStringLiteral("Element löschen"));
    EXPECT_TRUE(s.deleted().count(1) == 1 && s.moved().count(1) == 1);
    // The sum goes over entries and not over entities: 3 is deleted, 1 is deleted and 1 also has
    // its move, which makes three.
    EXPECT_EQ(s.changeCount(), 3);
    s.undo();
    EXPECT_EQ(s.selectionSegments({1}), moved);
    EXPECT_EQ(s.deleted().count(1), 0u);
}

TEST(CadEditSessionTest, StepsAreLabelledAndNewEntitiesTyped)
{
    // One edit and the history label it must produce. The step takes the session as an argument
    // because each row runs on a session of its own.
    struct Case {
        const char* name;
        std::function<void(CadEditSession&)> step;
        QString label;
    };
    // Builds a step for the table. The points are captured by value, since the returned function
    // runs long after the arguments of this call are gone.
    auto poly = [](std::vector<std::pair<double, double>> points, bool closed) {
        return [points, closed](CadEditSession& s) { s.addPolyline(points, QStringLiteral("0"), closed); };
    };
    // The label of a drawn polyline depends on whether it is closed, then on its number of points.
    // Any closed one is called a rectangle, even with two or six points; open ones are a line with
    // two points and a polyline with three. The layer row sets the layer the entity already has
    // and still expects a step.
    const std::vector<Case> cases = {
        {"delete one", [](CadEditSession& s) { s.remove({0}); }, QStringLiteral("Element löschen")},
        {"delete three",
         [](CadEditSession& s) {
             s.remove({0, 1, 2});
         },
         QStringLiteral("3 Elemente löschen")},
        {"move one", [](CadEditSession& s) { s.move({0}, 1, 0); }, QStringLiteral("Element verschieben")},
        {"move three",
         [](CadEditSession& s) {
             s.move({0, 1, 2}, 1, 0);
         },
         QStringLiteral("3 Elemente verschieben")},
        {"copy one", [](CadEditSession& s) { s.copy({0}, 1, 0); }, QStringLiteral("Element kopieren")},
        {"copy three",
         [](CadEditSession& s) {
             s.copy({0, 1, 2}, 1, 0);
         },
         QStringLiteral("3 Elemente kopieren")},
        {"layer", [](CadEditSession& s) { s.setLayer({0}, QStringLiteral("Wände")); }, QStringLiteral("Layer „Wände“")},
        {"closed three", poly({{0, 0}, {1, 0}, {1, 1}}, true), QStringLiteral("Rechteck zeichnen")},
        {"closed six", poly({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, true),
         QStringLiteral("Rechteck zeichnen")},
        {"closed two", poly({{0, 0}, {1, 0}}, true), QStringLiteral("Rechteck zeichnen")},
        {"open two", poly({{0, 0}, {1, 0}}, false), QStringLiteral("Linie zeichnen")},
        {"open three", poly({{0, 0}, {1, 0}, {1, 1}}, false), QStringLiteral("Polylinie zeichnen")},
        {"text", [](CadEditSession& s) { s.addText(QStringLiteral("A"), QStringLiteral("0"), 0, 0, 1); },
         QStringLiteral("Text schreiben")},
        {"circle", [](CadEditSession& s) { s.addCircle(QStringLiteral("0"), 0, 0, 1); },
         QStringLiteral("Kreis zeichnen")},
    };
    for (const Case& c : cases) {
        CadScene scene = editScene();
        CadEditSession s(scene);
        c.step(s);
        EXPECT_EQ(s.undoLabel(), c.label) << c.name;
        EXPECT_EQ(s.undoStack().size(), 1u) << c.name;
    }

    CadScene scene = editScene();
    CadEditSession s(scene);
    // One point makes no line. The call returns nothing, uses up no id and records no step.
    EXPECT_EQ(s.addPolyline({{0, 0}}, QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(s.nextId(), 4);
    EXPECT_FALSE(s.canUndo());
    const qint32 closedTwo = *s.addPolyline({{0, 0}, {1, 0}}, QStringLiteral("0"), true);
    // Four floats are one segment, so closing a line of two points does not add the same stretch
    // backwards.
    EXPECT_EQ(s.selectionSegments({closedTwo}).size(), 4u);
    const qint32 triangle = *s.addPolyline({{0, 0}, {1, 0}, {0, 0}}, QStringLiteral("0"), true);
    // Twelve floats are three segments. The last point repeats the first, yet the closing segment
    // is still added, here with no length.
    EXPECT_EQ(s.selectionSegments({triangle}).size(), 12u);
    const qint32 line = *s.addPolyline({{0, 0}, {1, 0}}, QStringLiteral("0"));
    const qint32 circle = s.addCircle(QStringLiteral("0"), 0, 0, 1);
    const qint32 text = s.addText(QStringLiteral("A"), QStringLiteral("0"), 0, 0, 1);
    EXPECT_EQ(s.typeOf(0), QStringLiteral("LINE"));
    EXPECT_EQ(s.typeOf(3), QStringLiteral("INSERT"));
    // Closing decides the type: two points give an LWPOLYLINE when closed and a LINE when open.
    EXPECT_EQ(s.typeOf(closedTwo), QStringLiteral("LWPOLYLINE"));
    EXPECT_EQ(s.typeOf(line), QStringLiteral("LINE"));
    EXPECT_EQ(s.typeOf(circle), QStringLiteral("CIRCLE"));
    EXPECT_EQ(s.typeOf(text), QStringLiteral("TEXT"));
    EXPECT_EQ(s.typeOf(s.copy({3}, 1, 1).front()), QStringLiteral("INSERT"));
    // The next id is not in use yet, so it stands for an unknown entity. The answers are an empty
    // type and layer "0", not an error.
    EXPECT_EQ(s.typeOf(s.nextId()), QString());
    EXPECT_EQ(s.layerOf(s.nextId()), QStringLiteral("0"));
    EXPECT_EQ(s.layerOf(2), QStringLiteral("Text"));
}

TEST(CadEditSessionTest, NewEntitiesGetTheOriginShiftAndTheirLayersColours)
{
    CadScene scene = editScene();
    CadEditSession s(scene);
    const DxfEdits untouched = s.toEdits();
    // The edits count as empty although they already name a layer with its colour, so that list
    // alone does not make a drawing changed.
    EXPECT_TRUE(untouched.isEmpty());
    EXPECT_EQ(untouched.newLayers, (std::map<QString, qint64>{{QStringLiteral("ZARNOVA"), 1}}));

    const qint32 circle = s.addCircle(QStringLiteral("ZARNOVA"), 10, 20, 2);
    const std::vector<float> ring = s.selectionSegments({circle});
    // A circle is shown as 72 segments of four floats, one for every 5 degrees. The first starts
    // at the right-hand side, at 10 + 2 = 12.
    ASSERT_EQ(ring.size(), 4u * 72);
    EXPECT_FLOAT_EQ(ring[0], 12);
    EXPECT_FLOAT_EQ(ring[1], 20);
    // Counter-clockwise: the first segment ends above the start, the last ends where it began.
    EXPECT_FLOAT_EQ(ring[2], float(10 + 2 * std::cos(2 * std::numbers::pi / 72)));
    EXPECT_GT(ring[3], 20);
    EXPECT_NEAR(ring[ring.size() - 2], 12, 1e-5);
    EXPECT_NEAR(ring[ring.size() - 1], 20, 1e-5);
    const int zarnova = scene.layerIndex(QStringLiteral("ZARNOVA"), 0);
    EXPECT_EQ(scene.layers()[size_t(zarnova)].color, 0xE5484Du);

    const qint32 text = s.addText(QStringLiteral("Schacht"), QStringLiteral("Wände"), -3, 4, 0.5);
    const std::vector<CadTextPtr> shown = editShownTexts(scene, text);
    ASSERT_EQ(shown.size(), 1u);
    // In the scene the text stands at the coordinates given to the call; the origin is added only
    // in toEdits(). Its red comes from the layer.
    EXPECT_EQ(shown.front()->x, -3);
    EXPECT_EQ(shown.front()->height, 0.5);
    EXPECT_EQ(shown.front()->color, 0xFF0000u);
    EXPECT_EQ(shown.front()->layer, scene.layerIndex(QStringLiteral("Wände"), 0));
    const qint32 poly = *s.addPolyline({{0, 0}, {5, 0}, {5, 5}}, QStringLiteral("Skizze"));
    s.move({poly}, 1, 0);
    s.setLayer({poly}, QStringLiteral("Umbau"));

    const DxfEdits edits = s.toEdits();
    // Added entities come in the order they were created, which the fixed positions 0 to 2 below
    // depend on.
    ASSERT_EQ(edits.added.size(), 3u);
    const auto& c = std::get<DxfNewCircle>(edits.added[0]);
    // The origin (1010, 2002) is added to the centre (10, 20), giving (1020, 2022), while the
    // radius stays as it is. The colour is written as 256, so the drawing keeps it tied to the
    // layer.
    EXPECT_EQ(std::tuple(c.layer, c.color, c.cx, c.cy, c.radius),
              std::tuple(QStringLiteral("ZARNOVA"), 256, 1020.0, 2022.0, 2.0));
    const auto& t = std::get<DxfNewText>(edits.added[1]);
    EXPECT_EQ(std::tuple(t.layer, t.x, t.y, t.height, t.text),
              std::tuple(QStringLiteral("Wände"), 1007.0, 2006.0, 0.5, QStringLiteral("Schacht")));
    const auto& p = std::get<DxfNewPolyline>(edits.added[2]);
    // The move of (1, 0) is already part of these points: 0 + 1 + 1010 is 1011. Moves and layer
    // changes of a created entity go into the entity itself, which is why the lists for drawing
    // entities are empty below and the count stays at three.
    EXPECT_EQ(p.points, (std::vector<double>{1011, 2002, 1016, 2002, 1016, 2007}));
    EXPECT_EQ(p.layer, QStringLiteral("Umbau"));
    EXPECT_FALSE(p.closed);
    EXPECT_TRUE(edits.moved.empty() && edits.relayered.empty());
    EXPECT_EQ(s.changeCount(), 3);
}

TEST(CadEditSessionTest, CustomStepsRunTheirCallbacksAndNeverCount)
{
    CadScene scene = editScene();
    CadEditSession s(scene);
    // Starts at 1 because the markup is taken as already made. Pushing a custom step only records
    // it and runs neither callback; had it run the second one, the checks below would find 2.
    int markups = 1;
    s.move({0}, 1, 1);
    s.undo();
    ASSERT_TRUE(s.canRedo());
    // The first callback takes the action back and the second one repeats it. Like any other new
    // step, this one empties redo.
    s.pushCustom(CadEditOp::custom(
        QStringLiteral("Rechteck markieren"), [&] { --markups; }, [&] { ++markups; }));
    EXPECT_FALSE(s.canRedo());
    EXPECT_EQ(s.changeCount(), 0);
    EXPECT_FALSE(s.hasDrawingChanges());
    s.remove({2});
    // Takes back the deletion only, so the custom step below it in the history is not touched yet.
    s.undo();
    EXPECT_EQ(markups, 1);
    s.undo();
    EXPECT_EQ(markups, 0);
    EXPECT_EQ(s.redoLabel(), QStringLiteral("Rechteck markieren"));
    s.redo();
    EXPECT_EQ(markups, 1);
    EXPECT_EQ(s.undoLabel(), QStringLiteral("Rechteck markieren"));
    // The deletion undone earlier is still waiting behind the custom step, so redoing one step
    // must keep the rest of the list.
    EXPECT_EQ(s.redoLabel(), QStringLiteral("Element löschen"));
    EXPECT_EQ(s.changeCount(), 0);
}

TEST(CadEditSessionTest, TheHistoryDropsItsOldestStepsButTheEditsKeepEveryChange)
{
    CadScene scene = editScene();
    CadEditSession s(scene);
    const std::vector<float> original = s.selectionSegments({0, 1, 3});
    s.move({0, 1, 3}, 1, 0);
    // Measures one step so that the bound can be given in steps. The later moves have the same
    // form and the same three ids, so three of them should fit exactly.
    const qint64 oneStep = s.historyBytes();
    ASSERT_GT(oneStep, 0);
    s.setHistoryLimit(oneStep * 3);
    for (int i = 1; i < 10; ++i)
        s.move({0, 1, 3}, 1, 0);
    EXPECT_EQ(s.undoStack().size(), 3u);
    EXPECT_LE(s.historyBytes(), oneStep * 3);
    // All ten moves are in the sum although seven of their steps were dropped. Trimming the
    // history must not touch the edits.
    EXPECT_EQ(s.moved().at(3), std::pair(10.0, 0.0));
    // The notice is handed out once; taking it clears it.
    EXPECT_EQ(s.takeHistoryNotice(), CadEditSession::historyTrimmedMessage());
    EXPECT_EQ(s.takeHistoryNotice(), std::nullopt);
    // Undo reaches back as far as the kept steps; the drawing and the edits still agree.
    while (s.canUndo())
        s.undo();
    // Only three of the ten steps could be undone, which leaves 10 - 3 = 7. Scene, entries and
    // exported edits must all stop at that value.
    EXPECT_EQ(s.moved().at(3), std::pair(7.0, 0.0));
    EXPECT_EQ(s.selectionSegments({0, 1, 3}), editShifted(original, 7, 0));
    EXPECT_EQ(s.toEdits().moved.at(0), std::pair(7.0, 0.0));
    // A step larger than the bound is still kept on its own.
    s.setHistoryLimit(1);
    s.move({0}, 1, 0);
    EXPECT_EQ(s.undoStack().size(), 1u);
    EXPECT_FALSE(s.canRedo());
    // The undo list was already empty when this step came, so no step that could have been undone
    // was lost and no notice is due.
    EXPECT_EQ(s.takeHistoryNotice(), std::nullopt);
}

TEST(CadEditSessionTest, EditsOnTheHouseRoundTripThroughTheWriter)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("haus_ac1015.dxf"));
    {
        // The inner block closes the file before the scene opens it; until then the bytes might
        // still be in the write buffer.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CadFixture::houseAc1015());
    }
    CadScene scene = CadScene::open(path);
    const DxfDrawing before = DxfReader::read(*scene.sourceBytes());
    qint64 textIndex = -1;
    for (size_t i = 0; i < before.entities.size() && textIndex < 0; ++i)
        if (before.entities[i].type == u"TEXT")
            textIndex = qint64(i);
    // The test edits entities 0, 1 and 3 by index, so the text has to lie behind them. It then
    // moves up by exactly one place when entity 1 is deleted.
    ASSERT_GT(textIndex, 3);
    // The number of entities is also the first id a created one gets, which is checked for the
    // circle below.
    const qint32 n = qint32(before.entities.size());

    CadEditSession s(scene);
    s.remove({1});
    s.move({qint32(textIndex)}, 100, -50);
    s.setLayer({3}, QStringLiteral("Umbau"));
    const qint32 circle = s.addCircle(QStringLiteral("ZARNOVA"), 0, 0, 500);
    s.addText(QStringLiteral("Notiz"), QStringLiteral("ZARNOVA"), 10, 20, 100);
    s.addPolyline({{0, 0}, {300, 0}, {300, 300}}, QStringLiteral("Skizze"));
    s.copy({0}, 20000, 0);
    ASSERT_EQ(circle, n);
    const DxfWriteResult r = DxfWriter::apply(*scene.sourceBytes(), s.toEdits());
    // One entity is deleted. Two are changed, the moved text and the re-layered entity 3. Four are
    // added: circle, text, polyline and copy.
    EXPECT_EQ(std::tuple(r.deleted, r.changed, r.added), std::tuple(1, 2, 4));

    const DxfDrawing after = DxfReader::read(r.bytes);
    ASSERT_EQ(after.entities.size(), size_t(n - 1 + 4));
    // With entity 1 gone, the later ones move up by one: the old 2 is now 1, and the re-layered 3
    // is now 2.
    EXPECT_EQ(after.entities[1].type, before.entities[2].type);
    EXPECT_EQ(after.entities[2].layer, QStringLiteral("Umbau"));
    // New entities follow the remaining n - 1 in the order they were made, so this is the circle's
    // index and the next three belong to the text, the polyline and the copy.
    const size_t first = size_t(n - 1);
    EXPECT_EQ(after.entities[first].type, QStringLiteral("CIRCLE"));
    EXPECT_EQ(after.entities[first].layer, QStringLiteral("ZARNOVA"));
    ASSERT_NE(after.layer(QStringLiteral("ZARNOVA")), nullptr);
    EXPECT_EQ(after.layer(QStringLiteral("ZARNOVA"))->color, 1);
    EXPECT_EQ(after.entities[first + 1].type, QStringLiteral("TEXT"));
    EXPECT_EQ(after.entities[first + 2].type, QStringLiteral("LWPOLYLINE"));
    EXPECT_EQ(after.entities[first + 3].type, before.entities[0].type);

    // Returns an empty text when the entity has none, so a missing text shows up in the
    // comparisons and not as a crash.
    auto textOf = [](const DxfDrawing& d, qint64 entity) {
        for (const DxfText& t : d.texts)
            if (t.entity == entity)
                return t;
        return DxfText{};
    };
    const DxfText moved = textOf(after, textIndex - 1);
    EXPECT_EQ(moved.text, textOf(before, textIndex).text);
    EXPECT_DOUBLE_EQ(moved.x, textOf(before, textIndex).x + 100);
    EXPECT_DOUBLE_EQ(moved.y, textOf(before, textIndex).y - 50);
    const DxfText note = textOf(after, qint64(first + 1));
    EXPECT_EQ(note.text, QStringLiteral("Notiz"));
    // The text was placed at (10, 20) in the scene, so the file must hold that position plus the
    // origin.
    EXPECT_DOUBLE_EQ(note.x, scene.originX() + 10);
    EXPECT_DOUBLE_EQ(note.y, scene.originY() + 20);
    // The circle stands around the origin shift with its radius.
    qint64 ringPoints = 0;
    for (const DxfPolyline& p : after.polylines) {
        if (p.entity != qint64(first))
            continue;
        // The reader gives the circle as polylines, so the distance of each point from the centre
        // stands in for the radius. The points are counted, because an empty ring would pass the
        // distance check without testing anything.
        for (size_t k = 0; k + 1 < p.points.size(); k += 2, ++ringPoints) {
            EXPECT_NEAR(std::hypot(p.points[k] - scene.originX(), p.points[k + 1] - scene.originY()), 500, 1e-6);
        }
    }
    EXPECT_GT(ringPoints, 8);
    // The deleted line's entity is gone: one LINE fewer.
    auto lines = [](const DxfDrawing& d) {
        return std::count_if(d.entities.begin(), d.entities.end(),
                             [](const DxfEntityRef& e) { return e.type == u"LINE"; });
    };
    // The difference of one works only because the deleted entity is a LINE and the copied entity
    // 0 is not; a copied LINE would make up for the deleted one.
    ASSERT_EQ(before.entities[1].type, QStringLiteral("LINE"));
    EXPECT_EQ(lines(after), lines(before) - 1);
}

} // namespace

TEST(CadEditSessionTest, SelectionSegmentsOfALargeDrawingComeInTheOrderOfOnePass)
{
    // 400,000 lines on two layers, so a batch holds more than one scanned range; every third
    // line's id repeats an earlier one, so an entity's segments lie far apart.
    DxfDrawing d;
    d.layers = {{QStringLiteral("A"), DxfLayer{1, true, false}}, {QStringLiteral("B"), DxfLayer{3, true, false}}};
    constexpr qint64 lines = 400000;
    for (qint64 i = 0; i < lines; ++i) {
        const double x = double(i % 1000), y = double(i / 1000);
        d.polylines.push_back(editLine(i % 3 == 2 ? i / 7 : i, {x, y, x + 0.5, y + 0.25},
                                       i % 5 == 0 ? QStringLiteral("B") : QStringLiteral("A")));
    }
    d.entities.resize(size_t(lines), {QStringLiteral("LINE"), QStringLiteral("A"), 0, 0});
    CadScene scene = CadScene::build(std::move(d));
    CadEditSession s(scene);
    const std::vector<qint32> ids = {7, 1000, 42857, 100000, 299999, 1234567};
    // The expected result comes from one plain pass: batch by batch, and by position within a
    // batch. The order of the requested ids plays no part in it.
    std::vector<float> plain;
    for (const CadBatch& batch : scene.batches()) {
        const std::vector<float> segments = CadFixture::batchSegments(batch);
        const std::vector<qint32> batchIds = CadFixture::batchIds(batch);
        for (size_t i = 0; i < batchIds.size(); ++i)
            if (std::find(ids.begin(), ids.end(), batchIds[i]) != ids.end())
                plain.insert(plain.end(), segments.begin() + qsizetype(4 * i), segments.begin() + qsizetype(4 * i + 4));
    }
    // Makes sure more than six segments were found, so that the comparison cannot succeed on two
    // empty or nearly empty lists.
    ASSERT_GT(plain.size(), 4u * 6);
    EXPECT_EQ(s.selectionSegments(ids), plain);
}
