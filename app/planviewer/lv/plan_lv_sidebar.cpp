/*
 * Shows the LV positions as a list of cards under a header with actions. PlanLvSidebar turns the
 * document and the highlighted position into rows with rowsOf and hands them to PlanLvView, at
 * once while visible and otherwise when next shown. layoutCard is the one source of geometry for
 * painting, item heights and clicks, so these three agree. A click is resolved by hitAt to a key
 * and a part; activate then opens the card's menu, highlights the position or jumps to a
 * measurement or room. Edits go through PlanLvController.
 */
#include "planviewer/lv/plan_lv_sidebar.h"

#include "core/format/zarn_format.h"
#include "core/plan/lv_list.h"
#include "core/plan/measurement_service.h"
#include "core/plan/quantity_list.h"
#include "core/plan/room_metrics.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "planviewer/controls/plan_panel_title_bar.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/lv/plan_lv_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using Line = PlanLvLine;

// Stands in for an empty number and, in the wide form, for an empty trade.
const QString lvDash = QStringLiteral("—");
// Start of the keys in the list: a card's key is this and its id, its menu adds ".menu", its third
// line ".line.2".
const QString keyPrefix = QStringLiteral("pv.lv.");

// The card inside its item: 8 from the sides, 3 above and below; its content 10 from its edges.
constexpr int inset = 8;
constexpr int lvGap = 3;
constexpr int lvPadding = 10;
constexpr int chevronSize = 16;
constexpr int columnGap = 8;
// The expanded part is set in by this much on both sides: a compact card of 300 gets a band 300 -
// 2 * 12 = 276 wide, a wide one of 600 gets 600 - 2 * 38 = 524.
constexpr int compactIndent = 12;
constexpr int wideIndent = 38;
// Height with one line of text; layoutCard adds a line spacing when the text wraps.
constexpr int emptyHeight = 30;

const QString emptyText = QStringLiteral("Dieser LV-Position sind noch keine Mengen zugeordnet.");

