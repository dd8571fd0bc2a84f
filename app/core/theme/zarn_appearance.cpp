/*
 * Carries the appearance between memory, JSON and disk. toJson() and fromJson() share the same
 * four keys, and values are checked while reading, so an odd entry in the file costs that one
 * setting and not the others. load() chooses between the JSON file and the older text file, while
 * save() writes the JSON file alone.
 */
#include "core/theme/zarn_appearance.h"

#include "core/platform/durable_file.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

// One row ties a style to its stored name and its shown label. The label is read as UTF-8, the
// name as Latin-1.
struct StyleRow {
    ZarnThemeStyle style;
    const char* name;
    const char* label;
};

// The `system` row must stay at index 3, because row() falls back to that position. The names are
// part of the file format: with a renamed one, files already written would be read as `system`.
const StyleRow kStyles[] = {
    {ZarnThemeStyle::light, "light", "Hell"},
    {ZarnThemeStyle::dark, "dark", "Dunkel"},
    {ZarnThemeStyle::glass, "glass", "Glas (Windows)"},
    {ZarnThemeStyle::system, "system", "Wie Windows"},
};

const StyleRow& row(ZarnThemeStyle style)
{
    for (const StyleRow& r : kStyles)
        if (r.style == style)
            return r;
    return kStyles[3];
}

// The JSON value as text: a string as it is, anything else in its JSON text form.
QString valueText(const ordered_json& value)
{
    // Writing a string as JSON would put quotes around it, and a quoted accent would fail the
    // six-digit test in fromJson().
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return ZarnJson::writeString(value);
}

} // namespace

QString storedName(ZarnThemeStyle style)
{
    return QString::fromLatin1(row(style).name);
}

QString label(ZarnThemeStyle style)
{
    return QString::fromUtf8(row(style).label);
}

std::optional<ZarnThemeStyle> parseZarnThemeStyle(const QString& name)
{
    for (const StyleRow& r : kStyles)
        if (name == QLatin1String(r.name))
            return r.style;
    return std::nullopt;
}

