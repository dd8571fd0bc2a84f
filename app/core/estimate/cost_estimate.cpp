/*
 * Turns database rows into the value types of a cost estimate and back, and matches a unit text to
 * one of the three reference quantities. Rows are read and written by column name, so the keys
 * here must agree with the tables. The fromRow methods read through two helpers that tell an
 * absent value from a given one: optional numbers stay absent, while factors, percentages and
 * currency get a default. No state is shared; the repository passes rows in and stores what toRow
 * returns.
 */
#include "core/estimate/cost_estimate.h"

#include "core/data/zarn_executor.h"

namespace {

// A missing column yields an invalid QVariant and ends like a value that is no number: the result
// is empty, not 0. The caller then keeps the gap or picks a default with value_or.
std::optional<double> number(const QVariantMap& row, const QString& column)
{
    const QVariant value = row.value(column);
    if (!isSqlNumber(value))
        return std::nullopt;
    return value.toDouble();
}

// The fallback replaces only a missing or null value. A stored empty string counts as given and is
// not replaced.
QString text(const QVariantMap& row, const QString& column, const QString& fallback = {})
{
    const QVariant value = row.value(column);
    if (!value.isValid() || value.isNull())
        return fallback;
    return ZarnValue::text(value);
}

} // namespace

std::optional<CostReference> CostBasis::referenceOf(const QString& unit)
{
    // The added spaces let the short words match only as whole words, even at the start or end of
    // a unit. "m² NGF" becomes " M² NGF ", which does not contain " GF ", while "gf" becomes " GF
    // " and gives bgf. If a unit names several quantities, the first hit in the table wins.
    const QString framed = QLatin1Char(' ') + unit.toUpper() + QLatin1Char(' ');
    const std::pair<const char*, CostReference> tests[] = {
        {"BGF", CostReference::bgf},  {" GF ", CostReference::bgf}, {"BRI", CostReference::bri},
        {" GV ", CostReference::bri}, {"NUF", CostReference::nuf},  {" NF ", CostReference::nuf},
        {"HNF", CostReference::nuf},
    };
    for (const auto& [word, reference] : tests) {
        if (framed.contains(QLatin1String(word)))
            return reference;
    }
    return std::nullopt;
}

std::optional<double> CostBasis::value(CostReference reference) const
{
    switch (reference) {
    case CostReference::bgf:
        return bgf;
    case CostReference::bri:
        return bri;
    case CostReference::nuf:
        break;
    }
    return nuf;
}

std::optional<double> CostBasis::quantityFor(const QString& unit) const
{
    const std::optional<CostReference> reference = referenceOf(unit);
    if (!reference)
        return std::nullopt;
    return value(*reference);
}

CostEstimate CostEstimate::fromRow(const QVariantMap& row)
{
    CostEstimate estimate;
    estimate.id = text(row, QStringLiteral("id"));
    estimate.projectId = text(row, QStringLiteral("project_id"));
    estimate.title = text(row, QStringLiteral("title"));
    estimate.system = CostSystemInfo::parse(row.value(QStringLiteral("system")));
    estimate.stage = text(row, QStringLiteral("stage"), QStringLiteral("Kostenschätzung"));
    // Filled by position in the order bgf, bri, nuf. These stay absent when not given, whereas the
    // factors below fall back to the neutral 1; a stored factor of 0 is kept as 0.
    estimate.basis = {number(row, QStringLiteral("bgf")), number(row, QStringLiteral("bri")),
                      number(row, QStringLiteral("nuf"))};
    estimate.regionFactor = number(row, QStringLiteral("region_factor")).value_or(1);
    estimate.indexFactor = number(row, QStringLiteral("index_factor")).value_or(1);
    estimate.fxRate = number(row, QStringLiteral("fx_rate")).value_or(1);
    estimate.currency = text(row, QStringLiteral("currency"), QStringLiteral("EUR"));
    estimate.vatPct = number(row, QStringLiteral("vat_pct")).value_or(19);
    estimate.riskPct = number(row, QStringLiteral("risk_pct")).value_or(0);
    estimate.note = text(row, QStringLiteral("note"));
    return estimate;
}

QVariantMap CostEstimate::toRow() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("title"), title},
        {QStringLiteral("system"), CostSystemInfo::code(system)},
        {QStringLiteral("stage"), stage},
        {QStringLiteral("bgf"), ZarnValue::orNull(basis.bgf)},
        {QStringLiteral("bri"), ZarnValue::orNull(basis.bri)},
        {QStringLiteral("nuf"), ZarnValue::orNull(basis.nuf)},
        {QStringLiteral("region_factor"), regionFactor},
        {QStringLiteral("index_factor"), indexFactor},
        {QStringLiteral("fx_rate"), fxRate},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("vat_pct"), vatPct},
        {QStringLiteral("risk_pct"), riskPct},
        {QStringLiteral("note"), note},
    };
}

CostEstimate CostEstimate::copyWith(const CostBasis& newBasis, double newRegionFactor, double newIndexFactor,
                                    double newFxRate, double newVatPct, double newRiskPct) const
{
    CostEstimate copy = *this;
    copy.basis = newBasis;
    copy.regionFactor = newRegionFactor;
    copy.indexFactor = newIndexFactor;
    copy.fxRate = newFxRate;
    copy.vatPct = newVatPct;
    copy.riskPct = newRiskPct;
    return copy;
}

CostLine CostLine::fromRow(const QVariantMap& row)
{
    // The values go in by position, so their order must follow the field order of CostLine. The
    // columns note, benchmark_id and sort_order are not carried along.
    return {text(row, QStringLiteral("id")),    text(row, QStringLiteral("code")),
            text(row, QStringLiteral("title")), number(row, QStringLiteral("quantity")),
            text(row, QStringLiteral("unit")),  number(row, QStringLiteral("unit_price")),
            text(row, QStringLiteral("source"))};
}

CostBenchmark CostBenchmark::fromRow(const QVariantMap& row)
{
    CostBenchmark benchmark;
    benchmark.id = text(row, QStringLiteral("id"));
    benchmark.source = text(row, QStringLiteral("source"));
    benchmark.code = text(row, QStringLiteral("code"));
    benchmark.title = text(row, QStringLiteral("title"));
    benchmark.unit = text(row, QStringLiteral("unit"));
    benchmark.low = number(row, QStringLiteral("low"));
    benchmark.mid = number(row, QStringLiteral("mid"));
    benchmark.high = number(row, QStringLiteral("high"));
    benchmark.buildingType = text(row, QStringLiteral("building_type"));
    benchmark.priceDate = text(row, QStringLiteral("price_date"));
    benchmark.currency = text(row, QStringLiteral("currency"), QStringLiteral("EUR"));
    // 0 means the values are net, so applyBenchmark then divides by 1 and leaves the price as it
    // is.
    benchmark.vatIncludedPct = number(row, QStringLiteral("vat_included_pct")).value_or(0);
    return benchmark;
}
