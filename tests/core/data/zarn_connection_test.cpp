/*
 * Pins down ZarnConnection on an SQLite file with one small table: the statement cache, bindings,
 * typed reads, transactions and callbacks that throw. Rows come in two forms, as maps from
 * rawQuery and as a view of the current row from forEach, and both have to give the same answers.
 * Several cases use the cache counters as evidence, so an extra query between two readings of them
 * changes the expected numbers.
 */
#include "core/data/zarn_connection.h"
#include "core/util/zarn_error.h"
#include "support/test_env.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

class ZarnConnectionTest : public ::testing::Test {
protected:
    ZarnConnectionTest() : c(QDir(ZarnTestEnv::freshDir(QStringLiteral("conn"))).filePath(QStringLiteral("t.sqlite")))
    {
        // Column a has no declared type, so SQLite keeps each value in the type it was stored
        // with. The typeof checks below depend on that.
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a)"));
    }

    // Goes through forEach, so a test that also calls rawQuery with the same SQL covers both row
    // forms.
    QVariantList column(const QString& sql, const QVariantList& args = {})
    {
        QVariantList values;
        c.forEach(sql, args, [&](const ZarnRowView& r) { values.append(r.value(0)); });
        return values;
    }

    ZarnConnection c;
};

TEST_F(ZarnConnectionTest, StatementsStayPreparedAndTheCacheIsBounded)
{
    const QString sql = QStringLiteral("SELECT a FROM t WHERE id = ?");
    c.execute(QStringLiteral("INSERT INTO t (id, a) VALUES (1, 'x')"));
    // The fixture and the insert have already moved the counters, so everything below is measured
    // against this reading.
    const ZarnConnection::CacheStats before = c.cacheStats();
    EXPECT_EQ(c.rawQuery(sql, {1}).first().text(QStringLiteral("a")), QStringLiteral("x"));
    const ZarnConnection::CacheStats first = c.cacheStats();
    EXPECT_EQ(first.misses, before.misses + 1);
    EXPECT_EQ(first.hits, before.hits);
    // The map read and the row view share the one prepared statement.
    EXPECT_EQ(column(sql, {1}), QVariantList{QStringLiteral("x")});
    EXPECT_EQ(c.rawQuery(sql, {1}).size(), 1);
    const ZarnConnection::CacheStats again = c.cacheStats();
    EXPECT_EQ(again.misses, first.misses);
    // One hit from column() and one from the rawQuery after it.
    EXPECT_EQ(again.hits, first.hits + 2);
    EXPECT_EQ(again.size, first.size);

    // Each number makes a text of its own, so each call prepares a new statement, 20 more than the
    // cache can hold.
    for (int i = 0; i < ZarnConnection::statementCacheCapacity + 20; ++i)
        c.scalar(QStringLiteral("SELECT %1").arg(i));
    EXPECT_EQ(c.cacheStats().size, ZarnConnection::statementCacheCapacity);
    // The newest stay; the one used least recently went.
    const quint64 misses = c.cacheStats().misses;
    // The last text of the loop, so it must still be cached and add no miss.
    c.scalar(QStringLiteral("SELECT %1").arg(ZarnConnection::statementCacheCapacity + 19));
    EXPECT_EQ(c.cacheStats().misses, misses);
    // The loop pushed this statement out, as it had gone unused the longest, so it is prepared
    // again and adds one miss.
    c.rawQuery(sql, {1});
    EXPECT_EQ(c.cacheStats().misses, misses + 1);
}

TEST_F(ZarnConnectionTest, SchemaChangesScriptsAndCloseEmptyTheCache)
{
    c.execute(QStringLiteral("INSERT INTO t (id, a) VALUES (1, 'x')"));
    // The star makes the result depend on the schema, so a statement kept from before the ALTER
    // could show the old columns.
    const QString all = QStringLiteral("SELECT * FROM t");
    // The table has id first, but the row is a map and lists its keys in alphabetical order.
    EXPECT_EQ(c.rawQuery(all).first().keys(), (QStringList{QStringLiteral("a"), QStringLiteral("id")}));
    EXPECT_GT(c.cacheStats().size, 0);

    c.execute(QStringLiteral("ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 7"));
    EXPECT_EQ(c.cacheStats().size, 0);
    const ZarnRows rows = c.rawQuery(all);
    ASSERT_EQ(rows.size(), 1);
    // The row is older than the column, so its value comes from the column default.
    EXPECT_EQ(rows.first().int64(QStringLiteral("b")), 7);
    int columns = 0;
    c.forEach(all, {}, [&](const ZarnRowView& r) {
        columns = r.columnCount();
        EXPECT_EQ(r.int64("b"), 7);
    });
    EXPECT_EQ(columns, 3);

    // A script is run statement by statement, cached nowhere, and may change the schema.
    c.execute(QStringLiteral("CREATE TABLE u (x); INSERT INTO u VALUES (1); INSERT INTO u VALUES (2);"));
    EXPECT_EQ(c.cacheStats().size, 0);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM u")).toLongLong(), 2);
    // A query with a row callback takes exactly one statement; scripts go through execute.
    EXPECT_THROW(c.forEach(QStringLiteral("SELECT 1; SELECT 2"), {}, [](const ZarnRowView&) {}), ZarnSqlError);

    // Prepared statements left open would make close fail.
    EXPECT_GT(c.cacheStats().size, 0);
    EXPECT_NO_THROW(c.close());
    EXPECT_EQ(c.cacheStats().size, 0);
    EXPECT_THROW(c.rawQuery(all), ZarnSqlError);
}

