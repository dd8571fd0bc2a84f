/*
 * Builds small workbooks in memory with ZipBuilder and compares what XlsxReader makes of them with
 * literal rows, names and error texts. The shared fixtures form a chain: the workbook lists sheets
 * by relationship id, the relations map ids to sheet parts, and cells of type "s" point by number
 * into the shared strings. Tests that need only one sheet skip the first two links and use
 * sheetWorkbook. Later tests turn to damaged, oversized and oddly written parts, where the reader
 * must either keep what it has read or refuse with a set message.
 */
#include "core/files/xlsx_reader.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"
#include "support/test_env.h"
#include "support/zip_builder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The fourth sheet names rId9, which the relations below do not hold, so it has no part to resolve
// to.
const QByteArray workbookXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets>
<sheet name="Türen &amp; Fenster" sheetId="1" r:id="rId1"/>
<sheet name="Zweites" sheetId="2" r:id="rId2"></sheet>
<sheet name="Drittes" sheetId="3" r:id="rId3"/>
<sheet name="Verwaist" sheetId="4" r:id="rId9"/>
</sheets></workbook>)";

// rId2 and rId3 reach the same part, once by an absolute and once by a relative target. The entry
// without an Id cannot be looked up by any sheet.
const QByteArray relationsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"
 Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId3" Target="worksheets/sheet2.xml"/>
<Relationship Type="ohne Id" Target="worksheets/sheet3.xml"/>
</Relationships>)";

// Cells refer to these by position from 0: "Tür", "Fenster" joined from two formatted runs, "a
// &lt; b < c", an empty string, and a text with an invalid byte. The last literal is split after
// \xff because the hex escape would otherwise take in the letters "ad".
const QByteArray sharedXml = "<sst count=\"5\"><si><t>T\xc3\xbcr</t></si>"
                             "<si><r><rPr><b/></rPr><t>Fen</t></r><r><t xml:space=\"preserve\">ster</t></r></si>"
                             "<si><t>a &amp;lt; b &lt; c</t></si><si><t/></si><si><t>b\xff"
                             "ad</t></si></sst>";

// Holds the rows 1, 3, 4, 5, 6 and 7. Changing a cell here shifts the expectations of several
// tests, since many of them only count the six rows this sheet gives.
const QByteArray sheet1Xml = R"(<worksheet><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>
<row r="3" spans="1:6"><c r="A3"><v>3.5</v></c><c r="B3" t="b"><v>1</v></c><c r="C3" t="inlineStr"><is><t>inline</t><r><t> Text </t></r></is></c><c r="D3" t="s"><v>99</v></c><c r="E3" t="s"><v>x</v></c><c r="F3"><f>SUM(A3:A3)</f><v>3.5</v></c></row>
<row r="4" ht="30" customHeight="1"/>
<row r="5"><c r="B5" s="1"/><c r="XFE5"><v>zu weit</v></c><c r="XFD5"><v>Rand</v></c></row>
<x:row r="6"><x:c r="ab6" t="str"><x:v> a &amp;amp; b </x:v></x:c><x:c r="A6" t="e"><x:v>#DIV/0!</x:v></x:c></x:row>
<row r="7"><c t="s"><v>2</v></c><c r="A7"><v>1E-3</v></c><c r="B7" t="s"><v>2</v></c><c r="C7" t="s"><v>4</v></c></row>
</sheetData></worksheet>)";

const QByteArray sheet2Xml = R"(<worksheet><sheetData><row><c r="A1"><v>zwei</v></c></row></sheetData></worksheet>)";

// An empty first argument leaves the workbook part out altogether, while the relations stay in the
// archive. Without sheet1 the relation rId1 points at a part that does not exist.
QByteArray workbook(const QByteArray& workbook = workbookXml, bool withSheet1 = true)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>"));
    if (!workbook.isEmpty())
        zip.add(QStringLiteral("xl/workbook.xml"), workbook);
    zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml);
    zip.add(QStringLiteral("xl/sharedStrings.xml"), sharedXml);
    if (withSheet1)
        zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet1Xml);
    zip.add(QStringLiteral("xl/worksheets/sheet2.xml"), sheet2Xml);
    return zip.finish();
}

