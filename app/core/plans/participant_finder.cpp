/*
 * Picks the companies and public bodies named in plan texts and merges them into one list of
 * participants. The texts are read folder by folder, and a name has to recur within its folder
 * unless that folder has a single text. Names that pass are merged across folders, collecting
 * spellings, folders, an e-mail address and the trade from the folder path; consortium names in
 * the folder path itself join them directly. At the end the best spelling is chosen and the list
 * is sorted by role. The merge depends on the order of the folders, since the first finding sets
 * key and role.
 */
#include "core/plans/participant_finder.h"
#include "core/plans/plan_text_patterns.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

using PlanTextPatterns::caseless;
using PlanTextPatterns::exact;

// Found anywhere in the name as a whole word. Besides setting the role, a match lets lineCandidate
// accept a name that has no legal form.
const QRegularExpression& clientPattern()
{
    static const QRegularExpression pattern =
        caseless("\\b(stabsstelle|landesverwaltung|bauherr(?:schaft)?|hochbauamt)\\b");
    return pattern;
}

// Has to open the name, so a company that merely mentions a "Gemeinde" later on is no authority.
const QRegularExpression& authorityPattern()
{
    static const QRegularExpression pattern = caseless("^(amt für|amt fuer|gemeinde|baubehörde|bauamt)\\b");
    return pattern;
}

// Expects text that has been through fold(), as the words are lower case without umlauts.
bool isRoleWord(const QString& folded)
{
    static const QSet<QString> words{QStringLiteral("bauherr"),   QStringLiteral("bauherrschaft"),
                                     QStringLiteral("architekt"), QStringLiteral("architekten"),
                                     QStringLiteral("planer"),    QStringLiteral("unternehmer")};
    return words.contains(folded);
}

