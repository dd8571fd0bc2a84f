#pragma once

// The raw records of one read, shared by the reader and the entity geometry only.

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DxfRaw {

// A group code that is an integer but outside 32 bits: it matches no code the reader asks for.
constexpr int32_t otherCode = std::numeric_limits<int32_t>::min();

// One group: its code and its value line (in the file, or in the literals) without the line end.
// Only the blocks' records and the records still open keep their pairs.
struct Pair {
    int32_t code;
    uint32_t offset;
    uint32_t size;
};

// The entity types the reader and the geometry tell apart.
enum class Kind : uint8_t {
    other,
    line,
    lwpolyline,
    circle,
    arc,
    ellipse,
    spline,
    solid,
    trace,
    face3d,
    hatch,
    mline,
    text,
    attrib,
    mtext,
    insert,
    dimension,
    polyline,
    vertex,
    seqend,
};

struct Record {
    uint32_t typeId = 0;
    Kind kind = Kind::other;
    qint64 startLine = -1;
    qint64 endLine = -1;
    qint64 entity = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    // The interned value of its first group 8, null when it has none (set before emitting).
    const QString* layer = nullptr;
};

struct Block {
    double baseX = 0;
    double baseY = 0;
    std::vector<Record> entities;
    // Whether a text can come out of this block or a block it inserts.
    bool mayHoldTexts = false;
};

std::string_view trimmed(std::string_view s);
// A decimal integer with an optional sign, in 64 bits; false when it is none or out of range.
bool parseInteger(std::string_view s, qint64& value);
// A floating-point number as written in DXF (sign, digits, point, exponent; inf and nan too).
bool parseNumber(std::string_view s, double& value);

// The first CR or LF from p on, or end: eight bytes at a time (a drawing's lines are short).
inline const char* lineEnd(const char* p, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t highs = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t w = 0;
            std::memcpy(&w, p, 8);
            const uint64_t lf = w ^ (ones * uint64_t('\n'));
            const uint64_t cr = w ^ (ones * uint64_t('\r'));
            // The lowest marked byte of each is its first match; marks above it may be false.
            const uint64_t marks = ((lf - ones) & ~lf & highs) | ((cr - ones) & ~cr & highs);
            if (marks)
                return p + (std::countr_zero(marks) >> 3);
            p += 8;
        }
    }
    while (p != end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

// The lines of a DXF file's bytes, split at CR LF, LF or a lone CR (the same bytes in Latin-1 and
// UTF-8), each line end found once by memchr. The reader and the writer both walk the file so.
class LineScanner {
public:
    LineScanner(const char* data, size_t size) : m_begin(data), m_p(data), m_end(data + size) {}

    // The next line, false when none is left (an empty rest after a line end is no line).
    bool next(std::string_view& line)
    {
        if (m_p >= m_end)
            return false;
        const char* const stop = endOf(m_p);
        line = std::string_view(m_p, size_t(stop - m_p));
        if (stop == m_end)
            m_p = m_end;
        else if (*stop == '\r' && stop + 1 < m_end && stop[1] == '\n')
            m_p = stop + 2;
        else
            m_p = stop + 1;
        return true;
    }
    size_t offset(std::string_view line) const { return size_t(line.data() - m_begin); }
    // Bytes up to and including the line end of the last line returned.
    size_t consumed() const { return size_t(m_p - m_begin); }

private:
    // lineEnd, from a mask of the line ends in 64 bytes at a time: most lines of a drawing are a
    // few bytes long, so one mask serves about ten lines.
    const char* endOf(const char* p)
    {
#if defined(__SSE2__)
        for (;;) {
            const size_t at = size_t(p - m_begin);
            if (!m_hasBlock || at - m_blockAt >= 64) {
                if (m_end - p < 64)
                    return lineEnd(p, m_end);
                m_hasBlock = true;
                m_blockAt = at;
                m_mask = lineEndMask(p);
            }
            const uint64_t rest = m_mask >> (at - m_blockAt);
            if (rest)
                return p + std::countr_zero(rest);
            p = m_begin + m_blockAt + 64;
        }
#else
        return lineEnd(p, m_end);
#endif
    }
#if defined(__SSE2__)
    static uint64_t lineEndMask(const char* p)
    {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
            mask |= uint64_t(uint16_t(bits)) << (16 * k);
        }
        return mask;
    }
#endif

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    bool m_hasBlock = false;
    size_t m_blockAt = 0;
    uint64_t m_mask = 0;
};

// The group code of a code line: a decimal integer with blanks around it (otherCode outside 32
// bits); false when the line holds none.
inline bool codeOf(std::string_view line, int32_t& code)
{
    // The usual code line: blanks and up to nine digits.
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && line[i] == ' ')
        ++i;
    if (i < n && n - i <= 9) {
        int32_t v = 0;
        size_t j = i;
        while (j < n && line[j] >= '0' && line[j] <= '9')
            v = v * 10 + (line[j++] - '0');
        if (j == n && j > i) {
            code = v;
            return true;
        }
    }
    qint64 value = 0;
    if (!parseInteger(line, value))
        return false;
    code = value >= std::numeric_limits<int32_t>::min() + 1 && value <= std::numeric_limits<int32_t>::max()
               ? int32_t(value)
               : otherCode;
    return true;
}

// The pairs of all records of one read over the file's bytes, with the accessors that look at
// the first occurrence of a code.
class Store {
public:
    Store(const char* bytes, size_t size, bool utf8);

    std::vector<Pair> pairs;

    std::string_view view(const Pair& pair) const
    {
        const bool inFile = pair.offset < m_size;
        return {(inFile ? m_bytes : m_literals.data() - m_size) + pair.offset, pair.size};
    }
    QString decode(std::string_view bytes) const;
    // A pair of that code whose value is "0" or "256".
    Pair literal(int32_t code, bool is256) const;

    const Pair* find(const Record& r, int32_t code) const;
    bool has(const Record& r, int32_t code) const { return find(r, code) != nullptr; }
    int occurrences(const Record& r, int32_t code) const;
    QString str(const Record& r, int32_t code) const;
    // Trimmed value; empty when absent.
    std::string_view trimmedView(const Record& r, int32_t code) const;
    double num(const Record& r, int32_t code, double fallback = 0) const;
    qint64 integer(const Record& r, int32_t code, qint64 fallback = 0) const;
    std::vector<double> all(const Record& r, int32_t code) const;
    // A trimmed name, decoded once per distinct spelling.
    const QString& intern(std::string_view bytes);
    // Every name interned so far, in no particular order.
    std::vector<QString> internedNames() const;
    // Sets the record's type, id and kind from the trimmed type name.
    void setType(Record& r, std::string_view bytes);
    // The type id of LWPOLYLINE, which old-style polylines become.
    uint32_t lwpolylineId() const { return 0; }
    size_t typeCount() const { return m_typeNames.size(); }
    const QString& typeName(uint32_t id) const { return m_typeNames[id]; }

private:
    const char* m_bytes;
    size_t m_size;
    bool m_utf8;
    // Never changes, so views into it stay valid.
    const std::string m_literals = "0\n256\n";
    std::unordered_map<std::string_view, QString> m_names;
    // The last name and type looked up: records in a row mostly repeat them.
    std::string_view m_lastName;
    const QString* m_lastNameValue = nullptr;
    std::string_view m_lastType;
    uint32_t m_lastTypeId = 0;
    std::unordered_map<std::string_view, uint32_t> m_typeIds;
    std::vector<QString> m_typeNames;
    std::vector<Kind> m_typeKinds;
};

} // namespace DxfRaw
