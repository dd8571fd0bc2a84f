/*
 * Turns the bytes of a STEP file into numbered entities whose arguments are read on demand.
 * parseFile loads the bytes in chunks, and parse checks the markers, reads two header values and
 * runs one index pass that notes each entity's type and the position of its opening parenthesis.
 * Type lookups, counts and walks over numbers work from that index alone; args goes back to the
 * noted position, parses the list there and caches it. The noted positions point into the kept
 * bytes, which therefore must stay unchanged for the life of the object. Strings are decoded
 * during that later parse, and damaged arguments give nulls or shorter lists instead of errors.
 */
#include "core/bim/ifc_step.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// First size of the two slot arrays. It must not be 0, because record grows them by doubling.
constexpr qint64 startSlots = 65536;
// Arrays grow up to this many slots at least; beyond max(this, file size + 1) numbers go to a map.
constexpr qint64 minSlotLimit = 1048576;
// Lists nested deeper than this are skipped and read as null.
constexpr int maxListDepth = 256;
// How often the index pass reports progress and looks at the cancel token.
constexpr qint64 reportEvery = qint64(8) * 1024 * 1024;

// Entity positions are stored as 32-bit numbers, so the byte count has to stay within their range.
QString tooLargeMessage()
{
    return QStringLiteral("Die IFC-Datei ist größer als 2 GB und kann nicht gelesen werden.");
}

// Stands in wherever there is no list, so callers can dereference the pointer without a check.
// Being static, it also lets listPtr return a reference that outlives the call.
const IfcListPtr& sharedEmptyList()
{
    static const IfcListPtr empty = std::make_shared<const IfcList>();
    return empty;
}

// A static object, because text and typeOf return references and need something lasting to refer
// to when there is no text.
const QString& emptyText()
{
    static const QString empty;
    return empty;
}

// Narrower than the isSpace of the header scans, which also takes vertical tab and form feed.
bool isWs(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ASCII letters alone change, independent of the locale; 'a' (97) becomes 'A' (65), and bytes from
// 0x80 up pass through as they are.
char upper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 32) : char(c);
}

// The first position of `pattern` at or after `from`, or -1.
qint64 indexOf(std::string_view bytes, std::string_view pattern, qint64 from)
{
    const size_t at = bytes.find(pattern, size_t(from));
    return at == std::string_view::npos ? -1 : qint64(at);
}

// The position of the next byte c at or after `from`, or the byte count.
qint64 next(std::string_view bytes, char c, qint64 from)
{
    // Without this exit the length passed to memchr, size minus from, would wrap round to a huge
    // number for a start beyond the end.
    if (from >= qint64(bytes.size()))
        return qint64(bytes.size());
    const void* at = std::memchr(bytes.data() + from, c, bytes.size() - size_t(from));
    return at ? static_cast<const char*>(at) - bytes.data() : qint64(bytes.size());
}

// After a string's opening quote: the position of its closing quote (a doubled quote stays inside),
// or the byte count.
qint64 stringEnd(std::string_view bytes, qint64 pos)
{
    const qint64 n = qint64(bytes.size());
    // In it''s' the first quote has another one behind it, so the search resumes after the pair
    // and stops at the last quote. When no quote is left, next gives the byte count, the test for
    // a second quote fails, and that count is returned.
    for (;;) {
        pos = next(bytes, '\'', pos);
        if (pos + 1 < n && bytes[size_t(pos + 1)] == '\'') {
            pos += 2;
            continue;
        }
        return pos;
    }
}

// From an opening parenthesis: the position after the matching ")", the position of a ";" at the
// outer level, or the byte count.
qint64 skipBalanced(std::string_view bytes, qint64 pos)
{
    // A table built at compile time: ordinary bytes cost one lookup, and just the four bytes that
    // can change the state reach the branches below.
    static constexpr std::array<bool, 256> stops = [] {
        std::array<bool, 256> t{};
        t['\''] = t['('] = t[')'] = t[';'] = true;
        return t;
    }();
    const qint64 n = qint64(bytes.size());
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    qint64 depth = 0;
    while (pos < n) {
        const unsigned char c = data[pos];
        if (!stops[c]) {
            ++pos;
            continue;
        }
        if (c == '\'') {
            // Strings are jumped over whole, as parentheses and semicolons inside quotes are text.
            // In ('a)',(2)) the first ")" is not counted, the second lowers the depth from 2 to 1,
            // and the third ends the search.
            pos = stringEnd(bytes, pos + 1);
            if (pos < n)
                ++pos;
        } else if (c == '(') {
            ++depth;
            ++pos;
        } else if (c == ')') {
            if (depth == 1)
                return pos + 1;
            --depth;
            ++pos;
        } else { // ';'
            // Started on "(", the depth is at least 1 until the matching ")" returns, so a ";"
            // inside the list is passed over like any other byte.
            if (depth <= 0)
                return pos;
            ++pos;
        }
    }
    return n;
}

