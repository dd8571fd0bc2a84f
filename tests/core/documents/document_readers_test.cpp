/*
 * Checks how CSV text, XLSX workbooks and DOCX documents are turned into rows, named sheets and
 * blocks, and which message comes out when the input cannot be read. The CSV cases pass strings
 * straight to the reader, and only the preview case writes real files. XLSX and DOCX cases wrap
 * small hand-written XML in a ZIP archive built in memory, so the path from archive to result is
 * covered; a few call a single parsing step directly. Error cases go through errorOf and compare
 * the German wording exactly, so changing a message in a reader means changing it here too.
 */
#include "core/documents/document_csv.h"
#include "core/documents/docx_reader.h"
#include "core/files/xlsx_reader.h"
#include "support/error_of.h"
#include "support/test_env.h"
#include "support/zip_builder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

// ---- CSV ----

TEST(DocumentCsvTest, SeparatorComesFromTheFirstLineWithContent)
{
    // One of each: ";" wins a tie; more commas: ","; a blank first line is passed over.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("a;b,c\n1,2;3")), (Rows{{"a", "b,c"}, {"1,2", "3"}}));
    // The blank line is passed over only for choosing the separator: it stays in the result as a
    // row whose cell keeps its two spaces. The next line has two commas against one semicolon, so
    // the comma holds for the whole text and "1;2" is a single cell.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("  \r\na,b,c;d\n1;2")),
              (Rows{{"  "}, {"a", "b", "c;d"}, {"1;2"}}));
    // With neither separator present the line remains one cell.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("nur Text")), (Rows{{"nur Text"}}));
}

TEST(DocumentCsvTest, QuotesLineEndsAndEmptyLines)
{
    // A separator inside quotes does not split the field, and a doubled quote stands for one quote
    // character.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("x;\"a;b\";\"sag \"\"ja\"\"\"")),
              (Rows{{"x", "a;b", "sag \"ja\""}}));
    // CR LF inside quotes stays as two characters; outside it ends one line.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("\"Zeile 1\r\nZeile 2\";b\r\nc;d\r\n")),
              (Rows{{"Zeile 1\r\nZeile 2", "b"}, {"c", "d"}}));
    // An empty middle line is a row of one empty cell; the last line end adds none; a lone CR ends
    // a line; a quote inside an unquoted field opens quoting.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("a;b\n\nc\rd;e\"f;g\"\n")),
              (Rows{{"a", "b"}, {""}, {"c"}, {"d", "ef;g"}}));
    // A separator at the end of a line opens one more, empty cell, so ";" alone is two cells, even
    // when no line end follows.
    EXPECT_EQ(DocumentCsv::readCsvRows(QStringLiteral("a;\n;")), (Rows{{"a", ""}, {"", ""}}));
    // Empty text has no rows at all, unlike an empty line between others, which is a row with one
    // empty cell.
    EXPECT_TRUE(DocumentCsv::readCsvRows(QString()).isEmpty());
}

