#include "core/ava/xml_doc.h"

#include "core/util/zarn_text.h"

#include <QHash>
#include <QXmlStreamReader>
#include <functional>

namespace {

// Characters handed to the reader at a time, and bytes decoded at a time.
constexpr qsizetype xmlDocFeedChars = 1 << 16;
constexpr qsizetype xmlDocFeedBytes = 1 << 16;
// Characters per chunk of the pool; a longer text gets a chunk of its own.
constexpr int xmlDocPoolChunk = 1 << 18;

} // namespace

class XmlDoc::Builder {
public:
    // `more` gives the next piece of text, or a null string at the end.
    bool run(const std::function<QString()>& more)
    {
        QXmlStreamReader reader;
        reader.setNamespaceProcessing(false);
        bool atEnd = false;
        for (;;) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !atEnd) {
                    const QString piece = more();
                    if (piece.isNull())
                        atEnd = true;
                    else
                        reader.addData(piece);
                    continue;
                }
                error = reader.errorString();
                return false;
            }
            switch (token) {
            case QXmlStreamReader::StartElement:
                if (!open(reader)) {
                    error = QStringLiteral("mehr als %1 verschachtelte Elemente.").arg(XmlDoc::maxDepth);
                    return false;
                }
                break;
            case QXmlStreamReader::EndElement:
                close();
                break;
            case QXmlStreamReader::Characters:
                if (!stack.empty())
                    addText(reader.text());
                break;
            case QXmlStreamReader::EndDocument:
                for (QString& chunk : doc.m_pool)
                    chunk.squeeze();
                doc.m_nodes.shrink_to_fit();
                doc.m_texts.shrink_to_fit();
                doc.m_attributes.shrink_to_fit();
                return true;
            default:
                // Declarations, comments, processing instructions and unresolved entities add nothing.
                break;
            }
        }
    }

    XmlDoc doc;
    QString error;

private:
    struct Open {
        int node;
        int lastChild;
    };

    int nameId(QStringView qualified)
    {
        const QString key = qualified.toString();
        const auto it = nameIds.constFind(key);
        if (it != nameIds.constEnd())
            return it.value();
        const qsizetype colon = key.indexOf(u':');
        const QString local = colon > 0 ? key.mid(colon + 1) : key;
        doc.m_names.push_back({key, local, ZarnText::lower(local)});
        const int id = int(doc.m_names.size() - 1);
        nameIds.insert(key, id);
        return id;
    }

    Slice store(int owner, QStringView text)
    {
        const int length = int(text.size());
        if (doc.m_pool.empty() || doc.m_pool.back().size() + length > doc.m_pool.back().capacity()) {
            doc.m_pool.emplace_back();
            doc.m_pool.back().reserve(std::max(length, xmlDocPoolChunk));
        }
        QString& chunk = doc.m_pool.back();
        const Slice slice{owner, int(doc.m_pool.size() - 1), int(chunk.size()), length};
        chunk.append(text);
        return slice;
    }

    bool open(QXmlStreamReader& reader)
    {
        if (int(stack.size()) >= XmlDoc::maxDepth)
            return false;
        const int index = int(doc.m_nodes.size());
        Node node;
        node.nameId = nameId(reader.qualifiedName());
        node.depth = int(stack.size());
        node.textBegin = int(doc.m_texts.size());
        node.attrBegin = int(doc.m_attributes.size());
        if (!stack.empty()) {
            Open& top = stack.back();
            node.parent = top.node;
            if (top.lastChild == XmlDoc::none)
                doc.m_nodes[size_t(top.node)].firstChild = index;
            else
                doc.m_nodes[size_t(top.lastChild)].nextSibling = index;
            top.lastChild = index;
        }
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            const int name = nameId(attribute.qualifiedName());
            doc.m_attributes.push_back(store(name, attribute.value()));
            ++node.attrCount;
        }
        doc.m_nodes.push_back(node);
        stack.push_back({index, XmlDoc::none});
        return true;
    }

    void close()
    {
        if (stack.empty())
            return;
        Node& node = doc.m_nodes[size_t(stack.back().node)];
        node.end = int(doc.m_nodes.size());
        node.textEnd = int(doc.m_texts.size());
        stack.pop_back();
    }

    void addText(QStringView text)
    {
        if (text.isEmpty())
            return;
        doc.m_texts.push_back(store(stack.back().node, text));
    }

    QHash<QString, int> nameIds;
    std::vector<Open> stack;
};

XmlDoc XmlDoc::parse(QStringView text, QString* error)
{
    Builder builder;
    qsizetype at = 0;
    const bool ok = builder.run([&]() -> QString {
        if (at >= text.size())
            return {};
        qsizetype length = std::min(xmlDocFeedChars, text.size() - at);
        // A surrogate pair stays in one piece.
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
            --length;
        const QString piece = text.mid(at, length).toString();
        at += length;
        return piece;
    });
    if (!ok) {
        if (error)
            *error = builder.error;
        return {};
    }
    return std::move(builder.doc);
}

XmlDoc XmlDoc::parseUtf8(QByteArrayView utf8, QString* error)
{
    if (utf8.size() >= 3 && utf8.startsWith("\xEF\xBB\xBF"))
        utf8 = utf8.sliced(3);
    Builder builder;
    qsizetype at = 0;
    const bool ok = builder.run([&]() -> QString {
        if (at >= utf8.size())
            return {};
        qsizetype cut = std::min(at + xmlDocFeedBytes, utf8.size());
        // Cut before a lead byte: a decoder starts afresh there, so the pieces decode as the whole.
        for (int back = 0; back < 3 && cut < utf8.size() && (uchar(utf8[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        const QString piece = QString::fromUtf8(utf8.sliced(at, cut - at));
        at = cut;
        return piece.isNull() ? QStringLiteral("") : piece;
    });
    if (!ok) {
        if (error)
            *error = builder.error;
        return {};
    }
    return std::move(builder.doc);
}

const QString& XmlDoc::attributeName(int node, int i) const
{
    return m_names[size_t(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].owner)].qualified;
}

const QString& XmlDoc::attributeLocalName(int node, int i) const
{
    return m_names[size_t(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].owner)].local;
}

const QString& XmlDoc::attributeLowerLocalName(int node, int i) const
{
    return m_names[size_t(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)].owner)].lowerLocal;
}

QStringView XmlDoc::attributeValue(int node, int i) const
{
    return slice(m_attributes[size_t(m_nodes[size_t(node)].attrBegin + i)]);
}

std::optional<QString> XmlDoc::attribute(int node, QStringView name) const
{
    const int count = attributeCount(node);
    for (int i = 0; i < count; ++i)
        if (attributeName(node, i) == name)
            return attributeValue(node, i).toString();
    return std::nullopt;
}

QString XmlDoc::text(int node) const
{
    const Node& n = m_nodes[size_t(node)];
    qsizetype length = 0;
    for (int i = n.textBegin; i < n.textEnd; ++i)
        length += m_texts[size_t(i)].length;
    QString out;
    out.reserve(length);
    for (int i = n.textBegin; i < n.textEnd; ++i)
        out.append(slice(m_texts[size_t(i)]));
    return out;
}

QString XmlDoc::ownText(int node) const
{
    const Node& n = m_nodes[size_t(node)];
    QString out;
    for (int i = n.textBegin; i < n.textEnd; ++i)
        if (m_texts[size_t(i)].owner == node)
            out.append(slice(m_texts[size_t(i)]));
    return out;
}