// Decimal digits from pos, saturating at the largest 64-bit number; pos ends after them.
qint64 readNumber(std::string_view bytes, qint64& pos)
{
    const qint64 n = qint64(bytes.size());
    qint64 value = 0;
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    while (pos < n && bytes[size_t(pos)] >= '0' && bytes[size_t(pos)] <= '9') {
        const int digit = bytes[size_t(pos)] - '0';
        // The test runs before the multiplication, so nothing overflows. With 922337203685477580
        // read so far, a 7 still fits and gives exactly the largest number, while an 8 saturates.
        // Once saturated, the value stays there for all further digits. Without a single digit the
        // result is 0, which index does not record.
        value = value > (top - digit) / 10 ? top : value * 10 + digit;
        ++pos;
    }
    return value;
}

QString latin1(std::string_view bytes)
{
    // Latin-1 maps each byte to one character, so this conversion cannot fail, whatever the bytes
    // are.
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

int hexDigit(unsigned char c)
{
    // Setting bit 0x20 folds capitals onto small letters: 'A' (65) becomes 97, and 97 - 87 is 10;
    // 'f' (102) gives 15.
    return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 87;
}

// Hex digits read without validation, as the format's writers are trusted to give them.
int64_t hexValue(std::string_view bytes, size_t at, int count)
{
    // 64 bits leave room above eight digits: FFFFFFFF stays the positive 4294967295, which
    // appendCodePoint then replaces with U+FFFD instead of seeing a negative number.
    int64_t value = 0;
    for (int k = 0; k < count; ++k)
        value = value * 16 + hexDigit(static_cast<unsigned char>(bytes[at + size_t(k)]));
    return value;
}

void appendCodePoint(QString& out, int64_t cp)
{
    // Surrogates and numbers beyond the Unicode range are no characters of their own; each becomes
    // one replacement character, so the rest of the string is still read.
    if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out.append(QChar(0xFFFD));
        return;
    }
    const char32_t c = char32_t(cp);
    out.append(QString::fromUcs4(&c, 1));
}

