/*
 * Ranks priced positions for one room surface against the free text of its finish. The text and
 * each candidate are folded to plain lower-case ASCII and split into words, and rank compares
 * these through the synonym table and the surface word lists at the top. A candidate must first
 * have the surface's unit; then matched finish words and the surface's own word raise its score,
 * while words of other surfaces lower it. The word tables hold folded spellings because they are
 * compared with folded words, so an entry with an umlaut would never match.
 */
#include "core/quantities/finish_lv_matcher.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// Folded forms throughout.
const QSet<QString>& stopWords()
{
    // A filler left out of this list takes part in the scoring like a material: "verlegen" in both
    // the finish and a position would count as a matched word worth 3 points.
    static const QSet<QString> words{
        "und", "mit", "ohne", "inkl", "inklusive", "auf",      "in",        "im",         "der", "die",
        "das", "aus", "fur",  "von",  "bis",       "oder",     "kein",      "ausbau",     "mm",  "cm",
        "m",   "stk", "roh",  "neu",  "liefern",   "verlegen", "montieren", "herstellen", "ca"};
    return words;
}

const QStringList& flooringMaterials()
{
    // Looked up as whole words, so "parkett" counts as flooring but "eichenparkett" does not.
    static const QStringList words{"linoleum", "pvc",        "vinyl", "kautschuk", "gummi",      "teppich",
                                   "textil",   "nadelvlies", "holz",  "parkett",   "sportboden", "laminat"};
    return words;
}

// What each surface is called, measured in and recognised by, in the enumeration's order.
struct SurfaceTexts {
    QString name;
    QString label;
    QString metric;
    QString unit;
    QStringList words;
};

const SurfaceTexts& textsOf(RoomSurface surface)
{
    // Indexed by the enumerator's value, so the rows must keep the order of RoomSurface; a new
    // surface needs a row at the same place and a larger array.
    static const std::array<SurfaceTexts, 4> texts{{
        {"floor",
         "Boden",
         "floorArea",
         "m²",
         {"boden", "bodenbelag", "belag", "parkett", "sportboden", "estrich", "unterlagsboden"}},
        {"skirting", "Sockel", "netSkirting", "m", {"sockel", "sockelleiste", "sockelleisten", "hohlkehle"}},
        {"wall", "Wand", "netWallArea", "m²", {"wand", "wande", "wandflache", "wandflachen", "prallwand", "innenwand"}},
        {"ceiling",
         "Decke",
         "ceilingArea",
         "m²",
         {"decke", "decken", "deckenflache", "untersicht", "akustikdecke", "unterdecke"}},
    }};
    return texts[std::size_t(surface)];
}

const QStringList& surfaceWords(RoomSurface surface)
{
    return textsOf(surface).words;
}

// A word missing here is its own only synonym.
QStringList synonymsOf(const QString& word)
{
    // The lookup goes one way: "teppich" finds "textil", but "textil" has no entry and finds only
    // itself. An entry must list its own key too, because rank tests only the words returned here.
    static const QHash<QString, QStringList> synonyms{
        {"holz", {"holz", "parkett", "holzboden", "massivholz"}},
        {"parkett", {"parkett", "holz"}},
        {"sportboden", {"sportboden", "sporthallenboden", "schwingboden"}},
        {"gummi", {"gummi", "kautschuk", "elastomer"}},
        {"kautschuk", {"kautschuk", "gummi"}},
        {"linoleum", {"linoleum"}},
        {"pvc", {"pvc", "vinyl"}},
        {"vinyl", {"vinyl", "pvc"}},
        {"teppich", {"teppich", "textil", "nadelvlies"}},
        {"fliesen", {"fliesen", "fliese", "platten", "keramik", "feinsteinzeug"}},
        {"platten", {"platten", "fliesen", "keramik"}},
        {"keramik", {"keramik", "fliesen", "feinsteinzeug"}},
        {"naturstein", {"naturstein", "granit", "kalkstein"}},
        {"terrazzo", {"terrazzo"}},
        {"epoxid", {"epoxid", "kunstharz", "beschichtung"}},
        {"beschichtung", {"beschichtung", "kunstharz", "epoxid"}},
        {"estrich", {"estrich", "unterlagsboden"}},
        {"unterlagsboden", {"unterlagsboden", "estrich"}},
        {"beton", {"beton", "sichtbeton"}},
        {"sichtbeton", {"sichtbeton", "beton"}},
        {"putz", {"putz", "verputz", "innenputz", "grundputz", "deckputz"}},
        {"verputz", {"verputz", "putz", "innenputz"}},
        {"dispersion", {"dispersion", "anstrich", "malerarbeiten"}},
        {"anstrich", {"anstrich", "dispersion", "farbe"}},
        {"gipskarton", {"gipskarton", "gk", "trockenbau"}},
        {"gk", {"gipskarton", "gk", "trockenbau"}},
        {"akustikplatte", {"akustikplatte", "akustik", "akustikdecke"}},
        {"akustik", {"akustik", "akustikplatte", "akustikdecke"}},
        {"metalldecke", {"metalldecke", "metall", "lamellendecke"}},
        {"rasterdecke", {"rasterdecke", "mineralfaser"}},
        {"prallwand", {"prallwand", "prallschutz"}},
        {"dammung", {"dammung", "warmedammung", "isolation"}},
        {"tapete", {"tapete", "vlies", "tapezieren"}},
    };
    return synonyms.value(word, QStringList{word});
}

