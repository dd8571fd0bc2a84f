/*
 * Parses and writes JSON held as ordered_json and reads typed members out of it. Text to be parsed
 * first passes a bracket count that limits nesting, then goes to the nlohmann parser, whose
 * failures become nullopt, false or a ZarnError depending on the entry point. The read functions
 * fetch a member through one lookup and let the mode decide whether a value of the wrong type
 * yields a fallback or throws. Writing appends to a single string, with writeValue and
 * writeMembers calling each other for nested values. No state is kept between calls.
 */
#include "core/format/zarn_json.h"

#include "core/util/zarn_error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// Explicit instantiation generates the members of these library classes in this translation unit,
// used here or not. Such a definition may appear only once in the whole program.
template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::ordered_map<std::string, ordered_json>;
template class std::vector<ordered_json>;
template class nlohmann::detail::iter_impl<const ordered_json>;
template class nlohmann::detail::iteration_proxy_value<nlohmann::detail::iter_impl<const ordered_json>>;
template class nlohmann::detail::json_ref<ordered_json>;
template class nlohmann::detail::serializer<ordered_json>;

namespace ZarnJson {

namespace {

// Whether a byte is written as it is inside a JSON text.
constexpr bool plainByte(unsigned char c)
{
    // Bytes from 0x80 up pass, so UTF-8 sequences are copied unchanged. The parameter must be
    // unsigned: as a negative char they would fall below 0x20 and be escaped.
    return c >= 0x20 && c != '"' && c != '\\';
}

void writeEscaped(std::string& out, std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p != end) {
        // Runs of plain bytes go in at once.
        const char* run = p;
        while (p != end && plainByte(static_cast<unsigned char>(*p)))
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.push_back('"');
}

// A real as formatReal writes it, appended without a text of its own.
void appendReal(std::string& out, double value)
{
    const double mag = std::fabs(value);
    // These limits must stay those of formatReal, or the two would write the same number
    // differently. Inside them the fixed form fits into buf.
    if (std::isnan(value) || std::isinf(value) || value == 0.0 || mag >= 1e21 || mag < 1e-6) {
        out += formatReal(value);
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, res.ptr - buf);
    if (std::find(buf, res.ptr, '.') == res.ptr)
        out += ".0";
}

template <class Integer> void appendInteger(std::string& out, Integer value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr - buf);
}

void newline(std::string& out, int depth)
{
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

using WrittenMember = std::function<const std::string*(const std::string& key)>;

// Declared ahead because writeMembers and writeValue call each other.
void writeValue(std::string& out, const ordered_json& v, Style style, int depth);

// An object; a member for which `written` gives a text takes that text as its value.
void writeMembers(std::string& out, const ordered_json& v, Style style, int depth, const WrittenMember* written)
{
    if (v.empty()) {
        out += "{}";
        return;
    }
    const bool indent = style == Style::indented;
    out.push_back('{');
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first)
            out.push_back(',');
        first = false;
        if (indent)
            newline(out, depth + 1);
        writeEscaped(out, it.key());
        out += indent ? ": " : ":";
        // The text goes in as it is, unescaped and unchecked, so it must be finished JSON. The
        // pointer need only stay valid until this append.
        if (const std::string* text = written ? (*written)(it.key()) : nullptr)
            out += *text;
        else
            writeValue(out, it.value(), style, depth + 1);
    }
    if (indent)
        newline(out, depth);
    out.push_back('}');
}

// Appends v at the current position. depth is the level of the line v stands on: members are
// indented one step more, and the closing bracket lines up with that line. Recurses once per
// nesting level.
void writeValue(std::string& out, const ordered_json& v, Style style, int depth)
{
    const bool indent = style == Style::indented;
    switch (v.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
        out += "null";
        break;
    case ordered_json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case ordered_json::value_t::number_integer:
        appendInteger(out, v.get<std::int64_t>());
        break;
    // Unsigned values are written through their own type, so those above 2^63 - 1 do not turn
    // negative.
    case ordered_json::value_t::number_unsigned:
        appendInteger(out, v.get<std::uint64_t>());
        break;
    case ordered_json::value_t::number_float:
        appendReal(out, v.get<double>());
        break;
    case ordered_json::value_t::string:
        writeEscaped(out, v.get_ref<const std::string&>());
        break;
    case ordered_json::value_t::binary:
        out += "null";
        break;
    case ordered_json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            break;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : v) {
            if (!first)
                out.push_back(',');
            first = false;
            if (indent)
                newline(out, depth + 1);
            writeValue(out, item, style, depth + 1);
        }
        if (indent)
            newline(out, depth);
        out.push_back(']');
        break;
    }
    case ordered_json::value_t::object:
        // Nested objects get no replacement texts; those apply to the members of the outermost
        // object alone.
        writeMembers(out, v, style, depth, nullptr);
        break;
    }
}

