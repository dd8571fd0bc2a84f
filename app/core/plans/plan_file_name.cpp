/*
 * Turns a plan's file name and folder path into number, title, revision, discipline, plan type,
 * house, level and status. parse() cuts suffix, revision and scale out of the name, then hands the
 * remaining stem to the first of three forms that fits: letter code, PLAN code or free text. A
 * level or plan type the form leaves open is sought in the title, a discipline in the folder path,
 * and fixed defaults come last. The text lookups and normalised keys can also be called on their
 * own. Shared state is limited to tables and patterns that do not change once built.
 */
#include "core/plans/plan_file_name.h"
#include "core/plans/plan_text_patterns.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <vector>

namespace {

using PlanTextPatterns::caseless;
using PlanTextPatterns::exact;

using Pair = std::pair<const char*, const char*>;

// The label of key in table, or empty.
QString lookup(const Pair* begin, const Pair* end, const QString& key)
{
    // The comparison is exact and case-sensitive, so callers upper-case the key first. Codes are
    // read as Latin-1 and must stay plain ASCII; labels are UTF-8 and may hold umlauts.
    for (const Pair* it = begin; it != end; ++it)
        if (key == QLatin1String(it->first))
            return QString::fromUtf8(it->second);
    return {};
}

// Takes the table by reference so that N comes from the array type; a table can grow without a
// count to adjust.
template <std::size_t N> QString lookup(const Pair (&table)[N], const QString& key)
{
    return lookup(table, table + N, key);
}

// Also decides whether a part counts as a plan at all: without a leading PLAN, letterPlanForm
// takes a part only if its code stands here, so a new entry makes more names match.
const Pair letterDisciplines[] = {
    {"A", "Architektur"}, {"T", "Tragwerk"},      {"S", "Tragwerk"},  {"E", "Elektro"},
    {"H", "Haustechnik"}, {"HLS", "Haustechnik"}, {"SAN", "Sanitär"}, {"L", "Lüftung"},
};

// Looked up with the segment right before PLAN, "AR" in "PRJ-AR-PLAN-C". An unlisted code is no
// error: the discipline stays empty and parse() goes on to the folder path.
const Pair codeDisciplines[] = {
    {"AR", "Architektur"},  {"ARC", "Architektur"},   {"BI", "Tragwerk"},    {"TW", "Tragwerk"}, {"ST", "Tragwerk"},
    {"BM", "Tragwerk"},     {"EL", "Elektro"},        {"ELE", "Elektro"},    {"SA", "Sanitär"},  {"SAN", "Sanitär"},
    {"HE", "Heizung"},      {"HZ", "Heizung"},        {"FBH", "Heizung"},    {"LU", "Lüftung"},  {"LUE", "Lüftung"},
    {"KOO", "Haustechnik"}, {"HLKSE", "Haustechnik"}, {"AS", "Haustechnik"}, {"GA", "Umgebung"}, {"LA", "Umgebung"},
};

// Also the order in which the labels are searched in titles.
const Pair planTypes[] = {
    {"GR", "Grundriss"},      {"SC", "Schnitt"},
    {"AN", "Ansicht"},        {"DET", "Detail"},
    {"DS", "Deckenspiegel"},  {"POL", "Polierplan"},
    {"IA", "Wandabwicklung"}, {"FACHM", "Fachplan"},
    {"SCHEM", "Schema"},      {"AUSSP", "Aussparungsplan"},
    {"UB", "Übersicht"},      {"BTK", "Bauteilkatalog"},
    {"AF", "Detail"},
};

// Keywords are matched as parts of the lower-cased path, so they must be lower case, and the first
// matching row wins wherever its word stands in the path. "Aussentüren" contains both "aussentür"
// and "türen" and becomes Fassade only because that row comes first.
const Pair folderDisciplines[] = {
    {"architekt", "Architektur"}, {"baumeister", "Tragwerk"}, {"betonfertig", "Tragwerk"},
    {"statik", "Tragwerk"},       {"tragwerk", "Tragwerk"},   {"tiefbau", "Tragwerk"},
    {"holzbau", "Tragwerk"},      {"elektro", "Elektro"},     {"sicherheit", "Elektro"},
    {"sanit", "Sanitär"},         {"heizung", "Heizung"},     {"lüftung", "Lüftung"},
    {"lueftung", "Lüftung"},      {"hlkse", "Haustechnik"},   {"aufz", "Haustechnik"},
    {"kanalisation", "Umgebung"}, {"gärtner", "Umgebung"},    {"verkleidung", "Fassade"},
    {"fenster", "Fassade"},       {"pfosten", "Fassade"},     {"aussentür", "Fassade"},
    {"spengler", "Fassade"},      {"trockenbau", "Ausbau"},   {"türen", "Ausbau"},
    {"schreiner", "Ausbau"},      {"boden", "Ausbau"},        {"decken", "Ausbau"},
    {"wand", "Ausbau"},           {"küche", "Ausbau"},        {"brandschutz", "Sonstige"},
};

struct LevelWord {
    QRegularExpression pattern;
    QString label;
};

// The fixed patterns, compiled together on first use.
struct FileNamePatterns {
    QRegularExpression pdfSuffix = caseless("\\.pdf$");
    // The value follows directly or after one separator and must end at a separator or the end of
    // the name, which keeps longer words out: "_Revision" does not match. "A-101_Rev-b" gives "b".
    QRegularExpression rev = exact("(?:^|[_\\-\\s.])(?:REV|Rev|rev|INDEX|Index|index|IDX|Idx|Ind)[\\s_\\-.]?"
                                   "([A-Za-z0-9]{1,3})(?=$|[_\\-\\s.])");
    // A separator or the start must come before the scale, so the last "1" of "101-50" is not
    // taken for one. "Schnitt_M1-50" loses "_M1-50".
    QRegularExpression scale = exact("(?:^|[_\\-\\s])M?\\s?1[:\\-_](\\d{1,4})(?=$|[_\\-\\s.])");
    QRegularExpression trailingSeparators = exact("[_\\-\\s]+$");
    QRegularExpression letterPlan = caseless("^(?:PLAN[-\\s])?([A-Z]{1,3})-(\\d{2,4}[a-z]?)(?:-(.+))?$");
    QRegularExpression letterPrefix = exact("^[A-Z0-9]{2,8}(?:-[A-Z0-9]{2,8})?$");
    QRegularExpression house = caseless("\\b(?:HAUS|GEBÄUDE|GEBAEUDE|BAUTEIL|TRAKT)\\s+([A-Z0-9]{1,2})\\b");
    // The neighbours are only looked at, not consumed, so chained letters match one after the
    // other: "A-B-C" keeps both hyphens.
    QRegularExpression keptHyphen = exact("(?<=^|-)([A-Z])-(?=[A-Z](?:-|$))");
    QRegularExpression whiteSpace = exact("\\s+");
    // Needs at least two digits and a blank after them, so "3 Schnitt" and a bare "101" have no
    // free number. "A 101.2 Grundriss" gives "A 101.2".
    QRegularExpression freeNumber = exact("^([A-Z]{0,3}\\s?-?\\d{2,4}(?:[.\\-]\\d{1,3})*)\\s");
    QRegularExpression productWord = caseless("^ZARNOVA\\s+");
    QRegularExpression capitalRun = exact("[A-ZÄÖÜ]{3}");
    QRegularExpression numberedWord = exact("^(\\d+\\.)([A-ZÄÖÜ]{3,})$");
    QRegularExpression singleCapital = exact("^[A-ZÄÖÜ]$");
    QRegularExpression digit = exact("\\d");
    // levelFromText takes the match that starts first. A numbered form starts at its digit and so
    // beats the bare word behind it: in "3. UNTERGESCHOSS" the 3.UG row matches at 0, the UG row
    // at 3. A bare "OBERGESCHOSS" counts as 1.OG, while a bare "OG" matches no row.
    std::array<LevelWord, 8> levelWords{{
        {caseless("\\b3\\.?\\s?UNTERGESCHOSS\\b|\\b3\\.\\s?UG\\b"), QStringLiteral("3.UG")},
        {caseless("\\b2\\.?\\s?UNTERGESCHOSS\\b|\\b2\\.\\s?UG\\b"), QStringLiteral("2.UG")},
        {caseless("\\bUNTERGESCHOSS\\b|\\bKELLERGESCHOSS\\b|\\bKELLER\\b|\\bUG\\b|\\bKG\\b"), QStringLiteral("UG")},
        {caseless("\\bERDGESCHOSS\\b|\\bEG\\b"), QStringLiteral("EG")},
        {caseless("\\b3\\.?\\s?OBERGESCHOSS\\b|\\b3\\.\\s?OG\\b"), QStringLiteral("3.OG")},
        {caseless("\\b2\\.?\\s?OBERGESCHOSS\\b|\\b2\\.\\s?OG\\b"), QStringLiteral("2.OG")},
        {caseless("\\b1\\.?\\s?OBERGESCHOSS\\b|\\b1\\.\\s?OG\\b|\\bOBERGESCHOSS\\b"), QStringLiteral("1.OG")},
        {caseless("\\bDACHGESCHOSS\\b|\\bDACH\\b|\\bDG\\b"), QStringLiteral("DG")},
    }};
};

const FileNamePatterns& fileNamePatterns()
{
    static const FileNamePatterns compiled;
    return compiled;
}

// Cuts the first match (its leading separator included, the looked-ahead one not) out of text;
// returns group 1 of it, or empty without a match.
QString cutFirst(QString& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QString group = match.captured(1);
    // The looked-ahead separator stays behind, so the neighbours do not run together:
    // "A-101_Rev-b_Nord" becomes "A-101_Nord".
    text.remove(match.capturedStart(0), match.capturedLength(0));
    text = text.trimmed();
    return group;
}

// The first plan type label, in table order, that the title contains; empty when none.
QString planTypeInTitle(const QString& title)
{
    // Labels with their lower-case forms, made once.
    static const std::vector<std::pair<QString, QString>> labels = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const Pair& type : planTypes) {
            const QString label = QString::fromUtf8(type.second);
            out.emplace_back(label, label.toLower());
        }
        return out;
    }();
    const QString lower = title.toLower();
    // Table order decides, not the position in the title: "Detailschnitt" contains both "detail"
    // and "schnitt" and becomes Schnitt, the earlier row.
    for (const auto& [label, key] : labels)
        if (lower.contains(key))
            return label;
    return {};
}

