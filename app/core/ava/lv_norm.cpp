/*
 * Holds the rule data of the norm profiles in one static table and answers questions about masks,
 * units, quantities and export problems from it. An `LvNorm` is only an index into that table, so
 * its getters are lookups and copies share the same data. Codes from outside enter through `of` or
 * `forImport`, which map them to one of the fixed profiles. `problems` combines the unit and
 * rounding rules over the LV rows and reports what it finds as issues, changing no row.
 */
#include "core/ava/lv_norm.h"

#include "core/ava/lv_structure.h"
#include "core/ava/onorm_export.h"
#include "core/ava/oz_mask.h"
#include "core/util/zarn_text.h"

#include <QHash>
#include <QSet>
#include <array>
#include <cmath>

namespace {

// The table fills this struct by position, so a new or moved field needs the same change in every
// profile entry.
struct NormProfile {
    QString code;
    LvNormFamily family;
    QString label;
    QString country;
    QString basisText;
    QString exchangeText;
    QStringList maskNames;
    bool freeMasks;
    int qtyDecimals;
    QStringList exportFormats;
    QStringList importFormats;
    QStringList offerFormats;
    QStringList units;
    bool strictUnits;
    std::optional<int> shortTextMax;
    // Lower-case spelling without dots -> unit; the ÖNORM family maps through its own table.
    QHash<QString, QString> unitSpellings;
};

QStringList normWords(const char* words)
{
    // Splits at each single blank; a doubled blank in the literal would produce an empty word.
    return QString::fromUtf8(words).split(u' ');
}

// Turns each pair round: {"St", "stk stück"} becomes stk -> St and stück -> St. Spellings must be
// written in lower case and without dots, because `normalizeUnit` looks them up in that form. If a
// spelling occurs twice, the later unit wins.
QHash<QString, QString> normSpellings(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QHash<QString, QString> map;
    for (const auto& [unit, spellings] : pairs)
        for (const QString& spelling : normWords(spellings))
            map.insert(spelling, QString::fromUtf8(unit));
    return map;
}

// Built once on the first call. The order must match the indices of the `LvNorm` constants, 0 for
// `NEUTRAL` up to 4 for `LI_SIA`; swapping two entries would give each constant the other's rules.
const std::array<NormProfile, 5>& normProfiles()
{
    static const std::array<NormProfile, 5> table = [] {
        // The `sia` values are shared by the Swiss and Liechtenstein entries, which differ in
        // code, label and country only.
        const QString siaBasis = QStringLiteral("SIA 118 · NPK · Datenaustausch SIA 451 (CRBX)");
        const QStringList siaMasks{QStringLiteral("NPK / SIA 451 Kapitel.Position (241.312.101)")};
        const QStringList siaImport = normWords("crbx crb 01s e1s");
        const QStringList siaOffer = normWords("crbx crb e1s 01s 01a 02s ankx xlsx csv");
        const QStringList siaUnits = normWords("m m2 m3 km l kg t St LE gl h d Wo Mt");
        const QStringList siaExport = normWords("pdf excel crbx");
        // Spellings depend on the family: "pa" becomes St here but psch in the `DE_DIN` entry, so
        // the two tables can't be merged.
        const QHash<QString, QString> siaSpellings = normSpellings({{"m2", "m²"},
                                                                    {"m3", "m³"},
                                                                    {"St", "stk stück pa pce"},
                                                                    {"gl", "psch pauschal pausch"},
                                                                    {"h", "std"},
                                                                    {"d", "tg tag"},
                                                                    {"Mt", "mon monat mo"}});
        return std::array<NormProfile, 5>{{
            {QStringLiteral("ZARNOVA"),
             LvNormFamily::neutral,
             QStringLiteral("Ohne Normenkreis (Entwurf)"),
             {},
             {},
             {},
             {},
             true,
             3,
             normWords("pdf excel"),
             {},
             normWords("xlsx csv"),
             {},
             false,
             std::nullopt,
             {}},
            {QStringLiteral("AT_OENORM"),
             LvNormFamily::oenorm,
             QStringLiteral("Österreich · ÖNORM"),
             QStringLiteral("AT"),
             QStringLiteral("ÖNORM B 2110 · Datenaustausch ÖNORM A 2063"),
             QStringLiteral("ÖNORM A 2063 (.onlv)"),
             {QStringLiteral("ÖNORM A 2063 LG.ULG.Pos (01.02.03A)")},
             false,
             2,
             normWords("pdf excel onorm"),
             normWords("onlv onlb xml"),
             normWords("onlv xlsx csv"),
             normWords("cm m km cm² m² cm³ m³ l g kg t Stk PA h d Wo Mo VE"),
             true,
             60,
             {}},
            {QStringLiteral("DE_DIN"),
             LvNormFamily::din,
             QStringLiteral("Deutschland · DIN / VOB"),
             QStringLiteral("DE"),
             QStringLiteral("VOB/B · VOB/C (DIN 18299 ff.) · GAEB DA XML"),
             QStringLiteral("GAEB DA XML 3.3 (X83 / X84)"),
             {QStringLiteral("Titel.Untertitel.Position (01.01.0010)"), QStringLiteral("Titel.Position (01.0010)"),
              QStringLiteral("Los.Titel.Untertitel.Position (1.01.01.0010)")},
             true,
             3,
             normWords("pdf excel gaeb"),
             normWords("x81 x83 x84 x86 d81 d83 d84 d86 p81 p83 p84 p86 gaeb xml"),
             normWords("x84 xml xlsx csv ankx"),
             normWords("m m2 m3 km l kg t St psch h d Wo Mon"),
             false,
             std::nullopt,
             normSpellings({{"m2", "m²"},
                            {"m3", "m³"},
                            {"St", "stk stück pce"},
                            {"psch", "gl pa pauschal pausch"},
                            {"h", "std"},
                            {"d", "tg tag"},
                            {"Mon", "mt monat mo"}})},
            {QStringLiteral("CH_SIA"), LvNormFamily::sia, QStringLiteral("Schweiz · SIA / NPK"), QStringLiteral("CH"),
             siaBasis, QStringLiteral("SIA 451 / CRBX"), siaMasks, false, 3, siaExport, siaImport, siaOffer, siaUnits,
             false, std::nullopt, siaSpellings},
            {QStringLiteral("LI_SIA"), LvNormFamily::sia, QStringLiteral("Liechtenstein · SIA / NPK"),
             QStringLiteral("LI"), siaBasis, QStringLiteral("SIA 451 / CRBX"), siaMasks, false, 3, siaExport, siaImport,
             siaOffer, siaUnits, false, std::nullopt, siaSpellings},
        }};
    }();
    return table;
}

const NormProfile& normProfile(int index)
{
    // No range check is made here. Indices come from the private `LvNorm` constructor, which the
    // class uses for the constants 0 to 4.
    return normProfiles()[size_t(index)];
}

} // namespace

