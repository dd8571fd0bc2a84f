#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The number and date texts of the model comparison; no state.
namespace BimCompareText {

// |x| with exactly `decimals` decimals, the integer digits grouped by "'" and "," before the
// decimals; "−" (U+2212) in front when x is negative and a written digit is not zero.
QString fmt(int decimals, double x);
// "+" and fmt when x > 0 and the text is not that of 0; fmt alone otherwise.
QString signedText(double x, int decimals = 2);
// The last day.month.year in a file name (separators ".", "_" or "-", a year 20xx); none when
// there is none or the last one is no calendar date.
std::optional<QDate> dateInName(const QString& fileName);
// "03.07.2024".
QString dayText(const QDate& date);

} // namespace BimCompareText
