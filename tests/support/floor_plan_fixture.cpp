/*
 * Draws synthetic German floor plans as PDF files and records, for each one, the facts a plan
 * reader should find: scale, reading direction, page sizes, rooms, stamps and windows. The drawing
 * code works from one house described in metres. While it paints, it collects the room geometry in
 * sheet coordinates, which is then mapped to page coordinates and turned into JSON. Because that
 * geometry arises inside the page callbacks, a truth can be built only after its file was written.
 * A chosen file name selects the variant to draw, and writeAll gathers the truths in truth.json,
 * which readTruth loads later. Failures are thrown as ZarnError.
 */
#include "support/floor_plan_fixture.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/pdf_fixture.h"

#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <nlohmann/json.hpp>

namespace ZarnFloorPlanFixture {

namespace {

// Page sizes are in PDF points, width before height, rounded to whole points: A3 is 420 mm wide,
// which is 1190.55 pt and becomes 1191.
const QSizeF a3Landscape(1191, 842);
const QSizeF a3Portrait(842, 1191);
const QSizeF a4Landscape(842, 595);
const QSizeF a0Landscape(3370, 2384);
// An inch has 72 points and 25.4 mm, so a millimetre is about 2.835 pt and a metre drawn at 1:100
// (10 mm) about 28.35 pt.
constexpr double ptPerMm = 72.0 / 25.4;
// Points per metre at 1:100.
constexpr double ptPerM = 1000.0 / 100.0 * ptPerMm;

// In metres. The room table and the dimension chains contain the same 0.30 as plain numbers, so a
// change here alone would pull them apart.
constexpr double outerWall = 0.30;
// Font sizes and the stamp's line distance are in points and don't follow the drawing scale.
constexpr double stampFont = 6;
constexpr double stampPitch = 7.2;
constexpr double dimensionFont = 5;

// A room of the house, its clear rectangle in metres from the outer top-left corner; the stamp
// sits high or low in the room so that stamps of neighbouring rooms keep apart.
struct RoomDrawing {
    // Expected in the form "1.04": densePlan drops the first two characters and keeps the "04".
    const char* number;
    const char* name;
    double x0, y0, x1, y1;
    // True puts the stamp's last baseline 0.35 m above the room's lower edge, false its first
    // baseline 0.55 m below the upper edge.
    bool low;
    // The finishes printed after "W:", "D:" and "B:" in the stamp.
    const char* wall;
    const char* ceiling;
    const char* floor;
};

// An opening through a wall: its rectangle in metres; for windows the room whose outline it lies on.
struct Opening {
    double x0, y0, x1, y1;
    // An index into houseRooms, not a room number. Door gaps keep -1, so no room ever claims them
    // as a window.
    int room = -1;
};

// Door leaves: the hinge, the leaf's closed direction and the direction it swings to.
struct Door {
    // The hinge is in metres. The two directions are unit vectors with y pointing down, so (0, 1)
    // swings towards the bottom of the sheet.
    double hx, hy;
    double cx, cy;
    double sx, sy;
    double width;
};

// The order matters: windows refer to rooms by index, rotatedPage picks index 3, and the truth
// lists the rooms in this order. Neighbouring rooms leave 0.115 m between their rectangles, for
// example 3.80 to 3.915, and that gap becomes the inner wall. The texts are UTF-8 and have to be
// converted with fromUtf8.
const RoomDrawing houseRooms[] = {
    {"1.01", "Küche", 0.30, 0.30, 3.80, 4.30, false, "Putz, Fliesenspiegel", "Spachtelung", "Fliesen"},
    {"1.02", "Flur", 0.30, 4.415, 2.70, 9.015, true, "Putz", "Spachtelung", "Fliesen"},
    {"1.03", "Bad", 2.815, 4.415, 5.415, 9.015, false, "Fliesen", "Putz", "Fliesen"},
    {"1.04", "Wohnen / Essen", 3.915, 0.30, 11.015, 4.30, false, "Putz, Anstrich", "Spachtelung", "Parkett"},
    {"1.05", "Schlafen", 5.53, 4.415, 9.13, 9.015, true, "Putz, Anstrich", "Spachtelung", "Parkett"},
    {"1.06", "Kind", 9.245, 4.415, 12.145, 9.015, false, "Putz, Anstrich", "Spachtelung", "Parkett"},
    {"1.07", "Arbeiten", 11.13, 0.30, 14.53, 4.30, false, "Putz, Anstrich", "Spachtelung", "Parkett"},
    {"1.08", "Hauswirtschaft", 12.26, 4.415, 14.53, 9.015, true, "Putz", "Putz", "Fliesen"},
};
// The far edge of the outermost rooms plus the outer wall: 14.53 + 0.30 and 9.015 + 0.30.
constexpr double houseWidth = 14.83;
constexpr double houseDepth = 9.315;

// Windows in the outer walls (full wall thickness), with the room they light.
const Opening houseWindows[] = {
    {1.20, 0.00, 2.40, 0.30, 0},   {0.00, 1.40, 0.30, 2.40, 0},   {5.00, 0.00, 6.20, 0.30, 3},
    {8.50, 0.00, 9.70, 0.30, 3},   {12.20, 0.00, 13.40, 0.30, 6}, {14.53, 1.50, 14.83, 2.50, 6},
    {3.60, 9.015, 4.60, 9.315, 2}, {6.70, 9.015, 7.90, 9.315, 4}, {10.10, 9.015, 11.20, 9.315, 5},
    {14.53, 6.00, 14.83, 7.00, 7},
};

// Door gaps: 0.885 m in the inner walls, the entrance 1.01 m.
const Opening houseDoorGaps[] = {
    {0.90, 4.30, 1.785, 4.415},  {2.70, 5.00, 2.815, 5.885},   {3.80, 1.50, 3.915, 2.385},   {6.00, 4.30, 6.885, 4.415},
    {9.60, 4.30, 10.485, 4.415}, {11.015, 2.50, 11.13, 3.385}, {12.60, 4.30, 13.485, 4.415}, {0.80, 9.015, 1.81, 9.315},
};

// Each leaf is as wide as its gap in the list above. The first one hinges at x 0.90 and reaches
// 1.785 when closed, which are the two ends of the first gap.
const Door houseDoors[] = {
    {0.90, 4.415, 1, 0, 0, 1, 0.885},  {2.70, 5.00, 0, 1, -1, 0, 0.885},    {3.915, 1.50, 0, 1, 1, 0, 0.885},
    {6.00, 4.415, 1, 0, 0, 1, 0.885},  {10.485, 4.30, -1, 0, 0, -1, 0.885}, {11.015, 2.50, 0, 1, -1, 0, 0.885},
    {12.60, 4.415, 1, 0, 0, 1, 0.885}, {0.80, 9.015, 1, 0, 0, -1, 1.01},
};

// A room of a drawn sheet, in sheet coordinates (the sheet's own frame, y downwards).
struct DrawnRoom {
    // The number as written on this copy of the house, which can differ from the one in
    // houseRooms.
    QString number;
    QString name;
    double ngf = 0;
    QPolygonF outline;
    QList<QLineF> windows;
    QStringList lines;
    QRectF stamp;
};

// Where and how one copy of the house is drawn. Several copies can share a sheet, so the caller
// supplies the numbering that keeps their rooms distinct.
struct HouseCopy {
    QPointF origin; // the outer top-left corner in points
    // Maps the house's room numbers ("1.04") to the ones written on this copy.
    std::function<QString(const QString&)> number;
    // Switches the dimension chains around the house; the rest of the drawing is the same either
    // way.
    bool dimensions = true;
};

// Writes a decimal comma without any grouping, independent of the system locale: 28.4 with two
// decimals gives "28,40".
QString decimalText(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Rounds areas to the two decimals that the stamp prints, so that the number in the truth equals
// the one on paper: 2.27 m × 4.60 m is 10.442 and becomes 10.44.
double round2(double value)
{
    return std::round(value * 100) / 100;
}

// Qt substitutes another family where this one isn't installed, and text widths shift with it.
// Painted stamps are therefore measured with the metrics of the font in use.
QFont sansFont(double pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    return font;
}

// Flat caps end a line exactly at its end points. QPen's default square cap would lengthen it by
// half the pen width at both ends.
QPen thinPen(double width, const QColor& colour = Qt::black)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Fills the area with rising 45° lines. Starting at minus the height lets the first lines enter
// through the left edge: an area 20 wide and 10 high with spacing 5 gets lines at -10, -5, 0, 5,
// 10 and 15. The parts that stick out are cut by the clip, which restore() removes again together
// with the pen. The spacing must be greater than zero or the loop would not end.
void hatch(QPainter& p, const QRectF& area, double spacing)
{
    p.save();
    p.setClipRect(area);
    p.setPen(thinPen(0.15));
    for (double d = -area.height(); d < area.width(); d += spacing)
        p.drawLine(QPointF(area.left() + d, area.bottom()), QPointF(area.left() + d + area.height(), area.top()));
    p.restore();
}

// A dimension line from a to b (horizontal or vertical) with slash ticks and the length in
// metres written centred above it (left of it, reading upwards, when vertical).
void dimension(QPainter& p, QPointF a, QPointF b, double metres)
{
    // Pen and font stay changed on the painter afterwards, so whoever draws next sets their own.
    p.setPen(thinPen(0.2));
    p.drawLine(a, b);
    for (const QPointF& end : {a, b})
        p.drawLine(end + QPointF(-2, 2), end + QPointF(2, -2));
    const QString text = decimalText(metres, 2);
    p.setFont(sansFont(dimensionFont));
    // Measured after the font is set, since the text is centred by its own width.
    const double width = QFontMetricsF(p.font()).horizontalAdvance(text);
    const QPointF mid = (a + b) / 2;
    // The tolerance absorbs rounding from the conversion of metres to points; a line counts as
    // horizontal when its ends differ by less than 0.01 pt in height.
    if (std::abs(b.y() - a.y()) < 0.01) {
        p.drawText(QPointF(mid.x() - width / 2, mid.y() - 1.5), text);
    } else {
        // The origin moves to where the text starts, then the axes turn so that it runs upwards. A
        // text 12 pt long around a middle at y = 100 starts at 106 and ends at 94. restore() takes
        // the rotation back before the next dimension.
        p.save();
        p.translate(mid.x() - 1.5, mid.y() + width / 2);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), text);
        p.restore();
    }
}

// A chain of dimensions along the given cut positions (metres from the house's corner).
void dimensionChain(QPainter& p, const QPointF& origin, const QList<double>& cuts, double offset, bool horizontal)
{
    // Draws one dimension between each pair of neighbouring cuts, so 0, 0.30 and 3.80 give "0,30"
    // and "3,50", and fewer than two cuts draw nothing. The cuts are in metres, but the offset
    // across the chain is already in points.
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const double from = cuts[i] * ptPerM;
        const double to = cuts[i + 1] * ptPerM;
        if (horizontal)
            dimension(p, origin + QPointF(from, offset), origin + QPointF(to, offset), cuts[i + 1] - cuts[i]);
        else
            dimension(p, origin + QPointF(offset, from), origin + QPointF(offset, to), cuts[i + 1] - cuts[i]);
    }
}

