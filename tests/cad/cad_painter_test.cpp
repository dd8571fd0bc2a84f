/*
 * Checks what CadPainter draws, pixel by pixel, and then uses its one-pass picture as the
 * yardstick for CadTiledPainter. The helpers build a small CadScene, wrap it in a CadPaintInput
 * and render it in one pass (cadReference) or through tiles while events run (cadTiled); cadInk
 * and cadDiffering reduce the pictures to a box or a count. CadPaintInput holds a bare pointer to
 * the scene, so the scene must outlive it, and a layer switch or edit shows in the next paint
 * without a new input. Expected pixels rest on a fixed scale and offset, so changing a helper
 * moves them in many tests.
 */
#include "cad/painting/cad_painter.h"
#include "cad/painting/cad_tiled_painter.h"
#include "core/cad/cad_edit_session.h"
#include "support/cad_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The entity id is shared numbering for lines and texts: a scene with one of each uses 0 for the
// line and 1 for the text. Tests that look for blue pixels pass colour 5 instead of the default 7.
DxfPolyline cadLine(qint64 entity, double x1, double y1, double x2, double y2, const QString& layer = "A",
                    qint64 color = 7)
{
    DxfPolyline p;
    p.entity = entity;
    p.points = {x1, y1, x2, y2};
    p.layer = layer;
    p.color = color;
    return p;
}

// The alignment 0, 1 or 2 puts the point at the text's left end, middle or right end. Texts take
// colour 5, so they count as blue together with the lines drawn in that colour.
DxfText cadText(qint64 entity, double x, double y, double height, const QString& text, int align = 0,
                const QString& layer = "A")
{
    DxfText t;
    t.entity = entity;
    t.x = x;
    t.y = y;
    t.height = height;
    t.text = text;
    t.align = align;
    t.layer = layer;
    t.color = 5;
    return t;
}

// A drawing from 0,0 to 100,100 (drawing bounds need spread points) with the given lines and texts.
CadScene cadScenePainted(std::vector<DxfPolyline> lines, std::vector<DxfText> texts = {})
{
    DxfDrawing d;
    d.layers = {{"A", DxfLayer{}}, {"B", DxfLayer{}}};
    d.polylines = std::move(lines);
    d.texts = std::move(texts);
    // Two specks a hundredth of a unit long hold the bounds open at both corners. They lie on
    // layer B in colour 1, so hiding layer A, index 0, leaves them alone and a search for blue
    // pixels passes them over.
    d.polylines.push_back(cadLine(900, 0, 0, 0.01, 0, "B", 1));
    d.polylines.push_back(cadLine(901, 100, 100, 100.01, 100, "B", 1));
    // Runs after the specks are added, so they get an entity too: one line and one text make four
    // entities.
    for (size_t i = 0; i < d.polylines.size() + d.texts.size(); ++i)
        d.entities.push_back(DxfEntityRef{});
    return CadScene::build(d);
}

// Drawing coordinates times scale are the picture's pixels, y up from its bottom edge.
CadPaintInput cadPlain(const CadScene& scene, QSize size, double scale = 1)
{
    CadPaintInput in;
    in.scene = &scene;
    in.scale = scale;
    // Scene coordinates are relative to the scene's origin, so the offset adds the origin back,
    // and y is flipped because pixels count downwards. With a height of 100 and scale 1, the
    // drawing point 75,90 lands on pixel 75,10.
    in.offset = QPointF(scene.originX() * scale, size.height() - scene.originY() * scale);
    return in;
}

QImage cadReference(const CadPaintInput& in, QSize size)
{
    // A QImage made this way starts with undefined pixels, so the picture is only repeatable if
    // the painter itself covers the whole area with the background.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    CadPainter::paint(p, in, size);
    return image;
}

