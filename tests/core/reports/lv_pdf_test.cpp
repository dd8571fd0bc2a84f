/*
 * Renders bills of quantities to PDF and reads them back as text, once as a priced cost estimate
 * and once as a blank form for bidders. Rows come from small builders with prices added, written()
 * runs them through the report kit and pdftotext, and the tests search the resulting lines for
 * sums, labels and things that must be missing. written() also leaves the file's location in the
 * path member, which the metadata checks read afterwards, so they always refer to the latest
 * document.
 */
#include "core/reports/lv_pdf.h"

#include "core/ava/lv_export_rows.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A missing price is stored as a null QVariant and not as 0, which keeps "no price yet" apart from
// "costs nothing".
ZarnRow priced(ZarnRow row, std::optional<double> unitPrice, std::optional<double> total)
{
    row.insert(QStringLiteral("calculation_unit_price"), unitPrice ? QVariant(*unitPrice) : QVariant());
    row.insert(QStringLiteral("calculation_total"), total ? QVariant(*total) : QVariant());
    return row;
}

// 01 with 01.01 and 01.02 under it; a DIN eventual position of 500 in 01.02 that no sum includes.
ZarnRows structuredLv()
{
    // Totals are set by hand to match quantity times price, such as 2.5 × 40 = 100 and 10 × 120 =
    // 1200. The first position lies before any heading and must still reach the grand total; the
    // last one has neither quantity nor price. The blank line and stray blanks in the long text of
    // 01.01 exercise its layout.
    return {
        priced(lvExportRow({"p0", "position", 0, "0005", "Baustelle einrichten", 1, "psch", "lump"}), 100, 100),
        lvExportRow({"t1", "title", 0, "01", "Rohbau"}),
        lvExportRow(
            {"t11", "subtitle", 1, "01.01", "Erdarbeiten", std::nullopt, "", "normal", "Boden Klasse 3\n\n  tief "}),
        priced(lvExportRow({"a", "position", 2, "01.01.0010", "Aushub", 2.5, "m²", "normal", "Mit Abfuhr"}), 40, 100),
        lvExportRow({"t12", "subtitle", 1, "01.02", "Beton"}),
        priced(lvExportRow({"b", "position", 2, "01.02.0010", "Bodenplatte", 10, "m³"}), 120, 1200),
        priced(lvExportRow({"c", "position", 2, "01.02.0020", "Zulage Frost", 5, "m³", "eventual"}), 100, 500),
        priced(lvExportRow({"d", "position", 2, "01.02.0030", "Randschalung", std::nullopt, "m"}), std::nullopt,
               std::nullopt),
    };
}

class LvPdfTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // Skipping here stops the test body from running, since nothing can be read back without
        // these tools.
        if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
            GTEST_SKIP() << "poppler-utils fehlen";
    }
    // Returns the text of the whole document, one line per printed row. Prices, VAT rate and
    // company profile vary by test; the norm family is DIN throughout.
    QString written(const ZarnRows& rows, bool withPrices, const LvExportMeta& meta, double vat = 19,
                    const CompanyProfile& profile = {})
    {
        const ReportPdfKit kit = ReportPdfKit::load(LvPdf::reportKey(withPrices), {.profile = profile});
        const QByteArray pdf = LvPdf::build(LvNormFamily::din, kit, meta, rows, withPrices, vat);
        // Assigned before writing so that ZarnPdfTools::info can open the same file once this
        // method has returned. A second call in one test replaces it.
        path = QDir(ZarnTestEnv::freshDir("lv-pdf")).filePath("lv.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // Closing flushes QFile's buffer. pdftotext is a separate process and could otherwise read
        // a truncated file.
        file.close();
        // Laid out as on the page, each line with single blanks: a label and its value share a line.
        const QString laidOut =
            ZarnPdfTools::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                            QStringLiteral("UTF-8"), path, QStringLiteral("-")})
                .out;
        QStringList lines;
        // Blanks are folded line by line and not over the whole text. Joining the lines first
        // would let a label match a value from the next row.
        for (const QString& line : laidOut.split(QLatin1Char('\n')))
            lines << line.simplified();
        return lines.join(QLatin1Char('\n'));
    }
    // Complete metadata with a basis text, so that a test can clear or change one field and see
    // its effect alone.
    static LvExportMeta meta(const QString& currency = QStringLiteral("EUR"))
    {
        LvExportMeta m = lvExportMeta();
        m.tenderCode = QStringLiteral("LV01");
        m.tenderTitle = QStringLiteral("Rohbau Haus A");
        m.projectNumber = QStringLiteral("24-001");
        m.projectName = QStringLiteral("Haus A");
        m.currency = currency;
        m.normRules = QStringLiteral("VOB/B · VOB/C (DIN 18299 ff.) · GAEB DA XML");
        return m;
    }
    QString path;
};

