#include "core/standards/mini_xml.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_text.h"

#include <QRegularExpression>
#include <limits>

// The tree of one parse. Element 0 is the root; elements follow in document order, so the
// descendants of element i are the elements i + 1 up to its `end`. Names, texts and attribute
// values point into the parsed text, or into `pool` where decoding changed them.
struct MiniXmlNode::Tree {
    struct Span {
        quint32 begin = 0;
        quint32 length = 0;
        bool pooled = false;
    };
    struct Element {
        quint32 nameBegin = 0;
        quint32 localBegin = 0;
        quint32 nameEnd = 0;
        quint32 end = 0; // one past the last descendant
    };
    struct Attribute {
        Span name;
        Span value;
    };

    QString source;
    QString pool;
    std::vector<Element> elements;
    // Per element i, its entries in [start[i], start[i + 1]).
    std::vector<quint32> childStart;
    std::vector<quint32> childIndex;
    std::vector<quint32> textStart;
    std::vector<Span> texts;
    std::vector<quint32> attributeStart;
    std::vector<Attribute> attributes;

    QStringView view(const Span& span) const
    {
        return QStringView(span.pooled ? pool : source).sliced(span.begin, span.length);
    }
    static MiniXmlNode rootOf(std::shared_ptr<const Tree> tree);

    QStringView localName(quint32 index) const
    {
        if (index == 0)
            return u"#document";
        const Element& e = elements[index];
        return QStringView(source).sliced(e.localBegin, e.nameEnd - e.localBegin);
    }
};

namespace {

using MiniXmlTree = MiniXmlNode::Tree;

const QString miniXmlRootName = QStringLiteral("#document");

inline bool miniXmlSpace(char16_t c)
{
    if (c > 0x20 && c < 0x85)
        return false;
    return ZarnText::isWhiteSpace(c);
}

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
    const QStringView lead = hex ? QStringView(u"&#x") : QStringView(u"&#");
    qsizetype at = text.indexOf(lead);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    while (at >= 0) {
        const qsizetype digitsBegin = at + lead.size();
        qsizetype digitsEnd = digitsBegin;
        while (digitsEnd < text.size() && miniXmlDigit(text[digitsEnd], hex))
            ++digitsEnd;
        if (digitsEnd == digitsBegin || digitsEnd >= text.size() || text[digitsEnd] != u';') {
            at = text.indexOf(lead, at + 1);
            continue;
        }
        bool ok = false;
        const qlonglong number =
            QStringView(text).sliced(digitsBegin, digitsEnd - digitsBegin).toLongLong(&ok, hex ? 16 : 10);
        const qsizetype after = digitsEnd + 1;
        // A number too long for a whole number stays as written.
        if (ok) {
            if (number > 0x10FFFF || (number >= 0xD800 && number <= 0xDFFF))
                throw ZarnError(
                    QStringLiteral("Ungültiger Zeichenverweis „%1“.").arg(QStringView(text).sliced(at, after - at)));
            out += QStringView(text).sliced(copied, at - copied);
            const char32_t c = char32_t(number);
            out += QStringView(QChar::fromUcs4(c));
            copied = after;
        }
        at = text.indexOf(lead, after);
    }
    out += QStringView(text).sliced(copied);
    return out;
}

const QRegularExpression& miniXmlTokens()
{
    static const QRegularExpression tokens = ZarnText::ecmaRegex(
        QStringLiteral("<!--[\\s\\S]*?-->|<!\\[CDATA\\[[\\s\\S]*?\\]\\]>|<\\?[\\s\\S]*?\\?>|<!DOCTYPE[\\s\\S]*?>|</"
                       "?[^>]+>|[^<]+"),
        QRegularExpression::CaseInsensitiveOption);
    return tokens;
}

const QRegularExpression& miniXmlAttributePattern()
{
    static const QRegularExpression attribute =
        ZarnText::ecmaRegex(QStringLiteral("([^\\s=/>]+)\\s*=\\s*\"([^\"]*)\""));
    return attribute;
}

