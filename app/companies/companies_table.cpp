/*
 * Paints the cells of a companies list, supplies their data and turns mouse input into edit and
 * delete requests and delayed tooltips. The model appends an action column to the caller's text
 * columns, and the delegate draws two buttons there that are no widgets: a click is matched to
 * them by its x position alone. The table therefore records each mouse position in viewportEvent
 * before the base class handles the event, and both the click handler and the tooltip timer read
 * that stored point. The offsets used for painting, for hit testing and for the button centres
 * have to stay equal.
 */
#include "companies/companies_table.h"

#include "core/companies/companies_rules.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table_delegate.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace {

// Free space kept at the right of each text, so that neighbouring columns do not touch.
constexpr double cellGap = 10.0;
// Side of a button's square. Painting, actionAt and pointOfAction share it, so a change moves the
// picture and the click area together.
constexpr double buttonSize = 32.0;

// Paints the companies cells: "–" muted for an empty text, bold and muted as the cell says, and
// the two action buttons in the last column.
class CompaniesCellDelegate : public ZarnTableDelegate {
public:
    CompaniesCellDelegate(const CompaniesTableModel* model, QObject* parent) : ZarnTableDelegate(parent), m_model(model)
    {
    }

    // The row background goes first because text and icons are drawn over it. The action column
    // returns early and so never gets the "–" of an empty cell.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const QRectF cell(option.rect);
        ZarnTableLook::paintRowBackground(*painter, cell, index.row() == hoveredRow(), false);
        if (index.column() == m_model->actionColumn()) {
            paintButton(*painter, QRectF(cell.left() + 4, cell.center().y() - buttonSize / 2, buttonSize, buttonSize),
                        QStringLiteral("edit"), t.textMuted.toQColor());
            paintButton(
                *painter,
                QRectF(cell.left() + 4 + buttonSize, cell.center().y() - buttonSize / 2, buttonSize, buttonSize),
                QStringLiteral("delete_outline"), t.textMuted.toQColor());
            return;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool empty = text.isEmpty();
        const bool bold = index.data(zarnRole(CompaniesCellRole::bold)).toBool();
        const bool muted = empty || index.data(zarnRole(CompaniesCellRole::muted)).toBool();
        QFont font = zarnFont(12.5, bold ? 700 : 400);
        const double left = index.column() == 0 ? ZarnTableLook::inset : 0.0;
        // The first column loses the table's inset on the left, and each column loses the gap on
        // the right: a later column 100 wide leaves 90 for its text.
        const QRectF box(cell.left() + left, cell.top(), cell.width() - left - cellGap, cell.height());
        // A column squeezed to less than its gap has no room for even the ellipsis. The return
        // comes before save, so the painter's state stack stays balanced.
        if (box.width() <= 0)
            return;
        painter->save();
        painter->setFont(font);
        painter->setPen((muted ? t.textMuted : t.text).toQColor());
        const QString shown = empty ? QStringLiteral("–") : text;
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font).elidedText(shown, Qt::ElideRight, box.width()));
        painter->restore();
    }

    // Tooltips come from the table's own timer.
    bool helpEvent(QHelpEvent*, QAbstractItemView*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return true;
    }

private:
    // Draws the icon 18 wide and high, hence the shift by 9 from the centre. The device's pixel
    // ratio goes into the pixmap request so that the icon suits a scaled screen; 1.0 stands in
    // when the painter has no device.
    static void paintButton(QPainter& p, const QRectF& box, const QString& icon, const QColor& color)
    {
        const QPixmap pixmap = ZarnIcons::pixmap(icon, 18, color, p.device() ? p.device()->devicePixelRatioF() : 1.0);
        p.drawPixmap(QPointF(box.center().x() - 9, box.center().y() - 9), pixmap);
    }

    const CompaniesTableModel* m_model;
};

} // namespace

// The action column follows the text columns, so its index equals their number: with three text
// columns (0 to 2) it is column 3.
CompaniesTableModel::CompaniesTableModel(const QList<std::pair<QString, int>>& columns, QString deleteTooltip,
                                         QObject* parent)
    : ZarnListModel<CompaniesTableRow, CompaniesCellRole>(columnsOf(columns), parent),
      m_actionColumn(int(columns.size())), m_deleteTooltip(std::move(deleteTooltip))
{
}

std::vector<CompaniesTableModel::Column> CompaniesTableModel::columnsOf(const QList<std::pair<QString, int>>& columns)
{
    std::vector<Column> result;
    // The lambda captures the index by value because it outlives the loop. A row with fewer cells
    // than columns yields an empty text, which the delegate shows as "–".
    for (qsizetype i = 0; i < columns.size(); ++i)
        result.push_back(
            Column::ofText(columns[i].first, {columns[i].second, false, {}}, [i](const CompaniesTableRow& row) {
                return i < row.cells.size() ? row.cells[i].text : QString();
            }));
    // The action column has a fixed width instead of a weight, since its buttons do not stretch.
    result.push_back(Column::ofText(QString(), {{}, false, double(CompaniesTable::actionWidth)},
                                    [](const CompaniesTableRow&) { return QString(); }));
    return result;
}