TEST(LvPdfTexts, QuantitiesDropTrailingZerosAndKeepTheUnitAlone)
{
    // Cases by row: a decimal comma, no quantity, a whole number without decimals, a point for
    // thousands, no unit and thus no trailing blank, and rounding to three decimals, where 0.1234
    // gives 0,123.
    const struct {
        std::optional<double> quantity;
        const char* unit;
        const char* expected;
    } cases[] = {{2.5, "m²", "2,5 m²"},    {std::nullopt, "m²", "m²"}, {3, "St", "3 St"},
                 {1250, "kg", "1.250 kg"}, {12.5, "", "12,5"},         {0.1234, "t", "0,123 t"}};
    for (const auto& c : cases)
        EXPECT_EQ(LvPdf::quantityText(lvExportRow({"x", "position", 0, "1", "", c.quantity, c.unit})), c.expected)
            << c.expected;
    // EUR is printed as its sign, another currency such as CHF as its code.
    EXPECT_EQ(LvPdf::money(1234.5, QStringLiteral("EUR")), "1.234,50 €");
    EXPECT_EQ(LvPdf::money(1234.5, QStringLiteral("CHF")), "1.234,50 CHF");
    // The flag for prices picks the prefix, so both documents can share a stem without sharing a
    // file name.
    EXPECT_EQ(LvPdf::fileName(true, QStringLiteral("LV01_A_2026-03-05")), "Kostenanschlag_LV01_A_2026-03-05.pdf");
    EXPECT_EQ(LvPdf::fileName(false, QStringLiteral("LV01_A_2026-03-05")), "LV_LV01_A_2026-03-05.pdf");
}

