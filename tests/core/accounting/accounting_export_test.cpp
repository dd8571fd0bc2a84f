/*
 * Checks what the accounting export writes for general CSV, DATEV, BMD, Banana and Abacus:
 * encoding, headers, quoting, signs, and the split of a DATEV export into fiscal years. The tests
 * start from two sample bookings, change the fields they are about, build a file and take it apart
 * again with lines and cells, so expected values are addressed by field index, counted from zero.
 * The fixture's clock supplies the time found in the file names and in the DATEV header. No
 * database takes part, since the export works on bookings and settings alone.
 */
#include "core/accounting/accounting_export.h"
#include "core/data/site_records/local_zone.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"

#include <QStringDecoder>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// An outgoing fee invoice of 1076 gross and 1000 net, due after 30 days.
AccountingBooking feeBooking()
{
    AccountingBooking b;
    b.date = ZarnDateTime::local(2026, 3, 14);
    b.documentNo = QStringLiteral("RE-2026-001");
    b.text = QStringLiteral("Honorar P-100 Bauleitung");
    b.gross = 1076;
    // No tax amount is set on a booking. The files show 76,00, which is gross less net: 1076 −
    // 1000, and also 7.6 % of 1000.
    b.net = 1000;
    b.vatPercent = 7.6;
    b.debitAccount = QStringLiteral("1100");
    b.creditAccount = QStringLiteral("3400");
    b.costCenter = QStringLiteral("P-100");
    b.partner = QStringLiteral("Muster AG");
    // 17 days remain in March after the 14th, and 13 in April make the 30.
    b.dueDate = ZarnDateTime::local(2026, 4, 13);
    b.currency = QStringLiteral("CHF");
    b.outgoing = true;
    return b;
}

// The same amounts as a contractor invoice.
AccountingBooking contractorBooking()
{
    // Date, due date, amounts, rate, currency and cost centre stay as they are; what changes is
    // the direction and the accounts, now expense on the debit side and creditor on the credit
    // side.
    AccountingBooking b = feeBooking();
    b.documentNo = QStringLiteral("U-77");
    b.text = QStringLiteral("AU-07 Abschlag");
    b.debitAccount = QStringLiteral("4000");
    b.creditAccount = QStringLiteral("2000");
    b.partner = QStringLiteral("Bau GmbH");
    b.outgoing = false;
    return b;
}

// Number of fields in a booking line of the format, used to notice a cell whose content has
// shifted the fields after it.
int fieldCount(AccountingFormat format)
{
    switch (format) {
    case AccountingFormat::csv:
        return 15;
    case AccountingFormat::datev:
        return 37;
    case AccountingFormat::bmd:
        return 14;
    case AccountingFormat::banana:
        return 8;
    case AccountingFormat::abacus:
        return 13;
    }
    // Reached only for a value outside the enum. No split yields zero fields, so the comparison
    // would fail.
    return 0;
}

