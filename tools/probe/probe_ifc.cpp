// IFC engine: the STEP file index, the arguments of one record, the string decoding and the
// project's own test models.
#include "zarn_tool.h"

#include "core/bim/ifc_geometry.h"
#include "core/bim/ifc_labels.h"
#include "core/bim/ifc_mesh.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/bim/ifc_model.h"
#include "core/bim/ifc_step.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

using ZarnJson::str;

// Writes the test models into a folder, which is made if needed, and reports each file's size as
// found on disk. Without --mb or --dense-mb the size passed on is 0.
ordered_json fixture(const ZarnToolArgs& args)
{
    const QString dir = args.positional(0, QStringLiteral("<Ordner>"));
    const qint64 mb = args.intOption(QStringLiteral("mb")).value_or(0);
    const qint64 denseMb = args.intOption(QStringLiteral("dense-mb")).value_or(0);
    if (mb < 0 || denseMb < 0)
        throw ZarnError(QStringLiteral("--mb und --dense-mb brauchen eine Größe ab 0."));
    if (!QDir().mkpath(dir))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(dir));
    ordered_json files = ordered_json::object();
    // The factors are 64-bit, so large models do not overflow: --mb 3000 gives 3145728000 bytes,
    // more than a 32-bit int holds.
    for (const QString& name :
         IfcFixture::writeAll(dir, mb * 1024 * 1024, denseMb * 1024 * 1024, args.flag(QStringLiteral("spread")),
                              args.flag(QStringLiteral("variant"))))
        files[name.toStdString()] = QFileInfo(QDir(dir).filePath(name)).size();
    return {{"dir", str(QDir(dir).absolutePath())}, {"files", files}};
}

// Parses a STEP file and reports what its index knows, without reading any model data from it.
ordered_json index(const ZarnToolArgs& args)
{
    QElapsedTimer timer;
    timer.start();
    const IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    // Taken right after the parse, so the time leaves out counting the types and building the
    // JSON.
    const qint64 ms = timer.elapsed();
    ordered_json types = ordered_json::object();
    for (const auto& [name, count] : file.typeCounts())
        types[name.toStdString()] = count;
    return {{"schema", str(file.schema())},
            {"application", str(file.application())},
            {"entities", file.entityCount()},
            {"highest", file.highestId()},
            {"capacity", file.capacity()},
            {"types", types},
            {"ms", ms}};
}

// Gives the type and the parsed arguments of one record. The number is written without the "#" of
// the file: "12" is accepted, "#12" is not a whole number and throws.
ordered_json recordArgs(const ZarnToolArgs& args)
{
    IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    bool ok = false;
    const qint64 id = args.positional(1, QStringLiteral("<Nummer>")).toLongLong(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("Die Nummer „%1“ ist keine ganze Zahl.").arg(args.positional(1, {})));
    return {{"id", id}, {"type", str(file.typeOf(id))}, {"args", IfcValue(file.args(id)).toJson()}};
}

// Decodes a STEP string and lists its code points, so characters that look alike or are invisible
// can be told apart. With --hex the bytes are given directly, which allows input that is not valid
// UTF-8.
ordered_json decode(const ZarnToolArgs& args)
{
    const QString text = args.positional(0, QStringLiteral("<Text>"));
    QByteArray bytes = text.toUtf8();
    if (args.flag(QStringLiteral("hex"))) {
        bytes = QByteArray::fromHex(text.toLatin1());
        // fromHex skips characters that are no hex digits, so the bytes are turned back and
        // compared. "4g1" gives 41 and "abc" gives 0abc; both differ from the input and are
        // refused. Lower-casing the input lets "C4" pass.
        if (bytes.toHex().compare(text.toLatin1().toLower()) != 0)
            throw ZarnError(QStringLiteral("„%1“ sind keine Hex-Bytes.").arg(text));
    }
    // The length is passed along, so a zero byte in the input does not end the text.
    const QString decoded = decodeStepString(std::string_view(bytes.constData(), size_t(bytes.size())));
    ordered_json codePoints = ordered_json::array();
    // toUcs4 joins surrogate pairs, so an emoji is one entry. Four digits are the least, not the
    // most: ä gives U+00E4, a larger value such as U+1F600 keeps its five.
    for (const char32_t c : decoded.toUcs4())
        codePoints.push_back(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper().toStdString());
    return {{"text", str(decoded)}, {"codePoints", codePoints}};
}

