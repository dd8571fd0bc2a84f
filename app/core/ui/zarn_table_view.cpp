/*
 * Sets up a QTableView with its own delegate and heading row, shares the width among the columns
 * and tracks the hovered row. Whatever can change widths (model, view size, hidden columns, inset,
 * theme) ends in layoutColumns, which writes them into the header. Whatever can put another row
 * under the pointer (mouse, scrolling, rows coming or going) ends in hoverAt, which stores the row
 * in the delegate and repaints the rows concerned. The delegate is the only place that holds the
 * hovered row.
 */
#include "core/ui/zarn_table_view.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_table_delegate.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QScrollBar>

// Delegate and header are children of the view and exist before setModel runs, because
// layoutColumns measures with the header's fonts.
ZarnTableView::ZarnTableView(QAbstractItemModel* model, QWidget* parent)
    : QTableView(parent), m_delegate(new ZarnTableDelegate(this)), m_header(new ZarnTableHeader(this)),
      m_inset(ZarnTableLook::inset)
{
    setHorizontalHeader(m_header);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    // One fixed height for every row: the view never asks the model for row sizes.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(qRound(ZarnTableLook::rowHeight));
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // Makes Qt send the viewport the hover events that viewportEvent turns into the hovered row.
    viewport()->setAttribute(Qt::WA_Hover);
    // The surface the list sits on shows through, glass included.
    viewport()->setAutoFillBackground(false);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &ZarnTableView::applyTheme);
    if (model)
        setModel(model);
}

// Connections to the former model are dropped first, or its signals would go on laying out this
// view. A null model is allowed and leaves the view without connections.
void ZarnTableView::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    // The stored row number belongs to the old model and means nothing in the new one.
    m_delegate->setHoveredRow(-1);
    QTableView::setModel(model);
    if (!model)
        return;
    // Connected after QTableView::setModel on purpose: Qt runs slots in the order they were
    // connected, so the header has already updated its sections when the columns are laid out.
    const auto relayout = [this] { layoutColumns(); };
    m_modelConnections = {connect(model, &QAbstractItemModel::headerDataChanged, this, relayout),
                          connect(model, &QAbstractItemModel::columnsInserted, this, relayout),
                          connect(model, &QAbstractItemModel::columnsRemoved, this, relayout),
                          connect(model, &QAbstractItemModel::modelReset, this, relayout)};
    // Rows that move under a pointer that stands still take the hover with them.
    const auto rehover = [this] { rehoverAtPointer(); };
    // These two signals share one signature and fit in one list; the others differ and are
    // connected singly.
    for (const auto& signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        m_modelConnections.push_back(connect(model, signal, this, rehover));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::layoutChanged, this, rehover));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::modelReset, this, rehover));
    layoutColumns();
}

int ZarnTableView::hoveredRow() const
{
    return m_delegate->hoveredRow();
}

void ZarnTableView::setColumnShown(int column, bool shown)
{
    // Nothing to do when the column is already in the wanted state, which saves a layout.
    if (isColumnHidden(column) == !shown)
        return;
    setColumnHidden(column, !shown);
    layoutColumns();
}

void ZarnTableView::setTableHeader(ZarnTableHeader* header)
{
    if (!header || header == m_header)
        return;
    // m_header changes before the swap, so it does not point at the old header once that is
    // deleted.
    m_header = header;
    setHorizontalHeader(header);
    layoutColumns();
}

void ZarnTableView::setRowInset(double inset)
{
    m_inset = inset;
    layoutColumns();
}

void ZarnTableView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that layoutColumns works with the view's new size.
    QTableView::resizeEvent(event);
    layoutColumns();
}

void ZarnTableView::setFlexMinimum(double perShare)
{
    m_flexMinimum = std::max(0.0, perShare);
    layoutColumns();
}

