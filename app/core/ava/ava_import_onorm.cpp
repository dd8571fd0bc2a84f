// The ÖNORM A 2063 reader of AvaImportService: the standard's outline of LG, ULG, basic texts and
// their positions; a file without that outline goes to the generic reader.
#include "core/ava/ava_import_service.h"
#include "core/ava/xml_doc.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString onormNoPositions =
    QStringLiteral("Die ÖNORM-A2063-Datei konnte gelesen werden, enthält aber keine erkennbaren LV-/LB-Positionen.");

// A missing attribute and an empty one both come back as an empty string, so callers need one test
// only.
QString onormAttribute(const XmlDoc& doc, int element, QStringView name)
{
    return ZarnText::trim(doc.attribute(element, name).value_or(QString()));
}

// Every direct child with that local name, ignoring case.
QList<int> onormChildren(const XmlDoc& doc, int element, QStringView name)
{
    // The guard for a missing element lets callers nest this around _directChild: an lg without
    // ulg-liste simply yields no ulg.
    QList<int> list;
    if (element == XmlDoc::none)
        return list;
    const QString lowered = ZarnText::lower(name.toString());
    for (int child = doc.firstChild(element); child != XmlDoc::none; child = doc.nextSibling(child))
        if (doc.lowerLocalName(child) == lowered)
            list.append(child);
    return list;
}

// Builds the node for a group heading. Without a heading text the fallback, such as "LG 01",
// becomes the short text, so the row still shows which group it stands for.
AvaImportNode onormHeading(const QString& type, int level, const QString& number, const QString& heading,
                           const QString& fallback, const QString& supplement)
{
    AvaImportNode node;
    node.node_type = type;
    node.hierarchy_level = level;
    node.position_no = number;
    node.short_text = heading.isEmpty() ? fallback : heading;
    node.long_text = supplement;
    return node;
}

// Runs of blanks and tabs become one blank; line feeds stay.
QString onormJoinBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool blank = c == u' ' || c == u'\t';
        // A blank is dropped only when the last character kept is already a blank, so "a \t b"
        // becomes "a b". After a line feed one blank survives: "a\n  b" becomes "a\n b". Blanks at
        // both ends fall to the final trim.
        if (!blank || out.isEmpty() || out.back() != u' ')
            out.append(blank ? QChar(u' ') : c);
    }
    return ZarnText::trim(out);
}

} // namespace

// Reads the nodes and the title from the tree, then validates the nodes and fills in the labels of
// the format. The nodes are declared outside the inner block because they outlive the tree.
AvaImportResult AvaImportService::_parseA2063(const QString& fileName, QByteArrayView bytes)
{
    AvaImportResult result;
    QList<AvaImportNode> nodes;
    {
        // The tree goes before the validation.
        const XmlDoc doc = _xml(bytes);
        nodes = _parseA2063Lb(doc);
        // Headings alone don't make an import: without a single position the file is refused here.
        // The NO_POSITIONS finding of _validateNodes therefore can't arise on this path.
        if (std::none_of(nodes.begin(), nodes.end(), [](const AvaImportNode& n) { return n.node_type == u"position"; }))
            throw AvaImportException(onormNoPositions);
        // Three sources in falling order: the title of the standard's own header, then the general
        // title search, then the file name without its extension.
        std::optional<QString> title = _a2063Title(doc);
        if (!title)
            title = _titleFromDocument(doc);
        result.title = title.value_or(_stem(fileName));
    }
    result.diagnostics = _validateNodes(nodes, QStringLiteral("A2063"));
    static const QRegularExpression onormNumber =
        ZarnText::ecmaRegex(QStringLiteral("^\\d{2}\\.\\d{2}\\.[0-9A-Z]{2}[A-Z]?$"));
    // One position number in the full pattern is enough to set the mask: "01.02.03A" matches,
    // "1.2.3" does not. Without a match maskSpec keeps its default.
    if (std::any_of(nodes.begin(), nodes.end(), [](const AvaImportNode& n) {
            return n.node_type == u"position" && onormNumber.match(n.position_no).hasMatch();
        }))
        result.maskSpec = QStringLiteral("1122PPI/1");
    result.standardProfileCode = QStringLiteral("AT_OENORM");
    result.formatCode = QStringLiteral("OENORM_A2063");
    result.formatLabel = QStringLiteral("ÖNORM A 2063");
    // The move has to come last, since the validation and the number test above still read the
    // nodes.
    result.nodes = std::move(nodes);
    return result;
}

