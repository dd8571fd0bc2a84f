// GAEB DA XML books: the bill's categories and items, read through the small XML parser.
#include "core/domain/id_factory.h"
#include "core/standards/mini_xml.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <cmath>
#include <deque>

namespace {

// The numbers run from the outermost category down to this one, and code is the same numbers
// joined with points. A default-built chapter means that an item lies in no category.
struct GaebChapter {
    QStringList numbers;
    QString code;
    QString title;
};

QString gaebTrimmed(const std::optional<QString>& text)
{
    return text ? ZarnText::trim(*text) : QString();
}

bool gaebBlank(const QString& text)
{
    return ZarnText::trim(text).isEmpty();
}

bool gaebNamed(const MiniXmlNode& node, QStringView name)
{
    const QString local = node.localName();
    return local.size() == name.size() && local.compare(name, Qt::CaseInsensitive) == 0;
}

// Letters A to Z and digits only, upper case, with an "X" in front; none when nothing is left.
std::optional<QString> gaebPhaseOf(const QString& raw)
{
    QString phase;
    for (const QChar c : raw) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            phase += c.toUpper();
    }
    if (phase.isEmpty())
        return std::nullopt;
    // "83" and "x83" both become "X83", while "D83" becomes "XD83", which is not among the phases
    // that fromGaebXmlPieces accepts.
    if (!phase.startsWith(QLatin1Char('X')))
        phase.prepend(QLatin1Char('X'));
    return phase;
}

// One instance serves one import. walk and readItem both append to positions, and each id is made
// from the shared stamp and the size of that vector, so it may be moved out only when reading is
// finished.
class GaebBookReading {
public:
    GaebBookReading() : m_stamp(QString::number(ZarnIdFactory::uniqueMicros())) {}

    // A body's categories, items and nested bodies in document order, without recursion: a
    // category's own bodies are walked before what follows it.
    void walk(const MiniXmlNode& body)
    {
        // next marks where a list resumes once the frames pushed above it are used up. chapter
        // stays as it was set, so sibling categories extend the same parent: below 03, the
        // siblings 01 and 02 give 03.01 and 03.02, not 03.01.02.
        struct Frame {
            std::vector<MiniXmlNode> nodes;
            size_t next = 0;
            GaebChapter chapter; // the body's given chapter, or the category's
            GaebChapter current; // changed by each category the body holds
            bool categoryBodies = false;
        };
        std::vector<Frame> stack;
        stack.push_back({body.children(), 0, {}, {}, false});
        while (!stack.empty()) {
            // This reference points into stack and may dangle after a push_back, so each branch
            // takes what it needs from frame first and pushes last.
            Frame& frame = stack.back();
            if (frame.next == frame.nodes.size()) {
                stack.pop_back();
                continue;
            }
            const MiniXmlNode node = frame.nodes[frame.next++];
            // The nodes of such a frame are the category's BoQBody elements themselves, not their
            // contents. Each body starts with the category's own chapter, so a change of current
            // inside one body does not reach the next.
            if (frame.categoryBodies) {
                const GaebChapter chapter = frame.chapter;
                stack.push_back({node.children(), 0, chapter, chapter, false});
            } else if (gaebNamed(node, u"BoQCtgy")) {
                const GaebChapter category = categoryOf(node, frame.chapter);
                // What follows the category in this body belongs to it.
                frame.current = category;
                // A category without a body pushes an empty list, which the next turn of the loop
                // pops again.
                stack.push_back({node.directChildren(u"BoQBody"), 0, category, category, true});
            } else if (gaebNamed(node, u"Itemlist")) {
                for (const MiniXmlNode& item : node.directChildren(u"Item"))
                    readItem(item, frame.current);
            } else if (gaebNamed(node, u"Item")) {
                readItem(node, frame.current);
            } else if (gaebNamed(node, u"BoQBody")) {
                // A body nested straight inside another carries on with the chapter reached so
                // far, not with the one the outer body began with.
                const GaebChapter chapter = frame.current;
                stack.push_back({node.children(), 0, chapter, chapter, false});
            }
        }
    }

