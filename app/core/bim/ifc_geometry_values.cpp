/*
 * Reads STEP arguments leniently and gathers triangles in the sink. Positions beyond a list and
 * values of an unexpected kind become a shared null, a default or an empty result instead of an
 * error, so calls such as `num(at(c, 2))` can be chained without checks. The entity readers build
 * on these accessors: they fetch an entity's arguments and convert its argument 0. The accessors
 * return references into the lists, so a list has to outlive what was read from it.
 */
#include "core/bim/ifc_geometry_values.h"
#include "core/bim/ifc_geometry.h"

#include <cmath>
#include <limits>

std::uint32_t IfcSink::add(double x, double y, double z)
{
    // The count before the insertion is the new vertex's index. The limit is tested first, so the
    // sink is unchanged when this throws.
    const std::size_t n = vertexCount();
    if (n >= std::numeric_limits<std::uint32_t>::max())
        throw IfcGeometryError(QStringLiteral("Das Bauteil hat zu viele Eckpunkte."));
    positions.insert(positions.end(), {x, y, z});
    return std::uint32_t(n);
}

void IfcSink::tri(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    indices.insert(indices.end(), {a, b, c});
}

namespace {

const IfcValue& absentValue()
{
    // A static object, so the returned reference stays valid for any caller.
    static const IfcValue null;
    return null;
}

// A typed value's content, or its content's first item; nesting is bounded by the parser.
const IfcValue& typedContent(const IfcValue& value)
{
    const IfcValue* v = &value;
    // Only lists directly inside a typed value are opened: a typed value around (3.5, 4) gives
    // 3.5. A bare list comes back as it is, so num answers with its fallback.
    while (v->kind() == IfcValue::Kind::typed) {
        v = &v->typed().inner();
        if (v->kind() == IfcValue::Kind::list) {
            if (v->list().empty())
                return absentValue();
            v = &v->list().front();
        }
    }
    return *v;
}

} // namespace

const IfcValue& IfcGeometry::at(const IfcList& list, std::size_t i)
{
    return i < list.size() ? list[i] : absentValue();
}

IfcGeometry::EntityRef IfcGeometry::ref(const IfcValue& value)
{
    if (value.kind() == IfcValue::Kind::ref)
        return value.ref().id;
    return std::nullopt;
}

std::vector<qint64> IfcGeometry::refs(const IfcValue& value)
{
    std::vector<qint64> ids;
    if (value.kind() != IfcValue::Kind::list)
        return ids;
    ids.reserve(value.list().size());
    // Skipped items leave no gap, so positions in the result need not match positions in the list.
    for (const IfcValue& item : value.list())
        if (item.kind() == IfcValue::Kind::ref)
            ids.push_back(item.ref().id);
    return ids;
}

double IfcGeometry::num(const IfcValue& value, double fallback)
{
    const IfcValue& v = typedContent(value);
    return v.isNumber() ? v.number() : fallback;
}

QString IfcGeometry::str(const IfcValue& value)
{
    const IfcValue& v = typedContent(value);
    return v.kind() == IfcValue::Kind::text ? v.text().trimmed() : QString();
}

bool IfcGeometry::isEnum(const IfcValue& value, QStringView name)
{
    // Typed values are not unwrapped here, unlike in num and str.
    return value.kind() == IfcValue::Kind::enumeration && value.enumeration().value == name;
}

IfcVec3 IfcGeometry::point(EntityRef id)
{
    if (!id)
        return {0, 0, 0};
    // Held in a local because `coordinates` and `c` refer into this list until the return.
    const IfcListPtr args = m_file.args(*id);
    const IfcValue& coordinates = at(*args, 0);
    if (coordinates.kind() != IfcValue::Kind::list)
        return {0, 0, 0};
    const IfcList& c = coordinates.list();
    return {num(at(c, 0)), num(at(c, 1)), num(at(c, 2))};
}

std::optional<IfcPolyline3> IfcGeometry::pointList(EntityRef id)
{
    if (!id)
        return std::nullopt;
    const IfcListPtr args = m_file.args(*id);
    const IfcValue& coordinates = at(*args, 0);
    if (coordinates.kind() != IfcValue::Kind::list)
        return std::nullopt;
    IfcPolyline3 pts;
    pts.reserve(coordinates.list().size());
    for (const IfcValue& item : coordinates.list()) {
        // A skipped item moves all later points up by one, and with them the indices that face
        // sets use.
        if (item.kind() != IfcValue::Kind::list)
            continue;
        const IfcList& c = item.list();
        pts.push_back({num(at(c, 0)), num(at(c, 1)), num(at(c, 2))});
    }
    return pts;
}

std::optional<IfcVec3> IfcGeometry::dir(EntityRef id)
{
    if (!id)
        return std::nullopt;
    const IfcListPtr args = m_file.args(*id);
    const IfcValue& ratios = at(*args, 0);
    // An empty list counts as no direction, but a list without numbers gives (0, 0, 0).
    if (ratios.kind() != IfcValue::Kind::list || ratios.list().empty())
        return std::nullopt;
    const IfcList& r = ratios.list();
    return IfcVec3{num(at(r, 0)), num(at(r, 1)), num(at(r, 2))};
}

IfcVec3 IfcGeometry::norm(const IfcVec3& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-12)
        return {0, 0, 1};
    return {v[0] / length, v[1] / length, v[2] / length};
}

IfcVec3 IfcGeometry::cross(const IfcVec3& a, const IfcVec3& b)
{
    // Right-handed: x cross y gives z, and swapping the operands flips the sign.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double IfcGeometry::dot(const IfcVec3& a, const IfcVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

IfcVec3 IfcGeometry::minus(const IfcVec3& a, const IfcVec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
