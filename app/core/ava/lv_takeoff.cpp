/*
 * Evaluates take-off formulas line by line and adds up those that have a value; the total stays
 * unrounded until the caller applies the function from rounding.
 */
#include "core/ava/lv_takeoff.h"

#include "core/ava/qty_formula.h"
#include "core/util/zarn_decimal.h"

#include <algorithm>

std::optional<double> LvTakeoff::value(const QString& formula)
{
    QString text = formula;
    text.replace(QChar(0x2212), QLatin1Char('-'));
    return QtyFormula::tryEval(text);
}

bool LvTakeoff::broken(const QString& formula)
{
    return !formula.trimmed().isEmpty() && !value(formula);
}

bool LvTakeoff::anyBroken(const QList<Line>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const Line& line) { return broken(line.formula); });
}

double LvTakeoff::sum(const QList<Line>& lines)
{
    // Decimal adding keeps 0.1 + 0.2 at 0.3.
    ZarnDecimal total;
    for (const Line& line : lines)
        if (const std::optional<double> v = value(line.formula))
            total += ZarnDecimal::fromDouble(*v);
    return total.toDouble();
}

std::function<double(double)> LvTakeoff::rounding(const LvNorm& norm)
{
    // An empty function means no rounding, so callers must test it before calling.
    if (norm.family() == LvNormFamily::neutral)
        return {};
    return [norm](double quantity) { return norm.roundQty(quantity); };
}