// Turns two opposite corners in metres into a rectangle in points. Passing the smaller values
// first keeps width and height positive, on which the comparisons of width and height for windows
// rely.
QRectF metresRect(const QPointF& origin, double x0, double y0, double x1, double y1)
{
    return QRectF(origin + QPointF(x0 * ptPerM, y0 * ptPerM), origin + QPointF(x1 * ptPerM, y1 * ptPerM));
}

// Plain line work that fills the rooms like a real plan and doesn't appear in the truth. The
// positions are fixed metres that suit houseRooms, so a moved room needs its furniture moved by
// hand. Pen and brush are left changed.
void furniture(QPainter& p, const QPointF& o)
{
    p.setPen(thinPen(0.3, QColor(60, 60, 60)));
    p.setBrush(Qt::NoBrush);
    // Kitchen counter along the bottom wall, with sink and hob.
    p.drawRect(metresRect(o, 0.30, 3.70, 3.20, 4.30));
    p.drawRect(metresRect(o, 0.60, 3.80, 1.20, 4.20));
    p.drawEllipse(metresRect(o, 2.00, 3.85, 2.30, 4.15));
    p.drawEllipse(metresRect(o, 2.50, 3.85, 2.80, 4.15));
    // Dining table with chairs, sofa.
    p.drawRect(metresRect(o, 4.20, 2.60, 5.70, 3.50));
    for (double x : {4.35, 5.15})
        for (const auto& [y0, y1] : {std::pair{2.15, 2.55}, std::pair{3.55, 3.95}})
            p.drawRect(metresRect(o, x, y0, x + 0.40, y1));
    // Two joined rectangles make the L shape, the second standing on the left end of the first.
    p.drawRect(metresRect(o, 6.90, 3.30, 9.30, 4.20));
    p.drawRect(metresRect(o, 6.90, 2.50, 7.80, 3.30));
    // Desk and shelf.
    p.drawRect(metresRect(o, 12.80, 3.50, 14.50, 4.30));
    p.drawRect(metresRect(o, 11.20, 3.90, 12.40, 4.30));
    // Bath: tub, basin, toilet.
    p.drawRect(metresRect(o, 4.50, 6.20, 5.41, 8.00));
    p.drawEllipse(metresRect(o, 2.95, 7.10, 3.45, 7.60));
    p.drawRect(metresRect(o, 2.82, 8.20, 3.30, 8.95));
    // Double bed and wardrobe.
    p.drawRect(metresRect(o, 6.95, 4.60, 8.45, 6.60));
    p.drawRect(metresRect(o, 8.50, 4.50, 9.10, 6.80));
    // Child's bed and table.
    p.drawRect(metresRect(o, 11.15, 6.60, 12.10, 8.60));
    p.drawRect(metresRect(o, 9.40, 8.20, 10.60, 8.95));
    // Washing machine and dryer.
    p.drawRect(metresRect(o, 13.85, 4.50, 14.50, 5.15));
    p.drawRect(metresRect(o, 13.85, 5.20, 14.50, 5.85));
    // Coat rack in the hall.
    p.drawRect(metresRect(o, 0.35, 4.60, 0.80, 6.00));
}

