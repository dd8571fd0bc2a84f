#include "planviewer/project_objects/project_object_painter.h"

#include "core/plan/project_object_list.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/overlay_shapes.h"
#include "planviewer/controls/overlay_text.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

using OverlayShapes::fillCircle;
using OverlayShapes::ring;

namespace {

constexpr QRgb defectColor = 0xFFD94A4A;
constexpr QRgb taskColor = 0xFF0875D1;
constexpr QRgb rfiColor = 0xFFE5A323;
constexpr QRgb doneColor = 0xFF36A269;
constexpr QRgb haloColor = 0xFF8FE3B1;
constexpr double haloOpacity = 0.3;
constexpr QRgb selectionColor = 0xFF0875D1;
constexpr int symbolSize = 15;

// The icon glyph centred on c by its laid-out box; nothing without the icon font, whose
// ligature would otherwise show as a word.
void symbol(QPainter& painter, const QPointF& c, ProjectObjectType type)
{
    if (!ZarnIcons::available())
        return;
    QFont font = ZarnIcons::font(symbolSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF box(c - QPointF(symbolSize, symbolSize), QSizeF(2 * symbolSize, 2 * symbolSize));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, PlanViewerProjectObjectPainter::symbolName(type));
}

// The disc with its ring and symbol, and the halo of a done or closed object, centred on c.
void pinBody(QPainter& painter, const QPointF& c, const QColor& k, ProjectObjectType type, bool done)
{
    if (done) {
        QColor halo = QColor::fromRgba(haloColor);
        halo.setAlphaF(haloOpacity);
        fillCircle(painter, c, PlanViewerProjectObjectPainter::haloRadius, halo);
    }
    fillCircle(painter, c, PlanViewerProjectObjectPainter::discRadius, k);
    ring(painter, c, PlanViewerProjectObjectPainter::discRadius, Qt::white, 2);
    symbol(painter, c, type);
}

OverlayText::Style numberStyle(const QColor& k)
{
    OverlayText::Style style;
    style.color = k;
    style.size = 8.5;
    style.weight = 900;
    style.maxWidth = 13;
    style.centred = true;
    return style;
}

// Half the side of a square around the badge's centre that holds its disc and its number, which
// wraps onto more lines when it is wider than the disc; from the number's size bound, so loose.
double badgeHalf(const QString& number)
{
    const QSizeF text = OverlayText::sizeBound(number, numberStyle(Qt::black));
    return std::max(PlanViewerProjectObjectPainter::badgeRadius + 1, std::max(text.width(), text.height()) / 2 + 1);
}

// The badge's white disc and ring, centred on c.
void badgeDisc(QPainter& painter, const QPointF& c, const QColor& k)
{
    fillCircle(painter, c, PlanViewerProjectObjectPainter::badgeRadius, Qt::white);
    ring(painter, c, PlanViewerProjectObjectPainter::badgeRadius, k, 1.5);
}

// The badge's number laid out for a device's resolution. Wider than the badge, its digits wrap
// anywhere as an overlay text's do, each line centred; each line is a text laid out once on the
// thread for every number that shows it, so the first paint of a plan's hundreds of numbers lays
// out a few short texts.
struct LaidNumber {
    QList<OverlayText> lines;
    double width = 0;
    double lineBox = 0;
    double height() const { return lineBox * double(lines.size()); }
};

// The lines of the numbers of one paint on one device, by colour and digits: a few dozen short
// texts, each looked up among the kept layouts once and held in place while the paint lasts.
class NumberLines {
public:
    const OverlayText& line(const QPaintDevice* device, const OverlayText::Style& style, QStringView digits)
    {
        quint64 value = 0;
        bool plain = digits.size() <= 12;
        for (const QChar c : digits) {
            plain = plain && c >= u'0' && c <= u'9';
            value = value * 10 + quint64(c.unicode() - u'0');
        }
        if (!plain) {
            m_other.push_back(OverlayText::laidOut(digits.toString(), style, device));
            return m_other.back();
        }
        const Key key{style.color.rgba(), value << 4 | quint64(digits.size())};
        auto it = m_known.find(key);
        if (it == m_known.end())
            it = m_known.emplace(key, OverlayText::laidOut(digits.toString(), style, device)).first;
        return it->second;
    }

private:
    using Key = std::pair<QRgb, quint64>; // the colour; the digits' value and count
    struct KeyHash {
        size_t operator()(const Key& key) const
        {
            return std::hash<quint64>()(key.second * 0x9E3779B97F4A7C15ULL ^ key.first);
        }
    };
    std::unordered_map<Key, OverlayText, KeyHash> m_known;
    std::deque<OverlayText> m_other;
};

LaidNumber layOutNumber(const QPaintDevice* device, const QColor& k, const QString& number,
                        NumberLines* known = nullptr)
{
    const OverlayText::Style wrapped = numberStyle(k);
    OverlayText::Style oneLine = wrapped;
    oneLine.maxWidth = std::numeric_limits<double>::infinity();
    std::optional<NumberLines> own;
    NumberLines& lines = known ? *known : own.emplace();
    const auto laidOut = [&](qsizetype from, qsizetype count) -> const OverlayText& {
        return lines.line(device, oneLine, QStringView(number).sliced(from, count));
    };
    LaidNumber laid;
    // The line being filled: the digits from start on.
    qsizetype start = 0;
    qsizetype length = 0;
    // The line as laid out when it was measured, once it has more than one digit.
    const OverlayText* measured = nullptr;
    const auto lineText = [&] { return measured ? *measured : laidOut(start, length); };
    for (qsizetype i = 0; i < number.size(); ++i) {
        if (length == 0) {
            length = 1;
            continue;
        }
        const OverlayText& longer = laidOut(start, length + 1);
        if (longer.width() > wrapped.maxWidth) {
            laid.lines.append(lineText());
            start = i;
            length = 1;
            measured = nullptr;
        } else {
            ++length;
            measured = &longer;
        }
    }
    laid.lines.append(lineText());
    for (const OverlayText& text : laid.lines)
        laid.width = std::max(laid.width, text.width());
    laid.width = std::min(laid.width, wrapped.maxWidth);
    laid.lineBox = laid.lines.first().height();
    return laid;
}

// The number's lines centred on c.
void badgeNumberText(QPainter& painter, const QPointF& c, const LaidNumber& laid)
{
    const QPointF topLeft = c - QPointF(laid.width / 2, laid.height() / 2);
    for (qsizetype i = 0; i < laid.lines.size(); ++i)
        laid.lines[i].draw(painter,
                           topLeft + QPointF((laid.width - laid.lines[i].width()) / 2, laid.lineBox * double(i)));
}

// The badge's white disc and ring with the number, centred on c.
void badgeBody(QPainter& painter, const QPointF& c, const QColor& k, const QString& number)
{
    badgeDisc(painter, c, k);
    badgeNumberText(painter, c, layOutNumber(painter.device(), k, number));
}

} // namespace

