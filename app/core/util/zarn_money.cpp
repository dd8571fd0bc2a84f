/*
 * Checks an amount against one fixed range; require() turns a refusal by valid() into the sentence
 * the user reads.
 */
#include "core/util/zarn_money.h"

#include "core/util/zarn_error.h"

#include <cmath>

namespace ZarnMoney {

bool valid(double value)
{
    // Both ends count as valid; NaN and the infinities fail on isfinite().
    return std::isfinite(value) && std::abs(value) <= limit;
}

void require(double value, const QString& what)
{
    if (!valid(value))
        throw ZarnError(QStringLiteral("„%1“ liegt außerhalb des zulässigen Bereichs: erlaubt sind Zahlen "
                                       "zwischen −10.000.000.000.000 und 10.000.000.000.000.")
                            .arg(what));
}

} // namespace ZarnMoney
