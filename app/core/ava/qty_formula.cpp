#include "core/ava/qty_formula.h"

#include "core/util/zarn_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Comments ("[" up to the next "]"; an unclosed "[" stays) and white space removed.
QString cleanedFormula(const QString& formula)
{
    QString text;
    text.reserve(formula.size());
    for (qsizetype i = 0; i < formula.size(); ++i) {
        const QChar c = formula[i];
        if (c == u'[') {
            const qsizetype close = formula.indexOf(u']', i + 1);
            if (close >= 0) {
                i = close;
                continue;
            }
        }
        if (!ZarnText::isWhiteSpace(c.unicode()))
            text += c;
    }
    return text;
}

bool isFormulaDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isDecimalMark(QChar c)
{
    return c == u'.' || c == u',';
}

} // namespace

std::optional<double> QtyFormula::eval(const QString& formula)
{
    QtyFormula parser(cleanedFormula(formula));
    if (parser.m_text.isEmpty())
        return std::nullopt;
    const double value = parser.sum();
    if (!parser.atEnd())
        throw QtyFormulaError(QStringLiteral("Unerwartetes Zeichen „%1“").arg(parser.characterAt()), parser.m_text,
                              parser.m_at);
    if (!std::isfinite(value))
        throw QtyFormulaError(QStringLiteral("Division durch 0"), parser.m_text, parser.m_at);
    return value;
}

std::optional<double> QtyFormula::tryEval(const QString& formula)
{
    try {
        return eval(formula);
    } catch (const QtyFormulaError&) {
        return std::nullopt;
    }
}

QString QtyFormula::characterAt() const
{
    // A character outside the BMP is shown whole.
    if (m_text[m_at].isHighSurrogate() && m_at + 1 < m_text.size() && m_text[m_at + 1].isLowSurrogate())
        return m_text.mid(m_at, 2);
    return m_text.mid(m_at, 1);
}

double QtyFormula::sum()
{
    double value = product();
    while (!atEnd()) {
        const QChar c = current();
        if (c != u'+' && c != u'-')
            break;
        ++m_at;
        const double right = product();
        value = c == u'+' ? value + right : value - right;
    }
    return value;
}

double QtyFormula::product()
{
    double value = factor();
    while (!atEnd()) {
        const QChar c = current();
        const bool times = c == u'*' || c == u'x' || c == u'X' || c == u'\u00D7' || c == u'\u00B7';
        if (!times && c != u'/' && c != u':')
            break;
        ++m_at;
        const double right = factor();
        value = times ? value * right : value / right;
    }
    return value;
}

double QtyFormula::factor()
{
    const QChar c = current();
    if (c == u'-' || c == u'+' || c == u'(') {
        // Each level is a call of its own: far too deep a formula would overflow the stack.
        if (++m_nesting > maxNesting)
            throw QtyFormulaDepthError();
        ++m_at;
        double value = 0;
        if (c == u'(') {
            value = sum();
            if (current() != u')')
                throw QtyFormulaError(QStringLiteral("Klammer fehlt"), m_text, m_at);
            ++m_at;
        } else {
            value = c == u'-' ? -factor() : factor();
        }
        --m_nesting;
        return value;
    }
    return number();
}

double QtyFormula::number()
{
    const qsizetype start = m_at;
    qsizetype at = m_at;
    while (at < m_text.size() && isFormulaDigit(m_text[at]))
        ++at;
    const qsizetype wholeEnd = at;
    const bool wholePart = at > start;
    if (at + 1 < m_text.size() && isDecimalMark(m_text[at]) && isFormulaDigit(m_text[at + 1])) {
        ++at;
        while (at < m_text.size() && isFormulaDigit(m_text[at]))
            ++at;
    } else if (!wholePart) {
        if (atEnd())
            throw QtyFormulaError(QStringLiteral("Zahl fehlt am Ende"), m_text, m_at);
        throw QtyFormulaError(QStringLiteral("Zahl erwartet bei „%1“").arg(characterAt()), m_text, m_at);
    }
    m_at = at;
    QString digits = m_text.mid(start, at - start);
    digits.replace(u',', u'.');
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (ok)
        return value;
    // Out of range: past the largest double with a whole part, else below the smallest.
    const bool whole = std::any_of(m_text.cbegin() + start, m_text.cbegin() + wholeEnd,
                                   [](QChar c) { return c >= u'1' && c <= u'9'; });
    return whole ? std::numeric_limits<double>::infinity() : 0.0;
}