TEST(DocumentCsvTest, PreviewTextIsStrictUtf8AndBounded)
{
    const QString dir = ZarnTestEnv::freshDir();
    // Returns the path of the written file. The local QFile closes when the lambda returns, so the
    // bytes are on disk before the reader opens the path. EXPECT is used because ASSERT would need
    // a void return type here.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The three leading bytes are the UTF-8 byte order mark, which must not show up in the text. A
    // hex escape takes in every hex digit after it, so a letter from a to f directly behind one
    // would change the byte.
    EXPECT_EQ(DocumentCsv::readPreviewText(write(QStringLiteral("a.csv"), "\xEF\xBB\xBFT\xC3\xBCr;1")),
              QStringLiteral("Tür;1"));
    // The byte FC is "ü" in Latin-1 but never occurs in UTF-8. The whole file is refused instead
    // of showing a replacement character.
    EXPECT_EQ(errorOf([&] { DocumentCsv::readPreviewText(write(QStringLiteral("b.csv"), "T\xFCr")); }),
              QStringLiteral("Die Datei ist kein gültiger UTF-8-Text."));
    EXPECT_EQ(errorOf([&] { DocumentCsv::readPreviewText(dir + QStringLiteral("/fehlt.txt")); }),
              QStringLiteral("Die Datei kann nicht geöffnet werden."));
    QFile large(dir + QStringLiteral("/gross.log"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused. The size follows the
    // constant, while the expected message carries its 128 MB as plain text.
    ASSERT_TRUE(large.resize(DocumentCsv::previewTextLimit + 1)); // sparse, nothing written
    large.close();
    EXPECT_EQ(errorOf([&] { DocumentCsv::readPreviewText(large.fileName()); }),
              QStringLiteral("Die Datei ist zu groß für die Vorschau (über 128 MB)."));
}

// ---- XLSX ----

QByteArray sheetsWorkbook(const QByteArray& workbook, const QByteArray& relations,
                          const QList<std::pair<QString, QByteArray>>& parts, const QByteArray& shared = {})
{
    // An empty workbook, relations or shared argument leaves that part out of the archive
    // altogether, which is how the tests get incomplete packages. Entries in parts are added even
    // when their content is empty.
    ZipBuilder zip;
    if (!workbook.isEmpty())
        zip.add(QStringLiteral("xl/workbook.xml"), workbook);
    if (!relations.isEmpty())
        zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), relations);
    if (!shared.isEmpty())
        zip.add(QStringLiteral("xl/sharedStrings.xml"), shared);
    for (const auto& [name, xml] : parts)
        zip.add(name, xml);
    return zip.finish();
}

// The text goes into the XML as it is, so markup characters in it must already be escaped by the
// caller.
QByteArray oneCellSheet(const QByteArray& text)
{
    return "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + text +
           "</t></is></c></row></sheetData>"
           "</worksheet>";
}

TEST(DocumentXlsxTest, ColumnIndexOfReferences)
{
    // The letters are base 26 digits with A as 1, less one at the end: XFD is 24*676 + 6*26 + 4 -
    // 1 = 16383. Lower case counts alike, the row number is ignored, and a reference without
    // letters gives column 0.
    const QList<std::pair<QString, int>> cases = {{"A1", 0}, {"z7", 25}, {"AA10", 26}, {"XFD1", 16383}, {"12", 0}};
    for (const auto& [reference, column] : cases)
        EXPECT_EQ(XlsxReader::column(reference), column) << reference.toStdString();
}

TEST(DocumentXlsxTest, CellsOfARow)
{
    const QByteArray shared = "<sst><si><t>null</t></si><si><t>eins</t></si></sst>";
    // A cell's reference sets its column, so D5 alone gets three empty cells in front, while a
    // cell without a reference lands in the first column. The cell at ZZZZZ11 is dropped and does
    // not widen its row. Inline text joins the plain part and the run to "inline".
    const QByteArray sheet = R"(<worksheet><sheetData>
<row r="1"><c r="A1" t="s"><v>7</v></c><c r="B1" t="s"><v></v></c><c r="C1" t="s"><v>1</v></c><c r="D1" t="s"/></row>
<row r="5"><c r="D5"><v>vier</v></c></row>
<row r="6"><c r="B6"><v>alt</v></c><c r="B6"><v>neu</v></c></row>
<row r="9"><c><v>ohne</v></c></row>
<row r="10"/>
<row r="11"><c r="ZZZZZ11"><v>weit</v></c><c r="B11" t="inlineStr"><is><t>in</t><r><t>line</t></r></is></c></row>
</sheetData></worksheet>)";
    // An "s" number past the strings shows as itself, an empty one as nothing; rows in document
    // order without the gaps of their numbers; the later of two equal references wins.
    EXPECT_EQ(XlsxReader::readXlsxSheetRows(sheet, {"null", "eins"}),
              (Rows{{"7", "", "eins", ""}, {"", "", "", "vier"}, {"", "neu"}, {"ohne"}, {}, {"", "inline"}}));
    // The same sheet again through a whole archive, with the strings now parsed from their own
    // part. There is no workbook part, so the sheet is found by its fixed name.
    const QList<XlsxNamedSheet> sheets = XlsxReader::readXlsxSheets(
        sheetsWorkbook({}, {}, {{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}}, shared));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].rows[0], QStringList({"7", "", "eins", ""}));
}

