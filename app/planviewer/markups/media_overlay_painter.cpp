/*
 * Draws picture and stamp markups over the plan view and caches the pixels this needs. For a
 * picture, the cache works in stages: the decoded file, a copy fitted to the device size and, when
 * it is turned, a rendering with turn and opacity already blended in. Each stage remembers what it
 * was made from, so an unchanged repaint mostly copies pixels. Drawing and hit testing share the
 * same rectangle and turn, which keeps the clickable outline on the drawn one. The cache returns
 * pointers into its own entries, so use them before asking it for another picture.
 */
#include "planviewer/markups/media_overlay_painter.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Padding on each side of the text: a text of 60 by 18 gets a box of 80 by 28.
constexpr double stampPadX = 10;
constexpr double stampPadY = 5;
constexpr double stampFontPixels = 15;
constexpr double stampRadius = 4;
constexpr double moveMarkSize = 18;

// Sets the painter to draw in device pixels; false (the painter as it was) where its device
// transform is more than a scale that can be undone exactly.
bool placeInDevicePixels(QPainter& painter)
{
    // With the world transform cleared, deviceTransform shows only what the device adds, such as a
    // scale of 2 on a dense screen. Its inverse, here 0.5, then cancels it. On success the
    // caller's transform is lost, so the call belongs between save and restore.
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    const QTransform base = painter.deviceTransform();
    if (!base.isIdentity()) {
        painter.setWorldTransform(base.inverted());
        if (!painter.deviceTransform().isIdentity()) {
            painter.setWorldTransform(world);
            return false;
        }
    }
    return true;
}

// Exactly equal, not within QRectF's tolerance: a cached rendering is reused only for the same pixels.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Both slashes count, so a mixed start such as "/\" is refused like "//".
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Shared by stampBox and drawStamp: the box fits only while both use the same font.
QFont stampFont()
{
    QFont font;
    font.setPixelSize(int(stampFontPixels));
    font.setWeight(QFont::Black);
    return font;
}

} // namespace

// ---- Pictures ----

bool MediaPictureCache::isLocalPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // "//server/share", "\\server\share" and "\\?\…" reach other machines or bypass the checks.
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]))
        return false;
    // A scheme of two letters or more ("file:", "https:"); a drive letter has one.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(path).hasMatch())
        return false;
    // A relative path would depend on the working directory, so it is refused too.
    return QDir::isAbsolutePath(path);
}

// Asks the file system on every call, which is how a changed file is noticed. The size is compared
// as well, to catch a rewrite that leaves the same modification time.
const QImage* MediaPictureCache::picture(const QString& path)
{
    if (!isLocalPath(path))
        return nullptr;
    const QFileInfo info(path);
    if (!info.isFile()) {
        // Drops the scaled and turned copies along with the decoded picture.
        m_entries.remove(path);
        return nullptr;
    }
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    auto it = m_entries.find(path);
    if (it == m_entries.end() || it->modified != modified || it->size != size) {
        QImageReader reader(path);
        // Applies the orientation stored in the file, so width and height below are those of the
        // upright picture.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        ++m_decodes;
        // Premultiplied once here, so no paint converts the picture again.
        if (!image.isNull())
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        // Replaces the whole entry, so halvings and renderings of the old content cannot survive.
        // A failed decode is stored as a null image, which keeps a broken file from being read at
        // every paint.
        it = m_entries.insert(path, Entry{modified, size, std::move(image), {}});
    }
    return it->image.isNull() ? nullptr : &it->image;
}

