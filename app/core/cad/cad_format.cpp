/*
 * Takes Qt's fixed notation, which ignores the locale, splits it at the point and rebuilds it with
 * its own separators.
 */
#include "core/cad/cad_format.h"

QString CadFormat::fmt(double value, int decimals)
{
    // A negative count of decimals is treated as 0, which gives no point and no comma.
    const QString fixed = QString::number(value, 'f', qMax(0, decimals));
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    // The sign is not a digit: no "'" right after it.
    const bool negative = whole.startsWith(QLatin1Char('-'));
    const QString digits = negative ? whole.mid(1) : whole;
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: in 1234567 a mark goes in before the 2 (six left) and
        // the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.append(QLatin1Char('\''));
        grouped.append(digits[i]);
    }
    QString text = negative ? QStringLiteral("-") + grouped : grouped;
    if (!fraction.isEmpty())
        text += QLatin1Char(',') + fraction;
    return text;
}
