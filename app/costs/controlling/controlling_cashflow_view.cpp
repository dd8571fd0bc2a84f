/*
 * Shows invoices and payments as cards, a painted month list and a table. A stack holds three
 * pages in fixed order: skeleton 0, error text 1, content 2. refresh() drives it: it asks the
 * store for the invoices, picks the page from the store's error and data, and for the content
 * evaluates the figures once and hands them to cards, notice, month list and table. It runs at
 * construction, when the page's rows or loading state change, and when the store reports an
 * update.
 */
#include "costs/controlling/controlling_cashflow_view.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_table.h"
#include "core/util/zarn_clock.h"
#include "costs/controlling/controlling_execution_store.h"
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/controlling_view_parts.h"
#include "costs/controlling/kpi_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

namespace Cash = ControllingCashflow;

// The green colours both the paid bars and the table's paid column, so a change here reaches both.
constexpr quint32 dueOrange = 0xFFF09A28;
constexpr quint32 paidGreen = 0xFF2D964D;
constexpr quint32 overdueRed = 0xFFD43D3D;
constexpr double monthWidth = 74;
constexpr double amountWidth = 92;
constexpr double labelWidth = 58;
constexpr double barHeight = 7;

// Same order as the cells built in rowsOf(), which are matched by position.
const QList<ControllingTableColumn>& invoiceColumns()
{
    static const QList<ControllingTableColumn> list{
        {QStringLiteral("Rechnung"), {.flex = 2}},
        {QStringLiteral("Auftragnehmer"), {.flex = 2}},
        // Wider than the drawn 78, 100 and 96: the list's cells keep their gaps.
        {QStringLiteral("Datum"), {.width = 86}},
        {QStringLiteral("Fällig"), {.width = 86}},
        {QStringLiteral("Brutto"), {.right = true, .width = 110}},
        {QStringLiteral("Bezahlt"), {.right = true, .width = 110}},
        {QStringLiteral("Status"), {.width = 104}, true},
    };
    return list;
}

// A white card with a title and a subtitle over its content.
QFrame* titledCard(const QString& name, const QString& title, const QString& subtitle, QVBoxLayout** content)
{
    auto* card = new QFrame;
    card->setObjectName(name);
    const ZarnThemeTokens& t = zarn();
    // Dots in the object name are escaped, because in a style sheet #a.b would mean the id a with
    // the class b, and the rule would miss the card.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
            .arg(QString(name).replace(QLatin1Char('.'), QStringLiteral("\\.")), css(t.surface), css(t.border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(4);
    auto* heading = new QLabel(title);
    heading->setFont(zarnFont(15, 700));
    heading->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(css(t.text)));
    column->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle);
        sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none;").arg(css(t.textMuted)));
        column->addWidget(sub);
    }
    *content = column;
    return card;
}

QLabel* centredText(const QString& text, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; border: none;").arg(css(zarn().textMuted)));
    return label;
}

} // namespace

