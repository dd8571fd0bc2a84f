#pragma once

#include "core/bim/ifc_geometry_values.h"

#include <array>

// An affine transform: a row-major 3 × 4 matrix whose columns 0 to 2 are the images of the x, y
// and z axes (scale included) and whose column 3 is the translation. Immutable; every operation
// gives a new one. The default is the identity.
class IfcTransform {
public:
    using Matrix = std::array<double, 12>;

    IfcTransform() = default;
    explicit IfcTransform(const Matrix& m) : m_m(m) {}

    // Columns x·scale, y·scale, z·scale and the origin (not scaled).
    static IfcTransform frame(const IfcVec3& x, const IfcVec3& y, const IfcVec3& z, const IfcVec3& origin,
                              double scale = 1.0);

    // The product as 4 × 4 affine matrices: (a * b).apply(p) == a.apply(b.apply(p)), the right
    // operand acts first.
    IfcTransform operator*(const IfcTransform& b) const;
    IfcVec3 apply(double x, double y, double z) const;
    IfcVec3 apply(const IfcVec3& p) const { return apply(p[0], p[1], p[2]); }
    // The image of a direction: without the translation.
    IfcVec3 dir(double x, double y, double z) const;

    // Column c (0 to 3): the image of an axis, or the translation.
    IfcVec3 column(std::size_t c) const { return {m_m[c], m_m[4 + c], m_m[8 + c]}; }
    const Matrix& m() const { return m_m; }
    friend bool operator==(const IfcTransform&, const IfcTransform&) = default;

private:
    Matrix m_m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};
