// The GAEB DA XML reader of AvaImportService and the generic reader for XML of no fixed structure.
#include "core/ava/ava_import_service.h"
#include "core/ava/xml_doc.h"
#include "core/util/zarn_text.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <vector>

namespace {

// The element names the GAEB reader acts on, by their local name.
enum class GaebName : uint8_t {
    // Stands for every name not listed below. The order of the list is used: the item fields and
    // the title names are two unbroken runs, tested by range and turned into array slots by
    // subtraction, so a new name inside a run shifts the slots behind it.
    other,
    BoQBody,
    BoQCtgy,
    Itemlist,
    Item,
    Remark,
    LblTx,
    BoQInfo,
    LblBoQ,
    Name,
    DetailTxt,
    p,
    OutlineText,
    TextOutlTxt,
    // An item's own values, in the order of GaebItemField.
    Qty,
    QU,
    UP,
    NetPrice,
    Provis,
    ALNSerNo,
    LumpSumItem,
    HourIt,
    // The names a title is taken from without BoQInfo, in the order they are tried.
    PrjName,
    ProjectName,
    Bezeichnung,
    Titel,
    Title,
};

// The length of the run from Qty to HourIt, and so the size of fieldSeen; it has to grow with that
// run.
constexpr int gaebItemFields = 8;
constexpr int gaebTitleNames = 5;

// Drops a namespace prefix, then picks the candidates by length, so that a name is compared with
// five others at most: "g:Item" becomes "Item" and is checked only against the names of four
// letters. The comparison is case-sensitive, and every case label must equal the length of its
// names.
GaebName gaebName(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(u':');
    const QStringView local = colon > 0 ? qualified.sliced(colon + 1) : qualified;
    const auto is = [&](QStringView name) { return local == name; };
    switch (local.size()) {
    case 1:
        return is(u"p") ? GaebName::p : GaebName::other;
    case 2:
        return is(u"QU") ? GaebName::QU : is(u"UP") ? GaebName::UP : GaebName::other;
    case 3:
        return is(u"Qty") ? GaebName::Qty : GaebName::other;
    case 4:
        return is(u"Item") ? GaebName::Item : is(u"Name") ? GaebName::Name : GaebName::other;
    case 5:
        return is(u"LblTx")   ? GaebName::LblTx
               : is(u"Titel") ? GaebName::Titel
               : is(u"Title") ? GaebName::Title
                              : GaebName::other;
    case 6:
        return is(u"Remark")   ? GaebName::Remark
               : is(u"LblBoQ") ? GaebName::LblBoQ
               : is(u"HourIt") ? GaebName::HourIt
               : is(u"Provis") ? GaebName::Provis
                               : GaebName::other;
    case 7:
        return is(u"BoQBody")   ? GaebName::BoQBody
               : is(u"BoQCtgy") ? GaebName::BoQCtgy
               : is(u"BoQInfo") ? GaebName::BoQInfo
               : is(u"PrjName") ? GaebName::PrjName
                                : GaebName::other;
    case 8:
        return is(u"Itemlist")   ? GaebName::Itemlist
               : is(u"NetPrice") ? GaebName::NetPrice
               : is(u"ALNSerNo") ? GaebName::ALNSerNo
                                 : GaebName::other;
    case 9:
        return is(u"DetailTxt") ? GaebName::DetailTxt : GaebName::other;
    case 11:
        return is(u"OutlineText")   ? GaebName::OutlineText
               : is(u"TextOutlTxt") ? GaebName::TextOutlTxt
               : is(u"LumpSumItem") ? GaebName::LumpSumItem
               : is(u"Bezeichnung") ? GaebName::Bezeichnung
               : is(u"ProjectName") ? GaebName::ProjectName
                                    : GaebName::other;
    default:
        return GaebName::other;
    }
}

bool gaebIsItemField(GaebName name)
{
    return name >= GaebName::Qty && name <= GaebName::HourIt;
}

// Only valid for names gaebIsItemField accepts. Qty gives 0, Provis 4 and HourIt 7.
int gaebItemField(GaebName name)
{
    return int(name) - int(GaebName::Qty);
}

bool gaebIsTitleName(GaebName name)
{
    return name >= GaebName::PrjName && name <= GaebName::Title;
}

// The outline text our export gives a heading's preliminary remark.
QString gaebHeadingRemarkOutline(const QString& headingText)
{
    // Cleaned like the outline it is compared with in finish, as the two must be equal to the
    // letter.
    return AvaImportService::_clean(QStringLiteral("Vorbemerkung ") + headingText);
}

// The value of the attribute with that exact qualified name; empty when there is none.
QString gaebAttribute(const QXmlStreamAttributes& attributes, QStringView name)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.qualifiedName() == name)
            return attribute.value().toString();
    return {};
}

