/*
 * Flattens a calculated estimate into rows and paints them by hand in a list view.
 * CostLinesModel::rowsOf formats every text once, so the painter only places finished strings and
 * shapes. The delegate fetches the row by index and passes it to the static painter, together with
 * the fade shade and the hovered row id that the view keeps. Clicks run the other way: the view
 * only emits a signal, and its owner changes the collapsed set or the selection and calls show()
 * again.
 */
#include "costs/estimate/cost_estimate_lines.h"

#include "core/ui/zarn_selection_fade.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/ui/zarn_table_delegate.h"
#include "costs/estimate/cost_estimate_panel_state.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

constexpr double inset = 8;

// A missing value becomes a dash, which keeps it apart from an entered zero.
QString optionalText(const std::optional<double>& value)
{
    return value ? ZarnFormat::number(*value, 2) : QStringLiteral("–");
}

// The cells of a row from the left: fixed widths, 0 for the one that takes the rest.
QList<QRectF> cellsOf(const QRectF& rect, std::initializer_list<double> widths)
{
    double fixed = 0;
    for (const double width : widths)
        fixed += width;
    // The group widths add up to 552, so a rect 760 wide leaves 760 − 16 − 552 = 192 for the
    // title. Below 608 the floor of 40 applies and the cells run past the right inset.
    const double flex = std::max(40.0, rect.width() - 2 * inset - fixed);
    QList<QRectF> cells;
    double x = rect.left() + inset;
    for (const double width : widths) {
        // Each zero width receives the whole of flex, so a list may hold only one; two would
        // overflow the rect.
        const double w = width > 0 ? width : flex;
        cells.append(QRectF(x, rect.top(), w, rect.height()));
        x += w;
    }
    return cells;
}

// Total and source are last and as wide as in lineCells, so both columns line up across the two
// row kinds: at width 760 the total starts at x = 462 in each.
QList<QRectF> groupCells(const QRectF& rect)
{
    // chevron, code, title, bar, gap, percent, total, source
    return cellsOf(rect, {18, 62, 0, 110, 8, 64, 140, 150});
}

// The order and widths must match the header cells that CostEstimatePanel::fillLines builds, or
// the headings drift away from their columns.
QList<QRectF> lineCells(const QRectF& rect)
{
    // chevron place, code, title, quantity, unit, price, total, source
    return cellsOf(rect, {18, 62, 0, 92, 70, 92, 140, 150});
}

// Leaves its font and pen set on the painter, so the caller has to save and restore. The width is
// held at 0 or more because a cell narrower than the 8 of padding would give a negative one.
void text(QPainter& p, const QRectF& cell, const QString& value, Qt::Alignment align, const QFont& font,
          const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    const QRectF box = cell.adjusted(4, 0, -4, 0);
    p.drawText(box, int(align | Qt::AlignVCenter),
               QFontMetricsF(font).elidedText(value, Qt::ElideRight, std::max(0.0, box.width())));
}

} // namespace

CostLinesModel::CostLinesModel(QObject* parent)
    : ZarnListModel<CostLinesRow>(
          {ZarnColumn<CostLinesRow>::ofText(
              {}, {}, [](const CostLinesRow& row) { return row.code + QLatin1Char(' ') + row.title; })},
          parent)
{
}