// The order of these seven lines is relied on elsewhere: densePlan replaces the entries at index 1
// and 2, and rotatedPage reckons its stamp box with six line distances.
QStringList stampLines(const RoomDrawing& room, const QString& number, double ngf)
{
    return {QString::fromUtf8(room.name),
            QStringLiteral("Nr. ") + number,
            QStringLiteral("NGF ") + decimalText(ngf, 2) + QStringLiteral(" m²"),
            QStringLiteral("l.Rh 2,50"),
            QStringLiteral("W: ") + QString::fromUtf8(room.wall),
            QStringLiteral("D: ") + QString::fromUtf8(room.ceiling),
            QStringLiteral("B: ") + QString::fromUtf8(room.floor)};
}

// The stamp's lines with their first baseline at (x, baseline); returns the text's box.
QRectF drawStamp(QPainter& p, double x, double baseline, const QStringList& lines)
{
    // The box runs from the ascent above the first baseline to the descent below the last one and
    // is as wide as the longest line. With seven lines the last baseline lies 6 × 7.2 = 43.2 pt
    // below the first. The box is in the painter's untransformed coordinates, so a turned sheet
    // has to map it afterwards.
    p.setPen(Qt::black);
    p.setFont(sansFont(stampFont));
    const QFontMetricsF metrics(p.font());
    double width = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        p.drawText(QPointF(x, baseline + double(i) * stampPitch), lines[i]);
        width = std::max(width, metrics.horizontalAdvance(lines[i]));
    }
    return QRectF(QPointF(x, baseline - metrics.ascent()),
                  QPointF(x + width, baseline + double(lines.size() - 1) * stampPitch + metrics.descent()));
}

// Paints one house and returns its rooms in the order of houseRooms. The geometry returned ignores
// any transform set on the painter; roomsJson applies the matching one later. The stamps come last
// and so lie on top of walls and furniture.
QList<DrawnRoom> drawHouse(QPainter& p, const HouseCopy& copy)
{
    const QPointF o = copy.origin;
    // Walls: the footprint less the rooms and the openings, one filled band.
    QPainterPath walls;
    walls.addRect(metresRect(o, 0, 0, houseWidth, houseDepth));
    // Rooms and gaps touch along shared edges, so simplified() first merges them into one shape,
    // which is then cut from the footprint in a single step.
    QPainterPath holes;
    for (const RoomDrawing& room : houseRooms)
        holes.addRect(metresRect(o, room.x0, room.y0, room.x1, room.y1));
    for (const Opening& gap : houseWindows)
        holes.addRect(metresRect(o, gap.x0, gap.y0, gap.x1, gap.y1));
    for (const Opening& gap : houseDoorGaps)
        holes.addRect(metresRect(o, gap.x0, gap.y0, gap.x1, gap.y1));
    walls = walls.subtracted(holes.simplified());
    // Without an outline the black band is exactly as thick as the wall; a pen would add half its
    // width on either side.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(walls);
    // The painter would otherwise keep the black brush, and the door arcs and the terrace
    // rectangle below would be filled.
    p.setBrush(Qt::NoBrush);

    // Windows: frame lines on both faces and the glass in the middle, in thin lines.
    p.setPen(thinPen(0.25));
    for (const Opening& gap : houseWindows) {
        const QRectF r = metresRect(o, gap.x0, gap.y0, gap.x1, gap.y1);
        // A window in the upper or lower wall is wider than the wall is thick, such as 1.20 m by
        // 0.30 m, and its lines run across. In the side walls it's the other way round.
        if (r.width() > r.height()) {
            for (double y : {r.top(), r.center().y(), r.bottom()})
                p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        } else {
            for (double x : {r.left(), r.center().x(), r.right()})
                p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        }
    }
    // Door leaves and their swing arcs.
    for (const Door& door : houseDoors) {
        // The leaf is drawn in its open position; the closed position serves only as the end of
        // the arc.
        const QPointF hinge = o + QPointF(door.hx, door.hy) * ptPerM;
        const double r = door.width * ptPerM;
        const QPointF open = hinge + QPointF(door.sx, door.sy) * r;
        const QPointF closed = hinge + QPointF(door.cx, door.cy) * r;
        p.setPen(thinPen(0.35));
        p.drawLine(hinge, open);
        p.setPen(thinPen(0.15));
        QPainterPath arc;
        arc.moveTo(open);
        // A quarter circle around the hinge from the open leaf to the closed position.
        const double a0 = std::atan2(-(open.y() - hinge.y()), open.x() - hinge.x()) * 180 / M_PI;
        // The y difference is negated because the sheet's y axis points down, while arcTo counts
        // its angles counterclockwise with y up. The first door opens downwards (-90°) and closes
        // to the right (0°), which gives a sweep of 90°.
        const double a1 = std::atan2(-(closed.y() - hinge.y()), closed.x() - hinge.x()) * 180 / M_PI;
        double sweep = a1 - a0;
        // atan2 jumps at ±180°, so the plain difference can go the long way round. The door hinged
        // at x 10.485 opens at 90° and closes at -180°: the difference of -270° becomes the wanted
        // 90°.
        if (sweep > 180)
            sweep -= 360;
        if (sweep < -180)
            sweep += 360;
        arc.arcTo(QRectF(hinge - QPointF(r, r), QSizeF(2 * r, 2 * r)), a0, sweep);
        p.drawPath(arc);
    }
    // Terrace in front of the living room, hatched, with its edge.
    const QRectF terrace = metresRect(o, 4.50, -2.60, 10.50, -0.05);
    p.setPen(thinPen(0.3));
    p.drawRect(terrace);
    hatch(p, terrace, 4);
    furniture(p, o);

    // The offsets keep the chains clear of the drawing: the upper ones lie 3.4 m and 4.0 m above
    // the house, beyond the terrace that ends at 2.6 m. The cuts repeat the wall positions of
    // houseRooms and have to be changed along with them.
    if (copy.dimensions) {
        dimensionChain(p, o, {0, outerWall, 3.80, 3.915, 11.015, 11.13, 14.53, houseWidth}, -3.4 * ptPerM, true);
        dimensionChain(p, o, {0, houseWidth}, -4.0 * ptPerM, true);
        dimensionChain(p, o, {0, outerWall, 2.70, 2.815, 5.415, 5.53, 9.13, 9.245, 12.145, 12.26, 14.53, houseWidth},
                       houseDepth * ptPerM + 1.0 * ptPerM, true);
        dimensionChain(p, o, {0, outerWall, 4.30, 4.415, 9.015, houseDepth}, -1.0 * ptPerM, false);
        dimensionChain(p, o, {0, houseDepth}, -1.6 * ptPerM, false);
    }

    QList<DrawnRoom> drawn;
    for (int i = 0; i < int(std::size(houseRooms)); ++i) {
        const RoomDrawing& room = houseRooms[i];
        // Taken from the table in metres and not from the points on paper, so the scale's rounding
        // doesn't enter the area.
        const double ngf = round2((room.x1 - room.x0) * (room.y1 - room.y0));
        const QString number = copy.number(QString::fromUtf8(room.number));
        const QStringList lines = stampLines(room, number, ngf);
        const QRectF clear = metresRect(o, room.x0, room.y0, room.x1, room.y1);
        // Only "Wohnen / Essen" with its 7.1 m is wider than 5 m. Its stamp starts 2 m into the
        // room, past the kitchen door's leaf, which swings 0.885 m into it.
        const double x = clear.left() + (room.x1 - room.x0 > 5 ? 2.0 : 0.25) * ptPerM;
        const double blockHeight = double(lines.size() - 1) * stampPitch;
        // Text grows downwards from the first baseline. A low stamp therefore subtracts the height
        // of the block, 43.2 pt for seven lines, so that its last baseline comes to rest above the
        // lower wall.
        const double baseline = room.low ? clear.bottom() - 0.35 * ptPerM - blockHeight : clear.top() + 0.55 * ptPerM;
        DrawnRoom entry;
        entry.number = number;
        entry.name = QString::fromUtf8(room.name);
        entry.ngf = ngf;
        // A polygon made from a rectangle repeats its first corner at the end. Dropping it leaves
        // the four distinct corners that the truth lists.
        entry.outline = QPolygonF(clear);
        entry.outline.removeLast();
        entry.lines = lines;
        entry.stamp = drawStamp(p, x, baseline, lines);
        // The index i is compared with the window's room, which is why the loop counts instead of
        // iterating over the rooms directly.
        for (const Opening& gap : houseWindows) {
            if (gap.room != i)
                continue;
            const QRectF r = metresRect(o, gap.x0, gap.y0, gap.x1, gap.y1);
            // The gap where it meets the room's clear outline.
            if (r.width() > r.height()) {
                // Picks the wall face on the room's side. The window at y 9.015 to 9.315 starts
                // where the bathroom ends, so its upper edge counts; the one at y 0 to 0.30 lies
                // above the kitchen, so its lower edge does. The tolerance of 0.5 pt is about 1.8
                // cm in the house.
                const double y = std::abs(r.top() - clear.bottom()) < 0.5 ? r.top() : r.bottom();
                entry.windows.append(QLineF(r.left(), y, r.right(), y));
            } else {
                // The same choice for the side walls: the window at x 14.53 to 14.83 begins at the
                // right edge of room 1.07, so its left edge counts. This x is local and hides the
                // stamp's x.
                const double x = std::abs(r.left() - clear.right()) < 0.5 ? r.left() : r.right();
                entry.windows.append(QLineF(x, r.top(), x, r.bottom()));
            }
        }
        drawn.append(entry);
    }
    return drawn;
}

