#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QXmlStreamReader>
#include <functional>
#include <optional>
#include <vector>

// An XML document read in one pass into one compact tree: every element in one flat array in
// document order (a node's descendants are the nodes up to its end), texts and attribute values in
// one pool of UTF-8 (half the size of UTF-16 for the mostly Latin texts of LV files). Built and walked without
// recursion, so no document can exhaust the stack.
//
// The reader processes no namespaces (a foreign file's undeclared prefix is no error; names keep
// their prefix), fetches no external entity (it expands to nothing) and keeps the reader's entity
// expansion limit, so an exponentially expanding document fails at once.
class XmlDoc {
public:
    // No LV format nests anywhere near this deep.
    static constexpr int maxDepth = 256;
    static constexpr int none = -1;

    // The tree of a text; on failure a null document, `error` one German sentence naming the line
    // and `detail` the XML reader's own text, for the error log.
    static XmlDoc parse(QStringView text, QString* error, QString* detail = nullptr);
    // The tree of UTF-8 bytes (a leading byte-order mark dropped, malformed sequences replaced by
    // U+FFFD, a declared encoding not consulted), decoded piece by piece so that no full decoded copy
    // of a large file is held.
    static XmlDoc parseUtf8(QByteArrayView utf8, QString* error, QString* detail = nullptr);
    // The German sentence of a failed XML reading and the reader's own text: every reader of
    // exchange files words its refusals so.
    static QString failure(const QXmlStreamReader& reader, QString* detail = nullptr);
    // The sentence of a document nested deeper than maxDepth, at that line.
    static QString tooDeep(qint64 line);

    bool isNull() const { return m_nodes.empty(); }
    int size() const { return int(m_nodes.size()); }
    // The document element; `none` for a null document.
    int root() const { return m_nodes.empty() ? none : 0; }

    // The qualified name as written.
    const QString& name(int node) const { return m_names[nameIdOf(node)].qualified; }
    // What follows the first ":" when that colon is not the first character.
    const QString& localName(int node) const { return m_names[nameIdOf(node)].local; }
    // The local name in lower case (full Unicode mapping), for comparisons ignoring case.
    const QString& lowerLocalName(int node) const { return m_names[nameIdOf(node)].lowerLocal; }

    int parent(int node) const { return m_nodes[size_t(node)].parent; }
    int firstChild(int node) const { return m_nodes[size_t(node)].firstChild; }
    int nextSibling(int node) const { return m_nodes[size_t(node)].nextSibling; }
    // One past the node's last descendant: its descendants are node + 1 up to end - 1.
    int end(int node) const { return m_nodes[size_t(node)].end; }
    // The number of enclosing elements (the document element has 0).
    int depth(int node) const;
    bool encloses(int ancestor, int node) const { return node > ancestor && node < end(ancestor); }

    // Attributes in document order.
    int attributeCount(int node) const;
    const QString& attributeName(int node, int i) const;
    // What follows the first ":" when that colon is not the first character.
    const QString& attributeLocalName(int node, int i) const;
    const QString& attributeLowerLocalName(int node, int i) const;
    QString attributeValue(int node, int i) const;
    // The value of the attribute with that exact name; none when the element has none.
    std::optional<QString> attribute(int node, QStringView name) const;

    // The character data of all text below the element, joined without separator.
    QString text(int node) const;
    // Only the character data directly in the element.
    QString ownText(int node) const;

private:
    struct NameEntry {
        QString qualified;
        QString local;
        QString lowerLocal;
    };
    struct Node {
        int nameId = 0;
        int parent = none;
        int firstChild = none;
        int nextSibling = none;
        int end = 0;
        // Its attributes run up to the next node's first.
        int attrBegin = 0;
        // Text pieces in document order: those from textBegin to textEnd lie below the element.
        int textBegin = 0;
        int textEnd = 0;
    };
    // A stretch of one chunk of the pool.
    struct Slice {
        int chunk = 0;
        int offset = 0;
        int length = 0;
    };
    struct AttributeEntry {
        int nameId = 0;
        Slice value;
    };

    class Builder;
    friend class Builder;

    QByteArrayView slice(const Slice& s) const
    {
        return QByteArrayView(m_pool[size_t(s.chunk)]).sliced(s.offset, s.length);
    }

    int nameIdOf(int node) const { return m_nodes[size_t(node)].nameId; }

    std::vector<NameEntry> m_names;
    std::vector<Node> m_nodes;
    std::vector<AttributeEntry> m_attributes;
    std::vector<Slice> m_texts;
    // Chunks of a fixed capacity, so that the pool never reallocates what it holds.
    std::vector<QByteArray> m_pool;
};

// The reader under XmlDoc, token by token, for a reader that takes what it needs while reading
// instead of keeping a tree: the same decoding of pieces, the same settings, the same depth limit
// and the same failures as XmlDoc.
class XmlPieceReader {
public:
    // UTF-8 bytes as XmlDoc::parseUtf8 takes them; the bytes must outlive the reader.
    explicit XmlPieceReader(QByteArrayView utf8);
    // A text as XmlDoc::parse takes it; the text must outlive the reader.
    explicit XmlPieceReader(QStringView text);

    // The next token: Invalid on a failure (error() and detail() tell it), EndDocument at the end.
    QXmlStreamReader::TokenType next();
    const QXmlStreamReader& reader() const { return m_reader; }
    // The elements open around the current token; a start element counts itself.
    int depth() const { return m_depth; }
    const QString& error() const { return m_error; }
    const QString& detail() const { return m_detail; }

private:
    QXmlStreamReader m_reader;
    // The next piece, or a null string at the end.
    std::function<QString()> m_more;
    bool m_atEnd = false;
    int m_depth = 0;
    QString m_error;
    QString m_detail;
};
