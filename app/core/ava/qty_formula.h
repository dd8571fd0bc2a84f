#pragma once

#include "core/util/zarn_error.h"

#include <QString>
#include <optional>

// A formula that cannot be read, or whose value is not finite: the message, the cleaned text and
// the read position in it.
class QtyFormulaError : public ZarnError {
public:
    QtyFormulaError(const QString& message, const QString& text, qsizetype position)
        : ZarnError(message), m_text(text), m_position(position)
    {
    }
    const QString& text() const noexcept { return m_text; }
    qsizetype position() const noexcept { return m_position; }

private:
    QString m_text;
    qsizetype m_position;
};

// Nested past what is evaluated: not a format error, so tryEval passes it on.
class QtyFormulaDepthError : public ZarnError {
public:
    QtyFormulaDepthError() : ZarnError(QStringLiteral("Der Rechenansatz ist zu tief verschachtelt.")) {}
};

// One line of a quantity take-off such as "4,20 [Wand Nord] * 2,75": comments in brackets and
// white space are dropped, then + - * / (also x, ×, ·, :) and parentheses are evaluated with a
// "." or "," as decimal mark.
class QtyFormula {
public:
    // "(", "-" and "+" each open a level; deeper formulas raise QtyFormulaDepthError.
    static constexpr int maxNesting = 200;

    // Nothing when the formula is empty after cleaning; QtyFormulaError when it cannot be read.
    static std::optional<double> eval(const QString& formula);
    // Nothing also where eval raises QtyFormulaError.
    static std::optional<double> tryEval(const QString& formula);

private:
    explicit QtyFormula(QString text) : m_text(std::move(text)) {}

    double sum();
    double product();
    double factor();
    double number();
    QChar current() const { return m_at < m_text.size() ? m_text[m_at] : QChar(); }
    bool atEnd() const { return m_at >= m_text.size(); }
    QString characterAt() const;

    QString m_text;
    qsizetype m_at = 0;
    int m_nesting = 0;
};
