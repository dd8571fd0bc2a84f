#include "core/data/ava/ava_lv_node.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using TextMember = QString AvaLvNode::*;
using OptTextMember = std::optional<QString> AvaLvNode::*;
using RealMember = double AvaLvNode::*;
using OptRealMember = std::optional<double> AvaLvNode::*;
using IntegerMember = qint64 AvaLvNode::*;
using Member = std::variant<TextMember, OptTextMember, RealMember, OptRealMember, IntegerMember>;

struct Field {
    const char* name;
    Member member;
};

// The columns in the order of the record's members (the bit of `columnsRead`).
const std::array<Field, 24> fields{{
    {"id", &AvaLvNode::id},
    {"tender_id", &AvaLvNode::tenderId},
    {"parent_id", &AvaLvNode::parentId},
    {"source_item_id", &AvaLvNode::sourceItemId},
    {"zarn_id", &AvaLvNode::zarnId},
    {"node_type", &AvaLvNode::nodeType},
    {"position_no", &AvaLvNode::positionNo},
    {"short_text", &AvaLvNode::shortText},
    {"long_text", &AvaLvNode::longText},
    {"quantity", &AvaLvNode::quantity},
    {"unit", &AvaLvNode::unit},
    {"calculation_unit_price", &AvaLvNode::calculationUnitPrice},
    {"calculation_total", &AvaLvNode::calculationTotal},
    {"tender_unit_price", &AvaLvNode::tenderUnitPrice},
    {"tender_total", &AvaLvNode::tenderTotal},
    {"hierarchy_level", &AvaLvNode::hierarchyLevel},
    {"sort_order", &AvaLvNode::sortOrder},
    {"created_at", &AvaLvNode::createdAt},
    {"updated_at", &AvaLvNode::updatedAt},
    {"position_kind", &AvaLvNode::positionKind},
    {"source_kind", &AvaLvNode::sourceKind},
    {"source_library_id", &AvaLvNode::sourceLibraryId},
    {"source_library_node_id", &AvaLvNode::sourceLibraryNodeId},
    {"original_position_no", &AvaLvNode::originalPositionNo},
}};

// The column names as map keys (made once, so every row's map shares them) with their field, in key
// order: a row's map is filled at its end, without searching for the place of every key.
const std::array<std::pair<QString, size_t>, fields.size()>& fieldKeys()
{
    static const std::array<std::pair<QString, size_t>, fields.size()> keys = [] {
        std::array<std::pair<QString, size_t>, fields.size()> made;
        for (size_t i = 0; i < fields.size(); ++i)
            made[i] = {QString::fromLatin1(fields[i].name), i};
        std::sort(made.begin(), made.end());
        return made;
    }();
    return keys;
}

int fieldOf(const char* name)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (std::strcmp(fields[i].name, name) == 0)
            return int(i);
    }
    return -1;
}

// Columns whose value mostly repeats from one row to the next (the tender, a parent, the type, the
// unit, the times of a bulk insert, the kinds): a text equal to the previous row's shares its data.
bool repeats(const Member& member)
{
    return member != Member(&AvaLvNode::id) && member != Member(&AvaLvNode::positionNo) &&
           member != Member(&AvaLvNode::shortText) && member != Member(&AvaLvNode::longText);
}

// The text of a TEXT cell, shared with the previous row's (`previous`, null for a column whose
// values rarely repeat) when it is the same.
QString textOf(const ZarnRowView& row, int column, QString* previous)
{
    return previous ? row.repeatedText(column, *previous) : row.text(column);
}

// Sets the member from the cell when the cell's kind is the member's; false otherwise.
bool take(AvaLvNode& node, const Member& member, const ZarnRowView& row, int column, QString* previous)
{
    const int kind = row.storageClass(column);
    return std::visit(
        [&](auto pointer) {
            using Value = std::remove_reference_t<decltype(node.*pointer)>;
            if constexpr (std::is_same_v<Value, QString>) {
                if (kind != SQLITE_TEXT)
                    return false;
                node.*pointer = textOf(row, column, previous);
            } else if constexpr (std::is_same_v<Value, std::optional<QString>>) {
                if (kind == SQLITE_NULL)
                    node.*pointer = std::nullopt;
                else if (kind == SQLITE_TEXT)
                    node.*pointer = textOf(row, column, previous);
                else
                    return false;
            } else if constexpr (std::is_same_v<Value, double>) {
                if (kind != SQLITE_FLOAT)
                    return false;
                node.*pointer = row.real(column);
            } else if constexpr (std::is_same_v<Value, std::optional<double>>) {
                if (kind != SQLITE_FLOAT && kind != SQLITE_NULL)
                    return false;
                node.*pointer = row.optReal(column);
            } else {
                if (kind != SQLITE_INTEGER)
                    return false;
                node.*pointer = row.int64(column);
            }
            return true;
        },
        member);
}

QVariant valueOf(const AvaLvNode& node, const Member& member)
{
    return std::visit(
        [&](auto pointer) -> QVariant {
            const auto& value = node.*pointer;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, QString> || std::is_same_v<Value, double>)
                return value;
            else if constexpr (std::is_same_v<Value, qint64>)
                return QVariant::fromValue<qint64>(value);
            else
                return value ? QVariant(*value) : QVariant();
        },
        member);
}

} // namespace

ZarnRow AvaLvNode::toRow() const
{
    ZarnRow row = other;
    for (const auto& [key, i] : fieldKeys()) {
        if (!(columnsRead & (quint32(1) << i)))
            continue;
        if (other.isEmpty())
            row.insert(row.cend(), key, valueOf(*this, fields[i].member));
        else
            row.insert(key, valueOf(*this, fields[i].member));
    }
    return row;
}

ZarnRows AvaLvNode::toRows(const AvaLvNodes& nodes)
{
    ZarnRows rows;
    rows.reserve(nodes.size());
    for (const AvaLvNode& node : nodes)
        rows << node.toRow();
    return rows;
}

AvaLvNodes AvaLvNode::read(ZarnExecutor& tx, const QString& sql, const QVariantList& args)
{
    AvaLvNodes nodes;
    // Result column -> field (or -1), found once per statement from its first row; per column the
    // previous row's text where values repeat.
    std::vector<int> columns;
    std::vector<QString> previous;
    std::vector<bool> shared;
    tx.forEach(sql, args, [&](const ZarnRowView& row) {
        if (columns.empty()) {
            columns.resize(size_t(row.columnCount()));
            previous.resize(columns.size());
            shared.resize(columns.size());
            for (int c = 0; c < row.columnCount(); ++c) {
                columns[size_t(c)] = fieldOf(row.name(c));
                shared[size_t(c)] = columns[size_t(c)] >= 0 && repeats(fields[size_t(columns[size_t(c)])].member);
            }
        }
        AvaLvNode& node = nodes.emplace_back();
        for (int c = 0; c < row.columnCount(); ++c) {
            const int field = columns[size_t(c)];
            if (field >= 0 &&
                take(node, fields[size_t(field)].member, row, c, shared[size_t(c)] ? &previous[size_t(c)] : nullptr))
                node.columnsRead |= quint32(1) << field;
            else
                node.other.insert(QString::fromUtf8(row.name(c)), row.value(c));
        }
    });
    return nodes;
}
