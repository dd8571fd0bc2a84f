// The DXF writer: the reader's line splitting and group codes over the file's bytes, two passes
// (what the file holds, then the rewrite) with untouched lines copied as runs of bytes.
#include "core/cad/dxf_writer.h"

#include "core/cad/dxf_reader.h"
#include "core/cad/dxf_records.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_fan_out.h"

#include <QSet>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

using Lines = std::vector<std::string_view>;

// Room for the longest fixed form: a double near 1.8e308 has 309 digits before the point, and with
// sign, point and ten decimals that makes 321 characters. The to_chars results are therefore used
// without checking for an error.
constexpr size_t numberBufferSize = 400;

// The text of a group value into buf (at least numberBufferSize bytes); its length.
size_t formatNumber(double value, char* buf)
{
    // Non-finite values come here only through DxfWriter::number: numberPair and transform refuse
    // them before they format anything.
    if (std::isnan(value)) {
        std::memcpy(buf, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        const std::string_view text = value > 0 ? "inf" : "-inf";
        std::memcpy(buf, text.data(), text.size());
        return text.size();
    }
    // No "-0.0".
    value += 0.0;
    char* const end = buf + numberBufferSize;
    // Whole numbers below 1e15 take the short way and get one decimal, 5 becoming "5.0". Larger
    // ones go through the ten decimals below and end in the same form.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return size_t(std::to_chars(buf, end, value, std::chars_format::fixed, 1).ptr - buf);
    char* p = std::to_chars(buf, end, value, std::chars_format::fixed, 10).ptr;
    // Ten decimals are always written, so the point stops this loop at the latest: 2.5 gives
    // "2.5000000000" and then "2.5". When nothing is left after the point, one zero is put back.
    while (p[-1] == '0')
        --p;
    if (p[-1] == '.')
        *p++ = '0';
    const size_t n = size_t(p - buf);
    // A small negative value can still round to zero after the addition above: -1e-12 gives
    // "-0.0000000000", which is trimmed to "-0.0".
    if (std::string_view(buf, n) == "-0.0") {
        std::memcpy(buf, "0.0", 3);
        return 3;
    }
    return n;
}

// At most 16 digits, so a text that passes fits into 64 bits and hexValue cannot overflow.
bool isHex(std::string_view s)
{
    return !s.empty() && s.size() <= 16 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

// The number of a handle, with blanks around it ignored. Anything that is no hexadecimal text
// counts as 0, which leaves a maximum taken over handles unchanged.
quint64 hexValue(std::string_view s)
{
    s = DxfRaw::trimmed(s);
    if (!isHex(s))
        return 0;
    quint64 v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return v;
}

QByteArray hexText(quint64 v)
{
    return QByteArray::number(v, 16).toUpper();
}

// The group code of a line, or -1 when it holds no integer. The comparisons in this writer ask for
// codes from 0 up, so such a line matches none of them and its pair is simply copied.
int32_t codeOrNone(std::string_view line)
{
    int32_t code = 0;
    return DxfRaw::codeOf(line, code) ? code : -1;
}

QString cancelledMessage()
{
    return QStringLiteral("Das Speichern der Zeichnung wurde abgebrochen.");
}

// What the first pass finds: the line end, the handles, the LAYER table and the ENTITIES end.
struct Structure {
    // The two line numbers count from 0 and name the code line of the ENDTAB or ENDSEC pair, so
    // text inserted there stands before the whole pair; -1 means none was found. The owner is the
    // value of the first group 330 in ENTITIES, and both it and the table handle stay empty when
    // the file has none.
    bool anyCr = false;
    bool crlf = false;
    bool seedFound = false;
    quint64 seed = 0;
    quint64 largestHandle = 0;
    qint64 layerTableEnd = -1;
    QByteArray layerTableHandle;
    QByteArray owner;
    qint64 entitiesEnd = -1;
};

// One entity's lines to drop or rewrite: start is its first line, end the line after its last, and
// index its place in the drawing's entities.
struct Action {
    qint64 start = 0;
    qint64 end = 0;
    qint64 index = 0;
    bool remove = false;
};

// Writes one result and is used once. It keeps references to the bytes and edits, and many of its
// views point into those bytes, so both must outlive it. The members are filled step by step in
// the order run() calls the methods; most steps read what earlier ones left.
class Writer {
public:
    Writer(const QByteArray& bytes, const DxfEdits& edits, const ZarnTask::Token& token)
        : m_bytes(bytes), m_edits(edits), m_token(token)
    {
    }

    DxfWriteResult run();

private:
    // With report off it only stops when cancelled: it runs beside the read, which reports.
    void scanStructure(bool report);
    // The lines of the groups that are copied.
    void collectCopies();
    void checkEdits();
    void checkLayerName(const QString& name) const;
    // Whether a new entity's layer is missing from the LAYER table but named by a record, so
    // that only the polylines read can tell whether it counts as existing.
    bool layersNeedGeometry(const QStringList& recordLayers) const;
    void listLayers();
    void buildNewEntities();
    void buildLayerRecords();
    void walk();
    void removeGroupReferences();
    void rewriteHandseed();

    // Edits name entities by index; one outside the drawing is passed over without an error.
    bool validIndex(qint64 index) const { return index >= 0 && index < qint64(m_drawing.entities.size()); }
    // Latin-1 has no byte for characters above U+00FF, so callers first reject them
    // (checkLayerName) or escape them (enc).
    QByteArray encode(const QString& text) const { return m_utf8 ? text.toUtf8() : text.toLatin1(); }
    // Hands out the next free handle and moves the counter on. scanStructure must have set the
    // counter before, and rewriteHandseed stores its final value in the file.
    QByteArray newHandle() { return hexText(m_nextHandle++); }
    QString enc(const QString& text) const;
    void transform(const Lines& group, const QString& type, double dx, double dy, const QByteArray* layer, bool copy,
                   QByteArray& out);

    void pair(QByteArray& out, int code, std::string_view value) const
    {
        char buf[16];
        const size_t n = size_t(std::to_chars(buf, buf + sizeof buf, code).ptr - buf);
        out.append(buf, qsizetype(n));
        out.append(m_eol.data(), qsizetype(m_eol.size()));
        out.append(value.data(), qsizetype(value.size()));
        out.append(m_eol.data(), qsizetype(m_eol.size()));
    }
    void pair(QByteArray& out, int code, const QByteArray& value) const
    {
        pair(out, code, std::string_view(value.constData(), size_t(value.size())));
    }
    // A string literal converts equally well to string_view and QByteArray; without this overload
    // such calls would be ambiguous.
    void pair(QByteArray& out, int code, const char* value) const { pair(out, code, std::string_view(value)); }
    void numberPair(QByteArray& out, int code, double value) const
    {
        if (!std::isfinite(value))
            throw ZarnError(DxfWriter::invalidCoordinateMessage());
        char buf[numberBufferSize];
        pair(out, code, std::string_view(buf, formatNumber(value, buf)));
    }
    void line(QByteArray& out, std::string_view text) const
    {
        out.append(text.data(), qsizetype(text.size()));
        out.append(m_eol.data(), qsizetype(m_eol.size()));
    }
    // The opening lines of a new entity up to its layer.
    void head(QByteArray& out, const char* type, const QByteArray& layer, const char* subclass);
    // Also the place where cancelling takes effect: it throws, which ends the write before any
    // result is returned.
    void progress(size_t done)
    {
        if (m_token.cancelled())
            throw ZarnError(cancelledMessage());
        m_token.progress(qint64(done), qint64(m_bytes.size()), QStringLiteral("Zeichnung schreiben …"));
    }

    const QByteArray& m_bytes;
    const DxfEdits& m_edits;
    ZarnTask::Token m_token;
    DxfDrawing m_drawing;
    bool m_utf8 = false;
    bool m_oldStyle = false;
    // Points at a string literal, so it stays valid; scanStructure picks the line end, and every
    // line the writer produces uses it.
    std::string_view m_eol = "\n";
    Structure m_structure;
    quint64 m_nextHandle = 1;
    // The lines of each group that is copied, by entity index.
    std::unordered_map<qint64, Lines> m_copySources;
    // Layers the new entities need and the drawing lacks, in order of first use and in the
    // spelling of that first use.
    QStringList m_listed;
    QByteArray m_newEntities;
    QByteArray m_layerRecords;
    // Filled by walk() from the removed entities and read by removeGroupReferences() afterwards.
    std::unordered_set<std::string> m_deletedHandles;
    DxfWriteResult m_result;
    QByteArray m_out;
};

// Goes through the file once for all copies. The sources are sorted by index, and the walk relies
// on their line ranges rising in the same order. Several copies of one entity share one entry, and
// the stored lines are views into the file's bytes.
void Writer::collectCopies()
{
    std::vector<std::pair<qint64, const DxfEntityRef*>> sources;
    for (const DxfNewEntity& entity : m_edits.added)
        if (const auto* copy = std::get_if<DxfCopy>(&entity); copy && validIndex(copy->source))
            sources.emplace_back(copy->source, &m_drawing.entities[size_t(copy->source)]);
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    DxfRaw::LineScanner lines(m_bytes.constData(), size_t(m_bytes.size()));
    std::string_view text;
    size_t source = 0;
    // Stops as soon as the last source's end is passed, so the rest of the file is not split into
    // lines.
    for (qint64 i = 0; source < sources.size() && lines.next(text); ++i) {
        while (source < sources.size() && i >= sources[source].second->endLine)
            ++source;
        if (source < sources.size() && i >= sources[source].second->startLine)
            m_copySources[sources[source].first].push_back(text);
    }
}

// Reads the file as pairs of a code line and a value line and keeps a little state about the
// section it is in. Besides m_structure it sets m_nextHandle and m_eol, and it touches nothing of
// m_drawing, because run() may fill that at the same time.
void Writer::scanStructure(bool report)
{
    Structure& s = m_structure;
    const char* base = m_bytes.constData();
    const size_t size = size_t(m_bytes.size());
    DxfRaw::LineScanner lines(base, size);
    std::string_view text;
    std::string_view codeLine;
    std::string_view previousValue;
    qint64 i = 0;
    bool seedWalkDone = false;
    bool seedNext = false;
    bool sectionNext = false;
    bool layerHandleNext = false;
    bool inLayerTable = false;
    bool ownerFound = false;
    size_t nextReport = size_t(1) << 22;
    enum class Section { other, tables, entities };
    Section section = Section::other;
    const std::string_view all(base, size);
    s.anyCr = std::memchr(base, '\r', size) != nullptr;
    s.crlf = s.anyCr && all.find("\r\n") != std::string_view::npos;
    while (lines.next(text)) {
        if (i++ % 2 == 0) {
            codeLine = text;
            continue;
        }
        const int32_t code = codeOrNone(codeLine);
        const bool pending = seedNext || sectionNext || layerHandleNext;
        // Most pairs are coordinates and the like and leave here, before the trimming and
        // comparisons. A pair that one of the three flags waits for must go on whatever its code
        // is, and previousValue has to be kept up on both ways.
        if (!pending && code != 0 && code != 2 && code != 5 && code != 9 && code != 105 && code != 330) {
            previousValue = text;
            continue;
        }
        // Roughly every 4 MiB. It is looked at only on pairs that got past the shortcut above, so
        // a step can be somewhat longer.
        if (lines.consumed() >= nextReport) {
            if (report)
                progress(lines.consumed());
            else if (m_token.cancelled())
                throw ZarnError(cancelledMessage());
            nextReport = lines.consumed() + (size_t(1) << 22);
        }
        // The counter already stands after the value line, so the pair's code line is two back:
        // for the first pair of the file it is 2 and this gives 0.
        const qint64 at = i - 2;
        const std::string_view value = DxfRaw::trimmed(text);
        // The values three lines after a pair are those of the pair that follows it.
        bool seedValue = false;
        if (seedNext) {
            seedNext = false;
            seedValue = true;
            s.seed = hexValue(value);
            s.seedFound = true;
        }
        if (sectionNext) {
            sectionNext = false;
            section = value == "TABLES" ? Section::tables : value == "ENTITIES" ? Section::entities : Section::other;
        }
        if (layerHandleNext) {
            layerHandleNext = false;
            if (code == 5)
                s.layerTableHandle = QByteArray(value.data(), qsizetype(value.size()));
        }
        // Without a seed, handles are collected to the end of the file. With one, collecting ends
        // at the ENDSEC that follows it, and the seed speaks for the rest.
        if (!seedWalkDone) {
            if (code == 9 && value == "$HANDSEED")
                seedNext = true;
            // The seed's own pair names the next free handle, not one in use.
            else if ((code == 5 || code == 105) && !seedValue)
                s.largestHandle = std::max(s.largestHandle, hexValue(value));
            else if (code == 0 && value == "ENDSEC" && s.seedFound)
                seedWalkDone = true;
        }
        if (code == 0 && value == "SECTION") {
            sectionNext = true;
        } else if (section == Section::tables) {
            // The value before tells the table's own name from a layer that happens to be called
            // LAYER: only the former comes directly after the pair "0, TABLE".
            if (code == 2 && value == "LAYER" && DxfRaw::trimmed(previousValue) == "TABLE") {
                inLayerTable = true;
                layerHandleNext = true;
            } else if (inLayerTable && code == 0 && value == "ENDTAB") {
                s.layerTableEnd = at;
                inLayerTable = false;
            }
        } else if (section == Section::entities) {
            if (code == 330 && !ownerFound) {
                ownerFound = true;
                s.owner = QByteArray(value.data(), qsizetype(value.size()));
            } else if (code == 0 && value == "ENDSEC") {
                s.entitiesEnd = at;
                section = Section::other;
            }
        }
        previousValue = text;
    }
    // New handles start at the seed or just after the largest handle seen, whichever is higher:
    // seed 2F and largest 40 give 41. The largest 64-bit value is not increased, since it would
    // wrap round to 0.
    const quint64 afterLargest =
        s.largestHandle == std::numeric_limits<quint64>::max() ? s.largestHandle : s.largestHandle + 1;
    m_nextHandle = std::max(s.seed, afterLargest);
    // One CR LF anywhere makes the whole output CR LF; a file with only LF or lone CR gets LF.
    m_eol = s.crlf ? std::string_view("\r\n") : std::string_view("\n");
}

void Writer::checkLayerName(const QString& name) const
{
    // A record with an empty layer, and the nameless LAYER entry it would bring, make a file
    // other programs refuse.
    if (name.isEmpty())
        throw ZarnError(QStringLiteral("Ein Element ohne Layernamen kann nicht gespeichert werden."));
    // A line break inside a name would split its value line in two, and every later code and value
    // would change places.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            throw ZarnError(
                QStringLiteral("Der Layername „%1“ enthält Steuerzeichen und kann nicht gespeichert werden.")
                    .arg(name));
    if (m_utf8)
        return;
    // Layer names are not escaped the way enc() escapes texts, so they must fit Latin-1 as they
    // are: "ß" (U+00DF) passes, "Ł" (U+0141) is refused.
    for (const QChar c : name)
        if (c.unicode() > 0xFF)
            throw ZarnError(
                m_drawing.version.isEmpty()
                    ? QStringLiteral("Der Layername „%1“ lässt sich in einer DXF-Datei ohne Versionsangabe nicht "
                                     "speichern.")
                          .arg(name)
                    : QStringLiteral("Der Layername „%1“ lässt sich in einer DXF-Datei der Version %2 nicht speichern.")
                          .arg(name, m_drawing.version));
}

// Runs before any output is built, so a bad number or layer name stops the write at once. It needs
// m_utf8 and the version, which run() sets first.
void Writer::checkEdits()
{
    auto finite = [](double v) {
        if (!std::isfinite(v))
            throw ZarnError(DxfWriter::invalidCoordinateMessage());
    };
    for (const auto& [index, offset] : m_edits.moved) {
        finite(offset.first);
        finite(offset.second);
    }
    for (const DxfNewEntity& entity : m_edits.added) {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, DxfNewPolyline>) {
                    for (const double v : e.points)
                        finite(v);
                } else if constexpr (std::is_same_v<T, DxfNewText>) {
                    finite(e.x);
                    finite(e.y);
                    finite(e.height);
                } else if constexpr (std::is_same_v<T, DxfNewCircle>) {
                    finite(e.cx);
                    finite(e.cy);
                    finite(e.radius);
                } else {
                    // This branch is for DxfCopy. A further kind of new entity would land here too
                    // and fail to compile unless it had dx and dy, so it needs its own branch
                    // above.
                    finite(e.dx);
                    finite(e.dy);
                }
            },
            entity);
        checkLayerName(dxfLayerOf(entity));
    }
    // Only layer changes that walk() will carry out are checked; those for deleted or unknown
    // entities are passed over there as well.
    for (const auto& [index, layer] : m_edits.relayered)
        if (validIndex(index) && !m_edits.deleted.count(index))
            checkLayerName(layer);
}

