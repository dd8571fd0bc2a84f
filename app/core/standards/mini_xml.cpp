/*
 * Parses XML leniently into a compact, flat tree and answers queries on it through light node
 * handles that share the tree. Text arrives whole or in pieces; the builder cuts it into tokens
 * with one regular expression, holds back an unfinished token until the next piece, and appends
 * elements, attributes and texts to growing lists. Once the last piece is fed, finish packs these
 * lists into index arrays, after which the tree is only read. Elements are numbered in document
 * order, so a subtree is a plain index range and searches need no recursion. Element name lookups
 * compare the part behind the prefix and ignore case.
 */
#include "core/standards/mini_xml.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QHash>
#include <QRegularExpression>
#include <deque>
#include <limits>

// The tree of one parse. Element 0 is the root; elements follow in document order, so the
// descendants of element i are the elements i + 1 up to its `end`. Element names are kept once
// per distinct name; texts and attribute values in blocks of their own, as Latin-1 bytes where
// every character allows it (German text does), else as UTF-16.
struct MiniXmlNode::Tree {
    // Block number and offset refer to latinBlocks or wideBlocks, depending on the flag in the
    // length. The offset counts bytes in the first and UTF-16 units in the second.
    struct Span {
        quint32 block = 0;
        quint32 begin = 0;
        quint32 length = 0; // the top bit marks a UTF-16 block
    };
    struct Element {
        quint32 name = 0;
        quint32 end = 0; // one past the last descendant
    };
    struct Attribute {
        Span name;
        Span value;
    };
    struct Name {
        QString written;
        QString local;
    };

    // Takes the top bit of a length, which leaves 31 bits for the real one. The size limit in feed
    // keeps text lengths below that bit, so lengthOf can mask it off without loss.
    static constexpr quint32 wideFlag = 0x80000000u;

    std::vector<Name> names; // names[0] is "#document"
    std::vector<QByteArray> latinBlocks;
    std::vector<QString> wideBlocks;
    std::vector<Element> elements;
    // Per element i, its entries in [start[i], start[i + 1]).
    std::vector<quint32> childStart;
    // Element numbers grouped by parent, in document order within a group. Children need this list
    // because their numbers are not adjacent when they have descendants of their own.
    std::vector<quint32> childIndex;
    std::vector<quint32> textStart;
    std::vector<Span> texts;
    // Has one entry more than there are elements, as childStart and textStart do, so that i + 1 is
    // a valid index for the last element too.
    std::vector<quint32> attributeStart;
    std::vector<Attribute> attributes;

    static MiniXmlNode rootOf(std::shared_ptr<const Tree> tree);

    static quint32 lengthOf(const Span& span) { return span.length & ~wideFlag; }
    QString string(const Span& span) const
    {
        const quint32 n = lengthOf(span);
        if (span.length & wideFlag)
            return QStringView(wideBlocks[span.block]).sliced(span.begin, n).toString();
        return QString::fromLatin1(latinBlocks[span.block].constData() + span.begin, n);
    }
    // Calls f(QChar) for each character of the span.
    template <class F> void forEachChar(const Span& span, F&& f) const
    {
        const quint32 n = lengthOf(span);
        if (span.length & wideFlag) {
            const QChar* data = wideBlocks[span.block].constData() + span.begin;
            for (quint32 i = 0; i < n; ++i)
                f(data[i]);
        } else {
            // Latin-1 bytes above 0x7F may be negative as char; going through uchar gives back the
            // code 0x80 to 0xFF.
            const char* data = latinBlocks[span.block].constData() + span.begin;
            for (quint32 i = 0; i < n; ++i)
                f(QChar(uchar(data[i])));
        }
    }
};

