/*
 * Paints the tables, total bands and banners of the controlling views. A card owns the model, the
 * list, the empty text and the band; its rows go into the model, and the delegate paints each cell
 * from its `ControllingCell`. The band draws its own cells through the same `paintCell` at the
 * positions of the list's header, which keeps totals under their columns. Cell colours are looked
 * up while painting, whereas the card's style sheets are rebuilt by `restyle` when the theme
 * changes. Clicks on the list leave the card as `tapped`.
 */
#include "costs/controlling/controlling_view_parts.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"
#include "costs/controlling/invoice_approval_dots.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr double leadSize = 16;
constexpr double leadGap = 6;
constexpr int rowHeight = 38;
constexpr int bandHeight = 34;

// Any value but 0 is read with its alpha byte, so an opaque colour needs the leading 0xFF;
// 0x00RRGGBB would paint nothing visible.
QColor inkOf(quint32 color)
{
    return color == 0 ? zarn().text.toQColor() : QColor::fromRgba(color);
}

// The weight is set to bold explicitly, whatever weight the strong table font has. Painting and
// the tooltip's width check both use this font, so they measure alike.
QFont fontOf(const ControllingCell& cell, const ZarnTableFonts& fonts)
{
    QFont font = cell.bold ? fonts.strong : fonts.text;
    if (cell.bold)
        font.setWeight(QFont::Bold);
    return font;
}

// Where a cell's parts go inside its content box.
struct CellBoxes {
    QRectF icon;
    QRectF text;
};

// Painting and tooltips both take their positions from here. An icon is centred vertically and
// costs the text 16 + 6 = 22 pixels on the left: a box from 10 to 110 leaves the text 32 to 110.
CellBoxes boxesOf(const ControllingCell& cell, const QRectF& box)
{
    if (cell.leadIcon.isEmpty())
        return {{}, box};
    const QRectF icon(box.left(), box.center().y() - leadSize / 2, leadSize, leadSize);
    return {icon, box.adjusted(leadSize + leadGap, 0, 0, 0)};
}

