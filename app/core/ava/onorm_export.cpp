/*
 * Turns the rows of an LV into the XML text of an ÖNORM A 2063 document and reports beforehand
 * what stands in the way. `_plan` does the groundwork: it checks the structure, sorts row indices
 * into groups and sub-groups, gives out the numbers and collects the issues. `check`, `numbers`
 * and `_document` each compute that plan afresh, so the same rows and title lead to the same
 * numbers in all three. `build` and `buildOffer` differ only in the bidder they pass to
 * `_document`, which refuses a blocked plan and otherwise writes the XML through `_positions`,
 * `_position` and `_text`.
 */
#include "core/ava/onorm_export.h"

#include "core/ava/gaeb_export.h"
#include "core/ava/lv_structure.h"
#include "core/ava/xml_writing.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// One limit for three things: the LGs of the LV, the ULGs of an LG and the positions of a ULG. It
// is the highest count that two-digit numbers starting at 01 can hold.
const int onormMaxCount = 99;
const int onormShortTextMax = 60;

// The ÖNORM units as written, then lower-case spellings without blanks and dots.
const QStringList& onormUnits()
{
    // Compared exactly, with upper and lower case. "Stk" is found here, while "stk" has to go
    // through the spellings below.
    static const QStringList units = QStringLiteral("cm m km cm² m² cm³ m³ l g kg t Stk PA h d Wo Mo VE").split(u' ');
    return units;
}

// Each table row lists the spellings of one unit, split at single blanks, and the lambda turns
// them into a spelling -> unit map on first use. `unit` looks up lower-case keys without dots and
// blanks, so a spelling entered in another form is never found. A spelling listed under two units
// would end up with the later one, as `insert` overwrites.
const QHash<QString, QString>& onormSpellings()
{
    static const QHash<QString, QString> map = [] {
        const std::pair<const char*, const char*> table[] = {
            {"m²", "m2 qm m^2"},
            {"m³", "m3 cbm m^3"},
            {"cm²", "cm2"},
            {"cm³", "cm3"},
            {"m", "lfm lm mtr m1 m"},
            {"Stk", "st stk stück stueck pce pc pcs nr"},
            {"PA", "psch pa pausch pauschal gl ls lsum glo gld ps"},
            {"h", "h std stunde stunden hr"},
            {"d", "d tg tag tage at"},
            {"Wo", "wo woche wochen wk"},
            {"Mo", "mo mt monat monate mon mte"},
            {"kg", "kg"},
            {"t", "t to"},
            {"l", "l ltr liter"},
            {"g", "g"},
            {"km", "km"},
            {"cm", "cm"},
            {"VE", "ve le"},
        };
        QHash<QString, QString> spellings;
        for (const auto& [unit, words] : table)
            for (const QString& word : QString::fromUtf8(words).split(u' '))
                spellings.insert(word, QString::fromUtf8(unit));
        return spellings;
    }();
    return map;
}

// Pads with zeros but does not cut: 7 gives "07", 100 gives "100". `_plan` blocks LVs with more
// than 99 groups, so three digits do not reach a document.
QString onormTwoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

