/*
 * Finds the room around each stamp on the first page of a plan PDF and carries the outlines to and
 * from JSON. readFile takes the page's text, scans it for stamps and passes both to findContours,
 * which renders the page, searches in pixels and converts the hits back to page points. Stamps,
 * requests and results share one order, and the index alone joins them, so no step may drop or
 * reorder an element. Contours stay in points of the page with y running down; the offset is
 * stored beside them and added only by documentContour.
 */
#include "core/plans/plan_room_contours.h"

#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/plans/plan_title_block_reader.h"
#include "core/plans/room_contour_finder.h"
#include "core/util/zarn_error.h"

#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using ZarnJson::Mode;

// Printed with that many decimals and read back, so the stored text is the rounded one.
double rounded(double value, int decimals)
{
    // Both conversions use the C locale, so a system with a decimal comma doesn't disturb them.
    return QString::number(value, 'f', decimals).toDouble();
}

double number(const ordered_json& value)
{
    // Checked by hand because get would throw the JSON library's own error on a string, and
    // PlanRoomContours::fromJson catches only ZarnError.
    if (!value.is_number())
        throw ZarnError(QStringLiteral("Die Raumkonturen enthalten einen Wert, der keine Zahl ist."));
    return value.get<double>();
}

PlanPageBox scaled(const PlanPageBox& box, double ex, double ey)
{
    return {box.left * ex, box.top * ey, box.right * ex, box.bottom * ey};
}

// The rendered page as 4 bytes a pixel (blue, green, red, alpha), rows without padding.
std::vector<std::uint8_t> pixelsOf(const QImage& rendered)
{
    // These three formats already hold 32 bits a pixel in the wanted layout; others are converted
    // first, otherwise the row length below would be wrong.
    const QImage image = rendered.format() == QImage::Format_ARGB32 || rendered.format() == QImage::Format_RGB32 ||
                                 rendered.format() == QImage::Format_ARGB32_Premultiplied
                             ? rendered
                             : rendered.convertToFormat(QImage::Format_ARGB32);
    const std::size_t row = std::size_t(image.width()) * 4;
    std::vector<std::uint8_t> pixels(row * std::size_t(image.height()));
    // Copies row by row through constScanLine, so the result is packed whatever the image's own
    // line length is.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels.data() + row * std::size_t(y), image.constScanLine(y), row);
    return pixels;
}