std::vector<CostLinesRow> CostLinesModel::rowsOf(const CostResult& result, const QSet<QString>& collapsed)
{
    const QString currency = result.estimate.currency;
    const double net = result.net();
    std::vector<CostLinesRow> rows;
    rows.reserve(size_t(result.groups.size()) + size_t(result.lineTotals.size()));
    for (const CostGroupTotal& group : result.groups) {
        CostLinesRow head;
        head.id = QStringLiteral("est.group.") + group.code;
        head.group = true;
        head.collapsed = collapsed.contains(group.code);
        head.code = group.code;
        head.title = group.title;
        // A net of 0 must not be divided by. The clamp covers negative amounts: a negative group
        // would fall below 0, and a group can exceed the net when another one is negative. With a
        // net of 200000, a group total of 54000 gives 0.27 and the text "27 %".
        head.share = net != 0 ? std::clamp(group.total / net, 0.0, 1.0) : 0.0;
        head.percent = ZarnFormat::number(head.share * 100, 0) + QStringLiteral(" %");
        head.total = CostCalculator::money(currency, group.total);
        rows.push_back(std::move(head));
        // The head row is already added, so a collapsed group stays visible and can be opened
        // again. Its code is read from the group because head has been moved from.
        if (collapsed.contains(group.code))
            continue;
        for (const CostLine& line : group.lines) {
            CostLinesRow row;
            // The two prefixes keep a line id from matching a group code, since hover and key
            // lookups use this one id for both row kinds.
            row.id = QStringLiteral("est.row.") + line.id;
            row.lineId = line.id;
            row.code = line.code;
            row.title = line.title;
            row.quantity = optionalText(line.quantity);
            row.unit = line.unit;
            row.price = optionalText(line.unitPrice);
            row.open = CostEstimatePanelState::isOpen(line);
            row.total = row.open ? QStringLiteral("offen")
                                 : CostCalculator::money(currency, result.lineTotals.value(line.id, 0));
            row.source = line.source;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void CostLinesPainter::paint(QPainter& p, const QRectF& rect, const CostLinesRow& row, double selection, bool hovered)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnTableFonts fonts = ZarnTableFonts::current();
    // Pen, brush and font change below, so both exits must restore, including the early return for
    // groups.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (row.group) {
        p.fillRect(rect, t.surfaceAlt.toQColor());
        const QList<QRectF> cells = groupCells(rect);
        const QRectF chevron = cells[0];
        ZarnIcons::icon(row.collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), 16,
                        t.textMuted.toQColor())
            .paint(&p, QRectF(chevron.left(), chevron.center().y() - 8, 16, 16).toRect());
        text(p, cells[1], row.code, Qt::AlignLeft, fonts.strong, t.text.toQColor());
        text(p, cells[2], row.title, Qt::AlignLeft, fonts.strong, t.text.toQColor());
        const QRectF track(cells[3].left(), cells[3].center().y() - 3, 110, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(t.border.toQColor());
        p.drawRoundedRect(track, 3, 3);
        if (row.share > 0) {
            p.setBrush(t.accent.toQColor());
            // With corners of radius 3 the bar needs a width of 6 to keep its shape. A share of
            // 0.02 would be 2.2 wide and is drawn as 6, while 0.27 gives 29.7; a share of 0 leaves
            // the bare track.
            p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(6.0, track.width() * row.share), 6)), 3, 3);
        }
        text(p, cells[5], row.percent, Qt::AlignRight, fonts.text, t.textMuted.toQColor());
        text(p, cells[6], row.total, Qt::AlignRight, fonts.strong, t.text.toQColor());
        p.restore();
        return;
    }
    // Any remaining shade wins over hover, so a row that is still fading out shows no hover tint.
    if (selection > 0) {
        QColor soft = t.accentSoft.toQColor();
        soft.setAlphaF(soft.alphaF() * std::clamp(selection, 0.0, 1.0));
        p.fillRect(rect, soft);
    } else if (hovered) {
        QColor hover = t.surfaceAlt.toQColor();
        hover.setAlphaF(0.5);
        p.fillRect(rect, hover);
    }
    QColor rule = t.border.toQColor();
    rule.setAlphaF(0.6);
    p.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), rule);
    const QList<QRectF> cells = lineCells(rect);
    QFont small = fonts.text;
    // This needs a font sized in points, as pointSizeF() returns -1 for one sized in pixels.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    text(p, cells[1], row.code, Qt::AlignLeft, fonts.strong, t.textMuted.toQColor());
    text(p, cells[2], row.title, Qt::AlignLeft, fonts.text, t.text.toQColor());
    text(p, cells[3], row.quantity, Qt::AlignRight, fonts.number, t.text.toQColor());
    text(p, cells[4], row.unit, Qt::AlignLeft, small, t.textMuted.toQColor());
    text(p, cells[5], row.price, Qt::AlignRight, fonts.number, t.text.toQColor());
    text(p, cells[6], row.total, Qt::AlignRight, row.open ? fonts.text : fonts.strong,
         row.open ? t.warning.toQColor() : t.text.toQColor());
    text(p, cells[7], row.source, Qt::AlignLeft, small, t.textMuted.toQColor());
    p.restore();
}