namespace {

using MiniXmlTree = MiniXmlNode::Tree;

// Bytes reserved per block. Wide blocks reserve half this number of characters, which is the same
// memory.
constexpr qsizetype miniXmlBlockSize = qsizetype(1) << 20;

inline bool miniXmlSpace(char16_t c)
{
    // Shortcut for printable ASCII and its neighbours, none of which is white space, so that most
    // characters of ordinary text skip the call.
    if (c > 0x20 && c < 0x85)
        return false;
    return ZarnText::isWhiteSpace(c);
}

// True for an empty text as well.
bool miniXmlBlank(QStringView text)
{
    for (const QChar c : text)
        if (!miniXmlSpace(c.unicode()))
            return false;
    return true;
}

bool miniXmlDigit(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'));
}

// Every "&#" digits ";" (or "&#x" hex digits ";") replaced by its character, in one pass.
QString miniXmlReplaceReferences(const QString& text, bool hex)
{
    // The decimal lead also finds "&#x41;", but x is no decimal digit, so that reference is left
    // for the hexadecimal pass.
    const QStringView lead = hex ? QStringView(u"&#x") : QStringView(u"&#");
    qsizetype at = text.indexOf(lead);
    if (at < 0)
        return text;
    QString out;
    // A reference is longer than the character it stands for, so the result fits in the size of
    // the input.
    out.reserve(text.size());
    qsizetype copied = 0;
    while (at >= 0) {
        const qsizetype digitsBegin = at + lead.size();
        qsizetype digitsEnd = digitsBegin;
        while (digitsEnd < text.size() && miniXmlDigit(text[digitsEnd], hex))
            ++digitsEnd;
        if (digitsEnd == digitsBegin || digitsEnd >= text.size() || text[digitsEnd] != u';') {
            // No digits or no ";" behind them: the search moves on by one character. `copied`
            // stays, so the skipped text is taken over unchanged with the next copy.
            at = text.indexOf(lead, at + 1);
            continue;
        }
        bool ok = false;
        const qlonglong number =
            QStringView(text).sliced(digitsBegin, digitsEnd - digitsBegin).toLongLong(&ok, hex ? 16 : 10);
        const qsizetype after = digitsEnd + 1;
        // A number too long for a whole number stays as written.
        if (ok) {
            // Beyond the last Unicode code point, or a lone surrogate half: neither is a
            // character, so the parse ends with an error. "&#xD800;" is such a case.
            if (number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF))
                throw ZarnError(
                    QStringLiteral("Ungültiger Zeichenverweis „%1“.").arg(QStringView(text).sliced(at, after - at)));
            // For "a&#65;b" the reference starts at 1 and ends before 6: "a" is copied, "A" added,
            // and copying goes on at 6 with "b".
            out += QStringView(text).sliced(copied, at - copied);
            out += QStringView(QChar::fromUcs4(char32_t(number)));
            copied = after;
        }
        at = text.indexOf(lead, after);
    }
    out += QStringView(text).sliced(copied);
    return out;
}

const QRegularExpression& miniXmlTokens()
{
    // The order of the alternatives matters: comments, CDATA sections and instructions come before
    // the general tag, so a ">" inside them does not end the token. One without its proper end
    // falls through to the tag alternative and stops at the next ">".
    static const QRegularExpression tokens = ZarnText::ecmaRegex(
        QStringLiteral("<!--[\\s\\S]*?-->|<!\\[CDATA\\[[\\s\\S]*?\\]\\]>|<\\?[\\s\\S]*?\\?>|<!DOCTYPE[\\s\\S]*?>|</"
                       "?[^>]+>|[^<]+"),
        QRegularExpression::CaseInsensitiveOption);
    return tokens;
}

const QRegularExpression& miniXmlAttributePattern()
{
    // Group 1 is the name with its prefix, group 2 the raw value between double quotes, with
    // references still undecoded.
    static const QRegularExpression attribute =
        ZarnText::ecmaRegex(QStringLiteral("([^\\s=/>]+)\\s*=\\s*\"([^\"]*)\""));
    return attribute;
}

// Whether more text behind the end of the present pieces could still change this token: a text
// run or a comment, CDATA section or instruction whose end has not been seen yet.
bool miniXmlTokenFinal(QStringView token, bool atEnd)
{
    // A text run that touches the end may go on in the next piece; one followed by "<" is
    // complete.
    if (token[0] != u'<')
        return !atEnd;
    // The least size is opening plus closing mark, 4 + 3 here, 9 + 3 for CDATA and 2 + 2 for
    // instructions. Without it "<!-->" would count as closed, its two dashes serving as both start
    // and end.
    if (token.startsWith(u"<!--"))
        return token.size() >= 7 && token.endsWith(u"-->");
    if (token.startsWith(u"<![CDATA[", Qt::CaseInsensitive))
        return token.size() >= 12 && token.endsWith(u"]]>");
    if (token.startsWith(u"<?"))
        return token.size() >= 4 && token.endsWith(u"?>");
    // A tag ends at its first ">", so later text cannot change it.
    return true;
}