// Names are compared without regard to case, as in listLayers. Layer "0" counts as named even when
// no record mentions it. When this returns true, run() replaces the outline by a full read.
bool Writer::layersNeedGeometry(const QStringList& recordLayers) const
{
    QSet<QString> table;
    for (const auto& [name, layer] : m_drawing.layers)
        table.insert(name.toCaseFolded());
    QSet<QString> named{QStringLiteral("0")};
    for (const QString& name : recordLayers)
        named.insert(name.toCaseFolded());
    return std::any_of(m_edits.added.begin(), m_edits.added.end(), [&](const DxfNewEntity& entity) {
        const QString folded = dxfLayerOf(entity).toCaseFolded();
        return !table.contains(folded) && named.contains(folded);
    });
}

// Each name found missing joins the known ones at once, so two new entities on "Neu" and "NEU"
// bring a single layer, spelled as in the first.
void Writer::listLayers()
{
    QSet<QString> known;
    for (const auto& [name, layer] : m_drawing.layers)
        known.insert(name.toCaseFolded());
    for (const DxfNewEntity& entity : m_edits.added) {
        const QString& name = dxfLayerOf(entity);
        const QString folded = name.toCaseFolded();
        if (known.contains(folded))
            continue;
        known.insert(folded);
        m_listed.append(name);
    }
}