// Whether a text's trimmed form has from 1 to 160 characters: a title.
bool gaebFitsTitle(const QString& trimmed)
{
    const qsizetype length = ZarnText::charCount(trimmed);
    return length >= 1 && length <= 160;
}

// A GAEB file read in one pass straight into the LV nodes: of the document only the texts of the
// elements that fill a node are held while they are open, never a tree.
//
// It takes what a walk of the whole tree takes: the first BoQBody in the document is the LV (its
// categories, item lists, items and remarks, each category's first inner BoQBody in turn); without
// one, every Item of the document at level 1. "The first element below with a non-empty text"
// goes by the start tags: an open element that started earlier still wins when it closes later.
class GaebStreamReader {
public:
    // Throws AvaImportException when the XML is not well-formed.
    void read(QByteArrayView utf8)
    {
        XmlPieceReader reader(utf8);
        for (;;) {
            switch (reader.next()) {
            case QXmlStreamReader::Invalid:
                throw AvaImportException(reader.error(), reader.detail());
            case QXmlStreamReader::StartElement:
                // The reader's depth already includes an element at its start tag and no longer at
                // its end tag. Taking one off here gives both calls the same number for one
                // element, with the document element at 0; closing captures, paragraphs and the
                // title block relies on that.
                start(reader.reader(), reader.depth() - 1);
                break;
            case QXmlStreamReader::EndElement:
                end(reader.depth());
                break;
            case QXmlStreamReader::Characters:
                // Captures can overlap, such as an outline inside a detail text, so the same piece
                // goes to each running one.
                if (m_capturing > 0) {
                    const QStringView text = reader.reader().text();
                    for (size_t i = 0; i < m_capturing; ++i)
                        m_captures[i].text.append(text);
                }
                break;
            case QXmlStreamReader::EndDocument:
                // Headings may take a long text only now, so the nodes are complete when this
                // returns and not before.
                finish();
                return;
            default:
                break;
            }
        }
    }

    // In the order of the start tags. Each node gets its place when its element starts and the
    // last of its values when it ends.
    QList<AvaImportNode> nodes;

    // The title as the whole document gives it (BoQInfo, else the first of the other names).
    std::optional<QString> title() const
    {
        // Tried in the order LblTx, LblBoQ, Name; a text that is blank or too long does not end
        // the search but lets the next one try.
        for (const std::optional<QString>& text : m_infoTexts)
            if (text) {
                const QString trimmed = ZarnText::trim(*text);
                if (gaebFitsTitle(trimmed))
                    return AvaImportService::_clean(trimmed);
            }
        // A found text is not blank, but its length still has to be checked: a PrjName of 200
        // characters is passed over and ProjectName is tried.
        for (const First& first : m_titles)
            if (first.found() && gaebFitsTitle(first.text))
                return AvaImportService::_clean(first.text);
        return std::nullopt;
    }

private:
    // The part an open element plays in the LV. Each role except none has put an entry on a stack
    // of its own, which end takes off again, so a role may only be given together with that push.
    enum class Role : uint8_t { none, body, category, itemlist, item, remark };
    enum class CaptureKind : uint8_t { field, detail, outline, label, info, title };

    // The first of some elements, by start tag, whose text is not empty.
    struct First {
        qint64 ordinal = -1;
        QString text;
        bool found() const { return ordinal >= 0; }
        // Whether an element starting at that ordinal may still win.
        bool open(qint64 at) const { return !found() || at < ordinal; }
        void offer(qint64 at, QString candidate)
        {
            // An outer element starts first but closes last: if the inner one at 15 has offered
            // its text, the outer one at 12 still replaces it, while one starting at 20 is
            // refused.
            if (!candidate.isEmpty() && open(at)) {
                ordinal = at;
                text = std::move(candidate);
            }
        }
    };

