#pragma once

#include "core/cad/dxf_reader.h"

class CadScene;
struct CadBatch;

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// The project's own DXF test drawings, written by one generator for tests, benches and the probe:
// one small house in three versions of the format, the truth the generator knows about each, and
// a large drawing for the benches.
namespace CadFixture {

// AC1027, UTF-8, LF line ends: every entity kind the reader draws, LAYER colours off and frozen,
// blocks with by-layer, by-block and layer-0 content, a block defined twice, attributes, a
// dimension block, a scaled text block, a block array, paper space, an OBJECTS group, $HANDSEED.
QByteArray houseAc1027();
// The same house as AC1015 with CR LF line ends and Latin-1 umlauts.
QByteArray houseAc1015();
// The house as AC1009: old-style POLYLINE, VERTEX and SEQEND, Latin-1, no LWPOLYLINE, ELLIPSE,
// SPLINE, HATCH, MTEXT or MLINE.
QByteArray houseAc1009();
// A plan of walls, doors, columns and texts repeated until the file has at least `bytes` bytes
// (about 16,000 entities per MB).
QByteArray gross(qint64 bytes);

// Per file name ("haus_ac1027.dxf", …) the fields of `zarn_probe cad read` for that house, worked
// out from the generator's own geometry.
nlohmann::ordered_json truth();

// Writes the three houses and truth.json into dir, and gross.dxf when grossBytes > 0. Returns the
// names written; throws ZarnError when a file cannot be written.
QStringList writeAll(const QString& dir, qint64 grossBytes = 0);

// The JSON of one read as `zarn_probe cad read` prints it (without ms and peakRssMb), with the
// first `polylines` polylines and `texts` texts listed.
nlohmann::ordered_json readJson(const DxfDrawing& drawing, qint64 polylines = 0, qint64 texts = 0);

// The JSON of a scene as `zarn_probe cad scene` prints it (without ms and peakRssMb), extent in the
// file's coordinates; each house's truth holds the fields the generator knows under "scene".
nlohmann::ordered_json sceneJson(const CadScene& scene);

// The answers of pickEntity and entitiesInRect by a plain scan over every segment and text, to
// hold the scene's grids against.
std::optional<qint32> scanPick(const CadScene& scene, double x, double y, double tolerance);
std::vector<qint32> scanRect(const CadScene& scene, double x1, double y1, double x2, double y2);

// A batch's segments and ids in their order, its blocks joined.
std::vector<float> batchSegments(const CadBatch& batch);
std::vector<qint32> batchIds(const CadBatch& batch);

} // namespace CadFixture
