#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MiniXmlNode;

// A lenient XML reader for the standards books: it never refuses malformed markup, keeps element
// names with their prefixes and answers queries by local name without regard to case. The tree
// is kept flat (elements in document order, each with the end of its subtree), so no query and no
// destruction recurses, however deep the document nests. The tree keeps its own compact copy of
// names and texts, so a large file can be handed over piece by piece and never be held whole.
class MiniXmlParser {
public:
    // The root "#document", or none when the text holds no element. Throws ZarnError for a
    // character reference that names no character.
    static std::optional<MiniXmlNode> parse(const QString& text);
    // The same for a text in pieces: next gives the following piece, none at the end. The pieces
    // together are tokenised exactly as the whole text would be.
    static std::optional<MiniXmlNode> parse(const std::function<std::optional<QString>()>& next);

    // Entities and character references replaced ("&amp;#65;" becomes "A"); a number that does
    // not fit a whole number stays as written, one beyond U+10FFFF or a surrogate throws ZarnError.
    static QString decode(const QString& text);
};

// One element of a parsed tree. Cheap to copy; every copy keeps the whole tree alive.
class MiniXmlNode {
public:
    // As written, prefix included; "#document" for the root.
    QString name() const;
    // The name after its last ":".
    QString localName() const;
    bool isRoot() const { return m_index == 0; }

    // Names as written with their decoded values, in document order.
    QList<std::pair<QString, QString>> attributes() const;
    // The first attribute whose name after its last ":" equals name, without regard to case.
    std::optional<QString> attribute(QStringView name) const;

    // The element's own character data and CDATA pieces, each with one blank before and after.
    QString text() const;
    // The own text, then the plain texts of the children, white space runs made one blank, trimmed.
    QString plainText() const;

    std::vector<MiniXmlNode> children() const;
    // Child elements whose local name equals name without regard to case.
    std::vector<MiniXmlNode> directChildren(QStringView name) const;
    // Descendant elements (not this one) of that local name, in document order.
    std::vector<MiniXmlNode> descendants(QStringView name) const;
    std::optional<MiniXmlNode> firstDescendant(QStringView name) const;
    // For each name in turn the first descendant of that name; the first whose plain text is not
    // empty gives it.
    std::optional<QString> firstText(std::initializer_list<QStringView> names) const;

    bool operator==(const MiniXmlNode& other) const { return m_tree == other.m_tree && m_index == other.m_index; }

    struct Tree;

private:
    friend class MiniXmlParser;
    MiniXmlNode(std::shared_ptr<const Tree> tree, quint32 index) : m_tree(std::move(tree)), m_index(index) {}
    // Per name of the tree: whether its local name equals name without regard to case.
    std::vector<char> namesMatching(QStringView name) const;

    std::shared_ptr<const Tree> m_tree;
    quint32 m_index = 0;
};
