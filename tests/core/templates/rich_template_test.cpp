/*
 * Pins down a template as a value: built from plain text or JSON, written back, and read as plain
 * text, fonts, lines and styled spans. The tests describe its content as a delta, an ordered list
 * of insert operations, with a base font and size beside it. They create it through fromPlain,
 * through tryParse, which can refuse its input, or straight from a list of operations, and then
 * mostly compare whole values. The last test cuts sentences out of such a delta and checks what
 * happens to the remaining text and its formatting.
 */
#include "core/templates/rich_template.h"

#include <gtest/gtest.h>

namespace {

using Ops = std::vector<ordered_json>;

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// A refused text is recorded as a failure, but the test goes on with an empty plain template,
// because EXPECT_TRUE does not stop and reading an empty optional would be undefined.
RichTemplate parsed(const char* json)
{
    const std::optional<RichTemplate> rich = RichTemplate::tryParse(q(json));
    EXPECT_TRUE(rich.has_value()) << json;
    return rich.value_or(RichTemplate::fromPlain(QString()));
}

// The first span of a one-line template whose only run carries the attributes.
RichSpan styled(const ordered_json& attributes)
{
    // The line break is an insert of its own without attributes, so the attributes under test sit
    // on the text run alone.
    const RichTemplate rich(Ops{{{"insert", "Wort"}, {"attributes", attributes}}, {{"insert", "\n"}}});
    const QList<RichLine> lines = rich.lines();
    EXPECT_EQ(lines.size(), 1);
    // value(0) yields a default object on an empty list, so a missing line or span ends in a
    // failed comparison instead of an access out of range.
    return lines.value(0).spans.value(0);
}

} // namespace

TEST(RichTemplateTest, FromPlainEndsWithExactlyOneLineBreak)
{
    // A missing final break is added and an existing one is not doubled: "Hallo" becomes
    // "Hallo\n", while "a\n\n" keeps its two. CR LF pairs come out as plain LF.
    const struct {
        const char* text;
        const char* insert;
    } cases[] = {{"", "\n"}, {"Hallo", "Hallo\n"}, {"a\r\nb\r\n", "a\nb\n"}, {"a\n\n", "a\n\n"}};
    for (const auto& c : cases) {
        const RichTemplate rich = RichTemplate::fromPlain(q(c.text));
        // Plain text is a single insert however many lines it has. ASSERT stops here because the
        // next check indexes element 0.
        ASSERT_EQ(rich.delta().size(), 1u) << c.text;
        EXPECT_EQ(rich.delta()[0], (ordered_json{{"insert", c.insert}})) << c.text;
        EXPECT_EQ(rich.font(), u"Inter");
        EXPECT_EQ(rich.size(), 10);
        EXPECT_FALSE(rich.isFormatted()) << c.text;
    }
    // A null string gives the closing break alone. plainText leaves that break off, and lines
    // reports one default line, not an empty list.
    const RichTemplate empty = RichTemplate::fromPlain(QString());
    EXPECT_EQ(empty.plainText(), QString());
    EXPECT_EQ(empty.lines(), QList<RichLine>{RichLine{}});

    const RichTemplate other = RichTemplate::fromPlain(q("x"), q("Arial"), 12);
    EXPECT_EQ(other.font(), u"Arial");
    EXPECT_EQ(other.size(), 12);
}

TEST(RichTemplateTest, TryParseReadsSizeAndFontWithTheirFallbacks)
{
    // Sizes are limited to 6 through 40, so 3 becomes 6 and 72 becomes 40. A size given as text,
    // even "12", falls back to 10, whereas a font given as a number is turned into text, 14 into
    // "14". A missing or different format tag is no reason to refuse.
    const struct {
        const char* json;
        double size;
        const char* font;
    } cases[] = {
        {R"({"format":"zarnova-vorlage-1","schrift":"Arial","groesse":12.0,"delta":[{"insert":"a\n"}]})", 12, "Arial"},
        {R"({"groesse":3,"delta":[{"insert":"a\n"}]})", 6, "Inter"},
        {R"({"groesse":72,"delta":[{"insert":"a\n"}]})", 40, "Inter"},
        {R"({"groesse":"12","schrift":null,"delta":[{"insert":"a\n"}]})", 10, "Inter"},
        {R"({"format":"etwas-anderes","schrift":14,"delta":[{"insert":"a\n"}]})", 10, "14"},
    };
    for (const auto& c : cases) {
        const RichTemplate rich = parsed(c.json);
        EXPECT_EQ(rich.size(), c.size) << c.json;
        EXPECT_EQ(rich.font(), q(c.font)) << c.json;
    }
}

