/*
 * Checks the cost estimate PDF from calculation to printed page. The helpers line and estimate
 * supply the input, CostCalculator::calculate turns it into a CostResult, and written builds the
 * PDF with a ReportPdfKit, stores it and returns its text. It also leaves the path in lastPath, so
 * metadata checks must come after a call to written. Formatting of shares and file names is tested
 * apart, without database or PDF tools.
 */
#include "core/reports/cost_estimate_pdf.h"

#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Quantity and price are optional so that a test can leave a line unpriced. The title repeats the
// code, which makes a line findable in the text as "Zeile 420".
CostLine line(const QString& id, const QString& code, std::optional<double> quantity, std::optional<double> price,
              const QString& unit = QStringLiteral("m² BGF"))
{
    CostLine l;
    l.id = id;
    l.code = code;
    l.title = QStringLiteral("Zeile ") + code;
    l.quantity = quantity;
    l.unit = unit;
    l.unitPrice = price;
    return l;
}

CostEstimate estimate()
{
    CostEstimate e;
    e.id = QStringLiteral("est-1");
    e.projectId = QStringLiteral("p1");
    e.title = QStringLiteral("Kostenschätzung Neubau");
    // Divisor of the figure per m². It equals the quantity of the priced lines, so that figure
    // comes out as the sum of their unit prices.
    e.basis.bgf = 1200;
    return e;
}

class CostEstimatePdfTest : public ZarnDatabaseFixture {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests of this fixture need
    // no check of their own.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
            GTEST_SKIP() << "poppler-utils fehlen";
    }
    QString written(const ReportPdfKit& kit, const CostResult& result)
    {
        const QByteArray pdf = CostEstimatePdf::build(kit, QStringLiteral("Neubau"), QStringLiteral("24-001"), result);
        lastPath = QDir(ZarnTestEnv::freshDir("estimate-pdf")).filePath("estimate.pdf");
        QFile file(lastPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // Closed by hand because pdftotext reads the file while this QFile still exists; bytes
        // left in its buffer would be missing from the text.
        file.close();
        return ZarnPdfTools::text(lastPath);
    }
    QString lastPath;
};

TEST(CostEstimatePdfTexts, SharesUseADecimalPointAndTheFileIsNamedByStageAndDay)
{
    // One decimal with a comma: 12.345 of 100 becomes 12,3 %. A whole of zero gives 0,0 % instead
    // of a division by zero.
    EXPECT_EQ(CostEstimatePdf::share(12.345, 100), "12,3 %");
    EXPECT_EQ(CostEstimatePdf::share(5, 0), "0,0 %");
    // The hour is dropped and no extension is added.
    EXPECT_EQ(CostEstimatePdf::fileName(QStringLiteral("Kostenschätzung"), ZarnDateTime::local(2026, 3, 5, 9)),
              "Kostenschätzung_2026-03-05");
}

TEST_F(CostEstimatePdfTest, TitleFactsTableAndSums)
{
    // 1200 × 1500 = 1,800,000 and 1200 × 425 = 510,000 give 2,310,000 net, with shares of 77.9 and
    // 22.1 percent. VAT of 19 percent adds 438,900, making 2,748,900 gross, and 2,310,000 / 1200
    // m² is 1,925. The third line has no price and adds nothing, yet it is still printed.
    const CostResult result = CostCalculator::calculate(
        estimate(), {line("a", "331", 1200, 1500), line("b", "410", 1200, 425), line("c", "420", 3, std::nullopt)});
    const QString text = written(ReportPdfKit::load(CostEstimatePdf::reportKey), result);
    EXPECT_EQ(ZarnPdfTools::info(lastPath, "Title"), "Kostenschätzung 24-001");
    EXPECT_EQ(ZarnPdfTools::info(lastPath, "Creator"), "ZARNOVA");
    // A4 upright in points, the format used when the kit is loaded without a layout.
    EXPECT_TRUE(ZarnPdfTools::info(lastPath, "Page size").startsWith("595 x 842"));
    for (const char* expected : {"Kostenschätzung DIN 276",
                                 "Kostenschätzung Neubau · 24-001 · Neubau",
                                 "DIN 276 (Kostengruppen)",
                                 "1.200,00 m²",
                                 "1,000 × 1,000 × 1,0000",
                                 "KG",
                                 "Bezeichnung",
                                 "Menge",
                                 "Einheit",
                                 "EP netto",
                                 "Kosten netto",
                                 "Anteil",
                                 "77,9 %",
                                 "22,1 %",
                                 "Summe netto",
                                 "2.310.000,00 €",
                                 "MwSt 19,0 %",
                                 "438.900,00 €",
                                 "Gesamt brutto",
                                 "2.748.900,00 €",
                                 "Bauwerk je m² BGF (netto)",
                                 "1.925,00 €",
                                 "Kennwerte netto, umgerechnet"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The estimate sets no risk percentage, so the reserve row is left out.
    EXPECT_FALSE(text.contains(QStringLiteral("Reserve")));
    // The line without unit price.
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 420")));
    EXPECT_TRUE(text.contains(QStringLiteral("-")));
}

TEST_F(CostEstimatePdfTest, AnEmptyEstimateAReserveAndALandscapeLayout)
{
    CostEstimate e = estimate();
    // Without a floor area there is nothing to divide by, and the row per m² must vanish.
    e.basis.bgf.reset();
    // A negative reserve still gets its row, with its sign: "Reserve -2,0 %".
    e.riskPct = -2;
    e.currency = QStringLiteral("CHF");
    e.system = CostSystem::ebkpH;
    PrintLayout layout;
    // The entry is matched by report key, so it has to carry the same key that load receives
    // below.
    layout.reports.append({CostEstimatePdf::reportKey, PrintReportSettings{.format = QStringLiteral("A4quer")}});
    // No lines at all: the sums are still printed, as 0,00 in the estimate's own currency.
    const QString text =
        written(ReportPdfKit::load(CostEstimatePdf::reportKey, {.layout = layout}), CostCalculator::calculate(e, {}));
    // Width and height are swapped against the default, which shows that the layout entry was
    // applied.
    EXPECT_TRUE(ZarnPdfTools::info(lastPath, "Page size").startsWith("842 x 595"));
    for (const char* expected :
         {"eBKP", "Summe netto", "0,00 CHF", "Reserve -2,0 %", "Gesamt brutto", "eBKP-H (SN 506 511)", "–"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("Bauwerk je")));
}

} // namespace
