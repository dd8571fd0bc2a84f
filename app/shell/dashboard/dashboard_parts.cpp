/*
 * Builds the small pieces the dashboard cards are made of: colours, labels, framed cards, symbol
 * tiles, hint boxes and empty states, plus a Grid that arranges items by its width. Colours come
 * from the theme or a fixed value at the moment a piece is built, and nothing here recolours it
 * later. The builder functions return widgets without a parent, so the caller must put them into a
 * layout or give them one. Grid measures and positions through one shared routine, so the height
 * it reports matches what it lays out.
 */
#include "shell/dashboard/dashboard_parts.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace DashboardParts {

// Any alpha in the value is ignored and the colour is opaque; translucency is added through
// withAlpha.
QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// A fixed colour wins over the theme. A tint that has none and no case of its own ends up as the
// accent colour.
QColor color(DashboardTint tint)
{
    if (const std::optional<QRgb> fixed = dashboardFixedColor(tint))
        return rgb(*fixed);
    const ZarnThemeTokens& t = zarn();
    switch (tint) {
    case DashboardTint::mutedText:
        return t.textMuted.toQColor();
    case DashboardTint::success:
        return t.success.toQColor();
    default:
        break;
    }
    return t.accent.toQColor();
}

// Replaces the alpha rather than multiplying it, on a copy, so the caller's colour stays as it
// was. The range is 0 to 1.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QLabel* label(const QString& text, double px, int weight, const QColor& ink, bool wrap)
{
    auto* l = new QLabel(text);
    l->setFont(zarnFont(px, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, ink);
    l->setPalette(palette);
    l->setWordWrap(wrap);
    // Without text interaction the label lets mouse presses through to the widget around it.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

// Adding the content to the box's layout makes the box its parent. An empty title drops the whole
// header row, and the action text with it.
Box* card(const QString& title, QWidget* content, const QString& actionText, std::optional<QColor> border)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new Box(t.surface.toQColor(), border.value_or(t.border.toQColor()), 10);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    if (!title.isEmpty()) {
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        QLabel* heading = label(title.toUpper(), 12, 800, t.text.toQColor());
        // font() gives a copy, so the spacing takes effect only once the font is set again.
        QFont font = heading->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        heading->setFont(font);
        heading->setObjectName(QStringLiteral("dashboard.cardTitle"));
        header->addWidget(heading);
        header->addStretch(1);
        if (!actionText.isEmpty()) {
            QLabel* action = label(actionText, 12, 600, t.accent.toQColor());
            action->setObjectName(QStringLiteral("dashboard.cardAction"));
            header->addWidget(action);
        }
        column->addLayout(header);
    }
    column->addWidget(content);
    return box;
}

QLabel* icon(const QString& symbol, int px, const QColor& color)
{
    auto* l = new QLabel;
    // Each build makes its symbols anew: the cache draws each one once.
    l->setPixmap(ZarnIcons::cached(symbol, px, color, l->devicePixelRatioF()));
    l->setFixedSize(px, px);
    return l;
}

// The alpha applies to the background alone; the symbol is drawn in the colour as passed.
QWidget* symbolTile(const QString& symbol, const QColor& color, int side, int iconSize, double alpha, double radius)
{
    auto* tile = new Box(withAlpha(color, alpha), std::nullopt, radius);
    tile->setFixedSize(side, side);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon(symbol, iconSize, color), 0, Qt::AlignCenter);
    tile->setProperty("symbol", symbol);
    tile->setProperty("symbolColor", color.name());
    return tile;
}