TEST_F(ZarnConnectionTest, BindingsDoNotCarryOverToTheNextUse)
{
    // All inserts share this text and so one prepared statement, where a value left from the use
    // before could show up.
    const QString insert = QStringLiteral("INSERT INTO t (a) VALUES (?)");
    c.execute(insert, {QStringLiteral("first")});
    // A list holding one null value, not an empty list: the placeholder is bound to NULL.
    c.execute(insert, {QVariant()});
    c.execute(insert, {QByteArray("\x01\x02", 2)});
    c.execute(insert, {2.5});
    EXPECT_EQ(
        column(QStringLiteral("SELECT typeof(a) FROM t ORDER BY id")),
        (QVariantList{QStringLiteral("text"), QStringLiteral("null"), QStringLiteral("blob"), QStringLiteral("real")}));
    EXPECT_EQ(column(QStringLiteral("SELECT ?"), {QStringLiteral("x")}), QVariantList{QStringLiteral("x")});
    EXPECT_EQ(column(QStringLiteral("SELECT ?"), {QVariant()}), QVariantList{QVariant()});
    // A wrong number of values fails and leaves the statement usable.
    EXPECT_THROW(c.execute(insert, {1, 2}), ZarnSqlError);
    // A missing value is an error too and is not filled in with NULL.
    EXPECT_THROW(c.execute(insert), ZarnSqlError);
    c.execute(insert, {3});
    // Text, null, blob, real and the final 3 make five; the two failed calls added no row.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(), 5);
}

// Texts are converted once per string data within a statement: one string on many rows, equal
// texts of their own, views of one buffer at other lengths and more texts than are remembered.
// Surrogates, paired or not, and texts after them keep QString's own conversion.
TEST_F(ZarnConnectionTest, EveryTextIsBoundAsItselfWhereStringsShareTheirData)
{
    // fromRawData does not copy, so the buffer has to outlive the strings made from it. Both start
    // at the same address with lengths 2 and 4, so remembering a conversion by address alone would
    // bind "ab" where "abüd" is meant.
    static const QChar buffer[] = {u'a', u'b', u'ü', u'd'};
    const QString shared = QStringLiteral("Haus");
    const QString two = QString::fromRawData(buffer, 2);
    const QString four = QString::fromRawData(buffer, 4);
    QVariantList args{shared, shared, QString(QStringLiteral("Ha") + QStringLiteral("us")), two, four, two};
    for (int i = 0; i < 10; ++i)
        args << QString::number(i);
    // The first texts come back after ten others, when their conversions may no longer be
    // remembered.
    args << shared << four << QString() << QStringLiteral("") << QVariant(QStringLiteral("ä"));
    args << QStringLiteral("Fläche 😀 m²") << QString(QChar(0xD83D))
         << (QStringLiteral("a") + QChar(0xDE00) + QStringLiteral("b")) << (QStringLiteral("z") + QChar(0xD83D))
         << QStringLiteral("€ danach");
    QStringList marks;
    // One row per value, all 26 in a single statement, because conversions are remembered only
    // within one statement.
    for (qsizetype i = 0; i < args.size(); ++i)
        marks << QStringLiteral("(?)");
    c.execute(QStringLiteral("INSERT INTO t (a) VALUES %1").arg(marks.join(QLatin1Char(','))), args);
    QVariantList expected;
    for (const QVariant& value : args)
        expected << QVariant(value.toString().toUtf8());
    // Read back as bytes, so the comparison covers what was stored and is not blurred by decoding
    // it to a QString again.
    EXPECT_EQ(column(QStringLiteral("SELECT CAST(a AS BLOB) FROM t ORDER BY id")), expected);
}