PlanViewerProjectObjectPainter::PlanViewerProjectObjectPainter(Inputs inputs, const QTransform& toCanvas)
    : m_inputs(std::move(inputs)), m_toCanvas(toCanvas)
{
}

bool PlanViewerProjectObjectPainter::finished(ProjectObjectStatus status)
{
    return ProjectObjectListLogic::finished(status);
}

QString PlanViewerProjectObjectPainter::symbolName(ProjectObjectType type)
{
    switch (type) {
    case ProjectObjectType::task:
        return QStringLiteral("task_alt");
    case ProjectObjectType::defect:
        return QStringLiteral("warning");
    case ProjectObjectType::rfi:
        return QStringLiteral("question_answer");
    }
    return {};
}

QColor PlanViewerProjectObjectPainter::color(const PlanProjectObject& object)
{
    return finished(object.status) ? QColor::fromRgba(doneColor) : typeColor(object.type);
}

QColor PlanViewerProjectObjectPainter::typeColor(ProjectObjectType type)
{
    switch (type) {
    case ProjectObjectType::defect:
        return QColor::fromRgba(defectColor);
    case ProjectObjectType::task:
        return QColor::fromRgba(taskColor);
    case ProjectObjectType::rfi:
        return QColor::fromRgba(rfiColor);
    }
    return QColor::fromRgba(taskColor);
}

int PlanViewerProjectObjectPainter::badgeNumber(const QString& displayId)
{
    bool ok = false;
    const int number = QStringView(displayId).sliced(displayId.lastIndexOf(QLatin1Char('-')) + 1).toInt(&ok);
    return ok ? number : 0;
}

