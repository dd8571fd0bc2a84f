/*
 * Tests the Swiss QR bill from the data of an invoice to the printed and scanned code. The first
 * tests need no PDF: they decide whether a company uses the bill, build it or collect the
 * problems, and check the payload by field position. The page tests then draw that bill on a page
 * of its own, render it to an image, and compare the scanned text, the printed text and the
 * measured places. The last test looks at the painter alone. Builders with default arguments give
 * a valid case, from which a test departs by one or two values.
 */
#include "core/fees/fee_pdf.h"
#include "core/fees/qr_bill_painter.h"
#include "core/reports/report_pdf_kit.h"
#include "qr_page_scan.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using QrPageScan::modules;
using QrPageScan::rendered;
using QrPageScan::scan;

// The kind of IBAN decides the reference. The bank number 31999 of this one marks a QR-IBAN, which
// takes a QRR reference; 00762 in the next one is an ordinary bank number, which leads to SCOR.
const QString qrIban = QStringLiteral("CH44 3199 9123 0008 8901 2");
const QString swissIban = QStringLiteral("CH93 0076 2011 6238 5295 7");

CompanyProfile firm(const QString& iban = swissIban, const QString& country = QStringLiteral("Liechtenstein"))
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Planbüro Rhein AG");
    profile.street = QStringLiteral("Städtle 12");
    profile.zipCity = QStringLiteral("FL-9490 Vaduz");
    profile.country = country;
    profile.iban = iban;
    profile.vatId = QStringLiteral("LI12345");
    profile.userName = QStringLiteral("Anna Beck");
    return profile;
}

// The country is empty by default, so the client's address takes over the country of the company.
FeeAgreement agreement(const QString& zipCity = QStringLiteral("8000 Zürich"), const QString& country = QString())
{
    FeeAgreement a;
    a.clientName = QStringLiteral("Bauherr Müller");
    a.clientStreet = QStringLiteral("Hauptstrasse 5a");
    a.clientZipCity = zipCity;
    a.clientCountry = country;
    return a;
}

// An invalid QVariant leaves the column out of the row altogether, while an empty QString is valid
// and is stored as an empty value. Tests use both forms to tell a missing column from an empty
// one.
ZarnRow invoice(const QVariant& gross = 1234567.5, const QVariant& currency = QStringLiteral("CHF"))
{
    ZarnRow row;
    row.insert(QStringLiteral("invoice_no"), QStringLiteral("RE-2025-001"));
    if (currency.isValid())
        row.insert(QStringLiteral("currency"), currency);
    if (gross.isValid())
        row.insert(QStringLiteral("gross_amount"), gross);
    return row;
}

// The split keeps empty fields, so an index means the same field whether or not those before it
// are filled.
QStringList elements(const SwissQrBill& bill)
{
    return bill.payload().split(QStringLiteral("\r\n"));
}

TEST(FeeQrBillTest, UsesTheBillForSwissOrLiechtensteinIbanOrCountry)
{
    struct Case {
        const char* iban;
        const char* country;
        bool uses;
    };
    // One of the two hints is enough. The IBAN may be in lower case, the country may have blanks
    // around it and be written in small letters, and a Liechtenstein IBAN counts even with DE as
    // the country.
    for (const Case& c : {Case{"ch93 0076 2011 6238 5295 7", "", true}, Case{"LI21 0881 0000 2324 013A A", "DE", true},
                          Case{"DE89 3704 0044 0532 0130 00", " schweiz ", true},
                          Case{"DE89 3704 0044 0532 0130 00", "Liechtenstein", true},
                          Case{"AT61 1904 3002 3457 3201", "AT", false}, Case{"", "Deutschland", false}})
        EXPECT_EQ(FeePdf::usesQrBill(firm(QString::fromLatin1(c.iban), QString::fromUtf8(c.country))), c.uses)
            << c.iban << " " << c.country;
}