QList<CostLinesRegion> CostLinesPainter::hitRegions(const QRectF& rect, const CostLinesRow& row)
{
    QList<CostLinesRegion> regions{{QStringLiteral("row"), rect}};
    if (row.group) {
        const QList<QRectF> cells = groupCells(rect);
        regions.append({QStringLiteral("chevron"), cells[0]});
        // Spans bar, gap and percentage, 110 + 8 + 64 = 182 wide.
        regions.append({QStringLiteral("share"), cells[3].united(cells[5])});
    }
    return regions;
}

class CostLinesDelegate : public QStyledItemDelegate {
public:
    explicit CostLinesDelegate(CostLinesView* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CostLinesRow& row = m_view->m_model->at(index.row());
        // Group rows carry no line id, and show() hands the fade an empty id when nothing is
        // selected, so groups get a fixed 0 and never ask for a shade.
        CostLinesPainter::paint(*p, option.rect, row, row.group ? 0.0 : m_view->selectionShade(row.lineId),
                                row.id == m_view->m_hover);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool group = m_view->m_model->at(index.row()).group;
        return {CostLinesPainter::minimumWidth, group ? CostLinesPainter::groupHeight : CostLinesPainter::lineHeight};
    }

private:
    CostLinesView* m_view;
};

CostLinesView::CostLinesView(QWidget* parent) : QListView(parent), m_model(new CostLinesModel(this))
{
    setObjectName(QStringLiteral("est.lines.view"));
    ZarnPaintedList::setUp(this);
    // Rows of one kind share a height; a group row and a line row differ.
    setModel(m_model);
    // The view does not take ownership of a delegate; the parent passed here deletes it.
    setItemDelegate(new CostLinesDelegate(this));
    m_fade = new ZarnSelectionFade(
        fadeMs, [this] { viewport()->update(); }, this);
}

void CostLinesView::show(const CostResult& result, const QSet<QString>& collapsed,
                         const std::optional<QString>& selectedLine)
{
    m_model->show(result, collapsed);
    m_fade->select(selectedLine.value_or(QString()));
    viewport()->update();
}

double CostLinesView::selectionShade(const QString& lineId) const
{
    return m_fade->shade(lineId);
}

std::optional<QRect> CostLinesView::hitRect(const QString& key) const
{
    const int row = m_model->indexOf(key);
    if (row < 0)
        return std::nullopt;
    return visualRect(m_model->index(row, 0));
}

bool CostLinesView::press(const QString& key)
{
    const int row = m_model->indexOf(key);
    if (row < 0)
        return false;
    scrollTo(m_model->index(row, 0));
    activate(m_model->at(row));
    return true;
}

// Shared by real clicks and press(). The view changes neither the collapse state nor the selection
// itself; nothing moves until the owner reacts to the signal.
void CostLinesView::activate(const CostLinesRow& row)
{
    if (row.group)
        emit groupToggled(row.code);
    else
        emit lineChosen(row.lineId);
}

void CostLinesView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        activate(m_model->at(index.row()));
}

void CostLinesView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Hover is kept as a row id and not as an index, so it stays with its row when groups open or
    // close above it.
    const QString hover = index.isValid() ? m_model->at(index.row()).id : QString();
    if (hover != m_hover) {
        m_hover = hover;
        viewport()->update();
    }
}

void CostLinesView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    m_hover.clear();
    viewport()->update();
}
