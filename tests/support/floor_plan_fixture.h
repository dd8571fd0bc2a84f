#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

// Floor plans drawn like real ones, with German room stamps, for tests, benchmarks and the probe.
// Each sheet comes with its truth: the scale, how the sheet is turned and every stamped room.
namespace ZarnFloorPlanFixture {

// All file names writeAll() writes besides truth.json, in this order.
QStringList fileNames();

// Writes every fixture file and truth.json into dir (made when missing); returns the paths of
// the files written, truth.json last. Throws ZarnError when a file cannot be written.
QStringList writeAll(const QString& dir);

// Writes one fixture file (one of fileNames()) into dir and returns its path; truth, when given,
// receives the file's entry of truth.json.
QString write(const QString& dir, const QString& fileName, nlohmann::ordered_json* truth = nullptr);

// truth.json as writeAll() left it in dir, keyed by file name: scale, candidates, description,
// turn ("R", "U", "D", "L"), opens, textLayer, page sizes and rooms (number, name, ngf, outline,
// box and stamp box in page points with y downwards, windows with start, end and widthMeters).
nlohmann::ordered_json readTruth(const QString& dir);

} // namespace ZarnFloorPlanFixture