// Paints through the tiles until every tile is there.
QImage cadTiled(CadTiledPainter& tiles, const CadPaintInput& in, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QElapsedTimer clock;
    clock.start();
    // The painting comes first because a paint is what asks for the tiles; only after it does
    // pending() say whether this picture is complete. The limit of 30 seconds ends the loop when
    // tiles stay away, and the expectation below reports it.
    do {
        // Lets finished tiles arrive between two paints. The painter of the previous round is
        // already gone here, since it lives inside the loop body.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QPainter p(&image);
        tiles.paint(p, in, size);
    } while (tiles.pending() && clock.elapsed() < 30000);
    EXPECT_FALSE(tiles.pending());
    return image;
}

// Smallest box around all pixels that differ from the background, or a null QRect when there is
// none. The background is compared with its alpha: an RGB32 picture needs 0xFFFFFFFF for white, a
// transparent one 0. As usual for QRect, right() and bottom() are the last inked pixels, hence the
// + 1 where an edge is meant.
QRect cadInk(const QImage& image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Walks the size of the first image, so both must have the same size. Any difference counts as one
// pixel, however slight the shade.
qint64 cadDiffering(const QImage& a, const QImage& b)
{
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Three outcomes on white: blue is dark enough and stays, the mid grey is scaled (203 × 0.55 =
// 111.65, rounded to 112 or 0x70), and white and yellow, lighter still, become the fixed 0x222222.
// On dark, each colour comes back unchanged.
TEST(CadPainterColors, LightColoursDarkenOnWhiteOnly)
{
    struct Case {
        quint32 rgb;
        bool dark;
        QRgb shown;
    };
    // 0xCBCBCB has the luminance 0.597: every channel times 0.55.
    const Case cases[] = {{0xFFFFFF, false, 0xFF222222}, {0xFFFFFF, true, 0xFFFFFFFF},  {0x0000FF, false, 0xFF0000FF},
                          {0x0000FF, true, 0xFF0000FF},  {0xCBCBCB, false, 0xFF707070}, {0xCBCBCB, true, 0xFFCBCBCB},
                          {0xFFFF00, false, 0xFF222222}};
    for (const Case& c : cases)
        EXPECT_EQ(CadPainter::displayColor(c.rgb, c.dark).rgba(), c.shown) << std::hex << c.rgb << " " << c.dark;
}

TEST(CadPainterLayers, ASwitchedOffLayerHidesItsLinesAndTextsButNotTheMarkups)
{
    CadScene scene = cadScenePainted({cadLine(0, 10, 50, 90, 50, "A", 5)}, {cadText(1, 20, 20, 12, "Wand")});
    const QSize size(100, 100);
    CadPaintInput in = cadPlain(scene, size);
    in.markups.append(
        CadMarkup("m1", "p", "f", "f", CadMarkupKind::rect, 0xFF00AA00, {60, 90, 90, 70}, QString(), QString()));
    // The limit on red keeps the white background out, whose blue is 255 as well; the green of the
    // markup fails on its blue of 0.
    const auto blue = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 80;
        return n;
    };
    const QImage on = cadReference(in, size);
    // The line alone runs from x 10 to 90, about 80 pixels, so the limit of 60 leaves room for its
    // ends.
    EXPECT_GT(blue(on), 60);
    EXPECT_EQ(CadPainter::chooseTexts(scene, in.scale, in.offset, QSizeF(size)).size(), 1u);
    scene.setLayerVisible(0, false);
    const QImage off = cadReference(in, size);
    EXPECT_EQ(blue(off), 0);
    EXPECT_TRUE(CadPainter::chooseTexts(scene, in.scale, in.offset, QSizeF(size)).empty());
    // The markup spans y 70 to 90 in the drawing, so its top edge is at row 100 - 90 = 10, and
    // column 75 is the middle between 60 and 90.
    EXPECT_EQ(off.pixel(75, 10), 0xFF00AA00u) << "the markup's top edge";
}

TEST(CadPainterTexts, TextsAreCulledBySizeAndCappedInSceneOrder)
{
    // 3.9 pixels high is left out, 4 is drawn.
    {
        CadScene scene = cadScenePainted({}, {cadText(0, 10, 10, 3.9, "a"), cadText(1, 20, 10, 4, "b")});
        const CadPaintInput in = cadPlain(scene, QSize(100, 100));
        const std::vector<size_t> chosen = CadPainter::chooseTexts(scene, in.scale, in.offset, QSizeF(100, 100));
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(scene.texts()[chosen[0]]->text, "b");
    }
    // 3,000 texts in view: the first 2,500; panned so that fewer are in view: all of them.
    std::vector<DxfText> many;
    // 60 texts to a row and 50 rows, up to 94.4 in x and 93.1 in y, so all of them are in view and
    // only the cap can shorten the list.
    for (int i = 0; i < 3000; ++i)
        many.push_back(cadText(i, (i % 60) * 1.6, (i / 60) * 1.9, 10, QString::number(i)));
    CadScene scene = cadScenePainted({}, many);
    const CadTextGrid grid(scene.texts());
    const QSizeF size(100, 100);
    CadPaintInput in = cadPlain(scene, QSize(100, 100));
    // The grid is merely a faster way to find candidates: with or without it the choice must keep
    // the scene's order, or the cap would cut off different texts.
    for (const CadTextGrid* g : {static_cast<const CadTextGrid*>(nullptr), &grid}) {
        const std::vector<size_t> chosen = CadPainter::chooseTexts(scene, in.scale, in.offset, size, g);
        ASSERT_EQ(chosen.size(), 2500u);
        EXPECT_EQ(chosen.front(), 0u);
        EXPECT_EQ(chosen.back(), 2499u);
    }
    // Panned up by 250 pixels: the rows above 50 units lie beyond the margin of 200 pixels.
    in.offset += QPointF(0, -250);
    // Row 26 lies at 26 × 1.9 = 49.4, so by their points some 27 rows of 60 remain, about 1,620
    // texts. That is below the cap, so the comparison with the grid covers the complete choice.
    const std::vector<size_t> plain = CadPainter::chooseTexts(scene, in.scale, in.offset, size);
    EXPECT_LT(plain.size(), 2500u);
    EXPECT_GT(plain.size(), 100u);
    EXPECT_EQ(CadPainter::chooseTexts(scene, in.scale, in.offset, size, &grid), plain);
}

TEST(CadPainterTexts, AlignmentPlacesTheTextAgainstItsPoint)
{
    for (const int align : {0, 1, 2}) {
        CadScene scene = cadScenePainted({}, {cadText(0, 100, 20, 20, "MMMM", align)});
        // At this height the specks of the helper fall at y 60 and -40, past the rows 0 to 59, so
        // the ink box is that of the text alone.
        const QSize size(200, 60);
        const CadPaintInput in = cadPlain(scene, size);
        const QImage image = cadReference(in, size);
        const QRect ink = cadInk(image, 0xFFFFFFFF);
        ASSERT_FALSE(ink.isEmpty());
        const double x = in.screen(QPointF(scene.texts()[0]->x, 0)).x();
        if (align == 0)
            EXPECT_NEAR(ink.left(), x, 4);
        else if (align == 1)
            EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, x, 3);
        else
            EXPECT_NEAR(ink.right() + 1, x, 4);
        // The bottom edge on the insertion point's height.
        EXPECT_LE(ink.bottom(), in.screen(QPointF(0, scene.texts()[0]->y)).y() + 1);
    }
}

TEST(CadPainterMarkups, CloudBumpsFollowTheSides)
{
    struct Case {
        double w, h, bump;
        int shortSide, longSide;
    };
    // The bump does not grow with the long side: 20 × 400 gets 10, as 40 × 40 does. Counts are
    // whole: 200 / 28 = 7.14 gives 7 bumps and 12 / 10 = 1.2 gives 1.
    const Case cases[] = {{20, 400, 10, 2, 40}, {12, 12, 10, 1, 1}, {40, 40, 10, 4, 4}, {200, 200, 28, 7, 7}};
    for (const Case& c : cases) {
        const QRectF r(0, 0, c.w, c.h);
        EXPECT_DOUBLE_EQ(CadPainter::cloudBump(r), c.bump) << c.w << "x" << c.h;
        EXPECT_EQ(CadPainter::bumpsAlong(c.w, c.bump), c.shortSide);
        EXPECT_EQ(CadPainter::bumpsAlong(c.h, c.bump), c.longSide);
    }
    // Bumps bulge outwards: the path reaches a half bump beyond every side.
    const QPainterPath path = CadPainter::cloudPath(QRectF(QPointF(40, 40), QPointF(0, 0)));
    // The corners were passed in reverse, as when dragging up and to the left, and the outline
    // must still bulge outwards. With a bump of 10 the half bump is 5, hence -5 and 45.
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), -5, 0.01);
    EXPECT_NEAR(bounds.top(), -5, 0.01);
    EXPECT_NEAR(bounds.right(), 45, 0.01);
    EXPECT_NEAR(bounds.bottom(), 45, 0.01);
    // The first bump on the top side runs from x 0 to 10 and peaks at 5, so y -4 is inside there,
    // while at x 10 two bumps meet on the side itself.
    EXPECT_TRUE(path.contains(QPointF(5, -4)));
    EXPECT_TRUE(path.contains(QPointF(20, 20)));
    EXPECT_FALSE(path.contains(QPointF(10, -1))) << "between two bumps";
}