bool onormAsciiAlnum(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// Step 9: numbers stay when all are set and distinct, else all become 01, 02, …; true when renumbered.
template <class Group> bool onormNumber(QList<Group>& groups)
{
    // One empty or repeated number is enough to renumber the whole list. For example "01", "05",
    // "05" becomes "01", "02", "03", while "01", "05", "07" stays, since gaps are allowed.
    QSet<QString> seen;
    bool keep = true;
    for (const Group& group : groups) {
        if (group.nr.isEmpty() || seen.contains(group.nr)) {
            keep = false;
            break;
        }
        seen.insert(group.nr);
    }
    if (keep)
        return false;
    for (int i = 0; i < groups.size(); ++i)
        groups[i].nr = onormTwoDigits(i + 1);
    return true;
}

// Brings a position number into the form the pattern of `onormNumberPositions` expects:
// "01.02.03a" becomes "010203A".
QString onormKey(const QString& positionNo)
{
    QString key;
    key.reserve(positionNo.size());
    for (const QChar c : positionNo)
        if (c != u'.' && !ZarnText::isWhiteSpace(c.unicode()))
            key += c;
    return ZarnText::upper(key);
}

// Keeps the positions' own numbers when they all fit the group; returns how many were renumbered.
int onormNumberPositions(const ZarnRows& rows, const QString& lgNr, OnormExport::_Ulg& ulg)
{
    // The four parts are LG, ULG, position number and optional index letter: "010203A" gives "01",
    // "02", "03" and "A". LG and ULG must be digits here, so positions in a group numbered "A1" do
    // not match and are renumbered.
    static const QRegularExpression pattern =
        ZarnText::ecmaRegex(QStringLiteral("^(\\d{2})(\\d{2})([0-9A-Z]{2})([A-Z]?)$"));
    const QString numberKey = QStringLiteral("position_no");
    QHash<int, std::pair<QString, QString>> own;
    QSet<QString> used;
    QSet<QString> withLetter;
    QSet<QString> withoutLetter;
    bool keep = true;
    // It is all or nothing: the first number that does not parse, names another group or occurs
    // twice ends the loop, and the whole ULG is renumbered. `lgNr` and `ulg.nr` must therefore be
    // final before this call.
    for (const int index : ulg.positions) {
        const QRegularExpressionMatch match = pattern.match(onormKey(rows[index].text(numberKey)));
        if (!match.hasMatch() || match.captured(1) != lgNr || match.captured(2) != ulg.nr) {
            keep = false;
            break;
        }
        const QString number = match.captured(3);
        const QString letter = match.captured(4);
        if (used.contains(number + letter)) {
            keep = false;
            break;
        }
        // Uniqueness is judged on number plus letter, so "03A" and "03B" can stand side by side.
        // The two sets additionally record which numbers occur with a letter and which without.
        used.insert(number + letter);
        (letter.isEmpty() ? withoutLetter : withLetter).insert(number);
        own.insert(index, {number, letter});
    }
    // A number may not be used both plain and with a letter, as in "03" next to "03A".
    // `_positions` writes a number either as one undivided position or as a set of lettered ones,
    // and decides that from its first row.
    if (keep && !withLetter.intersects(withoutLetter)) {
        ulg.numbers = own;
        return 0;
    }
    // The replacement numbers count through the ULG in LV order and carry no letter. They stay at
    // two digits because `_plan` has already split any ULG with more than 99 positions.
    ulg.numbers.clear();
    for (int i = 0; i < ulg.positions.size(); ++i)
        ulg.numbers.insert(ulg.positions[i], {onormTwoDigits(i + 1), QString()});
    return int(ulg.positions.size());
}

LvExportIssue onormBlocking(const QString& message, std::optional<QString> nodeId = std::nullopt)
{
    return {message, true, std::move(nodeId), false};
}

LvExportIssue onormNotice(const QString& message, std::optional<QString> nodeId = std::nullopt)
{
    return {message, false, std::move(nodeId), false};
}

bool onormAnyBlocking(const QList<LvExportIssue>& issues)
{
    for (const LvExportIssue& issue : issues)
        if (issue.blocking)
            return true;
    return false;
}

} // namespace

