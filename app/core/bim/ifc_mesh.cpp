/*
 * Writes the tessellated model as a binary geometry block and as JSON metadata, and reads spaces
 * back from that JSON to find the one that holds a point. byteSize checks the format's limits
 * before writeTo narrows the counts to 32 bits, and toBytes is writeTo run over a memory buffer.
 * metaJson builds the small parts as JSON values and splices in the element text that appendJson
 * produces. Floating-point metadata passes a finiteness test first, so a NaN or infinity ends in a
 * ZarnError.
 */
#include "core/bim/ifc_mesh.h"

#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using ZarnJson::str;

// A number for the metadata; nlohmann would write null for one that is not finite.
double writable(double value)
{
    if (!std::isfinite(value))
        throw ZarnError(QStringLiteral("Das Modell enthält eine ungültige Zahl und kann nicht gespeichert werden."));
    return value;
}

// Rounded to d decimals, halves away from zero.
double rounded(double value, int decimals)
{
    // Scales, rounds to a whole number and scales back: 2.34567 with 3 decimals becomes 2345.67,
    // then 2346, then 2.346.
    const double f = std::pow(10.0, decimals);
    return std::round(writable(value) * f) / f;
}

template <class Numbers> ordered_json roundedArray(const Numbers& values, int decimals)
{
    ordered_json out = ordered_json::array();
    for (const double v : values)
        out.push_back(rounded(v, decimals));
    return out;
}

// A JSON number as a double; anything else throws.
double numberOf(const ordered_json& v, const char* key)
{
    if (!v.is_number())
        throw ZarnError(QStringLiteral("Ein Raum der Modelldaten hat unter „%1“ einen Wert, der keine Zahl ist.")
                            .arg(QLatin1String(key)));
    return v.get<double>();
}

// A missing key gives an empty text, while a present value of another kind, null included, throws.
// The test with contains must come first, since operator[] on a const JSON object requires the key
// to exist.
QString textOf(const ordered_json& object, const char* key)
{
    if (!object.contains(key))
        return {};
    const ordered_json& v = object[key];
    if (!v.is_string())
        throw ZarnError(QStringLiteral("Ein Raum der Modelldaten hat unter „%1“ einen Wert, der kein Text ist.")
                            .arg(QLatin1String(key)));
    return QString::fromStdString(v.get<std::string>());
}

} // namespace

