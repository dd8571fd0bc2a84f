/*
 * Works out what the fee page shows and bills, from rows and agreements the caller has already
 * loaded. Time entries are summed into open or booked figures and turned into display texts, and
 * dialog input is read back into an entry to store. For progress invoices, the latest stored
 * progress fills the fields through presets(), and preview() turns the edited fields into the
 * earned amount, takes off what was billed and words the result. The functions keep no state, so
 * after a change the caller has to pass in fresh rows.
 */
#include "core/fees/fee_billing.h"

#include "core/fees/fee_documents.h"
#include "core/format/zarn_format.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

bool isBilled(const ZarnRow& entry)
{
    // An entry counts as billed as soon as it carries an invoice id; the state of that invoice is
    // not looked at here.
    return !entry.text(QStringLiteral("invoice_id")).isEmpty();
}

// A progress invoice: neither cancelled nor a time invoice.
bool isProgressInvoice(const ZarnRow& invoice)
{
    return invoice.text(QStringLiteral("status")) != u"cancelled" &&
           FeeInvoiceKindLabel::parse(invoice.value(QStringLiteral("kind"))) != FeeInvoiceKind::time;
}

QString kmText(double km)
{
    return ZarnFormat::number(km, 0) + QStringLiteral(" km");
}

} // namespace