// Makes a text fit on one value line and into the file's encoding. Line breaks become \P, other
// control characters a blank, and what Latin-1 cannot hold becomes \U+XXXX, so "€" is written
// \U+20AC in a file that is not UTF-8. DxfReader::cleanText turns \P and such four-digit escapes
// back.
QString Writer::enc(const QString& text) const
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF is one break, so its LF is skipped; otherwise the text would gain an empty
            // line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\P");
        } else if (c.category() == QChar::Other_Control) {
            out += QLatin1Char(' ');
        } else if (m_utf8 || c.unicode() <= 0xFF) {
            out += c;
        } else {
            char32_t code = c.unicode();
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                code = QChar::surrogateToUcs4(c, text[++i]);
            out += QStringLiteral("\\U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// Old-style files get neither handle, owner nor subclass markers, only type and layer. In other
// files each call uses up one handle.
void Writer::head(QByteArray& out, const char* type, const QByteArray& layer, const char* subclass)
{
    pair(out, 0, type);
    if (!m_oldStyle) {
        pair(out, 5, newHandle());
        pair(out, 330, m_structure.owner.isEmpty() ? QByteArray("1F") : m_structure.owner);
        pair(out, 100, "AcDbEntity");
    }
    pair(out, 8, layer);
    if (!m_oldStyle)
        pair(out, 100, subclass);
}

// Writes the new entities in the order of the edits into a buffer that walk() later inserts before
// the end of ENTITIES. collectCopies() must have run, as copies are made from the lines it stored.
void Writer::buildNewEntities()
{
    QByteArray& out = m_newEntities;
    for (const DxfNewEntity& entity : m_edits.added) {
        const QByteArray layer = encode(dxfLayerOf(entity));
        if (const auto* copy = std::get_if<DxfCopy>(&entity)) {
            if (validIndex(copy->source))
                transform(m_copySources[copy->source], m_drawing.entities[size_t(copy->source)].type, copy->dx,
                          copy->dy, &layer, true, out);
        } else if (const auto* poly = std::get_if<DxfNewPolyline>(&entity)) {
            // The points are x and y in turn, so a single number left over at the end is ignored.
            // Fewer than two points give no entity.
            const size_t n = poly->points.size() / 2;
            if (n < 2)
                continue;
            const std::vector<double>& p = poly->points;
            // An open polyline of two points is written as a plain LINE. A closed one stays a
            // polyline, since LINE cannot say that it is closed.
            if (n == 2 && !poly->closed) {
                head(out, "LINE", layer, "AcDbLine");
                numberPair(out, 10, p[0]);
                numberPair(out, 20, p[1]);
                pair(out, 30, "0.0");
                numberPair(out, 11, p[2]);
                numberPair(out, 21, p[3]);
                pair(out, 31, "0.0");
            } else if (!m_oldStyle) {
                // The count in group 90 has to agree with the number of 10/20 pairs that follow,
                // so both come from n.
                head(out, "LWPOLYLINE", layer, "AcDbPolyline");
                pair(out, 90, QByteArray::number(qulonglong(n)));
                pair(out, 70, poly->closed ? "1" : "0");
                pair(out, 43, "0.0");
                for (size_t k = 0; k < n; ++k) {
                    numberPair(out, 10, p[2 * k]);
                    numberPair(out, 20, p[2 * k + 1]);
                }
            } else {
                // The old form is a sequence of records: POLYLINE with 66 set to 1 to announce
                // vertices, one VERTEX per point, and SEQEND to close it. Without SEQEND a reader
                // would not know where the vertices stop.
                pair(out, 0, "POLYLINE");
                pair(out, 8, layer);
                pair(out, 66, "1");
                pair(out, 10, "0.0");
                pair(out, 20, "0.0");
                pair(out, 30, "0.0");
                pair(out, 70, poly->closed ? "1" : "0");
                for (size_t k = 0; k < n; ++k) {
                    pair(out, 0, "VERTEX");
                    pair(out, 8, layer);
                    numberPair(out, 10, p[2 * k]);
                    numberPair(out, 20, p[2 * k + 1]);
                    pair(out, 30, "0.0");
                }
                pair(out, 0, "SEQEND");
                pair(out, 8, layer);
            }
        } else if (const auto* text = std::get_if<DxfNewText>(&entity)) {
            head(out, "TEXT", layer, "AcDbText");
            numberPair(out, 10, text->x);
            numberPair(out, 20, text->y);
            pair(out, 30, "0.0");
            numberPair(out, 40, text->height);
            // Escaping comes before encoding: toLatin1 would otherwise lose the characters that
            // enc() writes as \U+XXXX.
            pair(out, 1, encode(enc(text->text)));
            // DXF gives TEXT its subclass marker twice, the second time after the text's own
            // groups.
            if (!m_oldStyle)
                pair(out, 100, "AcDbText");
        } else if (const auto* circle = std::get_if<DxfNewCircle>(&entity)) {
            head(out, "CIRCLE", layer, "AcDbCircle");
            numberPair(out, 10, circle->cx);
            numberPair(out, 20, circle->cy);
            pair(out, 30, "0.0");
            numberPair(out, 40, circle->radius);
        }
    }
}

// Runs after buildNewEntities(), so the layers' handles follow those of the new entities. Without
// a LAYER table there is no place for the records and none are built.
void Writer::buildLayerRecords()
{
    if (m_structure.layerTableEnd < 0)
        return;
    QByteArray& out = m_layerRecords;
    for (const QString& name : m_listed) {
        // Looked up by the exact spelling in the list, not case-folded as listLayers compares; a
        // layer without an entry gets colour 1.
        const auto colour = m_edits.newLayers.find(name);
        const QByteArray colourText = QByteArray::number(colour == m_edits.newLayers.end() ? 1 : colour->second);
        pair(out, 0, "LAYER");
        if (!m_oldStyle) {
            pair(out, 5, newHandle());
            pair(out, 330, m_structure.layerTableHandle.isEmpty() ? QByteArray("2") : m_structure.layerTableHandle);
            pair(out, 100, "AcDbSymbolTableRecord");
            pair(out, 100, "AcDbLayerTableRecord");
        }
        pair(out, 2, encode(name));
        pair(out, 70, "0");
        pair(out, 62, colourText);
        pair(out, 6, "Continuous");
        if (!m_oldStyle)
            pair(out, 370, "-3");
    }
}

// Writes one entity's lines to out, with its points shifted by dx and dy and, when layer is not
// null, every group 8 replaced. With copy set it also gives out new handles and leaves application
// groups out. Code lines and untouched values keep their spelling; only the line ends become
// m_eol. The group must start on a code line.
void Writer::transform(const Lines& group, const QString& type, double dx, double dy, const QByteArray* layer,
                       bool copy, QByteArray& out)
{
    std::unordered_map<std::string_view, QByteArray> handles;
    if (copy) {
        // New handles in the order the old ones stand.
        for (size_t k = 0; k + 1 < group.size(); k += 2)
            if (codeOrNone(group[k]) == 5) {
                // A handle that occurs twice keeps the new one it got first. With 50 as the next
                // free handle, old 2A and 2B become 50 and 51, and a 330 naming 2A inside the
                // group is then written as 50.
                const auto [it, added] = handles.try_emplace(DxfRaw::trimmed(group[k + 1]));
                if (added)
                    it->second = newHandle();
            }
    }
    // Marks the codes 10 to 18 that hold a direction or relative vector for this type. The Y code
    // shares the entry of its X code: for ELLIPSE, entry 1 keeps both 11 and 21 from being
    // shifted.
    bool vector[9] = {};
    for (const int code : DxfWriter::vectorCodes(type))
        if (code >= 10 && code <= 18)
            vector[code - 10] = true;
    // Without a shift no number is parsed or formatted again, so a mere change of layer leaves the
    // coordinates' digits as they were.
    const bool moving = dx != 0 || dy != 0;
    bool inApplicationGroup = false;
    bool hatch = false;
    bool elevationX = false;
    bool elevationY = false;
    qint64 edgeType = 0;
    char buf[numberBufferSize];
    size_t k = 0;
    for (; k + 1 < group.size(); k += 2) {
        const std::string_view codeLine = group[k];
        const std::string_view value = group[k + 1];
        const int32_t code = codeOrNone(codeLine);
        // In a copy everything from 102 "{…" up to and including 102 "}" is dropped. The test
        // stands before all others, so codes inside such a group change no state below.
        if (copy && inApplicationGroup) {
            if (code == 102 && DxfRaw::trimmed(value) == "}")
                inApplicationGroup = false;
            continue;
        }
        if (copy && code == 102 && DxfRaw::trimmed(value).substr(0, 1) == "{") {
            inApplicationGroup = true;
            continue;
        }
        // A group can hold several records, such as a polyline with its vertices, so the hatch
        // state starts afresh at each one. In a HATCH the first 10 and first 20 are the elevation
        // point, which must stay while the boundary moves.
        if (code == 0) {
            hatch = DxfRaw::trimmed(value) == "HATCH";
            elevationX = elevationY = hatch;
            edgeType = 0;
        } else if (code == 72) {
            if (!DxfRaw::parseInteger(value, edgeType))
                edgeType = 0;
        }
        std::string_view written = value;
        // Only handles that belong to the group are exchanged. A 330 pointing outside it, such as
        // the owner, is not in the map and stays.
        if (copy && (code == 5 || code == 330)) {
            const auto it = handles.find(DxfRaw::trimmed(value));
            if (it != handles.end())
                written = std::string_view(it->second.constData(), size_t(it->second.size()));
        }
        if (layer && code == 8)
            written = std::string_view(layer->constData(), size_t(layer->size()));
        const bool isX = code >= 10 && code <= 18;
        const bool isY = code >= 20 && code <= 28;
        // X codes 10 to 18 take dx and Y codes 20 to 28 take dy; Z values are never shifted. With
        // dx = 3, "10, 12.5" becomes "10, 15.5".
        if (moving && (isX || isY) && !vector[isX ? code - 10 : code - 20]) {
            bool keep = false;
            if (hatch && code == 10 && elevationX) {
                elevationX = false;
                keep = true;
            } else if (hatch && code == 20 && elevationY) {
                elevationY = false;
                // In an elliptic boundary edge 11/21 is the end of the major axis relative to the
                // centre. Shifting it along with the centre would distort the ellipse.
                keep = true;
            } else if (hatch && edgeType == 3 && (code == 11 || code == 21)) {
                keep = true;
            }
            double v = 0;
            // A value that is no finite number is copied as it stands; only a sum that leaves the
            // range of double is an error.
            if (!keep && DxfRaw::parseNumber(value, v) && std::isfinite(v)) {
                const double moved = v + (isX ? dx : dy);
                if (!std::isfinite(moved))
                    throw ZarnError(DxfWriter::invalidCoordinateMessage());
                // The view points into buf, which the next coordinate overwrites, so the line must
                // be written out before this round of the loop ends.
                written = std::string_view(buf, formatNumber(moved, buf));
            }
        }
        line(out, codeLine);
        line(out, written);
    }
    if (k < group.size())
        line(out, group[k]);
}

// Copies the file into m_out, inserting the new records and replacing or dropping the edited
// entities on the way. Line numbers are those of the input, as in the entities and m_structure. It
// also fills m_deletedHandles and counts the changes.
void Writer::walk()
{
    std::vector<Action> actions;
    for (const qint64 index : m_edits.deleted)
        if (validIndex(index))
            actions.push_back(
                {m_drawing.entities[size_t(index)].startLine, m_drawing.entities[size_t(index)].endLine, index, true});
    // Deleting wins over moving and changing the layer. An entity that is both moved and put on
    // another layer gets one action, which does both.
    auto addChange = [&](qint64 index) {
        if (validIndex(index) && !m_edits.deleted.count(index))
            actions.push_back(
                {m_drawing.entities[size_t(index)].startLine, m_drawing.entities[size_t(index)].endLine, index, false});
    };
    for (const auto& [index, offset] : m_edits.moved)
        addChange(index);
    for (const auto& [index, layer] : m_edits.relayered)
        if (!m_edits.moved.count(index))
            addChange(index);
    std::sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) { return a.start < b.start; });

    const char* base = m_bytes.constData();
    const size_t size = size_t(m_bytes.size());
    if (actions.empty() && m_layerRecords.isEmpty() && m_newEntities.isEmpty() && !m_structure.anyCr) {
        // Only LF line ends and nothing to write: the file as it is, with its last line ended.
        m_out = m_bytes;
        if (!m_out.isEmpty() && !m_out.endsWith('\n'))
            m_out.append('\n');
        return;
    }
    m_out.reserve(qsizetype(size + (m_structure.crlf ? size / 8 : 0) + size_t(m_newEntities.size()) +
                            size_t(m_layerRecords.size()) + 64));
    // Untouched lines that already end as they must are copied as one run.
    size_t runStart = 0;
    // Writes the pending bytes up to offset and starts the next run there. To leave input bytes
    // out, the caller afterwards sets runStart beyond them.
    auto flushTo = [&](size_t offset) {
        m_out.append(base + runStart, qsizetype(offset - runStart));
        runStart = offset;
    };
    DxfRaw::LineScanner lines(base, size);
    std::string_view text;
    bool have = lines.next(text);
    qint64 i = 0;
    size_t next = 0;
    size_t nextReport = size_t(1) << 22;
    Lines group;
    while (have) {
        const size_t start = lines.offset(text);
        if (start >= nextReport) {
            progress(start);
            nextReport = start + (size_t(1) << 22);
        }
        // Insertions are tested before the actions, so they come before the line with that number
        // even when an action starts on it.
        if (i == m_structure.layerTableEnd && !m_layerRecords.isEmpty()) {
            flushTo(start);
            m_out.append(m_layerRecords);
        }
        if (i == m_structure.entitiesEnd) {
            flushTo(start);
            m_out.append(m_newEntities);
        }
        // After an action the line number stands at its end, so another one starting inside that
        // range, or on the same first line, is passed over here. The lines are thus handled only
        // once.
        while (next < actions.size() && actions[next].start < i)
            ++next;
        if (next < actions.size() && actions[next].start == i) {
            const Action& action = actions[next++];
            flushTo(start);
            group.clear();
            while (have && i < action.end) {
                group.push_back(text);
                have = lines.next(text);
                ++i;
            }
            // The next run starts after the entity. Its old bytes are then in no run, and what
            // takes their place, if anything, comes from transform().
            runStart = have ? lines.offset(text) : size;
            if (action.remove) {
                // Takes every group 5 of the entity, so a polyline's vertices are remembered along
                // with the polyline itself.
                for (size_t k = 0; k + 1 < group.size(); k += 2)
                    if (codeOrNone(group[k]) == 5)
                        m_deletedHandles.insert(std::string(DxfRaw::trimmed(group[k + 1])));
                ++m_result.deleted;
            } else {
                const auto move = m_edits.moved.find(action.index);
                const auto relayer = m_edits.relayered.find(action.index);
                const QByteArray layer = relayer != m_edits.relayered.end() ? encode(relayer->second) : QByteArray();
                const double dx = move != m_edits.moved.end() ? move->second.first : 0.0;
                const double dy = move != m_edits.moved.end() ? move->second.second : 0.0;
                transform(group, m_drawing.entities[size_t(action.index)].type, dx, dy,
                          relayer != m_edits.relayered.end() ? &layer : nullptr, false, m_out);
                ++m_result.changed;
            }
            // The scanner already holds the line after the entity. It must go through the checks
            // at the top of the loop, as it may be the place for the new entities or the start of
            // the next action.
            continue;
        }
        const size_t end = start + text.size();
        const size_t after = lines.consumed();
        // The distance from the end of the text to the end of the line gives the kind of line end:
        // 2 for CR LF, 1 for LF or CR, 0 for a last line without one. The length is compared
        // first, so base[end] is not read past the data.
        const bool endsRight =
            m_structure.crlf ? after - end == 2 && base[end] == '\r' : after - end == 1 && base[end] == '\n';
        if (!endsRight) {
            flushTo(end);
            m_out.append(m_eol.data(), qsizetype(m_eol.size()));
            runStart = after;
        }
        have = lines.next(text);
        ++i;
    }
    flushTo(size);
}