QVariant CompaniesTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CompaniesTableRow& row = at(index.row());
    const int column = index.column();
    // The key belongs to the row, so it is answered before the column is looked at. rowOfKey
    // strips the same prefix; the two must change together.
    if (role == zarnRole(CompaniesCellRole::key))
        return QStringLiteral("companies.row.") + row.id;
    // The action column and the missing cells of a short row fall through to the base model.
    if (column < row.cells.size()) {
        const CompaniesCell& cell = row.cells[column];
        if (role == zarnRole(CompaniesCellRole::bold))
            return cell.bold;
        if (role == zarnRole(CompaniesCellRole::muted))
            return cell.muted;
        if (role == Qt::ToolTipRole)
            return CompaniesRules::wantsTooltip(cell.text) ? QVariant(cell.text) : QVariant();
    }
    return ZarnListModel<CompaniesTableRow, CompaniesCellRole>::data(index, role);
}

CompaniesTable::CompaniesTable(CompaniesTableModel* model, QWidget* parent)
    : ZarnTableView(model, parent), m_model(model), m_tipTimer(new QTimer(this))
{
    setItemDelegate(new CompaniesCellDelegate(model, this));
    setCursor(Qt::PointingHandCursor);
    setRowInset(0);
    // The columns share the width; nothing scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One shot, restarted by each new pointer position, so a tip appears only after the pointer
    // has rested for the whole delay.
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(CompaniesRules::tooltipDelayMs);
    connect(m_tipTimer, &QTimer::timeout, this, [this] {
        const QString tip = tooltipAt(m_tipPos);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(viewport()->mapToGlobal(m_tipPos), tip, viewport());
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const QString id = m_model->at(index.row()).id;
        // The release that made the click set the position just before.
        const QString action = actionAt(m_tipPos);
        // Only the delete button deletes. A click on any other cell, or on the blank part of the
        // action column, opens the edit.
        if (index.column() == m_model->actionColumn() && action == QLatin1String("delete"))
            emit deleteRequested(id);
        else
            emit editRequested(id);
    });
}

QString CompaniesTable::actionAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.column() != m_model->actionColumn())
        return QString();
    // Measured from the cell's left edge: 4 to 35 is edit, 36 to 67 is delete, and the remaining
    // strips of the 72 wide column belong to neither.
    const int x = viewportPos.x() - visualRect(index).left();
    if (x >= 4 && x < 4 + int(buttonSize))
        return QStringLiteral("edit");
    if (x >= 4 + int(buttonSize) && x < 4 + 2 * int(buttonSize))
        return QStringLiteral("delete");
    return QString();
}

QString CompaniesTable::tooltipAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return QString();
    if (index.column() == m_model->actionColumn()) {
        const QString action = actionAt(viewportPos);
        return action == QLatin1String("edit")     ? QStringLiteral("Bearbeiten")
               : action == QLatin1String("delete") ? m_model->deleteTooltip()
                                                   : QString();
    }
    return index.data(Qt::ToolTipRole).toString();
}

// A key without the prefix gives −1; otherwise the rest of the key is looked up as the row's id.
int CompaniesTable::rowOfKey(const QString& key) const
{
    const QString prefix = QStringLiteral("companies.row.");
    return key.startsWith(prefix) ? m_model->indexOf(key.mid(prefix.size())) : -1;
}

QPoint CompaniesTable::pointOf(int row, int column) const
{
    return visualRect(m_model->index(row, column)).center();
}

QPoint CompaniesTable::pointOfAction(int row, const QString& action) const
{
    const QRect cell = visualRect(m_model->index(row, m_model->actionColumn()));
    // The centres lie at 20 for edit and 52 for delete, each inside the range actionAt accepts.
    // Any action other than "delete" gets the edit button's point.
    const int x = cell.left() + 4 + int(buttonSize) / 2 + (action == QLatin1String("delete") ? int(buttonSize) : 0);
    return {x, cell.center().y()};
}

bool CompaniesTable::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A move event at the unchanged position must not restart the delay. Press and release
        // always do, which also takes a visible tip away on a click.
        if (pos != m_tipPos || event->type() != QEvent::MouseMove) {
            m_tipPos = pos;
            QToolTip::hideText();
            m_tipTimer->start();
        }
        break;
    }
    // Qt's own tooltip event is consumed here, otherwise a second tip could compete with the
    // timer's.
    case QEvent::ToolTip:
        return true;
    case QEvent::Leave:
        // Without the stop, a pending tip would still pop up after the pointer has left the table.
        m_tipTimer->stop();
        QToolTip::hideText();
        break;
    default:
        break;
    }
    return ZarnTableView::viewportEvent(event);
}
