/*
 * Derives a room's quantities from its outline, height and openings, and converts rooms, openings
 * and LV assignments to and from JSON. The quantities are worked out from the stored fields on
 * each call, so they follow any edit and are not saved themselves. Net figures start from the
 * gross ones, take off openings and stop at 0. A figure whose inputs are missing is none rather
 * than 0.
 */
#include "core/plan/zarn_room.h"

#include "core/plan/plan_json.h"
#include "core/util/zarn_clock.h"

#include <algorithm>

using ZarnJson::Mode;

namespace {

ordered_json optPoint(const std::optional<QPointF>& p)
{
    // The key is written even without a point, with null as its value. The explicit ordered_json
    // gives both branches a JSON result.
    return p ? offsetToJson(*p) : ordered_json(nullptr);
}

std::optional<int> readOptIntField(const ordered_json& v, std::string_view key)
{
    const auto n = ZarnJson::readOptInt(v, key, Mode::record);
    // Absence is passed on before the cast, so a missing index stays distinct from index 0.
    if (!n)
        return std::nullopt;
    return static_cast<int>(*n);
}

// An opening's wall points are optional links: anything that is not an object reads as none.
std::optional<QPointF> readLoosePoint(const ordered_json& v, std::string_view key)
{
    const auto it = v.find(key);
    // The end test must come first, since an end iterator cannot be dereferenced. The null that
    // optPoint writes is not an object and so reads back as none.
    if (it == v.end() || !it->is_object())
        return std::nullopt;
    return offsetFromJson(*it);
}

} // namespace

bool RoomOpening::isDoorLike() const
{
    // Matches part of the lower-cased text, so "Balkontür" and "TÜR" both count as doors. The
    // result decides whether the opening shortens the skirting.
    const QString k = kind.toLower();
    return k.contains(QStringLiteral("tür")) || k.contains(QStringLiteral("door")) ||
           k.contains(QStringLiteral("durchgang"));
}

bool RoomOpening::isWindow() const
{
    // "Dachfenster" matches as well, unlike in RoomOpeningForm::hasSill(), which compares the
    // whole kind exactly.
    return kind.toLower().contains(QStringLiteral("fenster"));
}

ordered_json RoomOpening::toJson() const
{
    // ordered_json keeps insertion order, so the order of these statements is the order of keys in
    // the output.
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["kind"] = ZarnJson::str(kind);
    j["widthMeters"] = widthMeters;
    j["heightMeters"] = heightMeters;
    j["sillHeightMeters"] = ZarnJson::orNull(sillHeightMeters);
    j["component"] = ZarnJson::str(component);
    j["type"] = ZarnJson::str(type);
    j["identifier"] = ZarnJson::str(identifier);
    j["soundInsulationDb"] = ZarnJson::orNull(soundInsulationDb);
    j["remark"] = ZarnJson::str(remark);
    j["count"] = count;
    j["boundaryStart"] = optPoint(boundaryStart);
    j["boundaryEnd"] = optPoint(boundaryEnd);
    j["wallSegmentIndex"] = ZarnJson::orNull(wallSegmentIndex);
    return j;
}

RoomOpening RoomOpening::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    RoomOpening o;
    o.id = PlanJson::requireString(v, "id");
    // The fallback kind is neither door-like nor a window, so such an opening leaves the skirting
    // length alone.
    o.kind = ZarnJson::readString(v, "kind", QStringLiteral("Öffnung"), Mode::record);
    o.widthMeters = ZarnJson::readNumber(v, "widthMeters", 0, Mode::record);
    o.heightMeters = ZarnJson::readNumber(v, "heightMeters", 0, Mode::record);
    o.sillHeightMeters = ZarnJson::readOptNumber(v, "sillHeightMeters", Mode::record);
    o.component = ZarnJson::readString(v, "component", {}, Mode::record);
    o.type = ZarnJson::readString(v, "type", {}, Mode::record);
    o.identifier = ZarnJson::readString(v, "identifier", {}, Mode::record);
    o.soundInsulationDb = ZarnJson::readOptNumber(v, "soundInsulationDb", Mode::record);
    o.remark = ZarnJson::readString(v, "remark", {}, Mode::record);
    // A record without a count stands for one opening.
    o.count = static_cast<int>(ZarnJson::readInt(v, "count", 1, Mode::record));
    o.boundaryStart = readLoosePoint(v, "boundaryStart");
    o.boundaryEnd = readLoosePoint(v, "boundaryEnd");
    o.wallSegmentIndex = readOptIntField(v, "wallSegmentIndex");
    return o;
}

