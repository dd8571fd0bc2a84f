/*
 * Draws the framed cards with two kinds of bar chart: upright bars per cost stage and paired
 * horizontal bars per cost position. Each chart painter is a plain value whose layout() turns a
 * size into rectangles, lines and placed texts, and whose paint() draws that result, so the
 * geometry can be had without a painter. ControllingChartCard holds one of them in a variant,
 * paints the frame, moves the origin to the body and lets the held painter draw there. Texts are
 * measured and drawn with the same fonts; a change to one side must reach the other.
 */
#include "costs/controlling/controlling_charts.h"

#include "core/ava/controlling_totals.h"
#include "core/theme/zarn_theme_context.h"
#include "costs/controlling/controlling_ink.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

namespace T = ControllingTotals;

constexpr quint32 chartWhite = 0xFFFFFFFF;
constexpr quint32 chartCardBorder = 0xFFDCE3E9;
constexpr quint32 chartTitleColor = 0xFF263B4D;
constexpr quint32 chartLegendGrey = 0xFF53616E;

// A text laid out at most `maxWidth` wide (cut with "…" beyond), its box placed by `place` from
// its laid-out size.
template <class Place>
ChartText chartPlaced(const QString& text, const QFont& font, double maxWidth, QColor color, Place place)
{
    const QFontMetricsF metrics(font);
    // A negative width counts as 0; callers pass values such as slot - 2, which drop below 0 when
    // many bars share a small chart.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
    const QSizeF size(std::min(metrics.horizontalAdvance(shown), std::max(0.0, maxWidth)), metrics.height());
    return {shown, QRectF(place(size), size), color};
}

void chartDrawTexts(QPainter& p, const std::vector<ChartText>& texts, const QFont& font)
{
    p.setFont(font);
    for (const ChartText& t : texts) {
        p.setPen(t.color);
        // The box was measured exactly, so one unit more on both sides keeps rounding from cutting
        // the outer glyphs. As it grows evenly, the centred text does not move.
        p.drawText(t.box.adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, t.text);
    }
}

// Code (bold) and title broken into at most two lines of `width`, the second cut with "…".
void chartDrawRowLabel(QPainter& p, const BudgetBarsPainter::Layout::RowLabel& label, const QFont& font)
{
    QString text = label.code.isEmpty() ? label.title : label.code + QStringLiteral("  ") + label.title;
    QFont bold = font;
    bold.setBold(true);
    QTextCharFormat boldFormat;
    boldFormat.setFont(bold);
    // With an empty code the range has length 0, so nothing turns bold and the title stands alone.
    const QList<QTextLayout::FormatRange> formats{{0, int(label.code.size()), boldFormat}};
    const double width = label.area.width();
    const double lineHeight = QFontMetricsF(font).height() * 1.2 / 1.35;
    // Breaks the text into lines of the given width and returns their number. It can run again on
    // the same layout, where the new text replaces the old lines.
    const auto build = [&](const QString& content, QTextLayout& layout) {
        layout.setText(content);
        layout.setFont(font);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, lines * lineHeight));
            ++lines;
        }
        layout.endLayout();
        return lines;
    };
    QTextLayout layout;
    // Too long for two lines: the first line's characters stay, and the whole rest is cut to one
    // width and laid out again. If the second line starts at character 25, left(25) is kept and
    // the text from 25 on gets the ellipsis.
    if (build(text, layout) > 2) {
        const int second = layout.lineAt(1).textStart();
        // A code that runs on into the second line is measured bold, as bold glyphs are usually
        // wider and the regular font would then cut too late.
        const QFontMetricsF metrics(second < label.code.size() ? bold : font);
        text = text.left(second) + metrics.elidedText(text.mid(second), Qt::ElideRight, width);
        build(text, layout);
    }
    const int lines = std::min(2, layout.lineCount());
    const double height = lines * lineHeight;
    const QPointF origin(label.area.left(), label.area.center().y() - height / 2);
    p.setPen(controllingInk(0xFF334657));
    for (int i = 0; i < lines; ++i)
        layout.lineAt(i).draw(&p, origin);
}

} // namespace

// ---- LegendDot ------------------------------------------------------------

double LegendDot::width() const
{
    // Square, gap and text; the 8 and 4 must match the offset of 12 in paint(), or the card's head
    // would reserve the wrong room.
    return 8 + 4 + QFontMetricsF(zarnFont(11)).horizontalAdvance(label);
}

