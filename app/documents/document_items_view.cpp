/*
 * Shows documents and plans as rows, a table or picture cards, drawn by a delegate instead of
 * child widgets. The view names each clickable area with a key made of record kind, part and id;
 * mouse, hover, tooltip and programmatic presses all use these keys. partRect is the shared
 * geometry that turns a part into a rectangle, so painting and hit testing agree. Pictures come
 * from DocumentThumbnails, which answers at once from its cache or starts a load and signals when
 * a repaint is worthwhile. Clicks leave the view as signals carrying the record id.
 */
#include "documents/document_items_view.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <cmath>

namespace {

// Keys have the form kind, part, id, as in "document.select.42". keyAt and the delegate's hovered
// build them and parse takes them apart, so a change of form must be made in all three.
const QString documentPrefix = QStringLiteral("document.");
const QString planPrefix = QStringLiteral("plan.");
const QString cardPart = QStringLiteral("card");
const QString selectPart = QStringLiteral("select");
const QString favoritePart = QStringLiteral("favorite");
const QString menuPart = QStringLiteral("menu");
constexpr QRgb amber = 0xFFE5A323;
constexpr QRgb planRed = 0xFFD94A4A;

// A five-pointed star, filled or outlined.
void paintStar(QPainter* p, const QRectF& box, bool filled, const QColor& ink)
{
    QPolygonF star;
    const QPointF centre = box.center();
    const double outer = std::min(box.width(), box.height()) / 2.0;
    // Ten corners alternate between the outer and the inner radius, 36 degrees apart, starting at
    // the top. An 18 by 18 box gives radii of 9 and 4.05.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : outer * 0.45;
        const double angle = -M_PI / 2.0 + i * M_PI / 5.0;
        star << centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (filled) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor::fromRgba(amber));
    } else {
        p->setPen(QPen(ink, 1.5));
        p->setBrush(Qt::NoBrush);
    }
    p->drawPolygon(star);
    p->restore();
}

void paintBox(QPainter* p, const QRectF& box, bool ticked, const ZarnThemeTokens& t)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset puts the outline on pixel centres and keeps it within the box.
    frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (ticked) {
        p->fillPath(frame, t.accent.toQColor());
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        p->setPen(pen);
        // The tick's corners are fractions of the box, so it fits both the 18 pixel box of a row
        // and the 22 pixel box of a card. At 18 pixels they are (4.32, 9.36), (7.74, 12.6) and
        // (13.86, 5.76).
        const QPointF a = box.topLeft() + QPointF(box.width() * 0.24, box.height() * 0.52);
        const QPointF b = box.topLeft() + QPointF(box.width() * 0.43, box.height() * 0.70);
        const QPointF c = box.topLeft() + QPointF(box.width() * 0.77, box.height() * 0.32);
        p->drawPolyline(QPolygonF{a, b, c});
    } else {
        p->fillPath(frame, t.surface.toQColor());
        p->setPen(QPen(t.borderStrong.toQColor(), 1.5));
        p->drawPath(frame);
    }
    p->restore();
}

void paintFrame(QPainter* p, const QRect& card, bool hovered, const ZarnThemeTokens& t)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p->fillPath(frame, (hovered ? t.surfaceAlt : t.surface).toQColor());
    p->setPen(QPen((hovered ? t.borderStrong : t.border).toQColor(), 1));
    p->drawPath(frame);
    p->restore();
}

QColor tint(const QColor& color, double alpha)
{
    // Works on a copy: the alpha replaces the colour's own one and the caller's colour stays as it
    // was.
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}