    void readItem(const MiniXmlNode& item, const GaebChapter& chapter)
    {
        const std::optional<QString> attribute = item.attribute(u"RNoPart");
        // An RNoPart attribute settles the number even when it is empty; the child elements are
        // asked only if the attribute is absent.
        const QString number =
            ZarnText::trim(attribute ? *attribute : item.firstText({u"RNoPart", u"OZ", u"ItemNo"}).value_or(QString()));
        // Blank category numbers are left out so that the code gets no empty segment: 01, a blank
        // and 0010 give 01.0010.
        QStringList parts;
        for (const QString& n : chapter.numbers)
            if (!gaebBlank(n))
                parts << n;
        if (!number.isEmpty())
            parts << number;
        const QString code = parts.join(QLatin1Char('.'));
        const QString unitText = gaebTrimmed(item.firstText({u"QU", u"Unit"}));

        std::optional<MiniXmlNode> outline = item.firstDescendant(u"OutlineText");
        if (!outline)
            outline = item.firstDescendant(u"OutlTxt");
        if (!outline)
            outline = item.firstDescendant(u"TextOutlTxt");
        QString shortText = outline ? ZarnText::trim(outline->plainText()) : QString();
        const std::optional<MiniXmlNode> detail = item.firstDescendant(u"DetailTxt");
        QString longText = detail ? ZarnText::trim(detail->plainText()) : QString();
        // The description only fills gaps. With neither outline nor detail it becomes the short
        // text, and the comparison then keeps it from being stored as the long text as well. With
        // an outline "A" and no detail, a description "B" becomes the long text.
        if (const std::optional<MiniXmlNode> description = item.firstDescendant(u"Description")) {
            const QString described = ZarnText::trim(description->plainText());
            if (shortText.isEmpty())
                shortText = described;
            if (longText.isEmpty() && described != shortText)
                longText = described;
        }
        if (longText == shortText)
            longText.clear();
        // Chapter numbers count towards code, so an item in a numbered category passes this test
        // even without a number or texts of its own.
        if (code.isEmpty() && shortText.isEmpty() && longText.isEmpty())
            return;

        PerformanceBookPosition p;
        // The size before the push is the index of the new entry, so skipped items leave no gap:
        // the third position kept ends in "_2".
        p.id = QStringLiteral("gaeb_") + m_stamp + QLatin1Char('_') + QString::number(positions.size());
        p.code = code;
        p.shortText = shortText.isEmpty() ? longText : shortText;
        p.longText = longText;
        // The unit and the rule are both derived from the raw text. "qm" gives "m²" and
        // mr_area_m2; a missing unit gives the dash and no rule.
        p.unit = unitText.isEmpty() ? QStringLiteral("—") : PerformanceBookImporter::normalizeUnit(unitText);
        p.chapterCode = chapter.code;
        p.chapterTitle = chapter.title;
        p.measurementRuleId = PerformanceBookImporter::measurementRuleFromUnit(unitText);
        p.sourceQuantity = PerformanceBookImporter::parseGaebNumber(item.firstText({u"Qty"}));
        p.sourceUnitPrice = PerformanceBookImporter::parseGaebNumber(item.firstText({u"UP"}));
        p.sourceTotalPrice = PerformanceBookImporter::parseGaebNumber(item.firstText({u"IT"}));
        positions.push_back(std::move(p));
    }

    std::vector<PerformanceBookPosition> positions;

private:
    // Adds one level to the given numbers: 02 inside 01 has the code 01.02. A category without a
    // number keeps its parent's code but still gets its own title.
    static GaebChapter categoryOf(const MiniXmlNode& category, const GaebChapter& given)
    {
        const std::optional<QString> attribute = category.attribute(u"RNoPart");
        const QString number = attribute ? *attribute : gaebTrimmed(category.firstText({u"RNoPart", u"CtgyNo"}));
        GaebChapter chapter;
        chapter.numbers = given.numbers;
        if (!number.isEmpty())
            chapter.numbers << number;
        const std::optional<MiniXmlNode> label = category.firstDescendant(u"LblTx");
        chapter.title = ZarnText::trim(label ? label->plainText()
                                             : category.firstText({u"Name", u"Description"}).value_or(QString()));
        chapter.code = chapter.numbers.join(QLatin1Char('.'));
        return chapter;
    }

    QString m_stamp;
};

} // namespace

PerformanceBookImportResult PerformanceBookImporter::fromGaebXml(const QString& text, const QString& fileName)
{
    // The flag makes the source deliver the text once and report the end on every later call, as
    // fromGaebXmlPieces needs.
    bool given = false;
    return fromGaebXmlPieces(
        [&]() -> std::optional<QString> {
            if (given)
                return std::nullopt;
            given = true;
            return text;
        },
        fileName);
}