void PlanViewerProjectObjectPainter::paint(QPainter& painter, const QSizeF&) const
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const BodyCache bodies(painter);
    QList<QString> numbers;
    numbers.reserve(m_inputs.objects.size());
    for (const PlanProjectObject& object : m_inputs.objects)
        numbers.append(QString::number(badgeNumber(m_inputs.displayId ? m_inputs.displayId(object) : QString())));
    const QList<Sprite> badges = bodies.active() ? bodies.badges(m_inputs.objects, numbers) : QList<Sprite>();
    for (qsizetype i = 0; i < m_inputs.objects.size(); ++i)
        drawPin(painter, m_inputs.objects[i], numbers[i], bodies, badges.isEmpty() ? nullptr : &badges[i]);
    painter.restore();
}

void PlanViewerProjectObjectPainter::drawPin(QPainter& painter, const PlanProjectObject& object, const QString& number,
                                             const BodyCache& bodies, const Sprite* badge) const
{
    const QPointF c = m_toCanvas.map(object.position);
    const QColor k = color(object);
    const bool done = finished(object.status);
    const QPointF badgeAt = c + badgeOffset;
    if (badge) {
        constexpr QPointF pinHalf(pinSpriteHalf, pinSpriteHalf);
        painter.drawImage(c - pinHalf, bodies.pin(k, object.type, done));
        painter.drawImage(badgeAt - QPointF(badge->half, badge->half) + badge->offset, badge->image);
    } else {
        pinBody(painter, c, k, object.type, done);
        badgeBody(painter, badgeAt, k, number);
    }

    if (m_inputs.selectedId && object.id == *m_inputs.selectedId) {
        const QRectF frame(c - QPointF(frameHalf, frameHalf), c + QPointF(frameHalf, frameHalf));
        painter.setPen(QPen(QColor::fromRgba(selectionColor), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        for (const QPointF& corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
            fillCircle(painter, corner, 3.5, QColor::fromRgba(selectionColor));
    }
}

// ---- Bodies drawn once ----

double PlanViewerProjectObjectPainter::BodyCache::rasterScale(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device)
        return 0;
    const int type = device->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget)
        return 0;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || !qFuzzyCompare(t.m11(), t.m22()))
        return 0;
    return t.m11();
}

PlanViewerProjectObjectPainter::BodyCache::BodyCache(const QPainter& painter) : m_scale(rasterScale(painter)) {}

namespace {

// What a body's image depends on: its look (kind, colour, symbol, state), its size and the scale.
struct SpriteKey {
    quint64 look = 0;
    double half = 0;
    double scale = 0;
    QRect crop; // the device pixels of the square around the centre that the image holds
    bool operator==(const SpriteKey&) const = default;
};

size_t qHash(const SpriteKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.look, key.half, key.scale, key.crop.x(), key.crop.y(), key.crop.width(),
                      key.crop.height());
}

struct BadgeKey {
    QRgb color = 0;
    double scale = 0;
    QString number;
    bool operator==(const BadgeKey&) const = default;
};

size_t qHash(const BadgeKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.color, key.scale, key.number);
}

struct KeptBadge {
    QImage image;
    double half = 0;
    QPointF offset;
};

// Per thread, apart from the pins: a plan's many numbers must not push its few pin looks out.
QHash<BadgeKey, KeptBadge>& keptBadges()
{
    thread_local QHash<BadgeKey, KeptBadge> badges;
    return badges;
}

// The badges of one paint share one sheet; each badge's image is a view of its part, which keeps
// the sheet alive.
void releaseSheet(void* sheet)
{
    delete static_cast<QImage*>(sheet);
}

enum class SpriteKind : quint64 { pin = 1, disc = 2 };

quint64 spriteLook(SpriteKind kind, const QColor& k, int type = 0, bool done = false)
{
    return quint64(kind) << 48 | quint64(quint8(type)) << 40 | quint64(done) << 32 | quint64(k.rgba());
}

} // namespace