// Draws straight from the model's row and takes the positions of checkbox, star and menu button
// from the view's partRect. Moving a part there moves both its drawing and its click area.
class DocumentItemDelegate : public QStyledItemDelegate {
public:
    explicit DocumentItemDelegate(DocumentItemsView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Cards share one size whatever the row holds, which the view's uniform item sizes rely on
        // in that look.
        if (m_view->look() == DocumentItemsView::Look::cards)
            return {DocumentItemsView::cardWidth, DocumentItemsView::cardHeight};
        const DocumentItemRow& row = m_view->items()->at(index.row());
        // The lower bound keeps a usable width while the viewport is still very narrow, for
        // instance before its first layout.
        const int width = std::max(200, m_view->viewport()->width());
        if (row.kind == DocumentItemKind::label)
            return {width, DocumentItemsView::labelHeight};
        return {width, m_view->look() == DocumentItemsView::Look::table ? DocumentItemsView::tableRowHeight
                                                                        : DocumentItemsView::rowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const DocumentItemRow& row = m_view->items()->at(index.row());
        p->save();
        if (m_view->look() == DocumentItemsView::Look::cards)
            paintCard(p, row, option.rect);
        else
            paintRow(p, row, option.rect);
        p->restore();
    }

private:
    bool hovered(const DocumentItemRow& row, const QString& part) const
    {
        // Rebuilds the key that keyAt would return for this part and compares it with the view's
        // hover key, so no hover state is kept per row.
        const QString prefix = row.kind == DocumentItemKind::plan ? planPrefix : documentPrefix;
        return m_view->hovered() == prefix + part + QLatin1Char('.') + row.recordId();
    }

    const QPixmap& icon(const QString& name, int px, const QColor& color) const
    {
        return ZarnIcons::cached(name, px, color, m_view->devicePixelRatioF());
    }

    void paintText(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& ink,
                   int lines = 1) const
    {
        p->setFont(font);
        p->setPen(ink);
        const QFontMetrics metrics(font);
        // One line is centred vertically in the box and cut with an ellipsis. More than one always
        // means two here, whatever number is passed.
        if (lines <= 1) {
            p->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, box.width()));
            return;
        }
        // Two lines: the words that fit on the first, the rest cut on the second.
        QString first;
        const QStringList words = text.split(QLatin1Char(' '));
        qsizetype used = 0;
        // Fills the first line word by word. A first word that is too wide is still taken and gets
        // cut when drawn; otherwise the line would stay empty. If two of three words fit, the loop
        // stops with used at 2 and the third word goes to the second line.
        for (; used < words.size(); ++used) {
            const QString next = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
            if (metrics.horizontalAdvance(next) > box.width() && !first.isEmpty())
                break;
            first = next;
        }
        // When all words fit, used equals the word count, the remainder is empty and no second
        // line is drawn.
        const QString rest = words.mid(used).join(QLatin1Char(' '));
        const int line = metrics.height();
        p->drawText(QRect(box.left(), box.top(), box.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(first, Qt::ElideRight, box.width()));
        if (!rest.isEmpty())
            p->drawText(QRect(box.left(), box.top() + line, box.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                        metrics.elidedText(rest, Qt::ElideRight, box.width()));
    }

    void paintMenuButton(QPainter* p, const QRect& button, bool hover, const ZarnThemeTokens& t) const
    {
        if (hover) {
            QPainterPath back;
            back.addRoundedRect(QRectF(button), 6, 6);
            p->fillPath(back, t.accentSoft.toQColor());
        }
        p->drawPixmap(button.adjusted(6, 6, -6, -6), icon(QStringLiteral("more_vert"), 20, t.textMuted.toQColor()));
    }

    void paintRow(QPainter* p, const DocumentItemRow& row, const QRect& rect) const
    {
        const ZarnThemeTokens& t = zarn();
        if (row.kind == DocumentItemKind::label) {
            QFont font = zarnFont(11.5, 700);
            paintText(p, rect.adjusted(4, 8, -4, 0), row.name, font, t.textMuted.toQColor());
            return;
        }
        // The same 3 pixel inset as in partRect. It leaves 6 pixels between neighbouring rows,
        // since the view's own spacing is 0.
        const QRect card = rect.adjusted(0, 3, 0, -3);
        const QString tapPart = cardPart;
        paintFrame(p, card, hovered(row, tapPart), t);
        const bool plan = row.kind == DocumentItemKind::plan;
        const QRect lead(card.left(), card.top(), DocumentItemsView::leadWidth, card.height());
        if (plan) {
            p->drawPixmap(QRect(lead.center().x() - 12, lead.center().y() - 12, 24, 24),
                          icon(QStringLiteral("picture_as_pdf"), 24, QColor::fromRgba(planRed)));
        } else {
            // partRect gets the whole item rectangle, not the inset card, because it applies the
            // inset itself.
            paintBox(p, m_view->partRect(row, selectPart, rect), row.ticked, t);
            p->drawPixmap(QRect(card.left() + 40, lead.center().y() - 12, 24, 24),
                          icon(DocumentCards::iconGlyph(row.icon), 24, t.accent.toQColor()));
        }
        const QRect menu = m_view->partRect(row, menuPart, rect);
        // The right limit of the texts: 6 pixels before the menu button, or before the star when
        // the row is a document, as plans have no star.
        int trailing = menu.left() - 6;
        if (!plan) {
            const QRect star = m_view->partRect(row, favoritePart, rect);
            paintStar(p, QRectF(star).adjusted(7, 7, -7, -7), row.favorite, t.textMuted.toQColor());
            trailing = star.left() - 6;
        }
        paintMenuButton(p, menu, hovered(row, menuPart), t);
        const int left = lead.right() + 6;
        // Never below 20 pixels, so a very narrow row still passes a positive width to the text
        // cutting.
        const int width = std::max(20, trailing - left);
        // The two lines meet at the centre: the name fills the 20 pixels ending at it, the detail
        // starts one pixel below.
        const int middle = card.center().y();
        paintText(p, QRect(left, middle - 19, width, 20), row.name, zarnFont(13, 700), t.text.toQColor());
        paintText(p, QRect(left, middle + 1, width, 18), row.detail, zarnFont(11.5, 400), t.textMuted.toQColor());
    }

    void paintPlaceholder(QPainter* p, const QRect& area, DocumentFileIcon kind, const ZarnThemeTokens& t) const
    {
        p->fillRect(area, t.accentSoft.toQColor());
        const int px = 48;
        p->drawPixmap(QRect(area.center().x() - px / 2, area.center().y() - px / 2, px, px),
                      icon(DocumentCards::iconGlyph(kind), px, tint(t.accent.toQColor(), 0.85)));
    }

    void paintCard(QPainter* p, const DocumentItemRow& row, const QRect& rect) const
    {
        const ZarnThemeTokens& t = zarn();
        const QRect card = rect;
        paintFrame(p, card, hovered(row, cardPart), t);
        // One pixel inside the card, so the picture does not cover the frame drawn before it.
        const QRect picture(card.left() + 1, card.top() + 1, card.width() - 2, DocumentItemsView::cardPictureHeight);
        p->save();
        // Rounds just the top corners of the picture. Joining the rounded shape with a plain
        // rectangle over its lower half makes the bottom corners square again, where the text area
        // follows.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(picture), 9, 9);
        QPainterPath square;
        square.addRect(QRectF(picture.left(), picture.center().y(), picture.width(), picture.height() / 2.0));
        p->setClipPath(clip.united(square));
        if (row.kind == DocumentItemKind::plan) {
            p->fillRect(picture, tint(QColor::fromRgba(planRed), 0.10));
            p->drawPixmap(QRect(picture.center().x() - 28, picture.top() + 24, 56, 56),
                          icon(QStringLiteral("picture_as_pdf"), 56, QColor::fromRgba(planRed)));
        } else {
            bool failed = false;
            const qreal ratio = m_view->devicePixelRatioF();
            // The size is asked for in device pixels, so at a ratio of 2 the thumbnail has twice
            // the width and height of the area. An empty path never reaches the loader.
            const QImage image = row.picturePath.isEmpty()
                                     ? QImage()
                                     : m_view->thumbnails()->find(row.picturePath, picture.size() * ratio, &failed);
            if (!image.isNull()) {
                // Scaled to cover: the middle of the picture fills the area.
                const QSizeF target = QSizeF(picture.size()) * ratio;
                // Takes a centred cut of the target's size from the covering image. With a target
                // of 400 by 200 and an image of 400 by 300, the cut starts at (0, 50), dropping 50
                // pixels at the top and at the bottom.
                const QRectF source((image.width() - target.width()) / 2.0, (image.height() - target.height()) / 2.0,
                                    target.width(), target.height());
                p->drawImage(QRectF(picture), image, source);
            } else {
                // Stands in while the picture is loading, when it could not be read and when the
                // record has none.
                paintPlaceholder(p, picture, row.icon, t);
            }
        }
        // Ends the clipping to the picture; without it the texts below would be cut away.
        p->restore();
        if (row.kind == DocumentItemKind::plan) {
            // A plan's name may take two lines. The branch returns before the checkbox and the
            // star, for which partRect gives plans no area.
            paintText(p, QRect(card.left() + 12, picture.bottom() + 8, card.width() - 24, 36), row.name,
                      zarnFont(12.5, 700), t.text.toQColor(), 2);
            paintText(p, QRect(card.left() + 12, card.bottom() - 24, card.width() - 24, 18), row.cardLine,
                      zarnFont(11.5, 400), t.textMuted.toQColor());
            return;
        }
        paintBox(p, m_view->partRect(row, selectPart, rect), row.ticked, t);
        const QRect star = m_view->partRect(row, favoritePart, rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        // A nearly opaque disc behind the star keeps it readable on top of a picture of any
        // colour.
        p->setBrush(tint(t.surface.toQColor(), 0.9));
        p->drawEllipse(star);
        p->restore();
        paintStar(p, QRectF(star).adjusted(6, 6, -6, -6), row.favorite, t.textMuted.toQColor());
        paintText(p, QRect(card.left() + 12, picture.bottom() + 10, card.width() - 24, 22), row.name, zarnFont(13, 700),
                  t.text.toQColor());
        paintText(p, QRect(card.left() + 12, picture.bottom() + 34, card.width() - 24, 18), row.cardLine,
                  zarnFont(11.5, 400), t.textMuted.toQColor());
    }

    DocumentItemsView* m_view;
};

} // namespace

// The two columns give name and detail as text. The delegate does not go through them but reads
// the whole row.
DocumentItemModel::DocumentItemModel(QObject* parent)
    : ZarnListModel<DocumentItemRow>({Column::ofStrong(QStringLiteral("Name"), {2, false, std::nullopt},
                                                       [](const DocumentItemRow& row) { return row.name; }),
                                      Column::ofText(QStringLiteral("Angaben"), {3, false, std::nullopt},
                                                     [](const DocumentItemRow& row) { return row.detail; })},
                                     parent)
{
}

QString DocumentThumbnails::keyOf(const QString& path, QSize size)
{
    // Size and path together, for example "400x300|/a/plan.png", so one file can be held in
    // several sizes. The size matters because looks, screens and their pixel ratios may ask for
    // different ones.
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) + QLatin1Char('|') + path;
}