// Walks the outline top down and appends each heading before what lies under it, so the flat list
// keeps the hierarchy through its order and the levels 0, 1 and 2.
QList<AvaImportNode> AvaImportService::_parseA2063Lb(const XmlDoc& doc)
{
    QList<int> lists;
    // The lists are sought at any depth, while everything below them is followed through direct
    // children only.
    for (int i = 0; i < doc.size(); ++i)
        if (doc.lowerLocalName(i) == u"lg-liste")
            lists.append(i);
    // The generic reader steps in only when no lg-liste exists at all. A list without positions is
    // not tried again there; it yields headings at most, and _parseA2063 then throws.
    if (lists.isEmpty())
        return _parseGenericAvaXml(doc, QStringLiteral("A2063"));
    QList<AvaImportNode> nodes;
    for (const int list : lists) {
        for (const int lg : onormChildren(doc, list, u"lg")) {
            const QString lgNr = onormAttribute(doc, lg, u"nr");
            const int lgProperties = _directChild(doc, lg, u"lg-eigenschaften");
            nodes.append(onormHeading(QStringLiteral("title"), 0, lgNr,
                                      _directChildText(doc, lgProperties, u"ueberschrift"),
                                      QStringLiteral("LG ") + lgNr, _a2063SupplementText(doc, lgProperties)));
            for (const int ulg : onormChildren(doc, _directChild(doc, lg, u"ulg-liste"), u"ulg")) {
                const QString ulgNr = onormAttribute(doc, ulg, u"nr");
                const int ulgProperties = _directChild(doc, ulg, u"ulg-eigenschaften");
                QStringList numberParts;
                // Leaving out empty parts avoids a stray dot in the heading number: "01" and "02"
                // give "01.02", while "01" with no ULG number stays "01".
                for (const QString& part : {lgNr, ulgNr})
                    if (!part.isEmpty())
                        numberParts.append(part);
                nodes.append(onormHeading(QStringLiteral("subtitle"), 1, numberParts.join(u'.'),
                                          _directChildText(doc, ulgProperties, u"ueberschrift"),
                                          QStringLiteral("ULG ") + ulgNr, _a2063SupplementText(doc, ulgProperties)));
                for (const int basic : onormChildren(doc, _directChild(doc, ulg, u"positionen"), u"grundtextnr")) {
                    // The number shared by everything under this basic text, for example
                    // "01.02.03". A folgeposition adds its ftnr without a dot, so "A" gives
                    // "01.02.03A"; an ungeteilteposition uses the number as it is.
                    const QString number = lgNr + u'.' + ulgNr + u'.' + onormAttribute(doc, basic, u"nr");
                    const QString basicText =
                        _directChildRichText(doc, _directChild(doc, basic, u"grundtext"), u"langtext");
                    // Each position gets the basic text handed down, because the flat list has no
                    // node for the grundtextnr itself. Divided positions are appended before
                    // undivided ones, whatever their order in the file.
                    for (const int follow : onormChildren(doc, basic, u"folgeposition"))
                        nodes.append(_a2063PositionNode(doc, basicText, number + onormAttribute(doc, follow, u"ftnr"),
                                                        _directChild(doc, follow, u"pos-eigenschaften")));
                    for (const int whole : onormChildren(doc, basic, u"ungeteilteposition"))
                        nodes.append(
                            _a2063PositionNode(doc, basicText, number, _directChild(doc, whole, u"pos-eigenschaften")));
                }
            }
        }
    }
    return nodes;
}