void LegendDot::paint(QPainter& p, QSizeF size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0, size.height() / 2 - 4, 8, 8), 2, 2);
    p.setFont(zarnFont(11));
    p.setPen(controllingInk(chartLegendGrey));
    p.drawText(QRectF(12, 0, std::max(0.0, size.width() - 12), size.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.restore();
}

// ---- ChartCardFrame -------------------------------------------------------

bool ChartCardFrame::shouldRepaint(const ChartCardFrame& previous) const
{
    // The legend sizes are compared first, so the loop below can index both lists safely within
    // their bounds.
    if (title != previous.title || trailingText != previous.trailingText || trailingColor != previous.trailingColor ||
        legend.size() != previous.legend.size())
        return true;
    for (size_t i = 0; i < legend.size(); ++i)
        if (legend[i].shouldRepaint(previous.legend[i]))
            return true;
    return false;
}

// The room below the head, its 1 wide dividing line and the padding. A card too small for these
// gives a size of 0 instead of a negative one.
QRectF ChartCardFrame::body(QSizeF size)
{
    return QRectF(bodyPadding, headHeight + 1 + bodyPadding, std::max(0.0, size.width() - 2 * bodyPadding),
                  std::max(0.0, size.height() - headHeight - 1 - 2 * bodyPadding));
}

void ChartCardFrame::paint(QPainter& p, QSizeF size) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(controllingInk(chartCardBorder), 1));
    p.setBrush(controllingInk(chartWhite));
    p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 8, 8);
    // The head is filled from the right, and this edge moves left with each piece. In a card 300
    // wide it starts at 286; a legend entry 42 wide begins at 244 and the next one ends at 234.
    // The title gets what remains and is cut to it, so it is drawn after them.
    double right = size.width() - 14;
    if (!trailingText.isEmpty()) {
        const QFont font = zarnFont(12, 600);
        const double w = QFontMetricsF(font).horizontalAdvance(trailingText);
        p.setFont(font);
        p.setPen(trailingColor);
        p.drawText(QRectF(right - w, 0, w, headHeight), Qt::AlignRight | Qt::AlignVCenter, trailingText);
        right -= w + 12;
    } else {
        // Walked backwards, so that the entries read from left to right in their list order
        // although they are placed from the right.
        for (auto it = legend.rbegin(); it != legend.rend(); ++it) {
            const double w = it->width();
            p.save();
            p.translate(right - w, 0);
            it->paint(p, QSizeF(w, headHeight));
            p.restore();
            right -= w + 10;
        }
    }
    const QFont titleFont = zarnFont(13.5, 700);
    const QFontMetricsF metrics(titleFont);
    p.setFont(titleFont);
    p.setPen(controllingInk(chartTitleColor));
    const double titleWidth = std::max(0.0, right - 14);
    p.drawText(QRectF(14, 0, titleWidth, headHeight), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(title, Qt::ElideRight, titleWidth));
    p.setPen(QPen(controllingInk(chartCardBorder), 1));
    p.drawLine(QPointF(1, headHeight + 0.5), QPointF(size.width() - 1, headHeight + 0.5));
    p.restore();
}

// ---- CostStageBarsPainter ----------------------------------------------------

CostStageBarsPainter::Layout CostStageBarsPainter::layout(QSizeF size) const
{
    Layout out;
    const double a = size.width() - axisWidth - rightMargin;
    const double d = size.height() - topMargin - bottomMargin;
    if (a <= 0 || d <= 0 || stages.empty())
        return out;
    // Starting at 1 keeps the scale above 0 when the amounts are all zero, so the division by it
    // below stays defined.
    double top = 1;
    for (const auto& [label, amount] : stages)
        top = std::max(top, std::abs(amount));
    // Leaves headroom for the value labels: a largest amount of 100 gives a scale of 112, so its
    // bar takes about 89 percent of the plot height.
    const double m = 1.12 * top;
    const QFont font = ControllingCharts::labelFont();
    const QFont bold = ControllingCharts::labelFont(700);
    // Five lines from top to base; with a scale of 112 they are labelled for 112, 84, 56, 28 and
    // 0.
    for (int i = 0; i <= 4; ++i) {
        const double y = topMargin + i * d / 4;
        out.grid.emplace_back(axisWidth, y, axisWidth + a, y);
        out.axisLabels.push_back(
            chartPlaced(T::compactMoney((4 - i) * m / 4), font, 39, controllingInk(0xFF71808E),
                        [y](QSizeF s) { return QPointF(axisWidth - s.width() - 5, y - s.height() / 2); }));
    }
    const double slot = a / double(stages.size());
    // Bars take 58 percent of their slot within fixed limits: a slot of 40 gives 23.2, while one
    // of 100 would give 58 and is held at 54.
    const double barWidth = std::clamp(0.58 * slot, 12.0, 54.0);
    const double base = topMargin + d;
    for (size_t i = 0; i < stages.size(); ++i) {
        const auto& [label, amount] = stages[i];
        const double centre = axisWidth + double(i) * slot + slot / 2;
        // A zero amount gets neither bar nor value, but its stage name below is still placed.
        // Negative amounts rise from the base by their absolute size, and the label is made from
        // the signed amount.
        if (amount != 0.0) {
            const double height = d * std::clamp(std::abs(amount) / m, 0.0, 1.0);
            const QRectF bar(centre - barWidth / 2, base - height, barWidth, height);
            out.bars.emplace_back(bar, QColor::fromRgba(T::stageColor(label)));
            out.valueLabels.push_back(
                chartPlaced(T::compactMoney(amount), bold, slot - 2, controllingInk(chartTitleColor), [&](QSizeF s) {
                    // The value sits 3 above its bar. In a low chart it would leave the plot at
                    // the top, so it is held at the margin and may then overlap the bar.
                    const double labelTop = std::clamp(bar.top() - s.height() - 3, topMargin, topMargin + d);
                    return QPointF(centre - s.width() / 2, labelTop);
                }));
        }
        out.stageLabels.push_back(chartPlaced(label, font, slot - 2, controllingInk(0xFF657482),
                                              [&](QSizeF s) { return QPointF(centre - s.width() / 2, base + 7); }));
    }
    return out;
}

