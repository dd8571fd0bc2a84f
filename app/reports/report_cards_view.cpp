/*
 * Shows rows as painted cards and maps mouse points and string keys to a part of a card: the card
 * itself, its PDF button or its menu button. keyAt turns a point into a key, parse turns a key
 * back into an id and a part, and activate emits the signal for that part. A mouse click and a
 * call of press both end in activate, and partRect gives the rectangles for hit tests, key checks
 * and the menu position alike.
 */
#include "reports/report_cards_view.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QToolTip>

namespace {

const QString cardPdfSuffix = QStringLiteral(".pdf");

} // namespace

ReportCardsView::ReportCardsView(QString keyPrefix, QString pdfTooltip, QWidget* parent)
    : QListView(parent), m_prefix(std::move(keyPrefix)), m_pdfTooltip(std::move(pdfTooltip))
{
    ZarnPaintedList::setUp(this);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
        // The cache keys contain the colour, so pixmaps in the former theme's colours would stay
        // behind unused.
        m_icons.clear();
        viewport()->update();
    });
}

void ReportCardsView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    viewport()->update();
}

// An empty prefix switches the menu part off: parse skips it and partRect gives an empty rectangle
// that no point can hit.
void ReportCardsView::setMenuKeys(QString prefix, QString tooltip)
{
    m_menuPrefix = std::move(prefix);
    m_menuTooltip = std::move(tooltip);
}

QRect ReportCardsView::menuRectOf(int, const QRect&) const
{
    return {};
}

// With the prefixes "card-" and "menu-", "card-7.pdf" gives the id "7" and the PDF part, "menu-7"
// the same id and the menu part. The menu prefix is tried first, so it may itself begin with the
// card prefix.
std::optional<std::pair<QString, ReportCardsView::Part>> ReportCardsView::parse(const QString& key) const
{
    QString id;
    Part part = Part::card;
    if (!m_menuPrefix.isEmpty() && key.startsWith(m_menuPrefix)) {
        id = key.mid(m_menuPrefix.size());
        part = Part::menu;
    } else if (key.startsWith(m_prefix)) {
        id = key.mid(m_prefix.size());
        if (id.endsWith(cardPdfSuffix)) {
            id.chop(cardPdfSuffix.size());
            part = Part::pdf;
        }
    } else {
        return std::nullopt;
    }
    const int row = rowOf(id);
    // An unknown id and a part without a rectangle both fail here, which lets the callers use the
    // row of a parsed key without checking it again.
    if (row < 0 || partRect(row, part).isEmpty())
        return std::nullopt;
    return std::pair(id, part);
}

QRect ReportCardsView::partRect(int row, Part part) const
{
    // Viewport coordinates, which shift with scrolling; a rectangle taken before a scroll no
    // longer fits after it.
    const QRect rect = visualRect(model()->index(row, 0));
    switch (part) {
    case Part::pdf:
        return pdfRectOf(row, rect);
    case Part::menu:
        return m_menuPrefix.isEmpty() ? QRect() : menuRectOf(row, rect);
    case Part::card:
        break;
    }
    return cardRectOf(row, rect);
}

std::optional<QRect> ReportCardsView::hitRect(const QString& key) const
{
    const auto parsed = parse(key);
    if (!parsed)
        return std::nullopt;
    return partRect(rowOf(parsed->first), parsed->second);
}

bool ReportCardsView::press(const QString& key)
{
    const auto parsed = parse(key);
    if (!parsed)
        return false;
    // Scrolling comes first because activate derives the menu position from where the row then
    // stands.
    scrollTo(model()->index(rowOf(parsed->first), 0), QAbstractItemView::EnsureVisible);
    activate(key);
    // True says that the key named an existing part, even if activate drops a PDF press while
    // busy.
    return true;
}

QString ReportCardsView::keyAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const int row = index.row();
    const QString id = idOf(row);
    // The buttons are tested before the card, which would otherwise take the points of a button
    // lying inside it.
    if (partRect(row, Part::menu).contains(point))
        return menuKey(id);
    if (partRect(row, Part::pdf).contains(point))
        return pdfKey(cardKey(id));
    if (partRect(row, Part::card).contains(point))
        return cardKey(id);
    return {};
}

