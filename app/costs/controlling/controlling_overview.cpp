/*
 * Builds the overview tab of the controlling page: lifecycle strip, figure cards, charts, the
 * table of positions and two side lists. Each relevant change of the page state runs rebuild(),
 * which calculates all figures anew and replaces the whole scrolled content. The widgets inside
 * therefore get finished values in their constructors and need no update path of their own. Table
 * and side lists paint themselves from these values, while clicks go back to the page state or to
 * the row callback given to the overview.
 */
#include "costs/controlling/controlling_overview.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_text_lines.h"
#include "costs/controlling/controlling_ink.h"
#include "costs/controlling/controlling_lifecycle_strip.h"
#include "costs/controlling/controlling_page_state.h"
#include "costs/controlling/kpi_card.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

namespace T = ControllingTotals;

// These light colours are also the values controllingInk() looks for. One changed here without its
// counterpart there would stay light in a dark appearance.
constexpr quint32 overviewHeadBand = 0xFFF2F5F8;
constexpr quint32 overviewGreyBand = 0xFFF5F7F9;
constexpr quint32 overviewOddRow = 0xFFFBFCFD;
constexpr quint32 overviewWhite = 0xFFFFFFFF;
constexpr quint32 overviewHeadText = 0xFF263B4D;
constexpr quint32 overviewLineColor = 0xFFDCE3E9;
constexpr double overviewCellPadding = 6;
const QString overviewCostsTab = QStringLiteral("Kosten");

// Zero stands for a cell without a colour of its own, which then takes the theme's text colour.
QColor overviewCellInk(quint32 color)
{
    return color == 0 ? zarn().text.toQColor() : controllingInk(color);
}

// Tries the smaller font first and cuts the text only if it is still too wide at 9 pixels. A box
// 60 wide leaves 48 for the text after the padding on both sides.
void overviewDrawCell(QPainter& p, const QRectF& box, const T::Cell& cell, const QFont& font)
{
    QFont bold = font;
    bold.setBold(cell.bold);
    const QRectF inner = box.adjusted(overviewCellPadding, 0, -overviewCellPadding, 0);
    const QFont f = fittedFont(bold, cell.text, inner.width(), 9);
    const QFontMetricsF metrics(f);
    p.setFont(f);
    p.setPen(overviewCellInk(cell.color));
    p.drawText(inner, (cell.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(cell.text, Qt::ElideRight, inner.width()));
}

// A horizontal row of widgets of equal width.
QWidget* overviewEqualRow(const std::vector<QWidget*>& widgets, int spacing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The equal stretch is what shares the width evenly. The layout makes the widgets children of
    // the row.
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 1);
    return row;
}

} // namespace

// ---- status mark -----------------------------------------------------------------

void paintStatusMark(QPainter& p, QPointF centre, T::StatusMark mark)
{
    constexpr double r = 8;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(T::markColor(mark));
    // A position without figures gets a hollow ring with a bar instead of a filled disc. The
    // ring's radius of 7 and half its pen reach 7.75, so it is no larger than the other marks.
    // This branch leaves early and has to restore the painter itself.
    if (mark == T::StatusMark::noFigures) {
        p.setPen(QPen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r - 1, r - 1);
        p.drawLine(centre + QPointF(-3.5, 0), centre + QPointF(3.5, 0));
        p.restore();
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, r, r);
    QPen whiteStroke(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(whiteStroke);
    p.setBrush(Qt::white);
    if (mark == T::StatusMark::within) {
        QPainterPath check;
        check.moveTo(centre + QPointF(-3.5, 0.3));
        check.lineTo(centre + QPointF(-1, 2.8));
        check.lineTo(centre + QPointF(3.8, -2.4));
        // A filled path would be closed into a white triangle, so the check is drawn with the pen
        // alone.
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        // "i" for no budget, "!" over the budget: a stroke with a dot below or above it.
        const bool info = mark == T::StatusMark::noBudget;
        // Both signs use one stroke 4.8 long, shifted down for the "i" and up for the "!", with
        // the dot on the side left free.
        const double dotY = info ? -3.6 : 3.6;
        p.drawLine(centre + QPointF(0, info ? -0.8 : -4), centre + QPointF(0, info ? 4 : 0.8));
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre + QPointF(0, dotY), 1.1, 1.1);
    }
    p.restore();
}

// ---- ControllingCardBox ------------------------------------------------------------

