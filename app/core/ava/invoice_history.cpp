/*
 * Turns the stored rows of an invoice's history into four sections of ready-to-show lines and
 * finds the booking behind a line's reversal. sections decides which payment lines carry a copy of
 * their row, and reversibleBooking searches just those copies, so the rule for what can be
 * reversed lives in one place. Lines are filled by position, so the values must keep the field
 * order of InvoiceHistoryLine.
 */
#include "core/ava/invoice_history.h"

#include "core/ava/ava_page_rules.h"

namespace InvoiceHistoryRules {

namespace {

QString heading(const QString& title, qsizetype count)
{
    // An empty list still gets its heading, such as "Gutschriften (0)", because sections returns
    // all four sections regardless of content.
    return title + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

QString dated(const ZarnRow& row, const QString& dateColumn, const QString& rest)
{
    // The separator is added even when rest is empty, so a booking without a note ends in " · ".
    return AvaPageRules::executionDateLabel(row.value(dateColumn)) + QStringLiteral(" · ") + rest;
}

} // namespace

QList<InvoiceHistorySection> sections(const InvoiceHistory& history)
{
    InvoiceHistorySection snapshots{heading(QStringLiteral("Freigabe-Snapshots"), history.snapshots.size()), {}};
    for (const ZarnRow& row : history.snapshots)
        snapshots.lines.append({QStringLiteral("Unveränderbarer Snapshot V") + row.text(QStringLiteral("version_no")),
                                dated(row, QStringLiteral("created_at"),
                                      QStringLiteral("SHA-256 ") + row.text(QStringLiteral("checksum"))),
                                QStringLiteral("shield"), std::nullopt});

    InvoiceHistorySection payments{heading(QStringLiteral("Zahlungsbuchungen"), history.payments.size()), {}};
    for (const ZarnRow& row : history.payments) {
        // The sign decides icon and reversal: 250 gets "account_balance" and keeps its row, −250
        // gets "undo" and no row, so a counter-booking offers no reversal of its own. An amount of
        // 0 gets "account_balance" but no row either.
        const double amount = row.real(QStringLiteral("amount"));
        payments.lines.append({QStringLiteral("Buchung ") + row.text(QStringLiteral("booking_no")) +
                                   QStringLiteral(" · ") + AvaPageRules::money(amount),
                               dated(row, QStringLiteral("payment_date"), row.text(QStringLiteral("note"))),
                               amount < 0 ? QStringLiteral("undo") : QStringLiteral("account_balance"),
                               amount > 0 ? std::optional<ZarnRow>(row) : std::nullopt});
    }

    InvoiceHistorySection credits{heading(QStringLiteral("Gutschriften"), history.credits.size()), {}};
    for (const ZarnRow& row : history.credits)
        credits.lines.append({row.text(QStringLiteral("credit_no")) + QStringLiteral(" · ") +
                                  AvaPageRules::money(row.real(QStringLiteral("gross_amount"))),
                              dated(row, QStringLiteral("credit_date"), row.text(QStringLiteral("reason"))),
                              QStringLiteral("format_quote"), std::nullopt});

    InvoiceHistorySection audit{heading(QStringLiteral("Auditprotokoll"), history.audit.size()), {}};
    // Walks backwards instead of sorting, so newest first depends on the rows arriving by
    // ascending sequence number.
    for (auto event = history.audit.crbegin(); event != history.audit.crend(); ++event)
        audit.lines.append({event->text(QStringLiteral("sequence_no")) + QStringLiteral(". ") +
                                event->text(QStringLiteral("description")),
                            dated(*event, QStringLiteral("created_at"), event->text(QStringLiteral("event_type"))),
                            QStringLiteral("fingerprint"), std::nullopt});

    return {snapshots, payments, credits, audit};
}

std::optional<ZarnRow> reversibleBooking(const QList<InvoiceHistorySection>& sections, qint64 bookingNo)
{
    // Searching all sections is harmless, as only payment lines can hold a row; the optional is
    // tested before its booking_no is read. A booking of 0 or less gives none, just like an
    // unknown number.
    for (const InvoiceHistorySection& section : sections)
        for (const InvoiceHistoryLine& line : section.lines)
            if (line.reversible && line.reversible->int64(QStringLiteral("booking_no")) == bookingNo)
                return line.reversible;
    return std::nullopt;
}

} // namespace InvoiceHistoryRules