// The pill hugs its text with 20 pixels extra and is centred whatever the column's alignment. A
// text 60 wide gets a pill of 80 in a box of 120; in a box of 70 the pill is cut to 70 and the
// text is elided to 58.
void paintPill(QPainter& p, const ControllingCell& cell, const QRectF& box, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double width = std::min(box.width(), metrics.horizontalAdvance(cell.text) + 20);
    const double height = metrics.height() + 8;
    const QRectF pill(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
    // The pill's opacity replaces the colour's own alpha for the fill only; the text on it keeps
    // the colour as given.
    QColor fill = inkOf(cell.color);
    fill.setAlphaF(static_cast<float>(cell.pillOpacity));
    QPainterPath path;
    // Capped at half the height, where the ends become half circles: at height 24 a radius of 10
    // stays and one of 20 becomes 12.
    const double radius = std::min(cell.pillRadius, height / 2);
    path.addRoundedRect(pill, radius, radius);
    p.fillPath(path, fill);
    p.setPen(inkOf(cell.color));
    // The lower bound of 0 keeps the elide width from going negative in a column narrower than 12
    // pixels.
    p.drawText(pill, Qt::AlignCenter, metrics.elidedText(cell.text, Qt::ElideRight, std::max(0.0, pill.width() - 12)));
}

// Paints a cell into its content box: the icon, the dots, a pill or the text.
void paintCell(QPainter& p, const ControllingCell& cell, const QRectF& box, bool right, bool centered,
               const ZarnTableFonts& fonts, qreal ratio)
{
    const CellBoxes boxes = boxesOf(cell, box);
    if (!cell.leadIcon.isEmpty())
        p.drawPixmap(boxes.icon.topLeft(),
                     ZarnIcons::cached(cell.leadIcon, int(leadSize), inkOf(cell.leadColor), ratio));
    // Dots win over pill and text, neither of which is drawn then. They are centred in the whole
    // box, not in the part beside an icon.
    if (cell.dots) {
        const QSize size = InvoiceApprovalDotsPainter::size();
        InvoiceApprovalDotsPainter::paint(
            p, QRectF(box.center().x() - size.width() / 2.0, box.top(), size.width(), box.height()), *cell.dots);
        return;
    }
    const QFont font = fontOf(cell, fonts);
    p.setFont(font);
    if (cell.pill) {
        paintPill(p, cell, boxes.text, font);
        return;
    }
    p.setPen(inkOf(cell.color));
    // Centred wins over right when a column sets both.
    const Qt::Alignment align = centered ? Qt::AlignHCenter : right ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(boxes.text, align | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(cell.text, Qt::ElideRight, boxes.text.width()));
}

// Reads the cells straight from the model behind the index. The casts need that model to be a
// `ControllingTableModel` itself, so a proxy model must not be put between it and the view.
class ControllingCellDelegate : public ZarnTableDelegate {
public:
    using ZarnTableDelegate::ZarnTableDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = static_cast<const ControllingTableModel*>(index.model());
        const ControllingCell* cell = model->cell(index.row(), index.column());
        const QRectF rect(option.rect);
        const ZarnCellEdges edges{index.column() == 0, index.column() == model->columnCount() - 1};
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        ZarnTableLook::paintRowBackground(*p, rect, hoveredRow() == index.row(), false);
        // Every second row gets a half-transparent stripe, starting with row 1. The hovered row is
        // left out so that the stripe does not tint its highlight.
        if (index.row() % 2 == 1 && hoveredRow() != index.row()) {
            QColor tint = zarn().surfaceAlt.toQColor();
            tint.setAlphaF(0.5f);
            p->fillRect(rect, tint);
        }
        p->setPen(zarn().border.toQColor());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        // A row may carry fewer cells than there are columns; the rest still gets background and
        // line.
        if (cell) {
            const bool right = model->columnDef(index.column()).layout.right;
            paintCell(*p, *cell, ZarnTableLook::contentRect(rect, right, edges), right, model->centered(index.column()),
                      ZarnTableFonts::current(), option.widget ? option.widget->devicePixelRatioF() : 1.0);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The card sets the same `rowHeight` as the list's default section size; both have to
        // agree.
        return {ZarnTableDelegate::sizeHint(option, index).width(), rowHeight};
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return ZarnTableDelegate::helpEvent(event, view, option, index);
        const auto* model = static_cast<const ControllingTableModel*>(index.model());
        const ControllingCell* cell = model->cell(index.row(), index.column());
        if (!cell)
            return false;
        const bool right = model->columnDef(index.column()).layout.right;
        const ZarnCellEdges edges{index.column() == 0, index.column() == model->columnCount() - 1};
        // Rebuilt from the same rectangle and edges as in `paint`, so the hit test matches what is
        // on screen.
        const CellBoxes boxes = boxesOf(*cell, ZarnTableLook::contentRect(QRectF(option.rect), right, edges));
        QString tip;
        // The first match wins: dots, then the icon's tip, then the full text if it is wider than
        // its box. The icon's hit area is widened from 16 x 16 to 22 x 28 pixels to make it easier
        // to reach.
        if (cell->dots)
            tip = InvoiceApprovalDotsPainter::toolTip(*cell->dots);
        else if (!cell->leadTip.isEmpty() && boxes.icon.adjusted(-3, -6, 3, 6).contains(event->pos()))
            tip = cell->leadTip;
        else if (QFontMetricsF(fontOf(*cell, ZarnTableFonts::current())).horizontalAdvance(cell->text) >
                 boxes.text.width())
            tip = cell->text;
        // Hides a tip still showing from a neighbouring cell, and counts the event as handled.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
};

} // namespace

ControllingTableModel::ControllingTableModel(const QList<ControllingTableColumn>& columns, QObject* parent)
    : ZarnListModel<ControllingTableRow>(
          [&columns] {
              std::vector<Column> list;
              for (qsizetype i = 0; i < columns.size(); ++i)
                  list.push_back(
                      Column::ofText(columns[i].heading, columns[i].layout, [i](const ControllingTableRow& row) {
                          // This function outlives the constructor's `columns`, so it holds only
                          // the index. A row with too few cells gives an empty text.
                          return size_t(i) < row.cells.size() ? row.cells[size_t(i)].text : QString();
                      }));
              return list;
          }(),
          parent)
{
    // Parallel to the columns; `centered` answers false for an index outside the list.
    for (const ControllingTableColumn& column : columns)
        m_centered.append(column.centered);
}

// Null for a place outside the table and for a column the row has no cell for, such as column 5 in
// a row of three. The pointer leads into the model's own rows, so don't keep it across `setRows`.
const ControllingCell* ControllingTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return nullptr;
    const std::vector<ControllingCell>& cells = at(row).cells;
    return size_t(column) < cells.size() ? &cells[size_t(column)] : nullptr;
}

