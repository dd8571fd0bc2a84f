#include "cad/painting/cad_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

std::optional<CadMarkupKind> cadMarkupKind(CadTool tool)
{
    switch (tool) {
    case CadTool::mkCloud:
        return CadMarkupKind::cloud;
    case CadTool::mkArrow:
        return CadMarkupKind::arrow;
    case CadTool::mkRect:
        return CadMarkupKind::rect;
    case CadTool::mkLine:
        return CadMarkupKind::line;
    case CadTool::mkPen:
        return CadMarkupKind::pen;
    case CadTool::mkText:
        return CadMarkupKind::text;
    default:
        return std::nullopt;
    }
}

namespace {

// Texts larger than this are drawn at it: nothing of such a glyph fits a screen anyway.
constexpr int maxTextPixels = 1 << 14;

double linearChannel(int c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// One-pixel line from canvas point 1 to 2 into the pixels of the image at origin. Pixels are
// chosen from the whole segment in canvas coordinates, so a tile sets exactly the pixels a paint
// of the whole view sets there.
void hairline(quint32* bits, qsizetype stride, int w, int h, QPoint origin, double x1, double y1, double x2, double y2,
              quint32 argb)
{
    const double left = origin.x(), top = origin.y();
    const double right = left + w, bottom = top + h;
    const auto put = [&](double cx, double cy) {
        const int px = int(cx - left);
        const int py = int(cy - top);
        bits[qsizetype(py) * stride + px] = argb;
    };
    const double dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Along the major axis: the pixels whose centres the segment passes.
    const double a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2;
    const double from = std::ceil(std::min(a1, a2) - 0.5);
    const double to = std::floor(std::max(a1, a2) - 0.5);
    if (from > to) {
        // Shorter than the distance between two pixel centres: the pixel of its middle.
        const double mx = std::floor((x1 + x2) / 2), my = std::floor((y1 + y2) / 2);
        if (mx >= left && mx < right && my >= top && my < bottom)
            put(mx, my);
        return;
    }
    const double slope = xMajor ? dy / dx : dx / dy;
    const double lo = std::max(from, xMajor ? left : top);
    const double hi = std::min(to, (xMajor ? right : bottom) - 1);
    for (double a = lo; a <= hi; a += 1) {
        const double b = std::floor((xMajor ? y1 : x1) + (a + 0.5 - a1) * slope);
        if (xMajor) {
            if (b >= top && b < bottom)
                put(a, b);
        } else if (b >= left && b < right) {
            put(b, a);
        }
    }
}

// An antialiased stroke from canvas point 1 to 2, width 2 × half with round caps, laid over the
// premultiplied pixels of the image at origin in an opaque colour. A pixel's cover is its centre's
// distance to the segment, taken from the whole segment in canvas coordinates, so a tile gets
// exactly the pixels a paint of the whole view gets there, and the loops never leave the image.
void roundStroke(quint32* bits, qsizetype stride, int w, int h, QPoint origin, double x1, double y1, double x2,
                 double y2, double half, quint32 rgb)
{
    const double reach = half + 0.5;
    const double dx = x2 - x1, dy = y2 - y1;
    const double length2 = dx * dx + dy * dy;
    const double length = std::sqrt(length2);
    const double minX = std::min(x1, x2) - reach, maxX = std::max(x1, x2) + reach;
    const double rowFrom = std::max(double(origin.y()), std::ceil(std::min(y1, y2) - reach - 0.5));
    const double rowTo = std::min(double(origin.y()) + h - 1, std::floor(std::max(y1, y2) + reach - 0.5));
    const quint32 cr = (rgb >> 16) & 0xFF, cg = (rgb >> 8) & 0xFF, cb = rgb & 0xFF;
    // A pixel of the opaque colour stays as it is under any blend of it: a dense highlight skips
    // most of its pixels. Within reach − 1 of the line the cover is whole.
    const quint32 opaque = 0xFF000000u | (rgb & 0xFFFFFFu);
    const double whole = reach >= 1 ? (reach - 1) * (reach - 1) : -1.0;
    for (double row = rowFrom; row <= rowTo; row += 1) {
        const double cy = row + 0.5;
        double lo = minX, hi = maxX;
        // Within the band along the line; a pixel's margin more, so rounding never cuts it.
        if (std::abs(dy) > 1e-12 * length) {
            const double mid = x1 + (cy - y1) * dx / dy, spread = std::abs((reach + 1) * length / dy);
            lo = std::max(lo, mid - spread);
            hi = std::min(hi, mid + spread);
        }
        const double colFrom = std::max(double(origin.x()), std::ceil(lo - 0.5));
        const double colTo = std::min(double(origin.x()) + w - 1, std::floor(hi - 0.5));
        quint32* line = bits + qsizetype(row - origin.y()) * stride;
        for (double col = colFrom; col <= colTo; col += 1) {
            quint32& p = line[qsizetype(col - origin.x())];
            if (p == opaque)
                continue;
            const double cx = col + 0.5;
            const double t = length2 > 0 ? std::clamp(((cx - x1) * dx + (cy - y1) * dy) / length2, 0.0, 1.0) : 0.0;
            const double ex = cx - (x1 + t * dx), ey = cy - (y1 + t * dy);
            const double d2 = ex * ex + ey * ey;
            if (d2 >= reach * reach)
                continue;
            if (d2 <= whole) {
                p = opaque;
                continue;
            }
            const quint32 a = quint32(std::lround(std::min(1.0, reach - std::sqrt(d2)) * 255));
            if (a == 0)
                continue;
            const quint32 keep = 255 - a;
            const auto mix = [&](quint32 source, int at) {
                return ((source * a + ((p >> at) & 0xFF) * keep + 127) / 255) << at;
            };
            p = mix(255, 24) | mix(cr, 16) | mix(cg, 8) | mix(cb, 0);
        }
    }
}

struct TextMetrics {
    QStringList lines;
    double width = 0;
    double height = 0;
    double baseline = 0; // of the first line, from the top
};

// Text layouts per text, size step and weight, for the process: the width a text needs does not
// change with the tile it is painted in.
struct TextWidthKey {
    QString text;
    int pixels;
    bool bold;
    bool operator==(const TextWidthKey&) const = default;
};
size_t qHash(const TextWidthKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.pixels, k.bold);
}

TextMetrics metricsOf(const QString& text, const QFont& font, int pixels)
{
    static std::mutex mutex;
    static QHash<TextWidthKey, double> widths;
    TextMetrics m;
    m.lines = text.split(QLatin1Char('\n'));
    if (m.lines.size() > 6)
        m.lines = m.lines.mid(0, 6);
    const QFontMetricsF fm(font);
    const TextWidthKey key{text, pixels, font.bold()};
    bool known = false;
    {
        std::lock_guard lock(mutex);
        const auto it = widths.constFind(key);
        if (it != widths.cend()) {
            m.width = *it;
            known = true;
        }
    }
    if (!known) {
        for (const QString& line : std::as_const(m.lines))
            m.width = std::max(m.width, fm.horizontalAdvance(line));
        std::lock_guard lock(mutex);
        if (widths.size() > 200000)
            widths.clear();
        widths.insert(key, m.width);
    }
    // Line height factor 1: a line is as high as the font's size, ascent and descent scaled into it.
    const double ascent = fm.ascent(), descent = fm.descent();
    m.height = pixels * double(m.lines.size());
    m.baseline = ascent + descent > 0 ? pixels * ascent / (ascent + descent) : pixels * 0.8;
    return m;
}

QFont textFont(int pixels, bool bold)
{
    QFont font;
    font.setPixelSize(std::max(1, pixels));
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace

CadPainter::Grid CadPainter::gridOf(double scale, QPointF offset, double ratio)
{
    Grid g;
    g.ratio = ratio;
    g.scale = scale * ratio;
    const double ox = offset.x() * ratio, oy = offset.y() * ratio;
    const double fx = std::floor(ox), fy = std::floor(oy);
    g.phase = QPointF(ox - fx, oy - fy);
    const auto whole = [](double v) { return int(std::clamp(v, -2e9, 2e9)); };
    g.shift = QPoint(whole(fx), whole(fy));
    return g;
}

QColor CadPainter::displayColor(quint32 rgb, bool dark)
{
    const quint32 opaque = 0xFF000000u | (rgb & 0xFFFFFFu);
    if (dark)
        return QColor::fromRgba(opaque);
    static std::mutex mutex;
    static QHash<quint32, quint32> light;
    {
        std::lock_guard lock(mutex);
        const auto it = light.constFind(rgb & 0xFFFFFFu);
        if (it != light.cend())
            return QColor::fromRgba(*it);
    }
    const int r = int((opaque >> 16) & 0xFF), g = int((opaque >> 8) & 0xFF), b = int(opaque & 0xFF);
    const double l = 0.2126 * linearChannel(r) + 0.7152 * linearChannel(g) + 0.0722 * linearChannel(b);
    quint32 shown = opaque;
    if (l > 0.9) {
        shown = 0xFF222222u;
    } else if (l > 0.55) {
        const auto darker = [](int c) { return quint32(std::lround(c * 0.55)); };
        shown = 0xFF000000u | (darker(r) << 16) | (darker(g) << 8) | darker(b);
    }
    std::lock_guard lock(mutex);
    light.insert(rgb & 0xFFFFFFu, shown);
    return QColor::fromRgba(shown);
}

CadLineSnapshot CadPainter::lineSnapshot(const CadScene& scene, bool dark, quint32 background,
                                         const CadLineSnapshot* previous)
{
    CadLineSnapshot snap;
    snap.dark = dark;
    snap.background = background;
    QHash<const void*, std::shared_ptr<CadBatchInfo>> known;
    if (previous)
        for (const CadLineSnapshot::Batch& b : previous->batches)
            for (const std::shared_ptr<CadBatchInfo>& info : b.blocks)
                known.insert(info->segments().get(), info);
    const std::vector<CadLayer>& layers = scene.layers();
    for (const CadBatch& batch : scene.batches()) {
        if (batch.layer < 0 || size_t(batch.layer) >= layers.size() || !layers[size_t(batch.layer)].visible ||
            batch.blocks.empty())
            continue;
        CadLineSnapshot::Batch b;
        b.layer = batch.layer;
        b.rgb = batch.color & 0xFFFFFFu;
        b.argb = displayColor(batch.color, dark).rgba();
        // A block kept from the frame before keeps its run boxes.
        b.blocks.reserve(batch.blocks.size());
        for (const CadBlock& block : batch.blocks) {
            std::shared_ptr<CadBatchInfo> info = known.value(block.segments.get());
            b.blocks.push_back(info ? std::move(info) : std::make_shared<CadBatchInfo>(block));
        }
        snap.batches.push_back(std::move(b));
    }
    return snap;
}

void CadPainter::paintLines(QImage& image, QPoint origin, const CadLineSnapshot& lines, const Grid& grid)
{
    image.fill(QColor::fromRgba(lines.background));
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0 || !(grid.scale > 0))
        return;
    quint32* bits = reinterpret_cast<quint32*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    const double s = grid.scale;
    const double px = grid.phase.x(), py = grid.phase.y();
    // The image's canvas box, one pixel wider, and the scene box it shows.
    const double left = origin.x() - 1.0, top = origin.y() - 1.0;
    const double right = origin.x() + w + 1.0, bottom = origin.y() + h + 1.0;
    const double sx0 = (left - px) / s, sx1 = (right - px) / s;
    const double sy0 = (py - bottom) / s, sy1 = (py - top) / s;
    for (const CadLineSnapshot::Batch& batch : lines.batches) {
        const quint32 argb = batch.argb;
        for (const std::shared_ptr<CadBatchInfo>& info : batch.blocks) {
            const QRectF& box = info->bounds();
            if (box.right() < sx0 || box.left() > sx1 || box.bottom() < sy0 || box.top() > sy1)
                continue;
            const std::vector<float>& seg = *info->segments();
            const float* f = seg.data();
            const auto draw = [&](size_t i) {
                const float* q = f + 4 * i;
                double x1 = px + q[0] * s, y1 = py - q[1] * s, x2 = px + q[2] * s, y2 = py - q[3] * s;
                if (std::max(x1, x2) < left || std::min(x1, x2) > right || std::max(y1, y2) < top ||
                    std::min(y1, y2) > bottom)
                    return;
                hairline(bits, stride, w, h, origin, x1, y1, x2, y2, argb);
            };
            const size_t n = seg.size() / 4;
            const std::vector<double>& runs = info->runBoxes();
            for (size_t r = 0; r * 4 < runs.size(); ++r) {
                const double* b = runs.data() + 4 * r;
                if (b[2] < sx0 || b[0] > sx1 || b[3] < sy0 || b[1] > sy1)
                    continue;
                const size_t last = std::min(n, (r + 1) * CadBatchInfo::runLength);
                for (size_t i = r * CadBatchInfo::runLength; i < last; ++i)
                    draw(i);
            }
        }
    }
}

bool CadPainter::paintSegments(QImage& image, QPoint origin, const std::vector<float>& segments, const Grid& grid,
                               double width, QColor color)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return false;
    const double s = grid.scale;
    const double px = grid.phase.x(), py = grid.phase.y();
    const double reach = width + 2;
    const double left = origin.x() - reach, top = origin.y() - reach;
    const double right = origin.x() + w + reach, bottom = origin.y() + h + reach;
    quint32* bits = reinterpret_cast<quint32*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    const quint32 rgb = color.rgb() & 0xFFFFFFu;
    // One stroke per segment laid over the ones before: where segments overlap, a pixel gets the
    // same blend whichever of them a tile holds.
    bool any = false;
    for (size_t i = 0; i + 3 < segments.size(); i += 4) {
        const float* q = segments.data() + i;
        const double x1 = px + q[0] * s, y1 = py - q[1] * s, x2 = px + q[2] * s, y2 = py - q[3] * s;
        if (std::max(x1, x2) < left || std::min(x1, x2) > right || std::max(y1, y2) < top || std::min(y1, y2) > bottom)
            continue;
        any = true;
        roundStroke(bits, stride, w, h, origin, x1, y1, x2, y2, width / 2, rgb);
    }
    return any;
}