// Code units of one \X2\ run: surrogate pairs give one character, a lone surrogate U+FFFD.
void appendUtf16(QString& out, const std::vector<char16_t>& units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // The pair test has to come before the test for a lone surrogate, which would match both
        // halves. D83D followed by DE00 is appended as two units forming the one character
        // U+1F600, and the extra ++i steps over the second half.
        if (QChar::isHighSurrogate(u) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1])) {
            out.append(QChar(u));
            out.append(QChar(units[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out.append(QChar(0xFFFD));
        } else {
            out.append(QChar(u));
        }
    }
}

bool startsWith(std::string_view bytes, size_t at, std::string_view what)
{
    // The length is compared first: it keeps `at` within the bytes, beyond which
    // string_view::compare throws.
    return bytes.size() >= at + what.size() && bytes.compare(at, what.size(), what) == 0;
}

// The argument parser: a cursor over bytes, made per parse.
class ArgParser {
public:
    // The bytes are viewed, not copied, so they must outlive the parser. The values it returns own
    // their text and do not depend on the bytes afterwards.
    ArgParser(std::string_view bytes, qint64 pos) : m_bytes(bytes), m_pos(pos) {}

    // Reads from the cursor to the matching ")" by recursive descent, with value and nested
    // calling back into it. Anything but "(" at the cursor gives the shared empty list. When the
    // bytes end before the ")", the values read so far are returned.
    IfcListPtr parseList(int depth = 0)
    {
        ws();
        if (atEnd() || peek() != '(')
            return sharedEmptyList();
        ++m_pos;
        ws();
        auto list = std::make_shared<IfcList>();
        if (!atEnd() && peek() == ')') {
            ++m_pos;
            return list;
        }
        for (;;) {
            // Before the end of the bytes, value takes at least one byte and the separator below
            // takes another, so the loop ends on any input, at the latest at the last byte.
            list->push_back(value(depth + 1));
            // Nested lists are parsed by the same parser and add to the same counter: (1,(2,3))
            // counts two values outside and two inside, four in all.
            ++m_values;
            ws();
            if (atEnd())
                return list;
            const char c = m_bytes[size_t(m_pos++)];
            if (c == ')')
                return list;
            // "," continues; any other byte is dropped.
        }
    }

    // The values of all lists parsed so far, nested ones included.
    std::size_t values() const { return m_values; }

private:
    bool atEnd() const { return m_pos >= qint64(m_bytes.size()); }
    // Has no bounds check of its own; each caller makes sure of atEnd first.
    char peek() const { return m_bytes[size_t(m_pos)]; }

    void ws()
    {
        while (!atEnd() && isWs(static_cast<unsigned char>(peek())))
            ++m_pos;
    }

    // A list below `depth` enclosing lists, or null when that is too deep (skipped whole).
    IfcValue nested(int depth)
    {
        // The limit bounds the recursion and with it the stack. skipBalanced counts depth in a
        // variable instead of recursing, and leaves the cursor behind the matching ")", so the
        // enclosing list continues with its next value.
        if (depth >= maxListDepth) {
            m_pos = skipBalanced(m_bytes, m_pos);
            return {};
        }
        return parseList(depth);
    }

    // The first byte after white space decides the kind. `depth` is the number of lists around the
    // value, handed on to nested. An unknown byte is consumed and read as null, which keeps
    // parseList moving.
    IfcValue value(int depth)
    {
        ws();
        if (atEnd())
            return {};
        const unsigned char c = static_cast<unsigned char>(peek());
        switch (c) {
        case '$':
            ++m_pos;
            return {};
        case '*':
            ++m_pos;
            return IfcDerived{};
        case '#': {
            ++m_pos;
            return IfcRef{readNumber(m_bytes, m_pos)};
        }
        case '\'':
            return string();
        case '(':
            return nested(depth);
        case '.': {
            // For .T. the closing dot lies two bytes after the opening one, so one byte, T, is
            // taken. If the closing dot is missing, `end` is the byte count: the enum takes all
            // that remains, and the minimum below keeps the cursor from passing the end.
            const qint64 end = next(m_bytes, '.', m_pos + 1);
            IfcEnum e{latin1(m_bytes.substr(size_t(m_pos + 1), size_t(end - m_pos - 1)))};
            m_pos = std::min<qint64>(end + 1, qint64(m_bytes.size()));
            return e;
        }
        case '"': {
            // The content between double quotes is kept undecoded but gets the same kind as a
            // string, so callers cannot tell the two apart by kind.
            const qint64 end = next(m_bytes, '"', m_pos + 1);
            QString text = latin1(m_bytes.substr(size_t(m_pos + 1), size_t(end - m_pos - 1)));
            m_pos = std::min<qint64>(end + 1, qint64(m_bytes.size()));
            return text;
        }
        default:
            break;
        }
        if ((c >= '0' && c <= '9') || c == '+' || c == '-')
            return number();
        if (isLetter(c)) {
            const qint64 from = m_pos;
            while (!atEnd() && isNameByte(static_cast<unsigned char>(peek())))
                ++m_pos;
            // Upper case here matches the index pass, which also stores type names in upper case.
            QString keyword = latin1(m_bytes.substr(size_t(from), size_t(m_pos - from))).toUpper();
            ws();
            // A keyword without parentheses, with empty ones, or with a list nested too deeply
            // keeps this null value, which inner later presents as a null IfcValue.
            IfcTyped typed{std::move(keyword), nullptr};
            if (!atEnd() && peek() == '(') {
                const IfcValue inner = nested(depth);
                // The parentheses are parsed as a list and its first value is taken out, so
                // IFCLABEL('x') holds the text x and not a list with one entry.
                if (!inner.list().empty())
                    typed.value = std::make_shared<const IfcValue>(inner.list().front());
            }
            return typed;
        }
        ++m_pos;
        return {};
    }

    // Collects every byte that can occur in a number and leaves the judgement to from_chars, which
    // must use up the whole text. 12-3 is therefore collected as one piece and read as null, not
    // as 12.
    IfcValue number()
    {
        const qint64 from = m_pos++;
        bool real = false;
        while (!atEnd()) {
            const char c = peek();
            if (c == '.' || c == 'E' || c == 'e')
                real = true;
            else if (!((c >= '0' && c <= '9') || c == '+' || c == '-'))
                break;
            ++m_pos;
        }
        std::string_view text = m_bytes.substr(size_t(from), size_t(m_pos - from));
        // from_chars takes no "+" sign; a sign after it makes no number.
        if (!text.empty() && text.front() == '+') {
            text.remove_prefix(1);
            if (!text.empty() && (text.front() == '+' || text.front() == '-'))
                return {};
        }
        const char* first = text.data();
        const char* last = first + text.size();
        // A whole number beyond 64 bits fails here and falls through to the conversion below, so
        // it is kept as a real with a double's precision instead of being lost.
        if (!real) {
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(first, last, integer);
            if (error == std::errc() && end == last && first != last)
                return integer;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last && first != last)
            return value;
        return {};
    }

    IfcValue string()
    {
        // The cut leaves out the outer quotes but keeps doubled quotes and escapes as written;
        // decodeStepString resolves them.
        const qint64 end = stringEnd(m_bytes, m_pos + 1);
        const std::string_view raw = m_bytes.substr(size_t(m_pos + 1), size_t(end - m_pos - 1));
        m_pos = std::min<qint64>(end + 1, qint64(m_bytes.size()));
        return decodeStepString(raw);
    }

    std::string_view m_bytes;
    qint64 m_pos;
    std::size_t m_values = 0;
};

// The first match of FILE_SCHEMA\s*\(\s*\(\s*'([^']*)' in the header, its group.
QString headerSchema(std::string_view header)
{
    static constexpr std::string_view key = "FILE_SCHEMA";
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // An occurrence not followed by the two parentheses and the quote is passed over and the
    // search goes on one byte later. For FILE_SCHEMA(('IFC4')) the cursor p ends behind the quote,
    // and the text up to the next quote, IFC4, is the result.
    for (qint64 at = indexOf(header, key, 0); at >= 0; at = indexOf(header, key, at + 1)) {
        size_t p = size_t(at) + key.size();
        bool ok = true;
        for (char want : {'(', '(', '\''}) {
            while (p < header.size() && isSpace(header[p]))
                ++p;
            if (p >= header.size() || header[p] != want) {
                ok = false;
                break;
            }
            ++p;
        }
        if (!ok)
            continue;
        const size_t close = header.find('\'', p);
        // With no quote left, no later occurrence can match either.
        if (close == std::string_view::npos)
            return {};
        return latin1(header.substr(p, close - p));
    }
    return {};
}

// FILE_NAME\s*\((.*)\)\s*; with "." matching line ends: the greedy group reaches the last ")"
// that optional white space and ";" follow. Found by scans, so a large header costs one pass.
QString headerApplication(std::string_view header)
{
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qint64 lastClose = -1;
    // Walks back from the last ";" to the first one that directly follows a ")" apart from white
    // space. The check for position 0 stops semi - 1 from wrapping round.
    for (size_t semi = header.rfind(';'); semi != std::string_view::npos;) {
        qint64 p = qint64(semi) - 1;
        while (p >= 0 && isSpace(header[size_t(p)]))
            --p;
        if (p >= 0 && header[size_t(p)] == ')') {
            lastClose = p;
            break;
        }
        semi = semi == 0 ? std::string_view::npos : header.rfind(';', semi - 1);
    }
    if (lastClose < 0)
        return {};
    static constexpr std::string_view key = "FILE_NAME";
    for (qint64 at = indexOf(header, key, 0); at >= 0 && at < lastClose; at = indexOf(header, key, at + 1)) {
        size_t p = size_t(at) + key.size();
        while (p < header.size() && isSpace(header[p]))
            ++p;
        if (p >= header.size() || header[p] != '(' || qint64(p) >= lastClose)
            continue;
        // The text can reach beyond FILE_NAME, because lastClose may belong to a later header
        // entry. That does no harm: parseList stops at the ")" matching this added "(", and the
        // rest is never parsed.
        std::string text = "(";
        text.append(header.substr(p + 1, size_t(lastClose) - p - 1));
        text.push_back(')');
        try {
            const IfcListPtr items = ArgParser(text, 0).parseList();
            const auto item = [&](size_t index, size_t atLeast) {
                return items->size() >= atLeast && (*items)[index].kind() == IfcValue::Kind::text
                           ? (*items)[index].text().trimmed()
                           : QString();
            };
            // The sixth value is preferred. When it is absent, not a text or blank after trimming,
            // the fifth is taken under the same conditions, and an empty string is the last
            // resort.
            const QString system = item(5, 6);
            return system.isEmpty() ? item(4, 5) : system;
        } catch (...) {
            // The application name is a mere extra, so a failure while reading it leaves it empty
            // and does not stop the file from being opened.
            return {};
        }
    }
    return {};
}

} // namespace