// Collects one document. Call feed for the pieces in order, the final one with last set, then
// finish once, as finish empties the lists and gives the tree away.
class MiniXmlBuilder {
public:
    MiniXmlBuilder() : m_tree(std::make_shared<MiniXmlTree>())
    {
        // Element 0 is the "#document" root. It is on the stack from the start, so top-level
        // elements and loose text have an owner; its parent entry is only a placeholder that keeps
        // the lists aligned.
        m_tree->names.push_back({QStringLiteral("#document"), QStringLiteral("#document")});
        m_elements.push_back({});
        m_attributeStart.push_back(0);
        m_parent.push_back(0);
        m_stack.push_back(0);
    }

    // Tokenises what has come so far. Before the last piece, a token that more text could still
    // change waits with the rest for the next piece.
    void feed(const QString& piece, bool last)
    {
        if (m_pending.isEmpty())
            m_pending = piece;
        else
            m_pending += piece;
        // Keeps offsets and lengths within the 31 bits a span can hold.
        if (m_pending.size() >= qsizetype(std::numeric_limits<qint32>::max()))
            throw ZarnError(QStringLiteral("Die XML-Datei ist zu groß."));
        const qsizetype n = m_pending.size();
        qsizetype covered = 0;
        QRegularExpressionMatchIterator it = miniXmlTokens().globalMatch(m_pending);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype at = match.capturedStart();
            // With "<b>x</b" as the piece, "<b>" and "x" are handled. The next match is "/b" at 5
            // while only 4 characters are covered, so the loop stops and "</b" waits for its ">".
            const qsizetype length = match.capturedLength();
            // A "<" that no alternative took: only "<>" is sure to stay so.
            if (!last && at > covered && !(covered + 1 < n && m_pending[covered + 1] == u'>' && at == covered + 1))
                break;
            const QStringView token = QStringView(m_pending).sliced(at, length);
            if (!last && !miniXmlTokenFinal(token, at + length == n))
                break;
            // The token is a view into m_pending; whatever is kept of it must be copied before the
            // buffer is changed below.
            handle(token);
            covered = at + length;
        }
        if (last) {
            m_pending.clear();
            return;
        }
        // Drops what was handled; the unfinished rest becomes the start of the next round.
        m_pending.remove(0, covered);
    }

    std::optional<MiniXmlNode> finish()
    {
        MiniXmlTree& tree = *m_tree;
        const quint32 n = quint32(m_elements.size());
        // Elements never closed, and the root, reach to the end of the document.
        for (const quint32 open : m_stack)
            m_elements[open].end = n;
        // Only the root exists: the text held no element.
        if (n == 1)
            return std::nullopt;
        tree.elements.assign(m_elements.begin(), m_elements.end());
        // Swapping with an empty list frees the memory at once, so the growing and the packed form
        // of the lists do not all exist together.
        std::deque<MiniXmlTree::Element>().swap(m_elements);
        tree.attributeStart.assign(m_attributeStart.begin(), m_attributeStart.end());
        tree.attributeStart.push_back(quint32(m_attributes.size()));
        std::deque<quint32>().swap(m_attributeStart);
        tree.attributes.assign(m_attributes.begin(), m_attributes.end());
        std::deque<MiniXmlTree::Attribute>().swap(m_attributes);

        // Counting sort by parent: counts go one place further, and the running sum turns them
        // into starts. If elements 1 and 3 belong to the root and 2 to element 1, childStart
        // becomes 0, 2, 3, 3, 3 and childIndex 1, 3, 2.
        tree.childStart.assign(n + 1, 0);
        for (quint32 i = 1; i < n; ++i)
            ++tree.childStart[m_parent[i] + 1];
        for (quint32 i = 0; i < n; ++i)
            tree.childStart[i + 1] += tree.childStart[i];
        {
            // The next free place per parent. Filling in ascending element order keeps siblings in
            // document order.
            std::vector<quint32> cursor(tree.childStart.begin(), tree.childStart.end() - 1);
            tree.childIndex.resize(n - 1);
            for (quint32 i = 1; i < n; ++i)
                tree.childIndex[cursor[m_parent[i]]++] = i;
        }
        std::deque<quint32>().swap(m_parent);

        // The same sort for texts by owner; pieces of one element stay in the order they were
        // read.
        tree.textStart.assign(n + 1, 0);
        for (const quint32 owner : m_textOwner)
            ++tree.textStart[owner + 1];
        for (quint32 i = 0; i < n; ++i)
            tree.textStart[i + 1] += tree.textStart[i];
        {
            std::vector<quint32> cursor(tree.textStart.begin(), tree.textStart.end() - 1);
            tree.texts.resize(m_texts.size());
            for (size_t k = 0; k < m_texts.size(); ++k)
                tree.texts[cursor[m_textOwner[k]]++] = m_texts[k];
        }
        std::deque<MiniXmlTree::Span>().swap(m_texts);
        std::deque<quint32>().swap(m_textOwner);
        return MiniXmlTree::rootOf(std::move(m_tree));
    }

