/*
 * Draws and lays out the reusable parts of a page, from icon tiles and pills to page headers and
 * empty states. Items wrap through the static ZarnFlowLayout::place, which only measures when
 * given no rectangle list and also positions when given one. The layout and ZarnWrapRow both call
 * it, so the height they announce follows the same line breaks as the positions they set. The
 * header and the empty state build their labels in the constructor, keep pointers to them, then
 * run restyle once directly and again on each theme change.
 */
#include "core/ui/zarn_blocks.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void styleLabel(QLabel* label, double px, int weight, const ZarnColor& color)
{
    label->setFont(zarnFont(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(color)));
}

// The icon tinted in one colour.
QPixmap tinted(const QIcon& icon, int size, const QColor& color, qreal dpr)
{
    // Size is logical: 20 at a ratio of 2 asks for 40 by 40 pixels. An icon without an image gives
    // a null pixmap, which cannot be painted on.
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    // SourceIn keeps the icon's alpha and replaces its colours with the fill, so soft edges stay
    // soft.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
    return pm;
}

} // namespace

// ---- icon tile --------------------------------------------------------------------

ZarnIconTile::ZarnIconTile(const QIcon& icon, int tile, int iconSize, double radius, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_radius(radius)
{
    setFixedSize(tile, tile);
}

// Needs no widget, so other painting code can draw the same tile; save and restore hand the
// painter back with its state unchanged.
void ZarnIconTile::paint(QPainter& p, const QRectF& rect, const QIcon& icon, int iconSize, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(zarn().accentSoft.toQColor());
    p.drawRoundedRect(rect, radius, radius);
    const QPixmap pm =
        tinted(icon, iconSize, zarn().accent.toQColor(), p.device() ? p.device()->devicePixelRatioF() : 1);
    if (!pm.isNull()) {
        // The target is in logical units, the source rectangle in pixmap pixels. In a 38 tile a 20
        // icon has its centre at 19 and runs from 9 to 29.
        const QRectF target(rect.center().x() - iconSize / 2.0, rect.center().y() - iconSize / 2.0, iconSize, iconSize);
        p.drawPixmap(target, pm, QRectF(pm.rect()));
    }
    p.restore();
}

void ZarnIconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_icon, m_iconSize, m_radius);
}

// ---- wrapping row -------------------------------------------------------------------

ZarnWrapRow::ZarnWrapRow(const QList<QWidget*>& items, int spacing, bool centered, QWidget* parent)
    : QWidget(parent), m_items(items), m_spacing(spacing), m_centered(centered)
{
    // The row becomes the parent and deletes the controls with itself; m_items only points at
    // them.
    for (QWidget* w : items)
        w->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Without apply, rects stays empty and the loop below does nothing, so this only measures.
int ZarnWrapRow::place(int width, bool apply) const
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    for (const QWidget* item : m_items)
        sizes.append(item->sizeHint());
    QList<QRect> rects;
    const int height = ZarnFlowLayout::place(sizes, width, m_spacing, m_centered ? Qt::AlignHCenter : Qt::AlignLeft,
                                             apply ? &rects : nullptr);
    for (int i = 0; i < rects.size(); ++i)
        if (!rects.at(i).isNull())
            m_items.at(i)->setGeometry(rects.at(i));
    return height;
}

int ZarnWrapRow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize ZarnWrapRow::sizeHint() const
{
    int w = 0;
    int h = 0;
    for (QWidget* item : m_items) {
        w += item->sizeHint().width() + (w > 0 ? m_spacing : 0);
        h = qMax(h, item->sizeHint().height());
    }
    return {w, h};
}

// Controls 100, 80 and 60 wide with spacing 10 give a width of 100 and the height of three lines,
// since 80 + 10 + 60 no longer fits into one.
QSize ZarnWrapRow::minimumSizeHint() const
{
    int w = 0;
    for (QWidget* item : m_items)
        w = qMax(w, item->sizeHint().width());
    return {w, heightForWidth(w)};
}

void ZarnWrapRow::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

// ---- flow layout ---------------------------------------------------------------------