void CostStageBarsPainter::paint(QPainter& p, QSizeF size) const
{
    const Layout l = layout(size);
    if (l.empty())
        return;
    p.save();
    p.setPen(QPen(controllingInk(0xFFE4E9ED), 1));
    for (const QLineF& line : l.grid)
        p.drawLine(line);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const auto& [rect, color] : l.bars) {
        p.setBrush(color);
        p.drawRoundedRect(rect, 3, 3);
    }
    chartDrawTexts(p, l.axisLabels, ControllingCharts::labelFont());
    chartDrawTexts(p, l.valueLabels, ControllingCharts::labelFont(700));
    chartDrawTexts(p, l.stageLabels, ControllingCharts::labelFont());
    p.restore();
}

// ---- BudgetBarsPainter ----------------------------------------------------------

BudgetBarsPainter::Layout BudgetBarsPainter::layout(QSizeF size) const
{
    Layout out;
    const double w = size.width();
    // The label column takes 28 percent of the width within limits: 168 of 600, but 120 of 300 and
    // 230 of 1000.
    const double labelColumn = std::clamp(0.28 * w, 120.0, 230.0);
    const double plot = w - labelColumn - valueRoom;
    if (plot <= 0 || !rows || rows->isEmpty())
        return out;
    out.labelColumn = labelColumn;
    const QString budget = QStringLiteral("budget");
    const QString contract = QStringLiteral("contract_amount");
    const QString invoices = QStringLiteral("invoices_checked");
    // The budget counts for the scale although it has no bar of its own. With a budget of 200 as
    // the largest value, a contract of 100 fills half of the plot. Starting at 1 avoids a division
    // by 0.
    double m = 1;
    for (const ControllingRow& row : *rows)
        m = std::max({m, T::stored(row, budget), T::stored(row, contract), T::stored(row, invoices)});
    const double band = size.height() / double(rows->size());
    const double thickness = std::clamp(0.24 * band, 6.0, 14.0);
    for (int i = 0; i <= 4; ++i) {
        const double x = labelColumn + i * plot / 4;
        out.grid.emplace_back(x, 0, x, size.height());
    }
    const QFont font = ControllingCharts::labelFont(600);
    for (qsizetype i = 0; i < rows->size(); ++i) {
        const ControllingRow& row = rows->at(i);
        const double centre = double(i) * band + band / 2;
        out.rowLabels.push_back({QRectF(0, centre - band / 2, std::max(0.0, labelColumn - 10), band),
                                 row.displayCode.trimmed(), row.displayTitle.trimmed()});
        // The contract bar ends 2 above the middle of the row and the invoice bar starts 2 below
        // it. Both colours are repeated in the legend of positionCard() and must change together.
        const std::pair<const QString*, quint32> kinds[] = {{&contract, 0xFF1769AA}, {&invoices, 0xFF3E9A53}};
        for (int k = 0; k < 2; ++k) {
            const double amount = T::stored(row, *kinds[k].first);
            const double length = plot * amount / m;
            const double top = k == 0 ? centre - thickness - 2 : centre + 2;
            // Zero and negative amounts get an empty rectangle, but their label is still placed, 5
            // right of the label column. For a longer bar the label starts 5 behind its end.
            const QRectF rect = length > 0 ? QRectF(labelColumn, top, length, thickness) : QRectF();
            const bool zero = amount == 0.0;
            const QColor color = controllingInk(zero ? T::dashGrey : 0xFF53616E);
            ChartText label = chartPlaced(
                zero ? QStringLiteral("–") : T::shortMoney(amount), font, valueRoom * 4, color, [&](QSizeF s) {
                    return QPointF(labelColumn + std::max(0.0, length) + 5, top + thickness / 2 - s.height() / 2);
                });
            // Two entries are added per row, so the bars of row i stand at 2i and 2i + 1.
            out.bars.push_back({rect, QColor::fromRgba(kinds[k].second), std::move(label)});
        }
    }
    return out;
}

