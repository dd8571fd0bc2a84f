// The GAEB DA XML reader of AvaImportService and the generic reader for XML of no fixed structure.
#include "core/ava/ava_import_service.h"
#include "core/ava/xml_doc.h"
#include "core/util/zarn_text.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// The first direct child with that exact local name.
int gaebChild(const XmlDoc& doc, int element, QStringView name)
{
    for (int child = doc.firstChild(element); child != XmlDoc::none; child = doc.nextSibling(child))
        if (doc.localName(child) == name)
            return child;
    return XmlDoc::none;
}

// The first element below with one of the exact local names whose cleaned text is not empty.
QString gaebFirstText(const XmlDoc& doc, int element, std::initializer_list<QStringView> names)
{
    for (int i = element + 1; i < doc.end(element); ++i) {
        if (std::find(names.begin(), names.end(), doc.localName(i)) == names.end())
            continue;
        const QString text = AvaImportService::_clean(doc.text(i));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

std::optional<QString> gaebChildText(const XmlDoc& doc, int element, QStringView name)
{
    const int child = gaebChild(doc, element, name);
    if (child == XmlDoc::none)
        return std::nullopt;
    return doc.text(child);
}

// The paragraphs below the element (the outermost `p`), each cleaned, one line each; without
// paragraphs the cleaned text.
QString gaebParagraphText(const XmlDoc& doc, int element)
{
    QStringList lines;
    for (int i = element + 1; i < doc.end(element); ++i) {
        if (doc.localName(i) != u"p")
            continue;
        lines.append(AvaImportService::_clean(doc.text(i)));
        i = doc.end(i) - 1;
    }
    return lines.isEmpty() ? AvaImportService::_clean(doc.text(element)) : ZarnText::trim(lines.join(u'\n'));
}

// The first element below with that exact local name; none when there is none.
int gaebFirst(const XmlDoc& doc, int element, QStringView name)
{
    for (int i = element + 1; i < doc.end(element); ++i)
        if (doc.localName(i) == name)
            return i;
    return XmlDoc::none;
}

// The outline and detail texts of an item or remark: the short text (first non-empty outline
// text, else the detail's) and the long text (empty when it repeats the short text).
std::pair<QString, QString> gaebTexts(const XmlDoc& doc, int element)
{
    const int detailElement = gaebFirst(doc, element, u"DetailTxt");
    const QString detail = detailElement == XmlDoc::none ? QString() : gaebParagraphText(doc, detailElement);
    QString shortText = gaebFirstText(doc, element, {u"OutlineText", u"TextOutlTxt"});
    if (shortText.isEmpty())
        shortText = AvaImportService::_clean(detail);
    return {shortText, detail == shortText ? QString() : detail};
}

// The outline text our export gives a heading's preliminary remark.
QString gaebHeadingRemarkOutline(const QString& headingText)
{
    return AvaImportService::_clean(QStringLiteral("Vorbemerkung ") + headingText);
}

const QStringList& genericPositionSet(bool crbx)
{
    static const QStringList crbxSet{QStringLiteral("position"), QStringLiteral("item"), QStringLiteral("npkposition"),
                                     QStringLiteral("leistungsposition"), QStringLiteral("positionitem")};
    static const QStringList otherSet{QStringLiteral("position"), QStringLiteral("lvposition"),
                                      QStringLiteral("leistungsposition"), QStringLiteral("positionitem"),
                                      QStringLiteral("pos")};
    return crbx ? crbxSet : otherSet;
}

const QStringList& genericGroupSet(bool crbx)
{
    static const QStringList crbxSet{QStringLiteral("gliederung"), QStringLiteral("gruppe"),  QStringLiteral("kapitel"),
                                     QStringLiteral("chapter"),    QStringLiteral("section"), QStringLiteral("title"),
                                     QStringLiteral("untergruppe")};
    static const QStringList otherSet{QStringLiteral("hauptgruppe"),
                                      QStringLiteral("obergruppe"),
                                      QStringLiteral("leistungsgruppe"),
                                      QStringLiteral("unterleistungsgruppe"),
                                      QStringLiteral("gruppe"),
                                      QStringLiteral("gliederung"),
                                      QStringLiteral("hg"),
                                      QStringLiteral("og"),
                                      QStringLiteral("lg"),
                                      QStringLiteral("ulg")};
    return crbx ? crbxSet : otherSet;
}

const QStringList genericNumberAliases{QStringLiteral("positionsnummer"),
                                       QStringLiteral("positionnr"),
                                       QStringLiteral("posnr"),
                                       QStringLiteral("ordnungszahl"),
                                       QStringLiteral("oz"),
                                       QStringLiteral("nummer"),
                                       QStringLiteral("nr"),
                                       QStringLiteral("positionno"),
                                       QStringLiteral("positionnumber")};
const QStringList genericShortAliases{QStringLiteral("stichwort"),   QStringLiteral("kurztext"),
                                      QStringLiteral("shorttext"),   QStringLiteral("bezeichnung"),
                                      QStringLiteral("textkurz"),    QStringLiteral("title"),
                                      QStringLiteral("designation"), QStringLiteral("description")};
const QStringList genericLongAliases{QStringLiteral("langtext"),     QStringLiteral("longtext"),
                                     QStringLiteral("beschreibung"), QStringLiteral("detailtext"),
                                     QStringLiteral("textlang"),     QStringLiteral("fulltext")};
const QStringList genericQuantityAliases{QStringLiteral("menge"), QStringLiteral("lvmenge"), QStringLiteral("quantity"),
                                         QStringLiteral("qty")};
const QStringList genericUnitAliases{QStringLiteral("einheit"), QStringLiteral("eh"), QStringLiteral("unit"),
                                     QStringLiteral("qu")};
const QStringList genericPriceAliases{QStringLiteral("einheitspreis"), QStringLiteral("unitprice"),
                                      QStringLiteral("ep"), QStringLiteral("preis"), QStringLiteral("up")};
const QStringList genericHeadingTitleAliases{
    QStringLiteral("bezeichnung"),   QStringLiteral("ueberschrift"),  QStringLiteral("überschrift"),
    QStringLiteral("stichwort"),     QStringLiteral("kurztext"),      QStringLiteral("title"),
    QStringLiteral("name"),          QStringLiteral("text"),          QStringLiteral("label"),
    QStringLiteral("lgbezeichnung"), QStringLiteral("ulgbezeichnung")};
const QStringList genericHeadingNumberAliases{
    QStringLiteral("nummer"),       QStringLiteral("nr"),  QStringLiteral("code"), QStringLiteral("id"),
    QStringLiteral("ordnungszahl"), QStringLiteral("oz"),  QStringLiteral("lgnr"), QStringLiteral("ulgnr"),
    QStringLiteral("hgnr"),         QStringLiteral("ognr")};

// The first alias match: the element's attributes in order, then the elements below it in document
// order (`deep`) or its direct children only.
QString genericFirstValue(const XmlDoc& doc, int element, const QStringList& aliases, bool deep)
{
    const int attributes = doc.attributeCount(element);
    for (int i = 0; i < attributes; ++i) {
        if (!aliases.contains(doc.attributeLowerLocalName(element, i)))
            continue;
        const QString value = ZarnText::trim(doc.attributeValue(element, i));
        if (!value.isEmpty())
            return value;
    }
    const auto check = [&](int node) -> QString {
        if (!aliases.contains(doc.lowerLocalName(node)))
            return {};
        return ZarnText::trim(doc.text(node));
    };
    if (deep) {
        for (int i = element + 1; i < doc.end(element); ++i)
            if (QString value = check(i); !value.isEmpty())
                return value;
    } else {
        for (int child = doc.firstChild(element); child != XmlDoc::none; child = doc.nextSibling(child))
            if (QString value = check(child); !value.isEmpty())
                return value;
    }
    return {};
}

} // namespace

AvaImportResult AvaImportService::_parseGaeb(const QString& fileName, QByteArrayView bytes)
{
    AvaImportResult result;
    QList<AvaImportNode> nodes;
    {
        // The tree goes before the validation.
        const XmlDoc doc = _xml(bytes);
        int body = XmlDoc::none;
        for (int i = 0; i < doc.size() && body == XmlDoc::none; ++i)
            if (doc.localName(i) == u"BoQBody")
                body = i;
        if (body != XmlDoc::none) {
            _walkGaebBody(doc, body, nodes, 0, {});
        } else {
            for (int i = 0; i < doc.size(); ++i)
                if (doc.localName(i) == u"Item")
                    nodes.append(_gaebItem(doc, i, 1, {}));
        }
        if (std::none_of(nodes.begin(), nodes.end(), [](const AvaImportNode& n) { return n.node_type == u"position"; }))
            throw AvaImportException(QStringLiteral("Die GAEB-Datei enthält keine lesbaren LV-Positionen."));
        result.title = _titleFromDocument(doc).value_or(_stem(fileName));
    }
    result.diagnostics = _validateNodes(nodes, QStringLiteral("GAEB"));
    result.standardProfileCode = QStringLiteral("DE_DIN");
    result.formatCode = QStringLiteral("GAEB_DA_XML");
    result.formatLabel = QStringLiteral("GAEB DA XML");
    result.nodes = std::move(nodes);
    return result;
}

void AvaImportService::_walkGaebBody(const XmlDoc& doc, int body, QList<AvaImportNode>& nodes, int depth,
                                     const QStringList& parts)
{
    // Categories nest bodies: an explicit stack of the bodies being walked, each at its next child,
    // with the node indices of the categories around it.
    struct Frame {
        int child;
        int depth;
        QStringList parts;
        QList<qsizetype> headings;
    };
    // A remark is a text position; one at the start of an item list that names a category around
    // it as "Vorbemerkung …" is that category's long text, as the export writes it.
    const auto remark = [&](const Frame& frame, int element, bool listStart) {
        const auto [outline, detail] = gaebTexts(doc, element);
        if (listStart) {
            for (const qsizetype heading : frame.headings) {
                AvaImportNode& node = nodes[heading];
                if (node.long_text.isEmpty() && !detail.isEmpty() &&
                    outline == gaebHeadingRemarkOutline(node.short_text)) {
                    node.long_text = detail;
                    return;
                }
            }
        }
        AvaImportNode node;
        node.node_type = QStringLiteral("position");
        node.short_text = outline;
        node.long_text = detail;
        node.hierarchy_level = std::clamp(frame.depth + 1, 1, 5);
        nodes.append(node);
    };
    std::vector<Frame> stack;
    stack.push_back({doc.firstChild(body), depth, parts, {}});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const int child = frame.child;
        if (child == XmlDoc::none) {
            stack.pop_back();
            continue;
        }
        frame.child = doc.nextSibling(child);
        const QString& name = doc.localName(child);
        if (name == u"BoQCtgy") {
            QStringList own = frame.parts;
            const QString part = doc.attribute(child, u"RNoPart").value_or(QString());
            if (!part.isEmpty())
                own.append(part);
            const int frameDepth = frame.depth;
            AvaImportNode node;
            node.node_type = frameDepth == 0 ? QStringLiteral("title") : QStringLiteral("subtitle");
            node.hierarchy_level = std::min(frameDepth, 4);
            node.position_no = own.join(u'.');
            const std::optional<QString> label = _textOfFirst(doc, child, {QStringLiteral("LblTx")});
            node.short_text = _clean(label.value_or(QStringLiteral("Gliederung")));
            nodes.append(node);
            QList<qsizetype> headings = frame.headings;
            headings.append(nodes.size() - 1);
            const int inner = gaebChild(doc, child, u"BoQBody");
            // `frame` is not used past this point: the push may move it.
            if (inner != XmlDoc::none)
                stack.push_back({doc.firstChild(inner), frameDepth + 1, own, headings});
        } else if (name == u"Itemlist") {
            bool listStart = true;
            for (int item = doc.firstChild(child); item != XmlDoc::none; item = doc.nextSibling(item)) {
                if (doc.localName(item) == u"Item") {
                    nodes.append(_gaebItem(doc, item, frame.depth + 1, frame.parts));
                    listStart = false;
                } else if (doc.localName(item) == u"Remark") {
                    remark(frame, item, listStart);
                }
            }
        } else if (name == u"Item") {
            nodes.append(_gaebItem(doc, child, frame.depth + 1, frame.parts));
        } else if (name == u"Remark") {
            remark(frame, child, false);
        }
    }
}