// Turns a built file back into lines and cells, so that the tests can compare text whatever the
// encoding and separator of the format.
class AccountingExportTest : public ::testing::Test {
protected:
    // DATEV with a consultant and client number unless the settings give their own.
    AccountingFile build(AccountingFormat format, const QList<AccountingBooking>& bookings,
                         const AccountingSettings& base = {})
    {
        AccountingSettings settings = base.copyWith({.format = format});
        // The default numbers step in only when both are empty. A test can therefore pass one of
        // them alone, but a test of the refusal has to call AccountingExport directly, because
        // this helper would fill the gap.
        if (settings.datevAdvisor.isEmpty() && settings.datevClient.isEmpty())
            settings = settings.copyWith({.datevAdvisor = "1001", .datevClient = "20002"});
        return AccountingExport::build(bookings, settings);
    }
    static QString windows1252(const QByteArray& bytes)
    {
        // Latin-1 would not do here: it has control characters at 80 to 9F, where Windows-1252
        // holds "€", the dashes and the typographic quotes that the tests look for.
        QStringDecoder decode("windows-1252");
        return decode(bytes);
    }
    // The file's lines without their CR LF; every line must end in one.
    static QStringList lines(const AccountingFile& file, AccountingFormat format)
    {
        const bool ansi = format == AccountingFormat::datev || format == AccountingFormat::bmd;
        QByteArray bytes = file.bytes;
        // The three bytes are the UTF-8 byte order mark, which the general CSV puts in front and
        // which is no part of its first header cell.
        if (format == AccountingFormat::csv && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        const QString text = ansi ? windows1252(bytes) : QString::fromUtf8(bytes);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        QStringList list = text.split(QStringLiteral("\r\n"));
        // Text that ends in CR LF splits into one empty piece too many: "a\r\nb\r\n" gives a, b
        // and an empty string.
        list.removeLast();
        // A single CR or LF left inside a line would come from a cell, and a reading program could
        // take it for the end of the record.
        for (const QString& line : list)
            EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
        return list;
    }
    // The cells of the first booking line (after the header lines).
    QStringList cells(AccountingFormat format, const AccountingBooking& booking)
    {
        // DATEV has its batch header and then the column names before the first booking; the other
        // formats have the column names alone.
        const int headerLines = format == AccountingFormat::datev ? 2 : 1;
        const QStringList all = lines(build(format, {booking}), format);
        // The split knows nothing of quotes, so this helper suits bookings whose cells hold no
        // separator. If the booking line is missing, value gives an empty string and the
        // comparison fails instead of reading past the end.
        return all.value(headerLines).split(format == AccountingFormat::banana ? u'\t' : u';');
    }

    // Seconds and milliseconds are set too, since the DATEV header prints the time down to the
    // millisecond while the file names stop at the minute.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 14, 9, 5, 7, 42)};
};

TEST_F(AccountingExportTest, HeadersEncodingsAndNames)
{
    const struct {
        AccountingFormat format;
        const char* header;
        // A hex escape swallows every hex digit after it. The byte order mark and "Belegdatum" are
        // therefore two literals below; in one, the "Be" would become part of \xBF.
        QByteArray start;
        const char* name;
    } cases[] = {
        {AccountingFormat::csv,
         "Belegdatum;Belegnummer;Art;Buchungstext;Partner;Soll;Haben;Betrag brutto;Netto;MWST %;MWST;Steuercode;"
         "Kostenstelle;Fällig;Währung",
         QByteArray("\xEF\xBB\xBF"
                    "Belegdatum;"),
         "ZARNOVA_Buchungen_csv_20260314_0905.csv"},
        {AccountingFormat::bmd,
         "satzart;konto;gkonto;belegnr;belegdat;buchsymbol;buchcode;prozent;steucod;betrag;steuer;text;kost;zziel",
         QByteArray("satzart;"), "ZARNOVA_Buchungen_bmd_20260314_0905.csv"},
        {AccountingFormat::banana, "Date\tDoc\tDescription\tAccountDebit\tAccountCredit\tAmount\tVatCode\tCc1",
         QByteArray("Date\t"), "ZARNOVA_Buchungen_banana_20260314_0905.txt"},
        {AccountingFormat::abacus,
         "Datum;Beleg;Text;KontoSoll;KontoHaben;Betrag;Waehrung;MwStCode;MwStSatz;MwStBetrag;Kostenstelle;Partner;"
         "Faellig",
         QByteArray("Datum;"), "ZARNOVA_Buchungen_abacus_20260314_0905.csv"},
        {AccountingFormat::datev, nullptr, QByteArray("\"EXTF\";700;21;\"Buchungsstapel\";13;"),
         "ZARNOVA_Buchungen_datev_20260314_0905.csv"},
    };
    // DATEV has no header text in the table, because its first line depends on settings and
    // bookings; its start is compared here and the rest in a test of its own.
    for (const auto& c : cases) {
        const AccountingFile file = build(c.format, {feeBooking(), contractorBooking()});
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(file.bytes.startsWith(c.start)) << file.bytes.left(40).toStdString();
        EXPECT_EQ(file.fileName, QString::fromLatin1(c.name));
        EXPECT_EQ(file.count, 2);
        const QStringList all = lines(file, c.format);
        EXPECT_EQ(all.size(), c.format == AccountingFormat::datev ? 4 : 3);
        if (c.header) {
            EXPECT_EQ(all.first(), QString::fromUtf8(c.header));
        }
    }
    // BMD is Windows-1252: the "ä" of a text is the one byte E4.
    AccountingBooking umlaut = feeBooking();
    umlaut.text = QStringLiteral("Nachträge");
    EXPECT_TRUE(build(AccountingFormat::bmd, {umlaut}).bytes.contains("Nachtr\xE4ge"));
}

TEST_F(AccountingExportTest, GeneralCsvAndAbacusRows)
{
    // The general CSV writes amounts with a decimal comma and the direction as a word. The empty
    // field after the tax amount is the tax code, which the sample booking leaves unset.
    EXPECT_EQ(cells(AccountingFormat::csv, feeBooking()),
              (QStringList{"14.03.2026", "RE-2026-001", "Ausgangsrechnung", "Honorar P-100 Bauleitung", "Muster AG",
                           "1100", "3400", "1076,00", "1000,00", "7,60", "76,00", "", "P-100", "13.04.2026", "CHF"}));
    // Without a due date the cell stays empty but keeps its place, so the currency after it is
    // still field 14.
    AccountingBooking noDue = contractorBooking();
    noDue.dueDate.reset();
    EXPECT_EQ(cells(AccountingFormat::csv, noDue).at(2), "Eingangsrechnung");
    EXPECT_EQ(cells(AccountingFormat::csv, noDue).at(13), "");
    // Abacus has the same day.month.year dates but a decimal point, and puts the currency right
    // after the amount.
    EXPECT_EQ(cells(AccountingFormat::abacus, feeBooking()),
              (QStringList{"14.03.2026", "RE-2026-001", "Honorar P-100 Bauleitung", "1100", "3400", "1076.00", "CHF",
                           "", "7.60", "76.00", "P-100", "Muster AG", "13.04.2026"}));
    // Banana has no partner column, so the partner goes in front of the description. Its dates are
    // year first and its amounts have a decimal point.
    EXPECT_EQ(cells(AccountingFormat::banana, contractorBooking()),
              (QStringList{"2026-03-14", "U-77", "Bau GmbH AU-07 Abschlag", "4000", "2000", "1076.00", "", "P-100"}));
}

TEST_F(AccountingExportTest, BmdSignsAndPaymentTerms)
{
    // BMD puts the personal account first whatever its side: here the creditor 2000, though it is
    // credited. An incoming invoice has code 2 and a negative amount, and the tax carries the
    // opposite sign of the amount: -1076,00 and 76,00.
    EXPECT_EQ(cells(AccountingFormat::bmd, contractorBooking()),
              (QStringList{"0", "2000", "4000", "U-77", "14.03.2026", "ER", "2", "7,60", "", "-1076,00", "76,00",
                           "AU-07 Abschlag", "P-100", "30"}));
    const QStringList outgoing = cells(AccountingFormat::bmd, feeBooking());
    EXPECT_EQ(outgoing.mid(0, 7), (QStringList{"0", "1100", "3400", "RE-2026-001", "14.03.2026", "AR", "1"}));
    // The outgoing invoice mirrors this: the amount is positive and the tax negative.
    EXPECT_EQ(outgoing.mid(9, 2), (QStringList{"1076,00", "-76,00"}));

    // Has to live until the end of the loop. The case across the clock change needs a zone with
    // summer time, as in UTC its days would have 24 hours and it would show nothing.
    const LocalZone berlin;
    const struct {
        // Set in each case, so the loop reads it without a check; an empty due date, on the other
        // hand, is one of the cases.
        std::optional<ZarnDateTime> date;
        std::optional<ZarnDateTime> due;
        const char* zziel;
    } cases[] = {
        {ZarnDateTime::local(2026, 3, 1), ZarnDateTime::local(2026, 3, 11), "10"},
        {ZarnDateTime::local(2026, 3, 1), std::nullopt, ""},
        // 30 calendar days across the change to summer time, though one hour short of 30 × 24 h.
        {ZarnDateTime::local(2026, 3, 14), ZarnDateTime::local(2026, 4, 13), "30"},
        {ZarnDateTime::local(2026, 3, 14, 23, 0), ZarnDateTime::local(2026, 3, 15, 1, 0), "1"},
        {ZarnDateTime::local(2026, 3, 14), ZarnDateTime::local(2026, 3, 10), "-4"},
    };
    // The term is counted in calendar days, not in elapsed hours. From 23:00 on the 14th to 1:00
    // on the 15th are two hours but one day, and from 14 March to 13 April a division of the hours
    // by 24 would round down to 29. A due date before the invoice date gives a negative term.
    for (const auto& c : cases) {
        AccountingBooking b = feeBooking();
        b.date = *c.date;
        b.dueDate = c.due;
        EXPECT_EQ(cells(AccountingFormat::bmd, b).at(13), QString::fromLatin1(c.zziel));
    }
}

TEST_F(AccountingExportTest, DatevHeaderColumnsAndBookingLine)
{
    AccountingSettings settings;
    settings.datevAdvisor = QStringLiteral("1001");
    settings.datevClient = QStringLiteral("20002");
    // Comes second in the list but is the earlier of the two, so the header's date range can't
    // simply be taken from the first and last booking.
    AccountingBooking earlier = contractorBooking();
    earlier.date = ZarnDateTime::local(2026, 2, 3);
    earlier.currency = QStringLiteral("EUR");
    const QStringList all =
        lines(build(AccountingFormat::datev, {feeBooking(), earlier}, settings), AccountingFormat::datev);
    ASSERT_EQ(all.size(), 4);
    // Field 5 is the clock's time, 12 the start of the fiscal year, 14 and 15 the earliest and
    // latest booking date. The currency in field 21 is that of the first booking; the second one
    // states its own EUR in its line.
    EXPECT_EQ(all[0],
              "\"EXTF\";700;21;\"Buchungsstapel\";13;20260314090507042;;\"ZA\";\"ZARNOVA\";\"\";1001;20002;"
              "20260101;4;20260203;20260314;\"ZARNOVA Rechnungen\";\"\";1;0;0;\"CHF\";;\"\";;;\"\";;;\"\";\"\"");
    EXPECT_EQ(all[0].split(u';').size(), 31);
    const QStringList names = all[1].split(u';');
    EXPECT_EQ(names.size(), 37);
    EXPECT_EQ(names[4], "Basis-Umsatz");
    EXPECT_EQ(names[8], "BU-Schlüssel");
    EXPECT_EQ(names[36], "KOST1 - Kostenstelle");
    // The turnover has no sign; "S" tells the side. The booking date is day and month only, 1403,
    // and relies on the header for the year, while the due date has a two-digit year: 130426.
    QString expected = QStringLiteral("1076,00;\"S\";\"CHF\";;;;1100;3400;\"\";1403;\"RE-2026-001\";\"130426\";;"
                                      "\"Muster AG Honorar P-100 Bauleitung\";;;;;;;");
    // Fields 20 to 35 are empty text fields, which keep their quotes, unlike the bare gaps before
    // them. They bring the cost centre to field 36, the last of 37.
    for (int k = 0; k < 16; ++k)
        expected += QStringLiteral("\"\";");
    expected += QStringLiteral("\"P-100\"");
    EXPECT_EQ(all[2], expected);
    // Incoming: "H", the creditor first, the expense account second.
    EXPECT_TRUE(all[3].startsWith(QStringLiteral("1076,00;\"H\";\"EUR\";;;;2000;4000;\"\";0302;\"U-77\";")))
        << all[3].toStdString();
    EXPECT_EQ(all[3].split(u';').size(), 37);
}

TEST_F(AccountingExportTest, DatevFiscalYearStartAndEmptyBatch)
{
    AccountingSettings july;
    july.fiscalYearStartMonth = 7;
    // Builds a batch and picks one field of its first line; index 12 is the start of the fiscal
    // year.
    const auto field = [&](const AccountingSettings& settings, const QList<AccountingBooking>& bookings, int index) {
        return lines(build(AccountingFormat::datev, bookings, settings), AccountingFormat::datev)[0].split(u';')[index];
    };
    // With a year from July, March 2026 belongs to the year that began in July 2025. August 2026
    // below is past the start month and opens the next one.
    EXPECT_EQ(field(july, {feeBooking()}, 12), "20250701");
    AccountingBooking june = feeBooking();
    june.date = ZarnDateTime::local(2026, 6, 30);
    // 30 June is the last day of the same fiscal year, so the two bookings may share a batch.
    EXPECT_EQ(field(july, {june, feeBooking()}, 12), "20250701");
    AccountingBooking august = feeBooking();
    august.date = ZarnDateTime::local(2026, 8, 1);
    EXPECT_EQ(field(july, {august}, 12), "20260701");
    EXPECT_EQ(field(AccountingSettings(), {feeBooking()}, 12), "20260101");

    // An empty batch is no error: both header lines are written, with today's date as the start
    // and end of the range, today's fiscal year, and EUR because there is no booking to take a
    // currency from.
    const AccountingFile empty = build(AccountingFormat::datev, {});
    EXPECT_EQ(empty.count, 0);
    const QStringList all = lines(empty, AccountingFormat::datev);
    ASSERT_EQ(all.size(), 2);
    const QStringList header = all[0].split(u';');
    EXPECT_EQ(header.mid(12, 4), (QStringList{"20260101", "4", "20260314", "20260314"}));
    EXPECT_EQ(header[21], "\"EUR\"");
}

TEST_F(AccountingExportTest, CellRulesOfEachFormat)
{
    using F = AccountingFormat;
    // CSV and Abacus quote a cell that holds a separator or a quote and double the inner quotes;
    // DATEV turns a plain quote into an apostrophe. A run of breaks or tabs becomes one blank. A
    // leading "=", which a spreadsheet would read as a formula, gets an apostrophe in front except
    // for Banana, while a negative number stays as it is.
    const struct {
        F format;
        const char* partner;
        int column;
        const char* cell;
    } cases[] = {
        {F::csv, "Muster; \"AG\"", 4, "\"Muster; \"\"AG\"\"\""},
        {F::abacus, "Muster; \"AG\"", 11, "\"Muster; \"\"AG\"\"\""},
        {F::datev, "Muster \"AG\"", 13, "\"Muster 'AG' Honorar P-100 Bauleitung\""},
        {F::csv, "Muster\r\n\nAG", 4, "Muster AG"},
        {F::abacus, "Muster\nAG", 11, "Muster AG"},
        {F::datev, "Muster\r\nAG", 13, "\"Muster AG Honorar P-100 Bauleitung\""},
        {F::banana, "Muster\t\tAG\r\nGmbH", 2, "Muster AG GmbH Honorar P-100 Bauleitung"},
        {F::csv, "=SUM(A1)", 4, "'=SUM(A1)"},
        {F::abacus, "=SUM(A1)", 11, "'=SUM(A1)"},
        {F::datev, "=SUM(A1)", 13, "\"'=SUM(A1) Honorar P-100 Bauleitung\""},
        {F::banana, "=SUM(A1)", 2, "=SUM(A1) Honorar P-100 Bauleitung"},
        {F::csv, "-1076,00", 4, "-1076,00"},
        // Windows-1252 holds dashes, "€" and typographic quotes; only the plain quote is replaced.
        {F::datev, "Bau – Müller € — AG", 13, "\"Bau – Müller € — AG Honorar P-100 Bauleitung\""},
        {F::datev, "Bau „Nord“", 13, "\"Bau „Nord“ Honorar P-100 Bauleitung\""},
    };
    for (const auto& c : cases) {
        AccountingBooking b = feeBooking();
        b.partner = QString::fromUtf8(c.partner);
        const QString line = lines(build(c.format, {b}), c.format).value(c.format == F::datev ? 2 : 1);
        const QString cell = QString::fromUtf8(c.cell);
        EXPECT_TRUE(line.contains(cell)) << c.partner << " → " << line.toStdString();
        // Without the cell the line has just its format's fields: the cell shifts none.
        QString rest = line;
        // In a quoted cell the separator is text, but a plain split would count it: "Muster; AG"
        // alone would turn 15 CSV fields into 16. With the cell replaced by X, a wrong count can
        // only come from the rest of the line.
        rest.replace(cell, QStringLiteral("X"));
        EXPECT_EQ(rest.split(c.format == F::banana ? u'\t' : u';').size(), fieldCount(c.format)) << line.toStdString();
    }

    // BMD text cells: quoting and breaks.
    AccountingBooking b = feeBooking();
    // The blank before the break stays and the \r\n becomes another, hence the two blanks before
    // "neu" in the expected text.
    b.text = QStringLiteral("Stufe \"A\"; 5 € – Rest — \r\nneu");
    EXPECT_TRUE(
        windows1252(build(F::bmd, {b}).bytes).contains(QStringLiteral("\"Stufe \"\"A\"\"; 5 € – Rest —  neu\"")));
}

TEST_F(AccountingExportTest, DatevCutsAndDueDates)
{
    // The document number is cut to 36 characters. The 60 of the booking text count for partner
    // and text together: "Muster AG " takes 10, which leaves 50 of the 70 x.
    AccountingBooking b = feeBooking();
    b.documentNo = QString(40, u'7');
    b.text = QString(70, u'x');
    b.dueDate = ZarnDateTime::local(2005, 3, 5);
    const QStringList datev = cells(AccountingFormat::datev, b);
    EXPECT_EQ(datev[10], u'"' + QString(36, u'7') + u'"');
    // 5 March 2005 as day, month and two-digit year, with the leading zeros kept.
    EXPECT_EQ(datev[11], "\"050305\"");
    EXPECT_EQ(datev[13], u'"' + ("Muster AG " + QString(70, u'x')).left(60) + u'"');
    // The limits belong to DATEV; the general CSV writes the whole number and the year in full.
    EXPECT_EQ(cells(AccountingFormat::csv, b)[1], QString(40, u'7'));
    EXPECT_EQ(cells(AccountingFormat::csv, b)[13], "05.03.2005");
    b.dueDate.reset();
    // The missing due date is an empty text in quotes, not a bare gap.
    EXPECT_EQ(cells(AccountingFormat::datev, b)[11], "\"\"");
}

TEST_F(AccountingExportTest, DatevBareFieldsLoseWhatWouldShiftTheFields)
{
    // Consultant number, client number and accounts are written without quotes, so a separator,
    // quote or break in them would shift the fields that follow. Those characters are dropped:
    // 10;01 with a quote and a break becomes 1001. Blanks and letters shift nothing and stay, as "
    // 2x " shows.
    AccountingSettings settings;
    settings.datevAdvisor = QStringLiteral("10;01\"\r\n");
    settings.datevClient = QStringLiteral(" 2x ");
    AccountingBooking b = feeBooking();
    b.debitAccount = QStringLiteral("1;1\"00");
    b.creditAccount = QStringLiteral("34\n00\"");
    const QStringList all = lines(build(AccountingFormat::datev, {b}, settings), AccountingFormat::datev);
    const QStringList header = all[0].split(u';');
    // The count is asserted before any index is used, since a shifted header would make the
    // comparisons below meaningless.
    ASSERT_EQ(header.size(), 31);
    EXPECT_EQ(header[10], "1001");
    EXPECT_EQ(header[11], " 2x ");
    const QStringList line = all[2].split(u';');
    ASSERT_EQ(line.size(), 37);
    EXPECT_EQ(line.mid(6, 2), (QStringList{"1100", "3400"}));
}

TEST_F(AccountingExportTest, DatevIsRefusedWithoutConsultantOrClientNumber)
{
    // A number of blanks counts as missing, as the second case shows. The message names just the
    // missing settings and changes from plural to singular accordingly.
    const struct {
        const char* advisor;
        const char* client;
        const char* message;
    } cases[] = {
        {"", "", "Für den DATEV-Export fehlen in den Einstellungen „DATEV Beraternummer“ und „DATEV Mandantennummer“."},
        {"1001", " ", "Für den DATEV-Export fehlt in den Einstellungen „DATEV Mandantennummer“."},
        {"", "20002", "Für den DATEV-Export fehlt in den Einstellungen „DATEV Beraternummer“."},
    };
    for (const auto& c : cases) {
        const AccountingSettings settings = AccountingSettings().copyWith(
            {.format = AccountingFormat::datev, .datevAdvisor = c.advisor, .datevClient = c.client});
        // Called directly and not through the fixture, whose build would supply default numbers
        // for the first case.
        EXPECT_EQ(errorOf([&] { AccountingExport::build({feeBooking()}, settings); }), QString::fromUtf8(c.message));
        EXPECT_EQ(errorOf([&] { AccountingExport::buildFiles({feeBooking()}, settings); }),
                  QString::fromUtf8(c.message));
    }
    // The other formats need neither number.
    EXPECT_EQ(
        AccountingExport::build({feeBooking()}, AccountingSettings().copyWith({.format = AccountingFormat::bmd})).count,
        1);
}

TEST_F(AccountingExportTest, DatevBatchesOneFiscalYearEach)
{
    AccountingBooking december = feeBooking();
    december.date = ZarnDateTime::local(2025, 12, 31);
    AccountingBooking march = contractorBooking();
    march.date = ZarnDateTime::local(2026, 3, 5);
    AccountingBooking january = feeBooking();
    january.date = ZarnDateTime::local(2026, 1, 2);
    const AccountingSettings settings = AccountingSettings().copyWith(
        {.format = AccountingFormat::datev, .datevAdvisor = "1001", .datevClient = "20002"});

    // A single batch can't span two fiscal years because its booking lines carry no year. The
    // message lists the years in ascending order, although the 2026 booking comes first.
    EXPECT_EQ(errorOf([&] {
                  AccountingExport::build({march, december}, settings);
              }),
              "Die Buchungen gehören zu mehreren Wirtschaftsjahren (2025, 2026); ein DATEV-Stapel darf nur eines "
              "enthalten.");
    // The split sorts the files by fiscal year, not by the order in which the bookings arrive.
    const QList<AccountingFile> files = AccountingExport::buildFiles({march, december, january}, settings);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName, "ZARNOVA_Buchungen_datev_WJ2025_20260314_0905.csv");
    EXPECT_EQ(files[1].fileName, "ZARNOVA_Buchungen_datev_WJ2026_20260314_0905.csv");
    // rows holds positions in the list that was passed in, so the caller can tell which booking
    // went into which file: December was at 1, March and January at 0 and 2, and they keep that
    // order.
    EXPECT_EQ(files[0].rows, QList<int>{1});
    EXPECT_EQ(files[1].rows, (QList<int>{0, 2}));
    EXPECT_EQ(files[1].count, 2);
    const auto header = [](const AccountingFile& file) {
        return lines(file, AccountingFormat::datev)[0].split(u';').mid(12, 4);
    };
    EXPECT_EQ(header(files[0]), (QStringList{"20250101", "4", "20251231", "20251231"}));
    // The range runs from January to March although March is the first row.
    EXPECT_EQ(header(files[1]), (QStringList{"20260101", "4", "20260102", "20260305"}));
    EXPECT_EQ(lines(files[1], AccountingFormat::datev).size(), 4);

