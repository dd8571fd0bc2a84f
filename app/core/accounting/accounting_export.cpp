/*
 * Turns a list of bookings into the bytes and names of export files in one of five accounting
 * formats. Both entry points first resolve each booking's instants to local calendar days, then
 * formatBytes picks the writer and the encoding for the chosen format. Four formats share one
 * table routine that joins a header and a row per booking, while the datev format writes its own
 * batch header and quoted fields. Such a batch may cover only one fiscal year: build refuses a
 * mixed list, whereas buildFiles splits it into a file per year. Cell cleaning runs before
 * separators are added, so a text cannot shift the columns after it.
 */
#include "core/accounting/accounting_export.h"

#include "core/format/windows_1252.h"
#include "core/security/csv_safe.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <numeric>
#include <vector>

namespace {

// CR and LF end the lines of all formats, whatever system the export runs on.
const QString lineEnd = QStringLiteral("\r\n");

// The names of each header stand in the order in which the matching writer lists its values.
// Nothing checks this at run time, so a column has to be added, moved or removed in both places.
const QString csvHeader = QStringLiteral("Belegdatum;Belegnummer;Art;Buchungstext;Partner;Soll;Haben;Betrag "
                                         "brutto;Netto;MWST %;MWST;Steuercode;Kostenstelle;Fällig;Währung");
const QString bmdHeader = QStringLiteral(
    "satzart;konto;gkonto;belegnr;belegdat;buchsymbol;buchcode;prozent;steucod;betrag;steuer;text;kost;zziel");
const QString bananaHeader =
    QStringLiteral("Date\tDoc\tDescription\tAccountDebit\tAccountCredit\tAmount\tVatCode\tCc1");
const QString abacusHeader = QStringLiteral(
    "Datum;Beleg;Text;KontoSoll;KontoHaben;Betrag;Waehrung;MwStCode;MwStSatz;MwStBetrag;Kostenstelle;Partner;Faellig");
const QString datevColumns = QStringLiteral(
    "Umsatz (ohne Soll/Haben-Kz);Soll/Haben-Kennzeichen;WKZ Umsatz;Kurs;Basis-Umsatz;WKZ Basis-Umsatz;Konto;"
    "Gegenkonto (ohne BU-Schlüssel);BU-Schlüssel;Belegdatum;Belegfeld 1;Belegfeld 2;Skonto;Buchungstext;"
    "Postensperre;Diverse Adressnummer;Geschäftspartnerbank;Sachverhalt;Zinssperre;Beleglink;Beleginfo - Art 1;"
    "Beleginfo - Inhalt 1;Beleginfo - Art 2;Beleginfo - Inhalt 2;Beleginfo - Art 3;Beleginfo - Inhalt 3;"
    "Beleginfo - Art 4;Beleginfo - Inhalt 4;Beleginfo - Art 5;Beleginfo - Inhalt 5;Beleginfo - Art 6;"
    "Beleginfo - Inhalt 6;Beleginfo - Art 7;Beleginfo - Inhalt 7;Beleginfo - Art 8;Beleginfo - Inhalt 8;"
    "KOST1 - Kostenstelle");

// The text with each run of the given characters replaced by one blank.
template <class Pred> QString blankRuns(const QString& text, Pred isBreak)
{
    // Most texts hold no break; they are returned as they are, without building a copy character
    // by character.
    if (std::none_of(text.begin(), text.end(), isBreak))
        return text;
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isBreak(c)) {
            // Only the first character of a run writes the blank, so "a", CR, LF, "b" becomes "a
            // b" with a single blank.
            if (!inRun)
                out.append(QLatin1Char(' '));
            inRun = true;
        } else {
            out.append(c);
            inRun = false;
        }
    }
    return out;
}

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString withoutLineBreaks(const QString& text)
{
    return blankRuns(text, isLineBreak);
}

// A DATEV field written bare: a separator, quote or line break would shift every later field.
QString bare(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // The mapping to the code page comes first, so a quote or separator it might produce is
    // dropped as well. The input "12;34" leaves as "1234".
    for (const QChar c : Windows1252::nearest(text))
        if (c != u';' && c != u'"' && !isLineBreak(c))
            out.append(c);
    return out;
}