// Tries the exact ÖNORM spelling first and then a simplified key: "Std." becomes "std" and yields
// "h". An empty or unknown text gives nothing, which `_plan` reports and `_position` writes as
// "VE".
std::optional<QString> OnormExport::unit(const QString& text)
{
    const QString trimmed = ZarnText::trim(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (onormUnits().contains(trimmed))
        return trimmed;
    QString key;
    for (const QChar c : ZarnText::lower(trimmed))
        if (c != u'.' && !ZarnText::isWhiteSpace(c.unicode()))
            key += c;
    const auto it = onormSpellings().constFind(key);
    if (it == onormSpellings().constEnd())
        return std::nullopt;
    return *it;
}

// Takes the last piece of a heading number as the group's own number: "01.2" gives "02". A result
// is two characters long, either digits padded with a zero or a pair such as "A1". Anything else,
// such as "123" or a single letter, gives nothing, and the empty number then makes `onormNumber`
// renumber the list.
std::optional<QString> OnormExport::_headingNr(const QString& positionNo)
{
    QString last;
    QString piece;
    // The added blank closes the last piece, which would otherwise never be copied into `last`.
    // Empty pieces are skipped, so a trailing dot as in "01.02." does no harm.
    for (const QChar c : ZarnText::trim(positionNo) + u' ') {
        if (c == u'.' || ZarnText::isWhiteSpace(c.unicode())) {
            if (!piece.isEmpty())
                last = piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    last = ZarnText::upper(last);
    const bool digits =
        !last.isEmpty() && std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits && last.size() <= 2)
        return last.rightJustified(2, u'0');
    if (last.size() == 2 && onormAsciiAlnum(last[0]) && onormAsciiAlnum(last[1]))
        return last;
    return std::nullopt;
}

// Tells whether two decimals lose part of the quantity. The tolerance is needed because decimal
// fractions are not exact in binary: 0.29 * 100 comes out slightly below 29 and must not count,
// while 1.234 * 100 is 0.4 away from 123 and does.
bool OnormExport::_roundsAway(double quantity)
{
    const double scaled = quantity * 100;
    return std::fabs(scaled - std::round(scaled)) > 0.000001;
}

// Reduces each run of white space, line breaks included, to one blank and drops it at both ends.
// The blank is only written once another character follows, which is why none is left at the end.
QString OnormExport::_clean(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (ZarnText::isWhiteSpace(c.unicode())) {
            blank = true;
            continue;
        }
        if (blank && !cleaned.isEmpty())
            cleaned += u' ';
        blank = false;
        cleaned += c;
    }
    return cleaned;
}

// The limit applies to the cleaned text. The fallback is returned as it is, neither cleaned nor
// shortened, so callers must pass one that fits or, like `_position` and `_document`, an empty one
// to detect that nothing was left.
QString OnormExport::_cut(const QString& text, int maxLength, const QString& fallback)
{
    const QString cleaned = _clean(text);
    if (cleaned.isEmpty())
        return fallback;
    if (ZarnText::charCount(cleaned) <= maxLength)
        return cleaned;
    // Cut after maxLength characters, never inside a surrogate pair.
    qsizetype end = 0;
    // `end` counts UTF-16 units and `n` counts characters, so a surrogate pair moves `end` by two
    // but uses up only one of the allowed characters.
    for (int n = 0; n < maxLength && end < cleaned.size(); ++n)
        end += cleaned[end].isHighSurrogate() && end + 1 < cleaned.size() ? 2 : 1;
    // The cut can fall right behind a blank between two words, which the trim removes. The result
    // may therefore be shorter than `maxLength`.
    return ZarnText::trim(cleaned.left(end));
}

// Works in a fixed order: structure checks, grouping, splitting, numbering, then checks of the
// single rows. Structural faults return early with `groups` still empty, because the grouping
// relies on a sound structure. Later blocking issues come with filled groups, so callers must look
// at the issues and not at whether `groups` is empty.
OnormExport::_Plan OnormExport::_plan(const ZarnRows& rows, const QString& title)
{
    const QString idKey = QStringLiteral("id");
    const QString numberKey = QStringLiteral("position_no");
    const QString shortTextKey = QStringLiteral("short_text");
    const QString longTextKey = QStringLiteral("long_text");
    _Plan plan;
    QList<LvExportIssue>& issues = plan.issues;

    const bool anyPosition =
        std::any_of(rows.begin(), rows.end(), [](const ZarnRow& row) { return !LvStructure::isHeading(row); });
    if (!anyPosition) {
        issues.append(onormBlocking(QStringLiteral("Das LV enthält keine Positionen.")));
        return plan;
    }

    // The placements are read by row index from here on: `placements[i]` describes `rows[i]`.
    const QList<LvPlacement> placements = LvStructure::normalize(rows, 4);
    // Counts heading levels only. Levels start at 0, so a title with a subtitle below it gives 2,
    // and an LV without headings keeps 0.
    int depth = 0;
    for (const LvPlacement& placement : placements)
        if (placement.nodeType != u"position")
            depth = std::max(depth, placement.hierarchyLevel + 1);
    if (depth > 2) {
        issues.append(onormBlocking(QStringLiteral("Das LV hat %1 Gliederungsstufen – ÖNORM A 2063 kennt "
                                                   "Leistungsgruppe und Unterleistungsgruppe (2 Stufen). Untertitel "
                                                   "zusammenfassen oder ausrücken.")
                                        .arg(depth)));
        return plan;
    }

    QHash<QString, int> indexOfId;
    for (int i = 0; i < rows.size(); ++i)
        indexOfId.insert(placements[i].id, i);
    // The list keeps the order in which the parents first appear, so the issues below come out in
    // LV order. The set only serves the duplicate check.
    QStringList headingParents;
    QSet<QString> headingParentSet;
    QSet<QString> positionParents;
    int loose = 0;
    for (const LvPlacement& placement : placements) {
        const bool position = placement.nodeType == u"position";
        if (!placement.parentId) {
            // Adds 1 for a position without a parent and 0 for a heading.
            loose += position;
            continue;
        }
        if (position) {
            positionParents.insert(*placement.parentId);
        } else if (!headingParentSet.contains(*placement.parentId)) {
            headingParentSet.insert(*placement.parentId);
            headingParents.append(*placement.parentId);
        }
    }
    // A heading that is parent to headings as well as positions is mixed. Its positions would need
    // a ULG of their own next to the given ones, so the user has to sort this out; the issue
    // carries the heading's id.
    for (const QString& id : headingParents) {
        if (!positionParents.contains(id))
            continue;
        const ZarnRow& heading = rows[indexOfId.value(id)];
        issues.append(onormBlocking(QStringLiteral("„%1 %2“ enthält Positionen und Unterleistungsgruppen gemischt – "
                                                   "in ÖNORM nicht erlaubt.")
                                        .arg(heading.text(numberKey), heading.text(shortTextKey)),
                                    id));
    }
    // Loose positions matter only if there are headings. In a flat LV every position is loose, and
    // that case gets its own group below.
    if (depth > 0 && loose > 0)
        issues.append(
            onormBlocking(QStringLiteral("%1 Positionen stehen vor bzw. außerhalb der Gliederung.").arg(loose)));
    if (onormAnyBlocking(issues))
        return plan;

    QList<_Lg>& groups = plan.groups;
    // A flat LV gets one LG "01" with the LV's title and one ULG "01" holding all rows. There are
    // no headings at this depth, so each row index is a position.
    if (depth == 0) {
        _Ulg ulg{QStringLiteral("01"), QStringLiteral("Positionen"), {}, {}, {}};
        for (int i = 0; i < rows.size(); ++i)
            ulg.positions.append(i);
        groups.append({QStringLiteral("01"), title, {}, {ulg}});
    } else {
        for (int i = 0; i < rows.size(); ++i) {
            const ZarnRow& row = rows[i];
            const QString& type = placements[i].nodeType;
            if (type == u"position") {
                // Needs a title earlier in the rows. The check for loose positions above stops an
                // LV whose positions have no parent heading before this point.
                _Lg& lg = groups.last();
                // Positions directly below a title need a ULG to sit in, so one is made with the
                // title's name. Its text stays empty because the LG already carries it. Titles
                // with subtitles as well as own positions were blocked above, so this ULG does not
                // mix with given ones.
                if (lg.ulgs.isEmpty())
                    lg.ulgs.append({QStringLiteral("01"), lg.title, {}, {}, {}});
                lg.ulgs.last().positions.append(i);
                continue;
            }
            // A heading without a usable number gets an empty one here, which is the signal for
            // `onormNumber` to renumber.
            const QString nr = _headingNr(row.text(numberKey)).value_or(QString());
            const QString text = ZarnText::trim(row.text(longTextKey));
            if (type == u"title")
                groups.append({nr, row.text(shortTextKey), text, {}});
            else
                groups.last().ulgs.append({nr, row.text(shortTextKey), text, {}, {}});
        }
    }

    // Splitting comes before numbering, because it adds ULGs that need numbers too. 250 positions
    // become parts of 99, 99 and 52.
    int split = 0;
    for (_Lg& lg : groups) {
        QList<_Ulg> ulgs;
        for (const _Ulg& ulg : lg.ulgs) {
            if (ulg.positions.size() <= onormMaxCount) {
                ulgs.append(ulg);
                continue;
            }
            ++split;
            // The title is shortened to 50 characters to leave room for the part mark. " (Teil 2)"
            // has 9 characters, which makes 59; without this, the cut to 60 in `_document` could
            // remove the mark and leave several ULGs with the same title.
            QString base = _clean(ulg.title);
            if (base.isEmpty())
                base = QStringLiteral("ULG");
            else if (ZarnText::charCount(base) > 50)
                base = _cut(base, 50, base);
            // Only the first part keeps the full title and the text, so the preliminary remark is
            // not repeated. All parts have an empty number, which makes `onormNumber` renumber
            // every ULG of this LG.
            for (int from = 0, part = 1; from < ulg.positions.size(); from += onormMaxCount, ++part)
                ulgs.append({{},
                             part == 1 ? ulg.title : QStringLiteral("%1 (Teil %2)").arg(base).arg(part),
                             part == 1 ? ulg.text : QString(),
                             ulg.positions.mid(from, onormMaxCount),
                             {}});
        }
        lg.ulgs = ulgs;
    }
    if (split > 0)
        issues.append(onormNotice(QStringLiteral("%1 Gruppen mit mehr als 99 Positionen werden auf mehrere "
                                                 "Unterleistungsgruppen verteilt (ÖNORM: höchstens 99 je ULG).")
                                      .arg(split)));

    // Numbering runs from the outside in: LGs, then the ULGs of each LG, then positions.
    // `onormNumberPositions` compares a position's own number with the final LG and ULG numbers,
    // so a renumbered group also renumbers its positions.
    bool renumbered = onormNumber(groups);
    if (groups.size() > onormMaxCount)
        issues.append(onormBlocking(QStringLiteral("Mehr als 99 Leistungsgruppen.")));
    int renumberedPositions = 0;
    for (_Lg& lg : groups) {
        // The call stands first on purpose. With `renumbered` on the left, `||` would skip it
        // after the first renumbered list, and later ULGs would keep empty or repeated numbers.
        renumbered = onormNumber(lg.ulgs) || renumbered;
        if (lg.ulgs.size() > onormMaxCount)
            issues.append(onormBlocking(QStringLiteral("LG %1: mehr als 99 Unterleistungsgruppen.").arg(lg.nr)));
        for (_Ulg& ulg : lg.ulgs)
            renumberedPositions += onormNumberPositions(rows, lg.nr, ulg);
    }
    if (renumbered || renumberedPositions > 0) {
        LvExportIssue issue = onormNotice(
            QStringLiteral("Nummern für ÖNORM vergeben (LG.ULG.Pos)%1. Für gleiche Nummern im LV: OZ-Maske „ÖNORM A "
                           "2063“ wählen und neu nummerieren.")
                .arg(renumberedPositions > 0 ? QStringLiteral(" – %1 Positionen").arg(renumberedPositions)
                                             : QString()));
        // Marks the one notice that renumbering the LV itself can resolve; the other issues leave
        // this flag false.
        issue.fixedByRenumbering = true;
        issues.append(issue);
    }

    // Units are collected once each and quantities and texts are only counted, so a long LV yields
    // one notice per subject. A missing quantity is reported per position, with the row's id.
    QStringList unknownUnits;
    QSet<QString> seenUnits;
    int roundedQuantities = 0;
    int longTexts = 0;
    for (const ZarnRow& row : rows) {
        if (LvStructure::isHeading(row))
            continue;
        if (ZarnText::charCount(_clean(row.text(shortTextKey))) > onormShortTextMax)
            ++longTexts;
        // Text positions are written without unit and quantity, so only the length of their short
        // text is checked.
        if (GaebExport::isTextPosition(row))
            continue;
        const QString unitText = row.text(QStringLiteral("unit"));
        if (!unit(unitText)) {
            QString shown = ZarnText::trim(unitText);
            if (shown.isEmpty())
                shown = QStringLiteral("(leer)");
            if (!seenUnits.contains(shown)) {
                seenUnits.insert(shown);
                unknownUnits.append(shown);
            }
        }
        const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
        if (!quantity)
            issues.append(
                onormNotice(QStringLiteral("Position %1 ohne Menge – wird mit 0 ausgegeben.").arg(row.text(numberKey)),
                            row.text(idKey)));
        else if (_roundsAway(*quantity))
            ++roundedQuantities;
    }
    if (roundedQuantities > 0)
        issues.append(
            onormNotice(QStringLiteral("%1 Mengen haben mehr als 2 Nachkommastellen – ÖNORM rundet auf 2 Stellen.")
                            .arg(roundedQuantities)));
    if (!unknownUnits.isEmpty())
        issues.append(onormNotice(QStringLiteral("Einheiten %1 kennt ÖNORM nicht – sie werden als „VE“ "
                                                 "(Verrechnungseinheit) ausgegeben.")
                                      .arg(unknownUnits.join(QStringLiteral(", ")))));
    if (longTexts > 0)
        issues.append(onormNotice(QStringLiteral("%1 Kurztexte sind länger als 60 Zeichen – der volle Text steht am "
                                                 "Anfang des Langtexts.")
                                      .arg(longTexts)));
    return plan;
}

QList<LvExportIssue> OnormExport::check(const ZarnRows& rows, const QString& title)
{
    return _plan(rows, title).issues;
}

// Lists the positions in the order of the plan's groups. A blocked plan has to be caught first, as
// its groups may be missing or carry numbers above 99.
QList<std::pair<QString, QString>> OnormExport::numbers(const ZarnRows& rows, const QString& title)
{
    const _Plan plan = _plan(rows, title);
    QList<std::pair<QString, QString>> result;
    if (onormAnyBlocking(plan.issues))
        return result;
    for (const _Lg& lg : plan.groups)
        for (const _Ulg& ulg : lg.ulgs)
            for (const int index : ulg.positions) {
                // The reference is bound to the temporary pair that `value` returns, which extends
                // its life to the end of the loop body. The parts "01", "02", "03" and "A" are
                // joined to "01.02.03A".
                const auto& [number, letter] = ulg.numbers.value(index);
                result.append({rows[index].text(QStringLiteral("id")), lg.nr + u'.' + ulg.nr + u'.' + number + letter});
            }
    return result;
}

// Used for quantities and unit prices alike, so a change of the decimals affects both, and
// `_roundsAway` with its notice would have to follow.
QString OnormExport::_amount(double quantity)
{
    return AvaXmlWriter::decimal(quantity, 2);
}

// Writes one paragraph per line. An empty line gives an empty paragraph, which keeps the spacing;
// blanks at the start of a line stay, those at its end go.
void OnormExport::_text(AvaXmlWriter& xml, const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : unified.split(u'\n')) {
        qsizetype end = line.size();
        while (end > 0 && ZarnText::isWhiteSpace(line[end - 1].unicode()))
            --end;
        xml.text(QStringLiteral("p"), line.left(end));
    }
}