// Called while painting, so it does not wait: it returns the cached image or a null one, and a
// missing image is requested on the way. The ready signal then leads to a repaint, which asks
// again and finds it.
QImage DocumentThumbnails::find(const QString& path, QSize size, bool* failed)
{
    const QString key = keyOf(path, size);
    if (failed)
        *failed = m_failed.contains(key);
    if (const auto found = m_images.constFind(key); found != m_images.constEnd())
        return *found;
    // Repaints ask for the same picture again and again. A pending key keeps them from starting a
    // second load, a failed key from retrying until refresh or clear.
    if (m_failed.contains(key) || m_pending.contains(key))
        return {};
    m_pending.insert(key);
    // Remembers which state of the cache this load belongs to; clear raises the number, which
    // marks the load as outdated.
    const quint64 generation = m_generation;
    ZarnTask::run(
        this,
        [path, size] {
            // The task captures just path and size by value and touches no member of the cache.
            // The members are changed in the two callbacks below.
            QImageReader reader(path);
            reader.setAutoTransform(true);
            QSize full = reader.size();
            // Some formats do not tell their size before decoding. Those skip the scaling and are
            // read whole.
            if (full.isValid() && !full.isEmpty()) {
                // Read straight at the size that covers the card, never the whole picture.
                const double factor =
                    std::max(double(size.width()) / full.width(), double(size.height()) / full.height());
                // The larger ratio is used so that both sides cover the area: 4000 by 3000 pixels
                // for 400 by 200 gives max(0.1, 0.067) = 0.1 and a read at 400 by 300. Rounding up
                // avoids falling a pixel short, and smaller pictures are not enlarged here.
                if (factor < 1.0)
                    reader.setScaledSize(QSize(std::max(1, int(std::ceil(full.width() * factor))),
                                               std::max(1, int(std::ceil(full.height() * factor)))));
            }
            QImage image = reader.read();
            // The exception ends the task and leads to the failure callback, so a null image is
            // never put into the cache.
            if (image.isNull())
                throw ZarnError(reader.errorString());
            // Enlarges what does not cover the area yet: small originals, and pictures whose
            // stored orientation swapped width and height after the scaled read. The proportions
            // are kept, so one side may exceed the request; painting crops it.
            if (image.width() < size.width() || image.height() < size.height())
                image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            return image;
        },
        [this, key, path, generation](const QImage& image) {
            // A result from before clear is dropped without touching the pending set, where the
            // same key may already stand for a newer load.
            if (generation != m_generation)
                return;
            m_pending.remove(key);
            m_images.insert(key, image);
            m_paths.insert(key, path);
            m_order.append(key);
            // Drops the oldest entries by time of loading; being shown again does not renew an
            // entry. A key is loaded only when it is neither cached nor pending, so it stands in
            // the order list once.
            while (m_order.size() > kept) {
                const QString oldest = m_order.takeFirst();
                m_images.remove(oldest);
                m_paths.remove(oldest);
            }
            emit ready();
        },
        [this, key, generation](std::exception_ptr) {
            // An unreadable picture keeps its placeholder; nothing is said.
            if (generation != m_generation)
                return;
            // The key moves from pending to failed, and ready is emitted here too, so listeners
            // hear of both outcomes.
            m_pending.remove(key);
            m_failed.insert(key);
            emit ready();
        });
    return {};
}

