/*
 * Checks the pieces AvaXmlWriter builds a document from: cleaning of characters, the order of
 * calls from start to finish, and the text form of decimals. Cleaning also happens inside the
 * writer, so attribute and text values may be passed in raw.
 */
#include "core/ava/xml_writing.h"

#include <gtest/gtest.h>

TEST(AvaXmlWriterTest, CleansCharactersXmlDoesNotAllow)
{
    const QString pair = QString::fromUtf8("😀");
    // Tab, line feed and carriage return stay, other control characters, U+FFFE and U+FFFF go.
    // Half a surrogate pair is dropped, while a whole pair such as the emoji stays. The two lone
    // halves have x between them, as they would form a valid pair side by side. Markup characters
    // pass unchanged, since escaping is a separate step.
    const struct {
        QString text;
        QString cleaned;
    } cases[] = {
        {QStringLiteral("Wand\vputz\f"), QStringLiteral("Wandputz")},
        {QStringLiteral("Tab\tLF\nCR\r"), QStringLiteral("Tab\tLF\nCR\r")},
        {QString(QChar(0)) + QStringLiteral("a") + QChar(0x1F) + QChar(0x08), QStringLiteral("a")},
        {QStringLiteral("ä") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("ö"), QStringLiteral("äö")},
        {pair + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00), pair + QStringLiteral("x")},
        {QStringLiteral("& < > \"") + QChar(0xFFFD), QStringLiteral("& < > \"") + QChar(0xFFFD)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvaXmlWriter::clean(c.text), c.cleaned) << c.text.toStdString();
}

TEST(AvaXmlWriterTest, WritesAnIndentedUtf8Document)
{
    AvaXmlWriter xml;
    xml.start(QStringLiteral("root"));
    xml.defaultNamespace(QStringLiteral("urn:x"));
    // Namespace and attribute belong to the start tag, so they are set before the first child is
    // written.
    xml.attribute(QStringLiteral("a"), QStringLiteral("1\v"));
    xml.text(QStringLiteral("t"), QStringLiteral("Größe & <Maß>\v"));
    // The text is empty after cleaning, and the element then comes out self-closed, just like one
    // written with empty().
    xml.text(QStringLiteral("blank"), QStringLiteral("\v"));
    xml.empty(QStringLiteral("e"));
    xml.start(QStringLiteral("open"));
    // finish closes what is still open, here "open" and then "root", so the calls need no matching
    // end. It returns UTF-8 bytes ending in a line feed.
    EXPECT_EQ(QString::fromUtf8(xml.finish()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<root xmlns=\"urn:x\" a=\"1\">\n"
                                               "  <t>Größe &amp; &lt;Maß&gt;</t>\n"
                                               "  <blank/>\n"
                                               "  <e/>\n"
                                               "  <open/>\n"
                                               "</root>\n");
}

TEST(AvaXmlWriterTest, Decimals)
{
    // The number of decimals is fixed, with zeros filled up and no point for 0 decimals. Halves
    // round away from zero by their decimal reading, so 2.675 gives 2.68 although its binary value
    // is slightly smaller. -0.0004 rounds to zero and loses its sign, and 99999999.9995 carries
    // into a ninth digit without switching to exponent form.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{12.5, 3, "12.500"},
                 {1.0005, 3, "1.001"},
                 {2.675, 2, "2.68"},
                 {-2.675, 2, "-2.68"},
                 {-0.0004, 3, "0.000"},
                 {0, 0, "0"},
                 {99999999.9995, 3, "100000000.000"}};
    for (const auto& c : cases)
        EXPECT_EQ(AvaXmlWriter::decimal(c.value, c.decimals), c.text) << c.value;
}
