/*
 * Reads, checks and writes the settings for the look of printed reports, and stores them as JSON
 * files, one standard and one for each company that has its own. Loading works in layers: the
 * built-in defaults are overlaid by the standard file and then by the company's file, and a value
 * that is missing or unusable in one layer keeps what the layer below gave. Numbers are brought
 * into fixed ranges, while fonts and colours are accepted only in known forms. Saving writes the
 * complete layout, but for single reports only what departs from their defaults. The lists at the
 * end supply the formats, fonts and reports with their German labels; the font list also decides
 * which fonts are accepted on reading.
 */
#include "core/templates/print_layout.h"

#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// A number member as a real: a JSON number as it is, anything else through its text form with
// "," read as "."; nothing when that is no number.
std::optional<double> realOf(const ordered_json& json, std::string_view key)
{
    // The type is tested before the text form is made, so a real JSON number never takes the
    // detour through text.
    if (!json.contains(key))
        return std::nullopt;
    const ordered_json& value = json.at(std::string(key));
    if (value.is_number())
        return value.get<double>();
    // Lets hand-edited files use the German decimal comma: "9,5" becomes 9.5. Thousands separators
    // are not understood: "1.234,5" turns into "1.234.5", which is no number, and the result is
    // none.
    const QString text = ZarnJson::textForm(value).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
    // These spellings are matched exactly, capitals included. They yield values that boundedReal()
    // then maps to a bound: for the font size "Infinity" ends as 13 and "-Infinity" as 7.
    if (text == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("Infinity") || text == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// A number out of range is moved to the nearest bound rather than rejected: a top margin of 50
// becomes 40. Only a missing or unreadable number gives the fallback, which is returned as it is,
// without being clamped. The test for not-a-number has to come before the clamp, whose comparisons
// would all be false and let the value through.
double boundedReal(const ordered_json& json, std::string_view key, double low, double high, double fallback)
{
    const std::optional<double> value = realOf(json, key);
    if (!value)
        return fallback;
    // Not a number counts as larger than every bound.
    if (std::isnan(*value))
        return high;
    return std::clamp(*value, low, high);
}

// Stricter than the numbers: only a JSON boolean counts, so the text "true" or the number 1 leaves
// the fallback in force.
bool switchOf(const ordered_json& json, std::string_view key, bool fallback)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

QRgb colourOf(const ordered_json& json, std::string_view key, QRgb fallback)
{
    return PrintLayout::parseHex(ZarnJson::readText(json, key)).value_or(fallback);
}

// The comparison is case-sensitive, so the caller has to lower the text first, as
// PrintLayout::fromJson() does.
bool knownFont(const QString& key)
{
    for (const PrintFont& font : printFonts()) {
        if (font.key == key)
            return true;
    }
    return false;
}

} // namespace

// The format is taken over as text without a check against printFormats().
PrintReportSettings PrintReportSettings::fromJson(const ordered_json& json)
{
    PrintReportSettings settings;
    settings.format = ZarnJson::readText(json, "format");
    settings.intro = ZarnJson::readText(json, "einleitung");
    settings.closing = ZarnJson::readText(json, "schluss");
    const auto signature = json.find("unterschrift");
    // The signature block is on unless the file holds the boolean false; a missing member or one
    // of another type leaves it on.
    settings.showSignature = !(signature != json.end() && signature->is_boolean() && !signature->get<bool>());
    return settings;
}

// Leaves out every value that equals its default, so untouched settings give an empty object.
// Leaving out the signature member is sound because fromJson() reads its absence as true.
ordered_json PrintReportSettings::toJson() const
{
    ordered_json json = ordered_json::object();
    if (!format.isEmpty())
        json["format"] = ZarnJson::toStd(format);
    if (!intro.isEmpty())
        json["einleitung"] = ZarnJson::toStd(intro);
    if (!closing.isEmpty())
        json["schluss"] = ZarnJson::toStd(closing);
    if (!showSignature)
        json["unterschrift"] = false;
    return json;
}

// Tests the same conditions under which toJson() writes a member. A new field has to be added to
// both and to fromJson(); if it were missing here, withReport() would drop an entry in which only
// that field is set.
bool PrintReportSettings::isCustomised() const
{
    return !format.isEmpty() || !intro.isEmpty() || !closing.isEmpty() || !showSignature;
}

// A report without an entry gets default settings, so callers need not tell the two cases apart.
PrintReportSettings PrintLayout::report(const QString& key) const
{
    for (const auto& [reportKey, settings] : reports) {
        if (reportKey == key)
            return settings;
    }
    return {};
}

// Leaves this layout unchanged and returns an altered copy. Settings equal to the defaults remove
// the entry instead of storing it; otherwise an existing entry is replaced in its place and a new
// one goes to the end.
PrintLayout PrintLayout::withReport(const QString& key, const PrintReportSettings& settings) const
{
    PrintLayout copy = *this;
    // The search runs on the copy's own list, since the iterator is used below to erase or
    // overwrite there.
    const auto entry =
        std::find_if(copy.reports.begin(), copy.reports.end(), [&](const auto& pair) { return pair.first == key; });
    if (!settings.isCustomised()) {
        if (entry != copy.reports.end())
            copy.reports.erase(entry);
    } else if (entry != copy.reports.end()) {
        entry->second = settings;
    } else {
        copy.reports.append({key, settings});
    }
    return copy;
}

// Writes every general value, even one equal to the default, so a saved file fixes all of them
// against later changes in the layer below. The "hinweis" member is help for people editing the
// file and is not read back; its font names have to be kept in step with printFonts().
ordered_json PrintLayout::toJson() const
{
    // Created as an object explicitly, so that a layout without report entries writes {} and not
    // null.
    ordered_json reportsJson = ordered_json::object();
    for (const auto& [key, settings] : reports)
        reportsJson[ZarnJson::toStd(key)] = settings.toJson();
    // Reals stay reals, so whole sizes are written as 9.0.
    return ordered_json{
        {"hinweis", "ZARNOVA-Druckbild. Farben als #RRGGBB, Ränder in mm, Schrift: inter, arial, calibri, segoe, "
                    "verdana, tahoma, georgia, times, courier oder helvetica."},
        {"farbe_titel", ZarnJson::toStd(hex(primary))},
        {"farbe_linie", ZarnJson::toStd(hex(accent))},
        {"schrift", ZarnJson::toStd(font)},
        {"schriftgroesse", double(baseSize)},
        {"logo_hoehe", double(logoHeight)},
        {"logo_rechts", logoRight},
        {"kopf_linie", headerLine},
        {"kopf_firma", headerCompany},
        {"fuss_firma", footerCompany},
        {"fuss_zarnova", footerZarn},
        {"seitenzahlen", pageNumbers},
        {"rand_oben", double(marginTop)},
        {"rand_unten", double(marginBottom)},
        {"rand_links", double(marginLeft)},
        {"rand_rechts", double(marginRight)},
        {"berichte", reportsJson},
    };
}

// Overlays the document on the fallback, member by member, and never fails: a document that is no
// object gives the fallback unchanged. This is what lets load() chain the files by passing the
// result of one as the fallback of the next.
PrintLayout PrintLayout::fromJson(const ordered_json& json, const PrintLayout& fallback)
{
    PrintLayout layout = fallback;
    if (!json.is_object())
        return layout;

    // Reports are merged by key, and those the document does not name keep the fallback's
    // settings. A named report is replaced as a whole, not field by field: if the fallback has a
    // closing text and the document gives only an introduction, the closing text is gone. An empty
    // object therefore sets a report back to its defaults.
    const auto reportsMember = json.find("berichte");
    if (reportsMember != json.end() && reportsMember->is_object()) {
        for (const auto& [key, value] : reportsMember->items()) {
            if (!value.is_object())
                continue;
            const QString reportKey = ZarnJson::toQString(key);
            const PrintReportSettings settings = PrintReportSettings::fromJson(value);
            const auto entry = std::find_if(layout.reports.begin(), layout.reports.end(),
                                            [&](const auto& pair) { return pair.first == reportKey; });
            if (entry != layout.reports.end())
                entry->second = settings;
            else
                layout.reports.append({reportKey, settings});
        }
    }

    // Lowered before the check, so "Arial" is accepted as "arial"; a font not in printFonts()
    // leaves the fallback's.
    const QString font = ZarnJson::readText(json, "schrift", fallback.font).toLower();
    layout.font = knownFont(font) ? font : fallback.font;
    layout.primary = colourOf(json, "farbe_titel", fallback.primary);
    layout.accent = colourOf(json, "farbe_linie", fallback.accent);
    layout.baseSize = boundedReal(json, "schriftgroesse", 7, 13, fallback.baseSize);
    layout.logoHeight = boundedReal(json, "logo_hoehe", 12, 80, fallback.logoHeight);
    layout.marginTop = boundedReal(json, "rand_oben", 3, 40, fallback.marginTop);
    layout.marginBottom = boundedReal(json, "rand_unten", 3, 40, fallback.marginBottom);
    layout.marginLeft = boundedReal(json, "rand_links", 3, 40, fallback.marginLeft);
    layout.marginRight = boundedReal(json, "rand_rechts", 3, 40, fallback.marginRight);
    layout.logoRight = switchOf(json, "logo_rechts", fallback.logoRight);
    layout.headerLine = switchOf(json, "kopf_linie", fallback.headerLine);
    layout.headerCompany = switchOf(json, "kopf_firma", fallback.headerCompany);
    layout.footerCompany = switchOf(json, "fuss_firma", fallback.footerCompany);
    layout.footerZarn = switchOf(json, "fuss_zarnova", fallback.footerZarn);
    layout.pageNumbers = switchOf(json, "seitenzahlen", fallback.pageNumbers);
    return layout;
}

// Accepts six hexadecimal digits with or without "#": " #1e90ff " becomes 0xFF1E90FF. Short forms
// such as "#FFF" and eight digits with alpha give none.
std::optional<QRgb> PrintLayout::parseHex(const QString& text)
{
    QString digits = text.trimmed();
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    static const QRegularExpression six(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!six.match(digits).hasMatch())
        return std::nullopt;
    // The pattern has already ensured six hexadecimal digits, which always fit, so the conversion
    // needs no error flag. The top byte makes the colour fully opaque.
    return 0xFF000000u | digits.toUInt(nullptr, 16);
}

// The mask removes the alpha byte; with it the text would have eight digits and parseHex() would
// refuse it. Padding to six places keeps leading zeros: 0xFF0000FF gives "#0000FF".
QString PrintLayout::hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// The first text is the key, the second the label. The format texts in printReports() have to be
// keys from this list.
const QList<PrintFormat>& printFormats()
{
    static const QList<PrintFormat> list = {
        {QStringLiteral("A4"), QStringLiteral("A4 hoch")},
        {QStringLiteral("A4quer"), QStringLiteral("A4 quer")},
        {QStringLiteral("A3"), QStringLiteral("A3 hoch")},
        {QStringLiteral("A3quer"), QStringLiteral("A3 quer")},
    };
    return list;
}

// Keys must be in lower case, because fromJson() lowers the text it reads before comparing; a key
// with a capital letter could never be chosen from a file.
const QList<PrintFont>& printFonts()
{
    static const QList<PrintFont> list = {
        {QStringLiteral("inter"), QStringLiteral("Inter (ZARNOVA)")},
        {QStringLiteral("arial"), QStringLiteral("Arial")},
        {QStringLiteral("calibri"), QStringLiteral("Calibri")},
        {QStringLiteral("segoe"), QStringLiteral("Segoe UI")},
        {QStringLiteral("verdana"), QStringLiteral("Verdana")},
        {QStringLiteral("tahoma"), QStringLiteral("Tahoma")},
        {QStringLiteral("georgia"), QStringLiteral("Georgia")},
        {QStringLiteral("times"), QStringLiteral("Times New Roman")},
        {QStringLiteral("courier"), QStringLiteral("Courier New")},
        {QStringLiteral("helvetica"), QStringLiteral("Helvetica (eingebaut)")},
    };
    return list;
}

// The first text is the report's key, in the form used under "berichte". Reading a layout does not
// check its keys against this list, so a renamed key would leave entries in existing files without
// a match.
const QList<PrintReport>& printReports()
{
    static const QList<PrintReport> list = {
        {QStringLiteral("lv"), QStringLiteral("Leistungsverzeichnis (für Bieter)"), QStringLiteral("A4")},
        {QStringLiteral("kostenanschlag"), QStringLiteral("Kostenanschlag"), QStringLiteral("A4")},
        {QStringLiteral("maengel"), QStringLiteral("Mängelbericht"), QStringLiteral("A4")},
        {QStringLiteral("bautagesbericht"), QStringLiteral("Bautagesbericht"), QStringLiteral("A4")},
        {QStringLiteral("abnahme"), QStringLiteral("Abnahme / Übernahme"), QStringLiteral("A4")},
        {QStringLiteral("kostenermittlung"), QStringLiteral("Kostenermittlung (Kalkulation)"), QStringLiteral("A4")},
        {QStringLiteral("kostenbericht"), QStringLiteral("Kostenbericht"), QStringLiteral("A4quer")},
        {QStringLiteral("terminplan"), QStringLiteral("Terminplan"), QStringLiteral("A3quer")},
        {QStringLiteral("honorarangebot"), QStringLiteral("Honorarangebot"), QStringLiteral("A4")},
        {QStringLiteral("honorarrechnung"), QStringLiteral("Honorarrechnung"), QStringLiteral("A4")},
    };
    return list;
}

PrintLayoutStore::PrintLayoutStore(TemplateStore store) : m_store(std::move(store)) {}

QString PrintLayoutStore::file(const QString& company) const
{
    return ZarnPath::join(m_store.folder(company), fileName);
}

// A file that is missing or unusable is simply skipped as a layer, so this always yields a
// complete layout. Example: with a font size of 10 in the standard file and none in the company's,
// the result is 10; with 12 in the company's, it is 12.
PrintLayout PrintLayoutStore::load(const QString& company) const
{
    PrintLayout layout;
    if (const auto standard = read(file()))
        layout = PrintLayout::fromJson(*standard, layout);
    // A blank name means the standard alone is wanted, so no second layer is read.
    if (!company.trimmed().isEmpty()) {
        if (const auto own = read(file(company)))
            layout = PrintLayout::fromJson(*own, layout);
    }
    return layout;
}

// Looks only at whether the file exists, not at its content. A blank name is answered before the
// lookup, so that the standard is never taken for a company's own version.
bool PrintLayoutStore::hasCompanyVersion(const QString& company) const
{
    if (company.trimmed().isEmpty())
        return false;
    return QFileInfo::exists(file(company));
}

void PrintLayoutStore::save(const PrintLayout& layout, const QString& company) const
{
    const QString path = file(company);
    const QString folder = QFileInfo(path).absolutePath();
    // The folder has to exist before the file can be written; mkpath also succeeds when it is
    // already there. Either failure is thrown as a ZarnError with the path in the system's
    // notation.
    if (!QDir().mkpath(folder))
        throw ZarnError(
            QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(folder)));
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, ZarnJson::writeUtf8(layout.toJson(), ZarnJson::Style::indented),
                                           &error))
        throw ZarnError(QStringLiteral("Das Druckbild „%1“ konnte nicht geschrieben werden: %2")
                            .arg(QDir::toNativeSeparators(path), error));
}

// Deleting the file removes that layer: after a company's file is gone, load() gives the standard
// for it. A file that does not exist counts as already reset, so repeating the call does no harm;
// only a failed deletion throws.
void PrintLayoutStore::reset(const QString& company) const
{
    const QString path = file(company);
    QFile target(path);
    if (!target.exists())
        return;
    if (!target.remove())
        throw ZarnError(QStringLiteral("Das Druckbild „%1“ konnte nicht gelöscht werden: %2")
                            .arg(QDir::toNativeSeparators(path), target.errorString()));
}

// Folds no text, invalid JSON and JSON that is not an object into one answer, none, which load()
// takes as nothing to overlay. The caller cannot tell from it why a file was left out.
std::optional<ordered_json> PrintLayoutStore::read(const QString& path)
{
    const std::optional<QString> text = TemplateStore::readText(path);
    if (!text)
        return std::nullopt;
    std::optional<ordered_json> json = ZarnJson::tryParse(text->toUtf8());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}
