/*
 * Checks how benchmark tables and GAEB cost files become cost benchmarks. A table is split into
 * rows, its header is located, columns are matched by their words, and each row with a valid code
 * and a usable mean gives one benchmark. GAEB files take a detour: the reader collects priced
 * items, asTable lays them out under the same header, and the same parser finishes the work.
 * Changes to header words or number formats therefore affect both paths.
 */
#include "core/ava/lv_paste_parser.h"
#include "core/estimate/benchmark_parser.h"
#include "core/estimate/gaeb_cost_reader.h"
#include "support/error_of.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Goes through the paste splitter first, so tabs and line breaks are handled as for pasted text.
// Building type, currency, price date, source and VAT are fixed here and are copied onto each
// benchmark.
QList<CostBenchmark> parseText(const QString& text, CostSystem system = CostSystem::din276)
{
    return BenchmarkParser::parse(LvPasteParser::splitText(text), QStringLiteral("Schulen"), QStringLiteral("EUR"),
                                  QStringLiteral("1. Quartal 2025"), QStringLiteral("BKI 2026"), system, 19);
}

// Puts index single-cell title rows before the header, so index is also the zero-based row where
// the header should be found.
QList<QStringList> rowsWithHeaderAt(int index)
{
    QList<QStringList> rows;
    for (int i = 0; i < index; ++i)
        rows.append({QStringLiteral("Titelblock %1").arg(i)});
    rows.append({"KG", "Bezeichnung", "Einheit", "von", "Mittel", "bis"});
    rows.append({"331", "Tragende Außenwände", "m² AWF", "180", "240", "330"});
    return rows;
}

TEST(BenchmarkParserTest, TheHeaderIsLookedForInTheFirstFifteenRows)
{
    const BenchmarkColumns found = BenchmarkParser::columns(rowsWithHeaderAt(3));
    EXPECT_EQ(found.headerRow, 3);
    EXPECT_EQ(found.mid, 4);
    // Index 15 is the sixteenth row, just outside the search. headerRow is then -1 and the columns
    // fall back to the fixed order from code at 0 to high at 5.
    const BenchmarkColumns missed = BenchmarkParser::columns(rowsWithHeaderAt(15));
    EXPECT_EQ(missed.headerRow, -1);
    EXPECT_EQ(missed.code, 0);
    EXPECT_EQ(missed.high, 5);

    struct Case {
        QStringList header;
        BenchmarkColumns expected;
    };
    // The expected numbers stand for code, title, unit, low, mid and high, then the header row; -1
    // means no such column. "Kostengruppe" alone is the code, but next to "KG" it becomes the
    // title, since a column is used only once. Spaces, a trailing dot and additions such as "(€)"
    // do not prevent a match.
    for (const Case& c : {
             Case{{"Kostengruppe", "Bezeichnung", "Einheit", "von", "Mittel", "bis"}, {0, 1, 2, 3, 4, 5, 0}},
             Case{{"KG", "Kostengruppe", "Mittel"}, {0, 1, -1, -1, 2, -1, 0}},
             Case{{"KG.", "Text", "Einheit m²", "von (€)", "Mittel/Ø", "bis (€)"}, {0, 1, 2, 3, 4, 5, 0}},
             Case{{"  Nr  ", "Mittelwert", "Minimum"}, {0, -1, -1, -1, 1, -1, 0}},
         }) {
        const BenchmarkColumns got = BenchmarkParser::columns({c.header});
        const QString what = c.header.join(u',');
        EXPECT_EQ(got.code, c.expected.code) << what.toStdString();
        EXPECT_EQ(got.title, c.expected.title) << what.toStdString();
        EXPECT_EQ(got.unit, c.expected.unit) << what.toStdString();
        EXPECT_EQ(got.low, c.expected.low) << what.toStdString();
        EXPECT_EQ(got.mid, c.expected.mid) << what.toStdString();
        EXPECT_EQ(got.high, c.expected.high) << what.toStdString();
    }
    // The order of the words decides before the order of the columns.
    EXPECT_EQ(BenchmarkParser::_col({"Preis", "Mittel"}, {"mittel", "preis"}), 1);
    // The last argument lists columns already taken. Column 1 would match but is taken, so the
    // result is -1.
    EXPECT_EQ(BenchmarkParser::_col({"KG", "Kostengruppe"}, {"kostengruppe"}, {1}), -1);
    // A header that merely begins with the word is no match when more letters follow. "Mittelwert"
    // is still found as the mean above, where the parser uses its own word list.
    EXPECT_EQ(BenchmarkParser::_col({"Mittelwert"}, {"mittel"}), -1);
}