// Two decimals as the floating-point value renders, with the given decimal mark.
QString amount(double value, QChar point)
{
    // QString::number ignores the locale and writes no thousands separator, so 1234.5 gives
    // "1234.50", or "1234,50" with a comma as the mark.
    QString text = QString::number(value, 'f', 2);
    if (point != u'.')
        text.replace(u'.', point);
    return text;
}

// Gross minus net to the cent.
double vatAmount(const AccountingBooking& b)
{
    // The difference is taken in ZarnDecimal, so that no binary remainder of a double subtraction
    // reaches the rounding: 119.00 gross and 100.00 net give 19.00. It is derived from the two
    // amounts and not from the tax rate.
    return (ZarnDecimal(b.gross) - ZarnDecimal(b.net)).roundTo(2).toDouble();
}

// At least two digits.
QString two(int value)
{
    // Fast path for the usual case, 7 becoming "07". Larger numbers keep all their digits.
    if (value >= 0 && value < 100) {
        const QChar digits[2] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
        return QString(digits, 2);
    }
    return QString::number(value).rightJustified(2, u'0');
}

// The year with all its digits, month and day with two, in the given order.
QString dayText(const QDate& day, const char* order, QChar sep = QChar())
{
    int year = 0, month = 0, date = 0;
    day.getDate(&year, &month, &date);
    QString text;
    text.reserve(10);
    // Each letter of the order adds one part: y is the full year, Y its last two digits, m the
    // month, and any other letter the day. For 5 March 2024, "dmy" with a point gives 05.03.2024,
    // "ymd" gives 20240305, "dm" gives 0503 and "dmY" gives 050324.
    for (const char* part = order; *part; ++part) {
        if (part != order && !sep.isNull())
            text.append(sep);
        text.append(*part == 'y'   ? QString::number(year)
                    : *part == 'Y' ? two(year % 100)
                                   : two(*part == 'm' ? month : date));
    }
    return text;
}

QString dayFirst(const QDate& day)
{
    // An invalid day becomes an empty cell; this is how a booking without a due date leaves its
    // due column blank.
    return day.isValid() ? dayText(day, "dmy", u'.') : QString();
}

QString compactDay(const QDate& day)
{
    return dayText(day, "ymd");
}

// A booking with its local calendar days (an invalid due day without due date).
struct Dated {
    // A reference, not a copy: the list given to datedOf has to outlive every Dated made from it.
    // Both entry points keep the caller's list for the whole call.
    const AccountingBooking& b;
    QDate day;
    QDate due;
};

// Each instant is turned into its local day once: invoices share their dates, and every
// conversion asks the system's zone.
std::vector<Dated> datedOf(const QList<AccountingBooking>& bookings)
{
    // Keyed by the instant in microseconds, so only identical instants share an entry; two times
    // on the same day are converted separately.
    QHash<qint64, QDate> days;
    const auto localDay = [&](const ZarnDateTime& value) {
        const auto it = days.constFind(value.microsSinceEpoch());
        if (it != days.constEnd())
            return *it;
        const QDate day = value.toLocal().date();
        days.insert(value.microsSinceEpoch(), day);
        return day;
    };
    std::vector<Dated> dated;
    dated.reserve(size_t(bookings.size()));
    for (const AccountingBooking& b : bookings)
        dated.push_back({b, localDay(b.date), b.dueDate ? localDay(*b.dueDate) : QDate()});
    return dated;
}

QString partnerAndText(const AccountingBooking& b)
{
    // Trimming removes the joining blank when the partner or the text is empty.
    return (b.partner + u' ' + b.text).trimmed();
}

// Whether the personal account (the debtor of an outgoing, the creditor of an incoming booking)
// is debited: for an outgoing invoice and for a contractor's credit note.
bool personalDebited(const AccountingBooking& b)
{
    // The flags cancel each other out: an outgoing invoice (true, false) debits the personal
    // account, an incoming one (false, false) credits it, and an incoming credit note (false,
    // true) debits it again.
    return b.outgoing != b.creditNote;
}

// The personal account first.
QString personalAccount(const AccountingBooking& b)
{
    return personalDebited(b) ? b.debitAccount : b.creditAccount;
}

// The counterpart of personalAccount: the two always return opposite sides of the same booking, so
// they must rely on the same test.
QString ledgerAccount(const AccountingBooking& b)
{
    return personalDebited(b) ? b.creditAccount : b.debitAccount;
}

