/*
 * Words numbers with apostrophe groups and a decimal comma, and finds and writes dates. signedText
 * builds on fmt and adds the plus that fmt leaves out; the date functions stand alone.
 */
#include "core/bim/bim_compare_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace BimCompareText {

QString fmt(int decimals, double x)
{
    decimals = std::clamp(decimals, 0, 12);
    QString text = QString::number(x < 0 ? -x : x, 'f', decimals);
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    QString grouped;
    grouped.reserve(text.size() + whole.size() / 3 + 1);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Sets a mark wherever a multiple of three digits remains: 1234567 becomes 1'234'567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(u'\'');
        grouped.append(whole.at(i));
    }
    if (point >= 0)
        grouped += u',' + text.mid(point + 1);
    // Judges the rounded text, so −0.004 with two decimals gives "0,00" without a minus.
    const bool zero = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'0' || c == u'.'; });
    return x < 0 && !zero ? QChar(0x2212) + grouped : grouped;
}

QString signedText(double x, int decimals)
{
    const QString text = fmt(decimals, x);
    return x > 0 && text != fmt(decimals, 0) ? u'+' + text : text;
}

std::optional<QDate> dateInName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,2})[._-](\\d{1,2})[._-](20\\d{2})"));
    QRegularExpressionMatch last;
    // The last match wins. If it is no real date, such as 31.02.2024, the result is none even when
    // an earlier match was valid.
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(fileName); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    const QDate date(last.captured(3).toInt(), last.captured(2).toInt(), last.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString dayText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace BimCompareText