void DocumentThumbnails::refresh()
{
    // Forgetting the failures gives those pictures another attempt at the next paint. Cached
    // images stay as long as their file exists.
    m_failed.clear();
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (QFileInfo::exists(m_paths.value(it.key()))) {
            ++it;
            continue;
        }
        // The path and the order entry go before the image, because both are looked up by the
        // iterator's key. Erasing returns the next position, so the loop must not advance by
        // itself in this case.
        m_paths.remove(it.key());
        m_order.removeOne(it.key());
        it = m_images.erase(it);
    }
}

void DocumentThumbnails::clear()
{
    // Running loads are not stopped; the raised number makes their callbacks return without
    // effect. Emptying the pending set lets the same pictures be requested again at once.
    ++m_generation;
    m_images.clear();
    m_paths.clear();
    m_order.clear();
    m_failed.clear();
    m_pending.clear();
}

DocumentItemsView::DocumentItemsView(DocumentItemModel* model, QWidget* parent)
    : QListView(parent), m_model(model), m_thumbnails(new DocumentThumbnails(this))
{
    ZarnPaintedList::setUp(this);
    setModel(model);
    setItemDelegate(new DocumentItemDelegate(this));
    // A finished picture or a changed theme repaints the viewport, where the items are drawn,
    // without a new layout: item sizes depend on neither.
    connect(m_thumbnails, &DocumentThumbnails::ready, viewport(), qOverload<>(&QWidget::update));
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), qOverload<>(&QWidget::update));
    setLook(Look::rows);
}