QPoint CadPainter::previewShift(QPointF moveOffset, const Grid& grid)
{
    const auto whole = [](double v) { return int(std::clamp(std::round(v), -2e9, 2e9)); };
    return {whole(moveOffset.x() * grid.scale), whole(-moveOffset.y() * grid.scale)};
}

std::vector<size_t> CadPainter::chooseTexts(const CadScene& scene, double scale, QPointF offset, QSizeF size,
                                            const CadTextGrid* grid)
{
    const std::vector<CadTextPtr>& texts = scene.texts();
    const std::vector<CadLayer>& layers = scene.layers();
    const double w = size.width(), h = size.height();
    std::vector<size_t> chosen;
    const auto consider = [&](size_t i) {
        const CadText& t = *texts[i];
        if (t.hidden)
            return true;
        const double hs = t.height * scale;
        if (hs < 4)
            return true;
        if (t.layer < 0 || size_t(t.layer) >= layers.size() || !layers[size_t(t.layer)].visible)
            return true;
        const double x = offset.x() + t.x * scale;
        if (x < -400)
            return true;
        const double y = offset.y() - t.y * scale;
        if (y < -200 || x > w + 400 || y > h + 200)
            return true;
        chosen.push_back(i);
        return chosen.size() < size_t(maxTexts);
    };
    if (grid && grid->textCount() == texts.size() && scale > 0) {
        if (grid->maxHeight() * scale < 4)
            return chosen;
        // The insertion points that can pass the margins, a little more for rounding.
        const double slack = 1.0 / scale;
        const double x0 = (-400 - offset.x()) / scale - slack, x1 = (w + 400 - offset.x()) / scale + slack;
        const double y0 = (offset.y() - h - 200) / scale - slack, y1 = (offset.y() + 200) / scale + slack;
        if (!grid->coversMost(x0, y0, x1, y1)) {
            for (quint32 i : grid->candidates(x0, y0, x1, y1))
                if (!consider(i))
                    break;
            return chosen;
        }
    }
    for (size_t i = 0; i < texts.size(); ++i)
        if (!consider(i))
            break;
    return chosen;
}