// Keeps a missing value apart from a measured zero: the first becomes null, the second 0.
ordered_json orNull(const std::optional<double>& value)
{
    return value ? ordered_json(*value) : ordered_json();
}

// Reads the whole model and prints its structure from the project down to the elements. --elements
// only shortens the printed list; the counts still cover the full model.
ordered_json summary(const ZarnToolArgs& args)
{
    IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    const IfcModelSummary model = IfcModelReader::read(file);
    const std::optional<int> limit = args.intOption(QStringLiteral("elements"));
    if (limit && *limit < 0)
        throw ZarnError(QStringLiteral("--elements braucht eine Anzahl ab 0."));
    ordered_json buildings = ordered_json::array();
    for (const IfcBuildingInfo& b : model.buildings)
        buildings.push_back({{"name", str(b.name)}, {"longName", str(b.longName)}});
    ordered_json storeys = ordered_json::array();
    for (const IfcStoreyInfo& s : model.storeys) {
        ordered_json spaces = ordered_json::array();
        for (const IfcSpaceInfo& r : s.spaces)
            spaces.push_back({{"guid", str(r.guid)},
                              {"number", str(r.number)},
                              {"name", str(r.name)},
                              {"storeyGuid", str(r.storeyGuid)},
                              {"area", orNull(r.area)},
                              {"volume", orNull(r.volume)}});
        storeys.push_back({{"guid", str(s.guid)},
                           {"name", str(s.name)},
                           {"longName", str(s.longName)},
                           {"label", str(s.label())},
                           {"elevation", orNull(s.elevation)},
                           {"elementCount", s.elementCount},
                           {"spaces", spaces}});
    }
    ordered_json typeCounts = ordered_json::object();
    for (const auto& [type, count] : model.typeCounts)
        typeCounts[type.toStdString()] = count;
    ordered_json elements = ordered_json::array();
    for (const IfcElementInfo& e : model.elements) {
        // Tested before adding, so --elements 0 prints an empty list and no option prints all
        // elements.
        if (limit && qsizetype(elements.size()) >= *limit)
            break;
        ordered_json properties = ordered_json::object();
        for (const auto& [key, value] : e.properties)
            properties[key.toStdString()] = str(value);
        elements.push_back({{"guid", str(e.guid)},
                            {"ifcType", str(e.ifcType)},
                            {"name", str(e.name)},
                            {"tag", str(e.tag)},
                            {"objectType", str(e.objectType)},
                            {"storeyGuid", str(e.storeyGuid)},
                            {"material", str(e.material)},
                            {"properties", properties}});
    }
    return {{"schema", str(model.schema)},
            {"application", str(model.application)},
            {"project", str(model.project)},
            {"site", str(model.site)},
            {"lengthUnit", model.lengthUnit},
            {"buildings", buildings},
            {"storeys", storeys},
            {"spaceCount", model.spaceCount()},
            {"elementCount", model.elements.size()},
            {"typeCounts", typeCounts},
            {"elements", elements}};
}

// Looks up both forms of the label for each type name given. The name is the key, so a name given
// twice appears once in the result.
ordered_json labels(const ZarnToolArgs& args)
{
    if (args.positional().isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt mindestens ein Typname."));
    ordered_json result = ordered_json::object();
    for (const QString& name : args.positional())
        result[name.toStdString()] = {{"label", str(ifcTypeLabel(name))}, {"upper", str(ifcTypeLabelUpper(name))}};
    return result;
}

// A ring of [x, y] pairs from the JSON of `triangulate`.
IfcRing2 ringOf(const ordered_json& value, const char* what)
{
    if (!value.is_array())
        throw ZarnError(QStringLiteral("„%1“ braucht eine Liste von Punkten [x, y].").arg(QLatin1String(what)));
    IfcRing2 ring;
    for (const ordered_json& p : value) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            throw ZarnError(
                QStringLiteral("Ein Punkt in „%1“ ist kein Paar [x, y] aus Zahlen.").arg(QLatin1String(what)));
        ring.push_back({p[0].get<double>(), p[1].get<double>()});
    }
    return ring;
}

