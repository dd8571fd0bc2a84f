/*
 * Prices the lines of an estimate and sums them by top-level cost group, then derives the closing
 * figures from those sums. calculate() fills a CostResult once; its methods work on the stored
 * group totals and the copied estimate at each call, going from net to risk reserve to VAT.
 * Arithmetic runs in ZarnDecimal and turns into double at the points where a value is stored or
 * returned. None of these steps rounds to cents.
 */
#include "core/estimate/cost_calculator.h"

#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

#include <algorithm>

namespace {

ZarnDecimal decimalNet(const CostResult& result)
{
    ZarnDecimal net;
    for (const CostGroupTotal& group : result.groups)
        net += ZarnDecimal(group.total);
    return net;
}

ZarnDecimal percentOf(const ZarnDecimal& amount, double pct)
{
    // The rate is in percent, so 19 means 19 %.
    return amount * ZarnDecimal(pct) / ZarnDecimal::fromInt(100);
}

ZarnDecimal decimalNetWithRisk(const CostResult& result)
{
    const ZarnDecimal net = decimalNet(result);
    return net + percentOf(net, result.estimate.riskPct);
}

} // namespace

double CostResult::net() const
{
    return decimalNet(*this).toDouble();
}

double CostResult::risk() const
{
    return percentOf(decimalNet(*this), estimate.riskPct).toDouble();
}

double CostResult::netWithRisk() const
{
    return decimalNetWithRisk(*this).toDouble();
}

double CostResult::vat() const
{
    // VAT is charged on the net sum including the risk reserve: net 1000 with 5 % risk is 1050,
    // and 19 % of that is 199.50.
    return percentOf(decimalNetWithRisk(*this), estimate.vatPct).toDouble();
}

double CostResult::gross() const
{
    const ZarnDecimal withRisk = decimalNetWithRisk(*this);
    // Added in decimals from one base instead of summing the doubles of netWithRisk() and vat():
    // 1050 + 199.50 = 1249.50.
    return (withRisk + percentOf(withRisk, estimate.vatPct)).toDouble();
}

double CostResult::building() const
{
    const QStringList building = CostCatalog::buildingGroups(estimate.system);
    ZarnDecimal sum;
    for (const CostGroupTotal& group : groups) {
        if (building.contains(group.code))
            sum += ZarnDecimal(group.total);
    }
    return sum.toDouble();
}

std::optional<double> CostResult::buildingPerBgf() const
{
    const std::optional<double> bgf = estimate.basis.bgf;
    // Written as a negated comparison so that NaN is turned away together with 0 and negative
    // areas.
    if (!bgf || !(*bgf > 0))
        return std::nullopt;
    return (ZarnDecimal(building()) / ZarnDecimal(*bgf)).toDouble();
}

CostResult CostCalculator::calculate(const CostEstimate& estimate, const QList<CostLine>& lines)
{
    QList<CostLine> sorted = lines;
    // Stable, so lines with the same code keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CostLine& a, const CostLine& b) { return a.code < b.code; });
    const ZarnDecimal factor =
        ZarnDecimal(estimate.regionFactor) * ZarnDecimal(estimate.indexFactor) * ZarnDecimal(estimate.fxRate);

    CostResult result;
    result.estimate = estimate;
    result.lineTotals.reserve(sorted.size());
    QHash<QString, qsizetype> groupIndex;
    // Runs parallel to result.groups, with groupIndex giving the shared position, so the two lists
    // must grow together.
    QList<ZarnDecimal> totals;
    for (const CostLine& line : sorted) {
        const QString key = CostCatalog::top(estimate.system, line.code);
        auto found = groupIndex.constFind(key);
        if (found == groupIndex.cend()) {
            // The size is read before the append below and is thus the index the new group will
            // get.
            found = groupIndex.insert(key, result.groups.size());
            result.groups.append({key, CostCatalog::titleOf(estimate.system, key).value_or(key), 0, {}});
            totals.append(ZarnDecimal());
        }
        // A missing quantity or price counts as 0, which keeps an unfinished line visible in its
        // group.
        const ZarnDecimal amount =
            ZarnDecimal(line.quantity.value_or(0)) * ZarnDecimal(line.unitPrice.value_or(0)) * factor;
        result.lineTotals.insert(line.id, amount.toDouble());
        totals[*found] += amount;
        result.groups[*found].lines.append(line);
    }
    // Must come before the sort, which moves the groups and breaks their match with totals.
    for (qsizetype i = 0; i < result.groups.size(); ++i)
        result.groups[i].total = totals[i].toDouble();
    // Sorted lines can still give unsorted keys: DIN 276 "1A5" (group "100") sorts after "12".
    std::stable_sort(result.groups.begin(), result.groups.end(),
                     [](const CostGroupTotal& a, const CostGroupTotal& b) { return a.code < b.code; });
    return result;
}

QString CostCalculator::money(const QString& currency, double amount)
{
    return ZarnFormat::money(amount, currency == u"EUR" ? QStringLiteral("€") : currency);
}
