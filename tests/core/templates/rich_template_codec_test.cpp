/*
 * Checks the way of a rich template into a QTextDocument and back. A template is a list of insert
 * operations with attributes, the delta; document() builds the document from it and toTemplate()
 * reads it out again. In between, the tests edit through text cursors or paste HTML, which has to
 * be adopted before it is read out. Results are mostly compared as JSON text, so the split into
 * operations and the order of keys count as well.
 */
#include "core/templates/rich_template_codec.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <gtest/gtest.h>

namespace {

using Ops = std::vector<ordered_json>;

// Text that is no template fails the test but still yields an empty one, so the caller never reads
// an empty optional. An ASSERT is not possible in a function that returns a value.
RichTemplate codecParsed(const char* json)
{
    const std::optional<RichTemplate> rich = RichTemplate::tryParse(QString::fromUtf8(json));
    EXPECT_TRUE(rich.has_value()) << json;
    return rich.value_or(RichTemplate::fromPlain(QString()));
}

// toTemplate() is told the base font and size, so both are handed on from the original; otherwise
// the encoded templates could not be equal.
RichTemplate throughDocument(const RichTemplate& rich)
{
    const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(rich);
    return RichTemplateCodec::toTemplate(*document, rich.font(), rich.size());
}

// Leaves out the font and size of the template, so deltas can be compared on their own.
QString deltaText(const RichTemplate& rich)
{
    return ZarnJson::writeString(rich.toJson()["delta"]);
}

// A cursor over the characters [start, end) of the document.
QTextCursor selecting(QTextDocument& document, int start, int end)
{
    QTextCursor cursor(&document);
    // The first call moves anchor and position together, the second moves only the position and so
    // spans the selection. With start equal to end it is a bare cursor.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor;
}

// Character attributes sit on the text, line attributes on the "\n" that ends the line. The two
// ordered items carry the same attributes in different key order and must still end up in one
// list.
const char* const richSample = R"({"format": "zarnova-vorlage-1", "schrift": "Inter", "groesse": 10.0, "delta": [
  {"insert": "Angebot"}, {"insert": "\n", "attributes": {"header": 2}},
  {"insert": "Erste Leistung"}, {"insert": "\n", "attributes": {"list": "ordered", "indent": 1}},
  {"insert": "Zweite"}, {"insert": "\n", "attributes": {"indent": 1, "list": "ordered"}},
  {"insert": "Mitte", "attributes": {"color": "#1f4e79"}}, {"insert": "\n", "attributes": {"align": "center"}},
  {"insert": "Gross", "attributes": {"size": "large"}}, {"insert": " und "},
  {"insert": "Georgia", "attributes": {"font": "Georgia"}}, {"insert": "\n", "attributes": {"align": "justify"}},
  {"insert": "Netz", "attributes": {"link": "https://example.org/a", "underline": true}}, {"insert": " "},
  {"insert": "markiert", "attributes": {"background": "#fff2cc", "code": true}}, {"insert": "\n"}]})";

TEST(RichTemplateCodecTest, TemplatesSurviveTheDocumentByteForByte)
{
    const char* const cases[] = {
        richSample,
        // One operation over several lines, as a plain template is.
        R"({"delta": [{"insert": "Sehr geehrte Damen\n\nund Herren\n"}]})",
        // Text and its line break in one operation, line attributes on characters, header as text.
        R"({"delta": [{"insert": "fett\n", "attributes": {"bold": true}}, {"insert": "Titel\n", "attributes": {"header": 1}},
            {"insert": "x"}, {"insert": "\n", "attributes": {"header": "2", "align": "links", "list": "checked"}}]})",
        // Embedded objects, keys besides insert and attributes, size words, colours with alpha.
        R"({"delta": [{"insert": {"image": "logo.png"}}, {"insert": "klein", "attributes": {"size": "small"}},
            {"insert": 7}, {"insert": "riesig", "attributes": {"size": "huge", "color": "80FF0000"}},
            {"insert": "x", "marke": 3}, {"insert": "\n", "attributes": {"indent": 2}}]})",
    };
    for (const char* json : cases) {
        const RichTemplate rich = codecParsed(json);
        const RichTemplate back = throughDocument(rich);
        // The yardstick is the encoded form of the parsed template, not the literal, so the line
        // breaks and blanks between the operations above do not matter.
        EXPECT_EQ(back.encode(), rich.encode()) << json;
        EXPECT_EQ(back.lines(), rich.lines()) << json;
    }
}