TEST(FeeQrBillTest, BuildsTheBillOfAnInvoiceOrSaysWhyNot)
{
    const FeeQrBill plain = FeePdf::qrFor(agreement(), invoice(), firm());
    ASSERT_TRUE(plain.bill) << plain.problems.join(u'|').toStdString();
    EXPECT_TRUE(plain.problems.isEmpty());
    EXPECT_EQ(plain.bill->referenceType(), "SCOR");
    // The invoice number loses its hyphens and gets RF and two check digits in front. With the
    // provisional digits 00 the number leaves 71 modulo 97, and 98 - 71 = 27.
    EXPECT_EQ(plain.bill->reference(), "RF27RE2025001");
    EXPECT_EQ(plain.bill->message(), "Rechnung RE-2025-001");
    const QStringList e = elements(*plain.bill);
    // Fields 4 to 10 are the creditor's address. "Städtle 12" is split into street and house
    // number, and the prefix FL- is dropped from the postal code.
    EXPECT_EQ(e.mid(4, 7), (QStringList{"S", "Planbüro Rhein AG", "Städtle", "12", "9490", "Vaduz", "LI"}));
    // The payload takes two decimals, a dot and no grouping; the blanks between thousands belong
    // to the printed form.
    EXPECT_EQ(e[18], "1234567.50");
    // The client's empty country is the firm's.
    EXPECT_EQ(e.mid(20, 7), (QStringList{"S", "Bauherr Müller", "Hauptstrasse", "5a", "8000", "Zürich", "LI"}));

    const FeeQrBill qr = FeePdf::qrFor(agreement(), invoice(), firm(qrIban));
    ASSERT_TRUE(qr.bill);
    EXPECT_EQ(qr.bill->referenceType(), "QRR");
    // The digits of the invoice number, 2025001, are filled with zeros on the left to 26 places;
    // the 27th is the check digit 5.
    EXPECT_EQ(qr.bill->reference(), "000000000000000000020250015");

    const QString noIban = QStringLiteral("Für den QR-Zahlteil fehlt die IBAN unter Administration → Firma.");
    // An IBAN made of blanks counts as missing.
    EXPECT_EQ(FeePdf::qrFor(agreement(), invoice(), firm(QStringLiteral("  "))).problems, QStringList{noIban});
    const FeeQrBill german =
        FeePdf::qrFor(agreement(), invoice(), firm(QStringLiteral("DE89 3704 0044 0532 0130 00"), "Schweiz"));
    // The country Schweiz makes this company use the QR bill, yet no bill can be built with a
    // German IBAN. The two questions are separate, and the second answers with a problem text and
    // no bill.
    EXPECT_FALSE(german.bill);
    EXPECT_EQ(german.problems,
              QStringList{QStringLiteral("Die QR-Rechnung braucht eine IBAN aus der Schweiz oder Liechtenstein.")});
    const FeeQrBill dollars = FeePdf::qrFor(agreement(), invoice(100, QStringLiteral("USD")), firm());
    EXPECT_FALSE(dollars.bill);
    EXPECT_EQ(dollars.problems, QStringList{QStringLiteral("Währung muss CHF oder EUR sein.")});
    // Name and address are empty as well, but the missing IBAN is the one problem reported.
    EXPECT_EQ(FeePdf::qrFor(agreement(), invoice(), CompanyProfile()).problems, QStringList{noIban});
}

TEST(FeeQrBillTest, CurrencyAmountAndDebtorOfTheInvoice)
{
    struct Case {
        QVariant currency;
        const char* bill;
    };
    // The euro sign is read as EUR. A missing column and an empty value both become CHF.
    for (const Case& c : {Case{QStringLiteral("EUR"), "EUR"}, Case{QStringLiteral("€"), "EUR"},
                          Case{QStringLiteral("CHF"), "CHF"}, Case{QVariant(), "CHF"}, Case{QString(), "CHF"}})
        EXPECT_EQ(FeePdf::qrFor(agreement(), invoice(10, c.currency), firm()).bill->currency(),
                  QString::fromLatin1(c.bill));

    // Without a gross amount the bill is still built, with the amount left open. Its field stays
    // in the payload as an empty line, so the later positions do not move.
    const FeeQrBill open = FeePdf::qrFor(agreement(), invoice(QVariant()), firm());
    ASSERT_TRUE(open.bill);
    EXPECT_FALSE(open.bill->amount());
    EXPECT_TRUE(elements(*open.bill)[18].isEmpty());

    // A client without postal code, or in a country the table does not know, is paid by hand.
    for (const FeeAgreement& a : {agreement(QStringLiteral("Zürich")),
                                  agreement(QStringLiteral("75001 Paris"), QStringLiteral("Frankreich"))}) {
        // Such an address does not prevent the bill; it is built without a debtor, and the seven
        // address fields 20 to 26 stay empty. "Zürich" lacks the postal code, while "75001 Paris"
        // has one but an unknown country.
        const FeeQrBill b = FeePdf::qrFor(a, invoice(), firm());
        ASSERT_TRUE(b.bill);
        EXPECT_FALSE(b.bill->debtor());
        for (int i = 20; i < 27; ++i)
            EXPECT_TRUE(elements(*b.bill)[i].isEmpty());
    }
}

