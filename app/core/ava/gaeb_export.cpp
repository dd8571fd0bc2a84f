/*
 * Tests whether an LV fits the GAEB format and writes it as an XML document. check() flattens the
 * rows into a tree and collects issues on structure, numbering, units and quantities; build()
 * writes the header elements and hands the same rows to GaebBodyWriter, which recurses through the
 * headings. Both sides share the helpers for units, quantities and text positions, so check()
 * measures the very strings that are written. build() does not call check(), so a caller that
 * needs a conforming file has to run check() first and heed its blocking issues.
 */
#include "core/ava/gaeb_export.h"

#include "core/ava/lv_position_kind.h"
#include "core/ava/lv_structure.h"
#include "core/ava/lv_tree.h"
#include "core/ava/onorm_export.h"
#include "core/ava/oz_mask.h"
#include "core/ava/xml_writing.h"
#include "core/util/zarn_text.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace {

// The schema's QU holds at most four characters.
const int gaebUnitMax = 4;
// Qty holds 11 digits, 3 of them decimals.
const int gaebQuantityIntegerDigits = 8;
// ALNGroupNo goes up to 999: each alternative position gets a group of its own.
const int gaebAlternativeGroupMax = 999;

// The quantity as Qty carries it.
QString gaebQuantity(double quantity)
{
    // check() counts the digits of this same string, so the size limit is tested on what is
    // written and not on the double.
    return AvaXmlWriter::decimal(quantity, 3);
}

// Digits before the decimal point of the written quantity, leading zeros and sign not counted.
int gaebIntegerDigits(const QString& written)
{
    // Without a point indexOf() gives -1, and left(-1) keeps the whole view. "-0012.500" becomes
    // "0012" after the sign is cut and counts as 2 digits.
    QStringView digits = QStringView(written).left(written.indexOf(u'.'));
    if (digits.startsWith(u'-'))
        digits = digits.mid(1);
    // The last digit stays even if it is a zero, so "0.500" counts as 1 digit.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    return int(digits.size());
}

// Builds an issue that stops the export. Without a nodeId it concerns the LV as a whole; the final
// false says that renumbering does not cure it, which check() overrides in one case.
LvExportIssue gaebBlocking(const QString& message, std::optional<QString> nodeId = std::nullopt)
{
    return {message, true, std::move(nodeId), false};
}