// Joins the cells exactly as given, without quoting or cleaning; callers pass them through q or
// bare first where the content comes from data.
void appendLine(QString& out, std::initializer_list<QString> cells, QChar sep)
{
    bool first = true;
    for (const QString& cell : cells) {
        if (!first)
            out.append(sep);
        out.append(cell);
        first = false;
    }
    out.append(lineEnd);
}

// A DATEV text field: in the code page's letters, double quotes become apostrophes, each run of
// CR and LF one blank, the CSV cell guard, then enclosed in double quotes.
QString q(const QString& text)
{
    // The order matters: mapping to the code page may bring in a plain double quote, which the
    // next step must still see. Turning quotes into apostrophes leaves the enclosing pair as the
    // only double quotes put around the field.
    QString plain = withoutLineBreaks(Windows1252::nearest(text));
    plain.replace(u'"', u'\'');
    return u'"' + CsvSafe::text(plain) + u'"';
}

// A cell of a separated file: each run of CR and LF one blank, the CSV cell guard, and quoted with
// doubled quotes when it holds the separator or a double quote.
QString csvCell(const QString& text, QChar sep = u';')
{
    // The guard works on the bare content, before any quotes are put around it. Line breaks are
    // already gone, so only the separator and the double quote can call for quoting.
    QString cell = CsvSafe::text(withoutLineBreaks(text));
    if (!cell.contains(sep) && !cell.contains(u'"'))
        return cell;
    // Inner quotes are doubled before the outer pair is added; the other way round would double
    // the outer ones too. The text a;"b" is written as "a;""b""".
    cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + cell + u'"';
}

// A cell of BMD: in the code page's letters before it is quoted, so no replacement adds a quote
// the quoting did not see.
QString ansiCell(const QString& text)
{
    return csvCell(Windows1252::nearest(text));
}

QString bananaCell(const QString& text)
{
    // This format is written without quoting, so a tab inside a text would open a new column and a
    // line break a new row. Both become a blank, and a mixed run becomes just one.
    return blankRuns(text, [](QChar c) { return c == u'\t' || isLineBreak(c); });
}

// The header line, then a line a booking of the row's values, each through `cell`.
template <class Row>
QString table(const std::vector<Dated>& bookings, const QString& header, QChar sep, QString (*cell)(const QString&),
              Row row)
{
    QString out;
    // An estimate of 150 characters a line that only saves reallocations; longer lines still fit.
    out.reserve(150 * qsizetype(bookings.size() + 1));
    out.append(header + lineEnd);
    for (const Dated& booking : bookings) {
        bool first = true;
        // The row function returns raw values and the cell function cleans each of them, so no
        // writer has to think of escaping on its own.
        for (const QString& value : row(booking)) {
            if (!first)
                out.append(sep);
            out.append(cell(value));
            first = false;
        }
        out.append(lineEnd);
    }
    return out;
}

QString csvText(const std::vector<Dated>& bookings)
{
    // csvCell is wrapped in a lambda because its second, defaulted parameter keeps it from
    // matching the function pointer that table expects.
    return table(
        bookings, csvHeader, u';', [](const QString& text) { return csvCell(text); },
        [](const Dated& d) {
            const AccountingBooking& b = d.b;
            // The outgoing flag is tested before the credit note, so "Gutschrift" is only written
            // for a booking that is not outgoing.
            return QStringList{dayFirst(d.day),
                               b.documentNo,
                               b.outgoing     ? QStringLiteral("Ausgangsrechnung")
                               : b.creditNote ? QStringLiteral("Gutschrift")
                                              : QStringLiteral("Eingangsrechnung"),
                               b.text,
                               b.partner,
                               b.debitAccount,
                               b.creditAccount,
                               amount(b.gross, u','),
                               amount(b.net, u','),
                               amount(b.vatPercent, u','),
                               amount(vatAmount(b), u','),
                               b.taxCode,
                               b.costCenter,
                               dayFirst(d.due),
                               b.currency};
        });
}

