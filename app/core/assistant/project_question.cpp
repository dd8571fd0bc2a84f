/*
 * Reads a German question about a project with fixed patterns and word lists, giving a date range,
 * a status, a house, a level, the kinds of item asked for and the remaining words as search terms.
 * parse folds the question and lets rangeOf, statusOf and the place patterns look at the whole of
 * it, then goes through it word by word. That loop needs the earlier results, because it drops
 * words they have already accounted for. The word lists and patterns are written in folded form,
 * so a change to fold has to be carried into them.
 */
#include "core/assistant/project_question.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// Folded kind words; the folded word must equal one of them.
const QHash<QString, AskKind>& kindWords()
{
    // Built on first use and shared from then on; C++ makes the initialisation of a local static
    // thread-safe. Entries must be lower case with ae, oe, ue and ss, since "Mängel" arrives here
    // as "maengel". Each inflection needs its own entry, and a compound such as "mangelliste" is
    // not recognised as a kind.
    static const QHash<QString, AskKind> words = [] {
        QHash<QString, AskKind> map;
        const auto add = [&map](AskKind kind, std::initializer_list<const char*> list) {
            for (const char* word : list)
                map.insert(QString::fromLatin1(word), kind);
        };
        add(AskKind::defect, {"mangel", "maengel", "maengeln", "mangels"});
        add(AskKind::task, {"aufgabe", "aufgaben", "todo", "todos"});
        add(AskKind::rfi, {"rfi", "rfis", "rueckfrage", "rueckfragen", "entscheidung", "entscheidungen"});
        add(AskKind::schedule, {"termin", "termine", "terminen", "vorgang", "vorgaenge", "bauzeitenplan", "meilenstein",
                                "meilensteine", "terminplan"});
        add(AskKind::plan,
            {"plan", "plaene", "plaenen", "grundriss", "grundrisse", "schnitt", "schnitte", "ansicht", "ansichten"});
        add(AskKind::lv, {"lv", "position", "positionen", "leistungsverzeichnis", "lvs"});
        add(AskKind::company, {"firma", "firmen", "unternehmer", "beteiligte"});
        add(AskKind::help, {"anleitung", "anleitungen", "hilfe", "handbuch"});
        return map;
    }();
    return words;
}

const QSet<QString>& stopWords()
{
    // Looked up with whole folded words, after the kind words. Besides filler it holds words that
    // rangeOf, statusOf and the house pattern read from the question, such as "woche", "offen" and
    // "haus"; without an entry here they would end up among the search terms as well.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word : {"welche",
                                 "welcher",
                                 "welches",
                                 "was",
                                 "wie",
                                 "viele",
                                 "viel",
                                 "gibt",
                                 "es",
                                 "ist",
                                 "sind",
                                 "im",
                                 "in",
                                 "am",
                                 "an",
                                 "der",
                                 "die",
                                 "das",
                                 "den",
                                 "dem",
                                 "des",
                                 "ein",
                                 "eine",
                                 "einen",
                                 "einem",
                                 "und",
                                 "oder",
                                 "mit",
                                 "von",
                                 "vom",
                                 "bei",
                                 "beim",
                                 "fuer",
                                 "zu",
                                 "zum",
                                 "zur",
                                 "noch",
                                 "alle",
                                 "alles",
                                 "zeige",
                                 "zeig",
                                 "liste",
                                 "mir",
                                 "bitte",
                                 "habe",
                                 "haben",
                                 "hat",
                                 "wo",
                                 "wann",
                                 "wer",
                                 "auf",
                                 "aus",
                                 "nach",
                                 "bis",
                                 "seit",
                                 "ich",
                                 "wir",
                                 "uns",
                                 "unsere",
                                 "unser",
                                 "projekt",
                                 "kw",
                                 "sich",
                                 "gerade",
                                 "aktuell",
                                 "aktuelle",
                                 "aktuellen",
                                 "derzeit",
                                 "stehen",
                                 "steht",
                                 "laufen",
                                 "laeuft",
                                 "werden",
                                 "wird",
                                 "muss",
                                 "muessen",
                                 "soll",
                                 "sollen",
                                 "kann",
                                 "man",
                                 "mache",
                                 "machen",
                                 "geht",
                                 "ueber",
                                 "stand",
                                 "status",
                                 "haus",
                                 "geschoss",
                                 "woche",
                                 "tage",
                                 "tagen",
                                 "heute",
                                 "morgen",
                                 "diese",
                                 "dieser",
                                 "diesen",
                                 "naechste",
                                 "naechsten",
                                 "kommende",
                                 "kommenden",
                                 "monat",
                                 "faellig",
                                 "faellige",
                                 "faelligen",
                                 "offen",
                                 "offene",
                                 "offenen",
                                 "offener",
                                 "erledigt",
                                 "erledigte",
                                 "erledigten",
                                 "fertig",
                                 "fertige",
                                 "abgeschlossen",
                                 "abgeschlossene",
                                 "ueberfaellig",
                                 "ueberfaellige",
                                 "ueberfaelligen",
                                 "verspaetet",
                                 "verspaetete",
                                 "verzug",
                                 "gesamt"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Patterns over the folded question; \b and \w stay ASCII (no Unicode properties).
QRegularExpression folded(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern));
}