// Rows and table share the list settings and differ in the heights from sizeHint. Flow, wrapping,
// spacing and uniform sizes are set in both branches, so no value of the previous look remains.
void DocumentItemsView::setLook(Look look)
{
    const bool changed = look != m_look;
    m_look = look;
    if (look == Look::cards) {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        // Icon mode would otherwise let the user drag cards about.
        setMovement(QListView::Static);
        // Qt pads the spacing around an item, so two neighbours contribute half the gap each.
        setSpacing(cardGap / 2);
        setUniformItemSizes(true);
    } else {
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setResizeMode(QListView::Adjust);
        setSpacing(0);
        // Label rows have another height than record rows, so the view has to ask for each size.
        setUniformItemSizes(false);
    }
    // Sizes laid out for the previous look are no longer valid. Setting the same look again skips
    // this work.
    if (changed)
        doItemsLayout();
}

// Gives the area of one part within an item's rectangle, in the same coordinates. An empty result
// means that the part does not exist for this row in this look; parse and keyAt rely on that to
// refuse it.
QRect DocumentItemsView::partRect(const DocumentItemRow& row, const QString& part, const QRect& itemRect) const
{
    if (row.kind == DocumentItemKind::label)
        return {};
    const bool plan = row.kind == DocumentItemKind::plan;
    if (m_look == Look::cards) {
        if (part == cardPart)
            return itemRect;
        if (plan)
            return {};
        if (part == selectPart)
            return {itemRect.left() + 10, itemRect.top() + 10, 22, 22};
        // Measured from the right edge: an 8 pixel margin and then the 30 pixel disc.
        if (part == favoritePart)
            return {itemRect.right() - 8 - 30, itemRect.top() + 6, 30, 30};
        return {};
    }
    const QRect card = itemRect.adjusted(0, 3, 0, -3);
    const int middle = card.center().y();
    // Laid out from the right. For an item 600 wide starting at 0, card.right() is 599, the menu
    // button starts at 559 and the star at 559 - 4 - 32 = 523.
    const QRect menu(card.right() - 8 - 32, middle - 16, 32, 32);
    if (part == cardPart)
        return card;
    if (part == menuPart)
        return menu;
    if (plan)
        return {};
    if (part == selectPart)
        return {card.left() + 12, middle - 9, 18, 18};
    if (part == favoritePart)
        return {menu.left() - 4 - 32, middle - 16, 32, 32};
    return {};
}

