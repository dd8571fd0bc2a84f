/*
 * Checks offers against each other in two passes. The first collects the positive unit prices of
 * all offers into one pool per LV position and sorts it; the second walks each offer's items, adds
 * up the totals and records findings. The second pass can start only when the pools are complete,
 * since an item's reference price comes from the whole pool. Sums and products run through
 * ZarnDecimal, and comparisons of totals through whole cents, so binary fractions do not decide a
 * finding.
 */
#include "core/ava/offer_check.h"

#include "core/ava/lv_position_kind.h"
#include "core/util/zarn_decimal.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Half away from zero on the decimal value as written (2.675 gives 268 cents, not 267).
qint64 offerCents(const ZarnDecimal& amount)
{
    return qint64((amount * ZarnDecimal::fromInt(100)).roundTo(0).toDouble());
}

qint64 offerCents(double amount)
{
    return offerCents(ZarnDecimal::fromDouble(amount));
}

double offerRounded(const ZarnDecimal& amount)
{
    return amount.roundTo(2).toDouble();
}

// Two decimals, a decimal comma, no thousands separator.
QString offerAmount(double amount)
{
    const qint64 cents = offerCents(amount);
    // The sign is written apart because integer division loses it for amounts under one unit:
    // -0.05 is -5 cents, -5 / 100 is 0, and the text still has to read "-0,05".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The median of a sorted pool without the value at `skip` (-1: without none).
double offerMedianWithout(const std::vector<double>& sorted, int skip)
{
    // Leaves the value out without copying the pool: from `skip` on, indexes move up by one. For
    // {10, 12, 20} and skip 1 the count is 2, at(0) is 10 and at(1) is 20, giving 15. At least one
    // value must remain.
    const int count = int(sorted.size()) - (skip >= 0);
    const auto at = [&](int k) { return sorted[size_t(skip >= 0 && k >= skip ? k + 1 : k)]; };
    return count % 2 == 1 ? at(count / 2) : (at(count / 2 - 1) + at(count / 2)) / 2;
}

} // namespace

int OfferCheckResult::count(OfferFindingKind kind) const
{
    return int(std::count_if(findings.begin(), findings.end(),
                             [kind](const OfferFinding& finding) { return finding.kind == kind; }));
}

double OfferCheck::_median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

OfferCheckItem OfferCheck::item(const ZarnRow& row)
{
    // The values are matched to the fields of OfferCheckItem by position, so their order must
    // follow the struct. The two unit prices stay optional because run treats an absent price
    // differently from a price of 0.
    return {row.text(QStringLiteral("lv_node_id")),
            row.text(QStringLiteral("position_no")),
            row.text(QStringLiteral("short_text")),
            row.real(QStringLiteral("quantity")),
            row.optReal(QStringLiteral("unit_price")),
            row.real(QStringLiteral("total_price")),
            row.optReal(QStringLiteral("calculation_unit_price")),
            LvPositionKind::of(row.value(QStringLiteral("position_kind"))).counts()};
}

QList<std::pair<QString, OfferCheckResult>> OfferCheck::run(const QList<std::pair<QString, ZarnRows>>& offers)
{
    QList<std::pair<QString, QList<OfferCheckItem>>> items;
    items.reserve(offers.size());
    for (const auto& [id, rows] : offers) {
        QList<OfferCheckItem> read;
        read.reserve(rows.size());
        for (const ZarnRow& row : rows)
            read.append(item(row));
        items.append({id, std::move(read)});
    }
    return run(items);
}

