/*
 * Parses XML from text and from bytes with XmlDoc and checks the resulting element tree, its texts
 * and its error messages. Elements are addressed by index in document order, so the tests fetch an
 * index by name or by a link such as firstChild and pass it to the other queries. Failure shows as
 * a null document together with an error text. The later tests hold the limits on nesting and
 * entities.
 */
#include "core/ava/xml_doc.h"

#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Parse gets a real string for its error in either case, so tests that don't look at the message
// can leave it out.
XmlDoc xmlDocOf(const QString& text, QString* error = nullptr)
{
    QString ignored;
    return XmlDoc::parse(text, error ? error : &ignored);
}

// Compares the full name with its prefix and returns the first hit in document order, or
// XmlDoc::none when nothing matches.
int xmlDocFind(const XmlDoc& doc, const QString& name)
{
    for (int i = 0; i < doc.size(); ++i)
        if (doc.name(i) == name)
            return i;
    return XmlDoc::none;
}

// An opening and a closing tag have 7 characters together, so the reserved size fits exactly. All
// of it is one line, on which the line number in the nesting error depends.
QString xmlDocNested(int depth)
{
    QString text;
    text.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<e>");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("</e>");
    return text;
}

} // namespace

TEST(XmlDocTest, TreeLinksAttributesAndTextsInDocumentOrder)
{
    const XmlDoc doc =
        xmlDocOf(QStringLiteral("<?xml version=\"1.0\"?><!-- c --><r a=\"1\" b=\"zwei\">vor<x>eins<y>zwei"
                                "</y>drei</x>nach<z/><![CDATA[<roh>]]>&amp;</r>"));
    // The checks below use indices into the document, so the test stops here if parsing failed.
    // The size of 4 shows that just elements count: the declaration, the comment and the texts
    // take no index.
    ASSERT_FALSE(doc.isNull());
    ASSERT_EQ(doc.size(), 4);
    const int r = doc.root(), x = xmlDocFind(doc, "x"), y = xmlDocFind(doc, "y"), z = xmlDocFind(doc, "z");
    EXPECT_EQ(doc.firstChild(r), x);
    EXPECT_EQ(doc.nextSibling(x), z);
    EXPECT_EQ(doc.nextSibling(z), XmlDoc::none);
    EXPECT_EQ(doc.parent(y), x);
    // end gives the index after the last descendant: x is 1 and y inside it is 2, so the end is 3,
    // which is z. Depth starts at 0 for the root, hence 2 for y.
    EXPECT_EQ(doc.end(x), z);
    EXPECT_EQ(doc.depth(y), 2);
    EXPECT_TRUE(doc.encloses(r, y));
    EXPECT_FALSE(doc.encloses(x, z));
    ASSERT_EQ(doc.attributeCount(r), 2);
    EXPECT_EQ(doc.attributeName(r, 0), "a");
    EXPECT_EQ(doc.attributeValue(r, 1), u"zwei");
    EXPECT_EQ(doc.attribute(r, u"b"), "zwei");
    // Attribute names are case-sensitive, and a missing attribute is nullopt rather than an empty
    // text.
    EXPECT_EQ(doc.attribute(r, u"B"), std::nullopt);
    // Mixed content keeps its order; CDATA and character references are plain text.
    EXPECT_EQ(doc.text(r), "voreinszweidreinach<roh>&");
    EXPECT_EQ(doc.text(x), "einszweidrei");
    // text gathers everything below an element, ownText leaves out what stands inside child
    // elements: without y's "zwei", x keeps "einsdrei".
    EXPECT_EQ(doc.ownText(x), "einsdrei");
    EXPECT_EQ(doc.ownText(r), "vornach<roh>&");
}

TEST(XmlDocTest, PrefixesAreKeptAndNeedNoDeclaration)
{
    // The prefixes g, n and q are not bound to a namespace anywhere. The parser must not reject
    // them and keeps them in the full name, while the local name is the part after the colon. A
    // namespace declaration shows up as an ordinary attribute.
    const XmlDoc doc = xmlDocOf(QStringLiteral("<g:GAEB xmlns:x=\"urn:x\"><n:BoQInfo q:nr=\"7\"/></g:GAEB>"));
    ASSERT_FALSE(doc.isNull());
    const int info = doc.firstChild(doc.root());
    EXPECT_EQ(doc.name(doc.root()), "g:GAEB");
    EXPECT_EQ(doc.localName(doc.root()), "GAEB");
    EXPECT_EQ(doc.lowerLocalName(doc.root()), "gaeb");
    EXPECT_EQ(doc.localName(info), "BoQInfo");
    EXPECT_EQ(doc.attributeName(info, 0), "q:nr");
    EXPECT_EQ(doc.attributeLocalName(info, 0), "nr");
    EXPECT_EQ(doc.attributeName(doc.root(), 0), "xmlns:x");
}

