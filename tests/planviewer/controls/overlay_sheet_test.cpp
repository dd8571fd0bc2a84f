/*
 * Paints a grid of small scenes into one image and checks for each whether it left any ink.
 * cells() lists the scenes as a caption, a drawing function and an expectation; the test then
 * paints them all, compares each cell body with plain white, and only afterwards adds captions and
 * frames. Loops over the enums supply most of the scenes, so a new enumerator within the count
 * gets a cell without further work. The check asks only for ink or no ink; the look of a shape is
 * judged by eye on the saved sheet.
 */
#include "planviewer/controls/fill_pattern.h"
#include "planviewer/markups/markup_overlay_painter.h"
#include "planviewer/measurements/plan_overlay_painter.h"
#include "planviewer/revisions/revision_change_painter.h"
#include "planviewer/rooms/room_overlay_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <gtest/gtest.h>

// One sheet with every markup kind, end symbol, line style, fill pattern and measurement kind, each in
// a cell of its own drawn through a cell mapping. Set ZARN_OVERLAY_SHEET to a PNG path to keep it.

namespace {

// Scenes in cells() use coordinates inside this 150 by 110 space and stay below y = 18, where the
// caption strip ends. A smaller cell would cut them off, so sizes and coordinates must change
// together.
constexpr int cellW = 150;
constexpr int cellH = 110;
constexpr int columns = 10;

struct Cell {
    QString caption;
    // The painter itself is not moved; the cell's place reaches the scene only through the
    // transform. Drawing that ignored it would land near the sheet's origin and be clipped away in
    // the other cells.
    std::function<void(QPainter&, const QTransform&)> draw;
    // Checked in both directions: a cell with false must stay entirely white, just as one with
    // true must not.
    bool drawsSomething = true;
};

// Gives each kind the same stroke and half opaque diagonal fill, so cells differ by kind alone.
// Callers overwrite the geometry or style they want to show.
PlanMarkup markup(PlanMarkupKind kind, QPointF start, std::optional<QPointF> end)
{
    PlanMarkup m(name(kind), QStringLiteral("plan.pdf"), kind, ZarnDateTime::local(2026, 1, 2), start, 0.9);
    m.end = end;
    m.colorValue = 0xFFD84315;
    m.fillColorValue = 0xFF1E88E5;
    m.fillPattern = AreaFillPattern::diagonal;
    m.fillOpacity = 0.5;
    return m;
}

void drawMarkup(QPainter& p, const QTransform& t, const PlanMarkup& m, bool selected = false)
{
    MarkupOverlayPainter::Inputs in;
    in.markups = {m};
    // Selection works by id, so the markup is passed as usual and its id is named a second time.
    if (selected)
        in.selectedMarkupId = m.id;
    MarkupOverlayPainter(in, t).paint(p);
}

void drawMeasurement(QPainter& p, const QTransform& t, PlanMeasurementPtr m, bool selected = false)
{
    PlanOverlayPainter::Inputs in;
    // The id is written through the shared pointer into the caller's object. All scenes can use
    // the same one, because each paints from Inputs that hold a single measurement.
    m->id = QStringLiteral("m");
    in.measurements = {m};
    if (selected)
        in.selectedMeasurementId = m->id;
    PlanOverlayPainter(in, t).paint(p);
}

// The drawing functions run after this function has returned, so they capture their markup,
// pattern or symbol by value; a reference to a loop variable would dangle.
QList<Cell> cells()
{
    QList<Cell> out;
    for (int k = 0; k < PlanEnum::count<PlanMarkupKind>(); ++k) {
        // The cast relies on enumerators that run from 0 without gaps, as do the other loops here.
        const auto kind = static_cast<PlanMarkupKind>(k);
        PlanMarkup m = markup(kind, QPointF(30, 40), QPointF(120, 90));
        if (kind == PlanMarkupKind::note || kind == PlanMarkupKind::text)
            m.start = QPointF(40, 60);
        // The comma joins both assignments into one statement, so both depend on the condition.
        // The callout runs from the lower left up to (50, 50).
        if (kind == PlanMarkupKind::callout)
            m.start = QPointF(20, 95), m.end = QPointF(50, 50);
        // These freehand kinds get a zigzag of four points in addition to the common start and
        // end.
        if (kind == PlanMarkupKind::pen || kind == PlanMarkupKind::marker)
            m.points = {{20, 80}, {50, 40}, {80, 85}, {120, 45}};
        if (kind == PlanMarkupKind::angle)
            m.points = {{120, 90}, {40, 90}, {100, 40}};
        // These kinds are given no picture or other content here, so their cells are expected to
        // stay white.
        const bool media = kind == PlanMarkupKind::image || kind == PlanMarkupKind::screenshotRect ||
                           kind == PlanMarkupKind::screenshotEllipse || kind == PlanMarkupKind::stamp;
        // Two kinds are drawn selected so that the sheet also shows the selection marks, on a
        // cloud and on a freehand line.
        const bool selected = kind == PlanMarkupKind::cloud || kind == PlanMarkupKind::pen;
        out.append(
            {name(kind), [m, selected](QPainter& p, const QTransform& t) { drawMarkup(p, t, m, selected); }, !media});
    }
    // Starts at 1, leaving out the first enumerator. The same symbol sits at both ends of a level
    // line, which shows it in both directions.
    for (int s = 1; s < PlanEnum::count<EndpointSymbol>(); ++s) {
        PlanMarkup m = markup(PlanMarkupKind::line, QPointF(30, 60), QPointF(120, 60));
        m.startSymbol = m.endSymbol = static_cast<EndpointSymbol>(s);
        out.append({QStringLiteral("Ende ") + name(m.endSymbol),
                    [m](QPainter& p, const QTransform& t) { drawMarkup(p, t, m); }});
    }
    for (int s = 0; s < PlanEnum::count<MeasurementLineStyle>(); ++s) {
        PlanMarkup m = markup(PlanMarkupKind::rectangle, QPointF(20, 30), QPointF(130, 95));
        m.lineStyle = static_cast<MeasurementLineStyle>(s);
        // Without a fill only the outline remains, so the dashes can be seen clearly; the wider
        // line helps too.
        m.fillPattern = AreaFillPattern::transparent;
        m.lineWidth = 2.5;
        out.append({QStringLiteral("Linie ") + name(m.lineStyle),
                    [m](QPainter& p, const QTransform& t) { drawMarkup(p, t, m); }});
    }
    for (int f = 0; f < PlanEnum::count<AreaFillPattern>(); ++f) {
        const auto pattern = static_cast<AreaFillPattern>(f);
        out.append({QStringLiteral("Muster ") + name(pattern),
                    [pattern](QPainter& p, const QTransform& t) {
                        QPainterPath path;
                        path.addRoundedRect(QRectF(15, 25, 120, 75), 10, 10);
                        // drawFillPattern takes no transform, so the path is mapped into the sheet
                        // before the call. The transparent pattern is the one expected to leave
                        // its cell white.
                        drawFillPattern(p, t.map(path), QColor(0x2E, 0x7D, 0x32), pattern, 0.75);
                    },
                    pattern != AreaFillPattern::transparent});
    }

    out.append({QStringLiteral("Länge"), [](QPainter& p, const QTransform& t) {
                    auto l = std::make_shared<LengthMeasurement>();
                    l->start = {20, 80};
                    l->end = {130, 60};
                    // The length is set by hand and is independent of the distance between the two
                    // points on the sheet.
                    l->lengthMeters = 4.2;
                    l->startSymbol = EndpointSymbol::architecturalTick;
                    l->endSymbol = EndpointSymbol::filledArrow;
                    drawMeasurement(p, t, l);
                }});
    out.append({QStringLiteral("Länge gewählt"), [](QPainter& p, const QTransform& t) {
                    auto l = std::make_shared<LengthMeasurement>();
                    l->start = {20, 80};
                    l->end = {130, 80};
                    l->lengthMeters = 12.75;
                    l->lineStyle = MeasurementLineStyle::dashDot;
                    l->endSymbol = EndpointSymbol::dot;
                    drawMeasurement(p, t, l, true);
                }});
    out.append({QStringLiteral("Fläche mit Aussparung"), [](QPainter& p, const QTransform& t) {
                    auto a = std::make_shared<AreaMeasurement>();
                    a->points = {{15, 30}, {135, 30}, {135, 100}, {15, 100}};
                    // The outer braces form the list of holes, the next ones a single ring of four
                    // points. The hole covers 40 by 30 units and lies wholly inside the 120 by 70
                    // outline.
                    a->holes = {{{55, 55}, {95, 55}, {95, 85}, {55, 85}}};
                    a->areaSquareMeters = 12.5;
                    a->depthMeters = 0.2;
                    a->fillPattern = AreaFillPattern::cross;
                    a->fillOpacity = 0.6;
                    drawMeasurement(p, t, a, true);
                }});
    out.append({QStringLiteral("Umfang offen"), [](QPainter& p, const QTransform& t) {
                    auto u = std::make_shared<PerimeterMeasurement>();
                    // The closed perimeter below uses the same three points, so the two cells can
                    // be compared directly; only this one sets closed to false.
                    u->points = {{20, 95}, {60, 40}, {130, 95}};
                    u->perimeterMeters = 8.4;
                    u->closed = false;
                    u->colorValue = 0xFF6A1B9A;
                    drawMeasurement(p, t, u);
                }});
    out.append({QStringLiteral("Umfang geschlossen"), [](QPainter& p, const QTransform& t) {
                    auto u = std::make_shared<PerimeterMeasurement>();
                    u->points = {{20, 95}, {60, 40}, {130, 95}};
                    u->perimeterMeters = 9.1;
                    u->lineStyle = MeasurementLineStyle::longDash;
                    drawMeasurement(p, t, u);
                }});
    for (int s = 0; s < PlanEnum::count<CountSymbol>(); ++s) {
        const auto symbol = static_cast<CountSymbol>(s);
        out.append({QStringLiteral("Zählung ") + name(symbol), [symbol](QPainter& p, const QTransform& t) {
                        auto c = std::make_shared<CountMeasurement>();
                        c->position = {75, 75};
                        c->count = 3;
                        c->symbol = symbol;
                        c->colorValue = 0xFFC62828;
                        // The circle is also drawn selected, so one of the count cells shows the
                        // selection marks.
                        drawMeasurement(p, t, c, symbol == CountSymbol::circle);
                    }});
    }
    out.append({QStringLiteral("Messwerkzeuge"), [](QPainter& p, const QTransform& t) {
                    // No finished measurement is passed, only the state of tools in use. The
                    // calibration line lies at y = 50, the polygon between 60 and 75 and the
                    // length at 100, which keeps the three apart.
                    PlanOverlayPainter::Inputs in;
                    in.lengthStart = QPointF(20, 100);
                    in.lengthCurrent = QPointF(130, 100);
                    in.liveLengthMeters = 4.2;
                    in.calibrationStart = QPointF(20, 50);
                    in.calibrationEnd = QPointF(130, 50);
                    in.polygonPoints = {{30, 70}, {75, 60}, {120, 75}};
                    PlanOverlayPainter(in, t).paint(p);
                }});
    out.append({QStringLiteral("Raum gewählt"), [](QPainter& p, const QTransform& t) {
                    ZarnRoom r;
                    r.id = QStringLiteral("r");
                    r.number = QStringLiteral("1.01");
                    r.name = QStringLiteral("Küche");
                    r.boundary = {{15, 30}, {135, 30}, {135, 100}, {15, 100}};
                    RoomOpening window;
                    window.id = QStringLiteral("w");
                    window.kind = QStringLiteral("Fenster");
                    // Openings lie on the room's outline: the window on the top edge at y = 30,
                    // the door further down on the right edge at x = 135.
                    window.boundaryStart = QPointF(40, 30);
                    window.boundaryEnd = QPointF(80, 30);
                    // The door starts as a copy of the window, so id, kind and both ends must be
                    // replaced. The window itself stays unchanged.
                    RoomOpening door = window;
                    door.id = QStringLiteral("d");
                    door.kind = QStringLiteral("Tür");
                    door.component = QStringLiteral("Tür.T01");
                    door.boundaryStart = QPointF(135, 50);
                    door.boundaryEnd = QPointF(135, 80);
                    r.openings = {window, door};
                    RoomOverlayPainter::Inputs in;
                    in.rooms = {r};
                    in.selectedRoomId = r.id;
                    // Counted from 0, this is the corner at (135, 100).
                    in.selectedVertexIndex = 2;
                    RoomOverlayPainter(in, t).paint(p);
                }});
    out.append(
        {QStringLiteral("Änderungen"), [](QPainter& p, const QTransform& t) {
             // One rectangle for each value of the flag, side by side with a gap of 10 units.
             RevisionChangePainter({{QRectF(15, 30, 55, 50), true}, {QRectF(80, 50, 55, 50), false}}, t).paint(p);
         }});
    return out;
}

// One pixel that is not opaque white is enough to give false. QRect's right and bottom are the
// last pixels inside it, hence the inclusive loops; the area must lie within the image.
bool cellBlank(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

TEST(OverlaySheetTest, EveryKindDrawsInItsCell)
{
    const QList<Cell> all = cells();
    // Rounds up so that a partly filled last row gets its space: 41 cells give (41 + 9) / 10 = 5
    // rows, 40 cells give 4.
    const int rows = static_cast<int>((all.size() + columns - 1) / columns);
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the blank check later compares with exactly this
    // white.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Cells fill row by row: number 23 is column 3 of row 2, so its origin is (450, 220).
        const QPoint origin(static_cast<int>(i % columns) * cellW, static_cast<int>(i / columns) * cellH);
        // Saving and restoring keeps the clip, pen or brush of one scene from carrying over into
        // the next.
        painter.save();
        // The clip leaves out the caption strip and the neighbours. Without it, ink spilling over
        // from one scene could make another cell pass, or spoil one that must stay white.
        painter.setClipRect(QRect(origin + QPoint(0, 18), QSize(cellW, cellH - 18)));
        all[i].draw(painter, QTransform::fromTranslate(origin.x(), origin.y()));
        painter.restore();
    }
    // The painter has to be finished before the pixels are read and before a second painter opens
    // on the same image.
    painter.end();

    for (qsizetype i = 0; i < all.size(); ++i) {
        const QPoint origin(static_cast<int>(i % columns) * cellW, static_cast<int>(i / columns) * cellH);
        // The same rectangle as the clip above; the two must stay equal, or the check would cover
        // pixels the scene could not reach.
        const QRect body(origin + QPoint(0, 18), QSize(cellW, cellH - 18));
        EXPECT_EQ(!cellBlank(sheet, body), all[i].drawsSomething) << all[i].caption.toStdString();
    }

    // Captions only for looking at the sheet; they are drawn after the checks.
    QPainter captions(&sheet);
    captions.setPen(QColor(0x55, 0x55, 0x55));
    QFont font;
    // A size in pixels does not depend on the screen resolution, so the text fits the 14 pixel
    // high caption box.
    font.setPixelSize(10);
    captions.setFont(font);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QPoint origin(static_cast<int>(i % columns) * cellW, static_cast<int>(i / columns) * cellH);
        captions.drawText(QRect(origin + QPoint(4, 2), QSize(cellW - 8, 14)), Qt::AlignLeft, all[i].caption);
        // A one pixel outline covers one pixel more than the given width and height, so
        // subtracting 1 keeps the frame inside its cell. Frames cross the cell body and would
        // count as ink if drawn before the checks.
        captions.drawRect(QRect(origin, QSize(cellW - 1, cellH - 1)));
    }
    captions.end();
    const QString out = qEnvironmentVariable("ZARN_OVERLAY_SHEET");
    // An unset variable and an empty one both skip the export. With a path given, a failed save
    // fails the test.
    if (!out.isEmpty()) {
        EXPECT_TRUE(sheet.save(out));
    }
}