bool gaebDigits(const QString& text, qsizetype count)
{
    // Compares with '0' to '9' because QChar::isDigit() would also accept the digits of other
    // scripts. The length must match exactly, so an empty number fails.
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The unit as QU carries it: one line, white space runs as one blank.
QString gaebUnit(const ZarnRow& row)
{
    return OnormExport::_clean(row.text(QStringLiteral("unit")));
}

QString gaebCurrencyLabel(const QString& currency)
{
    if (currency == u"CHF")
        return QStringLiteral("Schweizer Franken");
    if (currency == u"EUR")
        return QStringLiteral("Euro");
    // Any other currency uses its code as the label too.
    return currency;
}

// One outline and detail text waiting for the first item list below a heading.
using GaebRemark = std::pair<QString, QString>;

// Writes the BoQ body of one parent; the tree is by row index, the top level at index rows.size().
class GaebBodyWriter {
public:
    // The writer keeps references to xml, rows and mask, so all three must outlive it. m_children
    // has one list more than there are rows, which makes room for the top level.
    GaebBodyWriter(AvaXmlWriter& xml, const ZarnRows& rows, const OzMask& mask)
        : m_xml(xml), m_rows(rows), m_mask(mask), m_children(size_t(rows.size()) + 1)
    {
        const std::vector<LvTreeNode> tree = lvTree(rows, 4, [](int, const ZarnRow&) {});
        m_heading.reserve(tree.size());
        for (int i = 0; i < int(tree.size()); ++i) {
            // A negative parent marks a top level node. With 3 rows the lists 0 to 2 belong to the
            // rows and list 3 takes the top level. Pushing in row order keeps the LV order within
            // each list.
            m_children[size_t(tree[size_t(i)].parent < 0 ? rows.size() : tree[size_t(i)].parent)].push_back(i);
            m_heading.push_back(tree[size_t(i)].heading);
        }
    }

    // One counter serves all prefixes, so the numbers never repeat within a document: "BoQ1",
    // "C2", "I3".
    QString nextId(const char* prefix) { return QString::fromLatin1(prefix) + QString::number(++m_id); }
    int top() const { return int(m_rows.size()); }

    // Writes the subheadings first, each with its own nested body, and then the direct positions
    // in one item list. pending holds the preliminary texts of the headings above that have not
    // found an item list yet.
    void body(int parent, QList<GaebRemark> pending)
    {
        m_xml.start(QStringLiteral("BoQBody"));
        bool positions = false;
        for (const int child : m_children[size_t(parent)]) {
            // Positions are only noted here, because they share one Itemlist that follows after
            // all categories.
            if (!m_heading[size_t(child)]) {
                positions = true;
                continue;
            }
            const ZarnRow& row = m_rows[child];
            const QString detail = ZarnText::trim(row.text(QStringLiteral("long_text")));
            // The first subheading inherits the waiting texts and adds its own behind them. If
            // heading 1 and its first child 1.1 both have a long text, the item list of 1.1 opens
            // with the remark of 1, then that of 1.1.
            QList<GaebRemark> remarks = pending;
            if (!detail.isEmpty())
                remarks.append(
                    {ZarnText::trim(QStringLiteral("Vorbemerkung ") + row.text(QStringLiteral("short_text"))), detail});
            // Cleared once handed down, so that the next subheading, or the item list of this
            // body, does not write the same texts again.
            pending.clear();
            m_xml.start(QStringLiteral("BoQCtgy"));
            m_xml.attribute(QStringLiteral("ID"), nextId("C"));
            // Only the heading's own part of the number is written, as the nesting supplies the
            // rest: "01.02" gives "02".
            m_xml.attribute(QStringLiteral("RNoPart"), GaebExport::_last(row.text(QStringLiteral("position_no"))));
            m_xml.start(QStringLiteral("LblTx"));
            m_xml.start(QStringLiteral("p"));
            m_xml.text(QStringLiteral("span"), row.text(QStringLiteral("short_text")));
            m_xml.end();
            m_xml.end();
            body(child, remarks);
            m_xml.end();
        }
        // Waiting texts open an item list even without positions, so the long text of an otherwise
        // empty heading is still exported. With neither, the body stays empty.
        if (positions || !pending.isEmpty()) {
            m_xml.start(QStringLiteral("Itemlist"));
            for (const auto& [outline, detail] : pending)
                GaebExport::_remark(m_xml, nextId("R"), outline, detail);
            for (const int child : m_children[size_t(parent)])
                if (!m_heading[size_t(child)])
                    position(m_rows[child]);
            m_xml.end();
        }
        m_xml.end();
    }

private:
    void position(const ZarnRow& row)
    {
        const QString shortText = row.text(QStringLiteral("short_text"));
        const QString longText = row.text(QStringLiteral("long_text"));
        // A text position becomes a remark and returns before any Item is opened, so it carries no
        // number, quantity or unit. A blank long text is replaced by the short text.
        if (GaebExport::isTextPosition(row)) {
            GaebExport::_remark(m_xml, nextId("R"), shortText,
                                ZarnText::trim(longText).isEmpty() ? shortText : longText);
            return;
        }
        const QString number = row.text(QStringLiteral("position_no"));
        const QString normalized = GaebExport::_norm(number);
        // An NPK number of nine characters keeps its last six, since the first three are the
        // chapter: "241.312.101" gives "312101". Otherwise the last segment counts, so
        // "01.02.0030" gives "0030".
        QString part = m_mask.npk() && normalized.size() == 9 ? normalized.right(6) : GaebExport::_last(number);
        QString letter;
        // back() needs a non-empty string. A trailing letter is split from the digits, so "0030a"
        // becomes part "0030" and letter "a".
        if (!part.isEmpty()) {
            const QChar last = part.back();
            if ((last >= u'A' && last <= u'Z') || (last >= u'a' && last <= u'z')) {
                letter = last;
                part.chop(1);
            }
        }
        m_xml.start(QStringLiteral("Item"));
        m_xml.attribute(QStringLiteral("ID"), nextId("I"));
        m_xml.attribute(QStringLiteral("RNoPart"), part);
        // The index is written only under the same condition under which build() declares an Index
        // level in the breakdown.
        if (m_mask.indexLetters() && !letter.isEmpty())
            m_xml.attribute(QStringLiteral("RNoIndex"), letter);
        const LvPositionKind kind = LvPositionKind::of(row.value(QStringLiteral("position_kind")));
        if (kind == LvPositionKind::alternative) {
            // The LV keeps no link to a basic position: the alternative stands in a group of its own.
            m_xml.text(QStringLiteral("ALNGroupNo"), QString::number(++m_alternativeGroup));
            m_xml.text(QStringLiteral("ALNSerNo"), QStringLiteral("1"));
        }
        switch (kind.value()) {
        case LvPositionKind::eventual:
            m_xml.text(QStringLiteral("Provis"), QStringLiteral("WithoutTotal"));
            break;
        case LvPositionKind::lump:
            m_xml.text(QStringLiteral("LumpSumItem"), QStringLiteral("Yes"));
            break;
        case LvPositionKind::daywork:
            m_xml.text(QStringLiteral("HourIt"), QStringLiteral("Yes"));
            break;
        // Normal positions need no marker, and alternatives already got their group elements
        // above.
        case LvPositionKind::normal:
        case LvPositionKind::alternative:
            break;
        }
        // A position without a quantity gets no Qty element, whereas QU is written even when the
        // unit is empty.
        if (const std::optional<double> quantity = row.optReal(QStringLiteral("quantity")))
            m_xml.text(QStringLiteral("Qty"), gaebQuantity(*quantity));
        m_xml.text(QStringLiteral("QU"), gaebUnit(row));
        const QString detail = ZarnText::trim(longText);
        m_xml.start(QStringLiteral("Description"));
        m_xml.start(QStringLiteral("CompleteText"));
        m_xml.start(QStringLiteral("DetailTxt"));
        // With a blank long text the short text stands in both the detail and the outline.
        GaebExport::_text(m_xml, QStringLiteral("Text"), detail.isEmpty() ? shortText : detail);
        m_xml.end();
        m_xml.start(QStringLiteral("OutlineText"));
        m_xml.start(QStringLiteral("OutlTxt"));
        GaebExport::_text(m_xml, QStringLiteral("TextOutlTxt"), shortText);
        m_xml.end();
        m_xml.end();
        // The last three calls close CompleteText, Description and Item. Every start() needs its
        // end(), or the following elements land inside this item.
        m_xml.end();
        m_xml.end();
        m_xml.end();
    }

    AvaXmlWriter& m_xml;
    const ZarnRows& m_rows;
    const OzMask& m_mask;
    // Children of each row in LV order; the last list is the top level.
    std::vector<std::vector<int>> m_children;
    // By row index like m_children, so body() can tell headings from positions without reading the
    // row again.
    std::vector<bool> m_heading;
    // The number given out last; nextId() raises it before use, so ids begin at 1.
    int m_id = 0;
    // Counts through the whole document and does not restart per heading, so no two alternatives
    // share a group.
    int m_alternativeGroup = 0;
};

} // namespace

