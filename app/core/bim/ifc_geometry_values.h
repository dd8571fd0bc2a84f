#pragma once

#include "core/util/zarn_error.h"

#include <array>
#include <cstdint>
#include <vector>

// The plain values of the IFC geometry kernel: points and directions, rings, the geometry error
// of one product and the per-product triangle sink.

using IfcVec3 = std::array<double, 3>;
using IfcVec2 = std::array<double, 2>;
// An ordered list of points; the closing edge from the last point to the first is implicit.
using IfcRing3 = std::vector<IfcVec3>;
using IfcRing2 = std::vector<IfcVec2>;
// The points of a curve in order; open unless its ends coincide.
using IfcPolyline3 = std::vector<IfcVec3>;

// One area of a profile: the outer ring and its holes, in the profile's plane.
struct IfcProfileArea {
    IfcRing2 outer;
    std::vector<IfcRing2> holes;
};

// A value that makes one product's geometry unusable (an index with nothing to fall back to, a
// sink past its size). The tessellation's guard around the product catches it; the product keeps
// what it drew before.
class IfcGeometryError : public ZarnError {
public:
    using ZarnError::ZarnError;
};

// The triangles of one product, opening or space: x, y, z per vertex in model units and world
// coordinates, and three vertex numbers per triangle.
struct IfcSink {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;

    // Appends a vertex and returns its number (the vertex count before the call).
    std::uint32_t add(double x, double y, double z);
    std::uint32_t add(const IfcVec3& p) { return add(p[0], p[1], p[2]); }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    std::size_t vertexCount() const { return positions.size() / 3; }
    std::size_t triangleCount() const { return indices.size() / 3; }
    IfcVec3 vertex(std::size_t i) const { return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}; }
};