QWidget* hintBox(const WeatherHint& hint)
{
    const QColor ink = rgb(hint.color);
    auto* box = new Box(withAlpha(ink, 0.10), withAlpha(ink, 0.35), 9);
    box->setObjectName(QStringLiteral("weather.hint"));
    box->setProperty("hintColor", ink.name());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(icon(hint.symbol, 22, ink), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const ZarnThemeTokens& t = zarn();
    texts->addWidget(label(hint.title, 13, 700, t.text.toQColor(), true));
    texts->addWidget(label(hint.advice, 12, 400, t.textMuted.toQColor(), true));
    // The stretch hands the texts all the width left beside the symbol, which their wrapped lines
    // need.
    row->addLayout(texts, 1);
    return box;
}

QWidget* emptyState(const QString& symbol, const QString& text, const QColor& iconColor)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    column->addWidget(icon(symbol, 28, iconColor), 0, Qt::AlignHCenter);
    QLabel* line = label(text, 13, 400, zarn().textMuted.toQColor(), true);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    box->setProperty("emptyText", text);
    return box;
}

Grid::Grid(QList<QWidget*> items, int wideFrom, int perRow, int narrowPerRow, int spacing, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_wideFrom(wideFrom), m_perRow(perRow), m_narrowPerRow(narrowPerRow),
      m_spacing(spacing)
{
    // The grid owns its items from here on. The loop reads m_items because the parameter has
    // already been moved from.
    for (QWidget* item : m_items)
        item->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a surrounding layout ask heightForWidth instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// An item's height at a width, within its own bounds (a tile of fixed height keeps it).
int heightOf(const QWidget* item, int width)
{
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. An item fixed at 40 with a hint of 28 gets 40.
    return std::clamp(h, item->minimumHeight(), std::max(item->minimumHeight(), item->maximumHeight()));
}

} // namespace

// Returns the total height at this width and moves the items only when apply is set, so measuring
// has no side effects.
int Grid::place(int width, bool apply) const
{
    if (m_items.isEmpty())
        return 0;
    const bool wide = width >= m_wideFrom;
    const int perRow = wide ? m_perRow : m_narrowPerRow;
    // Zero or less per row selects the flow, which also keeps the division below away from zero.
    if (perRow <= 0) {
        // A flow of the items at their own widths.
        int x = 0, y = 0, line = 0;
        for (QWidget* item : m_items) {
            const QSize hint = item->sizeHint();
            const int w = std::min(width, hint.width());
            // The x > 0 test keeps the first item of a line from wrapping and leaving an empty
            // line. With width 300, spacing 8 and three items of 120, the third would reach 256 +
            // 120 = 376 and starts a new line.
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + m_spacing;
                line = 0;
            }
            const int h = heightOf(item, w);
            if (apply)
                item->setGeometry(x, y, w, h);
            x += w + m_spacing;
            line = std::max(line, h);
        }
        return y + line;
    }
    // Width 900 with three per row and spacing 12 gives (900 - 24) / 3 = 292, at x 0, 304 and 608.
    // The lower bound of 1 covers widths the gaps alone use up.
    const int itemWidth = std::max(1, (width - (perRow - 1) * m_spacing) / perRow);
    int y = 0;
    for (qsizetype start = 0; start < m_items.size(); start += perRow) {
        int line = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + perRow, m_items.size()); ++i) {
            QWidget* item = m_items[i];
            // The tallest item must be known before any is placed, since the whole row shares its
            // height.
            line = std::max(line, heightOf(item, itemWidth));
        }
        for (qsizetype i = start; i < std::min<qsizetype>(start + perRow, m_items.size()); ++i)
            if (apply)
                m_items[i]->setGeometry(int(i - start) * (itemWidth + m_spacing), y, itemWidth, line);
        y += line + m_spacing;
    }
    // Each row added a gap after itself, so the last one is taken off.
    return y - m_spacing;
}

int Grid::heightForWidth(int width) const
{
    return place(width, false);
}

QSize Grid::sizeHint() const
{
    // At least m_wideFrom, so the hint always describes the wide arrangement.
    const int width = std::max(m_wideFrom, 200);
    return {width, place(width, false)};
}

QSize Grid::minimumSizeHint() const
{
    return {100, 0};
}

void Grid::resizeEvent(QResizeEvent*)
{
    place(width(), true);
    // Holds the height the rows need at the new width, so a parent layout can't squeeze them. A
    // resize this causes at the same width measures the same height and settles.
    setMinimumHeight(place(width(), false));
}

} // namespace DashboardParts
