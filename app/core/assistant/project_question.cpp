#include "core/assistant/project_question.h"

#include <QRegularExpression>

QString ProjectQuestion::fold(const QString& text)
{
    QString folded = text.toLower();
    folded.replace(QChar(u'ä'), QLatin1String("ae"))
        .replace(QChar(u'ö'), QLatin1String("oe"))
        .replace(QChar(u'ü'), QLatin1String("ue"))
        .replace(QChar(u'ß'), QLatin1String("ss"));
    return folded;
}

QString ProjectQuestion::normLevel(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
    static const QRegularExpression ground(QStringLiteral("^(?:eg|e0|erdgeschoss|ebene0)$"));
    static const QRegularExpression upperNumbered(QStringLiteral("^(?:og?([0-9])|([0-9])\\.?(?:og|obergeschoss))$"));
    static const QRegularExpression upper(QStringLiteral("^(?:og|obergeschoss)$"));
    static const QRegularExpression lowerNumbered(QStringLiteral("^(?:ug?([0-9])|([0-9])\\.?(?:ug|untergeschoss))$"));
    static const QRegularExpression lower(QStringLiteral("^(?:ug|untergeschoss|keller|kg)$"));
    static const QRegularExpression roof(QStringLiteral("^(?:dg|dach|dachgeschoss|attika)$"));

    const QString key = fold(text).remove(separators);
    if (key.isEmpty())
        return {};
    if (ground.match(key).hasMatch())
        return QStringLiteral("EG");
    // The digit stands in the first group ("og2") or the second ("2.og").
    const auto digitOf = [](const QRegularExpressionMatch& match) {
        return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    };
    if (const QRegularExpressionMatch match = upperNumbered.match(key); match.hasMatch())
        return digitOf(match) + QLatin1String(".OG");
    if (upper.match(key).hasMatch())
        return QStringLiteral("1.OG");
    if (const QRegularExpressionMatch match = lowerNumbered.match(key); match.hasMatch()) {
        const QString digit = digitOf(match);
        return digit == QLatin1String("1") ? QStringLiteral("UG") : digit + QLatin1String(".UG");
    }
    if (lower.match(key).hasMatch())
        return QStringLiteral("UG");
    if (roof.match(key).hasMatch())
        return QStringLiteral("DG");
    return text.trimmed().toUpper();
}
