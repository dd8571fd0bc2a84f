/*
 * Paints a key figure as a card and arranges such cards in rows of equal width. KpiCard hands its
 * figure to a KpiCardPainter, which works out the layout anew on each paint from the figure and
 * the size alone. The same painter tells the narrowest width that keeps the value whole; the card
 * reports it as its minimum, and the grid takes the widest of these minimums to decide how many
 * columns fit. The grid's height and the cards' positions both go through columnsFor, so the
 * height asked of the layout matches the rows that are placed.
 */
#include "costs/controlling/kpi_card.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_text_lines.h"
#include "costs/controlling/controlling_ink.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 kpiCardBorder = 0xFFDCE3E9;
constexpr quint32 kpiSubtitleGrey = 0xFF657482;
constexpr quint32 kpiProgressTrack = 0xFFE8EDF1;

} // namespace

// Each part is placed from the one above it: the icon square ends at 12 + 30 = 42, the value
// starts at 54, the subtitle 6 below the value's line. A size of 28 (twice the padding) or less in
// either direction draws nothing; that return comes before save(), so save and restore stay
// paired.
void KpiCardPainter::paint(QPainter& p, QSizeF size) const
{
    if (size.width() <= 2 * padding || size.height() <= 2 * padding)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ZarnColor::fromArgb(figure.shownAccent()).toQColor();
    p.setPen(QPen(controllingInk(kpiCardBorder), 1));
    p.setBrush(controllingInk(0xFFFFFFFF));
    // Half a pixel in from the edge, the 1 wide pen fills the outermost pixel row instead of
    // straddling the widget's border and being cut.
    p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 10, 10);

    const double inner = size.width() - 2 * padding;
    // Head line: the tinted icon square and the title beside it.
    const QRectF box(padding, 12, iconBox, iconBox);
    // A copy, because the accent itself is still needed at full strength for the icon, the value
    // and the bar.
    QColor tint = accent;
    tint.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(box, 8, 8);
    if (!figure.icon.isEmpty()) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPixmap& icon = ZarnIcons::cached(figure.icon, 18, accent, dpr);
        p.drawPixmap(QPointF(box.center().x() - 9, box.center().y() - 9), icon);
    }
    const double titleLeft = box.right() + 10;
    const int titleWidth = int(std::max(0.0, size.width() - padding - titleLeft));
    // A narrow card makes the title smaller until its longest word fits on a line.
    QString longest;
    // Longest by number of characters, not by drawn width; among equals the first one counts.
    for (const QString& word : figure.title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.size() > longest.size())
            longest = word;
    const QFont titleFont = fittedFont(zarnFont(12.5, 700), longest, titleWidth, 9);
    // A word that does not fit even then is cut with an ellipsis rather than broken apart.
    const QFontMetricsF titleMetrics(titleFont);
    const QString title = titleMetrics.horizontalAdvance(longest) <= titleWidth
                              ? ZarnTextLines::lines(figure.title, titleFont, titleWidth, 2)
                              : titleMetrics.elidedText(figure.title, Qt::ElideRight, titleWidth);
    p.setFont(titleFont);
    p.setPen(controllingInk(0xFF263B4D));
    // The text area reaches 4 above and below the icon square, 38 in all, so that two lines have
    // room and stay centred on the icon.
    p.drawText(QRectF(titleLeft, box.top() - 4, titleWidth, iconBox + 8), Qt::AlignLeft | Qt::AlignVCenter, title);

    // The value, heavy, on one line.
    const QFont valueFont = fittedFont(zarnFont(20, 800), figure.value, inner, smallestValuePixels);
    const QFontMetricsF valueMetrics(valueFont);
    // Measured on the unshrunk font, so that the subtitles of neighbouring cards stay level
    // whatever size their values are fitted to.
    const double valueHeight = QFontMetricsF(zarnFont(20, 800)).height();
    const double valueTop = box.bottom() + 12;
    p.setFont(valueFont);
    p.setPen(accent);
    p.drawText(QRectF(padding, valueTop, inner, valueHeight), Qt::AlignLeft | Qt::AlignVCenter,
               valueMetrics.elidedText(figure.value, Qt::ElideRight, inner));

    // The subtitle, alone in grey or after the progress bar in the accent colour.
    const double lineTop = valueTop + valueHeight + 6;
    const std::optional<double> progress = figure.shownProgress();
    QFont subtitleFont = zarnFont(11.5, progress ? 700 : 400);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const QRectF line(padding, lineTop, inner, subtitleMetrics.height());
    p.setFont(subtitleFont);
    if (!progress) {
        p.setPen(controllingInk(kpiSubtitleGrey));
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   subtitleMetrics.elidedText(figure.subtitle, Qt::ElideRight, inner));
    } else {
        // The subtitle may take at most 60 % of the inner width, the track gets the rest less a
        // gap of 8. On a card 180 wide, inner is 152: a long subtitle is cut at 91.2 and the track
        // keeps 52.8.
        const double textWidth = std::min(subtitleMetrics.horizontalAdvance(figure.subtitle), inner * 0.6);
        const double track = std::max(0.0, inner - textWidth - 8);
        const QRectF bar(padding, line.center().y() - 2.5, track, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(controllingInk(kpiProgressTrack));
        p.drawRoundedRect(bar, 2.5, 2.5);
        // At zero the track stays bare. The filled part is a plain share of the track: 0.25 of
        // 52.8 is 13.2.
        if (*progress > 0) {
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * *progress, bar.height())), 2.5, 2.5);
        }
        p.setPen(accent);
        p.drawText(QRectF(line.right() - textWidth, line.top(), textWidth, line.height()),
                   Qt::AlignRight | Qt::AlignVCenter,
                   subtitleMetrics.elidedText(figure.subtitle, Qt::ElideRight, textWidth));
    }
    p.restore();
}

