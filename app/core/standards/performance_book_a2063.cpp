// ÖNORM A 2063 books and bills: element blocks cut out of the text, no tree; a bill in the
// standard's own outline is read as the LV import reads it.
#include "core/ava/ava_import_service.h"
#include "core/ava/xml_doc.h"
#include "core/domain/id_factory.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// ASCII letters, digits and "_" only. An umlaut is no word character here, so it ends a name just
// as a blank, "/" or ">" does.
inline bool a2063WordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Unlike a word character, the first character of a prefix may not be a digit.
inline bool a2063PrefixStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

// Whether the name stands at `at` in any case and ends there (the next character is no word
// character).
bool a2063NameAt(QStringView text, qsizetype at, QStringView name)
{
    // Must come before the slice, which is undefined when it reaches past the end of the text.
    if (at + name.size() > text.size())
        return false;
    if (text.sliced(at, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    // "Position" is therefore not found at the start of "Positionsnummer", because an "s" follows,
    // but it is found in "<Position>" and "<Position Nr=...>". Searches for short names such as
    // "Nr" or "Pos" depend on this.
    return at + name.size() == text.size() || !a2063WordChar(text[at + name.size()]);
}

// Where the name begins after "<" or "</" at `at`: after an optional prefix of a letter or "_",
// word characters, "." or "-" and a ":"; -1 when the name is not there either way.
qsizetype a2063NameStart(QStringView text, qsizetype at, QStringView name, bool endTag)
{
    // In "lv:Position" the scan stops at the ":" at index 2 and the name is found at 3. The end
    // tag case compares only the beginning of the name, since a2063Tags itself demands that
    // nothing but blanks stand between the name and the ">".
    qsizetype k = at;
    if (k < text.size() && a2063PrefixStart(text[k])) {
        qsizetype j = k + 1;
        while (j < text.size() && (a2063WordChar(text[j]) || text[j] == u'.' || text[j] == u'-'))
            ++j;
        if (j < text.size() && text[j] == u':') {
            const bool named =
                endTag ? text.sliced(j + 1).startsWith(name, Qt::CaseInsensitive) : a2063NameAt(text, j + 1, name);
            if (named)
                return j + 1;
        }
    }
    // Reached without a prefix, and also when a prefix was there but another name followed it; the
    // text is then tried from its first character.
    const bool named = endTag ? text.sliced(k).startsWith(name, Qt::CaseInsensitive) : a2063NameAt(text, k, name);
    return named ? k : -1;
}

struct A2063Tag {
    qsizetype begin; // the "<"
    qsizetype end;   // after the ">"
};

// The start tags (name ending there, any attributes) and end tags (blanks before the ">") of one
// name, in one pass.
void a2063Tags(QStringView text, QStringView name, std::vector<A2063Tag>& starts, std::vector<A2063Tag>& ends)
{
    // Both lists fill in the order of the text, which the binary search in a2063EachBlock relies
    // on. The search goes on one character behind each "<", not behind the tag found.
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 1 < n; at = text.indexOf(u'<', at + 1)) {
        if (text[at + 1] == u'/') {
            // The loop condition keeps at + 2 no greater than the length, so the slices taken from
            // there stay valid even when the text ends in "</".
            const qsizetype nameAt = a2063NameStart(text, at + 2, name, true);
            if (nameAt < 0)
                continue;
            qsizetype k = nameAt + name.size();
            while (k < n && ZarnText::isWhiteSpace(text[k].unicode()))
                ++k;
            if (k < n && text[k] == u'>')
                ends.push_back({at, k + 1});
            continue;
        }
        if (a2063NameStart(text, at + 1, name, false) < 0)
            continue;
        const qsizetype close = text.indexOf(u'>', at + 1);
        if (close < 0)
            break; // no later start tag can end either
        starts.push_back({at, close + 1});
    }
}

// The blocks of one name as the element pattern finds them from left to right: each start tag
// takes the nearest end tag behind it; the next block starts behind that end tag.
template <class F> void a2063EachBlock(QStringView text, QStringView name, F&& f)
{
    // Both tags hold the name: without it there is nothing to collect.
    if (!text.contains(name, Qt::CaseInsensitive))
        return;
    std::vector<A2063Tag> starts;
    std::vector<A2063Tag> ends;
    a2063Tags(text, name, starts, ends);
    // The end of the last block handed out. Start tags before it lie inside that block and are
    // passed over. In "<Pos><Pos></Pos></Pos>" the start at 0 takes the end tag at 10, from
    // becomes 16, and the inner start at 5 is skipped: one block, running from 0 to 16.
    qsizetype from = 0;
    for (const A2063Tag& start : starts) {
        if (start.begin < from)
            continue;
        // The first end tag that begins at or behind the end of the start tag. Binary search keeps
        // the pairing fast in files with many thousands of tags.
        const auto end = std::lower_bound(ends.begin(), ends.end(), start.end,
                                          [](const A2063Tag& tag, qsizetype at) { return tag.begin < at; });
        if (end == ends.end())
            return; // later start tags have no end tag behind them either
        // The callback decides whether to go on: false stops after this block, as firstXmlText
        // does, and true asks for the next one.
        if (!f(start, *end))
            return;
        from = end->end;
    }
}

// A missing element and one holding only white space both come back as an empty string, so the
// callers need just one test.
QString a2063Value(QStringView block, std::initializer_list<QStringView> names)
{
    return ZarnText::trim(PerformanceBookImporter::firstXmlText(block, names).value_or(QString()));
}

// Drops everything but ASCII letters and digits, then takes two groups of two: "01.02.03A" becomes
// "010203A" and gives "01.02". With fewer than four characters left there is no second group, so
// "01.2" gives "012".
QString a2063ChapterCode(const QString& number)
{
    QString kept;
    for (const QChar c : number) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            kept += c;
    }
    if (kept.size() >= 4)
        return kept.left(2) + QLatin1Char('.') + kept.mid(2, 2);
    return kept;
}

} // namespace