// A workbook of only a sheet part (read as sheet1 without a workbook part) and its strings.
QByteArray sheetWorkbook(const QByteArray& sheet, const QByteArray& shared = sharedXml)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("xl/sharedStrings.xml"), shared);
    zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    return zip.finish();
}

} // namespace

TEST(XlsxReaderTest, ColumnOfReference)
{
    // Letters count in base 26 with A as 1, and the result starts at 0: XFD is 24*676 + 6*26 + 4 -
    // 1 = 16383, the last column. Case does not matter, and a reference that does not start with a
    // Latin letter gives 0.
    const QList<std::pair<QString, int>> cases = {{"A1", 0}, {"Z9", 25},      {"AA3", 26},     {"ab12", 27}, {"12", 0},
                                                  {"", 0},   {"XFD1", 16383}, {"XFE1", 16384}, {"ä1", 0}};
    for (const auto& [reference, column] : cases)
        EXPECT_EQ(XlsxReader::column(reference), column) << reference.toStdString();
    // Sixteen letters exceed even a 64-bit number. The result must still lie past the last column,
    // since a wrapped value could land on a real one.
    EXPECT_GT(XlsxReader::column(QStringLiteral("ZZZZZZZZZZZZZZZZ1")), 16383);
}

TEST(XlsxReaderTest, SheetNamesOnlyWithResolvedRelationship)
{
    EXPECT_EQ(XlsxReader::sheetNames(workbook()), QStringList({"Türen & Fenster", "Zweites", "Drittes"}));
}

TEST(XlsxReaderTest, RowsOfTheFirstSheet)
{
    const QList<QStringList> rows = XlsxReader::rows(workbook());
    ASSERT_EQ(rows.size(), 6); // row 2 is not in the file; row 4 is an empty element
    // B1 is absent from the row, so an empty text fills the gap and keeps "Fenster" in the third
    // column.
    EXPECT_EQ(rows[0], QStringList({"Tür", "", "Fenster"}));
    // A shared-string number past the strings shows as the number it is, a value that is no number
    // as its text.
    EXPECT_EQ(rows[1], QStringList({"3.5", "1", "inline Text", "99", "x", "3.5"}));
    EXPECT_EQ(rows[2], QStringList());
    ASSERT_EQ(rows[3].size(), 16384); // XFE is skipped, XFD is the last column
    EXPECT_EQ(rows[3][1], QString());
    EXPECT_EQ(rows[3][16383], QStringLiteral("Rand"));
    // The row gives AB before A, in lower case and with a namespace prefix. AB is column 27, so
    // the row is 28 cells long whatever the order of its cells.
    ASSERT_EQ(rows[4].size(), 28);
    EXPECT_EQ(rows[4][0], QStringLiteral("#DIV/0!"));
    // The stored &amp;amp; is decoded exactly once, and the blanks around the value are trimmed.
    EXPECT_EQ(rows[4][27], QStringLiteral("a &amp; b"));
    // A cell without reference counts as A1 and is replaced by the later A7.
    EXPECT_EQ(rows[5], QStringList({"1E-3", "a &lt; b < c", QStringLiteral("b\uFFFDad")}));
}

TEST(XlsxReaderTest, ChoosesTheNamedSheet)
{
    const QByteArray bytes = workbook();
    const QList<QStringList> second = {{"zwei"}};
    EXPECT_EQ(XlsxReader::rows(bytes, QStringLiteral("Zweites")), second); // Target "/xl/worksheets/sheet2.xml"
    EXPECT_EQ(XlsxReader::rows(bytes, QStringLiteral("Drittes")), second); // Target "worksheets/sheet2.xml"
    // An unknown name is no error: the first sheet is read instead. The next line shows the same
    // for a sheet that is listed but has no relationship.
    EXPECT_EQ(XlsxReader::rows(bytes, QStringLiteral("Nichts")), XlsxReader::rows(bytes));
    EXPECT_EQ(XlsxReader::rows(bytes, QStringLiteral("Verwaist")).size(), 6);

    // With duplicate names the last sheet of that name wins.
    const QByteArray duplicates = workbook(R"(<workbook><sheets>
<x:sheet name="Doppelt" r:id="rId2"/><x:sheet name="Doppelt" r:id="rId1"/></sheets></workbook>)");
    EXPECT_EQ(XlsxReader::rows(duplicates, QStringLiteral("Doppelt")).size(), 6);
    // Without a name the first listed sheet is read, here rId2 with its single row, although a
    // lookup by name lands on the last one, rId1.
    EXPECT_EQ(XlsxReader::rows(duplicates), second);
}