// ---- values ------------------------------------------------------------------------------------

QString IfcRef::text() const
{
    return QStringLiteral("#") + QString::number(id);
}

QString IfcEnum::text() const
{
    return QStringLiteral(".") + value + QStringLiteral(".");
}

const IfcValue& IfcTyped::inner() const
{
    static const IfcValue null;
    return value ? *value : null;
}

QString IfcTyped::text() const
{
    return type + QStringLiteral("(") + inner().textForm() + QStringLiteral(")");
}

// Does not convert: a real gives 0 here, whereas number takes integers and reals alike. As 0 is
// also a regular value, kind has to be asked where the difference matters.
qint64 IfcValue::integer() const
{
    const qint64* v = std::get_if<qint64>(&m_v);
    return v ? *v : 0;
}

double IfcValue::number() const
{
    if (const qint64* v = std::get_if<qint64>(&m_v))
        return double(*v);
    const double* v = std::get_if<double>(&m_v);
    return v ? *v : 0.0;
}

const QString& IfcValue::text() const
{
    const QString* v = std::get_if<QString>(&m_v);
    return v ? *v : emptyText();
}

// The reference points into the list this value shares, so it must not be used after the last
// holder of that list is gone.
const IfcList& IfcValue::list() const
{
    return *listPtr();
}

