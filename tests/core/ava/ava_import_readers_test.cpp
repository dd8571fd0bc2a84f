/*
 * Runs the LV import's XML readers for GAEB, ÖNORM A 2063 and free-form XML on small documents and
 * checks the nodes, title and labels they give. Helpers wrap a snippet in the frame a reader
 * expects, and readerOutline turns the nodes into one line each, so that order, numbering and
 * level are compared together. The generic reader and its pruning are also called directly, past
 * the choice of format. Refusals are compared by their full message through avaImportErrorOf. The
 * last tests feed in entities and extreme nesting, and run parses side by side on worker threads.
 */
#include "core/ava/ava_import_service.h"

#include "ava_import_error.h"

#include "core/ava/xml_doc.h"
#include "support/test_env.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

namespace {

// node_type, position_no, short_text, hierarchy_level and kind in one line per node.
QStringList readerOutline(const QList<AvaImportNode>& nodes)
{
    // An empty field keeps its separating blank, so a node without a number shows two spaces in a
    // row, as in "title  Innen (0) normal". Quantity, unit, price and long text are not in the
    // line and need checks of their own.
    QStringList lines;
    for (const AvaImportNode& n : nodes)
        lines.append(QStringLiteral("%1 %2 %3 (%4) %5")
                         .arg(n.node_type, n.position_no, n.short_text)
                         .arg(n.hierarchy_level)
                         .arg(n.position_kind));
    return lines;
}

// The body goes straight under BoQ, so it may hold one BoQBody, several or none.
QList<AvaImportNode> gaebNodes(const QByteArray& body, const QString& name = QStringLiteral("lv.x83"))
{
    return AvaImportService::parse("<GAEB><Award><BoQ>" + body + "</BoQ></Award></GAEB>", name).nodes;
}

QByteArray gaebItem(const char* attributes, const QByteArray& inner)
{
    // Starting from a QByteArray is what makes the + work, since two char pointers cannot be
    // added. The attributes go in as they are and bring their own quotes.
    return QByteArray("<Item ") + attributes + ">" + inner + "</Item>";
}

// The fixed numbers 01 and 02 make the positions start with 01.02. Without ulgProperties the
// subgroup has no heading, and the reader falls back to "ULG 02".
QByteArray onormDocument(const QByteArray& positions, const QByteArray& ulgProperties = {})
{
    return "<onlv><kenndaten><lvbezeichnung> Neubau  Halle </lvbezeichnung></kenndaten><lg-liste><lg nr=\"01\">"
           "<lg-eigenschaften><ueberschrift>Baumeister</ueberschrift><vorbemerkung><p>Vor</p></vorbemerkung>"
           "<kommentar>Kommentar</kommentar></lg-eigenschaften><ulg-liste><ulg nr=\"02\">" +
           ulgProperties + "<positionen>" + positions + "</positionen></ulg></ulg-liste></lg></lg-liste></onlv>";
}

// Calls the generic reader without parse, so the file name plays no part; the tag is given by hand
// and affects which elements count as positions.
QList<AvaImportNode> genericNodes(const QByteArray& body, const QString& tag = QStringLiteral("A2063"))
{
    return AvaImportService::_parseGenericAvaXml(AvaImportService::_xml(QByteArrayView(body)), tag);
}

} // namespace

