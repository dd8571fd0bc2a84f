/*
 * Builds a flat XML tree from text or UTF-8 bytes and answers queries on it. A piece reader feeds
 * Qt's stream reader one bounded piece at a time and hands its tokens to a builder, which appends
 * nodes, attributes and text slices in document order while a stack holds the open elements. The
 * queries rest on that order: descendants, attributes and texts of a node are index ranges, not
 * lists. A failed read discards the partial tree and yields a null document with its error texts.
 */
#include "core/ava/xml_doc.h"

#include "core/util/zarn_text.h"

#include <QXmlStreamReader>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

// Characters handed to the reader at a time, and bytes decoded at a time.
constexpr qsizetype xmlDocFeedChars = 1 << 16;
constexpr qsizetype xmlDocFeedBytes = 1 << 16;
// Characters per chunk of the pool; a longer text gets a chunk of its own.
constexpr int xmlDocPoolChunk = 1 << 18;

// Gives the name map a key type with a standard hash. The view owns nothing, so the characters
// must outlive the map entry.
std::u16string_view xmlDocView(QStringView text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

std::string_view xmlDocBytes(QByteArrayView bytes)
{
    return {bytes.data(), size_t(bytes.size())};
}

bool xmlDocBlank(QStringView text)
{
    for (const QChar c : text)
        if (c != u' ' && c != u'\n' && c != u'\t' && c != u'\r')
            return false;
    return true;
}

// An upper bound of the elements: every "<" that a name may follow. Reserving it keeps the node
// array from growing (and briefly doubling) while the tree is built.
template <class Text> qsizetype xmlDocElementBound(const Text& text)
{
    // The byte goes through uchar so that values from 0x80 up do not turn negative. Scanning raw
    // UTF-8 is sound because the byte of "<" never occurs inside a multi-byte sequence.
    const auto at = [&](qsizetype i) -> char16_t {
        if constexpr (std::is_same_v<Text, QStringView>)
            return text[i].unicode();
        else
            return char16_t(uchar(text[i]));
    };
    qsizetype count = 0;
    const qsizetype size = text.size();
    // Stops one short of the end because the next character is read too. For "<a><b/></a>" the
    // count is 2: "</a" is skipped.
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (at(i) != u'<')
            continue;
        const char16_t next = at(i + 1);
        if (next != u'/' && next != u'?' && next != u'!')
            ++count;
    }
    return count;
}

} // namespace

// Collects the document while the tokens arrive. The maps and the stack serve the building alone;
// the caller moves doc out after run has returned true.
class XmlDoc::Builder {
public:
    explicit Builder(qsizetype elementBound)
    {
        // Capped, so that a file full of "<" in comments reserves no more than a large LV needs.
        const size_t bound = size_t(std::min<qsizetype>(elementBound, qsizetype(1) << 23));
        doc.m_nodes.reserve(bound);
        // A text before, between and after children: at most one piece per tag and one more.
        doc.m_texts.reserve(2 * bound + 1);
    }

    bool run(XmlPieceReader& reader)
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = reader.next();
            switch (token) {
            case QXmlStreamReader::Invalid:
                error = reader.error();
                detail = reader.detail();
                return false;
            case QXmlStreamReader::StartElement:
                // A tag ends the current text piece. Nodes record their texts as piece indices, so
                // a piece growing across a tag would put text on the wrong side of it.
                textRuns = false;
                open(reader.reader());
                break;
            case QXmlStreamReader::EndElement:
                textRuns = false;
                close();
                break;
            case QXmlStreamReader::Characters:
                // Blank space around the document element arrives with no element open and belongs
                // to no node.
                if (!stack.empty())
                    addText(reader.reader().text());
                break;
            case QXmlStreamReader::EndDocument:
                // Gives back the unused rest of the last chunk. This may move its bytes and
                // invalidate the views in blanks, so it must come after the last text.
                if (!doc.m_pool.empty())
                    doc.m_pool.back().squeeze();
                return true;
            default:
                // Declarations, comments, processing instructions and unresolved entities add nothing.
                break;
            }
        }
    }

    XmlDoc doc;
    QString error;
    QString detail;