const IfcListPtr& IfcValue::listPtr() const
{
    const IfcListPtr* v = std::get_if<IfcListPtr>(&m_v);
    return v ? *v : sharedEmptyList();
}

IfcRef IfcValue::ref() const
{
    const IfcRef* v = std::get_if<IfcRef>(&m_v);
    return v ? *v : IfcRef{};
}

const IfcEnum& IfcValue::enumeration() const
{
    static const IfcEnum none;
    const IfcEnum* v = std::get_if<IfcEnum>(&m_v);
    return v ? *v : none;
}

const IfcTyped& IfcValue::typed() const
{
    static const IfcTyped none;
    const IfcTyped* v = std::get_if<IfcTyped>(&m_v);
    return v ? *v : none;
}

// A readable form, not STEP syntax that could be parsed again: texts appear without quotes and
// escapes. A list of 1, the enum T and null reads (1,.T.,$), with nested values formed by
// recursion.
QString IfcValue::textForm() const
{
    switch (kind()) {
    case Kind::null:
        return QStringLiteral("$");
    case Kind::integer:
        return QString::number(integer());
    case Kind::real:
        return QString::fromStdString(ZarnJson::formatReal(number()));
    case Kind::text:
        return text();
    case Kind::list: {
        QStringList parts;
        for (const IfcValue& item : list())
            parts.append(item.textForm());
        return QStringLiteral("(") + parts.join(QLatin1Char(',')) + QStringLiteral(")");
    }
    case Kind::ref:
        return ref().text();
    case Kind::enumeration:
        return enumeration().text();
    case Kind::typed:
        return typed().text();
    case Kind::derived:
        return QStringLiteral("*");
    }
    return {};
}

// Kinds JSON lacks become small objects, for example {"ref": 12} for #12 and {"enum": "T"} for
// .T., so they stay distinct from numbers and texts. A derived value is the plain string "*", the
// same as a text holding an asterisk.
ordered_json IfcValue::toJson() const
{
    switch (kind()) {
    case Kind::null:
        return nullptr;
    case Kind::integer:
        return integer();
    case Kind::real:
        return number();
    case Kind::text:
        return ZarnJson::str(text());
    case Kind::list: {
        ordered_json items = ordered_json::array();
        for (const IfcValue& item : list())
            items.push_back(item.toJson());
        return items;
    }
    case Kind::ref:
        return {{"ref", ref().id}};
    case Kind::enumeration:
        return {{"enum", ZarnJson::str(enumeration().value)}};
    case Kind::typed:
        return {{"typed", ZarnJson::str(typed().type)}, {"value", typed().inner().toJson()}};
    case Kind::derived:
        return "*";
    }
    return nullptr;
}

// ---- type ranges -------------------------------------------------------------------------------

IfcIdRange::iterator IfcIdRange::next(qint64 from) const
{
    // Gives the first entity of the type at or after `from`. The slots are searched before the
    // map; as the map holds just numbers at or above the slot limit, the results come in ascending
    // order.
    iterator it;
    it.m_range = this;
    if (m_type < 0)
        return it;
    const qint64 count = std::min<qint64>(m_count, qint64(m_types->size()));
    for (qint64 id = std::max<qint64>(from, 1); id < count; ++id)
        if ((*m_types)[size_t(id)] == m_type) {
            it.m_id = id;
            return it;
        }
    for (auto far = m_far->lower_bound(std::max<qint64>(from, 1)); far != m_far->end(); ++far)
        if (far->second.first == m_type) {
            it.m_id = far->first;
            return it;
        }
    return it;
}

IfcIdRange::iterator IfcIdRange::begin() const
{
    return next(1);
}

IfcIdRange::iterator& IfcIdRange::iterator::operator++()
{
    const qint64 from = m_id + 1;
    // The last number has no successor.
    *this = m_id == std::numeric_limits<qint64>::max() ? iterator() : m_range->next(from);
    if (m_id < 0)
        m_range = nullptr;
    return *this;
}

