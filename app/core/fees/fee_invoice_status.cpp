/*
 * Derives from an invoice row what a list shows for it: a coloured chip, the menu actions and a
 * line summing up open money. Chip, overdue test and open items read the same status text, so a
 * changed status name must be changed in each of them and in the menu. Nothing is cached, and the
 * caller passes today's date in.
 */
#include "core/fees/fee_invoice_status.h"

#include "core/util/zarn_decimal.h"

QString FeeOpenItems::line(const QString& currency) const
{
    return QStringLiteral("Offene Posten: ") + gross.text(currency) + QStringLiteral(" · ") + QString::number(count) +
           QStringLiteral(" Rechnungen");
}

namespace FeeInvoiceStatus {

namespace {

QString statusOf(const ZarnRow& invoice)
{
    return invoice.text(QStringLiteral("status"));
}

} // namespace

bool overdue(const ZarnRow& invoice, const QDate& today)
{
    if (statusOf(invoice) != u"sent")
        return false;
    // The first ten characters are the yyyy-MM-dd part, so a time behind the date does not spoil
    // the parse. Empty text gives an invalid date, which is not overdue; an invoice due today is
    // not overdue yet.
    const QDate due = QDate::fromString(invoice.text(QStringLiteral("due_date")).left(10), Qt::ISODate);
    return due.isValid() && due < today;
}

FeeInvoiceChip chip(const ZarnRow& invoice, const QDate& today)
{
    const QString status = statusOf(invoice);
    if (status == u"paid")
        return {QStringLiteral("Bezahlt"), QColor::fromRgba(0xFF2D8A57)};
    if (status == u"cancelled")
        return {QStringLiteral("Storniert"), QColor::fromRgba(0xFF6B7785)};
    // Must stand before the plain test for "sent": an overdue invoice is still stored as "sent"
    // and would otherwise get that chip.
    if (overdue(invoice, today))
        return {QString::fromUtf8("Überfällig"), QColor::fromRgba(0xFFC0392B)};
    if (status == u"sent")
        return {QStringLiteral("Versendet"), QColor::fromRgba(0xFF1769AA)};
    return {QStringLiteral("Entwurf"), QColor::fromRgba(0xFFD9781E)};
}

QList<FeeInvoiceAction> actions(const QString& status)
{
    QList<FeeInvoiceAction> list{{QStringLiteral("pdf"), QStringLiteral("PDF neu erstellen / senden")}};
    const bool open = status == u"draft" || status == u"sent";
    if (status == u"draft")
        list.append({QStringLiteral("sent"), QStringLiteral("Als versendet markieren")});
    if (open) {
        list.append({QStringLiteral("paid"), QStringLiteral("Als bezahlt markieren")});
        list.append({QStringLiteral("cancel"), QStringLiteral("Stornieren")});
    }
    return list;
}

FeeOpenItems openItems(const ZarnRows& invoices, const QString& currency)
{
    FeeOpenItems open;
    for (const ZarnRow& invoice : invoices) {
        if (statusOf(invoice) != u"sent")
            continue;
        const QString own = invoice.text(QStringLiteral("currency")).trimmed();
        // An amount that does not convert to a number adds 0, but the invoice is still counted.
        open.gross.add(own.isEmpty() ? currency : own, invoice.value(QStringLiteral("gross_amount")).toDouble());
        ++open.count;
    }
    return open;
}

} // namespace FeeInvoiceStatus
