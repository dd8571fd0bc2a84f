/*
 * Reads GAEB cost XML into items and turns those into a table of unit prices. read() walks every
 * element of the parsed document in order and keeps those with a code valid in the given cost
 * system and at least one number, using _direct() to look at an element's own children so that a
 * group does not take over the figures of the parts nested in it. asTable() then drops items
 * without a usable price. looksLike() is a separate text test that read() does not call. Nothing
 * is kept between calls except constant name lists and patterns.
 */
#include "core/estimate/gaeb_cost_reader.h"

#include "core/ava/xml_doc.h"
#include "core/format/zarn_format.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QRegularExpression>
#include <vector>

namespace {

// Several of these names, "No" above all, also occur on elements that are not cost groups; the
// catalogue's code check in read() sorts those out. The order within the list has no effect, as
// the first matching child in the document wins.
const QStringList codeNames{QStringLiteral("ERNo"),      QStringLiteral("RNoPart"), QStringLiteral("CtlgCode"),
                            QStringLiteral("CatCode"),   QStringLiteral("Code"),    QStringLiteral("KG"),
                            QStringLiteral("CostGroup"), QStringLiteral("DIN276"),  QStringLiteral("CostGrpNo"),
                            QStringLiteral("No")};
const QStringList titleNames{QStringLiteral("LblTx"),    QStringLiteral("OutlTxt"), QStringLiteral("OutlineText"),
                             QStringLiteral("Lbl"),      QStringLiteral("Name"),    QStringLiteral("Description"),
                             QStringLiteral("ShortText")};
const QStringList quantityNames{QStringLiteral("Qty")};
const QStringList unitPriceNames{QStringLiteral("UP")};
const QStringList unitNames{QStringLiteral("QU"), QStringLiteral("Unit")};

QString collapsed(const QString& text)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

// A plain decimal number with "." first, else as typed by hand.
std::optional<double> numberOf(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    // "12.50" is taken here as 12.5, while "12,50" fails and goes on to the hand-typed reading.
    // The order matters, because a point must count as the decimal sign wherever the text allows
    // it.
    const double plain = text->toDouble(&ok);
    if (ok)
        return plain;
    return ZarnFormat::parseNumber(*text);
}

// The first descendant at any depth with one of the names and a text.
std::optional<QString> descendantText(const XmlDoc& doc, int element, const QStringList& names)
{
    // Elements are numbered in document order, so a subtree is one unbroken range that stops
    // before end(element). Starting at element + 1 leaves the element itself out.
    for (int node = element + 1; node < doc.end(element); ++node) {
        if (!names.contains(doc.localName(node)))
            continue;
        const QString text = collapsed(doc.text(node));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// Two decimals with "." as decimal sign, halves away from zero.
QString twoDecimals(const ZarnDecimal& value)
{
    return QString::number(value.roundTo(2).toDouble(), 'f', 2);
}

} // namespace

bool GaebCostReader::looksLike(const QString& text)
{
    static const QRegularExpression start(QStringLiteral("<(GAEB|ElmtCost|ElementalCosting|ECBody|DP>5[012])"));
    return text.contains(QLatin1String("GAEB")) && start.match(text).hasMatch();
}

std::optional<QString> GaebCostReader::_direct(const XmlDoc& doc, int element, const QStringList& names)
{
    for (int child = doc.firstChild(element); child != XmlDoc::none; child = doc.nextSibling(child)) {
        if (!names.contains(doc.localName(child)))
            continue;
        const QString text = collapsed(doc.text(child));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QList<GaebCostItem> GaebCostReader::read(const QString& xml, CostSystem system)
{
    QString error;
    QString detail;
    const XmlDoc doc = XmlDoc::parse(xml, &error, &detail);
    if (!error.isEmpty() || doc.isNull())
        throw ZarnError(error.isEmpty() ? QStringLiteral("Die Datei enthält kein XML-Dokument.") : error, detail);
    QList<GaebCostItem> items;
    // The ends of the subtrees of the taken items that enclose the current element: an element
    // lies below a taken item exactly while this stack is not empty.
    std::vector<int> takenEnds;
    for (int node = 0; node < doc.size(); ++node) {
        // An index at or past an end has left that subtree. Nested items can end at the same
        // index, hence a loop: with items spanning 3 to 10 and 7 to 10, both go at node 10.
        while (!takenEnds.empty() && node >= takenEnds.back())
            takenEnds.pop_back();
        // A child element goes before the attributes, and RNoPart before No. The first one found
        // is final: if its code is not valid, the element is skipped without trying the others.
        std::optional<QString> raw = _direct(doc, node, codeNames);
        if (!raw)
            raw = doc.attribute(node, u"RNoPart");
        if (!raw)
            raw = doc.attribute(node, u"No");
        if (!raw)
            continue;
        const QString code = CostCatalog::normalize(system, *raw);
        if (!CostCatalog::isValidCode(system, code))
            continue;
        GaebCostItem item;
        item.code = code;
        item.quantity = numberOf(_direct(doc, node, quantityNames));
        item.unitPrice = numberOf(_direct(doc, node, unitPriceNames));
        // One name is asked for at a time so that IT goes before Total and Total before Amount,
        // wherever they stand in the element. The first with a text ends the search, even when
        // that text is no number.
        for (const char* name : {"IT", "Total", "Amount"}) {
            if (std::optional<QString> text = _direct(doc, node, {QLatin1String(name)})) {
                item.total = numberOf(text);
                break;
            }
        }
        if (!item.quantity && !item.unitPrice && !item.total)
            continue;
        // Inside a taken item a quantity alone is treated as a detail of that item. A nested
        // element with its own price or total is still taken, so the list can hold a group as well
        // as its parts.
        if (!takenEnds.empty() && !item.unitPrice && !item.total)
            continue;
        takenEnds.push_back(doc.end(node));
        std::optional<QString> title = _direct(doc, node, titleNames);
        // The element's own title is preferred, then one from any depth below it, then the
        // catalogue's title, and last the code itself, so no item is left without a title.
        if (!title)
            title = descendantText(doc, node, titleNames);
        item.title = title ? *title : CostCatalog::titleOf(system, code).value_or(code);
        item.unit = _direct(doc, node, unitNames).value_or(QString());
        items.append(std::move(item));
    }
    return items;
}

QList<QStringList> GaebCostReader::asTable(const QList<GaebCostItem>& items)
{
    QList<QStringList> table{{QStringLiteral("KG"), QStringLiteral("Bezeichnung"), QStringLiteral("Einheit"),
                              QStringLiteral("von"), QStringLiteral("Mittel"), QStringLiteral("bis")}};
    for (const GaebCostItem& item : items) {
        // The item's own unit price wins; otherwise a total of 1000 over a quantity of 8 gives
        // "125.00". A zero quantity is ruled out before the division, and an item left without a
        // price gets no row. The price goes into the "Mittel" column, with "von" and "bis" empty.
        ZarnDecimal price;
        if (item.unitPrice)
            price = ZarnDecimal::fromDouble(*item.unitPrice);
        else if (item.total && item.quantity && *item.quantity != 0)
            price = ZarnDecimal::fromDouble(*item.total) / ZarnDecimal::fromDouble(*item.quantity);
        else
            continue;
        table.append({item.code, item.title, item.unit, QString(), twoDecimals(price), QString()});
    }
    return table;
}
