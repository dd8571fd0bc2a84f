/*
 * Stores the four kinds of measurement as JSON, restores them and compares them. Writing puts the
 * shared members first and then lets the concrete class add its own through writeKindFields.
 * Reading goes the other way: the "kind" member decides which class is created, readCommon fills
 * the shared part, and the matching case reads the rest. Any standard exception on the way ends in
 * nullptr, so callers get either a fully read measurement or none. A new kind needs a case in both
 * switches and its own writeKindFields.
 */
#include "core/plan/plan_measurement.h"

#include "core/plan/plan_json.h"
#include "core/util/zarn_error.h"

using ZarnJson::Mode;

// The shared part has 16 members and an area adds up to 6, the most of the four kinds. That makes
// 22, which fits the reserved 24 without a reallocation.
ordered_json PlanMeasurement::toJson() const
{
    // The common members and those of the kind.
    ordered_json j = PlanJson::objectOf(24);
    j["id"] = ZarnJson::str(id);
    // Comes from the virtual type of the object, and fromJson relies on it to choose the class to
    // create.
    j["kind"] = PlanEnum::toJson(kind());
    j["planPath"] = ZarnJson::str(planPath);
    j["scale"] = ZarnJson::str(scale);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    j["lvPositionId"] = ZarnJson::orNull(lvPositionId);
    j["comment"] = ZarnJson::orNull(comment);
    j["quantityName"] = ZarnJson::str(quantityName);
    j["colorValue"] = colorValue;
    j["fillColorValue"] = fillColorValue;
    j["fillPattern"] = PlanEnum::toJson(fillPattern);
    j["lineStyle"] = PlanEnum::toJson(lineStyle);
    j["lineWidth"] = lineWidth;
    j["labelFontSize"] = labelFontSize;
    j["strokeOpacity"] = strokeOpacity;
    j["fillOpacity"] = fillOpacity;
    // Called last, so the members of the kind follow the shared ones in the output.
    writeKindFields(j);
    return j;
}

// The length is stored beside the end points and read back as it is; it is not recomputed from the
// points and the scale.
void LengthMeasurement::writeKindFields(ordered_json& j) const
{
    j["start"] = offsetToJson(start);
    j["end"] = offsetToJson(end);
    j["lengthMeters"] = lengthMeters;
    j["startSymbol"] = PlanEnum::toJson(startSymbol);
    j["endSymbol"] = PlanEnum::toJson(endSymbol);
}

void AreaMeasurement::writeKindFields(ordered_json& j) const
{
    j["points"] = PlanJson::pointsToJson(points);
    j["areaSquareMeters"] = areaSquareMeters;
    j["perimeterMeters"] = perimeterMeters;
    // Written only when there are holes. Each hole is a point list of its own, so the value is a
    // list of lists.
    if (!holes.isEmpty()) {
        ordered_json arr = ordered_json::array();
        for (const auto& hole : holes)
            arr.push_back(PlanJson::pointsToJson(hole));
        j["holes"] = std::move(arr);
    }
    // Zero is left out because reading falls back to 0 for the missing key.
    if (holeAreaSquareMeters != 0)
        j["holeAreaSquareMeters"] = holeAreaSquareMeters;
    // An unset depth leaves no key, while a depth of 0 is written, so the two stay distinct after
    // loading.
    if (depthMeters)
        j["depthMeters"] = *depthMeters;
}

void PerimeterMeasurement::writeKindFields(ordered_json& j) const
{
    j["points"] = PlanJson::pointsToJson(points);
    j["perimeterMeters"] = perimeterMeters;
    // Only an open line is recorded. Reading takes true for a missing key, so that fallback and
    // this condition have to change together.
    if (!closed)
        j["closed"] = false;
}

void CountMeasurement::writeKindFields(ordered_json& j) const
{
    j["position"] = offsetToJson(position);
    j["count"] = count;
    j["symbol"] = PlanEnum::toJson(symbol);
}

// Insists on id, planPath and createdAt and throws without them; the other members have fallbacks.
// It fills an object that already exists, so a throw can leave it half filled, and fromJson then
// discards it.
void PlanMeasurement::readCommon(const ordered_json& v)
{
    id = PlanJson::requireString(v, "id");
    planPath = PlanJson::requireString(v, "planPath");
    scale = ZarnJson::readString(v, "scale", QStringLiteral("1:100"), Mode::record);
    createdAt = PlanJson::requireTime(v, "createdAt");
    lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    comment = ZarnJson::readOptString(v, "comment", Mode::record);
    quantityName = ZarnJson::readString(v, "quantityName", QStringLiteral("Menge"), Mode::record);
    colorValue = ZarnJson::readInt(v, "colorValue", 0xFF1565C0, Mode::record);
    // Uses the line colour read one step earlier as the fallback, so the two lines cannot be
    // swapped.
    fillColorValue = ZarnJson::readInt(v, "fillColorValue", colorValue, Mode::record);
    fillPattern = PlanEnum::read(v, "fillPattern", AreaFillPattern::transparent);
    lineStyle = PlanEnum::read(v, "lineStyle", MeasurementLineStyle::solid);
    lineWidth = ZarnJson::readNumber(v, "lineWidth", 1.5, Mode::record);
    labelFontSize = ZarnJson::readNumber(v, "labelFontSize", 13, Mode::record);
    strokeOpacity = ZarnJson::readNumber(v, "strokeOpacity", 1, Mode::record);
    fillOpacity = ZarnJson::readNumber(v, "fillOpacity", 0.22, Mode::record);
}