// ---- the file ----------------------------------------------------------------------------------

QString IfcStepFile::cancelledMessage()
{
    return QStringLiteral("Das Lesen der IFC-Datei wurde abgebrochen.");
}

IfcStepFile IfcStepFile::parseFile(const QString& path, const ZarnTask::Token& token)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die IFC-Datei „%1“ kann nicht geöffnet werden.").arg(path));
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    const qint64 size = file.size();
    if (size >= maxFileSize)
        throw ZarnError(tooLargeMessage());
    QByteArray bytes;
    bytes.resize(size);
    constexpr qint64 chunk = qint64(4) * 1024 * 1024;
    qint64 done = 0;
    // Reading in pieces of 4 MiB gives the token a chance to cancel and to show progress between
    // them. A read that yields nothing before `size` is reached throws, so a partly filled buffer
    // never gets to parse.
    while (done < size) {
        if (token.cancelled())
            throw ZarnError(IfcStepFile::cancelledMessage());
        const qint64 got = file.read(bytes.data() + done, std::min(chunk, size - done));
        if (got <= 0)
            throw ZarnError(QStringLiteral("Die IFC-Datei „%1“ konnte nicht gelesen werden.").arg(path));
        done += got;
        token.progress(done, size, QStringLiteral("IFC-Datei lesen …"));
    }
    return parse(std::move(bytes), token);
}

IfcStepFile IfcStepFile::parse(QByteArray bytes, const ZarnTask::Token& token)
{
    if (bytes.size() >= maxFileSize)
        throw ZarnError(tooLargeMessage());
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    const qint64 data = indexOf(view, "DATA;", 0);
    if (data < 0)
        throw ZarnError(QStringLiteral("Keine IFC-Datei (Abschnitt DATA fehlt)."));
    // Everything before the first DATA; counts as header, and the marker below has to occur in
    // that part.
    const std::string_view header = view.substr(0, size_t(data));
    if (header.find("ISO-10303-21") == std::string_view::npos)
        throw ZarnError(QStringLiteral("Keine IFC-Datei (ISO-10303-21 fehlt)."));

    IfcStepFile file;
    // Moving a QByteArray hands over its heap block without copying, so `header`, a view into that
    // block, is still valid for the two calls below.
    file.m_bytes = std::move(bytes);
    file.m_dataAt = data;
    file.m_schema = headerSchema(header);
    file.m_application = headerApplication(header);
    // Ties the size of the slot arrays to the size of the file: with 5,000,000 bytes, numbers up
    // to 5,000,000 get slots. A small file with one huge entity number puts that one into the map
    // instead of forcing giant arrays.
    file.m_slotLimit = std::max<qint64>(minSlotLimit, file.m_bytes.size() + 1);
    // -1 marks a number without an entity. The start 0 carries no such meaning, so presence is
    // judged by the type array.
    file.m_typeIndex.assign(size_t(startSlots), -1);
    file.m_starts.assign(size_t(startSlots), 0);
    file.index(token, data + 5);
    return file;
}

// Goes through the data section statement by statement and notes where arguments begin without
// parsing them. For #12=IFCWALL('x',$); it records number 12, the name IFCWALL and the position of
// the "(". A last statement cut off after its "(" is still recorded.
void IfcStepFile::index(const ZarnTask::Token& token, qint64 pos)
{
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    const qint64 n = qint64(bytes.size());
    qint64 nextReport = pos + reportEvery;
    std::string name;
    while (pos < n) {
        if (pos >= nextReport) {
            if (token.cancelled())
                throw ZarnError(IfcStepFile::cancelledMessage());
            token.progress(pos, n, QStringLiteral("IFC-Datei indizieren …"));
            nextReport = pos + reportEvery;
        }
        const char c = bytes[size_t(pos)];
        if (c == '#') {
            ++pos;
            const qint64 id = readNumber(bytes, pos);
            pos = next(bytes, '=', pos);
            if (pos < n)
                ++pos;
            while (pos < n && isWs(static_cast<unsigned char>(bytes[size_t(pos)])))
                ++pos;
            name.clear();
            while (pos < n && isNameByte(static_cast<unsigned char>(bytes[size_t(pos)])))
                name.push_back(upper(static_cast<unsigned char>(bytes[size_t(pos++)])));
            const qint64 open = next(bytes, '(', pos);
            if (open >= n)
                break;
            // Skipping the balanced list first makes sure that the ";" found is the one ending the
            // statement, not one inside a string or a nested list.
            pos = next(bytes, ';', skipBalanced(bytes, open));
            if (pos < n)
                ++pos;
            if (id >= 1)
                record(id, name, int32_t(open));
        } else if (c == '/' && pos + 1 < n && bytes[size_t(pos + 1)] == '*') {
            // A comment between statements is skipped whole, so a "#" in it starts no entity. One
            // that is never closed ends the pass, and the entities found before it remain.
            const qint64 end = indexOf(bytes, "*/", pos + 2);
            if (end < 0)
                break;
            pos = end + 2;
        } else if (c == 'E' && startsWith(bytes, size_t(pos), "ENDSEC;")) {
            break;
        } else {
            ++pos;
        }
    }
    token.progress(n, n, QStringLiteral("IFC-Datei indizieren …"));
}