// The elements appear in the document in the order of the calls. The same row gives the same
// output for tender and offer except for the price block.
void OnormExport::_position(AvaXmlWriter& xml, const ZarnRow& row, bool priced)
{
    const QString shortText = _clean(row.text(QStringLiteral("short_text")));
    QString longText = ZarnText::trim(row.text(QStringLiteral("long_text")));
    // The keyword below holds at most 60 characters, so a longer short text is put in full before
    // the long text and nothing is lost.
    if (ZarnText::charCount(shortText) > onormShortTextMax)
        longText = longText.isEmpty() ? shortText : shortText + u'\n' + longText;
    // The keyword is never left empty: without a short text the start of the long text serves, and
    // without that "Position " and the row's number.
    QString keyword = _cut(shortText, onormShortTextMax, QString());
    if (keyword.isEmpty())
        keyword =
            _cut(longText, onormShortTextMax, QStringLiteral("Position ") + row.text(QStringLiteral("position_no")));
    xml.start(QStringLiteral("pos-eigenschaften"));
    xml.text(QStringLiteral("stichwort"), keyword);
    if (!longText.isEmpty()) {
        xml.start(QStringLiteral("langtext"));
        _text(xml, longText);
        xml.end();
    }
    xml.text(QStringLiteral("herkunftskennzeichen"), QStringLiteral("Z"));
    // A text position ends after its texts and has no unit, quantity or price.
    if (!GaebExport::isTextPosition(row)) {
        xml.text(QStringLiteral("einheit"), unit(row.text(QStringLiteral("unit"))).value_or(QStringLiteral("VE")));
        xml.start(QStringLiteral("pzzv"));
        xml.empty(row.text(QStringLiteral("position_kind")) == u"eventual" ? QStringLiteral("eventualposition")
                                                                           : QStringLiteral("normalposition"));
        xml.end();
        // Refers to the entry number 1 of the "leistungsteiltabelle" that `_document` writes; both
        // must stay the same.
        xml.text(QStringLiteral("leistungsteil"), QStringLiteral("1"));
        xml.text(QStringLiteral("lvmenge"), _amount(row.optReal(QStringLiteral("quantity")).value_or(0.0)));
        // A price appears only in an offer and only if the row has one. A price of 0 is a price
        // and is written.
        if (const std::optional<double> price = row.optReal(QStringLiteral("calculation_unit_price"));
            priced && price) {
            xml.start(QStringLiteral("preis"));
            xml.text(QStringLiteral("einheitspreis"), _amount(*price));
            xml.end();
        }
        xml.empty(QStringLiteral("nichtangeboten"));
    }
    xml.end();
}