TEST(RichTemplateCodecTest, LineAndCharacterAttributesBecomeFormats)
{
    const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(codecParsed(richSample));
    // Each of the six "\n" ends a block; the last one must not leave an empty seventh behind.
    ASSERT_EQ(document->blockCount(), 6);
    const QTextBlock heading = document->findBlockByNumber(0);
    EXPECT_EQ(heading.blockFormat().headingLevel(), 2);
    EXPECT_DOUBLE_EQ(heading.begin().fragment().charFormat().fontPointSize(), 13);

    const QTextBlock first = document->findBlockByNumber(1);
    const QTextBlock second = document->findBlockByNumber(2);
    ASSERT_NE(first.textList(), nullptr);
    // The same list object, not just an equal one: two separate lists would each start numbering
    // at the beginning.
    EXPECT_EQ(first.textList(), second.textList());
    EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDecimal);
    // The delta counts indents from 0, Qt's list format from 1, so indent 1 becomes 2.
    EXPECT_EQ(first.textList()->format().indent(), 2);

    const QTextBlock centred = document->findBlockByNumber(3);
    EXPECT_TRUE(centred.blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_EQ(centred.begin().fragment().charFormat().foreground().color(), QColor(0x1f, 0x4e, 0x79));

    const QTextBlock justified = document->findBlockByNumber(4);
    EXPECT_TRUE(justified.blockFormat().alignment() & Qt::AlignJustify);
    // The runs of this line are "Gross", " und " and "Georgia"; two steps lead to the third.
    auto run = justified.begin();
    EXPECT_DOUBLE_EQ(run.fragment().charFormat().fontPointSize(), 13);
    ++run;
    ++run;
    EXPECT_EQ(run.fragment().text(), QStringLiteral("Georgia"));
    EXPECT_EQ(run.fragment().charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Georgia"));

    // A new base size shows the size word anew and keeps what is saved.
    RichTemplateCodec::setLook(*document, {QStringLiteral("Inter"), 20, QColor(0x10, 0x2A, 0x43)});
    // "large" is relative to the base size: 13 at 10 and 26 at 20. The delta must go on holding
    // the word and not the computed number, or a second change of the base size would no longer
    // reach this text.
    EXPECT_DOUBLE_EQ(document->findBlockByNumber(4).begin().fragment().charFormat().fontPointSize(), 26);
    EXPECT_EQ(deltaText(RichTemplateCodec::toTemplate(*document, QStringLiteral("Inter"), 20)),
              deltaText(codecParsed(richSample)));
}

TEST(RichTemplateCodecTest, FormattingTheSelectionChangesOnlyIt)
{
    // The positions used below: "Preis" is 4 to 9, "netto" 10 to 15, the line break is at 21 and
    // the second line starts at 22.
    const RichTemplate rich(Ops{{{"insert", "Der Preis "}},
                                {{"insert", "netto"}, {"attributes", {{"font", "Arial"}, {"size", 14}}}},
                                {{"insert", " gilt.\nZweite Zeile\n"}}});
    const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(rich);

    QTextCursor word = selecting(*document, 4, 9); // "Preis"
    RichTemplateCodec::setInline(word, "bold", true);
    QTextCursor arial = selecting(*document, 10, 15);
    // Null removes an attribute. Without font and size "netto" has the same format as its
    // neighbours, which is why it comes out below in one operation with " gilt.".
    RichTemplateCodec::setInline(arial, "font", nullptr);
    RichTemplateCodec::setInline(arial, "size", nullptr);
    QTextCursor both = selecting(*document, 2, 25);
    // Line attributes apply to whole lines: the selection from 2 to 25 begins and ends inside a
    // line, yet both lines become headings.
    RichTemplateCodec::setLine(both, "header", 1);
    QTextCursor second = selecting(*document, 24, 24);
    // Without a selection the line of the cursor is meant, so only the second line gets the
    // bullet, in addition to its heading.
    RichTemplateCodec::setLine(second, "list", "bullet");

    EXPECT_EQ(
        deltaText(RichTemplateCodec::toTemplate(*document, QStringLiteral("Inter"), 10)),
        QString::fromUtf8(R"([{"insert":"Der "},{"insert":"Preis","attributes":{"bold":true}},)"
                          R"({"insert":" netto gilt."},{"insert":"\n","attributes":{"header":1}},)"
                          R"({"insert":"Zweite Zeile"},{"insert":"\n","attributes":{"header":1,"list":"bullet"}}])"));
    // Reports only what the whole selection shares. Positions 2 to 9 include the "r " before the
    // bold word, so "bold" is missing there altogether.
    EXPECT_TRUE(RichTemplateCodec::commonInline(selecting(*document, 4, 9)).value("bold", false));
    EXPECT_FALSE(RichTemplateCodec::commonInline(selecting(*document, 2, 9)).contains("bold"));

    // Clearing keeps the line; the list and heading go again.
    QTextCursor all = selecting(*document, 0, document->characterCount() - 1);
    // Takes away character attributes only; heading and list belong to the lines and are removed
    // by setLine with null.
    RichTemplateCodec::clearInline(all);
    RichTemplateCodec::setLine(all, "header", nullptr);
    RichTemplateCodec::setLine(all, "list", nullptr);
    RichTemplateCodec::shiftIndent(all, 1);
    // Both lines stand at indent 1 now. Three steps back stop at 0, and an indent of 0 is not
    // written, so the second line has no attributes and joins its line break in one operation.
    RichTemplateCodec::shiftIndent(second, -3);
    EXPECT_EQ(deltaText(RichTemplateCodec::toTemplate(*document, QStringLiteral("Inter"), 10)),
              QString::fromUtf8(R"([{"insert":"Der Preis netto gilt."},{"insert":"\n","attributes":{"indent":1}},)"
                                R"({"insert":"Zweite Zeile\n"}])"));

    // Undo takes back a whole action.
    document->undo();
    // The last action was moving the second line back, so one undo returns it to indent 1.
    EXPECT_EQ(document->findBlockByNumber(1).blockFormat().indent(), 1);
}

TEST(RichTemplateCodecTest, TypingWithoutSelectionTakesTheCursorFormat)
{
    const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(RichTemplate::fromPlain("Hallo"));
    QTextCursor cursor = selecting(*document, 5, 5);
    RichTemplateCodec::setInline(cursor, "italic", true);
    // The text must go in through the same cursor: with nothing selected, the italic format is
    // held by the cursor and not by the document.
    cursor.insertText(QStringLiteral(" Welt"));
    EXPECT_EQ(deltaText(RichTemplateCodec::toTemplate(*document, QStringLiteral("Inter"), 10)),
              QString::fromUtf8(R"([{"insert":"Hallo"},{"insert":" Welt","attributes":{"italic":true}},)"
                                R"({"insert":"\n"}])"));
}

TEST(RichTemplateCodecTest, PastedRichTextKeepsItsFormatsInTheDelta)
{
    const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(RichTemplate::fromPlain("Start"));
    QTextCursor cursor = selecting(*document, 5, 5);
    cursor.insertFragment(QTextDocumentFragment::fromHtml(
        QStringLiteral("<p>ist <b>fett</b> und <a href=\"https://example.org\">hier</a></p>"
                       "<h2>Abschnitt</h2><ol><li>eins</li><li>zwei</li></ol><ul><li>Punkt</li></ul>")));
    // Pasted HTML arrives with Qt's own formats. This step takes them over as template attributes,
    // so it belongs between the paste and toTemplate().
    RichTemplateCodec::adopt(*document);
    const QString delta = deltaText(RichTemplateCodec::toTemplate(*document, QStringLiteral("Inter"), 10));
    EXPECT_TRUE(delta.contains(QString::fromUtf8(R"({"insert":"fett","attributes":{"bold":true}})")))
        << delta.toStdString();
    EXPECT_TRUE(delta.contains(QString::fromUtf8(R"({"insert":"hier","attributes":{"link":"https://example.org"}})")))
        << delta.toStdString();
    // The paragraph before the heading has no line attributes, so its line break joins the plain
    // text that follows: "\nAbschnitt" is one operation.
    EXPECT_TRUE(
        delta.contains(QString::fromUtf8(R"({"insert":"\nAbschnitt"},{"insert":"\n","attributes":{"header":2}})")))
        << delta.toStdString();
    EXPECT_TRUE(
        delta.contains(QString::fromUtf8(R"({"insert":"zwei"},{"insert":"\n","attributes":{"list":"ordered"}})")))
        << delta.toStdString();
    EXPECT_TRUE(
        delta.contains(QString::fromUtf8(R"({"insert":"Punkt"},{"insert":"\n","attributes":{"list":"bullet"}})")))
        << delta.toStdString();
    // Once taken in, the pasted text shows in the template's look.
    const QTextBlock heading = document->findBlockByNumber(1);
    // This colour belongs to the display only: the heading's operations checked above carry no
    // "color".
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color(), QColor(0x10, 0x2A, 0x43));
}

} // namespace
