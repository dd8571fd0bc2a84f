/*
 * Turns stored invoice rows into cash flow figures: amounts per invoice, due and paid sums per
 * month, overall totals and the cards built from them. Stored::fromRow reads a row once into
 * decimals and local days. Figures::evaluate then works on these records alone, so the same list
 * can be evaluated again for another day or forecast without parsing the rows anew. Dates take a
 * quick path for plain local texts and the full reader otherwise. The net forecast enters as a
 * plain number, which netForecast can supply from the controlling rows.
 */
#include "core/ava/controlling_cashflow.h"

#include "core/format/zarn_format.h"

#include <QMap>
#include <algorithm>
#include <array>

namespace ControllingCashflow {

namespace {

const QString dash = QStringLiteral("–");
// Half a cent, the tolerance for amounts: what does not exceed it counts as settled in evaluate,
// and what lies below it shows as a dash.
const ZarnDecimal cent(0.005);

struct StatusLook {
    const char* status;
    const char* label;
    quint32 color;
};

// A new status needs a line here and a larger array size. Labels hold UTF-8 text such as "In
// Prüfung" and must be read with fromUtf8, not as Latin-1.
constexpr std::array<StatusLook, 7> statusLooks{{
    {"received", "Eingegangen", 0xFFF09A28},
    {"in_review", "In Prüfung", 0xFF1769AA},
    {"corrected", "Korrigiert", 0xFF7A62B8},
    {"approved", "Freigegeben", 0xFF2F7FB5},
    {"partially_paid", "Teilbezahlt", 0xFF55A66A},
    {"paid", "Bezahlt", 0xFF2D964D},
    {"cancelled", "Storniert", 0xFFD43D3D},
}};
constexpr quint32 otherStatusColor = 0xFF607080;

// The pointer leads into the constant table and stays valid. An unknown status gives null, and
// both callers then have a fallback of their own.
const StatusLook* lookOf(const QString& status)
{
    for (const StatusLook& look : statusLooks)
        if (status == QLatin1String(look.status))
            return &look;
    return nullptr;
}

// The fields the evaluation reads, taken in one pass over the row that stops once all nine are
// found (a query row has some forty columns; look-ups by name cost more than the pass).
struct Fields {
    // A column missing from the row leaves its amount at 0 and its date an invalid QVariant, which
    // localDay reads as no date.
    double payableGross = 0;
    double gross = 0;
    double net = 0;
    double paid = 0;
    double creditGross = 0;
    double creditNet = 0;
    QVariant due;
    QVariant invoiced;
    QVariant payment;