TEST(RichTemplateTest, TryParseRefusesWhatIsNoTemplate)
{
    // At least one entry must have a usable insert. In the last case the number, the bare string,
    // the null insert and the object without an insert all drop out, so the result is refused like
    // the empty array.
    for (const char* json : {"", "kein json", "[]", R"({"delta":{}})", R"({"schrift":"Inter"})", R"({"delta":[]})",
                             R"({"delta":[1,"a",{"insert":null},{"attributes":{}}]})"})
        EXPECT_FALSE(RichTemplate::tryParse(q(json)).has_value()) << json;
}

TEST(RichTemplateTest, TryParseKeepsInsertsAndEndsTheDeltaWithALineBreak)
{
    // Unusable entries are skipped one by one: 7 and the null insert go, while the unknown key "x"
    // and the image object stay. The earlier "Bild:\n" does not count as the end, since the image
    // comes after it, so a break is appended.
    const RichTemplate embedded =
        parsed(R"({"delta":[7,{"insert":"Bild:\n","x":1},{"insert":null},{"insert":{"image":"a.png"}}]})");
    EXPECT_EQ(embedded.delta(),
              (std::vector<ordered_json>{
                  {{"insert", "Bild:\n"}, {"x", 1}}, {{"insert", {{"image", "a.png"}}}}, {{"insert", "\n"}}}));

    // The added break is a separate insert here, unlike in fromPlain, where text and break share
    // one.
    EXPECT_EQ(parsed(R"({"delta":[{"insert":"ohne Ende"}]})").delta().back(), (ordered_json{{"insert", "\n"}}));
    EXPECT_EQ(parsed(R"({"delta":[{"insert":"Ende\n"}]})").delta().size(), 1u);
}

TEST(RichTemplateTest, EncodeWritesTheFileFormatAndReadsBack)
{
    const RichTemplate rich(Ops{{{"insert", "Fett"}, {"attributes", {{"bold", true}}}}, {{"insert", "\n"}}}, q("Arial"),
                            10);
    // The whole text is compared, so indentation, key order and the form of numbers are part of
    // the format. The size is a floating-point value, which is why 10 is written as 10.0.
    EXPECT_EQ(rich.encode(), q(R"({
  "format": "zarnova-vorlage-1",
  "schrift": "Arial",
  "groesse": 10.0,
  "delta": [
    {
      "insert": "Fett",
      "attributes": {
        "bold": true
      }
    },
    {
      "insert": "\n"
    }
  ]
})"));
    const RichTemplate back = parsed(rich.encode().toUtf8().constData());
    EXPECT_EQ(back.delta(), rich.delta());
    EXPECT_EQ(back.font(), rich.font());
    EXPECT_EQ(back.size(), rich.size());
}

TEST(RichTemplateTest, PlainTextJoinsTheTextsWithoutTheLastLineBreak)
{
    // Only one of the two final breaks is removed, so "Guten Tag\n\n" reads as "Guten Tag\n". The
    // image insert contributes no character.
    const RichTemplate rich(Ops{{{"insert", "Guten "}},
                                {{"insert", "Tag"}, {"attributes", {{"bold", true}}}},
                                {{"insert", {{"image", "x"}}}},
                                {{"insert", "\n\n"}}});
    EXPECT_EQ(rich.plainText(), q("Guten Tag\n"));
}

