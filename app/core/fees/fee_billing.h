#pragma once

#include "core/data/zarn_row.h"
#include "core/fees/fee_calculator.h"
#include "core/fees/fee_repository.h"
#include "core/util/zarn_decimal.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The open (not yet billed) hours, kilometres and net of an agreement's time entries.
struct FeeTimeOpen {
    int count = 0;
    double hours = 0;
    double km = 0;
    // hours × rate + km × the agreement's km rate, not rounded, before discount and expenses.
    double net = 0;
};

// One entry of the time tab as shown.
struct FeeTimeRow {
    QString id;
    bool billed = false;
    QString title;
    QString subtitle;

    bool operator==(const FeeTimeRow&) const = default;
};

// What the time entry dialog holds when "Speichern" is pressed.
struct FeeTimeInput {
    QDate workDate;
    QString person;
    QString phaseCode;
    QString hours;
    QString rate;
    QString km;
    QString note;
};

// The entry to store, as FeeRepository::addTime takes it.
struct FeeTimeEntry {
    QDate workDate;
    QString note;
    QString person;
    QString phaseCode;
    double hours = 0;
    double km = 0;
    double rate = 0;
};

// The invoice dialog's figures: earned at the preview progress, billed so far, this invoice.
struct FeeBillPreview {
    // Phase code to the progress the store gets (0 to 100; the final flag is the store's).
    FeeProgress progress;
    ZarnDecimal earned;
    ZarnDecimal billed;
    ZarnDecimal net;
    ZarnDecimal gross;
    // "Rechnung erstellen": a positive net or the final invoice.
    bool enabled = false;
    QString earnedLine;
    QString billedLine;
    QString netLine;
};

// The rules of the fee page's time tab and invoice dialog, without widgets: the open figures,
// the rows, reading the entry dialog, the presets from the latest progress invoice and the
// preview. Pure and synchronous.
namespace FeeBilling {

// The agreement of the id among the loaded ones; none when no agreement matches.
std::optional<FeeAgreement> find(const QList<FeeAgreement>& agreements, const std::optional<QString>& id);
// The drop-down's text: code + " · " + title.
QString choiceText(const FeeAgreement& agreement);

FeeTimeOpen open(const ZarnRows& entries, double kmRate);
// The same over every entry, billed ones included: what has been booked on the agreement.
FeeTimeOpen booked(const ZarnRows& entries, double kmRate);
// The agreement card's amount line: the net, " netto · ", the gross, " inkl. MWST " and the rate
// ("8,1 %"). A time agreement with booked hours or kilometres shows what was booked
// ("6,50 h gebucht · 910,00 CHF netto · …"), one without "geschätzt " and the phases' estimate.
QString cardAmountLine(const FeeAgreement& agreement, const std::optional<FeeTimeOpen>& booked,
                       const QString& currency);
// "Offen: 2,50 h · 35 km · 324,50 CHF netto (vor Rabatt/Nebenkosten)".
QString summary(const FeeTimeOpen& open, const QString& currency);
// The entry's title and subtitle; an unreadable work date shows `today`.
FeeTimeRow row(const ZarnRow& entry, const QString& currency, const QDate& today);

// Hours and km that are no number count 0; none when both are 0 or less (nothing is stored);
// a rate that is no number is the agreement's hourly rate.
std::optional<FeeTimeEntry> readEntry(const FeeTimeInput& input, double hourlyRate);
// The rate field's preset: the hourly rate as a number, empty for 0.
QString rateText(double hourlyRate);

// Every "key": digits-and-points pair of the JSON, left to right; an unreadable run is 0.
FeeProgress readProgressJson(const QString& json);
// The progress of the newest invoice (the rows newest first) that is neither cancelled nor a
// time invoice; empty without one.
FeeProgress latestProgress(const ZarnRows& agreementInvoices);
// Each selected phase's field preset: its previous progress with no decimals, "0" without.
QMap<QString, QString> presets(const FeeAgreement& agreement, const ZarnRows& agreementInvoices);
// The field's percent: no number counts 0, limited to 0 to 100.
double percent(const QString& text);

// The figures for the fields' texts; `projectInvoices` are the loaded invoices of the project.
FeeBillPreview preview(const FeeAgreement& agreement, const QMap<QString, QString>& fields, bool finalInvoice,
                       const ZarnRows& projectInvoices);

} // namespace FeeBilling
