/*
 * Suggests, from a country and a trade text, which opening sizes a national standard measures
 * over, and words the result in German. A country code gives the norm, and the norm and the text
 * together select one row of a fixed table by substring search. The table is built once on first
 * use and stays constant, so a returned rule can be kept by pointer. Each row carries its own
 * limits and notes, from which the title and summary are composed on request. Row order is part of
 * the logic, both for the search and for limits that are added by position.
 */
#include "core/norms/measurement_rules.h"

#include <cmath>

namespace Norms {

namespace {

// Sources name the publisher of each standard; the short forms themselves are advice, the standard
// decides.
const QString dinSource = QStringLiteral("https://www.dinmedia.de");
const QString austrianSource = QStringLiteral("https://www.austrian-standards.at");
const QString siaSource = QStringLiteral("https://www.sia.ch");

const QString revealUpToOneMetre = QStringLiteral("Leibungen gesondert (bis 1 m Tiefe in m)");
const QString notFreelyAvailable = QStringLiteral("Keine frei zugängliche Angabe gefunden – Norm bzw. NPK prüfen.");

// Fragments are compared with text that has already been lower-cased, so one containing a capital
// would never match. Norms share these lists, so a change to a fragment affects the suggestions of
// every norm whose rows use the list.
struct Keywords {
    QStringList tiles{"fliese", "plattenbelag", "plattenarbeit", "keramik", "feinsteinzeug", "mosaik"};
    QStringList screed{"estrich", "unterlagsboden"};
    QStringList flooring{"bodenbel", "linoleum", "pvc", "teppich", "kautschuk", "vinyl", "designbelag"};
    // Lower-casing leaves umlauts alone and the search compares character by character, so the
    // spelling with "ae" needs an entry of its own.
    QStringList insulation{"wdvs", "wärmedämmverbund", "waermedaemmverbund", "kompaktfassade", "aussenwärmedämmung"};
    QStringList drywall{"trockenbau", "gipskarton", "gipsplatte", "ständerwand", "vorsatzschale", "metallständer"};
    QStringList plaster{"putz", "verputz", "gipser", "grundputz", "deckputz"};
    QStringList painting{"maler", "anstrich", "beschichtung", "streichen", "dispersion", "lasur", "lackier"};
    QStringList wallpaper{"tapete", "tapezier", "raufaser", "vlies"};
    QStringList masonry{"mauer", "ziegel", "kalksandstein", "porenbeton", "versetz"};
    QStringList concrete{"beton", "stahlbeton", "schalung", "ortbeton"};
    QStringList timber{"holzbau", "zimmer", "holzrahmen", "brettsperrholz", "clt", "holzständer"};
};

// The reveal note and remark may be omitted and stay empty. The floor and recess limits are not
// parameters; rows that have them receive them after the table is built.
MeasurementRule makeRule(MeasurementNorm norm, const char* code, const char* normTitle, const QStringList& keywords,
                         double openingLimit, bool confirmed, const QString& revealNote = {},
                         const QString& remark = {})
{
    MeasurementRule r;
    r.norm = norm;
    r.code = QString::fromUtf8(code);
    r.normTitle = QString::fromUtf8(normTitle);
    r.keywords = keywords;
    r.openingLimit = openingLimit;
    r.revealNote = revealNote;
    // Anything other than vob and oenorm falls through to the SIA site, so a further norm needs
    // its own branch here.
    r.source = norm == MeasurementNorm::vob ? dinSource : norm == MeasurementNorm::oenorm ? austrianSource : siaSource;
    r.confirmed = confirmed;
    r.remark = remark;
    return r;
}

QList<MeasurementRule> buildRules()
{
    using N = MeasurementNorm;
    const Keywords k;
    // The VOB rows keep painting and wallpapering apart, while ÖNORM and SIA each cover both with
    // one row and so need the joined list.
    const QStringList paintingAndWallpaper = k.painting + k.wallpaper;
    const QStringList plasterAndDrywall = k.plaster + k.drywall + k.insulation;
    // The placeholder takes the bare standard number: arg(2207) gives "B 2207 prüfen".
    const QString assumedAustrian = QStringLiteral("Allgemeine ÖNORM-Grenze angenommen – B %1 prüfen.");

    // Within one norm, earlier rows win. Masonry stands before concrete because "porenbeton" also
    // contains "beton"; the other way round, aerated concrete blocks would get the concrete rule.
    // Insulation stands before plaster in the VOB and ÖNORM rows, so "WDVS mit Oberputz" finds the
    // insulation rule. The order between norms has no effect on a suggestion.
    QList<MeasurementRule> rules{
        makeRule(N::vob, "DIN 18352", "Fliesen- und Plattenarbeiten", k.tiles, 0.1, true),
        makeRule(N::vob, "DIN 18353", "Estricharbeiten", k.screed, 0.1, true),
        makeRule(N::vob, "DIN 18365", "Bodenbelagarbeiten", k.flooring, 0.1, true),
        makeRule(N::vob, "DIN 18345", "Wärmedämm-Verbundsysteme", k.insulation, 2.5, false,
                 QStringLiteral("Leibungen gesondert"),
                 QStringLiteral("Grenze wie Putzarbeiten angenommen – DIN 18345 prüfen.")),
        makeRule(N::vob, "DIN 18340", "Trockenbauarbeiten", k.drywall, 2.5, true, revealUpToOneMetre),
        makeRule(N::vob, "DIN 18350", "Putz- und Stuckarbeiten", k.plaster, 2.5, true, revealUpToOneMetre),
        makeRule(N::vob, "DIN 18363", "Maler- und Lackierarbeiten", k.painting, 2.5, true,
                 QStringLiteral("Leibungen gesondert"),
                 QStringLiteral("Wände/Decken bis 2,5 m², Böden bis 0,5 m² (Abschnitt 5.3.1).")),
        makeRule(N::vob, "DIN 18366", "Tapezierarbeiten", k.wallpaper, 2.5, true),
        makeRule(N::vob, "DIN 18330", "Mauerarbeiten", k.masonry, 2.5, true),
        makeRule(N::vob, "DIN 18331", "Beton- und Stahlbetonarbeiten", k.concrete, 2.5, true),
        makeRule(N::vob, "DIN 18334", "Zimmer- und Holzbauarbeiten", k.timber, 2.5, false, {},
                 QStringLiteral("Keine frei zugängliche Angabe gefunden – DIN 18334 prüfen.")),
        makeRule(N::oenorm, "ÖNORM B 2259", "Wärmedämmverbundsysteme", k.insulation, 4.0, true),
        makeRule(N::oenorm, "ÖNORM B 2212", "Trockenbauarbeiten", k.drywall, 4.0, true),
        makeRule(N::oenorm, "ÖNORM B 2210", "Putzarbeiten", k.plaster, 4.0, true),
        makeRule(N::oenorm, "ÖNORM B 2230-1", "Maler- und Beschichtungsarbeiten", paintingAndWallpaper, 0.5, true),
        makeRule(N::oenorm, "ÖNORM B 2207", "Fliesen- und Plattenarbeiten", k.tiles, 0.5, false, {},
                 assumedAustrian.arg(2207)),
        makeRule(N::oenorm, "ÖNORM B 2232", "Estricharbeiten", k.screed, 0.5, false, {}, assumedAustrian.arg(2232)),
        makeRule(N::oenorm, "ÖNORM B 2236", "Bodenbelagsarbeiten", k.flooring, 0.5, false, {},
                 assumedAustrian.arg(2236)),
        makeRule(N::oenorm, "ÖNORM B 2215", "Holzbauarbeiten", k.timber, 0.5, true),
        makeRule(N::oenorm, "ÖNORM B 2206", "Mauer- und Versetzarbeiten", k.masonry, 0.5, true),
        makeRule(N::oenorm, "ÖNORM B 2211", "Beton-, Stahlbeton- und Spannbetonarbeiten", k.concrete, 0.5, true),
        makeRule(N::sia, "SIA 118/257", "Malerarbeiten", paintingAndWallpaper, 0, true,
                 QStringLiteral("Leibungen gesondert in m"),
                 QStringLiteral("Die frühere Regel „bis 2,50 m² nicht abziehen“ ist gestrichen.")),
        makeRule(
            N::sia, "SIA 118/242", "Verputz- und Trockenbauarbeiten", plasterAndDrywall, 0, false, {},
            QStringLiteral("Keine frei zugängliche Angabe gefunden – SIA 118/242 bzw. NPK-Vorbemerkungen prüfen.")),
        makeRule(N::sia, "SIA 118/248", "Plattenarbeiten", k.tiles, 0, false, {}, notFreelyAvailable),
        makeRule(N::sia, "SIA 118/251", "Schwimmende Estriche / Unterlagsböden", k.screed, 0, false, {},
                 notFreelyAvailable),
        makeRule(N::sia, "SIA 118/253", "Bodenbeläge", k.flooring, 0, false, {}, notFreelyAvailable),
        makeRule(N::sia, "SIA 118/265", "Holzbau", k.timber, 0, false, {}, notFreelyAvailable),
        makeRule(N::sia, "SIA 118/266", "Mauerwerk", k.masonry, 0, false, {}, notFreelyAvailable),
        makeRule(N::sia, "SIA 118/262", "Betonbau", k.concrete, 0, false, {}, notFreelyAvailable),
    };
    // The painters' floor limit and the concrete recess limit are the only further limits.
    rules[6].floorOpeningLimit = 0.5;
    // Both positions count from zero: 6 is DIN 18363 and 9 is DIN 18331. A row inserted, removed
    // or moved ahead of them shifts the limits onto another trade unless the indexes are changed
    // too.
    rules[9].recessLimit = 0.5;
    return rules;
}

// Whole numbers keep one decimal place ("4,0"), others their shortest form ("2,5", "0,1").
QString _fmt(double value)
{
    // QString::number writes a point whatever the locale, so the replacement below gives the
    // German comma on every system.
    const QString text = value == std::floor(value) ? QString::number(value, 'f', 1)
                                                    : QString::number(value, 'g', QLocale::FloatingPointShortest);
    return QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString MeasurementRule::title() const
{
    // ÖNORM and SIA codes already begin with their prefix and stay as they are; "DIN 18352" does
    // not, and becomes "VOB/C DIN 18352".
    const QString prefix = MeasurementNormText::prefix(norm);
    const QString head = code.startsWith(prefix) ? code : prefix + QLatin1Char(' ') + code;
    return head + QStringLiteral(" – ") + normTitle;
}

QString MeasurementRule::summary() const
{
    QStringList parts;
    // The confirmed flag is not consulted, so an assumed limit reads just like a confirmed one;
    // the caveat is in the rule's remark.
    parts << (openingLimit > 0 ? QStringLiteral("Öffnungen bis %1 m² übermessen").arg(_fmt(openingLimit))
                               : QStringLiteral("alle Öffnungen abziehen"));
    // This tests whether a limit is present, not its size. DIN 18331 gives "Öffnungen bis 2,5 m²
    // übermessen · Aussparungen bis 0,5 m³ übermessen".
    if (recessLimit)
        parts << QStringLiteral("Aussparungen bis %1 m³ übermessen").arg(_fmt(*recessLimit));
    if (!revealNote.isEmpty())
        parts << revealNote;
    return parts.join(QStringLiteral(" · "));
}

const QList<MeasurementRule>& MeasurementRules::all()
{
    // Initialisation of a local static is thread-safe, and the list is never changed afterwards,
    // which keeps pointers to its elements valid until the program shuts down.
    static const QList<MeasurementRule> rules = buildRules();
    return rules;
}

const MeasurementRule* MeasurementRules::suggest(std::optional<MeasurementNorm> norm, const QString& text)
{
    if (!norm)
        return nullptr;
    const QString lower = text.toLower();
    // The first hit ends the search even if a later row fits as well: under vob, "Maler- und
    // Tapezierarbeiten" stops at DIN 18363 through "maler" and never reaches DIN 18366. Empty text
    // contains no fragment and gives null.
    for (const MeasurementRule& rule : all()) {
        if (rule.norm != *norm)
            continue;
        for (const QString& keyword : rule.keywords)
            if (lower.contains(keyword))
                return &rule;
    }
    return nullptr;
}

std::optional<MeasurementNorm> MeasurementNormText::forCountry(const std::optional<QString>& countryCode)
{
    // A missing country becomes an empty string, which matches no branch and ends as no norm.
    // Surrounding spaces are not trimmed.
    const QString code = countryCode.value_or(QString()).toUpper();
    if (code == u"DE")
        return MeasurementNorm::vob;
    if (code == u"AT")
        return MeasurementNorm::oenorm;
    if (code == u"CH" || code == u"LI")
        return MeasurementNorm::sia;
    return std::nullopt;
}

QString MeasurementNormText::prefix(MeasurementNorm norm)
{
    switch (norm) {
    case MeasurementNorm::vob:
        return QStringLiteral("VOB/C");
    case MeasurementNorm::oenorm:
        return QStringLiteral("ÖNORM");
    case MeasurementNorm::sia:
        return QStringLiteral("SIA");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

QString MeasurementNormText::name(MeasurementNorm norm)
{
    switch (norm) {
    case MeasurementNorm::vob:
        return QStringLiteral("vob");
    case MeasurementNorm::oenorm:
        return QStringLiteral("oenorm");
    case MeasurementNorm::sia:
        return QStringLiteral("sia");
    }
    return {};
}

std::optional<MeasurementNorm> MeasurementNormText::fromName(const QString& name)
{
    // Inverts name() by trying each norm, so a new enumerator must join this list or its name will
    // not be found again. The comparison is exact: "VOB" gives none. The class qualifier is needed
    // because the parameter hides the method of the same name.
    for (MeasurementNorm norm : {MeasurementNorm::vob, MeasurementNorm::oenorm, MeasurementNorm::sia})
        if (MeasurementNormText::name(norm) == name)
            return norm;
    return std::nullopt;
}

} // namespace Norms