std::vector<CadTextDraw> CadPainter::textDraws(const CadScene& scene, const std::vector<size_t>& chosen,
                                               const std::vector<CadTextPtr>& selected, bool dark)
{
    std::unordered_set<const CadText*> picked;
    for (const CadTextPtr& t : selected)
        picked.insert(t.get());
    std::vector<CadTextDraw> out;
    out.reserve(chosen.size());
    for (size_t i : chosen) {
        const CadText& t = *scene.texts()[i];
        CadTextDraw d;
        d.x = t.x;
        d.y = t.y;
        d.height = t.height;
        d.rotation = t.rotation;
        d.text = t.text;
        d.align = t.align;
        d.selected = picked.count(&t) > 0;
        d.color = d.selected ? QColor::fromRgba(orange) : displayColor(t.color, dark);
        out.push_back(std::move(d));
    }
    return out;
}

int CadPainter::textPixels(double hs, double ratio)
{
    return int(std::clamp(std::round(hs * 1.35 * ratio), 1.0, double(maxTextPixels)));
}

bool CadPainter::paintTexts(QImage& image, QPoint origin, const std::vector<CadTextDraw>& texts, const Grid& grid)
{
    const QRectF box(origin, image.size());
    std::optional<QPainter> painter;
    for (const CadTextDraw& t : texts) {
        const double hs = t.height * grid.scale / grid.ratio;
        const int pixels = textPixels(hs, grid.ratio);
        const double x = grid.phase.x() + t.x * grid.scale;
        const double y = grid.phase.y() - t.y * grid.scale;
        // Far from the image even at the largest size: not laid out at all.
        const double reach = pixels * (2.0 * t.text.size() + 8);
        if (x + reach < box.left() || x - reach > box.right() || y + reach < box.top() || y - reach > box.bottom())
            continue;
        const QFont font = textFont(pixels, t.selected);
        const TextMetrics m = metricsOf(t.text, font, pixels);
        const double dx = t.align == 1 ? -m.width / 2 : t.align == 2 ? -m.width : 0.0;
        QTransform at;
        at.translate(x - origin.x(), y - origin.y());
        at.rotateRadians(-t.rotation);
        // The laid-out box with the outline of a selected text and room for glyphs reaching out.
        const double spare = 2 + pixels;
        const QRectF ink(dx - spare, -m.height - spare, m.width + 2 * spare, m.height + 2 * spare);
        if (!at.mapRect(ink).intersects(QRectF(QPointF(0, 0), image.size())))
            continue;
        if (!painter) {
            painter.emplace(&image);
            painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        }
        QPainter& p = *painter;
        p.setTransform(at);
        p.setFont(font);
        p.setPen(t.color);
        for (qsizetype i = 0; i < m.lines.size(); ++i)
            p.drawText(QPointF(dx, -m.height + i * pixels + m.baseline), m.lines[i]);
        if (t.selected) {
            p.setPen(QPen(t.color, 1.2 * grid.ratio));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(dx - 2 * grid.ratio, -m.height - 2 * grid.ratio, m.width + 4 * grid.ratio,
                              m.height + 4 * grid.ratio));
        }
    }
    return painter.has_value();
}

