#include "core/ui/zarn_list_model.h"

namespace {

int alignmentOf(const ZarnColumnSpec& spec)
{
    return static_cast<int>((spec.layout.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

} // namespace

ZarnListModelBase::ZarnListModelBase(std::vector<ZarnColumnSpec> specs, QObject* parent)
    : QAbstractTableModel(parent), m_specs(std::move(specs))
{
}

int ZarnListModelBase::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_specs.size());
}

QVariant ZarnListModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ZarnColumnSpec& spec = columnSpec(section);
    switch (role) {
    case Qt::DisplayRole:
        return spec.heading;
    case Qt::TextAlignmentRole:
        return alignmentOf(spec);
    default:
        break;
    }
    // A flex wins over a width, as in the short tables.
    if (role == zarnRole(ZarnCellRole::flex) && spec.layout.flex)
        return *spec.layout.flex;
    if (role == zarnRole(ZarnCellRole::width) && !spec.layout.flex && spec.layout.width)
        return *spec.layout.width;
    if (role == zarnRole(ZarnCellRole::kind))
        return static_cast<int>(spec.kind);
    return {};
}

QVariant ZarnListModelBase::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const ZarnColumnSpec& spec = columnSpec(column);
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    case Qt::TextAlignmentRole:
        return alignmentOf(spec);
    case Qt::EditRole:
        return spec.kind == ZarnCellKind::number ? QVariant(cellNumber(row, column)) : QVariant(cellText(row, column));
    default:
        break;
    }
    if (role == zarnRole(ZarnCellRole::kind))
        return static_cast<int>(spec.kind);
    if (role == zarnRole(ZarnCellRole::tone) && spec.kind == ZarnCellKind::chip)
        return static_cast<int>(cellTone(row, column));
    if (role == zarnRole(ZarnCellRole::number) && spec.kind == ZarnCellKind::number)
        return cellNumber(row, column);
    if (role >= zarnFirstModelRole)
        return rowRole(row, role);
    return {};
}

void ZarnListModelBase::emitRowsChanged(int first, int last)
{
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}