    struct Frame {
        // 0 for the LV's own body and one more for each category body inside it; it sets the level
        // of the nodes made in the frame.
        int depth;
        QStringList parts;
        QList<qsizetype> headings;
        // The parts joined, the start of every number in the body.
        QString prefix = parts.join(u'.');
    };

    struct Category {
        // An index and not a pointer, as the node list can be reallocated while it grows.
        qsizetype node;
        int frameDepth;
        QStringList own;
        QList<qsizetype> headings;
        // Set by the first inner BoQBody; any further one gets no role, so the categories and
        // items in it are left out.
        bool hasBody = false;
        First label;
    };

    // The flag stays true until the first item of the list, so several remarks in a row before it
    // all count as standing at its start.
    struct Itemlist {
        bool listStart = true;
    };

    // An item or remark being read.
    struct Entry {
        bool remark = false;
        // False once the first BoQBody makes the items around it not count.
        bool live = true;
        // Refers to a place in nodes only while the entry is live, because the list is emptied at
        // the first BoQBody.
        qsizetype node = -1;
        int depth = 0;
        int level = 1;
        QString prefix;
        bool listStart = false;
        QList<qsizetype> headings;
        QString number;
        // The first of each own value, as read: numbers and the unit taken, the kind's texts trimmed.
        bool fieldSeen[gaebItemFields] = {};
        std::optional<double> quantity;
        std::optional<double> unitPrice;
        std::optional<double> netPrice;
        QString unit;
        // Provis, ALNSerNo, LumpSumItem and HourIt in this order: the slot is the field's less
        // that of Provis.
        QString kindTexts[4];
        // Stays true after the element has closed, so a second DetailTxt is ignored even if the
        // first was empty.
        bool detailSeen = false;
        // -1 unless the first DetailTxt is open; only then does detailCapture point at its
        // capture.
        int detailDepth = -1;
        size_t detailCapture = 0;
        std::optional<QString> detail;
        // The depth of the outermost open p, or -1. A p inside another is part of that paragraph
        // and starts none.
        int paragraphDepth = -1;
        qsizetype paragraphBegin = 0;
        std::vector<std::pair<qsizetype, qsizetype>> paragraphs;
        First outline;
    };

    struct Open {
        Role role = Role::none;
        GaebName name = GaebName::other;
    };

    struct Capture {
        int depth = 0;
        CaptureKind kind = CaptureKind::field;
        // The entry, category, field or title name it fills.
        size_t target = 0;
        int slot = 0;
        qint64 ordinal = 0;
        QString text;
    };

    // A remark at the start of an item list, matched against the headings around it once every
    // heading has its text.
    struct ListStartRemark {
        qsizetype node;
        QList<qsizetype> headings;
        QString outline;
        QString detail;
    };

    void capture(int depth, CaptureKind kind, size_t target, int slot = 0)
    {
        // Only the first m_capturing entries are running; those behind are left over from closed
        // captures and are taken again, so the vector grows to the largest number ever open at
        // once.
        if (m_capturing == m_captures.size())
            m_captures.emplace_back();
        Capture& c = m_captures[m_capturing++];
        c.depth = depth;
        c.kind = kind;
        c.target = target;
        c.slot = slot;
        c.ordinal = m_ordinal;
        c.text.resize(0);
    }

    // Takes the node's place at the start tag, so that a category stands before its items although
    // its label is only settled at its end.
    qsizetype placeholder()
    {
        nodes.append(AvaImportNode());
        return nodes.size() - 1;
    }

