/*
 * Answers what a table view asks about columns from their definitions, and fetches row contents
 * through the virtual functions of the derived model. data() tries Qt's own roles first, then the
 * cell roles, and hands the rest from zarnFirstModelRole up to rowRole().
 */
#include "core/ui/zarn_list_model.h"

namespace {

int alignmentOf(const ZarnColumnDef& def)
{
    return static_cast<int>((def.layout.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

} // namespace

ZarnListModelBase::ZarnListModelBase(std::vector<ZarnColumnDef> defs, QObject* parent)
    : QAbstractTableModel(parent), m_defs(std::move(defs))
{
}

int ZarnListModelBase::columnCount(const QModelIndex& parent) const
{
    // Rows of a table have no children, so a valid parent has no columns.
    return parent.isValid() ? 0 : static_cast<int>(m_defs.size());
}

QVariant ZarnListModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headings get Qt's default, the row number; the range check guards the unchecked lookup
    // in columnDef().
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ZarnColumnDef& def = columnDef(section);
    switch (role) {
    case Qt::DisplayRole:
        return def.heading;
    case Qt::TextAlignmentRole:
        return alignmentOf(def);
    default:
        break;
    }
    // A flex wins over a width, as in the short tables.
    if (role == zarnRole(ZarnCellRole::flex) && def.layout.flex)
        return *def.layout.flex;
    if (role == zarnRole(ZarnCellRole::width) && !def.layout.flex && def.layout.width)
        return *def.layout.width;
    if (role == zarnRole(ZarnCellRole::kind))
        return static_cast<int>(def.kind);
    return {};
}

QVariant ZarnListModelBase::data(const QModelIndex& index, int role) const
{
    // Must come first: the lookups below use row and column unchecked.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const ZarnColumnDef& def = columnDef(column);
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::TextAlignmentRole:
        return alignmentOf(def);
    case Qt::EditRole:
        // The raw number lets a sort by this role put 9 before 10; as texts, "10" would come
        // first.
        return def.kind == ZarnCellKind::number ? QVariant(cellNumber(row, column)) : QVariant(cellText(row, column));
    default:
        break;
    }
    if (role == zarnRole(ZarnCellRole::kind))
        return static_cast<int>(def.kind);
    if (role == zarnRole(ZarnCellRole::tone) && def.kind == ZarnCellKind::chip)
        return static_cast<int>(cellTone(row, column));
    if (role == zarnRole(ZarnCellRole::number) && def.kind == ZarnCellKind::number)
        return cellNumber(row, column);
    // A model's own role of value 2 arrives as Qt::UserRole + 34, clear of the cell roles, which
    // start at Qt::UserRole.
    if (role >= zarnFirstModelRole)
        return rowRole(row, role);
    return {};
}

void ZarnListModelBase::emitRowsChanged(int first, int last)
{
    // Both rows are inclusive and must exist. No roles are listed, so views take all of them as
    // changed.
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}
