/*
 * Gathers rows for one table and turns them into multi-row INSERT statements, so that a full load
 * of rows costs one statement. Rows arrive either as maps or, for a batch built with columns, as
 * values in a fixed order; the two forms wait in separate lists. A full load goes through the
 * prepared statement, while a rest left at flush() is inserted row by row. The batch only borrows
 * the executor, which must outlive it.
 */
#include "core/data/zarn_insert_batch.h"

#include <algorithm>
#include <utility>

ZarnInsertBatch::ZarnInsertBatch(ZarnExecutor& tx, QString table, ZarnConflict conflict)
    : m_tx(tx), m_table(std::move(table)), m_conflict(conflict)
{
}

ZarnInsertBatch::ZarnInsertBatch(ZarnExecutor& tx, QString table, QStringList columns, ZarnConflict conflict)
    : m_tx(tx), m_table(std::move(table)), m_conflict(conflict), m_positional(true)
{
    prepareFor(std::move(columns));
    m_values.reserve(m_rowsPerStatement * m_columns.size());
}

void ZarnInsertBatch::prepareFor(QStringList columns)
{
    // With 4 columns, 999 / 4 gives 249 rows and 996 bound values. The outer max keeps one row per
    // statement for tables wider than the limit.
    m_rowsPerStatement = std::max<qsizetype>(1, maxValuesPerStatement / std::max<qsizetype>(1, columns.size()));
    QStringList marks(columns.size(), QStringLiteral("?"));
    const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values(m_rowsPerStatement, one);
    const char* verb = m_conflict == ZarnConflict::replace  ? "INSERT OR REPLACE"
                       : m_conflict == ZarnConflict::ignore ? "INSERT OR IGNORE"
                                                            : "INSERT";
    m_statement =
        QStringLiteral("%1 INTO %2 (%3) VALUES %4")
            .arg(QLatin1String(verb), m_table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    // Moved last, since the statement text above still reads the names.
    m_columns = std::move(columns);
}

void ZarnInsertBatch::add(QVariantMap row)
{
    if (row.isEmpty()) { // a row of defaults only
        flush();
        m_tx.insert(m_table, row, m_conflict);
        return;
    }
    Q_ASSERT(!m_positional);
    // A map keeps its keys sorted, so rows with the same columns match whatever order they were
    // filled in.
    QStringList columns = row.keys();
    // Rows of the former shape go out first, which keeps the order of adding.
    if (!m_waiting.isEmpty() && columns != m_columns)
        flush();
    if (m_waiting.isEmpty() && columns != m_columns)
        prepareFor(std::move(columns));
    m_waiting.append(std::move(row));
    if (m_waiting.size() >= m_rowsPerStatement)
        writeWaiting();
}

void ZarnInsertBatch::addValues(std::initializer_list<QVariant> values)
{
    addValues(QVariantList(values));
}

void ZarnInsertBatch::addValues(QVariantList values)
{
    Q_ASSERT(m_positional && values.size() == m_columns.size());
    // Appends the single values, not a nested list, so the length counts values rather than rows.
    m_values.append(std::move(values));
    if (m_values.size() >= m_rowsPerStatement * m_columns.size())
        writeValues();
}

// Writes the waiting positional rows: one statement when they fill one, else one each, as
// flush() writes the map rows.
void ZarnInsertBatch::writeValues()
{
    const qsizetype width = m_columns.size();
    if (m_values.size() == m_rowsPerStatement * width) {
        m_tx.execute(m_statement, m_values);
    } else {
        for (qsizetype at = 0; at + width <= m_values.size(); at += width) {
            QVariantMap row;
            for (qsizetype c = 0; c < width; ++c)
                row.insert(m_columns[c], m_values[at + c]);
            m_tx.insert(m_table, row, m_conflict);
        }
    }
    m_values.clear();
}

void ZarnInsertBatch::writeWaiting()
{
    const QList<QVariantMap> rows = std::exchange(m_waiting, {});
    QVariantList args;
    args.reserve(rows.size() * m_columns.size());
    // values() follows the sorted key order, the same order the statement's column list has.
    for (const QVariantMap& row : rows)
        args.append(row.values());
    m_tx.execute(m_statement, args);
}

void ZarnInsertBatch::flush()
{
    if (m_positional) {
        writeValues();
        return;
    }
    // Fewer rows than a statement holds: one statement each, as a single insert writes them.
    const QList<QVariantMap> rows = std::exchange(m_waiting, {});
    for (const QVariantMap& row : rows)
        m_tx.insert(m_table, row, m_conflict);
}