// These are texts only. Another scale line changes what the title block says, while the house is
// still drawn at 1:100.
struct TitleBlock {
    QString content = QStringLiteral("Grundriss Erdgeschoss");
    QString scaleLine = QStringLiteral("1:100");
    QString planNumber = QStringLiteral("A-101");
};

// The sheet frame and the title block in its bottom right corner.
void drawFrame(QPainter& p, const QSizeF& sheet, const TitleBlock& title)
{
    // The margin is 20 mm on the left and 5 mm on the other sides.
    const QRectF frame(QPointF(20 * ptPerMm, 5 * ptPerMm),
                       QPointF(sheet.width() - 5 * ptPerMm, sheet.height() - 5 * ptPerMm));
    p.setBrush(Qt::NoBrush);
    p.setPen(thinPen(0.7));
    p.drawRect(frame);
    // 180 mm by 56 mm, measured back from the frame's corner, so the block sits in the same place
    // on sheets of any size.
    const QRectF block(QPointF(frame.right() - 180 * ptPerMm, frame.bottom() - 56 * ptPerMm), frame.bottomRight());
    p.drawRect(block);
    p.setPen(thinPen(0.3));
    const double row = block.height() / 6;
    for (int i = 1; i < 6; ++i)
        p.drawLine(QPointF(block.left(), block.top() + i * row), QPointF(block.right(), block.top() + i * row));
    // The dividing line starts below the first row, which stays undivided for the office's
    // address. Labels stand left of it, values right.
    const double split = block.left() + 32 * ptPerMm;
    p.drawLine(QPointF(split, block.top() + row), QPointF(split, block.bottom()));
    // Places a text in row r, counted from 0 at the top. A row is about 26.5 pt high and the
    // baseline lies at 68 % of it, some 18 pt below the row's upper line.
    const auto cell = [&](int r, double x, const QString& text, double size) {
        ZarnPdfFixture::text(p, x, block.top() + r * row + row * 0.68, text, size);
    };
    cell(0, block.left() + 6, QStringLiteral("Architekturbüro Hallstein · Am Markt 3 · 31675 Bückeburg"), 7);
    cell(1, block.left() + 6, QStringLiteral("Bauvorhaben"), 6);
    cell(1, split + 6, QStringLiteral("Neubau Einfamilienhaus Lindenweg 7"), 8);
    cell(2, block.left() + 6, QStringLiteral("Bauherr"), 6);
    cell(2, split + 6, QStringLiteral("Familie Berger"), 8);
    cell(3, block.left() + 6, QStringLiteral("Planinhalt"), 6);
    cell(3, split + 6, title.content, 9);
    cell(4, block.left() + 6, QStringLiteral("Maßstab"), 8);
    cell(4, split + 6, title.scaleLine, 8);
    cell(4, split + 250, QStringLiteral("Datum 14.09.2026"), 6);
    cell(5, block.left() + 6, QStringLiteral("Plan-Nr."), 6);
    cell(5, split + 6, title.planNumber, 8);
    cell(5, split + 250, QStringLiteral("Index B"), 6);
}

