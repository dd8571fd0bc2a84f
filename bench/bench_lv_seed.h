/*
 * Writes a complete LV tree of titles, subtitles, sections and positions into the database through
 * the caller's executor. Nested loops visit each heading before its children, and one lambda
 * inserts every row and hands back its id as the parent for the next level. The running sort value
 * and id counter are shared by all levels, so insertion order is LV order. No transaction is
 * opened here; that is left to the caller.
 */
#pragma once

#include "core/ava/oz_mask.h"
#include "core/data/zarn_executor.h"
#include "core/util/zarn_clock.h"

#include <QString>
#include <QVariant>

// A large LV for the LV benchmarks: rows straight into the table, numbered under a mask of three
// heading levels, positions with long texts of ~400 characters.
namespace BenchLvSeed {

// Being an inline variable, the text exists once in the program even when several sources include
// the header.
inline const QString longText =
    QStringLiteral("Mauerwerk aus Kalksandsteinen KS 20-2,0 DF nach DIN EN 771-2, Wanddicke 17,5 cm, in Dünnbettmörtel "
                   "versetzt, einschließlich aller Anschlüsse an angrenzende Bauteile, Aussparungen und Schlitze nach "
                   "Angabe, Stoßfugen vermörtelt, Oberfläche für Putz geeignet. Abrechnung nach VOB/C DIN 18330, "
                   "Öffnungen über 2,5 m² werden abgezogen. Höhe bis 3,00 m, Arbeitsgerüst wird gesondert vergütet.");

// Rows straight into the table, numbered under the mask; the tender's rows in LV order.
inline void seedLv(ZarnExecutor& tx, const QString& tenderId, int titles, int subtitles, int sections, int positions)
{
    const OzMask mask = OzMask::parse(QStringLiteral("112233PPPP/10"));
    // Taken once, so all rows of a seeding carry the same created and updated time.
    const QString now = ZarnClock::nowUtcIso();
    qint64 sort = 0;
    int counter = 0;
    // Both counters are captured by reference and advance with each call, whatever the level. The
    // first row gets sort order 10 and an id ending in 000001, the second 20 and 000002.
    const auto row = [&](const QString& type, int level, const QVariant& parent, const QString& number, bool position) {
        sort += 10;
        const QString id = QStringLiteral("lvnode-%1-%2").arg(tenderId).arg(++counter, 6, 10, QLatin1Char('0'));
        // A position's total is its quantity times its price, 12.5 * 48.2 = 602.5, so changing one
        // of the three means changing the others. Headings use their number as short text and have
        // no quantity or price.
        tx.execute(QStringLiteral("INSERT INTO ava_lv_nodes (id, tender_id, parent_id, node_type, position_no, "
                                  "short_text, long_text, quantity, unit, calculation_unit_price, calculation_total, "
                                  "hierarchy_level, sort_order, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, tenderId, parent, type, number, position ? QStringLiteral("Mauerwerk KS 17,5 cm") : number,
                    position ? longText : QString(), position ? QVariant(12.5) : QVariant(),
                    position ? QStringLiteral("m2") : QString(), position ? QVariant(48.2) : QVariant(),
                    position ? 602.5 : 0.0, level, sort, now, now});
        return id;
    };
    // A call with 2, 3, 4 and 50 writes 2 + 6 + 24 = 32 headings and 1,200 positions. A count of
    // zero just leaves out that level and those below it.
    for (int t = 1; t <= titles; ++t) {
        const QString title = row(QStringLiteral("title"), 0, QVariant(), mask.formatHeading({t}), false);
        for (int s = 1; s <= subtitles; ++s) {
            const QString sub = row(QStringLiteral("subtitle"), 1, title, mask.formatHeading({t, s}), false);
            for (int c = 1; c <= sections; ++c) {
                // Sections are stored with the type "subtitle" too; only level 2 and the parent
                // distinguish them from the subtitles above.
                const QString section = row(QStringLiteral("subtitle"), 2, sub, mask.formatHeading({t, s, c}), false);
                // Position numbers advance in tens within a section and start again in the next,
                // so p = 3 is numbered 30.
                for (int p = 1; p <= positions; ++p)
                    row(QStringLiteral("position"), 3, section, mask.format({t, s, c}, 10 * p), true);
            }
        }
    }
}

} // namespace BenchLvSeed