QImage cadMarkupImage(CadMarkupKind kind, std::vector<QPointF> points, const QString& text = {})
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    CadPainter::paintMarkup(p, kind, points, QColor::fromRgba(0xFF0000FF), text);
    return image;
}

TEST(CadPainterMarkups, ShortArrowsAreShaftsAndTextBoxesStandRightAboveTheAnchor)
{
    // The first pair is only about 0.78 pixels long and must match a plain line exactly; at 30
    // pixels the head has to show.
    EXPECT_EQ(cadMarkupImage(CadMarkupKind::arrow, {{50, 50}, {50.6, 50.5}}),
              cadMarkupImage(CadMarkupKind::line, {{50, 50}, {50.6, 50.5}}));
    EXPECT_NE(cadMarkupImage(CadMarkupKind::arrow, {{50, 50}, {80, 50}}),
              cadMarkupImage(CadMarkupKind::line, {{50, 50}, {80, 50}}));
    const QRect ink = cadInk(cadMarkupImage(CadMarkupKind::text, {{60, 120}}, "Riss prüfen"), 0xFFFFFFFF);
    EXPECT_GE(ink.left(), 60 - 4);
    EXPECT_GT(ink.right(), 100);
    EXPECT_LE(ink.bottom(), 120 + 4) << "the dot of radius 3 at the anchor";
    EXPECT_LT(ink.top(), 100);
}

