/*
 * Writes plan markups and their review replies to JSON and reads them back. Reading is strict for
 * the markup itself: a missing id, path, creation time or start point throws. It is more lenient
 * for replies, where an entry without a usable id or creation time is skipped and the rest are
 * kept. Members from author onwards are written only when they differ from their defaults, so the
 * defaults used in reading have to match those in writing.
 */
#include "core/plan/plan_markup.h"

#include "core/plan/plan_json.h"

using ZarnJson::Mode;

ordered_json MarkupReply::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["author"] = ZarnJson::str(author);
    j["text"] = ZarnJson::str(text);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    // Left out when unset instead of written as null; reading gives nullopt for the absent key.
    if (statusChange)
        j["statusChange"] = PlanEnum::toJson(*statusChange);
    return j;
}

std::optional<MarkupReply> MarkupReply::fromJson(const ordered_json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // A missing, null or unparsable time skips the reply, but a value that is not text, such as a
    // number, makes readOptTime throw.
    const auto createdAt = PlanJson::readOptTime(value, "createdAt");
    if (!createdAt)
        return std::nullopt;
    // Looked up by hand because requireString would throw, and a reply without a text id should
    // only be skipped.
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        return std::nullopt;
    MarkupReply reply;
    reply.id = ZarnJson::toQString(id->get_ref<const std::string&>());
    reply.createdAt = *createdAt;
    reply.author = ZarnJson::readString(value, "author", {}, Mode::record);
    reply.text = ZarnJson::readString(value, "text", {}, Mode::record);
    reply.statusChange = PlanEnum::readOpt<MarkupReviewStatus>(value, "statusChange");
    return reply;
}

// Sets just the fields a new markup must have; the others keep the initial values from the struct.
PlanMarkup::PlanMarkup(QString id_, QString planPath_, PlanMarkupKind kind_, ZarnDateTime createdAt_, QPointF start_,
                       double opacity_)
    : id(std::move(id_)), planPath(std::move(planPath_)), kind(kind_), createdAt(createdAt_), start(start_),
      opacity(opacity_)
{
}

namespace {

// Keeps the key in the output with null for an unset point, which readOptPoint reads back as
// nullopt.
ordered_json optPoint(const std::optional<QPointF>& p)
{
    return p ? offsetToJson(*p) : ordered_json(nullptr);
}

} // namespace

ordered_json PlanMarkup::toJson() const
{
    // ordered_json keeps members in the order they are added, so moving these lines changes the
    // written output.
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["planPath"] = ZarnJson::str(planPath);
    j["kind"] = PlanEnum::toJson(kind);
    j["createdAt"] = PlanJson::timeToJson(createdAt);
    j["start"] = offsetToJson(start);
    j["end"] = optPoint(end);
    j["text"] = ZarnJson::str(text);
    j["colorValue"] = colorValue;
    j["fillColorValue"] = fillColorValue;
    j["lineWidth"] = lineWidth;
    j["opacity"] = opacity;
    j["fillOpacity"] = fillOpacity;
    j["lineStyle"] = PlanEnum::toJson(lineStyle);
    j["fillPattern"] = PlanEnum::toJson(fillPattern);
    j["points"] = PlanJson::pointsToJson(points);
    j["startSymbol"] = PlanEnum::toJson(startSymbol);
    j["endSymbol"] = PlanEnum::toJson(endSymbol);
    j["lvPositionId"] = ZarnJson::orNull(lvPositionId);
    j["sourceStart"] = optPoint(sourceStart);
    j["sourceEnd"] = optPoint(sourceEnd);
    j["rotation"] = rotation;
    // From here on a key appears only when it carries something. A markup with no author, status
    // or replies ends with rotation.
    if (!author.isEmpty())
        j["author"] = ZarnJson::str(author);
    if (status != MarkupReviewStatus::none)
        j["status"] = PlanEnum::toJson(status);
    if (statusChangedBy)
        j["statusChangedBy"] = ZarnJson::str(*statusChangedBy);
    if (statusChangedAt)
        j["statusChangedAt"] = PlanJson::timeToJson(*statusChangedAt);
    if (!replies.isEmpty()) {
        ordered_json arr = ordered_json::array();
        for (const MarkupReply& r : replies)
            arr.push_back(r.toJson());
        j["replies"] = std::move(arr);
    }
    return j;
}

PlanMarkup PlanMarkup::fromJson(const ordered_json& v)
{
    // Rejects a non-object at once, before the single fields are looked up.
    PlanJson::requireObject(v);
    PlanMarkup m;
    m.id = PlanJson::requireString(v, "id");
    m.planPath = PlanJson::requireString(v, "planPath");
    m.kind = PlanEnum::read(v, "kind", PlanMarkupKind::note);
    m.createdAt = PlanJson::requireTime(v, "createdAt");
    m.start = PlanJson::requirePoint(v, "start");
    m.end = PlanJson::readOptPoint(v, "end");
    m.text = ZarnJson::readString(v, "text", {}, Mode::record);
    m.colorValue = ZarnJson::readInt(v, "colorValue", defaultColor, Mode::record);
    // Falls back to the colour just read, so this line must follow colorValue. With "colorValue":
    // 4278190335 and no fill colour, both fields become 4278190335 and not defaultColor.
    m.fillColorValue = ZarnJson::readInt(v, "fillColorValue", m.colorValue, Mode::record);
    // The fallbacks 2, 1 and 0.22 here equal the initial values in the struct; changing one side
    // alone would make loaded and newly created markups differ.
    m.lineWidth = ZarnJson::readNumber(v, "lineWidth", 2, Mode::record);
    m.opacity = ZarnJson::readNumber(v, "opacity", 1, Mode::record);
    m.fillOpacity = ZarnJson::readNumber(v, "fillOpacity", 0.22, Mode::record);
    m.lineStyle = PlanEnum::read(v, "lineStyle", MeasurementLineStyle::solid);
    m.fillPattern = PlanEnum::read(v, "fillPattern", AreaFillPattern::transparent);
    m.points = PlanJson::readPoints(v, "points");
    m.startSymbol = PlanEnum::read(v, "startSymbol", EndpointSymbol::none);
    m.endSymbol = PlanEnum::read(v, "endSymbol", EndpointSymbol::none);
    m.lvPositionId = ZarnJson::readOptString(v, "lvPositionId", Mode::record);
    m.sourceStart = PlanJson::readOptPoint(v, "sourceStart");
    m.sourceEnd = PlanJson::readOptPoint(v, "sourceEnd");
    m.rotation = ZarnJson::readNumber(v, "rotation", 0, Mode::record);
    m.author = ZarnJson::readString(v, "author", {}, Mode::record);
    m.status = PlanEnum::read(v, "status", MarkupReviewStatus::none);
    m.statusChangedBy = ZarnJson::readOptString(v, "statusChangedBy", Mode::record);
    // An unparsable time is dropped here and the markup survives, whereas the same text in
    // createdAt throws.
    m.statusChangedAt = PlanJson::readOptTime(v, "statusChangedAt");
    // Skipped replies leave no gap: of three entries whose second has no id, the first and third
    // remain in order. The next toJson then writes two. A reply that throws, for example with a
    // number as text, makes the whole markup fail.
    for (const auto& item : ZarnJson::readArray(v, "replies", Mode::record)) {
        if (auto reply = MarkupReply::fromJson(item))
            m.replies.push_back(std::move(*reply));
    }
    return m;
}