namespace FeeBilling {

std::optional<FeeAgreement> find(const QList<FeeAgreement>& agreements, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (const FeeAgreement& agreement : agreements) {
        if (agreement.id == *id)
            return agreement;
    }
    return std::nullopt;
}

QString choiceText(const FeeAgreement& agreement)
{
    return agreement.code + QStringLiteral(" · ") + agreement.title;
}

namespace {

// Shared by open() and booked(), which differ only in whether billed entries are counted. Each
// entry brings its own hourly rate, while one km rate holds for all: 2.5 h at 120 and 35 km at
// 0.70 give 300 + 24.50 = 324.50.
FeeTimeOpen timeSums(const ZarnRows& entries, double kmRate, bool billedToo)
{
    FeeTimeOpen open;
    for (const ZarnRow& entry : entries) {
        if (!billedToo && isBilled(entry))
            continue;
        const double hours = entry.real(QStringLiteral("hours"));
        const double km = entry.real(QStringLiteral("km"));
        ++open.count;
        open.hours += hours;
        open.km += km;
        open.net += hours * entry.real(QStringLiteral("rate")) + km * kmRate;
    }
    return open;
}

} // namespace

FeeTimeOpen open(const ZarnRows& entries, double kmRate)
{
    return timeSums(entries, kmRate, false);
}

FeeTimeOpen booked(const ZarnRows& entries, double kmRate)
{
    return timeSums(entries, kmRate, true);
}

QString cardAmountLine(const FeeAgreement& agreement, const std::optional<FeeTimeOpen>& booked, const QString& currency)
{
    const auto line = [&](const QString& lead, double net) {
        // The net is set on a copy so that vat() works on the amount shown in this line, which for
        // booked time differs from the agreement's stored net. The agreement passed in stays
        // unchanged.
        FeeAgreement shown = agreement;
        shown.netAmount = net;
        return lead + ZarnFormat::money(net, currency) + QStringLiteral(" netto · ") +
               ZarnFormat::money(net + shown.vat(), currency) + QStringLiteral(" inkl. MWST ") +
               ZarnFormat::percent(agreement.vatPercent, 1);
    };
    if (agreement.method != FeeMethod::time)
        return line(QString(), agreement.netAmount);
    // Kilometres alone are enough to switch from the estimate to the booked figures, in which case
    // the line starts with zero hours. Without any figures passed in, the estimate is shown.
    if (booked && (booked->hours > 0 || booked->km > 0))
        return line(ZarnFormat::number(booked->hours, 2) + QStringLiteral(" h gebucht · "), booked->net);
    return line(QStringLiteral("geschätzt "), agreement.netAmount);
}

QString summary(const FeeTimeOpen& open, const QString& currency)
{
    return QStringLiteral("Offen: ") + ZarnFormat::number(open.hours, 2) + QStringLiteral(" h · ") + kmText(open.km) +
           QStringLiteral(" · ") + ZarnFormat::money(open.net, currency) +
           QStringLiteral(" netto (vor Rabatt/Nebenkosten)");
}

FeeTimeRow row(const ZarnRow& entry, const QString& currency, const QDate& today)
{
    // The first ten characters are the date part of an ISO timestamp, so values with and without a
    // time are both read.
    QDate day = QDate::fromString(entry.text(QStringLiteral("work_date")).left(10), Qt::ISODate);
    if (!day.isValid())
        day = today;
    FeeTimeRow row;
    row.id = entry.text(QStringLiteral("id"));
    row.billed = isBilled(entry);
    row.title = FeeDocuments::date(ZarnDateTime::local(day.year(), day.month(), day.day())) + QStringLiteral(" · ") +
                entry.text(QStringLiteral("person")) + QStringLiteral(" · ") + entry.text(QStringLiteral("note"));
    row.subtitle = ZarnFormat::number(entry.real(QStringLiteral("hours")), 2) + QStringLiteral(" h × ") +
                   ZarnFormat::money(entry.real(QStringLiteral("rate")), currency);
    const double km = entry.real(QStringLiteral("km"));
    if (km > 0)
        row.subtitle += QStringLiteral(" · ") + kmText(km);
    const QString phase = entry.text(QStringLiteral("phase_code"));
    if (!phase.isEmpty())
        row.subtitle += QStringLiteral(" · Phase ") + phase;
    if (row.billed)
        row.subtitle += QStringLiteral(" · verrechnet");
    return row;
}

std::optional<FeeTimeEntry> readEntry(const FeeTimeInput& input, double hourlyRate)
{
    const double hours = FeeDocuments::parse(input.hours).value_or(0);
    const double km = FeeDocuments::parse(input.km).value_or(0);
    // One positive value is enough: 0 hours with 35 km is kept as a travel entry.
    if (hours <= 0 && km <= 0)
        return std::nullopt;
    // The agreement's rate replaces only a missing number. A rate read as 0 stays 0, which allows
    // hours that cost nothing.
    const double rate = FeeDocuments::parse(input.rate).value_or(hourlyRate);
    return FeeTimeEntry{input.workDate, input.note, input.person, input.phaseCode, hours, km, rate};
}

QString rateText(double hourlyRate)
{
    return hourlyRate == 0 ? QString() : ZarnFormat::number(hourlyRate);
}

FeeProgress readProgressJson(const QString& json)
{
    // Matches flat pairs only: {"31": 50, "32": 12.5} gives 50 and 12.5. A value in quotes or with
    // a minus sign does not match, so its key is absent from the result, whereas a run such as
    // 1.2.3 matches, fails to convert and is stored as 0. For a repeated key the last value stays.
    static const QRegularExpression pair(QStringLiteral(R"re("([^"]+)":\s*([0-9.]+))re"));
    FeeProgress progress;
    for (const QRegularExpressionMatch& match : pair.globalMatch(json)) {
        bool ok = false;
        const double value = match.captured(2).toDouble(&ok);
        progress.insert(match.captured(1), ok ? value : 0);
    }
    return progress;
}

FeeProgress latestProgress(const ZarnRows& agreementInvoices)
{
    // The first progress invoice decides alone, so the rows must come newest first. Progress is
    // not merged with older invoices, and an empty progress text on the newest one gives an empty
    // result.
    for (const ZarnRow& invoice : agreementInvoices) {
        if (isProgressInvoice(invoice))
            return readProgressJson(invoice.text(QStringLiteral("progress_json")));
    }
    return {};
}

QMap<QString, QString> presets(const FeeAgreement& agreement, const ZarnRows& agreementInvoices)
{
    const FeeProgress previous = latestProgress(agreementInvoices);
    QMap<QString, QString> fields;
    // Only phases selected now get a field; progress stored for a phase that is no longer selected
    // is left out. With no decimals, a previous 66.7 is preset as "67".
    for (const FeePhase& phase : agreement.phases) {
        if (phase.selected)
            fields.insert(phase.code, QString::number(previous.value(phase.code, 0), 'f', 0));
    }
    return fields;
}

double percent(const QString& text)
{
    return std::clamp(FeeDocuments::parse(text).value_or(0), 0.0, 100.0);
}

FeeBillPreview preview(const FeeAgreement& agreement, const QMap<QString, QString>& fields, bool finalInvoice,
                       const ZarnRows& projectInvoices)
{
    FeeBillPreview result;
    FeeProgress shown;
    for (const FeePhase& phase : agreement.phases) {
        if (!phase.selected)
            continue;
        const double value = percent(fields.value(phase.code));
        result.progress.insert(phase.code, value);
        // Two maps are kept apart on purpose: the result carries the percentages from the fields,
        // while the amount is worked out at 100 for every selected phase when this is the final
        // invoice.
        shown.insert(phase.code, finalInvoice ? 100.0 : value);
    }
    result.earned = FeeCalculator::earned(agreement.phases, shown, agreement.parameters);
    for (const ZarnRow& invoice : projectInvoices) {
        // The rows cover the whole project, so other agreements are filtered out here. A cancelled
        // invoice no longer counts, which makes its amount billable again. A missing net amount
        // adds 0.
        if (invoice.text(QStringLiteral("agreement_id")) == agreement.id && isProgressInvoice(invoice))
            result.billed += ZarnDecimal(invoice.optReal(QStringLiteral("net_amount")).value_or(0));
    }
    // Progress is cumulative, so an invoice bills only the difference: 10000 earned less 6000
    // billed leaves 4000 net, and at 8.1 % VAT 4324 gross. The difference may be negative and is
    // kept as such in the result; only the text line words it differently.
    result.net = result.earned - result.billed;
    result.gross =
        result.net * (ZarnDecimal::fromInt(1) + ZarnDecimal(agreement.vatPercent) / ZarnDecimal::fromInt(100));
    // A final invoice can be created even when nothing or less than nothing is left to bill; any
    // other needs a net above zero.
    result.enabled = result.net > ZarnDecimal() || finalInvoice;
    const QString& currency = agreement.currency;
    result.earnedLine =
        QStringLiteral("Leistungsstand inkl. Nebenkosten: ") + ZarnFormat::money(result.earned.toDouble(), currency);
    result.billedLine = QStringLiteral("bisher verrechnet: ") + ZarnFormat::money(result.billed.toDouble(), currency);
    // Below what was billed there is nothing to bill: the gap is said, not shown as a negative invoice.
    result.netLine = result.net < ZarnDecimal()
                         ? QStringLiteral("Keine neue Rechnung: der Leistungsstand liegt ") +
                               ZarnFormat::money((result.billed - result.earned).toDouble(), currency) +
                               QStringLiteral(" unter dem bisher Verrechneten.")
                         : QStringLiteral("Diese Rechnung netto: ") +
                               ZarnFormat::money(result.net.toDouble(), currency) + QStringLiteral(" · inkl. MWST ") +
                               ZarnFormat::money(result.gross.toDouble(), currency);
    return result;
}

} // namespace FeeBilling