// Points to the top of the sheet, so on a turned page it turns with the drawing.
void drawNorthArrow(QPainter& p, const QPointF& centre)
{
    p.setPen(thinPen(0.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 14, 14);
    QPolygonF arrow(
        {centre + QPointF(0, -12), centre + QPointF(5, 8), centre + QPointF(0, 4), centre + QPointF(-5, 8)});
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.setBrush(Qt::NoBrush);
    ZarnPdfFixture::text(p, centre.x() - 3, centre.y() - 17, QStringLiteral("N"), 8);
}

// A window jamb at 1:50 with its view label.
void drawDetail(QPainter& p, const QPointF& o)
{
    // Points per metre at 1:50, double the 1:100 value, about 56.7. The sheet thus carries a
    // second scale, written under the detail and not in the title block.
    const double s = 2 * ptPerM;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(o, QSizeF(0.175 * s, 1.6 * s)));
    p.setBrush(Qt::NoBrush);
    p.setPen(thinPen(0.3));
    const QRectF insulation(o + QPointF(-0.14 * s, 0), QSizeF(0.14 * s, 1.6 * s));
    p.drawRect(insulation);
    hatch(p, insulation, 2.5);
    p.drawRect(QRectF(o + QPointF(0.06 * s, 1.6 * s), QSizeF(0.08 * s, 0.9 * s)));
    p.drawLine(o + QPointF(0.10 * s, 1.6 * s), o + QPointF(0.10 * s, 2.5 * s));
    ZarnPdfFixture::text(p, o.x() - 10, o.y() + 2.5 * s + 18, QStringLiteral("Detail Fensteranschluss"), 7);
    ZarnPdfFixture::text(p, o.x() - 10, o.y() + 2.5 * s + 28, QStringLiteral("M 1:50"), 7);
}