// The blocks come grouped by name in the order of the names given, not in the order of the text,
// and include their own start and end tags. Each is a copy and does not depend on the text
// afterwards.
QStringList PerformanceBookImporter::xmlBlocks(QStringView text, std::initializer_list<QStringView> names)
{
    QStringList blocks;
    for (const QStringView name : names)
        a2063EachBlock(text, name, [&](const A2063Tag& start, const A2063Tag& end) {
            blocks << text.sliced(start.begin, end.end - start.begin).toString();
            return true;
        });
    return blocks;
}

// The order of the names is an order of preference. Only the first block of each name is looked
// at; when it has no text the next name is tried, not the next block. A returned value is never
// empty, so value_or at the callers takes over exactly when no name gave a text.
std::optional<QString> PerformanceBookImporter::firstXmlText(QStringView text, std::initializer_list<QStringView> names)
{
    for (const QStringView name : names) {
        QString found;
        a2063EachBlock(text, name, [&](const A2063Tag& start, const A2063Tag& end) {
            found = ZarnText::trim(plainXmlText(text.sliced(start.end, end.begin - start.end).toString()));
            return false; // the first block of a name only
        });
        if (!found.isEmpty())
            return found;
    }
    return std::nullopt;
}

// The order of the steps matters. Tags go before entities are replaced, so an escaped "&lt;b&gt;"
// survives as the visible text "<b>" and is not removed as a tag. The contains() tests only spare
// the regular expressions on texts with nothing to replace.
QString PerformanceBookImporter::plainXmlText(const QString& inner)
{
    static const QRegularExpression lineBreak =
        ZarnText::ecmaRegex(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd =
        ZarnText::ecmaRegex(QStringLiteral("</p\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag = ZarnText::ecmaRegex(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks = ZarnText::ecmaRegex(QStringLiteral("[ \\t]+"));
    static const QRegularExpression breaks = ZarnText::ecmaRegex(QStringLiteral("\\n\\s*\\n"));
    QString text = inner;
    if (text.contains(u'<')) {
        // Line breaks and paragraph ends must be handled before the general tag pattern, which
        // would turn them into blanks and lose the line structure.
        text.replace(lineBreak, QStringLiteral("\n"));
        text.replace(paragraphEnd, QStringLiteral("\n"));
        text.replace(tag, QStringLiteral(" "));
    }
    if (text.contains(u'&')) {
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&apos;"), QLatin1String("'"));
        // Replaced last: "&amp;lt;" thus becomes "&lt;". Done first, it would go on to become "<",
        // one level of escaping too many.
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    }
    if (text.contains(u'\t') || text.contains(QLatin1String("  ")))
        text.replace(blanks, QStringLiteral(" "));
    // Runs of blank lines shrink to one line break: "a</p> <br/>b" has become "a\n \nb" by now and
    // ends as "a\nb".
    if (text.contains(u'\n'))
        text.replace(breaks, QStringLiteral("\n"));
    return ZarnText::trim(text);
}

// Looks for a schema date anywhere in the text, trying the newest edition first, so a text naming
// several gets the newest of them. "2015_07_15" gives "2015-07". Only without such a date is a
// year behind the standard's number taken: "A 2063:2015" gives "2015". The result is empty when
// neither is found.
QString PerformanceBookImporter::detectA2063Version(const QString& text)
{
    static const std::pair<QRegularExpression, QString> editions[] = {
        {ZarnText::ecmaRegex(QStringLiteral("2021[-_/]03[-_/](?:01|15)")), QStringLiteral("2021-03")},
        {ZarnText::ecmaRegex(QStringLiteral("2015[-_/]07[-_/]15")), QStringLiteral("2015-07")},
        {ZarnText::ecmaRegex(QStringLiteral("2011[-_/]05[-_/]0?1")), QStringLiteral("2011-05")},
        {ZarnText::ecmaRegex(QStringLiteral("2009[-_/]06[-_/]0?1")), QStringLiteral("2009-06")},
    };
    for (const auto& [pattern, edition] : editions)
        if (pattern.match(text).hasMatch())
            return edition;
    static const QRegularExpression year = ZarnText::ecmaRegex(QStringLiteral("A\\s*2063[^0-9]{0,12}(20\\d{2})"),
                                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = year.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Reads title and version from the whole text, then tries three sources of positions in turn: the
// usual position elements, a second set of element names, and the standard's own outline. A later
// source is used only when the earlier ones gave nothing, so positions of different sources do not
// mix. Without any position the import fails.
PerformanceBookImportResult PerformanceBookImporter::fromA2063Xml(const QString& text, const QString& fileName)
{
    // Leading white space and a byte-order mark are passed over in place: a large text is not copied.
    qsizetype first = 0;
    while (first < text.size() && ZarnText::isWhiteSpace(text[first].unicode()))
        ++first;
    if (first == text.size() || text[first] != u'<')
        return PerformanceBookImportResult::failure(QStringLiteral("Die ÖNORM-Datei enthält kein lesbares XML."));
    // Only a view: the blocks below point into text, which the caller keeps alive for the length
    // of this call.
    const QStringView all(text);
    const QString edition = detectA2063Version(text);
    QString title =
        firstXmlText(all, {u"Bezeichnung", u"LBBezeichnung", u"LVBezeichnung", u"Titel", u"Title"}).value_or(QString());
    if (title.isEmpty())
        title = fileTitle(fileName);
    // The detected edition stands in for a missing version element, and may itself be empty.
    const QString version =
        firstXmlText(all, {u"VersionsNummer", u"Versionsnummer", u"Version", u"LBVersion"}).value_or(edition);

    // Drawn once for the file; the index of the position tells its ids apart, as in "a2063_" +
    // stamp + "_0" for the first.
    const QString stamp = QString::number(ZarnIdFactory::uniqueMicros());
    std::vector<PerformanceBookPosition> positions;
    const auto add = [&](const QString& number, const QString& shortText, const QString& longText,
                         const QString& unit) {
        PerformanceBookPosition p;
        p.id = QStringLiteral("a2063_") + stamp + QLatin1Char('_') + QString::number(positions.size());
        p.code = number;
        p.shortText = shortText.isEmpty() ? longText : shortText;
        p.longText = longText == shortText ? QString() : longText;
        p.unit = unit.isEmpty() ? QStringLiteral("—") : normalizeUnit(unit);
        p.chapterCode = a2063ChapterCode(number);
        p.measurementRuleId = measurementRuleFromUnit(unit);
        positions.push_back(std::move(p));
    };
    // Each name is a pass of its own, so the positions come grouped by element name. "Position"
    // and "Pos" do not catch "PositionType" or "PosNr", because a name must end where the tag name
    // ends.
    for (const QStringView name : {u"Position", u"LBPosition", u"LVPosition", u"PositionType", u"Pos"}) {
        a2063EachBlock(all, name, [&](const A2063Tag& start, const A2063Tag& end) {
            const QStringView block = all.sliced(start.begin, end.end - start.begin);
            const QString number = a2063Value(block, {u"Positionsnummer", u"PositionsNummer", u"PositionsNr", u"PosNr",
                                                      u"OZ", u"Nummer", u"Nr", u"Code"});
            const QString shortText =
                a2063Value(block, {u"Stichwort", u"Kurztext", u"KurzText", u"ShortText", u"Bezeichnung", u"Titel"});
            const QString longText =
                a2063Value(block, {u"Langtext", u"LangText", u"Beschreibung", u"Description", u"Text"});
            const QString unit = a2063Value(block, {u"Mengeneinheit", u"MengenEinheit", u"Einheit", u"EH", u"Unit"});
            // Passes over blocks with neither number nor short text, and blocks with nothing
            // besides a number. Returning true moves on to the next block instead of ending the
            // pass.
            if ((number.isEmpty() && shortText.isEmpty()) ||
                (shortText.isEmpty() && unit.isEmpty() && longText.isEmpty()))
                return true;
            add(number, shortText, longText, unit);
            return true;
        });
    }
    // These names are less specific, so they are asked only when the first set found nothing, and
    // the condition is stricter: a number is required, together with a short or a long text.
    if (positions.empty()) {
        for (const QStringView name : {u"Leistung", u"Leistungsposition", u"Ausschreibungsposition", u"Item"}) {
            a2063EachBlock(all, name, [&](const A2063Tag& start, const A2063Tag& end) {
                const QStringView block = all.sliced(start.begin, end.end - start.begin);
                const QString number =
                    a2063Value(block, {u"Positionsnummer", u"PositionsNr", u"PosNr", u"OZ", u"Nummer", u"Nr"});
                const QString shortText = a2063Value(block, {u"Stichwort", u"Kurztext", u"ShortText", u"Bezeichnung"});
                const QString longText = a2063Value(block, {u"Langtext", u"Beschreibung", u"Text"});
                const QString unit = a2063Value(block, {u"Mengeneinheit", u"Einheit", u"EH", u"Unit"});
                if (number.isEmpty() || (shortText.isEmpty() && longText.isEmpty()))
                    return true;
                add(number, shortText, longText, unit);
                return true;
            });
        }
    }
    // The standard's own outline (LG, ULG, basic texts with their positions), as the program
    // writes its bills, names none of the elements above: it is read the way the LV import reads it.
    if (positions.empty() && all.contains(QLatin1String("lg-liste"), Qt::CaseInsensitive)) {
        // Only nodes of type "position" are taken from the parsed outline; the others serve as its
        // structure. They go through the same add, so ids, units and chapter codes follow the same
        // rules as above.
        try {
            const XmlDoc doc = AvaImportService::_xml(all);
            for (const AvaImportNode& node : AvaImportService::_parseA2063Lb(doc))
                if (node.node_type == u"position")
                    add(node.position_no, node.short_text, node.long_text, node.unit);
            // The first "bezeichnung" of such a file names its part of the work, not the bill.
            if (const std::optional<QString> named = AvaImportService::_a2063Title(doc); named && !positions.empty())
                title = *named;
        } catch (const AvaImportException&) {
            // Not well-formed: no position is taken, the file is refused below.
        }
    }
    // The message names the edition when one was detected, so that a recognised file without
    // readable positions can be told from an unknown one.
    if (positions.empty())
        return PerformanceBookImportResult::failure(
            QStringLiteral("ÖNORM A 2063 erkannt") +
            (edition.isEmpty() ? QString() : QStringLiteral(" (") + edition + QLatin1Char(')')) +
            QStringLiteral(", aber keine sicher lesbaren Leistungspositionen gefunden. Die Datei bleibt unverändert; "
                           "es werden keine Positionen geraten."));

    PerformanceBook book;
    book.id = PerformanceBook::newId();
    book.title = title;
    book.version = version;
    book.country = ProjectCountry::austria;
    book.format = PerformanceBookFormat::a2063;
    book.sourceFileName = fileName;
    book.importedAt = ZarnClock::nowLocal();
    book.positions = std::move(positions);
    // The file's ending changes only the wording of the message, not the way the file is read.
    const QString kind = fileName.endsWith(QLatin1String(".onlb"), Qt::CaseInsensitive)
                             ? QStringLiteral("Leistungsbuch")
                             : QStringLiteral("Leistungsverzeichnis");
    // Counts the positions in the book, since the local list has been moved away by now. A typical
    // line is "120 Positionen aus ÖNORM A 2063 Leistungsbuch eingelesen · Schema 2015-07."
    const QString info = QString::number(book.positions.size()) + QStringLiteral(" Positionen aus ÖNORM A 2063 ") +
                         kind + QStringLiteral(" eingelesen") +
                         (edition.isEmpty() ? QString() : QStringLiteral(" · Schema ") + edition) + QLatin1Char('.');
    return PerformanceBookImportResult::success(std::move(book), info);
}