TEST(AvaImportGaebTest, CategoriesNestAndNumberTheirItems)
{
    const QList<AvaImportNode> nodes = gaebNodes(
        "<BoQInfo><Name>RB</Name><LblBoQ>Rohbau</LblBoQ></BoQInfo><BoQBody>"
        "<BoQCtgy RNoPart=\"01\"><LblTx><p>Erd</p>\n<p>arbeiten</p></LblTx><BoQBody>"
        "<BoQCtgy RNoPart=\"02\"><LblTx>Aushub</LblTx><BoQBody><Itemlist>" +
        gaebItem("RNoPart=\"0010\"", "<Qty>1.234,5</Qty><QU> m3 </QU>"
                                     "<Description><CompleteText><DetailTxt><Text> Boden  lösen </Text></DetailTxt>"
                                     "<OutlineText><OutlTxt>Boden lösen</OutlTxt></OutlineText></CompleteText>"
                                     "</Description><UP>12.5</UP><NetPrice>99</NetPrice>") +
        "</Itemlist></BoQBody></BoQCtgy>" +
        gaebItem("RNoPart=\"0020\" RNoIndex=\"A\"", "<UP> </UP><NetPrice>5</NetPrice><Qty></Qty>") +
        "</BoQBody></BoQCtgy><BoQCtgy><BoQBody><BoQCtgy RNoPart=\"09\"><LblTx>Innen</LblTx></BoQCtgy>"
        "</BoQBody></BoQCtgy><Item RNoPart=\"0900\"><DetailTxt>Nur Langtext</DetailTxt><NetPrice>7</NetPrice></Item>"
        "</BoQBody><BoQBody><Itemlist><Item RNoPart=\"9999\"/></Itemlist></BoQBody>");
    // A number joins the category parts with dots and appends RNoIndex without one: 01, 0020 and A
    // give 01.0020A. A category without RNoPart adds no part, so the one inside it is just 09. An
    // item's level is the number of categories around it plus one. Item 9999 is absent because its
    // body is the second one.
    EXPECT_EQ(readerOutline(nodes), QStringList({
                                        "title 01 Erd arbeiten (0) normal",
                                        "subtitle 01.02 Aushub (1) normal",
                                        "position 01.02.0010 Boden lösen (3) normal",
                                        "position 01.0020A Position 01.0020A (2) normal",
                                        // A nameless category takes a nested label.
                                        "title  Innen (0) normal",
                                        "subtitle 09 Innen (1) normal",
                                        "position 0900 Nur Langtext (1) normal",
                                    }));
    const AvaImportNode& first = nodes[2];
    // With both marks present the dot groups thousands and the comma is the decimal sign; in the
    // UP of 12.5 the lone dot is decimal.
    EXPECT_EQ(first.quantity, 1234.5);
    EXPECT_EQ(first.unit, "m3");
    EXPECT_EQ(first.calculation_unit_price, 12.5);
    // The long text equal to the short text is dropped.
    EXPECT_EQ(first.long_text, "");
    // A blank UP still counts as the price given: it yields no price rather than letting the
    // NetPrice of 5 step in. The last item has no UP at all and takes its NetPrice.
    EXPECT_EQ(nodes[3].calculation_unit_price, std::nullopt);
    EXPECT_EQ(nodes[3].quantity, std::nullopt);
    EXPECT_EQ(nodes[6].calculation_unit_price, 7.0);
    // The long text already serves as the short text here and is not stored twice.
    EXPECT_EQ(nodes[6].long_text, "");

    const AvaImportResult result = AvaImportService::parse(
        "<GAEB><BoQ><BoQInfo><Name>RB</Name><LblBoQ>Rohbau</LblBoQ></BoQInfo><BoQBody><Itemlist>" +
            gaebItem("RNoPart=\"1\"", "<Qty>1</Qty>") + "</Itemlist></BoQBody></BoQ></GAEB>",
        QStringLiteral("Datei.X83"));
    EXPECT_EQ(result.title, "Rohbau");
    EXPECT_EQ(result.standardProfileCode, "DE_DIN");
    EXPECT_EQ(result.formatLabel, "GAEB DA XML");
    EXPECT_EQ(result.maskSpec, std::nullopt);
    EXPECT_EQ(result.note, std::nullopt);
    EXPECT_EQ(result.details, "");
    EXPECT_EQ(result.diagnostics.last().message.left(5), "GAEB:");
}

TEST(AvaImportGaebTest, CategoryWithoutLabelAndTitleFallbacks)
{
    // A label of 161 characters is too long for a title, so the stem of the file name is used,
    // without folder and extension.
    const AvaImportResult result = AvaImportService::parse(
        "<GAEB><BoQ><BoQInfo><LblTx>" + QByteArray(161, 'x') +
            "</LblTx></BoQInfo><BoQBody><BoQCtgy RNoPart=\"1\">"
            "<BoQBody><Item RNoPart=\"2\"><Qty>3</Qty></Item></BoQBody></BoQCtgy></BoQBody></BoQ></GAEB>",
        QStringLiteral("/x/LV Nord.x84"));
    // A category with no label is called "Gliederung"; an item with no text is called by its
    // number.
    EXPECT_EQ(readerOutline(result.nodes),
              QStringList({"title 1 Gliederung (0) normal", "position 1.2 Position 1.2 (2) normal"}));
    EXPECT_EQ(result.title, "LV Nord");
}