private:
    // An open element and its latest child, kept so that a new sibling is linked without walking
    // the chain.
    struct Open {
        int node;
        int lastChild;
    };

    int nameId(QStringView qualified)
    {
        // Looks up by view first, so a repeated name costs no allocation; splitting and
        // lower-casing happen once per distinct name.
        const auto it = nameIds.find(xmlDocView(qualified));
        if (it != nameIds.end())
            return it->second;
        const QString key = qualified.toString();
        const qsizetype colon = key.indexOf(u':');
        const QString local = colon > 0 ? key.mid(colon + 1) : key;
        doc.m_names.push_back({key, local, ZarnText::lower(local)});
        const int id = int(doc.m_names.size() - 1);
        // The key views the name's own characters, which stay where they are.
        nameIds.emplace(xmlDocView(doc.m_names.back().qualified), id);
        return id;
    }

    Slice store(QByteArrayView utf8)
    {
        const int length = int(utf8.size());
        // The capacity check keeps append from reallocating, which the views in blanks rely on.
        // With a capacity of 262144 and 262000 bytes used, a text of 500 bytes opens a new chunk
        // and the old rest stays unused.
        if (doc.m_pool.empty() || doc.m_pool.back().size() + length > doc.m_pool.back().capacity()) {
            doc.m_pool.emplace_back();
            doc.m_pool.back().reserve(std::max(length, xmlDocPoolChunk));
        }
        QByteArray& chunk = doc.m_pool.back();
        const Slice slice{int(doc.m_pool.size() - 1), int(chunk.size()), length};
        chunk.append(utf8);
        return slice;
    }

    Slice store(QStringView text) { return store(QByteArrayView(text.toUtf8())); }

    void open(const QXmlStreamReader& reader)
    {
        // The index is taken before the node is appended, so parent and sibling links can already
        // name it. textBegin is likewise noted before any text of the element arrives.
        const int index = int(doc.m_nodes.size());
        Node node;
        node.nameId = nameId(reader.qualifiedName());
        node.textBegin = int(doc.m_texts.size());
        node.attrBegin = int(doc.m_attributes.size());
        if (!stack.empty()) {
            // This reference into the stack is valid only until the push at the end of the method.
            Open& top = stack.back();
            node.parent = top.node;
            if (top.lastChild == XmlDoc::none)
                doc.m_nodes[size_t(top.node)].firstChild = index;
            else
                doc.m_nodes[size_t(top.lastChild)].nextSibling = index;
            top.lastChild = index;
        }
        // The attributes are stored before any child opens, so those of one element lie together
        // and attributeCount can subtract two starts.
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            const int name = nameId(attribute.qualifiedName());
            doc.m_attributes.push_back({name, store(attribute.value())});
        }
        doc.m_nodes.push_back(node);
        stack.push_back({index, XmlDoc::none});
    }

    void close()
    {
        if (stack.empty())
            return;
        Node& node = doc.m_nodes[size_t(stack.back().node)];
        // Everything appended since the element opened lies below it. In "<a><b/><c/></a>" the
        // nodes are 0, 1 and 2; b closes with end 2, c and a with end 3.
        node.end = int(doc.m_nodes.size());
        node.textEnd = int(doc.m_texts.size());
        stack.pop_back();
    }

    void addText(QStringView text)
    {
        if (text.isEmpty())
            return;
        // Indentation repeats: each spelling of blank space is kept once.
        if (text.size() <= 64 && xmlDocBlank(text)) {
            // The length limit above matches this buffer, and the four blank characters are ASCII,
            // so one byte holds each.
            char ascii[64];
            for (qsizetype i = 0; i < text.size(); ++i)
                ascii[i] = char(text[i].unicode());
            const QByteArrayView blank(ascii, text.size());
            const auto it = blanks.find(xmlDocBytes(blank));
            if (it != blanks.end()) {
                doc.m_texts.push_back(it->second);
                textRuns = false;
                return;
            }
            const Slice slice = store(blank);
            // The key must view the stored bytes in the pool, not the local buffer, which is gone
            // after the return.
            blanks.emplace(xmlDocBytes(doc.slice(slice)), slice);
            doc.m_texts.push_back(slice);
            textRuns = false;
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        // The reader may hand one text in several pieces: one that continues the last grows it.
        if (textRuns) {
            Slice& last = doc.m_texts.back();
            QByteArray& chunk = doc.m_pool.back();
            // Growing in place needs the last piece to end exactly where the last chunk ends, with
            // room left. A piece at offset 100 with length 20 in a chunk of 120 bytes takes 5 more
            // and becomes length 25. Otherwise the text goes on in a new piece, which text() and
            // ownText() join again.
            if (last.chunk == int(doc.m_pool.size() - 1) && last.offset + last.length == chunk.size() &&
                chunk.size() + utf8.size() <= chunk.capacity()) {
                chunk.append(utf8);
                last.length += int(utf8.size());
                return;
            }
        }
        doc.m_texts.push_back(store(QByteArrayView(utf8)));
        textRuns = true;
    }

    std::unordered_map<std::u16string_view, int> nameIds;
    std::unordered_map<std::string_view, Slice> blanks;
    // The last text piece may still grow: no tag came after it.
    bool textRuns = false;
    std::vector<Open> stack;
};

