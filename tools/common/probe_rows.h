#pragma once

#include "core/data/zarn_row.h"

#include <QString>
#include <QVariantMap>
#include <nlohmann/json_fwd.hpp>

// Row maps to and from JSON for the probe's store commands: values as ZarnTool::variantJson writes
// them, and JSON read back into the same value types (integers, reals, texts, booleans, null).
namespace ProbeRows {

nlohmann::ordered_json rowsJson(const ZarnRows& rows);
nlohmann::ordered_json rowJson(const ZarnRow& row);
QVariant jsonVariant(const nlohmann::ordered_json& value);
// Throws ZarnError ("<what> muss ein JSON-Objekt sein.") for anything but an object.
QVariantMap jsonMap(const nlohmann::ordered_json& object, const QString& what);
// The file's JSON; a German error when it cannot be read.
nlohmann::ordered_json readFile(const QString& path);
// A file holding a list; each object a row.
ZarnRows rowsFile(const QString& path);

} // namespace ProbeRows