QStringList blankWords(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList whiteWords(const QString& text)
{
    static const QRegularExpression white(QStringLiteral("\\s+"));
    return text.split(white, Qt::SkipEmptyParts);
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
}

// The second comparison asks for at least one letter, so "123" is not in capitals.
bool allCapitals(const QString& text)
{
    return text == text.toUpper() && text != text.toLower();
}

// The longer words of a name, folded, for telling whether two client names overlap. Very common
// ones are left out because they would link unrelated offices.
QSet<QString> significant(const QString& name)
{
    static const QSet<QString> never{QStringLiteral("fuer"), QStringLiteral("liechtenstein"), QStringLiteral("landes")};
    QSet<QString> words;
    for (const QString& word : whiteWords(name)) {
        const QString folded = ParticipantFinder::fold(word);
        if (folded.size() >= 5 && !never.contains(folded))
            words.insert(folded);
    }
    return words;
}

// Replaces a spelling only to get away from capitals; otherwise the earlier one stays.
QString prettier(const QString& current, const QString& variant)
{
    return allCapitals(current) && !allCapitals(variant) ? variant : current;
}

// The order of the tests matters. "Amt für Landschaft" holds a planner word but is an authority,
// and a label starting with "Bauherr" makes a client of a name that gives no hint. Planner words
// count inside longer words as well, and whatever matches nothing is a contractor.
ParticipantRole roleOf(const QString& name, const QString& label)
{
    static const QRegularExpression planner = caseless("architekt|ingenieur|planung|planer|haustechnik|brandschutz|"
                                                       "bauphysik|statik|landschaft|geometer|consulting|engineering|"
                                                       "planing");
    if (clientPattern().match(name).hasMatch() || label.toLower().startsWith(QLatin1String("bauherr")))
        return ParticipantRole::client;
    if (authorityPattern().match(name).hasMatch())
        return ParticipantRole::authority;
    if (planner.match(name).hasMatch() || planner.match(label).hasMatch())
        return ParticipantRole::planner;
    return ParticipantRole::contractor;
}

using Trade = std::pair<QString, QString>;

// The candidates in the order of their creation, each under its folded key.
struct CandidateMap {
    QStringList keys;
    QList<ParticipantCandidate> candidates;

    bool sameParty(const ParticipantCandidate& existing, const QString& existingKey, const QString& name,
                   const QString& key, ParticipantRole role) const
    {
        // One key beginning with the other covers a name with something appended, such as a place.
        // Both need 15 characters, since short keys would merge different firms by chance.
        if (existingKey.size() >= 15 && key.size() >= 15 &&
            (existingKey.startsWith(key) || key.startsWith(existingKey)))
            return true;
        // Ignores word order and punctuation: "Nord Bau AG" and "Bau Nord AG" are one party.
        if (ParticipantFinder::wordKey(existing.name) == ParticipantFinder::wordKey(name))
            return true;
        if (existing.role != ParticipantRole::client || role != ParticipantRole::client)
            return false;
        // Clients alone may merge on a partial overlap: "Stabsstelle Bauten" and "Landesverwaltung
        // Stabsstelle Bauten" share two long words. For companies two shared words would prove too
        // little.
        return significant(existing.name).intersect(significant(name)).size() >= 2;
    }

    // Merges one finding into the list or appends a new candidate. keys and candidates run in
    // parallel and must grow together, because an index found in one is used in the other.
    void add(const QString& name, const QString& label, const Trade& trade, const QString& folder, const QString& email)
    {
        const ParticipantRole role = roleOf(name, label);
        QString key = ParticipantFinder::fold(name);
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            if (sameParty(candidates[i], keys[i], name, key, role)) {
                // The first match wins, and its key replaces the new one so that the lookup below
                // lands on that candidate.
                key = keys[i];
                break;
            }
        }
        // Also catches equal keys that sameParty does not join: "Nordbau AG" and "Nord Bau AG"
        // both fold to "nordbauag" but differ in their words and are too short for the prefix
        // test.
        const qsizetype at = keys.indexOf(key);
        if (at < 0) {
            ParticipantCandidate created;
            created.name = name;
            created.role = role;
            created.email = email;
            created.nameCounts = {{name, 1}};
            created.folders = {folder};
            // Clients, authorities and architects get no trade, even if they were found in a
            // trade's folder.
            const bool withTrade =
                role == ParticipantRole::contractor ||
                (role == ParticipantRole::planner && !name.contains(QLatin1String("architekt"), Qt::CaseInsensitive));
            if (withTrade) {
                created.tradeCode = trade.first;
                created.trade = trade.second;
            }
            keys.append(key);
            candidates.append(created);
            return;
        }
        // Key and role stay as the first finding set them; only spelling, folders, e-mail and
        // trade can still change.
        ParticipantCandidate& found = candidates[at];
        const auto variant = std::find_if(found.nameCounts.begin(), found.nameCounts.end(),
                                          [&](const std::pair<QString, int>& entry) { return entry.first == name; });
        if (variant == found.nameCounts.end())
            found.nameCounts.append({name, 1});
        else
            ++variant->second;
        found.name = prettier(found.name, name);
        if (!found.folders.contains(folder))
            found.folders.append(folder);
        if (found.email.isEmpty())
            found.email = email;
        // Fills a gap but never overwrites, so a contractor found in several trade folders keeps
        // the first trade.
        if (found.role == ParticipantRole::contractor && found.tradeCode.isEmpty() && !trade.first.isEmpty()) {
            found.tradeCode = trade.first;
            found.trade = trade.second;
        }
    }
};

// The most often written variant, not one entirely in capitals while another exists.
QString preferredVariant(const QList<std::pair<QString, int>>& counts)
{
    const std::pair<QString, int>* best = nullptr;
    for (const auto& entry : counts) {
        // A spelling with small letters beats one in capitals regardless of counts: "Nord AG"
        // found once wins over "NORD AG" found five times. Among equals the higher count wins, and
        // a tie keeps the earlier spelling.
        if (!best || (allCapitals(best->first) && !allCapitals(entry.first)) ||
            (allCapitals(best->first) == allCapitals(entry.first) && entry.second > best->second))
            best = &entry;
    }
    return best ? best->first : QString();
}

// What one folder's texts name often enough, in the order of first finding.
struct FolderFinding {
    // The hashes below have no fixed order, so this list keeps the merge repeatable.
    QStringList order;
    // Number of texts that contain the name, not number of lines.
    QHash<QString, int> texts;
    QHash<QString, ParticipantLine> firstLine;
    QHash<QString, QString> email;