ZarnFlowLayout::ZarnFlowLayout(int spacing, Qt::Alignment lineAlignment, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_lineAlignment(lineAlignment)
{
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass. Deleting an item leaves the widget it wraps alive.
ZarnFlowLayout::~ZarnFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// Fills each line until the next item no longer fits. Widths 100, 80 and 60 in 200 with spacing
// 10: the first two take 190, the third would make 260 and starts line two. Centred, the lines
// begin at x 5 and 70. If the first item grows, it becomes 110 wide and line one ends at 200.
int ZarnFlowLayout::place(const QList<QSize>& sizes, int width, int spacing, Qt::Alignment lineAlignment,
                          QList<QRect>* rects, int growing)
{
    // An invalid size (a hidden item) takes no place and no spacing.
    if (rects)
        *rects = QList<QRect>(sizes.size());
    int y = 0;
    int i = 0;
    while (i < sizes.size()) {
        int rowWidth = 0;
        int rowHeight = 0;
        int inRow = 0;
        int j = i;
        for (; j < sizes.size(); ++j) {
            const QSize s = sizes.at(j);
            if (!s.isValid())
                continue;
            const int next = rowWidth + (inRow > 0 ? spacing : 0) + s.width();
            // The first item of a line is taken even when it is too wide; otherwise i would not
            // advance and the loop would never end.
            if (inRow > 0 && next > width)
                break;
            rowWidth = next;
            rowHeight = qMax(rowHeight, s.height());
            ++inRow;
        }
        if (rects) {
            // The growing item matters only in the line that holds it, and only while visible. It
            // uses up the free width, so that line starts at 0 whatever the alignment.
            const bool grows = growing >= i && growing < j && sizes.at(growing).isValid();
            // Held at 0 for an item wider than the line, so that x never turns negative.
            const int free = qMax(0, width - rowWidth);
            int x = 0;
            if (grows)
                x = 0;
            else if (lineAlignment & Qt::AlignHCenter)
                x = free / 2;
            else if (lineAlignment & Qt::AlignRight)
                x = free;
            for (int k = i; k < j; ++k) {
                const QSize s = sizes.at(k);
                if (!s.isValid())
                    continue;
                // Height is not stretched: an item 20 high in a line of 30 sits 5 below the line's
                // top.
                const int w = s.width() + (grows && k == growing ? free : 0);
                (*rects)[k] = QRect(x, y + (rowHeight - s.height()) / 2, w, s.height());
                x += w + spacing;
            }
        }
        // Hidden items are skipped before the width test, so a line breaks only at a visible one.
        // If j stops short of the end, another visible line follows; trailing hidden items add no
        // gap.
        if (inRow > 0)
            y += rowHeight + (j < sizes.size() ? spacing : 0);
        i = j;
    }
    return y;
}

void ZarnFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* ZarnFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Ownership passes to the caller. Null past the end is what stops the loop in the destructor.
QLayoutItem* ZarnFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// Keeps a slot for each item, hidden ones included, because setGeometry and m_growing address
// items by index.
QList<QSize> ZarnFlowLayout::sizes() const
{
    QList<QSize> sizes;
    for (const QLayoutItem* item : m_items)
        sizes.append(item->isEmpty() ? QSize() : item->sizeHint());
    return sizes;
}

// The growing item can be left out here: it only fills free space and changes neither line breaks
// nor height.
int ZarnFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return place(sizes(), width - m.left() - m.right(), m_spacing, m_lineAlignment, nullptr) + m.top() + m.bottom();
}

QSize ZarnFlowLayout::sizeHint() const
{
    int w = 0;
    int h = 0;
    for (const QSize s : sizes()) {
        if (!s.isValid())
            continue;
        w += s.width() + (w > 0 ? m_spacing : 0);
        h = qMax(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize ZarnFlowLayout::minimumSize() const
{
    // The height of one line: the lines a width needs come from heightForWidth, so a narrowest
    // width of one item a line does not make the page tall at every width.
    int w = 0;
    for (const QSize s : sizes())
        w = qMax(w, s.width());
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), sizeHint().height()};
}

void ZarnFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // The rectangles count from 0,0 inside the margins and are shifted to the inner corner below.
    // A null one marks a hidden item, whose geometry stays untouched.
    QList<QRect> rects;
    place(sizes(), inner.width(), m_spacing, m_lineAlignment, &rects, m_growing);
    for (int i = 0; i < m_items.size(); ++i)
        if (!rects.at(i).isNull())
            m_items.at(i)->setGeometry(rects.at(i).translated(inner.topLeft()));
}

// ---- page header ---------------------------------------------------------------------

ZarnPageHeader::ZarnPageHeader(const QString& title, const QString& subtitle, const QIcon& icon,
                               const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ZarnIconTile(icon, 38, 20, 6), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    m_title = new ZarnElidedLabel(title);
    m_title->setObjectName(QStringLiteral("header.title"));
    texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new ZarnElidedLabel(subtitle);
        m_subtitle->setObjectName(QStringLiteral("header.subtitle"));
        texts->addWidget(m_subtitle);
    }
    texts->addStretch();
    row->addLayout(texts, 1);
    if (!actions.isEmpty())
        row->addWidget(new ZarnWrapRow(actions, 8, false), 0, Qt::AlignVCenter);
    // Has to follow the creation of the labels, since restyle uses m_title without a check;
    // m_subtitle may be null.
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ZarnPageHeader::restyle);
}