QFont numberFont()
{
    return zarnFont(12, 800);
}
QFont titleFont()
{
    return zarnFont(12, 500);
}
QFont smallFont(int weight = 400)
{
    return zarnFont(10.5, weight);
}
QFont badgeFont()
{
    return zarnFont(8.5, 800);
}
QFont bandFont()
{
    QFont font = zarnFont(9, 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

QString keyOf(const QString& positionId)
{
    return keyPrefix + positionId;
}

// The text in at most maxLines lines of the width; the last one ends in "…" when text is left.
QStringList wrapped(const QString& text, const QFont& font, int width, int maxLines)
{
    // With maxLines 2 the first line is taken as QTextLayout breaks it; at the second,
    // lines.size() is 1, so the whole remaining text is elided into the width and the loop ends. A
    // remainder that fits stays uncut.
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// One pixel more than measured, so a rectangle of just this width does not elide the text.
int advance(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text) + 1;
}

// Where the parts of a card go in an item rectangle.
struct CardLayout {
    QRect card;
    // From the card's top to the start of the expanded part; a click here, outside the menu
    // button, highlights the position.
    QRect head;
    QRect chevron;
    QRect number;
    QRect badge;
    // At most two wrapped lines in the compact form, none for an empty title; the whole title in
    // the wide form.
    QStringList titleLines;
    QRect title;
    // Rectangles a form does not use stay null: trade and count in the compact form, meta in the
    // wide one.
    QRect trade;
    QRect total;
    QRect count;
    QRect meta; // compact: trade and count
    QRect menu;
    QRect band;
    QRect empty;
    // One for each of row.lines in the same order, so one index serves both.
    QList<QRect> lines;
    // Height of the whole item, the gaps above and below the card included; sizeHint returns it.
    int height = 0;
};

// Reads only the left, right and top of the item, so sizeHint can ask for the height with a
// rectangle of any height. QRect::right() is the last pixel inside, hence the + 1 where the next
// part begins or a width is taken: an item 300 wide from 0 gives left 8, right 291 and a card 284
// wide.
CardLayout layoutCard(const PlanLvCardRow& row, const QRect& item, bool compact)
{
    CardLayout l;
    const int left = item.left() + inset;
    const int right = item.right() - inset;
    const int top = item.top() + lvGap;
    const int innerLeft = left + lvPadding;
    const int innerRight = right - lvPadding;
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics small(smallFont());
    int y = top;
    if (compact) {
        const int firstLine = 22;
        l.chevron = QRect(innerLeft, y + lvPadding + (firstLine - chevronSize) / 2, chevronSize, chevronSize);
        l.menu = QRect(innerRight - PlanLvView::menuButtonSize + 4, y + lvPadding - 1, PlanLvView::menuButtonSize,
                       PlanLvView::menuButtonSize);
        const int textLeft = l.chevron.right() + 1 + 6;
        // The total gets at most half of the space between chevron and menu, so a long one is
        // elided when drawn and does not push out the number.
        const int totalWidth = std::min(advance(titleFont(), row.total), std::max(0, l.menu.left() - textLeft) / 2);
        l.total = QRect(l.menu.left() - 4 - totalWidth, y + lvPadding, totalWidth, firstLine);
        const int badgeWidth = row.ava ? advance(badgeFont(), QStringLiteral("AVA")) + 10 : 0;
        // What the total and, for a position from the AVA, the badge with its gap leave over.
        // Clamped at 0, since a very narrow panel would give a negative width.
        const int numberRoom = std::max(0, l.total.left() - columnGap - textLeft - (row.ava ? badgeWidth + 6 : 0));
        // No wider than its text, so the badge follows right behind the number.
        l.number = QRect(textLeft, y + lvPadding, std::min(advance(numberFont(), row.number), numberRoom), firstLine);
        if (row.ava)
            l.badge = QRect(l.number.right() + 1 + 6, y + lvPadding + (firstLine - 16) / 2, badgeWidth, 16);
        const int width = std::max(1, innerRight - textLeft);
        l.titleLines = wrapped(row.title, titleFont(), width, 2);
        // An empty title has no lines but still takes the height of one.
        const int titleHeight = std::max<int>(1, int(l.titleLines.size())) * titleMetrics.lineSpacing();
        l.title = QRect(textLeft, y + lvPadding + firstLine + 2, width, titleHeight);
        l.meta = QRect(textLeft, l.title.bottom() + 1 + 2, width, small.height());
        y = l.meta.bottom() + 1 + lvPadding;
    } else {
        // One row of fixed columns: menu, count, total and trade are placed from the right
        // inwards, chevron and number from the left, and the title gets what lies between.
        const int h = PlanLvView::wideHeadHeight;
        auto centred = [&](int x, int w, int height) { return QRect(x, y + (h - height) / 2, w, height); };
        l.chevron = centred(innerLeft, chevronSize, chevronSize);
        l.menu = centred(innerRight - PlanLvView::menuButtonSize + 4, PlanLvView::menuButtonSize,
                         PlanLvView::menuButtonSize);
        int x = l.chevron.right() + 1 + 6;
        l.number = centred(x, 105, h);
        x = l.number.right() + 1 + columnGap;
        int end = l.menu.left() - columnGap;
        l.count = centred(end - 75, 75, h);
        end = l.count.left() - columnGap;
        l.total = centred(end - 90, 90, h);
        end = l.total.left() - columnGap;
        l.trade = centred(end - 95, 95, h);
        end = l.trade.left() - columnGap;
        // The badge shifts only the start of the title, so the columns on the right line up from
        // card to card.
        if (row.ava) {
            l.badge = centred(x, advance(badgeFont(), QStringLiteral("AVA")) + 10, 16);
            x = l.badge.right() + 1 + 6;
        }
        // Width 0 when the columns leave no space; drawText then draws nothing.
        l.title = centred(x, std::max(0, end - x), h);
        l.titleLines = {row.title};
        y += h;
    }
    // In both forms y now stands at the end of the head; from here on it runs down the expanded
    // part.
    l.head = QRect(left, top, right - left + 1, y - top);
    if (row.expanded) {
        const int indent = compact ? compactIndent : wideIndent;
        const int bandLeft = left + indent;
        const int bandWidth = std::max(1, right - indent - bandLeft + 1);
        l.band = QRect(bandLeft, y, bandWidth, PlanLvView::bandHeight);
        y += PlanLvView::bandHeight;
        if (row.lines.isEmpty()) {
            // Two lines where the card is narrow.
            const int lines = int(wrapped(emptyText, smallFont(), bandWidth - 16, 2).size());
            // The text was wrapped at bandWidth - 16 because paintCard leaves 8 on each side. Two
            // lines give 30 plus one line spacing.
            l.empty = QRect(bandLeft, y, bandWidth, emptyHeight + (lines - 1) * small.lineSpacing());
            y += l.empty.height();
        }
        for (qsizetype i = 0; i < row.lines.size(); ++i) {
            l.lines << QRect(bandLeft, y, bandWidth, PlanLvView::lineHeight);
            y += PlanLvView::lineHeight;
        }
        // Space inside the card under the last line.
        y += 6;
    }
    l.card = QRect(left, top, right - left + 1, y - top);
    l.height = l.card.height() + 2 * lvGap;
    return l;
}

QString countText(const PlanLvCardRow& row)
{
    return QString::number(row.count) + QStringLiteral(" Mengen");
}

// Centres the icon in the rectangle: in one 24 wide, an icon of 16 starts 4 from the left. px
// counts logical pixels; ratio is the device pixel ratio, which keeps the pixmap sharp on dense
// screens.
void drawIcon(QPainter& p, const QString& name, const QRect& at, int px, const QColor& color, qreal ratio)
{
    p.drawPixmap(QPointF(at.left() + (at.width() - px) / 2.0, at.top() + (at.height() - px) / 2.0),
                 ZarnIcons::pixmap(name, px, color, ratio));
}

// Draws a single line, elided on the right to the rectangle's width. align gives the horizontal
// side only; the text is always centred vertically.
void drawText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft)
{
    if (rect.width() <= 0)
        return;
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, align | Qt::AlignVCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

void paintCard(QPainter& p, const QRect& item, const PlanLvCardRow& row, bool compact, qreal ratio)
{
    const ZarnThemeTokens& t = zarn();
    // Has to get the same row, rectangle and form as in hitAt, or clicks would miss what is drawn.
    const CardLayout l = layoutCard(row, item, compact);
    const QColor ink = t.text.toQColor();
    const QColor grey = t.textMuted.toQColor();
    const QColor accent = t.accent.toQColor();
    // The painter goes on to the other cards, so its pen, brush, font and hints are put back at
    // the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(row.expanded ? accent : t.border.toQColor(), row.expanded ? 1.5 : 1));
    p.setBrush(t.surface.toQColor());
    // Half a pixel inwards puts the border of width 1 on pixel centres, where antialiasing does
    // not smear it over two.
    p.drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    drawIcon(p, row.expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), l.chevron, chevronSize,
             row.expanded ? accent : grey, ratio);
    drawText(p, l.number, row.number, numberFont(), ink);
    if (row.ava) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft.toQColor());
        p.drawRoundedRect(QRectF(l.badge), 4, 4);
        drawText(p, l.badge, QStringLiteral("AVA"), badgeFont(), accent, Qt::AlignHCenter);
    }
    drawText(p, l.total, row.total, titleFont(), ink, Qt::AlignRight);
    drawIcon(p, QStringLiteral("more_vert"), l.menu, 16, grey, ratio);
    if (compact) {
        const QFontMetrics metrics(titleFont());
        // Drawn one by one to keep the breaks from which layoutCard computed the title's height.
        for (qsizetype i = 0; i < l.titleLines.size(); ++i)
            drawText(p,
                     QRect(l.title.left(), l.title.top() + int(i) * metrics.lineSpacing(), l.title.width(),
                           metrics.lineSpacing()),
                     l.titleLines[i], titleFont(), ink);
        drawText(p, l.meta, PlanLvView::tradeText(row, true), smallFont(), grey);
    } else {
        drawText(p, l.title, row.title, titleFont(), ink);
        drawText(p, l.trade, PlanLvView::tradeText(row, false), smallFont(), grey);
        drawText(p, l.count, countText(row), smallFont(), grey, Qt::AlignRight);
    }

    if (row.expanded) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.surfaceAlt.toQColor());
        p.drawRoundedRect(QRectF(l.band), 4, 4);
        // The sum keeps its whole width; the caption gives way.
        const QRect bandText = l.band.adjusted(8, 0, -8, 0);
        // In a band 300 wide the text has 284; a sum of 100 takes the last 100, and the caption
        // keeps 284 - 100 - 8 = 176 before it is elided.
        const QString sum = QStringLiteral("SUMME ") + row.total;
        const int sumWidth = std::min(advance(bandFont(), sum), bandText.width());
        drawText(p, bandText.adjusted(bandText.width() - sumWidth, 0, 0, 0), sum, bandFont(), ink, Qt::AlignRight);
        drawText(p, bandText.adjusted(0, 0, -sumWidth - columnGap, 0), QStringLiteral("ZUGEORDNETE MENGEN"), bandFont(),
                 grey);
        if (row.lines.isEmpty()) {
            const QRect text = l.empty.adjusted(8, 0, -8, 0);
            // Painted directly, as drawText would elide the sentence to one line. The width is the
            // one at which layoutCard wrapped it.
            p.setFont(smallFont());
            p.setPen(grey);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, emptyText);
        }
        for (qsizetype i = 0; i < row.lines.size(); ++i) {
            const Line& line = row.lines[i];
            const QRect r = l.lines[i];
            // A hairline at the top parts the line from the one above it or from the band.
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), t.border.toQColor());
            const QRect icon(r.left() + 4, r.top(), 16, r.height());
            drawIcon(p,
                     line.kind == Line::Kind::measurement ? QStringLiteral("straighten") : QStringLiteral("door_front"),
                     icon, 16, grey, ratio);
            // Placed from the right: this icon, then 90 for the value; the name, and in the wide
            // form the plan, share the rest. The icon has no hit area of its own, as the whole
            // line reacts to a click.
            const QRect focus(r.right() - 20, r.top(), 16, r.height());
            drawIcon(p, QStringLiteral("my_location"), focus, 14, accent, ratio);
            const QRect value(focus.left() - columnGap - 90, r.top(), 90, r.height());
            drawText(p, value, line.value, smallFont(600), ink, Qt::AlignRight);
            const int nameLeft = icon.right() + 1 + 8;
            const int free = std::max(0, value.left() - columnGap - nameLeft);
            if (compact) {
                drawText(p, QRect(nameLeft, r.top(), free, r.height()), line.name, smallFont(700), ink);
            } else {
                // The name gets 55 percent: of 200 free pixels 110, then a gap of 8, and 82 for
                // the plan.
                const int nameWidth = free * 11 / 20;
                drawText(p, QRect(nameLeft, r.top(), nameWidth, r.height()), line.name, smallFont(700), ink);
                drawText(p, QRect(nameLeft + nameWidth + columnGap, r.top(), free - nameWidth - columnGap, r.height()),
                         line.plan, smallFont(), grey);
            }
        }
    }
    p.restore();
}

