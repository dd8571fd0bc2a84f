#pragma once

#include "core/bim/ifc_geometry_values.h"
#include "core/bim/ifc_step.h"
#include "core/bim/ifc_transform.h"

#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

// The run state of one tessellation of an IFC file and the geometry kernel that every item
// handler uses: value accessors over STEP arguments, vectors, axis placements, object placement
// chains (cached for the run), transformation operators, the faces and face sets and the planar
// polygon triangulation. Everything works in model length units. One object per run, used on the
// one worker thread of that run.
class IfcGeometry {
public:
    using EntityRef = std::optional<qint64>;

    // Both scales 1 and an empty placement cache.
    explicit IfcGeometry(IfcStepFile file);

    IfcStepFile& file() { return m_file; }
    // Metres per model length unit.
    double lengthScale() const { return m_lengthScale; }
    void setLengthScale(double scale) { m_lengthScale = scale; }
    // Radians per model plane angle unit.
    double angleScale() const { return m_angleScale; }
    void setAngleScale(double scale) { m_angleScale = scale; }
    // Both scales from the file's units (`ifcModelUnits`).
    void useFileUnits();

    // --- Values of STEP arguments ---------------------------------------------------------------
    // The argument at position i, or null when the list is shorter.
    static const IfcValue& at(const IfcList& list, std::size_t i);
    // The entity number of a reference, else nothing.
    static EntityRef ref(const IfcValue& value);
    // The entity numbers of the references in a list (other items skipped); empty for a non-list.
    static std::vector<qint64> refs(const IfcValue& value);
    // A number as double; a typed value's content (or its content's first item); else `fallback`.
    static double num(const IfcValue& value, double fallback = 0.0);
    // A text trimmed; a typed value's content (or its content's first item); else empty.
    static QString str(const IfcValue& value);

    // The three coordinates at argument 0 of the entity, missing ones 0; the origin for nothing.
    IfcVec3 point(EntityRef id);
    // The direction ratios at argument 0, missing ones 0, not normalised; nothing when the
    // reference is missing or argument 0 is not a non-empty list.
    std::optional<IfcVec3> dir(EntityRef id);
    // v over its length; (0, 0, 1) when shorter than 1e-12.
    static IfcVec3 norm(const IfcVec3& v);
    static IfcVec3 cross(const IfcVec3& a, const IfcVec3& b);

    // --- Placements -----------------------------------------------------------------------------
    // An IfcAxis2Placement2D or (any other type) 3D placement; the identity for nothing.
    IfcTransform axis3(EntityRef id);
    // The world transform of an object placement, cached per entity number for the run. The
    // chain is walked without recursion; a link met again on its own chain stands for the identity.
    IfcTransform placement(EntityRef id);
    // A cartesian transformation operator (uniform, or non-uniform by type name); the identity
    // for nothing.
    IfcTransform operator3(EntityRef id);

    // --- Faces and face sets --------------------------------------------------------------------
    // Triangulates each face (an entity with its bounds at argument 0) into the sink.
    void faces(const std::vector<qint64>& faceIds, const IfcTransform& transform, IfcSink& sink);
    // The ring of world points of a face bound (empty when it is not a usable poly loop).
    IfcRing3 loop(qint64 bound, const IfcTransform& transform);
    // A triangulated face set or irregular network (by type name) or any other name as a
    // polygonal face set. Throws IfcGeometryError for a polygonal face index without any point.
    void faceSet(const QString& type, const IfcList& args, const IfcTransform& transform, IfcSink& sink);
    // One planar face with holes into the sink.
    static void face3(const IfcRing3& outer, const std::vector<IfcRing3>& holes, IfcSink& sink);
    // Triangulates a planar ring with holes: appends the merged ring (the outer ring made
    // counter-clockwise with every hole bridged in) to `points`, and returns three indices into
    // the merged ring per triangle.
    static std::vector<int> triangulate(const IfcRing2& outer, const std::vector<IfcRing2>& holes, IfcRing2& points);
    // The units of work (candidates and point tests) the ear clipping of one ring may spend before
    // the rest of the ring is fanned.
    static constexpr qint64 earWorkBudget = 50'000'000;

    // --- Items ----------------------------------------------------------------------------------
    // One representation item into the sink; items at depth 9 and deeper give nothing.
    void item(qint64 id, const IfcTransform& transform, IfcSink& sink, int depth = 0);
    // The faces of a shell or connected face set (its argument 0); nothing for no reference.
    void shell(EntityRef id, const IfcTransform& transform, IfcSink& sink);
    static constexpr int maxItemDepth = 9;

private:
    IfcStepFile m_file;
    double m_lengthScale = 1.0;
    double m_angleScale = 1.0;
    std::unordered_map<qint64, IfcTransform> m_placements;
};