TEST(DocumentXlsxTest, TargetsResolveUnderXl)
{
    // Relative targets start in xl/, and one already starting with xl/ does not get it twice. In
    // the last case the first ".." removes xl, while the second has nothing left to remove and
    // stays in the path.
    const QList<std::pair<QString, QString>> cases = {
        {"/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"worksheets\\sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"../xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"worksheets/a/../sheet2.xml", "xl/worksheets/sheet2.xml"},
        // Above the package: nothing is taken out past its root.
        {"../../sheet2.xml", "../sheet2.xml"},
    };
    for (const auto& [target, path] : cases)
        EXPECT_EQ(XlsxReader::sheetTargetPath(target), path) << target.toStdString();
}

TEST(DocumentXlsxTest, SheetsOfTheWorkbook)
{
    // The part alt.xml exists and holds the text "alt", so taking the first rId2 instead of the
    // later one would show up in the result. The target of rId4 is never added to the archive.
    const QByteArray relations = R"(<Relationships>
<Relationship Id="rId1" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Target="/xl/worksheets/alt.xml"/>
<Relationship Id="rId2" Target="..\xl\worksheets\sheet2.xml"/>
<Relationship Id="rId3" Target="worksheets/leer.xml"/>
<Relationship Id="rId4" Target="worksheets/fehlt.xml"/></Relationships>)";
    // A sheet without a name counts the sheets read before it; an empty or missing part and an
    // unknown relationship are left out; the later of two equal ids wins; "id" without prefix.
    const QByteArray workbook = R"(<workbook><sheets>
<sheet name="Leer" r:id="rId3"/><sheet name="Fehlt" r:id="rId4"/><sheet name="Unbekannt" r:id="rId9"/>
<sheet name="Kosten &amp; Termine" sheetId="1" r:id="rId1"/><sheet sheetId="2" id="rId2"/></sheets></workbook>)";
    const QList<XlsxNamedSheet> sheets =
        XlsxReader::readXlsxSheets(sheetsWorkbook(workbook, relations,
                                                  {{QStringLiteral("xl/worksheets/sheet1.xml"), oneCellSheet("eins")},
                                                   {QStringLiteral("xl/worksheets/sheet2.xml"), oneCellSheet("zwei")},
                                                   {QStringLiteral("xl/worksheets/alt.xml"), oneCellSheet("alt")},
                                                   {QStringLiteral("xl/worksheets/leer.xml"), "\xEF\xBB\xBF"}}));
    // The unnamed sheet is fifth in the workbook but becomes "Tabelle 2", because just one sheet
    // was read before it.
    EXPECT_EQ(sheets, (QList<XlsxNamedSheet>{{"Kosten & Termine", {{"eins"}}}, {"Tabelle 2", {{"zwei"}}}}));
}

