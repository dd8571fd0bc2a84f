/*
 * Builds small node rows for the structure tests from short brace lists and reads their ids back,
 * so that an expected order can be written as a plain list of ids.
 */
#pragma once

#include "core/data/zarn_row.h"

#include <QVariant>
#include <initializer_list>
#include <optional>

// LV node rows as the repository reads them, with only what the structure looks at.
struct LvRowFields {
    const char* id;
    const char* type; // "title", "subtitle", "position"; nullptr leaves node_type out
    std::optional<int> level = std::nullopt;
    const char* number = nullptr;
};

inline ZarnRow lvRow(const LvRowFields& fields)
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), QString::fromUtf8(fields.id));
    if (fields.type)
        row.insert(QStringLiteral("node_type"), QString::fromUtf8(fields.type));
    // The level is always written. Without an explicit one, the comparison yields 1 for "subtitle"
    // and 0 for anything else, a missing type included. A test that needs the key absent must
    // remove it afterwards.
    row.insert(QStringLiteral("hierarchy_level"),
               fields.level ? QVariant::fromValue<qint64>(*fields.level)
                            : QVariant::fromValue<qint64>(QLatin1String(fields.type ? fields.type : "") == "subtitle"));
    if (fields.number)
        row.insert(QStringLiteral("position_no"), QString::fromUtf8(fields.number));
    return row;
}

inline ZarnRows lvRows(std::initializer_list<LvRowFields> fieldLists)
{
    ZarnRows rows;
    for (const LvRowFields& fields : fieldLists)
        rows.append(lvRow(fields));
    return rows;
}

inline QStringList lvIds(const ZarnRows& rows)
{
    QStringList ids;
    for (const ZarnRow& row : rows)
        ids.append(row.text(QStringLiteral("id")));
    return ids;
}