void OnormExport::_positions(AvaXmlWriter& xml, const ZarnRows& rows, const _Ulg& ulg, bool priced)
{
    // `QHash` has no fixed order, so the list remembers when each number first appeared. Positions
    // 03A, 04 and 03B thus give 03 with A and B, followed by 04.
    QStringList order;
    QHash<QString, QList<int>> byNumber;
    for (const int index : ulg.positions) {
        const QString number = ulg.numbers.value(index).first;
        if (!byNumber.contains(number))
            order.append(number);
        byNumber[number].append(index);
    }
    for (const QString& number : order) {
        const QList<int>& group = byNumber[number];
        xml.start(QStringLiteral("grundtextnr"));
        xml.attribute(QStringLiteral("nr"), number);
        // Looking at the first row is enough, because `onormNumberPositions` never keeps a number
        // that occurs both with and without a letter.
        const bool divided = !ulg.numbers.value(group.first()).second.isEmpty();
        if (divided) {
            xml.start(QStringLiteral("grundtext"));
            xml.text(QStringLiteral("herkunftskennzeichen"), QStringLiteral("Z"));
            xml.end();
        }
        for (const int index : group) {
            xml.start(divided ? QStringLiteral("folgeposition") : QStringLiteral("ungeteilteposition"));
            if (divided)
                xml.attribute(QStringLiteral("ftnr"), ulg.numbers.value(index).second);
            xml.attribute(QStringLiteral("mfv"), QString());
            _position(xml, rows[index], priced);
            xml.end();
        }
        xml.end();
    }
}