TEST(CadPainterOverlay, LayersStackAndTheCursorShowsTheSnap)
{
    CadScene scene = cadScenePainted({}, {cadText(0, 10, 50, 30, "XXXXXXXX")});
    const QSize size(100, 100);
    CadPaintInput in = cadPlain(scene, size);
    // A rectangle markup over the text (points in the file's coordinates): its edge wins.
    in.markups.append(
        CadMarkup("m", "p", "f", "f", CadMarkupKind::rect, 0xFF00AA00, {5, 60, 95, 40}, QString(), QString()));
    EXPECT_EQ(cadReference(in, size).pixel(50, 40), 0xFF00AA00u);
    // The rubber band over the markup.
    in.box = QRectF(30, 40, 40, 30);
    // The band is given in screen pixels, not in drawing coordinates: its top edge is row 40 and
    // covers columns 30 to 70, right over the markup's edge.
    EXPECT_EQ(cadReference(in, size).pixel(50, 40), CadPainter::blue);
    in.box.reset();
    // The cursor: a cross, a green square when snapped, nothing for pan, select and mkSelect.
    in.tool = CadTool::distance;
    in.hover = QPointF(80 - scene.originX(), 20 - scene.originY());
    const QPointF h = in.screen(*in.hover);
    // The cursor sits at pixel 80,80, clear of text and markup, so three pixels to the right there
    // is nothing but an arm of the cross.
    const QRgb cross = cadReference(in, size).pixel(int(h.x()) + 3, int(h.y()));
    EXPECT_TRUE(qRed(cross) > 200 && qGreen(cross) < 180) << std::hex << cross;
    in.snapped = true;
    const QImage snapped = cadReference(in, size);
    const QRgb square = snapped.pixel(int(h.x()) - 6, int(h.y()));
    EXPECT_TRUE(qGreen(square) > qRed(square) + 40) << std::hex << square;
    // Where the arm of the cross was, the background shows: the snap square replaces the cross and
    // is hollow.
    EXPECT_EQ(snapped.pixel(int(h.x()) + 3, int(h.y())), 0xFFFFFFFFu);
    in.snapped = false;
    const QImage bare = [&] {
        CadPaintInput none = in;
        none.hover.reset();
        return cadReference(none, size);
    }();
    // The hover point stays set here, so it is the tool that suppresses the cursor.
    for (const CadTool tool : {CadTool::pan, CadTool::select, CadTool::mkSelect}) {
        in.tool = tool;
        EXPECT_EQ(cadReference(in, size), bare) << cadToolName(tool).toStdString();
    }
}