const QList<LvNorm>& LvNorm::all()
{
    // `of`, `switchable` and other callers see the profiles in this order, so it must stay in step
    // with the table.
    static const QList<LvNorm> list{NEUTRAL, AT_OENORM, DE_DIN, CH_SIA, LI_SIA};
    return list;
}

LvNorm LvNorm::of(const QVariant& code)
{
    const QString text = ZarnValue::text(code);
    for (const LvNorm norm : all())
        if (norm.code() == text)
            return norm;
    return NEUTRAL;
}

LvNorm LvNorm::forImport(const QVariant& code, const QVariant& country)
{
    const LvNorm norm = of(code);
    if (norm.family() != LvNormFamily::sia)
        return norm;
    // Within the `sia` family the country decides, not the code: `CH_SIA` with "li" gives
    // `LI_SIA`, and `LI_SIA` with "AT" gives `CH_SIA`.
    return ZarnText::upper(ZarnValue::text(country)) == u"LI" ? LI_SIA : CH_SIA;
}

QString LvNorm::code() const
{
    return normProfile(m_index).code;
}

LvNormFamily LvNorm::family() const
{
    return normProfile(m_index).family;
}

QString LvNorm::label() const
{
    return normProfile(m_index).label;
}

QString LvNorm::country() const
{
    return normProfile(m_index).country;
}

QString LvNorm::basisText() const
{
    return normProfile(m_index).basisText;
}

