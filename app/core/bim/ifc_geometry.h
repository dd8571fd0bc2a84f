#pragma once

#include "core/bim/ifc_geometry_values.h"
#include "core/bim/ifc_mesh.h"
#include "core/bim/ifc_step.h"
#include "core/bim/ifc_transform.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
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
    // An enumeration value as written between its dots ("F" for .F.).
    static bool isEnum(const IfcValue& value, QStringView name);

    // The three coordinates at argument 0 of the entity, missing ones 0; the origin for nothing.
    IfcVec3 point(EntityRef id);
    // The points of a cartesian point list (2D or 3D): each list item of argument 0 as three
    // numbers, missing ones 0, other items skipped; nothing when argument 0 is not a list.
    std::optional<IfcPolyline3> pointList(EntityRef id);
    // The direction ratios at argument 0, missing ones 0, not normalised; nothing when the
    // reference is missing or argument 0 is not a non-empty list.
    std::optional<IfcVec3> dir(EntityRef id);
    // v over its length; (0, 0, 1) when shorter than 1e-12.
    static IfcVec3 norm(const IfcVec3& v);
    static IfcVec3 cross(const IfcVec3& a, const IfcVec3& b);
    static double dot(const IfcVec3& a, const IfcVec3& b);
    static IfcVec3 minus(const IfcVec3& a, const IfcVec3& b);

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
    // The shoelace area of a ring, positive when it runs counter-clockwise.
    static double signedArea(const IfcRing2& ring);
    static std::vector<int> triangulate(const IfcRing2& outer, const std::vector<IfcRing2>& holes, IfcRing2& points);
    // The units of work (candidates and point tests) the ear clipping of one ring may spend before
    // the rest of the ring is fanned.
    static constexpr qint64 earWorkBudget = 50'000'000;

    // --- Curves and swept disk solids ------------------------------------------------------------
    // The points of a curve in the frame the curve is defined in (placements of circles and
    // ellipses applied), straight segments of at most 15 degrees; nothing for a null reference,
    // an unknown type or a depth above maxCurveDepth. Throws IfcGeometryError for a trim or sweep
    // that is not finite, for a trimmed arc of more than maxArcTurns full turns and for a cycle
    // of curves through a trimmed curve.
    IfcPolyline3 curve2(EntityRef curve, int depth = 0);
    // An IfcTrimmedCurve from its arguments; its basis, when not a line, circle or ellipse, is read
    // at depth + 1.
    IfcPolyline3 trimmed(const IfcList& args, int depth = 0);
    // An IfcIndexedPolyCurve from its arguments: line and arc segments, shared ends once.
    IfcPolyline3 indexedCurve(const IfcList& args);
    // The circular arc from p1 through p2 to p3 in the x-y plane at the height of p1; the three
    // points as given when they are collinear.
    static IfcPolyline3 arc3(const IfcVec3& p1, const IfcVec3& p2, const IfcVec3& p3);
    // Two points that coincide within 1e-9 in every coordinate.
    static bool close(const IfcVec3& a, const IfcVec3& b);
    // The eight-sided open tube of a swept disk solid, one segment per directrix edge.
    void sweptDisk(const IfcList& args, const IfcTransform& transform, IfcSink& sink);
    static constexpr int maxCurveDepth = 6;
    static constexpr int maxArcTurns = 64;

    // --- Solids and profiles --------------------------------------------------------------------
    // An extruded area solid; the tapered form runs from its start to its end profile when both
    // have the same rings of points, else keeps the start profile.
    void extrusion(const IfcList& args, const IfcTransform& transform, IfcSink& sink);
    // A revolved area solid: the profile turned about an axis in its plane, at most 15 degrees
    // per step, with end faces unless the turn is whole; nothing for an axis out of the plane.
    void revolution(const IfcList& args, const IfcTransform& transform, IfcSink& sink);
    // The areas of a profile definition; none for a null reference, a depth above maxProfileDepth
    // and every kind not drawn (trapezium, centre line, open, mirrored among them).
    std::vector<IfcProfileArea> profile(EntityRef id, int depth = 0);
    // A box from a corner (reference at argument 0, the origin when null) and the three lengths
    // at arguments 1 to 3: 8 vertices, 12 triangles facing outwards for positive lengths.
    void box(const IfcList& args, const IfcTransform& transform, IfcSink& sink);
    static constexpr int maxProfileDepth = 4;

    // --- Items ----------------------------------------------------------------------------------
    // One representation item into the sink; items at depth 9 and deeper give nothing.
    void item(qint64 id, const IfcTransform& transform, IfcSink& sink, int depth = 0);
    // The faces of a shell or connected face set (its argument 0); nothing for no reference.
    void shell(EntityRef id, const IfcTransform& transform, IfcSink& sink);
    static constexpr int maxItemDepth = 9;
    // The items one product may visit (mapped items that map themselves many times over would
    // otherwise multiply up to the depth bound); beyond, the product ends with IfcGeometryError.
    static constexpr qint64 maxItemsPerProduct = 1'000'000;

    // --- Whole models ---------------------------------------------------------------------------
    // Parses the bytes, takes the file's units and tessellates every physical product into one
    // mesh. The parser's errors pass on; a cancelled token ends the run with a ZarnError.
    static IfcMesh tessellate(QByteArray bytes, const ZarnTask::Token& token = {});
    // The tessellation of this run's file with the scales as set: relations, spaces, products in
    // ascending entity numbers (progress by entity number, the token checked between products)
    // and the shift to the origin in the Y-up frame.
    IfcMesh run(const ZarnTask::Token& token = {});
    // The chosen representation of an IfcProductDefinitionShape into the sink.
    void product(qint64 shape, const IfcTransform& transform, IfcSink& sink);
    // The element colour 0xRRGGBB: by material name first, then by type name.
    static std::uint32_t colorFor(const QString& type, const QString& material);

    // What one run takes at most: vertices (indices stay far from wrapping) and elements (element
    // ids are floats, exact up to 2^24). Products beyond count as skipped.
    struct Limits {
        std::size_t vertices = 60'000'000;
        std::size_t elements = 16'777'216;
    };
    void setLimits(const Limits& limits) { m_limits = limits; }
    // The argument cache is emptied between products once it holds more lists than this, or more
    // values (some 40 MB of them): a face set's point list is a single record of many values.
    static constexpr std::size_t cachedListLimit = 200'000;
    static constexpr std::size_t cachedValueLimit = 500'000;

private:
    IfcStepFile m_file;
    double m_lengthScale = 1.0;
    double m_angleScale = 1.0;
    std::unordered_map<qint64, IfcTransform> m_placements;
    Limits m_limits;
    qint64 m_items = 0;
};