private:
    void handle(QStringView token)
    {
        if (token.startsWith(u"<!--") || token.startsWith(u"<?") || token.startsWith(u"<!DOCTYPE", Qt::CaseInsensitive))
            return;
        if (token.startsWith(u"<![CDATA[")) {
            // 12 is the 9 characters of the opening plus the 3 of the closing mark. An unclosed
            // section at the end of the input can be shorter, hence the floor of 0. The content is
            // neither decoded nor dropped when blank.
            addText(store(token.sliced(9, std::max<qsizetype>(0, token.size() - 12))));
            return;
        }
        if (token.startsWith(u"</")) {
            // The closing name is not compared: a stray close tag at the top is passed over.
            if (m_stack.size() > 1) {
                m_elements[m_stack.back()].end = quint32(m_elements.size());
                m_stack.pop_back();
            }
            return;
        }
        if (token[0] != u'<') {
            // Without "&" there is nothing to decode, and the view is stored without an
            // intermediate string.
            if (!token.contains(u'&')) {
                if (!miniXmlBlank(token))
                    addText(store(token));
                return;
            }
            // Decoding comes before the blank test, so a run of only "&#32;" is dropped like a
            // typed space. It comes after tokenising, so a decoded "<" stays text.
            const QString decoded = MiniXmlParser::decode(token.toString());
            if (!miniXmlBlank(decoded))
                addText(store(decoded));
            return;
        }
        startTag(token);
    }

    // A copy in the tree's blocks; a block is never grown beyond what it reserved, so no block
    // is moved while the tree is built.
    MiniXmlTree::Span store(QStringView text)
    {
        MiniXmlTree& tree = *m_tree;
        const auto length = quint32(text.size());
        bool latin = true;
        for (const QChar c : text)
            if (c.unicode() > 0xFF) {
                latin = false;
                break;
            }
        if (latin) {
            // Only the last block is considered. A text longer than the standard size gets a block
            // reserved to its own length.
            if (tree.latinBlocks.empty() ||
                tree.latinBlocks.back().capacity() - tree.latinBlocks.back().size() < qsizetype(length)) {
                tree.latinBlocks.emplace_back();
                tree.latinBlocks.back().reserve(std::max(miniXmlBlockSize, qsizetype(length)));
            }
            QByteArray& block = tree.latinBlocks.back();
            const auto begin = quint32(block.size());
            block.resize(block.size() + length);
            char* out = block.data() + begin;
            for (const QChar c : text)
                *out++ = char(c.unicode());
            return {quint32(tree.latinBlocks.size() - 1), begin, length};
        }
        if (tree.wideBlocks.empty() ||
            tree.wideBlocks.back().capacity() - tree.wideBlocks.back().size() < qsizetype(length)) {
            tree.wideBlocks.emplace_back();
            tree.wideBlocks.back().reserve(std::max(miniXmlBlockSize / 2, qsizetype(length)));
        }
        QString& block = tree.wideBlocks.back();
        const auto begin = quint32(block.size());
        block += text;
        return {quint32(tree.wideBlocks.size() - 1), begin, length | MiniXmlTree::wideFlag};
    }

    void addText(const MiniXmlTree::Span& span)
    {
        m_texts.push_back(span);
        // Runs parallel to m_texts; the innermost open element owns the text.
        m_textOwner.push_back(m_stack.back());
    }

    quint32 nameId(QStringView name)
    {
        // A view of the token as the key to look up; only a new name is copied.
        const QString key = QString::fromRawData(name.data(), name.size());
        const auto found = m_nameIds.constFind(key);
        if (found != m_nameIds.cend())
            return *found;
        const auto id = quint32(m_tree->names.size());
        const QString written = name.toString();
        // For "w:p" the local part is "p". Without a colon lastIndexOf gives -1, and mid(0) keeps
        // the whole name.
        m_tree->names.push_back({written, written.mid(written.lastIndexOf(u':') + 1)});
        // The key inserted is the owned copy; the raw view would point into m_pending, which
        // changes with the next piece.
        m_nameIds.insert(written, id);
        return id;
    }

    void startTag(QStringView token)
    {
        // Between "<" and the final ">", without the "/" of a tag that closes itself.
        qsizetype innerEnd = token.size() - 1;
        qsizetype k = innerEnd;
        while (k > 1 && miniXmlSpace(token[k - 1].unicode()))
            --k;
        const bool closesItself = k > 1 && token[k - 1] == u'/';
        if (closesItself)
            innerEnd = k - 1;
        qsizetype begin = 1;
        while (begin < innerEnd && miniXmlSpace(token[begin].unicode()))
            ++begin;
        while (innerEnd > begin && miniXmlSpace(token[innerEnd - 1].unicode()))
            --innerEnd;
        // An empty tag such as "< >" or a declaration such as "<!ELEMENT …>" makes no element.
        if (begin == innerEnd || token[begin] == u'!')
            return;
        qsizetype nameEnd = begin;
        while (nameEnd < innerEnd) {
            const QChar c = token[nameEnd];
            if (c == u'/' || c == u'>' || miniXmlSpace(c.unicode()))
                break;
            ++nameEnd;
        }

        const auto index = quint32(m_elements.size());
        // m_elements, m_attributeStart and m_parent grow together, so one index serves all three.
        // The attribute start must be noted before readAttributes, which takes it as the beginning
        // of this element's entries.
        m_elements.push_back({nameId(token.sliced(begin, nameEnd - begin)), 0});
        m_attributeStart.push_back(quint32(m_attributes.size()));
        m_parent.push_back(m_stack.back());
        const QStringView rest = token.sliced(nameEnd, innerEnd - nameEnd);
        // The pattern needs both characters, so tags without attributes skip the regular
        // expression.
        if (rest.contains(u'=') && rest.contains(u'"'))
            readAttributes(rest);
        // It has no descendants and never enters the stack, as no closing tag will follow to take
        // it off.
        if (closesItself)
            m_elements.back().end = index + 1;
        else
            m_stack.push_back(index);
    }

    void readAttributes(QStringView rest)
    {
        const size_t first = m_attributeStart.back();
        QRegularExpressionMatchIterator it = miniXmlAttributePattern().globalMatch(rest);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QStringView name = match.capturedView(1);
            const QStringView raw = match.capturedView(2);
            const MiniXmlTree::Span value =
                raw.contains(u'&') ? store(MiniXmlParser::decode(raw.toString())) : store(raw);
            // A repeated name keeps its place and takes the later value.
            bool repeated = false;
            // Looks only at this element's own entries and compares the written name exactly, so
            // prefix and case count here, unlike in attribute().
            for (size_t a = first; a < m_attributes.size(); ++a) {
                if (m_tree->string(m_attributes[a].name) == name) {
                    m_attributes[a].value = value;
                    repeated = true;
                    break;
                }
            }
            if (!repeated)
                m_attributes.push_back({store(name), value});
        }
    }

    std::shared_ptr<MiniXmlTree> m_tree;
    QString m_pending;
    // Keyed by the written name: "a:x" and "b:x" have separate ids although both are "x" locally.
    QHash<QString, quint32> m_nameIds;
    // Chunked while the size is unknown: growing never copies what is there.
    std::deque<MiniXmlTree::Element> m_elements;
    std::deque<quint32> m_attributeStart;
    std::deque<MiniXmlTree::Attribute> m_attributes;
    std::deque<quint32> m_parent;
    // The open elements, innermost last.
    std::vector<quint32> m_stack;
    std::deque<MiniXmlTree::Span> m_texts;
    std::deque<quint32> m_textOwner;
};

} // namespace