// Turns a key back into a row and a part, or nothing if the record is gone or the part is not
// offered in the current look. The key's "document." becomes the "doc:" that the model's ids start
// with, while plans use "plan:".
std::optional<DocumentItemsView::Hit> DocumentItemsView::parse(const QString& key) const
{
    QString rest;
    QString prefix;
    if (key.startsWith(documentPrefix)) {
        prefix = QStringLiteral("doc:");
        rest = key.mid(documentPrefix.size());
    } else if (key.startsWith(planPrefix)) {
        prefix = QStringLiteral("plan:");
        rest = key.mid(planPrefix.size());
    } else {
        return std::nullopt;
    }
    // The first dot ends the part, so ids may contain dots: "select.a.b" gives the part "select"
    // and the id "a.b". A missing dot or an empty part is refused.
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    const QString part = rest.left(dot);
    const int row = m_model->indexOf(prefix + rest.mid(dot + 1));
    if (row < 0)
        return std::nullopt;
    // Also refuses unknown part names, since partRect answers them with an empty rectangle.
    if (partRect(m_model->at(row), part, visualRect(m_model->index(row, 0))).isEmpty())
        return std::nullopt;
    return Hit{row, part};
}

std::optional<QRect> DocumentItemsView::hitRect(const QString& key) const
{
    const std::optional<Hit> hit = parse(key);
    if (!hit)
        return std::nullopt;
    // In viewport coordinates, so the rectangle of a row scrolled out of sight lies outside the
    // visible area.
    return partRect(m_model->at(hit->row), hit->part, visualRect(m_model->index(hit->row, 0)));
}

