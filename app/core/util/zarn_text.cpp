/*
 * Applies one fixed notion of white space to trimming and to regular expressions, and checks or
 * decodes bytes as UTF-8. A single sorted table of ranges feeds both isWhiteSpace(), which trim()
 * asks, and the class texts that ecmaPattern() writes in place of \s and \S, so the two agree.
 * ecmaRegex() then compiles that translation from ECMAScript syntax into the PCRE syntax behind
 * QRegularExpression.
 */
#include "core/util/zarn_text.h"

#include <QStringDecoder>
#include <cstring>

namespace {

struct TextRange {
    char32_t first;
    char32_t last;
};

// Unicode White_Space and U+FEFF, ascending.
constexpr TextRange whiteSpaceRanges[] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
    {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF},
};

constexpr char32_t lastCodePoint = 0x10FFFF;

QString codePoint(char32_t c)
{
    return QStringLiteral("\\x{%1}").arg(uint(c), 0, 16);
}

QString rangeText(char32_t first, char32_t last)
{
    return first == last ? codePoint(first) : codePoint(first) + QLatin1Char('-') + codePoint(last);
}

// The members of a class (without its brackets): the white space, or everything else.
const QString& whiteSpaceMembers()
{
    static const QString members = [] {
        QString text;
        for (const TextRange& range : whiteSpaceRanges)
            text += rangeText(range.first, range.last);
        return text;
    }();
    return members;
}

const QString& otherMembers()
{
    // Collects the gaps between the ranges, which must be ascending and must not overlap: first
    // \x{0}-\x{8}, then, after 0x0D, \x{e}-\x{1f}.
    static const QString members = [] {
        QString text;
        char32_t next = 0;
        for (const TextRange& range : whiteSpaceRanges) {
            if (range.first > next)
                text += rangeText(next, range.first - 1);
            next = range.last + 1;
        }
        text += rangeText(next, lastCodePoint);
        return text;
    }();
    return members;
}

const QString lineTerminatorMembers = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

bool ZarnText::isWhiteSpace(char32_t c)
{
    // The ascending order allows the early exit: "A" (0x41) stops at the range of 0x85.
    for (const TextRange& range : whiteSpaceRanges) {
        if (c < range.first)
            return false;
        if (c <= range.last)
            return true;
    }
    return false;
}

QString ZarnText::trim(const QString& text)
{
    // Every white-space character lies in the BMP, so one code unit is one character here.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    // In text that is all white space, begin has already reached end, so this loop does nothing
    // and the result is empty.
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

qsizetype ZarnText::charCount(const QString& text)
{
    // A surrogate pair is two code units but one character, so its low half is taken off: "a" and
    // an emoji outside the BMP have size 3 and count 2.
    qsizetype count = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate())
            --count;
    return count;
}

QString ZarnText::lower(const QString& text)
{
    return text.toLower();
}

QString ZarnText::upper(const QString& text)
{
    // The result can be longer than the input: "ß" becomes "SS".
    return text.toUpper();
}

bool ZarnText::isStrictUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            quint64 w = 0;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        // Bounds of the second byte. Four lead bytes narrow them: E0 and F0 to refuse overlong
        // forms, ED to refuse surrogates, F4 to refuse values above U+10FFFF. ED A0 80 thus fails,
        // as A0 exceeds 9F.
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid; this check also keeps the reads
        // below inside the buffer.
        if (i + len > n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

QString ZarnText::decodeUtf8OrLatin1(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() is meaningful only
    // after it. Stateless makes a sequence cut off at the end an error instead of a remainder kept
    // for another call.
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QString ZarnText::ecmaPattern(const QString& pattern, QRegularExpression::PatternOptions options)
{
    const bool multiline = options.testFlag(QRegularExpression::MultilineOption);
    const bool dotAll = options.testFlag(QRegularExpression::DotMatchesEverythingOption);
    const auto isSpaceEscape = [&](qsizetype at) {
        return at + 1 < pattern.size() && pattern[at] == u'\\' && (pattern[at + 1] == u's' || pattern[at + 1] == u'S');
    };
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < n) {
            const QChar d = pattern[i + 1];
            if (d == u's' || d == u'S') {
                const QString& members = d == u's' ? whiteSpaceMembers() : otherMembers();
                // Inside a class the brackets are already open, so only the bare members are
                // added.
                out += inClass ? members : QLatin1Char('[') + members + QLatin1Char(']');
                ++i;
                // A "-" beside a class escape is a literal one, never a range.
                if (inClass && i + 1 < n && pattern[i + 1] == u'-') {
                    out += QLatin1String("\\-");
                    ++i;
                }
                continue;
            }
            if (d == u'u' && i + 5 < n && isHexDigit(pattern[i + 2]) && isHexDigit(pattern[i + 3]) &&
                isHexDigit(pattern[i + 4]) && isHexDigit(pattern[i + 5])) {
                out += QLatin1String("\\x{") + pattern.mid(i + 2, 4) + QLatin1Char('}');
                i += 5;
                continue;
            }
            // Both characters go out together, so an escaped bracket such as \[ or \] never opens
            // or closes a class.
            out += c;
            out += d;
            ++i;
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            // PCRE could read "[:" as the start of a POSIX class name; in ECMAScript the bracket
            // is a plain member.
            if (c == u'[')
                out += QLatin1String("\\[");
            else if (c == u'-' && isSpaceEscape(i + 1))
                out += QLatin1String("\\-");
            else
                out += c;
            continue;
        }
        if (c == u'[') {
            // ECMAScript's empty class matches nothing, whereas PCRE would take the "]" as its
            // first member. (?!) fails at every position.
            if (pattern.mid(i, 2) == QLatin1String("[]")) {
                out += QLatin1String("(?!)");
                ++i;
                continue;
            }
            if (pattern.mid(i, 3) == QLatin1String("[^]")) {
                out += QLatin1Char('[') + whiteSpaceMembers() + otherMembers() + QLatin1Char(']');
                i += 2;
                continue;
            }
            inClass = true;
            out += c;
            if (i + 1 < n && pattern[i + 1] == u'^') {
                out += u'^';
                ++i;
            }
            continue;
        }
        // PCRE's "$" without multiline also matches before a final newline, \z only at the very
        // end. The multiline forms are double negatives: "no character other than a line
        // terminator follows" holds before a terminator and at the end of the text; "^" looks
        // behind in the same way.
        if (c == u'.' && !dotAll)
            out += QLatin1String("[^") + lineTerminatorMembers + QLatin1Char(']');
        else if (c == u'$')
            out += multiline ? QLatin1String("(?![^") + lineTerminatorMembers + QLatin1String("])")
                             : QStringLiteral("\\z");
        else if (c == u'^' && multiline)
            out += QLatin1String("(?<![^") + lineTerminatorMembers + QLatin1String("])");
        else
            out += c;
    }
    return out;
}

QRegularExpression ZarnText::ecmaRegex(const QString& pattern, QRegularExpression::PatternOptions options)
{
    // Multiline is left out because ecmaPattern() has already written its effect into the anchors.
    // The dot option stays, since "." was then copied unchanged.
    QRegularExpression::PatternOptions kept =
        options & (QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QRegularExpression re(ecmaPattern(pattern, options), kept);
    re.optimize();
    return re;
}