// Start tags at most: every "<" not followed by "/", "!" or "?".
qsizetype miniXmlStartTagBound(const QString& text)
{
    qsizetype count = 0;
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (data[i] == u'<' && (i + 1 == n || (data[i + 1] != u'/' && data[i + 1] != u'!' && data[i + 1] != u'?')))
            ++count;
    return count;
}

class MiniXmlBuilder {
public:
    explicit MiniXmlBuilder(const QString& text) : m_tree(std::make_shared<MiniXmlTree>())
    {
        m_tree->source = text;
        const qsizetype bound = miniXmlStartTagBound(text) + 1;
        m_tree->elements.reserve(size_t(bound));
        m_tree->attributeStart.reserve(size_t(bound) + 1);
        m_parent.reserve(size_t(bound));
        m_tree->elements.push_back({});
        m_tree->attributeStart.push_back(0);
        m_parent.push_back(0);
        m_stack.push_back(0);
    }

    void token(qsizetype at, qsizetype length)
    {
        const QString& source = m_tree->source;
        const QStringView token = QStringView(source).sliced(at, length);
        if (token.startsWith(u"<!--") || token.startsWith(u"<?") || token.startsWith(u"<!DOCTYPE", Qt::CaseInsensitive))
            return;
        if (token.startsWith(u"<![CDATA[")) {
            addText({quint32(at + 9), quint32(std::max<qsizetype>(0, length - 12)), false});
            return;
        }
        if (token.startsWith(u"</")) {
            // The closing name is not compared: a stray close tag at the top is passed over.
            if (m_stack.size() > 1) {
                m_tree->elements[m_stack.back()].end = quint32(m_tree->elements.size());
                m_stack.pop_back();
            }
            return;
        }
        if (token[0] != u'<') {
            if (!token.contains(u'&')) {
                if (!miniXmlBlank(token))
                    addText({quint32(at), quint32(length), false});
                return;
            }
            const QString decoded = MiniXmlParser::decode(token.toString());
            if (!miniXmlBlank(decoded))
                addText(pooled(decoded));
            return;
        }
        startTag(at, token);
    }

    std::optional<MiniXmlNode> finish()
    {
        MiniXmlTree& tree = *m_tree;
        const quint32 n = quint32(tree.elements.size());
        for (const quint32 open : m_stack)
            tree.elements[open].end = n;
        if (n == 1)
            return std::nullopt;
        tree.attributeStart.push_back(quint32(tree.attributes.size()));

        tree.childStart.assign(n + 1, 0);
        for (quint32 i = 1; i < n; ++i)
            ++tree.childStart[m_parent[i] + 1];
        for (quint32 i = 0; i < n; ++i)
            tree.childStart[i + 1] += tree.childStart[i];
        {
            std::vector<quint32> cursor(tree.childStart.begin(), tree.childStart.end() - 1);
            tree.childIndex.resize(n - 1);
            for (quint32 i = 1; i < n; ++i)
                tree.childIndex[cursor[m_parent[i]]++] = i;
        }
        std::vector<quint32>().swap(m_parent);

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
        std::vector<MiniXmlTree::Span>().swap(m_texts);
        std::vector<quint32>().swap(m_textOwner);
        tree.pool.squeeze();
        return MiniXmlNode::Tree::rootOf(std::move(m_tree));
    }

private:
    MiniXmlTree::Span pooled(const QString& text)
    {
        MiniXmlTree::Span span{quint32(m_tree->pool.size()), quint32(text.size()), true};
        m_tree->pool += text;
        return span;
    }

    void addText(const MiniXmlTree::Span& span)
    {
        m_texts.push_back(span);
        m_textOwner.push_back(m_stack.back());
    }