// Drops the 340 pairs of GROUP records in OBJECTS that name a removed entity, which would
// otherwise point at nothing. It works on the finished output, since walk() knows all deleted
// handles only at its end.
void Writer::removeGroupReferences()
{
    if (m_deletedHandles.empty())
        return;
    const char* base = m_out.constData();
    const size_t size = size_t(m_out.size());
    // The views on section and record point into m_out, so it must stay unchanged during the loop;
    // the result is built apart and moved in at the end.
    QByteArray cleaned;
    cleaned.reserve(qsizetype(size));
    size_t runStart = 0;
    DxfRaw::LineScanner lines(base, size);
    std::string_view codeLine;
    std::string_view text;
    std::string_view section;
    std::string_view record;
    bool sectionNext = false;
    qint64 i = 0;
    size_t pairStart = 0;
    while (lines.next(text)) {
        if (i++ % 2 == 0) {
            codeLine = text;
            pairStart = lines.offset(text);
            continue;
        }
        const int32_t code = codeOrNone(codeLine);
        const std::string_view value = DxfRaw::trimmed(text);
        if (sectionNext) {
            sectionNext = false;
            section = value;
        }
        if (code == 0) {
            record = value;
            sectionNext = value == "SECTION";
        } else if (code == 340 && section == "OBJECTS" && record == "GROUP" &&
                   m_deletedHandles.count(std::string(value))) {
            // The run ends before the code line and goes on after the value line, so the pair
            // vanishes as a whole and code and value lines keep alternating.
            cleaned.append(base + runStart, qsizetype(pairStart - runStart));
            runStart = lines.consumed();
        }
    }
    cleaned.append(base + runStart, qsizetype(size - runStart));
    m_out = std::move(cleaned);
}

