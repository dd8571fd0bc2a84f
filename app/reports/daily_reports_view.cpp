/*
 * Shows the daily reports as a list of painted cards. Each report is first flattened into a row of
 * texts, the model holds these rows, and the delegate draws a whole card per row without child
 * widgets. The static rectangle functions are the one source of geometry: the delegate paints with
 * them and the view's hit-test overrides call them too, so a click lands where a part was drawn.
 * The layout runs from right to left: chevron, status pill, PDF button, and the texts get the
 * width that is left.
 */
#include "reports/daily_reports_view.h"

#include "core/format/zarn_format.h"
#include "core/reports/daily_report_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

// Shared by pillRect(), which measures the status with it, and the delegate, which draws with it;
// two different fonts would let the text overrun its pill.
QFont dailyPillFont()
{
    return zarnFont(11, 700);
}

// In a card 76 high starting at 0 the centre is 37, so the tile covers 16 to 57.
QRect dailyTileRect(const QRect& card)
{
    return {card.left() + 16, card.center().y() - 21, 42, 42};
}

} // namespace

DailyCardRow DailyCardRow::of(const DailyReport& report)
{
    // Filled by position: the last three fields are all strings, so a changed order here or in the
    // struct would still compile and swap the lines on the card.
    return {report.id, report.reportDate,
            report.weather ? DailyReportRules::weatherLine(report.weather) : QStringLiteral("Ohne Wetterdatensatz"),
            DailyReportRules::reportMeta(report), report.status};
}

QString DailyCardRow::dayText() const
{
    return ZarnFormat::date(day);
}

DailyCardModel::DailyCardModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Tag"), {.flex = 1}, [](const DailyCardRow& row) { return row.dayText(); })},
          parent)
{
}

// Paints a whole card per row; the view takes the clicks.
class DailyCardDelegate : public QStyledItemDelegate {
public:
    explicit DailyCardDelegate(DailyReportsView* view) : QStyledItemDelegate(view), m_view(view) {}

    // The gap below every card, the last one's too: all rows are alike, so a list of thousands is
    // laid out without asking each row.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The height is 76 + 8 = 84. The width of 100 does not shape the card, which takes its
        // width from the row rectangle in cardRect().
        return {100, DailyReportsView::cardHeight + DailyReportsView::cardGap};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const DailyCardRow& row = m_view->m_model->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QString key = m_view->cardKey(row.id);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = DailyReportsView::cardRect(option.rect);
        ReportCardsView::paintCard(p, card, m_view->hovered() == key);
        const QRect tile = dailyTileRect(card);
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(tile), 8, 8);
        p->fillPath(tilePath, t.accentSoft.toQColor());
        // 10 off each side of the 42 wide tile leaves 22, the size the icon is asked for, so it is
        // not scaled.
        p->drawPixmap(tile.adjusted(10, 10, -10, -10),
                      m_view->cardIcon(QStringLiteral("description"), 22, t.accent.toQColor()));

        const QRect pdf = DailyReportsView::pdfRect(row, option.rect);
        const QRect pill = DailyReportsView::pillRect(row, option.rect);
        const int textLeft = dailyTileRect(card).right() + 16;
        // On a narrow card the PDF button can lie left of the text start; the width then stops at
        // 0 instead of going negative.
        const int textWidth = std::max(0, pdf.left() - 12 - textLeft);
        const QFont bold = zarnFont(13.5, 700);
        const QFont small = zarnFont(11.5);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics smallMetrics(small);
        // The day line plus two small lines, each with a gap of 2. With line heights of 18 and 15
        // that is 18 + 2 * 17 = 52, so in a card with its centre at 37 the text starts at 11.
        const int block = boldMetrics.height() + 2 * (2 + smallMetrics.height());
        int top = card.center().y() - block / 2;
        p->setPen(t.text.toQColor());
        p->setFont(bold);
        p->drawText(QRect(textLeft, top, textWidth, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    row.dayText());
        top += boldMetrics.height() + 2;
        p->setPen(t.textMuted.toQColor());
        p->setFont(small);
        for (const QString& line : {row.weather, row.meta}) {
            p->drawText(QRect(textLeft, top, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        smallMetrics.elidedText(line, Qt::ElideRight, textWidth));
            top += smallMetrics.height() + 2;
        }

        // The button has a hover key of its own, so pointing at it lights the button and not the
        // card.
        m_view->paintPdfButton(p, pdf, m_view->hovered() == ReportCardsView::pdfKey(key), !m_view->busy());
        QPainterPath pillPath;
        pillPath.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
        p->fillPath(pillPath, DailyReportsView::statusFill(row.status));
        p->setPen(t.text.toQColor());
        p->setFont(dailyPillFont());
        p->drawText(pill, Qt::AlignCenter, row.status);
        m_view->paintChevron(p, card);
        p->restore();
    }

private:
    DailyReportsView* m_view;
};

DailyReportsView::DailyReportsView(QWidget* parent)
    : ReportCardsView(QStringLiteral("report.daily."), QStringLiteral("PDF erstellen"), parent)
{
    setObjectName(QStringLiteral("report.daily.list"));
    // A view does not own its model or delegate; both are made as its children so that they go
    // with it.
    m_model = new DailyCardModel(this);
    m_delegate = new DailyCardDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Holds only as long as the delegate's sizeHint() is the same for each row.
    setUniformItemSizes(true);
}

DailyReportsView::~DailyReportsView() = default;

void DailyReportsView::setRows(std::vector<DailyCardRow> rows)
{
    m_model->setRows(std::move(rows));
}

QColor DailyReportsView::statusFill(const QString& status)
{
    const ZarnThemeTokens& t = zarn();
    if (status != DailyReportRules::closed)
        return t.accentSoft.toQColor();
    // The green is made translucent, so the card's own fill shows through; the status text has the
    // same colour on either fill.
    QColor green = t.success.toQColor();
    green.setAlphaF(0.22);
    return green;
}

QRect DailyReportsView::cardRect(const QRect& rowRect)
{
    // Leaves the gap at the bottom of the row out, so the space between two cards belongs to
    // neither.
    return {rowRect.left(), rowRect.top(), rowRect.width(), cardHeight};
}

QRect DailyReportsView::pillRect(const DailyCardRow& row, const QRect& rowRect)
{
    const QRect card = cardRect(rowRect);
    // 10 of padding on each side: a status 70 wide gives a pill of 90. The width differs by status
    // and shifts the PDF button and the end of the texts with it.
    const int width = QFontMetrics(dailyPillFont()).horizontalAdvance(row.status) + 20;
    return {ReportCardsView::chevronRect(card).left() - 12 - width, card.center().y() - 12, width, 24};
}

QRect DailyReportsView::pdfRect(const DailyCardRow& row, const QRect& rowRect)
{
    const QRect card = cardRect(rowRect);
    // Ends 8 before the pill: with the pill at 400 the button covers 360 to 391.
    return {pillRect(row, rowRect).left() - 8 - 32, card.center().y() - 16, 32, 32};
}