// The number and name of the room, each trimmed, and the metric's label, joined by " · ".
QString roomLineName(const LvRoomQuantity& entry)
{
    // Blank parts are left out, so no separator stands alone: without a number, the room "Bad"
    // gives "Bad · " and the label.
    QStringList parts;
    for (const QString& part : {entry.room.number.trimmed(), entry.room.name.trimmed()})
        if (!part.isEmpty())
            parts << part;
    parts << RoomMetrics::definition(entry.room, entry.metric).label;
    return parts.join(QStringLiteral(" · "));
}

} // namespace

// ---- Delegate ----

class PlanLvCardDelegate : public QStyledItemDelegate {
public:
    explicit PlanLvCardDelegate(PlanLvView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Takes the row straight from the model, not through item roles. option.rect is in
        // viewport coordinates, like the visualRect that hitAt uses.
        paintCard(*p, option.rect, m_view->lvModel()->at(index.row()), m_view->compact(), m_view->devicePixelRatioF());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // A compact title wraps with the width, so the height has to be computed from the
        // viewport's present width.
        const int width = m_view->viewport()->width();
        return {width, layoutCard(m_view->lvModel()->at(index.row()), QRect(0, 0, width, 1), m_view->compact()).height};
    }

private:
    PlanLvView* m_view;
};

