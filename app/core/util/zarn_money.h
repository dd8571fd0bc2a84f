#pragma once

#include <QString>

// The range of an amount of money the stores take: finite and within ±10^13, far beyond any
// construction budget yet small enough that sums of many such amounts stay exact to the cent.
namespace ZarnMoney {

inline constexpr double limit = 1e13;

bool valid(double value);
// Throws ZarnError naming `what` ("Leistung netto") when the value is not valid.
void require(double value, const QString& what);

} // namespace ZarnMoney