bool GaebExport::isTextPosition(const ZarnRow& row)
{
    // A quantity of 0 is still a quantity, so such a row remains an ordinary position even with a
    // blank unit.
    return !LvStructure::isHeading(row) && !row.optReal(QStringLiteral("quantity")) &&
           ZarnText::trim(row.text(QStringLiteral("unit"))).isEmpty();
}

QString GaebExport::_norm(const QString& text)
{
    // "01.02. 0030a" becomes "01020030A". Leading zeros are kept, so "1.2" and "01.02" remain
    // different numbers.
    QString normalized;
    normalized.reserve(text.size());
    for (const QChar c : text)
        if (c != u'.' && !ZarnText::isWhiteSpace(c.unicode()))
            normalized += c;
    return ZarnText::upper(normalized);
}

QString GaebExport::_last(const QString& text)
{
    // Skipping empty parts lets a number with a closing dot work: "01.02." gives "02".
    const QStringList segments = text.split(u'.', Qt::SkipEmptyParts);
    return segments.isEmpty() ? text : segments.last();
}

void GaebExport::_text(AvaXmlWriter& xml, const QString& element, const QString& text)
{
    QString unified = text;
    // Line ends are unified before the split, otherwise each line of a text with "\r\n" would keep
    // a "\r" at its end.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    xml.start(element);
    // Empty lines are kept as paragraphs with an empty span, and an empty text still gives one
    // paragraph.
    for (const QString& line : unified.split(u'\n')) {
        xml.start(QStringLiteral("p"));
        xml.text(QStringLiteral("span"), line);
        xml.end();
    }
    xml.end();
}

