/*
 * Computes architects' fees by four methods and the part of a fee earned at a given progress.
 * calculate() first sums the selected shares and the method's base, then gives each phase its
 * hours and amount, and derives fee, discount and expenses from the phase amounts. earned() needs
 * phases that already carry those amounts, so it comes after calculate(). The phase lists supply
 * the standard shares to start from. Nothing passed in is changed: the phases come back as copies.
 */
#include "core/fees/fee_calculator.h"

#include <cmath>

namespace {

// p when given; else by the cost formula with the general power function, as the SIA formula
// has it (std::cbrt gives other last digits); 0 without a positive cost base.
double basicFactor(const FeeParameters& parameters)
{
    // A given p wins even when it is 0; the formula is used only when none is set.
    if (parameters.p)
        return *parameters.p;
    const double base = parameters.costBase;
    if (base <= 0)
        return 0;
    // The result is a percentage. For a cost base of 1,000,000 the cube root is about 100, so z1 =
    // 0.2 and z2 = 30 give roughly 0.2 + 0.3 = 0.5.
    return parameters.z1 + parameters.z2 / std::pow(base, 1.0 / 3.0);
}

} // namespace

double FeeResult::net() const
{
    return feeCents(ZarnDecimal(fee) - ZarnDecimal(discount) + ZarnDecimal(expenses)).toDouble();
}

FeeResult FeeCalculator::calculate(FeeMethod method, const FeeParameters& parameters, const QList<FeePhase>& phases)
{
    double selectedShares = 0;
    bool anySelected = false;
    for (const FeePhase& phase : phases)
        if (phase.selected) {
            selectedShares += phase.share;
            // Kept apart from the sum because selected phases may all have a share of 0, which is
            // not the same as no selection.
            anySelected = true;
        }

    const double p = method == FeeMethod::costSia ? basicFactor(parameters) : 0.0;
    // Hours for the whole project before the phase share and the other factors. A base of
    // 1,000,000 with p = 0.5 and n = 1 gives 5000; a phase with share 9 and factors of 1 then has
    // 450 hours.
    const double siaBase = parameters.costBase * p / 100 * parameters.n;
    const double percentFee = parameters.costBase * parameters.percent / 100;

    FeeResult result;
    result.phases.reserve(phases.size());
    double feeSum = 0;
    double hourSum = 0;
    for (const FeePhase& phase : phases) {
        double hours = 0;
        double amount = 0;
        switch (method) {
        case FeeMethod::costSia:
            if (phase.selected) {
                const double t =
                    phase.share / 100 * siaBase * parameters.r * parameters.i * parameters.s * parameters.u;
                hours = feeTenths(t);
                // The amount and the hour total use the unrounded t, not the hours shown for the
                // phase, so small rounding steps do not add up.
                amount = feeCents(t * parameters.hourlyRate);
                hourSum += t;
            }
            break;
        case FeeMethod::costPercent:
            // Shares count against 100, not against the selected sum: selecting 29 and 4.5 yields
            // 33.5 % of the full fee.
            if (phase.selected && selectedShares > 0)
                amount = feeCents(phase.share * percentFee / 100);
            break;
        case FeeMethod::time:
            // A phase that is not selected keeps its hours in the result, but adds nothing to the
            // fee or the hour total.
            hours = phase.hours;
            if (phase.selected) {
                amount = feeCents(phase.hours * parameters.hourlyRate);
                hourSum += phase.hours;
            }
            break;
        case FeeMethod::lump:
            // Here the whole lump sum is spread over the selection: 10000 over shares 29 and 4.5
            // gives 8656.72 and 1343.28.
            if (phase.selected && selectedShares > 0)
                amount = feeCents(phase.share * parameters.lumpSum / selectedShares);
            break;
        }
        feeSum += amount;
        result.phases.append(phase.copyWith({.hours = hours, .amount = amount}));
    }
    // Without any selected phase the lump sum still stands as the fee, although no phase carries
    // an amount.
    if (method == FeeMethod::lump && !anySelected)
        feeSum = parameters.lumpSum;

    result.fee = feeCents(feeSum);
    // The order matters, as each step builds on the one before: a fee of 10000 with 5 % discount
    // gives 500, and 3 % expenses on the remaining 9500 give 285, so net() is 9785.
    result.discount = feeCents(parameters.discountPercent * result.fee / 100);
    result.expenses = feeCents((result.fee - result.discount) * parameters.expensesPercent / 100);
    result.hours = feeTenths(hourSum);
    result.p = p;
    return result;
}

double FeeCalculator::vatFor(const QString& country)
{
    const QString key = country.trimmed().toUpper();
    if (key == u"AT" || key == u"ÖSTERREICH" || key == u"OESTERREICH")
        return 20;
    if (key == u"DE" || key == u"DEUTSCHLAND")
        return 19;
    // LI, CH, Liechtenstein, Schweiz and every other country.
    return 8.1;
}

const QList<FeePhase>& FeeCalculator::siaPhases()
{
    // The shares add up to 100, which the cost methods rely on to reach the full fee when every
    // phase is selected.
    static const QList<FeePhase> phases{
        {QStringLiteral("31"), QStringLiteral("Vorprojekt"), 9, true, 0, 0},
        {QStringLiteral("32"), QStringLiteral("Bauprojekt"), 21, true, 0, 0},
        {QStringLiteral("33"), QStringLiteral("Bewilligungsverfahren"), 2.5, true, 0, 0},
        {QStringLiteral("41"), QStringLiteral("Ausschreibung, Offertvergleich, Vergabeantrag"), 18, true, 0, 0},
        {QStringLiteral("51"), QStringLiteral("Ausführungsprojekt"), 16, true, 0, 0},
        {QStringLiteral("52"), QStringLiteral("Ausführung (Bauleitung, Kostenkontrolle)"), 29, true, 0, 0},
        {QStringLiteral("53"), QStringLiteral("Inbetriebnahme, Abschluss"), 4.5, true, 0, 0},
    };
    return phases;
}

QList<FeePhase> FeeCalculator::siaSiteManagement()
{
    QList<FeePhase> phases;
    phases.reserve(siaPhases().size());
    // The other phases stay in the list unselected, so they can still be switched on; the selected
    // shares come to 33.5.
    for (const FeePhase& phase : siaPhases())
        phases.append(phase.copyWith({.selected = phase.code == u"52" || phase.code == u"53"}));
    return phases;
}

ZarnDecimal FeeCalculator::earned(const QList<FeePhase>& phases, const FeeProgress& progress,
                                  const FeeParameters& parameters)
{
    const ZarnDecimal hundred = ZarnDecimal::fromInt(100);
    ZarnDecimal sum;
    for (const FeePhase& phase : phases) {
        if (!phase.selected)
            continue;
        // A phase without an entry counts as 0, and progress above 100 earns no more than the
        // phase's full amount.
        const ZarnDecimal reached =
            ZarnDecimal::clamp(ZarnDecimal(progress.value(phase.code, 0.0)), ZarnDecimal(), hundred);
        sum += ZarnDecimal(phase.amount) * reached / hundred;
    }
    const ZarnDecimal one = ZarnDecimal::fromInt(1);
    // Discount and expenses are applied as factors to the unrounded sum, with feeCents only at the
    // end. A phase of 10000 at 50 % gives 5000, less 5 % is 4750, plus 3 % is 4892.50.
    const ZarnDecimal afterDiscount = sum * (one - ZarnDecimal(parameters.discountPercent) / hundred);
    return feeCents(afterDiscount * (one + ZarnDecimal(parameters.expensesPercent) / hundred));
}
