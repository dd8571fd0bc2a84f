/*
 * Draws a grid of stamped rooms into a PDF and returns the same rooms as the expected result for a
 * test. Each room is laid out once, and that record drives both the drawing and the returned list,
 * so they cannot drift apart. Sizes in metres become points through one scale factor.
 */
#include "support/room_grid_fixture.h"

#include "core/util/zarn_error.h"
#include "support/pdf_fixture.h"

#include <QPainterPath>
#include <cmath>

namespace ZarnRoomGridFixture {

namespace {

// Points per metre at 1:100.
constexpr double ptPerM = 1000.0 / 100.0 * 72.0 / 25.4;
// A metre is about 28.35 points, so a wall is about 8.5 points thick and a gap or window about 34
// wide.
constexpr double wall = 0.3 * ptPerM;
constexpr double gap = 1.2 * ptPerM;
constexpr double margin = 60;
constexpr double stampPitch = 7.2;
constexpr double windowWidth = 1.2 * ptPerM;

const char* const names[] = {"Büro", "Besprechung", "Lager", "Teeküche", "Archiv", "Technik"};

// Gives two decimals with a comma: 12.5 becomes "12,50".
QString decimalText(double value)
{
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Walls around the clear rectangle with a window in the top wall, drawn as a plotter draws them.
void drawRoom(QPainter& p, const QRectF& clear)
{
    const QRectF window(clear.left() + (clear.width() - windowWidth) / 2, clear.top() - wall, windowWidth, wall);
    QPainterPath walls;
    walls.addRect(clear.adjusted(-wall, -wall, wall, wall));
    QPainterPath holes;
    holes.addRect(clear);
    holes.addRect(window);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The clear area and the window share an edge, so they are merged into one hole before being
    // cut from the outer rectangle.
    p.drawPath(walls.subtracted(holes.simplified()));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0.25));
    for (double y : {window.top(), window.center().y(), window.bottom()})
        p.drawLine(QPointF(window.left(), y), QPointF(window.right(), y));
}

// The area is printed as passed in, not measured from the rectangle, so a room drawn larger
// contradicts its stamp.
void drawStamp(QPainter& p, const QRectF& clear, const QString& name, const QString& number, double ngf)
{
    QStringList lines{name,
                      QStringLiteral("Nr. ") + number,
                      QStringLiteral("NGF ") + decimalText(ngf) + QStringLiteral(" m²"),
                      QStringLiteral("l.Rh 2,50"),
                      QStringLiteral("W: Putz, Anstrich"),
                      QStringLiteral("D: Spachtelung"),
                      QStringLiteral("B: Linoleum")};
    // Removing the line, not blanking it, moves the following lines up.
    if (number.isEmpty())
        lines.removeAt(1);
    const double x = clear.left() + 0.4 * ptPerM;
    const double baseline = clear.top() + 0.8 * ptPerM;
    for (qsizetype i = 0; i < lines.size(); ++i)
        ZarnPdfFixture::text(p, x, baseline + double(i) * stampPitch, lines[i], 6);
}

} // namespace

QList<Room> write(const QString& path, const Sheet& sheet)
{
    const double width = sheet.widthMeters * ptPerM;
    const double depth = sheet.depthMeters * ptPerM;
    const double ngf = std::round(sheet.widthMeters * sheet.depthMeters * 100) / 100;
    QList<Room> rooms;
    QList<ZarnPdfFixture::Page> pages;
    for (int page = 0; page < sheet.pages; ++page) {
        QList<Room> onPage;
        for (int row = 0; row < sheet.rows; ++row) {
            for (int column = 0; column < sheet.columns; ++column) {
                // Counts through all pages, whereas local restarts on each. With 6 rooms a page,
                // index 7 is local 1 on the second page, numbered "2.02".
                const int index = int(rooms.size() + onPage.size());
                const int local = row * sheet.columns + column;
                Room room;
                room.page = page;
                if (sheet.numbered)
                    room.number = QStringLiteral("%1.%2").arg(page + 1).arg(local + 1, 2, 10, QLatin1Char('0'));
                room.name = QString::fromUtf8(names[local % int(std::size(names))]);
                room.ngf = ngf;
                room.drawnLarger = sheet.drawnLarger.contains(index);
                // Each row reserves the enlarged depth, so a larger room cannot run into the next
                // row and corners stay put whichever rooms are enlarged.
                const QPointF corner(margin + wall + column * (width + 2 * wall + gap),
                                     margin + wall + row * (depth * 1.12 + 2 * wall + gap));
                room.outline = QRectF(corner, QSizeF(width, room.drawnLarger ? depth * 1.12 : depth));
                onPage.append(room);
            }
        }
        // The rooms are captured by value because drawing happens only after the loop, when onPage
        // no longer exists.
        pages.append({sheet.pageSize, [onPage](QPainter& p) {
                          for (const Room& room : onPage) {
                              drawRoom(p, room.outline);
                              drawStamp(p, room.outline, room.name, room.number, room.ngf);
                          }
                      }});
        rooms += onPage;
    }
    if (!ZarnPdfFixture::write(path, pages))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    return rooms;
}

} // namespace ZarnRoomGridFixture