XmlDoc XmlDoc::parse(QStringView text, QString* error, QString* detail)
{
    Builder builder(xmlDocElementBound(text));
    XmlPieceReader reader(text);
    if (!builder.run(reader)) {
        if (error)
            *error = builder.error;
        if (detail)
            *detail = builder.detail;
        return {};
    }
    // A member is not moved implicitly on return; without the move the whole tree would be copied.
    return std::move(builder.doc);
}

XmlDoc XmlDoc::parseUtf8(QByteArrayView utf8, QString* error, QString* detail)
{
    Builder builder(xmlDocElementBound(utf8));
    XmlPieceReader reader(utf8);
    if (!builder.run(reader)) {
        if (error)
            *error = builder.error;
        if (detail)
            *detail = builder.detail;
        return {};
    }
    return std::move(builder.doc);
}

XmlPieceReader::XmlPieceReader(QStringView text)
{
    m_reader.setNamespaceProcessing(false);
    m_more = [text, at = qsizetype(0)]() mutable -> QString {
        if (at >= text.size())
            return {};
        // A full piece ending in a high surrogate shrinks from 65536 to 65535 characters, and the
        // pair opens the next piece.
        qsizetype length = std::min(xmlDocFeedChars, text.size() - at);
        // A surrogate pair stays in one piece.
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
            --length;
        const QString piece = text.mid(at, length).toString();
        at += length;
        return piece;
    };
}

XmlPieceReader::XmlPieceReader(QByteArrayView utf8)
{
    m_reader.setNamespaceProcessing(false);
    if (utf8.size() >= 3 && utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    m_more = [utf8, at = qsizetype(0)]() mutable -> QString {
        if (at >= utf8.size())
            return {};
        // Steps back over at most three continuation bytes, as many as a UTF-8 sequence can have.
        // If E2 82 AC starts at offset 65535, the cut moves from 65536 to 65535 and the next piece
        // begins with E2.
        qsizetype cut = std::min(at + xmlDocFeedBytes, utf8.size());
        // Cut before a lead byte: a decoder starts afresh there, so the pieces decode as the whole.
        for (int back = 0; back < 3 && cut < utf8.size() && (uchar(utf8[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        const QString piece = QString::fromUtf8(utf8.sliced(at, cut - at));
        at = cut;
        // next() takes a null string for the end of input, so a piece that decodes to nothing must
        // be empty but not null.
        return piece.isNull() ? QStringLiteral("") : piece;
    };
}

QXmlStreamReader::TokenType XmlPieceReader::next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of data is recoverable: after addData the reader resumes where it
            // stopped. The first piece is fetched this way too. Once the source is exhausted,
            // m_atEnd lets the same error through, so a truncated document fails instead of
            // looping.
            if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_atEnd) {
                const QString piece = m_more();
                if (piece.isNull())
                    m_atEnd = true;
                else
                    m_reader.addData(piece);
                continue;
            }
            m_error = XmlDoc::failure(m_reader, &m_detail);
            return token;
        }
        if (token == QXmlStreamReader::StartElement) {
            // Checked before counting: 256 open elements pass, the 257th start is refused. The
            // stream reader has no error of its own here, so both texts are set by hand.
            if (m_depth >= XmlDoc::maxDepth) {
                m_error = XmlDoc::tooDeep(m_reader.lineNumber());
                m_detail = m_error;
                return QXmlStreamReader::Invalid;
            }
            ++m_depth;
        } else if (token == QXmlStreamReader::EndElement) {
            // Lowered before the token is returned, so at an end element depth() no longer counts
            // that element.
            --m_depth;
        }
        return token;
    }
}

QString XmlDoc::failure(const QXmlStreamReader& reader, QString* detail)
{
    if (detail)
        *detail = QStringLiteral("%1 (Zeile %2, Spalte %3)")
                      .arg(reader.errorString())
                      .arg(reader.lineNumber())
                      .arg(reader.columnNumber());
    // The reader's own texts are English and technical: the user reads where the file breaks.
    return QStringLiteral("Die XML-Datei ist nicht wohlgeformt: Fehler in Zeile %1.").arg(reader.lineNumber());
}

QString XmlDoc::tooDeep(qint64 line)
{
    return QStringLiteral("Die XML-Datei ist zu tief verschachtelt: mehr als %1 Ebenen in Zeile %2.")
        .arg(XmlDoc::maxDepth)
        .arg(line);
}

int XmlDoc::depth(int node) const
{
    // Climbs the parent links, at most 255 steps under the depth limit.
    int depth = 0;
    for (int up = parent(node); up != none; up = parent(up))
        ++depth;
    return depth;
}

int XmlDoc::attributeCount(int node) const
{
    // The last node has no successor, so its attributes run to the end of the array.
    const int next = node + 1 < size() ? m_nodes[size_t(node) + 1].attrBegin : int(m_attributes.size());
    return next - m_nodes[size_t(node)].attrBegin;
}

const QString& XmlDoc::attributeName(int node, int i) const
{
    // The index i is not checked: it must be from 0 to attributeCount(node) - 1, or the entry of a
    // later element may be read.
    return m_names[size_t(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].nameId)].qualified;
}

