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
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The median of a sorted pool without the value at `skip` (-1: without none).
double offerMedianWithout(const std::vector<double>& sorted, int skip)
{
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

QList<std::pair<QString, OfferCheckResult>> OfferCheck::run(const QList<std::pair<QString, ZarnRows>>& offers)
{
    const QString nodeKey = QStringLiteral("lv_node_id");
    const QString numberKey = QStringLiteral("position_no");
    const QString shortTextKey = QStringLiteral("short_text");
    const QString quantityKey = QStringLiteral("quantity");
    const QString unitPriceKey = QStringLiteral("unit_price");
    const QString totalKey = QStringLiteral("total_price");
    const QString calculationKey = QStringLiteral("calculation_unit_price");
    const QString kindKey = QStringLiteral("position_kind");

    // One sorted pool of offered unit prices per LV position.
    QHash<QString, std::vector<double>> pools;
    for (const auto& [id, items] : offers)
        for (const ZarnRow& item : items)
            if (const std::optional<double> price = item.optReal(unitPriceKey); price && *price > 0)
                pools[item.text(nodeKey)].push_back(*price);
    for (std::vector<double>& pool : pools)
        std::sort(pool.begin(), pool.end());
    const std::vector<double> noPool;

    QList<std::pair<QString, OfferCheckResult>> results;
    results.reserve(offers.size());
    for (const auto& [id, items] : offers) {
        OfferCheckResult result;
        ZarnDecimal offered;
        ZarnDecimal recomputed;
        for (const ZarnRow& item : items) {
            const bool counts = LvPositionKind::of(item.value(kindKey)).counts();
            const double total = item.real(totalKey);
            if (counts)
                offered += ZarnDecimal::fromDouble(total);
            const double quantity = item.real(quantityKey);
            const std::optional<double> unitPrice = item.optReal(unitPriceKey);
            const auto finding = [&](OfferFindingKind kind, const QString& message) {
                result.findings.append({item.text(numberKey), item.text(shortTextKey), kind, message});
            };
            if (!unitPrice) {
                if (quantity != 0)
                    finding(OfferFindingKind::missing, QStringLiteral("Kein Einheitspreis angeboten."));
                continue;
            }
            const double price = *unitPrice;
            const double recomputedTotal =
                offerRounded(ZarnDecimal::fromDouble(quantity) * ZarnDecimal::fromDouble(price));
            // Whole cents: a float difference of one cent may lie on either side of 0.01.
            if (std::llabs(offerCents(recomputedTotal) - offerCents(total)) > 1)
                finding(OfferFindingKind::arithmetic, QStringLiteral("GP %1 statt %2 (Menge × EP).")
                                                          .arg(offerAmount(total), offerAmount(recomputedTotal)));
            if (counts)
                recomputed += ZarnDecimal::fromDouble(recomputedTotal);

            const auto poolIt = pools.constFind(item.text(nodeKey));
            const std::vector<double>& pool = poolIt == pools.constEnd() ? noPool : *poolIt;
            const auto own = std::lower_bound(pool.begin(), pool.end(), price);
            const int skip = own != pool.end() && *own == price ? int(own - pool.begin()) : -1;
            const bool others = int(pool.size()) - (skip >= 0) > 0;
            std::optional<double> reference;
            if (others)
                reference = offerMedianWithout(pool, skip);
            else
                reference = item.optReal(calculationKey);
            if (!reference || *reference <= 0 || price <= 0)
                continue;
            const double deviation = (price - *reference) / *reference;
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