TEST(AvaImportGaebTest, WithoutBodyEveryItemIsAFlatPosition)
{
    // With no BoQBody the items are gathered from wherever they stand, here under two unrelated
    // elements, and get level 1. In the second item the blank OutlineText is passed over for the
    // next text.
    const QList<AvaImportNode> nodes = gaebNodes(
        "<a>" + gaebItem("RNoPart=\"0010\" RNoIndex=\"B\"", "<TextOutlTxt>Erst</TextOutlTxt>") + "</a><b>" +
        gaebItem("RNoPart=\"0020\"", "<OutlineText> </OutlineText><TextOutlTxt>Zweit</TextOutlTxt>") + "</b>");
    EXPECT_EQ(readerOutline(nodes), QStringList({"position 0010B Erst (1) normal", "position 0020 Zweit (1) normal"}));
}

// Read in one pass, the file still gives what its whole document says: a label after the body names
// the heading its remark was matched against, the first text of a kind goes by its start tag, and
// items before the first body or in a category's second body do not count.
TEST(AvaImportGaebTest, WhatComesLaterInTheFileStillCounts)
{
    const AvaImportResult result = AvaImportService::parse(
        "<GAEB><Item RNoPart=\"vorher\"/><Award><BoQ><BoQInfo><LblTx> </LblTx><LblBoQ/><Name>Kurzname</Name>"
        "</BoQInfo><BoQBody><BoQCtgy RNoPart=\"01\"><BoQBody><Itemlist><Remark><Description><OutlineText>"
        "<OutlTxt><TextOutlTxt>Vorbemerkung Spät</TextOutlTxt></OutlTxt></OutlineText><DetailTxt><Text><p>Erst</p>"
        "<p/><p>nach dem Titel</p></Text></DetailTxt></Description></Remark>"
        "<Item RNoPart=\"0010\" RNoIndex=\"B\"><Qty>2,5</Qty><QU>m2</QU><UP>10</UP><Item RNoPart=\"innen\">"
        "<Description><DetailTxt><p>vom inneren</p></DetailTxt></Description></Item><Description><OutlineText> "
        "</OutlineText><OutlineText>Zweiter Umriss</OutlineText><DetailTxt>eigener</DetailTxt></Description></Item>"
        "</Itemlist></BoQBody><BoQBody><Itemlist><Item RNoPart=\"nie\"/></Itemlist></BoQBody><LblTx>Spät</LblTx>"
        "</BoQCtgy></BoQBody></BoQ></Award></GAEB>",
        QStringLiteral("lv.x83"));
    // The items "vorher" and "nie" are absent, and the nested item is no node of its own. For the
    // short text the blank OutlineText is skipped and the second one is taken.
    EXPECT_EQ(readerOutline(result.nodes),
              QStringList({"title 01 Spät (0) normal", "position 01.0010B Zweiter Umriss (2) normal"}));
    ASSERT_EQ(result.nodes.size(), 2);
    // The remark's text becomes the heading's long text. Paragraphs are joined by a line break,
    // and the empty p adds an empty line between them.
    EXPECT_EQ(result.nodes[0].long_text, "Erst\n\nnach dem Titel");
    // The nested item's DetailTxt starts earlier than the outer item's own, "eigener", and
    // therefore wins.
    EXPECT_EQ(result.nodes[1].long_text, "vom inneren");
    EXPECT_EQ(result.nodes[1].quantity, 2.5);
    EXPECT_EQ(result.nodes[1].calculation_unit_price, 10.0);
    // LblTx is blank and LblBoQ empty, so the title falls through to Name.
    EXPECT_EQ(result.title, "Kurzname");

    // Without a body: nested items in the order of their start tags, the title of the first
    // non-empty element of the first name that has one.
    const AvaImportResult flat = AvaImportService::parse(
        "<GAEB><Item RNoPart=\"1\"><Qty>1</Qty><Item RNoPart=\"2\"><Qty>3</Qty></Item><DetailTxt>außen</DetailTxt>"
        "</Item><Titel> </Titel><Bezeichnung>Bez</Bezeichnung><PrjName><PrjName>innen</PrjName>außen</PrjName></GAEB>",
        QStringLiteral("lv.x83"));
    EXPECT_EQ(readerOutline(flat.nodes),
              QStringList({"position 1 außen (1) normal", "position 2 Position 2 (1) normal"}));
    // PrjName goes before Bezeichnung although it stands later in the file: the order of names
    // decides first, then the order of start tags. The outer element starts first, and its text
    // includes that of the inner one.
    EXPECT_EQ(flat.title, "innenaußen");
}