QString bmdText(const std::vector<Dated>& bookings)
{
    return table(bookings, bmdHeader, u';', ansiCell, [](const Dated& d) {
        const AccountingBooking& b = d.b;
        const double vat = vatAmount(b);
        // The debit side also sets the signs, with the tax opposite to the gross amount. For 120
        // gross and 100 net, an outgoing invoice gives 120,00 and -20,00, an incoming one -120,00
        // and 20,00. A contractor's credit note keeps the symbol ER and code 2 of incoming
        // documents but has the signs of an outgoing one.
        const bool debited = personalDebited(b);
        // Calendar days, so a change of the clock in between takes no day away.
        const QString paymentDays = d.due.isValid() ? QString::number(d.day.daysTo(d.due)) : QString();
        return QStringList{QStringLiteral("0"),
                           personalAccount(b),
                           ledgerAccount(b),
                           b.documentNo,
                           dayFirst(d.day),
                           b.outgoing ? QStringLiteral("AR") : QStringLiteral("ER"),
                           b.outgoing ? QStringLiteral("1") : QStringLiteral("2"),
                           amount(b.vatPercent, u','),
                           b.taxCode,
                           amount(debited ? b.gross : -b.gross, u','),
                           amount(debited ? -vat : vat, u','),
                           b.text,
                           b.costCenter,
                           paymentDays};
    });
}

QString bananaText(const std::vector<Dated>& bookings)
{
    // Year-first days and a decimal point set this format apart from the csv one. Partner and text
    // share the description because the header has no partner column.
    return table(bookings, bananaHeader, u'\t', bananaCell, [](const Dated& d) {
        const AccountingBooking& b = d.b;
        return QStringList{
            dayText(d.day, "ymd", u'-'), b.documentNo, partnerAndText(b), b.debitAccount, b.creditAccount,
            amount(b.gross, u'.'),       b.taxCode,    b.costCenter};
    });
}

QString abacusText(const std::vector<Dated>& bookings)
{
    // Laid out with semicolons and day-first dates like the csv format, but its amounts carry a
    // decimal point.
    return table(
        bookings, abacusHeader, u';', [](const QString& text) { return csvCell(text); },
        [](const Dated& d) {
            const AccountingBooking& b = d.b;
            return QStringList{dayFirst(d.day),
                               b.documentNo,
                               b.text,
                               b.debitAccount,
                               b.creditAccount,
                               amount(b.gross, u'.'),
                               b.currency,
                               b.taxCode,
                               amount(b.vatPercent, u'.'),
                               amount(vatAmount(b), u'.'),
                               b.costCenter,
                               b.partner,
                               dayFirst(d.due)};
        });
}

