#include "core/data/ava/ava_lv_node.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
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

bool AvaLvNode::sameAs(const ZarnRow& row) const
{
    // Both sides in key order: the read fields merged with the other columns, as toRow fills them.
    if (row.size() != qsizetype(std::popcount(columnsRead)) + other.size())
        return false;
    const auto& keys = fieldKeys();
    // A row written since mostly differs in its time of change or its place: those first.
    static const std::array<size_t, 2> telling = [&] {
        std::array<size_t, 2> at{};
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].second == size_t(fieldOf("updated_at")))
                at[0] = k;
            if (keys[k].second == size_t(fieldOf("sort_order")))
                at[1] = k;
        }
        return at;
    }();
    for (size_t k : telling) {
        const auto& [name, field] = keys[k];
        if (!(columnsRead & (quint32(1) << field)))
            continue;
        const auto it = row.constFind(name);
        if (it == row.cend() || valueOf(*this, fields[field].member) != *it)
            return false;
    }
    auto key = keys.cbegin();
    auto extra = other.cbegin();
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        while (key != keys.cend() && !(columnsRead & (quint32(1) << key->second)))
            ++key;
        const bool fromField = key != keys.cend() && (extra == other.cend() || key->first < extra.key());
        if (fromField) {
            if (key->first != it.key() || valueOf(*this, fields[key->second].member) != it.value())
                return false;
            ++key;
        } else {
            if (extra == other.cend() || extra.key() != it.key() || extra.value() != it.value())
                return false;
            ++extra;
        }
    }
    return true;
}

ZarnRows AvaLvNode::toRows(const AvaLvNodes& nodes, const ZarnRows& previous)
{
    if (previous.isEmpty())
        return toRows(nodes);
    const QString idKey = QStringLiteral("id");
    // Mostly the same rows in the same places, or moved on by the rows put in or taken out before
    // them: the place is guessed from the last row found; the others are looked up by id.
    QHash<QString, qsizetype> byId;
    qsizetype shift = 0;
    const auto find = [&](qsizetype index, const QString& id) -> const ZarnRow* {
        const qsizetype guess = index + shift;
        if (guess >= 0 && guess < previous.size()) {
            const auto it = previous[guess].constFind(idKey);
            if (it != previous[guess].cend() && it->typeId() == QMetaType::QString && it->toString() == id)
                return &previous[guess];
        }
        if (byId.isEmpty()) {
            byId.reserve(previous.size());
            for (qsizetype i = 0; i < previous.size(); ++i)
                byId.insert(previous[i].value(idKey).toString(), i);
        }
        const auto it = byId.constFind(id);
        if (it == byId.cend())
            return nullptr;
        shift = *it - index;
        return &previous[*it];
    };
    ZarnRows rows;
    rows.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const AvaLvNode& node = nodes[i];
        const ZarnRow* before = (node.columnsRead & 1) ? find(i, node.id) : nullptr;
        if (before && node.sameAs(*before))
            rows << *before;
        else
            rows << node.toRow();
    }
    return rows;
}

ZarnRows AvaLvNode::toRows(AvaLvNodes& nodes, const AvaLvNodes& previousNodes, const ZarnRows& previous)
{
    if (previousNodes.size() != previous.size())
        return toRows(nodes, previous);
    // The place is guessed as in toRows(nodes, previous).
    QHash<QString, qsizetype> byId;
    qsizetype shift = 0;
    const auto find = [&](qsizetype index, const QString& id) -> qsizetype {
        const qsizetype guess = index + shift;
        if (guess >= 0 && guess < previousNodes.size() && previousNodes[guess].id == id)
            return guess;
        if (byId.isEmpty()) {
            byId.reserve(previousNodes.size());
            for (qsizetype i = 0; i < previousNodes.size(); ++i)
                byId.insert(previousNodes[i].id, i);
        }
        const auto it = byId.constFind(id);
        if (it == byId.cend())
            return -1;
        shift = *it - index;
        return *it;
    };
    ZarnRows rows;
    rows.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        AvaLvNode& node = nodes[i];
        const qsizetype before = (node.columnsRead & 1) ? find(i, node.id) : -1;
        if (before >= 0 && node == previousNodes[before]) {
            node = previousNodes[before];
            rows << previous[before];
        } else {
            rows << node.toRow();
        }
    }
    return rows;
}

ZarnRows AvaLvNode::toRows(const AvaLvNodes& nodes)
{
    ZarnRows rows;
    rows.reserve(nodes.size());
    for (const AvaLvNode& node : nodes)
        rows << node.toRow();
    return rows;
}

AvaLvNodes AvaLvNode::read(ZarnExecutor& tx, const QString& sql, const QVariantList& args, qsizetype expected)
{
    AvaLvNodes nodes;
    nodes.reserve(expected);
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