TEST(DocumentXlsxTest, FallbackSheetAndNothingReadable)
{
    // Relationships that resolve nowhere: the first sheet part under its fixed name.
    const QByteArray workbook = R"(<workbook><sheets><sheet name="Daten" r:id="rId5"/></sheets></workbook>)";
    // The workbook asks for rId5, which is not listed here. The fallback sheet therefore gets the
    // counted name "Tabelle 1" and not "Daten".
    const QByteArray relations = R"(<Relationships><Relationship Id="rId1" Target="x.xml"/></Relationships>)";
    EXPECT_EQ(XlsxReader::readXlsxSheets(sheetsWorkbook(
                  workbook, relations, {{QStringLiteral("xl/worksheets/sheet1.xml"), oneCellSheet("a")}})),
              (QList<XlsxNamedSheet>{{"Tabelle 1", {{"a"}}}}));
    const QString none = QStringLiteral("Keine lesbaren Tabellenblätter.");
    // The fallback part may be absent, as here, or present but empty, as in the next check; both
    // end in the same message.
    EXPECT_EQ(errorOf([&] { XlsxReader::readXlsxSheets(sheetsWorkbook(workbook, relations, {})); }), none);
    EXPECT_EQ(errorOf([&] {
                  XlsxReader::readXlsxSheets(
                      sheetsWorkbook({}, {}, {{QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray()}}));
              }),
              none);
    EXPECT_EQ(errorOf([] { XlsxReader::readXlsxSheets(QByteArray("kein ZIP")); }),
              QStringLiteral("Das Archiv ist beschädigt oder kein ZIP-Archiv."));
}

TEST(DocumentXlsxTest, TheCellLimitCountsAllSheets)
{
    // Two sheets each under the limit, together over it.
    QByteArray half = "<worksheet><sheetData>";
    // One cell at XFD makes a row 16384 cells wide, so little XML yields many cells. The row count
    // is rounded down and raised by one, which puts each sheet just over half the limit. With a
    // limit of 1,000,000, for instance, that would be 31 rows or 507,904 cells per sheet, and
    // 1,015,808 for both.
    for (int row = 0; row < int(XlsxReader::cellLimit / 2 / 16384) + 1; ++row)
        half += "<row><c r=\"XFD1\"><v>1</v></c></row>";
    half += "</sheetData></worksheet>";
    const QByteArray workbook = R"(<workbook><sheets><sheet name="A" r:id="r1"/><sheet name="B" r:id="r2"/>
</sheets></workbook>)";
    const QByteArray relations = R"(<Relationships><Relationship Id="r1" Target="worksheets/a.xml"/>
<Relationship Id="r2" Target="worksheets/b.xml"/></Relationships>)";
    const QByteArray bytes =
        sheetsWorkbook(workbook, relations,
                       {{QStringLiteral("xl/worksheets/a.xml"), half}, {QStringLiteral("xl/worksheets/b.xml"), half}});
    EXPECT_EQ(errorOf([&] { XlsxReader::readXlsxSheets(bytes); }), XlsxReader::cellLimitMessage());
}

// ---- DOCX ----