// Covers ranges written in one cell, missing means, currency words and both decimal styles.
TEST(BenchmarkParserTest, ValuesAreCleanedAndRangesSplit)
{
    struct Case {
        const char* low;
        const char* mid;
        const char* high;
        std::optional<double> expectLow;
        std::optional<double> expectMid;
        std::optional<double> expectHigh;
    };
    // A range in the mean cell gives both ends and their average, (180 + 330) / 2 = 255, and a
    // mean missing between two ends is filled the same way. In "1.234,50" the dot groups
    // thousands, but in "1234.50" it is the decimal point. The dot of "Fr." must not end up in the
    // number.
    for (const Case& c : {
             Case{"", "180 – 330", "", 180, 255, 330},
             Case{"", "180-330", "", 180, 255, 330},
             Case{"180", "", "330", 180, 255, 330},
             Case{"", "240 €/m²", "", std::nullopt, 240, std::nullopt},
             Case{"", "1.234,50", "", std::nullopt, 1234.5, std::nullopt},
             Case{"", "1234.50", "", std::nullopt, 1234.5, std::nullopt},
             Case{"CHF 100", "Fr. 150", "200 EUR", 100, 150, 200},
         }) {
        const QList<QStringList> table{{"KG", "Bezeichnung", "Einheit", "von", "Mittel", "bis"},
                                       {"331", "Wände", "m² AWF", c.low, c.mid, c.high}};
        const QList<CostBenchmark> found = BenchmarkParser::parse(table, {}, "EUR", {}, "BKI", CostSystem::din276, 0);
        ASSERT_EQ(found.size(), 1) << c.mid;
        // The optionals are compared directly, so a missing value is told apart from 0.
        EXPECT_EQ(found[0].low, c.expectLow) << c.mid;
        EXPECT_EQ(found[0].mid, c.expectMid) << c.mid;
        EXPECT_EQ(found[0].high, c.expectHigh) << c.mid;
    }
    // Only a lower value gives nothing.
    EXPECT_TRUE(BenchmarkParser::parse({{"KG", "von", "Mittel"}, {"331", "180", ""}}, {}, "EUR", {}, "BKI",
                                       CostSystem::din276, 0)
                    .isEmpty());
}

TEST(BenchmarkParserTest, RowsNeedAValidCodeAndTheFirstOfEachCodeAndUnitWins)
{
    // "KG 331" and "331 Tragende Außenwände" both reduce to 331 with the unit m² AWF, so the
    // second is dropped. The third row has another unit and stays. "33" is too short and "Summe"
    // is no code. The last row has no unit and gets m² BGF.
    const QList<CostBenchmark> found = parseText(QString::fromUtf8("KG\tBezeichnung\tEinheit\tvon\tMittel\tbis\n"
                                                                   "KG 331\t\tm² AWF\t180\t240\t330\n"
                                                                   "331 Tragende Außenwände\tZweite\tm² AWF\t1\t2\t3\n"
                                                                   "331\tJe BGF\tm² BGF\t\t90\t\n"
                                                                   "33\tZu kurz\tm²\t\t5\t\n"
                                                                   "Summe\t\t\t\t999\t\n"
                                                                   "\n"
                                                                   "300\t\t\t\t1500\t\n"));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].code, "331");
    EXPECT_EQ(found[0].title, "331"); // no catalogue row of its own
    EXPECT_EQ(found[0].unit, QString::fromUtf8("m² AWF"));
    EXPECT_EQ(found[1].title, "Je BGF");
    EXPECT_EQ(found[1].unit, QString::fromUtf8("m² BGF"));
    EXPECT_EQ(found[2].code, "300");
    EXPECT_EQ(found[2].unit, QString::fromUtf8("m² BGF"));
    // "?" would differ from any real title, so this fails if the catalogue has no entry for 300.
    // The next check makes sure that the title is not just the code.
    EXPECT_EQ(found[2].title, CostCatalog::titleOf(CostSystem::din276, "300").value_or("?"));
    EXPECT_NE(found[2].title, "300");
    for (const CostBenchmark& b : found) {
        // The parser hands out no ids.
        EXPECT_TRUE(b.id.isEmpty());
        EXPECT_EQ(b.source, "BKI 2026");
        EXPECT_EQ(b.buildingType, "Schulen");
        EXPECT_EQ(b.priceDate, "1. Quartal 2025");
        EXPECT_EQ(b.currency, "EUR");
        EXPECT_DOUBLE_EQ(b.vatIncludedPct, 19);
    }
}

// Each element covers one case: a unit price, a nested repeat without a price, a nested total, a
// code given as an attribute, a quantity of 0, a two-digit code and an element with no price at
// all.
const char* const gaebSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA50/3.2">
  <Award><DP>50</DP>
    <ElmtCost>
      <CostElement>
        <ERNo>331</ERNo>
        <LblTx>Tragende Außenwände</LblTx>
        <Qty>100</Qty><QU>m²</QU><UP>240</UP>
        <CostElement><ERNo>331</ERNo><Qty>40</Qty></CostElement>
        <CostElement><ERNo>332</ERNo><IT>900</IT><Qty>3</Qty></CostElement>
      </CostElement>
      <CostElement No="341"><Description><p>Innen  wände</p></Description><IT>24000</IT><Qty>100</Qty></CostElement>
      <CostElement><ERNo>342</ERNo><Total>5000</Total><Qty>0</Qty></CostElement>
      <CostElement><ERNo>99</ERNo><UP>1</UP></CostElement>
      <CostElement><ERNo>351</ERNo><LblTx>Decken</LblTx></CostElement>
    </ElmtCost>
  </Award>