// The EXTF booking batch: the header of 31 fields, the 37 column names, one line of 37 a booking.
QString datev(const std::vector<Dated>& bookings, const AccountingSettings& settings, const ZarnDateTime& exportTime)
{
    // Without bookings the period is the export day alone, so the header still gets valid dates.
    QDate earliest = exportTime.date();
    QDate latest = earliest;
    if (!bookings.empty()) {
        earliest = latest = bookings.front().day;
        for (const Dated& d : bookings) {
            earliest = std::min(earliest, d.day);
            latest = std::max(latest, d.day);
        }
    }
    const int startMonth = settings.fiscalYearStartMonth;
    // Derived from the earliest booking, which is enough because callers pass bookings of one
    // fiscal year. With a start in July, an earliest day of 10 February 2024 belongs to 2023 and
    // gives 20230701.
    const QDate fiscalYearStart =
        ZarnDateTime::local(AccountingExport::fiscalYear(earliest, startMonth), startMonth, 1).date();
    const QTime time = exportTime.time();
    // Seventeen digits down to the millisecond: 5 March 2024, 09:07:02.045 becomes
    // 20240305090702045. The padding keeps the length fixed.
    const QString created = compactDay(exportTime.date()) + two(time.hour()) + two(time.minute()) + two(time.second()) +
                            QString::number(time.msec()).rightJustified(3, u'0');
    const QString empty = q(QString());
    // The header holds one currency, taken from the first booking, while every line below names
    // its own.
    const QString currency = bookings.empty() ? QStringLiteral("EUR") : bookings.front().b.currency;

    QString out;
    out.reserve(260 * (bookings.size() + 2));
    // The fields are known by position alone, so the empty ones must stay. Bare empty strings and
    // quoted empty texts are different kinds of field here and are not interchangeable.
    appendLine(out,
               {q(QStringLiteral("EXTF")),
                QStringLiteral("700"),
                QStringLiteral("21"),
                q(QStringLiteral("Buchungsstapel")),
                QStringLiteral("13"),
                created,
                QString(),
                q(QStringLiteral("ZA")),
                q(QStringLiteral("ZARNOVA")),
                empty,
                bare(settings.datevAdvisor),
                bare(settings.datevClient),
                compactDay(fiscalYearStart),
                QString::number(settings.datevAccountLength),
                compactDay(earliest),
                compactDay(latest),
                q(QStringLiteral("ZARNOVA Rechnungen")),
                empty,
                QStringLiteral("1"),
                QStringLiteral("0"),
                QStringLiteral("0"),
                q(currency),
                QString(),
                empty,
                QString(),
                QString(),
                empty,
                QString(),
                QString(),
                empty,
                empty},
               u';');
    out.append(datevColumns + lineEnd);

    // Fields 15 to 20 empty, 21 to 36 empty texts; field 37 follows.
    const QString middle = QStringLiteral(";;;;;;") + QString(QStringLiteral(";\"\"")).repeated(16) + u';';
    for (const auto& [b, day, due] : bookings) {
        // The turnover has no sign: a negative amount is the same booking on the other side.
        const bool debit = personalDebited(b) != (b.gross < 0);
        // The document day has no year here, so it can only be read together with the period in
        // the header; that is why a batch must stay within one fiscal year. The cuts to 36 and 60
        // characters happen before q, as a later cut could take off the closing quote.
        appendLine(out,
                   {amount(std::abs(b.gross), u','), q(debit ? QStringLiteral("S") : QStringLiteral("H")),
                    q(b.currency), QString(), QString(), QString(), bare(personalAccount(b)), bare(ledgerAccount(b)),
                    q(b.taxCode), dayText(day, "dm"), q(b.documentNo.left(36)),
                    q(due.isValid() ? dayText(due, "dmY") : QString()), QString(),
                    q(partnerAndText(b).left(60)) + middle + q(b.costCenter)},
                   u';');
    }
    return out;
}

// DATEV takes a batch only with the consultant and the client number.
void requireDatevNumbers(const AccountingSettings& settings)
{
    // Both settings are checked before anything is thrown, so the user learns of two missing
    // numbers in one message. A number made of blanks counts as missing.
    QStringList missing;
    if (settings.datevAdvisor.trimmed().isEmpty())
        missing << QStringLiteral("„DATEV Beraternummer“");
    if (settings.datevClient.trimmed().isEmpty())
        missing << QStringLiteral("„DATEV Mandantennummer“");
    if (missing.size() == 2)
        throw ZarnError(
            QStringLiteral("Für den DATEV-Export fehlen in den Einstellungen %1 und %2.").arg(missing[0], missing[1]));
    if (missing.size() == 1)
        throw ZarnError(QStringLiteral("Für den DATEV-Export fehlt in den Einstellungen %1.").arg(missing[0]));
}

// The places of the bookings by fiscal year, the years ascending and each in list order.
std::map<int, QList<int>> byFiscalYear(const std::vector<Dated>& dated, int startMonth)
{
    std::map<int, QList<int>> years;
    // The map sorts the years, and appending the positions in rising order keeps the list order
    // within each. Days in 2024, 2023 and 2024 give 2023 with position 1 and 2024 with positions 0
    // and 2.
    for (int k = 0; k < int(dated.size()); ++k)
        years[AccountingExport::fiscalYear(dated[size_t(k)].day, startMonth)].append(k);
    return years;
}

QByteArray formatBytes(const std::vector<Dated>& dated, const AccountingSettings& settings,
                       const ZarnDateTime& exportTime)
{
    switch (settings.format) {
    case AccountingFormat::csv:
        // The byte order mark lets spreadsheet programs recognise the text as UTF-8.
        return QByteArrayLiteral("\xEF\xBB\xBF") + csvText(dated).toUtf8();
    case AccountingFormat::datev:
        // The writer has already mapped data texts to the code page's letters; this step turns the
        // finished text, column names included, into bytes.
        return Windows1252::encode(datev(dated, settings, exportTime));
    case AccountingFormat::bmd:
        return Windows1252::encode(bmdText(dated));
    case AccountingFormat::banana:
        return bananaText(dated).toUtf8();
    case AccountingFormat::abacus:
        return abacusText(dated).toUtf8();
    }
    return {};
}