    // Gives the element its role from its parent's, then lets the open entries, the open
    // categories and the title search each decide whether to capture its text. One element can be
    // captured several times, once per taker.
    void start(const QXmlStreamReader& reader, int depth)
    {
        ++m_ordinal;
        const GaebName name = gaebName(reader.qualifiedName());
        const Role parent = m_open.empty() ? Role::none : m_open.back().role;
        Role role = Role::none;
        // Found at any depth and under any parent. From here on only roles handed down from this
        // body create nodes.
        if (!m_bodySeen && name == GaebName::BoQBody) {
            m_bodySeen = true;
            // The items read so far were only good for a file without a body.
            nodes.clear();
            // These entries stay on the stack, since their end tags still pop them, but their node
            // indices now point into an emptied list, so endEntry must not use them.
            for (Entry& entry : m_entries)
                entry.live = false;
            m_frames.push_back({0, {}, {}});
            role = Role::body;
        } else if (parent == Role::body && m_frames.size() > 0) {
            const Frame& frame = m_frames.back();
            if (name == GaebName::BoQCtgy) {
                Category category;
                category.frameDepth = frame.depth;
                category.own = frame.parts;
                // A category without a number adds nothing, so its items carry on with the outer
                // number; with "02" inside "01" they get "01.02" as their prefix.
                const QString part = gaebAttribute(reader.attributes(), u"RNoPart");
                if (!part.isEmpty())
                    category.own.append(part);
                category.node = placeholder();
                AvaImportNode& node = nodes[category.node];
                // Depth 0 gives a title at level 0, depth 2 a subtitle at level 2, and from depth
                // 4 on the level stays at 4.
                node.node_type = frame.depth == 0 ? QStringLiteral("title") : QStringLiteral("subtitle");
                node.hierarchy_level = std::min(frame.depth, 4);
                node.position_no = category.own.join(u'.');
                category.headings = frame.headings;
                category.headings.append(category.node);
                m_categories.push_back(std::move(category));
                role = Role::category;
            } else if (name == GaebName::Itemlist) {
                m_lists.push_back({});
                role = Role::itemlist;
            } else if (name == GaebName::Item) {
                startEntry(reader, depth, false, frame, false);
                role = Role::item;
            } else if (name == GaebName::Remark) {
                // Outside an item list a remark never counts as a list start, so it always stays a
                // node of its own.
                startEntry(reader, depth, true, frame, false);
                role = Role::remark;
            }
        } else if (parent == Role::category && name == GaebName::BoQBody && !m_categories.back().hasBody) {
            Category& category = m_categories.back();
            category.hasBody = true;
            m_frames.push_back({category.frameDepth + 1, category.own, category.headings});
            role = Role::body;
        } else if (parent == Role::itemlist && (name == GaebName::Item || name == GaebName::Remark)) {
            Itemlist& list = m_lists.back();
            const bool remark = name == GaebName::Remark;
            startEntry(reader, depth, remark, m_frames.back(), remark && list.listStart);
            if (!remark)
                list.listStart = false;
            role = remark ? Role::remark : Role::item;
        } else if (!m_bodySeen && name == GaebName::Item) {
            // Without a body there are no categories: an empty frame leaves the item at level 1
            // with just its own number. Should a BoQBody follow, the node is thrown away.
            startEntry(reader, depth, false, Frame{0, {}, {}}, false);
            role = Role::item;
        }

        // What the items and remarks being read take from below them.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            Entry& entry = m_entries[i];
            // The entry opened by this very tag has the same depth and is not below itself. Other
            // open entries lie above it: Items can nest in a file without a body, and each then
            // takes what it finds below.
            if (entry.depth == depth || !entry.live)
                continue;
            if (gaebIsItemField(name)) {
                const int field = gaebItemField(name);
                // Own values are direct children of an item; the first of a name takes the slot
                // even when it is empty, and a remark has none.
                if (!entry.remark && depth == entry.depth + 1 && !entry.fieldSeen[field]) {
                    entry.fieldSeen[field] = true;
                    capture(depth, CaptureKind::field, i, field);
                }
            } else if (name == GaebName::DetailTxt) {
                if (!entry.detailSeen) {
                    entry.detailSeen = true;
                    entry.detailDepth = depth;
                    // Must come before capture, which puts the new capture at exactly this index
                    // and then counts on.
                    entry.detailCapture = m_capturing;
                    capture(depth, CaptureKind::detail, i);
                }
            } else if (name == GaebName::p) {
                if (entry.detailDepth >= 0 && entry.paragraphDepth < 0) {
                    entry.paragraphDepth = depth;
                    entry.paragraphBegin = m_captures[entry.detailCapture].text.size();
                }
            } else if (name == GaebName::OutlineText || name == GaebName::TextOutlTxt) {
                // As long as none has closed with a text, later and inner outlines are captured as
                // well; the smallest ordinal with a text wins.
                if (entry.outline.open(m_ordinal))
                    capture(depth, CaptureKind::outline, i);
            }
        }
        // Every open category listens, not just the innermost, so a category without a label of
        // its own takes the first one found below it.
        if (name == GaebName::LblTx)
            for (size_t i = 0; i < m_categories.size(); ++i)
                if (m_categories[i].label.open(m_ordinal))
                    capture(depth, CaptureKind::label, i);