TEST(XmlDocTest, BytesDecodeAsUtf8WhateverTheDeclarationSays)
{
    QString error;
    // The two bytes are ä in UTF-8 but would be two characters in ISO-8859-1, so the result shows
    // which decoding was used.
    const QByteArray latin1Declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA4</a>";
    const XmlDoc declared = XmlDoc::parseUtf8(latin1Declared, &error);
    ASSERT_FALSE(declared.isNull()) << error.toStdString();
    EXPECT_EQ(declared.text(0), QStringLiteral("ä"));

    // A leading byte order mark is skipped and doesn't end up in the text or cause an error.
    const XmlDoc withMark = XmlDoc::parseUtf8(QByteArray("\xEF\xBB\xBF<a>x</a>"), &error);
    ASSERT_FALSE(withMark.isNull()) << error.toStdString();
    EXPECT_EQ(withMark.text(0), "x");

    // FF can't occur in UTF-8, and C3 needs a following byte that x isn't. Each gives one
    // replacement character, x survives, and the document still parses.
    const XmlDoc broken = XmlDoc::parseUtf8(QByteArray("<a>\xFF\xC3x</a>"), &error);
    ASSERT_FALSE(broken.isNull()) << error.toStdString();
    EXPECT_EQ(broken.text(0), QStringLiteral("\uFFFD\uFFFDx"));
}

TEST(XmlDocTest, LargeInputIsFedInPiecesWithoutBreakingCharacters)
{
    // Multi-byte characters and surrogate pairs across every piece boundary.
    QString body;
    // Each round adds three code units, or six bytes in UTF-8, so the body has 180000 units and
    // 360000 bytes. A character cut at a piece boundary would show as a difference in the
    // comparison.
    for (int i = 0; i < 60000; ++i)
        body += QStringLiteral("ä😀");
    const QString text = QStringLiteral("<a>") + body + QStringLiteral("</a>");
    QString error;
    const XmlDoc fromText = XmlDoc::parse(text, &error);
    ASSERT_FALSE(fromText.isNull()) << error.toStdString();
    EXPECT_EQ(fromText.text(0), body);
    const XmlDoc fromBytes = XmlDoc::parseUtf8(text.toUtf8(), &error);
    ASSERT_FALSE(fromBytes.isNull()) << error.toStdString();
    EXPECT_EQ(fromBytes.text(0), body);
}

TEST(XmlDocTest, MalformedTextGivesTheReadersError)
{
    // Empty input, crossed tags, an undeclared entity, two root elements and plain text. In each
    // case the document is null and a message is set. The error string is new for each round, so a
    // message left from the round before can't satisfy the check.
    for (const QString& text : {QString(), QStringLiteral("<a><b></a>"), QStringLiteral("<a>&nope;</a>"),
                                QStringLiteral("<a/><b/>"), QStringLiteral("kein xml")}) {
        QString error;
        EXPECT_TRUE(xmlDocOf(text, &error).isNull()) << text.toStdString();
        EXPECT_FALSE(error.isEmpty()) << text.toStdString();
    }
}

TEST(XmlDocTest, NestingIsLimitedTo256Elements)
{
    QString error;
    EXPECT_FALSE(xmlDocOf(xmlDocNested(256), &error).isNull()) << error.toStdString();
    // 257 is the first depth beyond the limit. The very deep input must end with the same message,
    // so the limit applies while reading and not after the whole tree is built.
    for (const int depth : {257, 100000}) {
        EXPECT_TRUE(xmlDocOf(xmlDocNested(depth), &error).isNull());
        EXPECT_EQ(error, "Die XML-Datei ist zu tief verschachtelt: mehr als 256 Ebenen in Zeile 1.");
    }
}

TEST(XmlDocTest, AnExternalEntityIsNeverFetched)
{
    // The file really exists and is closed before parsing, so its content is on disk and would
    // show up if the entity were loaded.
    const QString secretPath = ZarnTestEnv::freshDir() + QStringLiteral("/geheim.txt");
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("GEHEIMER-INHALT");
    secret.close();
    const QString url = QStringLiteral("file://") + secretPath;
    // Three ways to name the file: as a URL, as a bare path and with a public identifier. The
    // reference must expand to nothing while the document stays readable, so "vor&e;nach" becomes
    // "vornach".
    for (const QString& declaration : {QStringLiteral("<!ENTITY e SYSTEM \"%1\">").arg(url),
                                       QStringLiteral("<!ENTITY e SYSTEM \"%1\">").arg(secretPath),
                                       QStringLiteral("<!ENTITY e PUBLIC \"-//x//y\" \"%1\">").arg(url)}) {
        QString error;
        const XmlDoc doc =
            xmlDocOf(QStringLiteral("<!DOCTYPE a [%1]><a k=\"v\">vor&e;nach<b>&e;</b></a>").arg(declaration), &error);
        ASSERT_FALSE(doc.isNull()) << error.toStdString();
        EXPECT_EQ(doc.text(doc.root()), "vornach");
        for (int i = 0; i < doc.size(); ++i)
            for (int a = 0; a < doc.attributeCount(i); ++a)
                EXPECT_FALSE(doc.attributeValue(i, a).contains(u"GEHEIM"));
    }
}

TEST(XmlDocTest, ExponentialEntityExpansionIsRefused)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">");
    // Each entity repeats the one before ten times, so lol9 would stand for 10^9 copies of "lol",
    // about three billion characters from a few hundred. The parser has to give up with an error
    // instead of expanding it.
    for (int i = 1; i <= 9; ++i)
        text += QStringLiteral("<!ENTITY lol%1 \"%2\">").arg(i).arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    text += QStringLiteral("]><lolz>&lol9;</lolz>");
    QString error;
    EXPECT_TRUE(xmlDocOf(text, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}
