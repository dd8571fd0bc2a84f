// The lenient XML reader of the standards books.
#include "core/standards/mini_xml.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is only
// recorded. The small replacement tree then spares the caller from dereferencing an empty
// optional, though its later checks may fail too.
MiniXmlNode parsed(const QString& text)
{
    const std::optional<MiniXmlNode> root = MiniXmlParser::parse(text);
    EXPECT_TRUE(root) << text.toStdString();
    return root ? *root : *MiniXmlParser::parse(QStringLiteral("<leer/>"));
}

QStringList namesOf(const std::vector<MiniXmlNode>& nodes)
{
    QStringList names;
    for (const MiniXmlNode& node : nodes)
        names << node.name();
    return names;
}

// Every element in document order with its attributes and own text.
QString dump(const MiniXmlNode& node)
{
    // The closing slash marks where an element ends, so a child and a following sibling give
    // different strings: <r a="1">t<b/></r> becomes r[a=1;]{t}b[]{}//. It recurses once per level
    // and therefore suits only shallow documents, not the deep one below.
    QString out = node.name() + QLatin1Char('[');
    for (const auto& [name, value] : node.attributes())
        out += name + QLatin1Char('=') + value + QLatin1Char(';');
    out += QStringLiteral("]{") + node.text() + QLatin1Char('}');
    for (const MiniXmlNode& child : node.children())
        out += dump(child);
    return out + QLatin1Char('/');
}

// The marker for a refused document cannot be mistaken for a tree, whose dump begins with the
// root's name "#document". Refusals can thus be compared like any other result.
QString dumpOf(const std::optional<MiniXmlNode>& root)
{
    return root ? dump(*root) : QStringLiteral("<none>");
}

} // namespace

