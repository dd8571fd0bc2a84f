/*
 * Prepares the awards tab's rows, cards, banner and table texts from controlling rows and
 * ready-made totals. Single rows are read through the caller's `num`, while cards, banner and
 * total band take their figures from Totals, so the caller must build both on the same basis.
 */
#include "core/ava/controlling_awards.h"

#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"

namespace ControllingAwards {

namespace {

const QString awardKey = QStringLiteral("award_amount");
const QString lvKey = QStringLiteral("lv_amount");

QString difference(double award, double lv)
{
    // A positive result means the award is above the LV value: an award of 120 against 100 gives
    // 20.
    return ZarnFormat::money((ZarnDecimal(award) - ZarnDecimal(lv)).toDouble());
}

} // namespace

ControllingRows awardRows(const ControllingRows& rows, const Num& num)
{
    ControllingRows awarded;
    // The test is for exactly 0, so a row with a negative award is kept.
    for (const ControllingRow& row : rows)
        if (num(row, awardKey) != 0.0)
            awarded.append(row);
    return awarded;
}

std::vector<KpiFigure> cards(const ControllingTotals::Totals& totals, int awardRowCount)
{
    return {
        {QStringLiteral("Vergabesumme"), ZarnFormat::money(totals.award),
         QString::number(awardRowCount) + QStringLiteral(" Kostenpositionen"), QStringLiteral("handshake"), 0xFF1769AA,
         std::nullopt},
        {QStringLiteral("LV-Wert"), ZarnFormat::money(totals.lv), QStringLiteral("vor Vergabe"),
         QStringLiteral("description"), 0xFF0E79C7, std::nullopt},
    };
}

std::optional<Banner> banner(const ControllingTotals::Totals& totals)
{
    // Checked before the comparison, since any positive forecast would exceed a budget of 0 and
    // show the red banner instead.
    if (totals.budget == 0.0)
        return Banner{false, QStringLiteral("Kein Budget hinterlegt: Eine belastbare Budgetabweichung kann nicht "
                                            "berechnet werden.")};
    // A forecast equal to the budget gives no banner.
    if ((ZarnDecimal(totals.forecast) - ZarnDecimal(totals.budget)) > ZarnDecimal())
        return Banner{true, QStringLiteral("Budgetüberschreitung: Die aktuelle Kostenprognose liegt ") +
                                ZarnFormat::money(totals.variance) + QStringLiteral(" über dem Budget.")};
    return std::nullopt;
}

Line line(const ControllingRow& row, const Num& num)
{
    const double lv = num(row, lvKey);
    const double award = num(row, awardKey);
    return {row.displayCode, row.displayTitle, ZarnFormat::money(lv), ZarnFormat::money(award), difference(award, lv)};
}

Line total(const ControllingTotals::Totals& totals)
{
    // Uses the totals over all rows, so the band can include LV values of rows that awardRows
    // leaves out.
    return {QStringLiteral("Gesamt"), QString(), ZarnFormat::money(totals.lv), ZarnFormat::money(totals.award),
            difference(totals.award, totals.lv)};
}

} // namespace ControllingAwards