TEST(XlsxReaderTest, AWorkbookFileReadsAsItsBytes)
{
    const QString file = ZarnTestEnv::freshDir() + QStringLiteral("/tueren.xlsx");
    {
        // The inner block closes the file, so its buffered bytes are on disk before the reader
        // opens it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(workbook());
    }
    EXPECT_EQ(XlsxReader::sheetNamesOfFile(file), XlsxReader::sheetNames(workbook()));
    EXPECT_EQ(XlsxReader::rowsOfFile(file, QStringLiteral("Zweites")), QList<QStringList>({{"zwei"}}));
    EXPECT_EQ(XlsxReader::rowsOfFile(file), XlsxReader::rows(workbook()));
}

TEST(XlsxReaderTest, WithoutWorkbookReadsSheet1)
{
    // The relations alone give no names. The rows still come from the fixed path of sheet1.
    EXPECT_EQ(XlsxReader::sheetNames(workbook(QByteArray())), QStringList());
    EXPECT_EQ(XlsxReader::rows(workbook(QByteArray())).size(), 6);
}

TEST(XlsxReaderTest, Errors)
{
    const QString noSheet = QStringLiteral("Die Excel-Datei enthält kein lesbares Tabellenblatt.");
    // Two ways to the same message: a listed sheet whose part is absent, and no workbook part with
    // no sheet1 to fall back on.
    EXPECT_EQ(errorOf([] { XlsxReader::rows(workbook(workbookXml, false)); }), noSheet);
    EXPECT_EQ(errorOf([] { XlsxReader::rows(workbook(QByteArray(), false)); }), noSheet);
    const QString damaged = QStringLiteral("Das Archiv ist beschädigt oder kein ZIP-Archiv.");
    EXPECT_EQ(errorOf([] { XlsxReader::rows(QByteArray("keine Excel-Datei")); }), damaged);
    EXPECT_EQ(errorOf([] { XlsxReader::sheetNames(QByteArray("keine Excel-Datei")); }), damaged);
}

TEST(XlsxReaderTest, FirstSheetPartIgnoresTheWorkbook)
{
    // The workbook lists sheet2 first; the fixed part is still sheet1.
    const QByteArray secondFirst = workbook(R"(<workbook><sheets><sheet name="B" r:id="rId2"/>
<sheet name="A" r:id="rId1"/></sheets></workbook>)");
    // Plain rows() would give the single row of sheet2 here, because rId2 is listed first.
    EXPECT_EQ(XlsxReader::firstSheetPartRows(secondFirst), XlsxReader::rows(workbook()));
    const QString file = ZarnTestEnv::freshDir() + QStringLiteral("/liste.xlsx");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(secondFirst);
    }
    EXPECT_EQ(XlsxReader::firstSheetPartRowsOfFile(file), XlsxReader::rows(workbook()));

    const QString noFirst = QStringLiteral("Die XLSX-Datei enthält kein lesbares erstes Tabellenblatt.");
    EXPECT_EQ(errorOf([] { XlsxReader::firstSheetPartRows(workbook(workbookXml, false)); }), noFirst);
    // A part that exists but holds just a byte order mark is refused like an absent one.
    EXPECT_EQ(errorOf([] { XlsxReader::firstSheetPartRows(sheetWorkbook("\xEF\xBB\xBF")); }), noFirst);
}

