/*
 * Gives typed access to records kept as runs of code and value pairs over the drawing's raw bytes.
 * A record is a first index and a count into the shared pairs array, and values are decoded or
 * parsed when asked for. The lookups all scan that run; the single-value ones go through find and
 * take the first match. Type and name strings repeat heavily, so setType and intern each decode a
 * spelling once and remember the last one used. The byte buffer has to outlive the store, because
 * map keys and returned views point into it.
 */
#include "core/cad/dxf_records.h"

#include <charconv>
#include <cmath>

namespace DxfRaw {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// The result views the caller's bytes without copying; blank input gives an empty view.
std::string_view trimmed(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The value counts only when this returns true: "12abc" may already have written 12 before it is
// refused.
bool parseInteger(std::string_view s, qint64& value)
{
    s = trimmed(s);
    // std::from_chars takes a leading minus but no plus, so the plus goes here, and "+-5" must be
    // refused before it could pass as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-')
            return false;
    }
    if (s.empty() || s.front() == '+')
        return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // The whole text has to be used up, so "12.0" is no integer; a value beyond 64 bits fails
    // through ec.
    return ec == std::errc() && ptr == end;
}

namespace {

// Plain decimals ("-12.5", "300") with at most 15 digits: the digits as an exact integer divided
// by an exact power of ten is the correctly rounded value, as the full parser gives it.
bool quickNumber(std::string_view s, double& value)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    bool any = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // Fifteen digits stay below 2^53 and so convert to double exactly. Leading zeros count
            // too; longer input goes to the full parser.
            if (++count > 15)
                return false;
            digits = digits * 10 + uint64_t(c - '0');
            // Counts digits after the point: "-12.5" gives digits 125 and decimals 1, so 125 / 10,
            // then negated.
            decimals += point;
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any)
        return false;
    const double v = double(digits) / powers[decimals];
    value = negative ? -v : v;
    return true;
}

} // namespace

