/*
 * Checks the evaluation of quantity formulas and its ways of failing. Blanks and bracketed
 * comments are taken out first, then the rest is calculated; nothing left means no value, not an
 * error. For a malformed formula eval throws with message, cleaned text and position, while
 * tryEval gives no value. Too deep nesting is a separate error that passes through tryEval as
 * well.
 */
#include "core/ava/qty_formula.h"

#include <gtest/gtest.h>

TEST(QtyFormulaTest, EvaluatesLeftToRightWithBothDecimalMarks)
{
    struct Case {
        QString formula;
        double value;
    };
    // Multiplication and division bind tighter than plus and minus, so 2+3*4 is 14. Left to right
    // holds among operators of equal rank: 8-2-1 is 5 and 16/4/2 is 2.
    const Case cases[] = {
        {"12,5 × 3", 37.5},
        {"2x3x4", 24},
        {"2X3·4", 24},
        {"(2+3)*4", 20},
        {"2+3*4", 14},
        {"10/4", 2.5},
        {"10:4", 2.5},
        {"8-2-1", 5},
        {"16/4/2", 2},
        {"--3", 3},
        {"-(2)", -2},
        {"+4", 4},
        {"2*-3", -6},
        {"4,20 [Wand Nord] * 2,75 [Höhe]", 11.55},
        {",5", 0.5},
        {"1.5", 1.5},
        {"\uFEFF1\u00A0+\u20032\n", 3},
        {"[a]2[b]*[c]3", 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.formula.toStdString());
        const std::optional<double> value = QtyFormula::eval(k.formula);
        ASSERT_TRUE(value.has_value());
        // Compares with a small tolerance, because factors such as 4.2 have no exact binary form.
        EXPECT_DOUBLE_EQ(*value, k.value);
        EXPECT_EQ(QtyFormula::tryEval(k.formula), value);
    }
    for (const QString& empty : {QString(), QStringLiteral("   "), QStringLiteral("[nur Kommentar]")}) {
        EXPECT_EQ(QtyFormula::eval(empty), std::nullopt);
        EXPECT_EQ(QtyFormula::tryEval(empty), std::nullopt);
    }
}

TEST(QtyFormulaTest, FormatErrorsCarryTheMessageTextAndPosition)
{
    struct Case {
        QString formula;
        QString message;
        QString text;
        qsizetype position;
    };
    // Positions count UTF-16 units in the cleaned text, not in the input. Division by zero is
    // reported at the end of the text: "0/0 + 1" becomes "0/0+1" with position 5. A number takes
    // one decimal mark, so "1.234,5" fails at the comma. An unclosed bracket is no comment and
    // stays in the text.
    const Case cases[] = {
        {"1/0", "Division durch 0", "1/0", 3},
        {"0/0 + 1", "Division durch 0", "0/0+1", 5},
        {"2*(3+4", "Klammer fehlt", "2*(3+4", 6},
        {"2*", "Zahl fehlt am Ende", "2*", 2},
        {"2*a", "Zahl erwartet bei „a“", "2*a", 2},
        {"1.234,5", "Unerwartetes Zeichen „,“", "1.234,5", 5},
        {"2)", "Unerwartetes Zeichen „)“", "2)", 1},
        {"()", "Zahl erwartet bei „)“", "()", 1},
        {"3 [offen", "Unerwartetes Zeichen „[“", "3[offen", 1},
        {"1..5", "Unerwartetes Zeichen „.“", "1..5", 1},
        {"2*😀", "Zahl erwartet bei „😀“", "2*😀", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.formula.toStdString());
        try {
            QtyFormula::eval(k.formula);
            ADD_FAILURE() << "no error";
        } catch (const QtyFormulaError& error) {
            EXPECT_EQ(error.message(), k.message);
            EXPECT_EQ(error.text(), k.text);
            EXPECT_EQ(error.position(), k.position);
        }
        EXPECT_EQ(QtyFormula::tryEval(k.formula), std::nullopt);
    }
}

TEST(QtyFormulaTest, NestingPastTheLimitIsNoFormatError)
{
    const auto repeated = [](const char* piece, int count) { return QString::fromUtf8(piece).repeated(count); };
    // The result is a positive 3 only with an even number of minus signs, so this line also
    // depends on maxNesting being even.
    EXPECT_EQ(QtyFormula::eval(repeated("-", QtyFormula::maxNesting) + "3"), 3);
    EXPECT_EQ(QtyFormula::eval(repeated("(", 200) + "1" + repeated(")", 200)), 1);
    // Signs and parentheses share one limit: 100 pairs make 200 levels and pass, while the 101
    // pairs of signs below make 202 and fail.
    EXPECT_EQ(QtyFormula::eval(repeated("(-", 100) + "1" + repeated(")", 100)), 1);
    for (const QString& deep : {repeated("-", 201) + "3", repeated("(", 201) + "1" + repeated(")", 201),
                                repeated("+-", 101) + "1", repeated("(", 100000)}) {
        try {
            // Uses tryEval on purpose, to show that the depth error is not turned into an empty
            // result. The last formula also lacks its closing parentheses, but the depth is
            // reported first.
            QtyFormula::tryEval(deep);
            ADD_FAILURE() << "no error";
        } catch (const QtyFormulaDepthError& error) {
            EXPECT_EQ(error.message(), "Der Rechenansatz ist zu tief verschachtelt.");
        }
    }
    // A long flat formula is no nesting.
    EXPECT_EQ(QtyFormula::eval("1" + repeated("+1", 99999)), 100000);
}
