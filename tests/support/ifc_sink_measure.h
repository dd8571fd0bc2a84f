#pragma once

#include "core/bim/ifc_geometry.h"
#include "core/bim/ifc_step.h"
#include "support/ifc_fixture.h"

#include <cmath>
#include <limits>

// What the IFC geometry tests measure of a triangle sink: area, enclosed volume, normals, extents.
namespace IfcSinkMeasure {

// A geometry run over a minimal IFC4 file around the given DATA records.
inline IfcGeometry geometryOf(const QByteArray& records)
{
    return IfcGeometry(IfcStepFile::parse(IfcFixture::records(records)));
}

// Sum of the triangles' areas and, by the divergence theorem, the volume they enclose when closed
// and turned outwards.
struct Measure {
    double area = 0;
    double volume = 0;
};

inline Measure measure(const IfcSink& sink)
{
    Measure m;
    for (size_t t = 0; t + 2 < sink.indices.size(); t += 3) {
        const IfcVec3 a = sink.vertex(sink.indices[t]), b = sink.vertex(sink.indices[t + 1]),
                      c = sink.vertex(sink.indices[t + 2]);
        const IfcVec3 n = IfcGeometry::cross(IfcGeometry::minus(b, a), IfcGeometry::minus(c, a));
        m.area += std::sqrt(IfcGeometry::dot(n, n)) / 2;
        m.volume += IfcGeometry::dot(a, IfcGeometry::cross(b, c)) / 6;
    }
    return m;
}

// The unit normal of every triangle of the sink.
inline std::vector<IfcVec3> normals(const IfcSink& sink)
{
    std::vector<IfcVec3> out;
    for (size_t t = 0; t + 2 < sink.indices.size(); t += 3) {
        const IfcVec3 a = sink.vertex(sink.indices[t]), b = sink.vertex(sink.indices[t + 1]),
                      c = sink.vertex(sink.indices[t + 2]);
        out.push_back(IfcGeometry::norm(IfcGeometry::cross(IfcGeometry::minus(b, a), IfcGeometry::minus(c, a))));
    }
    return out;
}

// The centre of triangle k of the sink.
inline IfcVec3 centroid(const IfcSink& sink, size_t k)
{
    IfcVec3 c{0, 0, 0};
    for (size_t j = 0; j < 3; ++j)
        for (size_t i = 0; i < 3; ++i)
            c[i] += sink.vertex(sink.indices[3 * k + j])[i] / 3;
    return c;
}

// The smallest and largest coordinates of the vertices; infinite for an empty sink.
struct Extents {
    IfcVec3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity()};
    IfcVec3 hi{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity()};
};

inline Extents extents(const IfcSink& sink)
{
    Extents e;
    for (size_t i = 0; i < sink.vertexCount(); ++i) {
        const IfcVec3 p = sink.vertex(i);
        for (size_t k = 0; k < 3; ++k) {
            e.lo[k] = std::min(e.lo[k], p[k]);
            e.hi[k] = std::max(e.hi[k], p[k]);
        }
    }
    return e;
}

} // namespace IfcSinkMeasure