QString fileNameOf(const QString& path)
{
    // Takes the later of both separators. With neither, both searches give -1 and the whole path
    // is the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

QList<PlanRoomContourEntry> PlanRoomContours::withContour() const
{
    QList<PlanRoomContourEntry> found;
    for (const PlanRoomContourEntry& entry : rooms)
        if (entry.contour)
            found.append(entry);
    return found;
}

// Gives the contour in document coordinates, or nothing for a stamp without one; the entry itself
// keeps its page coordinates.
std::optional<QList<QPointF>> PlanRoomContours::documentContour(const PlanRoomContourEntry& entry) const
{
    if (!entry.contour)
        return std::nullopt;
    QList<QPointF> moved;
    moved.reserve(entry.contour->size());
    for (const QPointF& point : *entry.contour)
        moved.append(point + offset);
    return moved;
}

// The first page is centred on the widest one, with a margin of 8. Widths of 842 and 1190 give
// (1190 - 842) / 2 + 8 = 182; a single page gives 8.
QPointF PlanRoomContours::firstPageOffset(const QList<double>& pageWidths)
{
    if (pageWidths.isEmpty())
        return {8, 8};
    const double widest = *std::max_element(pageWidths.begin(), pageWidths.end());
    return {(widest - pageWidths.first()) / 2 + 8, 8};
}

QList<std::optional<PlanRoomContourFound>> PlanRoomContours::findContours(const PdfEngine& pdf, int page,
                                                                          const QList<PlanPageBox>& charBoxes,
                                                                          const QList<PlanRoomStamp>& stamps,
                                                                          double scale)
{
    // Starts with one empty result per stamp, so every early return still has the length the
    // caller expects.
    QList<std::optional<PlanRoomContourFound>> results(stamps.size());
    const QSizeF size = pdf.pageSize(page);
    if (size.isEmpty())
        return results;
    QElapsedTimer watch;
    watch.start();
    const double s = RoomContourFinder::renderScale(scale, size.width(), size.height());
    // Cutting to whole pixels can lose a fraction in each direction: 595.5 points at 2.5 give 1488
    // pixels, not 1488.75.
    const int width = int(size.width() * s);
    const int height = int(size.height() * s);
    // The wall raster wants hard pixel edges: a reader document (no annotations, no smoothing).
    std::unique_ptr<PdfEngine> reader;
    // An engine already opened as reader is used as it is, which is the case for readFile, so the
    // file isn't opened twice.
    if (pdf.use() != PdfEngine::Use::reader)
        reader = pdf.reopen(PdfEngine::Use::reader);
    QImage image =
        width > 0 && height > 0 ? (reader ? *reader : pdf).render(page, width, height, 0xFFFFFFFF) : QImage();
    if (image.isNull())
        return results;

    RoomContourInput input;
    // Taken from the finished image instead of s, because the sizes were cut to whole pixels. The
    // way back divides by the same two factors, so the points meet the page again.
    const double ex = image.width() / size.width();
    const double ey = image.height() / size.height();
    try {
        input.width = image.width();
        input.height = image.height();
        input.pixels = pixelsOf(image);
    } catch (...) {
        image = QImage();
        throw;
    }
    // The pixels are copied by now; letting go of the image keeps the search from running with two
    // copies of a large page in memory.
    image = QImage();
    // A point is 25.4 / 72 mm on paper; times the scale and divided by 1000 that is metres in the
    // building. At scale 50 and 2 pixels a point, a pixel covers about 0.0088 m.
    input.metersPerPixel = 25.4 / 72 * scale / 1000 / ex;
    // Boxes without an area, as characters without ink can have, are dropped.
    for (const PlanPageBox& box : charBoxes)
        if (box.left < box.right && box.top < box.bottom)
            input.textBoxes.append(scaled(box, ex, ey));
    // A stamp without a box still gets a request, with an empty box, since leaving it out would
    // shift every later result to the wrong stamp.
    for (const PlanRoomStamp& stamp : stamps)
        input.requests.append(
            {stamp.box ? scaled(*stamp.box, ex, ey) : PlanPageBox{}, stamp.textHeight * ex, stamp.area});
    input.tolerance = 0.1;
    const qint64 preparedMs = watch.elapsed();

    const QList<std::optional<RoomContourResult>> found = RoomContourFinder::find(input);
    ErrorLog::tempo(QStringLiteral("Raumkonturen: Bild %1×%2 in %3 ms, Suche %4 ms")
                        .arg(input.width)
                        .arg(input.height)
                        .arg(preparedMs)
                        .arg(watch.elapsed() - preparedMs));

    // Bounded by both lists, so a shorter answer leaves the remaining stamps without a contour.
    for (qsizetype i = 0; i < results.size() && i < found.size(); ++i) {
        if (!found[i])
            continue;
        PlanRoomContourFound back;
        back.ratio = found[i]->ratio;
        for (const QPointF& point : found[i]->contour)
            back.contour.append({point.x() / ex, point.y() / ey});
        for (const RoomWindowGap& gap : found[i]->windows) {
            // The reader render fills every pixel a wall touches, so a gap between walls shows
            // one pixel narrower than it is drawn: half a pixel is given back at either end.
            const QPointF along = gap.end - gap.start;
            const double length = std::hypot(along.x(), along.y());
            // A gap of no length has no direction, so its ends stay put and nothing is divided by
            // zero.
            const QPointF half = length > 0 ? along / length * 0.5 : QPointF();
            const QPointF start = gap.start - half;
            const QPointF end = gap.end + half;
            // The width grows by the one pixel that both halves make up: a gap from x = 10 to 20
            // becomes 9.5 to 20.5, 11 pixels instead of 10.
            back.windows.append({{start.x() / ex, start.y() / ey},
                                 {end.x() / ex, end.y() / ey},
                                 gap.widthMeters + input.metersPerPixel});
        }
        results[i] = std::move(back);
    }
    return results;
}

PlanRoomContours PlanRoomContours::readFile(const QString& path, double scale)
{
    QElapsedTimer watch;
    watch.start();
    // The document closes with the engine object, also when reading throws.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(path, PdfEngine::Use::reader);
    const qint64 openMs = watch.elapsed();
    // Already a valid result without rooms, which the early returns below hand out.
    // traceRoomContours stores it like any other, so such a file counts as traced at this scale.
    PlanRoomContours result{path, scale, {8, 8}, {}};
    if (pdf->pageCount() < 1)
        return result;
    // Every page's width is needed, although only the first is traced, because the widest page
    // decides the offset.
    QList<double> widths;
    for (const QSizeF& size : pdf->pageSizes())
        widths.append(size.width());
    result.offset = firstPageOffset(widths);

    const PdfPageText text = pdf->pageText(0);
    // A page without a text layer, such as a plain scan, has no stamps to start from, so the
    // costly render is skipped.
    if (text.text.trimmed().isEmpty() || text.boxes.isEmpty())
        return result;
    const QSizeF size = pdf->pageSize(0);
    // Stamps and text boxes must run downwards like the rows of the image, hence the page height.
    // The same boxes serve the stamp scan and the contour search.
    const QList<PlanPageBox> boxes = PlanTitleBlockReader::charRectsDown(text.boxes, size.height());
    const QList<PlanRoomStamp> stamps = RoomStampScanner::scanChars(text.text, boxes, size.width(), size.height());
    if (stamps.isEmpty())
        return result;
    const qint64 textMs = watch.elapsed() - openMs;

    const QList<std::optional<PlanRoomContourFound>> found = findContours(*pdf, 0, boxes, stamps, scale);
    const qint64 contourMs = watch.elapsed() - openMs - textMs;
    const auto traced = std::count_if(found.begin(), found.end(), [](const auto& f) { return f.has_value(); });
    ErrorLog::tempo(QStringLiteral("Räume umfahren %1: öffnen %2 ms, Text %3 ms, Konturen %4 ms (%5/%6)")
                        .arg(fileNameOf(path))
                        .arg(openMs)
                        .arg(textMs)
                        .arg(contourMs)
                        .arg(traced)
                        .arg(stamps.size()));

    // Every stamp becomes an entry, also one without a contour, so the number of rooms is the
    // number of stamps and withContour tells how many were outlined.
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        PlanRoomContourEntry entry;
        entry.stamp = stamps[i];
        if (i < found.size() && found[i]) {
            entry.contour = found[i]->contour;
            entry.ratio = found[i]->ratio;
            entry.windows = found[i]->windows;
        }
        result.rooms.append(std::move(entry));
    }
    return result;
}

