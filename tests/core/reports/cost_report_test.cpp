/*
 * Checks the cost report in two halves: CostReportData::load, which gathers rows, change orders
 * and invoices from the database, and CostReportPdf::build, which prints such data. Load tests
 * fill the database through CostFixture and set the classification before loading. Layout tests
 * skip the database content and assemble CostReportData by hand, which lets them use values that a
 * real calculation would not produce. Both halves meet in pdf, which stores the built bytes and
 * returns a path for text extraction or pixel counting.
 */
#include "core/data/zarn_database.h"
#include "core/pdf/pdf_engine.h"
#include "core/reports/cost_report.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "support/controlling_row_fixture.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"
#include "support/test_ids.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;
// Footnote about how the forecast is formed. It contains words such as "Nachträge" and "offen", so
// searches for section heads and status labels must be more specific than these.
const QString note = QStringLiteral("Prognose = Auftrag + Nachträge (genehmigt und offen) + Regie + Rückstellungen + "
                                    "Restkosten. Beträge netto.");

class CostReportTest : public ZarnDatabaseFixture {
protected:
    // The items are imported before the project is created on top of them. Under DIN the third
    // value comes back as display code and the fourth as printed title: ZRNV-000004 appears as
    // 400, Technische Anlagen.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{"ZRNV-000001", "Baugrube", "210", "Herrichten"},
                                             {"ZRNV-000002", "Rohbau", "300", "Bauwerk"},
                                             {"ZRNV-000003", "Ausbau", "340", "Innenwände"},
                                             {"ZRNV-000004", "Technik", "400", "Technische Anlagen"}});
        fixture.project();
    }
    // Written straight to the project row, so it has to happen before CostReportData::load reads
    // the system.
    void classification(const QString& system)
    {
        service().database().execute("UPDATE projects SET classification_system = ? WHERE id = ?", {system, project});
    }
    // Author, date, currency, place and project stay fixed; tests vary the data and, to keep two
    // PDFs apart, the file name. The local QFile closes on return, before a tool reads the path.
    static QString pdf(const CostReportData& data, const QString& name = QStringLiteral("out"))
    {
        const QByteArray bytes = CostReportPdf::build("Eva Muster", ZarnDateTime::local(2026, 3, 5, 9), "€", data,
                                                      "Vaduz", "Neubau Nord", "24-001");
        const QString path =
            ZarnTestEnv::freshDir(QStringLiteral("cost")) + QLatin1Char('/') + name + QStringLiteral(".pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The variance is passed in and not derived from budget and forecast, so a test can make it
    // contradict them and see which value the report uses.
    static ControllingRow position(const QString& code, double budget, double forecast, double variance)
    {
        return ControllingRowFixture::row({{"display_code", code},
                                           {"display_title", "Position " + code},
                                           {"budget", budget},
                                           {"forecast", forecast},
                                           {"variance", variance}});
    }
    // Pixels of page 1 close to the colour.
    static int pixelsOf(const QString& path, const QColor& colour)
    {
        // Twice the page's 842 × 595 points, so a point covers two pixels in each direction.
        const QImage page = PdfEngine::open(path, PdfEngine::Use::reader)->render(0, 1684, 1190);
        int count = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                // The three channel differences are added up, which tolerates slightly blended
                // edges. Against (201, 60, 60), a pixel of (210, 70, 65) differs by 24 and counts,
                // while (215, 70, 70) differs by 34 and does not.
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    30)
                    ++count;
            }
        }
        return count;
    }
    // Bound to the project id when the test object is built; its project() call waits for SetUp,
    // after the base has run.
    CostFixture fixture{service(), project};
};

TEST_F(CostReportTest, SystemCodesFromTheClassification)
{
    // Case does not matter, and eBKP shares the code of BKP. The names must match as a whole: "DIN
    // 276" with a blank is unknown and falls back to ZARNOVA, like NPK and the empty string.
    const std::pair<const char*, const char*> cases[] = {{"OENORM_B1801", "OENORM"},
                                                         {"oenorm", "OENORM"},
                                                         {"DIN_276", "DIN"},
                                                         {"din", "DIN"},
                                                         {"BKP", "BKP"},
                                                         {"ebkp", "BKP"},
                                                         {"NPK", "ZARNOVA"},
                                                         {"", "ZARNOVA"},
                                                         {"DIN 276", "ZARNOVA"}};
    for (const auto& [classification, code] : cases)
        EXPECT_EQ(CostReportData::systemFor(classification), code) << classification;
    // A null value and a missing key both read as 0, so sums need no check for absent columns.
    EXPECT_EQ(CostReportData::n({{"a", QVariant()}}, "a"), 0);
    EXPECT_EQ(CostReportData::n({}, "a"), 0);
}