TEST(CadPainterOverlay, TheRubberBandSegmentShowsItsRunningLength)
{
    CadScene scene = cadScenePainted({});
    CadPaintInput in = cadPlain(scene, QSize(100, 100));
    in.tool = CadTool::distance;
    in.metersPerUnit = 0.5;
    in.points = {{0, 0}, {6, 8}};
    in.hover = QPointF(6, 10);
    // The placed segment is 6 by 8, so 10 units × 0.5 = 5 m; the one to the cursor is 2 units, so
    // 1 m. Moving the cursor to 11.5 makes it 3.5 units, 1.75 m, and must leave the first label
    // untouched, position included.
    auto labels = CadPainter::measureLabels(in);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].second, "5,00 m");
    EXPECT_EQ(labels[1].second, "1,00 m");
    in.hover = QPointF(6, 11.5);
    const auto moved = CadPainter::measureLabels(in);
    EXPECT_EQ(moved[0], labels[0]);
    EXPECT_EQ(moved[1].second, "1,75 m");
    in.tool = CadTool::drawRect;
    EXPECT_TRUE(CadPainter::measureLabels(in).empty());
}

// The tiled canvas against the one-pass painter on the houses: every layer at fit, 4× and 40×,
// light and dark, with a hidden layer, a selection and a move preview.
TEST(CadTiledPainterTest, TilesGiveTheReferencePicture)
{
    const QSize size(640, 420);
    for (const QByteArray& bytes : {CadFixture::houseAc1027(), CadFixture::houseAc1015()}) {
        CadScene scene = CadScene::build(DxfReader::read(bytes));
        CadEditSession session(scene);
        std::vector<qint32> ids;
        for (qint32 i = 0; i < 40; ++i)
            ids.push_back(i);
        const auto selected = std::make_shared<const std::vector<float>>(session.selectionSegments(ids));
        ASSERT_FALSE(selected->empty());
        // One painter serves all zooms, both backgrounds and the layer switches, so a tile kept
        // from an earlier state and wrongly reused shows up as a difference.
        CadTiledPainter tiles;
        for (const double zoom : {1.0, 4.0, 40.0})
            for (const bool dark : {false, true}) {
                CadPaintInput in;
                in.scene = &scene;
                in.dark = dark;
                in.background = dark ? CadPaintInput::darkBackground : CadPaintInput::lightBackground;
                // Fits the drawing with 20 pixels to spare on each side before the zoom is
                // applied. The 0.37 in the offset below keeps the picture off whole pixels, where
                // tiles could match by luck.
                in.scale = zoom * std::min((size.width() - 40) / (scene.maxX() - scene.minX()),
                                           (size.height() - 40) / (scene.maxY() - scene.minY()));
                const QPointF c((scene.minX() + scene.maxX()) / 2, (scene.minY() + scene.maxY()) / 2);
                in.offset =
                    QPointF(size.width() / 2.0 - c.x() * in.scale + 0.37, size.height() / 2.0 + c.y() * in.scale);
                EXPECT_EQ(cadDiffering(cadTiled(tiles, in, size), cadReference(in, size)), 0) << zoom << " " << dark;
                in.selectionSegments = selected;
                // The move is in drawing units, so dividing by the scale gives the same shift at
                // each zoom: 33 pixels to the right and 17 down.
                in.moveOffset = QPointF(3.3 / in.scale * 10, -1.7 / in.scale * 10);
                scene.setLayerVisible(1, false);
                EXPECT_EQ(cadDiffering(cadTiled(tiles, in, size), cadReference(in, size)), 0)
                    << zoom << " " << dark << " selected";
                // The scene is shared by all rounds, so the layer must be back on before the next
                // one; the input is made anew each time.
                scene.setLayerVisible(1, true);
            }
    }
}

