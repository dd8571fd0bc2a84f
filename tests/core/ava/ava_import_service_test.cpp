/*
 * Checks how AvaImportService picks a reader for a file, refuses what it cannot read, and turns
 * text into numbers, titles and findings. The early tests send two small XML samples through parse
 * under different names, so that the name or the content alone decides the outcome. The later ones
 * call the underscore helpers directly with tables of inputs and expected values. Refusals are
 * compared by their full German message, so a changed wording has to be changed here as well.
 */
#include "core/ava/ava_import_service.h"

#include "ava_import_error.h"

#include "core/ava/xml_doc.h"

#include <gtest/gtest.h>

namespace {

// A single position directly under the body, without headings. Content recognition finds both of
// its GAEB words here, "gaeb" in the root tag and "<item" in the item list.
const QByteArray importGaebSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3"><Award><BoQ><BoQBody><Itemlist>
<Item RNoPart="0010"><Qty>2</Qty><QU>m</QU><Description><CompleteText><OutlineText>Aushub</OutlineText></CompleteText></Description></Item>
</Itemlist></BoQBody></BoQ></Award></GAEB>)";

// The position number is spread over three nested elements, 01, 02 and 03, and the position itself
// is the last node. The declaration names no encoding, which means UTF-8 in XML.
const QByteArray importOnormSample = R"(<?xml version="1.0"?><onlv><lg-liste><lg nr="01">
<ulg-liste><ulg nr="02"><positionen><grundtextnr nr="03"><ungeteilteposition><pos-eigenschaften>
<stichwort>Mauerwerk</stichwort><lvmenge>4</lvmenge><einheit>m2</einheit></pos-eigenschaften>
</ungeteilteposition></grundtextnr></positionen></ulg></ulg-liste></lg></lg-liste></onlv>)";

// The defaults give a position that passes the validation checks, so a test changes one value to
// provoke one finding. Passing std::nullopt as quantity gives a position without one.
AvaImportNode importPosition(const QString& oz, std::optional<double> quantity = 1.0,
                             const QString& shortText = QStringLiteral("Text"))
{
    AvaImportNode node;
    node.node_type = QStringLiteral("position");
    node.position_no = oz;
    node.short_text = shortText;
    node.quantity = quantity;
    node.hierarchy_level = 1;
    return node;
}

// Keeps the order of the findings, so comparing the codes checks their sequence as well.
QStringList importCodes(const QList<AvaImportDiagnostic>& findings)
{
    QStringList codes;
    for (const AvaImportDiagnostic& finding : findings)
        codes.append(finding.code);
    return codes;
}

// Follows directly on the refused extension, hence the leading full stop: ".bak" and this tail
// give "Format .bak. Unterstützt: ...".
const QString unsupportedTail =
    QStringLiteral(". Unterstützt: ONLV/XML (ÖNORM A 2063), X80–X87 (GAEB DA XML) und CRBX.");

} // namespace

TEST(AvaImportServiceTest, DispatchByExtension)
{
    // A Windows path and an upper-case extension must both work, whatever system the test runs on.
    EXPECT_EQ(AvaImportService::parse(importGaebSample, QStringLiteral("C:\\Projekte\\LV_Rohbau.X83")).formatCode,
              "GAEB_DA_XML");
    EXPECT_EQ(AvaImportService::parse(importGaebSample, QStringLiteral("lv.x80")).formatCode, "GAEB_DA_XML");
    for (const char* name : {"lv.onlv", "lv.ONLB", "a/b/lv.onpr", "lv.onre"})
        EXPECT_EQ(AvaImportService::parse(importOnormSample, QString::fromLatin1(name)).formatCode, "OENORM_A2063")
            << name;

    // The last extension of the last path part counts: "Angebot.onlv.bak" is a .bak file, and the
    // dot in "ordner.x/LV" belongs to the folder, so that name has no extension. The X range ends
    // at 87, so .x88 is refused. The SIA names need their digits, which is why .01s is accepted
    // and .1s is not.
    const struct {
        const char* name;
        QString message;
    } refusals[] = {
        {"Angebot.onlv.bak", QStringLiteral("Nicht unterstütztes Format .bak") + unsupportedTail},
        {"LV", QStringLiteral("Nicht unterstütztes Format .") + unsupportedTail},
        {"ordner.x/LV", QStringLiteral("Nicht unterstütztes Format .") + unsupportedTail},
        {"lv.x88", QStringLiteral("Nicht unterstütztes Format .x88") + unsupportedTail},
        {"alt.DTA", QStringLiteral("Das alte ÖNORM-B2063-DTA-Format ist in dieser Version noch nicht aktiviert. Bitte "
                                   "A2063/ONLV verwenden.")},
        // XML bytes under the Swiss names reach the Swiss readers.
        {"lv.crbx", QStringLiteral("Die CRBX-Datei konnte nicht als CRBX/ZIP-Container geöffnet werden.")},
        {"lv.crb", QStringLiteral("Die CRBX-Datei konnte nicht als CRBX/ZIP-Container geöffnet werden.")},
        {"lv.01s", QStringLiteral("Die Datei ist keine gültige SIA-451-Datei.")},
        {"lv.E1S", QStringLiteral("Die Datei ist keine gültige SIA-451-Datei.")},
        {"lv.451", QStringLiteral("Die Datei ist keine gültige SIA-451-Datei.")},
        {"lv.1s", QStringLiteral("Nicht unterstütztes Format .1s") + unsupportedTail},
        {"lv.e1", QStringLiteral("Nicht unterstütztes Format .e1") + unsupportedTail},
    };
    // The bytes are the same valid GAEB sample each time, so a difference in the message comes
    // from the name alone.
    for (const auto& refusal : refusals)
        EXPECT_EQ(avaImportErrorOf(importGaebSample, QString::fromLatin1(refusal.name)), refusal.message)
            << refusal.name;
}