CashflowMonthList::CashflowMonthList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("controlling.cashflow.months"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CashflowMonthList::setMonths(std::vector<Cash::Month> months)
{
    m_months = std::move(months);
    // Three months give 186 pixels. An empty list keeps a height of 1 rather than 0, and update()
    // repaints even when the count, and so the height, stays the same.
    setFixedHeight(std::max(1, int(m_months.size()) * lineHeight));
    updateGeometry();
    update();
}

QSize CashflowMonthList::sizeHint() const
{
    return {320, std::max(1, int(m_months.size()) * lineHeight)};
}

void CashflowMonthList::paint(QPainter& p, const QRectF& rect, const std::vector<Cash::Month>& months)
{
    const ZarnThemeTokens& t = zarn();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont bold = zarnFont(13, 700);
    const QFont small = zarnFont(12, 500);
    const QFont amount = zarnFont(12, 600);
    for (size_t i = 0; i < months.size(); ++i) {
        const Cash::Month& month = months[i];
        const QRectF line(rect.left(), rect.top() + double(i) * lineHeight, rect.width(), lineHeight);
        // The separator sits on the upper edge of each line but the first; the half pixel centres
        // the 1 wide pen on a pixel row, which keeps it sharp.
        if (i > 0) {
            p.setPen(QPen(t.border.toQColor(), 1));
            p.drawLine(line.topLeft() + QPointF(0, 0.5), line.topRight() + QPointF(0, 0.5));
        }
        p.setFont(bold);
        p.setPen(t.text.toQColor());
        p.drawText(QRectF(line.left(), line.top(), monthWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   Cash::monthText(month.first));
        const double barsLeft = line.left() + monthWidth + 8;
        const double trackLeft = barsLeft + labelWidth;
        const double trackWidth = std::max(10.0, line.right() - amountWidth - 8 - trackLeft);
        const struct {
            QString label;
            double share;
            const ZarnDecimal& sum;
            quint32 color;
        } bars[] = {{QStringLiteral("Fällig"), month.dueShare(), month.due, dueOrange},
                    {QStringLiteral("Bezahlt"), month.paidShare(), month.paid, paidGreen}};
        for (int b = 0; b < 2; ++b) {
            const double middle = line.top() + lineHeight * (b == 0 ? 0.32 : 0.68);
            p.setFont(small);
            p.setPen(t.textMuted.toQColor());
            p.drawText(QRectF(barsLeft, middle - 9, labelWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, bars[b].label);
            // The grey track is drawn first and at full width, so a share of 0 still shows an
            // empty bar.
            const QRectF track(trackLeft, middle - barHeight / 2, trackWidth, barHeight);
            QPainterPath trackPath;
            trackPath.addRoundedRect(track, barHeight / 2, barHeight / 2);
            p.fillPath(trackPath, t.surfaceAlt.toQColor());
            if (bars[b].share > 0) {
                QPainterPath fill;
                // A share of 0.5 fills 80 of a 160 wide track; the cap at 1 stops the fill from
                // running into the amount.
                fill.addRoundedRect(
                    QRectF(track.left(), track.top(), track.width() * std::min(1.0, bars[b].share), barHeight),
                    barHeight / 2, barHeight / 2);
                p.fillPath(fill, QColor::fromRgba(bars[b].color));
            }
            p.setFont(amount);
            p.setPen(t.text.toQColor());
            p.drawText(QRectF(line.right() - amountWidth, middle - 9, amountWidth, 18),
                       Qt::AlignRight | Qt::AlignVCenter, Cash::moneyOrDash(bars[b].sum.toDouble()));
        }
    }
    p.restore();
}

void CashflowMonthList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_months);
}

// The store comes from the page state and is kept by reference like the state itself, so both have
// to stay alive while refresh() can run.
ControllingCashflowView::ControllingCashflowView(ControllingPageState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_store(ControllingExecutionStore::of(state))
{
    setObjectName(QStringLiteral("controlling.view.cashflow"));
    // refresh() switches pages by number, so the order of the addWidget() calls on this stack is
    // part of its logic.
    m_stack = new QStackedLayout(this);

    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(20, 20, 20, 20);
    auto* skeleton = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    skeleton->setObjectName(QStringLiteral("controlling.cashflow.skeleton"));
    loadingColumn->addWidget(skeleton);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loading);

    m_error = centredText(QString(), QStringLiteral("controlling.cashflow.error"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_stack->addWidget(m_error);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    for (int i = 0; i < 5; ++i) {
        auto* card = new KpiCard({}, content);
        card->setObjectName(QStringLiteral("controlling.cashflow.card.%1").arg(i));
        m_cards.append(card);
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("controlling.cashflow.notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; "
                       "padding: 10px 14px; font-weight: 600; }")
            .arg(css(ZarnColor::fromArgb(0xFFFFF7E8)), css(ZarnColor::fromArgb(0xFFF2D29A)),
                 css(ZarnColor::fromArgb(0xFF76551B))));
    column->addWidget(m_notice);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(14);
    QVBoxLayout* monthColumn = nullptr;
    QFrame* monthCard =
        titledCard(QStringLiteral("controlling.cashflow.monthCard"), QStringLiteral("Monatlicher Cashflow"),
                   QStringLiteral("Fällige Rechnungen und tatsächliche Zahlungen"), &monthColumn);
    // A second stack inside the card: the list at 0, the empty text at 1. The card's heading stays
    // in both cases.
    auto* monthBody = new QWidget;
    m_monthStack = new QStackedLayout(monthBody);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so the list needs no horizontal bar; its
    // fixed height is what makes the area scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrollInner = new QWidget;
    auto* scrollColumn = new QVBoxLayout(scrollInner);
    scrollColumn->setContentsMargins(0, 6, 0, 0);
    m_months = new CashflowMonthList;
    scrollColumn->addWidget(m_months);
    scrollColumn->addStretch(1);
    scroll->setWidget(scrollInner);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the background fill of its widget on; otherwise
    // the card's surface would be covered.
    scrollInner->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; "
                                         "border: none; }"));
    m_monthStack->addWidget(scroll);
    m_monthsEmpty = centredText(QStringLiteral("Noch keine Rechnungs- oder Zahlungsdaten vorhanden."),
                                QStringLiteral("controlling.cashflow.months.empty"));
    m_monthStack->addWidget(m_monthsEmpty);
    monthColumn->addWidget(monthBody, 1);
    lower->addWidget(monthCard, 4);
    m_table = new ControllingTableCard(invoiceColumns(), QStringLiteral("controlling.cashflow.table"));
    lower->addWidget(m_table, 6);
    column->addLayout(lower, 1);
    m_stack->addWidget(content);

    // A change of the amount basis alone is left out, since the figures here don't depend on it.
    connect(&state, &ControllingPageState::changed, this, [this](ControllingChanges changes) {
        if (changes & (ControllingChanges(ControllingChange::rows) | ControllingChange::loading))
            refresh();
    });
    // This closes a circle, as refresh() itself calls requestCashflow(). The store must not emit
    // this signal on every such call, or the two would call each other without end.
    connect(&m_store, &ControllingExecutionStore::cashflowUpdated, this, &ControllingCashflowView::refresh);
    refresh();
}

std::vector<ControllingTableRow> ControllingCashflowView::rowsOf(const Cash::Figures& figures)
{
    std::vector<ControllingTableRow> rows;
    rows.reserve(figures.invoices.size());
    for (const Cash::Invoice& invoice : figures.invoices) {
        const ZarnRow& row = invoice.row;
        const QString status = row.text(QStringLiteral("status"));
        std::vector<ControllingCell> cells{
            {.text = invoice.label(), .bold = true},
            {.text = row.text(QStringLiteral("bidder_name"))},
            {.text = Cash::dateText(row.value(QStringLiteral("invoice_date")))},
            {.text = Cash::dateText(row.value(QStringLiteral("due_date"))), .color = invoice.overdue ? overdueRed : 0},
            {.text = ZarnFormat::money(invoice.payable.toDouble()), .bold = true},
            {.text = Cash::moneyOrDash(row.real(QStringLiteral("paid_amount"))), .color = paidGreen, .bold = true},
            {.text = Cash::invoiceStatusLabel(status),
             .color = Cash::invoiceStatusColor(status),
             .bold = true,
             .pill = true,
             .pillRadius = 20,
             .pillOpacity = 0.11},
        };
        const QString id = row.text(QStringLiteral("id"));
        // The id is the row's key. Without one the position stands in, such as #3 for the fourth
        // row, so such a key moves when the order changes.
        rows.push_back({id.isEmpty() ? QStringLiteral("#") + QString::number(rows.size()) : id, std::move(cells), row});
    }
    return rows;
}

void ControllingCashflowView::refresh()
{
    m_store.requestCashflow();
    // An error hides earlier data, as it is tested before the rows. While a new read is pending
    // the old error is passed over, and the view shows the data it has or else the skeleton.
    if (const std::optional<QString>& error = m_store.cashflowError(); error && !m_store.cashflowPending()) {
        m_error->setText(QStringLiteral("Cashflow konnte nicht geladen werden:\n") + *error);
        m_stack->setCurrentIndex(1);
        return;
    }
    const std::optional<std::vector<Cash::Stored>>& rows = m_store.cashflow();
    // No value means there is no data to show yet. A loaded but empty list goes on to the content
    // page, where month list and table have their own empty texts.
    if (!rows) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // The current day is passed in from outside the calculation. The forecast comes from the
    // page's rows, which is why a change of the rows leads here too.
    const Cash::Figures figures = Cash::Figures::evaluate(*rows, ZarnClock::today(), Cash::netForecast(m_state.rows()));
    const std::vector<KpiFigure> cardFigures = Cash::cards(figures);
    for (size_t i = 0; i < cardFigures.size() && int(i) < m_cards.size(); ++i)
        m_cards[int(i)]->setFigure(cardFigures[i]);
    const std::optional<QString> notice = figures.notice();
    m_notice->setVisible(notice.has_value());
    // The text is cleared as well when there is no notice, so no old wording stays in the hidden
    // label.
    m_notice->setText(notice.value_or(QString()));
    m_months->setMonths(figures.months);
    m_monthStack->setCurrentIndex(figures.months.empty() ? 1 : 0);
    m_table->setRows(rowsOf(figures), QStringLiteral("Noch keine Rechnungen vorhanden."));
    // Switched last, so the content page appears already filled.
    m_stack->setCurrentIndex(2);
}

QWidget* makeControllingCashflowView(ControllingPageState& state)
{
    return new ControllingCashflowView(state);
}
