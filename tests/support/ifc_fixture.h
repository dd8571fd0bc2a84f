#pragma once

#include "core/bim/ifc_mesh.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

// The project's own IFC test models, written as STEP text by one generator for tests, benches
// and the probe: two small houses with what the engine must read and draw, a large file made of
// the IFC4 house repeated, and the truth that the generator knows about each house.
namespace IfcFixture {

// Millimetres: two storeys, walls with openings filled by mapped doors and windows (one
// mirrored), a slab with voids, a clipped wall, a brep column with an inner bound, a stair with
// two flights, a swept-disk railing on a composite curve with a trimmed circle, spaces with
// quantities, property sets, a layer set Beton/Dämmung, umlauts via \X2\ and a proxy.
QByteArray house2x3();
// Metres: face sets with PnIndex and voids, an arc-indexed profile curve, IfcOpeningStandardCase,
// a degree unit (the railing's trimmed circle, in radians in the other house), the I, L, U, T, C
// and Z profiles, a tapered extrusion, a revolved solid, and an advanced brep that draws nothing.
QByteArray house4();
// A minimal IFC4 file around the given DATA records ("#1=IFCWALL(...);\n" lines).
QByteArray records(const QByteArray& data);
// The IFC4 house repeated with renumbered entities until the file has at least `bytes` bytes.
// Plain copies share the house's GlobalIds and stand on one spot; with `spread` they stand side by
// side in a square grid, 2 m apart, each with GlobalIds of its own derived from the copy number.
QByteArray gross(qint64 bytes, bool spread = false);
// The next version of the spread model of that size: every third copy with GlobalIds of its own
// in the same place, every twentieth with its wall "Wand Süd" 0.5 m longer, one copy in twenty
// gone and as many new ones after the last.
QByteArray grossVariant(qint64 bytes);

// The next version of the IFC4 house: "Wand Süd" 0.5 m longer, "Fenster 2 (gespiegelt)" gone
// (its opening stays), the column "Stütze" under a new GlobalId in the same place and a new slab
// "Dachplatte"; every other element keeps its GlobalId.
QByteArray house4Variant();
// What comparing the IFC4 house with its next version must find: "added" and "removed" (GUID
// lists), "changed" ([{guid, labels}]) and "byPosition".
nlohmann::ordered_json variantCompare();

// A detailed model of at least `bytes` bytes in millimetres, as exporters write furniture and
// terrain: faceted breps with a record per point, loop, bound and face, and triangulated face
// sets; far more vertices per byte than the house.
QByteArray dense(qint64 bytes);

// Per file name ("haus_ifc2x3.ifc", "haus_ifc4.ifc"): schema, entities, types (records per type in
// order of first occurrence), storeys, spaces, elements (the model reader's list in order) and
// meshed (what the tessellation draws: extents in model metres, Z up, and volumes) and skipped
// (products with a shape that draws nothing).
nlohmann::ordered_json truth();

// Writes both houses and truth.json into dir, gross.ifc when grossBytes > 0 (spread or not) and
// dicht.ifc when denseBytes > 0; with `variant` also haus_ifc4_v2.ifc with its comparison in
// truth.json (under "haus_ifc4_v2.ifc", "compare") and, for a spread gross.ifc, gross_v2.ifc.
// Returns the names written. Throws ZarnError when a file cannot be written.
QStringList writeAll(const QString& dir, qint64 grossBytes = 0, qint64 denseBytes = 0, bool spread = false,
                     bool variant = false);

// The small meshes of the file formats: "empty" (no vertex), "quad" (one element of two triangles
// over four vertices, colour 0xD2CEC6) and "two" (two such elements side by side, the second with
// an opening and a centre, one storey and one space). Throws ZarnError for another name.
IfcMesh sampleMesh(const QString& kind);

} // namespace IfcFixture
