#pragma once

#include "core/data/zarn_row.h"

#include <QVariant>
#include <initializer_list>
#include <optional>

// LV node rows as the repository reads them, with only what the structure looks at.
struct LvRowSpec {
    const char* id;
    const char* type; // "title", "subtitle", "position"; nullptr leaves node_type out
    std::optional<int> level = std::nullopt;
    const char* number = nullptr;
};

inline ZarnRow lvRow(const LvRowSpec& spec)
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), QString::fromUtf8(spec.id));
    if (spec.type)
        row.insert(QStringLiteral("node_type"), QString::fromUtf8(spec.type));
    row.insert(QStringLiteral("hierarchy_level"),
               spec.level ? QVariant::fromValue<qint64>(*spec.level)
                          : QVariant::fromValue<qint64>(QLatin1String(spec.type ? spec.type : "") == "subtitle"));
    if (spec.number)
        row.insert(QStringLiteral("position_no"), QString::fromUtf8(spec.number));
    return row;
}

inline ZarnRows lvRows(std::initializer_list<LvRowSpec> specs)
{
    ZarnRows rows;
    for (const LvRowSpec& spec : specs)
        rows.append(lvRow(spec));
    return rows;
}

inline QStringList lvIds(const ZarnRows& rows)
{
    QStringList ids;
    for (const ZarnRow& row : rows)
        ids.append(row.text(QStringLiteral("id")));
    return ids;
}