// Returns nullptr for anything it cannot read, so callers must check the result before using it.
PlanMeasurementPtr PlanMeasurement::fromJson(const ordered_json& v)
{
    try {
        // Inside the try block, so that an exception from reading the kind also ends in nullptr.
        const auto kind = PlanEnum::readOpt<MeasurementKind>(v, "kind");
        if (!kind)
            return nullptr;
        switch (*kind) {
        case MeasurementKind::length: {
            auto m = std::make_shared<LengthMeasurement>();
            // Every case fills the shared members first. If this or a later read throws, the
            // shared_ptr releases the unfinished object.
            m->readCommon(v);
            m->start = PlanJson::requirePoint(v, "start");
            m->end = PlanJson::requirePoint(v, "end");
            m->lengthMeters = PlanJson::requireNumber(v, "lengthMeters");
            m->startSymbol = PlanEnum::read(v, "startSymbol", EndpointSymbol::none);
            m->endSymbol = PlanEnum::read(v, "endSymbol", EndpointSymbol::none);
            return m;
        }
        case MeasurementKind::area: {
            auto m = std::make_shared<AreaMeasurement>();
            m->readCommon(v);
            const auto pts = v.find("points");
            // Missing points reject the measurement. PlanJson::readPoints would give an empty list
            // instead and let an area without an outline through.
            if (pts == v.end() || pts->is_null())
                return nullptr;
            m->points = PlanJson::pointsFromJson(*pts);
            m->areaSquareMeters = PlanJson::requireNumber(v, "areaSquareMeters");
            m->perimeterMeters = PlanJson::requireNumber(v, "perimeterMeters");
            // Missing holes give no passes through the loop. A single malformed hole throws and
            // drops the whole area, so an area is not loaded with one of its holes missing.
            for (const auto& hole : ZarnJson::readArray(v, "holes", Mode::record))
                m->holes.push_back(PlanJson::pointsFromJson(hole));
            m->holeAreaSquareMeters = ZarnJson::readNumber(v, "holeAreaSquareMeters", 0, Mode::record);
            // Stays unset when the key is absent, and so does not turn into a depth of 0.
            m->depthMeters = ZarnJson::readOptNumber(v, "depthMeters", Mode::record);
            return m;
        }
        case MeasurementKind::perimeter: {
            auto m = std::make_shared<PerimeterMeasurement>();
            m->readCommon(v);
            const auto pts = v.find("points");
            // Same rule as for an area: without a point list there is no measurement, even if
            // perimeterMeters is there.
            if (pts == v.end() || pts->is_null())
                return nullptr;
            m->points = PlanJson::pointsFromJson(*pts);
            m->perimeterMeters = PlanJson::requireNumber(v, "perimeterMeters");
            m->closed = ZarnJson::readBool(v, "closed", true, Mode::record);
            return m;
        }
        case MeasurementKind::count: {
            auto m = std::make_shared<CountMeasurement>();
            m->readCommon(v);
            m->position = PlanJson::requirePoint(v, "position");
            // A missing count reads as 1, so a marker with only a position counts as one item.
            m->count = static_cast<int>(ZarnJson::readInt(v, "count", 1, Mode::record));
            m->symbol = PlanEnum::read(v, "symbol", CountSymbol::circle);
            return m;
        }
        }
    } catch (const std::exception&) {
        // An unreadable measurement is dropped silently.
    }
    // Reached after a caught exception, and for a kind value that none of the cases handles.
    return nullptr;
}

// Compares two measurements by value through their base class, including the members that only the
// concrete class has.
bool sameMeasurement(const PlanMeasurement& a, const PlanMeasurement& b)
{
    // Has to come first: the static_casts below do not check the type and are valid only when both
    // objects are of the same kind.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case MeasurementKind::length:
        // The cast to the concrete type selects that class's own comparison, so its additional
        // fields take part.
        return static_cast<const LengthMeasurement&>(a) == static_cast<const LengthMeasurement&>(b);
    case MeasurementKind::area:
        return static_cast<const AreaMeasurement&>(a) == static_cast<const AreaMeasurement&>(b);
    case MeasurementKind::perimeter:
        return static_cast<const PerimeterMeasurement&>(a) == static_cast<const PerimeterMeasurement&>(b);
    case MeasurementKind::count:
        return static_cast<const CountMeasurement&>(a) == static_cast<const CountMeasurement&>(b);
    }
    // The four cases all return, so this is reached only with a kind outside them, which counts as
    // unequal.
    return false;
}
