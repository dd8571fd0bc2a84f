/*
 * Ties the plan enumerations to the texts that stand for their values in stored documents. Each
 * one has a PlanEnumTraits specialisation whose names array is indexed by the enumerator's number,
 * and the PlanEnum templates convert through that array: stdName indexes it, parse searches it,
 * and the Qt and JSON forms build on those two. Enumerators and names are written as separate
 * lists, so an edit to one needs the same edit at the same position in the other.
 */
#pragma once

#include "core/format/zarn_json.h"

#include <QString>
#include <array>
#include <optional>
#include <string_view>

// The closed value sets of the plan records. Stored documents name a value by its
// exact (case-sensitive) name; the declaration order is binding, screens pick labels
// and colours by index.

enum class PlanTool { hand, select, length, area, perimeter, count, polyline };
// These names occur in PlanTool too, but at other positions: length is 0 here and 2 there. Convert
// between the two by name or by a switch, not by a cast.
enum class MeasurementKind { length, area, perimeter, count };
enum class CountSymbol { dot, check, circle, pin, square, triangle, cross };
// A style inserted in the middle renumbers all that follow it (dashDot is 3, phantom 14), which
// moves whatever is picked by index; stored documents hold the name and are not affected.
enum class MeasurementLineStyle {
    solid,
    dashed,
    dotted,
    dashDot,
    longDash,
    shortDash,
    dashDotDot,
    longDashDot,
    fineDots,
    wideDots,
    center,
    hidden,
    border,
    chain,
    phantom
};
// none is 0, so a value-initialised symbol means no symbol; it still has a stored text of its own,
// "none".
enum class EndpointSymbol {
    none,
    dot,
    circle,
    filledCircle,
    arrow,
    filledArrow,
    square,
    diamond,
    slash,
    architecturalTick,
    bar,
    cross
};
// cross (12) and crosses (27) are two different patterns. Names are compared whole, so neither
// text is ever read as the other.
enum class AreaFillPattern {
    transparent,
    solid,
    diagonal,
    diagonalReverse,
    diagonalDense,
    diagonalWide,
    horizontal,
    horizontalDense,
    horizontalWide,
    vertical,
    verticalDense,
    verticalWide,
    cross,
    gridDense,
    gridWide,
    dots,
    dotsDense,
    dotsWide,
    checker,
    brick,
    diamond,
    diamondDense,
    zigzag,
    waves,
    triangles,
    hexagons,
    plus,
    crosses,
    dashedGrid,
    construction
};
enum class RoomCaptureSource { manual, geometry, ai, bim };
enum class RoomReviewStatus { draft, proposed, confirmed, rejected };
// Some names here, such as arrow, triangle and diamond, also belong to other enumerations. A text
// alone therefore does not tell its type, and the reader has to name the enumeration it expects.
enum class PlanMarkupKind {
    note,
    text,
    arrow,
    line,
    rectangle,
    ellipse,
    triangle,
    diamond,
    pentagon,
    hexagon,
    star,
    cloud,
    pen,
    marker,
    angle,
    height,
    image,
    screenshotRect,
    screenshotEllipse,
    stamp,
    callout
};
// none is a real stored value and differs from the nullopt that readOpt gives when the key is
// missing or unreadable.
enum class MarkupReviewStatus { none, open, accepted, rejected, completed, cancelled };
enum class QuantitySourceKind { measurement, room, manualAdjustment, bim };
enum class ProjectObjectType { defect, task, rfi };
enum class ProjectObjectStatus { open, inProgress, waiting, done, closed };
enum class ProjectObjectPriority { low, normal, high, critical };

// Names and type name of each enumeration, in declaration order.
template <class E> struct PlanEnumTraits;

// #E turns the enumeration's identifier into typeName, and to_array takes the array's length from
// the names listed, not from the enumeration. A swapped or forgotten name still compiles, so
// compare both lists when either changes.
#define ZARN_PLAN_ENUM_TRAITS(E, ...)                                                                                  \
    template <> struct PlanEnumTraits<E> {                                                                             \
        static constexpr std::string_view typeName = #E;                                                               \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});                                  \
    };

// Position alone links a name to its value: PlanTool::area is 3 and names[3] is "area".
ZARN_PLAN_ENUM_TRAITS(PlanTool, "hand", "select", "length", "area", "perimeter", "count", "polyline")
ZARN_PLAN_ENUM_TRAITS(MeasurementKind, "length", "area", "perimeter", "count")
ZARN_PLAN_ENUM_TRAITS(CountSymbol, "dot", "check", "circle", "pin", "square", "triangle", "cross")
ZARN_PLAN_ENUM_TRAITS(MeasurementLineStyle, "solid", "dashed", "dotted", "dashDot", "longDash", "shortDash",
                      "dashDotDot", "longDashDot", "fineDots", "wideDots", "center", "hidden", "border", "chain",
                      "phantom")
ZARN_PLAN_ENUM_TRAITS(EndpointSymbol, "none", "dot", "circle", "filledCircle", "arrow", "filledArrow", "square",
                      "diamond", "slash", "architecturalTick", "bar", "cross")
ZARN_PLAN_ENUM_TRAITS(AreaFillPattern, "transparent", "solid", "diagonal", "diagonalReverse", "diagonalDense",
                      "diagonalWide", "horizontal", "horizontalDense", "horizontalWide", "vertical", "verticalDense",
                      "verticalWide", "cross", "gridDense", "gridWide", "dots", "dotsDense", "dotsWide", "checker",
                      "brick", "diamond", "diamondDense", "zigzag", "waves", "triangles", "hexagons", "plus", "crosses",
                      "dashedGrid", "construction")