// Half the absolute cross product of two edges, so the winding does not matter. For (0,0), (4,0),
// (0,3) it is |4*3 - 0*0| / 2 = 6; the 2 in the name does not mean a doubled area.
double triangleArea2(const IfcVec2& a, const IfcVec2& b, const IfcVec2& c)
{
    return std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
}

// Triangulates a polygon with holes given as JSON and adds up the triangles' areas as a
// cross-check. A 4 by 4 square with a 2 by 2 hole should give 12. The areas are unsigned, so
// overlapping triangles make the sum too large instead of cancelling out.
ordered_json triangulate(const ZarnToolArgs& args)
{
    const ordered_json input = ZarnJson::parse(args.positional(0, QStringLiteral("<JSON>")));
    if (!input.is_object())
        throw ZarnError(QStringLiteral("Die Eingabe braucht ein Objekt {\"outer\": …, \"holes\": …}."));
    // A missing "outer" becomes null, which ringOf refuses with its usual message. The contains
    // test is needed because a constant JSON object must not be indexed with a key it lacks.
    const IfcRing2 outer = ringOf(input.contains("outer") ? input["outer"] : ordered_json(), "outer");
    std::vector<IfcRing2> holes;
    if (input.contains("holes")) {
        if (!input["holes"].is_array())
            throw ZarnError(QStringLiteral("„holes“ braucht eine Liste von Ringen."));
        for (const ordered_json& hole : input["holes"])
            holes.push_back(ringOf(hole, "holes"));
    }
    IfcRing2 points;
    // Fills points as well as returning the indices. The indices refer to that list, not to the
    // rings of the input, so both are printed.
    const std::vector<int> indices = IfcGeometry::triangulate(outer, holes, points);
    ordered_json pts = ordered_json::array();
    for (const IfcVec2& p : points)
        pts.push_back({p[0], p[1]});
    ordered_json triangles = ordered_json::array();
    double area = 0;
    // Written as t + 2 < size because size - 2 would wrap around to a huge number for an empty
    // list.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        triangles.push_back({indices[t], indices[t + 1], indices[t + 2]});
        area +=
            triangleArea2(points[size_t(indices[t])], points[size_t(indices[t + 1])], points[size_t(indices[t + 2])]);
    }
    return {{"points", pts}, {"triangles", triangles}, {"area", area}};
}

// A file and an entity number of it, ready for one geometry run with the file's units.
struct GeometryRun {
    // Owns the parsed file, which geometryRun moves into it.
    std::unique_ptr<IfcGeometry> geometry;
    qint64 id = 0;
    QString type;
};

// Prepares the verbs placement, item and curve: it parses the file, checks the record and sets the
// units. A number that is whole but not in the file is refused, because its type is empty.
GeometryRun geometryRun(const ZarnToolArgs& args)
{
    IfcStepFile file = IfcStepFile::parseFile(args.positional(0, QStringLiteral("<Datei>")));
    bool ok = false;
    const QString number = args.positional(1, QStringLiteral("<Nummer>"));
    const qint64 id = number.toLongLong(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("Die Nummer „%1“ ist keine ganze Zahl.").arg(number));
    // Must be read before the file is moved into the geometry below; afterwards the local file is
    // no longer usable.
    const QString type = file.typeOf(id);
    if (type.isEmpty())
        throw ZarnError(QStringLiteral("Die Datei hat keinen Datensatz #%1.").arg(id));
    GeometryRun run{std::make_unique<IfcGeometry>(std::move(file)), id, type};
    // Done before any caller evaluates a record, so all results of the run are in the same scale.
    run.geometry->useFileUnits();
    return run;
}