void GaebExport::_remark(AvaXmlWriter& xml, const QString& id, const QString& outline, const QString& detail)
{
    // Uses the same description layout as an item, with the detail text ahead of the outline text.
    xml.start(QStringLiteral("Remark"));
    xml.attribute(QStringLiteral("ID"), id);
    xml.start(QStringLiteral("Description"));
    xml.start(QStringLiteral("CompleteText"));
    xml.start(QStringLiteral("DetailTxt"));
    _text(xml, QStringLiteral("Text"), detail);
    xml.end();
    xml.start(QStringLiteral("OutlineText"));
    xml.start(QStringLiteral("OutlTxt"));
    _text(xml, QStringLiteral("TextOutlTxt"), outline);
    xml.end();
    xml.end();
    xml.end();
    xml.end();
    xml.end();
}

QList<LvExportIssue> GaebExport::check(const ZarnRows& rows, const OzMask& mask)
{
    const QString idKey = QStringLiteral("id");
    const QString numberKey = QStringLiteral("position_no");
    const QString shortTextKey = QStringLiteral("short_text");
    QList<LvExportIssue> issues;
    const bool anyPosition =
        std::any_of(rows.begin(), rows.end(), [](const ZarnRow& row) { return !LvStructure::isHeading(row); });
    // Also covers an empty LV. The later checks would say nothing useful without positions, so
    // this issue is returned alone.
    if (!anyPosition) {
        issues.append(gaebBlocking(QStringLiteral("Das LV enthält keine Positionen.")));
        return issues;
    }

    QStringList normalized;
    normalized.reserve(rows.size());
    // The callback collects one normalized number per row in row order. The loops below rely on
    // normalized[i], tree[i] and rows[i] meaning the same row.
    const std::vector<LvTreeNode> tree =
        lvTree(rows, 4, [&](int, const ZarnRow& row) { normalized.append(_norm(row.text(numberKey))); });
    // Levels count from 0, so headings on levels 0 and 1 give a depth of 2. Positions do not add
    // to it.
    int depth = 0;
    for (const LvTreeNode& node : tree)
        if (node.heading)
            depth = std::max(depth, node.level + 1);
    if (mask.headingLevels() < depth)
        issues.append(gaebBlocking(QStringLiteral("Das LV hat %1 Gliederungsstufen, die OZ-Maske %2 nur %3. "
                                                  "OZ-Maske anpassen.")
                                       .arg(depth)
                                       .arg(mask.display())
                                       .arg(mask.headingLevels())));

    // The list keeps parents in order of appearance for the messages; the set beside it only keeps
    // a parent from being added twice.
    QList<int> headingParents;
    QSet<int> headingParentSet;
    QSet<int> positionParents;
    QSet<int> positionLevels;
    int loose = 0;
    for (const LvTreeNode& node : tree) {
        if (!node.heading)
            positionLevels.insert(node.level);
        // A top level node has no parent to record. The flag is added as 0 or 1, so loose counts
        // only the positions there.
        if (node.parent < 0) {
            loose += !node.heading;
            continue;
        }
        if (!node.heading)
            positionParents.insert(node.parent);
        else if (!headingParentSet.contains(node.parent)) {
            headingParentSet.insert(node.parent);
            headingParents.append(node.parent);
        }
    }
    // A parent that is in both collections has subheadings as well as positions directly below it.
    for (const int parent : headingParents) {
        if (!positionParents.contains(parent))
            continue;
        const ZarnRow& heading = rows[parent];
        issues.append(gaebBlocking(QStringLiteral("„%1 %2“ enthält Positionen und Untergliederungen gemischt – "
                                                  "in GAEB nicht erlaubt.")
                                       .arg(heading.text(numberKey), heading.text(shortTextKey)),
                                   heading.text(idKey)));
    }
    // Top level positions are a problem only next to headings; a flat LV with depth 0 passes.
    if (depth > 0 && loose > 0)
        issues.append(
            gaebBlocking(QStringLiteral("%1 Positionen stehen vor bzw. außerhalb der Gliederung.").arg(loose)));
    // One position below a level 0 heading and another below a level 1 heading lie on two levels
    // and are reported.
    if (positionLevels.size() > 1)
        issues.append(gaebBlocking(QStringLiteral("Positionen liegen auf unterschiedlichen Gliederungsstufen – "
                                                  "GAEB verlangt eine einheitliche Tiefe.")));

    int misnumbered = 0;
    if (mask.npk()) {
        // The dots are already gone, so a position has 9 digits, the 3 of its chapter and 6 of its
        // own: "241.312.101" is tested as "241312101".
        for (int i = 0; i < rows.size(); ++i)
            misnumbered += !gaebDigits(normalized[i], tree[size_t(i)].heading ? 3 : 9);
        if (misnumbered > 0)
            issues.append(gaebBlocking(QStringLiteral("%1 Nummern sind keine NPK-Nummern (Kapitel 3-stellig, "
                                                      "Position 6-stellig wie 241.312.101).")
                                           .arg(misnumbered)));
    } else {
        // Once for the whole LV: renumbering is a pass over every row.
        const QHash<QString, QString> renumbered = LvStructure::renumber(rows, mask);
        // Compares each number with the one renumbering would assign. Both go through _norm(), so
        // dots, blanks and letter case make no difference.
        for (int i = 0; i < rows.size(); ++i)
            misnumbered += normalized[i] != _norm(renumbered.value(rows[i].text(idKey)));
        if (misnumbered > 0) {
            LvExportIssue issue = gaebBlocking(
                QStringLiteral("%1 Ordnungszahlen passen nicht zur OZ-Maske %2 – vor dem Versand „Neu nummerieren“.")
                    .arg(misnumbered)
                    .arg(mask.display()));
            // Marks the one issue here that renumbering can clear, so callers can tell it from the
            // others.
            issue.fixedByRenumbering = true;
            issues.append(issue);
        }
    }

    QSet<QString> seen;
    for (int i = 0; i < rows.size(); ++i) {
        // Headings are left out, and so are empty numbers, which would otherwise all count as
        // duplicates of each other.
        if (tree[size_t(i)].heading || normalized[i].isEmpty())
            continue;
        // Only the repeats are reported, each with its own row id: a number used three times gives
        // two issues.
        if (seen.contains(normalized[i]))
            issues.append(gaebBlocking(QStringLiteral("OZ %1 kommt mehrfach vor.").arg(rows[i].text(numberKey)),
                                       rows[i].text(idKey)));
        else
            seen.insert(normalized[i]);
    }

    QStringList longUnits;
    QSet<QString> seenUnits;
    QStringList largeQuantities;
    int alternatives = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const ZarnRow& row = rows[i];
        // Text positions are written as remarks without Qty and QU, so none of the checks in this
        // loop apply to them.
        if (tree[size_t(i)].heading || isTextPosition(row))
            continue;
        const QString unit = gaebUnit(row);
        const std::optional<double> quantity = row.optReal(QStringLiteral("quantity"));
        // The false after the message makes this a notice that does not block the export, as such
        // a position can still be written.
        if (!quantity || unit.isEmpty())
            issues.append({QStringLiteral("Position %1 ohne Menge oder Einheit.").arg(row.text(numberKey)), false,
                           row.text(idKey), false});
        // A quantity of 12345678 has 8 digits and passes, while 123456789 has 9 and is listed.
        if (quantity && gaebIntegerDigits(gaebQuantity(*quantity)) > gaebQuantityIntegerDigits)
            largeQuantities.append(row.text(numberKey));
        // Each unit is named once however many positions use it. "Stück" has 5 characters and is
        // too long.
        if (ZarnText::charCount(unit) > gaebUnitMax && !seenUnits.contains(unit)) {
            seenUnits.insert(unit);
            longUnits.append(unit);
        }
        // Skips text positions just as the writer does, so this total equals the highest group
        // number that would be written.
        alternatives += LvPositionKind::of(row.value(QStringLiteral("position_kind"))) == LvPositionKind::alternative;
    }
    if (!longUnits.isEmpty())
        issues.append(gaebBlocking(QStringLiteral("Einheiten %1 sind für GAEB zu lang (höchstens 4 Zeichen).")
                                       .arg(longUnits.join(QStringLiteral(", ")))));
    if (!largeQuantities.isEmpty())
        issues.append(gaebBlocking(QStringLiteral("Die Mengen der Positionen %1 sind für GAEB zu groß (höchstens %2 "
                                                  "Stellen vor dem Komma).")
                                       .arg(largeQuantities.join(QStringLiteral(", ")))
                                       .arg(gaebQuantityIntegerDigits)));
    if (alternatives > gaebAlternativeGroupMax)
        issues.append(gaebBlocking(QStringLiteral("Das LV hat %1 Wahlpositionen, GAEB fasst höchstens %2.")
                                       .arg(alternatives)
                                       .arg(gaebAlternativeGroupMax)));
    return issues;
}

