/*
 * Renders fee offers and invoices to PDF files and reads them back with the poppler tools, so the
 * checks are about what a reader sees on the page. Builder functions supply one agreement, one
 * company and one invoice row, and a test changes just the values it is about. The path is the
 * same throughout: data and a kit go into FeePdf, the bytes are written to a file, pdftotext lays
 * the text out, and lineWith picks a table row by its first word. The QR tests go on to render the
 * last page and scan its code. Many amounts are deliberately inconsistent between phases and
 * stored totals, which shows where a printed figure comes from.
 */
#include "core/fees/fee_pdf.h"
#include "core/reports/report_pdf_kit.h"
#include "core/templates/rich_template.h"
#include "qr_page_scan.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Names go in as UTF-8 because of umlauts, codes as plain Latin text. Hours and amount default to
// 0, which suits a phase that is not selected.
FeePhase phase(const char* code, const char* name, double share, bool selected = true, double hours = 0,
               double amount = 0)
{
    return {QString::fromLatin1(code), QString::fromUtf8(name), share, selected, hours, amount};
}

// The stored net of 1000.05 does not match the selected phases, which add up to 4000 + 6000 =
// 10000. A total that was recalculated from the phases would therefore be noticed. Phase 33 is
// unselected and must stay off the page.
FeeAgreement agreement(FeeMethod method, const FeeParameters& parameters = {})
{
    FeeAgreement a;
    a.id = QStringLiteral("fee-1");
    a.code = QStringLiteral("HA-03");
    a.title = QStringLiteral("Bauleitung");
    a.clientName = QStringLiteral("Bauherr Müller");
    a.clientStreet = QStringLiteral("Hauptstrasse 5a");
    a.clientZipCity = QStringLiteral("8000 Zürich");
    a.clientCountry = QStringLiteral("Schweiz");
    a.method = method;
    a.parameters = parameters;
    a.phases = {phase("31", "Vorprojekt", 40, true, 10, 4000), phase("32", "Bauprojekt", 60, true, 15, 6000),
                phase("33", "Bewilligung", 0, false)};
    a.vatPercent = 8.1;
    a.currency = QStringLiteral("CHF");
    a.netAmount = 1000.05;
    a.offerDate = *ZarnDateTime::parse(QStringLiteral("2026-03-01T10:00:00"));
    return a;
}

// Both the IBAN and the country point to Liechtenstein, so this company qualifies for a QR bill
// unless a test changes both. An empty VAT number can be passed to see its block disappear.
CompanyProfile profile(const QString& vatId = QStringLiteral("CHE-123.456.789"))
{
    CompanyProfile p;
    p.name = QStringLiteral("Planbüro Rhein AG");
    p.street = QStringLiteral("Städtle 12");
    p.zipCity = QStringLiteral("FL-9490 Vaduz");
    p.country = QStringLiteral("Liechtenstein");
    p.iban = QStringLiteral("LI21 0881 0000 2324 013A A");
    p.vatId = vatId;
    p.userName = QStringLiteral("Anna Beck");
    p.userRole = QStringLiteral("Projektleiterin");
    return p;
}

// The stored amounts agree with each other: 5000 earned less 1000 previously invoiced is 4000 net,
// 8.1 % of that is 324, together 4324. The default progress is empty, though, so the phases on
// their own would give 0 earned.
ZarnRow invoiceRow(const QString& kind = QStringLiteral("akonto"), const QString& progress = QStringLiteral("{}"))
{
    ZarnRow row;
    row.insert(QStringLiteral("invoice_no"), QStringLiteral("RE-2026-001"));
    row.insert(QStringLiteral("kind"), kind);
    row.insert(QStringLiteral("invoice_date"), QStringLiteral("2026-03-05"));
    row.insert(QStringLiteral("due_date"), QStringLiteral("2026-04-04"));
    row.insert(QStringLiteral("progress_json"), progress);
    row.insert(QStringLiteral("earned_net"), 5000.0);
    row.insert(QStringLiteral("previous_net"), 1000.0);
    row.insert(QStringLiteral("net_amount"), 4000.0);
    row.insert(QStringLiteral("vat_percent"), 8.1);
    row.insert(QStringLiteral("vat_amount"), 324.0);
    row.insert(QStringLiteral("gross_amount"), 4324.0);
    row.insert(QStringLiteral("currency"), QStringLiteral("CHF"));
    row.insert(QStringLiteral("project_number"), QStringLiteral("24-001"));
    row.insert(QStringLiteral("project_name"), QStringLiteral("Wohnhaus Rhein"));
    return row;
}