QImage
PlanViewerProjectObjectPainter::BodyCache::image(quint64 look, double half, const QRect& crop,
                                                 const std::function<void(QPainter&, const QPointF&)>& body) const
{
    // Per thread: the export may paint on a worker while the view paints on the UI thread.
    thread_local QHash<SpriteKey, QImage> images;
    const SpriteKey key{look, half, m_scale, crop};
    if (const auto it = images.constFind(key); it != images.constEnd())
        return *it;
    // Pin looks and badge discs are few; bounded all the same.
    if (images.size() >= maxImages)
        images.clear();
    QImage drawn(crop.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(m_scale);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        body(p, QPointF(half, half) - QPointF(crop.topLeft()) / m_scale);
    }
    images.insert(key, drawn);
    return drawn;
}

QRect PlanViewerProjectObjectPainter::BodyCache::square(double half) const
{
    const int side = int(std::ceil(2 * half * m_scale));
    return {0, 0, side, side};
}

QImage PlanViewerProjectObjectPainter::BodyCache::pin(const QColor& k, ProjectObjectType type, bool done) const
{
    return image(spriteLook(SpriteKind::pin, k, int(type), done), pinSpriteHalf, square(pinSpriteHalf),
                 [&](QPainter& p, const QPointF& c) { pinBody(p, c, k, type, done); });
}

QList<PlanViewerProjectObjectPainter::Sprite>
PlanViewerProjectObjectPainter::BodyCache::badges(const QList<PlanProjectObject>& objects,
                                                  const QList<QString>& numbers) const
{
    QHash<BadgeKey, KeptBadge>& kept = keptBadges();
    QList<Sprite> found(objects.size());
    // The objects whose badge is not kept, each with its place in wanted.
    QList<std::pair<qsizetype, qsizetype>> waiting;
    QList<std::pair<QColor, QString>> wanted;
    const auto collect = [&](bool keptToo) {
        waiting.clear();
        wanted.clear();
        QHash<BadgeKey, qsizetype> seen;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            const QColor k = PlanViewerProjectObjectPainter::color(objects[i]);
            BadgeKey key{k.rgba(), m_scale, numbers[i]};
            if (!keptToo) {
                if (const auto it = kept.constFind(key); it != kept.constEnd()) {
                    found[i] = {it->image, it->half, it->offset};
                    continue;
                }
            }
            // One past its place in wanted; 0 while it is new.
            qsizetype& place = seen[std::move(key)];
            if (place == 0) {
                wanted.append({k, numbers[i]});
                place = wanted.size();
            }
            waiting.append(std::pair(i, place - 1));
        }
    };
    collect(false);
    if (wanted.isEmpty())
        return found;
    // Bounded: past the bound the kept ones go, and this paint's are all drawn anew.
    if (kept.size() + wanted.size() > maxImages) {
        kept.clear();
        collect(true);
    }
    const QList<Sprite> drawn = drawBadges(wanted);
    for (const auto& [object, badge] : waiting)
        found[object] = drawn[badge];
    return found;
}