    void startTag(qsizetype at, QStringView token)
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
        if (begin == innerEnd || token[begin] == u'!')
            return;
        qsizetype nameEnd = begin;
        qsizetype localBegin = begin;
        while (nameEnd < innerEnd) {
            const QChar c = token[nameEnd];
            if (c == u'/' || c == u'>' || miniXmlSpace(c.unicode()))
                break;
            if (c == u':')
                localBegin = nameEnd + 1;
            ++nameEnd;
        }

        MiniXmlTree& tree = *m_tree;
        const quint32 index = quint32(tree.elements.size());
        tree.elements.push_back({quint32(at + begin), quint32(at + localBegin), quint32(at + nameEnd), 0});
        tree.attributeStart.push_back(quint32(tree.attributes.size()));
        m_parent.push_back(m_stack.back());
        const QStringView rest = token.sliced(nameEnd, innerEnd - nameEnd);
        if (rest.contains(u'=') && rest.contains(u'"'))
            readAttributes(at + nameEnd, rest);
        if (closesItself)
            tree.elements.back().end = index + 1;
        else
            m_stack.push_back(index);
    }

    void readAttributes(qsizetype at, QStringView rest)
    {
        MiniXmlTree& tree = *m_tree;
        const size_t first = tree.attributeStart.back();
        QRegularExpressionMatchIterator it = miniXmlAttributePattern().globalMatch(rest);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const MiniXmlTree::Span name{quint32(at + match.capturedStart(1)), quint32(match.capturedLength(1)), false};
            const QStringView raw = match.capturedView(2);
            const MiniXmlTree::Span value = raw.contains(u'&') ? pooled(MiniXmlParser::decode(raw.toString()))
                                                               : MiniXmlTree::Span{quint32(at + match.capturedStart(2)),
                                                                                   quint32(raw.size()), false};
            // A repeated name keeps its place and takes the later value.
            bool repeated = false;
            for (size_t a = first; a < tree.attributes.size(); ++a) {
                if (tree.view(tree.attributes[a].name) == tree.view(name)) {
                    tree.attributes[a].value = value;
                    repeated = true;
                    break;
                }
            }
            if (!repeated)
                tree.attributes.push_back({name, value});
        }
    }

    std::shared_ptr<MiniXmlTree> m_tree;
    std::vector<quint32> m_parent;
    std::vector<quint32> m_stack;
    std::vector<MiniXmlTree::Span> m_texts;
    std::vector<quint32> m_textOwner;
};

} // namespace

std::optional<MiniXmlNode> MiniXmlParser::parse(const QString& text)
{
    // Offsets are kept in 32 bits; no book comes near this.
    if (text.size() >= qsizetype(std::numeric_limits<qint32>::max()))
        throw ZarnError(QStringLiteral("Die XML-Datei ist zu groß."));
    MiniXmlBuilder builder(text);
    QRegularExpressionMatchIterator it = miniXmlTokens().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        builder.token(match.capturedStart(), match.capturedLength());
    }
    return builder.finish();
}

QString MiniXmlParser::decode(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // After "&amp;": "&amp;#65;" is the letter A.
    out = miniXmlReplaceReferences(out, false);
    return miniXmlReplaceReferences(out, true);
}

MiniXmlNode MiniXmlNode::Tree::rootOf(std::shared_ptr<const Tree> tree)
{
    return MiniXmlNode(std::move(tree), 0);
}

QString MiniXmlNode::name() const
{
    if (m_index == 0)
        return miniXmlRootName;
    const Tree::Element& e = m_tree->elements[m_index];
    return m_tree->source.mid(e.nameBegin, e.nameEnd - e.nameBegin);
}

QString MiniXmlNode::localName() const
{
    return m_tree->localName(m_index).toString();
}

bool MiniXmlNode::hasLocalName(quint32 index, QStringView name) const
{
    const QStringView local = m_tree->localName(index);
    // Case folding keeps the length in UTF-16 units.
    return local.size() == name.size() && local.compare(name, Qt::CaseInsensitive) == 0;
}

