#include "core/data/zarn_insert_batch.h"

#include <algorithm>
#include <utility>

ZarnInsertBatch::ZarnInsertBatch(ZarnExecutor& tx, QString table, ZarnConflict conflict)
    : m_tx(tx), m_table(std::move(table)), m_conflict(conflict)
{
}

void ZarnInsertBatch::add(QVariantMap row)
{
    if (row.isEmpty()) { // a row of defaults only
        flush();
        m_tx.insert(m_table, row, m_conflict);
        return;
    }
    QStringList columns = row.keys();
    if (!m_waiting.isEmpty() && columns != m_columns)
        flush();
    if (m_waiting.isEmpty() && columns != m_columns) {
        m_rowsPerStatement = std::max<qsizetype>(1, maxValuesPerStatement / std::max<qsizetype>(1, columns.size()));
        QStringList marks(columns.size(), QStringLiteral("?"));
        const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        QStringList values(m_rowsPerStatement, one);
        const char* verb = m_conflict == ZarnConflict::replace  ? "INSERT OR REPLACE"
                           : m_conflict == ZarnConflict::ignore ? "INSERT OR IGNORE"
                                                                : "INSERT";
        m_statement = QStringLiteral("%1 INTO %2 (%3) VALUES %4")
                          .arg(QLatin1String(verb), m_table, columns.join(QStringLiteral(", ")),
                               values.join(QStringLiteral(", ")));
        m_columns = std::move(columns);
    }
    m_waiting.append(std::move(row));
    if (m_waiting.size() >= m_rowsPerStatement)
        writeWaiting();
}

void ZarnInsertBatch::writeWaiting()
{
    const QList<QVariantMap> rows = std::exchange(m_waiting, {});
    QVariantList args;
    args.reserve(rows.size() * m_columns.size());
    for (const QVariantMap& row : rows)
        args.append(row.values());
    m_tx.execute(m_statement, args);
}

void ZarnInsertBatch::flush()
{
    // Fewer rows than a statement holds: one statement each, as a single insert writes them.
    const QList<QVariantMap> rows = std::exchange(m_waiting, {});
    for (const QVariantMap& row : rows)
        m_tx.insert(m_table, row, m_conflict);
}