TEST(AvaImportGaebTest, PositionKinds)
{
    // The rows set the precedence: Provis before ALNSerNo, then LumpSumItem, then HourIt. Provis
    // is trimmed but its case matters. An ALNSerNo of 0 or one that is no number makes no
    // alternative, and a flag counts only as a direct child of the item.
    const struct {
        const char* children;
        const char* kind;
    } cases[] = {
        {"<Provis>WithTotal</Provis><ALNSerNo>2</ALNSerNo>", "eventual"},
        {"<Provis> WithoutTotal </Provis>", "eventual"},
        {"<Provis>withtotal</Provis>", "normal"},
        {"<ALNSerNo>2</ALNSerNo><LumpSumItem>Yes</LumpSumItem>", "alternative"},
        {"<ALNSerNo>0</ALNSerNo>", "normal"},
        {"<ALNSerNo>zwei</ALNSerNo><HourIt>Yes</HourIt>", "daywork"},
        {"<LumpSumItem>Yes</LumpSumItem><HourIt>Yes</HourIt>", "lump"},
        {"<x><LumpSumItem>Yes</LumpSumItem></x>", "normal"},
    };
    for (const auto& c : cases) {
        const QList<AvaImportNode> nodes =
            gaebNodes("<BoQBody><Itemlist>" + gaebItem("RNoPart=\"1\"", c.children) + "</Itemlist></BoQBody>");
        ASSERT_EQ(nodes.size(), 1);
        EXPECT_EQ(nodes[0].position_kind, c.kind) << c.children;
    }
}

TEST(AvaImportGaebTest, NoItemIsRefused)
{
    // Structure alone is not enough: a category without items is refused with the same message as
    // an empty root.
    for (const QByteArray& text :
         {QByteArray("<GAEB><BoQ><BoQBody><BoQCtgy RNoPart=\"1\"/></BoQBody></BoQ></GAEB>"), QByteArray("<GAEB/>"),
          // Only the first body is walked, even when a later one has items.
          QByteArray("<GAEB><BoQBody/><BoQBody><Item RNoPart=\"1\"/></BoQBody></GAEB>")})
        EXPECT_EQ(avaImportErrorOf(text, QStringLiteral("lv.x83")),
                  "Die GAEB-Datei enthält keine lesbaren LV-Positionen.");
}

TEST(AvaImportOnormTest, OutlineOfGroupsBasicTextsAndPositions)
{
    const AvaImportResult result = AvaImportService::parse(
        onormDocument(
            "<grundtextnr nr=\"03\"><grundtext><langtext><p>Grund</p><p>text</p></langtext></grundtext>"
            "<ungeteilteposition><pos-eigenschaften><stichwort>Ganz</stichwort><lvmenge>2</lvmenge>"
            "</pos-eigenschaften></ungeteilteposition>"
            "<folgeposition ftnr=\"A\"><pos-eigenschaften><stichwort> Folge  A </stichwort><lvmenge></lvmenge>"
            "<menge>12,5</menge><einheit>m2</einheit><preis><einheitspreis>3,5</einheitspreis></preis>"
            "<pzzv><wahlposition/></pzzv></pos-eigenschaften></folgeposition>"
            "<folgeposition ftnr=\"B\"><pos-eigenschaften><langtext><p>Grund</p><p>text</p></langtext>"
            "<preis><gesamt>9</gesamt><einheitspreis>3</einheitspreis></preis>"
            "<pzzv><wahlposition/><eventualposition/></pzzv></pos-eigenschaften></folgeposition>"
            "<folgeposition ftnr=\"C\"><pos-eigenschaften><langtext>Eigener\t\t Text</langtext>"
            "</pos-eigenschaften></folgeposition></grundtextnr>"),
        QStringLiteral("Halle.onlv"));
    // The follow-on positions come first and the undivided one last, although the file has it
    // before them. The letter is appended to the basic number without a dot. Position B has both
    // wahlposition and eventualposition, and eventual wins. Where stichwort is missing the number
    // makes the short text; the long text does not step in, as it would with GAEB.
    EXPECT_EQ(readerOutline(result.nodes), QStringList({
                                               "title 01 Baumeister (0) normal",
                                               "subtitle 01.02 ULG 02 (1) normal",
                                               "position 01.02.03A Folge A (2) alternative",
                                               "position 01.02.03B Position 01.02.03B (2) eventual",
                                               "position 01.02.03C Position 01.02.03C (2) normal",
                                               "position 01.02.03 Ganz (2) normal",
                                           }));
    EXPECT_EQ(result.nodes[0].long_text, "Vor\n\nKommentar");
    const AvaImportNode& a = result.nodes[2];
    EXPECT_EQ(a.long_text, "Grund\ntext");
    // The empty lvmenge is passed over for menge.
    EXPECT_EQ(a.quantity, 12.5);
    EXPECT_EQ(a.unit, "m2");
    EXPECT_EQ(a.calculation_unit_price, 3.5);
    // A follow-on repeating the basic text gets it once.
    EXPECT_EQ(result.nodes[3].long_text, "Grund\ntext");
    // The total in gesamt goes before einheitspreis, which says 3.
    EXPECT_EQ(result.nodes[3].calculation_unit_price, 9.0);
    // A text that differs is put after the basic text with an empty line between; the run of tabs
    // and blanks shrinks to one.
    EXPECT_EQ(result.nodes[4].long_text, "Grund\ntext\n\nEigener Text");
    EXPECT_EQ(result.nodes[5].quantity, 2.0);
    EXPECT_EQ(result.title, "Neubau Halle");
    EXPECT_EQ(result.maskSpec, "1122PPI/1");
    EXPECT_EQ(result.standardProfileCode, "AT_OENORM");
    EXPECT_EQ(result.formatLabel, "ÖNORM A 2063");
    EXPECT_EQ(result.validationStatus(), "ok");
    EXPECT_EQ(result.diagnostics.last().message.left(6), "A2063:");
}

