#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <cstddef>
#include <string_view>

// Typed reads of the training scenario's data file. Each throws a German ZarnError naming the
// key when the value is missing (null counts as missing) or of another type.
namespace TrainingScenarioValues {

const ordered_json& need(const ordered_json& obj, std::string_view key);
QString text(const ordered_json& obj, std::string_view key);
// A text or a number as text ("1" for 1): the keys that the scenario writes either way.
QString label(const ordered_json& obj, std::string_view key);
double number(const ordered_json& obj, std::string_view key);
const ordered_json& list(const ordered_json& obj, std::string_view key);
const ordered_json& object(const ordered_json& obj, std::string_view key);
double numberAt(const ordered_json& array, size_t index, std::string_view key);

} // namespace TrainingScenarioValues