// A cross section through the house at 1:100: ground, slabs, walls cut and the gable roof.
void drawSection(QPainter& p, const QPointF& ground)
{
    // Heights are given in metres above the ground, so y is negated for the sheet. The band takes
    // its lower height first and passes the upper one as the rectangle's top, which keeps the
    // height positive.
    const auto at = [&](double x, double y) { return ground + QPointF(x * ptPerM, -y * ptPerM); };
    const auto band = [&](double x0, double y0, double x1, double y1) { p.drawRect(QRectF(at(x0, y1), at(x1, y0))); };
    p.setPen(thinPen(0.8));
    p.drawLine(at(-1.5, 0), at(houseDepth + 1.5, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The slab reaches 0.25 m below ground, the outer walls rise to 2.70 m, and the inner wall
    // stops at 2.50 m, where the ceiling slab begins.
    band(0, -0.25, houseDepth, 0);
    band(0, 0, outerWall, 2.70);
    band(houseDepth - outerWall, 0, houseDepth, 2.70);
    band(4.30, 0, 4.415, 2.50);
    band(0, 2.50, houseDepth, 2.70);
    p.setBrush(Qt::NoBrush);
    p.setPen(thinPen(0.35));
    QPolygonF roof({at(-0.6, 2.45), at(houseDepth / 2, 6.20), at(houseDepth + 0.6, 2.45)});
    p.drawPolyline(roof);
    p.drawPolyline(QPolygonF({at(-0.4, 2.70), at(houseDepth / 2, 5.95), at(houseDepth + 0.4, 2.70)}));
    p.setPen(thinPen(0.15));
    for (double y : {0.10, 2.75})
        p.drawLine(at(outerWall, y), at(houseDepth - outerWall, y));
    ZarnPdfFixture::text(p, ground.x(), ground.y() + 22, QStringLiteral("Schnitt A-A"), 8);
}

struct SheetOptions {
    TitleBlock title;
    // When off, the "M 1:50" label disappears too, leaving the title block as the one place with a
    // scale.
    bool detail = true;
};

// Draws a whole sheet in its own upright frame and returns the rooms in that frame. Turning the
// sheet is left to the painter's transform.
QList<DrawnRoom> drawSheet(QPainter& p, const QSizeF& sheet, const SheetOptions& options)
{
    drawFrame(p, sheet, options.title);
    // Beyond the frame's margin this leaves 90 pt on the left and 150 pt above, enough for the
    // outermost dimension chains at 1.6 m (about 45 pt) and 4.0 m (about 113 pt).
    const QPointF origin(20 * ptPerMm + 90, 5 * ptPerMm + 150);
    QList<DrawnRoom> rooms = drawHouse(p, {origin, [](const QString& number) { return number; }, true});
    drawNorthArrow(p, origin + QPointF(houseWidth * ptPerM + 60, -60));
    // The section starts at x 660 and needs the landscape width. On portrait A3, 842 pt wide, both
    // section and detail are left out, even if the detail is asked for.
    if (sheet.width() > 1000) {
        drawSection(p, QPointF(660, 470));
        if (options.detail)
            drawDetail(p, QPointF(sheet.width() - 190, 130));
    }
    return rooms;
}

// Maps the sheet's frame onto a page whose whole sheet is turned: "U" text reads upwards, "D"
// downwards, "L" upside down. pageSize is the turned page's size.
QTransform sheetToPage(const QString& turn, const QSizeF& pageSize)
{
    // With "U" a point (x, y) goes to (y, height - x). On a page 842 × 1191 the sheet's top left
    // corner lands at (0, 1191) and its top right corner at (0, 0), so lines of text run upwards.
    // Any other letter than the three handled here, "R" included, gives the identity.
    if (turn == QLatin1String("U"))
        return QTransform(0, -1, 1, 0, 0, pageSize.height());
    if (turn == QLatin1String("D"))
        return QTransform(0, 1, -1, 0, pageSize.width(), 0);
    if (turn == QLatin1String("L"))
        return QTransform(-1, 0, 0, -1, pageSize.width(), pageSize.height());
    return {};
}

// Rounds to hundredths of a point, which keeps long floating point tails out of the JSON.
ordered_json pointJson(const QPointF& point)
{
    return {std::round(point.x() * 100) / 100, std::round(point.y() * 100) / 100};
}

// The order is left, top, right, bottom: two corners, not a corner and a size.
ordered_json boxJson(const QRectF& box)
{
    return {std::round(box.left() * 100) / 100, std::round(box.top() * 100) / 100, std::round(box.right() * 100) / 100,
            std::round(box.bottom() * 100) / 100};
}

// Converts the rooms to page coordinates. toPage has to be the transform the sheet was painted
// with, otherwise the truth points to places where nothing is drawn. Number, name and area don't
// depend on it.
ordered_json roomsJson(const QList<DrawnRoom>& rooms, const QTransform& toPage)
{
    ordered_json list = ordered_json::array();
    for (const DrawnRoom& room : rooms) {
        ordered_json outline = ordered_json::array();
        const QPolygonF page = toPage.map(room.outline);
        for (const QPointF& point : page)
            outline.push_back(pointJson(point));
        // Created as an array explicitly, so that a room without windows, such as the hall, gets
        // an empty list and not null.
        ordered_json windows = ordered_json::array();
        for (const QLineF& gap : room.windows) {
            // The ends are mapped, but the width comes from the unmapped line: quarter and half
            // turns keep lengths, and dividing by ptPerM gives metres, rounded to the millimetre.
            // A gap from 1.20 to 2.40 yields 1.2.
            const QLineF mapped = toPage.map(gap);
            windows.push_back({{"start", pointJson(mapped.p1())},
                               {"end", pointJson(mapped.p2())},
                               {"widthMeters", std::round(gap.length() / ptPerM * 1000) / 1000}});
        }
        list.push_back({{"number", ZarnJson::str(room.number)},
                        {"name", ZarnJson::str(room.name)},
                        {"ngf", room.ngf},
                        {"outline", outline},
                        {"box", boxJson(page.boundingRect())},
                        {"stamp", boxJson(toPage.mapRect(room.stamp))},
                        {"windows", windows}});
    }
    return list;
}

// What a reader should find in one file. The values are mostly set by position in braces, so the
// order of the first fields must not change; fields left out keep the defaults given here.
struct FileTruth {
    // Empty both when no scale can be found and when several compete. The candidates tell the two
    // cases apart: none in the first, 50 and 100 in the second.
    std::optional<int> scale;
    QList<int> candidates;
    QString description;
    // The letter that sheetToPage understands, with "R" for a sheet that reads normally.
    QString turn = QStringLiteral("R");
    QList<QSizeF> pages;
    ordered_json rooms = ordered_json::array();
    bool textLayer = true;
    // False for the protected and the broken file, whose pages and rooms stay empty.
    bool opens = true;
};

// Each page becomes a pair of width and height in points. The lists start as arrays so that they
// are written as lists even when empty.
ordered_json truthJson(const FileTruth& truth)
{
    ordered_json pages = ordered_json::array();
    for (const QSizeF& size : truth.pages)
        pages.push_back({size.width(), size.height()});
    ordered_json candidates = ordered_json::array();
    for (int candidate : truth.candidates)
        candidates.push_back(candidate);
    return {{"scale", ZarnJson::orNull(truth.scale)},
            {"candidates", candidates},
            {"description", ZarnJson::str(truth.description)},
            {"turn", ZarnJson::str(truth.turn)},
            {"opens", truth.opens},
            {"textLayer", truth.textLayer},
            {"pages", pages},
            {"rooms", truth.rooms}};
}

// Turns the writer's false into a ZarnError that names the path, so callers need no check of their
// own.
void writePages(const QString& path, const QList<ZarnPdfFixture::Page>& pages)
{
    if (!ZarnPdfFixture::write(path, pages))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
}

// Writes one A3 sheet, turned as asked. The callback fills rooms while the page is painted, so
// roomsJson may run only after writePages has returned. The truth always says 1:100; variants with
// another scale line correct it afterwards.
FileTruth floorPlan(const QString& path, const QString& turn, const SheetOptions& options = {})
{
    const bool upright = turn == QLatin1String("R") || turn == QLatin1String("L");
    // "U" and "D" are quarter turns, which swap width and height: the landscape sheet then needs a
    // portrait page. The content is still laid out in the landscape frame.
    const QSizeF page = upright ? a3Landscape : a3Portrait;
    const QTransform toPage = sheetToPage(turn, page);
    QList<DrawnRoom> rooms;
    writePages(path, {{page, [&](QPainter& p) {
                           p.setTransform(toPage);
                           rooms = drawSheet(p, a3Landscape, options);
                       }}});
    return {100, {100}, QStringLiteral("Maßstab 1:100 aus dem Plankopf"), turn, {page}, roomsJson(rooms, toPage)};
}

// Mixes page formats in one file. The truth keeps the rooms of the first page; the second page
// shows the same house again, but its result is dropped, and the third holds nothing but a legend.
FileTruth multiPage(const QString& path)
{
    QList<DrawnRoom> rooms;
    SheetOptions first;
    first.title.planNumber = QStringLiteral("A-101a");
    SheetOptions second;
    second.title.content = QStringLiteral("Grundriss Erdgeschoss Möblierung");
    second.title.planNumber = QStringLiteral("A-102");
    writePages(path,
               {{a3Portrait, [&](QPainter& p) { rooms = drawSheet(p, a3Portrait, first); }},
                {a3Landscape, [&](QPainter& p) { drawSheet(p, a3Landscape, second); }},
                {a4Landscape, [](QPainter& p) {
                     ZarnPdfFixture::text(p, 60, 80, QStringLiteral("Legende"), 14);
                     const char* const entries[] = {"Mauerwerk tragend", "Mauerwerk nichttragend", "Fenster", "Tür"};
                     for (int i = 0; i < 4; ++i)
                         ZarnPdfFixture::text(p, 100, 120 + i * 20, QString::fromUtf8(entries[i]), 9);
                 }}});
    return {100,
            {100},
            QStringLiteral("Maßstab 1:100 aus dem Plankopf"),
            QStringLiteral("R"),
            {a3Portrait, a3Landscape, a4Landscape},
            roomsJson(rooms, {})};
}

// One A0 sheet with many houses and a room list: a page with a lot of text.
FileTruth densePlan(const QString& path)
{
    // Collects 36 houses with 8 rooms each, 288 in total, column by column. The room list further
    // down follows the same order.
    QList<DrawnRoom> rooms;
    writePages(
        path,
        {{a0Landscape, [&](QPainter& p) {
              TitleBlock title;
              title.content = QStringLiteral("Lageplan Wohnanlage, Grundrisse Erdgeschoss");
              title.planNumber = QStringLiteral("A-001");
              drawFrame(p, a0Landscape, title);
              const QString houses = QStringLiteral("ABCDEF");
              for (int column = 0; column < 6; ++column) {
                  for (int row = 0; row < 6; ++row) {
                      // A house is about 420 pt wide and 264 pt deep, with the terrace reaching
                      // about 74 pt above it, so steps of 470 and 345 pt keep the houses apart.
                      const QPointF origin(90 + column * 470.0, 210 + row * 345.0);
                      // Builds numbers that are unique on the sheet from column, row and the last
                      // two digits: "1.04" in the third column and fourth row becomes "C-E304".
                      const auto number = [&](const QString& base) {
                          return QStringLiteral("%1-E%2%3")
                              .arg(houses[column])
                              .arg(row)
                              .arg(base.mid(2), 2, QLatin1Char('0'));
                      };
                      // Only the first house is dimensioned: another house's vertical
                      // dimension text would stand beside this one's stamps.
                      const QList<DrawnRoom> house = drawHouse(p, {origin, number, column == 0 && row == 0});
                      // Adds up the rounded room areas, so the total agrees with the stamps:
                      // 119,34 m² for the eight rooms.
                      double area = 0;
                      for (const DrawnRoom& room : house)
                          area += room.ngf;
                      const QStringList notes = {
                          QStringLiteral("Haus %1, Wohnung %2, Erdgeschoss").arg(houses[column]).arg(row + 1),
                          QStringLiteral("%1 Räume, Wohnfläche %2 m²").arg(house.size()).arg(decimalText(area, 2)),
                          QStringLiteral("Außenwände Kalksandstein 30 cm"),
                          QStringLiteral("Innenwände Kalksandstein 11,5 cm")};
                      // The notes begin 300 pt below the house's upper corner and so stand beneath
                      // its 264 pt of depth.
                      for (qsizetype i = 0; i < notes.size(); ++i)
                          ZarnPdfFixture::text(p, origin.x(), origin.y() + 300 + double(i) * 7, notes[i], 5.5);
                      rooms += house;
                  }
              }
              // The room list beside the houses: every stamp's lines but the area label.
              ZarnPdfFixture::text(p, 3040, 150, QStringLiteral("Raumliste"), 12);
              // The list starts right of the last house, which ends near x 2860. With 6.6 pt per
              // row its 288 rows end near y 2074, above the title block that begins at about 2211.
              double y = 180;
              for (const DrawnRoom& room : rooms) {
                  // Replaces "Nr. …" by the bare number and "NGF … m²" by the bare area. This
                  // relies on the line order of stampLines.
                  QStringList cells = room.lines;
                  cells[1] = room.number;
                  cells[2] = decimalText(room.ngf, 2) + QStringLiteral(" m²");
                  ZarnPdfFixture::text(p, 3040, y, cells.join(QLatin1String("  ")), 5.5);
                  y += 6.6;
              }
          }}});
    return {100,
            {100},
            QStringLiteral("Maßstab 1:100 aus dem Plankopf"),
            QStringLiteral("R"),
            {a0Landscape},
            roomsJson(rooms, {})};
}

// The plan drawn into an image and the image put on the page: no text layer.
FileTruth scannedPlan(const QString& path)
{
    // Two pixels per point, so 2382 × 1684 pixels for the A3 sheet. A new QImage has undefined
    // content, hence the white fill before painting.
    QImage image(int(a3Landscape.width() * 2), int(a3Landscape.height() * 2), QImage::Format_RGB32);
    image.fill(Qt::white);
    QList<DrawnRoom> rooms;
    {
        // The block ends the painter before the image is drawn onto the page. Scaling by 2 lets
        // drawSheet work in points as usual, so the rooms it returns fit the page without
        // conversion.
        QPainter p(&image);
        p.scale(2, 2);
        rooms = drawSheet(p, a3Landscape, {});
    }
    writePages(path, {{a3Landscape, [&](QPainter& p) { p.drawImage(QRectF(QPointF(0, 0), a3Landscape), image); }}});
    // The rooms are still recorded, since they are visible in the picture; scale and candidates
    // stay empty because there is no text to read them from.
    FileTruth truth{std::nullopt,
                    {},
                    QStringLiteral("Der Plan hat keine auslesbare Textebene"),
                    QStringLiteral("R"),
                    {a3Landscape},
                    roomsJson(rooms, {})};
    truth.textLayer = false;
    return truth;
}

// The advance of a text in the standard Helvetica font, from its metrics (per 1000 of the size).
double helveticaWidth(const QString& text, double size)
{
    // Built on the first call and kept. Characters missing from the table count as 556, the width
    // of a digit.
    static const QHash<QChar, int> widths = [] {
        QHash<QChar, int> w;
        const auto set = [&w](const char* chars, int width) {
            for (QChar c : QString::fromUtf8(chars))
                w.insert(c, width);
        };
        set("abdeghnopqu0123456789äöü", 556);
        set("ckszvxy", 500);
        set(" ftIijl.,:/", 278);
        set("r²", 333);
        set("m", 833);
        set("w", 722);
        set("ABEKPSVXY", 667);
        set("CDHNRU", 722);
        set("FTZ", 611);
        set("GOQ", 778);
        set("J", 500);
        set("L", 556);
        set("M", 833);
        set("W", 944);
        set("ß", 611);
        return w;
    }();
    // "Flur" adds up to 611 + 278 + 556 + 333 = 1778, which at size 6 is about 10.67 pt.
    double total = 0;
    for (QChar c : text)
        total += widths.value(c, 556);
    return total * size / 1000;
}

// Writes a text as a PDF literal string. Latin-1 gives one byte per character, which suits the
// font's WinAnsiEncoding for umlauts and "²". The backslash has to be escaped first, or the ones
// added before the brackets would be doubled.
QByteArray pdfString(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return '(' + bytes + ')';
}

// A landscape sheet stored as a portrait page turned by /Rotate 90, as plotters' drivers write
// it: the content is drawn turned, so that the shown page reads normally. One room with its stamp.
FileTruth rotatedPage(const QString& path)
{
    // Shown page: 842 wide, 595 high; the content box is 595 × 842. A point (x, y) of the shown
    // page (y downwards) is the content point (y, x) (y upwards).
    const QSizeF shown(842, 595);
    // "Wohnen / Essen", 7.1 m by 4.0 m, about 201 × 113 pt on the page. It is placed freely and
    // without its windows, so the truth lists none.
    const RoomDrawing& room = houseRooms[3];
    const QRectF clear(QPointF(200, 150), QSizeF((room.x1 - room.x0) * ptPerM, (room.y1 - room.y0) * ptPerM));
    QByteArray content;
    // The PDF operator re expects x, y, width and height. As the axes are swapped, it receives
    // top, left, height and width.
    const auto rect = [&](const QRectF& r) {
        content += QByteArray::number(r.top(), 'f', 2) + ' ' + QByteArray::number(r.left(), 'f', 2) + ' ' +
                   QByteArray::number(r.height(), 'f', 2) + ' ' + QByteArray::number(r.width(), 'f', 2) + " re\n";
    };
    // Walls as a filled band around the room (even-odd), then the stamp.
    rect(clear.adjusted(-outerWall * ptPerM, -outerWall * ptPerM, outerWall * ptPerM, outerWall * ptPerM));
    rect(clear);
    // Even-odd filling leaves the inner of the two rectangles blank, so only the band between them
    // turns black.
    content += "f*\n";
    const double ngf = round2((room.x1 - room.x0) * (room.y1 - room.y0));
    const QStringList lines = stampLines(room, QString::fromUtf8(room.number), ngf);
    const double x = clear.left() + 2.0 * ptPerM;
    const double baseline = clear.top() + 0.55 * ptPerM;
    content += "BT /F1 6 Tf\n";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double y = baseline + double(i) * stampPitch;
        // The matrix 0 1 -1 0 turns the text so that it runs up the stored page, which /Rotate 90
        // shows as left to right. Its last two numbers are the swapped position: the first line,
        // at x 256.69 and y 165.59 as shown, gets "165.59 256.69". Tm sets an absolute position,
        // so no line depends on the one before.
        content += "0 1 -1 0 " + QByteArray::number(y, 'f', 2) + ' ' + QByteArray::number(x, 'f', 2) + " Tm " +
                   pdfString(lines[i]) + " Tj\n";
    }
    content += "ET\n";
    // The objects refer to one another by their place in this list: 3 0 R is the page, 4 0 R its
    // content, 5 0 R the font. Inserting one shifts the numbers. /Length counts the bytes of the
    // finished content, so the object is built after the content is complete.
    const bool written = ZarnPdfFixture::writeObjects(
        path, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 /Contents 4 0 R "
               "/Resources << /Font << /F1 5 0 R >> >> >>",
               "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
    if (!written)
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    DrawnRoom drawn;
    drawn.number = QString::fromUtf8(room.number);
    drawn.name = QString::fromUtf8(room.name);
    drawn.ngf = ngf;
    // Kept in the coordinates of the shown page, so roomsJson gets the identity, and the page size
    // in the truth is the shown 842 × 595 and not the stored box.
    drawn.outline = QPolygonF(clear);
    drawn.outline.removeLast();
    // Helvetica: ascent 0.718, descent 0.207 of the size.
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, helveticaWidth(line, 6));
    // No painter measured this text, so the box is computed from Helvetica's figures. The six line
    // distances belong to the seven stamp lines.
    drawn.stamp = QRectF(QPointF(x, baseline - 0.718 * 6), QPointF(x + width, baseline + 6 * stampPitch + 0.207 * 6));
    return {std::nullopt,        {},      QStringLiteral("Kein Maßstab im Plan gefunden"),
            QStringLiteral("R"), {shown}, roomsJson({drawn}, {})};
}

// A file that reports as not openable, so its truth has neither pages nor a description.
FileTruth protectedFile(const QString& path)
{
    const bool written = ZarnPdfFixture::writeProtected(path, QSizeF(1191, 842));
    if (!written)
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    FileTruth truth{std::nullopt, {}, QString(), QStringLiteral("R"), {}, ordered_json::array()};
    truth.opens = false;
    return truth;
}

FileTruth brokenFile(const QString& path)
{
    // The text breaks off inside the first object, without its end, a cross-reference table or a
    // trailer.
    QFile file(path);
    const QByteArray bytes = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\nDer Rest dieser Datei fehlt.\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    FileTruth truth{std::nullopt, {}, QString(), QStringLiteral("R"), {}, ordered_json::array()};
    truth.opens = false;
    return truth;
}

// Picks the drawing by file name, writes it into dir, which must exist already, and returns its
// truth. The names have to match those in fileNames: writeAll asks for each of them, and a name
// without a branch here ends in the error at the bottom.
FileTruth writeWithTruth(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    if (name == QLatin1String("grundriss_eg.pdf"))
        return floorPlan(path, QStringLiteral("R"));
    for (const char* turn : {"U", "D", "L"})
        if (name == QStringLiteral("grundriss_eg_%1.pdf").arg(QLatin1String(turn)))
            return floorPlan(path, QLatin1String(turn));
    if (name == QLatin1String("grundriss_eg_rot90.pdf"))
        return rotatedPage(path);
    if (name == QLatin1String("mehrseitig.pdf"))
        return multiPage(path);
    if (name == QLatin1String("dicht_a0.pdf"))
        return densePlan(path);
    if (name == QLatin1String("scan.pdf"))
        return scannedPlan(path);
    if (name == QLatin1String("ohne_massstab.pdf")) {
        SheetOptions options;
        // 1:300 is printed, yet the truth expects no scale, so this value must not be accepted by
        // a reader. The detail is off because its "M 1:50" would be another scale on the sheet.
        options.title.scaleLine = QStringLiteral("1:300");
        options.detail = false;
        FileTruth truth = floorPlan(path, QStringLiteral("R"), options);
        truth.scale.reset();
        truth.candidates.clear();
        truth.description = QStringLiteral("Kein Maßstab im Plan gefunden");
        return truth;
    }
    if (name == QLatin1String("zwei_massstaebe.pdf")) {
        SheetOptions options;
        options.title.scaleLine = QStringLiteral("1:50 / 1:100");
        FileTruth truth = floorPlan(path, QStringLiteral("R"), options);
        // With two scales in the title block neither may be chosen, so the single value is cleared
        // and both are listed as candidates.
        truth.scale.reset();
        truth.candidates = {50, 100};
        truth.description = QStringLiteral("Mehrere Maßstäbe im Plankopf: 1:50, 1:100");
        return truth;
    }
    if (name == QLatin1String("geschuetzt.pdf"))
        return protectedFile(path);
    if (name == QLatin1String("kaputt.pdf"))
        return brokenFile(path);
    throw ZarnError(QStringLiteral("Einen Testplan „%1“ gibt es nicht.").arg(name));
}

// mkpath also succeeds when the folder exists, so repeated calls do no harm.
void makeDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(dir));
}

} // namespace

