/*
 * Works out an invoice from performance to payable amount as a chain of decimal steps, each
 * feeding the next. Doubles become ZarnDecimal on entry and go back only into the result, so no
 * step reads a figure already converted back. invoiceAdjustmentAmount serves the discount, the
 * deductions, the skonto and InvoiceAdjustment::amount alike, so a fixed or percentage value means
 * the same in each. The name and parse functions translate the enums to their stored texts and
 * back.
 */
#include "core/ava/invoice_calculation.h"

#include "core/util/zarn_decimal.h"

namespace {

// The adjustment's amount on a base, as a decimal: each figure of the calculation is computed
// from decimals, so no binary rounding creeps in between the steps.
ZarnDecimal invoiceAdjustmentAmount(const InvoiceAdjustment& adjustment, const ZarnDecimal& base)
{
    const ZarnDecimal magnitude = ZarnDecimal::fromDouble(adjustment.value).abs();
    if (adjustment.type == InvoiceValueType::fixed)
        return magnitude;
    // Shifting the decimal point replaces a division by 100: 3 % of 200 is 600, shifted to 6.
    return (base * magnitude).scaledByPowerOfTen(-2);
}

} // namespace

QString name(InvoiceValueType type)
{
    return type == InvoiceValueType::fixed ? QStringLiteral("fixed") : QStringLiteral("percent");
}

InvoiceValueType parseInvoiceValueType(const QString& text)
{
    return text == QLatin1String("fixed") ? InvoiceValueType::fixed : InvoiceValueType::percent;
}

QString name(InvoiceDeductionBasis basis)
{
    switch (basis) {
    case InvoiceDeductionBasis::performanceNet:
        return QStringLiteral("performance_net");
    case InvoiceDeductionBasis::custom:
        return QStringLiteral("custom");
    case InvoiceDeductionBasis::afterDiscount:
        break;
    }
    return QStringLiteral("after_discount");
}

InvoiceDeductionBasis parseInvoiceDeductionBasis(const QString& text)
{
    if (text == QLatin1String("performance_net"))
        return InvoiceDeductionBasis::performanceNet;
    if (text == QLatin1String("custom"))
        return InvoiceDeductionBasis::custom;
    return InvoiceDeductionBasis::afterDiscount;
}

double InvoiceAdjustment::amount(double base) const
{
    return invoiceAdjustmentAmount(*this, ZarnDecimal::fromDouble(base)).toDouble();
}

InvoiceCalculationResult InvoiceCalculator::calculate(const InvoiceCalculationInput& input)
{
    const ZarnDecimal zero;
    const ZarnDecimal hundred = ZarnDecimal::fromInt(100);
    InvoiceCalculationResult result;

    // An example through all steps: performance 1000 less 5 % discount is 950; a 2 % deduction
    // after discount takes 19, leaving 931; less 431 released earlier is 500 net; 20 % VAT gives
    // 600 gross; 3 % skonto is 18, so 582 is payable when it is applied.
    const ZarnDecimal performance = ZarnDecimal::fromDouble(input.performanceNet).atLeastZero();
    // The upper bound keeps afterDiscount from going negative: a fixed discount of 500 on a
    // performance of 300 counts as 300.
    const ZarnDecimal discount =
        ZarnDecimal::clamp(invoiceAdjustmentAmount(input.discount, performance), zero, performance);
    const ZarnDecimal afterDiscount = performance - discount;

    ZarnDecimal deductionsTotal;
    result.deductions.reserve(input.deductions.size());
    for (const InvoiceDeductionInput& deduction : input.deductions) {
        ZarnDecimal base;
        switch (deduction.basis) {
        case InvoiceDeductionBasis::performanceNet:
            base = performance;
            break;
        case InvoiceDeductionBasis::afterDiscount:
            base = afterDiscount;
            break;
        case InvoiceDeductionBasis::custom:
            base = ZarnDecimal::fromDouble(deduction.customBase).atLeastZero();
            break;
        }
        const ZarnDecimal amount = invoiceAdjustmentAmount(deduction.adjustment, base).atLeastZero();
        result.deductions.append({deduction, amount.toDouble()});
        // Adds the decimal, not the double just stored. The sum is not capped: with 950 after
        // discount and 1000 of deductions, the total stays 1000 while approved becomes 0.
        deductionsTotal += amount;
    }

    const ZarnDecimal approved = (afterDiscount - deductionsTotal).atLeastZero();
    const ZarnDecimal previous = ZarnDecimal::fromDouble(input.previousNet).atLeastZero();
    // When less is approved than was released earlier, say 800 against 1000, the net is 0, and
    // VAT, gross and skonto follow it to 0.
    const ZarnDecimal currentNet = (approved - previous).atLeastZero();
    const ZarnDecimal vatPct = ZarnDecimal::clamp(ZarnDecimal::fromDouble(input.vatPct), zero, hundred);
    const ZarnDecimal vat = (currentNet * vatPct).scaledByPowerOfTen(-2).atLeastZero();
    const ZarnDecimal gross = currentNet + vat;
    // The skonto is money taken off a payment: whole cents, so bookings and shown amounts agree.
    const ZarnDecimal skonto = ZarnDecimal::clamp(invoiceAdjustmentAmount(input.skonto, gross).roundTo(2), zero, gross);

    result.discountAmount = discount.toDouble();
    result.deductionsTotal = deductionsTotal.toDouble();
    result.approvedCumulative = approved.toDouble();
    result.currentNet = currentNet.toDouble();
    result.vatAmount = vat.toDouble();
    result.grossAmount = gross.toDouble();
    result.skontoAmount = skonto.toDouble();
    result.payableGross = (input.skontoApplied ? gross - skonto : gross).toDouble();
    return result;
}

double InvoiceCalculator::roundedVat(double net, double vatPct)
{
    // Unlike calculate, this clamps nothing, so a negative net keeps its sign, and it rounds the
    // VAT to cents.
    return (ZarnDecimal::fromDouble(net) * ZarnDecimal::fromDouble(vatPct))
        .scaledByPowerOfTen(-2)
        .roundTo(2)
        .toDouble();
}