// The key fragments carry the braces, commas and colons themselves, so the order of the calls
// below is the order of the keys, and the call for "g" has to stay first because it opens the
// object.
void IfcMeshElement::appendJson(std::string& out) const
{
    const auto text = [&](const char* key, const QString& value) {
        out += key;
        // The UTF-8 bytes need a named variable: the string_view in the next statement only points
        // into them.
        const QByteArray utf8 = value.toUtf8();
        ZarnJson::appendString(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    };
    const auto numbers = [&](const char* key, const auto& values, int decimals) {
        out += key;
        out.push_back('[');
        bool first = true;
        for (const double v : values) {
            if (!first)
                out.push_back(',');
            first = false;
            out += ZarnJson::formatReal(rounded(v, decimals));
        }
        out.push_back(']');
    };
    text("{\"g\":", guid);
    text(",\"t\":", type);
    text(",\"n\":", name);
    text(",\"s\":", storey);
    out += ",\"c\":";
    // The colour is written as a decimal number, so red, 0xFF0000, appears as 16711680.
    out += std::to_string(color);
    text(",\"m\":", material);
    numbers(",\"q\":", quantities.toList(), 4);
    if (!openings.empty())
        numbers(",\"o\":", openings, 4);
    if (center)
        numbers(",\"p\":", *center, 3);
    out.push_back('}');
}

// Goes through the text form and parses it, so the field list and the rounding are defined in
// appendJson alone.
ordered_json IfcMeshElement::toJson() const
{
    std::string out;
    appendJson(out);
    return ZarnJson::parse(QByteArray::fromStdString(out));
}

ordered_json IfcStoreyRef::toJson() const
{
    return {{"g", str(guid)}, {"n", str(name)}, {"e", writable(elevation)}};
}

ordered_json IfcMeshSpace::toJson() const
{
    return {{"g", str(guid)},
            {"n", str(number)},
            {"l", str(longName)},
            {"z", roundedArray(std::array<double, 2>{bottom, top}, 3)},
            {"f", roundedArray(footprint, 3)}};
}

// Missing keys leave the defaults: empty texts, heights of 0 and no footprint. As toJson rounds to
// 3 decimals, a space read back can differ from the one written by up to half a millimetre per
// coordinate.
IfcMeshSpace IfcMeshSpace::fromJson(const ordered_json& object)
{
    if (!object.is_object())
        throw ZarnError(QStringLiteral("Ein Raum der Modelldaten ist kein Objekt."));
    IfcMeshSpace s;
    s.guid = textOf(object, "g");
    s.number = textOf(object, "n");
    s.longName = textOf(object, "l");
    if (object.contains("z")) {
        const ordered_json& z = object["z"];
        if (!z.is_array() || z.size() < 2)
            throw ZarnError(QStringLiteral("Ein Raum der Modelldaten hat unter „z“ nicht Unter- und Oberkante."));
        s.bottom = numberOf(z[0], "z");
        s.top = numberOf(z[1], "z");
    }
    if (object.contains("f")) {
        const ordered_json& f = object["f"];
        if (!f.is_array())
            throw ZarnError(QStringLiteral("Ein Raum der Modelldaten hat unter „f“ keine Liste."));
        // The number of values is not tied to six here; area and at step through whole groups of
        // six and pass over an incomplete rest.
        s.footprint.reserve(f.size());
        for (const ordered_json& v : f)
            s.footprint.push_back(numberOf(v, "f"));
    }
    return s;
}

double IfcMeshSpace::area() const
{
    double sum = 0;
    // Adding 5 on the left avoids an unsigned subtraction, which would wrap around for an empty
    // footprint.
    for (std::size_t i = 0; i + 5 < footprint.size(); i += 6) {
        const double* f = &footprint[i];
        // Half the cross product of two edges; the absolute value makes the winding irrelevant.
        // For (0,0), (4,0), (0,3) it is |4·3 − 0·0| / 2 = 6.
        sum += std::abs((f[2] - f[0]) * (f[5] - f[1]) - (f[4] - f[0]) * (f[3] - f[1])) / 2;
    }
    return sum / 2;
}

// The result points into the given vector, so it is valid only while that vector lives and is not
// changed.
const IfcMeshSpace* IfcMeshSpace::at(const std::vector<IfcMeshSpace>& spaces, double x, double y, double z)
{
    const IfcMeshSpace* result = nullptr;
    double resultArea = 0;
    for (const IfcMeshSpace& s : spaces) {
        if (z < s.bottom - 0.05 || z > s.top + 0.05)
            continue;
        bool holds = false;
        for (std::size_t i = 0; i + 5 < s.footprint.size() && !holds; i += 6) {
            const double x1 = s.footprint[i], y1 = s.footprint[i + 1], x2 = s.footprint[i + 2], y2 = s.footprint[i + 3],
                         x3 = s.footprint[i + 4], y3 = s.footprint[i + 5];
            // Each value tells on which side of one edge the point lies. For the triangle (0,0),
            // (4,0), (0,3) the point (1,1) gives 4, 5, 3, which is inside; (5,1) gives 4 and −7,
            // which is outside. Mixed signs rule the triangle out in either winding, and a zero, a
            // point on an edge line, counts for neither sign.
            const double d1 = (x - x2) * (y1 - y2) - (x1 - x2) * (y - y2);
            const double d2 = (x - x3) * (y2 - y3) - (x2 - x3) * (y - y3);
            const double d3 = (x - x1) * (y3 - y1) - (x3 - x1) * (y - y1);
            const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
            const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
            holds = !(negative && positive);
        }
        if (!holds)
            continue;
        const double a = s.area();
        if (!result || a < resultArea) {
            result = &s;
            resultArea = a;
        }
    }
    return result;
}

// A vertex takes 20 bytes: 12 for its position, 4 for its element id and 4 for its colour. One
// triangle with three vertices of its own therefore gives 40 + 60 + 12 = 112 bytes. The element
// ids must match the vertex count, or the blocks after them would not start where the header's
// counts say.
std::size_t IfcMesh::byteSize() const
{
    const std::size_t n = positions.size() / 3;
    const std::size_t k = indices.size();
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    const std::size_t size = headerSize + 20 * n + 4 * k;
    if (n > most || k > most || elements.size() > most || size > std::size_t(std::numeric_limits<qsizetype>::max()) ||
        elementIds.size() != n)
        throw ZarnError(QStringLiteral("Das Modell passt nicht in eine Geometriedatei."));
    return size;
}

bool IfcMesh::writeTo(QIODevice& out) const
{
    const std::size_t n = positions.size() / 3;
    const std::size_t k = indices.size();
    // Called for its exception alone: the casts to 32 bits below rely on the limits it checks.
    byteSize();
    char header[headerSize];
    std::memcpy(header, "ZAM1", 4);
    qToLittleEndian(std::uint32_t(n), header + 4);
    qToLittleEndian(std::uint32_t(k), header + 8);
    qToLittleEndian(std::uint32_t(elements.size()), header + 12);
    // The minimum fills bytes 16 to 27 and the maximum bytes 28 to 39, which completes the 40-byte
    // header. The corners are narrowed from double to float.
    for (std::size_t i = 0; i < 3; ++i) {
        qToLittleEndian(float(bboxMin[i]), header + 16 + 4 * i);
        qToLittleEndian(float(bboxMax[i]), header + 28 + 4 * i);
    }
    if (out.write(header, headerSize) != headerSize)
        return false;
    // The blocks go out in pieces of 1 MiB: a large mesh is never copied whole.
    std::vector<char> piece(Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 0 : std::size_t(1) << 20);
    constexpr std::size_t pieceBytes = std::size_t(1) << 20;
    const auto put = [&](const auto& values) {
        // All values written through this helper are 4 bytes wide, so one piece holds 262144 of
        // them.
        const std::size_t per = pieceBytes / 4;
        for (std::size_t from = 0; from < values.size(); from += per) {
            const std::size_t count = std::min(per, values.size() - from);
            const char* bytes = reinterpret_cast<const char*>(values.data() + from);
            // On a little-endian host the vector's memory already has the file's form and is
            // written directly, and the piece buffer stays empty; other hosts convert into it
            // first.
            if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
                for (std::size_t i = 0; i < count; ++i)
                    qToLittleEndian(values[from + i], piece.data() + 4 * i);
                bytes = piece.data();
            }
            if (out.write(bytes, qint64(4 * count)) != qint64(4 * count))
                return false;
        }
        return true;
    };
    if (!put(positions) || !put(elementIds))
        return false;
    {
        // One colour per vertex of an element's run; 0, 0, 0, 0 for any other vertex. The bytes
        // lie in memory as red, green, blue, alpha whatever the host's order.
        std::vector<std::uint32_t> colors(n, 0);
        for (const IfcMeshElement& element : elements) {
            // The colour moves up by one byte to make room for an alpha of 255: 0xFF8000 becomes
            // 0xFF8000FF, and big-endian storage lays it down as FF 80 00 FF.
            const std::uint32_t rgba = qToBigEndian((element.color & 0xFFFFFFu) << 8 | 0xFFu);
            // The run is cut at the end of the index list, and an index beyond the vertices is
            // skipped. A vertex used by two elements keeps the colour of the later one.
            const std::uint64_t end = std::min<std::uint64_t>(element.firstIndex + element.indexCount, k);
            for (std::uint64_t j = element.firstIndex; j < end; ++j)
                if (indices[j] < n)
                    colors[indices[j]] = rgba;
        }
        if (!colors.empty() && out.write(reinterpret_cast<const char*>(colors.data()), qint64(4 * n)) != qint64(4 * n))
            return false;
    }
    return put(indices);
}

