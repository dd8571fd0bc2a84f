/*
 * Holds ZarnText to ECMAScript's rules where Qt's own differ: which characters are white space,
 * and what a pattern means once it is turned into a QRegularExpression. Tables pair an input with
 * its expected outcome, and the regex cases are first checked for validity and then matched. The
 * last test takes larger patterns and one very long text to see that they compile and scan
 * through.
 */
#include "core/util/zarn_text.h"

#include <gtest/gtest.h>

TEST(ZarnTextTest, TrimRemovesUnicodeWhiteSpaceAndTheByteOrderMark)
{
    struct Case {
        QString text;
        QString trimmed;
    };
    // The fourth row keeps a byte order mark inside the text: trimming works on the two ends.
    const Case cases[] = {
        {"\uFEFF Haus A \u00A0", "Haus A"},
        {"\u3000\u2028x\u2029\u0085", "x"},
        {"\t\r\n\v\f\u1680\u2000\u200A\u202F\u205F", ""},
        {"a \uFEFF b", "a \uFEFF b"},
        {"\u200Bx\u200B", "\u200Bx\u200B"}, // zero-width space is no white space
        {"", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ZarnText::trim(k.text), k.trimmed) << k.text.toStdString();
    // What QString::trimmed leaves behind.
    EXPECT_EQ(QStringLiteral("\uFEFFx").trimmed(), QStringLiteral("\uFEFFx"));

    EXPECT_EQ(ZarnText::upper(QStringLiteral("Straße")), "STRASSE");
    EXPECT_EQ(ZarnText::lower(QStringLiteral("ÄÖÜ İ")), "äöü i\u0307");
}

TEST(ZarnTextTest, EcmaRegexKeepsTheMeaningOfTheEcmaScriptPattern)
{
    using Options = QRegularExpression::PatternOptions;
    const Options caseless = QRegularExpression::CaseInsensitiveOption;
    const Options multiline = QRegularExpression::MultilineOption;
    struct Case {
        // UTF-8 bytes, since some patterns hold non-ASCII letters; hence fromUtf8 below.
        const char* pattern;
        Options options;
        QString text;
        bool matches;
    };
    // Many rows come in pairs around one rule. For "$", Qt's default would also accept the
    // position before a final line break, so "12\n" must fail where "12" matches.
    const Case cases[] = {
        {"^\\d+$", {}, "12", true},
        {"^\\d+$", {}, "\u0663", false}, // an Arabic-Indic digit
        {"^\\d+$", {}, "12\n", false},   // "$" is the very end
        {"^\\w$", {}, "ä", false},
        {"\\bHaus\\b", {}, "Haus-Nr", true},
        {"\\bx", {}, "äx", true}, // "ä" is no word character
        {"^\\s+$", {}, "\u00A0\uFEFF\u3000\u2028\t", true},
        {"^\\s+$", {}, "\u200B", false},
        {"^[\\s]+$", {}, "\uFEFF ", true},
        {"^[^\\s]+$", {}, "ab\u00A0", false},
        {"^[\\S]+$", {}, "äb😀", true},
        {"^\\S+$", {}, "a b", false},
        {"^[^\\S]$", {}, "\u00A0", true},
        {"^[\\s\\S]+$", {}, "a\n\u00A0", true},
        {"^[\\s-]+$", {}, "- -", true},
        {"^[a\\s-z]+$", {}, "-", true}, // "-" beside a class escape is literal
        {"^[a\\s-z]+$", {}, "m", false},
        {"^a.b$", {}, "a\rb", false},
        {"^a.b$", {}, "a\u2028b", false},
        {"^a.b$", {}, "a-b", true},
        {"^a.b$", QRegularExpression::DotMatchesEverythingOption, "a\rb", true},
        {"^b$", {}, "a\r\nb\r\nc", false},
        {"^b$", multiline, "a\r\nb\r\nc", true},
        {"^b$", multiline, "a\u2028b", true},
        {"\\u00e4", {}, "ä", true},
        {"[]", {}, "a", false},
        {"^[^]$", {}, "\n", true},
        {"^[a-z]+$", caseless, "HAUS", true},
        {"^ä$", caseless, "Ä", true},
        {"^a\\.(?:b|c)+?$", {}, "a.bc", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.pattern) + " on " + k.text.toStdString());
        const QRegularExpression re = ZarnText::ecmaRegex(QString::fromUtf8(k.pattern), k.options);
        // An invalid expression matches nothing, so without this stop the rows that expect no
        // match would pass for the wrong reason.
        ASSERT_TRUE(re.isValid()) << re.errorString().toStdString() << " "
                                  << ZarnText::ecmaPattern(QString::fromUtf8(k.pattern), k.options).toStdString();
        // A search, not a full match; rows that mean the whole text carry their own anchors.
        EXPECT_EQ(re.match(k.text).hasMatch(), k.matches);
    }
}

TEST(ZarnTextTest, EcmaRegexCompilesTheReadersPatternsAndScansLargeText)
{
    // The order counts: entries 0 and 5 are picked by index below.
    const char* patterns[] = {
        "<!--[\\s\\S]*?-->|<!\\[CDATA\\[[\\s\\S]*?\\]\\]>|<\\?[\\s\\S]*?\\?>|<!DOCTYPE[\\s\\S]*?>|</?[^>]+>|[^<]+",
        "^A0905[^\\r\\n]*",
        "<(?:[A-Za-z_][\\w.-]*:)?Text\\b[^>]*>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?Text\\s*>",
        "A\\s*2063[^0-9]{0,12}(20\\d{2})",
        "^-?[\\d\\s’']*[.,]?\\d+([.,]\\d+)?$",
        "^\\d{1,6}([.\\s/-]\\d{1,6})*\\.?[A-Za-z]?$",
        "^(\\d{1,6}(?:[.\\s]\\d{1,6})*\\.?[A-Za-z]?)\\s+(.+)$",
    };
    for (const char* pattern : patterns) {
        const QRegularExpression re = ZarnText::ecmaRegex(QString::fromUtf8(pattern));
        EXPECT_TRUE(re.isValid()) << pattern << ": " << re.errorString().toStdString();
    }
    // The first text needs "\s" to cover the no-break space before "0010A"; the second fails only
    // because of its final line break.
    const QRegularExpression oz = ZarnText::ecmaRegex(QString::fromUtf8(patterns[5]));
    EXPECT_TRUE(oz.match(QStringLiteral("01 02\u00A00010A")).hasMatch());
    EXPECT_FALSE(oz.match(QStringLiteral("01.02.0010\n")).hasMatch());

    // A lazy scan over several megabytes: no recursion that runs out of stack.
    const QRegularExpression tokens = ZarnText::ecmaRegex(QString::fromUtf8(patterns[0]));
    // Four million no-break spaces, 8 MB in UTF-16, between the comment marks.
    const QString comment = QStringLiteral("<!--") + QString(4'000'000, u'\u00A0') + QStringLiteral("-->");
    const QRegularExpressionMatch match = tokens.match(comment + QStringLiteral("<a>"));
    ASSERT_TRUE(match.hasMatch());
    // The match must end at the first "-->": 4 + 4,000,000 + 3 characters, without the "<a>"
    // behind it.
    EXPECT_EQ(match.capturedLength(), comment.size());
}