void BudgetBarsPainter::paint(QPainter& p, QSizeF size) const
{
    const Layout l = layout(size);
    if (l.empty())
        return;
    p.save();
    p.setPen(QPen(controllingInk(0xFFEDF1F4), 0));
    for (const QLineF& line : l.grid)
        p.drawLine(line);
    const QFont font = ControllingCharts::labelFont();
    for (const Layout::RowLabel& label : l.rowLabels)
        chartDrawRowLabel(p, label, font);
    p.setRenderHint(QPainter::Antialiasing);
    std::vector<ChartText> labels;
    for (const Bar& bar : l.bars) {
        // Without a rectangle only the drawing is skipped; the label is kept, so a zero still
        // shows its dash.
        if (!bar.rect.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(bar.color);
            p.drawRoundedRect(bar.rect, 3, 3);
        }
        labels.push_back(bar.label);
    }
    chartDrawTexts(p, labels, ControllingCharts::labelFont(600));
    p.restore();
}

// ---- ControllingChartCard -------------------------------------------------------

ControllingChartCard::ControllingChartCard(ChartCardFrame frame, Body body, QString emptyText, QWidget* parent)
    : QWidget(parent), m_frame(std::move(frame)), m_body(std::move(body)), m_emptyText(std::move(emptyText))
{
    setObjectName(QStringLiteral("controlling.chart"));
    setAccessibleName(m_frame.title);
    // The inks are worked out while painting, so a repaint is enough to follow a new theme.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void ControllingChartCard::setBody(Body body)
{
    // The index is tested first, and the visit runs only when both bodies are of the same kind;
    // std::get would throw on a different one. The comparison has to precede the move below, which
    // empties the new body and overwrites the old one.
    const bool differs = body.index() != m_body.index() || std::visit(
                                                               [&](const auto& next) {
                                                                   using P = std::decay_t<decltype(next)>;
                                                                   return next.shouldRepaint(std::get<P>(m_body));
                                                               },
                                                               body);
    m_body = std::move(body);
    if (differs)
        update();
}

void ControllingChartCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_frame.paint(p, size());
    const QRectF body = ChartCardFrame::body(size());
    const auto* bars = std::get_if<BudgetBarsPainter>(&m_body);
    // The empty text is for the position chart alone; a missing row list counts as an empty one. A
    // stage chart without stages shows just its frame.
    if (bars && (!bars->rows || bars->rows->isEmpty())) {
        p.setFont(zarnFont(12.5));
        p.setPen(controllingInk(0xFF71808E));
        p.drawText(body, Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        return;
    }
    // The painters work from an origin of 0, 0 and receive just the body's size, so the shift has
    // to happen before they run.
    p.translate(body.topLeft());
    std::visit([&](const auto& painter) { painter.paint(p, body.size()); }, m_body);
}

// ---- ControllingCharts ------------------------------------------------------------

namespace ControllingCharts {

// layout() measures with this font and paint() draws with it; both must ask for the same weight
// for one kind of text, or the boxes no longer fit.
QFont labelFont(int weight)
{
    return zarnFont(8.5, weight);
}

ControllingChartCard* stageCard(std::vector<std::pair<QString, double>> stages, QWidget* parent)
{
    return new ControllingChartCard(ChartCardFrame{QStringLiteral("Kostenstände")},
                                    CostStageBarsPainter{std::move(stages)}, {}, parent);
}

// The rows are moved into a shared constant list, so copies of the painter share them and none can
// alter them through it.
ControllingChartCard* positionCard(ControllingRows topRows, QWidget* parent)
{
    ChartCardFrame frame{QStringLiteral("Auftrag vs. Rechnung nach Kostenpositionen"),
                         {LegendDot{QColor::fromRgba(0xFF1769AA), QStringLiteral("Vergabe")},
                          LegendDot{QColor::fromRgba(0xFF3E9A53), QStringLiteral("Rechnung")}}};
    return new ControllingChartCard(std::move(frame),
                                    BudgetBarsPainter{std::make_shared<const ControllingRows>(std::move(topRows))},
                                    noValues, parent);
}

} // namespace ControllingCharts