TEST(CadTiledPainterTest, SmallTextsAcrossTileEdgesMatchTheReference)
{
    // Glyphs a pixel or two beyond a tile's edge: each tile must still show their fringe.
    std::vector<DxfText> texts;
    // The cycles of 7 heights above the base, 5 text sizes and 3 rotations repeat together after
    // 105 texts, so 120 cover each combination. The scale of 6.03 spreads the glyphs over
    // fractions of a pixel.
    for (int i = 0; i < 120; ++i) {
        DxfText t = cadText(i, 3 + i * 0.83, 10 + (i % 7) * 12.3, 3.2 + (i % 5) * 0.6, "Wand 1" + QString::number(i));
        t.rotation = (i % 3) * 0.8;
        texts.push_back(t);
    }
    CadScene scene = cadScenePainted({}, texts);
    const QSize size(700, 400);
    const CadPaintInput in = cadPlain(scene, size, 6.03);
    CadTiledPainter tiles;
    // Where dozens of glyphs lie over each other, a few fringe pixels may blend a shade apart; a
    // text left out of a tile would differ in thousands.
    EXPECT_LE(cadDiffering(cadTiled(tiles, in, size), cadReference(in, size)), size.width() * size.height() / 500);
}

TEST(CadTiledPainterTest, FarZoomKeepsLinesWhole)
{
    // At 1e7 pixels per unit a line through the middle spans far beyond the 32-bit device range.
    CadScene scene = cadScenePainted({cadLine(0, 10, 50, 90, 50, "A", 5)});
    const QSize size(300, 200);
    CadPaintInput in;
    in.scene = &scene;
    in.scale = 1e7;
    const double cx = 50 - scene.originX(), cy = 50 - scene.originY();
    // Puts the drawing point 50,50 on pixel 150,100; the line's ends then lie 40 × 1e7 = 4e8
    // pixels to either side.
    in.offset = QPointF(150 - cx * in.scale, 100 + cy * in.scale);
    const QImage reference = cadReference(in, size);
    // The row is searched rather than assumed, as the stroke may fall on either side of y 100. The
    // later checks reuse it, so the offset must stay as it is.
    int row = -1;
    for (int y = 0; y < size.height() && row < 0; ++y)
        if (reference.pixel(150, y) != 0xFFFFFFFFu)
            row = y;
    ASSERT_GE(row, 0);
    for (int x = 0; x < size.width(); ++x)
        ASSERT_NE(reference.pixel(x, row), 0xFFFFFFFFu) << x;
    CadTiledPainter tiles;
    EXPECT_EQ(cadDiffering(cadTiled(tiles, in, size), reference), 0);
    // Selected, and its move preview: the strokes run across the whole picture as well.
    CadEditSession session(scene);
    in.selectionSegments = std::make_shared<const std::vector<float>>(session.selectionSegments({0}));
    // Four pixels upwards at this scale, which is why the preview is looked for at row - 4.
    in.moveOffset = QPointF(0, 4 / in.scale);
    const QImage selected = cadReference(in, size);
    for (int x = 0; x < size.width(); ++x) {
        ASSERT_EQ(selected.pixel(x, row), CadPainter::orange) << x;
        ASSERT_NE(selected.pixel(x, row - 4), reference.pixel(x, row - 4)) << x;
    }
    EXPECT_EQ(cadDiffering(cadTiled(tiles, in, size), selected), 0);
}

