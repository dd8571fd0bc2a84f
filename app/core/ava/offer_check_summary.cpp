/*
 * Turns check results into what the offer table and the findings list show. The function rows
 * joins each offer with its result by id, works out the net sum, then sorts and ranks; the cell
 * functions turn single numbers into a text and a tone. The rest serves the findings of one offer:
 * chips supplies the filters, filtered applies one, and emptyFindings words an empty list. Nothing
 * here keeps state besides the constant chip list.
 */
#include "core/ava/offer_check_summary.h"

#include "core/format/zarn_format.h"

#include <algorithm>
#include <cmath>

namespace OfferCheckSummary {

QString explanation()
{
    // The percentage comes from the check's own constant, so the text follows a changed threshold.
    // Rounding matters because a product such as 0.29 * 100 lies just below 29 and a plain cast
    // would cut it to 28.
    return QStringLiteral("Rechnerische Prüfung (Menge × EP), fehlende Preise und Einheitspreise, die mehr als %1 % "
                          "vom Mittel der anderen Angebote abweichen. Eventual- und Wahlpositionen zählen nicht in "
                          "die Summen.")
        .arg(qint64(std::llround(OfferCheck::outlierThreshold * 100)));
}

double discount(const ZarnRow& offer)
{
    return offer.optReal(QStringLiteral("discount_pct")).value_or(0.0);
}

double net(const ZarnRow& offer, const OfferCheckResult* result)
{
    // A recomputed total of 1000 with a discount of 5 gives 950. The recomputed total is used, so
    // an offer's arithmetic errors do not influence its place in the table.
    return result ? result->recomputedTotal * (1.0 - discount(offer) / 100.0) : 0.0;
}

QList<Row> rows(const ZarnRows& offers, const QHash<QString, OfferCheckResult>& results)
{
    QList<Row> table;
    table.reserve(offers.size());
    for (const ZarnRow& offer : offers) {
        Row row;
        row.offerId = offer.text(QStringLiteral("id"));
        row.bidder = offer.text(QStringLiteral("bidder_name"));
        row.discount = discount(offer);
        const auto found = results.constFind(row.offerId);
        const OfferCheckResult* result = found == results.constEnd() ? nullptr : &found.value();
        row.net = net(offer, result);
        if (result) {
            row.offered = result->offeredTotal;
            row.recomputed = result->recomputedTotal;
            row.arithmetic = result->count(OfferFindingKind::arithmetic);
            row.missing = result->count(OfferFindingKind::missing);
            row.conspicuous = result->count(OfferFindingKind::high) + result->count(OfferFindingKind::low);
        }
        // Follows the missing findings, so an unpriced position with quantity 0 does not make an
        // offer incomplete.
        row.incomplete = row.missing > 0;
        table.append(row);
    }
    // An incomplete offer's net lacks its unpriced positions and would look too cheap beside the
    // others. With nets of 900 (incomplete), 1000 and 950 the order is 950, 1000, 900.
    std::stable_sort(table.begin(), table.end(), [](const Row& a, const Row& b) {
        if (a.incomplete != b.incomplete)
            return !a.incomplete;
        return a.net < b.net;
    });
    // Ranks can be given only after sorting. Incomplete rows are numbered too, but since they come
    // last they leave no gap in the ranks that rankText shows.
    for (int i = 0; i < table.size(); ++i)
        table[i].rank = i + 1;
    return table;
}

QString rankText(const Row& row)
{
    return row.incomplete ? QString() : QString::number(row.rank) + QLatin1Char('.');
}

Cell difference(double recomputed, double offered)
{
    // In whole cents, so that a float remainder does not decide the thresholds.
    const qint64 cents = std::llround((recomputed - offered) * 100.0);
    if (cents == 0)
        return {QStringLiteral("–"), Tone::muted};
    const QString money = ZarnFormat::money(double(cents) / 100.0);
    return {cents > 0 ? QStringLiteral("+") + money : money, std::llabs(cents) >= 10 ? Tone::danger : Tone::muted};
}

Cell discountCell(double discount)
{
    if (discount == 0)
        return {QStringLiteral("–"), Tone::muted};
    return {ZarnFormat::number(discount, 2) + QStringLiteral(" %"), Tone::plain};
}

Cell countCell(int count, Tone tone)
{
    if (count == 0)
        return {QStringLiteral("–"), Tone::muted};
    return {QString::number(count), tone};
}

QString kindLabel(OfferFindingKind kind)
{
    // There is no default case, so compilers that check switches over enums can point out a kind
    // added later without a label.
    switch (kind) {
    case OfferFindingKind::arithmetic:
        return QStringLiteral("Rechenfehler");
    case OfferFindingKind::missing:
        return QStringLiteral("Preis fehlt");
    case OfferFindingKind::high:
        return QStringLiteral("Auffällig hoch");
    case OfferFindingKind::low:
        return QStringLiteral("Auffällig niedrig");
    }
    return {};
}

Tone kindTone(OfferFindingKind kind)
{
    return kind == OfferFindingKind::arithmetic ? Tone::danger : Tone::warning;
}

const QList<Chip>& chips()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The last chip carries only `high`; filtered widens it to both price kinds.
    static const QList<Chip> all = {
        {QStringLiteral("Alle"), std::nullopt},
        {QStringLiteral("Rechenfehler"), OfferFindingKind::arithmetic},
        {QStringLiteral("Preis fehlt"), OfferFindingKind::missing},
        {QStringLiteral("Auffällige Preise"), OfferFindingKind::high},
    };
    return all;
}

QList<OfferFinding> filtered(const QList<OfferFinding>& findings, std::optional<OfferFindingKind> filter)
{
    if (!filter)
        return findings;
    QList<OfferFinding> kept;
    for (const OfferFinding& finding : findings)
        if (finding.kind == *filter || (*filter == OfferFindingKind::high && finding.kind == OfferFindingKind::low))
            kept.append(finding);
    return kept;
}

QString emptyFindings(const OfferCheckResult* result)
{
    // Meant for a list that is already empty after filtering: the filter itself is not known here,
    // so any finding in the result means that the filter hid it.
    if (!result || result->findings.isEmpty())
        return QStringLiteral("Keine Auffälligkeiten. Das Angebot ist rechnerisch in Ordnung.");
    return QStringLiteral("Keine Auffälligkeiten dieser Art.");
}

QString findingsHead(const QString& bidder)
{
    return QStringLiteral("Auffälligkeiten · ") + bidder;
}

std::optional<QString> selectedAfterLoad(const ZarnRows& offers, const std::optional<QString>& previous)
{
    if (offers.isEmpty())
        return std::nullopt;
    // The old selection survives only while its id is still listed; after a deletion the first
    // offer takes over. The check for an empty list has to come before front().
    if (previous)
        for (const ZarnRow& offer : offers)
            if (offer.text(QStringLiteral("id")) == *previous)
                return previous;
    return offers.front().text(QStringLiteral("id"));
}

} // namespace OfferCheckSummary