TEST(MiniXmlParser, FindsPrefixedNamesByTheirLocalNameInAnyCase)
{
    const MiniXmlNode root = parsed(R"(<g:GAEB xmlns:g="urn:x"><g:Award><g:Item g:RNoPart="0010" ID="a"/>
        <ITEM/></g:Award><item/></g:GAEB>)");
    // parse() returns a node above the outermost element, so that element is itself found as a
    // descendant or child of the root.
    EXPECT_EQ(root.name(), "#document");
    EXPECT_TRUE(root.isRoot());
    const std::optional<MiniXmlNode> item = root.firstDescendant(u"Item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "g:Item");
    EXPECT_EQ(item->localName(), "Item");
    EXPECT_EQ(item->attribute(u"rnopart"), "0010");
    EXPECT_EQ(item->attribute(u"id"), "a");
    // A missing attribute is an empty optional, not an empty string.
    EXPECT_EQ(item->attribute(u"Qty"), std::nullopt);
    EXPECT_EQ(namesOf(root.descendants(u"item")), QStringList({"g:Item", "ITEM", "item"}));
    const MiniXmlNode gaeb = *root.firstDescendant(u"gaeb");
    // Item and ITEM lie one level deeper, inside g:Award, so only the last of the three is a
    // direct child.
    EXPECT_EQ(namesOf(gaeb.directChildren(u"ITEM")), QStringList({"item"}));
    EXPECT_EQ(namesOf(gaeb.children()), QStringList({"g:Award", "item"}));
    EXPECT_FALSE(root.firstDescendant(u"BoQ"));
}

TEST(MiniXmlParser, TextWithoutAnElementIsNoDocument)
{
    // A document needs at least one opened element. Declarations, comments, a DOCTYPE and a lone
    // close tag do not count as one.
    for (const char* text :
         {"", "   ", "nur Text", R"(<?xml version="1.0"?><!-- nur ein Kommentar -->)", "<!DOCTYPE gaeb><!-- x --></a>"})
        EXPECT_FALSE(MiniXmlParser::parse(QString::fromUtf8(text))) << text;
}

TEST(MiniXmlParser, PlainTextPutsTheOwnTextFirstAndCollapsesBlanks)
{
    const MiniXmlNode root = parsed("<a>vor <b> Kind\n\t text </b>\u00A0nach<c/><![CDATA[<roh> &amp; ]]></a>");
    const MiniXmlNode a = *root.firstDescendant(u"a");
    // The element's own runs come first, then the children's text, so "nach" precedes "Kind"
    // although it stands after b in the source. The no-break space collapses like any blank, and
    // CDATA content stays undecoded.
    EXPECT_EQ(a.plainText(), "vor nach <roh> &amp; Kind text");
    // Each run is stored between two blanks, which keeps words on either side of a child apart.
    // "vor " and the next run thus have three blanks between them, one of their own and two added.
    EXPECT_EQ(a.text(), " vor   \u00A0nach  <roh> &amp;  ");
    EXPECT_EQ(namesOf(a.children()), QStringList({"b", "c"}));
    EXPECT_EQ(a.firstDescendant(u"c")->plainText(), "");
    // Only the first element of each name is asked; a blank one passes to the next name.
    const MiniXmlNode list = parsed("<l><Name> </Name><Name>zwei</Name><Title>t</Title></l>");
    EXPECT_EQ(list.firstText({u"Name", u"Title"}), "t");
    EXPECT_EQ(list.firstText({u"Name"}), std::nullopt);
}

TEST(MiniXmlParser, ToleratesStrayAndMissingCloseTags)
{
    // The close tag's name is not compared: "</a>" closes b, so c lands in a.
    const MiniXmlNode root = parsed("</x></y><a><b>1</a><c/><d>offen");
    // Close tags that come before any open element are ignored and do not stop the reader.
    EXPECT_EQ(namesOf(root.children()), QStringList({"a"}));
    const MiniXmlNode a = root.children().front();
    EXPECT_EQ(namesOf(a.children()), QStringList({"b", "c", "d"}));
    // The end of the input closes d and a, and the text read so far is kept.
    EXPECT_EQ(a.plainText(), "1 offen");
    // A DOCTYPE, processing instructions and comments are passed over; "<>" is no token, its ">"
    // begins the text.
    const MiniXmlNode other = parsed("<!doctype x><?pi?><r><!-- <k/> --><>t</r>");
    EXPECT_EQ(namesOf(other.descendants(u"k")), QStringList());
    EXPECT_EQ(other.firstDescendant(u"r")->plainText(), ">t");
}

TEST(MiniXmlParser, ReadsOnlyDoubleQuotedAttributesAndDecodesThem)
{
    const MiniXmlNode root = parsed(R"(<a x="1" y='2' z=3 x="4" w = "a&amp;b&#x3C;" g:v="&#252;"/>)");
    const MiniXmlNode a = *root.firstDescendant(u"a");
    // The single-quoted y and the unquoted z are left out. A repeated name keeps its first place
    // but takes the later value, so x comes first with "4". Blanks around the equals sign are
    // allowed.
    const QList<std::pair<QString, QString>> expected = {{"x", "4"}, {"w", "a&b<"}, {"g:v", "ü"}};
    EXPECT_EQ(a.attributes(), expected);
    EXPECT_EQ(a.attribute(u"V"), "ü");
    EXPECT_TRUE(a.children().empty());
}

TEST(MiniXmlParser, DecodesEntitiesThenCharacterReferences)
{
    // The order shows in "&amp;#65;": the entity gives "&#65;", which the second step turns into
    // "A". Entities are not resolved twice, so "&amp;lt;" stops at "&lt;". A capital X, missing
    // digits or a missing semicolon leave the text as it is, and so does a number too long to
    // convert.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;#65;", "A"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&amp;lt;", "&lt;"},
        {"&#252;&#xFC;&#xfc;", "üüü"},
        {"&#x1F600;", "\U0001F600"},
        {"&#X41; &#; &#x; &#65", "&#X41; &#; &#x; &#65"},
        {"&#99999999999999999999999;", "&#99999999999999999999999;"},
        {"ohne", "ohne"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiniXmlParser::decode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // These are well formed but name no character: 1114112 is 0x110000, one past the last code
    // point U+10FFFF, and 0xD800 is a surrogate. They raise an error, and its message quotes the
    // reference without the text around it.
    for (const char* bad : {"&#1114112;", "&#xD800;", "&#x110000;"}) {
        const QString reference = QString::fromUtf8(bad);
        EXPECT_EQ(errorOf([&] { MiniXmlParser::decode(QStringLiteral("a ") + reference); }),
                  QStringLiteral("Ungültiger Zeichenverweis „%1“.").arg(reference));
    }
    // In a document as well, however deep the text stands.
    EXPECT_THROW(MiniXmlParser::parse(QStringLiteral("<a><b>&#xDFFF;</b></a>")), ZarnError);
}

TEST(MiniXmlParser, DeepNestingParsesAndAnswersWithoutRecursion)
{
    constexpr int depth = 200000;
    QString text;
    // A level takes 7 characters, 3 to open and 4 to close, so 8 per level plus 10 covers "tief"
    // too and avoids regrowing the string.
    text.reserve(depth * 8 + 10);
    for (int i = 0; i < depth; ++i)
        text += QLatin1String("<n>");
    text += QLatin1String("tief");
    for (int i = 0; i < depth; ++i)
        text += QLatin1String("</n>");
    {
        const MiniXmlNode root = parsed(text);
        EXPECT_EQ(root.descendants(u"n").size(), size_t(depth));
        EXPECT_EQ(root.plainText(), "tief");
        EXPECT_EQ(root.firstText({u"n"}), "tief");
        const std::optional<MiniXmlNode> first = root.firstDescendant(u"n");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->children().size(), 1u);
    }
    // Never closed: every element stays open inside the one before.
    const MiniXmlNode open = parsed(text.left(depth * 3) + QStringLiteral("x"));
    // Descendants come in document order, so the last one is the innermost element, the one that
    // holds the text.
    EXPECT_EQ(open.descendants(u"n").back().plainText(), "x");
}

TEST(MiniXmlParser, PiecesTokeniseAsTheWholeText)
{
    // Tokens whose end more text could move: comments, CDATA and instructions holding ">", a
    // "<" without its ">", text runs; each document is cut at every place.
    const QStringList documents = {
        QStringLiteral("<?xml version=\"1.0\"?><!-- a > b --><r a=\"1\"><![CDATA[ x > y ]]><?pi c > d ?>"
                       "t&amp;u<b>&#252;</b><<c/><>e</r>"),
        QStringLiteral("<r><!-- nie geschlossen > <b/></r>"),
        QStringLiteral("<r><a <b>x</a>y<z"),
        QStringLiteral("<!DOCTYPE r [<!ELEMENT r ANY>]><r>\u4E2D\u6587</r>"),
        QStringLiteral("<r><![cdata[klein]]><?x></r><?y ?>"),
    };
    for (const QString& document : documents) {
        const QString whole = dumpOf(MiniXmlParser::parse(document));
        // Cuts the document at cut and again three characters later. An opening such as
        // "<![CDATA[" is longer than the middle piece and gets spread over all three. Both ends
        // are included, so the first or the last piece can be empty.
        for (qsizetype cut = 0; cut <= document.size(); ++cut) {
            QStringList pieces = {document.left(cut), document.mid(cut, 3), document.mid(cut + 3)};
            // Hands out one piece per call. Only nullopt means the end; an empty piece must not,
            // since cut 0 starts with one and the whole document still follows.
            const auto next = [&pieces]() -> std::optional<QString> {
                if (pieces.isEmpty())
                    return std::nullopt;
                return pieces.takeFirst();
            };
            EXPECT_EQ(dumpOf(MiniXmlParser::parse(next)), whole) << document.toStdString() << " cut " << cut;
        }
    }
}