// A target width of 0 drives the font down to its smallest size. The text width is rounded up and
// gets both paddings plus 2 spare: 120.3 becomes 121 + 28 + 2 = 151.
double KpiCardPainter::minimumWidth() const
{
    const QFont valueFont = fittedFont(zarnFont(20, 800), figure.value, 0, smallestValuePixels);
    return std::ceil(QFontMetricsF(valueFont).horizontalAdvance(figure.value)) + 2 * padding + 2;
}

KpiCard::KpiCard(KpiFigure figure, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("controlling.kpi"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(KpiCardPainter::height));
    setFigure(std::move(figure));
    // A repaint is enough, since paint() asks for its colours each time and keeps none.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// An equal figure returns early, without a repaint. Name and tooltip are read from m_painter
// because `figure` has been moved from by then.
void KpiCard::setFigure(KpiFigure figure)
{
    KpiCardPainter next{std::move(figure)};
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = std::move(next);
    setAccessibleName(m_painter.figure.title);
    setToolTip(m_painter.figure.value + QStringLiteral(" · ") + m_painter.figure.subtitle);
    update();
}

QSize KpiCard::minimumSizeHint() const
{
    return {std::max(130, int(m_painter.minimumWidth())), int(KpiCardPainter::height)};
}

void KpiCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_painter.paint(painter, size());
}

// The grid becomes the cards' Qt parent and so deletes them with itself; the pointers must not be
// null. At least one column is enforced here because columnsFor needs an upper bound of 1 or more.
KpiCardGrid::KpiCardGrid(const std::vector<KpiCard*>& cards, int maxColumns, int spacing, QWidget* parent)
    : QWidget(parent), m_cards(cards), m_maxColumns(std::max(1, maxColumns)), m_spacing(spacing)
{
    setObjectName(QStringLiteral("controlling.kpiGrid"));
    for (KpiCard* card : m_cards)
        card->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int KpiCardGrid::cardMinimumWidth() const
{
    int widest = 0;
    for (const KpiCard* card : m_cards)
        widest = std::max(widest, card->minimumSizeHint().width());
    return widest;
}

int KpiCardGrid::columnsFor(int width) const
{
    const int count = int(m_cards.size());
    if (count == 0)
        return 1;
    // n cards need n widths but only n - 1 gaps, so one gap is added to the width before dividing.
    // Cards of 150 with gaps of 10 in 630: 640 / 160 = 4.
    const int fit =
        std::clamp((width + m_spacing) / (cardMinimumWidth() + m_spacing), 1, std::min(count, m_maxColumns));
    // Even rows: the fewest columns that still need no more rows.
    const int rows = (count + fit - 1) / fit;
    // Five cards of which four fit: (5 + 3) / 4 = 2 rows, then (5 + 1) / 2 = 3 columns, giving
    // three and two instead of four and one.
    return (count + rows - 1) / rows;
}

int KpiCardGrid::heightForWidth(int width) const
{
    const int count = int(m_cards.size());
    if (count == 0)
        return 0;
    const int columns = columnsFor(width);
    const int rows = (count + columns - 1) / columns;
    return rows * int(KpiCardPainter::height) + (rows - 1) * m_spacing;
}

QSize KpiCardGrid::sizeHint() const
{
    const int columns = std::min(int(m_cards.size()), m_maxColumns);
    const int width = columns * 180 + std::max(0, columns - 1) * m_spacing;
    return {width, heightForWidth(width)};
}

// At the width of a single card all cards stand in one column, so this height is that of the full
// stack.
QSize KpiCardGrid::minimumSizeHint() const
{
    return {cardMinimumWidth(), heightForWidth(cardMinimumWidth())};
}

void KpiCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void KpiCardGrid::place()
{
    const int columns = columnsFor(width());
    const double cell = (width() - (columns - 1) * m_spacing) / double(columns);
    for (size_t i = 0; i < m_cards.size(); ++i) {
        const int column = int(i) % columns;
        const int row = int(i) / columns;
        // Both edges are rounded, not the width, so errors don't add up and the last column ends
        // at the grid's edge. Width 502, three columns, gap 10: the cell is 160.67, the cards run
        // 0–161, 171–331 and 341–502.
        const int left = int(std::round(column * (cell + m_spacing)));
        const int right = int(std::round(column * (cell + m_spacing) + cell));
        m_cards[i]->setGeometry(left, row * (int(KpiCardPainter::height) + m_spacing), right - left,
                                int(KpiCardPainter::height));
    }
    // The rows may have changed with the width: the layout above asks again.
    if (height() != heightForWidth(width()))
        updateGeometry();
}