// Fills one position from its pos-eigenschaften. That element may be missing: the lookups pass
// XmlDoc::none on and return empty text, which leaves a node with number, fallback short text and
// basic text but no quantity or price.
AvaImportNode AvaImportService::_a2063PositionNode(const XmlDoc& doc, const QString& basicText,
                                                   const QString& positionNo, int properties)
{
    AvaImportNode node;
    node.node_type = QStringLiteral("position");
    node.hierarchy_level = 2;
    node.position_no = positionNo;
    const QString keyword = _directChildText(doc, properties, u"stichwort");
    node.short_text = _clean(keyword.isEmpty() ? QStringLiteral("Position ") + positionNo : keyword);
    const QString basic = ZarnText::trim(basicText);
    const QString own = ZarnText::trim(_directChildRichText(doc, properties, u"langtext"));
    QStringList parts;
    if (!basic.isEmpty())
        parts.append(basic);
    // An own text equal to the basic text is left out, so the long text doesn't say the same thing
    // twice. Two different texts are set apart by a blank line, which onormJoinBlanks keeps.
    if (!own.isEmpty() && own != basic)
        parts.append(own);
    node.long_text = onormJoinBlanks(parts.join(QStringLiteral("\n\n")));
    const QString lvQuantity = _directChildText(doc, properties, u"lvmenge");
    // lvmenge goes before menge, which counts only when lvmenge is missing or empty. An lvmenge
    // that is no number gives no quantity instead of falling back.
    node.quantity = _number(lvQuantity.isEmpty() ? _directChildText(doc, properties, u"menge") : lvQuantity);
    node.unit = _directChildText(doc, properties, u"einheit");
    const int price = _directChild(doc, properties, u"preis");
    const QString total = _directChildText(doc, price, u"gesamt");
    // The same rule as for the quantity: einheitspreis is read only when gesamt is missing or
    // empty.
    node.calculation_unit_price = _number(total.isEmpty() ? _directChildText(doc, price, u"einheitspreis") : total);
    const int kind = _directChild(doc, properties, u"pzzv");
    // If both markers are present, eventualposition wins. With neither, position_kind keeps its
    // default.
    if (_directChild(doc, kind, u"eventualposition") != XmlDoc::none)
        node.position_kind = QStringLiteral("eventual");
    else if (_directChild(doc, kind, u"wahlposition") != XmlDoc::none)
        node.position_kind = QStringLiteral("alternative");
    return node;
}

QString AvaImportService::_a2063SupplementText(const XmlDoc& doc, int properties)
{
    if (properties == XmlDoc::none)
        return {};
    QStringList parts;
    // The order of the names sets the order in the text: vorbemerkung first, then kommentar, with
    // a blank line between them when both have content.
    for (const QStringView name : {u"vorbemerkung", u"kommentar"}) {
        const QString text = _directChildRichText(doc, properties, name);
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Returns the first title that is not empty; a kenndaten element without one is passed over and
// the search goes on. The name kenndaten must match in case, whereas lvbezeichnung is found in any
// case.
std::optional<QString> AvaImportService::_a2063Title(const XmlDoc& doc)
{
    for (int i = 0; i < doc.size(); ++i) {
        if (doc.localName(i) != u"kenndaten")
            continue;
        const QString title = _directChildText(doc, i, u"lvbezeichnung");
        if (!title.isEmpty())
            return title;
    }
    return std::nullopt;
}

// Builds the number from the element's ancestors, for outlines where each level carries its own
// nr. Climbing meets the innermost level first, hence the prepend: nr "03" in grundtextnr, "02" in
// ulg and "01" in lg become "01.02.03". The element's own nr and mfv follow, each after a dot, and
// empty values leave no gap.
QString AvaImportService::_a2063PositionNo(const XmlDoc& doc, int element)
{
    QStringList parts;
    for (int up = doc.parent(element); up != XmlDoc::none; up = doc.parent(up)) {
        const QString& name = doc.lowerLocalName(up);
        if (name != u"hg" && name != u"og" && name != u"lg" && name != u"ulg" && name != u"grundtextnr" &&
            name != u"folgetextnr")
            continue;
        const QString nr = doc.attribute(up, u"nr").value_or(QString());
        if (!nr.isEmpty())
            parts.prepend(nr);
    }
    for (const QStringView name : {u"nr", u"mfv"}) {
        const QString value = doc.attribute(element, name).value_or(QString());
        if (!value.isEmpty())
            parts.append(value);
    }
    return parts.join(u'.');
}

// Finds the bidder's name in the text of an A 2063 file. Unlike the import it does not throw on
// text that can't be parsed: an empty string stands for that as well as for a missing name.
QString AvaImportService::a2063Bidder(const QString& text)
{
    QString error;
    const XmlDoc doc = XmlDoc::parse(text, &error);
    if (doc.isNull())
        return {};
    for (int i = 0; i < doc.size(); ++i) {
        if (doc.localName(i) != u"bieter_auftragnehmer")
            continue;
        // The first element of each name counts, even when it is empty.
        for (const QStringView wanted : {u"name", u"nachname"}) {
            // The range runs to the end of the bidder's subtree, so the name may lie at any depth.
            // nachname is tried only when name is missing or empty.
            for (int below = i + 1; below < doc.end(i); ++below) {
                if (doc.localName(below) != wanted)
                    continue;
                const QString name = ZarnText::trim(doc.text(below));
                if (!name.isEmpty())
                    return name;
                break;
            }
        }
        // Only the first bieter_auftragnehmer is looked at; a later one is not consulted even if
        // this one has no name.
        return {};
    }
    return {};
}