</GAEB>)";

TEST(GaebCostReaderTest, ItemsNestedUnderATakenItemNeedAPrice)
{
    const QList<GaebCostItem> items = GaebCostReader::read(QString::fromUtf8(gaebSample), CostSystem::din276);
    // The nested 331 has no price and is skipped, so its quantity of 40 is not read as a second
    // item. 99 and 351 give no item either, which leaves 331, 332, 341 and 342.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].code, "331");
    EXPECT_EQ(items[0].title, QString::fromUtf8("Tragende Außenwände"));
    EXPECT_EQ(items[0].unit, QString::fromUtf8("m²"));
    EXPECT_EQ(items[0].unitPrice, 240);
    EXPECT_EQ(items[0].quantity, 100);
    EXPECT_EQ(items[1].code, "332"); // nested, but with a total
    EXPECT_EQ(items[2].code, "341");
    // The title comes from the nested description, with the double space reduced to one.
    EXPECT_EQ(items[2].title, QString::fromUtf8("Innen wände"));
    EXPECT_EQ(items[2].total, 24000);
    EXPECT_EQ(items[3].code, "342");

    const QList<QStringList> table = GaebCostReader::asTable(items);
    ASSERT_EQ(table.size(), 4); // 342 over a quantity of 0 is left out
    EXPECT_EQ(table[0], QStringList({"KG", "Bezeichnung", "Einheit", "von", "Mittel", "bis"}));
    // A given unit price is used directly and written with two decimals and a dot, a form the
    // parser reads back.
    EXPECT_EQ(table[1], QStringList({"331", QString::fromUtf8("Tragende Außenwände"), QString::fromUtf8("m²"), "",
                                     "240.00", ""}));
    // Without a unit price the total is divided by the quantity: 900 / 3 = 300.00 here and 24000 /
    // 100 = 240.00 in the next row.
    EXPECT_EQ(table[2][4], "300.00");
    EXPECT_EQ(table[3][4], "240.00");
    const QList<CostBenchmark> parsed = BenchmarkParser::parse(table, {}, "EUR", {}, "GAEB", CostSystem::din276, 0);
    ASSERT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed[2].mid, 240);
    EXPECT_FALSE(parsed[2].low.has_value());
}

TEST(GaebCostReaderTest, OnlyRealGaebFilesAreTakenAndNothingIsFetched)
{
    // The check wants both a GAEB mark and cost content. Plain text with a DP entry passes, but
    // the word inside a comment does not, nor does a cost element alone.
    EXPECT_TRUE(GaebCostReader::looksLike(QString::fromUtf8(gaebSample)));
    EXPECT_TRUE(GaebCostReader::looksLike("GAEB export\n<DP>51</DP>"));
    EXPECT_FALSE(GaebCostReader::looksLike("<!-- GAEB --><table><tr/></table>"));
    EXPECT_FALSE(GaebCostReader::looksLike("<ElmtCost/>"));

    // The closing tag does not match, so the read must throw instead of returning part of the
    // items.
    const QString broken = errorOf([] { GaebCostReader::read("<GAEB><ERNo>331</GAEB>", CostSystem::din276); });
    EXPECT_NE(broken, "<no error>");
    // 400 open elements that are never closed must end in an error.
    QString deep;
    for (int i = 0; i < 400; ++i)
        deep += "<a>";
    EXPECT_NE(errorOf([&] { GaebCostReader::read(deep, CostSystem::din276); }), "<no error>");

    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("GEHEIM");
    // Closing writes the buffered text to disk, so the word is really in the file before the XML
    // refers to it.
    secret.close();
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE GAEB [<!ENTITY x SYSTEM \"file://%1\">]>"
                                       "<GAEB><E><ERNo>331</ERNo><LblTx>A&x;</LblTx><UP>5</UP></E></GAEB>")
                            .arg(secret.fileName());
    // Both outcomes are accepted: if read throws, the list stays empty and the loop checks
    // nothing. In either case the file's text may appear neither in a title nor in the error
    // message.
    QList<GaebCostItem> items;
    const QString error = errorOf([&] { items = GaebCostReader::read(xml, CostSystem::din276); });
    for (const GaebCostItem& item : items)
        EXPECT_FALSE(item.title.contains("GEHEIM"));
    EXPECT_FALSE(error.contains("GEHEIM"));
}

} // namespace