std::optional<double> ZarnRoom::measuredFloorAreaSquareMeters() const
{
    // Without measured geometry the stored area may be just the default 0, so none is returned
    // instead of a false quantity.
    if (!hasMeasuredGeometry())
        return std::nullopt;
    return areaSquareMeters;
}

std::optional<double> ZarnRoom::grossSkirtingLengthMeters() const
{
    if (!hasMeasuredGeometry())
        return std::nullopt;
    // The full perimeter, with door widths still included; netSkirtingLengthMeters() takes them
    // off.
    return perimeterMeters;
}

std::optional<double> ZarnRoom::grossWallAreaSquareMeters() const
{
    // Both inputs are needed: a perimeter of 18 m and a height of 2.5 m give 45 m².
    if (!heightMeters || !hasMeasuredGeometry())
        return std::nullopt;
    return perimeterMeters * *heightMeters;
}

std::optional<double> ZarnRoom::volumeCubicMeters() const
{
    if (!heightMeters || !hasMeasuredGeometry())
        return std::nullopt;
    return areaSquareMeters * *heightMeters;
}

double ZarnRoom::openingAreaSquareMeters() const
{
    // A room without openings gives 0, which makes its net wall area equal to the gross one.
    double sum = 0;
    for (const RoomOpening& o : openings)
        sum += o.areaSquareMeters();
    return sum;
}

std::optional<double> ZarnRoom::netWallAreaSquareMeters() const
{
    const auto gross = grossWallAreaSquareMeters();
    if (!gross)
        return std::nullopt;
    // Every opening is deducted whatever its size, with no measurement rule applied. 45 m² gross
    // less 4.2 m² gives 40.8 m²; openings of 50 m² would give 0, not -5.
    return std::max(0.0, *gross - openingAreaSquareMeters());
}

double ZarnRoom::doorWidthMeters() const
{
    // Each width is multiplied by the count, so one entry for two doors of 0.9 m adds 1.8 m.
    // Windows and other openings add nothing.
    double sum = 0;
    for (const RoomOpening& o : openings)
        if (o.isDoorLike())
            sum += o.widthMeters * o.count;
    return sum;
}

std::optional<double> ZarnRoom::netSkirtingLengthMeters() const
{
    if (!hasMeasuredGeometry())
        return std::nullopt;
    // Needs no room height, unlike the wall area. A perimeter of 18 m less 1.8 m of doors leaves
    // 16.2 m, and doors wider than the perimeter leave 0.
    return std::max(0.0, perimeterMeters - doorWidthMeters());
}

ordered_json ZarnRoom::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["planPath"] = ZarnJson::str(planPath);
    j["planRevision"] = ZarnJson::str(planRevision);
    j["level"] = ZarnJson::str(level);
    j["number"] = ZarnJson::str(number);
    j["name"] = ZarnJson::str(name);
    j["boundary"] = PlanJson::pointsToJson(boundary);
    j["areaSquareMeters"] = areaSquareMeters;
    j["perimeterMeters"] = perimeterMeters;
    j["heightMeters"] = ZarnJson::orNull(heightMeters);
    // Created as an array up front, because a default JSON value is null and a room without
    // openings should write an empty list.
    ordered_json ops = ordered_json::array();
    for (const RoomOpening& o : openings)
        ops.push_back(o.toJson());
    j["openings"] = std::move(ops);
    j["captureSource"] = PlanEnum::toJson(captureSource);
    j["reviewStatus"] = PlanEnum::toJson(reviewStatus);
    j["recognitionConfidence"] = ZarnJson::orNull(recognitionConfidence);
    // Kept apart from areaSquareMeters, which is what the floor area and volume above are taken
    // from.
    j["declaredAreaSquareMeters"] = ZarnJson::orNull(declaredAreaSquareMeters);
    j["stampPosition"] = optPoint(stampPosition);
    j["wallFinish"] = ZarnJson::str(wallFinish);
    j["ceilingFinish"] = ZarnJson::str(ceilingFinish);
    j["floorFinish"] = ZarnJson::str(floorFinish);
    j["stampRawText"] = ZarnJson::str(stampRawText);
    j["confirmedBy"] = ZarnJson::orNull(confirmedBy);
    j["confirmedAt"] = PlanJson::timeToJson(confirmedAt);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

