#pragma once

#include <QRegularExpression>
#include <QString>

// Patterns of the plan readers, written as UTF-8 literals. Without the Unicode property option
// \b \d \s \w stay ASCII, while caseless matching still folds umlauts. Callers keep the result
// in a function-local static, so each pattern is compiled once.
namespace PlanTextPatterns {

inline QRegularExpression caseless(const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
}

inline QRegularExpression exact(const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern));
}

} // namespace PlanTextPatterns