QString LvNorm::exchangeText() const
{
    return normProfile(m_index).exchangeText;
}

QStringList LvNorm::maskNames() const
{
    return normProfile(m_index).maskNames;
}

bool LvNorm::freeMasks() const
{
    return normProfile(m_index).freeMasks;
}

int LvNorm::qtyDecimals() const
{
    return normProfile(m_index).qtyDecimals;
}

QStringList LvNorm::exportFormats() const
{
    return normProfile(m_index).exportFormats;
}

QStringList LvNorm::importFormats() const
{
    return normProfile(m_index).importFormats;
}

QStringList LvNorm::offerFormats() const
{
    return normProfile(m_index).offerFormats;
}

QStringList LvNorm::units() const
{
    return normProfile(m_index).units;
}

bool LvNorm::strictUnits() const
{
    return normProfile(m_index).strictUnits;
}

std::optional<int> LvNorm::shortTextMax() const
{
    return normProfile(m_index).shortTextMax;
}

OzMask LvNorm::defaultMask() const
{
    const QStringList& names = normProfile(m_index).maskNames;
    // Only the neutral profile lists no mask names, so it gets a fixed mask of its own.
    if (names.isEmpty())
        return OzMask({2, 2}, 4, false, 10);
    // The first listed name is searched among the presets by exact text. A name spelled
    // differently there would fall through to a default-constructed mask.
    for (const auto& [name, mask] : OzMask::presets())
        if (name == names.first())
            return mask;
    return OzMask();
}

bool LvNorm::allowsMask(const OzMask& mask) const
{
    const NormProfile& profile = normProfile(m_index);
    if (profile.family == LvNormFamily::neutral)
        return true;
    // Free masks are not tied to the listed names; a mask is refused only for being NPK or using
    // index letters.
    if (profile.freeMasks)
        return !mask.npk() && !mask.indexLetters();
    // Here the mask's text has to equal that of a listed preset, so a mask built elsewhere passes
    // if it comes out the same.
    for (const auto& [name, preset] : OzMask::presets())
        if (profile.maskNames.contains(name) && preset.text() == mask.text())
            return true;
    return false;
}

bool LvNorm::accepts(const LvNorm& other) const
{
    // Not symmetric: a `din` LV accepts neutral rows, but a neutral LV doesn't accept `din` rows.
    // `CH_SIA` and `LI_SIA` accept each other because the family is compared, not the profile.
    return other.family() == LvNormFamily::neutral || other.family() == family();
}

QList<LvNorm> LvNorm::switchable(bool hasPositions) const
{
    // With positions present, a switch has to stay in the family: `CH_SIA` may go to `LI_SIA` or
    // stay, while `AT_OENORM` is left with itself. An LV without positions, or a neutral one, may
    // take any profile.
    if (!hasPositions || *this == NEUTRAL)
        return all();
    QList<LvNorm> list;
    for (const LvNorm norm : all())
        if (norm.family() == family())
            list.append(norm);
    return list;
}

QString LvNorm::normalizeUnit(const QString& unit) const
{
    const QString text = ZarnText::trim(unit);
    if (text.isEmpty())
        return text;
    const NormProfile& profile = normProfile(m_index);
    if (profile.family == LvNormFamily::oenorm)
        return OnormExport::unit(text).value_or(text);
    // The profile's own list comes first and returns its own casing, so "KG" becomes "kg". Only
    // units not found there reach the spelling map.
    for (const QString& listed : profile.units)
        if (listed.compare(text, Qt::CaseInsensitive) == 0)
            return listed;
    // The key is made the way the map is written: under `DE_DIN`, "Std." becomes "std" and yields
    // "h". Without an entry the trimmed input is returned with its case and dots.
    QString key = ZarnText::lower(text);
    key.remove(u'.');
    return profile.unitSpellings.value(key, text);
}

bool LvNorm::unitUnknown(const QString& unit) const
{
    const QStringList& units = normProfile(m_index).units;
    // A profile without a unit list knows no unknown units, and a blank unit isn't reported
    // either.
    if (units.isEmpty() || ZarnText::trim(unit).isEmpty())
        return false;
    // The comparison is case-sensitive, so the unit has to be normalized first; "Std." passes
    // under `DE_DIN` because it turns into "h".
    return !units.contains(normalizeUnit(unit));
}

