#include "core/data/ava/ava_lv_source.h"

#include "core/data/zarn_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

StoredAvaLvSource::StoredAvaLvSource() : m_database(ZarnDatabase::instance()) {}

QList<AvaLvRow> StoredAvaLvSource::positions(const QString& projectId)
{
    QList<AvaLvRow> rows;
    // Unit, tender code and title repeat from row to row: equal ones share their text.
    QString unit;
    QString code;
    QString title;
    // Read along the tender index (sort order, then id), so SQLite sorts no rows with their long
    // texts; rows of equal tender code and sort order are put in position number order after.
    struct Place {
        bool noCode;
        QVariant sortOrder;
    };
    std::vector<Place> places;
    const auto same = [&](size_t a, size_t b) {
        return places[a].noCode == places[b].noCode && places[a].sortOrder == places[b].sortOrder &&
               rows[qsizetype(a)].tenderCode == rows[qsizetype(b)].tenderCode;
    };
    bool ties = false;
    m_database.database().forEach(
        QStringLiteral("SELECT n.id, n.position_no, n.short_text, n.long_text, n.unit, n.quantity, "
                       "COALESCE(n.tender_unit_price, n.calculation_unit_price) AS unit_price, t.tender_code, "
                       "t.title AS tender_title, n.sort_order FROM ava_lv_nodes n JOIN ava_tenders t "
                       "ON t.id = n.tender_id WHERE t.project_id = ? AND n.node_type = 'position' "
                       "ORDER BY t.tender_code, n.sort_order, n.id"),
        {projectId}, [&](const ZarnRowView& row) {
            rows.append({row.text(0), row.text(1), row.text(2), row.text(3), row.repeatedText(4, unit), row.optReal(5),
                         row.optReal(6), row.repeatedText(7, code), row.repeatedText(8, title)});
            places.push_back({row.storageClass(7) == SQLITE_NULL, row.value(9)});
            ties = ties || (places.size() > 1 && same(places.size() - 2, places.size() - 1));
        });
    if (!ties)
        return rows;
    // Position numbers are text: ordered as SQLite orders text, by the bytes of UTF-8.
    for (size_t start = 0; start < places.size();) {
        size_t end = start + 1;
        while (end < places.size() && same(start, end))
            ++end;
        if (end - start > 1) {
            std::vector<std::pair<QByteArray, qsizetype>> order;
            order.reserve(end - start);
            for (size_t i = start; i < end; ++i)
                order.emplace_back(rows[qsizetype(i)].positionNumber.toUtf8(), qsizetype(i));
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            QList<AvaLvRow> run;
            run.reserve(qsizetype(order.size()));
            for (const auto& entry : order)
                run.append(rows[entry.second]);
            std::copy(run.cbegin(), run.cend(), rows.begin() + qsizetype(start));
        }
        start = end;
    }
    return rows;
}