QByteArray IfcMesh::toBytes() const
{
    QByteArray bytes;
    // byteSize throws for a mesh outside the limits before memory is reserved, and its exact
    // result spares the buffer from growing while it is filled.
    bytes.reserve(qsizetype(byteSize()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeTo(buffer);
    return bytes;
}

QByteArray IfcMesh::metaJson() const
{
    // The elements are most of the document: their text is written directly, without a JSON
    // value of each.
    std::string elementText = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            elementText.push_back(',');
        elements[i].appendJson(elementText);
    }
    elementText.push_back(']');
    ordered_json storeyList = ordered_json::array();
    for (const IfcStoreyRef& storey : storeys)
        storeyList.push_back(storey.toJson());
    // The null under "elements" holds the key's place at the front of the ordered object; its
    // value is replaced by the prepared text during writing.
    ordered_json meta = {{"elements", nullptr},
                         {"storeys", std::move(storeyList)},
                         {"triangles", indices.size() / 3},
                         {"skipped", skipped},
                         {"origin", {writable(origin[0]), writable(origin[1]), writable(origin[2])}}};
    if (!spaces.empty()) {
        ordered_json spaceList = ordered_json::array();
        for (const IfcMeshSpace& space : spaces)
            spaceList.push_back(space.toJson());
        meta["spaces"] = std::move(spaceList);
    }
    // The callback hands over the prepared text for "elements" and null for other keys, whose own
    // values are then written.
    const std::string text = ZarnJson::writeObject(meta, ZarnJson::Style::compact, [&](const std::string& key) {
        return key == "elements" ? &elementText : nullptr;
    });
    return QByteArray::fromStdString(text);
}
