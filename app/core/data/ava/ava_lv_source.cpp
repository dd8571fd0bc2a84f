#include "core/data/ava/ava_lv_source.h"

#include "core/data/zarn_database.h"

StoredAvaLvSource::StoredAvaLvSource() : m_database(ZarnDatabase::instance()) {}

QList<AvaLvRow> StoredAvaLvSource::positions(const QString& projectId)
{
    QList<AvaLvRow> rows;
    // Unit, tender code and title repeat from row to row: equal ones share their text.
    QString unit;
    QString code;
    QString title;
    m_database.database().forEach(
        QStringLiteral("SELECT n.id, n.position_no, n.short_text, n.long_text, n.unit, n.quantity, "
                       "COALESCE(n.tender_unit_price, n.calculation_unit_price) AS unit_price, t.tender_code, "
                       "t.title AS tender_title FROM ava_lv_nodes n JOIN ava_tenders t ON t.id = n.tender_id "
                       "WHERE t.project_id = ? AND n.node_type = 'position' "
                       "ORDER BY t.tender_code, n.sort_order, n.position_no"),
        {projectId}, [&](const ZarnRowView& row) {
            rows.append({row.text(0), row.text(1), row.text(2), row.text(3), row.repeatedText(4, unit), row.optReal(5),
                         row.optReal(6), row.repeatedText(7, code), row.repeatedText(8, title)});
        });
    return rows;
}