TEST(XlsxReaderTest, HostileReferencesAndEmptyElementsStayBounded)
{
    // A reference far past XFD is dropped, a self-closing cell or row is empty and swallows
    // nothing after it.
    const QByteArray sheet = R"(<worksheet><sheetData>
<row r="1"><c r="ZZZZZZZ1" t="inlineStr"><is><t>weit</t></is></c><c r="B1"/><c r="C1" t="inlineStr"><is><t>C</t></is></c></row>
<row r="2"/><row r="3"><c r="A3"><v>3</v></c><c r="B3" t="s"/><c r="C3"><v>drei</v></c></row>
</sheetData></worksheet>)";
    // ZZZZZZZ1 leaves no trace, so the first row is padded only up to C. B3 has the type of a
    // shared string but no value and must stay empty rather than show string 0.
    const QList<QStringList> expected{{"", "", "C"}, {}, {"3", "", "drei"}};
    EXPECT_EQ(XlsxReader::firstSheetPartRows(sheetWorkbook(sheet)), expected);
}

TEST(XlsxReaderTest, FirstSheetPartRefusesABomb)
{
    // 8 MiB of blanks deflate to a few KiB.
    const QByteArray sheet = "<worksheet><sheetData><row><c><v>" + QByteArray(8 << 20, ' ') + "</v></c></row>";
    QByteArray recordedHuge = sheetWorkbook(sheet);
    // Only the recorded size changes, to almost 4 GiB, while the packed data still holds about 8
    // MiB. The message names the part that was refused.
    ZipBuilder::forgeSize(recordedHuge, QStringLiteral("xl/worksheets/sheet1.xml"), 0xFFFFFFF0u);
    EXPECT_EQ(errorOf([&] { XlsxReader::firstSheetPartRows(recordedHuge); }),
              QStringLiteral("Ein Eintrag im Archiv ist zu gross (xl/worksheets/sheet1.xml)."));
    // A recorded size that lies low: unpacking stops at it.
    QByteArray recordedSmall = sheetWorkbook(sheet);
    ZipBuilder::forgeSize(recordedSmall, QStringLiteral("xl/worksheets/sheet1.xml"), 4096);
    // Any error satisfies this check, since errorOf returns "<no error>" when nothing was thrown.
    // The wording is left open, unlike in the case above.
    EXPECT_NE(errorOf([&] { XlsxReader::firstSheetPartRows(recordedSmall); }), QStringLiteral("<no error>"));
}

TEST(XlsxReaderTest, RowsWithoutEndTagsAreEachARow)
{
    QByteArray sheet = "<worksheet><sheetData>";
    for (int row = 1; row <= 3000; ++row) {
        const QByteArray r = QByteArray::number(row);
        // The missing </row> makes each row a child of the one before, so by strict XML nesting
        // the last would lie 3000 levels deep. A new row start has to end the open row instead.
        sheet += "<row r=\"" + r + "\"><c r=\"B" + r + "\"><v>" + r + "</v></c>";
    }
    sheet += "</sheetData></worksheet>";
    const QList<QStringList> rows = XlsxReader::rows(sheetWorkbook(sheet));
    ASSERT_EQ(rows.size(), 3000);
    // Every cell stands in column B, so a correct row has an empty A first. Cells merged across
    // rows would show up as a different length or count.
    EXPECT_EQ(rows.first(), QStringList({"", "1"}));
    EXPECT_EQ(rows.last(), QStringList({"", "3000"}));
}