    void read(const QString& text)
    {
        static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+"));
        static const QRegularExpression address = exact("[\\w.+-]+@[\\w-]+\\.[\\w.]+");
        const QStringList lines = text.split(lineEnds);
        // Started afresh for each text, so a name on three lines of one plan still counts once.
        QSet<QString> counted;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const std::optional<ParticipantLine> line = ParticipantFinder::lineCandidate(lines[i]);
            if (!line)
                continue;
            const QString key = ParticipantFinder::fold(line->name);
            // Keys under four characters are too short to tell names apart.
            if (key.size() < 4 || counted.contains(key))
                continue;
            counted.insert(key);
            if (!texts.contains(key)) {
                order.append(key);
                firstLine.insert(key, *line);
            }
            ++texts[key];
            // In effect the address comes from the line after the name, as a line with an @ never
            // passes lineCandidate. A name still without one is tried again in the folder's next
            // text, and the first address found stays.
            for (qsizetype j = i; j <= i + 1 && j < lines.size() && !email.contains(key); ++j) {
                const QRegularExpressionMatch match = address.match(lines[j]);
                if (match.hasMatch())
                    email.insert(key, match.captured(0).toLower());
            }
        }
    }
};

} // namespace

QList<ParticipantCandidate> ParticipantFinder::find(const QList<PlanFolderText>& folders)
{
    static const QRegularExpression arge = caseless("\\bARGE\\s+[A-ZÄÖÜ0-9_&+.\\-]{3,}");
    CandidateMap map;
    for (const PlanFolderText& folder : folders) {
        const Trade trade = tradeOf(folder.folder);
        FolderFinding finding;
        for (const QString& text : folder.texts)
            finding.read(text);
        // In a folder of three texts, a name found in one of them is dropped; with a single text,
        // one finding has to do.
        const int threshold = folder.texts.size() < 2 ? 1 : 2;
        for (const QString& key : std::as_const(finding.order)) {
            if (finding.texts.value(key) < threshold)
                continue;
            const ParticipantLine& line = finding.firstLine[key];
            map.add(line.name, line.label, trade, folder.folder, finding.email.value(key));
        }
        // A consortium in the folder path needs no support from the texts. The pattern ends at the
        // first blank after the name, so "ARGE Nord Bau" gives "ARGE Nord".
        for (auto it = arge.globalMatch(folder.folder); it.hasNext();)
            map.add(it.next().captured(0).trimmed(), QString(), trade, folder.folder, QString());
    }

    QList<ParticipantCandidate> result = map.candidates;
    // Merging keeps the first acceptable spelling; with all folders read, the counts can decide.
    for (ParticipantCandidate& candidate : result)
        if (candidate.nameCounts.size() >= 2)
            candidate.name = preferredVariant(candidate.nameCounts);
    // Roles follow the order of the enum, and clients found in more folders come first. Trade
    // codes compare as text, so an empty code leads and "012.10" stands before "012.2". Full ties
    // keep the order of finding.
    std::stable_sort(result.begin(), result.end(), [](const ParticipantCandidate& a, const ParticipantCandidate& b) {
        if (a.role != b.role)
            return int(a.role) < int(b.role);
        if (a.role == ParticipantRole::client && a.folders.size() != b.folders.size())
            return a.folders.size() > b.folders.size();
        if (a.tradeCode != b.tradeCode)
            return a.tradeCode < b.tradeCode;
        return a.name < b.name;
    });
    return result;
}