// Does not return, which lets callers end on it without a return value.
[[noreturn]] void wrongType(std::string_view key, const char* expected)
{
    // Both arguments go into one arg call, so a %2 inside the key is not taken for a placeholder.
    throw ZarnError(
        QStringLiteral("Ungültiger Wert für „%1“: %2 erwartet.")
            .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), QString::fromLatin1(expected)));
}

// The member under key, or nullptr when absent. Handles non-object `obj` per mode.
const ordered_json* member(const ordered_json& obj, std::string_view key, Mode mode)
{
    // A null obj has no members in any mode; another non-object is an error unless the mode is
    // lenient.
    if (!obj.is_object()) {
        if (mode != Mode::lenient && !obj.is_null())
            throw ZarnError(QStringLiteral("Ungültige Daten: Objekt erwartet."));
        return nullptr;
    }
    auto it = obj.find(key);
    if (it == obj.end())
        return nullptr;
    // Points into obj, so it is valid only while obj lives unchanged.
    return &*it;
}

// Decides what to do with a present value of the wrong type. Returns true when
// the fallback applies (lenient, or a null in record mode).
bool fallbackOrThrow(const ordered_json& v, std::string_view key, Mode mode, const char* expected)
{
    if (mode == Mode::lenient)
        return true;
    // In strict mode a present null counts as a wrong type and throws. Callers deal with an absent
    // member before they come here.
    if (mode == Mode::record && v.is_null())
        return true;
    wrongType(key, expected);
}

} // namespace

void appendString(std::string& out, std::string_view text)
{
    writeEscaped(out, text);
}