std::optional<MiniXmlNode> MiniXmlParser::parse(const QString& text)
{
    // The whole text is the one and last piece, so nothing is held back.
    MiniXmlBuilder builder;
    builder.feed(text, true);
    return builder.finish();
}

std::optional<MiniXmlNode> MiniXmlParser::parse(const std::function<std::optional<QString>()>& next)
{
    MiniXmlBuilder builder;
    std::optional<QString> piece = next();
    while (piece) {
        // Reads one piece ahead, because feed must be told which piece is the last. An empty piece
        // does not end the input, only a missing one does; with no piece at all the result is
        // none.
        std::optional<QString> following = next();
        builder.feed(*piece, !following);
        piece = std::move(following);
    }
    return builder.finish();
}

QString MiniXmlParser::decode(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    // "&amp;" follows the other four names, so "&amp;lt;" ends as the text "&lt;" and not as "<".
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // After "&amp;": "&amp;#65;" is the letter A.
    out = miniXmlReplaceReferences(out, false);
    // The hexadecimal pass sees the result of the decimal one: "&#38;#x41;" first becomes "&#x41;"
    // and then "A".
    return miniXmlReplaceReferences(out, true);
}

MiniXmlNode MiniXmlNode::Tree::rootOf(std::shared_ptr<const Tree> tree)
{
    return MiniXmlNode(std::move(tree), 0);
}