TEST(FeeQrBillTest, AmountAndAddressAsThePartsShowThem)
{
    EXPECT_EQ(FeePdf::qrAmount(1234567.5), "1 234 567.50");
    EXPECT_EQ(FeePdf::qrAmount(1000000.5), "1 000 000.50");
    // Rounding comes before grouping: 999.999 becomes 1000.00 and then gets its blank.
    EXPECT_EQ(FeePdf::qrAmount(999.999), "1 000.00");
    EXPECT_EQ(FeePdf::qrAmount(12), "12.00");
    EXPECT_EQ(FeePdf::qrAmount(0.01), "0.01");
    // The Liechtenstein address prints its postal code without a country, even though FL- was
    // typed in. The German one gets the code DE- in place of the D- it came with.
    EXPECT_EQ(FeePdf::addressLines(QrAddress::fromLines(QStringLiteral("LI"), QStringLiteral("Firma"),
                                                        QStringLiteral("Städtle 12"), QStringLiteral("FL-9490 Vaduz"))),
              (QStringList{"Firma", "Städtle 12", "9490 Vaduz"}));
    EXPECT_EQ(FeePdf::addressLines(QrAddress::fromLines(QStringLiteral("Deutschland"), QStringLiteral("Kunde"),
                                                        QString(), QStringLiteral("D-10115 Berlin"))),
              (QStringList{"Kunde", "DE-10115 Berlin"}));
}

// Unlike a fixture that skips in SetUp, this one leaves the check for tools to the tests, because
// they need different sets of them.
class FeeQrPageTest : public ::testing::Test {
protected:
    void SetUp() override { ZarnTestEnv::freshAppData(); }

    // The QR page alone as a PDF file.
    static QString page(const SwissQrBill& bill)
    {
        const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarrechnung"), {.profile = firm()});
        ReportDocument document = kit.document(QStringLiteral("Zahlteil"), kit.profile().signer());
        document.addSection(FeePdf::qrPage(kit, bill, QStringLiteral("RE-2025-001")));
        return QrPageScan::written(document.save());
    }
};