TEST_F(CostReportTest, EmptyProjectGivesAValidReportWithoutSections)
{
    if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
        GTEST_SKIP() << "poppler-utils fehlen";
    // An unknown system, so the data must fall back to ZARNOVA.
    classification("unbekannt");
    const CostReportData data = CostReportData::load(project);
    EXPECT_EQ(data.system, "ZARNOVA");
    EXPECT_TRUE(data.rows.isEmpty());
    // The one write: the project's cost structure.
    EXPECT_EQ(service().database().scalar("SELECT COUNT(*) FROM project_cost_structure").toInt(), 4);

    const QString path = pdf(data);
    EXPECT_TRUE(ZarnPdfTools::info(path, "Page size").startsWith("842 x 595 pts"));
    EXPECT_EQ(ZarnPdfTools::info(path, "Title"), "Kostenbericht 24-001");
    EXPECT_EQ(ZarnPdfTools::info(path, "Author"), "Eva Muster");
    const QString text = ZarnPdfTools::text(path).simplified();
    EXPECT_TRUE(text.contains("24-001 · Neubau Nord · Vaduz"));
    // At least six, because the key figures are printed as zeros instead of being left out.
    EXPECT_GE(text.count("0,00 €"), 6);
    EXPECT_TRUE(text.contains("ZARNOVA-Kostenstruktur"));
    EXPECT_TRUE(text.contains("05.03.2026"));
    // This hint stands in for the table when there are no rows.
    EXPECT_TRUE(text.contains("Noch keine Beträge erfasst – Budget, Vergabe und Rechnungen werden unter AVA & Kosten "
                              "gepflegt."));
    EXPECT_TRUE(text.contains(note));
    // No section head with its table for change orders or invoices.
    EXPECT_FALSE(text.contains("Nachträge Nr."));
    // "Nachträge" also occurs in the footnote and "Rechnungen" in the hint. Including "Nr.", the
    // first column head, limits the match to a section with its table.
    EXPECT_FALSE(text.contains("Rechnungen Nr."));
}

TEST_F(CostReportTest, LoadKeepsRowsWithAnAmountInTheProjectSystem)
{
    classification("DIN_276");
    // Less than half a cent, so it rounds to 0,00 and the row is dropped.
    fixture.kept("ZRNV-000001", {{"budget", 0.004}});
    // Progress is a percentage and the provision is zero; neither makes this a row with an amount.
    fixture.kept("ZRNV-000002", {{"progress", 50}, {"provision", 0}});
    fixture.kept("ZRNV-000003", {{"provision", 80}});
    const CostFixture::Chain chain = fixture.contract();
    fixture.contractItem(chain, "ZRNV-000004", 1200);
    // Two change orders on the same item, one submitted and one rejected, so the forecast shows
    // which of them counts.
    fixture.changeOrder(chain, "submitted", "ZRNV-000004", 100, "Zusatzleistung A");
    fixture.changeOrder(chain, "rejected", "ZRNV-000004", 50, "Zusatzleistung B");
    fixture.invoice(chain, "approved", "ZRNV-000004", 600);

    const CostReportData data = CostReportData::load(project);
    EXPECT_EQ(data.system, "DIN");
    // Stops here on a wrong count, because the lines below index into the rows.
    ASSERT_EQ(data.rows.size(), 2);
    EXPECT_EQ(data.rows[0].displayCode, "340"); // provision counts through the forecast
    EXPECT_EQ(data.rows[1].displayCode, "400");
    // Provision 80, contract 1200 and the submitted change order 100 give 1380. The rejected 50 is
    // left out, and the invoice of 600 does not add to the contract it bills.
    EXPECT_EQ(data.sum(&ControllingRow::forecast), 80 + 1200 + 100);
    // The list keeps the rejected change order although the forecast ignores it.
    ASSERT_EQ(data.changes.size(), 2);
    EXPECT_EQ(data.changes[0].text("title"), "Zusatzleistung B"); // newest first
    EXPECT_EQ(data.changes[0].text("bidder_name"), "Muster Bau AG");
    EXPECT_EQ(data.changes[0].text("contract_code"), "AU-001");
    ASSERT_EQ(data.invoices.size(), 1);

    // Placed this late so that the checks on the loaded data run even without the PDF tool.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    const QString text = ZarnPdfTools::text(pdf(data)).simplified();
    EXPECT_TRUE(text.contains("DIN 276"));
    EXPECT_TRUE(text.contains("Kosten je Position"));
    EXPECT_TRUE(text.contains("Technische Anlagen"));
    EXPECT_TRUE(text.contains("Abgelehnt"));
    EXPECT_TRUE(text.contains("Freigegeben"));
}