// ---- Model ----

PlanLvListModel::PlanLvListModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("LV-Position"), {.flex = 1},
                          [](const PlanLvCardRow& row) { return row.number + QLatin1Char(' ') + row.title; })},
          parent)
{
}

// ---- View ----

PlanLvView::PlanLvView(PlanLvController& lv, const PlanViewerModel& model, Jumps jumps, QWidget* parent)
    : QListView(parent), m_lv(lv), m_viewer(model), m_jumps(std::move(jumps)), m_model(new PlanLvListModel(this)),
      m_delegate(new PlanLvCardDelegate(this))
{
    setObjectName(QStringLiteral("pv.lv.list"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    ZarnPaintedList::setUp(this);
    // The titles' lines follow the width.
    setResizeMode(QListView::Adjust);
    // Colours are read while painting, so a theme change needs only a repaint and no new layout.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), [this] { viewport()->update(); });
}

PlanLvView::~PlanLvView() = default;

void PlanLvView::setRows(std::vector<PlanLvCardRow> rows)
{
    // An equal list leaves the model untouched, so a document change that alters no card does not
    // disturb the view.
    if (rows == m_model->rows())
        return;
    m_model->setRows(std::move(rows));
}

void PlanLvView::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Every card changes its height.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// With the trade "Maler" and 3 quantities the compact form gives "Maler · 3 Mengen", without a
// trade just "3 Mengen". The wide form has its own column for the count and shows the trade or a
// dash.
QString PlanLvView::tradeText(const PlanLvCardRow& row, bool compact)
{
    if (compact)
        return row.trade.isEmpty() ? countText(row) : row.trade + QStringLiteral(" · ") + countText(row);
    return row.trade.isEmpty() ? lvDash : row.trade;
}

// Lays out the card under the point afresh, so scrolling and resizing leave no stale rectangles
// behind. The result is empty in the gaps around a card, on the band and on the text of a card
// without quantities. In a hit, part is -1 for the menu, -2 for the head, else the line's index.
std::optional<PlanLvView::Hit> PlanLvView::hitAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return std::nullopt;
    const PlanLvCardRow& row = m_model->at(index.row());
    const CardLayout l = layoutCard(row, visualRect(index), m_compact);
    const QString key = keyOf(row.id);
    // Tested before the head, because the menu button lies within it.
    if (l.menu.contains(viewportPos))
        return Hit{key + QStringLiteral(".menu"), index.row(), -1, l.menu};
    if (l.head.contains(viewportPos))
        return Hit{key, index.row(), -2, l.head};
    for (qsizetype i = 0; i < l.lines.size(); ++i)
        if (l.lines[i].contains(viewportPos))
            return Hit{key + QStringLiteral(".line.") + QString::number(i), index.row(), int(i), l.lines[i]};
    return std::nullopt;
}

// The way back from a key to its present rectangle, in the same coordinates and with the same part
// numbers as hitAt.
std::optional<PlanLvView::Hit> PlanLvView::hitOf(const QString& key) const
{
    if (!key.startsWith(keyPrefix))
        return std::nullopt;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString head = keyOf(m_model->at(row).id);
        // One id may begin with another: the key of "12" also starts with the head of "1", but its
        // rest "2" matches no part, so the loop goes on to the right card.
        if (!key.startsWith(head))
            continue;
        const QString rest = key.mid(head.size());
        const QRect item = visualRect(m_model->index(row, 0));
        if (!item.isValid())
            continue;
        const CardLayout l = layoutCard(m_model->at(row), item, m_compact);
        if (rest.isEmpty())
            return Hit{key, row, -2, l.head};
        if (rest == QLatin1String(".menu"))
            return Hit{key, row, -1, l.menu};
        if (rest.startsWith(QLatin1String(".line."))) {
            bool ok = false;
            // Reads what follows the six characters of ".line."; text that is no number, or an
            // index beyond the card's lines, gives no hit.
            const int line = rest.mid(6).toInt(&ok);
            if (ok && line >= 0 && line < l.lines.size())
                return Hit{key, row, line, l.lines[line]};
        }
    }
    return std::nullopt;
}

