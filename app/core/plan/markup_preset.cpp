/*
 * Supplies the built-in markup presets, derives new ones from an existing markup, and converts
 * presets to and from JSON text. encodeList and decodeList handle the whole list and call toJson
 * and fromJson for each preset. Reading is tolerant: a preset needs a known kind and an id, while
 * other fields fall back to defaults. Text that can't be read yields an empty list instead of an
 * error, so a caller can't tell it from a list without presets.
 */
#include "core/plan/markup_preset.h"

#include "core/plan/plan_markup.h"
#include "core/util/zarn_error.h"

#include <algorithm>

namespace {

// Line style and pattern default to solid and transparent, so only a preset that differs has to
// name them. The end symbols are not set here and keep the struct's defaults.
MarkupPreset builtIn(const char* id, const QString& name, const QString& group, PlanMarkupKind kind,
                     const QString& text, qint64 color, qint64 fill, double width, double fillOpacity,
                     MeasurementLineStyle style = MeasurementLineStyle::solid,
                     AreaFillPattern pattern = AreaFillPattern::transparent)
{
    MarkupPreset p;
    p.id = QString::fromLatin1(id);
    p.name = name;
    p.group = group;
    p.kind = kind;
    p.text = text;
    p.colorValue = color;
    p.fillColorValue = fill;
    p.lineWidth = width;
    p.opacity = 1;
    p.fillOpacity = fillOpacity;
    p.lineStyle = style;
    p.fillPattern = pattern;
    return p;
}

// Trimming only serves the test; a value that passes is returned with its outer spaces intact.
QString nonBlank(const std::optional<QString>& value, const QString& fallback)
{
    return value && !value->trimmed().isEmpty() ? *value : fallback;
}

} // namespace

// The list is built anew on each call, so a caller may change its copy without affecting later
// calls.
QList<MarkupPreset> MarkupPreset::defaults()
{
    const QString site = QStringLiteral("Baustelle");
    const QString review = QStringLiteral("Prüfung");
    const QString planReview = QStringLiteral("Planprüfung");
    return {
        builtIn("default-mangel-wolke", QStringLiteral("Mangel – rote Wolke"), site, PlanMarkupKind::cloud, {},
                0xFFD32F2F, 0xFFD32F2F, 2, 0.08),
        builtIn("default-hinweis-callout", QStringLiteral("Hinweis – Callout blau"), site, PlanMarkupKind::callout, {},
                0xFF1565C0, 0xFFFFFFFF, 1.5, 0.9),
        builtIn("default-freigabe-stempel", QStringLiteral("Freigabe – Stempel"), review, PlanMarkupKind::stamp,
                QStringLiteral("FREIGEGEBEN"), 0xFF2E7D32, 0xFF2E7D32, 2, 0.22),
        builtIn("default-geprueft-stempel", QStringLiteral("Geprüft mit Bemerkung – Stempel"), review,
                PlanMarkupKind::stamp, QStringLiteral("GEPRÜFT MIT BEMERKUNG"), 0xFFE65100, 0xFFE65100, 2, 0.22),
        builtIn("default-marker-gelb", QStringLiteral("Markieren – gelber Marker"), planReview, PlanMarkupKind::marker,
                {}, 0xFFFFD600, 0xFFFFD600, 3, 0.22),
        builtIn("default-abbruch-rechteck", QStringLiteral("Abbruch – Rechteck schraffiert"), planReview,
                PlanMarkupKind::rectangle, {}, 0xFFC62828, 0xFFC62828, 2, 0.35, MeasurementLineStyle::dashed,
                AreaFillPattern::diagonal),
    };
}

// Lists the excluded kinds, so a kind newly added to the enum counts as supported until it is
// named here.
bool MarkupPreset::supports(PlanMarkupKind kind)
{
    return kind != PlanMarkupKind::image && kind != PlanMarkupKind::screenshotRect &&
           kind != PlanMarkupKind::screenshotEllipse;
}

// Decides whether fromMarkup takes over the markup's text; for other kinds the preset's text is
// left empty.
bool MarkupPreset::carriesText(PlanMarkupKind kind)
{
    return kind == PlanMarkupKind::stamp || kind == PlanMarkupKind::note || kind == PlanMarkupKind::text ||
           kind == PlanMarkupKind::callout;
}

// Copies appearance only; position and size on the plan are not taken over. The kind is not tested
// with supports() here.
MarkupPreset MarkupPreset::fromMarkup(const PlanMarkup& markup, const QString& id, const QString& name)
{
    MarkupPreset p;
    p.id = id;
    p.name = name;
    p.group = QStringLiteral("Meine Vorlagen");
    p.kind = markup.kind;
    p.text = carriesText(markup.kind) ? markup.text : QString();
    p.colorValue = markup.colorValue;
    p.fillColorValue = markup.fillColorValue;
    p.fillOpacity = markup.fillOpacity;
    p.lineStyle = markup.lineStyle;
    p.fillPattern = markup.fillPattern;
    p.startSymbol = markup.startSymbol;
    p.endSymbol = markup.endSymbol;
    if (markup.kind == PlanMarkupKind::marker) {
        // Drawing a marker widens the chosen width 5 times and fades the opacity to 0.35 of it.
        p.lineWidth = markup.lineWidth / 5;
        // Undoes the fading so that drawing with the preset reproduces the markup: a marker of
        // width 15 and opacity 0.35 is stored as width 3 and opacity 1. The clamp is needed for a
        // marker more opaque than drawing makes it: 0.7 would otherwise give 2.
        p.opacity = std::clamp(markup.opacity / 0.35, 0.0, 1.0);
    } else {
        p.lineWidth = markup.lineWidth;
        p.opacity = markup.opacity;
    }
    return p;
}