void CadPainter::paint(QPainter& painter, const CadPaintInput& input, QSize size, double ratio)
{
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), size));
    painter.fillRect(QRect(QPoint(0, 0), size), QColor::fromRgba(input.background));
    const Grid grid = gridOf(input.scale, input.offset, ratio);
    const QSize device(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    // The canvas pixel at the view's top left.
    const QPoint origin = -grid.shift;
    const auto show = [&](QImage& image, QPointF at = {}) {
        image.setDevicePixelRatio(ratio);
        painter.drawImage(at, image);
    };
    if (input.scene && !device.isEmpty()) {
        QImage lines(device, QImage::Format_RGB32);
        paintLines(lines, origin, lineSnapshot(*input.scene, input.dark, input.background), grid);
        show(lines);
        if (input.selectionSegments && !input.selectionSegments->empty()) {
            QImage selection(device, QImage::Format_ARGB32_Premultiplied);
            selection.fill(Qt::transparent);
            if (paintSegments(selection, origin, *input.selectionSegments, grid, 2.5 * ratio, QColor::fromRgba(orange)))
                show(selection);
            if (input.moveOffset) {
                // Painted at full strength, then laid over at 0.55 as one layer.
                const QPoint shift = previewShift(*input.moveOffset, grid);
                QImage preview(device, QImage::Format_ARGB32_Premultiplied);
                preview.fill(Qt::transparent);
                if (paintSegments(preview, origin - shift, *input.selectionSegments, grid, 1.5 * ratio,
                                  QColor::fromRgba(orange))) {
                    painter.save();
                    painter.setOpacity(moveOpacity);
                    show(preview);
                    painter.restore();
                }
            }
        }
        const std::vector<size_t> chosen = chooseTexts(*input.scene, input.scale, input.offset, QSizeF(size));
        if (!chosen.empty()) {
            QImage texts(device, QImage::Format_ARGB32_Premultiplied);
            texts.fill(Qt::transparent);
            if (paintTexts(texts, origin, textDraws(*input.scene, chosen, input.selectedTexts, input.dark), grid))
                show(texts);
        }
    }
    paintOverlay(painter, input);
    painter.restore();
}