QString OnormExport::build(const ZarnRows& rows, const LvExportMeta& meta, const QString& fileName,
                           const QString& author)
{
    return _document(rows, meta, fileName, author, QString());
}

QString OnormExport::buildOffer(const ZarnRows& rows, const LvExportMeta& meta, const QString& fileName,
                                const QString& author, const QString& bidder)
{
    // The fallback guarantees a bidder that is not empty. `_document` takes an empty bidder as the
    // sign for a tender, so without it an offer from an unnamed bidder would lose its prices.
    return _document(rows, meta, fileName, author, _cut(bidder, onormShortTextMax, QStringLiteral("Bieter")));
}

QString OnormExport::_document(const ZarnRows& rows, const LvExportMeta& meta, const QString& fileName,
                               const QString& author, const QString& bidder)
{
    // The tender title names the only LG of a flat LV, so `numbers` and `check` should be given
    // the same title to show the same plan.
    const _Plan plan = _plan(rows, meta.tenderTitle);
    QStringList blocking;
    for (const LvExportIssue& issue : plan.issues)
        if (issue.blocking)
            blocking.append(issue.message);
    // Stops before anything is written, so no partial document arises. Notices do not stop the
    // export.
    if (!blocking.isEmpty())
        throw ZarnError(blocking.join(u'\n'));

    const QString date = meta.dateText();
    const QString currencyCode = ZarnText::upper(meta.currency);
    // Accepts three letters from A to Z after upper-casing: "chf" becomes "CHF", while "€" or an
    // empty text falls back to "EUR". Only the form is tested, not whether the code exists.
    const bool isoCode = currencyCode.size() == 3 && std::all_of(currencyCode.begin(), currencyCode.end(),
                                                                 [](QChar c) { return c >= u'A' && c <= u'Z'; });
    const QString currency = isoCode ? currencyCode : QStringLiteral("EUR");
    const QString authorName = _cut(author, onormShortTextMax, QStringLiteral("ZARNOVA"));
    // Takes the writer as a parameter because `xml` is declared only after this point. The same
    // nesting serves client, author, bidder and publisher.
    const auto company = [](AvaXmlWriter& writer, const QString& element, const QString& name) {
        writer.start(element);
        writer.start(QStringLiteral("firma"));
        writer.text(QStringLiteral("name"), name);
        writer.end();
        writer.end();
    };

    AvaXmlWriter xml;
    xml.start(QStringLiteral("onlv"));
    xml.defaultNamespace(QStringLiteral("http://www.oenorm.at/schema/A2063/2021-03-01"));
    xml.start(QStringLiteral("metadaten"));
    xml.text(QStringLiteral("erstelltam"), date + u'T' + meta.timeText());
    xml.text(QStringLiteral("dateiname"), _cut(fileName, onormShortTextMax, QStringLiteral("LV.onlv")));
    xml.text(QStringLiteral("programmsystem"), QStringLiteral("ZARNOVA"));
    xml.text(QStringLiteral("programmversion"), QStringLiteral("21.88"));
    xml.end();

    // Defines the part that each priced position names in its own "leistungsteil" element.
    xml.start(QStringLiteral("leistungsteiltabelle"));
    xml.start(QStringLiteral("leistungsteil"));
    xml.attribute(QStringLiteral("nr"), QStringLiteral("1"));
    xml.text(QStringLiteral("bezeichnung"), QStringLiteral("Gesamte Leistung"));
    xml.start(QStringLiteral("definition"));
    xml.empty(QStringLiteral("festpreise"));
    xml.end();
    xml.end();
    xml.end();

    xml.start(QStringLiteral("zugelassenenachlaesse"));
    xml.empty(QStringLiteral("aufsummen"));
    xml.start(QStringLiteral("hierarchiestufen"));
    xml.empty(QStringLiteral("auflvsumme"));
    xml.empty(QStringLiteral("auflgsummen"));
    xml.end();
    xml.end();

    xml.start(QStringLiteral("ausschreibungs-lv"));
    xml.start(QStringLiteral("kenndaten"));
    xml.text(QStringLiteral("lvcode"), _cut(meta.tenderCode, onormShortTextMax, QStringLiteral("LV")));
    // Joining with a blank is harmless if number or name is missing, as `_cut` cleans the ends. If
    // both are missing, only the blank is left and the fallback applies.
    xml.text(QStringLiteral("vorhaben"),
             _cut(meta.projectNumber + u' ' + meta.projectName, onormShortTextMax, QStringLiteral("Bauvorhaben")));
    xml.text(QStringLiteral("lvbezeichnung"),
             _cut(meta.tenderTitle, onormShortTextMax, QStringLiteral("Leistungsverzeichnis")));
    // The empty fallback shows that no client is given; the project name then stands in, and
    // "Auftraggeber" if that is empty too.
    QString client = _cut(meta.client, onormShortTextMax, QString());
    if (client.isEmpty())
        client = _cut(meta.projectName, onormShortTextMax, QStringLiteral("Auftraggeber"));
    company(xml, QStringLiteral("auftraggeber"), client);
    company(xml, QStringLiteral("lversteller"), authorName);
    if (!bidder.isEmpty())
        company(xml, QStringLiteral("bieter_auftragnehmer"), bidder);
    xml.text(QStringLiteral("bearbeitungsstand"), date);
    xml.start(QStringLiteral("preisanteilmodell"));
    xml.empty(QStringLiteral("keinepreisanteile"));
    xml.end();
    xml.text(QStringLiteral("wkz"), currency);
    xml.text(QStringLiteral("preisbasis"), date);
    xml.end();

    xml.start(QStringLiteral("gliederung-lg"));
    xml.text(QStringLiteral("preiserstellungsverfahren"), QStringLiteral("Preisangebotsverfahren"));
    xml.start(QStringLiteral("lb"));
    xml.text(QStringLiteral("bezeichnung"), QStringLiteral("Frei formulierte Positionen"));
    company(xml, QStringLiteral("herausgeber"), authorName);
    xml.text(QStringLiteral("lbkennung"), QStringLiteral("ZARN"));
    xml.text(QStringLiteral("versionsnummer"), QStringLiteral("1"));
    xml.text(QStringLiteral("versionsdatum"), date);
    xml.text(QStringLiteral("status"), QStringLiteral("freigegeben"));
    xml.end();
    xml.empty(QStringLiteral("svb"));
    xml.start(QStringLiteral("lg-liste"));
    // Writes the heading block shared by LG and ULG. The title is cut to 60 characters, but the
    // remark keeps its full length, and it is left out when empty.
    const auto properties = [&xml](const QString& element, const QString& title, const QString& fallback,
                                   const QString& text) {
        xml.start(element);
        xml.text(QStringLiteral("ueberschrift"), _cut(title, onormShortTextMax, fallback));
        if (!text.isEmpty()) {
            xml.start(QStringLiteral("vorbemerkung"));
            _text(xml, text);
            xml.end();
        }
        xml.text(QStringLiteral("herkunftskennzeichen"), QStringLiteral("Z"));
        xml.end();
    };
    for (const _Lg& lg : plan.groups) {
        xml.start(QStringLiteral("lg"));
        xml.attribute(QStringLiteral("nr"), lg.nr);
        properties(QStringLiteral("lg-eigenschaften"), lg.title, QStringLiteral("LG ") + lg.nr, lg.text);
        xml.start(QStringLiteral("ulg-liste"));
        for (const _Ulg& ulg : lg.ulgs) {
            xml.start(QStringLiteral("ulg"));
            xml.attribute(QStringLiteral("nr"), ulg.nr);
            properties(QStringLiteral("ulg-eigenschaften"), ulg.title, QStringLiteral("ULG ") + ulg.nr, ulg.text);
            xml.start(QStringLiteral("positionen"));
            // Prices follow from the bidder alone, so the tender contains none even if the rows
            // have them.
            _positions(xml, rows, ulg, !bidder.isEmpty());
            xml.end();
            xml.end();
        }
        xml.end();
        xml.end();
    }
    return QString::fromUtf8(xml.finish());
}