// The typed reads on both row forms, over values stored with their own type.
TEST_F(ZarnConnectionTest, TypedReadsFollowOneSetOfRules)
{
    // One SQL literal, the type SQLite should store it as, and the expected result of each typed
    // read.
    struct Case {
        const char* literal;
        const char* storedAs;
        const char* text;
        std::optional<QString> optText;
        double real;
        qint64 int64;
        std::optional<qint64> optInt64;
        bool boolean;
    };
    const std::optional<QString> none;
    const auto t = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the integer read must not pass
    // through one. Stored reals round with halves away from zero, 2.5 to 3 and -2.5 to -3, and
    // 1e21 is beyond 64 bits and gives 0. Text is not rounded: '3.5' reads as 3.5 but gives 0 as
    // an integer, while the blanks around ' 12 ' do no harm.
    const Case cases[] = {
        {"NULL", "null", "", none, 0.0, 0, std::nullopt, false},
        {"42", "integer", "42", t("42"), 42.0, 42, 42, true},
        {"0", "integer", "0", t("0"), 0.0, 0, 0, false},
        {"9007199254740993", "integer", "9007199254740993", t("9007199254740993"), 9007199254740992.0,
         9007199254740993LL, 9007199254740993LL, true},
        {"3.0", "real", "3", t("3"), 3.0, 3, 3, true},
        {"2.5", "real", "2.5", t("2.5"), 2.5, 3, 3, true},
        {"-2.5", "real", "-2.5", t("-2.5"), -2.5, -3, -3, true},
        {"0.1", "real", "0.1", t("0.1"), 0.1, 0, 0, true},
        {"1e21", "real", "1e+21", t("1e+21"), 1e21, 0, 0, true},
        {"''", "text", "", t(""), 0.0, 0, 0, false},
        {"' 12 '", "text", " 12 ", t(" 12 "), 12.0, 12, 12, true},
        {"'3.5'", "text", "3.5", t("3.5"), 3.5, 0, 0, true},
        {"'abc'", "text", "abc", t("abc"), 0.0, 0, 0, false},
        {"'TRUE'", "text", "TRUE", t("TRUE"), 0.0, 0, 0, true},
        {"'0'", "text", "0", t("0"), 0.0, 0, 0, false},
        {"'Größe'", "text", "Größe", t("Größe"), 0.0, 0, 0, false},
        {"X'3132'", "blob", "12", t("12"), 12.0, 12, 12, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.literal);
        // Emptied for each case, so first() and the single callback below can only meet the
        // current literal.
        c.execute(QStringLiteral("DELETE FROM t"));
        c.execute(QStringLiteral("INSERT INTO t (a) VALUES (%1)").arg(QString::fromUtf8(k.literal)));
        const ZarnRow row = c.rawQuery(QStringLiteral("SELECT a, typeof(a) AS type FROM t")).first();
        // Nullable quantities and prices: nothing for NULL, else the real read.
        const std::optional<double> optReal = k.optText ? std::optional<double>(k.real) : std::nullopt;
        EXPECT_EQ(row.optReal(QStringLiteral("a")), optReal);
        EXPECT_EQ(row.text(QStringLiteral("type")), QLatin1String(k.storedAs));
        EXPECT_EQ(row.text(QStringLiteral("a")), QString::fromUtf8(k.text));
        EXPECT_EQ(row.optText(QStringLiteral("a")), k.optText);
        EXPECT_DOUBLE_EQ(row.real(QStringLiteral("a")), k.real);
        EXPECT_EQ(row.int64(QStringLiteral("a")), k.int64);
        EXPECT_EQ(row.optInt64(QStringLiteral("a")), k.optInt64);
        // 0.1 is true although its integer read is 0, so the stored value decides and not the
        // rounded one. Of the words, 'TRUE' counts as true and 'abc' does not.
        EXPECT_EQ(row.boolean(QStringLiteral("a")), k.boolean);
        int seen = 0;
        c.forEach(QStringLiteral("SELECT a FROM t"), {}, [&](const ZarnRowView& r) {
            ++seen;
            EXPECT_EQ(r.isNull(0), k.optText == std::nullopt);
            EXPECT_EQ(r.text(0), QString::fromUtf8(k.text));
            QString previous = QStringLiteral("vorher");
            EXPECT_EQ(r.repeatedText(0, previous), QString::fromUtf8(k.text));
            // The call also has to store the text in previous, ready for the next row.
            EXPECT_EQ(previous, QString::fromUtf8(k.text));
            EXPECT_TRUE(r.textEquals(0, QString::fromUtf8(k.text)));
            EXPECT_FALSE(r.textEquals(0, QStringLiteral("vorher")));
            EXPECT_EQ(r.optText("a"), k.optText);
            EXPECT_DOUBLE_EQ(r.real(0), k.real);
            EXPECT_EQ(r.optReal("a"), optReal);
            EXPECT_EQ(r.int64("a"), k.int64);
            EXPECT_EQ(r.optInt64(0), k.optInt64);
            EXPECT_EQ(r.boolean("a"), k.boolean);
            EXPECT_EQ(r.toRow(), ZarnRow(QVariantMap{{QStringLiteral("a"), row.value(QStringLiteral("a"))}}));
        });
        // Without this, a callback that never ran would pass as a success.
        EXPECT_EQ(seen, 1);
    }
    // A column the row map does not hold reads as NULL; the view refuses a name it has not got.
    const ZarnRow empty;
    EXPECT_EQ(empty.optInt64(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(empty.optReal(QStringLiteral("missing")), std::nullopt);
    EXPECT_THROW(c.forEach(QStringLiteral("SELECT a FROM t"), {}, [](const ZarnRowView& r) { r.text("b"); }),
                 ZarnSqlError);
}

TEST_F(ZarnConnectionTest, RowViewRunsInsideATransactionAndSeesItsRollback)
{
    const QString select = QStringLiteral("SELECT id, a FROM t ORDER BY id");
    c.execute(QStringLiteral("INSERT INTO t (id, a) VALUES (1, 'kept')"));
    struct Item {
        qint64 id;
        QString a;
    };
    // Takes the executor interface, so the same function reads inside the transaction and on the
    // connection itself.
    const auto read = [&](ZarnExecutor& db) {
        std::vector<Item> items;
        db.forEach(select, {}, [&](const ZarnRowView& r) { items.push_back({r.int64("id"), r.text("a")}); });
        return items;
    };
    // An exception leaving the callback undoes the transaction and reaches the caller unchanged.
    EXPECT_THROW(c.transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("t"), {{QStringLiteral("id"), 2}, {QStringLiteral("a"), QStringLiteral("gone")}});
        const std::vector<Item> inside = read(tx);
        EXPECT_EQ(inside.size(), 2u);
        // A query of the same text inside the callback runs on a copy of its own.
        tx.forEach(select, {}, [&](const ZarnRowView& r) {
            // Were the running statement used again here, the nested query would reset it and
            // upset the outer loop.
            EXPECT_EQ(tx.rawQuery(select).size(), 2);
            EXPECT_EQ(read(tx).size(), 2u);
            // The outer row must still be readable after the nested queries.
            r.int64(0);
        });
        throw std::runtime_error("undo");
    }),
                 std::runtime_error);
    const std::vector<Item> after = read(c);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().a, QStringLiteral("kept"));

    // A callback that throws leaves the statement reset for the next use.
    EXPECT_THROW(c.forEach(select, {}, [](const ZarnRowView&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    const quint64 hits = c.cacheStats().hits;
    // The statement comes from the cache, as the extra hit shows, and has to start at the first
    // row; left where the exception stopped it, it would miss the only row.
    EXPECT_EQ(read(c).size(), 1u);
    EXPECT_EQ(c.cacheStats().hits, hits + 1);
}

} // namespace

TEST_F(ZarnConnectionTest, ARepeatedTextSharesTheRowBeforesData)
{
    for (const QVariant& value : {QVariant(QStringLiteral("m²")), QVariant(QStringLiteral("m²")), QVariant(),
                                  QVariant(QStringLiteral("Stk")), QVariant(QStringLiteral("Stk"))})
        c.execute(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {value});
    // Declared outside the callback because it carries the text from one row to the next.
    QString previous;
    QStringList texts;
    // The addresses can be compared because texts keeps every string alive; a freed buffer could
    // be handed out again at the same address.
    std::vector<const QChar*> data;
    c.forEach(QStringLiteral("SELECT a FROM t ORDER BY id"), {}, [&](const ZarnRowView& r) {
        texts << r.repeatedText(0, previous);
        data.push_back(texts.back().constData());
    });
    EXPECT_EQ(texts, (QStringList{"m²", "m²", "", "Stk", "Stk"}));
    EXPECT_EQ(data[1], data[0]);
    EXPECT_NE(data[3], data[0]);
    // The NULL row resets previous, so the first "Stk" gets data of its own and the second shares
    // it.
    EXPECT_EQ(data[4], data[3]);
}