bool DocumentItemsView::press(const QString& key)
{
    const std::optional<Hit> hit = parse(key);
    if (!hit)
        return false;
    // Scrolling comes first because activate derives the menu's screen position from where the row
    // is then. From there on a press takes the same path as a mouse click.
    scrollTo(m_model->index(hit->row, 0), QAbstractItemView::EnsureVisible);
    activate(key);
    return true;
}

QString DocumentItemsView::keyAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const DocumentItemRow& row = m_model->at(index.row());
    if (row.kind == DocumentItemKind::label)
        return {};
    const QRect rect = visualRect(index);
    const QString prefix = row.kind == DocumentItemKind::plan ? planPrefix : documentPrefix;
    // The order matters: the card contains the smaller parts, so it is tried last. In the list
    // looks a point in the gap between two cards hits nothing.
    for (const QString& part : {selectPart, favoritePart, menuPart, cardPart}) {
        const QRect area = partRect(row, part, rect);
        if (!area.isEmpty() && area.contains(point))
            return prefix + part + QLatin1Char('.') + row.recordId();
    }
    return {};
}

void DocumentItemsView::activate(const QString& key)
{
    const std::optional<Hit> hit = parse(key);
    if (!hit)
        return;
    const DocumentItemRow& row = m_model->at(hit->row);
    // The id is copied and the menu point computed before a signal goes out. A connected slot may
    // change the model, after which the row reference must not be used.
    const QString id = row.recordId();
    const QPoint below =
        viewport()->mapToGlobal(partRect(row, hit->part, visualRect(m_model->index(hit->row, 0))).bottomLeft());
    if (row.kind == DocumentItemKind::plan) {
        if (hit->part == menuPart)
            emit planMenuRequested(id, below);
        else
            emit planTapped(id);
        return;
    }
    // What is neither checkbox, star nor menu can only be the card itself, since parse has already
    // refused other parts.
    if (hit->part == selectPart)
        emit selectToggled(id);
    else if (hit->part == favoritePart)
        emit favoriteToggled(id);
    else if (hit->part == menuPart)
        emit documentMenuRequested(id, below);
    else
        emit documentTapped(id);
}

void DocumentItemsView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release point decides what is activated. A left click on a part ends here; other buttons
    // and misses go on to the list's own handling.
    if (event->button() == Qt::LeftButton) {
        const QString key = keyAt(event->position().toPoint());
        if (!key.isEmpty()) {
            event->accept();
            activate(key);
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void DocumentItemsView::mouseMoveEvent(QMouseEvent* event)
{
    setHover(keyAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

bool DocumentItemsView::viewportEvent(QEvent* event)
{
    // No further move arrives once the pointer has left, so without this the last part would stay
    // highlighted.
    if (event->type() == QEvent::Leave)
        setHover({});
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString key = keyAt(help->pos());
        if (key.startsWith(planPrefix + menuPart + QLatin1Char('.')))
            QToolTip::showText(help->globalPos(), QStringLiteral("Planaktionen"), viewport());
        else if (key.startsWith(documentPrefix + favoritePart + QLatin1Char('.')))
            QToolTip::showText(help->globalPos(), QStringLiteral("Favorit"), viewport());
        else
            QToolTip::hideText();
        // The event counts as handled even without a text, which keeps the base view from showing
        // a tooltip of its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

void DocumentItemsView::setHover(const QString& key)
{
    // Moves within the same part end here, so the viewport is repainted only when the pointer
    // changes from one part to another.
    if (key == m_hover)
        return;
    // Stored before the repaint is requested, because the delegate compares its parts with this
    // key while painting.
    m_hover = key;
    viewport()->setCursor(key.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}