ZARN_PLAN_ENUM_TRAITS(RoomCaptureSource, "manual", "geometry", "ai", "bim")
ZARN_PLAN_ENUM_TRAITS(RoomReviewStatus, "draft", "proposed", "confirmed", "rejected")
ZARN_PLAN_ENUM_TRAITS(PlanMarkupKind, "note", "text", "arrow", "line", "rectangle", "ellipse", "triangle", "diamond",
                      "pentagon", "hexagon", "star", "cloud", "pen", "marker", "angle", "height", "image",
                      "screenshotRect", "screenshotEllipse", "stamp", "callout")
ZARN_PLAN_ENUM_TRAITS(MarkupReviewStatus, "none", "open", "accepted", "rejected", "completed", "cancelled")
ZARN_PLAN_ENUM_TRAITS(QuantitySourceKind, "measurement", "room", "manualAdjustment", "bim")
ZARN_PLAN_ENUM_TRAITS(ProjectObjectType, "defect", "task", "rfi")
ZARN_PLAN_ENUM_TRAITS(ProjectObjectStatus, "open", "inProgress", "waiting", "done", "closed")
ZARN_PLAN_ENUM_TRAITS(ProjectObjectPriority, "low", "normal", "high", "critical")

#undef ZARN_PLAN_ENUM_TRAITS

namespace PlanEnum {

// Taken from the name list at compile time, so PlanTool gives 7; valid indexes run from 0 to
// count() - 1.
template <class E> constexpr int count()
{
    return static_cast<int>(PlanEnumTraits<E>::names.size());
}

// There is no range check: value must be a declared enumerator, so a number from elsewhere has to
// be tested against count() before it is cast to E. The view points at a string literal and stays
// valid for the whole run.
template <class E> std::string_view stdName(E value)
{
    return PlanEnumTraits<E>::names[static_cast<size_t>(value)];
}

// The length is passed along because a string_view carries no promise of a closing null; Latin-1
// is enough as the names are plain ASCII.
template <class E> QString name(E value)
{
    const std::string_view n = stdName(value);
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

// "PlanTool.hand": the text form for logs.
template <class E> QString logText(E value)
{
    const std::string_view t = PlanEnumTraits<E>::typeName;
    return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())) + QLatin1Char('.') + name(value);
}

// Exact, case-sensitive match against the names in declaration order.
template <class E> std::optional<E> parse(std::string_view text)
{
    // The inverse of stdName: the index of the matching name is cast back to the enumeration, so
    // "checker", found at 18, gives AreaFillPattern::checker.
    const auto& names = PlanEnumTraits<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    // Empty text ends here too, since no list holds an empty name, and so does "Area", which
    // differs from "area" in case.
    return std::nullopt;
}

// The temporary made by toStdString lives until the whole return expression is done, so the view
// into it holds while the search runs; the result keeps no reference to the text.
template <class E> std::optional<E> parse(const QString& text)
{
    return parse<E>(std::string_view(text.toStdString()));
}

// The value under key read by name; missing, null, not a text or no matching name give nullopt.
template <class E> std::optional<E> readOpt(const ordered_json& obj, std::string_view key)
{
    if (!obj.is_object())
        return std::nullopt;
    const auto it = obj.find(key);
    // The string test has to come before get_ref, which throws when the stored value has another
    // type.
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return parse<E>(std::string_view(it->template get_ref<const std::string&>()));
}

// The fallback covers a missing key, a wrong type and an unknown name alike: a stored "Critical"
// read as ProjectObjectPriority gives the fallback because of its capital. Callers that must tell
// these cases from a stored value need readOpt.
template <class E> E read(const ordered_json& obj, std::string_view key, E fallback)
{
    return readOpt<E>(obj, key).value_or(fallback);
}

// The name is copied into a std::string so that the JSON value owns its text; readOpt turns the
// same text back into the value.
template <class E> ordered_json toJson(E value)
{
    return ordered_json(std::string(stdName(value)));
}

} // namespace PlanEnum

// name(E) and parseE(QString) for each enumeration.
#define ZARN_PLAN_ENUM_FUNCS(E)                                                                                        \
    inline QString name(E value)                                                                                       \
    {                                                                                                                  \
        return PlanEnum::name(value);                                                                                  \
    }                                                                                                                  \
    inline std::optional<E> parse##E(const QString& text)                                                              \
    {                                                                                                                  \
        return PlanEnum::parse<E>(text);                                                                               \
    }

// Each line adds one overload of name and one function such as parsePlanTool. The parse functions
// carry the type in their names because overloads cannot differ by return type alone.
ZARN_PLAN_ENUM_FUNCS(PlanTool)
ZARN_PLAN_ENUM_FUNCS(MeasurementKind)
ZARN_PLAN_ENUM_FUNCS(CountSymbol)
ZARN_PLAN_ENUM_FUNCS(MeasurementLineStyle)
ZARN_PLAN_ENUM_FUNCS(EndpointSymbol)
ZARN_PLAN_ENUM_FUNCS(AreaFillPattern)
ZARN_PLAN_ENUM_FUNCS(RoomCaptureSource)
ZARN_PLAN_ENUM_FUNCS(RoomReviewStatus)
ZARN_PLAN_ENUM_FUNCS(PlanMarkupKind)
ZARN_PLAN_ENUM_FUNCS(MarkupReviewStatus)
ZARN_PLAN_ENUM_FUNCS(QuantitySourceKind)
ZARN_PLAN_ENUM_FUNCS(ProjectObjectType)
ZARN_PLAN_ENUM_FUNCS(ProjectObjectStatus)
ZARN_PLAN_ENUM_FUNCS(ProjectObjectPriority)

#undef ZARN_PLAN_ENUM_FUNCS