// Gives each type name a number, its position in m_typeNames, and stores that number with the
// start. A number defined twice keeps its last definition and is counted once, in the slots as
// well as in the map.
void IfcStepFile::record(qint64 id, std::string_view typeName, int32_t start)
{
    auto found = m_nameIndex.find(typeName);
    if (found == m_nameIndex.end()) {
        found = m_nameIndex.emplace(std::string(typeName), int32_t(m_typeNames.size())).first;
        m_typeNames.push_back(latin1(typeName));
    }
    const int32_t type = found->second;
    if (id < m_slotLimit) {
        if (id >= qint64(m_typeIndex.size())) {
            // Number 200000 doubles the arrays from 65536 over 131072 to 262144. The cap at the
            // slot limit still leaves room for the number, which is below that limit. Both arrays
            // must grow together, because slotType checks the size of one and reads both.
            qint64 capacity = qint64(m_typeIndex.size());
            while (capacity <= id)
                capacity *= 2;
            capacity = std::min(capacity, m_slotLimit);
            m_typeIndex.resize(size_t(capacity), -1);
            m_starts.resize(size_t(capacity), 0);
        }
        if (m_typeIndex[size_t(id)] < 0)
            ++m_entityCount;
        m_typeIndex[size_t(id)] = type;
        m_starts[size_t(id)] = start;
    } else {
        if (m_far.insert_or_assign(id, std::pair{type, start}).second)
            ++m_entityCount;
    }
    m_highest = std::max(m_highest, id);
}

// Returns the type number, or -1 for a number without an entity. `start` may stay unwritten in
// that case, so it means something just when the result is 0 or more.
int32_t IfcStepFile::slotType(qint64 id, int32_t* start) const
{
    if (id < 1)
        return -1;
    if (id < qint64(m_typeIndex.size())) {
        *start = m_starts[size_t(id)];
        return m_typeIndex[size_t(id)];
    }
    const auto far = m_far.find(id);
    if (far == m_far.end())
        return -1;
    *start = far->second.second;
    return far->second.first;
}

QString IfcStepFile::header() const
{
    return QString::fromLatin1(m_bytes.constData(), qsizetype(m_dataAt));
}

IfcListPtr IfcStepFile::args(qint64 id)
{
    int32_t start = 0;
    // Unknown numbers leave before the cache is touched, so dangling references add no entries to
    // it.
    if (slotType(id, &start) < 0)
        return sharedEmptyList();
    if (const auto cached = m_cache.find(id); cached != m_cache.end())
        return cached->second;
    const std::string_view bytes(m_bytes.constData(), size_t(m_bytes.size()));
    ArgParser parser(bytes, start);
    IfcListPtr list = parser.parseList();
    // Later calls for the same number share this list. A caller's pointer keeps the list alive on
    // its own, independent of the cache.
    m_cache.emplace(id, list);
    m_cachedValues += parser.values();
    return list;
}

// Passing the last result plus 1 walks through all entities in ascending order; -1 means there is
// none left.
qint64 IfcStepFile::nextId(qint64 from) const
{
    const qint64 slotCount = qint64(m_typeIndex.size());
    for (qint64 id = std::max<qint64>(from, 1); id < slotCount; ++id)
        if (m_typeIndex[size_t(id)] >= 0)
            return id;
    const auto far = m_far.lower_bound(std::max<qint64>(from, 1));
    return far == m_far.end() ? -1 : far->first;
}

const QString& IfcStepFile::typeOf(qint64 id) const
{
    int32_t start = 0;
    const int32_t type = slotType(id, &start);
    return type < 0 ? emptyText() : m_typeNames[size_t(type)];
}