TEST(AvaImportOnormTest, MaskOnlyForTheStandardsNumbers)
{
    // The accepted rows have two digits for lg and ulg, two characters for the basic number, where
    // A3 passes too, and no letter or one capital. The refused rows break this with single digits,
    // AB, a small a, or three digits in 003.
    const struct {
        const char* lg;
        const char* ulg;
        const char* basic;
        const char* letter;
        bool mask;
    } cases[] = {
        {"01", "02", "03", "A", true},  {"01", "02", "03", "", true},    {"01", "02", "A3", "B", true},
        {"1", "2", "3", "", false},     {"01", "02", "03", "AB", false}, {"01", "02", "03", "a", false},
        {"01", "02", "003", "", false},
    };
    for (const auto& c : cases) {
        // An empty letter stands for the undivided position, which has no ftnr; otherwise the
        // letter goes into a follow-on.
        const QByteArray position = QByteArray(c.letter).isEmpty()
                                        ? QByteArray("<ungeteilteposition/>")
                                        : QByteArray("<folgeposition ftnr=\"") + c.letter + "\"/>";
        const QByteArray text = "<onlv><lg-liste><lg nr=\"" + QByteArray(c.lg) + "\"><ulg-liste><ulg nr=\"" + c.ulg +
                                "\"><positionen><grundtextnr nr=\"" + c.basic + "\">" + position +
                                "</grundtextnr></positionen></ulg></ulg-liste></lg></lg-liste></onlv>";
        const AvaImportResult result = AvaImportService::parse(text, QStringLiteral("lv.onlv"));
        // Checks whether there is a mask, not its text. The position is the last node, after title
        // and subtitle, so its number names the failing row.
        EXPECT_EQ(result.maskSpec.has_value(), c.mask) << result.nodes.last().position_no.toStdString();
    }
}

TEST(AvaImportOnormTest, TitlesAndRefusals)
{
    // Without kenndaten the document rules, then the stem.
    const QByteArray bare = "<onlv><lg-liste><lg nr=\"1\"><ulg-liste><ulg><positionen><grundtextnr nr=\"3\">"
                            "<ungeteilteposition/></grundtextnr></positionen></ulg></ulg-liste></lg></lg-liste></onlv>";
    const AvaImportResult stem = AvaImportService::parse(bare, QStringLiteral("Ordner/Schule.onlb"));
    EXPECT_EQ(stem.title, "Schule");
    // An empty ULG number leaves its place empty in the position number, not in the ULG's own.
    EXPECT_EQ(readerOutline(stem.nodes), QStringList({"title 1 LG 1 (0) normal", "subtitle 1 ULG  (1) normal",
                                                      "position 1..3 Position 1..3 (2) normal"}));
    QByteArray titled = bare;
    titled.replace("<onlv>", "<onlv><Titel>Aus dem Dokument</Titel>");
    EXPECT_EQ(AvaImportService::parse(titled, QStringLiteral("a.onlv")).title, "Aus dem Dokument");

    const QString none = QStringLiteral(
        "Die ÖNORM-A2063-Datei konnte gelesen werden, enthält aber keine erkennbaren LV-/LB-Positionen.");
    // An empty list, a group without positions and a document with no list at all lead to the same
    // refusal.
    EXPECT_EQ(avaImportErrorOf("<onlv><lg-liste/></onlv>", QStringLiteral("a.onlv")), none);
    EXPECT_EQ(avaImportErrorOf("<onlv><lg-liste><lg nr=\"01\"/></lg-liste></onlv>", QStringLiteral("a.onlv")), none);
    EXPECT_EQ(avaImportErrorOf("<onlv><kopf/></onlv>", QStringLiteral("a.onlv")), none);
}

