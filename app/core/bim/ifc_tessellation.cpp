// The tessellation driver of IfcGeometry: the relations of a model, its spaces and products into
// one mesh, shifted to a local origin in a Y-up frame.
#include "core/bim/ifc_geometry.h"

#include "core/bim/ifc_quantities.h"
#include "core/util/zarn_error.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// A named namespace: the sources of the library are compiled in batches.
namespace IfcTessellationParts {

// Types never drawn: spatial structure, openings (measured through the voids of their hosts),
// virtual and annotation objects, fasteners and accessories.
bool excludedType(const QString& type)
{
    // Matched as whole names in upper case, so IFCBUILDING does not shut out
    // IFCBUILDINGELEMENTPROXY.
    static const std::unordered_set<QString> names{
        QStringLiteral("IFCOPENINGELEMENT"), QStringLiteral("IFCOPENINGSTANDARDCASE"),
        QStringLiteral("IFCSPACE"),          QStringLiteral("IFCVIRTUALELEMENT"),
        QStringLiteral("IFCANNOTATION"),     QStringLiteral("IFCGRID"),
        QStringLiteral("IFCSITE"),           QStringLiteral("IFCBUILDING"),
        QStringLiteral("IFCBUILDINGSTOREY"), QStringLiteral("IFCPROJECT"),
        QStringLiteral("IFCZONE"),           QStringLiteral("IFCMECHANICALFASTENER"),
        QStringLiteral("IFCFASTENER"),       QStringLiteral("IFCDISCRETEACCESSORY")};
    return names.contains(type);
}

// A first sieve by name alone. IFCWALLTYPE and IFCRELAGGREGATES fall out here, but
// IFCCARTESIANPOINT passes; run() drops such entities later, when they show no placement and
// shape.
bool productType(const QString& type)
{
    return type.startsWith(u"IFC") && !excludedType(type) && !type.startsWith(u"IFCREL") && !type.endsWith(u"TYPE") &&
           !type.endsWith(u"STYLE");
}

// Representation identifiers that never stand for the body.
bool nonBodyIdentifier(const QString& id)
{
    static const std::unordered_set<QString> names{
        QStringLiteral("AXIS"),       QStringLiteral("FOOTPRINT"), QStringLiteral("BOX"),
        QStringLiteral("ANNOTATION"), QStringLiteral("PROFILE"),   QStringLiteral("SURFACE"),
        QStringLiteral("REFERENCE"),  QStringLiteral("CLEARANCE"), QStringLiteral("LIGHTSOURCE")};
    return names.contains(id);
}

// Expects upper case, which product() provides. The first representation with one of these names
// wins at once.
bool bodyIdentifier(const QString& id)
{
    return id == u"BODY" || id == u"FACETATION" || id == u"BODY-FALLBACK";
}

// The mean of the vertices times the scale; nothing for no vertex.
std::optional<IfcVec3> centerOf(const std::vector<double>& positions, double scale)
{
    // Each vertex weighs the same, so a finely divided part of the surface pulls the centre
    // towards itself. The result is not the centre of the volume or of the box.
    const std::size_t n = positions.size() / 3;
    if (n == 0)
        return std::nullopt;
    IfcVec3 sum{0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            sum[k] += positions[3 * i + k];
    for (double& v : sum)
        v = v / double(n) * scale;
    return sum;
}

// The spatial and aggregate parents of a model and the storeys they lead to.
class Structure {
public:
    explicit Structure(IfcGeometry& g) : m_g(g)
    {
        IfcStepFile& file = g.file();
        for (const qint64 id : file.idsOf(QStringLiteral("IFCBUILDINGSTOREY")))
            m_storeys.insert(id);
        // The order decides who wins for a child named in several relations: containment replaces
        // an aggregate parent, while nesting only fills in where neither gave one. The two numbers
        // are the argument positions of the parent and of the children, which are swapped for
        // containment.
        link(QStringLiteral("IFCRELAGGREGATES"), 4, 5, true);
        link(QStringLiteral("IFCRELCONTAINEDINSPATIALSTRUCTURE"), 5, 4, true);
        link(QStringLiteral("IFCRELNESTS"), 4, 5, false);
    }

    // The GlobalId of the first storey among the first 12 parents; empty when none.
    QString storeyOf(qint64 id)
    {
        qint64 at = id;
        // The start itself is not tested, only its parents: a wall in an assembly on a storey is
        // found in the second step. The fixed number of steps also ends the walk when the parents
        // form a circle.
        for (int step = 0; step < 12; ++step) {
            const auto parent = m_parent.find(at);
            if (parent == m_parent.end())
                return {};
            at = parent->second;
            if (m_storeys.contains(at))
                return IfcGeometry::str(IfcGeometry::at(*m_g.file().args(at), 0));
        }
        return {};
    }

private:
    void link(const QString& type, std::size_t relating, std::size_t related, bool overwrite)
    {
        IfcStepFile& file = m_g.file();
        for (const qint64 rel : file.idsOf(type)) {
            const IfcListPtr args = file.args(rel);
            const IfcGeometry::EntityRef parent = IfcGeometry::ref(IfcGeometry::at(*args, relating));
            if (!parent)
                continue;
            for (const qint64 child : IfcGeometry::refs(IfcGeometry::at(*args, related))) {
                // With overwrite the last relation read for a child counts, without it the first.
                if (overwrite)
                    m_parent[child] = *parent;
                else
                    m_parent.try_emplace(child, *parent);
            }
        }
    }

    IfcGeometry& m_g;
    std::unordered_set<qint64> m_storeys;
    // From child to its one parent, for spatial, aggregate and nesting relations alike.
    std::unordered_map<qint64, qint64> m_parent;
};

// The material name of each related object: a material, the first layer's material of a layer
// set usage, the first material of a list, or the name of anything else.
std::unordered_map<qint64, QString> materials(IfcGeometry& g)
{
    IfcStepFile& file = g.file();
    // The first argument as text; a missing reference gives an empty name, so the callers below
    // need no check of their own.
    const auto nameOf = [&](IfcGeometry::EntityRef id) {
        return id ? IfcGeometry::str(IfcGeometry::at(*file.args(*id), 0)) : QString();
    };
    // Follows the reference in the first argument. Nothing in gives nothing out, so the steps of a
    // chain can be nested and a gap anywhere ends in an empty name.
    const auto first = [&](IfcGeometry::EntityRef id) -> IfcGeometry::EntityRef {
        if (!id)
            return std::nullopt;
        return IfcGeometry::ref(IfcGeometry::at(*file.args(*id), 0));
    };
    std::unordered_map<qint64, QString> names;
    for (const qint64 rel : file.idsOf(QStringLiteral("IFCRELASSOCIATESMATERIAL"))) {
        const IfcListPtr args = file.args(rel);
        const IfcGeometry::EntityRef material = IfcGeometry::ref(IfcGeometry::at(*args, 5));
        if (!material)
            continue;
        const QString& type = file.typeOf(*material);
        QString name;
        if (type == u"IFCMATERIALLAYERSETUSAGE") {
            // usage → layer set → its first layer → the layer's material.
            const IfcGeometry::EntityRef set = first(material);
            IfcGeometry::EntityRef layer;
            if (set) {
                const std::vector<qint64> layers = IfcGeometry::refs(IfcGeometry::at(*file.args(*set), 0));
                if (!layers.empty())
                    layer = layers.front();
            }
            name = nameOf(first(layer));
        } else if (type == u"IFCMATERIALLIST") {
            const std::vector<qint64> list = IfcGeometry::refs(IfcGeometry::at(*file.args(*material), 0));
            name = list.empty() ? QString() : nameOf(list.front());
        } else {
            name = nameOf(material);
        }
        // An object named by several relations keeps the name of the last one read, even when that
        // name is empty.
        for (const qint64 object : IfcGeometry::refs(IfcGeometry::at(*args, 4)))
            names[object] = name;
    }
    return names;
}

// A typed array with its used count that doubles from 4,096 items.
template <class T> class Grow {
public:
    Grow() { m_items.reserve(4096); }
    void add(T value)
    {
        // Asking for the doubled capacity here fixes the growth rate, which push_back would
        // otherwise leave to the standard library. The steps are 4,096, 8,192, 16,384 and so on.
        if (m_items.size() == m_items.capacity())
            m_items.reserve(m_items.capacity() * 2);
        m_items.push_back(value);
    }
    std::size_t size() const { return m_items.size(); }
    // The index is not checked; it has to be below size().
    const T& operator[](std::size_t i) const { return m_items[i]; }
    // The array, handed over without a copy (a copy to the used count would hold both at once).
    std::vector<T> build() { return std::exchange(m_items, {}); }

private:
    std::vector<T> m_items;
};

} // namespace IfcTessellationParts

using namespace IfcTessellationParts;

// The material decides before the type, so a wall of "Beton C30/37" is concrete grey and not wall
// white. The type table serves when no word matches, and a neutral grey when the type is not in
// the table.
std::uint32_t IfcGeometry::colorFor(const QString& type, const QString& material)
{
    const QString m = material.toLower();
    // True when the lower-case material name contains one of the parts anywhere, so the parts have
    // to be in lower case too.
    const auto any = [&](std::initializer_list<const char16_t*> parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [&](const char16_t* part) { return m.contains(QStringView(part)); });
    };
    if (any({u"glas"}))
        return 0x9CC9E8;
    if (any({u"holz", u"kerto", u"wood", u"bsh", u"bsp", u"clt", u"fichte", u"lärche"}))
        return 0xD8B27A;
    // The order of these tests matters for compound names: "Stahlbeton" contains both "beton" and
    // "stahl" and has to be caught here, before the test for steel.
    if (any({u"beton", u"concrete"}))
        return 0xB9BCC0;
    if (any({u"stahl", u"steel"}))
        return 0x8C96A3;
    // Built once, on the first call that gets this far, and only read afterwards.
    static const std::unordered_map<QString, std::uint32_t> byType = [] {
        std::unordered_map<QString, std::uint32_t> t;
        const auto put = [&](std::initializer_list<const char*> names, std::uint32_t color) {
            for (const char* name : names)
                t.emplace(QLatin1String(name), color);
        };
        put({"IFCWALL", "IFCWALLSTANDARDCASE", "IFCWALLELEMENTEDCASE"}, 0xE4E1DA);
        put({"IFCSLAB", "IFCSLABSTANDARDCASE"}, 0xC9C9C9);
        put({"IFCROOF"}, 0xB0644B);
        put({"IFCWINDOW"}, 0x9CC9E8);
        put({"IFCDOOR"}, 0xA8794F);
        put({"IFCBEAM", "IFCCOLUMN", "IFCMEMBER"}, 0xD8B27A);
        put({"IFCPLATE"}, 0xCFC3A8);
        put({"IFCSTAIR", "IFCSTAIRFLIGHT", "IFCRAMP", "IFCRAMPFLIGHT"}, 0xBDB7AC);
        put({"IFCRAILING"}, 0x7F8892);
        put({"IFCCURTAINWALL"}, 0x8FB5CF);
        put({"IFCCOVERING"}, 0xEDE6D6);
        put({"IFCFOOTING", "IFCPILE"}, 0xA8ABAF);
        put({"IFCFURNISHINGELEMENT", "IFCFURNITURE"}, 0xC7A27C);
        put({"IFCPIPESEGMENT", "IFCPIPEFITTING"}, 0x3D7FC1);
        put({"IFCDUCTSEGMENT", "IFCDUCTFITTING", "IFCAIRTERMINAL"}, 0x7FB2A0);
        put({"IFCCABLECARRIERSEGMENT", "IFCCABLESEGMENT", "IFCCABLECARRIERFITTING"}, 0xE0A43A);
        put({"IFCFLOWTERMINAL", "IFCSANITARYTERMINAL"}, 0xF2F2F2);
        put({"IFCDISTRIBUTIONCHAMBERELEMENT"}, 0x8E7F6E);
        return t;
    }();
    const auto found = byType.find(type);
    return found == byType.end() ? 0xD2CEC6 : found->second;
}

