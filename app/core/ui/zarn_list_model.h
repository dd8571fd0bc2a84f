#pragma once

#include "core/ui/zarn_status.h"
#include "core/ui/zarn_table.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// How the table delegate draws the cells of a column; `strong` is text in bold.
enum class ZarnCellKind { text, number, chip, strong };

// Roles the table delegate and view read. `kind`, `tone` and `number` are cell roles; `flex` and
// `width` are heading roles (ZarnHeadOptions of the column).
enum class ZarnCellRole { kind, tone, number, flex, width };

constexpr int zarnRole(ZarnCellRole role)
{
    return Qt::UserRole + static_cast<int>(role);
}

// A concrete model's own role enum as a Qt role, after the roles of the table cells.
inline constexpr int zarnFirstModelRole = Qt::UserRole + 32;
template <typename E>
requires std::is_enum_v<E>
constexpr int zarnRole(E role)
{
    return zarnFirstModelRole + static_cast<int>(role);
}

// For models without roles of their own.
enum class ZarnNoRole {};

struct ZarnColumnDef {
    QString heading;
    ZarnHeadOptions layout;
    ZarnCellKind kind = ZarnCellKind::text;
};

// One column of a list model: its heading and layout, and how a row gives its cell.
template <typename Row> struct ZarnColumn {
    ZarnColumnDef def;
    std::function<QString(const Row&)> text;
    // Number cells: the raw value behind the formatted text (sorting, sums).
    std::function<double(const Row&)> number;
    // Chip cells: the chip's tone.
    std::function<ZarnTone(const Row&)> tone;

    static ZarnColumn ofText(const QString& heading, ZarnHeadOptions layout, std::function<QString(const Row&)> text)
    {
        return {{heading, layout, ZarnCellKind::text}, std::move(text), {}, {}};
    }
    static ZarnColumn ofStrong(const QString& heading, ZarnHeadOptions layout, std::function<QString(const Row&)> text)
    {
        return {{heading, layout, ZarnCellKind::strong}, std::move(text), {}, {}};
    }
    // The caller formats the number; the column is right-aligned.
    static ZarnColumn ofNumber(const QString& heading, ZarnHeadOptions layout, std::function<double(const Row&)> number,
                               std::function<QString(const Row&)> text)
    {
        layout.right = true;
        return {{heading, layout, ZarnCellKind::number}, std::move(text), std::move(number), {}};
    }
    static ZarnColumn ofChip(const QString& heading, ZarnHeadOptions layout, std::function<QString(const Row&)> label,
                             std::function<ZarnTone(const Row&)> tone)
    {
        return {{heading, layout, ZarnCellKind::chip}, std::move(label), {}, std::move(tone)};
    }
};

// The part of a list model that does not depend on the row type: columns, headings and roles.
class ZarnListModelBase : public QAbstractTableModel {
    Q_OBJECT
public:
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const ZarnColumnDef& columnDef(int column) const { return m_defs[static_cast<size_t>(column)]; }

protected:
    ZarnListModelBase(std::vector<ZarnColumnDef> defs, QObject* parent);

    virtual QString cellText(int row, int column) const = 0;
    virtual double cellNumber(int row, int column) const = 0;
    virtual ZarnTone cellTone(int row, int column) const = 0;
    // A role of the concrete model (zarnFirstModelRole and after).
    virtual QVariant rowRole(int row, int role) const = 0;

    // dataChanged for rows first … last, every column.
    void emitRowsChanged(int first, int last);

private:
    std::vector<ZarnColumnDef> m_defs;
};