// Both days belong to the range, so a single day has the same date twice. The label has a second
// use: parse drops a number from the terms if it occurs in it.
struct Range {
    QDate from;
    QDate to;
    QString label;
};

// Tries the phrases in a fixed order and returns the first one found, so a question has one range
// at most. The order decides mixed wording: "heute morgen" means today, because heute is tested
// before morgen. Without a known phrase there is no range.
std::optional<Range> rangeOf(const QString& q, const QDate& today)
{
    static const QRegularExpression today_(folded("\\bheute\\b"));
    static const QRegularExpression tomorrow(folded("\\bmorgen\\b"));
    static const QRegularExpression nextWeek(folded("\\b(?:naechste|naechsten|kommende|kommenden)\\s+woche\\b"));
    static const QRegularExpression thisWeek(folded("\\b(?:diese|dieser|diesen)\\s+woche\\b"));
    static const QRegularExpression twoWeeks(folded("\\b(?:14\\s+tagen?|zwei\\s+wochen|2\\s+wochen)\\b"));
    static const QRegularExpression thisMonth(folded("\\b(?:diesen|dieser|diesem)\\s+monat\\b"));
    // Calendar days, not 24-hour steps: those land a day off across a change of summer time.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    if (today_.match(q).hasMatch())
        return Range{today, today, QStringLiteral("heute")};
    if (tomorrow.match(q).hasMatch())
        return Range{today.addDays(1), today.addDays(1), QStringLiteral("morgen")};
    // On Wednesday the 15th dayOfWeek is 3, so monday is the 13th and next week runs from the 20th
    // to the 26th. Sunday is day 7 and still belongs to the week that began six days earlier.
    if (nextWeek.match(q).hasMatch())
        return Range{monday.addDays(7), monday.addDays(13), QStringLiteral("nächste Woche")};
    if (thisWeek.match(q).hasMatch())
        return Range{monday, monday.addDays(6), QStringLiteral("diese Woche")};
    // Today is the first of the 14 days, hence 13: from the 15th the range ends on the 28th.
    if (twoWeeks.match(q).hasMatch())
        return Range{today, today.addDays(13), QStringLiteral("in den nächsten 14 Tagen")};
    if (thisMonth.match(q).hasMatch())
        return Range{QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), today.daysInMonth()),
                     QStringLiteral("diesen Monat")};
    return std::nullopt;
}

