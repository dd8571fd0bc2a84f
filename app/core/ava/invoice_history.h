#pragma once

#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <optional>

// The rows of an invoice's revision history as the store returns them: snapshots newest version
// first, payment bookings by booking number, credit notes by credit date, audit events by
// sequence number.
struct InvoiceHistory {
    ZarnRows snapshots;
    ZarnRows payments;
    ZarnRows credits;
    ZarnRows audit;
};

// One line of the history: title, subtitle, the icon's name and, for a booking above 0, the
// booking a "Stornieren" at its end reverses.
struct InvoiceHistoryLine {
    QString title;
    QString subtitle;
    QString icon;
    std::optional<ZarnRow> reversible;
};

// A section: its heading with the count of its rows in brackets, and its lines in their order.
struct InvoiceHistorySection {
    QString heading;
    QList<InvoiceHistoryLine> lines;
};

namespace InvoiceHistoryRules {

// The four sections in their order: "Freigabe-Snapshots", "Zahlungsbuchungen", "Gutschriften"
// and "Auditprotokoll" (its events newest first). Money in the current currency, dates as the
// execution stages show them.
QList<InvoiceHistorySection> sections(const InvoiceHistory& history);
// The booking with that number whose line offers "Stornieren"; none without one.
std::optional<ZarnRow> reversibleBooking(const QList<InvoiceHistorySection>& sections, qint64 bookingNo);

} // namespace InvoiceHistoryRules