    // A fiscal year from July: March and August 2026 lie in two, June and March in one.
    AccountingSettings fromJuly = settings;
    fromJuly.fiscalYearStartMonth = 7;
    AccountingBooking august = feeBooking();
    august.date = ZarnDateTime::local(2026, 8, 1);
    AccountingBooking june = feeBooking();
    june.date = ZarnDateTime::local(2026, 6, 30);
    EXPECT_EQ(AccountingExport::buildFiles({march, august}, fromJuly).size(), 2);
    const QList<AccountingFile> one = AccountingExport::buildFiles({march, june}, fromJuly);
    ASSERT_EQ(one.size(), 1);
    // The WJ part of the name serves to tell several files apart, so a single file goes without
    // it.
    EXPECT_EQ(one[0].fileName, "ZARNOVA_Buchungen_datev_20260314_0905.csv");
    // Other formats stay one file across years.
    EXPECT_EQ(
        AccountingExport::buildFiles({march, december}, settings.copyWith({.format = AccountingFormat::csv})).size(),
        1);
}

TEST_F(AccountingExportTest, DatevTurnoverIsUnsignedWithTheSidesSwappedForNegativeAmounts)
{
    // The accounts are swapped by hand, as the export takes them as given; creditNote tells it
    // that the direction is turned round.
    AccountingBooking credit = contractorBooking();
    credit.debitAccount = QStringLiteral("2000");
    credit.creditAccount = QStringLiteral("4000");
    credit.creditNote = true;
    // "S" or "H" is the side of the first account, the personal one. An outgoing invoice starts
    // with S, an incoming one with H and its credit note with S again. A negative gross drops its
    // minus and flips the side, so -1234.5 on an outgoing invoice gives 1234,50 with H. Zero is
    // not negative and keeps the side.
    const struct {
        AccountingBooking booking;
        double gross;
        const char* start;
    } cases[] = {
        {feeBooking(), 1234.5, "1234,50;\"S\";"},
        {feeBooking(), -1234.5, "1234,50;\"H\";"},
        {contractorBooking(), 1234.5, "1234,50;\"H\";"},
        {contractorBooking(), -1234.5, "1234,50;\"S\";"},
        {credit, 108.1, "108,10;\"S\";"},
        {credit, -108.1, "108,10;\"H\";"},
        {feeBooking(), 0, "0,00;\"S\";"},
    };
    for (const auto& c : cases) {
        AccountingBooking b = c.booking;
        b.gross = c.gross;
        const QString line = lines(build(AccountingFormat::datev, {b}), AccountingFormat::datev)[2];
        EXPECT_TRUE(line.startsWith(QString::fromLatin1(c.start))) << c.gross << " → " << line.toStdString();
        EXPECT_FALSE(line.split(u';')[0].contains(u'-')) << line.toStdString();
    }
}

