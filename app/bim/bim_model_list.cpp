/*
 * Shows models as rounded tiles under headings and turns clicks, or string keys naming a tile,
 * into a signal to open a model or its menu. Rows enter through setRows; the delegate then
 * measures and paints each one, and keeps its broken lines between frames. Painting, hit testing
 * and key lookup share the static tileRect and menuRect, so a change to either moves the picture
 * and the clickable area together. The view holds the hovered row and the delegate reads it
 * through a pointer, so a hover change needs only a repaint.
 */
#include "bim/bim_model_list.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/ui/zarn_shaped_text.h"
#include "core/ui/zarn_text_lines.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <cmath>

namespace {

// A key is one of these prefixes followed by the row's title. keyAt builds keys and parse takes
// them apart, so both must use the same prefixes, and neither prefix may begin with the other.
const QString tileKeyPrefix = QStringLiteral("bim.model.");
const QString menuKeyPrefix = QStringLiteral("bim.menu.");

constexpr int tilePadding = 10;
// Left free above and below each tile, so two neighbouring tiles stand 6 pixels apart.
constexpr int tileGap = 3;

QFont nameFont()
{
    return zarnFont(13, 700);
}

QFont detailFont()
{
    return zarnFont(11.5, 400);
}

QFont missingFont()
{
    return zarnFont(11.5, 700);
}

QFont headingFont()
{
    return zarnFont(10.5, 700);
}

// The width left for text beside the menu button. A row 300 wide has a tile of 284, which leaves
// 260 minus menuSize for the text. The floor of 40 keeps the width positive in a very narrow view.
int textWidth(const QRect& row)
{
    return std::max(40, BimModelListView::tileRect(row).width() - 2 * tilePadding - BimModelListView::menuSize - 4);
}

// The tile's name and detail broken into at most two lines each.
struct TileText {
    QStringList name;
    QStringList detail;
    int nameHeight = 0;
    int detailHeight = 0;
};

// The list's fonts with what their lines need, taken again when the theme changes.
struct TileFonts {
    QFont name = nameFont();
    QFont detail = detailFont();
    QFont missing = missingFont();
    QFont heading = headingFont();
    // Members are initialised in the order of their declaration, so the spacings must stay below
    // the fonts they measure.
    int nameSpacing = QFontMetrics(name).lineSpacing();
    int detailSpacing = QFontMetrics(detail).lineSpacing();
    int missingSpacing = QFontMetrics(missing).lineSpacing();
};

TileText tileText(const BimListRow& row, const TileFonts& fonts, int width)
{
    TileText text;
    // Splitting an empty string still gives one empty entry, so an empty result takes the height
    // of one line.
    text.name = ZarnTextLines::lines(row.title, fonts.name, width, 2).split(QLatin1Char('\n'));
    text.detail = ZarnTextLines::lines(row.detail, fonts.detail, width, 2).split(QLatin1Char('\n'));
    text.nameHeight = fonts.nameSpacing * int(text.name.size());
    text.detailHeight = fonts.detailSpacing * int(text.detail.size());
    return text;
}

// Must add up the same steps paint takes downwards, or text runs out of its tile. With two name
// lines of 17 and one detail line of 15: 10 + 34 + 2 + 15 + 10 + 6 = 77. A missing file with a
// line of 15 adds 17, giving 94.
int tileHeight(const BimListRow& row, const TileFonts& fonts, const TileText& text)
{
    int height = tilePadding + text.nameHeight + 2 + text.detailHeight + tilePadding + 2 * tileGap;
    if (row.missing)
        height += 2 + fonts.missingSpacing;
    return height;
}

// The lines from the top of the box down, placed as QPainter::drawText places a text of several
// lines aligned to the top: each line on a whole pixel, the font's leading between them.
void drawLines(QPainter& p, ZarnShapedText& shaped, const QStringList& lines, int left, int top, int width)
{
    const QFontMetricsF metrics(shaped.font());
    double y = top;
    for (const QString& line : lines) {
        shaped.draw(p, QRectF(left, y, width, metrics.height()), line, Qt::AlignLeft, false);
        // Rounding up happens at every line, not once at the end: from 10 with a height of 15.4
        // and no leading, the next lines start at 26 and 42.
        y = std::ceil(y + metrics.height() + metrics.leading());
    }
}

class BimTileDelegate : public QStyledItemDelegate {
public:
    explicit BimTileDelegate(BimModelListView* view, const int* hoverRow)
        : QStyledItemDelegate(view), m_view(view), m_hoverRow(hoverRow)
    {
        forget();
    }