const std::vector<ZarnFontChoice>& ZarnAppearance::fonts()
{
    // The first text of a row is the key kept in the file, the second the family handed to the
    // font system, the third the label. fromJson() accepts just the keys listed here.
    static const std::vector<ZarnFontChoice> table = {
        {QStringLiteral("inter"), QStringLiteral("Inter"), QStringLiteral("Inter (ZARNOVA)")},
        {QStringLiteral("segoe"), QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI (Windows)")},
        {QStringLiteral("calibri"), QStringLiteral("Calibri"), QStringLiteral("Calibri")},
        {QStringLiteral("arial"), QStringLiteral("Arial"), QStringLiteral("Arial")},
        {QStringLiteral("verdana"), QStringLiteral("Verdana"), QStringLiteral("Verdana (breit, gut lesbar)")},
        {QStringLiteral("tahoma"), QStringLiteral("Tahoma"), QStringLiteral("Tahoma")},
        {QStringLiteral("georgia"), QStringLiteral("Georgia"), QStringLiteral("Georgia (Serifen)")},
    };
    return table;
}

QString ZarnAppearance::family() const
{
    for (const ZarnFontChoice& f : fonts())
        if (f.key == font)
            return f.family;
    return QStringLiteral("Inter");
}

ZarnAppearance ZarnAppearance::copyWith(const Changes& changes) const
{
    // Unset changes keep the present value: {.style = dark} leaves accent, font and scale alone.
    // The optionals also let a value such as accent 0 count as a real change.
    ZarnAppearance a = *this;
    if (changes.style)
        a.style = *changes.style;
    if (changes.accent)
        a.accent = *changes.accent;
    if (changes.font)
        a.font = *changes.font;
    if (changes.scale)
        a.scale = *changes.scale;
    return a;
}

ordered_json ZarnAppearance::toJson() const
{
    ordered_json j = ordered_json::object();
    j["stil"] = storedName(style).toStdString();
    // The alpha byte is dropped and the rest padded to six digits: 0xFF0012AB becomes "#0012AB".
    // Reading sets alpha to FF again, so a translucent accent comes back opaque.
    j["akzent"] = QStringLiteral("#%1").arg(accent & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper().toStdString();
    j["schrift"] = font.toStdString();
    j["groesse"] = static_cast<double>(scale);
    return j;
}

ZarnAppearance ZarnAppearance::fromJson(const ordered_json& object)
{
    ZarnAppearance a;
    if (!object.is_object())
        return a;
    // An unknown style name ends as `system`, the same as a missing entry.
    if (auto it = object.find("stil"); it != object.end() && it->is_string())
        a.style = parseZarnThemeStyle(valueText(*it)).value_or(ZarnThemeStyle::system);

    QString accentText;
    // Text and other JSON values are both taken here; the number 112233 passes as the colour
    // "112233".
    if (auto it = object.find("akzent"); it != object.end())
        accentText = valueText(*it);
    // Removes the first "#" alone: "#1677D2" becomes "1677D2" and then 0xFF1677D2, while
    // "##1677D2" keeps one and is refused below.
    const int hash = accentText.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        accentText.remove(hash, 1);
    // Exactly six digits are wanted, so an eight-digit value with alpha leaves the default accent
    // in place.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{6}$"));
    if (hex.match(accentText).hasMatch())
        a.accent = 0xFF000000u | accentText.toUInt(nullptr, 16);

    // A key that is not in the table leaves "inter" standing.
    if (auto it = object.find("schrift"); it != object.end() && it->is_string()) {
        const QString key = valueText(*it);
        for (const ZarnFontChoice& f : fonts())
            if (f.key == key)
                a.font = key;
    }
    // Limits the text size on reading: 2.0 becomes 1.5 and 0.5 becomes 0.8. Whole numbers are
    // accepted as well.
    if (auto it = object.find("groesse"); it != object.end() && it->is_number())
        a.scale = std::clamp(it->get<double>(), 0.8, 1.5);
    return a;
}

namespace ZarnAppearanceFiles {

// Just builds the path; the folder is created in save().
QString directory()
{
    QString base = QStringLiteral(".");
    if (qEnvironmentVariableIsSet("APPDATA"))
        base = qEnvironmentVariable("APPDATA");
    else if (qEnvironmentVariableIsSet("HOME"))
        base = qEnvironmentVariable("HOME");
    return base + QLatin1Char('/') + QStringLiteral("ZARNOVA");
}

QString file()
{
    return ZarnPath::join(directory(), QStringLiteral("appearance.json"));
}

QString legacyFile()
{
    return ZarnPath::join(directory(), QStringLiteral("theme_mode.txt"));
}

LoadResult load()
{
    LoadResult result;
    QFile json(file());
    if (json.exists()) {
        if (!json.open(QIODevice::ReadOnly))
            return result;
        const std::optional<ordered_json> parsed = ZarnJson::tryParse(json.readAll());
        // Valid JSON that is not an object, such as a list, also leaves the outcome at `none`.
        if (parsed && parsed->is_object()) {
            result.outcome = LoadOutcome::appearance;
            result.appearance = ZarnAppearance::fromJson(*parsed);
        }
        return result;
    }
    QFile legacy(legacyFile());
    if (!legacy.exists() || !legacy.open(QIODevice::ReadOnly))
        return result;
    // Trimming lets a trailing line break pass. Any text other than "light" or "dark", even an
    // empty file, still counts as a legacy style and means `system`.
    const QString mode = QString::fromUtf8(legacy.readAll()).trimmed();
    result.outcome = LoadOutcome::legacyStyle;
    result.style = mode == QLatin1String("light")  ? ZarnThemeStyle::light
                   : mode == QLatin1String("dark") ? ZarnThemeStyle::dark
                                                   : ZarnThemeStyle::system;
    return result;
}

bool save(const ZarnAppearance& appearance)
{
    // mkpath() also succeeds when the folder already exists, so a false result means it could not
    // be made.
    if (!QDir().mkpath(directory()))
        return false;
    return ZarnPlatform::writeFileAtomically(file(),
                                             ZarnJson::writeUtf8(appearance.toJson(), ZarnJson::Style::indented));
}

} // namespace ZarnAppearanceFiles