        // The title: the first BoQInfo below the document element, else the other names.
        if (depth > 0) {
            if (name == GaebName::BoQInfo && !m_infoSeen) {
                m_infoSeen = true;
                m_infoDepth = depth;
            } else if (m_infoDepth >= 0 && depth == m_infoDepth + 1 &&
                       (name == GaebName::LblTx || name == GaebName::LblBoQ || name == GaebName::Name)) {
                // Direct children only, the first of each name; the slots are in the order in
                // which title() tries them.
                const int slot = name == GaebName::LblTx ? 0 : name == GaebName::LblBoQ ? 1 : 2;
                if (!m_infoSeenSlot[slot]) {
                    m_infoSeenSlot[slot] = true;
                    capture(depth, CaptureKind::info, 0, slot);
                }
            } else if (gaebIsTitleName(name)) {
                const int slot = int(name) - int(GaebName::PrjName);
                if (m_titles[slot].open(m_ordinal))
                    capture(depth, CaptureKind::title, 0, slot);
            }
        }
        // Pushed last, because the lines above read the back of the stack as the parent.
        m_open.push_back({role, name});
    }

    void startEntry(const QXmlStreamReader& reader, int depth, bool remark, const Frame& frame, bool listStart)
    {
        Entry entry;
        entry.remark = remark;
        entry.depth = depth;
        entry.level = frame.depth + 1;
        entry.node = placeholder();
        entry.listStart = listStart;
        if (remark) {
            entry.headings = frame.headings;
        } else {
            entry.prefix = frame.prefix;
            // The index letter follows the item's number directly, as the mask writes it ("0020A").
            const QXmlStreamAttributes attributes = reader.attributes();
            entry.number = gaebAttribute(attributes, u"RNoPart") + gaebAttribute(attributes, u"RNoIndex");
        }
        m_entries.push_back(std::move(entry));
    }

    void endCapture(Capture& c)
    {
        switch (c.kind) {
        case CaptureKind::field: {
            Entry& entry = m_entries[c.target];
            switch (GaebName(int(GaebName::Qty) + c.slot)) {
            case GaebName::Qty:
                entry.quantity = AvaImportService::_numberOf(c.text);
                break;
            case GaebName::QU:
                entry.unit = AvaImportService::_clean(c.text);
                break;
            case GaebName::UP:
                entry.unitPrice = AvaImportService::_numberOf(c.text);
                break;
            case GaebName::NetPrice:
                entry.netPrice = AvaImportService::_numberOf(c.text);
                break;
            default:
                // Only the four kind texts arrive here. The constructor copies the characters, so
                // the entry does not share the capture's buffer, which is used again.
                entry.kindTexts[c.slot - gaebItemField(GaebName::Provis)] =
                    ZarnText::trim(QString(c.text.constData(), c.text.size()));
                break;
            }
            break;
        }
        case CaptureKind::detail: {
            Entry& entry = m_entries[c.target];
            // The paragraphs (the outermost `p`), each cleaned, one line each; without paragraphs the
            // cleaned text.
            if (entry.paragraphs.empty()) {
                entry.detail = AvaImportService::_clean(c.text);
            } else {
                // With paragraphs, text between them is dropped. Two paragraphs "Beton" and
                // "Stahl" give two lines; the final trim removes empty lines at the start and the
                // end, not those in between.
                QStringList lines;
                lines.reserve(qsizetype(entry.paragraphs.size()));
                for (const auto& [begin, end] : entry.paragraphs)
                    lines.append(AvaImportService::_clean(QStringView(c.text).sliced(begin, end - begin)));
                entry.detail = ZarnText::trim(lines.join(u'\n'));
            }
            // Closes the detail, so a p found later in the entry starts no paragraph;
            // detailCapture is stale from here on.
            entry.detailDepth = -1;
            break;
        }
        case CaptureKind::outline:
            m_entries[c.target].outline.offer(c.ordinal, AvaImportService::_clean(c.text));
            break;
        case CaptureKind::label:
            m_categories[c.target].label.offer(c.ordinal, ZarnText::trim(c.text));
            break;
        case CaptureKind::info:
            m_infoTexts[c.slot] = c.text;
            break;
        case CaptureKind::title:
            m_titles[c.slot].offer(c.ordinal, ZarnText::trim(c.text));
            break;
        }
    }

    void end(int depth)
    {
        // Running captures are in the order of their start tags, so those of the closing element
        // are the last ones. One end tag can close several, such as a LblTx taken by two nested
        // categories.
        while (m_capturing > 0 && m_captures[m_capturing - 1].depth == depth)
            endCapture(m_captures[--m_capturing]);
        for (Entry& entry : m_entries)
            if (entry.paragraphDepth == depth) {
                // The detail capture is still running here, as the p lies inside it, so its
                // present length is the paragraph's end.
                entry.paragraphs.emplace_back(entry.paragraphBegin, m_captures[entry.detailCapture].text.size());
                entry.paragraphDepth = -1;
            }
        if (depth == m_infoDepth)
            m_infoDepth = -1;
        const Open open = m_open.back();
        m_open.pop_back();
        switch (open.role) {
        case Role::none:
            break;
        case Role::body:
            m_frames.pop_back();
            break;
        case Role::category: {
            Category& category = m_categories.back();
            // All labels below the category have closed by now, so the winner is final.
            nodes[category.node].short_text =
                AvaImportService::_clean(category.label.found() ? category.label.text : QStringLiteral("Gliederung"));
            m_categories.pop_back();
            break;
        }
        case Role::itemlist:
            m_lists.pop_back();
            break;
        case Role::item:
        case Role::remark:
            endEntry(m_entries.back());
            m_entries.pop_back();
            break;
        }
    }

    void endEntry(Entry& entry)
    {
        if (!entry.live)
            return;
        // The outline text (else the detail's) is the short text; the detail the long text unless
        // it repeats the short text.
        const QString detail = entry.detail.value_or(QString());
        QString shortText = entry.outline.found() ? entry.outline.text : QString();
        if (shortText.isEmpty())
            shortText = AvaImportService::_clean(detail);
        // Compared with the detail as stored: if cleaning altered it, the two differ and the full
        // detail is kept as the long text.
        QString longText = detail == shortText ? QString() : detail;
        AvaImportNode& node = nodes[entry.node];
        node.node_type = QStringLiteral("position");
        if (entry.remark) {
            node.short_text = shortText;
            node.long_text = longText;
            node.hierarchy_level = std::clamp(entry.level, 1, 5);
            // The headings cannot be compared yet: a category gets its short text at its end tag,
            // which comes after the remarks in it.
            if (entry.listStart)
                m_listStartRemarks.push_back({entry.node, entry.headings, shortText, longText});
            return;
        }
        // The category numbers and the item's own, joined by dots.
        if (entry.prefix.isEmpty())
            node.position_no = entry.number.isEmpty() ? QString() : entry.number;
        else
            node.position_no = entry.number.isEmpty() ? entry.prefix : entry.prefix + u'.' + entry.number;
        // Needs the position number from above: prefix "01.02" and number "0020A" give "Position
        // 01.02.0020A".
        if (shortText.isEmpty())
            shortText = QStringLiteral("Position ") + node.position_no;
        node.short_text = shortText;
        // The first DetailTxt, even when empty, is the long text.
        node.long_text = longText;
        node.quantity = entry.quantity;
        node.unit = entry.fieldSeen[gaebItemField(GaebName::QU)] ? entry.unit : AvaImportService::_clean(QString());
        // A few units repeat over thousands of positions: they share one text.
        auto known = m_units.constFind(node.unit);
        // QString shares its data between copies, so a node that takes the stored text adds no
        // buffer of its own.
        if (known == m_units.constEnd())
            known = m_units.insert(node.unit, node.unit);
        node.unit = *known;
        // The presence of UP decides, not its value: with an empty or unreadable UP the price is
        // what _numberOf made of it, and NetPrice is not consulted.
        node.calculation_unit_price = entry.fieldSeen[gaebItemField(GaebName::UP)] ? entry.unitPrice : entry.netPrice;
        node.hierarchy_level = std::clamp(entry.level, 1, 5);
        node.position_kind = kind(entry);
    }

    // The first test that applies wins, so an item with both Provis "WithTotal" and a lump sum is
    // "eventual". A field that never came is an empty text and fails every test.
    QString kind(const Entry& entry) const
    {
        const auto text = [&](GaebName name) -> const QString& {
            return entry.kindTexts[gaebItemField(name) - gaebItemField(GaebName::Provis)];
        };
        const QString provis = text(GaebName::Provis);
        if (provis == u"WithoutTotal" || provis == u"WithTotal")
            return QStringLiteral("eventual");
        bool ok = false;
        const qlonglong serial = text(GaebName::ALNSerNo).toLongLong(&ok);
        if (ok && serial > 0)
            return QStringLiteral("alternative");
        if (text(GaebName::LumpSumItem) == u"Yes")
            return QStringLiteral("lump");
        if (text(GaebName::HourIt) == u"Yes")
            return QStringLiteral("daywork");
        return QStringLiteral("normal");
    }

    // A remark at the start of an item list that names a category around it as "Vorbemerkung …"
    // is that category's long text, as the export writes it; it is no node of its own then.
    void finish()
    {
        if (m_listStartRemarks.empty())
            return;
        // Matched remarks are only marked, since removing one at once would shift the node indices
        // held by the others.
        std::vector<bool> taken(size_t(nodes.size()), false);
        for (const ListStartRemark& remark : m_listStartRemarks) {
            for (const qsizetype heading : remark.headings) {
                AvaImportNode& node = nodes[heading];
                // A heading takes one remark at most: a second with the same outline finds the
                // long text filled and stays a node, unless an inner heading of the same name is
                // free.
                if (node.long_text.isEmpty() && !remark.detail.isEmpty() &&
                    remark.outline == gaebHeadingRemarkOutline(node.short_text)) {
                    node.long_text = remark.detail;
                    taken[size_t(remark.node)] = true;
                    break;
                }
            }
        }
        // Closes the gaps in place; kept never runs ahead of i, so no unread node is overwritten.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < nodes.size(); ++i)
            if (!taken[size_t(i)])
                nodes[kept++] = std::move(nodes[i]);
        nodes.resize(kept);
    }

    qint64 m_ordinal = -1;
    bool m_bodySeen = false;
    std::vector<Open> m_open;
    std::vector<Frame> m_frames;
    std::vector<Category> m_categories;
    std::vector<Itemlist> m_lists;
    std::vector<Entry> m_entries;
    std::vector<Capture> m_captures;
    size_t m_capturing = 0;
    std::vector<ListStartRemark> m_listStartRemarks;
    QHash<QString, QString> m_units;
    bool m_infoSeen = false;
    int m_infoDepth = -1;
    bool m_infoSeenSlot[3] = {};
    std::optional<QString> m_infoTexts[3];
    First m_titles[gaebTitleNames];
};