// The date is kept as raw text and not parsed here, so that a test can hand in one that is
// unreadable.
ZarnRow entry(const char* date, const char* person, const char* note, double hours, double rate, double km)
{
    ZarnRow row;
    row.insert(QStringLiteral("work_date"), QString::fromLatin1(date));
    row.insert(QStringLiteral("person"), QString::fromUtf8(person));
    row.insert(QStringLiteral("note"), QString::fromUtf8(note));
    row.insert(QStringLiteral("hours"), hours);
    row.insert(QStringLiteral("rate"), rate);
    row.insert(QStringLiteral("km"), km);
    return row;
}

// Every test of this fixture needs pdftotext and pdfinfo. The helpers are static and keep nothing
// between calls; what they have in common is the fresh application data prepared before each test.
class FeePdfTest : public ::testing::Test {
protected:
    // The application data is reset first, so that a kit loaded later does not pick up settings
    // left by another test. Skipping here in SetUp keeps the test body from running at all.
    void SetUp() override
    {
        ZarnTestEnv::freshAppData();
        if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
            GTEST_SKIP() << "poppler-utils missing";
    }

    // No layout is given, so the kit keeps its default one; the test for Latin fonts loads its
    // kits itself for that reason.
    static ReportPdfKit kit(const QString& key, const CompanyProfile& p = profile())
    {
        return ReportPdfKit::load(key, {.profile = p});
    }

    // The text as laid out on the page: the cells of a table row on one line.
    static QString laidOut(const QString& pdf)
    {
        // The last "-" sends the text to standard output, where run collects it. The encoding is
        // stated so that umlauts compare equal whatever the locale is.
        return ZarnPdfTools::run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                               QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
            .out;
    }

    static QString offerText(const FeeAgreement& a, const FeeTexts& texts = {})
    {
        return laidOut(
            QrPageScan::written(FeePdf::offer(a, kit(QStringLiteral("honorarangebot")),
                                              QStringLiteral("Wohnhaus Rhein"), QStringLiteral("24-001"), texts)));
    }

    // Returns the path of the file and not its text, because callers also ask pdfinfo for title,
    // author and page count. Without a bill the invoice gets no QR page.
    static QString invoicePdf(const FeeAgreement& a, const ZarnRow& row, const ZarnRows& entries = {},
                              const FeeTexts& texts = {}, const CompanyProfile& p = profile(),
                              const std::optional<SwissQrBill>& bill = std::nullopt)
    {
        return QrPageScan::written(
            FeePdf::invoice(a, row, kit(QStringLiteral("honorarrechnung"), p), bill, texts, entries));
    }

    // The words of the line that holds the first word, joined by one blank.
    static QString lineWith(const QString& text, const QString& first)
    {
        // The first matching line wins, so the prefix has to be specific: "Phase " with its blank
        // finds the table header, "MWST 8" the tax row and not the VAT number. Runs of blanks
        // shrink to one, which makes the result independent of column widths.
        for (const QString& line : text.split(u'\n')) {
            // pdftotext drops some blanks before "%"; both sides are compared without them.
            const QString simple = line.simplified().replace(QStringLiteral(" %"), QStringLiteral("%"));
            if (simple.startsWith(first))
                return simple;
        }
        // A null string differs from the non-empty texts expected by the callers, so a missing
        // line fails the comparison.
        return {};
    }
};

