/*
 * Builds the affine matrices that carry a shape from its own frame to the world. axis3() and
 * operator3() read axes and an origin from the file and pass them to IfcTransform::frame(), while
 * placement() multiplies the axis3() frames along a chain of local placements. Its results stay in
 * m_placements, so later calls reuse them. A missing reference gives the identity in all three.
 */
#include "core/bim/ifc_transform.h"

#include "core/bim/ifc_geometry.h"

#include <vector>

IfcTransform IfcTransform::frame(const IfcVec3& x, const IfcVec3& y, const IfcVec3& z, const IfcVec3& origin,
                                 double scale)
{
    const double s = scale;
    return IfcTransform(Matrix{x[0] * s, y[0] * s, z[0] * s, origin[0], x[1] * s, y[1] * s, z[1] * s, origin[1],
                               x[2] * s, y[2] * s, z[2] * s, origin[2]});
}

IfcTransform IfcTransform::operator*(const IfcTransform& b) const
{
    const Matrix& p = m_m;
    const Matrix& q = b.m_m;
    Matrix r{};
    for (int row = 0; row < 3; ++row) {
        const double* a = &p[std::size_t(4 * row)];
        // The fourth row of both matrices is understood as 0, 0, 0, 1, so the left translation
        // a[3] enters the last column only.
        for (int col = 0; col < 4; ++col)
            r[std::size_t(4 * row + col)] = a[0] * q[std::size_t(col)] + a[1] * q[std::size_t(4 + col)] +
                                            a[2] * q[std::size_t(8 + col)] + (col == 3 ? a[3] : 0.0);
    }
    return IfcTransform(r);
}

IfcVec3 IfcTransform::apply(double x, double y, double z) const
{
    const Matrix& m = m_m;
    return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
            m[8] * x + m[9] * y + m[10] * z + m[11]};
}

IfcVec3 IfcTransform::dir(double x, double y, double z) const
{
    const Matrix& m = m_m;
    return {m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z, m[8] * x + m[9] * y + m[10] * z};
}

namespace {

// The unit x axis from a first guess made perpendicular to z.
IfcVec3 perpendicular(const IfcVec3& guess, const IfcVec3& z)
{
    // Takes away the part of the guess that lies along z, which has to be a unit vector: (1, 0, 1)
    // with z (0, 0, 1) leaves (1, 0, 0).
    const double along = IfcGeometry::dot(guess, z);
    return IfcGeometry::norm({guess[0] - z[0] * along, guess[1] - z[1] * along, guess[2] - z[2] * along});
}

} // namespace

IfcTransform IfcGeometry::axis3(EntityRef id)
{
    if (!id)
        return {};
    const IfcListPtr args = m_file.args(*id);
    const IfcVec3 location = point(ref(at(*args, 0)));
    // In 2D, argument 1 is already the x direction, while in 3D it is the z axis and x follows in
    // argument 2. The y axis is x turned by 90 degrees.
    if (m_file.typeOf(*id) == u"IFCAXIS2PLACEMENT2D") {
        const IfcVec3 r = dir(ref(at(*args, 1))).value_or(IfcVec3{1, 0, 0});
        const IfcVec3 x = norm({r[0], r[1], 0});
        return IfcTransform::frame(x, {-x[1], x[0], 0}, {0, 0, 1}, {location[0], location[1], 0});
    }
    const IfcVec3 z = norm(dir(ref(at(*args, 1))).value_or(IfcVec3{0, 0, 1}));
    const std::optional<IfcVec3> refDirection = dir(ref(at(*args, 2)));
    // Without a given direction the guess must not be nearly parallel to z, or little would be
    // left after the projection. World z serves unless the axis is within about 8 degrees of it;
    // then world x does.
    const IfcVec3 guess = refDirection ? *refDirection : std::abs(z[2]) > 0.99 ? IfcVec3{1, 0, 0} : IfcVec3{0, 0, 1};
    const IfcVec3 x = perpendicular(guess, z);
    return IfcTransform::frame(x, cross(z, x), z, location);
}

IfcTransform IfcGeometry::placement(EntityRef id)
{
    if (!id)
        return {};
    if (const auto cached = m_placements.find(*id); cached != m_placements.end())
        return cached->second;
    // Walk up the chain to the world, to a placement of the cache or to a link of this same walk
    // (which stands for the identity as it does in the cache until its result is known); then
    // compose downwards. Each new link holds the identity in the cache while the walk runs.
    std::vector<qint64> chain;
    IfcTransform above;
    for (EntityRef link = id; link;) {
        if (const auto cached = m_placements.find(*link); cached != m_placements.end()) {
            above = cached->second;
            break;
        }
        m_placements.emplace(*link, IfcTransform());
        if (m_file.typeOf(*link) != u"IFCLOCALPLACEMENT") {
            // Grid and linear placements: the identity, and nothing above them counts.
            break;
        }
        chain.push_back(*link);
        link = ref(at(*m_file.args(*link), 0));
    }
    // From the outermost link inwards, so above holds the parent's world transform when a link is
    // multiplied on. A storey raised by 3 and a wall moved by 2 in x put the wall's origin at (2,
    // 0, 3). Storing each link lets siblings stop at their shared parent.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        above = above * axis3(ref(at(*m_file.args(*it), 1)));
        m_placements[*it] = above;
    }
    return m_placements[*id];
}

IfcTransform IfcGeometry::operator3(EntityRef id)
{
    if (!id)
        return {};
    const IfcListPtr args = m_file.args(*id);
    const IfcVec3 origin = point(ref(at(*args, 2)));
    const double s = num(at(*args, 3), 1.0);
    const IfcVec3 z = norm(dir(ref(at(*args, 4))).value_or(IfcVec3{0, 0, 1}));
    const IfcVec3 x = perpendicular(dir(ref(at(*args, 0))).value_or(IfcVec3{1, 0, 0}), z);
    IfcVec3 y = cross(z, x);
    // The second axis only chooses the side: y stays perpendicular to x and z, and an axis
    // pointing the other way flips it, which makes the transform a mirror.
    if (const std::optional<IfcVec3> axis2 = dir(ref(at(*args, 1))); axis2 && IfcGeometry::dot(*axis2, y) < 0)
        y = {-y[0], -y[1], -y[2]};
    if (m_file.typeOf(*id) != u"IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM")
        return IfcTransform::frame(x, y, z, origin, s);
    // A missing factor for y or z falls back to the one for x.
    const double s2 = num(at(*args, 5), s);
    const double s3 = num(at(*args, 6), s);
    // The factors are already in the axes, so frame() keeps its default scale of 1; passing s
    // would apply it twice.
    return IfcTransform::frame({x[0] * s, x[1] * s, x[2] * s}, {y[0] * s2, y[1] * s2, y[2] * s2},
                               {z[0] * s3, z[1] * s3, z[2] * s3}, origin);
}