    // The fonts may have changed: every tile is broken into lines and shaped again.
    void forget()
    {
        m_fonts = TileFonts();
        m_name.setFont(m_fonts.name);
        m_detail.setFont(m_fonts.detail);
        m_missing.setFont(m_fonts.missing);
        m_heading.setFont(m_fonts.heading);
        // Kept lines are checked against width and texts but not against the font, so a font
        // change has to drop them all.
        m_texts.clear();
    }

    // Drops the kept lines of models no longer listed.
    void keepOnly(const QSet<QString>& ids)
    {
        for (auto it = m_texts.begin(); it != m_texts.end();)
            it = ids.contains(it.key()) ? std::next(it) : m_texts.erase(it);
    }

    // The height of 10 is arbitrary, since textWidth looks only at the width. While the viewport
    // is as wide as the painted row, paint finds the lines already kept from here.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const BimListRow& row = m_view->rows().at(index.row());
        const int width = m_view->viewport()->width();
        if (row.heading)
            return {width, BimModelListView::headingHeight};
        return {width, tileHeight(row, m_fonts, textOf(row, textWidth(QRect(0, 0, width, 10))))};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const BimListRow& row = m_view->rows().at(index.row());
        const QRect rect = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (row.heading) {
            p->setPen(t.textMuted.toQColor());
            m_heading.draw(*p, rect.adjusted(14, 12, -14, -4), row.title, Qt::AlignLeft);
            p->restore();
            return;
        }
        const QRect tile = BimModelListView::tileRect(rect);
        const bool hovered = *m_hoverRow == index.row();
        QPainterPath frame;
        // Half a pixel inwards puts the centre of a one pixel pen in the middle of a pixel, so the
        // straight edges stay sharp.
        frame.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Selection wins over hovering: a selected tile looks the same with the mouse on it.
        p->fillPath(frame, (row.selected ? t.accentSoft : hovered ? t.surfaceAlt : t.surface).toQColor());
        p->setPen(QPen((row.selected ? t.accent : t.border).toQColor(), row.selected ? 1.5 : 1));
        p->drawPath(frame);

        const int width = textWidth(rect);
        // Refers into the hash of kept lines, where another insertion could move the entry. Don't
        // call textOf for a different row while this is in use.
        const TileText& text = textOf(row, width);
        const int left = tile.left() + tilePadding;
        int y = tile.top() + tilePadding;
        p->setPen(t.text.toQColor());
        drawLines(*p, m_name, text.name, left, y, width);
        y += text.nameHeight + 2;
        p->setPen(t.textMuted.toQColor());
        drawLines(*p, m_detail, text.detail, left, y, width);
        y += text.detailHeight + 2;
        if (row.missing) {
            p->setPen(t.danger.toQColor());
            drawLines(*p, m_missing, {QStringLiteral("Datei nicht gefunden")}, left, y, width);
        }
        const QRect menu = BimModelListView::menuRect(rect);
        // Half of the 20 pixel icon is taken off the centre. The device's pixel ratio goes along
        // so that the icon suits the screen painted on.
        p->drawPixmap(menu.center() - QPoint(10, 10),
                      ZarnIcons::cached(QStringLiteral("more_vert"), 20, t.textMuted.toQColor(),
                                        p->device()->devicePixelRatioF()));
        p->restore();
    }

private:
    // Breaking a tile into lines is the dearest part of its size and paint, and a scrolled list
    // asks for the same tiles frame after frame: the lines stay per model while its texts and the
    // width do. Painting and sizes run on the UI thread only.
    struct KeptText {
        // textWidth never returns less than 40, so a new entry with -1 can't match and is filled
        // on first use.
        int width = -1;
        QString title;
        QString detail;
        TileText text;
    };

    // Breaks the lines again only when width, title or detail differ from the kept ones. It
    // inserts an entry for an unknown id, which is why setRows prunes with keepOnly.
    const TileText& textOf(const BimListRow& row, int width) const
    {
        KeptText& kept = m_texts[row.id];
        if (kept.width != width || kept.title != row.title || kept.detail != row.detail)
            kept = {width, row.title, row.detail, tileText(row, m_fonts, width)};
        return kept.text;
    }

    BimModelListView* m_view;
    const int* m_hoverRow;
    TileFonts m_fonts;
    // Mutable because sizeHint and paint are const but fill the kept lines and draw through the
    // shaped texts.
    mutable ZarnShapedText m_name, m_detail, m_missing, m_heading;
    mutable QHash<QString, KeptText> m_texts;
};

} // namespace

BimModelListView::BimModelListView(QWidget* parent) : QListView(parent)
{
    ZarnPaintedList::setUp(this);
    m_model = new BimListModel(
        {BimListModel::Column::ofText(QString(), {}, [](const BimListRow& r) { return r.title; })}, this);
    setModel(m_model);
    auto* delegate = new BimTileDelegate(this, &m_hoverRow);
    setItemDelegate(delegate);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this, delegate] {
        delegate->forget();
        viewport()->update();
    });
}