// The order settles questions that name several states: "offene überfällige Mängel" asks for
// overdue ones, the narrower meaning. `ranged` tells whether rangeOf found a range.
std::optional<AskStatus> statusOf(const QString& q, bool ranged)
{
    // The stems have no closing \b, so endings as in "ueberfaellige" or "offenen" match too. The
    // leading \b keeps "unfertig" from reading as done and "ueberfaellig" from matching the
    // pattern for due.
    static const QRegularExpression overdue(folded("\\b(?:ueberfaellig|verspaetet)|\\bverzug\\b"));
    static const QRegularExpression done(folded("\\b(?:erledigt|fertig|abgeschlossen)"));
    static const QRegularExpression open(folded("\\boffen"));
    static const QRegularExpression due(folded("\\bfaellig"));
    if (overdue.match(q).hasMatch())
        return AskStatus::overdue;
    if (done.match(q).hasMatch())
        return AskStatus::done;
    if (open.match(q).hasMatch())
        return AskStatus::open;
    // "Was ist diese Woche fällig" asks for open items dated in that week. Without a range the
    // word "fällig" sets no status.
    if (ranged && due.match(q).hasMatch())
        return AskStatus::open;
    return std::nullopt;
}

bool isDigits(const QString& word)
{
    // Accepts the ASCII digits only, not those of other scripts. The test for empty is needed
    // because all_of is true for an empty range.
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// Whatever the question does not mention keeps its default in the result. Range, status, house and
// level come from patterns over the whole text, since they can span several words; kinds and terms
// come from single words.
ProjectQuestion ProjectQuestion::parse(const QString& question, const ZarnDateTime& now)
{
    static const QRegularExpression house(folded("\\bhaus\\s+([a-z])\\b"));
    static const QRegularExpression level(folded("\\b(?:eg|e0|erdgeschoss|ug|u1|u2|untergeschoss|keller|dg|"
                                                 "dachgeschoss|o[1-9]|[1-9]\\.?\\s?(?:og|obergeschoss)|og|"
                                                 "obergeschoss)\\b"));
    static const QRegularExpression howTo(folded("^\\s*wie\\b"));
    static const QRegularExpression howMany(folded("\\bwie\\s+(?:viel|viele)\\b"));
    // Letters of any script, the digits 0–9, dots and hyphens make up a word.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}0-9.\\-]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression outerMarks(QStringLiteral("^[.\\-]+|[.\\-]+$"));

    ProjectQuestion result;
    const QString q = fold(question);
    // "heute" is the day in local time; the UTC date could be a day off around midnight.
    if (const std::optional<Range> range = rangeOf(q, now.toLocal().date())) {
        result.from = range->from;
        result.to = range->to;
        result.rangeLabel = range->label;
    }
    // Has to follow the range, because "fällig" only counts together with one.
    result.status = statusOf(q, result.from.has_value());
    // Takes a single letter only: "Haus C" gives "C", while "Haus Nord" gives no house and leaves
    // "nord" as a term.
    if (const QRegularExpressionMatch match = house.match(q); match.hasMatch())
        result.house = match.captured(1).toUpper();
    // Uses the whole match, since the number can stand before the word: "2. og" becomes "2.OG".
    if (const QRegularExpressionMatch match = level.match(q); match.hasMatch())
        result.level = normLevel(match.captured(0));

    // Keeps the kinds in the order they are mentioned and without repeats: "Pläne und Grundrisse"
    // gives plan once.
    const auto addKind = [&result](AskKind kind) {
        if (!result.kinds.contains(kind))
            result.kinds.append(kind);
    };
    const QString houseWord = result.house.toLower();
    // Splits the question as typed, not the folded text, so that asTyped can still hold "Türe" for
    // the term "tuere".
    for (const QString& token : question.split(separators, Qt::SkipEmptyParts)) {
        // Removes a full stop at the end of a sentence but keeps marks inside a word: "A-12."
        // becomes "A-12". A lone hyphen becomes empty and is skipped below.
        const QString typed = QString(token).remove(outerMarks);
        const QString word = fold(typed);
        if (word.isEmpty())
            continue;
        // Kind words only select kinds and never become search terms.
        if (const auto kind = kindWords().constFind(word); kind != kindWords().constEnd()) {
            addKind(*kind);
            continue;
        }
        // Words that name the house or level found above are dropped too. Comparing through
        // normLevel catches every spelling of the level: with "EG" found, "Erdgeschoss" is dropped
        // as well.
        if (stopWords().contains(word) || (!houseWord.isEmpty() && word == houseWord) ||
            (!result.level.isEmpty() && normLevel(word) == result.level))
            continue;
        // Single characters are too short to search for. In "in 14 Tagen" the 14 occurs in the
        // range label and is dropped; without such a range 14 stays a term.
        if (word.size() < 2 || (isDigits(word) && result.rangeLabel.contains(word)))
            continue;
        result.terms.append(word);
        result.asTyped.insert(word, typed);
    }
    // A question that begins with "wie" asks for instructions, unless it counts: "Wie erfasse ich
    // einen Mangel" gives defect and then help, "Wie viele Mängel" gives defect alone. help is
    // added to the kinds already found and does not replace them.
    if (howTo.match(q).hasMatch() && !howMany.match(q).hasMatch())
        addKind(AskKind::help);
    return result;
}

// Makes "Mängel", "MÄNGEL" and "maengel" equal. Texts are only comparable if both sides went
// through here. The result can be longer than the input, so positions in it do not fit the
// original text.
QString ProjectQuestion::fold(const QString& text)
{
    // Lower-casing comes first, so the replacements need to cover the small umlauts only.
    QString folded = text.toLower();
    folded.replace(QChar(u'ä'), QLatin1String("ae"))
        .replace(QChar(u'ö'), QLatin1String("oe"))
        .replace(QChar(u'ü'), QLatin1String("ue"))
        .replace(QChar(u'ß'), QLatin1String("ss"));
    return folded;
}

// Brings the spellings of a storey to one code: EG, DG, UG, "2.UG", "1.OG" and so on. The patterns
// are anchored at both ends, so the text must be a level and nothing else. A code passed in again
// comes out unchanged, as "2.OG" does.
QString ProjectQuestion::normLevel(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
    static const QRegularExpression ground(QStringLiteral("^(?:eg|e0|erdgeschoss|ebene0)$"));
    static const QRegularExpression upperNumbered(QStringLiteral("^(?:og?([0-9])|([0-9])\\.?(?:og|obergeschoss))$"));
    static const QRegularExpression upper(QStringLiteral("^(?:og|obergeschoss)$"));
    static const QRegularExpression lowerNumbered(QStringLiteral("^(?:ug?([0-9])|([0-9])\\.?(?:ug|untergeschoss))$"));
    static const QRegularExpression lower(QStringLiteral("^(?:ug|untergeschoss|keller|kg)$"));
    static const QRegularExpression roof(QStringLiteral("^(?:dg|dach|dachgeschoss|attika)$"));

    // Spaces, underscores and hyphens go, the dot stays: "2. Obergeschoss" becomes
    // "2.obergeschoss", which the numbered pattern accepts with or without its dot. Text made only
    // of separators gives an empty level.
    const QString key = fold(text).remove(separators);
    if (key.isEmpty())
        return {};
    if (ground.match(key).hasMatch())
        return QStringLiteral("EG");
    // The digit stands in the first group ("og2") or the second ("2.og").
    const auto digitOf = [](const QRegularExpressionMatch& match) {
        return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    };
    if (const QRegularExpressionMatch match = upperNumbered.match(key); match.hasMatch())
        return digitOf(match) + QLatin1String(".OG");
    // An upper floor without a number is taken as the first.
    if (upper.match(key).hasMatch())
        return QStringLiteral("1.OG");
    if (const QRegularExpressionMatch match = lowerNumbered.match(key); match.hasMatch()) {
        const QString digit = digitOf(match);
        // The first basement and one without a number are the same level: "u1", "1. UG" and
        // "Keller" all give "UG", while "u2" gives "2.UG".
        return digit == QLatin1String("1") ? QStringLiteral("UG") : digit + QLatin1String(".UG");
    }
    if (lower.match(key).hasMatch())
        return QStringLiteral("UG");
    if (roof.match(key).hasMatch())
        return QStringLiteral("DG");
    // An unknown level keeps its own wording, separators included, so that equal names still
    // compare equal: "Galerie 2" gives "GALERIE 2".
    return text.trimmed().toUpper();
}