std::optional<QRect> PlanLvView::hitRect(const QString& key) const
{
    const std::optional<Hit> hit = hitOf(key);
    return hit ? std::optional(hit->rect) : std::nullopt;
}

// Does by key what a click on that part does, after scrolling its card into view. False when the
// key names no part of the present rows.
bool PlanLvView::press(const QString& key)
{
    std::optional<Hit> hit = hitOf(key);
    if (!hit)
        return false;
    scrollTo(m_model->index(hit->row, 0), QAbstractItemView::EnsureVisible);
    // Scrolling moves the card, and the menu opens at the hit's rectangle, so the hit is looked up
    // again.
    hit = hitOf(key);
    if (!hit)
        return false;
    activate(*hit);
    return true;
}

// Null once the menu is closed, also while the closed menu still waits for its deletion.
QMenu* PlanLvView::openMenu() const
{
    return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr;
}

void PlanLvView::activate(const Hit& hit)
{
    // A copy, since highlighting makes the sidebar set new rows while this call is still running.
    const PlanLvCardRow row = m_model->at(hit.row);
    if (hit.part == -1) {
        openCardMenu(row.id, hit.rect);
        return;
    }
    if (hit.part == -2) {
        if (const LvPosition* position = m_viewer.document.lvById(row.id)) {
            // Copied, as the pointer leads into the document, which the controller changes.
            const LvPosition chosen = *position;
            m_lv.highlightLv(chosen);
        }
        return;
    }
    if (hit.part >= row.lines.size())
        return;
    const Line& line = row.lines[hit.part];
    const PlanStateDocument& document = m_viewer.document.data();
    if (line.kind == Line::Kind::measurement) {
        // The line holds only an id, so the measurement is searched in the document as it is now;
        // if it is gone, nothing happens.
        for (const PlanMeasurementPtr& m : m_viewer.document.allMeasurements())
            if (m->id == line.targetId) {
                if (m_jumps.toMeasurement)
                    m_jumps.toMeasurement(*m);
                return;
            }
        return;
    }
    // Rooms are kept by plan, and a plan's list can be null. The search ends at the first room
    // with the id.
    for (const auto& [path, list] : document.roomsByPlan)
        if (list)
            for (const ZarnRoom& room : *list)
                if (room.id == line.targetId) {
                    const ZarnRoom chosen = room;
                    if (m_jumps.toRoom)
                        m_jumps.toRoom(chosen);
                    return;
                }
}