std::string formatReal(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "null";
    // Zero is below 1e-6 and would otherwise take the exponent form; -0.0 keeps its sign.
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    const double mag = std::fabs(value);
    if (mag >= 1e21 || mag < 1e-6) {
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        // to_chars writes "1e-07": drop the exponent's leading zeros.
        const auto e = s.find('e');
        std::string mant = s.substr(0, e);
        char sign = s[e + 1];
        // What follows e and its sign: 1e-07 splits into mantissa 1, sign - and digits 07, and
        // ends as 1e-7. One digit is kept in any case.
        std::string digits = s.substr(e + 2);
        while (digits.size() > 1 && digits[0] == '0')
            digits.erase(0, 1);
        return mant + "e" + (sign == '-' ? "-" : "+") + digits;
    }
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // A whole real keeps a point, 5 as 5.0, so that it is read back as a real and not as an
    // integer.
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

std::string write(const ordered_json& value, Style style)
{
    std::string out;
    writeValue(out, value, style, 0);
    return out;
}

// For text to be placed inside a larger indented one: depth 1 fits a member value of a top-level
// object, such as writeObject takes from its callback.
std::string writeAt(const ordered_json& value, Style style, int depth)
{
    std::string out;
    writeValue(out, value, style, depth);
    return out;
}

std::string writeObject(const ordered_json& object, Style style,
                        const std::function<const std::string*(const std::string& key)>& written)
{
    if (!object.is_object())
        return write(object, style);
    std::string out;
    writeMembers(out, object, style, 0, &written);
    return out;
}

QString writeString(const ordered_json& value, Style style)
{
    return QString::fromStdString(write(value, style));
}

QByteArray writeUtf8(const ordered_json& value, Style style)
{
    const std::string s = write(value, style);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

namespace {

// Counts brackets outside strings. Up to its first error the parser sees the same nesting, and it
// stops there, so text that passes never makes it build a deeper value.
bool nestingWithinLimit(const QByteArray& utf8)
{
    // The limit also bounds how deep writeValue recurses over a parsed value. Brackets inside
    // strings do not count, so ["["] has depth 1.
    int depth = 0;
    bool inString = false;
    for (const char *p = utf8.constBegin(), *end = utf8.constEnd(); p != end; ++p) {
        const char c = *p;
        if (inString) {
            // The escaped byte is skipped, so \" does not end the string. The inner test stops at
            // a final backslash before the loop can step past end.
            if (c == '\\') {
                if (++p == end)
                    break;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // Exactly maxNesting open brackets still pass.
            if (++depth > maxNesting)
                return false;
            break;
        case ']':
        case '}':
            // A closing bracket without its opening one: the parser refuses the text here.
            if (--depth < 0)
                return true;
            break;
        default:
            break;
        }
    }
    return true;
}

std::optional<ordered_json> parseChecked(const QByteArray& utf8)
{
    // With exceptions switched off the parser reports bad text through a discarded value.
    ordered_json result = ordered_json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (result.is_discarded())
        return std::nullopt;
    return std::optional<ordered_json>(std::move(result));
}

} // namespace

std::optional<ordered_json> tryParse(const QByteArray& utf8)
{
    if (!nestingWithinLimit(utf8))
        return std::nullopt;
    return parseChecked(utf8);
}

std::optional<ordered_json> tryParseWithout(const QByteArray& utf8, const std::string& leftOut)
{
    if (!nestingWithinLimit(utf8))
        return std::nullopt;
    const ordered_json::parser_callback_t keep = [&leftOut](int depth, ordered_json::parse_event_t event,
                                                            ordered_json& parsed) {
        // Depth 1 is a key of the outermost object, so the same name further down is kept.
        // Returning false drops the key with its value, yet that value must still be valid JSON.
        return !(depth == 1 && event == ordered_json::parse_event_t::key && parsed.is_string() &&
                 parsed.get_ref<const std::string&>() == leftOut);
    };
    ordered_json result = ordered_json::parse(utf8.constBegin(), utf8.constEnd(), keep, false);
    if (result.is_discarded())
        return std::nullopt;
    return std::optional<ordered_json>(std::move(result));
}

bool isObjectText(const QByteArray& utf8)
{
    const char* p = utf8.constBegin();
    const char* end = utf8.constEnd();
    // The parser skips a byte order mark.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        p += 3;
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    // The look at the first byte comes before the two passes over the whole text; accept checks
    // the syntax without building a value.
    return p != end && *p == '{' && nestingWithinLimit(utf8) &&
           ordered_json::accept(utf8.constBegin(), utf8.constEnd());
}

ordered_json parse(const QByteArray& utf8)
{
    // Tested apart from the syntax so that too deep a text gets its own message; tryParse gives
    // nullopt for both.
    if (!nestingWithinLimit(utf8))
        throw ZarnError(QStringLiteral("Die Datei ist tiefer als %1 Ebenen verschachtelt.").arg(maxNesting));
    auto r = parseChecked(utf8);
    if (!r)
        throw ZarnError(QStringLiteral("Die Datei enthält kein gültiges JSON."));
    return std::move(*r);
}

ordered_json parse(const QString& text)
{
    return parse(text.toUtf8());
}

QString toQString(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string toStd(const QString& s)
{
    return s.toStdString();
}

// Absent and null both give nullopt in every mode; another type throws unless the mode is lenient.
// The other readOpt functions treat null the same way.
std::optional<QString> readOptString(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return toQString(v->get_ref<const std::string&>());
    if (mode == Mode::lenient)
        return std::nullopt;
    wrongType(key, "Text");
}

// A null is not simply absent here as it is in readOptString: lenient and record mode give the
// fallback, strict mode throws.
QString readString(const ordered_json& obj, std::string_view key, const QString& fallback, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v)
        return fallback;
    if (v->is_string())
        return toQString(v->get_ref<const std::string&>());
    if (fallbackOrThrow(*v, key, mode, "Text"))
        return fallback;
    return fallback;
}

std::optional<double> readOptNumber(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_number())
        return v->get<double>();
    if (mode == Mode::lenient)
        return std::nullopt;
    wrongType(key, "Zahl");
}

double readNumber(const ordered_json& obj, std::string_view key, double fallback, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v)
        return fallback;
    if (v->is_number())
        return v->get<double>();
    // Returns only when the fallback applies and throws otherwise, so its result need not be
    // looked at.
    fallbackOrThrow(*v, key, mode, "Zahl");
    return fallback;
}

namespace {
qint64 toInt(const ordered_json& v)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned())
        return static_cast<qint64>(v.get<std::uint64_t>());
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return 0;
    // Out-of-range reals saturate: casting them would be undefined.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    // The upper bound above becomes 2^63 as a double, the first value that no longer fits; -2^63
    // still fits and is the minimum itself.
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(std::trunc(d));
}
} // namespace