const QImage* MediaPictureCache::picture(const QString& path, const QSizeF& pixels, double pixelRatio, bool round)
{
    const QImage* image = picture(path);
    if (!image)
        return nullptr;
    // At least one pixel each way, since scaling to an empty size would give a null image.
    const QSize target(std::max(1, qRound(pixels.width())), std::max(1, qRound(pixels.height())));
    // The call above has just found or made this entry, so the lookup inserts nothing and image
    // stays valid.
    Entry& entry = m_entries[path];
    if (entry.fitted.size() == target && entry.fitted.devicePixelRatio() == pixelRatio && entry.fittedRound == round)
        return &entry.fitted;
    const QImage* best = image;
    // For a 4000 by 3000 picture and a target of 900 by 600, this passes 2000 by 1500 and stops at
    // 1000 by 750, because 500 by 375 would be too small. A target larger than the picture breaks
    // at once and scales the original up.
    for (int level = 0;; ++level) {
        const QSize half(best->width() / 2, best->height() / 2);
        if (half.width() < target.width() || half.height() < target.height() || half.isEmpty())
            break;
        // Levels made for an earlier size are reused. The append may move the list's images, so
        // best is pointed at its new place right after.
        if (level == entry.halvings.size())
            entry.halvings.append(best->scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        best = &entry.halvings[level];
    }
    entry.fitted = best->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    entry.fittedRound = round;
    // The conversion gives pictures without an alpha channel one, which the cut needs.
    // DestinationIn then multiplies each pixel by the mask's alpha: the inside stays, the outside
    // vanishes and the edge is smooth.
    if (round) {
        // Cut once here, so that no paint clips it again.
        entry.fitted = entry.fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage mask(target, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so the mask has to be cleared before the ellipse is
        // drawn.
        mask.fill(Qt::transparent);
        QPainter cut(&mask);
        cut.setRenderHint(QPainter::Antialiasing);
        cut.setPen(Qt::NoPen);
        cut.setBrush(Qt::black);
        cut.drawEllipse(QRectF(QPointF(0, 0), QSizeF(target)));
        cut.end();
        QPainter apply(&entry.fitted);
        apply.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        apply.drawImage(0, 0, mask);
    }
    // Set last, so that the scaling and the mask above work in plain pixels. At a ratio of 2, 600
    // by 400 pixels then cover 300 by 200 units.
    entry.fitted.setDevicePixelRatio(pixelRatio);
    return &entry.fitted;
}

const QImage* MediaPictureCache::turned(const QString& path, const QImage& fitted, const QRectF& rect,
                                        const QPainter& painter, double opacity, QPoint* at)
{
    const QPaintDevice* device = painter.device();
    if (!device || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    // Only where the raster engine blends as it does into the picture's own image.
    if (device->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<const QImage*>(device)->format();
        if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)
            return nullptr;
    } else if (device->devType() != QInternal::Widget && device->devType() != QInternal::Pixmap) {
        return nullptr;
    }
    // Relies on the fitted picture having been asked for first, as that call creates the entry.
    const auto it = m_entries.find(path);
    if (it == m_entries.end())
        return nullptr;
    Entry& entry = *it;
    const QTransform full = painter.deviceTransform();
    const QRectF bounds = full.mapRect(rect);
    // Written as a negated comparison so that NaN is refused too. The upper limit keeps the casts
    // to int in range and the image from growing without bound.
    if (!(bounds.width() > 0) || !(bounds.height() > 0) || bounds.width() > 1e5 || bounds.height() > 1e5)
        return nullptr;
    // Whole device pixels move the picture without changing a pixel of it; the rest of the
    // transform is what it is rendered with.
    const QPoint origin(int(std::floor(bounds.left())) - 1, int(std::floor(bounds.top())) - 1);
    // Only the fraction of a pixel stays in the transform: a left edge at 10.4 or at 13.4 becomes
    // 1.4 in both cases, so scrolling by whole pixels can reuse the rendering.
    const QTransform rest = full * QTransform::fromTranslate(-origin.x(), -origin.y());
    const QPainter::RenderHints hints = painter.renderHints() | QPainter::SmoothPixmapTransform;
    *at = origin;
    // The position is handed out before this test, because a reused rendering may have moved. The
    // cache key changes whenever the fitted picture is remade, which covers a new size, a new file
    // and the round cut.
    if (!entry.turned.isNull() && entry.turnedFrom == fitted.cacheKey() && sameRect(entry.turnedRect, rect) &&
        entry.turnedTransform == rest && entry.turnedOpacity == opacity && entry.turnedHints == hints)
        return &entry.turned;
    // One spare pixel on each side takes the smoothed edges: bounds from 10.4 to 50.2 start at 9
    // and need a width of 43.
    const QSize size(int(std::ceil(bounds.right())) + 1 - origin.x(), int(std::ceil(bounds.bottom())) + 1 - origin.y());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends this painter before the image is moved into the entry.
        QPainter p(&image);
        p.setRenderHints(hints);
        p.setTransform(rest);
        p.setOpacity(opacity);
        p.drawImage(rect, fitted);
    }
    ++m_turns;
    entry.turned = std::move(image);
    entry.turnedFrom = fitted.cacheKey();
    entry.turnedRect = rect;
    entry.turnedTransform = rest;
    entry.turnedOpacity = opacity;
    entry.turnedHints = hints;
    return &entry.turned;
}

// ---- Geometry ----

MediaOverlayPainter::MediaOverlayPainter(Inputs inputs, const QTransform& toView, MediaPictureCache& pictures)
    : m_inputs(std::move(inputs)), m_toView(toView), m_pictures(pictures)
{
}

bool MediaOverlayPainter::isPictureKind(PlanMarkupKind kind)
{
    return kind == PlanMarkupKind::image || kind == PlanMarkupKind::screenshotRect ||
           kind == PlanMarkupKind::screenshotEllipse;
}

bool MediaOverlayPainter::isMediaKind(PlanMarkupKind kind)
{
    return isPictureKind(kind) || kind == PlanMarkupKind::stamp;
}

bool MediaOverlayPainter::showsPicture(const PlanMarkup& markup)
{
    return isPictureKind(markup.kind) && markup.end && !markup.text.isEmpty();
}

QRectF MediaOverlayPainter::pictureRect(const PlanMarkup& markup, const QTransform& toView)
{
    // Only the two corners are mapped and then put in order, so it does not matter in which
    // direction the picture was drawn. Without an end the rectangle is empty at the start point.
    return QRectF(toView.map(markup.start), toView.map(markup.end.value_or(markup.start))).normalized();
}

QTransform MediaOverlayPainter::pictureTurn(const PlanMarkup& markup, const QRectF& rect)
{
    if (markup.rotation == 0)
        return QTransform();
    const QPointF c = rect.center();
    QTransform turn;
    // Qt applies the last call first: the centre moves to the origin, the turn happens there, and
    // the centre moves back.
    turn.translate(c.x(), c.y());
    turn.rotateRadians(markup.rotation);
    turn.translate(-c.x(), -c.y());
    return turn;
}

QPolygonF MediaOverlayPainter::pictureOutline(const PlanMarkup& markup, const QTransform& toView)
{
    const QRectF rect = pictureRect(markup, toView);
    return pictureTurn(markup, rect).map(QPolygonF(rect));
}

QPointF MediaOverlayPainter::resizeHandleCenter(const PlanMarkup& markup, const QTransform& toView)
{
    const QRectF rect = pictureRect(markup, toView);
    // The corner is taken after normalising, so the handle sits at the bottom right of the
    // unturned picture whichever corner was set last.
    return pictureTurn(markup, rect).map(rect.bottomRight());
}

std::optional<size_t> MediaOverlayPainter::pictureAt(const std::vector<PlanMarkup>& markups, const QTransform& toView,
                                                     const QPointF& viewPoint)
{
    // Runs from the last markup down, as later ones are drawn on top; testing before the decrement
    // also copes with an empty list. An ellipse screenshot is hit anywhere in its turned
    // rectangle, not only inside the ellipse.
    for (size_t i = markups.size(); i-- > 0;) {
        const PlanMarkup& markup = markups[i];
        if (showsPicture(markup) && pictureOutline(markup, toView).containsPoint(viewPoint, Qt::OddEvenFill))
            return i;
    }
    return std::nullopt;
}

QRectF MediaOverlayPainter::stampBox(const PlanMarkup& stamp, const QTransform& toView)
{
    const QFontMetricsF metrics(stampFont());
    const QSizeF text(metrics.horizontalAdvance(stamp.text), metrics.height());
    // The start is the top-left corner, and only that point goes through toView, so zooming moves
    // a stamp without resizing it. The box is the one before the turn.
    return QRectF(toView.map(stamp.start), text + QSizeF(2 * stampPadX, 2 * stampPadY));
}

// ---- Painting ----

void MediaOverlayPainter::paint(QPainter& painter, const QRectF& exposed) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PlanMarkup& markup : m_inputs.markups) {
        if (markup.kind == PlanMarkupKind::stamp) {
            // Turned by a small angle: its box grown by a few pixels covers it.
            if (exposed.isEmpty() || stampBox(markup, m_toView).adjusted(-4, -4, 4, 4).intersects(exposed))
                drawStamp(painter, markup);
        } else if (showsPicture(markup)) {
            // The margin leaves room for the selection marks: the resize handle reaches 10 beyond
            // its corner, 9 of radius and 1 of pen.
            const QRectF reach = pictureOutline(markup, m_toView).boundingRect().adjusted(-12, -12, 12, 12);
            if (exposed.isEmpty() || reach.intersects(exposed))
                drawPicture(painter, markup);
        }
    }
    painter.restore();
}

