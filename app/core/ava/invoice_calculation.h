#pragma once

#include <QList>
#include <QString>

// The review of one cumulative contractor invoice: performance less discount and deductions,
// less the net released by earlier invoices, plus VAT, less the skonto when taken. Pure and
// without failure: out-of-range inputs are clamped. Amounts are doubles as stored; the
// arithmetic is decimal and rounds only the skonto, to whole cents.

// How an adjustment's value is meant; stored as "percent" or "fixed".
enum class InvoiceValueType { percent, fixed };
QString name(InvoiceValueType type);
// "fixed" gives fixed, anything else (an empty text too) percent.
InvoiceValueType parseInvoiceValueType(const QString& text);

// The base of a percentage deduction; stored as "performance_net", "after_discount", "custom".
enum class InvoiceDeductionBasis { performanceNet, afterDiscount, custom };
QString name(InvoiceDeductionBasis basis);
// "performance_net" and "custom" give theirs, anything else afterDiscount.
InvoiceDeductionBasis parseInvoiceDeductionBasis(const QString& text);

// A discount, a skonto or a deduction's rate. Only the value's magnitude counts.
struct InvoiceAdjustment {
    InvoiceValueType type = InvoiceValueType::percent;
    double value = 0;

    // |value| when fixed, else base × |value| / 100.
    double amount(double base) const;
};

struct InvoiceDeductionInput {
    QString category; // a key such as "baustrom"; no part in the arithmetic
    QString label;
    InvoiceAdjustment adjustment;
    InvoiceDeductionBasis basis = InvoiceDeductionBasis::afterDiscount;
    double customBase = 0; // the base of a custom deduction only
};

struct InvoiceDeductionResult {
    InvoiceDeductionInput input;
    double amount = 0; // never negative
};

struct InvoiceCalculationInput {
    double performanceNet = 0; // cumulative
    InvoiceAdjustment discount;
    double previousNet = 0; // released by earlier invoices of the contract
    double vatPct = 0;
    InvoiceAdjustment skonto;
    bool skontoApplied = false;
    QList<InvoiceDeductionInput> deductions;
};

struct InvoiceCalculationResult {
    double discountAmount = 0;
    QList<InvoiceDeductionResult> deductions;
    double deductionsTotal = 0;
    double approvedCumulative = 0;
    double currentNet = 0;
    double vatAmount = 0;
    double grossAmount = 0;
    double skontoAmount = 0; // on the gross amount, taken or not
    double payableGross = 0;
};

class InvoiceCalculator {
public:
    static InvoiceCalculationResult calculate(const InvoiceCalculationInput& input);
    // The VAT that a new execution entry or credit note records: net × pct / 100 in cents, halves
    // away from zero (5.025 at 20 % gives 1.01, −5.025 gives −1.01).
    static double roundedVat(double net, double vatPct);
};