TEST(AvaImportServiceTest, XmlFilesAreRecognisedByTheirContent)
{
    // GAEB wins over the ÖNORM words when both "gaeb" and "<item" occur, in any case.
    QByteArray gaebMentioningOnlv = importGaebSample;
    // The space after "<GAEB" limits the replacement to the opening root tag, since "</GAEB>" does
    // not match.
    gaebMentioningOnlv.replace("<GAEB ", "<!-- aus onlv umgewandelt --><GAEB ");
    EXPECT_EQ(AvaImportService::parse(gaebMentioningOnlv, QStringLiteral("lv.xml")).formatCode, "GAEB_DA_XML");
    // The message comes from the GAEB reader, which shows that this reader was chosen although
    // "onlv" occurs too and the element names are in mixed case.
    EXPECT_EQ(avaImportErrorOf("<Export-Gaeb><ITEM/><onlv/></Export-Gaeb>", QStringLiteral("lv.xml")),
              "Die GAEB-Datei enthält keine lesbaren LV-Positionen.");
    EXPECT_EQ(AvaImportService::parse(importOnormSample, QStringLiteral("lv.XML")).formatCode, "OENORM_A2063");
    // Well-formed XML with neither vocabulary is refused instead of being tried with one of the
    // readers.
    EXPECT_EQ(avaImportErrorOf("<daten><zeile/></daten>", QStringLiteral("lv.xml")),
              "XML-Datei erkannt, aber das AVA-Format konnte nicht eindeutig bestimmt werden.");
}

TEST(AvaImportServiceTest, ByteOrderMarkAndBrokenUtf8)
{
    const AvaImportResult plain = AvaImportService::parse(importOnormSample, QStringLiteral("lv.onlv"));
    const AvaImportResult marked =
        AvaImportService::parse(QByteArray("\xEF\xBB\xBF") + importOnormSample, QStringLiteral("lv.onlv"));
    EXPECT_EQ(marked.nodes, plain.nodes);
    EXPECT_EQ(marked.title, plain.title);

    // "abc" is kept apart from the mark because a, b and c are hex digits and would be drawn into
    // the escape "\xBF".
    EXPECT_EQ(AvaImportService::_decodeText(QByteArray("\xEF\xBB\xBF") + "abc"), "abc");
    // The literal is split for the same reason: "\xFFb" would be one escape. Each bad byte becomes
    // one replacement character, including the lead byte C3 that is cut off at the end.
    EXPECT_EQ(AvaImportService::_decodeText("a\xFF"
                                            "b\xC3"),
              QStringLiteral("a\uFFFDb\uFFFD"));
    // Two bytes are no byte-order mark: they stay, as replacement characters.
    EXPECT_FALSE(AvaImportService::_decodeText("\xEF\xBB").isEmpty());

    QByteArray broken = importOnormSample;
    // No split is needed here, because "w" is not a hex digit and ends the escape. One bad byte
    // must not cost the whole import, just the character it stands in.
    broken.replace("Mauerwerk", "Mauer\xFFwerk");
    const AvaImportResult result = AvaImportService::parse(broken, QStringLiteral("lv.onlv"));
    EXPECT_EQ(result.nodes.last().short_text, QStringLiteral("Mauer\uFFFDwerk"));
}