// The order here is also the order of the entries in truth.json and of the paths returned by
// writeAll.
QStringList fileNames()
{
    return {QStringLiteral("grundriss_eg.pdf"),       QStringLiteral("grundriss_eg_U.pdf"),
            QStringLiteral("grundriss_eg_D.pdf"),     QStringLiteral("grundriss_eg_L.pdf"),
            QStringLiteral("grundriss_eg_rot90.pdf"), QStringLiteral("mehrseitig.pdf"),
            QStringLiteral("dicht_a0.pdf"),           QStringLiteral("scan.pdf"),
            QStringLiteral("ohne_massstab.pdf"),      QStringLiteral("zwei_massstaebe.pdf"),
            QStringLiteral("geschuetzt.pdf"),         QStringLiteral("kaputt.pdf")};
}

// Writes a single plan and returns its path. The truth goes to the caller's pointer, which may be
// null when it isn't wanted; truth.json isn't touched.
QString write(const QString& dir, const QString& fileName, nlohmann::ordered_json* truth)
{
    makeDir(dir);
    const FileTruth written = writeWithTruth(dir, fileName);
    if (truth)
        *truth = truthJson(written);
    return QDir(dir).filePath(fileName);
}

// Writes the plans first and truth.json last, and the returned paths end with it. If a plan fails,
// the error leaves the function before truth.json is written, while the plans finished so far stay
// in the folder.
QStringList writeAll(const QString& dir)
{
    makeDir(dir);
    QStringList paths;
    ordered_json all = ordered_json::object();
    for (const QString& name : fileNames()) {
        // The file name is the key under which a test finds the truth of a plan.
        all[name.toStdString()] = truthJson(writeWithTruth(dir, name));
        paths.append(QDir(dir).filePath(name));
    }
    const QString truthPath = QDir(dir).filePath(QStringLiteral("truth.json"));
    QFile file(truthPath);
    const QByteArray text = ZarnJson::writeUtf8(all, ZarnJson::Style::indented) + '\n';
    // Comparing the byte count also catches a write that was cut short.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(truthPath));
    paths.append(truthPath);
    return paths;
}

// Expects a folder filled by writeAll; after write alone there is no truth.json, and the error
// names the file it looked for.
ordered_json readTruth(const QString& dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("truth.json")));
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ fehlt.").arg(file.fileName()));
    return ZarnJson::parse(file.readAll());
}

} // namespace ZarnFloorPlanFixture