// Stores the next free handle in the header. It has to come last, when no more handles are given
// out; a seed that is too low would let another program use one of the new handles again.
void Writer::rewriteHandseed()
{
    if (!m_structure.seedFound || m_oldStyle)
        return;
    DxfRaw::LineScanner lines(m_out.constData(), size_t(m_out.size()));
    std::string_view text;
    while (lines.next(text)) {
        if (DxfRaw::trimmed(text) != "$HANDSEED")
            continue;
        // Two lines on from the name: the first call passes the code line, the second reaches the
        // seed's value.
        if (lines.next(text) && lines.next(text)) {
            const QByteArray seed = hexText(m_nextHandle);
            // Changing m_out makes the scanner and its views invalid, so nothing may be read from
            // them after this; the function returns right away.
            m_out.replace(qsizetype(lines.offset(text)), qsizetype(text.size()), seed);
        }
        return;
    }
}

DxfWriteResult Writer::run()
{
    // Without edits no entity is looked up: the version is all the writer needs of the drawing.
    // With edits the entity line ranges and the layers; the geometry only where its default
    // layers could decide whether a new entity's layer is missing.
    if (m_edits.isEmpty()) {
        m_drawing.version = DxfReader::version(m_bytes);
        scanStructure(true);
    } else {
        // The structure scan needs nothing of the drawing: both walk the bytes side by side.
        std::vector<std::function<void()>> parts;
        // The two parts may run at once because they write different members: this one only
        // m_drawing, the other m_structure, m_nextHandle and m_eol. collectCopies() needs the
        // finished drawing and so waits for both.
        parts.emplace_back([this] {
            QStringList recordLayers;
            m_drawing = DxfReader::outline(m_bytes, &recordLayers, m_token);
            if (layersNeedGeometry(recordLayers))
                m_drawing = DxfReader::read(m_bytes, m_token);
        });
        parts.emplace_back([this] { scanStructure(false); });
        ZarnFanOut::run(std::move(parts));
        collectCopies();
    }
    // Version names such as AC1012 and AC1021 have the same length, so comparing them as text puts
    // them in order. An empty version sorts before them all: it means Latin-1, and the extra test
    // below keeps it from counting as old style.
    m_utf8 = m_drawing.version >= QLatin1String("AC1021");
    m_oldStyle = !m_drawing.version.isEmpty() && m_drawing.version < QLatin1String("AC1012");
    if (m_structure.entitiesEnd < 0)
        throw ZarnError(QStringLiteral("Die DXF-Datei hat keinen ENTITIES-Abschnitt."));
    // The order matters: the checks come before any output, the layer list before its records, and
    // both buffers before walk() inserts them. Removing references needs the handles walk()
    // collected, and the seed needs the final handle counter.
    checkEdits();
    listLayers();
    buildNewEntities();
    buildLayerRecords();
    walk();
    removeGroupReferences();
    rewriteHandseed();
    m_result.bytes = std::move(m_out);
    m_result.added = qint64(m_edits.added.size());
    m_result.newLayers = m_listed;
    return std::move(m_result);
}

} // namespace