AvaImportNode AvaImportService::_gaebItem(const XmlDoc& doc, int item, int level, const QStringList& parts)
{
    // The index letter follows the item's number directly, as the mask writes it ("0020A").
    const QString own =
        doc.attribute(item, u"RNoPart").value_or(QString()) + doc.attribute(item, u"RNoIndex").value_or(QString());
    QStringList numberParts = parts;
    if (!own.isEmpty())
        numberParts.append(own);
    AvaImportNode node;
    node.node_type = QStringLiteral("position");
    node.position_no = numberParts.join(u'.');
    auto [shortText, longText] = gaebTexts(doc, item);
    if (shortText.isEmpty())
        shortText = QStringLiteral("Position ") + node.position_no;
    node.short_text = shortText;
    // The first DetailTxt, even when empty, is the long text.
    node.long_text = longText;
    node.quantity = _number(gaebChildText(doc, item, u"Qty"));
    node.unit = _clean(gaebChildText(doc, item, u"QU").value_or(QString()));
    const int up = gaebChild(doc, item, u"UP");
    node.calculation_unit_price =
        up != XmlDoc::none ? _number(doc.text(up)) : _number(gaebChildText(doc, item, u"NetPrice"));
    node.hierarchy_level = std::clamp(level, 1, 5);
    node.position_kind = _gaebKind(doc, item);
    return node;
}