TEST(CadPainterSelection, StrokesAreAntialiasedWithRoundCaps)
{
    // A horizontal stroke 2.5 px wide through the centres of row 10, from x 5 to 30.
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The y is negative because drawing y points up: -10.5 becomes 10.5 on screen, the centre of
    // row 10. The grid maps one unit to one pixel without a shift.
    const std::vector<float> segment = {5, -10.5f, 30, -10.5f};
    ASSERT_TRUE(CadPainter::paintSegments(image, QPoint(0, 0), segment, CadPainter::gridOf(1, {}, 1), 2.5,
                                          QColor::fromRgba(CadPainter::orange)));
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_EQ(image.pixel(18, 10), CadPainter::orange);
    // A pixel off the middle is covered three quarters; two off, not at all.
    EXPECT_EQ(alpha(18, 9), 191);
    // The values follow coverage = 1.25 + 0.5 - distance from the pixel's centre to the segment,
    // held between 0 and 1. One row off gives 0.75, so 191; two rows off is below 0.
    EXPECT_EQ(alpha(18, 11), 191);
    EXPECT_EQ(alpha(18, 8), 0);
    EXPECT_EQ(alpha(18, 12), 0);
    // The cap reaches 1.25 px past the end, round: its corner pixels stay empty.
    EXPECT_EQ(alpha(30, 10), 255);
    // Pixel 31 has its centre 1.5 past the end at x 30, so 0.25 or 64. Its neighbour one row up is
    // 1.8 away and stays empty, which a square cap would not do.
    EXPECT_EQ(alpha(31, 10), 64);
    EXPECT_EQ(alpha(32, 10), 0);
    EXPECT_EQ(alpha(31, 9), 0);
    EXPECT_EQ(alpha(4, 10), 255);
    EXPECT_EQ(alpha(3, 10), 64);
    // Nothing near the image: false, and the image stays empty.
    QImage far(40, 20, QImage::Format_ARGB32_Premultiplied);
    far.fill(Qt::transparent);
    EXPECT_FALSE(CadPainter::paintSegments(far, QPoint(0, 0), {100, -10, 200, -10}, CadPainter::gridOf(1, {}, 1), 2.5,
                                           QColor::fromRgba(CadPainter::orange)));
    EXPECT_EQ(cadInk(far, 0), QRect());
}

TEST(CadTiledPainterTest, AnEditRepaintsOnlyTheTilesAroundIt)
{
    std::vector<DxfPolyline> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back(cadLine(i, i, 0, i, 100, "A", 5));
    CadScene scene = cadScenePainted(lines);
    const QSize size(1024, 1024);
    CadPaintInput in = cadPlain(scene, size, 10);
    CadTiledPainter tiles;
    // The picture is dropped; this run only fills the tiles so that the count below starts from a
    // complete view.
    cadTiled(tiles, in, size);
    const qint64 before = tiles.tilesPainted();
    EXPECT_GE(before, 16);
    CadEditSession session(scene);
    // The session changes the scene that the input already points to, so the same input must now
    // give the picture without the line at x 50.
    session.remove({5});
    const QImage after = cadTiled(tiles, in, size);
    // The view spans five rows of tiles; the line lies in one column of them.
    EXPECT_LE(tiles.tilesPainted() - before, 5);
    EXPECT_EQ(cadDiffering(after, cadReference(in, size)), 0);
    // A layer switched off repaints what lies on it, and shows as the reference does.
    scene.setLayerVisible(0, false);
    EXPECT_EQ(cadDiffering(cadTiled(tiles, in, size), cadReference(in, size)), 0);
}

} // namespace