// Works for every kind of new entity because each has a layer member. The reference points into
// the entity and is valid only as long as that is.
const QString& dxfLayerOf(const DxfNewEntity& entity)
{
    return std::visit([](const auto& e) -> const QString& { return e.layer; }, entity);
}

DxfWriteResult DxfWriter::apply(const QByteArray& bytes, const DxfEdits& edits, const ZarnTask::Token& token)
{
    Writer writer(bytes, edits, token);
    return writer.run();
}

// Returns the new contents and does not write them to the path. The bytes read are a temporary
// that lives until apply() has returned, which is long enough for the Writer's reference to them.
DxfWriteResult DxfWriter::applyFile(const QString& path, const DxfEdits& edits, const ZarnTask::Token& token)
{
    DxfReader::checkFile(path);
    return apply(DxfReader::fileBytes(path, token), edits, token);
}

ZarnTask::Handle DxfWriter::applyFileAsync(QObject* receiver, const QString& path, const DxfEdits& edits,
                                           std::function<void(DxfWriteResult)> onResult,
                                           std::function<void(std::exception_ptr)> onError)
{
    // Path and edits are captured by value, because the caller's own may be gone by the time the
    // task runs.
    return ZarnTask::run(
        receiver, [path, edits](const ZarnTask::Token& token) { return applyFile(path, edits, token); },
        [onResult = std::move(onResult)](DxfWriteResult result) { onResult(std::move(result)); },
        [onError = std::move(onError)](std::exception_ptr error) { onError(error); });
}

QString DxfWriter::number(double value)
{
    char buf[numberBufferSize];
    return QString::fromLatin1(buf, qsizetype(formatNumber(value, buf)));
}

// The X codes of an entity type whose values are directions or relative vectors rather than
// points, so moving the entity must leave them alone; the matching Y code is ten higher. Types not
// listed have none, and all their codes 10 to 18 are treated as points.
std::vector<int> DxfWriter::vectorCodes(const QString& type)
{
    if (type == u"ELLIPSE" || type == u"MTEXT" || type == u"XLINE" || type == u"RAY")
        return {11};
    if (type == u"SPLINE" || type == u"MLINE")
        return {12, 13};
    if (type == u"WIPEOUT" || type == u"IMAGE")
        return {11, 12};
    return {};
}

QString DxfWriter::invalidCoordinateMessage()
{
    return QStringLiteral("Die Zeichnung enthält eine ungültige Koordinate; es wurde nichts gespeichert.");
}