QList<std::pair<QString, OfferCheckResult>>
OfferCheck::run(const QList<std::pair<QString, QList<OfferCheckItem>>>& offers)
{
    // One sorted pool of offered unit prices per LV position.
    QHash<QString, std::vector<double>> pools;
    for (const auto& [id, items] : offers)
        for (const OfferCheckItem& item : items)
            if (item.unitPrice && *item.unitPrice > 0)
                pools[item.nodeId].push_back(*item.unitPrice);
    // Both the binary search for an item's own price and the median need ascending order.
    for (std::vector<double>& pool : pools)
        std::sort(pool.begin(), pool.end());
    const std::vector<double> noPool;

    QList<std::pair<QString, OfferCheckResult>> results;
    results.reserve(offers.size());
    for (const auto& [id, items] : offers) {
        OfferCheckResult result;
        ZarnDecimal offered;
        ZarnDecimal recomputed;
        for (const OfferCheckItem& item : items) {
            const bool counts = item.counts;
            const double total = item.totalPrice;
            if (counts)
                offered += ZarnDecimal::fromDouble(total);
            const double quantity = item.quantity;
            const std::optional<double> unitPrice = item.unitPrice;
            const auto finding = [&](OfferFindingKind kind, const QString& message) {
                result.findings.append({item.positionNo, item.shortText, kind, message});
            };
            // An absent price is reported only when there is a quantity to price. The item skips
            // the remaining checks and adds nothing to the recomputed total, while its total price
            // has already gone into the offered one.
            if (!unitPrice) {
                if (quantity != 0)
                    finding(OfferFindingKind::missing, QStringLiteral("Kein Einheitspreis angeboten."));
                continue;
            }
            const double price = *unitPrice;
            // Each product is rounded to cents before it is added, so the recomputed total is the
            // sum of the rounded line totals: 3 × 0.335 enters as 1.01, not 1.005.
            const double recomputedTotal =
                offerRounded(ZarnDecimal::fromDouble(quantity) * ZarnDecimal::fromDouble(price));
            // Whole cents: a float difference of one cent may lie on either side of 0.01.
            if (std::llabs(offerCents(recomputedTotal) - offerCents(total)) > 1)
                finding(OfferFindingKind::arithmetic, QStringLiteral("GP %1 statt %2 (Menge × EP).")
                                                          .arg(offerAmount(total), offerAmount(recomputedTotal)));
            if (counts)
                recomputed += ZarnDecimal::fromDouble(recomputedTotal);

            const auto poolIt = pools.constFind(item.nodeId);
            const std::vector<double>& pool = poolIt == pools.constEnd() ? noPool : *poolIt;
            // Finds the item's own price in the pool so that it does not influence its own
            // reference. Among equal prices it does not matter which one is left out. A price of 0
            // is never in the pool, so skip stays -1 for it.
            const auto own = std::lower_bound(pool.begin(), pool.end(), price);
            const int skip = own != pool.end() && *own == price ? int(own - pool.begin()) : -1;
            const bool others = int(pool.size()) - (skip >= 0) > 0;
            std::optional<double> reference;
            if (others)
                reference = offerMedianWithout(pool, skip);
            else
                reference = item.calculationUnitPrice;
            // Keeps the division below away from zero and leaves out prices without a usable
            // reference; a price of 0 therefore never counts as low.
            if (!reference || *reference <= 0 || price <= 0)
                continue;
            const double deviation = (price - *reference) / *reference;
            // With the pool {10, 12, 20}, the price 20 is held against 11, the median of the rest:
            // 9 / 11 is about 0.82 and is reported as high with 82 %. The price 12 is held against
            // 15, which gives -0.2 and no finding.
            if (std::fabs(deviation) < outlierThreshold)
                continue;
            finding(
                deviation > 0 ? OfferFindingKind::high : OfferFindingKind::low,
                QStringLiteral("EP %1 liegt %2 % neben %3 (%4).")
                    .arg(offerAmount(price))
                    .arg(qint64(std::llround(deviation * 100)))
                    .arg(others ? QStringLiteral("dem Mittel der anderen Angebote") : QStringLiteral("der Kalkulation"),
                         offerAmount(*reference)));
        }
        result.offeredTotal = offerRounded(offered);
        result.recomputedTotal = offerRounded(recomputed);
        results.append({id, result});
    }
    return results;
}