ordered_json MarkupPreset::toJson() const
{
    ordered_json j = ordered_json::object();
    j["id"] = ZarnJson::str(id);
    j["name"] = ZarnJson::str(name);
    j["group"] = ZarnJson::str(group);
    j["kind"] = PlanEnum::toJson(kind);
    // An empty text is left out of the object; fromJson reads the missing key back as empty, so
    // the round trip holds.
    if (!text.isEmpty())
        j["text"] = ZarnJson::str(text);
    j["colorValue"] = colorValue;
    j["fillColorValue"] = fillColorValue;
    j["lineWidth"] = lineWidth;
    j["opacity"] = opacity;
    j["fillOpacity"] = fillOpacity;
    j["lineStyle"] = PlanEnum::toJson(lineStyle);
    j["fillPattern"] = PlanEnum::toJson(fillPattern);
    j["startSymbol"] = PlanEnum::toJson(startSymbol);
    j["endSymbol"] = PlanEnum::toJson(endSymbol);
    return j;
}

// Kind and id are checked first because there is no sensible default for either; a missing one
// rejects the preset. What follows only fills in fallbacks.
std::optional<MarkupPreset> MarkupPreset::fromJson(const ordered_json& v)
{
    if (!v.is_object())
        return std::nullopt;
    const auto kind = PlanEnum::readOpt<PlanMarkupKind>(v, "kind");
    if (!kind)
        return std::nullopt;
    const auto idIt = v.find("id");
    // The order of the tests matters: the iterator may be dereferenced only if the key was found,
    // and get_ref throws when the value is not a string.
    if (idIt == v.end() || !idIt->is_string() || idIt->get_ref<const std::string&>().empty())
        return std::nullopt;
    MarkupPreset p;
    p.kind = *kind;
    p.id = ZarnJson::toQString(idIt->get_ref<const std::string&>());
    // Only a true integer is a stored colour; a real (4294901760.0) is not.
    p.colorValue = ZarnJson::readWholeInt(v, "colorValue", 0xFFF57C00);
    p.name = nonBlank(ZarnJson::readOptString(v, "name", ZarnJson::Mode::record), QStringLiteral("Vorlage"));
    p.group = nonBlank(ZarnJson::readOptString(v, "group", ZarnJson::Mode::record), QStringLiteral("Meine Vorlagen"));
    p.text = ZarnJson::readOptString(v, "text", ZarnJson::Mode::record).value_or(QString());
    // Falls back to the line colour read above, so colorValue has to be read before this line.
    p.fillColorValue = ZarnJson::readWholeInt(v, "fillColorValue", p.colorValue);
    p.lineWidth = ZarnJson::readNumber(v, "lineWidth", 2);
    p.opacity = ZarnJson::readNumber(v, "opacity", 1);
    p.fillOpacity = ZarnJson::readNumber(v, "fillOpacity", 0.22);
    p.lineStyle = PlanEnum::read(v, "lineStyle", MeasurementLineStyle::solid);
    p.fillPattern = PlanEnum::read(v, "fillPattern", AreaFillPattern::transparent);
    p.startSymbol = PlanEnum::read(v, "startSymbol", EndpointSymbol::none);
    p.endSymbol = PlanEnum::read(v, "endSymbol", EndpointSymbol::none);
    return p;
}

// The presets are wrapped in an object with a version number beside them; decodeList does not look
// at that number.
QString MarkupPreset::encodeList(const QList<MarkupPreset>& presets)
{
    ordered_json arr = ordered_json::array();
    for (const MarkupPreset& p : presets)
        arr.push_back(p.toJson());
    ordered_json j = ordered_json::object();
    j["version"] = 1;
    j["presets"] = std::move(arr);
    return ZarnJson::writeString(j);
}

QList<MarkupPreset> MarkupPreset::decodeList(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    // An exception while reading discards the whole list, including presets already collected,
    // because out is local to this block.
    try {
        const auto parsed = ZarnJson::tryParse(text.toUtf8());
        if (!parsed)
            return {};
        ordered_json list;
        // Both the wrapped form written by encodeList and a bare array of presets are accepted; an
        // object without "presets" gives an empty list.
        if (parsed->is_object()) {
            const auto it = parsed->find("presets");
            if (it == parsed->end())
                return {};
            list = *it;
        } else {
            list = *parsed;
        }
        if (!list.is_array())
            return {};
        QList<MarkupPreset> out;
        // A preset that fromJson rejects is skipped on its own: of three entries with one lacking
        // an id, the other two are returned in their order. Duplicate ids are not filtered.
        for (const auto& item : list)
            if (auto p = fromJson(item))
                out.push_back(std::move(*p));
        return out;
    } catch (const std::exception&) {
        return {};
    }
}