// Evaluates a placement record by the kind its type name shows and prints the matrix values in
// their stored order.
ordered_json placement(const ZarnToolArgs& args)
{
    GeometryRun run = geometryRun(args);
    IfcTransform t;
    // Tested first because axis types can also end in PLACEMENT: IFCAXIS1PLACEMENT belongs here,
    // while IFCLOCALPLACEMENT falls through to the last test.
    if (run.type.startsWith(u"IFCAXIS"))
        t = run.geometry->axis3(run.id);
    else if (run.type.startsWith(u"IFCCARTESIANTRANSFORMATIONOPERATOR"))
        t = run.geometry->operator3(run.id);
    else if (run.type.endsWith(u"PLACEMENT"))
        t = run.geometry->placement(run.id);
    else
        throw ZarnError(
            QStringLiteral("#%1 (%2) ist weder Platzierung noch Achsenplatzierung noch Transformationsoperator.")
                .arg(run.id)
                .arg(run.type));
    ordered_json m = ordered_json::array();
    for (const double v : t.m())
        m.push_back(v);
    return {{"type", str(run.type)}, {"m", m}};
}

// Tessellates one representation item without any outer placement, so the numbers are in the
// item's own coordinates. Count, area and box let a test judge the shape without comparing each
// vertex.
ordered_json item(const ZarnToolArgs& args)
{
    GeometryRun run = geometryRun(args);
    IfcSink sink;
    run.geometry->item(run.id, IfcTransform(), sink);
    double area = 0;
    for (size_t t = 0; t + 2 < sink.indices.size(); t += 3) {
        const IfcVec3 a = sink.vertex(sink.indices[t]);
        const IfcVec3 b = sink.vertex(sink.indices[t + 1]);
        const IfcVec3 c = sink.vertex(sink.indices[t + 2]);
        const IfcVec3 n =
            IfcGeometry::cross({b[0] - a[0], b[1] - a[1], b[2] - a[2]}, {c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        // The cross product of two edges is twice the triangle's area long: edges of 3 and 4 at a
        // right angle give 12, and so an area of 6.
        area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    // Stays null when the item has no vertices, since a box of zeros would look like a point at
    // the origin.
    ordered_json bbox;
    if (sink.vertexCount() > 0) {
        // Both corners start at the first vertex, so the box is right for negative coordinates as
        // well, and the loop can begin at 1.
        IfcVec3 lo = sink.vertex(0), hi = lo;
        for (size_t i = 1; i < sink.vertexCount(); ++i) {
            const IfcVec3 p = sink.vertex(i);
            for (size_t k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        bbox = {{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
    }
    ordered_json result = {{"type", str(run.type)},
                           {"vertices", sink.vertexCount()},
                           {"triangles", sink.triangleCount()},
                           {"area", area},
                           {"bbox", bbox}};
    // Measures the same triangles with the file's length scale. The main normal is optional and
    // becomes null when the measurement has none.
    if (args.flag(QStringLiteral("measure"))) {
        const IfcElementQuantities q =
            IfcElementQuantities::measure(sink.positions, sink.indices, run.geometry->lengthScale());
        ordered_json list = ordered_json::array();
        for (const double v : q.toList())
            list.push_back(v);
        result["q"] = list;
        result["mainNormal"] =
            q.mainNormal ? ordered_json{(*q.mainNormal)[0], (*q.mainNormal)[1], (*q.mainNormal)[2]} : ordered_json();
    }
    return result;
}

// Prints the points of a curve record in order, with all three coordinates.
ordered_json curve(const ZarnToolArgs& args)
{
    GeometryRun run = geometryRun(args);
    ordered_json points = ordered_json::array();
    for (const IfcVec3& p : run.geometry->curve2(run.id))
        points.push_back({p[0], p[1], p[2]});
    return {{"points", points}};
}

// QSaveFile writes to a temporary file and puts it in place only on commit. When a step fails the
// throw leaves an existing file at this path untouched. The tests run in this order: open, full
// length written, commit.
void saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    return file.readAll();
}

// Writes one of the built-in sample meshes as a geometry file and a metadata file, the pair that
// check-pair reads. The names are fixed, so a second run in the same folder replaces the first.
ordered_json meshSample(const ZarnToolArgs& args)
{
    const IfcMesh mesh = IfcFixture::sampleMesh(args.positional(0, QStringLiteral("empty|quad|two")));
    const QString dir = args.positional(1, QStringLiteral("<Ordner>"));
    if (!QDir().mkpath(dir))
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(dir));
    // The metadata first: a mesh that cannot be described leaves no geometry file either.
    const QByteArray meta = mesh.metaJson();
    const QByteArray bytes = mesh.toBytes();
    const QString bin = QDir(dir).filePath(QStringLiteral("sample.bin"));
    const QString json = QDir(dir).filePath(QStringLiteral("sample.json"));
    saveFile(bin, bytes);
    saveFile(json, meta);
    return {{"bin", str(bin)}, {"binBytes", bytes.size()}, {"json", str(json)}, {"jsonBytes", meta.size()}};
}

// Checks a geometry file against its metadata: the size from the counts, the indices, the
// element runs and ids, the bounding box and the colours of the vertices that triangles use.
ordered_json checkPair(const ZarnToolArgs& args)
{
    const QByteArray bin = readAll(args.positional(0, QStringLiteral("<BIN>")));
    const ordered_json meta = ZarnJson::parse(readAll(args.positional(1, QStringLiteral("<JSON>"))));
    QStringList problems;
    // Tested before any number is read, since the reads below take bytes at fixed places in the
    // header without a range check.
    if (bin.size() < IfcMesh::headerSize || !bin.startsWith("ZAM1"))
        throw ZarnError(QStringLiteral("Die Geometriedatei beginnt nicht mit dem Kopf „ZAM1“."));
    const char* d = bin.constData();
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<std::uint32_t>(d + at); };
    const auto f32 = [&](qsizetype at) { return qFromLittleEndian<float>(d + at); };
    // Widened to 64 bits so that the size calculation cannot overflow on large counts. The header
    // holds n vertices at byte 4, k indices at 8 and e elements at 12, all little-endian.
    const std::uint64_t n = u32(4), k = u32(8), e = u32(12);
    // Each vertex takes 20 bytes: 12 for the position, 4 for the element id and 4 for the colour.
    // Each index takes 4. With n = 4 and k = 6 that is 80 + 24 = 104 bytes after the header.
    const std::uint64_t expected = IfcMesh::headerSize + 20 * n + 4 * k;
    // Builds the answer from the problems found so far, so the check can end early or at the
    // bottom with the same shape of result.
    const auto finish = [&] {
        ordered_json list = ordered_json::array();
        for (const QString& p : problems)
            list.push_back(str(p));
        return ordered_json{{"n", n}, {"k", k}, {"e", e}, {"ok", problems.isEmpty()}, {"problems", list}};
    };
    // Ends here because the blocks are found from the counts; with another size the reads below
    // could run past the data.
    if (std::uint64_t(bin.size()) != expected) {
        problems << QStringLiteral("Die Datei hat %1 Bytes statt %2.").arg(bin.size()).arg(expected);
        return finish();
    }
    // The four blocks follow one another without gaps: positions, ids, colours, indices. For n = 4
    // the ids start 48 bytes after the header, the colours at 64 and the indices at 80.
    const qsizetype positions = IfcMesh::headerSize, ids = positions + qsizetype(12 * n),
                    colors = ids + qsizetype(4 * n), indices = colors + qsizetype(4 * n);
    if (!meta.is_object() || !meta.contains("elements") || !meta["elements"].is_array())
        problems << QStringLiteral("Die Metadaten haben keine Liste „elements“.");
    else if (meta["elements"].size() != e)
        problems << QStringLiteral("Die Metadaten nennen %1 Bauteile, die Geometriedatei %2.")
                        .arg(meta["elements"].size())
                        .arg(e);
    // Compared separately from the element list, so one run can report both differences.
    if (meta.is_object() && (!meta.contains("triangles") || meta["triangles"] != k / 3))
        problems << QStringLiteral("„triangles“ ist nicht k / 3 = %1.").arg(k / 3);
    if (k % 3 != 0)
        problems << QStringLiteral("k = %1 ist kein Vielfaches von 3.").arg(k);
    // Ids whole, below e and ascending over the vertices: each element's vertices are one run.
    double previousId = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
        const double id = f32(ids + qsizetype(4 * v));
        // Written as a negated "all true" so that a NaN id is caught too, as each comparison with
        // NaN is false. The ids are stored as floats, hence the test for a whole number.
        if (!(id >= 0 && id < double(e) && id == std::floor(id))) {
            problems << QStringLiteral("Eckpunkt %1 hat die Bauteilnummer %2.").arg(v).arg(id);
            break;
        }
        if (id < previousId) {
            problems << QStringLiteral("Die Bauteilnummern fallen bei Eckpunkt %1.").arg(v);
            break;
        }
        previousId = id;
    }
    // Indices below n, their elements ascending along the index list, their vertices opaque; the
    // first finding of each kind is reported.
    double previousElement = 0;
    // exchange gives the old value and sets the flag, so only the first finding of each kind adds
    // a message and a damaged file does not flood the list.
    bool outside = false, scattered = false, uncoloured = false;
    for (std::uint64_t j = 0; j < k; ++j) {
        const std::uint32_t v = u32(indices + qsizetype(4 * j));
        if (v >= n) {
            if (!std::exchange(outside, true))
                problems << QStringLiteral("Index %1 zeigt auf Eckpunkt %2 von %3.").arg(j).arg(v).arg(n);
            // Skips the tests below, which would read the id and colour of a vertex that does not
            // exist.
            continue;
        }
        const double id = f32(ids + qsizetype(4 * v));
        if (id < previousElement && !std::exchange(scattered, true))
            problems << QStringLiteral("Die Dreiecke der Bauteile liegen bei Index %1 nicht am Stück.").arg(j);
        // Keeps the highest element seen. Elements 0, 0, 1, 0 are reported at the last index,
        // because 0 is below the highest value 1.
        previousElement = std::max(previousElement, id);
        // The fourth colour byte is the opacity. Only vertices reached through an index are
        // tested, so unused ones may have any colour.
        if (std::uint8_t(d[colors + qsizetype(4 * v) + 3]) != 255 && !std::exchange(uncoloured, true))
            problems << QStringLiteral("Eckpunkt %1 eines Dreiecks ist nicht deckend gefärbt.").arg(v);
    }
    // The box holds exactly the positions.
    std::array<float, 3> lo{0, 0, 0}, hi{0, 0, 0};
    // The first vertex sets both corners. With no vertices they stay at zero, so the header of an
    // empty mesh must hold zeros.
    for (std::uint64_t v = 0; v < n; ++v)
        for (std::size_t c = 0; c < 3; ++c) {
            const float x = f32(positions + qsizetype(12 * v + 4 * c));
            lo[c] = v == 0 ? x : std::min(lo[c], x);
            hi[c] = v == 0 ? x : std::max(hi[c], x);
        }
    // The minimum stands at bytes 16 to 27 and the maximum at 28 to 39. An exact comparison is
    // right here, because both sides are floats taken from the same file and never recalculated.
    for (std::size_t c = 0; c < 3; ++c)
        if (f32(16 + qsizetype(4 * c)) != lo[c] || f32(28 + qsizetype(4 * c)) != hi[c]) {
            problems << QStringLiteral("Der Rahmen im Kopf ist nicht Minimum und Maximum der Eckpunkte.");
            break;
        }
    return finish();
}

// Calculates a cache key from values on the command line. Size and change time are not looked up
// by this verb, so a key can be asked for made-up values.
ordered_json cacheKey(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Pfad>"));
    bool sizeOk = false, timeOk = false;
    const qint64 size = args.positional(1, QStringLiteral("<Größe>")).toLongLong(&sizeOk);
    const qint64 ms = args.positional(2, QStringLiteral("<Zeit_ms>")).toLongLong(&timeOk);
    if (!sizeOk || !timeOk)
        throw ZarnError(QStringLiteral("Größe und Änderungszeit brauchen ganze Zahlen."));
    return {{"key", str(IfcMeshCache::key(path, size, ms))}};
}

// Gives the highest memory use of the process so far, rounded to one decimal by multiplying by 10,
// rounding and dividing again. It covers the whole process, not only the mesh. Without the Unix
// call it is 0.
double peakRssMb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::round(double(usage.ru_maxrss) / 1024.0 * 10) / 10;
#else
    return 0;
#endif
}

ordered_json vec3(const IfcVec3& v)
{
    return {v[0], v[1], v[2]};
}

// Each element of a mesh in model metres (Z up, the origin added back).
ordered_json dumpOf(const IfcMesh& mesh)
{
    ordered_json elements = ordered_json::array();
    for (const IfcMeshElement& e : mesh.elements) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        // The corners start the wrong way round, so the first vertex replaces both.
        IfcVec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
        // The element's run is given in indices, not triangles. An index counts vertices, and a
        // vertex takes three floats, hence the factor 3 below.
        for (std::uint64_t j = e.firstIndex; j < e.firstIndex + e.indexCount; ++j) {
            const float* p = &mesh.positions[3 * std::size_t(mesh.indices[j])];
            // Turns the stored Y-up position back to Z up: the stored height goes to the third
            // place and the depth changes its sign. With origin (100, 200, 0) the stored (1, 2, 3)
            // becomes (101, 197, 2).
            const IfcVec3 model{p[0] + mesh.origin[0], mesh.origin[1] - p[2], p[1] + mesh.origin[2]};
            for (std::size_t k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], model[k]);
                hi[k] = std::max(hi[k], model[k]);
            }
        }
        ordered_json q = ordered_json::array();
        for (const double v : e.quantities.toList())
            q.push_back(v);
        ordered_json o = ordered_json::array();
        for (const double v : e.openings)
            o.push_back(v);
        elements.push_back({{"g", str(e.guid)},
                            {"t", str(e.type)},
                            {"n", str(e.name)},
                            {"s", str(e.storey)},
                            {"m", str(e.material)},
                            {"c", e.color},
                            {"triangles", e.indexCount / 3},
                            {"q", q},
                            {"o", o},
                            {"bbox", {vec3(lo), vec3(hi)}}});
    }
    ordered_json storeys = ordered_json::array();
    for (const IfcStoreyRef& s : mesh.storeys)
        storeys.push_back({{"g", str(s.guid)}, {"n", str(s.name)}, {"e", s.elevation}});
    return {
        {"elements", elements},
        {"storeys", storeys},
        {"spaces", mesh.spaces.size()},
        {"skipped", mesh.skipped},
        {"origin", {mesh.origin[0], mesh.origin[1], mesh.origin[2]}},
        {"bbox",
         {{mesh.bboxMin[0], mesh.bboxMin[1], mesh.bboxMin[2]}, {mesh.bboxMax[0], mesh.bboxMax[1], mesh.bboxMax[2]}}}};
}

