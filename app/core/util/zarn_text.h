#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <string_view>

// The text rules of the LV model, its exchange readers and the performance books: what counts as
// white space, trimming, case, and their regular expressions.
namespace ZarnText {

// Unicode white space (tab to carriage return, blank, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// the line and paragraph separators, U+202F, U+205F, U+3000) and the byte-order mark U+FEFF.
bool isWhiteSpace(char32_t c);
// Without leading and trailing white space as above. QString::trimmed keeps U+FEFF, so a file's
// byte-order mark would survive it.
QString trim(const QString& text);
// Characters (code points), not UTF-16 units: the length limits of the exchange formats count so.
qsizetype charCount(const QString& text);
// Full Unicode case mapping (QString's: "ß" upper-cases to "SS").
QString lower(const QString& text);
QString upper(const QString& text);
// A file's text: UTF-8, or Latin-1 (every byte one character) when the bytes are no UTF-8.
QString decodeUtf8OrLatin1(const QByteArray& bytes);
// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8(std::string_view bytes);

// A pattern written in ECMAScript syntax, with its meaning, on QRegularExpression: \d, \w and \b
// stay ASCII (no Unicode properties); \s and \S (also inside a class) are the white space above;
// "." stops at every line terminator (LF, CR, U+2028, U+2029) unless DotMatchesEverythingOption;
// "$" matches only at the very end, and with MultilineOption "^" and "$" also at every line
// terminator; \uXXXX is a code unit; "[]" matches nothing and "[^]" any character. Options other
// than case, multi-line and dot-all are ignored. Compiling is costly: keep the result (a
// function's static).
QRegularExpression ecmaRegex(const QString& pattern, QRegularExpression::PatternOptions options = {});

// The pattern as QRegularExpression reads it (for tests and messages).
QString ecmaPattern(const QString& pattern, QRegularExpression::PatternOptions options = {});

} // namespace ZarnText