    explicit Fields(const ZarnRow& row)
    {
        int found = 0;
        // The limit must equal the number of fields taken below. With a tenth field and the limit
        // still at 9, the pass could stop before reaching it.
        for (auto it = row.constBegin(); it != row.constEnd() && found < 9; ++it) {
            const QString& key = it.key();
            auto take = [&](double& into, const char* name) {
                if (key != QLatin1String(name))
                    return;
                into = ZarnValue::real(*it);
                ++found;
            };
            auto keep = [&](QVariant& into, const char* name) {
                if (key != QLatin1String(name))
                    return;
                into = *it;
                ++found;
            };
            // Key length sorts out most columns before any text is compared. A new field must go
            // under the case for its exact length, or it is never found; take and keep still
            // compare the full name.
            switch (key.size()) {
            case 6:
                take(net, "amount");
                break;
            case 8:
                keep(due, "due_date");
                break;
            case 10:
                take(creditNet, "credit_net");
                break;
            case 11:
                take(paid, "paid_amount");
                break;
            case 12:
                // Four wanted names have twelve characters, and their first letters tell them
                // apart.
                switch (key.front().unicode()) {
                case u'g':
                    take(gross, "gross_amount");
                    break;
                case u'c':
                    take(creditGross, "credit_gross");
                    break;
                case u'i':
                    keep(invoiced, "invoice_date");
                    break;
                case u'p':
                    keep(payment, "payment_date");
                    break;
                default:
                    break;
                }
                break;
            case 13:
                take(payableGross, "payable_gross");
                break;
            default:
                break;
            }
        }
    }
};

QDate monthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

bool digitsAt(const QString& text, qsizetype from, qsizetype count)
{
    // Positions past the end count as no digit, so callers may ask about texts that are too short.
    for (qsizetype i = from; i < from + count; ++i)
        if (i >= text.size() || !text[i].isDigit())
            return false;
    return true;
}

// The digits from `from` as a number (checked to be digits before).
int number(const QString& text, qsizetype from, qsizetype count)
{
    int value = 0;
    // "2026" builds up as 2, 20, 202, 2026. Callers pass at most four digits, so the int cannot
    // overflow.
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + text[i].digitValue();
    return value;
}

// "YYYY-MM-DD", optionally with "T" or a blank and "HH:MM", ":SS" and a fraction, without zone:
// the day as written. None for any other form (the full reader decides).
std::optional<QDate> plainLocalDay(const QString& text)
{
    // The length test stands first because text[4] and text[7] are read without a bounds check of
    // their own.
    if (text.size() < 10 || !digitsAt(text, 0, 4) || text[4] != u'-' || !digitsAt(text, 5, 2) || text[7] != u'-' ||
        !digitsAt(text, 8, 2))
        return std::nullopt;
    if (text.size() > 10) {
        // The test for 16 characters must precede text[13]. A form with hours but no minutes is
        // left to the full reader.
        if ((text[10] != u'T' && text[10] != u' ') || !digitsAt(text, 11, 2) || text.size() < 16 || text[13] != u':' ||
            !digitsAt(text, 14, 2))
            return std::nullopt;
        qsizetype at = 16;
        if (at < text.size()) {
            if (text[at] != u':' || !digitsAt(text, at + 1, 2))
                return std::nullopt;
            at += 3;
            if (at < text.size()) {
                // A lone "." at the end needs the last test, since digitsAt is true for a count of
                // 0. "2026-03-14T09:05:30.250" passes.
                if (text[at] != u'.' || !digitsAt(text, at + 1, text.size() - at - 1) || at + 1 == text.size())
                    return std::nullopt;
            }
        }
        // An hour of 24 or a minute of 75 could move the day if carried over, so such a text is
        // not taken as written.
        if (number(text, 11, 2) > 23 || number(text, 14, 2) > 59)
            return std::nullopt;
    }
    const QDate day(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2));
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

double share(const ZarnDecimal& value, const ZarnDecimal& scale)
{
    // The scale must not be 0. Callers ensure this with a floor of 1 or by testing the total
    // first.
    return (value / scale).toDouble();
}

} // namespace

std::optional<ZarnDateTime> parseDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    // The reader lets a month 13 or a 31 February carry over; such a text is no date.
    if (text.size() >= 10 && digitsAt(text, 0, 4) && text[4] == u'-' && digitsAt(text, 5, 2) && text[7] == u'-' &&
        digitsAt(text, 8, 2) && !QDate(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2)).isValid())
        return std::nullopt;
    // Converted here so that date() on the result gives the local calendar day.
    return parsed->toLocal();
}

std::optional<QDate> localDay(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    // The common stored forms, a day or a local time without zone, need no time zone conversion.
    if (const std::optional<QDate> day = plainLocalDay(text))
        return day;
    // Reached by texts with a zone, among others: "2026-03-14T23:30:00Z" is 15 March where local
    // time is one hour ahead of UTC. Impossible days such as 31 February also arrive here and are
    // turned down by parseDate.
    const std::optional<ZarnDateTime> parsed = parseDate(text);
    if (!parsed)
        return std::nullopt;
    return parsed->date();
}