void PlanLvView::openCardMenu(const QString& positionId, const QRect& at)
{
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing, so each opening builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(keyOf(positionId) + QStringLiteral(".menu"));
    // The entries act on the position as the document holds it when one is chosen; the
    // controller and the document live as long as the viewer.
    const QPointer<PlanViewerEvents> alive(&m_viewer.events);
    // Makes the handler for either entry from the controller method. It keeps the id, not the
    // position, so an entry chosen after the position was deleted does nothing.
    auto entry = [alive, lv = &m_lv, document = &m_viewer.document,
                  positionId](void (PlanLvController::*op)(const LvPosition&)) {
        return [alive, lv, document, positionId, op] {
            if (!alive)
                return;
            if (const LvPosition* position = document->lvById(positionId)) {
                const LvPosition chosen = *position;
                (lv->*op)(chosen);
            }
        };
    };
    connect(menu->addAction(QStringLiteral("Bearbeiten")), &QAction::triggered, this,
            entry(&PlanLvController::editLvPosition));
    connect(menu->addAction(QStringLiteral("Löschen")), &QAction::triggered, this,
            entry(&PlanLvController::deleteLvPosition));
    m_menu = menu;
    const QPoint below = viewport()->mapToGlobal(at.bottomRight());
    // Sets the menu's right edge at the button's: with the button's corner at x 500 and a menu 140
    // wide it opens at 360. popup returns at once, so the choice arrives later through the
    // actions.
    menu->popup(QPoint(below.x() - menu->sizeHint().width(), below.y()));
}

void PlanLvView::mousePressEvent(QMouseEvent* event)
{
    // A press only remembers the key; the action waits for the release. The base class is not
    // called, so the list's own selection and click signals stay out of it. Another button forgets
    // the key and passes the event on.
    m_pressedKey.clear();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (const std::optional<Hit> hit = hitAt(event->position().toPoint()))
        m_pressedKey = hit->key;
    event->accept();
}

void PlanLvView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared whichever button is released, so a second button let go in between cancels the
    // click.
    const QString pressed = m_pressedKey;
    m_pressedKey.clear();
    if (event->button() != Qt::LeftButton || pressed.isEmpty())
        return;
    // Keys are compared, not rectangles: leaving the part before the release cancels the click,
    // while rows set anew in between do no harm if the same part still lies under the pointer.
    const std::optional<Hit> hit = hitAt(event->position().toPoint());
    if (hit && hit->key == pressed)
        activate(*hit);
}

// Qt sends this event in place of the second press; without it the second release would find no
// remembered key and do nothing.
void PlanLvView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click of a double click is one more tap.
    mousePressEvent(event);
}