TEST(AvaImportOnormTest, WithoutOutlineTheGenericReaderTakesOver)
{
    const AvaImportResult result = AvaImportService::parse(
        "<onlv><lg nr=\"01\"><ulg nr=\"02\"><grundtextnr nr=\"03\"><ungeteilteposition mfv=\"X\"><stichwort>Wand"
        "</stichwort><menge>2</menge></ungeteilteposition></grundtextnr></ulg></lg></onlv>",
        QStringLiteral("frei.onlv"));
    // This reader builds the number from those of the enclosing elements, including grundtextnr,
    // which gives no heading of its own. The mfv value becomes a further part after a dot, unlike
    // the letter of a follow-on.
    EXPECT_EQ(readerOutline(result.nodes), QStringList({"title 01 LG 01 (0) normal", "subtitle 02 ULG 02 (1) normal",
                                                        "position 01.02.03.X Wand (2) normal"}));
    EXPECT_EQ(result.formatCode, "OENORM_A2063");
    EXPECT_EQ(result.maskSpec, std::nullopt);
}

TEST(AvaImportOnormTest, Bidder)
{
    // The name under firma is trimmed and goes before nachname, which is used only when the name
    // is blank, as in the next check.
    EXPECT_EQ(AvaImportService::a2063Bidder(
                  QStringLiteral("<onlv><bieter_auftragnehmer><firma><name> Bau GmbH </name></firma>"
                                 "<nachname>Huber</nachname></bieter_auftragnehmer></onlv>")),
              "Bau GmbH");
    EXPECT_EQ(
        AvaImportService::a2063Bidder(QStringLiteral(
            "<onlv><bieter_auftragnehmer><name> </name><nachname>Huber</nachname></bieter_auftragnehmer></onlv>")),
        "Huber");
    // A name outside bieter_auftragnehmer is not the bidder's, and text that is not XML gives an
    // empty string instead of an exception.
    EXPECT_EQ(AvaImportService::a2063Bidder(QStringLiteral("<onlv><name>Nicht</name></onlv>")), "");
    EXPECT_EQ(AvaImportService::a2063Bidder(QStringLiteral("Bieter: Bau GmbH")), "");
    EXPECT_EQ(AvaImportService::a2063Bidder(QString()), "");
}

TEST(AvaImportGenericTest, HeadingsOnThePathToPositions)
{
    // Numbers may come from different places: the outer group has its own in nummer, position
    // 1.1.1 in the nr attribute, which goes before the child oz. The titel in group 1.1 is not
    // used as its text.
    const QList<AvaImportNode> nodes = genericNodes(
        "<daten><gruppe nr=\"9\"><bezeichnung>Leer</bezeichnung></gruppe>"
        "<gruppe><nummer>1</nummer><bezeichnung>Rohbau</bezeichnung><gruppe nr=\"1.1\"><titel>x</titel>"
        "<bezeichnung>Mauern</bezeichnung>"
        "<position nr=\"1.1.1\"><oz>falsch</oz><kurztext>Wand</kurztext><menge>1 000</menge><eh>m2</eh>"
        "<einheitspreis>2,5</einheitspreis></position>"
        "<position><langtext> Nur  lang </langtext><positionsnummer>1.1.2</positionsnummer><kurztext/></position>"
        "</gruppe></gruppe><pos/><pos/><lvposition><beschreibung/></lvposition></daten>",
        QStringLiteral("XML"));
    // Group 9 has no position below it and is left out. Numbers are taken as written and not
    // joined with those of the groups. A position with neither number nor text is named by its
    // place among the positions, so the first empty pos is Position 3. The level is the number of
    // headings above it, but at least 1.
    EXPECT_EQ(readerOutline(nodes), QStringList({"title 1 Rohbau (0) normal", "subtitle 1.1 Mauern (1) normal",
                                                 "position 1.1.1 Wand (2) normal", "position 1.1.2 Nur lang (2) normal",
                                                 "position  Position 3 (1) normal", "position  Position 4 (1) normal",
                                                 "position  Position 5 (1) normal"}));
    EXPECT_EQ(nodes[2].quantity, 1000.0);
    EXPECT_EQ(nodes[2].unit, "m2");
    EXPECT_EQ(nodes[2].calculation_unit_price, 2.5);
    // Unlike with GAEB, the long text stays even where it also serves as the short text.
    EXPECT_EQ(nodes[3].long_text, "Nur lang");
}