TEST_F(AccountingExportTest, DatevAndBmdAreWindows1252WithNearLettersForTheRest)
{
    AccountingBooking b = feeBooking();
    // BMD has no partner column: the characters go into the booking text, which both write.
    b.text = QStringLiteral("D’Angelo Š Œ — … ‰ Łódź Ștefan Жуков 😀");
    for (const AccountingFormat format : {AccountingFormat::datev, AccountingFormat::bmd}) {
        // The expected literal is broken after \x92, because the A of "Angelo" would count as one
        // more hex digit.
        const QByteArray bytes = build(format, {b}).bytes;
        // ’ Š Œ — … ‰ are single bytes of the code page.
        EXPECT_TRUE(bytes.contains("D\x92"
                                   "Angelo \x8A \x8C \x97 \x85 \x89"))
            << bytes.toStdString();
        // "ó" is in the code page and stays, while Ł, ź and Ș lose their marks. Cyrillic is
        // spelled in Latin letters, and Ж becomes Ž, which the code page has. The emoji is two
        // UTF-16 units but leaves a single "?".
        EXPECT_TRUE(windows1252(bytes).contains(QStringLiteral("Lódz Stefan Žukov ?"))) << bytes.toStdString();
        EXPECT_EQ(lines(build(format, {b}), format).size(), format == AccountingFormat::datev ? 3 : 2);
    }
}

