/*
 * Converts points, point lists and times of the plan records to JSON and back, and reports bad
 * input as a ZarnError with a German message. Point and required-value lookups go through
 * present(), which treats a missing key and an explicit null alike. The read functions turn that
 * case into an empty list or nullopt, while the require functions throw through missing(). A value
 * that is there but has the wrong shape still throws in both groups.
 */
#include "core/plan/plan_json.h"

#include "core/util/zarn_error.h"

namespace {

// The length is passed along because a string_view need not end in a null character.
QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

[[noreturn]] void missing(std::string_view key)
{
    throw ZarnError(QStringLiteral("Pflichtwert „%1“ fehlt.").arg(keyText(key)));
}

// Returns a pointer into obj, so it is valid only while obj lives and stays unchanged.
const ordered_json* present(const ordered_json& obj, std::string_view key)
{
    // Without this check an array or a number would look like an object that merely lacks the key,
    // and optional fields would quietly read as empty.
    PlanJson::requireObject(obj);
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

ordered_json offsetToJson(const QPointF& point)
{
    ordered_json j = PlanJson::objectOf(2);
    j["dx"] = static_cast<double>(point.x());
    j["dy"] = static_cast<double>(point.y());
    return j;
}

QPointF offsetFromJson(const ordered_json& value)
{
    if (!value.is_object())
        throw ZarnError(QStringLiteral("Ungültiger Punkt: Objekt erwartet."));
    const auto dx = value.find("dx");
    const auto dy = value.find("dy");
    // Integers count as numbers too: {"dx": 3, "dy": 4.5} gives (3, 4.5). A null coordinate is not
    // a number and throws.
    if (dx == value.end() || dy == value.end() || !dx->is_number() || !dy->is_number())
        throw ZarnError(QStringLiteral("Ungültiger Punkt: dx und dy müssen Zahlen sein."));
    return QPointF(dx->get<double>(), dy->get<double>());
}

namespace PlanJson {

ordered_json objectOf(size_t members)
{
    ordered_json obj = ordered_json::object();
    // The JSON value has no reserve of its own, so the underlying container is reached directly.
    // The number is only a hint; further members still fit but cause a reallocation.
    obj.get_ref<ordered_json::object_t&>().reserve(members);
    return obj;
}

void requireObject(const ordered_json& value)
{
    if (!value.is_object())
        throw ZarnError(QStringLiteral("Ungültige Daten: Objekt erwartet."));
}

ordered_json pointsToJson(const QList<QPointF>& points)
{
    ordered_json arr = ordered_json::array();
    for (const QPointF& p : points)
        arr.push_back(offsetToJson(p));
    return arr;
}

// One bad element makes the whole call throw, so a caller never gets a shortened list.
QList<QPointF> pointsFromJson(const ordered_json& value)
{
    if (!value.is_array())
        throw ZarnError(QStringLiteral("Ungültige Punktliste: Liste erwartet."));
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(value.size()));
    for (const auto& item : value)
        out.push_back(offsetFromJson(item));
    return out;
}

QList<QPointF> readPoints(const ordered_json& obj, std::string_view key)
{
    const ordered_json* v = present(obj, key);
    return v ? pointsFromJson(*v) : QList<QPointF>();
}

std::optional<QPointF> readOptPoint(const ordered_json& obj, std::string_view key)
{
    const ordered_json* v = present(obj, key);
    if (!v)
        return std::nullopt;
    return offsetFromJson(*v);
}

QPointF requirePoint(const ordered_json& obj, std::string_view key)
{
    const ordered_json* v = present(obj, key);
    if (!v)
        missing(key);
    return offsetFromJson(*v);
}

QString requireString(const ordered_json& obj, std::string_view key)
{
    const ordered_json* v = present(obj, key);
    if (!v)
        missing(key);
    // Missing and null have already thrown here, so the empty fallback cannot hide an absent text.
    return ZarnJson::readString(obj, key, {}, Mode::record);
}

double requireNumber(const ordered_json& obj, std::string_view key)
{
    const ordered_json* v = present(obj, key);
    if (!v)
        missing(key);
    return ZarnJson::readNumber(obj, key, 0.0, Mode::record);
}

ordered_json timeToJson(const ZarnDateTime& time)
{
    return ZarnJson::str(time.toIso8601());
}

// An unset time is written as null, which readOptTime turns back into nullopt.
ordered_json timeToJson(const std::optional<ZarnDateTime>& time)
{
    return time ? timeToJson(*time) : ordered_json(nullptr);
}

// Fails with two different messages: requireString reports an absent key, while a text that is
// there but does not parse is reported as an invalid time.
ZarnDateTime requireTime(const ordered_json& obj, std::string_view key)
{
    const QString text = requireString(obj, key);
    const auto t = ZarnDateTime::parse(text);
    if (!t)
        throw ZarnError(QStringLiteral("Ungültige Zeitangabe für „%1“.").arg(keyText(key)));
    return *t;
}

std::optional<ZarnDateTime> readOptTime(const ordered_json& obj, std::string_view key)
{
    const auto text = ZarnJson::readOptString(obj, key, Mode::record);
    if (!text)
        return std::nullopt;
    return ZarnDateTime::parse(*text);
}

ZarnDateTime readTime(const ordered_json& obj, std::string_view key, const ZarnDateTime& fallback)
{
    return readOptTime(obj, key).value_or(fallback);
}

} // namespace PlanJson
