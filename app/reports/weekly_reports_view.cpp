/*
 * Paints the week cards and works out their geometry. A WeekGroup becomes a WeekCardRow, the model
 * holds the rows, and the delegate asks the view's static functions for heights and rectangles.
 * The same functions serve the hit regions in the header, so what is painted and what is clicked
 * agree. Card height depends on how figureLines() breaks the figures at a given width, so
 * sizeHint() and paint() must work with the same width and font.
 */
#include "reports/weekly_reports_view.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_text_lines.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

// Sits 16 from the card's left edge and is centred in height: on a card 76 high starting at 0,
// center().y() is 37 and the tile starts at 15.
QRect weekTileRect(const QRect& card)
{
    return {card.left() + 16, card.center().y() - 22, 44, 44};
}

// Shared by measuring and painting. Two different fonts would break the lines in different places
// and give the wrong card height.
QFont weekFiguresFont()
{
    return zarnFont(11.5);
}

// The room of the middle texts: after the tile, before the PDF button and the chevron.
int weekTextWidth(int cardWidth)
{
    // The left side takes 76 and the right side 88, so a card 600 wide leaves 436. Below 164 the
    // result is held at 0 instead of turning negative.
    return std::max(0, cardWidth - (16 + 44 + 16) - (12 + 32 + 8 + 20 + 16));
}

} // namespace

WeekCardRow WeekCardRow::of(const WeekGroup& group)
{
    // Filled by position: the order must match the fields of WeekCardRow. The key becomes the
    // row's id, which the page later uses to find the week again.
    return {group.key(), group.week, group.range(), group.figures()};
}

WeekCardModel::WeekCardModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Woche"), {.flex = 1}, [](const WeekCardRow& row) { return row.range; })},
          parent)
{
}

// Paints a whole card per row; the view takes the clicks.
class WeekCardDelegate : public QStyledItemDelegate {
public:
    explicit WeekCardDelegate(WeeklyReportsView* view) : QStyledItemDelegate(view), m_view(view) {}