// The unit as the surfaces write it: "m²" for the area units, "m" for the length units.
QString unitOf(const QString& folded)
{
    // Expects folded text, so "m²" arrives as "m2" and "Lfm." as "lfm.", which become "m²" and
    // "m". Other units, such as "stk", come back without blanks and dots and equal no surface's
    // unit.
    QString unit = folded;
    unit.remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
    if (unit == u"m2" || unit == u"qm" || unit == u"m^2")
        return QStringLiteral("m²");
    if (unit == u"m" || unit == u"lfm" || unit == u"lm" || unit == u"m1")
        return QStringLiteral("m");
    return unit;
}

} // namespace

namespace RoomSurfaces {

QString label(RoomSurface surface)
{
    return textsOf(surface).label;
}

QString metric(RoomSurface surface)
{
    return textsOf(surface).metric;
}

QString unit(RoomSurface surface)
{
    return textsOf(surface).unit;
}

QString name(RoomSurface surface)
{
    return textsOf(surface).name;
}

std::optional<RoomSurface> fromName(const QString& name)
{
    // Compares exactly, including case; an unknown name gives nullopt rather than a default
    // surface.
    for (RoomSurface surface : all)
        if (RoomSurfaces::name(surface) == name)
            return surface;
    return std::nullopt;
}

} // namespace RoomSurfaces

QString FinishLvMatcher::_fold(const QString& text)
{
    // Lower-casing comes first so that capital umlauts are caught by the replacements too. An
    // umlaut becomes one letter, not two: "Dämmung" gives "dammung", the spelling the tables use.
    QString folded = text.toLower();
    folded.replace(QChar(u'ä'), QLatin1Char('a'))
        .replace(QChar(u'ö'), QLatin1Char('o'))
        .replace(QChar(u'ü'), QLatin1Char('u'))
        .replace(QChar(u'ß'), QLatin1String("ss"))
        .replace(QChar(u'²'), QLatin1Char('2'));
    return folded;
}

QStringList FinishLvMatcher::_words(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    QStringList words;
    // "Linoleum 2,5 mm" splits into "linoleum", "2", "5" and "mm" and leaves only "linoleum".
    // Repeated words stay repeated, in text order.
    for (const QString& piece : _fold(text).split(separators, Qt::SkipEmptyParts))
        if (piece.size() >= 2 && !stopWords().contains(piece) && !digitsOnly.match(piece).hasMatch())
            words << piece;
    return words;
}

bool FinishLvMatcher::_hit(const QString& word, const QStringList& candidateWords)
{
    for (const QString& candidate : candidateWords) {
        if (candidate == word)
            return true;
        // German compounds match in both directions, so "boden" hits "holzboden" and the reverse.
        // Both words need 4 characters, as a short one such as "gk" would turn up inside unrelated
        // words; it must match exactly.
        if (word.size() >= 4 && candidate.size() >= 4 && (candidate.contains(word) || word.contains(candidate)))
            return true;
    }
    return false;
}