std::optional<qint64> readOptInt(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_number())
        return toInt(*v);
    if (mode == Mode::lenient)
        return std::nullopt;
    wrongType(key, "Zahl");
}

qint64 readInt(const ordered_json& obj, std::string_view key, qint64 fallback, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v)
        return fallback;
    if (v->is_number())
        return toInt(*v);
    fallbackOrThrow(*v, key, mode, "Zahl");
    return fallback;
}

std::optional<bool> readOptBool(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v || v->is_null())
        return std::nullopt;
    // Nothing is converted: 0, 1 and "true" count as a wrong type.
    if (v->is_boolean())
        return v->get<bool>();
    if (mode == Mode::lenient)
        return std::nullopt;
    wrongType(key, "Wahrheitswert");
}

bool readBool(const ordered_json& obj, std::string_view key, bool fallback, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v)
        return fallback;
    if (v->is_boolean())
        return v->get<bool>();
    fallbackOrThrow(*v, key, mode, "Wahrheitswert");
    return fallback;
}

// Returns a copy of the list. An absent key gives an empty one in every mode, while a null throws
// in strict mode.
ordered_json readArray(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (v && v->is_array())
        return *v;
    if (v)
        fallbackOrThrow(*v, key, mode, "Liste");
    return ordered_json::array();
}

ordered_json readObject(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (v && v->is_object())
        return *v;
    if (v)
        fallbackOrThrow(*v, key, mode, "Objekt");
    return ordered_json::object();
}

std::optional<qint64> readOptWholeInt(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v || v->is_null())
        return std::nullopt;
    // The stored type decides, not the value: 2.0 and 1e3 are parsed as reals and do not count,
    // where readOptInt gives 2 and 1000.
    if (v->is_number_integer())
        return toInt(*v);
    if (mode == Mode::lenient)
        return std::nullopt;
    wrongType(key, "ganze Zahl");
}

qint64 readWholeInt(const ordered_json& obj, std::string_view key, qint64 fallback, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v)
        return fallback;
    if (v->is_number_integer())
        return toInt(*v);
    fallbackOrThrow(*v, key, mode, "ganze Zahl");
    return fallback;
}

QString requireString(const ordered_json& obj, std::string_view key, Blank blank)
{
    // Strict mode throws on a non-object obj, but a null obj looks like a missing field.
    const ordered_json* v = member(obj, key, Mode::strict);
    const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    if (!v || !v->is_string())
        throw ZarnError(QStringLiteral("Das Feld „%1“ fehlt oder ist kein Text.").arg(name));
    const QString text = toQString(v->get_ref<const std::string&>());
    // Only a text of length zero is refused; one made of spaces passes.
    if (text.isEmpty() && blank == Blank::refused)
        throw ZarnError(QStringLiteral("Das Feld „%1“ ist leer.").arg(name));
    return text;
}

// Strings come without quotes, other values as their JSON text: 5 as 5, 2.0 as 2.0, true as true.
QString textForm(const ordered_json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return toQString(value.get_ref<const std::string&>());
    return writeString(value);
}

std::optional<QString> readOptText(const ordered_json& obj, std::string_view key, Mode mode)
{
    const ordered_json* v = member(obj, key, mode);
    if (!v || v->is_null())
        return std::nullopt;
    // Numbers and booleans become text even in strict mode; lists and objects do so in lenient
    // mode alone.
    if (v->is_structured() && mode != Mode::lenient)
        wrongType(key, "Text");
    return textForm(*v);
}

QString readText(const ordered_json& obj, std::string_view key, const QString& fallback, Mode mode)
{
    // Goes through readOptText, so a null gives the fallback even in strict mode, unlike
    // readString.
    return readOptText(obj, key, mode).value_or(fallback);
}

QStringList readStringList(const ordered_json& obj, std::string_view key, Mode mode)
{
    QStringList out;
    const ordered_json arr = readArray(obj, key, mode);
    for (const auto& item : arr) {
        // In lenient mode items that are no text are left out: ["a", 1, "b"] gives a and b. In the
        // other modes one such item, null included, throws.
        if (item.is_string())
            out << toQString(item.get_ref<const std::string&>());
        else if (mode != Mode::lenient)
            wrongType(key, "Textliste");
    }
    return out;
}

ordered_json fromCell(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    // Reals and integers stay apart: a double 5 is later written as 5.0, an int 5 as 5. Types
    // without a case, such as dates, go in as their text.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool();
    default:
        return str(value.toString());
    }
}

} // namespace ZarnJson