QList<std::pair<QString, QString>> MiniXmlNode::attributes() const
{
    QList<std::pair<QString, QString>> list;
    for (quint32 a = m_tree->attributeStart[m_index]; a < m_tree->attributeStart[m_index + 1]; ++a)
        list.append({m_tree->view(m_tree->attributes[a].name).toString(),
                     m_tree->view(m_tree->attributes[a].value).toString()});
    return list;
}

std::optional<QString> MiniXmlNode::attribute(QStringView name) const
{
    for (quint32 a = m_tree->attributeStart[m_index]; a < m_tree->attributeStart[m_index + 1]; ++a) {
        QStringView written = m_tree->view(m_tree->attributes[a].name);
        written = written.sliced(written.lastIndexOf(u':') + 1);
        if (written.size() == name.size() && written.compare(name, Qt::CaseInsensitive) == 0)
            return m_tree->view(m_tree->attributes[a].value).toString();
    }
    return std::nullopt;
}

QString MiniXmlNode::text() const
{
    QString out;
    for (quint32 t = m_tree->textStart[m_index]; t < m_tree->textStart[m_index + 1]; ++t) {
        out += QLatin1Char(' ');
        out += m_tree->view(m_tree->texts[t]);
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
    const quint32 endPiece = tree.textStart[tree.elements[m_index].end];
    if (firstPiece == endPiece)
        return {};
    qsizetype total = 0;
    for (quint32 i = m_index; i < tree.elements[m_index].end; ++i)
        for (quint32 t = tree.textStart[i]; t < tree.textStart[i + 1]; ++t)
            total += tree.texts[t].length + 1;
    QString out;
    out.reserve(total);
    bool gap = false;
    for (quint32 i = m_index; i < tree.elements[m_index].end; ++i) {
        for (quint32 t = tree.textStart[i]; t < tree.textStart[i + 1]; ++t) {
            gap = true;
            for (const QChar c : tree.view(tree.texts[t])) {
                if (miniXmlSpace(c.unicode())) {
                    gap = true;
                    continue;
                }
                if (gap && !out.isEmpty())
                    out += QLatin1Char(' ');
                gap = false;
                out += c;
            }
        }
    }
    return out;
}

std::vector<MiniXmlNode> MiniXmlNode::children() const
{
    std::vector<MiniXmlNode> list;
    list.reserve(m_tree->childStart[m_index + 1] - m_tree->childStart[m_index]);
    for (quint32 c = m_tree->childStart[m_index]; c < m_tree->childStart[m_index + 1]; ++c)
        list.push_back(MiniXmlNode(m_tree, m_tree->childIndex[c]));
    return list;
}

std::vector<MiniXmlNode> MiniXmlNode::directChildren(QStringView name) const
{
    std::vector<MiniXmlNode> list;
    for (quint32 c = m_tree->childStart[m_index]; c < m_tree->childStart[m_index + 1]; ++c)
        if (hasLocalName(m_tree->childIndex[c], name))
            list.push_back(MiniXmlNode(m_tree, m_tree->childIndex[c]));
    return list;
}

std::vector<MiniXmlNode> MiniXmlNode::descendants(QStringView name) const
{
    std::vector<MiniXmlNode> list;
    for (quint32 i = m_index + 1; i < m_tree->elements[m_index].end; ++i)
        if (hasLocalName(i, name))
            list.push_back(MiniXmlNode(m_tree, i));
    return list;
}

std::optional<MiniXmlNode> MiniXmlNode::firstDescendant(QStringView name) const
{
    for (quint32 i = m_index + 1; i < m_tree->elements[m_index].end; ++i)
        if (hasLocalName(i, name))
            return MiniXmlNode(m_tree, i);
    return std::nullopt;
}

std::optional<QString> MiniXmlNode::firstText(std::initializer_list<QStringView> names) const
{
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
