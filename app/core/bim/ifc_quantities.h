#pragma once

#include "core/bim/ifc_geometry_values.h"

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// Six quantities of one building element measured from the triangles of its tessellated
// geometry, in metres, square metres and cubic metres, heights along the model's z axis. A value
// type, shared freely; the zero value has all six numbers 0 and no main normal.
struct IfcElementQuantities {
    double volume = 0;   // enclosed volume
    double area = 0;     // total area of all triangles
    double mainArea = 0; // area of the largest group of equally oriented triangles
    double length = 0;   // larger plan extent along the principal axes of the vertices
    double width = 0;    // smaller plan extent along the principal axes of the vertices
    double height = 0;   // extent in z
    // The unit normal of the main face group; set only by measure, never stored.
    std::optional<IfcVec3> mainNormal;

    // Measures an element: positions x, y, z per vertex in model units and world coordinates,
    // three vertex numbers per triangle (each below the vertex count), scale in metres per unit.
    static IfcElementQuantities measure(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                        double scale);
    // The area in m² of an opening across the element's main face (normal n), 0 when the opening
    // does not pass through the element.
    static double openingArea(const std::vector<std::uint32_t>& elementIndices,
                              const std::vector<double>& elementPositions, const IfcVec3& n,
                              const std::vector<std::uint32_t>& openingIndices,
                              const std::vector<double>& openingPositions, double scale);
    // Whether the infinite line through p along d meets any triangle of the mesh.
    static bool lineHits(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                         const IfcVec3& p, const IfcVec3& d);

    // The quantities with the openings deducted that the limits let through (areas above the
    // area limit; for the volume the area times the thickness above the volume limit, when there
    // is one); the value unchanged when nothing is deducted. Never below 0.
    IfcElementQuantities net(const std::vector<double>& openings, std::optional<double> volumeLimit,
                             double areaLimit) const;

    // volume, area, mainArea, length, width, height.
    std::array<double, 6> toList() const;
    // The six-number list or null: entry i when the list has more than i entries, else 0. A list
    // entry that is not a number throws ZarnError.
    static IfcElementQuantities fromList(const nlohmann::ordered_json& list);

    friend bool operator==(const IfcElementQuantities&, const IfcElementQuantities&) = default;
};