TEST(RichTemplateTest, IsFormattedByFontSizeOrAnyAttribute)
{
    // Inter and 10 are the defaults, so a template that leaves them unset counts as plain. An
    // empty attributes object is no formatting either, but a link counts just as bold does, and so
    // does a base size of 10.5.
    const ordered_json plain{{"insert", "Text\n"}};
    const struct {
        RichTemplate rich;
        bool formatted;
    } cases[] = {
        {RichTemplate(Ops{plain}), false},
        {RichTemplate(Ops{{{"insert", "a"}, {"attributes", ordered_json::object()}}, plain}), false},
        {RichTemplate(Ops{{{"insert", "a"}, {"attributes", {{"bold", true}}}}, plain}), true},
        {RichTemplate(Ops{{{"insert", "a"}, {"attributes", {{"link", "https://example.org"}}}}, plain}), true},
        {RichTemplate(Ops{plain}, q("Arial")), true},
        {RichTemplate(Ops{plain}, q("Inter"), 10.5), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rich.isFormatted(), c.formatted) << c.rich.encode().toStdString();
}

TEST(RichTemplateTest, FontsAreTheBaseThenEverySpanFontOnce)
{
    // The base font leads although the first span uses another one. The others follow in order of
    // first appearance, and neither Inter on "b" nor the second Arial adds an entry.
    const RichTemplate rich(Ops{{{"insert", "a"}, {"attributes", {{"font", "Arial"}}}},
                                {{"insert", "b"}, {"attributes", {{"font", "Inter"}}}},
                                {{"insert", "c\n"}, {"attributes", {{"font", "Arial"}}}},
                                {{"insert", "d"}, {"attributes", {{"font", "Georgia"}}}},
                                {{"insert", "\n"}}});
    EXPECT_EQ(rich.fonts(), (QStringList{q("Inter"), q("Arial"), q("Georgia")}));
}

TEST(RichTemplateTest, LinesTakeLineAttributesFromTheBreakThatClosesThem)
{
    // "Titel" becomes a header through the insert that follows it. The bold on "fett\n" also
    // covers a break but shows up only on the span. The image yields no span, so the two breaks
    // after it close two empty lines. On the "Punkt" line the indent 2.0 is accepted as 2, while
    // the header given as the text "2" is ignored. "Rest" forms a line without a break of its own.
    const RichTemplate rich(
        {{{"insert", "Titel"}},
         {{"insert", "\n"}, {"attributes", {{"header", 1}}}},
         {{"insert", "fett\n"}, {"attributes", {{"bold", true}}}},
         {{"insert", {{"image", "x"}}}},
         {{"insert", "\n\n"}},
         {{"insert", "Punkt"}},
         {{"insert", "\n"},
          {"attributes", {{"list", "bullet"}, {"align", "center"}, {"indent", 2.0}, {"header", "2"}}}},
         {{"insert", "Rest"}}});
    // Fields not named here keep their defaults, so the comparison also shows that line attributes
    // do not carry over, such as header 1 into the "fett" line.
    const QList<RichLine> expected{
        RichLine{.spans = {RichSpan{.text = q("Titel")}}, .header = 1},
        RichLine{.spans = {RichSpan{.text = q("fett"), .bold = true}}},
        RichLine{},
        RichLine{},
        RichLine{.spans = {RichSpan{.text = q("Punkt")}}, .list = q("bullet"), .align = q("center"), .indent = 2},
        RichLine{.spans = {RichSpan{.text = q("Rest")}}},
    };
    EXPECT_EQ(rich.lines(), expected);
}

TEST(RichTemplateTest, SpanStylesFollowTheAttributeRules)
{
    // Only a JSON true switches a style on; the text "true" and the number 1 do not. Six hex
    // digits get the alpha FF in front, so #a1b2c3 becomes 0xFFA1B2C3, while eight digits bring
    // their own alpha. Blanks around the value and a missing # are accepted, but a colour name or
    // five digits leave the colour unset.
    const struct {
        ordered_json attributes;
        // With the base size of 10, the words small, large and huge give 8, 13 and 17, and an
        // unknown word such as "gross" gives 10. Zero, negative values and "Clear" act as if no
        // size were given. A numeric span font is ignored, whereas tryParse turns a numeric base
        // font into text.
        RichSpan span;
    } cases[] = {
        {{{"bold", true}, {"italic", true}, {"underline", true}, {"strike", true}},
         {.text = q("Wort"), .bold = true, .italic = true, .underline = true, .strike = true}},
        {{{"bold", "true"}, {"italic", 1}, {"underline", false}}, {.text = q("Wort")}},
        {{{"color", "#a1b2c3"}}, {.text = q("Wort"), .color = 0xFFA1B2C3}},
        {{{"color", " 80102030 "}}, {.text = q("Wort"), .color = 0x80102030}},
        {{{"color", "red"}}, {.text = q("Wort")}},
        {{{"color", "#12345"}}, {.text = q("Wort")}},
        {{{"size", "large"}}, {.text = q("Wort"), .size = 13}},
        {{{"size", "small"}}, {.text = q("Wort"), .size = 8}},
        {{{"size", "huge"}}, {.text = q("Wort"), .size = 17}},
        {{{"size", 14}}, {.text = q("Wort"), .size = 14}},
        {{{"size", "11.5"}}, {.text = q("Wort"), .size = 11.5}},
        {{{"size", "0"}}, {.text = q("Wort")}},
        {{{"size", "Clear"}}, {.text = q("Wort")}},
        {{{"size", -2}}, {.text = q("Wort")}},
        {{{"size", "-2"}}, {.text = q("Wort")}},
        {{{"size", "gross"}}, {.text = q("Wort"), .size = 10}},
        {{{"font", "Georgia"}}, {.text = q("Wort"), .font = q("Georgia")}},
        {{{"font", "Clear"}}, {.text = q("Wort")}},
        {{{"font", 12}}, {.text = q("Wort")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(styled(c.attributes), c.span) << c.attributes.dump();
}

TEST(RichTemplateTest, WithoutSentencesOfDropsEachSentenceNamingThePlaceholder)
{
    // Sentences end at a full stop, exclamation mark, question mark or line break, but not at the
    // dot inside "2.5", so that whole text is one sentence and vanishes. The blank after a removed
    // sentence goes too, while a line break stays and can leave an empty line.
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        // The payment terms as built in: the sentence goes, its paragraph break stays.
        {"Zahlbar innert {Zahlungsfrist} Tagen bis {Zahlbar bis} ohne Abzug auf IBAN {IBAN}.\n\nBesten Dank für Ihren "
         "Auftrag.",
         "\n\nBesten Dank für Ihren Auftrag."},
        {"Danke. Bitte auf {IBAN} zahlen! Gruss", "Danke. Gruss"},
        {"Konto {IBAN} bei der Bank 2.5 % Skonto", ""},
        {"Erste Zeile\nIBAN: {IBAN}\nLetzte Zeile.", "Erste Zeile\n\nLetzte Zeile."},
        {"Ohne Platzhalter. Bleibt.", "Ohne Platzhalter. Bleibt."},
        {"Zweimal {IBAN}. Und {IBAN}? Rest.", "Rest."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RichTemplate::fromPlain(q(c.text)).withoutSentencesOf(QStringLiteral("IBAN")).plainText(), q(c.kept))
            << c.text;

    // A sentence spread over formatted inserts goes as a whole; the other inserts keep their style.
    const RichTemplate rich(Ops{{{"insert", "Bitte zahlen Sie "}},
                                {{"insert", "auf IBAN {IBAN}"}, {"attributes", {{"bold", true}}}},
                                {{"insert", ". Danke"}, {"attributes", {{"italic", true}}}},
                                {{"insert", "\n"}}});
    // The sentence starts in the first insert and ends with the full stop in the italic one, which
    // therefore shrinks from ". Danke" to "Danke".
    const RichTemplate cut = rich.withoutSentencesOf(QStringLiteral("IBAN"));
    EXPECT_EQ(cut.plainText(), q("Danke"));
    // The first two inserts are dropped once their text is gone, not kept as empty strings, so the
    // italic rest and the closing break remain of four.
    ASSERT_EQ(cut.delta().size(), 2u);
    EXPECT_EQ(cut.delta()[0]["attributes"]["italic"], true);
}