double LvNorm::roundQty(double quantity) const
{
    double factor = 1.0;
    for (int i = 0; i < normProfile(m_index).qtyDecimals; ++i)
        factor *= 10.0;
    // The nudge after scaling lifts 2.675 (stored just below) and 1.005 to the half they are written as.
    const double nudge = quantity >= 0 ? 0.0000001 : -0.0000001;
    // With two decimals 1.005 scales to just under 100.5, the nudge carries it over, and the
    // result is 1.01. The nudge takes the sign of the quantity, so -1.005 gives -1.01 in the same
    // way.
    return std::round(quantity * factor + nudge) / factor;
}

std::function<double(double)> LvNorm::qtyRounding() const
{
    // Captures a copy of the profile, so the function may outlive the object it was made from.
    return [norm = *this](double quantity) { return norm.roundQty(quantity); };
}

// Gathers everything in one pass over the positions and then adds at most one issue per kind, in
// the order units, short texts, quantities. Headings are skipped.
QList<LvExportIssue> LvNorm::problems(const ZarnRows& rows) const
{
    const NormProfile& profile = normProfile(m_index);
    if (profile.family == LvNormFamily::neutral)
        return {};
    const QString unitKey = QStringLiteral("unit");
    const QString shortTextKey = QStringLiteral("short_text");
    const QString quantityKey = QStringLiteral("quantity");
    QStringList unlisted;
    QSet<QString> seen;
    int longTexts = 0;
    int roundedQuantities = 0;
    for (const ZarnRow& row : rows) {
        if (LvStructure::isHeading(row))
            continue;
        if (!profile.units.isEmpty()) {
            const QString unit = ZarnText::trim(row.text(unitKey));
            // The check uses the normalized unit, but the message shows the trimmed original.
            // Duplicates are dropped by that original spelling, so two casings of an unlisted unit
            // both appear; the list keeps the order of first occurrence.
            if (!unit.isEmpty() && !profile.units.contains(normalizeUnit(unit)) && !seen.contains(unit)) {
                seen.insert(unit);
                unlisted.append(unit);
            }
        }
        // The limit itself is allowed: under `AT_OENORM` 60 characters pass and 61 count.
        if (profile.shortTextMax && ZarnText::charCount(ZarnText::trim(row.text(shortTextKey))) > *profile.shortTextMax)
            ++longTexts;
        if (const std::optional<double> quantity = row.optReal(quantityKey))
            if (std::fabs(roundQty(*quantity) - *quantity) > 0.000000001)
                ++roundedQuantities;
    }
    QList<LvExportIssue> issues;
    if (!unlisted.isEmpty()) {
        // Takes the part after the last middle dot: "Österreich · ÖNORM" gives "ÖNORM". A label
        // without a dot would be used whole, since -1 + 1 is 0.
        const QString norm = ZarnText::trim(profile.label.mid(profile.label.lastIndexOf(u'·') + 1));
        // The three values go into one `arg` call, which replaces them in a single pass, so a unit
        // text containing "%2" is left as typed.
        issues.append(
            {QStringLiteral("Einheiten %1 sind in %2 nicht vorgesehen%3.")
                 .arg(unlisted.join(QStringLiteral(", ")), norm,
                      profile.strictUnits ? QStringLiteral(" – bitte eine Einheit aus der Liste wählen") : QString()),
             profile.strictUnits, std::nullopt, false});
    }
    // A count above zero implies that `shortTextMax` is set, which is why it can be dereferenced
    // here.
    if (longTexts > 0)
        issues.append({QStringLiteral("%1 Kurztexte sind länger als %2 Zeichen – der volle Text kommt in den Langtext.")
                           .arg(longTexts)
                           .arg(*profile.shortTextMax),
                       false, std::nullopt, false});
    if (roundedQuantities > 0)
        issues.append({QStringLiteral("%1 Mengen haben mehr als %2 Nachkommastellen – das Datenformat rundet.")
                           .arg(roundedQuantities)
                           .arg(profile.qtyDecimals),
                       false, std::nullopt, false});
    return issues;
}