TEST(XlsxReaderTest, DamagedSheetGivesWhatStandsBeforeTheDamage)
{
    const QByteArray row1 = "<worksheet><sheetData><row><c r=\"A1\"><v>1</v></c></row>";
    // The first entry lacks its end tag but ends where the next begins, so "a" and "b" keep the
    // numbers 0 and 1. The third is cut off and does not count, which leaves a cell pointing to 2
    // showing "2".
    const QByteArray cutStrings = "<sst><si><t>a</t><si><t>b</t></si><si><t>c";
    struct Case {
        const char* name;
        QByteArray sheet;
        QList<QStringList> rows;
        // Cases that give no strings of their own use the common fixture, where 0 is "Tür".
        QByteArray shared = sharedXml;
    };
    // What counts is whether a value was complete when the damage came. In "cut inside a value"
    // the finished A2 stays and the half-read 12 of B2 is dropped, while in "cut after a value"
    // the closed inline text is kept although its cell and row never end. In the first case the
    // end tag of the row no longer matches, so the row after it is not read.
    const QList<Case> cases = {
        {"cell without end tag",
         "<worksheet><sheetData><row><c r=\"A1\"><v>1</v><c r=\"C1\" t=\"s\"><v>0</v></row>"
         "<row><c r=\"A2\"><v>nie</v></c></row></sheetData></worksheet>",
         {{"1", "", "Tür"}}},
        {"cut inside a value", row1 + "<row><c r=\"A2\"><v>2</v></c><c r=\"B2\"><v>12", {{"1"}, {"2"}}},
        {"cut after a value", row1 + "<row><c r=\"B2\" t=\"inlineStr\"><is><t>a</t></is>", {{"1"}, {"", "a"}}},
        {"broken markup", row1 + "<row <</sheetData></worksheet>", {{"1"}}},
        {"not XML", "keine Tabelle", {}},
        {"shared strings cut off",
         "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
         "<c r=\"C1\" t=\"s\"><v>2</v></c></row></sheetData></worksheet>",
         {{"a", "b", "2"}},
         cutStrings},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XlsxReader::rows(sheetWorkbook(c.sheet, c.shared)), c.rows) << c.name;
}

TEST(XlsxReaderTest, ValuesAsStored)
{
    // The five predefined entities and character references are decoded; nothing declared in
    // the file is expanded, and a reference to a character XML forbids stays text.
    const QByteArray bomb = "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>";
    // Decoding happens in one pass, so &#38;lt; gives the text &lt; and not <. The number
    // 4294967361 is 2^32 + 65 and would turn into "A" if it wrapped at 32 bits. A capital X,
    // missing digits or a missing semicolon leave a reference as text. The last prolog declares
    // ISO-8859-1, yet the bytes are read as UTF-8.
    const QList<std::tuple<QByteArray, QByteArray, QString>> cases = {
        {"", "&#65;&amp;#66;&amp;", "A&#66;&"},
        {"", "T&#252;r &#xFC;&#xfc; &#x1F6AA;", "T\xc3\xbcr \xc3\xbc\xc3\xbc \xf0\x9f\x9a\xaa"},
        {"", "&#38;lt; &#60;b&#62;", "&lt; <b>"},
        {"", "&#0;&#xD800;&#x110000;&#4294967361;&#XFC;&#;&#x;&#252",
         "&#0;&#xD800;&#x110000;&#4294967361;&#XFC;&#;&#x;&#252"},
        {bomb, "&b;&#98;", "&b;b"},
        {"", "a & b &nbsp;", "a & b &nbsp;"},
        {"", "<![CDATA[a&amp;<b>]]> &lt;", "a&amp;<b> <"},
        {"", "1<!-- Kommentar & mehr -->2", "12"},
        {bomb, "&b;", "&b;"},
        {"\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "T\xc3\xbcr", "Tür"},
        // A byte that is no UTF-8 stands as the replacement character; the part reads on.
        {"", "T\xfcr", "T\xef\xbf\xbdr"},
    };
    for (const auto& [prolog, value, expected] : cases) {
        const QByteArray sheet =
            prolog + "<worksheet><sheetData><row><c t=\"str\"><v>" + value + "</v></c></row></sheetData></worksheet>";
        EXPECT_EQ(XlsxReader::rows(sheetWorkbook(sheet)), QList<QStringList>{QStringList{expected}})
            << value.constData();
    }
}

TEST(XlsxReaderTest, CharacterReferencesInSheetNamesAndAcrossPieces)
{
    // How writers store non-ASCII text; a value long enough to reach the XML reader in several
    // pieces, so that pieces end inside references.
    const QByteArray names = R"(<workbook><sheets><sheet name="Deckblatt" r:id="rId1"/>
<sheet name="T&#252;ren &amp;#252;" r:id="rId2"/></sheets></workbook>)";
    const QByteArray bytes = workbook(names);
    // In the second name &#252; becomes ü, while &amp;#252; loses just its outer layer and stays
    // readable as &#252;. The lookup below needs that decoded form.
    EXPECT_EQ(XlsxReader::sheetNames(bytes), QStringList({"Deckblatt", "Türen &#252;"}));
    EXPECT_EQ(XlsxReader::rows(bytes, QStringLiteral("Türen &#252;")), QList<QStringList>({{"zwei"}}));

    // Each repeat is 12 bytes, so the value takes 240,000 bytes in the sheet and becomes 40,000
    // characters. The short cell after it shows that the reader is back in step once the long
    // value ends.
    const QByteArray sheet =
        "<worksheet><sheetData><row><c t=\"str\"><v>" + QByteArray("&#252;&#xe4;").repeated(20000) +
        "</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Ende</t></is></c></row></sheetData></worksheet>";
    const QList<QStringList> rows = XlsxReader::rows(sheetWorkbook(sheet));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0] == QStringList({QStringLiteral("üä").repeated(20000), QStringLiteral("Ende")}));
}

