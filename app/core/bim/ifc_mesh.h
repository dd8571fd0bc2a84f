#pragma once

#include "core/bim/ifc_quantities.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// The tessellated model and its two files: the geometry file "ZAM1" (".bin") and the metadata
// (".json"). Mesh positions are metres in a Y-up frame shifted by the origin (model x − ox,
// model z − oz, −(model y − oy)); element centres, space footprints and heights are model
// metres, Z up, unshifted; storey elevations are metres above oz.

// One element's record: its run of indices and what the metadata says of it.
struct IfcMeshElement {
    QString guid;
    QString type; // upper case as the parser gives it ("IFCWALL")
    QString name;
    QString storey;          // GlobalId of the containing storey, empty when none
    std::uint32_t color = 0; // 0xRRGGBB
    std::uint64_t firstIndex = 0;
    std::uint64_t indexCount = 0;
    QString material;
    IfcElementQuantities quantities;
    std::vector<double> openings;  // m² of each opening through the element
    std::optional<IfcVec3> center; // mean of the element's vertices, model frame

    // "g", "t", "n", "s", "c", "m", "q", then "o" and "p" only when there are openings or a centre;
    // quantities and openings rounded to 4 decimals, the centre to 3. Throws ZarnError for a
    // number that is not finite.
    nlohmann::ordered_json toJson() const;
    // The same object as compact JSON text, appended to `out`.
    void appendJson(std::string& out) const;
};

struct IfcStoreyRef {
    QString guid;
    QString name;
    double elevation = 0; // metres above the origin's z

    nlohmann::ordered_json toJson() const;
};

struct IfcMeshSpace {
    QString guid;
    QString number;
    QString longName;
    std::vector<double> footprint; // six numbers per triangle: x1, y1, x2, y2, x3, y3
    double bottom = 0;
    double top = 0;

    nlohmann::ordered_json toJson() const;
    // Reads an entry of "spaces"; throws ZarnError for a value of the wrong kind and for a "z"
    // with fewer than two numbers.
    static IfcMeshSpace fromJson(const nlohmann::ordered_json& object);
    // The floor area: half the area of all footprint triangles (floor and ceiling alike).
    double area() const;
    // The smallest space (by area, the earlier of equal ones) whose height range, widened by
    // 0.05 m, and footprint hold the model-frame point; null when none does.
    static const IfcMeshSpace* at(const std::vector<IfcMeshSpace>& spaces, double x, double y, double z);
};

struct IfcMesh {
    std::vector<float> positions;       // x, y, z per vertex, viewer frame
    std::vector<std::uint32_t> indices; // three per triangle
    std::vector<float> elementIds;      // per vertex, the element's position in `elements`
    std::vector<IfcMeshElement> elements;
    std::vector<IfcStoreyRef> storeys; // elevation ascending
    std::array<double, 3> bboxMin{0, 0, 0};
    std::array<double, 3> bboxMax{0, 0, 0};
    std::array<double, 3> origin{0, 0, 0};
    std::int64_t skipped = 0;
    std::vector<IfcMeshSpace> spaces;

    // The geometry file: "ZAM1", n, k, e, the box as floats, then positions, element ids, one
    // colour per vertex (red, green, blue, alpha; 0, 0, 0, 0 for a vertex of no element's run)
    // and indices; little-endian, exactly 40 + 20·n + 4·k bytes (byteSize). Throws ZarnError for a
    // mesh that does not fit the format.
    QByteArray toBytes() const;
    // The same bytes written to a device in pieces, for a mesh too large to copy; false when the
    // device refuses a write.
    bool writeTo(QIODevice& out) const;
    std::size_t byteSize() const;
    // The metadata as compact UTF-8 JSON. A number that is not finite throws ZarnError.
    QByteArray metaJson() const;

    static constexpr int headerSize = 40;
};