TEST_F(FeePdfTest, PhaseColumnsFollowTheMethod)
{
    FeeParameters lump;
    lump.lumpSum = 10000;
    FeeParameters time;
    time.hourlyRate = 150;
    FeeParameters sia;
    sia.costBase = 2'000'000;
    sia.hourlyRate = 130;
    struct Case {
        FeeMethod method;
        FeeParameters parameters;
        const char* header;
    };
    // The cost percentage case reuses the parameters with an hourly rate of 130 and still has no
    // hours column: the columns follow the method, not the values that happen to be filled in.
    for (const Case& c : {Case{FeeMethod::lump, lump, "Phase Leistung Anteil Betrag"},
                          Case{FeeMethod::time, time, "Phase Leistung Stunden Betrag"},
                          Case{FeeMethod::costSia, sia, "Phase Leistung Anteil Stunden Betrag"},
                          Case{FeeMethod::costPercent, sia, "Phase Leistung Anteil Betrag"}}) {
        const QString text = offerText(agreement(c.method, c.parameters));
        EXPECT_EQ(lineWith(text, QStringLiteral("Phase ")), QString::fromLatin1(c.header)) << c.header;
        // Only the selected phases are listed.
        EXPECT_TRUE(text.contains(QStringLiteral("Vorprojekt")));
        EXPECT_FALSE(text.contains(QStringLiteral("Bewilligung")));
    }

    // No base factor is handed over, so the printed 0,1460 has to be worked out. The five 1,00 are
    // the default factors. Money is grouped with dots here, unlike the output of FeePdf::num.
    const QString siaText = offerText(agreement(FeeMethod::costSia, sia));
    for (const char* want : {"GRUNDFAKTOR P", "0,1460", "1,00 · 1,00 · 1,00 · 1,00 · 1,00", "BAUKOSTEN (NETTO)",
                             "2.000.000,00 CHF", "Nach Baukosten (SIA-Formel)", "130,00 CHF"})
        EXPECT_TRUE(siaText.contains(QString::fromUtf8(want))) << want;
    // Letter-spaced labels come back without their blanks.
    EXPECT_TRUE(QString(siaText).remove(u' ').contains(QStringLiteral("N·R·I·S·U")));
    // Kilometre rate and expenses are 0 in these parameters, and a zero value leaves its block out
    // instead of printing 0,00.
    EXPECT_FALSE(siaText.contains(QStringLiteral("KILOMETER")));
    EXPECT_FALSE(siaText.contains(QStringLiteral("NEBENKOSTEN")));

    // The time method with both extras set brings their blocks back, and it marks the fee as an
    // estimate because the hours of an offer are not yet worked.
    FeeParameters extras = time;
    extras.kmRate = 0.7;
    extras.expensesPercent = 5;
    const QString extrasText = offerText(agreement(FeeMethod::time, extras));
    EXPECT_TRUE(extrasText.contains(QStringLiteral("0,70 CHF / km")));
    EXPECT_TRUE(extrasText.contains(QStringLiteral("5,0 %")));
    EXPECT_TRUE(extrasText.contains(QStringLiteral("Honorar (Schätzung)")));
    EXPECT_TRUE(extrasText.contains(QStringLiteral("die Stunden sind eine Schätzung.")));
}