PerformanceBookImportResult
PerformanceBookImporter::fromGaebXmlPieces(const std::function<std::optional<QString>()>& next, const QString& fileName)
{
    // A leading byte-order mark and white space are passed over here and by the parser alike, so
    // the text is never copied to trim it.
    std::deque<QString> head;
    // Pieces pulled while looking for the first visible character stay in head, because next
    // cannot be rewound; the parser is given them before any fresh ones. An empty piece does not
    // end the search, only a missing one does.
    bool readable = false;
    while (std::optional<QString> piece = next()) {
        head.push_back(std::move(*piece));
        const QString& last = head.back();
        qsizetype first = 0;
        while (first < last.size() && ZarnText::isWhiteSpace(last[first].unicode()))
            ++first;
        if (first < last.size()) {
            readable = last[first] == u'<';
            break;
        }
    }
    // The whole file is read either way: a text that is no UTF-8 says so first.
    const auto drain = [&next] {
        // This relies on next throwing for bad bytes, and on it still returning none after its
        // end, which the search above may already have reached.
        while (next()) {
        }
    };
    if (!readable) {
        drain();
        return PerformanceBookImportResult::failure(QStringLiteral("Die GAEB-Datei enthält kein lesbares XML."));
    }
    std::optional<MiniXmlNode> root;
    // When the parser throws on broken markup, reading on may meet bytes that are no UTF-8, and
    // that exception then replaces the parser's. Otherwise the first one is thrown again.
    try {
        root = MiniXmlParser::parse([&]() -> std::optional<QString> {
            if (head.empty())
                return next();
            QString piece = std::move(head.front());
            head.pop_front();
            return piece;
        });
    } catch (...) {
        drain();
        throw;
    }
    if (!root)
        return PerformanceBookImportResult::failure(
            QStringLiteral("GAEB-XML konnte nicht strukturiert gelesen werden."));
    const std::optional<MiniXmlNode> gaebElement = root->firstDescendant(u"GAEB");
    // Without a GAEB element the root stands in for it, provided that a GAEBInfo or BoQ is found
    // below it.
    const MiniXmlNode gaeb = gaebElement.value_or(*root);
    if (!gaebElement && !root->firstDescendant(u"GAEBInfo") && !root->firstDescendant(u"BoQ"))
        return PerformanceBookImportResult::failure(QStringLiteral("XML erkannt, aber keine GAEB-Struktur gefunden."));

    // A phase named in the document goes before the one in the file's extension. A book with
    // neither is still read; only a phase that is known and not in the list is refused.
    std::optional<QString> phaseText = gaeb.firstText({u"DP"});
    if (!phaseText)
        phaseText = gaebPhaseFromFileName(fileName);
    const std::optional<QString> phase = phaseText ? gaebPhaseOf(*phaseText) : std::nullopt;
    static const QStringList readablePhases = {"X80", "X81", "X82", "X83", "X84", "X85", "X86", "X87"};
    if (phase && !readablePhases.contains(*phase))
        return PerformanceBookImportResult::failure(
            QStringLiteral("GAEB-Datenphase %1 erkannt. Im Leistungsbuch-Manager werden aktuell X80–X87 eingelesen.")
                .arg(*phase));

    const std::optional<MiniXmlNode> info = gaeb.firstDescendant(u"GAEBInfo");
    const std::optional<MiniXmlNode> boq = gaeb.firstDescendant(u"BoQ");
    if (!boq)
        return PerformanceBookImportResult::failure(
            QStringLiteral("GAEB erkannt, aber kein Leistungsverzeichnis (BoQ) gefunden."));

    std::optional<QString> title = boq->firstText({u"Name", u"BoQName", u"BoQDescr"});
    if (!title)
        title = gaeb.firstText({u"PrjName", u"PrjDescr", u"Name"});
    // The file's name without its extension serves only when no title element was found. If the
    // outcome is blank, as for a file called ".x83", the full file name is used.
    QString bookTitle = ZarnText::trim(title.value_or(fileTitle(fileName)));
    if (bookTitle.isEmpty())
        bookTitle = fileName;
    std::optional<QString> version;
    if (info)
        version = info->firstText({u"Version", u"VersNo", u"GAEBVersion", u"SchemaVersion"});
    if (!version)
        version = gaebVersionFromRoot(gaeb);

    GaebBookReading reading;
    // Bodies directly under the BoQ are walked in turn, each starting without a chapter. A deeper
    // body is looked for only when there are none.
    const std::vector<MiniXmlNode> bodies = boq->directChildren(u"BoQBody");
    if (!bodies.empty()) {
        for (const MiniXmlNode& body : bodies)
            reading.walk(body);
    } else if (const std::optional<MiniXmlNode> body = boq->firstDescendant(u"BoQBody")) {
        reading.walk(*body);
    }
    // Items outside the bill's structure still give positions, without chapters.
    if (reading.positions.empty())
        for (const MiniXmlNode& item : boq->descendants(u"Item"))
            reading.readItem(item, {});

    const QString phaseWords = phase ? QLatin1Char(' ') + *phase : QString();
    if (reading.positions.empty())
        return PerformanceBookImportResult::failure(
            QStringLiteral("GAEB%1 erkannt, aber keine sicher lesbaren LV-Positionen gefunden. Es werden keine "
                           "Positionen geraten.")
                .arg(phaseWords));

    PerformanceBook book;
    book.id = PerformanceBook::newId();
    book.title = bookTitle;
    book.version = gaebTrimmed(version);
    book.country = ProjectCountry::germany;
    book.format = PerformanceBookFormat::gaebXml;
    book.sourceFileName = fileName;
    book.importedAt = ZarnClock::nowLocal();
    book.exchangePhase = phase;
    book.positions = std::move(reading.positions);
    // The count comes from the book, since reading.positions has been moved from, and is taken
    // before the book itself is moved.
    const QString summary = QString::number(book.positions.size()) + QStringLiteral(" Positionen aus GAEB DA XML") +
                            phaseWords + QStringLiteral(" eingelesen.");
    return PerformanceBookImportResult::success(std::move(book), summary);
}