TEST(AvaImportServiceTest, NotWellFormedXmlNamesTheReadersError)
{
    const QString message = avaImportErrorOf("<onlv><lg-liste></onlv>", QStringLiteral("lv.onlv"));
    EXPECT_TRUE(message.startsWith("Die XML-Datei ist nicht wohlgeformt: ")) << message.toStdString();
    // The rest of the message is the XML reader's own text, so the test asks that there is some
    // and leaves its wording open.
    EXPECT_GT(message.size(), QStringLiteral("Die XML-Datei ist nicht wohlgeformt: ").size());
    // The text form of the error is the message alone.
    try {
        // The root element is not closed, so parse has to throw. FAIL is reached only if it
        // returns normally.
        AvaImportService::parse("<a>", QStringLiteral("lv.x83"));
        FAIL();
    } catch (const AvaImportException& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), e.message());
    }
}

TEST(AvaImportServiceTest, StemAndExtension)
{
    // Both kinds of slash separate folders, and dots in folders are ignored. A name such as
    // ".onlv" is its own stem and still has the extension "onlv". The extension is lower-cased
    // beyond ASCII, as "ÖNLV" shows, while the stem keeps its case.
    const struct {
        const char* name;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"LV 12.onlv", "LV 12", "onlv"},
        {".onlv", ".onlv", "onlv"},
        {"C:\\a\\b.c\\LV.X83", "LV", "x83"},
        {"x/y/LV", "LV", ""},
        {"a.b.c", "a.b", "c"},
        {"Ä.ÖNLV", "Ä", "önlv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvaImportService::_stem(QString::fromUtf8(c.name)), QString::fromUtf8(c.stem)) << c.name;
        EXPECT_EQ(AvaImportService::_extension(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension)) << c.name;
    }
}