TEST_F(AccountingExportTest, ACreditNoteIsBookedTheOtherWayRound)
{
    // The rate stays at the sample's 7.6 while the amounts differ by 8.1. The files print 7,60
    // next to 8,10, so the tax is gross less net and is not worked out from the rate.
    AccountingBooking credit = contractorBooking();
    credit.documentNo = QStringLiteral("GS-1");
    credit.text = QStringLiteral("AU-07 Gutschrift zu U-77");
    credit.gross = 108.1;
    credit.net = 100;
    credit.debitAccount = QStringLiteral("2000");
    credit.creditAccount = QStringLiteral("4000");
    credit.dueDate.reset();
    credit.creditNote = true;
    // The creditor stays the personal account, now on the debit side.
    EXPECT_TRUE(lines(build(AccountingFormat::datev, {credit}), AccountingFormat::datev)[2].startsWith(
        QStringLiteral("108,10;\"S\";\"CHF\";;;;2000;4000;")));
    // Both signs are reversed against the incoming invoice: amount positive, tax negative. The
    // symbol ER and the code 2 stay those of an incoming document.
    EXPECT_EQ(cells(AccountingFormat::bmd, credit).mid(1, 10),
              (QStringList{"2000", "4000", "GS-1", "14.03.2026", "ER", "2", "7,60", "", "108,10", "-8,10"}));
    const QStringList csv = cells(AccountingFormat::csv, credit);
    // The kind is "Gutschrift", not "Eingangsrechnung", and the amount stays positive, since the
    // swapped accounts already express the reversal.
    EXPECT_EQ(csv.mid(2, 1) + csv.mid(5, 3), (QStringList{"Gutschrift", "2000", "4000", "108,10"}));
    EXPECT_EQ(cells(AccountingFormat::banana, credit).mid(3, 3), (QStringList{"2000", "4000", "108.10"}));
}

} // namespace
