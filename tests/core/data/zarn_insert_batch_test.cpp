/*
 * Checks ZarnInsertBatch against a SQLite table: added rows gather into multi-row INSERT
 * statements, and flush writes what is left over. The fixture creates table t in a database file
 * of its own, and rows() reads the table back as text, so one comparison covers content and order.
 * The batches work in a transaction on the same connection, so a test can count the rows written
 * so far, and an error takes them all back.
 */
#include "core/data/zarn_connection.h"
#include "core/data/zarn_insert_batch.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class ZarnInsertBatchTest : public ::testing::Test {
protected:
    ZarnInsertBatchTest() : c(QDir(ZarnTestEnv::freshDir(QStringLiteral("batch"))).filePath(QStringLiteral("t.sqlite")))
    {
        // The TEXT primary key leaves the table a separate rowid, which shows the order of
        // insertion; an INTEGER primary key would itself be the rowid.
        c.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, a NOT NULL, b)"));
    }

    // Every row as "rowid:id:a:b" in rowid order.
    QStringList rows()
    {
        QStringList out;
        c.forEach(QStringLiteral("SELECT rowid, id, a, b FROM t ORDER BY rowid"), {}, [&](const ZarnRowView& r) {
            out.append(QStringLiteral("%1:%2:%3:%4").arg(r.text(0), r.text(1), r.text(2), r.text(3)));
        });
        return out;
    }

    ZarnConnection c;
};

TEST_F(ZarnInsertBatchTest, RowsComeOutInTheOrderAddedAcrossStatementsAndTheRest)
{
    // Three columns: 333 rows to a statement, so 700 rows are two statements and 34 single ones.
    QStringList expected;
    c.transaction([&](ZarnExecutor& tx) {
        ZarnInsertBatch batch(tx, QStringLiteral("t"));
        for (int i = 0; i < 700; ++i) {
            // 7919 leaves 219 modulo 700 and shares no factor with 700, so all 700 ids differ: 0,
            // 219, 438, 657, 176 and so on.
            const QString id = QStringLiteral("id-%1").arg((i * 7919) % 700); // not in key order
            batch.add({{QStringLiteral("id"), id}, {QStringLiteral("a"), i}, {QStringLiteral("b"), QVariant()}});
            expected.append(QStringLiteral("%1:%2:%3:").arg(i + 1).arg(id).arg(i));
        }
        // Read before flush on the connection that holds the transaction: two full statements gave
        // 2 * 333 = 666 rows, and 34 still wait in the batch.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 666);
        batch.flush();
    });
    EXPECT_EQ(rows(), expected);
}

TEST_F(ZarnInsertBatchTest, RowsByColumnOrderComeOutLikeMapRows)
{
    // 333 rows to a statement: 700 rows are two statements and 34 single ones, in the order added.
    QStringList expected;
    c.transaction([&](ZarnExecutor& tx) {
        ZarnInsertBatch batch(tx, QStringLiteral("t"), {QStringLiteral("b"), QStringLiteral("id"), QStringLiteral("a")},
                              ZarnConflict::replace);
        for (int i = 0; i < 700; ++i) {
            // The keys repeat after 650 steps: i = 650 brings back id-0 from i = 0, whose row went
            // out with the first statement.
            const QString id = QStringLiteral("id-%1").arg((i * 7919) % 650); // 50 keys come twice
            batch.addValues({i % 2 ? QVariant() : QVariant(i), id, i});
            // Replacing deletes the old row and inserts a new one at the end, so the earlier entry
            // is dropped and the new one appended, not edited in place.
            expected.removeIf([&](const QString& row) { return row.section(QLatin1Char(':'), 0, 0) == id; });
            expected.append(QStringLiteral("%1:%2:%3").arg(id).arg(i).arg(i % 2 ? QString() : QString::number(i)));
        }
        batch.flush();
    });
    QStringList stored = rows();
    for (QString& row : stored)
        row = row.section(QLatin1Char(':'), 1);
    EXPECT_EQ(stored, expected);
}

TEST_F(ZarnInsertBatchTest, OtherColumnsAndEmptyRowsWriteTheWaitingRowsFirst)
{
    c.execute(QStringLiteral("CREATE TABLE d (id INTEGER PRIMARY KEY, a DEFAULT 'x')"));
    c.transaction([&](ZarnExecutor& tx) {
        ZarnInsertBatch batch(tx, QStringLiteral("t"));
        batch.add({{QStringLiteral("id"), QStringLiteral("k1")}, {QStringLiteral("a"), 1}});
        // The extra column b does not fit the waiting k1, so k1 goes out first; k3 lacks b again
        // and pushes out k2. The rowids 1, 2, 3 show the order.
        batch.add({{QStringLiteral("id"), QStringLiteral("k2")}, {QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}});
        batch.add({{QStringLiteral("id"), QStringLiteral("k3")}, {QStringLiteral("a"), 4}});
        batch.flush();
        batch.flush(); // nothing left: writes nothing
        ZarnInsertBatch defaults(tx, QStringLiteral("d"));
        // A row without columns takes the defaults. No flush call follows, yet both rows must be
        // in d afterwards.
        defaults.add({});
        defaults.add({});
    });
    EXPECT_EQ(rows(), (QStringList{"1:k1:1:", "2:k2:2:3", "3:k3:4:"}));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM d WHERE a = 'x'")).toInt(), 2);
}

TEST_F(ZarnInsertBatchTest, AFailingRowFailsItsStatementWithTheDatabasesError)
{
    const auto fill = [&](int rows, int badRow) {
        c.transaction([&](ZarnExecutor& tx) {
            ZarnInsertBatch batch(tx, QStringLiteral("t"));
            for (int i = 0; i < rows; ++i)
                batch.add({{QStringLiteral("id"), QStringLiteral("r%1").arg(i)},
                           {QStringLiteral("a"), i == badRow ? QVariant() : QVariant(i)},
                           {QStringLiteral("b"), 0}});
            batch.flush();
        });
    };
    for (const int rows : {400, 3}) { // the bad row in a full statement, then among the rest
        try {
            // With 400 rows the error surfaces inside the add loop, as row 1 is among the first
            // 333; with 3 rows nothing is written before flush.
            fill(rows, 1);
            ADD_FAILURE() << "no error for " << rows << " rows";
        } catch (const ZarnSqlError& error) {
            EXPECT_TRUE(error.sqliteMessage().contains(QStringLiteral("NOT NULL constraint failed: t.a"))) << rows;
        }
        // The transaction is rolled back as a whole, which also frees the ids r0, r1 and so on for
        // the second pass.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
    }
}

} // namespace