TEST(AvaImportGenericTest, FirstMatchInTheDocumentWins)
{
    // Between two children the earlier one wins, whatever the alias order.
    const QList<AvaImportNode> nodes = genericNodes(
        "<lv><leistungsposition><nr>2</nr><oz>1</oz><designation>D</designation><stichwort>S</stichwort>"
        "</leistungsposition><Position><Menge>3</Menge><A:Bezeichnung>Mit Präfix</A:Bezeichnung></Position>"
        "<sammelposition><qty> </qty></sammelposition><nebenposition><qty>4</qty></nebenposition></lv>",
        QStringLiteral("XML"));
    // In the first position nr stands before oz and designation before stichwort, so 2 and D are
    // taken. Element names match whatever their capitals and without their prefix. The
    // sammelposition with its blank qty is left out and uses up no running number.
    EXPECT_EQ(readerOutline(nodes), QStringList({"position 2 D (1) normal", "position  Mit Präfix (1) normal",
                                                 "position  Position 3 (1) normal"}));
    EXPECT_EQ(nodes[2].quantity, 4.0);
}

TEST(AvaImportGenericTest, CrbxSetsAndLevels)
{
    const QList<AvaImportNode> nodes = genericNodes(
        "<x><kapitel><title>K</title><section><label>S</label><section><name>T</name><section><text>U</text>"
        "<section><text>V</text><item><qty>1</qty></item></section></section></section></section></kapitel>"
        "<pos><qty>1</qty></pos></x>",
        QStringLiteral("CRBX"));
    // With this tag item is a position and pos is not, although it has a quantity. The outermost
    // heading is a title and those below are subtitles, one level deeper each; the position under
    // five headings gets level 5.
    EXPECT_EQ(readerOutline(nodes),
              QStringList({"title  K (0) normal", "subtitle  S (1) normal", "subtitle  T (2) normal",
                           "subtitle  U (3) normal", "subtitle  V (4) normal", "position  Position 1 (5) normal"}));
}

TEST(AvaImportGenericTest, Pruning)
{
    const auto node = [](const char* type, int level, const char* oz) {
        AvaImportNode n;
        n.node_type = QString::fromLatin1(type);
        n.hierarchy_level = level;
        n.position_no = QString::fromLatin1(oz);
        n.short_text = QString::fromLatin1(oz);
        return n;
    };
    // A2 takes the place of A1 at the same level before a position comes, so A1 is lost; p1 then
    // brings out A and A2, and p2 needs neither again. A3 is closed by B, and C has no position
    // after it.
    const QList<AvaImportNode> pruned = AvaImportService::_pruneToPositionPaths(
        {node("title", 0, "A"), node("subtitle", 1, "A1"), node("subtitle", 1, "A2"), node("position", 2, "p1"),
         node("position", 2, "p2"), node("subtitle", 1, "A3"), node("title", 0, "B"), node("subtitle", 1, "B1"),
         node("subtitle", 2, "B11"), node("position", 3, "p3"), node("subtitle", 1, "B1"), node("position", 2, "p4"),
         node("title", 0, "C")});
    QStringList numbers;
    for (const AvaImportNode& n : pruned)
        numbers.append(n.position_no);
    // Headings without a position go; a heading met again is written again before its next
    // position, and it closes the deeper one.
    EXPECT_EQ(numbers, QStringList({"A", "A2", "p1", "p2", "B", "B1", "B11", "p3", "B1", "p4"}));
    EXPECT_TRUE(AvaImportService::_pruneToPositionPaths({}).isEmpty());
}