// A list of row structs with an id-to-row hash and incremental updates. `Row` has a field `id`
// (its type is the key); with an `operator==` only rows that really differ are reported changed.
// `Role` is the concrete model's role enum, answered by roleValue().
template <typename Row, typename Role = ZarnNoRole> class ZarnListModel : public ZarnListModelBase {
public:
    using Id = std::remove_cvref_t<decltype(std::declval<const Row&>().id)>;
    using Column = ZarnColumn<Row>;

    explicit ZarnListModel(std::vector<Column> columns, QObject* parent = nullptr)
        : ZarnListModelBase(defsOf(columns), parent), m_columns(std::move(columns))
    {
    }

    // The virtual Qt overloads stay callable next to the id-based ones below.
    using ZarnListModelBase::insertRows;
    using ZarnListModelBase::removeRows;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    const std::vector<Row>& rows() const { return m_rows; }
    const Row& at(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The row's position, or −1.
    int indexOf(const Id& id) const { return m_index.value(id, -1); }
    const Row* find(const Id& id) const
    {
        const int row = indexOf(id);
        return row < 0 ? nullptr : &m_rows[static_cast<size_t>(row)];
    }

    void appendRow(Row row) { insertRows(rowCount(), std::vector<Row>{std::move(row)}); }
    void insertRow(int position, Row row) { insertRows(position, std::vector<Row>{std::move(row)}); }
    // Inserts before `position` (clamped). A row whose id is already listed changes that row
    // instead; of rows with the same id in `rows` the first counts. Returns how many were inserted.
    int insertRows(int position, std::vector<Row> rows)
    {
        position = std::clamp(position, 0, rowCount());
        std::vector<Row> fresh;
        fresh.reserve(rows.size());
        QSet<Id> seen;
        for (Row& row : rows) {
            if (m_index.contains(row.id))
                changeRow(row);
            else if (!seen.contains(row.id)) {
                seen.insert(row.id);
                fresh.push_back(std::move(row));
            }
        }
        if (fresh.empty())
            return 0;
        const int count = static_cast<int>(fresh.size());
        beginInsertRows({}, position, position + count - 1);
        m_rows.insert(m_rows.begin() + position, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
        reindexFrom(position);
        endInsertRows();
        return count;
    }

    bool removeRow(const Id& id) { return removeRows(std::vector<Id>{id}) == 1; }
    // Removes the listed rows, each run of neighbours in one step. Returns how many were removed.
    int removeRows(const std::vector<Id>& ids)
    {
        std::vector<int> positions;
        positions.reserve(ids.size());
        for (const Id& id : ids)
            if (const int row = indexOf(id); row >= 0)
                positions.push_back(row);
        return removePositions(std::move(positions));
    }

    // Puts `row` in place of the row with its id; dataChanged for that one row. False when the id
    // is not listed.
    bool changeRow(const Row& row)
    {
        const int position = indexOf(row.id);
        if (position < 0)
            return false;
        Row& current = m_rows[static_cast<size_t>(position)];
        if (same(current, row))
            return true;
        current = row;
        emitRowsChanged(position, position);
        return true;
    }

    // The only reset: for a list that is new as a whole (another project, another filter).
    void replaceAll(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        reindexFrom(0);
        if (m_index.size() != static_cast<qsizetype>(m_rows.size())) {
            // Duplicate ids: the first of each stays.
            QSet<Id> seen;
            std::erase_if(m_rows, [&seen](const Row& row) {
                if (seen.contains(row.id))
                    return true;
                seen.insert(row.id);
                return false;
            });
            reindexFrom(0);
        }
        endResetModel();
    }

    // Makes the list equal to `next` by id: removes the rows that are gone, moves the others into
    // `next`'s order (one layout change, only when the order differs), inserts the new ones and
    // reports the changed ones, so views keep their selection and scroll position. Many scattered
    // runs of removed or new rows are one layout change instead of a signal per run (each of which
    // costs the views a pass over all rows); a selected row that is gone then leaves the
    // selection, and the current index too, instead of passing to a neighbour. Each id of
    // `next` is looked up once; a listed one is then taken from the list, sharing its data, and
    // the usual refresh (the same ids in the same order) looks up none.
    void setRows(std::vector<Row> next)
    {
        if (sameIdsInOrder(next)) {
            updateInPlace(next);
            return;
        }
        // from[k]: the present position of the k-th row kept in `unique`, -1 for a new row.
        std::vector<int> from;
        from.reserve(next.size());
        std::vector<Row> unique;
        unique.reserve(next.size());
        std::vector<char> kept(m_rows.size(), 0);
        QSet<Id> fresh;
        for (Row& row : next) {
            const int position = indexOf(row.id);
            if (position >= 0) {
                if (kept[static_cast<size_t>(position)])
                    continue;
                kept[static_cast<size_t>(position)] = 1;
                row.id = m_rows[static_cast<size_t>(position)].id;
            } else {
                if (fresh.contains(row.id))
                    continue;
                fresh.insert(row.id);
            }
            from.push_back(position);
            unique.push_back(std::move(row));
        }

        if (runsOf(kept, char(0)) + runsOf(from, -1) > signalledRunsAtMost) {
            relayoutTo(std::move(unique), from);
            return;
        }

        std::vector<int> gone;
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!kept[i])
                gone.push_back(static_cast<int>(i));
        if (!gone.empty()) {
            // Positions after the removal: each kept row moves up by the gone rows before it.
            std::vector<int> moved(m_rows.size());
            int removed = 0;
            for (size_t i = 0; i < m_rows.size(); ++i) {
                moved[i] = static_cast<int>(i) - removed;
                if (!kept[i])
                    ++removed;
            }
            for (int& position : from)
                if (position >= 0)
                    position = moved[static_cast<size_t>(position)];
            removePositions(std::move(gone));
        }

        std::vector<int> order; // order[k]: the present position of the k-th kept row in `next`
        order.reserve(m_rows.size());
        for (const int position : from)
            if (position >= 0)
                order.push_back(position);
        if (!std::is_sorted(order.begin(), order.end()))
            reorder(order);

        // The kept rows now stand in `next`'s order, so one walk over both lists places the new rows
        // and compares the kept ones.
        size_t here = 0;
        int changedFirst = -1;
        int changedLast = -1;
        int firstInsert = -1;
        auto flushChanged = [&] {
            if (changedFirst >= 0)
                emitRowsChanged(changedFirst, changedLast);
            changedFirst = changedLast = -1;
        };
        for (size_t k = 0; k < unique.size();) {
            if (from[k] >= 0) {
                Row& current = m_rows[here];
                if (!same(current, unique[k])) {
                    current = std::move(unique[k]);
                    if (changedFirst < 0)
                        changedFirst = static_cast<int>(here);
                    changedLast = static_cast<int>(here);
                } else {
                    flushChanged();
                }
                ++here;
                ++k;
                continue;
            }
            flushChanged();
            size_t end = k;
            while (end < unique.size() && from[end] < 0)
                ++end;
            const int first = static_cast<int>(here);
            const int count = static_cast<int>(end - k);
            beginInsertRows({}, first, first + count - 1);
            m_rows.insert(m_rows.begin() + first, std::make_move_iterator(unique.begin() + k),
                          std::make_move_iterator(unique.begin() + end));
            endInsertRows();
            if (firstInsert < 0)
                firstInsert = first;
            here += end - k;
            k = end;
        }
        flushChanged();
        if (firstInsert >= 0)
            reindexFrom(firstInsert);
    }

protected:
    // The concrete model's own roles.
    virtual QVariant roleValue(const Row&, Role) const { return {}; }

    QString cellText(int row, int column) const override
    {
        const auto& text = m_columns[static_cast<size_t>(column)].text;
        return text ? text(at(row)) : QString();
    }
    double cellNumber(int row, int column) const override
    {
        const auto& number = m_columns[static_cast<size_t>(column)].number;
        return number ? number(at(row)) : 0.0;
    }
    ZarnTone cellTone(int row, int column) const override
    {
        const auto& tone = m_columns[static_cast<size_t>(column)].tone;
        return tone ? tone(at(row)) : ZarnTone::neutral;
    }
    QVariant rowRole(int row, int role) const override
    {
        return roleValue(at(row), static_cast<Role>(role - zarnFirstModelRole));
    }

private:
    static std::vector<ZarnColumnDef> defsOf(const std::vector<Column>& columns)
    {
        std::vector<ZarnColumnDef> defs;
        defs.reserve(columns.size());
        for (const Column& column : columns)
            defs.push_back(column.def);
        return defs;
    }

    static bool same(const Row& a, const Row& b)
    {
        if constexpr (std::equality_comparable<Row>)
            return a == b;
        else
            return false;
    }

    // True when `next` holds the listed ids in their order (so it has no duplicates either).
    bool sameIdsInOrder(const std::vector<Row>& next) const
    {
        if (next.size() != m_rows.size())
            return false;
        for (size_t i = 0; i < next.size(); ++i)
            if (!(next[i].id == m_rows[i].id))
                return false;
        return true;
    }

    // `next` row by row over the list of the same ids: the changed rows reported, runs of
    // neighbours in one signal.
    void updateInPlace(std::vector<Row>& next)
    {
        int changedFirst = -1;
        int changedLast = -1;
        for (size_t i = 0; i < next.size(); ++i) {
            Row& current = m_rows[i];
            next[i].id = current.id;
            if (same(current, next[i])) {
                if (changedFirst >= 0)
                    emitRowsChanged(changedFirst, changedLast);
                changedFirst = changedLast = -1;
                continue;
            }
            current = std::move(next[i]);
            if (changedFirst < 0)
                changedFirst = static_cast<int>(i);
            changedLast = static_cast<int>(i);
        }
        if (changedFirst >= 0)
            emitRowsChanged(changedFirst, changedLast);
    }

    void reindexFrom(int first)
    {
        if (first == 0) {
            m_index.clear();
            m_index.reserve(static_cast<qsizetype>(m_rows.size()));
        }
        for (size_t i = static_cast<size_t>(first); i < m_rows.size(); ++i)
            m_index.insert(m_rows[i].id, static_cast<int>(i));
    }

    // Removes rows by position, back to front, one step per run of neighbours; many runs in one
    // layout change.
    int removePositions(std::vector<int> positions)
    {
        if (positions.empty())
            return 0;
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        std::vector<char> kept(m_rows.size(), 1);
        for (const int position : positions)
            kept[static_cast<size_t>(position)] = 0;
        if (runsOf(kept, char(0)) > signalledRunsAtMost) {
            emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
            std::vector<int> from;
            from.reserve(m_rows.size() - positions.size());
            std::vector<Row> rest;
            rest.reserve(m_rows.size() - positions.size());
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (kept[i]) {
                    from.push_back(static_cast<int>(i));
                    rest.push_back(std::move(m_rows[i]));
                }
            placeRows(std::move(rest), from);
            emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
            return static_cast<int>(positions.size());
        }
        for (size_t end = positions.size(); end > 0;) {
            size_t begin = end - 1;
            while (begin > 0 && positions[begin - 1] == positions[begin] - 1)
                --begin;
            const int first = positions[begin];
            const int last = positions[end - 1];
            beginRemoveRows({}, first, last);
            for (int row = first; row <= last; ++row)
                m_index.remove(m_rows[static_cast<size_t>(row)].id);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
            end = begin;
        }
        reindexFrom(positions.front());
        return static_cast<int>(positions.size());
    }

    // Puts the rows into the order `order` (order[k]: the position of the row that goes to k).
    void reorder(const std::vector<int>& order)
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        for (const int position : order)
            sorted.push_back(std::move(m_rows[static_cast<size_t>(position)]));
        placeRows(std::move(sorted), order);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Above this many runs of removed or inserted rows the list changes in one layout change.
    static constexpr int signalledRunsAtMost = 8;

    // How many runs of neighbours in `marks` equal `value`.
    template <typename T> static int runsOf(const std::vector<T>& marks, T value)
    {
        int runs = 0;
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i] == value && (i == 0 || !(marks[i - 1] == value)))
                ++runs;
        return runs;
    }

    // Makes `next` the list in one layout change. from[k]: the present position of next[k], −1 for
    // a new row. A kept row equal to its present one keeps its data; the changed ones are reported
    // after the layout change, runs of neighbours in one signal.
    void relayoutTo(std::vector<Row> next, const std::vector<int>& from)
    {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
        std::vector<char> changed(next.size(), 0);
        for (size_t k = 0; k < next.size(); ++k) {
            if (from[k] < 0)
                continue;
            Row& current = m_rows[static_cast<size_t>(from[k])];
            if (same(current, next[k]))
                next[k] = std::move(current);
            else
                changed[k] = 1;
        }
        placeRows(std::move(next), from);
        emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
        for (size_t k = 0; k < changed.size();) {
            if (!changed[k]) {
                ++k;
                continue;
            }
            size_t end = k;
            while (end < changed.size() && changed[end])
                ++end;
            emitRowsChanged(static_cast<int>(k), static_cast<int>(end) - 1);
            k = end;
        }
    }

    // Within a layout change: `next` becomes the list, from[k] being the present position of
    // next[k] (−1 for a new row); persistent indexes follow their rows, those of rows left out
    // become invalid.
    void placeRows(std::vector<Row> next, const std::vector<int>& from)
    {
        std::vector<int> target(m_rows.size(), -1);
        for (size_t k = 0; k < from.size(); ++k)
            if (from[k] >= 0)
                target[static_cast<size_t>(from[k])] = static_cast<int>(k);
        m_rows = std::move(next);
        reindexFrom(0);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const int row = target[static_cast<size_t>(index.row())];
            after.append(row < 0 ? QModelIndex() : this->index(row, index.column()));
        }
        changePersistentIndexList(before, after);
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    QHash<Id, int> m_index;
};