bool parseNumber(std::string_view s, double& value)
{
    s = trimmed(s);
    if (quickNumber(s, value))
        return true;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A second sign is refused here because from_chars would accept the minus in "+-5".
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return false;
    const char* end = s.data() + s.size();
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    if (ptr != end)
        return false;
    // from_chars leaves v untouched when out of range, so the exponent's sign decides: "1e999"
    // becomes infinite, "1e-999" zero.
    if (ec == std::errc::result_out_of_range) {
        // Overflow is infinite, underflow zero, as a float parser gives them.
        const bool tiny = s.find_first_of("eE") != std::string_view::npos &&
                          s.substr(s.find_first_of("eE") + 1).find('-') != std::string_view::npos;
        v = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

Store::Store(const char* bytes, size_t size, bool utf8) : m_bytes(bytes), m_size(size), m_utf8(utf8)
{
    // The record is thrown away; the call registers LWPOLYLINE first, which fixes its type id at
    // 0.
    Record r;
    setType(r, "LWPOLYLINE");
}

void Store::setType(Record& r, std::string_view bytes)
{
    bytes = trimmed(bytes);
    // Without the emptiness test, a blank first type could match the initial m_lastType and index
    // an empty m_typeKinds.
    if (!m_typeNames.empty() && bytes == m_lastType) {
        r.typeId = m_lastTypeId;
        r.kind = m_typeKinds[m_lastTypeId];
        return;
    }
    auto it = m_typeIds.find(bytes);
    if (it == m_typeIds.end()) {
        static const std::pair<std::string_view, Kind> kinds[] = {
            {"LINE", Kind::line},         {"LWPOLYLINE", Kind::lwpolyline},
            {"CIRCLE", Kind::circle},     {"ARC", Kind::arc},
            {"ELLIPSE", Kind::ellipse},   {"SPLINE", Kind::spline},
            {"SOLID", Kind::solid},       {"TRACE", Kind::trace},
            {"3DFACE", Kind::face3d},     {"HATCH", Kind::hatch},
            {"MLINE", Kind::mline},       {"TEXT", Kind::text},
            {"ATTRIB", Kind::attrib},     {"MTEXT", Kind::mtext},
            {"INSERT", Kind::insert},     {"DIMENSION", Kind::dimension},
            {"POLYLINE", Kind::polyline}, {"VERTEX", Kind::vertex},
            {"SEQEND", Kind::seqend}};
        // An unlisted type still gets its own id and name, but shares Kind::other. The match is
        // case-sensitive.
        Kind kind = Kind::other;
        for (const auto& [name, k] : kinds)
            if (name == bytes)
                kind = k;
        // The id is the size before the push, so both vectors must grow together for it to index
        // them.
        it = m_typeIds.emplace(bytes, uint32_t(m_typeNames.size())).first;
        m_typeNames.push_back(decode(bytes).trimmed());
        m_typeKinds.push_back(kind);
    }
    r.typeId = it->second;
    r.kind = m_typeKinds[it->second];
    m_lastType = it->first;
    m_lastTypeId = it->second;
}

QString Store::decode(std::string_view bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

Pair Store::literal(int32_t code, bool is256) const
{
    // These positions start at the end of the file's bytes, and m_size + 2 has to fit in 32 bits.
    return is256 ? Pair{code, uint32_t(m_size + 2), 3} : Pair{code, uint32_t(m_size), 1};
}

// The pointer leads into pairs, so don't hold it while pairs grows.
const Pair* Store::find(const Record& r, int32_t code) const
{
    const Pair* p = pairs.data() + r.first;
    const Pair* end = p + r.count;
    for (; p != end; ++p)
        if (p->code == code)
            return p;
    return nullptr;
}

int Store::occurrences(const Record& r, int32_t code) const
{
    int n = 0;
    const Pair* p = pairs.data() + r.first;
    for (const Pair* end = p + r.count; p != end; ++p)
        n += p->code == code;
    return n;
}

// Untrimmed, unlike trimmedView; a missing code gives a null QString.
QString Store::str(const Record& r, int32_t code) const
{
    const Pair* p = find(r, code);
    return p ? decode(view(*p)) : QString();
}

std::string_view Store::trimmedView(const Record& r, int32_t code) const
{
    const Pair* p = find(r, code);
    return p ? trimmed(view(*p)) : std::string_view();
}

// The fallback covers both a missing code and an unparsable first value; later occurrences are not
// tried.
double Store::num(const Record& r, int32_t code, double fallback) const
{
    const Pair* p = find(r, code);
    double v = 0;
    return p && parseNumber(view(*p), v) ? v : fallback;
}

qint64 Store::integer(const Record& r, int32_t code, qint64 fallback) const
{
    const Pair* p = find(r, code);
    qint64 v = 0;
    return p && parseInteger(view(*p), v) ? v : fallback;
}

std::vector<double> Store::all(const Record& r, int32_t code) const
{
    std::vector<double> out;
    out.reserve(size_t(occurrences(r, code)));
    const Pair* p = pairs.data() + r.first;
    for (const Pair* end = p + r.count; p != end; ++p) {
        if (p->code != code)
            continue;
        double v = 0;
        // An unparsable value becomes 0 instead of being skipped, so index i stays the i-th
        // occurrence and lists of two codes can be paired by index.
        out.push_back(parseNumber(view(*p), v) ? v : 0.0);
    }
    return out;
}

const QString& Store::intern(std::string_view bytes)
{
    bytes = trimmed(bytes);
    // The null test keeps a blank first name from matching the initial m_lastName.
    if (m_lastNameValue && bytes == m_lastName)
        return *m_lastNameValue;
    auto it = m_names.find(bytes);
    if (it == m_names.end())
        it = m_names.emplace(bytes, decode(bytes).trimmed()).first;
    // The map's key views the same bytes as `bytes` (the file or the literals), which outlive it.
    m_lastName = it->first;
    m_lastNameValue = &it->second;
    return it->second;
}

// Copies in the map's order, including a blank name if one was interned.
std::vector<QString> Store::internedNames() const
{
    std::vector<QString> out;
    out.reserve(m_names.size());
    for (const auto& [bytes, name] : m_names)
        out.push_back(name);
    return out;
}

} // namespace DxfRaw