// Draws one representation of the shape, so that a body and its simplified forms do not end up on
// top of each other. The choice is the first body, else the first whose identifier is not on the
// non-body list (an empty one qualifies), else the last box. With none of these the sink stays as
// it was.
void IfcGeometry::product(qint64 shape, const IfcTransform& transform, IfcSink& sink)
{
    m_items = 0;
    EntityRef chosen;
    EntityRef box;
    for (const qint64 rep : refs(at(*m_file.args(shape), 2))) {
        const QString id = str(at(*m_file.args(rep), 1)).toUpper();
        if (bodyIdentifier(id)) {
            // A body replaces a candidate picked earlier, and nothing after it can be better.
            chosen = rep;
            break;
        }
        // Only remembered: BOX is on the non-body list, so the next test passes it over and it
        // serves as the last resort.
        if (id == u"BOX")
            box = rep;
        if (!chosen && !nonBodyIdentifier(id))
            chosen = rep;
    }
    if (!chosen)
        chosen = box;
    if (!chosen)
        return;
    for (const qint64 itemId : refs(at(*m_file.args(*chosen), 3)))
        item(itemId, transform, sink, 0);
}

// The units have to be read before run(), which multiplies the coordinates by m_lengthScale to get
// metres.
IfcMesh IfcGeometry::tessellate(QByteArray bytes, const ZarnTask::Token& token)
{
    IfcGeometry g(IfcStepFile::parse(std::move(bytes), token));
    g.useFileUnits();
    return g.run(token);
}