// Accepts a line in two ways: by a legal form that ends the name, or by the wording of a client or
// authority. Everything before that strips labels and addresses or rejects lines that are no name.
std::optional<ParticipantLine> ParticipantFinder::lineCandidate(const QString& rawLine)
{
    static const QRegularExpression web = caseless("www\\.|https?:");
    static const QRegularExpression ratio = exact("\\d\\s*/\\s*\\d");
    static const QRegularExpression postcode = exact("^(?:[A-Z]{1,2}-)?\\d{4,5}\\s+[A-Za-zÄÖÜäöü]+\\s+");
    static const QRegularExpression according = caseless("^(?:gem\\.|lt\\.|gemäss|gemäß)\\s+");
    static const QRegularExpression legal = exact("^([A-Za-zÄÖÜäöü].{1,70}?\\b(?:ZT\\s+GmbH|ZT\\s+GMBH|GmbH|GMBH|AG|"
                                                  "Est\\.|EST\\.|KG|SE|Anstalt|ANSTALT|Sàrl))(?=\\s|$|,)");
    static const QRegularExpression twoDigits = exact("\\d\\d");
    // Straight and typographic double quotes alike.
    static const QRegularExpression quote(QStringLiteral("[\"\u201C\u201D\u201E]"));

    const QString line = rawLine.simplified();
    if (line.size() < 5 || line.size() > 120)
        return std::nullopt;
    // Web and mail lines, number pairs such as "1/50" and quoted text are no names.
    if (line.contains(QLatin1Char('@')) || web.match(line).hasMatch() || ratio.match(line).hasMatch() ||
        quote.match(line).hasMatch())
        return std::nullopt;

    ParticipantLine found;
    QString rest = line;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // Only an early colon marks a label: "Bauherr: Gemeinde Nord" splits into label and name. A
    // later colon leaves the line whole.
    if (colon >= 1 && colon <= 29) {
        found.label = line.left(colon).trimmed();
        rest = line.mid(colon + 1).trimmed();
    }
    if (rest.isEmpty() || rest.contains(QLatin1Char('/')))
        return std::nullopt;

    // "A-1234 Ort Nordbau AG" becomes "Nordbau AG". Both patterns are anchored, so the second sees
    // what the first has left at the start.
    rest.remove(postcode).remove(according);
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    const QString nameText = (comma < 0 ? rest : rest.left(comma)).trimmed();

    const QStringList words = blankWords(nameText);
    // Rejects a bare role such as "Architekt" and a two-word line ending in one, which would
    // otherwise pass as a name.
    if (isRoleWord(fold(nameText)) || (!words.isEmpty() && words.size() <= 2 && isRoleWord(fold(words.last()))))
        return std::nullopt;

    // The match is lazy and stops at the first legal form, so "Nord GmbH & Co KG" gives "Nord
    // GmbH". A match that fails the checks below rejects the line without trying the wording test.
    const QRegularExpressionMatch legalForm = legal.match(nameText);
    if (legalForm.hasMatch()) {
        found.name = legalForm.captured(1).trimmed();
        if (blankWords(found.name).size() > 6 || twoDigits.match(found.name).hasMatch())
            return std::nullopt;
        return found;
    }
    const bool body = clientPattern().match(nameText).hasMatch() || authorityPattern().match(nameText).hasMatch();
    // Without a legal form the evidence is thinner, hence the limits: "Gemeinde" alone has too few
    // words, and a digit points to an address or a number.
    if (!body || words.size() < 2 || words.size() > 7 || hasDigit(nameText))
        return std::nullopt;
    found.name = nameText;
    return found;
}

// The outermost segment with a code wins: "Pläne/351.2 - Türen" gives "351.2" and "Türen". Without
// a code both parts are empty, which the merge treats as no trade.
std::pair<QString, QString> ParticipantFinder::tradeOf(const QString& folder)
{
    static const QRegularExpression trade = exact("^(\\d{3}(?:\\.\\d{1,2})?)\\s*[-–]?\\s*(.+)$");
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& segment : folder.split(separators)) {
        const QRegularExpressionMatch match = trade.match(segment.trimmed());
        if (match.hasMatch())
            return {match.captured(1), match.captured(2).trimmed()};
    }
    return {};
}

// Example: "Büro Süß & Co." becomes "burosussco". An umlaut maps to its plain vowel, so "Büro" and
// "Buero" stay different.
QString ParticipantFinder::fold(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    for (QChar c : text.toLower()) {
        if (c == QChar(0x00E4))
            folded += QLatin1Char('a');
        else if (c == QChar(0x00F6))
            folded += QLatin1Char('o');
        else if (c == QChar(0x00FC))
            folded += QLatin1Char('u');
        else if (c == QChar(0x00DF))
            folded += QLatin1String("ss");
        else if ((c.unicode() >= 'a' && c.unicode() <= 'z') || (c.unicode() >= '0' && c.unicode() <= '9'))
            folded += c;
    }
    return folded;
}

// Sorting the folded words removes their order. A lone "&" folds to nothing and is dropped, so
// "Nord & Bau AG" gives "ag bau nord".
QString ParticipantFinder::wordKey(const QString& name)
{
    QStringList words;
    for (const QString& word : whiteWords(name)) {
        const QString folded = fold(word);
        if (!folded.isEmpty())
            words.append(folded);
    }
    std::sort(words.begin(), words.end());
    return words.join(QLatin1Char(' '));
}

QString ParticipantFinder::roleLabel(ParticipantRole role)
{
    switch (role) {
    case ParticipantRole::client:
        return QStringLiteral("Bauherr");
    case ParticipantRole::authority:
        return QStringLiteral("Behörde");
    case ParticipantRole::planner:
        return QStringLiteral("Planer");
    case ParticipantRole::contractor:
        // Leaves the switch for the shared return below, which also gives a value outside the enum
        // a label.
        break;
    }
    return QStringLiteral("Ausführende Firma");
}