    // The row is the card plus the gap below it: 86 for a one-line card, 76 for the last one. The
    // height is worked out from the viewport's width, not from the nominal 100 returned here.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool last = index.row() == m_view->m_model->rowCount() - 1;
        const int height =
            WeeklyReportsView::cardHeightFor(m_view->m_model->at(index.row()), m_view->viewport()->width());
        return {100, height + (last ? 0 : WeeklyReportsView::cardGap)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const WeekCardRow& row = m_view->m_model->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QString key = m_view->cardKey(row.id);
        // The view has one hovered key, and the PDF button has its own, so the card is not
        // highlighted while the pointer is on the button.
        const bool hoverCard = m_view->hovered() == key;
        const bool hoverPdf = m_view->hovered() == ReportCardsView::pdfKey(key);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = WeeklyReportsView::cardRect(row, option.rect);
        ReportCardsView::paintCard(p, card, hoverCard);

        // "KW" above the number on an accent tile.
        const QRect tile = weekTileRect(card);
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(tile), 8, 8);
        p->fillPath(tilePath, t.accentSoft.toQColor());
        p->setPen(t.accent.toQColor());
        p->setFont(zarnFont(9.5, 600));
        // The two text boxes take up 5 to 39 of the tile's 44, which leaves 5 free above and
        // below.
        p->drawText(QRect(tile.left(), tile.top() + 5, tile.width(), 14), Qt::AlignHCenter | Qt::AlignVCenter,
                    QStringLiteral("KW"));
        p->setFont(zarnFont(16, 700));
        p->drawText(QRect(tile.left(), tile.top() + 17, tile.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter,
                    QString::number(row.week));

        const QRect pdf = WeeklyReportsView::pdfRect(row, option.rect);
        const int textLeft = tile.right() + 16;
        const int textWidth = weekTextWidth(card.width());
        const QFont bold = zarnFont(13.5, 700);
        const QFont small = weekFiguresFont();
        // Broken at the card's width, just as cardHeightFor() does it, so the lines painted here
        // are those the height was made for.
        const QString figures = WeeklyReportsView::figureLines(row.figures, card.width());
        const int figureLines = int(figures.count(QLatin1Char('\n'))) + 1;
        p->setPen(t.text.toQColor());
        p->setFont(bold);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        // Dates and figures are centred as one block. With line heights of 20 and 15, one line of
        // figures gives 39 and two give 54.
        const int block = boldMetrics.height() + 4 + figureLines * smallMetrics.height();
        const int top = card.center().y() - block / 2;
        p->drawText(QRect(textLeft, top, textWidth, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    boldMetrics.elidedText(row.range, Qt::ElideRight, textWidth));
        p->setPen(t.textMuted.toQColor());
        p->setFont(small);
        p->drawText(QRect(textLeft, top + boldMetrics.height() + 4, textWidth, figureLines * smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignTop, figures);

        // The PDF button: an icon button, dimmed while a PDF is being made.
        m_view->paintPdfButton(p, pdf, hoverPdf, !m_view->busy());
        m_view->paintChevron(p, card);
        p->restore();
    }

private:
    WeeklyReportsView* m_view;
};

WeeklyReportsView::WeeklyReportsView(QWidget* parent)
    : ReportCardsView(QStringLiteral("report.week."), QStringLiteral("Wochenbericht als PDF"), parent)
{
    setObjectName(QStringLiteral("report.weekly.list"));
    m_model = new WeekCardModel(this);
    m_delegate = new WeekCardDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // A new width may break the figures onto another line.
    setResizeMode(QListView::Adjust);
    // Passes the base class's signal on under the name the page connects to; the key goes through
    // as it is.
    connect(this, &ReportCardsView::cardOpened, this, &WeeklyReportsView::weekOpened);
}

WeeklyReportsView::~WeeklyReportsView() = default;

void WeeklyReportsView::setRows(std::vector<WeekCardRow> rows)
{
    m_model->setRows(std::move(rows));
    // The last card has no gap below it: the heights of the rows around it change.
    doItemsLayout();
}

// Ordinary spaces inside a figure become no-break spaces before wrapping, so a break can fall just
// at the spaces around the dots.
QString WeeklyReportsView::figureLines(const QString& figures, int cardWidth)
{
    // Broken between the figures, never inside one ("24 Personenstunden" stays together).
    QStringList parts = figures.split(QStringLiteral(" · "));
    for (QString& part : parts)
        part.replace(QLatin1Char(' '), QChar(0x00A0));
    const QString lines =
        ZarnTextLines::lines(parts.join(QStringLiteral(" · ")), weekFiguresFont(), weekTextWidth(cardWidth), 2);
    // The no-break spaces have done their work; the caller gets plain spaces and line breaks.
    return QString(lines).replace(QChar(0x00A0), QLatin1Char(' '));
}

// Each line break adds one line height to the 76: at a line height of 15, figures on two lines
// give 91.
int WeeklyReportsView::cardHeightFor(const WeekCardRow& row, int cardWidth)
{
    const int extra = int(figureLines(row.figures, cardWidth).count(QLatin1Char('\n')));
    return cardHeight + extra * QFontMetrics(weekFiguresFont()).height();
}

// The row rectangle may include the gap below the card, so its height is not used; the card's
// height is worked out anew.
QRect WeeklyReportsView::cardRect(const WeekCardRow& row, const QRect& rowRect)
{
    return {rowRect.left(), rowRect.top(), rowRect.width(), cardHeightFor(row, rowRect.width())};
}

// Placed from the right: a chevron starting at 564 puts the button at 524, 32 wide with 8 between
// them, centred in height.
QRect WeeklyReportsView::pdfRect(const WeekCardRow& row, const QRect& rowRect)
{
    const QRect card = cardRect(row, rowRect);
    return {ReportCardsView::chevronRect(card).left() - 8 - 32, card.center().y() - 16, 32, 32};
}