// The mesh of a file: through the cache folder with --cache, else in memory; --dump lists the
// elements.
ordered_json meshOf(const ZarnToolArgs& args)
{
    const QString path = args.positional(0, QStringLiteral("<Datei>"));
    QElapsedTimer timer;
    timer.start();
    // Comes first, so --dump lists a freshly made mesh and --cache has no effect beside it.
    if (args.flag(QStringLiteral("dump")))
        return dumpOf(IfcGeometry::tessellate(readAll(path)));
    IfcMeshCacheResult result;
    if (const std::optional<QString> folder = args.option(QStringLiteral("cache"))) {
        // ensure reports through callbacks, so a local loop waits for one of them. Both write to
        // locals by reference, which stay alive because this function does not go on before the
        // loop ends. The callbacks must come once the loop runs, since quit has no effect before
        // that.
        QEventLoop loop;
        QString failure;
        QObject receiver;
        IfcMeshCache::ensure(
            path, *folder, &receiver,
            [&](IfcMeshCacheResult r) {
                result = std::move(r);
                loop.quit();
            },
            [&](const QString& message) {
                // Kept as text and thrown after the loop, because exceptions must not pass through
                // Qt's event handling.
                failure = message;
                loop.quit();
            });
        loop.exec();
        if (!failure.isEmpty())
            throw ZarnError(failure);
    } else {
        // Only the key is used from this; the mesh is built in memory and not written to the
        // temporary folder. The key lets this road be compared with the one through the cache.
        const IfcMeshCache::Target target = IfcMeshCache::locate(path, QDir::tempPath());
        const IfcMesh mesh = IfcGeometry::tessellate(readAll(path));
        result.key = target.key;
        result.elements = qint64(mesh.elements.size());
        result.skipped = mesh.skipped;
        result.triangles = qint64(mesh.indices.size() / 3);
    }
    // The time is read while the answer is built, so it covers reading, tessellating and, with
    // --cache, the wait for the callback.
    return {{"cached", result.cached},   {"elements", result.elements},   {"key", str(result.key)},
            {"skipped", result.skipped}, {"triangles", result.triangles}, {"ms", timer.elapsed()},
            {"peakRssMb", peakRssMb()}};
}