// Works in two passes: the first collects fixed widths and flex shares of the shown columns, the
// second hands out the rest and sets the sections. With a viewport of 644 and an inset of 22, 600
// remain inside; a fixed column of 100 followed by flex 1 and flex 3 gives 100, 125 and 375, and
// with the insets 122, 125 and 397, again 644 in all.
void ZarnTableView::layoutColumns()
{
    const QAbstractItemModel* m = model();
    if (!m)
        return;
    const int count = m->columnCount();
    if (count == 0)
        return;
    const QFontMetricsF headingMetrics(m_header->fonts().heading);
    std::vector<double> fixed(static_cast<size_t>(count), 0.0);
    std::vector<int> flex(static_cast<size_t>(count), 0);
    double fixedTotal = 0.0;
    int flexTotal = 0;
    int firstShown = -1;
    int lastShown = -1;
    for (int c = 0; c < count; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (isColumnHidden(c))
            continue;
        if (firstShown < 0)
            firstShown = c;
        lastShown = c;
        // A missing or negative share counts as 0. A positive share wins, and the column's width
        // role is then not read.
        flex[i] = std::max(0, m->headerData(c, Qt::Horizontal, zarnRole(ZarnCellRole::flex)).toInt());
        if (flex[i] > 0) {
            flexTotal += flex[i];
            continue;
        }
        const QVariant width = m->headerData(c, Qt::Horizontal, zarnRole(ZarnCellRole::width));
        if (width.isValid()) {
            fixed[i] = width.toDouble();
        } else {
            // Natural width: the heading with its gap.
            const QString label = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toUpper();
            const bool right = m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
            // Measured as paintHeading draws it, in upper case with the heading font. Rounding up
            // keeps a fraction of a pixel from cutting the label.
            fixed[i] = std::ceil(headingMetrics.horizontalAdvance(label)) +
                       (right ? ZarnTableLook::numberGap : ZarnTableLook::textGap);
        }
        fixedTotal += fixed[i];
    }
    // The row's inset lies inside the first and the last column.
    const double inner = viewport()->width() - 2 * m_inset;
    // With a flex minimum of 200 and four shares the flex columns get at least 800, even where
    // only 500 are left; the row then becomes wider than the viewport.
    const double free = std::max(m_flexMinimum * flexTotal, inner - fixedTotal);
    double x = 0.0;
    int placed = 0;
    for (int c = 0; c < count; ++c) {
        const size_t i = static_cast<size_t>(c);
        if (isColumnHidden(c))
            continue;
        // Dividing is fine here: a column with a share above 0 has already made flexTotal
        // positive.
        double width = flex[i] > 0 ? free * flex[i] / flexTotal : fixed[i];
        // A single shown column is first and last at once and gets the inset twice.
        if (c == firstShown)
            width += m_inset;
        if (c == lastShown)
            width += m_inset;
        x += width;
        // Rounds the running end, not each width, so errors do not add up. Three columns of 33.33
        // end at 33, 67 and 100 and become 33, 34 and 33 wide.
        const int end = qRound(x);
        m_header->resizeSection(c, std::max(0, end - placed));
        placed = end;
    }
}

// Only watches the events and passes each one on to the base class, which still needs them.
bool ZarnTableView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hoverAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hoverAt(QPoint(-1, -1));
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void ZarnTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Asked after the base class has scrolled, because rowAt depends on the scroll position.
    rehoverAtPointer();
}

void ZarnTableView::rehoverAtPointer()
{
    hoverAt(viewport()->underMouse() ? viewport()->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1));
}

// A position outside the viewport, such as (-1, -1), or below the last row gives row -1, meaning
// no hover. A move within the same row returns early and repaints nothing.
void ZarnTableView::hoverAt(const QPoint& viewportPos)
{
    const int row = viewport()->rect().contains(viewportPos) ? rowAt(viewportPos.y()) : -1;
    const int old = m_delegate->hoveredRow();
    if (row == old)
        return;
    m_delegate->setHoveredRow(row);
    // Only the strips of the row left and the row entered are repainted, each over the full width,
    // since the fill spans all cells.
    for (int r : {old, row})
        if (r >= 0)
            viewport()->update(QRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r)));
}

void ZarnTableView::applyTheme()
{
    // Fonts are renewed before the layout, which measures labels with them. The repaints are asked
    // for separately because new colours may leave every width unchanged.
    m_delegate->refreshFonts();
    m_header->refreshFonts();
    layoutColumns();
    m_header->viewport()->update();
    viewport()->update();
}