QList<PlanViewerProjectObjectPainter::Sprite>
PlanViewerProjectObjectPainter::BodyCache::drawBadges(const QList<std::pair<QColor, QString>>& wanted) const
{
    // Each number is laid out first, on a device of the images' resolution: a badge's image holds
    // just the disc and the number's lines. Its pixels lie on the grid of the square of the
    // number's size bound, as the badges' have always been, so that they land on the same device
    // pixels.
    struct Part {
        LaidNumber laid;
        double half = 0;
        QRect crop;
        QImage disc;
        QPoint at; // on the sheet
    };
    const QImage measure(1, 1, QImage::Format_ARGB32_Premultiplied);
    constexpr double disc = PlanViewerProjectObjectPainter::badgeRadius + 1;
    const double margin = 2 + 1 / m_scale; // antialiased edges and the glyphs' overhang
    // Small sheets: their memory comes and goes with the heap's, so that it is not mapped and
    // touched afresh for every paint.
    constexpr QSize sheetSize(256, 120);
    // Room between the parts for ink beyond a part (which its image never shows), so that no
    // number is clipped part by part.
    constexpr int gap = 2;
    QHash<BadgeKey, KeptBadge>& kept = keptBadges();
    QList<Sprite> drawn;
    drawn.reserve(wanted.size());
    QList<Part> parts;
    NumberLines lines;
    // The parts from first on share one sheet.
    const auto drawSheet = [&](qsizetype first, const QSize& size) {
        QImage sheet(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // Each number is written onto its colour's disc, in the device pixels its own image would
        // have: a whole-pixel move of the same drawing. The gap right of and below a part is
        // cleared: a copy of its image placed inside a device pixel reads one pixel beyond it.
        uchar* bits = sheet.bits();
        const qsizetype stride = sheet.bytesPerLine();
        for (qsizetype i = first; i < parts.size(); ++i) {
            const Part& part = parts[i];
            const qsizetype bytes = qsizetype(part.crop.width()) * 4;
            const uchar* from = part.disc.constBits();
            uchar* to = bits + part.at.y() * stride + qsizetype(part.at.x()) * 4;
            for (int y = 0; y < part.crop.height(); ++y) {
                std::memcpy(to + y * stride, from + y * part.disc.bytesPerLine(), size_t(bytes));
                std::memset(to + y * stride + bytes, 0, size_t(gap) * 4);
            }
            for (int y = part.crop.height(); y < part.crop.height() + gap; ++y)
                std::memset(to + y * stride, 0, size_t(bytes + qsizetype(gap) * 4));
        }
        {
            QPainter p(&sheet);
            p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            for (qsizetype i = first; i < parts.size(); ++i) {
                const Part& part = parts[i];
                p.setTransform(QTransform(m_scale, 0, 0, m_scale, part.at.x(), part.at.y()));
                const QPointF offset = QPointF(part.crop.topLeft()) / m_scale;
                badgeNumberText(p, QPointF(part.half, part.half) - offset, part.laid);
            }
        }
        for (qsizetype i = first; i < parts.size(); ++i) {
            const Part& part = parts[i];
            QImage view(sheet.constBits() + part.at.y() * stride + qsizetype(part.at.x()) * 4, part.crop.width(),
                        part.crop.height(), stride, QImage::Format_ARGB32_Premultiplied, releaseSheet,
                        new QImage(sheet));
            view.setDevicePixelRatio(m_scale);
            const Sprite sprite{std::move(view), part.half, QPointF(part.crop.topLeft()) / m_scale};
            kept.insert(BadgeKey{wanted[i].first.rgba(), m_scale, wanted[i].second},
                        KeptBadge{sprite.image, sprite.half, sprite.offset});
            drawn.append(sprite);
        }
    };
    parts.reserve(wanted.size());
    // Laid out in rows on the sheets.
    qsizetype first = 0;
    QPoint next(0, 0);
    int rowHeight = 0;
    int width = 0;
    for (const auto& [k, number] : wanted) {
        Part part;
        part.laid = layOutNumber(&measure, k, number, &lines);
        part.half = badgeHalf(number);
        const double half = part.half;
        const QPointF extent(std::max(disc, part.laid.width / 2) + margin,
                             std::max(disc, part.laid.height() / 2) + margin);
        const QPoint from(int(std::floor((half - extent.x()) * m_scale)),
                          int(std::floor((half - extent.y()) * m_scale)));
        const QPoint to(int(std::ceil((half + extent.x()) * m_scale)), int(std::ceil((half + extent.y()) * m_scale)));
        part.crop = QRect(from, to - QPoint(1, 1)).intersected(square(half));
        // The disc and its ring are rasterised once per colour and size, not once per number.
        part.disc = image(spriteLook(SpriteKind::disc, k), half, part.crop,
                          [&](QPainter& p, const QPointF& c) { badgeDisc(p, c, k); });
        if (next.x() > 0 && next.x() + part.crop.width() > sheetSize.width()) {
            next = QPoint(0, next.y() + rowHeight);
            rowHeight = 0;
            if (next.y() + part.crop.height() > sheetSize.height()) {
                drawSheet(first, QSize(width, next.y()));
                first = parts.size();
                next = QPoint(0, 0);
                width = 0;
            }
        }
        // A part wider or taller than a sheet gets a sheet of its size.
        part.at = next;
        next.rx() += part.crop.width() + gap;
        rowHeight = std::max(rowHeight, part.crop.height() + gap);
        width = std::max(width, next.x());
        parts.append(std::move(part));
    }
    drawSheet(first, QSize(width, next.y() + rowHeight));
    return drawn;
}