TEST_F(CostReportTest, LabelsAndInvoiceNames)
{
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    // Built by hand to cover status keys and missing fields without creating matching database
    // records.
    CostReportData data;
    data.system = "OENORM";
    // The titles contain the raw keys, so those keys do appear on the page. The check that no key
    // is printed therefore uses "cancelled", which occurs in no title.
    for (const char* status : {"submitted", "open", "approved", "draft", "verhandelt"})
        data.changes.append(ZarnRow(
            QVariantMap{{"code", "NT"}, {"title", QString("Nachtrag ") + status}, {"status", status}, {"amount", 10}}));
    // Has neither type nor date. The label must then be the bare invoice number, with no gap or
    // stray separator before it.
    data.invoices.append(ZarnRow(QVariantMap{{"code", "RE-001"},
                                             {"invoice_type", ""},
                                             {"invoice_no", "R-4711"},
                                             {"status", "cancelled"},
                                             {"approved_net", 0},
                                             {"paid_amount", 0}}));
    // paid_amount is absent here; the printed label "Teilweise bezahlt" comes from the status key.
    data.invoices.append(ZarnRow(QVariantMap{{"code", "RE-002"},
                                             {"invoice_type", "Schlussrechnung"},
                                             {"invoice_no", "R-4712"},
                                             {"invoice_date", "2026-02-20T00:00:00"},
                                             {"status", "partially_paid"},
                                             {"approved_net", 1500}}));
    const QString text = ZarnPdfTools::text(pdf(data)).simplified();
    EXPECT_TRUE(text.contains("ÖNORM B 1801"));
    // One for submitted and one for open. The match is case-sensitive, so the lower-case "offen"
    // in the footnote does not count.
    EXPECT_EQ(text.count("Offen"), 2);
    EXPECT_TRUE(text.contains("Genehmigt"));
    EXPECT_TRUE(text.contains("Entwurf"));
    EXPECT_TRUE(text.contains("verhandelt"));
    EXPECT_FALSE(text.contains("cancelled")) << "no status key on the page";
    EXPECT_TRUE(text.contains("R-4711 – Storniert")) << text.toStdString(); // number alone, no date
    EXPECT_TRUE(text.contains("Schlussrechnung R-4712"));
    EXPECT_TRUE(text.contains("20.02.2026"));
    EXPECT_TRUE(text.contains("Teilweise bezahlt"));
    EXPECT_TRUE(text.contains("1.500,00 €"));
    EXPECT_TRUE(text.contains("Nachträge Nr.") && text.contains("Rechnungen Nr."));
}

TEST_F(CostReportTest, SumLineDeviationIsForecastLessBudgetAndSmallDeviationStaysGreen)
{
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext fehlt";
    CostReportData data;
    data.system = "ZARNOVA";
    // The given variances, 999 and -7, contradict the amounts on purpose. Budgets add up to 1500
    // and forecasts to 1500.003, so the sum line must show 0,00; adding the variances would give
    // 992,00.
    data.rows = {position("A", 1000, 1000.003, 999), position("B", 500, 500, -7)};
    const QString small = pdf(data, "small");
    const QString text = ZarnPdfTools::text(small).simplified();
    // The overrun of 0.003 keeps its plus sign here although it rounds to zero. The sum line below
    // prints the same amount without a sign.
    EXPECT_TRUE(text.contains("+0,00 €")) << text.toStdString();
    // Budget, order, change orders, forecast, deviation: D = F − B, not the rows' deviations.
    EXPECT_TRUE(text.contains("Summe 1.500,00 € 0,00 € 0,00 € 1.500,00 € 0,00 €")) << text.toStdString();
    EXPECT_TRUE(text.contains("999,00 €")); // single rows keep their own deviation
    const QColor red(0xC9, 0x3C, 0x3C);
    // An overrun that rounds to zero must not be coloured as one, and the 999,00 of the single row
    // brings no red either.
    EXPECT_EQ(pixelsOf(small, red), 0);
    EXPECT_GT(pixelsOf(small, ReportPdfKit::green()), 0);

    // The counterpart: 100 over budget has to turn red, which also proves that pixelsOf can find
    // this colour.
    data.rows = {position("A", 1000, 1100, 100)};
    const QString over = pdf(data, "over");
    EXPECT_TRUE(ZarnPdfTools::text(over).contains("+100,00 €"));
    EXPECT_GT(pixelsOf(over, red), 0);
}

TEST_F(CostReportTest, ManyPositionsContinueOverPagesAndTheFileIsNamedByDate)
{
    if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
        GTEST_SKIP() << "poppler-utils fehlen";
    CostReportData data;
    // The padded numbers keep the codes distinct in a text search: P001 is not a part of P010 or
    // P100.
    for (int i = 1; i <= 300; ++i)
        data.rows.append(position(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), 100, 100, 0));
    const QString path = pdf(data);
    // 300 rows have to spread over more than three pages; finding P001, P300 and the sum shows
    // that none of the ends was cut off.
    EXPECT_GT(ZarnPdfTools::info(path, "Pages").toInt(), 3);
    const QString text = ZarnPdfTools::text(path);
    EXPECT_TRUE(text.contains("P001") && text.contains("P300") && text.contains("Summe"));
    EXPECT_TRUE(ZarnPdfTools::text(path, 2, 2).contains("Bezeichnung")); // the head repeats

    // Fixes the current time so that the date in the file name is known. 14:30 leaves no trace in
    // the name.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 14, 30));
    const QString name = CostReportPdf::fileName("24-001", ZarnClock::nowLocal());
    EXPECT_EQ(name, "24-001_Kostenbericht_2026-03-05");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The name goes in without an extension; the stored path gains .pdf and lies in a folder named
    // after the project number.
    const QString stored = ReportFiles::writeToProject("24-001", project, name, file.readAll());
    EXPECT_TRUE(stored.endsWith("/Berichte/24-001/24-001_Kostenbericht_2026-03-05.pdf")) << stored.toStdString();
}

} // namespace