QString dateText(const QVariant& value)
{
    std::optional<ZarnDateTime> date;
    // A variant that already holds a ZarnDateTime skips the text reader and is only moved to local
    // time.
    if (value.metaType() == QMetaType::fromType<ZarnDateTime>())
        date = value.value<ZarnDateTime>().toLocal();
    else
        date = parseDate(value);
    if (!date)
        return dash;
    return date->date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString monthText(const QDate& date)
{
    static const std::array<const char*, 12> names{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // Needs a valid date: an invalid QDate has month 0, which would index outside the array.
    return QString::fromUtf8(names[static_cast<size_t>(date.month() - 1)]) + QLatin1Char(' ') +
           QString::number(date.year());
}

QString moneyOrDash(std::optional<double> value)
{
    // The size is compared without its sign, so -0.004 gives a dash just like 0.004, while -5 is
    // shown as money.
    if (!value || ZarnDecimal(*value).abs() < cent)
        return dash;
    return ZarnFormat::money(value);
}

QString invoiceStatusLabel(const QString& status)
{
    const StatusLook* look = lookOf(status);
    return look ? QString::fromUtf8(look->label) : status;
}

quint32 invoiceStatusColor(const QString& status)
{
    const StatusLook* look = lookOf(status);
    return look ? look->color : otherStatusColor;
}

QString Invoice::label() const
{
    QString number = row.text(QStringLiteral("invoice_no")).trimmed();
    // An invoice number made only of blanks counts as missing, and the row's code takes its place.
    if (number.isEmpty())
        number = row.text(QStringLiteral("code"));
    return number + QStringLiteral(" · ") + row.text(QStringLiteral("title"));
}

QString Month::key() const
{
    return first.toString(QStringLiteral("yyyy-MM"));
}

double Month::dueShare() const
{
    // Divides by the larger of due and paid, as paidShare does, so the two shares of a month can
    // be compared: 800 due and 200 paid give 1.0 and 0.25. The floor of 1 avoids dividing by 0 in
    // a month whose sums are both 0.
    return share(due, ZarnDecimal::max(ZarnDecimal::max(due, paid), ZarnDecimal(1.0)));
}

double Month::paidShare() const
{
    // With 1200 paid against 800 due this is 1.0, and dueShare drops to about 0.67.
    return share(paid, ZarnDecimal::max(ZarnDecimal::max(due, paid), ZarnDecimal(1.0)));
}

std::optional<QString> Figures::notice() const
{
    if (withoutDueDate == 0)
        return std::nullopt;
    // One invoice gives "1 Rechnung", three give "3 Rechnungen". The sentence describes the
    // booking fallback in evaluate and must change with it.
    return QString::number(withoutDueDate) + QStringLiteral(" Rechnung") +
           (withoutDueDate == 1 ? QString() : QStringLiteral("en")) +
           QStringLiteral(" ohne Fälligkeitsdatum. Diese werden im Cashflow vorläufig dem Rechnungsmonat zugeordnet.");
}

std::optional<double> Figures::paidProgress() const
{
    // No progress is given without a positive amount due, which also keeps the division away from
    // 0.
    if (!(dueTotal > ZarnDecimal()))
        return std::nullopt;
    // Capped because payments can exceed what is due: 1200 paid of 1000 gives 1.0, not 1.2.
    return std::min(1.0, share(paidTotal, dueTotal));
}

Stored Stored::fromRow(const ZarnRow& row)
{
    const Fields fields(row);
    Stored stored;
    stored.row = row;
    stored.payableGross = ZarnDecimal(fields.payableGross);
    stored.gross = ZarnDecimal(fields.gross);
    stored.net = ZarnDecimal(fields.net);
    stored.paid = ZarnDecimal(fields.paid);
    stored.creditGross = ZarnDecimal(fields.creditGross);
    stored.creditNet = ZarnDecimal(fields.creditNet);
    stored.dueDate = localDay(fields.due);
    stored.invoiceDate = localDay(fields.invoiced);
    stored.paymentDate = localDay(fields.payment);
    return stored;
}

std::vector<Stored> Stored::fromRows(const ZarnRows& rows)
{
    std::vector<Stored> list;
    list.reserve(static_cast<size_t>(rows.size()));
    for (const ZarnRow& row : rows)
        list.push_back(fromRow(row));
    return list;
}

Figures Figures::evaluate(const ZarnRows& rows, const QDate& today, double netForecast)
{
    return evaluate(Stored::fromRows(rows), today, netForecast);
}

Figures Figures::evaluate(const std::vector<Stored>& invoices, const QDate& today, double netForecast)
{
    Figures figures;
    figures.invoices.reserve(invoices.size());
    // Keyed by year × 100 + month, so the map's order is the months' order.
    QMap<int, Month> months;
    // Creates a month on first use, so months without any booking do not appear in the result.
    // March 2026 has the key 202603.
    auto bucket = [&months](const QDate& day) -> Month& {
        const int key = day.year() * 100 + day.month();
        auto it = months.find(key);
        if (it == months.end())
            it = months.insert(key, Month{monthOf(day), {}, {}});
        return *it;
    };
    const ZarnDecimal zero;
    for (const Stored& stored : invoices) {
        Invoice invoice;
        invoice.row = stored.row;
        // The first positive amount wins: payable gross, then gross, then net. An invoice with
        // only a net amount is thus counted at its net value.
        invoice.payable = stored.payableGross > zero ? stored.payableGross
                          : stored.gross > zero      ? stored.gross
                                                     : stored.net;
        // The credit comes off both the payable and the paid amount. With 1190 payable, 690 paid
        // and a credit of 190, due is 1000, paid 500 and open 500. Each step stops at 0, so a
        // credit larger than the amount does not reduce the totals of other invoices.
        invoice.due = (invoice.payable - stored.creditGross).atLeastZero();
        invoice.paid = (stored.paid - stored.creditGross).atLeastZero();
        invoice.open = (invoice.due - invoice.paid).atLeastZero();
        invoice.netInvoiced = (stored.net - stored.creditNet).atLeastZero();
        invoice.dueDate = stored.dueDate;
        invoice.invoiceDate = stored.invoiceDate;
        invoice.paymentDate = stored.paymentDate;
        // An invoice due today is not yet past due, and one without a due date never is.
        const bool pastDue = invoice.dueDate && *invoice.dueDate < today;
        invoice.overdue = pastDue && invoice.payable > stored.paid + cent;

        if (!invoice.dueDate)
            ++figures.withoutDueDate;
        else if (pastDue && invoice.open > cent)
            figures.overdueTotal += invoice.open;

        // Due amounts go to the due month, else the invoice month, else the month of `today`. An
        // undated invoice therefore moves along when it is evaluated in a later month.
        const QDate booking = invoice.dueDate ? *invoice.dueDate : invoice.invoiceDate.value_or(today);
        bucket(booking).due += invoice.due;
        // Payments count in the month they were made, so an invoice due in March and paid in April
        // adds to two months. Without a payment date they stay in the booking month. Amounts
        // within the tolerance open no month but still enter paidTotal below.
        if (invoice.paid > cent)
            bucket(invoice.paymentDate.value_or(booking)).paid += invoice.paid;

        figures.openTotal += invoice.open;
        figures.paidTotal += invoice.paid;
        figures.netInvoicedTotal += invoice.netInvoiced;
        figures.dueTotal += invoice.due;
        // Must stay last in the loop, because the invoice is moved from here.
        figures.invoices.push_back(std::move(invoice));
    }
    figures.months.reserve(static_cast<size_t>(months.size()));
    // The constant view keeps the loop from detaching the map, and key order delivers the months
    // from earliest to latest.
    for (const Month& month : std::as_const(months))
        figures.months.push_back(month);
    // Net is set against net here, unlike the totals above. A forecast of 50000 with 60000 already
    // invoiced leaves 0 rather than a negative rest.
    figures.rest = (ZarnDecimal(netForecast) - figures.netInvoicedTotal).atLeastZero();
    return figures;
}

std::vector<KpiFigure> cards(const Figures& figures)
{
    // Switches both the caption and the colour of the overdue card, so the two cannot disagree.
    const bool overdue = figures.overdueTotal > ZarnDecimal();
    auto money = [](const ZarnDecimal& value) { return ZarnFormat::money(value.toDouble()); };
    return {
        {QStringLiteral("Rechnungen gesamt"), money(figures.dueTotal),
         QString::number(figures.invoices.size()) + QStringLiteral(" Rechnungen"), QStringLiteral("receipt_long"),
         0xFF1769AA, std::nullopt},
        {QStringLiteral("Bezahlt"), money(figures.paidTotal), QStringLiteral("tatsächlicher Geldabfluss"),
         QStringLiteral("payments"), 0xFF2D964D, figures.paidProgress()},
        {QStringLiteral("Offen"), money(figures.openTotal), QStringLiteral("noch nicht bezahlt"),
         QStringLiteral("schedule"), 0xFFF09A28, std::nullopt},
        {QStringLiteral("Überfällig"), money(figures.overdueTotal),
         overdue ? QStringLiteral("Zahlungsziel überschritten") : QStringLiteral("keine überfällige Zahlung"),
         QStringLiteral("warning"), overdue ? 0xFFD43D3D : 0xFF607080, std::nullopt},
        {QStringLiteral("Rest ohne Termin"), money(figures.rest),
         QStringLiteral("Netto-Prognose ohne Rechnungszuordnung"), QStringLiteral("event"), 0xFF7B8792, std::nullopt},
    };
}

double netForecast(const ControllingRows& rows)
{
    // Adds up as ZarnDecimal and converts to double once at the end. No rows give 0, which makes
    // the rest in evaluate 0 unless net invoices are negative.
    ZarnDecimal sum;
    for (const ControllingRow& row : rows)
        sum += ZarnDecimal(row.forecast);
    return sum.toDouble();
}

} // namespace ControllingCashflow