// Hyphens between single capitals (W-C) stay; every other hyphen reads as a blank.
QString readableTitle(const QString& text)
{
    const FileNamePatterns& p = fileNamePatterns();
    const QChar keep(u'\0');
    QString title = text;
    // Hyphens to keep are parked as a null character, which neither the hyphen nor the white space
    // replacement touches, and are put back at the end: "W-C-Anlage" becomes "W-C Anlage".
    title.replace(p.keptHyphen, QStringLiteral("\\1") + keep);
    title.replace(QLatin1Char('-'), QLatin1Char(' '));
    title.replace(p.whiteSpace, QStringLiteral(" "));
    title = title.trimmed();
    title.replace(keep, QLatin1Char('-'));
    return title;
}

// An all-capitals title in word case ("1.OBERGESCHOSS WEST" -> "1.Obergeschoss West"); codes,
// single letters and words with digits stay as written.
QString capitalised(const QString& input)
{
    const FileNamePatterns& p = fileNamePatterns();
    const QString text = input.trimmed();
    // One lower-case letter is enough to leave the whole title as written, and so is the lack of
    // three capitals in a row, as in "EG".
    if (text.isEmpty() || text != text.toUpper() || !p.capitalRun.match(text).hasMatch())
        return text;
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (word.isEmpty())
            continue;
        // Must come before the digit test, which would leave "1.OBERGESCHOSS" in capitals.
        if (const QRegularExpressionMatch numbered = p.numberedWord.match(word); numbered.hasMatch()) {
            const QString name = numbered.captured(2);
            word = numbered.captured(1) + name.left(1) + name.mid(1).toLower();
        } else if (p.singleCapital.match(word).hasMatch() || p.digit.match(word).hasMatch() || word.size() < 3) {
            continue;
        } else {
            word = word.left(1) + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

// What each form hands to parse(). An empty field means that the form found nothing there; parse()
// relies on this to choose its fallbacks.
struct FormResult {
    QString number;
    QString title;
    QString planType;
    QString discipline;
    QString house;
    QString level;
};

// "PRJ_A-101-Grundriss-EG", "PLAN-E-12-W-C-Anlage_X": a letter code and a number in one of the
// "_"-separated parts.
std::optional<FormResult> letterPlanForm(const QString& stem)
{
    const FileNamePatterns& p = fileNamePatterns();
    QStringList parts;
    // Empty parts are dropped, so a doubled "_" does not shift the index: in "PRJ__A-101-Schnitt"
    // the plan is still part 1 and gets its prefix.
    for (const QString& part : stem.split(QLatin1Char('_')))
        if (const QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts.append(trimmed);
    if (parts.size() < 2)
        return std::nullopt;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRegularExpressionMatch match = p.letterPlan.match(parts[i]);
        if (!match.hasMatch())
            continue;
        const QString code = match.captured(1).toUpper();
        const QString discipline = lookup(letterDisciplines, code);
        // A leading PLAN is enough; otherwise a known letter code and a title are both needed. A
        // part that fails is skipped and the next one tried.
        const bool taken =
            parts[i].toUpper().startsWith(QLatin1String("PLAN")) || (match.hasCaptured(3) && !discipline.isEmpty());
        if (!taken)
            continue;
        // A short code joins the number only as the first part, with the plan as the second.
        // "PRJ_A-101-Grundriss-EG" gives number "PRJ-A-101" and title "Grundriss EG".
        const QString prefix = i == 1 && p.letterPrefix.match(parts[0]).hasMatch() ? parts[0] : QString();
        FormResult form;
        form.number =
            (prefix.isEmpty() ? QString() : prefix + QLatin1Char('-')) + code + QLatin1Char('-') + match.captured(2);
        form.title = readableTitle(match.captured(3));
        form.discipline = discipline;
        form.planType = planTypeInTitle(form.title);
        return form;
    }
    return std::nullopt;
}

// "PRJ-AR-PLAN-C-GR-E0-AP": project, discipline code, PLAN, house, kind, level, running part and
// an optional title.
FormResult planCodeForm(const QStringList& segments, qsizetype planIndex)
{
    // Needs a planIndex of at least 2 and one segment after PLAN, because the segments before PLAN
    // and rest[0] are read without a check; parse() tests both before the call.
    FormResult form;
    form.discipline = lookup(codeDisciplines, segments[planIndex - 1].trimmed().toUpper());
    const QString lead = segments.mid(0, planIndex - 2).join(QLatin1Char('-')).trimmed();
    QStringList rest;
    for (qsizetype i = planIndex + 1; i < segments.size(); ++i)
        rest.append(segments[i].trimmed());
    const qsizetype k = rest.size();
    const QString houseCode = rest[0].toUpper();
    const QString kindCode = k >= 2 ? rest[1].toUpper() : QString();
    const QString levelCode = k >= 3 ? rest[2].toUpper() : QString();
    const QString typeLabel = lookup(planTypes, kindCode);
    form.planType = typeLabel;
    form.level = PlanFileName::levelForCode(levelCode).value_or(QString());
    const QString titleText = k >= 5 ? rest.mid(4).join(QLatin1Char('-')).trimmed() : QString();
    // Covers the two segments before PLAN, PLAN itself and up to four after it, so title segments
    // stay out. "PRJ-AR-PLAN-C-GR-E0-AP" goes into the number whole; with "07-" in front, the lead
    // "07" becomes the number instead.
    const QString code = segments.mid(planIndex - 2, 2 + 1 + std::min<qsizetype>(k, 4)).join(QLatin1Char('-'));
    const bool singleLetter = houseCode.size() == 1 && houseCode[0] >= u'A' && houseCode[0] <= u'Z';
    if (!titleText.isEmpty()) {
        form.title = capitalised(QString(titleText).replace(QLatin1Char('_'), QLatin1Char(' ')));
    } else {
        // Without a title segment the title is built from the codes: C, GR and E0 give "Grundriss
        // · Haus C · EG". An unknown kind appears as its code, and empty items are removed so that
        // no stray dots remain.
        QStringList items{typeLabel.isEmpty() ? kindCode : typeLabel};
        if (singleLetter && houseCode[0] <= u'E')
            items.append(QStringLiteral("Haus ") + houseCode);
        items.append(form.level);
        items.removeAll(QString());
        form.title = items.join(QStringLiteral(" · "));
    }
    // Letters A to H set the house, but only A to E appear in a built title, so for F the house is
    // in this field alone.
    if (singleLetter && houseCode[0] <= u'H')
        form.house = QStringLiteral("Haus ") + houseCode;
    form.number = lead.isEmpty() ? code : lead;
    return form;
}

// Anything else: an optional leading number ("A 101 Grundriss") and the rest as the title.
FormResult freeForm(const QString& stem)
{
    const FileNamePatterns& p = fileNamePatterns();
    FormResult form;
    // Needed for more than looks: "_" counts as a word character in the patterns, so their word
    // boundaries would not find the level in "Plan_EG".
    QString text = QString(stem).replace(QLatin1Char('_'), QLatin1Char(' '));
    text.replace(p.whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (const QRegularExpressionMatch match = p.freeNumber.match(text); match.hasMatch()) {
        form.number = match.captured(1).trimmed();
        text = text.mid(match.capturedEnd(0)).trimmed();
    } else {
        // The whole stem, "_" included, serves as the number, so that the plan still has a key.
        form.number = stem;
    }
    form.title = text.remove(p.productWord);
    form.planType = planTypeInTitle(form.title);
    return form;
}

} // namespace

PlanFileInfo PlanFileName::parse(const QString& fileName, const QString& folderPath)
{
    const FileNamePatterns& p = fileNamePatterns();
    QString name = QString(fileName).remove(p.pdfSuffix).trimmed();
    // Traced: "PRJ_A-101-Schnitt_1-50_Rev-b.pdf" gives revision "B", loses "_1-50" and leaves the
    // stem "PRJ_A-101-Schnitt", from which letterPlanForm makes number "PRJ-A-101" and title
    // "Schnitt".
    const QString revision = cutFirst(name, p.rev).toUpper();
    // The scale only goes so that it does not read as a number or title.
    cutFirst(name, p.scale);
    const QString stem = name.remove(p.trailingSeparators);

    const QStringList segments = stem.split(QLatin1Char('-'));
    qsizetype planIndex = -1;
    for (qsizetype i = 0; i < segments.size() && planIndex < 0; ++i)
        if (segments[i].trimmed().toUpper() == QLatin1String("PLAN"))
            planIndex = i;

    FormResult form;
    if (std::optional<FormResult> letter = letterPlanForm(stem))
        form = *letter;
    else if (planIndex >= 2 && planIndex + 1 < segments.size())
        form = planCodeForm(segments, planIndex);
    else
        form = freeForm(stem);

    // A house in the title overrides the one from the code, while the level below is read from the
    // title only if the code gave none.
    if (const QString house = houseFromText(form.title); !house.isEmpty())
        form.house = house;
    if (form.level.isEmpty())
        form.level = levelFromText(form.title);
    if (form.discipline.isEmpty())
        form.discipline = disciplineFromPath(folderPath);
    // A plan with a level but no recognised type is taken for a floor plan.
    if (form.planType.isEmpty())
        form.planType = form.level.isEmpty() ? QStringLiteral("Plan") : QStringLiteral("Grundriss");

    PlanFileInfo info;
    info.number = form.number.isEmpty() ? stem : form.number;
    info.title = form.title.isEmpty() ? stem : form.title;
    info.revision = revision.isEmpty() ? QStringLiteral("0") : revision;
    info.discipline = form.discipline.isEmpty() ? QStringLiteral("Architektur") : form.discipline;
    info.planType = form.planType;
    info.house = form.house;
    info.level = form.level;
    info.status = statusFromPath(folderPath);
    return info;
}

QString PlanFileName::normalizeName(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s._\\-/]+"));
    // Separators go before the words are shortened, so "3. Ober-Geschoss" and "3.OG" both end as
    // "3og".
    QString key = text.toLower();
    key.remove(separators);
    // The order matters: "kellergeschoss" must go before "keller".
    static const std::pair<const char*, const char*> words[] = {
        {"erdgeschoss", "eg"},  {"untergeschoss", "ug"}, {"kellergeschoss", "ug"}, {"keller", "ug"},
        {"dachgeschoss", "dg"}, {"obergeschoss", "og"},  {"gebäude", "haus"},      {"gebaeude", "haus"},
    };
    for (const auto& [from, to] : words)
        key.replace(QString::fromUtf8(from), QString::fromUtf8(to));
    // A bare upper floor means the first, so "Obergeschoss" and "1. OG" share the key "1og".
    if (key == QLatin1String("og"))
        key = QStringLiteral("1og");
    return key;
}

QString PlanFileName::levelFromText(const QString& text)
{
    QString label;
    qsizetype earliest = -1;
    for (const LevelWord& word : fileNamePatterns().levelWords) {
        const QRegularExpressionMatch match = word.pattern.match(text);
        // On equal starts the earlier word of the table stays.
        if (match.hasMatch() && (earliest < 0 || match.capturedStart(0) < earliest)) {
            earliest = match.capturedStart(0);
            label = word.label;
        }
    }
    return label;
}

QString PlanFileName::houseFromText(const QString& text)
{
    const QRegularExpressionMatch house = fileNamePatterns().house.match(text);
    return house.hasMatch() ? QStringLiteral("Haus ") + house.captured(1).toUpper() : QString();
}

std::optional<QString> PlanFileName::levelForCode(const QString& code)
{
    static const std::pair<const char*, const char*> table[] = {
        {"U3", "3.UG"}, {"U2", "2.UG"}, {"U1", "UG"},   {"UG", "UG"},   {"KG", "UG"}, {"E0", "EG"}, {"EG", "EG"},
        {"O1", "1.OG"}, {"O2", "2.OG"}, {"O3", "3.OG"}, {"O4", "4.OG"}, {"DA", "DG"}, {"DG", "DG"},
    };
    const QString key = code.trimmed().toUpper();
    for (const auto& [from, label] : table) {
        if (key == QLatin1String(from))
            return QString::fromLatin1(label);
    }
    // planCodeForm turns this into an empty level, and parse() then tries the title.
    return std::nullopt;
}

QString PlanFileName::disciplineFromPath(const QString& path)
{
    static const std::vector<std::pair<QString, QString>> keywords = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const Pair& keyword : folderDisciplines)
            out.emplace_back(QString::fromUtf8(keyword.first), QString::fromUtf8(keyword.second));
        return out;
    }();
    if (path.isEmpty())
        return {};
    const QString lower = path.toLower();
    for (const auto& [keyword, discipline] : keywords)
        if (lower.contains(keyword))
            return discipline;
    return {};
}

QString PlanFileName::statusFromPath(const QString& path)
{
    const QString lower = path.toLower();
    // Release words first: a released copy inside an archive folder still counts as released.
    if (lower.contains(QLatin1String("freigeg")) || lower.contains(QLatin1String("freigeb")))
        return QStringLiteral("Freigegeben");
    if (lower.contains(QLatin1String("vorabzug")))
        return QStringLiteral("Vorabzug");
    // The word with "ü" has to be a QStringLiteral: QLatin1String would read its two UTF-8 bytes
    // as two characters and miss the match.
    if (lower.contains(QLatin1String("archiv")) || lower.contains(QStringLiteral("ungültig")) ||
        lower.contains(QLatin1String("ersetzt")))
        return QStringLiteral("Archiv");
    // Also the result for an empty path, that is for a file directly in the root.
    return QStringLiteral("In Bearbeitung");
}
