#pragma once

#include "core/format/zarn_json.h"

// A document holding one array per plan record kind, as written by the records' toJson.
namespace PlanTestData {

// Sample records of every kind, with optional fields both set and unset.
ordered_json sampleDocument();
// Reads every array of the document through the records' fromJson and writes them again.
ordered_json rewrite(const ordered_json& document);

} // namespace PlanTestData