QString MiniXmlNode::name() const
{
    return m_tree->names[m_tree->elements[m_index].name].written;
}

QString MiniXmlNode::localName() const
{
    return m_tree->names[m_tree->elements[m_index].name].local;
}

std::vector<char> MiniXmlNode::namesMatching(QStringView name) const
{
    // One flag per distinct name. The searches then test an element by its name id and compare no
    // strings, however many elements they visit; several ids can match, one per prefix or
    // spelling.
    std::vector<char> matching(m_tree->names.size(), 0);
    for (size_t i = 0; i < matching.size(); ++i) {
        const QString& local = m_tree->names[i].local;
        matching[i] = local.size() == name.size() && local.compare(name, Qt::CaseInsensitive) == 0;
    }
    return matching;
}

QList<std::pair<QString, QString>> MiniXmlNode::attributes() const
{
    QList<std::pair<QString, QString>> list;
    for (quint32 a = m_tree->attributeStart[m_index]; a < m_tree->attributeStart[m_index + 1]; ++a)
        list.append({m_tree->string(m_tree->attributes[a].name), m_tree->string(m_tree->attributes[a].value)});
    return list;
}

std::optional<QString> MiniXmlNode::attribute(QStringView name) const
{
    // The first attribute whose local part fits wins, whatever its prefix. An attribute with an
    // empty value gives an empty string, a missing one gives none.
    for (quint32 a = m_tree->attributeStart[m_index]; a < m_tree->attributeStart[m_index + 1]; ++a) {
        const QString written = m_tree->string(m_tree->attributes[a].name);
        const QStringView local = QStringView(written).sliced(written.lastIndexOf(u':') + 1);
        if (local.size() == name.size() && local.compare(name, Qt::CaseInsensitive) == 0)
            return m_tree->string(m_tree->attributes[a].value);
    }
    return std::nullopt;
}

QString MiniXmlNode::text() const
{
    QString out;
    // Own pieces only, without those of descendants. The blanks on both sides keep pieces apart:
    // "a" and "b" give " a  b ".
    for (quint32 t = m_tree->textStart[m_index]; t < m_tree->textStart[m_index + 1]; ++t) {
        out += QLatin1Char(' ');
        out += m_tree->string(m_tree->texts[t]);
        out += QLatin1Char(' ');
    }
    return out;
}