QByteArray docxOf(const QByteArray& body)
{
    ZipBuilder zip;
    zip.add(QStringLiteral("word/document.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                body + "</w:body></w:document>");
    return zip.finish();
}

DocxBlock paragraph(const QString& text, bool heading = false, bool listItem = false)
{
    DocxBlock block;
    block.text = text;
    block.heading = heading;
    block.listItem = listItem;
    return block;
}

DocxBlock table(const Rows& rows)
{
    DocxBlock block;
    block.rows = rows;
    return block;
}

TEST(DocumentDocxTest, ParagraphsHeadingsAndListItems)
{
    // Seven paragraphs give five blocks: the one with only spaces and a tab and the self-closing
    // one are left out. In the last paragraph the runs join without a gap, and the tab stop
    // defined in its properties adds no character, while a tab inside a run becomes "\t" and a
    // break "\n".
    const QByteArray body = R"(
<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Baubeschreibung</w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="Überschrift1"/></w:pPr><w:r><w:t>Rohbau</w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="berschrift2"/></w:pPr><w:r><w:t>Keller</w:t></w:r></w:p>
<w:p><w:pPr><w:pStyle w:val="Listenabsatz"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Erdarbeiten</w:t></w:r></w:p>
<w:p><w:r><w:t xml:space="preserve">   </w:t></w:r><w:r><w:tab/></w:r></w:p>
<w:p/>
<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr><w:r><w:t>Wand</w:t></w:r><w:r><w:t>fl</w:t></w:r><w:r><w:t xml:space="preserve">äche</w:t><w:tab/><w:t>12 m²</w:t><w:br/><w:t>&amp;lt; &lt; &#252; &#39;</w:t></w:r></w:p>
)";
    const QList<DocxBlock> blocks = DocxReader::readDocxBlocks(docxOf(body));
    // Word's own style ids drop the umlaut: "berschrift2".
    const QList<DocxBlock> expected = {
        paragraph(QStringLiteral("Baubeschreibung"), true),
        paragraph(QStringLiteral("Rohbau"), true),
        paragraph(QStringLiteral("Keller"), true),
        paragraph(QStringLiteral("Erdarbeiten"), false, true),
        paragraph(QStringLiteral("Wandfläche\t12 m²\n&lt; < &#252; '")),
    };
    EXPECT_EQ(blocks, expected);
}

TEST(DocumentDocxTest, TablesStayWholeAndBalanced)
{
    // Cell text is trimmed, so " B1 " becomes "B1". The self-closing row adds no row, and the
    // remaining rows keep their own lengths of three and two cells without being evened out.
    const QByteArray body = R"(<w:p><w:r><w:t>Vor</w:t></w:r></w:p>
<w:tbl><w:tblPr/><w:tr><w:tc/><w:tc><w:p><w:r><w:t> B1 </w:t></w:r></w:p></w:tc><w:tc><w:tcPr/></w:tc></w:tr>
<w:tr/>
<w:tr><w:tc><w:p><w:r><w:t>außen</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>innen</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc><w:tc><w:p><w:r><w:t>C2</w:t></w:r></w:p></w:tc></w:tr>
</w:tbl>
<w:tbl><w:tr/></w:tbl>
<w:p><w:r><w:t>Nach</w:t></w:r></w:p>)";
    // A self-closing cell stays empty and does not take its neighbour's text; the inner table
    // stays in its outer cell, which goes on after it; a table without a cell is no block.
    const QList<DocxBlock> expected = {
        paragraph(QStringLiteral("Vor")),
        table({{"", "B1", ""}, {"außen\ninnen", "C2"}}),
        paragraph(QStringLiteral("Nach")),
    };
    EXPECT_EQ(DocxReader::readDocxBlocks(docxOf(body)), expected);
}

TEST(DocumentDocxTest, DecodingAndErrors)
{
    // Decoding is a single pass: "&amp;lt;" ends as "&lt;" and is not decoded again to "<". Of the
    // numeric references here only "&#39;" is replaced; "&#60;" stays as written.
    EXPECT_EQ(DocxReader::xmlDecode(QStringLiteral("&amp;lt; &lt;&gt;&quot;&apos;&#39;&#60;&amp;amp;")),
              QStringLiteral("&lt; <>\"''&#60;&amp;"));
    // Without a body element the whole text is read; prefixes other than w count alike.
    EXPECT_EQ(DocxReader::blocksOfDocument(u"<x:p><x:r><x:t>ohne Body</x:t></x:r></x:p>"),
              (QList<DocxBlock>{paragraph(QStringLiteral("ohne Body"))}));
    // An empty body is a valid document with no blocks, whereas a workbook without a readable
    // sheet is an error.
    EXPECT_TRUE(DocxReader::readDocxBlocks(docxOf(QByteArray())).isEmpty());
    // A sound archive that lacks the main part has its own message naming that part, distinct from
    // the one for bytes that are no ZIP.
    ZipBuilder other;
    other.add(QStringLiteral("word/other.xml"), "<w:document/>");
    EXPECT_EQ(errorOf([&] { DocxReader::readDocxBlocks(other.finish()); }), QStringLiteral("word/document.xml fehlt."));
    EXPECT_EQ(errorOf([] { DocxReader::readDocxBlocks(QByteArray("kein ZIP")); }),
              QStringLiteral("Das Archiv ist beschädigt oder kein ZIP-Archiv."));
}

} // namespace