double CadPainter::cloudBump(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return std::clamp(std::min(r.width(), r.height()) / 4, 10.0, 28.0);
}

int CadPainter::bumpsAlong(double length, double bump)
{
    return std::max(1, int(std::lround(length / bump)));
}

QPainterPath CadPainter::cloudPath(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const double bump = cloudBump(r);
    const QPointF corners[5] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()};
    QPainterPath path(corners[0]);
    for (int side = 0; side < 4; ++side) {
        const QPointF a = corners[side], b = corners[side + 1];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        const int n = bumpsAlong(length, bump);
        const double radius = length / n / 2;
        for (int j = 0; j < n; ++j) {
            const QPointF from = a + (b - a) * (double(j) / n);
            const QPointF to = a + (b - a) * (double(j + 1) / n);
            const QPointF mid = (from + to) / 2;
            // Clockwise on screen from the bump's start: the half circle lies outside the rectangle.
            const double start = std::atan2(-(from.y() - mid.y()), from.x() - mid.x()) * 180 / M_PI;
            path.arcTo(QRectF(mid.x() - radius, mid.y() - radius, 2 * radius, 2 * radius), start, -180);
        }
    }
    path.closeSubpath();
    return path;
}

std::vector<std::pair<QPointF, QString>> CadPainter::measureLabels(const CadPaintInput& in)
{
    std::vector<std::pair<QPointF, QString>> out;
    const CadTool tool = in.tool;
    if (tool != CadTool::distance && tool != CadTool::area && tool != CadTool::calibrate && tool != CadTool::drawLine)
        return out;
    std::vector<QPointF> points = in.points;
    if (in.hover && !points.empty())
        points.push_back(*in.hover);
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const double meters = std::hypot(b.x() - a.x(), b.y() - a.y()) * in.metersPerUnit;
        out.emplace_back((in.screen(a) + in.screen(b)) / 2, lengthLabel(meters));
    }
    return out;
}