// Reads the relations first, so that each product finds its storey, material and openings by a
// lookup, then the spaces, then the products, and moves everything to the local origin last, when
// the extent is known. Each shape is drawn into a sink of its own in file units, and only a sink
// that passes the checks is added to the mesh. Cancelling ends the run with a ZarnError and no
// partial mesh.
IfcMesh IfcGeometry::run(const ZarnTask::Token& token)
{
    IfcMesh mesh;
    Structure structure(*this);
    const std::unordered_map<qint64, QString> materialOf = materials(*this);
    // From host to its openings. The openings are not drawn; they only serve to measure areas when
    // their host's turn comes.
    std::unordered_map<qint64, std::vector<qint64>> voids;
    for (const qint64 rel : m_file.idsOf(QStringLiteral("IFCRELVOIDSELEMENT"))) {
        const IfcListPtr args = m_file.args(rel);
        const EntityRef host = ref(at(*args, 4));
        const EntityRef opening = ref(at(*args, 5));
        if (host && opening)
            voids[*host].push_back(*opening);
    }

    // One guarded run of a product's shape into a fresh sink: what it drew before a failure
    // stays. Running out of memory is no fault of the product and ends the run.
    const auto draw = [&](const IfcList& args, IfcSink& sink) {
        try {
            // Both references are used unchecked here: callers have to make sure that arguments 5
            // and 6 hold them, by hasShape() or by a test of their own.
            const IfcTransform world = placement(ref(at(args, 5)));
            product(*ref(at(args, 6)), world, sink);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
        }
    };
    // The size comes first, as argument 6 needs a list of at least seven.
    const auto hasShape = [&](const IfcList& args) { return args.size() >= 7 && ref(at(args, 5)) && ref(at(args, 6)); };

    // Spaces: their footprints from the near-horizontal faces, and their heights.
    for (const qint64 id : m_file.idsOf(QStringLiteral("IFCSPACE"))) {
        const IfcListPtr args = m_file.args(id);
        // hasShape() has to stand on the left: the right side uses the reference without a check.
        if (!hasShape(*args) || m_file.typeOf(*ref(at(*args, 6))) != u"IFCPRODUCTDEFINITIONSHAPE")
            continue;
        IfcSink sink;
        draw(*args, sink);
        if (sink.triangleCount() == 0)
            continue;
        IfcMeshSpace space;
        // Starting from the wrong ends of infinity lets the first vertex set both values. There is
        // at least one, since the sink has triangles.
        double bottom = std::numeric_limits<double>::infinity(), top = -bottom;
        for (std::size_t v = 0; v < sink.vertexCount(); ++v) {
            bottom = std::min(bottom, sink.positions[3 * v + 2]);
            top = std::max(top, sink.positions[3 * v + 2]);
        }
        // Heights and footprints of spaces stay in the file's Z-up frame, in metres; the shift to
        // the local origin at the end does not touch them.
        space.bottom = bottom * m_lengthScale;
        space.top = top * m_lengthScale;
        for (std::size_t t = 0; t < sink.triangleCount(); ++t) {
            const IfcVec3 a = sink.vertex(sink.indices[3 * t]);
            const IfcVec3 b = sink.vertex(sink.indices[3 * t + 1]);
            const IfcVec3 c = sink.vertex(sink.indices[3 * t + 2]);
            const IfcVec3 n = cross(minus(b, a), minus(c, a));
            const double length = std::sqrt(dot(n, n));
            // The normal's length cancels out, so large and small triangles are judged alike: a
            // face passes when it is tilted by up to about 26 degrees, as cos 26° is about 0.9.
            // Triangles without area have no direction and are left out.
            if (length > 0 && std::abs(n[2]) >= 0.9 * length)
                for (const IfcVec3* p : {&a, &b, &c}) {
                    // Each triangle adds six numbers, x and y of its three corners. Floor and
                    // ceiling both pass the test, so a box-shaped room appears twice in its
                    // footprint, one layer over the other.
                    space.footprint.push_back((*p)[0] * m_lengthScale);
                    space.footprint.push_back((*p)[1] * m_lengthScale);
                }
        }
        if (space.footprint.empty())
            continue;
        space.guid = str(at(*args, 0));
        space.number = str(at(*args, 2));
        space.longName = str(at(*args, 7));
        mesh.spaces.push_back(std::move(space));
    }

    // Products in ascending entity numbers. Positions are kept as floats in metres from the first
    // vertex met, so that a model far from its coordinates' origin keeps its precision at half the
    // memory of doubles; the shift to the final origin is added when that is known.
    Grow<float> positions;
    Grow<std::uint32_t> indices;
    Grow<float> elementIds;
    // The first vertex of the first product that is kept; empty until then, and fixed afterwards,
    // since all stored positions are relative to it.
    std::optional<IfcVec3> base;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The extent in doubles and in full coordinates, not relative to base, so the final origin
    // does not suffer from the rounding of the floats.
    IfcVec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    bool warned = false;
    // The address as key spares hashing the name for each entity. It relies on typeOf() returning
    // a reference to a string that stays in place during the run.
    std::unordered_map<const QString*, bool> isProduct; // per type name of the index
    const qint64 highest = m_file.highestId();
    qint64 visited = 0;
    // Entity numbers may have gaps, so nextId() leads from one to the next; after the highest the
    // loop ends without asking further.
    for (qint64 i = m_file.nextId(1); i > 0; i = i < highest ? m_file.nextId(i + 1) : -1) {
        // True for every 1,024th entity, which keeps the cost of the check and the report low.
        // Progress is measured by entity number, not by the count visited.
        if ((++visited & 1023) == 0) {
            if (token.cancelled())
                throw ZarnError(IfcStepFile::cancelledMessage());
            token.progress(i, highest, QStringLiteral("Geometrie erzeugen …"));
        }
        const QString& type = m_file.typeOf(i);
        auto known = isProduct.find(&type);
        if (known == isProduct.end())
            known = isProduct.emplace(&type, productType(type)).first;
        if (!known->second)
            continue;
        const IfcListPtr args = m_file.args(i);
        if (args->size() <= 6)
            continue;
        const EntityRef place = ref(at(*args, 5));
        const EntityRef shape = ref(at(*args, 6));
        // Only here is it certain that the entity is a product. A product on a grid or linear
        // placement is passed over too, without counting as skipped.
        if (!place || !shape || m_file.typeOf(*place) != u"IFCLOCALPLACEMENT" ||
            m_file.typeOf(*shape) != u"IFCPRODUCTDEFINITIONSHAPE")
            continue;
        // Asked again for each product, because drawing shapes takes far longer than passing over
        // other entities and 1,024 of them could delay a cancel noticeably.
        if (token.cancelled())
            throw ZarnError(IfcStepFile::cancelledMessage());

        IfcSink sink;
        draw(*args, sink);
        // Covers empty shapes and those that failed before their first triangle. One that failed
        // later is kept with what it had drawn.
        if (sink.triangleCount() == 0) {
            ++mesh.skipped;
            continue;
        }
        const std::size_t vertexBase = positions.size() / 3;
        // Tested before anything is added, so a product is in the mesh whole or not at all. The
        // loop goes on: with room for 100 vertices and 90 used, a product of 20 is skipped, but a
        // later one of 8 still fits.
        if (vertexBase + sink.vertexCount() > m_limits.vertices || mesh.elements.size() >= m_limits.elements) {
            ++mesh.skipped;
            // exchange() returns the old value and sets the flag, so the warning appears once per
            // run.
            if (!std::exchange(warned, true))
                qWarning().noquote() << QStringLiteral("IFC-Geometrie: Grenze von %1 Eckpunkten und %2 Bauteilen "
                                                       "erreicht, weitere Bauteile werden übersprungen.")
                                            .arg(m_limits.vertices)
                                            .arg(m_limits.elements);
            continue;
        }

        IfcMeshElement element;
        element.guid = str(at(*args, 0));
        element.name = str(at(*args, 2));
        element.type = type;
        // Measured on the sink's doubles in file units, before the positions are rounded to
        // floats.
        element.quantities = IfcElementQuantities::measure(sink.positions, sink.indices, m_lengthScale);
        // Openings are measured against the host's main normal, so a host without one gets no
        // opening areas.
        if (const auto hosted = voids.find(i); hosted != voids.end() && element.quantities.mainNormal) {
            for (const qint64 openingId : hosted->second) {
                const IfcListPtr openingArgs = m_file.args(openingId);
                if (!hasShape(*openingArgs))
                    continue;
                IfcSink opening;
                // Not draw(): there a half-drawn shape is still worth showing, but here it would
                // give a wrong area, so a failing opening is dropped altogether.
                try {
                    const IfcTransform world = placement(ref(at(*openingArgs, 5)));
                    product(*ref(at(*openingArgs, 6)), world, opening);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception&) {
                    continue;
                }
                const double area =
                    IfcElementQuantities::openingArea(sink.indices, sink.positions, *element.quantities.mainNormal,
                                                      opening.indices, opening.positions, m_lengthScale);
                // Openings without a measurable area leave no entry, so the list can be shorter
                // than the host's list of voids.
                if (area > 0)
                    element.openings.push_back(area);
            }
        }
        // The index this element will have in mesh.elements, so it has to be taken before the
        // push_back below. A float holds whole numbers exactly up to 16,777,216.
        const auto elementId = float(mesh.elements.size());
        if (!base)
            base = IfcVec3{sink.positions[0] * m_lengthScale, sink.positions[1] * m_lengthScale,
                           sink.positions[2] * m_lengthScale};
        for (std::size_t v = 0; v < sink.vertexCount(); ++v) {
            for (std::size_t k = 0; k < 3; ++k) {
                const double x = sink.positions[3 * v + k] * m_lengthScale;
                // The subtraction runs in doubles and only the small difference is rounded. At
                // 2,600,000 m neighbouring floats lie 0.25 m apart, while at 12 m from base the
                // gap is about a thousandth of a millimetre.
                positions.add(float(x - (*base)[k]));
                lo[k] = std::min(lo[k], x);
                hi[k] = std::max(hi[k], x);
            }
            elementIds.add(elementId);
        }
        element.firstIndex = indices.size();
        // The sink counts its vertices from 0, the mesh across all elements: with 24 vertices
        // already stored, index 3 becomes 27.
        for (const std::uint32_t index : sink.indices)
            indices.add(std::uint32_t(vertexBase) + index);
        element.indexCount = sink.indices.size();
        element.storey = structure.storeyOf(i);
        if (const auto material = materialOf.find(i); material != materialOf.end())
            element.material = material->second;
        // Needs element.material, so it follows the lookup above; without a material the type
        // alone decides.
        element.color = colorFor(type, element.material);
        // Like the spaces, the centre stays in the file's Z-up frame in metres, without the shift.
        element.center = centerOf(sink.positions, m_lengthScale);
        mesh.elements.push_back(std::move(element));
        // Keeps the memory for parsed arguments bounded on large models. It stands at the end
        // because args and the lookups above are finished by then.
        if (i % 2000 == 0 || m_file.cachedLists() > cachedListLimit || m_file.cachedValues() > cachedValueLimit)
            m_file.clearCache();
    }

    // The finish: the origin, the Y-up frame, the box and the storeys.
    const bool any = positions.size() > 0;
    // The origin is the middle of the extent in plan and its lowest point in height, so the model
    // stands on height 0. An empty model gets the origin 0, 0, 0.
    const double cx = any ? (lo[0] + hi[0]) / 2 : 0;
    const double cy = any ? (lo[1] + hi[1]) / 2 : 0;
    const double z0 = any ? lo[2] : 0;
    // build() empties its holder, so the size had to be read for any before this.
    mesh.positions = positions.build();
    if (any) {
        // Stored positions are p - base, and adding base - origin gives p - origin. With base 105
        // and cx 100, a vertex at 107 is stored as 2 and becomes 7.
        const IfcVec3 shift{(*base)[0] - cx, (*base)[1] - cy, (*base)[2] - z0};
        for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3) {
            const double x = mesh.positions[v] + shift[0];
            const double y = mesh.positions[v + 1] + shift[1];
            const double z = mesh.positions[v + 2] + shift[2];
            // Z-up to Y-up: (x, y, z) becomes (x, z, -y). The minus makes this a rotation and not
            // a mirror image, so the triangles keep their winding.
            mesh.positions[v] = float(x);
            mesh.positions[v + 1] = float(z);
            mesh.positions[v + 2] = float(-y);
        }
    }
    if (any) {
        // Negating y swaps its ends, so the smallest new z comes from the largest old y. The
        // lowest height is 0 because z0 is lo[2].
        mesh.bboxMin = {lo[0] - cx, 0, -(hi[1] - cy)};
        mesh.bboxMax = {hi[0] - cx, hi[2] - z0, -(lo[1] - cy)};
    }
    // In metres in the file's frame. It leads back from a mesh point (X, Y, Z) to the file: x = X
    // + cx, y = cy - Z, z = Y + z0.
    mesh.origin = {cx, cy, z0};
    for (const qint64 id : m_file.idsOf(QStringLiteral("IFCBUILDINGSTOREY"))) {
        const IfcListPtr args = m_file.args(id);
        // Lowered by z0 to match the heights of the mesh: 3,000 mm in a model whose lowest point
        // is at -0.5 m gives 3.5.
        mesh.storeys.push_back({str(at(*args, 0)), str(at(*args, 2)), num(at(*args, 9), 0) * m_lengthScale - z0});
    }
    // Stable, so storeys of equal elevation keep the order in which the file index lists them.
    std::stable_sort(mesh.storeys.begin(), mesh.storeys.end(),
                     [](const IfcStoreyRef& a, const IfcStoreyRef& b) { return a.elevation < b.elevation; });
    mesh.indices = indices.build();
    mesh.elementIds = elementIds.build();
    // The loop reports only now and then, so this brings the display to its end.
    token.progress(highest, highest, QStringLiteral("Geometrie erzeugen …"));
    return mesh;
}