void ReportCardsView::activate(const QString& key)
{
    const auto parsed = parse(key);
    if (!parsed)
        return;
    switch (parsed->second) {
    case Part::pdf:
        // A disabled button takes no press.
        if (!m_busy)
            emit pdfRequested(parsed->first);
        return;
    case Part::menu:
        emit menuRequested(parsed->first,
                           viewport()->mapToGlobal(partRect(rowOf(parsed->first), Part::menu).bottomLeft()));
        return;
    case Part::card:
        break;
    }
    emit cardOpened(parsed->first);
}

void ReportCardsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QString key = keyAt(event->position().toPoint());
        if (!key.isEmpty()) {
            activate(key);
            event->accept();
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void ReportCardsView::mouseMoveEvent(QMouseEvent* event)
{
    setHover(keyAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

bool ReportCardsView::viewportEvent(QEvent* event)
{
    // No move event follows once the pointer has left, so the last hover would stay painted.
    if (event->type() == QEvent::Leave)
        setHover({});
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto parsed = parse(keyAt(help->pos()));
        if (parsed && parsed->second == Part::pdf)
            QToolTip::showText(help->globalPos(), m_pdfTooltip, viewport());
        else if (parsed && parsed->second == Part::menu)
            QToolTip::showText(help->globalPos(), m_menuTooltip, viewport());
        else
            QToolTip::hideText();
        // Handled here even without a text, so QListView shows no tooltip of its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

void ReportCardsView::setHover(const QString& key)
{
    // Moves within the same part end here and cost no repaint.
    if (key == m_hover)
        return;
    m_hover = key;
    viewport()->setCursor(key.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    viewport()->update();
}

void ReportCardsView::paintCard(QPainter* p, const QRect& card, bool hovered)
{
    const ZarnThemeTokens& t = zarn();
    QPainterPath frame;
    // The inset of half a pixel centres the 1 px border on whole pixels: a card from 0 to 100 gets
    // its outline from 0.5 to 99.5.
    frame.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p->fillPath(frame, (hovered ? t.surfaceAlt : t.surface).toQColor());
    p->setPen(QPen((hovered ? t.borderStrong : t.border).toQColor(), 1));
    p->drawPath(frame);
}

QPixmap ReportCardsView::cardIcon(const QString& name, int px, const QColor& color) const
{
    const qreal ratio = devicePixelRatioF();
    // Size, colour with alpha and pixel ratio are all part of the key, so a window moved to a
    // screen with another ratio gets freshly rendered icons.
    const QString key = name + QLatin1Char('/') + QString::number(px) + QLatin1Char('/') +
                        QString::number(color.rgba(), 16) + QLatin1Char('/') + QString::number(ratio);
    auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd())
        found = m_icons.insert(key, ZarnIcons::pixmap(name, px, color, ratio));
    return *found;
}

void ReportCardsView::paintPdfButton(QPainter* p, const QRect& button, bool hovered, bool enabled) const
{
    const ZarnThemeTokens& t = zarn();
    if (hovered && enabled) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(button), 6, 6);
        p->fillPath(hover, t.accentSoft.toQColor());
    }
    QColor ink = (enabled ? t.accent : t.textMuted).toQColor();
    if (!enabled)
        ink.setAlphaF(0.45);
    // The inset of 6 px on each side leaves exactly the icon's 20 px when the button is 32 × 32.
    p->drawPixmap(button.adjusted(6, 6, -6, -6), cardIcon(QStringLiteral("picture_as_pdf"), 20, ink));
}

QRect ReportCardsView::chevronRect(const QRect& card)
{
    // QRect::right() is the last pixel inside the card: for a card 300 wide at x 0 it is 299, so
    // the icon starts at 263.
    return {card.right() - 16 - 20, card.center().y() - 10, 20, 20};
}

void ReportCardsView::paintChevron(QPainter* p, const QRect& card) const
{
    p->drawPixmap(chevronRect(card), cardIcon(QStringLiteral("chevron_right"), 20, zarn().textMuted.toQColor()));
}