QString GaebExport::build(const ZarnRows& rows, const OzMask& mask, const LvExportMeta& meta)
{
    AvaXmlWriter xml;
    // Must be built before the BoQ id is drawn below, because it owns the id counter. It writes
    // into the same xml, so its output lands wherever body() is called.
    GaebBodyWriter bodies(xml, rows, mask);
    const QString currency = OnormExport::_cut(meta.currency, 4, QString());
    const QString currencyLabel = OnormExport::_cut(gaebCurrencyLabel(meta.currency), 50, QString());
    // The currency pair is needed twice, in PrjInfo and in AwardInfo, and must be the same in
    // both.
    const auto currencyElements = [&] {
        xml.text(QStringLiteral("Cur"), currency);
        xml.text(QStringLiteral("CurLbl"), currencyLabel);
    };

    xml.start(QStringLiteral("GAEB"));
    xml.defaultNamespace(QStringLiteral("http://www.gaeb.de/GAEB_DA_XML/DA83/3.3"));
    xml.start(QStringLiteral("GAEBInfo"));
    xml.text(QStringLiteral("Version"), QStringLiteral("3.3"));
    xml.text(QStringLiteral("VersDate"), QStringLiteral("2021-05"));
    xml.text(QStringLiteral("Date"), meta.dateText());
    xml.text(QStringLiteral("Time"), meta.timeText());
    xml.text(QStringLiteral("ProgSystem"), QStringLiteral("ZARNOVA"));
    xml.text(QStringLiteral("ProgName"), QStringLiteral("ZARNOVA"));
    xml.end();

    xml.start(QStringLiteral("PrjInfo"));
    xml.text(QStringLiteral("NamePrj"), OnormExport::_cut(meta.projectNumber, 60, QString()));
    xml.text(QStringLiteral("LblPrj"), OnormExport::_cut(meta.projectName, 100, QString()));
    currencyElements();
    xml.end();

    xml.start(QStringLiteral("Award"));
    // The phase has to agree with the DA83 in the namespace above.
    xml.text(QStringLiteral("DP"), QStringLiteral("83"));
    xml.start(QStringLiteral("AwardInfo"));
    currencyElements();
    xml.end();
    xml.start(QStringLiteral("BoQ"));
    // The first id of the document; those in the body continue from it.
    xml.attribute(QStringLiteral("ID"), bodies.nextId("BoQ"));
    xml.start(QStringLiteral("BoQInfo"));
    xml.text(QStringLiteral("Name"), OnormExport::_cut(meta.tenderCode, 20, QString()));
    xml.text(QStringLiteral("LblBoQ"), OnormExport::_cut(meta.tenderTitle, 60, QString()));
    xml.text(QStringLiteral("OutlCompl"), QStringLiteral("AllTxt"));
    // Describes one part of the ordinal number. Only numeric parts get an alignment.
    const auto breakdown = [&xml](const QString& type, int length, bool numeric) {
        xml.start(QStringLiteral("BoQBkdn"));
        xml.text(QStringLiteral("Type"), type);
        xml.text(QStringLiteral("Length"), QString::number(length));
        xml.text(QStringLiteral("Num"), numeric ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (numeric)
            xml.text(QStringLiteral("Alignment"), QStringLiteral("right"));
        xml.end();
    };
    // The breakdown runs from the outermost heading level to the position and then the index.
    // Widths 2 and 2 with 4 position digits give two BoQLevel entries of length 2 and an Item of
    // length 4.
    for (const int width : mask.levels())
        breakdown(QStringLiteral("BoQLevel"), width, true);
    breakdown(QStringLiteral("Item"), mask.positionDigits(), true);
    if (mask.indexLetters())
        breakdown(QStringLiteral("Index"), 1, false);
    xml.end();
    // Starts the recursion at the extra top level list, with no texts waiting.
    bodies.body(bodies.top(), {});
    xml.end();
    xml.end();
    xml.end();
    return QString::fromUtf8(xml.finish());
}