QList<int> allRows(qsizetype count)
{
    // The positions 0 to count − 1, for a file that holds the whole list in its order; an empty
    // list gives none.
    QList<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

} // namespace

AccountingFile AccountingExport::build(const QList<AccountingBooking>& bookings, const AccountingSettings& settings)
{
    // Read once, so that the file name and the creation time inside the content come from the same
    // moment.
    const ZarnDateTime exportTime = ZarnClock::nowLocal();
    const std::vector<Dated> dated = datedOf(bookings);
    // The checks run before any content is built, and a failure throws ZarnError with a sentence
    // for the user. An empty list has no fiscal year at all and passes the second check.
    if (settings.format == AccountingFormat::datev) {
        requireDatevNumbers(settings);
        const std::map<int, QList<int>> years = byFiscalYear(dated, settings.fiscalYearStartMonth);
        if (years.size() > 1) {
            QStringList names;
            for (const auto& year : years)
                names << QString::number(year.first);
            throw ZarnError(QStringLiteral("Die Buchungen gehören zu mehreren Wirtschaftsjahren (%1); ein "
                                           "DATEV-Stapel darf nur eines enthalten.")
                                .arg(names.join(QStringLiteral(", "))));
        }
    }
    return {fileName(settings.format, exportTime), formatBytes(dated, settings, exportTime), int(bookings.size()),
            allRows(bookings.size())};
}

QList<AccountingFile> AccountingExport::buildFiles(const QList<AccountingBooking>& bookings,
                                                   const AccountingSettings& settings)
{
    const ZarnDateTime exportTime = ZarnClock::nowLocal();
    const std::vector<Dated> dated = datedOf(bookings);
    // The other formats have no period in their header, so bookings of several years may share one
    // file.
    if (settings.format != AccountingFormat::datev)
        return {{fileName(settings.format, exportTime), formatBytes(dated, settings, exportTime), int(bookings.size()),
                 allRows(bookings.size())}};
    requireDatevNumbers(settings);
    const std::map<int, QList<int>> years = byFiscalYear(dated, settings.fiscalYearStartMonth);
    // One year, or no booking, gives a single file whose name has no year part, just as build
    // would return it.
    if (years.size() <= 1)
        return {{fileName(settings.format, exportTime), formatBytes(dated, settings, exportTime), int(bookings.size()),
                 allRows(bookings.size())}};
    QList<AccountingFile> files;
    for (const auto& [year, rows] : years) {
        std::vector<Dated> batch;
        batch.reserve(size_t(rows.size()));
        // Copying a Dated copies its reference, so the batch still points into the caller's
        // bookings.
        for (const int row : rows)
            batch.push_back(dated[size_t(row)]);
        // The positions refer to the full list passed in, not to the batch, so a caller can trace
        // each file back to its bookings. All files share one export time, which leaves the year
        // in the name to tell them apart.
        files.append({fileName(settings.format, exportTime, year), formatBytes(batch, settings, exportTime),
                      int(rows.size()), rows});
    }
    return files;
}

QString AccountingExport::fileName(AccountingFormat format, const ZarnDateTime& exportTime,
                                   std::optional<int> fiscalYear)
{
    const QTime time = exportTime.time();
    // The year part appears only when a fiscal year is passed: a batch of 2023 exported on 5 March
    // 2024 at 09:07 ends in WJ2023_20240305_0907.csv. The time stops at the minute.
    return QStringLiteral("ZARNOVA_Buchungen_") + AccountingFormatInfo::name(format) + u'_' +
           (fiscalYear ? QStringLiteral("WJ") + QString::number(*fiscalYear) + u'_' : QString()) +
           compactDay(exportTime.date()) + u'_' + two(time.hour()) + two(time.minute()) +
           (format == AccountingFormat::banana ? QStringLiteral(".txt") : QStringLiteral(".csv"));
}

int AccountingExport::fiscalYear(const QDate& day, int startMonth)
{
    // A fiscal year is named after the calendar year it starts in. With a start in July, 30 June
    // 2024 belongs to 2023 and 1 July 2024 to 2024; with a start in January no month is smaller,
    // so it equals the calendar year.
    return day.month() < startMonth ? day.year() - 1 : day.year();
}