std::optional<QString> PerformanceBookImporter::gaebVersionFromRoot(const MiniXmlNode& gaeb)
{
    static const QRegularExpression number = ZarnText::ecmaRegex(QStringLiteral("(3\\.[0-9]+|2\\.[0-9]+)"));
    const QList<std::pair<QString, QString>> attributes = gaeb.attributes();
    // The order of the names decides, not that of the attributes. A blank value ends the inner
    // loop only, so the next name gets its turn. An xmlns ending in "DA83/3.2" gives "3.2"; a
    // value without such a number is returned whole.
    for (const QStringView name : {u"Version", u"version", u"xmlns"}) {
        for (const auto& [written, value] : attributes) {
            if (written != name)
                continue;
            if (gaebBlank(value))
                break;
            const QRegularExpressionMatch match = number.match(value);
            return match.hasMatch() ? match.captured(1) : ZarnText::trim(value);
        }
    }
    return std::nullopt;
}

// Only the end of the name counts: "lv.X83" gives "X83", while "lv.x89" and "lv.x83.xml" give
// none. dispatch also uses a hit as the sign to read the file as GAEB.
std::optional<QString> PerformanceBookImporter::gaebPhaseFromFileName(const QString& fileName)
{
    static const QRegularExpression phase = ZarnText::ecmaRegex(QStringLiteral("\\.x(80|81|82|83|84|85|86|87)$"),
                                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = phase.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    return QLatin1Char('X') + match.captured(1);
}

std::optional<double> PerformanceBookImporter::parseGaebNumber(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // White space is dropped inside the number too, so that "1 234,56" can be read.
    QString number;
    for (const QChar c : *text)
        if (!ZarnText::isWhiteSpace(c.unicode()))
            number += c;
    if (number.isEmpty())
        return std::nullopt;
    const qsizetype comma = number.lastIndexOf(QLatin1Char(','));
    const qsizetype point = number.lastIndexOf(QLatin1Char('.'));
    // When both signs occur, the last one is the decimal sign and the other only groups digits:
    // "1.234,56" and "1,234.56" both become 1234.56.
    if (comma >= 0 && point >= 0) {
        if (comma > point)
            number.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        else
            number.remove(QLatin1Char(','));
    } else if (comma >= 0) {
        number.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // "inf" and "nan" are no quantities or prices.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