TEST(AvaImportServiceTest, Numbers)
{
    // With both separators present the last one is the decimal sign: "1.234,50" and "1,234.50" are
    // both 1234.5. A lone comma or dot is decimal too, so "1.234" stays 1.234 and does not become
    // 1234. Spaces, also no-break ones, are dropped.
    const struct {
        std::optional<QString> text;
        // A value out of range is no number, neither infinity nor 0: "1e400" and "1e-400" give
        // nothing, while 4.9e-324, the smallest double above 0, is kept. 9007199254740993 is 2^53
        // + 1 and lies halfway between two doubles, so it rounds to the even one,
        // 9007199254740992.
        std::optional<double> number;
    } cases[] = {
        {QStringLiteral("1.234,50"), 1234.5},
        {QStringLiteral("1,234.50"), 1234.5},
        {QStringLiteral("12,5"), 12.5},
        {QStringLiteral("1 000"), 1000.0},
        {QStringLiteral(" -2 "), -2.0},
        {QStringLiteral("1.5e3"), 1500.0},
        {QStringLiteral("1.234"), 1.234},
        {QStringLiteral("+.5"), 0.5},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("n. a."), std::nullopt},
        {QStringLiteral("inf"), std::nullopt},
        {QStringLiteral("12 m"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {std::nullopt, std::nullopt},
        // The form of a decimal at its edges.
        {QStringLiteral("12."), 12.0},
        {QStringLiteral("5.e1"), 50.0},
        {QStringLiteral(".5E-1"), 0.05},
        {QStringLiteral("1.234.567,89"), 1234567.89},
        {QStringLiteral("1,234,567.89"), 1234567.89},
        {QStringLiteral("1\u00A0000,5"), 1000.5},
        {QStringLiteral("."), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("1e"), std::nullopt},
        {QStringLiteral("1e+"), std::nullopt},
        {QStringLiteral("e5"), std::nullopt},
        {QStringLiteral("1.2.3"), std::nullopt},
        {QStringLiteral("+-1"), std::nullopt},
        {QStringLiteral("1e5.5"), std::nullopt},
        {QStringLiteral("\u0661\u0662"), std::nullopt},
        {QStringLiteral("12\u00B2"), std::nullopt},
        // Rounded to the nearest double; beyond the range no number.
        {QStringLiteral("0,1000000000000000055511151231257827"), 0.1},
        {QStringLiteral("9007199254740993"), 9007199254740992.0},
        {QStringLiteral("1e400"), std::nullopt},
        {QStringLiteral("-1e400"), std::nullopt},
        {QStringLiteral("1e-400"), std::nullopt},
        {QStringLiteral("4,9e-324"), 4.9e-324},
        {QStringLiteral("1.7976931348623157e308"), 1.7976931348623157e308},
    };
    // The comparison is exact, without a tolerance, so a parser that is off by the last bit fails.
    for (const auto& c : cases)
        EXPECT_EQ(AvaImportService::_number(c.text), c.number) << c.text.value_or("<none>").toStdString();
}

TEST(AvaImportServiceTest, ValidationFindings)
{
    // The same sentence follows the format label in each passed check, "GAEB" or "A2063".
    const QString passed = QStringLiteral(
        ": strukturelle ZARNOVA-Prüfung bestanden. Offizielle XSD-/Zertifizierungsprüfung folgt separat.");
    AvaImportResult clean;
    clean.diagnostics = AvaImportService::_validateNodes({importPosition("01.0010"), importPosition("01.0020")},
                                                         QStringLiteral("GAEB"));
    // Has to be ASSERT, because the next line indexes the list.
    ASSERT_EQ(clean.diagnostics.size(), 1);
    EXPECT_EQ(clean.diagnostics[0], (AvaImportDiagnostic{"info", "STRUCTURAL_CHECK", "GAEB" + passed}));
    // A finding of level "info" alone leaves the status at "ok".
    EXPECT_EQ(clean.validationStatus(), "ok");

    AvaImportResult flawed;
    flawed.diagnostics = AvaImportService::_validateNodes(
        {importPosition("01.0010", -2), importPosition(" ", 1), importPosition("01.0030")}, QStringLiteral("A2063"));
    // Findings are ordered by check, not by node: the negative quantity is on the first node and
    // the blank number on the second, yet MISSING_OZ comes first. The structural check is reported
    // beside warnings, too.
    EXPECT_EQ(importCodes(flawed.diagnostics), QStringList({"MISSING_OZ", "NEGATIVE_QTY", "STRUCTURAL_CHECK"}));
    EXPECT_EQ(flawed.diagnostics[0].message, "1 Position(en) ohne OZ/Positionsnummer.");
    EXPECT_EQ(flawed.diagnostics[1].message, "1 Position(en) mit negativer Menge.");
    EXPECT_EQ(flawed.diagnostics[2].message, "A2063" + passed);
    EXPECT_EQ(flawed.validationStatus(), "warning");

    // Three positions share one number and count as 1 duplicate, because numbers are counted and
    // not their repetitions. A short text of blanks counts as missing.
    const QList<AvaImportDiagnostic> triple =
        AvaImportService::_validateNodes({importPosition("01.01.0010"), importPosition("01.01.0010"),
                                          importPosition("01.01.0010"), importPosition("01.01.0020", 1, "  ")},
                                         QStringLiteral("GAEB"));
    EXPECT_EQ(importCodes(triple), QStringList({"MISSING_TEXT", "DUPLICATE_OZ", "STRUCTURAL_CHECK"}));
    EXPECT_EQ(triple[1].message, "1 doppelte OZ/Positionsnummer(n) erkannt.");
    // Case and dots inside an OZ count.
    EXPECT_EQ(importCodes(AvaImportService::_validateNodes(
                  {importPosition("1.a"), importPosition("1.A"), importPosition("1a")}, QStringLiteral("GAEB"))),
              QStringList({"STRUCTURAL_CHECK"}));

    // A heading is no position, so the list counts as empty although it has a node. The error then
    // stands alone, without the structural check.
    AvaImportNode heading;
    heading.node_type = QStringLiteral("title");
    AvaImportResult empty;
    empty.diagnostics = AvaImportService::_validateNodes({heading}, QStringLiteral("GAEB"));
    EXPECT_EQ(empty.diagnostics,
              QList<AvaImportDiagnostic>({{"error", "NO_POSITIONS", "Keine Leistungspositionen erkannt."}}));
    EXPECT_EQ(empty.validationStatus(), "error");
}

TEST(AvaImportServiceTest, TitleFromTheDocument)
{
    // At 161 characters the label is too long for a title and the search goes on to the next
    // candidate.
    const QString longLabel = QString(161, u'L');
    // LblTx and LblBoQ win over Name wherever they stand, and the elements outside BoQInfo come
    // after them. Among those the element name ranks before the position in the file: "Titel" is
    // taken over an earlier "Title", and an empty one is skipped. When nothing fits, the result is
    // std::nullopt and not an empty string.
    const struct {
        QString info;
        QString rest;
        std::optional<QString> title;
    } cases[] = {
        {QStringLiteral("<LblTx> Rohbau  Nord </LblTx><Name>RB</Name>"), {}, QStringLiteral("Rohbau Nord")},
        {QStringLiteral("<Name>RB</Name><LblBoQ>Rohbau Süd</LblBoQ>"), {}, QStringLiteral("Rohbau Süd")},
        {QStringLiteral("<Name>RB</Name>"), {}, QStringLiteral("RB")},
        {QStringLiteral("<LblTx>%1</LblTx>").arg(longLabel), QStringLiteral("<PrjName>Projekt</PrjName>"),
         QStringLiteral("Projekt")},
        {QStringLiteral("<LblTx>%1</LblTx>").arg(longLabel), {}, std::nullopt},
        {QStringLiteral("<LblTx> </LblTx>"), QStringLiteral("<Titel></Titel><Title>T</Title><Titel>Zwei</Titel>"),
         QStringLiteral("Zwei")},
        {{},
         QStringLiteral("<x><Bezeichnung>%1</Bezeichnung></x><Title>Kurz</Title>").arg(longLabel),
         QStringLiteral("Kurz")},
    };
    for (const auto& c : cases) {
        // Both values go into one arg call, so a "%" inside the first is not taken for a
        // placeholder when the second is filled in.
        const QString text = QStringLiteral("<GAEB><BoQ><BoQInfo>%1</BoQInfo></BoQ>%2</GAEB>").arg(c.info, c.rest);
        EXPECT_EQ(AvaImportService::_titleFromDocument(AvaImportService::_xml(QStringView(text))), c.title)
            << text.toStdString();
    }
}

TEST(AvaImportServiceTest, SharedTextFunctions)
{
    // In "lang" the paragraphs are "Absatz eins", "zweiinnen" with its inner paragraph run in,
    // three empty items and "drei". The three empty ones shrink to one blank line between the
    // texts.
    const QString text = QStringLiteral(
        "<r><Kurz>  ein\n\t Text </Kurz><kurz>zwei</kurz><lang><p>Absatz <b>eins</b></p><div><p>zwei<p>innen</p></p>"
        "</div><li> </li><li></li><li></li><td>drei</td></lang><flach> a <x>b</x> </flach></r>");
    const XmlDoc doc = AvaImportService::_xml(QStringView(text));
    const int root = doc.root();
    // Matches without regard to case, so the first child "Kurz" is found, and its line break, tab
    // and spaces collapse to one space.
    EXPECT_EQ(AvaImportService::_directChildText(doc, root, u"KURZ"), "ein Text");
    EXPECT_EQ(AvaImportService::_directChildText(doc, root, u"fehlt"), "");
    // Unlike the lookup above this one heeds case: it passes "Kurz" and returns the second child.
    // A missing child is std::nullopt here, but an empty string there.
    EXPECT_EQ(AvaImportService::_directText(doc, root, u"kurz"), "zwei");
    EXPECT_EQ(AvaImportService::_directText(doc, root, u"fehlt"), std::nullopt);
    // XmlDoc::none is accepted as the parent, so lookups can be chained without a check in
    // between.
    EXPECT_EQ(AvaImportService::_directChild(doc, XmlDoc::none, u"kurz"), XmlDoc::none);
    // Document order decides, not the order of the names: "b" stands before "x" in the text,
    // although "x" is listed first.
    EXPECT_EQ(AvaImportService::_textOfFirst(doc, root, {"x", "b"}), "eins");
    // Outermost paragraphs only; empty ones leave at most one blank line.
    EXPECT_EQ(AvaImportService::_directChildRichText(doc, root, u"lang"), "Absatz eins\nzweiinnen\n\ndrei");
    // Without any paragraph elements the whole text is taken as a single line.
    EXPECT_EQ(AvaImportService::_directChildRichText(doc, root, u"flach"), "a b");
    EXPECT_EQ(AvaImportService::_directChildRichText(doc, root, u"fehlt"), "");
    // The byte-order mark vanishes, and the no-break and em spaces count as ordinary white space.
    EXPECT_EQ(AvaImportService::_clean(QStringLiteral("\uFEFF a\u00A0\u2003 b\n")), "a b");
}