// The band under a table: its cells painted at the list's column positions.
class ControllingTotalBand : public QWidget {
public:
    ControllingTotalBand(ZarnTableView* view, QWidget* parent) : QWidget(parent), m_view(view)
    {
        setFixedHeight(bandHeight);
        // The band stores no positions. It reads them from the header on each paint, so a repaint
        // is enough when the columns change.
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { update(); });
        connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { update(); });
    }

    // One per column, from the first on. Assigning them does not repaint; `setTotals` does that.
    std::vector<ControllingCell> cells;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZarnThemeTokens& t = zarn();
        p.fillRect(rect(), t.surfaceAlt.toQColor());
        p.setPen(t.border.toQColor());
        // Half a pixel down, the line lies on the centre of the pixel row and stays sharp under
        // antialiasing.
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        const auto* model = static_cast<const ControllingTableModel*>(m_view->model());
        const QHeaderView* header = m_view->horizontalHeader();
        // The list's viewport is a sibling's child: both through the screen.
        const int offset = m_view->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
        const ZarnTableFonts fonts = ZarnTableFonts::current();
        // Stops at the shorter of the two, so missing totals leave their columns blank and surplus
        // ones are ignored.
        for (size_t column = 0; column < cells.size() && int(column) < model->columnCount(); ++column) {
            const int logical = int(column);
            // The section position already includes horizontal scrolling; the offset adds where
            // the viewport starts relative to the band. With an offset of 4 and a section at 120
            // the cell starts at 124.
            const QRectF cell(offset + header->sectionViewportPosition(logical), 0, header->sectionSize(logical),
                              height());
            const bool right = model->columnDef(logical).layout.right;
            const ZarnCellEdges edges{logical == 0, logical == model->columnCount() - 1};
            paintCell(p, cells[column], ZarnTableLook::contentRect(cell, right, edges), right, model->centered(logical),
                      fonts, devicePixelRatioF());
        }
    }

private:
    ZarnTableView* m_view;
};

ControllingTableCard::ControllingTableCard(const QList<ControllingTableColumn>& columns, const QString& objectName,
                                           QWidget* parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    // One pixel on each side keeps the children off the card's own border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_model = new ControllingTableModel(columns, this);
    m_view = new ZarnTableView(m_model);
    m_view->setObjectName(objectName + QStringLiteral(".rows"));
    // A view does not take ownership of its delegate, so the view is made its parent.
    m_view->setItemDelegate(new ControllingCellDelegate(m_view));
    m_view->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    connect(m_view, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit tapped(index.row(), index.column()); });
    m_empty = new QLabel;
    m_empty->setObjectName(objectName + QStringLiteral(".empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    auto* body = new QWidget;
    m_stack = new QStackedLayout(body);
    // The order counts: `setRows` picks the list as index 0 and the empty text as index 1.
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    column->addWidget(body, 1);
    m_band = new ControllingTotalBand(m_view, this);
    m_band->setObjectName(objectName + QStringLiteral(".total"));
    m_band->hide();
    column->addWidget(m_band);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ControllingTableCard::restyle);
    // Called last, because it uses the object name, the empty label and the view. The first look
    // comes from here, later ones through the theme's signal.
    restyle();
}

void ControllingTableCard::setRows(std::vector<ControllingTableRow> rows, const QString& emptyText)
{
    // Read before the rows are moved into the model, after which the vector no longer tells.
    const bool none = rows.empty();
    m_model->replaceAll(std::move(rows));
    m_empty->setText(emptyText);
    m_stack->setCurrentIndex(none ? 1 : 0);
}

// Each call shows the band. An empty vector clears the totals but leaves the strip visible.
void ControllingTableCard::setTotals(std::vector<ControllingCell> cells)
{
    m_band->cells = std::move(cells);
    m_band->show();
    m_band->update();
}

const std::vector<ControllingCell>& ControllingTableCard::totals() const
{
    return m_band->cells;
}

void ControllingTableCard::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // A dot in a style sheet selector would start a class name, so a name like a.b is written
    // a\.b. The rule names the card itself because its labels are frames too and would otherwise
    // get the same border.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                      .arg(QString(objectName()).replace(QLatin1Char('.'), QStringLiteral("\\.")), css(t.surface),
                           css(t.border)));
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; border: none;").arg(css(t.textMuted)));
    // The cells look up the theme while painting, so the list needs only a repaint.
    m_view->viewport()->update();
}

// The values fill the struct in the order of its members: fill, border, text, icon, icon name.
// Four of them share one type, so reordering the members would swap colours without a compile
// error.
ControllingBannerLook ControllingBannerLook::red()
{
    return {0xFFFFEEEE, 0xFFF0B8B8, 0xFF9E2525, 0xFFB52B2B, QStringLiteral("warning")};
}

ControllingBannerLook ControllingBannerLook::amber()
{
    return {0xFFFFF7E8, 0xFFF2D29A, 0xFF76551B, 0xFF986B16, QStringLiteral("info")};
}

// The banner is returned without a parent; the caller has to place it in a layout or give it one.
// Its style is set once, as the look's colours do not depend on the theme.
QFrame* controllingBanner(const ControllingBannerLook& look, const QString& text, const QString& objectName)
{
    auto* band = new QFrame;
    band->setObjectName(objectName);
    band->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(QString(objectName).replace(QLatin1Char('.'), QStringLiteral("\\.")),
                                 css(ZarnColor::fromArgb(look.fill)), css(ZarnColor::fromArgb(look.border))));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(ZarnIcons::pixmap(look.iconName, 20, QColor::fromRgba(look.icon), band->devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    // Keeps the icon beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setObjectName(objectName + QStringLiteral(".text"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; border: none; background: transparent;")
                             .arg(css(ZarnColor::fromArgb(look.text))));
    row->addWidget(label, 1);
    return band;
}
