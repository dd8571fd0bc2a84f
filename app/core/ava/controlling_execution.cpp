/*
 * Derives what the lists of change orders, dayworks and invoices display from entries already
 * loaded. The kind word steers most of it: it picks the accent, the gross rule, the entries that
 * count as effective and the card titles. figures() runs each entry through amount() and, for
 * invoices, inControl(), so the cards follow the same rules as the single entries. Sums are kept
 * as decimals and become doubles only at the end.
 */
#include "core/ava/controlling_execution.h"

#include "core/ava/invoice_status.h"
#include "core/util/zarn_decimal.h"

#include <array>

namespace ControllingExecution {

namespace {

constexpr quint32 released = 0xFF35924C;
constexpr quint32 refused = 0xFFD43D3D;

const QString approvedStatus = QStringLiteral("approved");

// The title is also a lookup key: kindOfTab compares it exactly, so a tab with different wording
// finds no kind.
const std::array<Kind, 3>& kinds()
{
    static const std::array<Kind, 3> all{{
        {change, QStringLiteral("Nachträge"), 0xFFF09A28, QStringLiteral("change_circle")},
        {daywork, QStringLiteral("Regie"), 0xFF8A6FD1, QStringLiteral("construction")},
        {invoice, QStringLiteral("Rechnungen"), 0xFF3E9A53, QStringLiteral("receipt_long")},
    }};
    return all;
}

} // namespace

std::optional<Kind> kindOf(const QString& kind)
{
    for (const Kind& entry : kinds())
        if (entry.kind == kind)
            return entry;
    return std::nullopt;
}

std::optional<Kind> kindOfTab(const QString& title)
{
    for (const Kind& entry : kinds())
        if (entry.title == title)
            return entry;
    return std::nullopt;
}

QSet<QString> linkedIds(const ZarnRows& links)
{
    QSet<QString> ids;
    for (const ZarnRow& link : links) {
        // A link can contribute two ids, one or none, and the set merges ids that several links
        // share.
        for (const QString& key : {QStringLiteral("claim_change_id"), QStringLiteral("charge_change_id")})
            if (const std::optional<QString> id = link.optText(key))
                ids.insert(*id);
    }
    return ids;
}

double amount(const Entry& entry, const QString& kind, bool gross, double vatPct)
{
    const double net = entry.amount;
    if (!gross)
        return net;
    // The stored gross amount wins over the computed one; an invoice with 0 there falls through to
    // the rate like the other kinds.
    if (kind == invoice && entry.grossAmount != 0.0)
        return entry.grossAmount;
    // Shifting the rate by two decimal places divides it by 100: net 1000 at 19 gives 1000 × 1.19
    // = 1190.
    return (ZarnDecimal(net) * (ZarnDecimal(1.0) + ZarnDecimal(vatPct).scaledByPowerOfTen(-2))).toDouble();
}

Pill statusPill(const QString& status, quint32 accent)
{
    struct Look {
        const char* status;
        const char* text;
        std::optional<quint32> color;
    };
    // A status without its own colour takes the accent of the kind, so "open" looks different in
    // each list. The comparison is exact, including case.
    static const std::array<Look, 9> looks{{
        {"open", "Offen", std::nullopt},
        {"approved", "Freigegeben", released},
        {"received", "Eingegangen", std::nullopt},
        {"in_review", "In Prüfung", std::nullopt},
        {"corrected", "Korrigiert", std::nullopt},
        {"partially_paid", "Teilbezahlt", released},
        {"paid", "Bezahlt", released},
        {"cancelled", "Storniert", refused},
        {"rejected", "Abgelehnt", refused},
    }};
    for (const Look& look : looks)
        if (status == QLatin1String(look.status))
            return {QString::fromUtf8(look.text), look.color.value_or(accent)};
    return {status, accent};
}

bool inControl(const Entry& entry, const QMap<QString, InvoiceApprovalState>& approvals)
{
    if (entry.status == InvoiceStatus::paid || entry.status == InvoiceStatus::cancelled)
        return false;
    const auto it = approvals.constFind(entry.id);
    // An invoice without an approval record counts as in control, since nobody has decided on it
    // yet.
    return it == approvals.constEnd() || it->nextStage().has_value();
}

Figures figures(const Data& data, const QString& kind, bool gross, double vatPct)
{
    ZarnDecimal total;
    ZarnDecimal effective;
    Figures figures;
    for (const Entry& entry : data.entries) {
        const ZarnDecimal value(amount(entry, kind, gross, vatPct));
        total += value;
        const QString& status = entry.status;
        // With change orders of 1000 approved and 500 open, total is 1500 and effective 1000.
        // Dayworks have no status condition, so both sums are equal for them.
        if (kind == daywork || (kind == change && status == approvedStatus) ||
            (kind == invoice && InvoiceStatus::isReleased(status)))
            effective += value;
        if (kind == invoice && inControl(entry, data.approvals))
            ++figures.inControl;
        ++figures.count;
    }
    figures.total = total.toDouble();
    figures.effective = effective.toDouble();
    return figures;
}

QString secondTitle(const QString& kind)
{
    if (kind == change)
        return QStringLiteral("Genehmigt");
    if (kind == invoice)
        return QStringLiteral("Freigegeben");
    // Reached by dayworks, whose effective sum covers every entry.
    return QStringLiteral("Gesamt");
}

QString secondSubtitle(const QString& kind)
{
    return kind == invoice ? QStringLiteral("wirksam im Controlling") : QStringLiteral("Kostenstand");
}

QString emptyText(const QString& title)
{
    return QStringLiteral("Noch keine ") + title + QStringLiteral(" vorhanden.");
}

QString approvalDetail(const Entry& entry, const QString& amountText)
{
    return entry.title + QStringLiteral(" · ") + amountText;
}

QString approvalSuffix(const Entry& entry)
{
    return entry.code + QStringLiteral(" · ") + entry.bidderName;
}

ControllingRows pickerMatches(const ControllingRows& candidates, const QString& search)
{
    const QString needle = search.toLower();
    ControllingRows matches;
    for (const ControllingRow& row : candidates) {
        // The limit counts matches, not candidates examined, so a late match is still found while
        // fewer than 200 have been collected.
        if (matches.size() >= pickerLimit)
            break;
        // Code and title are searched as one string, so "00 ro" finds code "300" with title
        // "Rohbau". The search text isn't trimmed.
        if (needle.isEmpty() || (row.displayCode + QLatin1Char(' ') + row.displayTitle).toLower().contains(needle))
            matches.append(row);
    }
    return matches;
}

QString pickerLine(const ControllingRow& row)
{
    // The separator differs from the single space used for searching, so typing "300 · Rohbau" as
    // displayed doesn't find that row.
    return row.displayCode + QStringLiteral(" · ") + row.displayTitle;
}

} // namespace ControllingExecution