void ZarnPageHeader::restyle()
{
    styleLabel(m_title, 20, 700, zarn().text);
    if (m_subtitle)
        styleLabel(m_subtitle, 11.5, 400, zarn().textMuted);
}

// ---- empty state ------------------------------------------------------------------------

ZarnEmptyState::ZarnEmptyState(const QIcon& icon, const QString& title, const QString& message,
                               const QList<QWidget*>& actions, const QStringList& points,
                               const std::optional<QString>& tag, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->addStretch();
    // The column alone has a stretch factor, so it takes the width up to its limit of 520; the
    // stretches on both sides share what is left and keep it centred.
    auto* column = new QWidget;
    column->setMaximumWidth(520);
    column->setObjectName(QStringLiteral("empty.column"));
    outer->addWidget(column, 1);
    outer->addStretch();

    auto* v = new QVBoxLayout(column);
    v->setSpacing(10);
    v->addStretch();
    v->addWidget(new ZarnIconTile(icon, 56, 28, 8), 0, Qt::AlignHCenter);
    // An empty string still makes a tag label; only nullopt leaves m_tag null.
    if (tag) {
        m_tag = new QLabel(*tag);
        m_tag->setObjectName(QStringLiteral("empty.tag"));
        v->addWidget(m_tag, 0, Qt::AlignHCenter);
    }
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("empty.title"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    v->addWidget(m_title);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("empty.message"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    v->addWidget(m_message);
    for (const QString& point : points) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* check = new QLabel(QStringLiteral("✓"));
        // Kept in lists because restyle gives ticks and texts different fonts and colours.
        m_checks << check;
        auto* text = new QLabel(point);
        text->setWordWrap(true);
        m_points << text;
        line->addWidget(check, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        v->addLayout(line);
    }
    if (!actions.isEmpty())
        v->addWidget(new ZarnWrapRow(actions, 8, true));
    v->addStretch();
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ZarnEmptyState::restyle);
}

void ZarnEmptyState::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // The tag has a fill and border of its own, which styleLabel does not offer.
    if (m_tag) {
        m_tag->setFont(zarnFont(10.5, 600));
        m_tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
                                            " padding: 2px 6px;")
                                 .arg(css(t.textMuted), css(t.surfaceAlt), css(t.border)));
    }
    styleLabel(m_title, 15, 700, t.text);
    styleLabel(m_message, 12.5, 400, t.textMuted);
    for (QLabel* p : m_points)
        styleLabel(p, 12.5, 400, t.text);
    for (QLabel* c : m_checks)
        styleLabel(c, 14, 700, t.success);
}

ZarnPill::ZarnPill(const QString& text, const QColor& fill, QWidget* parent) : QLabel(text, parent), m_fill(fill)
{
    setAlignment(Qt::AlignCenter);
}

void ZarnPill::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel opens its own, as a widget takes one
        // active painter at a time. The fill goes first so that the text lies on top.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        const QRectF box(rect());
        // Half the height as radius makes the ends half circles, 10 for a pill 20 high.
        p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    }
    QLabel::paintEvent(event);
}

QToolButton* zarnIconButton(const QIcon& icon, int iconSize, const QString& tip, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(icon);
    b->setIconSize(QSize(iconSize, iconSize));
    return b;
}