QString MiniXmlNode::plainText() const
{
    // Own text before the children's, wherever it stood: in document order of the elements, each
    // element's pieces in turn. Pieces are separated by a blank, runs of white space become one.
    const Tree& tree = *m_tree;
    const quint32 firstPiece = tree.textStart[m_index];
    // Texts are grouped by element in element order, so the pieces of the whole subtree lie side
    // by side. For "<p>a<b>c</b>d</p>" they are a, d, c, and the result is "a d c".
    const quint32 endPiece = tree.textStart[tree.elements[m_index].end];
    if (firstPiece == endPiece)
        return {};
    // An upper bound: each piece adds at most its characters and one blank before it, so the
    // writes below stay inside the buffer.
    qsizetype total = 0;
    for (quint32 t = firstPiece; t < endPiece; ++t)
        total += Tree::lengthOf(tree.texts[t]) + 1;
    QString out(total, Qt::Uninitialized);
    QChar* const start = out.data();
    QChar* write = start;
    bool gap = false;
    for (quint32 t = firstPiece; t < endPiece; ++t) {
        // Forces a blank between pieces even where neither has white space at the seam.
        gap = true;
        tree.forEachChar(tree.texts[t], [&](QChar c) {
            if (miniXmlSpace(c.unicode())) {
                gap = true;
                return;
            }
            // The blank is written only once a visible character follows, so none is left at the
            // end, and none comes first.
            if (gap && write != start)
                *write++ = QLatin1Char(' ');
            gap = false;
            *write++ = c;
        });
    }
    out.truncate(write - start);
    // Texts end up in books: no room is kept beyond what they hold.
    if (out.capacity() - out.size() > 16)
        out.squeeze();
    return out;
}

std::vector<MiniXmlNode> MiniXmlNode::children() const
{
    std::vector<MiniXmlNode> list;
    list.reserve(m_tree->childStart[m_index + 1] - m_tree->childStart[m_index]);
    // Nodes handed out share the tree and keep it alive on their own.
    for (quint32 c = m_tree->childStart[m_index]; c < m_tree->childStart[m_index + 1]; ++c)
        list.push_back(MiniXmlNode(m_tree, m_tree->childIndex[c]));
    return list;
}

std::vector<MiniXmlNode> MiniXmlNode::directChildren(QStringView name) const
{
    const std::vector<char> matching = namesMatching(name);
    std::vector<MiniXmlNode> list;
    for (quint32 c = m_tree->childStart[m_index]; c < m_tree->childStart[m_index + 1]; ++c)
        if (matching[m_tree->elements[m_tree->childIndex[c]].name])
            list.push_back(MiniXmlNode(m_tree, m_tree->childIndex[c]));
    return list;
}

std::vector<MiniXmlNode> MiniXmlNode::descendants(QStringView name) const
{
    const std::vector<char> matching = namesMatching(name);
    std::vector<MiniXmlNode> list;
    // The range starts behind the element itself, so it is never among its own descendants; the
    // results are in document order at any depth.
    for (quint32 i = m_index + 1; i < m_tree->elements[m_index].end; ++i)
        if (matching[m_tree->elements[i].name])
            list.push_back(MiniXmlNode(m_tree, i));
    return list;
}

std::optional<MiniXmlNode> MiniXmlNode::firstDescendant(QStringView name) const
{
    const std::vector<char> matching = namesMatching(name);
    for (quint32 i = m_index + 1; i < m_tree->elements[m_index].end; ++i)
        if (matching[m_tree->elements[i].name])
            return MiniXmlNode(m_tree, i);
    return std::nullopt;
}

std::optional<QString> MiniXmlNode::firstText(std::initializer_list<QStringView> names) const
{
    // The order of the names decides, not the position in the document. Only the first descendant
    // of each name is looked at; if its text is blank, the next name is tried.
    for (const QStringView name : names) {
        const std::optional<MiniXmlNode> node = firstDescendant(name);
        if (!node)
            continue;
        QString text = node->plainText();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}