TEST(XlsxReaderTest, LargeSheetKeepsEntitiesAndSectionsWhole)
{
    // Values long enough to reach the XML reader in several pieces, so pieces end inside
    // references, characters of several bytes and a CDATA section.
    const QByteArray references = QByteArray("&amp;&&lt;\xe2\x82\xac").repeated(20000) + "|";
    // Inside the section &amp; is plain text and must come out undecoded, wherever a piece happens
    // to end.
    const QByteArray section = "<![CDATA[" + QByteArray("x&amp;").repeated(20000) + "]]>";
    QByteArray sheet = "<worksheet><sheetData>";
    for (int i = 0; i < 3; ++i)
        sheet +=
            "<row><c t=\"str\"><v>" + references + "</v></c><c r=\"B1\" t=\"str\"><v>" + section + "</v></c></row>";
    sheet += "</sheetData></worksheet>";
    const QStringList expected = {QStringLiteral("&&<€").repeated(20000) + QStringLiteral("|"),
                                  QStringLiteral("x&amp;").repeated(20000)};
    const QList<QStringList> rows = XlsxReader::rows(sheetWorkbook(sheet));
    ASSERT_EQ(rows.size(), 3);
    for (const QStringList& row : rows)
        EXPECT_TRUE(row == expected); // the texts are too long to print
}

TEST(XlsxReaderTest, RefusesASheetPaddedPastTheCellLimit)
{
    // One cell at XFD in each row: a small file whose padded rows would take gigabytes.
    QByteArray sheet = "<worksheet><sheetData>";
    // Each row is padded to 16384 cells, so 244 rows make 3,997,696 and row 245 passes the
    // 4,000,000. All 20000 would come to 327,680,000.
    for (int row = 1; row <= 20000; ++row)
        sheet += "<row><c r=\"XFD" + QByteArray::number(row) + "\"><v>1</v></c></row>";
    sheet += "</sheetData></worksheet>";
    EXPECT_EQ(errorOf([&] { XlsxReader::rows(sheetWorkbook(sheet)); }),
              QStringLiteral("Die Tabelle ist zu groß: Ihre Zeilen umfassen bis zur jeweils letzten Zelle mehr "
                             "als 4.000.000 Zellen."));
}

TEST(XlsxReaderTest, FirstSheetWithOutlineLevelsAndCellsWithoutReference)
{
    // A writer may leave out the references: each such cell follows the one before it.
    const XlsxSheet sheet = XlsxReader::read(sheetWorkbook(
        "<worksheet><sheetData><row outlineLevel=\"2\"><c><v>a</v></c><c><v>b</v></c><c r=\"D1\"><v>d</v></c>"
        "<c><v>e</v></c></row><row outlineLevel=\"x\"><c r=\"B2\"><v>B</v></c><c><v>C</v></c></row>"
        "<row><c><v>neu</v></c></row></sheetData></worksheet>"));
    // D1 leaves a gap at C, and the cell after it goes on at E. Counting starts again at A in the
    // next row, as "neu" shows.
    EXPECT_EQ(sheet.rows, (QList<QStringList>{{"a", "b", "", "d", "e"}, {"", "B", "C"}, {"neu"}}));
    // One level for each row: a value that is no number counts as 0, just like a missing
    // attribute.
    EXPECT_EQ(sheet.outlineLevels, (QList<int>{2, 0, 0}));
}