// Picks the action by the first word and parses the rest with the options of that action alone, so
// an option of another verb is not declared here. In each parse call the first list names options
// with a value and the second names flags. No word at all gives an empty verb and ends in the
// error below.
ordered_json ifc(const QStringList& words)
{
    const QString verb = words.value(0);
    const QStringList rest = words.mid(1);
    if (verb == u"fixture")
        return fixture(ZarnToolArgs::parse(rest, {QStringLiteral("mb"), QStringLiteral("dense-mb")},
                                           {QStringLiteral("spread"), QStringLiteral("variant")}));
    if (verb == u"index")
        return index(ZarnToolArgs::parse(rest));
    if (verb == u"args")
        return recordArgs(ZarnToolArgs::parse(rest));
    if (verb == u"decode")
        return decode(ZarnToolArgs::parse(rest, {}, {QStringLiteral("hex")}));
    if (verb == u"summary")
        return summary(ZarnToolArgs::parse(rest, {QStringLiteral("elements")}));
    if (verb == u"labels")
        return labels(ZarnToolArgs::parse(rest));
    if (verb == u"triangulate")
        return triangulate(ZarnToolArgs::parse(rest));
    if (verb == u"placement")
        return placement(ZarnToolArgs::parse(rest));
    if (verb == u"item")
        return item(ZarnToolArgs::parse(rest, {}, {QStringLiteral("measure")}));
    if (verb == u"mesh-sample")
        return meshSample(ZarnToolArgs::parse(rest));
    if (verb == u"check-pair")
        return checkPair(ZarnToolArgs::parse(rest));
    if (verb == u"curve")
        return curve(ZarnToolArgs::parse(rest));
    if (verb == u"key")
        return cacheKey(ZarnToolArgs::parse(rest));
    if (verb == u"mesh")
        return meshOf(ZarnToolArgs::parse(rest, {QStringLiteral("cache")}, {QStringLiteral("dump")}));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: fixture, index, args, decode, summary, labels, "
                                   "triangulate, placement, item, curve, mesh-sample, check-pair, key oder mesh.")
                        .arg(verb));
}

} // namespace

// Registers the single command "ifc", whose handler does the splitting into verbs. The usage text
// is separate from the parse calls there, so a changed option has to be changed in both places.
QList<ZarnToolCommand> probeIfcCommands()
{
    return {
        {QStringLiteral("ifc"),
         QStringLiteral("ifc fixture <Ordner> [--mb N] [--spread] [--dense-mb N] [--variant] | index <Datei> | args "
                        "<Datei> <Nummer> | decode "
                        "[--hex] <Text> | "
                        "triangulate <JSON> | placement <Datei> <Nummer> | item <Datei> <Nummer> [--measure] | "
                        "curve <Datei> <Nummer> | mesh-sample empty|quad|two <Ordner> | check-pair <BIN> <JSON> | "
                        "key <Pfad> <Größe> <Zeit_ms> | mesh <Datei> [--cache <Ordner>] [--dump]"),
         QStringLiteral("IFC: Testmodelle schreiben, STEP-Index, Argumente eines Datensatzes, Texte dekodieren, "
                        "Polygone triangulieren, Platzierungen, Darstellungselemente, Kurven, Mengen, Netzdateien und "
                        "das ganze Modell als Netz mit Zwischenspeicher"),
         ifc},
    };
}
