#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QPointF>
#include <optional>
#include <string_view>

// Points, point lists and times of the plan records. Every plan record encodes its
// points through offsetToJson / offsetFromJson.

// {"dx": x, "dy": y}, both written as reals.
ordered_json offsetToJson(const QPointF& point);
// Requires an object whose dx and dy are numbers; throws ZarnError otherwise.
QPointF offsetFromJson(const ordered_json& value);

namespace PlanJson {

using Mode = ZarnJson::Mode;

// An empty object with room for that many members: an object grown member by member copies every
// member written so far (its members are pairs with a constant key).
ordered_json objectOf(size_t members);

ordered_json pointsToJson(const QList<QPointF>& points);
// Each element must be a point; a non-array value throws.
QList<QPointF> pointsFromJson(const ordered_json& value);

// Missing or null give an empty list; a wrong type throws.
QList<QPointF> readPoints(const ordered_json& obj, std::string_view key);
// Missing or null give nullopt; any other value must be a point.
std::optional<QPointF> readOptPoint(const ordered_json& obj, std::string_view key);
// Must be a point.
QPointF requirePoint(const ordered_json& obj, std::string_view key);

// A text that must be present; missing, null or a non-text throw.
QString requireString(const ordered_json& obj, std::string_view key);
// A number that must be present.
double requireNumber(const ordered_json& obj, std::string_view key);

ordered_json timeToJson(const ZarnDateTime& time);
ordered_json timeToJson(const std::optional<ZarnDateTime>& time);
// A text that must parse as ISO-8601.
ZarnDateTime requireTime(const ordered_json& obj, std::string_view key);
// Missing, null or an unparsable text give nullopt; a non-text value throws.
std::optional<ZarnDateTime> readOptTime(const ordered_json& obj, std::string_view key);
// As readOptTime, with the fallback for every case that gives nullopt.
ZarnDateTime readTime(const ordered_json& obj, std::string_view key, const ZarnDateTime& fallback);

// Throws unless the value is a JSON object.
void requireObject(const ordered_json& value);

} // namespace PlanJson