QString CadPainter::lengthLabel(double meters)
{
    return QString::number(meters, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" m");
}

void CadPainter::paintMarkup(QPainter& p, CadMarkupKind kind, const std::vector<QPointF>& P, QColor c,
                             const QString& text, bool selected)
{
    if (P.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(c, selected ? 3.5 : 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto polyline = [&](QPainter& q) { q.drawPolyline(P.data(), int(P.size())); };
    if (selected && P.size() >= 2 &&
        (kind == CadMarkupKind::line || kind == CadMarkupKind::pen || kind == CadMarkupKind::arrow)) {
        p.save();
        p.setPen(QPen(withOpacity(c, 0.25), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        polyline(p);
        p.restore();
    }
    const QPointF first = P.front(), last = P.back();
    switch (kind) {
    case CadMarkupKind::cloud:
        if (P.size() >= 2) {
            const QPainterPath path = cloudPath(QRectF(first, last));
            p.fillPath(path, withOpacity(c, 0.07));
            p.drawPath(path);
        }
        break;
    case CadMarkupKind::rect:
        if (P.size() >= 2)
            p.drawRect(QRectF(first, last).normalized());
        break;
    case CadMarkupKind::line:
    case CadMarkupKind::pen:
        if (P.size() >= 2)
            polyline(p);
        break;
    case CadMarkupKind::arrow:
        if (P.size() >= 2) {
            p.drawLine(first, last);
            const double length = std::hypot(last.x() - first.x(), last.y() - first.y());
            if (length >= 1) {
                const QPointF u = (last - first) / length;
                const QPointF n(-u.y(), u.x());
                const QPointF head[3] = {last, last - 14 * u + 7 * n, last - 14 * u - 7 * n};
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawPolygon(head, 3);
            }
        }
        break;
    case CadMarkupKind::text: {
        QFont font;
        font.setPointSizeF(13);
        font.setWeight(QFont::Bold);
        QStringList lines = text.split(QLatin1Char('\n'));
        const QFontMetricsF fm(font);
        const QRectF bounds = fm.boundingRect(QRectF(0, 0, 320, 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                              lines.mid(0, 6).join(QLatin1Char('\n')));
        const double tw = bounds.width(), th = std::min(bounds.height(), 6 * fm.lineSpacing());
        const QRectF boxRect(first.x(), first.y() - th - 8, tw + 12, th + 8);
        p.setBrush(withOpacity(Qt::white, 0.92));
        p.setPen(QPen(c, selected ? 2.5 : 1.5));
        p.drawRoundedRect(boxRect, 4, 4);
        p.setFont(font);
        p.setPen(c);
        p.setClipRect(boxRect, Qt::IntersectClip);
        p.drawText(QRectF(boxRect.left() + 6, boxRect.top() + 4, 320, th),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, lines.mid(0, 6).join(QLatin1Char('\n')));
        p.setClipping(false);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(first, 3, 3);
        break;
    }
    }
    p.restore();
}

namespace {

void cadLabel(QPainter& p, QPointF m, const QString& s, QColor c)
{
    QFont font;
    font.setPointSizeF(12);
    font.setWeight(QFont::Bold);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(s), h = fm.height();
    const QRectF box(m.x() - (w + 10) / 2, m.y() - (h + 4) / 2, w + 10, h + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c, 0.87));
    p.drawRoundedRect(box, 4, 4);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(box.left() + 5, box.top() + 2 + fm.ascent()), s);
}

void cadMeasure(QPainter& p, const CadPaintInput& in)
{
    const CadTool tool = in.tool;
    const QColor C =
        QColor::fromRgba(tool == CadTool::move || tool == CadTool::copy ? CadPainter::orange : CadPainter::red);
    std::vector<QPointF> S;
    for (const QPointF& q : in.points)
        S.push_back(in.screen(q));
    const bool shaped = tool == CadTool::distance || tool == CadTool::area || tool == CadTool::calibrate ||
                        tool == CadTool::drawLine || tool == CadTool::drawRect || tool == CadTool::drawCircle ||
                        tool == CadTool::move || tool == CadTool::copy;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (shaped) {
        std::vector<QPointF> Q = S;
        if (in.hover && !S.empty())
            Q.push_back(in.screen(*in.hover));
        p.setPen(QPen(C, 2));
        p.setBrush(Qt::NoBrush);
        if (tool == CadTool::drawRect && Q.size() == 2) {
            p.drawRect(QRectF(Q[0], Q[1]).normalized());
        } else if (tool == CadTool::drawCircle && Q.size() == 2) {
            const double r = std::hypot(Q[1].x() - Q[0].x(), Q[1].y() - Q[0].y());
            p.drawEllipse(Q[0], r, r);
            p.setPen(QPen(C, 1));
            p.drawLine(Q[0], Q[1]);
        } else if (tool == CadTool::area && Q.size() >= 3) {
            p.setBrush(withOpacity(C, 0.12));
            p.drawPolygon(Q.data(), int(Q.size()));
        } else if (Q.size() >= 2) {
            p.drawPolyline(Q.data(), int(Q.size()));
        }
        for (const auto& [at, text] : CadPainter::measureLabels(in))
            cadLabel(p, at, text, C);
        for (const QPointF& s : S) {
            p.setPen(Qt::NoPen);
            p.setBrush(C);
            p.drawEllipse(s, 4, 4);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(s, 4, 4);
        }
    }
    // The pan tool tracks no pointer; a position handed in anyway gets no marker either.
    if (in.hover && tool != CadTool::select && tool != CadTool::mkSelect && tool != CadTool::pan) {
        const QPointF h = in.screen(*in.hover);
        p.setBrush(Qt::NoBrush);
        if (in.snapped) {
            p.setPen(QPen(QColor::fromRgba(CadPainter::green), 1.5));
            p.drawRect(QRectF(h.x() - 6, h.y() - 6, 12, 12));
        } else {
            p.setPen(QPen(C, 1.5));
            p.drawLine(QPointF(h.x() - 8, h.y()), QPointF(h.x() + 8, h.y()));
            p.drawLine(QPointF(h.x(), h.y() - 8), QPointF(h.x(), h.y() + 8));
        }
    }
    p.restore();
}

} // namespace

void CadPainter::paintOverlay(QPainter& p, const CadPaintInput& in)
{
    const QPointF shift = in.scene ? QPointF(in.scene->originX(), in.scene->originY()) : QPointF();
    for (const CadMarkup& m : in.markups) {
        std::vector<QPointF> points;
        for (size_t i = 0; i + 1 < m.points.size(); i += 2)
            points.push_back(in.screen(QPointF(m.points[i], m.points[i + 1]) - shift));
        paintMarkup(p, m.kind, points, QColor::fromRgba(m.color), m.text, in.selectedMarkupId == m.id);
    }
    if (in.penPoints.size() >= 2) {
        std::vector<QPointF> points;
        for (const QPointF& q : in.penPoints)
            points.push_back(in.screen(q));
        paintMarkup(p, CadMarkupKind::pen, points, QColor::fromRgba(in.markupColor), QString());
    }
    const std::optional<CadMarkupKind> kind = cadMarkupKind(in.tool);
    if (kind && *kind != CadMarkupKind::pen && *kind != CadMarkupKind::text && !in.points.empty() && in.hover)
        paintMarkup(p, *kind, {in.screen(in.points.front()), in.screen(*in.hover)},
                    withOpacity(QColor::fromRgba(in.markupColor), 0.6), QString());
    cadMeasure(p, in);
    if (in.box) {
        p.save();
        p.fillRect(*in.box, QColor::fromRgba(0x221E7FD6));
        p.setPen(QPen(QColor::fromRgba(blue), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(*in.box);
        p.restore();
    }
}