QString AvaImportService::_gaebKind(const XmlDoc& doc, int item)
{
    const auto childText = [&](QStringView name) {
        return ZarnText::trim(gaebChildText(doc, item, name).value_or(QString()));
    };
    const QString provis = childText(u"Provis");
    if (provis == u"WithoutTotal" || provis == u"WithTotal")
        return QStringLiteral("eventual");
    bool ok = false;
    const qlonglong serial = childText(u"ALNSerNo").toLongLong(&ok);
    if (ok && serial > 0)
        return QStringLiteral("alternative");
    if (childText(u"LumpSumItem") == u"Yes")
        return QStringLiteral("lump");
    if (childText(u"HourIt") == u"Yes")
        return QStringLiteral("daywork");
    return QStringLiteral("normal");
}

QString AvaImportService::_value(const XmlDoc& doc, int element, const QStringList& aliases)
{
    return genericFirstValue(doc, element, aliases, true);
}

QString AvaImportService::_directValue(const XmlDoc& doc, int element, const QStringList& aliases)
{
    return genericFirstValue(doc, element, aliases, false);
}

QList<AvaImportNode> AvaImportService::_parseGenericAvaXml(const XmlDoc& doc, const QString& tag)
{
    const bool crbx = tag == u"CRBX";
    const bool onorm = tag == u"A2063";
    const QStringList& positionSet = genericPositionSet(crbx);
    const QStringList& groupSet = genericGroupSet(crbx);
    const int count = doc.size();

    // One byte of flags and one count per element.
    enum : uint8_t { positionFlag = 1, holdsFlag = 2, headingFlag = 4 };
    std::vector<uint8_t> flags(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const QString& name = doc.lowerLocalName(i);
        if (positionSet.contains(name) ||
            (name.contains(u"position") && !_value(doc, i, genericQuantityAliases).isEmpty()) ||
            (onorm && (name == u"ungeteilteposition" || name == u"geteilteposition")))
            flags[size_t(i)] |= positionFlag;
    }
    // Children follow their parents: one backward pass marks the elements that hold a position,
    // one forward pass counts the heading elements above each element.
    for (int i = count - 1; i > 0; --i)
        if (flags[size_t(i)] & (positionFlag | holdsFlag))
            flags[size_t(doc.parent(i))] |= holdsFlag;
    std::vector<uint16_t> headingsAbove(size_t(count), 0);
    qsizetype made = 0;
    for (int i = 0; i < count; ++i) {
        if ((flags[size_t(i)] & holdsFlag) && groupSet.contains(doc.lowerLocalName(i)))
            flags[size_t(i)] |= headingFlag;
        if (flags[size_t(i)] & (positionFlag | headingFlag))
            ++made;
        const int up = doc.parent(i);
        if (up != XmlDoc::none)
            headingsAbove[size_t(i)] =
                uint16_t(headingsAbove[size_t(up)] + ((flags[size_t(up)] & headingFlag) ? 1 : 0));
    }

    QList<AvaImportNode> nodes;
    nodes.reserve(made);
    QHash<QString, QString> units;
    int positions = 0;
    for (int i = 0; i < count; ++i) {
        const int depth = headingsAbove[size_t(i)];
        if (flags[size_t(i)] & headingFlag) {
            QString title = ZarnText::trim(_directValue(doc, i, genericHeadingTitleAliases));
            QString number = _directValue(doc, i, genericHeadingNumberAliases);
            if (number.isEmpty())
                number = doc.attribute(i, u"nr").value_or(doc.attribute(i, u"Nr").value_or(QString()));
            number = ZarnText::trim(number);
            const QString& name = doc.lowerLocalName(i);
            if (onorm && title.isEmpty() && (name == u"hg" || name == u"og" || name == u"lg" || name == u"ulg")) {
                if (number.isEmpty())
                    continue;
                title = ZarnText::upper(name) + u' ' + number;
            }
            if (title.isEmpty())
                continue;
            AvaImportNode node;
            node.node_type = depth == 0 ? QStringLiteral("title") : QStringLiteral("subtitle");
            node.hierarchy_level = std::min(depth, 4);
            node.position_no = number;
            node.short_text = _clean(title);
            nodes.append(node);
        } else if (flags[size_t(i)] & positionFlag) {
            AvaImportNode node;
            node.node_type = QStringLiteral("position");
            node.position_no = _value(doc, i, genericNumberAliases);
            if (onorm && node.position_no.isEmpty())
                node.position_no = _a2063PositionNo(doc, i);
            QString shortText = _value(doc, i, genericShortAliases);
            const QString longText = _value(doc, i, genericLongAliases);
            if (shortText.isEmpty())
                shortText = longText;
            if (shortText.isEmpty())
                shortText = QStringLiteral("Position %1").arg(positions + 1);
            node.short_text = _clean(shortText);
            node.long_text = _clean(longText);
            // A few units repeat over thousands of positions: they share one text.
            const QString unit = _clean(_value(doc, i, genericUnitAliases));
            auto known = units.constFind(unit);
            if (known == units.constEnd())
                known = units.insert(unit, unit);
            node.unit = *known;
            node.quantity = _number(_value(doc, i, genericQuantityAliases));
            node.calculation_unit_price = _number(_value(doc, i, genericPriceAliases));
            node.hierarchy_level = std::clamp(depth, 1, 5);
            nodes.append(node);
            ++positions;
        }
    }
    return _pruneToPositionPaths(nodes);
}

QList<AvaImportNode> AvaImportService::_pruneToPositionPaths(QList<AvaImportNode> nodes)
{
    if (nodes.isEmpty())
        return nodes;
    std::map<int, AvaImportNode> open;
    std::map<int, QString> written;
    // Each node read adds at most one node written, so writing never overtakes reading.
    qsizetype kept = 0;
    const qsizetype count = nodes.size();
    for (qsizetype i = 0; i < count; ++i) {
        AvaImportNode node = std::move(nodes[i]);
        if (node.node_type != u"position") {
            const int slot = std::clamp(node.hierarchy_level, 0, 8);
            open[slot] = std::move(node);
            open.erase(open.upper_bound(slot), open.end());
            written.erase(written.lower_bound(slot), written.end());
            continue;
        }
        for (const auto& [slot, heading] : open) {
            const QString signature =
                heading.position_no + u'|' + heading.short_text + u'|' + QString::number(heading.hierarchy_level);
            const auto it = written.find(slot);
            if (it != written.end() && it->second == signature)
                continue;
            nodes[kept++] = heading;
            written[slot] = signature;
            written.erase(written.upper_bound(slot), written.end());
        }
        nodes[kept++] = std::move(node);
    }
    nodes.resize(kept);
    return nodes;
}