TEST_F(FeeQrPageTest, TheCodeOnThePageScansBackToThePayloadByteForByte)
{
    if (!ZarnPdfTools::available({"pdftoppm", "zbarimg", "pdfinfo", "pdftotext"}))
        GTEST_SKIP() << "poppler-utils or zbar-tools missing";
    const FeeQrBill built = FeePdf::qrFor(agreement(), invoice(), firm());
    ASSERT_TRUE(built.bill);
    const QString pdf = page(*built.bill);
    EXPECT_EQ(ZarnPdfTools::info(pdf, QStringLiteral("Pages")), "1");
    // 595 by 842 points is A4.
    EXPECT_TRUE(ZarnPdfTools::info(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595 x 842 pts")));

    const QImage image = rendered(pdf);
    ASSERT_FALSE(image.isNull());
    const ZarnPdfTools::Run scanned = scan(image);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err.toStdString();
    // Compared as UTF-8 bytes, so a wrong encoding of the umlauts or a changed line ending would
    // fail.
    EXPECT_EQ(scanned.out.toUtf8(), built.bill->payload().toUtf8());
    EXPECT_TRUE(scanned.out.contains(QStringLiteral("Bauherr Müller\r\n")));

    // The dark square of the modules: 46 mm, 5 mm right of the receipt.
    const QRect dark = modules(image);
    // The image has 10 pixels per millimetre, so 46 mm is 460. The left edge is the receipt's 62
    // mm plus 5 mm, which makes 670. The tolerance allows half a millimetre for size and less for
    // position.
    EXPECT_NEAR(dark.width(), 460, 5);
    EXPECT_NEAR(dark.height(), 460, 5);
    EXPECT_NEAR(dark.left(), 670, 3);

    const QString text = ZarnPdfTools::text(pdf);
    for (const char* want : {"Zahlteil zu Rechnung RE-2025-001", "Planbüro Rhein AG · Städtle 12", "Empfangsschein",
                             "Konto / Zahlbar an", "Referenz", "Annahmestelle", "Zahlteil", "Zusätzliche Informationen",
                             "Rechnung RE-2025-001", "1 234 567.50", "CH93 0076 2011 6238 5295 7", "RF27 RE20 2500 1",
                             "9490 Vaduz", "8000 Zürich", "Zahlbar durch", "Währung", "Betrag"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
    // The amount stands once in the receipt and once in the payment part.
    EXPECT_EQ(text.count(QStringLiteral("1 234 567.50")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("(Name/Adresse)")));
}

TEST_F(FeeQrPageTest, WithoutDebtorAndAmountBothPartsLeaveBoxesToFillIn)
{
    if (!ZarnPdfTools::available({"pdftoppm", "zbarimg", "pdftotext"}))
        GTEST_SKIP() << "poppler-utils or zbar-tools missing";
    // The client has no postal code and the row no gross amount, so debtor and amount are both
    // open. The QR-IBAN brings the other kind of reference, printed as two digits followed by
    // groups of five.
    const FeeQrBill built = FeePdf::qrFor(agreement(QStringLiteral("Zürich")), invoice(QVariant()), firm(qrIban));
    ASSERT_TRUE(built.bill);
    const QString pdf = page(*built.bill);
    const QString text = ZarnPdfTools::text(pdf);
    EXPECT_EQ(text.count(QStringLiteral("Zahlbar durch (Name/Adresse)")), 2);
    EXPECT_EQ(text.count(QStringLiteral("Betrag")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("00 00000 00000 00000 00202 50015")));

    const QImage image = rendered(pdf);
    const ZarnPdfTools::Run scanned = scan(image);
    ASSERT_EQ(scanned.exitCode, 0);
    EXPECT_EQ(scanned.out, built.bill->payload());
    EXPECT_TRUE(scanned.out.split(QStringLiteral("\r\n")).value(18).isEmpty());

    // The boxes: their 0.5 pt borders cross the receipt's and the payment part's amount places.
    auto darkIn = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    // The same bill with an amount is the comparison page. Its printed digits are dark too, so a
    // fixed count would prove little; what matters is how many more dark pixels the box leaves in
    // the same place.
    const FeeQrBill paid = FeePdf::qrFor(agreement(QStringLiteral("Zürich")), invoice(5.0), firm(qrIban));
    const QImage withAmount = rendered(page(*paid.bill));
    auto darkWith = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(withAmount.pixel(x, y)) < 128;
        return n;
    };
    // The lower rows of receipt and payment part, below the amount heading.
    const QRect receiptAmount(250, 2870 - 160, 340, 120);
    EXPECT_GT(darkIn(receiptAmount), darkWith(receiptAmount) + 300);
    const QRect paymentAmount(950, 2600, 200, 30);
    EXPECT_GT(darkIn(paymentAmount), darkWith(paymentAmount) + 150);
}

TEST(QrBillPainterTest, SwissCrossAndModulePathHaveTheirSizes)
{
    const FeeQrBill built = FeePdf::qrFor(agreement(), invoice(), firm());
    ASSERT_TRUE(built.bill);
    // The painter is tried directly, without a kit or a page. The path must start at 0 and fill
    // the 46 exactly, so the blank zone around the code is not part of it and is left to the
    // caller.
    const QrBillPainter painter(*built.bill, PdfFonts::family(QStringLiteral("Arial")));
    const QRectF bounds = painter.modules(46).boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.width(), 46, 1e-9);
    EXPECT_NEAR(bounds.height(), 46, 1e-9);

    QImage cross(700, 700, QImage::Format_RGB32);
    // Red is neither of the two colours of the cross, so a spot that was not painted cannot pass
    // for white or black.
    cross.fill(Qt::red);
    QPainter p(&cross);
    QrBillPainter::swissCross(p, 700);
    // Painting has to be finished before the pixels are read from the image.
    p.end();
    EXPECT_EQ(cross.pixel(10, 10), qRgb(255, 255, 255));   // the white frame
    EXPECT_EQ(cross.pixel(100, 100), qRgb(0, 0, 0));       // the black square
    EXPECT_EQ(cross.pixel(350, 350), qRgb(255, 255, 255)); // the cross's centre
    EXPECT_EQ(cross.pixel(350, 170), qRgb(255, 255, 255)); // the vertical bar's top part
    EXPECT_EQ(cross.pixel(170, 350), qRgb(255, 255, 255)); // the horizontal bar's left part
    // This point lies between the two bars; black here shows that the white shape is a cross and
    // not a square.
    EXPECT_EQ(cross.pixel(200, 200), qRgb(0, 0, 0));       // beside the bars
}

} // namespace
