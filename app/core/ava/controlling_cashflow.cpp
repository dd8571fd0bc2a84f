#include "core/ava/controlling_cashflow.h"

#include "core/format/zarn_format.h"

#include <QMap>
#include <algorithm>
#include <array>

namespace ControllingCashflow {

namespace {

const QString dash = QStringLiteral("–");
const ZarnDecimal cent(0.005);

struct StatusLook {
    const char* status;
    const char* label;
    quint32 color;
};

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

const StatusLook* lookOf(const QString& status)
{
    for (const StatusLook& look : statusLooks)
        if (status == QLatin1String(look.status))
            return &look;
    return nullptr;
}

ZarnDecimal amountOf(const ZarnRow& row, const QString& key)
{
    return ZarnDecimal(row.real(key));
}

QDate monthOf(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

double share(const ZarnDecimal& value, const ZarnDecimal& scale)
{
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
    return parsed->toLocal();
}

QString dateText(const QVariant& value)
{
    std::optional<ZarnDateTime> date;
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
    return QString::fromUtf8(names[static_cast<size_t>(date.month() - 1)]) + QLatin1Char(' ') +
           QString::number(date.year());
}

QString moneyOrDash(std::optional<double> value)
{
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
    return share(due, ZarnDecimal::max(ZarnDecimal::max(due, paid), ZarnDecimal(1.0)));
}

double Month::paidShare() const
{
    return share(paid, ZarnDecimal::max(ZarnDecimal::max(due, paid), ZarnDecimal(1.0)));
}

std::optional<QString> Figures::notice() const
{
    if (withoutDueDate == 0)
        return std::nullopt;
    return QString::number(withoutDueDate) + QStringLiteral(" Rechnung") +
           (withoutDueDate == 1 ? QString() : QStringLiteral("en")) +
           QStringLiteral(" ohne Fälligkeitsdatum. Diese werden im Cashflow vorläufig dem Rechnungsmonat zugeordnet.");
}

std::optional<double> Figures::paidProgress() const
{
    if (!(dueTotal > ZarnDecimal()))
        return std::nullopt;
    return std::min(1.0, share(paidTotal, dueTotal));
}

Figures Figures::evaluate(const ZarnRows& rows, const QDate& today, double netForecast)
{
    Figures figures;
    figures.invoices.reserve(static_cast<size_t>(rows.size()));
    QMap<QString, Month> months;
    auto bucket = [&months](const QDate& day) -> Month& {
        const QDate first = monthOf(day);
        const QString key = first.toString(QStringLiteral("yyyy-MM"));
        auto it = months.find(key);
        if (it == months.end())
            it = months.insert(key, Month{first, {}, {}});
        return *it;
    };
    for (const ZarnRow& row : rows) {
        Invoice invoice;
        invoice.row = row;
        const ZarnDecimal payableGross = amountOf(row, QStringLiteral("payable_gross"));
        const ZarnDecimal gross = amountOf(row, QStringLiteral("gross_amount"));
        const ZarnDecimal net = amountOf(row, QStringLiteral("amount"));
        const ZarnDecimal storedPaid = amountOf(row, QStringLiteral("paid_amount"));
        const ZarnDecimal creditGross = amountOf(row, QStringLiteral("credit_gross"));
        invoice.payable = payableGross > ZarnDecimal() ? payableGross : gross > ZarnDecimal() ? gross : net;
        invoice.due = (invoice.payable - creditGross).atLeastZero();
        invoice.paid = (storedPaid - creditGross).atLeastZero();
        invoice.open = (invoice.due - invoice.paid).atLeastZero();
        invoice.netInvoiced = (net - amountOf(row, QStringLiteral("credit_net"))).atLeastZero();
        invoice.dueDate = parseDate(row.value(QStringLiteral("due_date")));
        invoice.invoiceDate = parseDate(row.value(QStringLiteral("invoice_date")));
        invoice.paymentDate = parseDate(row.value(QStringLiteral("payment_date")));
        const bool pastDue = invoice.dueDate && invoice.dueDate->date() < today;
        invoice.overdue = pastDue && invoice.payable > storedPaid + cent;

        if (!invoice.dueDate)
            ++figures.withoutDueDate;
        else if (pastDue && invoice.open > cent)
            figures.overdueTotal += invoice.open;

        const QDate booking = invoice.dueDate       ? invoice.dueDate->date()
                              : invoice.invoiceDate ? invoice.invoiceDate->date()
                                                    : today;
        bucket(booking).due += invoice.due;
        if (invoice.paid > cent)
            bucket(invoice.paymentDate ? invoice.paymentDate->date() : booking).paid += invoice.paid;

        figures.openTotal += invoice.open;
        figures.paidTotal += invoice.paid;
        figures.netInvoicedTotal += invoice.netInvoiced;
        figures.dueTotal += invoice.due;
        figures.invoices.push_back(std::move(invoice));
    }
    figures.months.reserve(static_cast<size_t>(months.size()));
    for (const Month& month : std::as_const(months))
        figures.months.push_back(month);
    figures.rest = (ZarnDecimal(netForecast) - figures.netInvoicedTotal).atLeastZero();
    return figures;
}

std::vector<KpiSpec> cards(const Figures& figures)
{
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

double netForecast(const ZarnRows& rows)
{
    ZarnDecimal sum;
    for (const ZarnRow& row : rows)
        sum += ZarnDecimal(row.real(QStringLiteral("forecast")));
    return sum.toDouble();
}

} // namespace ControllingCashflow