TEST_F(LvPdfTest, CostEstimateSumsTitlesLeavesTheEventualPositionOutAndSummarisesTheTopLevels)
{
    CompanyProfile profile;
    profile.userName = QStringLiteral("Anna Berger");
    profile.userRole = QStringLiteral("Bauleitung");
    // The worked sum: 100 + 100 + 1200 = 1400 net, 19 % of it is 266, gross 1666. Had the eventual
    // 500 been counted, net would read 1.900,00. Title 01 comes to 1300, because the first
    // position stands outside it.
    const QString text = written(structuredLv(), true, meta(), 19, profile);
    EXPECT_EQ(ZarnPdfTools::info(path, "Title"), "Kostenanschlag LV01");
    // The author is put together from the user's name and role, separated by a comma.
    EXPECT_EQ(ZarnPdfTools::info(path, "Author"), "Anna Berger, Bauleitung");
    EXPECT_EQ(ZarnPdfTools::info(path, "Creator"), "ZARNOVA");
    // Net: 100 before the first heading + 100 + 1200; the eventual 500 in no sum.
    for (const char* expected : {"Kostenanschlag LV01",
                                 "Rohbau Haus A · 24-001 · Haus A",
                                 "PROJEKT",
                                 "24-001 Haus A",
                                 "GRUNDLAGE",
                                 "VOB/B · VOB/C (DIN 18299 ff.)",
                                 "POSITIONEN",
                                 "EUR, netto",
                                 "2,5 m²",
                                 "Mit Abfuhr",
                                 "Boden Klasse 3",
                                 "Bedarfsposition, zählt nicht in die Summe",
                                 "Pauschalposition",
                                 "500,00 €",
                                 "Summe 01.01 Erdarbeiten 100,00 €",
                                 "Summe 01.02 Beton 1.200,00 €",
                                 "Summe 01 Rohbau 1.300,00 €",
                                 "Zusammenstellung",
                                 "Angebotssumme netto 1.400,00 €",
                                 "MwSt 19,0 % 266,00 €",
                                 "Angebotssumme brutto 1.666,00 €"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The lump-sum position does count, so its note must not carry the remark about being left out
    // of the sum.
    EXPECT_FALSE(text.contains(QStringLiteral("Pauschalposition, zählt")));
    // Discount and signature fields belong to the bidders' form and have no place in an estimate.
    EXPECT_FALSE(text.contains(QStringLiteral("Nachlass")));
    EXPECT_FALSE(text.contains(QStringLiteral("Unterschrift")));
    // The summary lists the two top levels and not the positions.
    const QString summary = text.mid(text.indexOf(QStringLiteral("Zusammenstellung")));
    // The search is confined to the part from the summary heading on, since "01 Rohbau 1.300,00 €"
    // is also contained in the line "Summe 01 Rohbau 1.300,00 €" further up.
    EXPECT_TRUE(summary.contains(QStringLiteral("01 Rohbau 1.300,00 €"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("01.01 Erdarbeiten 100,00 €")));
    EXPECT_TRUE(summary.contains(QStringLiteral("01.02 Beton 1.200,00 €")));
    EXPECT_FALSE(summary.contains(QStringLiteral("Bodenplatte")));
    // Inner sums close before the outer one.
    EXPECT_LT(text.indexOf(QStringLiteral("Summe 01.02")), text.indexOf(QStringLiteral("Summe 01 Rohbau")));
}

TEST_F(LvPdfTest, ForBiddersEveryFigureIsBlankAndTheLastPageHasTheSignature)
{
    // The rows still carry their prices. That no euro sign appears shows that the layout withholds
    // them, not that the data lacks them.
    const QString text = written(structuredLv(), false, meta());
    EXPECT_EQ(ZarnPdfTools::info(path, "Title"), "Leistungsverzeichnis LV01");
    for (const char* expected :
         {"Leistungsverzeichnis LV01", "EP", "GP", "Summe 01 Rohbau", "Zusammenstellung", "Angebotssumme netto",
          "Nachlass %", "MwSt 19,0 %", "Angebotssumme brutto", "Ort, Datum", "Firmenstempel und Unterschrift Bieter"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("€"))) << text.toStdString();
}

TEST_F(LvPdfTest, WithoutHeadingsNoSumLineNoSummaryAndCurrencyChf)
{
    // A single position with no heading above it: 2 × 50 = 100, and 8.1 % of that is 8.10. With no
    // title to close, neither a sum line nor a summary may appear.
    const ZarnRows rows{priced(lvExportRow({"a", "position", 0, "0010", "Wand", 2, "m2"}), 50, 100)};
    const QString text = written(rows, true, meta(QStringLiteral("CHF")), 8.1);
    EXPECT_TRUE(text.contains(QStringLiteral("CHF, netto")));
    EXPECT_TRUE(text.contains(QStringLiteral("Angebotssumme netto 100,00 CHF"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MwSt 8,1 % 8,10 CHF")));
    EXPECT_FALSE(text.contains(QStringLiteral("Summe 0010")));
    EXPECT_FALSE(text.contains(QStringLiteral("Zusammenstellung")));
    EXPECT_FALSE(text.contains(QStringLiteral("€")));
}

TEST_F(LvPdfTest, AnEmptyLvGivesTitleFactsAndZeroTotals)
{
    LvExportMeta m = meta();
    // Without a basis text the whole GRUNDLAGE block has to go, heading included.
    m.normRules.clear();
    // No rows and a rate of 0: the totals still appear as zeros, and the VAT line is kept and not
    // dropped.
    const QString text = written({}, true, m, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("Kostenanschlag LV01")));
    EXPECT_TRUE(text.contains(QStringLiteral("POSITIONEN")));
    EXPECT_FALSE(text.contains(QStringLiteral("GRUNDLAGE")));
    EXPECT_TRUE(text.contains(QStringLiteral("Angebotssumme netto 0,00 €")));
    EXPECT_TRUE(text.contains(QStringLiteral("MwSt 0,0 % 0,00 €")));
    // The bidders' form keeps its discount line even with nothing to price.
    const QString bidders = written({}, false, m, 0);
    EXPECT_TRUE(bidders.contains(QStringLiteral("Nachlass %")));
}

TEST_F(LvPdfTest, ALongLvFlowsOverManyPages)
{
    ZarnRows rows{lvExportRow({"t", "title", 0, "01", "Los"})};
    // Numbers run from 01.0001 to 01.0400, padded to four digits. The two-line long text makes
    // each entry taller, which helps to fill more than ten pages.
    for (int i = 0; i < 400; ++i)
        rows << priced(lvExportRow({qPrintable(QStringLiteral("p%1").arg(i)), "position", 1,
                                    qPrintable(QStringLiteral("01.%1").arg(i + 1, 4, 10, QLatin1Char('0'))), "Position",
                                    1, "St", "normal", "Zeile eins\nZeile zwei"}),
                       10, 10);
    const QString text = written(rows, true, meta());
    EXPECT_GT(ZarnPdfTools::info(path, "Pages").toInt(), 10);
    // 400 positions at 10 each make 4000, so the running sum of the title must survive each page
    // break up to the end.
    EXPECT_TRUE(text.contains(QStringLiteral("Summe 01 Los 4.000,00 €")));
}

} // namespace