void MediaOverlayPainter::drawStamp(QPainter& painter, const PlanMarkup& stamp) const
{
    const QRectF box = stampBox(stamp, m_toView);
    const QColor color = QColor::fromRgba(QRgb(stamp.colorValue));
    painter.save();
    // A stamp's transparency comes only from the alpha in its colour.
    painter.setOpacity(1);
    const QPointF c = box.center();
    painter.translate(c);
    // QPainter::rotate takes degrees: -0.08 radians is about -4.6, a slight counter-clockwise
    // tilt.
    painter.rotate(stampTurn * 180 / M_PI);
    painter.translate(-c);
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, stampRadius, stampRadius);
    painter.setFont(stampFont());
    painter.drawText(box, Qt::AlignCenter, stamp.text);
    painter.restore();
}

void MediaOverlayPainter::drawPicture(QPainter& painter, const PlanMarkup& markup) const
{
    const QRectF rect = pictureRect(markup, m_toView);
    painter.save();
    // Combined with the painter's transform rather than replacing it, and still in force for the
    // selection frame below.
    painter.setTransform(pictureTurn(markup, rect), true);
    // The device pixels the picture covers, whatever the painter's own transform.
    const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    const bool round = markup.kind == PlanMarkupKind::screenshotEllipse;
    // The root of the determinant ignores rotation, so at a scale of 2 a 300 by 200 rectangle asks
    // for 600 by 400 pixels at any angle. A picture that cannot be read draws nothing here, but
    // its selection frame still appears.
    if (const QImage* image = m_pictures.picture(markup.text, rect.size() * scale, scale, round)) {
        painter.save();
        const double opacity = std::clamp(markup.opacity, 0.0, 1.0);
        painter.setOpacity(opacity);
        // Types up to TxScale only move and scale, so the fitted pixels can be placed as they are.
        const bool plain = markup.rotation == 0 && painter.deviceTransform().type() <= QTransform::TxScale;
        QPoint at;
        const QImage* turned = plain ? nullptr : m_pictures.turned(markup.text, *image, rect, painter, opacity, &at);
        if (plain) {
            // Made at the size it covers: placed without scaling again.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(rect.topLeft(), *image);
        } else if (turned && placeInDevicePixels(painter)) {
            // Turning and blending a picture costs many times copying it: done once per look.
            // The copy lands on whole device pixels with the blend already in it.
            painter.setOpacity(1);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QPoint(at), *turned);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(rect, *image);
        }
        // Brings back the turned transform, which placeInDevicePixels may have replaced, and the
        // opacity from before the picture.
        painter.restore();
    }
    if (m_inputs.selectedMarkupId && markup.id == *m_inputs.selectedMarkupId) {
        const QColor blue = QColor::fromRgba(QRgb(selectionColor));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(blue, 2));
        painter.drawRect(rect);
        // The move mark: a badge with a four-way cross over the top-left corner.
        const QRectF mark(rect.topLeft() - QPointF(moveMarkSize / 2, moveMarkSize / 2),
                          QSizeF(moveMarkSize, moveMarkSize));
        painter.setBrush(blue);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(mark, 4, 4);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF m = mark.center();
        painter.drawLine(m - QPointF(5, 0), m + QPointF(5, 0));
        painter.drawLine(m - QPointF(0, 5), m + QPointF(0, 5));
        // The resize handle.
        painter.setBrush(Qt::white);
        painter.setPen(QPen(blue, 2));
        // The same corner that resizeHandleCenter gives, here turned by the painter's transform.
        painter.drawEllipse(rect.bottomRight(), resizeHandleDiameter / 2, resizeHandleDiameter / 2);
    }
    painter.restore();
}