TEST_F(FeePdfTest, OfferTotalsAreTheStoredNetWithItsVatToTheCent)
{
    FeeParameters lump;
    lump.lumpSum = 10000;
    const QString text = offerText(agreement(FeeMethod::lump, lump));
    EXPECT_EQ(lineWith(text, QStringLiteral("Honorar ")), "Honorar 10.000,00 CHF");
    // The stored net, not the phases' 10,000.
    EXPECT_EQ(lineWith(text, QStringLiteral("Total netto")), "Total netto 1.000,05 CHF");
    // 8.1 % of 1000.05 is 81.00405, which rounds to 81.00; added to the net this makes 1081.05.
    EXPECT_EQ(lineWith(text, QStringLiteral("MWST ")), "MWST 8,1% 81,00 CHF");
    EXPECT_EQ(lineWith(text, QStringLiteral("Total inkl.")), "Total inkl. MWST 1.081,05 CHF");
    // The parameters have neither discount nor expenses, so no rows with zero amounts may appear.
    // The estimate wording belongs to the time method and must be absent for a lump sum.
    EXPECT_FALSE(text.contains(QStringLiteral("Rabatt")));
    EXPECT_FALSE(text.contains(QStringLiteral("Nebenkosten")));
    EXPECT_FALSE(text.contains(QStringLiteral("Schätzung")));

    lump.discountPercent = 10;
    lump.expensesPercent = 3;
    // The discount is 10 % of 10000 = 1000. The expenses are 3 % of the remaining 9000 = 270; on
    // the undiscounted fee they would be 300.
    const QString more = offerText(agreement(FeeMethod::lump, lump));
    EXPECT_EQ(lineWith(more, QStringLiteral("Rabatt")), "Rabatt 10,0% – 1.000,00 CHF");
    EXPECT_EQ(lineWith(more, QStringLiteral("Nebenkosten 3")), "Nebenkosten 3,0% 270,00 CHF");
}

