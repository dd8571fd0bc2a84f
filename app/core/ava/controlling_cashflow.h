#pragma once

#include "core/ava/controlling_row.h"
#include "core/ava/kpi_figure.h"
#include "core/data/zarn_row.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_time.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <vector>

// The cashflow of a project's released incoming invoices: per invoice what is to pay, paid and
// open after its approved credit notes; per calendar month what falls due and what was paid; the
// totals, the overdue sum and the notice about invoices without a due date. Pure: the invoice rows
// come from the caller (as CostControllingRepository::avaInvoiceCashflow returns them).
namespace ControllingCashflow {

// A stored date or date-time read as local time: none for a missing, empty or unreadable value.
std::optional<ZarnDateTime> parseDate(const QVariant& value);
// The local calendar day of a stored date: a plain "YYYY-MM-DD" as it stands, anything else
// through parseDate.
std::optional<QDate> localDay(const QVariant& value);
// "05.03.2025"; "–" without a date.
QString dateText(const QVariant& value);
// "Mär 2025".
QString monthText(const QDate& date);
// "–" for none or an amount below 0.005 either way, else the money text.
QString moneyOrDash(std::optional<double> value);
// The status of an invoice as text ("Teilbezahlt") and colour (ARGB); an unknown status as stored
// in 0xFF607080.
QString invoiceStatusLabel(const QString& status);
quint32 invoiceStatusColor(const QString& status);

// An invoice row as read, its amounts (missing ones 0) and its three dates as local days: made
// once per read (on the database worker), so an evaluation walks no row maps.
struct Stored {
    ZarnRow row;
    ZarnDecimal payableGross;
    ZarnDecimal gross;
    ZarnDecimal net;
    ZarnDecimal paid;
    ZarnDecimal creditGross;
    ZarnDecimal creditNet;
    std::optional<QDate> dueDate;
    std::optional<QDate> invoiceDate;
    std::optional<QDate> paymentDate;

    static Stored fromRow(const ZarnRow& row);
    static std::vector<Stored> fromRows(const ZarnRows& rows);
};

// One invoice with its derived amounts. Amounts as stored (gross where the invoice has gross).
struct Invoice {
    ZarnRow row;
    // payable_gross when above 0, else gross_amount when above 0, else amount.
    ZarnDecimal payable;
    // What remains to pay and what was paid after the approved credit notes (never below 0).
    ZarnDecimal due;
    ZarnDecimal paid;
    ZarnDecimal open;
    ZarnDecimal netInvoiced;
    // The three dates as local calendar days.
    std::optional<QDate> dueDate;
    std::optional<QDate> invoiceDate;
    std::optional<QDate> paymentDate;
    // The list's rule: a due date before today and payable above the stored paid amount + 0.005.
    bool overdue = false;

    // "RE-01 · Rohbau": the trimmed invoice number (else the code), " · " and the title.
    QString label() const;
};

// A calendar month: its first day and what falls due and was paid in it.
struct Month {
    QDate first;
    ZarnDecimal due;
    ZarnDecimal paid;

    // "2025-03".
    QString key() const;
    // The two bars' shares of their track: each sum over the larger of both (at least 1).
    double dueShare() const;
    double paidShare() const;
};

struct Figures {
    std::vector<Invoice> invoices;
    // Months with a booking or a payment, oldest first.
    std::vector<Month> months;
    ZarnDecimal dueTotal;
    ZarnDecimal paidTotal;
    ZarnDecimal openTotal;
    ZarnDecimal overdueTotal;
    ZarnDecimal netInvoicedTotal;
    // max(0, net forecast − net invoiced).
    ZarnDecimal rest;
    int withoutDueDate = 0;

    // The amber band's text; none while every invoice has a due date.
    std::optional<QString> notice() const;
    // Paid over due for the card's bar (at most 1); none while nothing is due.
    std::optional<double> paidProgress() const;

    // One pass over the rows in their order. `today` is the local calendar day; an invoice
    // without due and invoice date is booked in today's month.
    static Figures evaluate(const ZarnRows& rows, const QDate& today, double netForecast);
    // The same over invoices read before.
    static Figures evaluate(const std::vector<Stored>& invoices, const QDate& today, double netForecast);
};

// The five key-figure cards: invoiced, paid (with its bar), open, overdue and the rest of the
// forecast without invoice.
std::vector<KpiFigure> cards(const Figures& figures);

// The net forecast of the page's cost rows as stored, without the gross factor.
double netForecast(const ControllingRows& rows);

} // namespace ControllingCashflow

// The name the controlling page's code and tests use for the evaluated figures.
using CashflowFigures = ControllingCashflow::Figures;