const QStringList& genericPositionSet(bool crbx)
{
    static const QStringList crbxSet{QStringLiteral("position"), QStringLiteral("item"), QStringLiteral("npkposition"),
                                     QStringLiteral("leistungsposition"), QStringLiteral("positionitem")};
    static const QStringList otherSet{QStringLiteral("position"), QStringLiteral("lvposition"),
                                      QStringLiteral("leistungsposition"), QStringLiteral("positionitem"),
                                      QStringLiteral("pos")};
    return crbx ? crbxSet : otherSet;
}

// Groups become headings only when they hold a position. "title" is in the CRBX set and also among
// the heading title names: a title element without positions below it can still supply its
// parent's heading text.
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

// In all alias lists the order has no effect: genericFirstValue asks only whether a name is in the
// list, and the document's order decides between several.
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
    // Attributes beat the elements below whatever the order of the aliases, and a blank value is
    // passed over in favour of the next match.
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
        // The elements below one follow it without a gap up to end(element), so counting indices
        // walks the whole subtree.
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
    GaebStreamReader reader;
    reader.read(bytes);
    QList<AvaImportNode>& nodes = reader.nodes;
    // Remarks carry the type position as well, so what fails here is a file with headings alone or
    // with no nodes at all.
    if (std::none_of(nodes.begin(), nodes.end(), [](const AvaImportNode& n) { return n.node_type == u"position"; }))
        throw AvaImportException(QStringLiteral("Die GAEB-Datei enthält keine lesbaren LV-Positionen."));
    result.title = reader.title().value_or(_stem(fileName));
    result.diagnostics = _validateNodes(nodes, QStringLiteral("GAEB"));
    result.standardProfileCode = QStringLiteral("DE_DIN");
    result.formatCode = QStringLiteral("GAEB_DA_XML");
    result.formatLabel = QStringLiteral("GAEB DA XML");
    result.nodes = std::move(nodes);
    return result;
}