ZarnRoom ZarnRoom::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    ZarnRoom r;
    // The id and the plan path are read as required strings, while the other texts have an empty
    // fallback.
    r.id = PlanJson::requireString(v, "id");
    r.planPath = PlanJson::requireString(v, "planPath");
    r.planRevision = ZarnJson::readString(v, "planRevision", {}, Mode::record);
    r.level = ZarnJson::readString(v, "level", {}, Mode::record);
    r.number = ZarnJson::readString(v, "number", {}, Mode::record);
    r.name = ZarnJson::readString(v, "name", {}, Mode::record);
    r.boundary = PlanJson::readPoints(v, "boundary");
    r.areaSquareMeters = ZarnJson::readNumber(v, "areaSquareMeters", 0, Mode::record);
    r.perimeterMeters = ZarnJson::readNumber(v, "perimeterMeters", 0, Mode::record);
    // A missing height stays none instead of becoming 0, so wall area and volume are unavailable
    // rather than zero.
    r.heightMeters = ZarnJson::readOptNumber(v, "heightMeters", Mode::record);
    // Openings keep their stored order, and each goes through the same checks as a single one.
    for (const auto& item : ZarnJson::readArray(v, "openings", Mode::record))
        r.openings.push_back(RoomOpening::fromJson(item));
    // Without stored values the room loads as manually captured and as a draft, not as confirmed.
    r.captureSource = PlanEnum::read(v, "captureSource", RoomCaptureSource::manual);
    r.reviewStatus = PlanEnum::read(v, "reviewStatus", RoomReviewStatus::draft);
    r.recognitionConfidence = ZarnJson::readOptNumber(v, "recognitionConfidence", Mode::record);
    r.declaredAreaSquareMeters = ZarnJson::readOptNumber(v, "declaredAreaSquareMeters", Mode::record);
    r.stampPosition = PlanJson::readOptPoint(v, "stampPosition");
    r.wallFinish = ZarnJson::readString(v, "wallFinish", {}, Mode::record);
    r.ceilingFinish = ZarnJson::readString(v, "ceilingFinish", {}, Mode::record);
    r.floorFinish = ZarnJson::readString(v, "floorFinish", {}, Mode::record);
    r.stampRawText = ZarnJson::readString(v, "stampRawText", {}, Mode::record);
    r.confirmedBy = ZarnJson::readOptString(v, "confirmedBy", Mode::record);
    r.confirmedAt = PlanJson::readOptTime(v, "confirmedAt");
    // A room without a creation time gets the time of loading, so loading it again gives a
    // different one. confirmedAt has no such fallback and stays unset.
    r.createdAt = PlanJson::readTime(v, "createdAt", ZarnClock::nowLocal());
    return r;
}

ordered_json RoomLvAssignment::toJson() const
{
    // Only the link between room, metric and position is stored, no quantity; the value has to
    // come from the room.
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["roomId"] = ZarnJson::str(roomId);
    j["metric"] = ZarnJson::str(metric);
    j["lvPositionId"] = ZarnJson::str(lvPositionId);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    return j;
}

RoomLvAssignment RoomLvAssignment::fromJson(const ordered_json& v)
{
    PlanJson::requireObject(v);
    RoomLvAssignment a;
    // Even the ids fall back to empty text here, unlike a room's id. The metric is taken as it
    // stands, without a check against the known keys.
    a.id = ZarnJson::readString(v, "id", {}, Mode::record);
    a.roomId = ZarnJson::readString(v, "roomId", {}, Mode::record);
    a.metric = ZarnJson::readString(v, "metric", {}, Mode::record);
    a.lvPositionId = ZarnJson::readString(v, "lvPositionId", {}, Mode::record);
    a.createdAt = PlanJson::readTime(v, "createdAt", ZarnClock::nowLocal());
    return a;
}