bool PlanLvView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The hand appears just where hitAt finds a part, so the cursor agrees with what a click
        // can reach.
        viewport()->setCursor(hitAt(move->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QListView::viewportEvent(event);
}

// ---- Sidebar ----

PlanLvSidebar::PlanLvSidebar(PlanLvController& lv, const PlanViewerModel& model, PlanLvView::Jumps jumps,
                             QWidget* parent)
    : QWidget(parent), m_lv(lv), m_viewer(model)
{
    setObjectName(QStringLiteral("pv.lv"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("pv.lv.header"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(m_header);
    // The 1 at the bottom leaves room for the border line that restyle gives the header.
    row->setContentsMargins(10, 0, 6, 1);
    row->setSpacing(6);
    m_icon = new QLabel(m_header);
    row->addWidget(m_icon);
    m_title = new QLabel(QStringLiteral("LV-POSITIONEN"), m_header);
    m_title->setObjectName(QStringLiteral("pv.lv.title"));
    QFont titleFont = zarnFont(9.5, 800);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    m_title->setFont(titleFont);
    row->addWidget(m_title);
    m_count = new QLabel(m_header);
    m_count->setObjectName(QStringLiteral("pv.lv.count"));
    row->addWidget(m_count);
    row->addStretch(1);

    // Each entry makes two buttons, an icon for the compact form and a labelled one for the wide;
    // applyForm shows one kind at a time.
    struct Action {
        const char* name;
        const char* icon;
        const char* tip;
        const char* label;
        const char* kind;
        // Null for the AVA entry, as syncLvFromAva takes parameters and does not fit this type.
        void (PlanLvController::*op)();
    };
    const QString avaTip = QStringLiteral("LV-Positionen aus der AVA übernehmen und aktualisieren");
    const Action actions[] = {
        {"ava", "sync", nullptr, "Aus AVA", "outlined", nullptr},
        {"book", "menu_book", "Leistungsbuch", "Leistungsbuch", "outlined",
         &PlanLvController::showPerformanceBookManager},
        {"create", "add_circle", "Neue LV-Position", "Neue LV-Position", "filled", &PlanLvController::createLvPosition},
    };
    for (const Action& action : actions) {
        const QString name = QString::fromLatin1(action.name);
        const QString tip = action.tip ? QString::fromUtf8(action.tip) : avaTip;
        // op is copied, because the array is gone by the time a button is clicked. Both buttons of
        // an entry share this handler.
        auto run = [this, op = action.op] {
            if (op)
                (m_lv.*op)();
            else
                m_lv.syncLvFromAva(false);
        };
        QToolButton* icon = PlanPanelTitle::actionButton(QStringLiteral("pv.lv.") + name,
                                                         QString::fromLatin1(action.icon), tip, m_header);
        // Keeps the icon's name for restyle, which draws it anew in the theme's colour.
        icon->setProperty("pvIcon", QString::fromLatin1(action.icon));
        connect(icon, &QToolButton::clicked, this, run);
        row->addWidget(icon);
        m_iconButtons << icon;
        QPushButton* wide = ZarnForm::button(QStringLiteral("pv.lv.wide.") + name, QString::fromUtf8(action.label),
                                             QString::fromLatin1(action.kind), QString(), m_header);
        // Only the AVA entry has a tip that says more than its label, so only its wide button gets
        // one.
        if (!action.tip)
            wide->setToolTip(avaTip);
        connect(wide, &QPushButton::clicked, this, run);
        row->addWidget(wide);
        m_wideButtons << wide;
    }
    column->addWidget(m_header);

    m_list = new PlanLvView(lv, model, std::move(jumps), this);
    column->addWidget(m_list, 1);
    m_empty = new QLabel(
        QStringLiteral("Noch keine LV-Positionen.\nMit „Neue LV-Position“ kannst du direkt eine Position anlegen."),
        this);
    m_empty->setObjectName(QStringLiteral("pv.lv.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(16, 16, 16, 16);
    column->addWidget(m_empty, 1);

    // Pointer moves, zoom and scroll, the tool, the save state, the selection and the panels change
    // nothing the cards show (the highlighted card follows highlightLv, which refreshes all).
    const PlanChanges unseen = PlanChanges(PlanChange::drawing) | PlanChange::view | PlanChange::tool |
                               PlanChange::saveState | PlanChange::selection | PlanChange::panels;
    connect(&model.events, &PlanViewerEvents::changed, this, [this, unseen](PlanChanges changes) {
        // Takes the unseen bits away: view together with tool leaves nothing and is skipped, while
        // a single other bit is enough to make the rows stale.
        if (!(changes & ~unseen))
            return;
        m_dirty = true;
        // While hidden only the flag is set, so many changes cost one rebuild when the sidebar is
        // shown again.
        if (isVisible())
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanLvSidebar::restyle);
    // The widgets so far have neither their form nor colours nor icons nor rows; these three calls
    // give them their first state.
    applyForm();
    restyle();
    follow();
}

// Builds the rows from the document and the highlighted id alone, in the order of
// LvListLogic::cards. The rows hold finished texts, so setRows can tell by comparing them whether
// anything visible has changed.
std::vector<PlanLvCardRow> PlanLvSidebar::rowsOf(const PlanStateDocument& document,
                                                 const std::optional<QString>& highlightedId)
{
    std::vector<PlanLvCardRow> rows;
    rows.reserve(document.lvPositions.size());
    for (const LvCardContent& card : LvListLogic::cards(document)) {
        const LvPosition& p = card.position;
        PlanLvCardRow row;
        row.id = p.id;
        row.number = p.number.isEmpty() ? lvDash : p.number;
        row.title = p.title;
        row.trade = p.trade;
        row.total = ZarnFormat::number(card.result.total()) + QLatin1Char(' ') + card.result.unit;
        row.count = card.count();
        row.ava = p.avaNodeId.has_value();
        // An empty highlightedId equals no id, so every card is then collapsed.
        row.expanded = highlightedId == p.id;
        // Lines are filled for the expanded card only, measurements before rooms; a collapsed one
        // shows just the total and the count, which are set above.
        if (row.expanded) {
            for (const PlanMeasurementPtr& m : card.measurements) {
                const auto [value, unit] = MeasurementService::valueParts(*m);
                row.lines.append({Line::Kind::measurement, m->id, m->quantityName,
                                  QuantityListLogic::planTitleFor(document, *m), value + QLatin1Char(' ') + unit});
            }
            for (const LvRoomQuantity& entry : card.rooms)
                row.lines.append({Line::Kind::room, entry.room.id, roomLineName(entry),
                                  QuantityListLogic::planLabel(document, entry.room.planPath),
                                  ZarnFormat::number(entry.value) + QLatin1Char(' ') + entry.unit});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Does nothing unless a change has marked the rows stale, so it can be called freely. The flag is
// cleared first, so a change arriving during the update marks them stale again.
void PlanLvSidebar::follow()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    const PlanSelection& sel = m_viewer.selection;
    std::vector<PlanLvCardRow> rows = rowsOf(m_viewer.document.data(), sel.highlightedLvId);
    // Asked here, like the size below, because the rows are moved into the list afterwards. It
    // decides whether the list or the hint takes the space.
    const bool none = rows.empty();
    m_count->setText(QString::number(rows.size()) + QStringLiteral(" Positionen"));
    m_list->setRows(std::move(rows));
    m_list->setVisible(!none);
    m_empty->setVisible(none);
}

// Compact shows the icon buttons without the count, wide the labelled buttons with it. The cards
// change form together with the header.
void PlanLvSidebar::applyForm()
{
    m_list->setCompact(m_compact);
    m_count->setVisible(!m_compact);
    for (QToolButton* button : m_iconButtons)
        button->setVisible(m_compact);
    for (QPushButton* button : m_wideButtons)
        button->setVisible(!m_compact);
}

void PlanLvSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only crossing the threshold switches the form; other widths leave the buttons as they are.
    const bool compact = compactAt(width());
    if (compact != m_compact) {
        m_compact = compact;
        applyForm();
    }
}

void PlanLvSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Makes up for the changes that came while the sidebar was hidden.
    follow();
}

// Sets all that depends on the theme outside the cards. Pixmaps and style sheets hold fixed
// colours, so they are made anew on each theme change; the cards repaint by themselves.
void PlanLvSidebar::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // The dots of the object name are escaped, since a bare dot would start a class selector and
    // the rule would not match the header.
    m_header->setStyleSheet(QStringLiteral("QWidget#pv\\.lv\\.header { background: %1; border-bottom: 1px solid %2; }")
                                .arg(css(t.surface), css(t.border)));
    m_icon->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("format_list_numbered"), 16, t.textMuted.toQColor(), devicePixelRatioF()));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.text)));
    m_count->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
    m_empty->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
    for (QToolButton* button : m_iconButtons)
        button->setIcon(ZarnIcons::icon(button->property("pvIcon").toString(), 16, t.textMuted.toQColor()));
}