QString AvaImportService::_value(const XmlDoc& doc, int element, const QStringList& aliases)
{
    return genericFirstValue(doc, element, aliases, true);
}

QString AvaImportService::_directValue(const XmlDoc& doc, int element, const QStringList& aliases)
{
    return genericFirstValue(doc, element, aliases, false);
}

// Works in passes over the flat element list: mark the positions, mark what holds them, mark and
// count the headings, then write nodes in document order. The list goes through
// _pruneToPositionPaths before it is returned.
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
        // Three ways to be a position: a name from the set, a name containing "position" with a
        // quantity on the element or below it, or one of two further names that count for A2063
        // only.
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
        // A parent has the smaller index, so its flag and count are final here. The element itself
        // is not counted: for a position in an lg in an hg the counts are 0 for the hg, 1 for the
        // lg and 2 for the position.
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
        // Tested first, so an element that is both becomes a heading; positions inside it are
        // still read as elements of their own.
        if (flags[size_t(i)] & headingFlag) {
            // Direct children only; a deep search could give a heading without a title the text of
            // a position below it.
            QString title = ZarnText::trim(_directValue(doc, i, genericHeadingTitleAliases));
            QString number = _directValue(doc, i, genericHeadingNumberAliases);
            if (number.isEmpty())
                number = doc.attribute(i, u"nr").value_or(doc.attribute(i, u"Nr").value_or(QString()));
            number = ZarnText::trim(number);
            const QString& name = doc.lowerLocalName(i);
            // A2063 groups may come without a title: an lg with number "01" is then called "LG
            // 01". One without a number too is not written, though the levels below still count
            // it.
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
            // The long text steps in for a missing short text; only without both is the position
            // named by its running number, from 1.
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
            // A position under no heading has depth 0 and is raised to level 1; headings start at
            // 0.
            node.hierarchy_level = std::clamp(depth, 1, 5);
            nodes.append(node);
            ++positions;
        }
    }
    return _pruneToPositionPaths(nodes);
}