void BimModelListView::setRows(std::vector<BimListRow> rows)
{
    QSet<QString> ids;
    for (const BimListRow& row : rows)
        ids.insert(row.id);
    // The ids are gathered before the rows are moved away below. The cast relies on the delegate
    // set in the constructor; installing another kind would break it.
    static_cast<BimTileDelegate*>(itemDelegate())->keepOnly(ids);
    m_model->setRows(std::move(rows));
}

QRect BimModelListView::tileRect(const QRect& row)
{
    return row.adjusted(8, tileGap, -8, -tileGap);
}

// QRect::right() is the last pixel inside, left + width - 1. In a row from 0 to 299 the tile ends
// at 291 and the button at 286, leaving 5 pixels beside it.
QRect BimModelListView::menuRect(const QRect& row)
{
    const QRect tile = tileRect(row);
    return {tile.right() - 4 - menuSize, tile.top() + 6, menuSize, menuSize};
}

// Gives the row and whether the key means its menu. Headings are passed over, and of several tiles
// with the same title the first one is found.
std::optional<std::pair<int, bool>> BimModelListView::parse(const QString& key) const
{
    const bool menu = key.startsWith(menuKeyPrefix);
    if (!menu && !key.startsWith(tileKeyPrefix))
        return std::nullopt;
    const QString name = key.mid(menu ? menuKeyPrefix.size() : tileKeyPrefix.size());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const BimListRow& line = m_model->at(row);
        if (!line.heading && line.title == name)
            return std::pair(row, menu);
    }
    return std::nullopt;
}

std::optional<QRect> BimModelListView::hitRect(const QString& key) const
{
    const auto parsed = parse(key);
    if (!parsed)
        return std::nullopt;
    const QRect row = visualRect(m_model->index(parsed->first, 0));
    return parsed->second ? menuRect(row) : tileRect(row);
}

bool BimModelListView::press(const QString& key)
{
    const auto parsed = parse(key);
    if (!parsed)
        return false;
    // Scrolling comes first because activate takes the menu's screen position from where the row
    // is then displayed.
    scrollTo(m_model->index(parsed->first, 0), QAbstractItemView::EnsureVisible);
    activate(parsed->first, parsed->second);
    return true;
}

QString BimModelListView::keyAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const BimListRow& row = m_model->at(index.row());
    if (row.heading)
        return {};
    const QRect rect = visualRect(index);
    // The menu button lies within the tile, so it has to be tested before the tile.
    if (menuRect(rect).contains(point))
        return menuKeyPrefix + row.title;
    if (tileRect(rect).contains(point))
        return tileKeyPrefix + row.title;
    // The margins around a tile belong to no key, so they neither highlight it nor show the hand
    // cursor.
    return {};
}

void BimModelListView::activate(int row, bool menu)
{
    // A copy, so the id survives a receiver that replaces the rows during the signal. The row must
    // exist and be a tile, which both callers check.
    const QString id = m_model->at(row).id;
    if (menu) {
        const QRect button = menuRect(visualRect(m_model->index(row, 0)));
        emit menuRequested(id, viewport()->mapToGlobal(button.bottomLeft()));
        return;
    }
    emit modelClicked(id);
}

void BimModelListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        if (index.isValid() && !m_model->at(index.row()).heading) {
            const QRect rect = visualRect(index);
            if (menuRect(rect).contains(point) || tileRect(rect).contains(point)) {
                // Goes by row instead of by key, so tiles with equal titles still open their own
                // model. Returning here keeps the release from QListView, which therefore emits no
                // clicked signal for it.
                activate(index.row(), menuRect(rect).contains(point));
                event->accept();
                return;
            }
        }
    }
    QListView::mouseReleaseEvent(event);
}

void BimModelListView::mouseMoveEvent(QMouseEvent* event)
{
    const QString key = keyAt(event->position().toPoint());
    const int row = key.isEmpty() ? -1 : indexAt(event->position().toPoint()).row();
    // Repaints only when the row changes, not on every mouse movement within one tile.
    if (row != m_hoverRow) {
        m_hoverRow = row;
        viewport()->setCursor(row < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

bool BimModelListView::viewportEvent(QEvent* event)
{
    // No move event follows once the mouse has left, so the highlight is cleared here.
    if (event->type() == QEvent::Leave && m_hoverRow >= 0) {
        m_hoverRow = -1;
        viewport()->update();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (keyAt(help->pos()).startsWith(menuKeyPrefix))
            QToolTip::showText(help->globalPos(), QStringLiteral("Aktionen"), viewport());
        else
            QToolTip::hideText();
        // Reported as handled everywhere, so QListView shows no tooltip of its own; outside a menu
        // button an open one is hidden.
        return true;
    }
    return QListView::viewportEvent(event);
}