// Adds its keys to the stamp's own object, so the stamp must not use "c", "r" or "win" itself.
// Missing values get no key.
ordered_json PlanRoomContourEntry::toJson() const
{
    ordered_json json = stamp.toJson();
    if (contour) {
        ordered_json points = ordered_json::array();
        // One decimal of a point is kept, so 123.456 is stored as 123.5; the finer window ends
        // below keep two.
        for (const QPointF& point : *contour)
            points.push_back({rounded(point.x(), 1), rounded(point.y(), 1)});
        json["c"] = std::move(points);
    }
    if (ratio)
        json["r"] = rounded(*ratio, 4);
    if (!windows.isEmpty()) {
        ordered_json gaps = ordered_json::array();
        for (const PlanWindowGap& gap : windows)
            gaps.push_back({rounded(gap.start.x(), 2), rounded(gap.start.y(), 2), rounded(gap.end.x(), 2),
                            rounded(gap.end.y(), 2), rounded(gap.widthMeters, 2)});
        json["win"] = std::move(gaps);
    }
    return json;
}

PlanRoomContourEntry PlanRoomContourEntry::fromJson(const ordered_json& json)
{
    PlanRoomContourEntry entry;
    entry.stamp = PlanRoomStamp::fromJson(json);
    const auto c = json.find("c");
    if (c != json.end() && c->is_array()) {
        QList<QPointF> points;
        // An item of the wrong shape is skipped, but a pair holding something other than numbers
        // throws.
        for (const ordered_json& item : *c)
            if (item.is_array() && item.size() == 2)
                points.append({number(item[0]), number(item[1])});
        // Set even when no point was usable: an empty "c" reads as a contour without points, a
        // missing one as no contour.
        entry.contour = std::move(points);
    }
    const auto r = json.find("r");
    if (r != json.end() && !r->is_null())
        entry.ratio = number(*r);
    // Five numbers a window: start x and y, end x and y, then the width in metres.
    const auto win = json.find("win");
    if (win != json.end() && win->is_array())
        for (const ordered_json& item : *win)
            if (item.is_array() && item.size() == 5)
                entry.windows.append(
                    {{number(item[0]), number(item[1])}, {number(item[2]), number(item[3])}, number(item[4])});
    return entry;
}

// Writes the scale as traced, without the 0.002 that the repository adds to its own column.
ordered_json PlanRoomContours::toJson() const
{
    ordered_json entries = ordered_json::array();
    for (const PlanRoomContourEntry& entry : rooms)
        entries.push_back(entry.toJson());
    return {{"path", ZarnJson::str(path)},
            {"scale", scale},
            {"dx", offset.x()},
            {"dy", offset.y()},
            {"rooms", std::move(entries)}};
}

PlanRoomContours PlanRoomContours::fromJson(const ordered_json& json)
{
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Raumkonturen sind kein JSON-Objekt."));
    PlanRoomContours contours;
    try {
        contours.path = ZarnJson::readString(json, "path", {}, Mode::strict);
        contours.scale = ZarnJson::readNumber(json, "scale", 0, Mode::strict);
        // The fallback of 8 is the offset firstPageOffset gives when the first page is the widest.
        contours.offset = {ZarnJson::readNumber(json, "dx", 8, Mode::strict),
                           ZarnJson::readNumber(json, "dy", 8, Mode::strict)};
        // Items that are no objects are skipped, while an error inside one rejects the whole text;
        // mergeRoomContours then passes over that one plan.
        for (const ordered_json& item : ZarnJson::readArray(json, "rooms", Mode::strict))
            if (item.is_object())
                contours.rooms.append(PlanRoomContourEntry::fromJson(item));
    } catch (const ZarnError& e) {
        throw ZarnError(QStringLiteral("Die Raumkonturen sind nicht lesbar: ") + e.message());
    }
    return contours;
}