// Holds headings back until a position follows, so those without positions vanish. Reading A
// (level 0), B (1), position, C (1), D (1), position writes A, B, position, D, position.
QList<AvaImportNode> AvaImportService::_pruneToPositionPaths(QList<AvaImportNode> nodes)
{
    if (nodes.isEmpty())
        return nodes;
    // Ordered by slot, so the loop below writes outer headings before inner ones.
    std::map<int, AvaImportNode> open;
    std::map<int, QString> written;
    // Each node read adds at most one node written, so writing never overtakes reading.
    qsizetype kept = 0;
    const qsizetype count = nodes.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Moved out first, since the write position can reach this very place.
        AvaImportNode node = std::move(nodes[i]);
        if (node.node_type != u"position") {
            const int slot = std::clamp(node.hierarchy_level, 0, 8);
            open[slot] = std::move(node);
            // A new heading closes the deeper ones, which belonged to the one before it.
            open.erase(open.upper_bound(slot), open.end());
            // Forgets the heading's own slot as well, so one that repeats the last one's number
            // and text is written again.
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
            // Once an outer heading is written anew, the inner ones have to be repeated below it.
            written.erase(written.upper_bound(slot), written.end());
        }
        nodes[kept++] = std::move(node);
    }
    nodes.resize(kept);
    return nodes;
}