bool FinishLvMatcher::isNone(const QString& finish)
{
    static const QStringList noFinish{"kein ausbau", "ohne", "kein", "-", "–", "keine"};
    const QString folded = _fold(finish).trimmed();
    // Only "kein ausbau" may be followed by more text; "ohne" must stand alone, so "ohne Sockel"
    // still counts as a finish.
    return folded.isEmpty() || noFinish.contains(folded) || folded.startsWith(u"kein ausbau");
}

QList<FinishLvMatch> FinishLvMatcher::rank(RoomSurface surface, const QString& finish,
                                           const QList<FinishLvCandidate>& candidates)
{
    const bool skirting = surface == RoomSurface::skirting;
    // The skirting skips this check, but "ohne" yields nothing there either, since its only word
    // is a stop word.
    if (!skirting && isNone(finish))
        return {};
    const QStringList finishWords = _words(finish);
    const bool namesFlooring = std::any_of(finishWords.begin(), finishWords.end(),
                                           [](const QString& word) { return flooringMaterials().contains(word); });
    const QString surfaceUnit = RoomSurfaces::unit(surface);

    QList<FinishLvMatch> matches;
    QList<FinishLvCandidate> plain;
    for (const FinishLvCandidate& candidate : candidates) {
        // The unit is a hard filter: a position in "Stk" is dropped however well its text fits.
        if (unitOf(_fold(candidate.unit)) != surfaceUnit)
            continue;
        const QStringList words = _words(candidate.text);
        if (words.isEmpty())
            continue;
        QStringList matched;
        for (const QString& word : finishWords) {
            const QStringList synonyms = synonymsOf(word);
            // A finish word counts once, however many of its synonyms the candidate contains.
            if (std::any_of(synonyms.begin(), synonyms.end(),
                            [&](const QString& synonym) { return _hit(synonym, words); }))
                matched << word;
        }
        const QStringList& own = surfaceWords(surface);
        const bool surfaceHit =
            std::any_of(own.begin(), own.end(), [&](const QString& word) { return _hit(word, words); });
        // A candidate naming another surface's word is probably meant for that surface.
        int otherSurfaces = 0;
        for (RoomSurface other : RoomSurfaces::all) {
            // The skirting takes its finish from the floor, so floor words are expected there.
            // Without this exception "Sockelleiste Parkett" would lose 4 points for "parkett".
            if (other == surface || (skirting && other == RoomSurface::floor))
                continue;
            const QStringList& theirs = surfaceWords(other);
            // Compares whole words, unlike the surface's own test: by containment "wandbelag"
            // would hit the floor's "belag" and count against a wall position.
            if (std::any_of(theirs.begin(), theirs.end(), [&](const QString& word) { return words.contains(word); }))
                ++otherSurfaces;
        }
        // Length units also measure things other than skirtings, so a skirting candidate must name
        // one.
        if (skirting && !surfaceHit)
            continue;
        if (!matched.isEmpty()) {
            // For the wall finish "Putz", the text "Putz Wand" scores 3 + 2 = 5, "Putz Wand und
            // Decke" 3 + 2 - 4 = 1, and "Putz Decke" 3 - 4 = -1, which is dropped.
            const int score = 3 * int(matched.size()) + (surfaceHit ? 2 : 0) - 4 * otherSurfaces;
            if (score > 0)
                matches << FinishLvMatch{candidate, score, matched};
        } else if (skirting && namesFlooring) {
            // Names a skirting but shares no word with the finish, for instance "Sockelleiste
            // weiss" for a "Linoleum" floor. It is held back until all candidates have been seen.
            plain << candidate;
        }
    }
    // A plain skirting position is only proposed when it is the only one.
    if (matches.isEmpty() && plain.size() == 1)
        matches << FinishLvMatch{plain.front(), 1, {}};
    std::stable_sort(matches.begin(), matches.end(), [](const FinishLvMatch& a, const FinishLvMatch& b) {
        if (a.score != b.score)
            return a.score > b.score;
        // Numbers are compared as text, so "10.1" comes before "9.1"; equal ones keep the order of
        // the input.
        return a.candidate.number < b.candidate.number;
    });
    return matches;
}
