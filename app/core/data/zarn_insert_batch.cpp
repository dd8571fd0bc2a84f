#include "core/data/zarn_insert_batch.h"

#include <algorithm>
#include <utility>

ZarnInsertBatch::ZarnInsertBatch(ZarnExecutor& tx, QString table) : m_tx(tx), m_table(std::move(table)) {}

void ZarnInsertBatch::add(QVariantMap row)
{
    if (row.isEmpty()) { // a row of defaults only
        flush();
        m_tx.insert(m_table, row);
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
        m_statement = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                          .arg(m_table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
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
        m_tx.insert(m_table, row);
}
