#include "core/security/csv_safe.h"

#include <QRegularExpression>

namespace {

// A plain number such as -12,50 or a phone number with a leading + is left alone.
const QRegularExpression& plainNumber()
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[\\d'\u2019 .,]*\\d$"));
    return pattern;
}

} // namespace

QString CsvSafe::text(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.at(0);
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') &&
        first != QLatin1Char('@') && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return text;
    if (plainNumber().match(text.trimmed()).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}