ControllingCardBox::ControllingCardBox(ChartCardFrame frame, QWidget* body, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_frame(std::move(frame)), m_trailing(trailing)
{
    setAccessibleName(m_frame.title);
    auto* layout = new QVBoxLayout(this);
    // The head and the frame are painted by the box itself, so the margins keep the body off them.
    layout->setContentsMargins(1, int(ChartCardFrame::headHeight) + 1, 1, 8);
    layout->addWidget(body, 1);
    // The trailing widget belongs to the box but not to its layout; resizeEvent() places it over
    // the painted head.
    if (trailing)
        trailing->setParent(this);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void ControllingCardBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_frame.paint(p, size());
}

// Gives the trailing widget its preferred size, 10 pixels from the right edge and centred in the
// head. With a box 400 wide and a hint of 120 it starts at 270.
void ControllingCardBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_trailing)
        return;
    const QSize hint = m_trailing->sizeHint();
    m_trailing->setGeometry(width() - 10 - hint.width(), (int(ChartCardFrame::headHeight) - hint.height()) / 2,
                            hint.width(), hint.height());
}

// ---- ControllingOverviewTable --------------------------------------------------------

ControllingOverviewTable::ControllingOverviewTable(std::vector<Row> rows, std::vector<T::Cell> total,
                                                   std::function<void(const QString&)> open, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_total(std::move(total)), m_open(std::move(open))
{
    setObjectName(QStringLiteral("controlling.overview.table"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The table has no scrolling of its own, so it asks for the height of all its rows. The rows
    // are fixed at construction, hence once is enough.
    setMinimumHeight(sizeHint().height());
}

// An empty table reserves two rows for its message, the same height paintEvent() uses for it. The
// two must agree or the totals row is misplaced.
QSize ControllingOverviewTable::sizeHint() const
{
    const int body = m_rows.empty() ? 2 * rowHeight : int(m_rows.size()) * rowHeight;
    return {760, headHeight + body + totalHeight};
}

// Gives the left and right edge of each column, from which head, rows and totals are all drawn, so
// they line up.
std::vector<std::pair<double, double>> ControllingOverviewTable::columnSpans() const
{
    const auto& columns = T::tableColumns();
    double fixed = 0;
    int flex = 0;
    for (const T::TableColumn& c : columns) {
        fixed += c.width;
        flex += c.flex;
    }
    // The flexible columns share what the fixed ones leave: at a width of 760 with 200 fixed and
    // flex values adding up to 7, one unit is 80. If the widget is narrower than the fixed part
    // they shrink to zero, and the lower limit of 1 avoids a division by zero.
    const double share = std::max(0.0, width() - fixed) / std::max(1, flex);
    std::vector<std::pair<double, double>> spans;
    double x = 0;
    for (const T::TableColumn& c : columns) {
        const double w = c.flex ? c.flex * share : c.width;
        spans.emplace_back(x, x + w);
        x += w;
    }
    return spans;
}

// Gives -1 for the head, the totals row and an empty table.
int ControllingOverviewTable::rowAt(const QPointF& point) const
{
    const double y = point.y() - headHeight;
    // Checked before the conversion to int, which cuts towards zero and would take a point just
    // above the first row for row 0.
    if (y < 0 || m_rows.empty())
        return -1;
    const int index = int(y / rowHeight);
    return index < int(m_rows.size()) ? index : -1;
}

// Paints from top to bottom with y as the running position; the totals row lands directly below
// whatever came before it.
void ControllingOverviewTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto spans = columnSpans();
    const auto& columns = T::tableColumns();
    const double w = width();
    p.fillRect(QRectF(0, 0, w, headHeight), controllingInk(overviewHeadBand));
    const QFont headFont = zarnFont(11, 700);
    for (size_t i = 0; i < columns.size(); ++i) {
        // Flexible columns other than "Bezeichnung" have their heads on the right; fixed columns
        // keep theirs on the left.
        const bool right = columns[i].flex && columns[i].head != QStringLiteral("Bezeichnung");
        overviewDrawCell(p, QRectF(spans[i].first, 0, spans[i].second - spans[i].first, headHeight),
                         {columns[i].head, overviewHeadText, true, right}, headFont);
    }
    const QFont font = zarnFont(11.5);
    double y = headHeight;
    if (m_rows.empty()) {
        p.setFont(font);
        p.setPen(controllingInk(0xFF71808E));
        p.drawText(QRectF(0, y, w, 2 * rowHeight), Qt::AlignCenter, T::noPositions);
        y += 2 * rowHeight;
    }
    for (size_t r = 0; r < m_rows.size(); ++r, y += rowHeight) {
        const Row& row = m_rows[r];
        p.fillRect(QRectF(0, y, w, rowHeight), controllingInk(r % 2 ? overviewOddRow : overviewWhite));
        // Limited by both counts, so a row with fewer cells than columns leaves the remaining ones
        // blank.
        for (size_t i = 0; i < row.cells.size() && i < spans.size(); ++i)
            overviewDrawCell(p, QRectF(spans[i].first, y, spans[i].second - spans[i].first, rowHeight), row.cells[i],
                             font);
        // The mark goes into the middle of the last column. This needs at least one column in the
        // list.
        const auto& status = spans.back();
        paintStatusMark(p, QPointF((status.first + status.second) / 2, y + rowHeight / 2.0), row.mark);
    }
    p.fillRect(QRectF(0, y, w, totalHeight), controllingInk(overviewGreyBand));
    p.setPen(QPen(controllingInk(overviewLineColor), 1));
    // The half pixel puts the one pixel wide line on a single pixel row.
    p.drawLine(QPointF(0, y + 0.5), QPointF(w, y + 0.5));
    for (size_t i = 0; i < m_total.size() && i < spans.size(); ++i)
        overviewDrawCell(p, QRectF(spans[i].first, y, spans[i].second - spans[i].first, totalHeight), m_total[i], font);
}

// Hands the id of the row to the callback. Double clicks beside the rows, or without a callback,
// do nothing.
void ControllingOverviewTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = rowAt(event->position());
    if (index < 0 || !m_open)
        return;
    m_open(m_rows[size_t(index)].zarnId);
}

// ---- ControllingSideListView ---------------------------------------------------------

ControllingSideListView::ControllingSideListView(T::SideList list, std::vector<Entry> entries, QWidget* parent)
    : QWidget(parent), m_list(std::move(list)), m_entries(std::move(entries))
{
    setMinimumHeight(sizeHint().height());
}

// Number, amount and status have fixed widths of 38, 72 and 54; the title gets the rest. At a
// width of 300 the amount starts at 174, the status at 246, and 130 pixels remain for the title
// after a gap of 6.
void ControllingSideListView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double w = width();
    const QFont headFont = zarnFont(11, 700);
    const QFont font = zarnFont(11.5);
    const double titleLeft = 38;
    // On a very narrow widget the amount column stops at the title's left edge and does not run
    // into the numbers.
    const double amountLeft = std::max(titleLeft, w - 54 - 72);
    const double statusLeft = w - 54;
    p.fillRect(QRectF(0, 0, w, headHeight), controllingInk(overviewGreyBand));
    const auto head = [&](const QString& text, double left, double width, Qt::Alignment align) {
        p.setFont(headFont);
        p.setPen(controllingInk(overviewHeadText));
        p.drawText(QRectF(left + 4, 0, std::max(0.0, width - 8), headHeight), align | Qt::AlignVCenter, text);
    };
    head(QStringLiteral("Nr."), 0, titleLeft, Qt::AlignHCenter);
    head(QStringLiteral("Titel"), titleLeft, amountLeft - titleLeft, Qt::AlignLeft);
    head(QStringLiteral("Betrag"), amountLeft, 72, Qt::AlignRight);
    head(QStringLiteral("Status"), statusLeft, 54, Qt::AlignHCenter);
    // The head stays visible above the message; the row loop below is skipped.
    if (m_entries.empty()) {
        p.setFont(font);
        p.setPen(controllingInk(0xFF71808E));
        p.drawText(QRectF(0, headHeight, w, height() - headHeight), Qt::AlignCenter, T::noEntries);
        return;
    }
    // Used as it is, without controllingInk(), so the chip keeps its hue in both appearances.
    const QColor accent = QColor::fromRgba(m_list.accent);
    double y = headHeight;
    for (size_t i = 0; i < m_entries.size(); ++i, y += rowHeight) {
        const Entry& entry = m_entries[i];
        p.fillRect(QRectF(0, y, w, rowHeight), controllingInk(i % 2 ? overviewOddRow : overviewWhite));
        p.setFont(font);
        p.setPen(zarn().textMuted.toQColor());
        p.drawText(QRectF(0, y, titleLeft, rowHeight), Qt::AlignCenter, T::runningNumber(int(i)));
        QFont titleFont = zarnFont(11);
        const QFontMetricsF metrics(titleFont);
        const double titleWidth = std::max(0.0, amountLeft - titleLeft - 6);
        const QString title = ZarnTextLines::lines(entry.title, titleFont, int(titleWidth), 2);
        p.setFont(titleFont);
        p.setPen(zarn().text.toQColor());
        p.drawText(QRectF(titleLeft, y, titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        // 68 is the column's 72 less a gap of 4 before the status. The amount shrinks down to 9
        // pixels before it is cut.
        const QFont amountFont = fittedFont(font, entry.amount, 68, 9);
        p.setFont(amountFont);
        p.drawText(QRectF(amountLeft, y, 72 - 4, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetricsF(amountFont).elidedText(entry.amount, Qt::ElideRight, 68));
        // The chip: bold text in the accent on the accent at 12 %.
        const QFont chipFont = fittedFont(zarnFont(10, 700), m_list.chip, 44, 8);
        // The text gets 4 pixels on each side. Fitted to 44 it makes a chip of at most 52, which
        // stays inside the column of 54; a text 30 wide gives a chip of 38, placed 8 pixels into
        // the column.
        const double chipWidth = std::min(52.0, QFontMetricsF(chipFont).horizontalAdvance(m_list.chip) + 8);
        const QRectF chip(statusLeft + (54 - chipWidth) / 2, y + rowHeight / 2.0 - 9, chipWidth, 18);
        QColor tint = accent;
        tint.setAlphaF(0.12);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(chip, 9, 9);
        p.setFont(chipFont);
        p.setPen(accent);
        p.drawText(chip, Qt::AlignCenter, m_list.chip);
        // Smoothing is meant for the rounded chip alone, so the next row starts with the same
        // painter setting as the first.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

// ---- ControllingOverview ------------------------------------------------------------------

ControllingOverview::ControllingOverview(ControllingPageState& state, std::function<void(const QString&)> openRow,
                                         QWidget* parent)
    : QWidget(parent), m_state(state), m_openRow(std::move(openRow))
{
    setObjectName(QStringLiteral("controlling.view.overview"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Needs m_layout, into which it puts the content.
    rebuild();
    // A change of the amounts or the system also needs a rebuild, since the texts and the table
    // title were fixed when the content was built.
    connect(&state, &ControllingPageState::changed, this, [this](ControllingChanges changes) {
        if (changes &
            (ControllingChanges(ControllingChange::rows) | ControllingChange::amounts | ControllingChange::system))
            rebuild();
    });
}

// The function keeps a pointer to the page state, so it must not be used after the state is gone.
ControllingTotals::Num ControllingOverview::numOf(const ControllingPageState& state)
{
    return [page = &state](const ControllingRow& row, const QString& key) { return page->num(row, key); };
}

// Passes two ways to read values: one value per call, and a list of keys for one row that are
// written to an array in a single call.
ControllingTotals::Overview ControllingOverview::figuresOf(const ControllingPageState& state)
{
    return T::overview(state.rows(), numOf(state), state.gross(),
                       [page = &state](qsizetype index, const ControllingRow& row, const QStringList& keys,
                                       double* out) { page->nums(index, row, keys, out); });
}

void ControllingOverview::rebuild()
{
    // Comes first, because buildContent() and the cards it makes read m_figures.
    m_figures = figuresOf(m_state);
    // A rebuild keeps the scroll position.
    int scrolled = 0;
    if (auto* old = qobject_cast<QScrollArea*>(m_content.data())) {
        scrolled = old->verticalScrollBar()->value();
        m_layout->removeWidget(old);
        // Deleted from the event loop and not at once, so that a handler of a widget inside it
        // that is still running can finish.
        old->deleteLater();
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("controlling.overview.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(buildContent());
    scroll->viewport()->setAutoFillBackground(false);
    m_content = scroll;
    m_layout->addWidget(scroll);
    // The new area has no scroll range before its layout has run, and a value set now would be cut
    // back to it. The queued call comes later, and is dropped if this scroll area has been deleted
    // by then.
    if (scrolled)
        QMetaObject::invokeMethod(
            scroll, [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
}

// Stacks the sections in one column. Charts and bottom part share spare height at 42 to 50, while
// the strip and the card grids get no stretch.
QWidget* ControllingOverview::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("controlling.overview.content"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    // The callback holds a guarded pointer, so a tap after the page state has gone does nothing.
    column->addWidget(new ControllingLifecycleStrip(
        m_state.lifecycleFacts(), [state = QPointer<ControllingPageState>(&m_state)](const QString& tab) {
            if (state)
                state->setTab(tab);
        }));

    // The first T::firstRowCards figures go into the upper grid and the rest into the lower one;
    // with fewer figures the lower grid is empty.
    std::vector<KpiCard*> first;
    std::vector<KpiCard*> second;
    for (size_t i = 0; i < m_figures.cards.size(); ++i)
        (int(i) < T::firstRowCards ? first : second).push_back(new KpiCard(m_figures.cards[i]));
    // A narrow page puts fewer cards in a row rather than cutting an amount.
    column->addWidget(new KpiCardGrid(first, T::firstRowCards, 12));
    // Takes the column count of the upper grid, not its own number of cards, so both grids follow
    // the same division.
    column->addWidget(new KpiCardGrid(second, T::firstRowCards, 12));

    QWidget* charts = overviewEqualRow(
        {ControllingCharts::stageCard(m_figures.stages), ControllingCharts::positionCard(m_figures.top)}, 12);
    charts->setObjectName(QStringLiteral("controlling.overview.charts"));
    charts->setMinimumHeight(250);
    column->addWidget(charts, 42);

    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("controlling.overview.bottom"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(12);
    // The table takes 72 parts of the width and the two lists, one above the other at equal
    // height, take 28.
    bottomRow->addWidget(tableCard(), 72);
    auto* lists = new QVBoxLayout;
    lists->setSpacing(12);
    lists->addWidget(sideCard(T::openChanges(), m_figures.open), 1);
    lists->addWidget(sideCard(T::approvedChanges(), m_figures.approved), 1);
    bottomRow->addLayout(lists, 28);
    column->addWidget(bottom, 50);
    return content;
}

// Wraps the table in a sideways scroll area and that in a card, whose head carries the link to the
// costs tab. Double clicks on a row go to m_openRow instead.
QWidget* ControllingOverview::tableCard()
{
    const ControllingColumns::Num num = numOf(m_state);
    const double budget = m_figures.totals.budget;
    std::vector<ControllingOverviewTable::Row> rows;
    // Cells and mark are calculated here for each row with the total budget, so the table itself
    // needs no access to the page state.
    for (const ControllingRow& row : m_figures.table)
        rows.push_back(
            {row.zarnId, T::rowCells(row, num, budget, m_state.isHeading(row)), T::statusMark(row, num, budget)});
    auto* table = new ControllingOverviewTable(std::move(rows), T::totalCells(m_figures.totals), m_openRow);
    auto* link = new QPushButton(QStringLiteral("Detailansicht öffnen →"));
    link->setObjectName(QStringLiteral("controlling.overview.details"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: #0E68B3; border: none; font-weight: 600; padding: 2px 4px; }"
                       "QPushButton:hover { text-decoration: underline; }"));
    // Guarded like the callback of the strip, since the link holds no claim on the life of the
    // page state.
    connect(link, &QPushButton::clicked, this, [state = QPointer<ControllingPageState>(&m_state)] {
        if (state)
            state->setTab(overviewCostsTab);
    });
    // A narrow card scrolls the table sideways.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("controlling.overview.tableScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Vertical scrolling is left to the page around it; the minimum height set below makes room
    // for all rows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(table);
    // The height of the horizontal bar is added, so that the bar does not cover the totals row
    // when it appears.
    scroll->setMinimumHeight(table->minimumHeight() + scroll->horizontalScrollBar()->sizeHint().height());
    scroll->viewport()->setAutoFillBackground(false);
    // The box takes over both widgets: the scroll area through its layout, the link as its child.
    auto* box = new ControllingCardBox(ChartCardFrame{T::tableTitle(m_state.system())}, scroll, link);
    box->setObjectName(QStringLiteral("controlling.overview.tableCard"));
    return box;
}

// Turns the rows into finished texts, with the amount read under the list's own key. The texts do
// not follow later changes; a rebuild makes a new card. An empty list is passed on, and the view
// then shows its message.
QWidget* ControllingOverview::sideCard(const T::SideList& list, const ControllingRows& rows)
{
    std::vector<ControllingSideListView::Entry> entries;
    for (const ControllingRow& row : rows)
        entries.push_back({row.displayTitle, ZarnFormat::money(m_state.num(row, list.key))});
    auto* view = new ControllingSideListView(list, std::move(entries));
    // The key in the object name keeps the two lists apart when widgets are looked up by name.
    view->setObjectName(QStringLiteral("controlling.overview.list.") + list.key);
    ChartCardFrame frame{list.title};
    frame.trailingText = QStringLiteral("Alle anzeigen →");
    frame.trailingColor = zarn().accent.toQColor();
    return new ControllingCardBox(std::move(frame), view);
}
