#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <initializer_list>

// New rows of one table, written in the order they were added, many to a statement. Each
// statement on a table with triggers and foreign keys keeps an undo copy of every page it
// changes until it ends, so one statement per row copied the table's and each index's page
// for every row; a statement of many rows copies each page once.
// Rows are written when a statement's worth is waiting and on flush(): call it before
// anything else reads or writes the table, and before the transaction ends. Rows left
// waiting when the batch is dropped are not written.
class ZarnInsertBatch {
public:
    // `table` goes into the statement text: callers pass a table name of their own. With
    // `replace`, a row whose key is taken replaces the row before, also within one statement.
    ZarnInsertBatch(ZarnExecutor& tx, QString table, ZarnConflict conflict = ZarnConflict::none);
    // Rows given as values in the order of `columns`: no map per row, for tables written by
    // the ten thousand rows.
    ZarnInsertBatch(ZarnExecutor& tx, QString table, QStringList columns, ZarnConflict conflict = ZarnConflict::none);

    void add(QVariantMap row);
    void addValues(std::initializer_list<QVariant> values);
    void addValues(QVariantList values);
    void flush();

    // At most this many values bound in one statement (SQLite's smallest limit).
    static constexpr int maxValuesPerStatement = 999;

private:
    void prepareFor(QStringList columns);
    void writeWaiting();
    void writeValues();

    ZarnExecutor& m_tx;
    QString m_table;
    ZarnConflict m_conflict;
    QStringList m_columns; // of the waiting rows
    qsizetype m_rowsPerStatement = 1;
    QString m_statement; // for m_rowsPerStatement rows of m_columns
    QList<QVariantMap> m_waiting;
    bool m_positional = false;
    QVariantList m_values; // waiting positional rows, one after the other
};