IfcIdRange IfcStepFile::idsOf(const QString& typeName) const
{
    // The range keeps pointers to this object's own members, so the object must neither be
    // destroyed nor moved while the range or its iterators are in use.
    IfcIdRange range;
    range.m_types = &m_typeIndex;
    range.m_far = &m_far;
    // One more than the highest slot worth searching: with 300 as the highest number the scan
    // covers 1 to 300 and not all 65536 slots. When the highest number lies in the map, the whole
    // array is searched.
    range.m_count = std::min<qint64>(m_highest, qint64(m_typeIndex.size()) - 1) + 1;
    const QByteArray key = typeName.toLatin1();
    // An exact comparison: the index stores names in upper case, so a name in lower case finds
    // nothing.
    const auto found = m_nameIndex.find(std::string_view(key.constData(), size_t(key.size())));
    if (found != m_nameIndex.end())
        range.m_type = found->second;
    return range;
}

std::vector<std::pair<QString, qint64>> IfcStepFile::typeCounts() const
{
    // Counted from the final slots and not while recording, so a redefined number counts for its
    // last type. Types left without an entity are dropped below, and the others come in the order
    // in which they first appear in the data.
    std::vector<qint64> counts(m_typeNames.size(), 0);
    const qint64 count = std::min<qint64>(m_highest, qint64(m_typeIndex.size()) - 1) + 1;
    for (qint64 id = 1; id < count; ++id)
        if (m_typeIndex[size_t(id)] >= 0)
            ++counts[size_t(m_typeIndex[size_t(id)])];
    for (const auto& [id, slot] : m_far)
        ++counts[size_t(slot.first)];
    std::vector<std::pair<QString, qint64>> result;
    for (size_t i = 0; i < m_typeNames.size(); ++i)
        if (counts[i] > 0)
            result.emplace_back(m_typeNames[i], counts[i]);
    return result;
}

// ---- strings -----------------------------------------------------------------------------------

QString decodeStepString(std::string_view b)
{
    // Most strings are plain ASCII without quote or backslash: one conversion.
    if (std::all_of(b.begin(), b.end(),
                    [](char c) { return c != '\'' && c != '\\' && static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(b.data(), qsizetype(b.size()));
    QString out;
    // Plain bytes gather here before conversion, because a UTF-8 character may span several of
    // them. Each run is taken as UTF-8 if it is valid as a whole, else as Latin-1: the bytes C3 A4
    // and a single E4 both give ä.
    std::string pending;
    const auto flush = [&] {
        if (pending.empty())
            return;
        out += ZarnText::isStrictUtf8(pending) ? QString::fromUtf8(pending.data(), qsizetype(pending.size()))
                                               : QString::fromLatin1(pending.data(), qsizetype(pending.size()));
        pending.clear();
    };
    const size_t m = b.size();
    size_t i = 0;
    while (i < m) {
        if (b[i] == '\'' && i + 1 < m && b[i + 1] == '\'') {
            pending.push_back('\'');
            i += 2;
        } else if (startsWith(b, i, "\\X2\\")) {
            // The escapes write straight to `out`, so the plain text before them has to be
            // appended first to keep the order.
            flush();
            i += 4;
            std::vector<char16_t> units;
            bool dropped = false;
            for (;;) {
                if (m - i < 4) {
                    dropped = true;
                    break;
                }
                if (startsWith(b, i, "\\X0\\")) {
                    i += 4;
                    break;
                }
                units.push_back(char16_t(hexValue(b, i, 4) & 0xFFFF));
                i += 4;
            }
            appendUtf16(out, units);
            // Without the closing mark the units read so far are kept, and the last one to three
            // bytes, too few for another unit, are left out.
            if (dropped)
                return out;
        } else if (startsWith(b, i, "\\X4\\")) {
            flush();
            i += 4;
            for (;;) {
                if (m - i < 8) {
                    i += 4;
                    break;
                }
                if (startsWith(b, i, "\\X0\\")) {
                    i += 4;
                    break;
                }
                appendCodePoint(out, hexValue(b, i, 8));
                i += 8;
            }
        } else if (startsWith(b, i, "\\X\\") && i + 4 < m) {
            flush();
            // Two digits name one character below 256: \X\E4 gives ä and takes five bytes. An
            // escape cut off by the end of the string fails the length test above and is kept as
            // plain text.
            out.append(QChar(char16_t(hexValue(b, i + 3, 2) & 0xFF)));
            i += 5;
        } else if (startsWith(b, i, "\\S\\") && i + 3 < m) {
            flush();
            // The character behind the escape is moved up by 128: \S\d turns 100 into 228, ä.
            out.append(QChar(char16_t(static_cast<unsigned char>(b[i + 3]) + 128)));
            i += 4;
        } else if (b[i] == '\\' && i + 1 < m && b[i + 1] == '\\') {
            pending.push_back('\\');
            i += 2;
        } else {
            pending.push_back(b[i]);
            ++i;
        }
    }
    // Appends the plain text after the last escape, which no later escape would flush.
    flush();
    return out;
}
