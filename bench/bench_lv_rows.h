/*
 * Makes LV rows in memory, without a database, for benchmarks that need input of a known shape.
 * One function gives a single stored node, heading or position, and leaves its place in the tree
 * to the caller; the other gives a whole list of positions with just the fields of an import.
 * Varying values come from the index by modulo, so equal arguments give equal rows.
 */
#pragma once

#include "core/data/zarn_row.h"

#include <QVariant>

// One LV node row with every column of ava_lv_nodes, as the repository reads it.
inline ZarnRow benchLvNode(int index, const QString& type, int level, const QString& number)
{
    const QString tender = QStringLiteral("tender-bench");
    // Only the exact type "position" gets a long text, quantity, unit and price; any other type is
    // filled as a heading.
    const bool position = type == u"position";
    ZarnRow row;
    // The index is added to a 16-digit base, so ids differ per index and keep the same length for
    // ordinary indexes.
    row.insert(QStringLiteral("id"), QStringLiteral("lvnode-%1-%2").arg(tender).arg(1700000000000000LL + index));
    row.insert(QStringLiteral("tender_id"), tender);
    // An invalid QVariant stands for a database NULL, while text columns without content, such as
    // a heading's unit, hold a QString.
    row.insert(QStringLiteral("parent_id"), QVariant());
    row.insert(QStringLiteral("source_item_id"), QVariant());
    row.insert(QStringLiteral("zarn_id"), QVariant());
    row.insert(QStringLiteral("node_type"), type);
    row.insert(QStringLiteral("position_no"), number);
    row.insert(QStringLiteral("short_text"),
               position ? QStringLiteral("Mauerwerk KS 17,5 cm") : QStringLiteral("Rohbau"));
    row.insert(QStringLiteral("long_text"),
               position ? QStringLiteral("Kalksandstein-Mauerwerk\nNach Angabe") : QString());
    // Quantities run from 12.5 to 51.5 and repeat after 40 rows; index 43 gives 15.5.
    row.insert(QStringLiteral("quantity"), position ? QVariant(12.5 + index % 40) : QVariant());
    row.insert(QStringLiteral("unit"), position ? QStringLiteral("m2") : QString());
    row.insert(QStringLiteral("calculation_unit_price"), position ? QVariant(48.2) : QVariant());
    // The totals are 0.0 for positions as well, so they do not reflect quantity times unit price.
    row.insert(QStringLiteral("calculation_total"), 0.0);
    row.insert(QStringLiteral("tender_unit_price"), QVariant());
    row.insert(QStringLiteral("tender_total"), 0.0);
    // Stored as 64-bit integers, the width SQLite uses, rather than as the plain int of the
    // parameter.
    row.insert(QStringLiteral("hierarchy_level"), QVariant::fromValue<qint64>(level));
    // Steps of ten: index 0 sorts at 10 and index 1 at 20. The order follows the index alone, so
    // callers number their rows in LV order.
    row.insert(QStringLiteral("sort_order"), QVariant::fromValue<qint64>(10LL * (index + 1)));
    row.insert(QStringLiteral("created_at"), QStringLiteral("2026-12-01T08:00:00.000000Z"));
    row.insert(QStringLiteral("updated_at"), QStringLiteral("2026-12-01T08:00:00.000000Z"));
    row.insert(QStringLiteral("source_kind"), QStringLiteral("manual"));
    row.insert(QStringLiteral("source_library_id"), QVariant());
    row.insert(QStringLiteral("source_library_node_id"), QVariant());
    row.insert(QStringLiteral("original_position_no"), QString());
    row.insert(QStringLiteral("position_kind"), QStringLiteral("normal"));
    return row;
}

// `count` positions as an LV import gives them (number, short text, quantity, unit and a
// calculation price), for benches that seed a tender with many positions.
inline ZarnRows benchImportPositions(int count)
{
    ZarnRows rows;
    rows.reserve(count);
    // Numbers count from "0.0" with 100 positions per leading part: p = 205 becomes "2.5" and p =
    // 250 becomes "2.50", which differ as text. Quantities cycle through 7 values and prices
    // through 13, so a pair recurs after 91 positions.
    for (int p = 0; p < count; ++p)
        rows.append(ZarnRow{{QStringLiteral("position_no"), QStringLiteral("%1.%2").arg(p / 100).arg(p % 100)},
                            {QStringLiteral("short_text"), QStringLiteral("Position %1 mit Kurztext").arg(p)},
                            {QStringLiteral("quantity"), 10.0 + p % 7},
                            {QStringLiteral("unit"), QStringLiteral("m2")},
                            {QStringLiteral("calculation_unit_price"), 20.0 + p % 13}});
    return rows;
}