const QString& XmlDoc::attributeLocalName(int node, int i) const
{
    return m_names[size_t(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].nameId)].local;
}

const QString& XmlDoc::attributeLowerLocalName(int node, int i) const
{
    return m_names[size_t(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].nameId)].lowerLocal;
}

QString XmlDoc::attributeValue(int node, int i) const
{
    return QString::fromUtf8(slice(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].value));
}

std::optional<QString> XmlDoc::attribute(int node, QStringView name) const
{
    // Compares the name as written, with prefix and case. An attribute with an empty value still
    // yields a value, unlike a missing one.
    const int count = attributeCount(node);
    for (int i = 0; i < count; ++i)
        if (attributeName(node, i) == name)
            return attributeValue(node, i);
    return std::nullopt;
}

QString XmlDoc::text(int node) const
{
    const Node& n = m_nodes[size_t(node)];
    // A single piece is decoded directly, without the joining buffer.
    if (n.textEnd - n.textBegin == 1)
        return QString::fromUtf8(slice(m_texts[size_t(n.textBegin)]));
    QByteArray utf8;
    qsizetype length = 0;
    for (int i = n.textBegin; i < n.textEnd; ++i)
        length += m_texts[size_t(i)].length;
    utf8.reserve(length);
    for (int i = n.textBegin; i < n.textEnd; ++i)
        utf8.append(slice(m_texts[size_t(i)]));
    return QString::fromUtf8(utf8);
}

QString XmlDoc::ownText(int node) const
{
    // The pieces below the element without those of its children, whose ranges are contiguous.
    const Node& n = m_nodes[size_t(node)];
    QByteArray utf8;
    // Takes the pieces up to each child's first, then jumps behind the child's last. In
    // "<a>x<b>y</b>z</a>" the pieces are 0, 1 and 2 and b covers 1, so a yields "xz" where text()
    // gives "xyz". Without children the one pass takes the whole range.
    int piece = n.textBegin;
    for (int child = n.firstChild;; child = m_nodes[size_t(child)].nextSibling) {
        const int until = child == none ? n.textEnd : m_nodes[size_t(child)].textBegin;
        for (; piece < until; ++piece)
            utf8.append(slice(m_texts[size_t(piece)]));
        if (child == none)
            break;
        piece = m_nodes[size_t(child)].textEnd;
    }
    return QString::fromUtf8(utf8);
}