TEST_F(FeePdfTest, OfferCarriesTitleAuthorHeaderAndTexts)
{
    // The middle line of the introduction holds a single blank and still parts two paragraphs;
    // both have to reach the page.
    FeeTexts texts;
    texts.intro = QStringLiteral("Erster Absatz\n \nZweiter Absatz");
    texts.closing = QStringLiteral("Freundliche Grüsse");
    const QByteArray bytes = FeePdf::offer(agreement(FeeMethod::lump), kit(QStringLiteral("honorarangebot")),
                                           QStringLiteral("Wohnhaus Rhein"), QStringLiteral("24-001"), texts);
    // The file is kept by name because it is read twice, once for its metadata and once for its
    // text. The author is built from the user's name and role, not from the company.
    const QString pdf = QrPageScan::written(bytes);
    EXPECT_EQ(ZarnPdfTools::info(pdf, QStringLiteral("Title")), "Honorarangebot HA-03");
    EXPECT_EQ(ZarnPdfTools::info(pdf, QStringLiteral("Author")), "Anna Beck, Projektleiterin");
    const QString text = laidOut(pdf);
    // The two lines with the project number differ in order: one starts with the kind of document,
    // the other with number and project name. Both show the offer date in German form.
    for (const char* want : {"Honorarangebot · 24-001 · 01.03.2026", "24-001 · Wohnhaus Rhein · 01.03.2026",
                             "Bauherr Müller", "8000 Zürich", "Erster Absatz", "Zweiter Absatz", "Freundliche Grüsse"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
}

// The phase rows and the totals have different sources. With empty progress each listed phase
// shows 0 % and 0,00 earned, while the row still states 5000 earned, 1000 previously invoiced and
// 4000 net. The totals must be printed as stored and must not be recomputed from the phases.
TEST_F(FeePdfTest, ProgressInvoiceListsTheSelectedPhasesWithTheirProgress)
{
    const FeeAgreement a = agreement(FeeMethod::lump);
    const QString pdf = invoicePdf(a, invoiceRow());
    EXPECT_EQ(ZarnPdfTools::info(pdf, QStringLiteral("Title")), "Akontorechnung RE-2026-001");
    EXPECT_EQ(ZarnPdfTools::info(pdf, QStringLiteral("Author")), "Anna Beck, Projektleiterin");
    const QString text = laidOut(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Akontorechnung · 24-001 · 05.03.2026")));
    EXPECT_EQ(lineWith(text, QStringLiteral("Phase ")), "Phase Leistung Vertrag Stand Verdient");
    EXPECT_EQ(lineWith(text, QStringLiteral("31 ")), "31 Vorprojekt 4.000,00 CHF 0% 0,00 CHF");
    EXPECT_EQ(lineWith(text, QStringLiteral("32 ")), "32 Bauprojekt 6.000,00 CHF 0% 0,00 CHF");
    EXPECT_FALSE(text.contains(QStringLiteral("Bewilligung")));
    EXPECT_EQ(lineWith(text, QStringLiteral("Leistungsstand inkl.")), "Leistungsstand inkl. Nebenkosten 5.000,00 CHF");
    EXPECT_EQ(lineWith(text, QStringLiteral("abzüglich")), "abzüglich bisherige Rechnungen – 1.000,00 CHF");
    EXPECT_EQ(lineWith(text, QStringLiteral("Total netto")), "Total netto 4.000,00 CHF");
    EXPECT_EQ(lineWith(text, QStringLiteral("MWST 8")), "MWST 8,1% 324,00 CHF");
    EXPECT_EQ(lineWith(text, QStringLiteral("Rechnungsbetrag")), "Rechnungsbetrag 4.324,00 CHF");
    EXPECT_TRUE(text.contains(QStringLiteral("MWST-NR.")));
    EXPECT_TRUE(text.contains(QStringLiteral("HA-03 · Bauleitung")));

    // Read by pattern: a text that is no JSON document still gives its entries.
    const QString read = laidOut(
        invoicePdf(a, invoiceRow(QStringLiteral("finalInvoice"), QStringLiteral("{\"31\": 50, \"32\":12.5,}"))));
    EXPECT_TRUE(read.contains(QStringLiteral("Schlussrechnung RE-2026-001")));
    EXPECT_EQ(lineWith(read, QStringLiteral("31 ")), "31 Vorprojekt 4.000,00 CHF 50% 2.000,00 CHF");
    EXPECT_EQ(lineWith(read, QStringLiteral("32 ")), "32 Bauprojekt 6.000,00 CHF 13% 750,00 CHF");
}

TEST_F(FeePdfTest, TimeInvoiceListsTheEntriesAndNotesTheKilometreRateOnlyWhenSet)
{
    FeeParameters parameters;
    parameters.kmRate = 0.7;
    // The first entry comes to 2.5 × 120 = 300 plus 40 × 0.70 = 28, together 328. The second has
    // no kilometres and an unreadable date, so it stays at 100.
    const ZarnRows entries{entry("2026-03-02", "Anna Beck", "Baustellenbesuch", 2.5, 120, 40),
                           entry("kein Datum", "Tom Ris", "Planung", 1, 100, 0)};
    const QString text =
        laidOut(invoicePdf(agreement(FeeMethod::time, parameters), invoiceRow(QStringLiteral("time")), entries));
    EXPECT_TRUE(text.contains(QStringLiteral("Rechnung nach Aufwand RE-2026-001")));
    EXPECT_EQ(lineWith(text, QStringLiteral("Datum ")), "Datum Person Tätigkeit Std. Ansatz km Betrag");
    EXPECT_EQ(lineWith(text, QStringLiteral("02.03.2026")),
              "02.03.2026 Anna Beck Baustellenbesuch 2,50 120,00 CHF 40 328,00 CHF");
    // An unreadable work date shows the invoice date.
    EXPECT_EQ(lineWith(text, QStringLiteral("05.03.2026 Tom")),
              "05.03.2026 Tom Ris Planung 1,00 100,00 CHF 0 100,00 CHF");
    EXPECT_TRUE(text.contains(QStringLiteral("Kilometer zu 0,70 CHF / km")));
    // The row does carry earned and previous amounts, but an invoice by time lists its entries and
    // leaves those two lines out.
    EXPECT_FALSE(text.contains(QStringLiteral("Leistungsstand")));
    EXPECT_FALSE(text.contains(QStringLiteral("abzüglich")));

    // The same entries without a kilometre rate: the 40 km add nothing, so the first entry drops
    // from 328 to 300, and the note about the rate disappears.
    const QString plain = laidOut(invoicePdf(agreement(FeeMethod::time), invoiceRow(QStringLiteral("time")), entries));
    EXPECT_FALSE(plain.contains(QStringLiteral("Kilometer zu")));
    EXPECT_TRUE(plain.contains(QStringLiteral("300,00 CHF")));
}

TEST_F(FeePdfTest, InvoiceFallbacksVatNumberAndRichIntroduction)
{
    // A copy of the standard row with a due date that cannot be parsed; insert replaces the value
    // already stored under that key.
    ZarnRow row = invoiceRow();
    row.insert(QStringLiteral("due_date"), QStringLiteral("bald"));
    FeeTexts texts;
    texts.intro = QStringLiteral("Schlichte Einleitung");
    // Both introductions are set. The prepared rich one takes the place of the plain one, so the
    // plain text must not show up beside it.
    texts.introRich = RichTemplatePdf::prepare(RichTemplate::fromPlain(QStringLiteral("Formatierte Einleitung")));
    texts.terms = QStringLiteral("Zahlbar innert 30 Tagen.");
    const QString text = laidOut(invoicePdf(agreement(FeeMethod::lump), row, {}, texts, profile(QString())));
    // The unreadable due date is the invoice date.
    EXPECT_EQ(lineWith(text, QStringLiteral("05.03.2026")), "05.03.2026 05.03.2026 HA-03 · Bauleitung");
    EXPECT_FALSE(text.contains(QStringLiteral("MWST-NR.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Formatierte Einleitung")));
    EXPECT_FALSE(text.contains(QStringLiteral("Schlichte Einleitung")));
    EXPECT_TRUE(text.contains(QStringLiteral("Zahlbar innert 30 Tagen.")));
}

TEST_F(FeePdfTest, LiechtensteinInvoiceEndsWithTheQrPageAndAGermanOneHasNone)
{
    // Rendering and scanning need two more tools than the fixture asks for, so this test checks
    // for them itself and the others still run without them.
    if (!ZarnPdfTools::available({"pdftoppm", "zbarimg"}))
        GTEST_SKIP() << "pdftoppm or zbarimg missing";
    const FeeAgreement a = agreement(FeeMethod::lump);
    const ZarnRow row = invoiceRow();
    const CompanyProfile li = profile();
    ASSERT_TRUE(FeePdf::usesQrBill(li));
    const FeeQrBill built = FeePdf::qrFor(a, row, li);
    // The bill is optional and is dereferenced below, so the test has to stop here if it was not
    // built; the problems say why.
    ASSERT_TRUE(built.bill) << built.problems.join(u' ').toStdString();
    // The same invoice without a bill gives the number to compare with. The QR part must add
    // exactly one page and must be the last one, with no receipt on the pages before it.
    const int plainPages = ZarnPdfTools::info(invoicePdf(a, row), QStringLiteral("Pages")).toInt();
    const QString pdf = invoicePdf(a, row, {}, {}, li, built.bill);
    const int pages = ZarnPdfTools::info(pdf, QStringLiteral("Pages")).toInt();
    EXPECT_EQ(pages, plainPages + 1);
    EXPECT_TRUE(ZarnPdfTools::text(pdf, pages, pages).contains(QStringLiteral("Zahlteil zu Rechnung RE-2026-001")));
    EXPECT_FALSE(ZarnPdfTools::text(pdf, 1, pages - 1).contains(QStringLiteral("Empfangsschein")));

    const ZarnPdfTools::Run scanned = QrPageScan::scan(QrPageScan::rendered(pdf, pages));
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err.toStdString();
    // The payload is a list of lines parted by CR LF, and a field is known by its position alone.
    // The count is asserted before any index is used. Counted from 0, 18 is the amount, 19 the
    // currency, 27 the reference type, 28 the reference and 29 the message.
    const QStringList e = scanned.out.split(QStringLiteral("\r\n"));
    ASSERT_EQ(e.size(), 31);
    EXPECT_EQ(e[18], "4324.00");
    EXPECT_EQ(e[19], "CHF");
    EXPECT_EQ(e[27], "SCOR");
    EXPECT_TRUE(e[28].startsWith(QStringLiteral("RF")));
    EXPECT_TRUE(SwissQrBill::isValidCreditorReference(e[28]));
    EXPECT_EQ(e[29], "Rechnung RE-2026-001");

    // Country and IBAN are both changed, because either one in Switzerland or Liechtenstein is
    // enough for the QR bill.
    CompanyProfile german = profile();
    german.country = QStringLiteral("Deutschland");
    german.iban = QStringLiteral("DE89 3704 0044 0532 0130 00");
    EXPECT_FALSE(FeePdf::usesQrBill(german));
}

// With a font that has Latin characters alone, free texts are replaced on their way through the
// kit: the arrow becomes "->", the German quotes straight ones and the euro sign EUR. The QR band
// draws its texts itself, so a company name can appear in two forms on the same page.
TEST_F(FeePdfTest, AKitWithoutUnicodeFontsGetsLatinFreeTextsWhileTheBandKeepsItsOwn)
{
    PrintLayout helvetica;
    helvetica.font = QStringLiteral("helvetica");
    CompanyProfile firm = profile();
    firm.name = QStringLiteral("Planbüro Ș AG");
    const ReportPdfKit offerKit =
        ReportPdfKit::load(QStringLiteral("honorarangebot"), {.layout = helvetica, .profile = firm});
    // The precondition of the whole test: if the kit could print Unicode, no text would be
    // replaced and the checks below would say nothing.
    ASSERT_TRUE(offerKit.latinOnly());
    FeeAgreement a = agreement(FeeMethod::lump);
    a.clientName = QStringLiteral("Bauherr → Nord");
    FeeTexts texts;
    texts.intro = QStringLiteral("Preis „fest“ in €");
    const QString offer = laidOut(
        QrPageScan::written(FeePdf::offer(a, offerKit, QStringLiteral("Wohnhaus"), QStringLiteral("24-001"), texts)));
    EXPECT_TRUE(offer.contains(QStringLiteral("Bauherr -> Nord")));
    EXPECT_TRUE(offer.contains(QStringLiteral("Preis \"fest\" in EUR")));
    EXPECT_FALSE(offer.contains(QStringLiteral("→")));

    const FeeQrBill built = FeePdf::qrFor(a, invoiceRow(), firm);
    ASSERT_TRUE(built.bill);
    const ReportPdfKit invoiceKit =
        ReportPdfKit::load(QStringLiteral("honorarrechnung"), {.layout = helvetica, .profile = firm});
    const QString pdf = QrPageScan::written(FeePdf::invoice(a, invoiceRow(), invoiceKit, built.bill, {}, {}));
    const int pages = ZarnPdfTools::info(pdf, QStringLiteral("Pages")).toInt();
    const QString last = ZarnPdfTools::text(pdf, pages, pages);
    // The title block through the kit, the band as it is, in its own font.
    EXPECT_TRUE(last.contains(QStringLiteral("Planbüro ? AG · Städtle 12")));
    // The line break ties this match to the band, where the name stands on a line of its own; in
    // the title block the street follows it.
    EXPECT_TRUE(last.contains(QStringLiteral("Planbüro Ș AG\n")));
    // Outside the QR bill's character set: "." in the code and on the band alike.
    EXPECT_TRUE(last.contains(QStringLiteral("Bauherr . Nord")));
}

// One decimal is the default, as 5 gives "5,0". Halves go up in size, so 12.5 without decimals is
// 13, and a negative value that rounds to zero loses its minus sign.
TEST(FeePdfNumbersTest, DecimalsWithCommaAndNoGrouping)
{
    EXPECT_EQ(FeePdf::num(8.1), "8,1");
    EXPECT_EQ(FeePdf::num(1234567.891, 2), "1234567,89");
    EXPECT_EQ(FeePdf::num(0.14597, 4), "0,1460");
    EXPECT_EQ(FeePdf::num(12.5, 0), "13");
    EXPECT_EQ(FeePdf::num(-0.001, 2), "0,00");
    EXPECT_EQ(FeePdf::num(5), "5,0");
}

} // namespace
