#pragma once

#include "core/format/zarn_json.h"

// A document holding one array per plan record kind, as written by the records' toJson.
namespace PlanTestData {

// Sample records of every kind, with optional fields both set and unset.
ordered_json sampleDocument();
// A plan viewer state with every record kind of the sample placed on one plan.
ordered_json fullStateDocument();
// The full state with texts that need escapes and reals at the edges of the writer's forms: the
// document of the state files on record.
ordered_json goldenStateDocument();
// Reads every array of the document through the records' fromJson and writes them again.
ordered_json rewrite(const ordered_json& document);

} // namespace PlanTestData