TEST(AvaImportHostileTest, AnExternalEntityAddsNothing)
{
    // A real file with a known word: if the entity were resolved, the word would turn up in a
    // node.
    const QString secretPath = ZarnTestEnv::freshDir() + QStringLiteral("/zugang.txt");
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("VERTRAULICH");
    secret.close();
    const QByteArray text = "<!DOCTYPE GAEB [<!ENTITY x SYSTEM \"file://" + secretPath.toUtf8() +
                            "\">]><GAEB><BoQ><BoQInfo><LblTx>&x;LV</LblTx></BoQInfo><BoQBody><Item RNoPart=\"1\">"
                            "<OutlineText>&x;</OutlineText><DetailTxt>Lang&x;</DetailTxt><QU>&x;</QU></Item>"
                            "</BoQBody></BoQ></GAEB>";
    const AvaImportResult result = AvaImportService::parse(text, QStringLiteral("lv.x83"));
    // The reference is dropped without refusing the file, and the rest of the text stays.
    EXPECT_EQ(result.title, "LV");
    ASSERT_EQ(result.nodes.size(), 1);
    // The outline text consists of the entity alone and is therefore empty, so the detail text
    // steps in.
    EXPECT_EQ(result.nodes[0].short_text, "Lang");
    EXPECT_EQ(result.nodes[0].unit, "");
    for (const AvaImportNode& n : result.nodes)
        for (const QString& field : {n.position_no, n.short_text, n.long_text, n.unit})
            EXPECT_FALSE(field.contains(u"VERTRAULICH"));
}

TEST(AvaImportHostileTest, ExpansionAndDepthAreRefused)
{
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE GAEB [<!ENTITY l0 \"gaeb\">";
    // Each entity names the one before it ten times, so l9 would unfold to a thousand million
    // times "gaeb", about 4 GB from a few hundred bytes of input.
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                  QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><GAEB><BoQBody><Item RNoPart=\"1\"><OutlineText>&l9;</OutlineText></Item></BoQBody></GAEB>";
    EXPECT_EQ(avaImportErrorOf(laughs, QStringLiteral("lv.x83")),
              "Die XML-Datei ist nicht wohlgeformt: Fehler in Zeile 1.");

    QByteArray deep = "<onlv>";
    for (int i = 0; i < 100000; ++i)
        deep += "<lg-liste>";
    // None of the elements is closed, yet the message names the depth: the limit is hit while
    // reading, before the missing end tags can matter.
    EXPECT_EQ(avaImportErrorOf(deep, QStringLiteral("lv.onlv")),
              "Die XML-Datei ist zu tief verschachtelt: mehr als 256 Ebenen in Zeile 1.");
}

TEST(AvaImportWorkerTest, ParsesOnWorkersGiveTheSameResult)
{
    // The library installer parses on a worker: parses running at once share nothing.
    QList<std::pair<QByteArray, QString>> files;
    for (const char* name : {"import_roundtrip.onlv", "import_roundtrip.X83"}) {
        QFile file(ZarnTestEnv::fixture(QStringLiteral("ava/") + QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files.append({file.readAll(), QString::fromLatin1(name)});
    }
    files.append({QByteArray("<onlv><lg nr=\"01\"><pos nr=\"1\"><menge>1.234,5</menge></pos></lg></onlv>"),
                  QStringLiteral("frei.onlv")});
    QList<AvaImportResult> serial;
    for (const auto& [bytes, name] : files)
        serial.append(AvaImportService::parse(bytes, name));
    QList<QFuture<AvaImportResult>> futures;
    // Eight rounds of three files give 24 runs that can overlap. Each lambda holds its own copies
    // of bytes and name and so does not depend on the loop variables.
    for (int round = 0; round < 8; ++round)
        for (const auto& [bytes, name] : files)
            futures.append(
                QtConcurrent::run([bytes = bytes, name = name] { return AvaImportService::parse(bytes, name); }));
    for (qsizetype i = 0; i < futures.size(); ++i) {
        // Waits for the run to end and rethrows an exception thrown in it.
        const AvaImportResult result = futures[i].result();
        // The futures were appended in the order of files, round by round, so future 7 belongs to
        // file 7 % 3 = 1.
        const AvaImportResult& expected = serial[i % files.size()];
        EXPECT_EQ(result.nodes, expected.nodes);
        EXPECT_EQ(result.diagnostics, expected.diagnostics);
        EXPECT_EQ(result.title, expected.title);
        EXPECT_EQ(result.maskSpec, expected.maskSpec);
    }
}
