/*
 * Checks the Excel workbook made for bidders at several depths: the raw zip parts, the cells
 * parsed from the sheet XML, the sheet reader, and openpyxl as an independent program. The same
 * four sample rows feed most tests, so the cell references in the expectations depend on their
 * order. The last test goes full circle: it writes the workbook, has Python fill in unit prices,
 * and reads the saved file back as an offer.
 */
#include "core/ava/lv_excel.h"

#include "core/ava/offer_files.h"
#include "core/ava/xlsx_writer.h"
#include "core/ava/xml_doc.h"
#include "core/files/xlsx_reader.h"
#include "core/security/safe_zip.h"
#include "lv_export_rows.h"

#include <gtest/gtest.h>

namespace {

// Decodes the whole archive on each call, so a test can ask for any part without keeping an
// archive open.
QByteArray excelPart(const QByteArray& workbook, const QString& name)
{
    SafeZipArchive archive = SafeZip::decode(workbook);
    return archive.read(name);
}

// Cell reference -> "s=<style> " and the cell's content (v, f or the inline text) of the sheet part.
QMap<QString, QString> excelCells(const QByteArray& workbook)
{
    QString error;
    const XmlDoc doc = XmlDoc::parseUtf8(excelPart(workbook, "xl/worksheets/sheet1.xml"), &error);
    EXPECT_FALSE(doc.isNull()) << error.toStdString();
    QMap<QString, QString> cells;
    for (int i = 0; i < doc.size(); ++i) {
        // Walks all nodes by index and keeps only the cell elements, wherever they are nested.
        if (doc.name(i) != u"c")
            continue;
        // A cell with no child element yields empty content, so a styled blank reads "s=1 ", while
        // an empty inline text reads "s=0 is:".
        const QString content = doc.firstChild(i) == XmlDoc::none
                                    ? QString()
                                    : doc.name(doc.firstChild(i)) + u':' + doc.text(doc.firstChild(i));
        // A cell without a style attribute counts as style 0.
        cells.insert(doc.attribute(i, u"r").value_or("?"),
                     "s=" + doc.attribute(i, u"s").value_or("0") + u' ' + content);
    }
    return cells;
}

// The rows land in sheet rows 4 to 7, below three header rows. They cover a heading, leading
// spaces with characters XML must escape, a position without quantity, and the control character
// 0x0B, which XML 1.0 forbids. The space after \x0B is needed: a C directly behind it would be
// read as part of the escape.
ZarnRows excelRows()
{
    return lvExportRows({
        {"t", "title", 0, "01", "Erdarbeiten", std::nullopt, "", "normal", "Vorbemerkung"},
        {"p1", "position", 1, "01.0010", "  Aushub \"A\" & <B>", 120, "m3"},
        {"p2", "position", 1, "01.0020", "Zulage", std::nullopt, "Stk", "eventual"},
        {"p3", "position", 1, "01.0030", "Beton\x0B C25", 12.5, "m3"},
    });
}

// /usr/bin/python3 with openpyxl runs the script; the exit code is -1 when either is missing.
ZarnPdfTools::Run excelPython(const QString& script)
{
    // Probes the import first, so that a missing openpyxl can be told from a script that fails.
    const ZarnPdfTools::Run check = ZarnPdfTools::run(QStringLiteral("/usr/bin/python3"),
                                                      {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    if (check.exitCode != 0)
        return {};
    return ZarnPdfTools::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
}

} // namespace

TEST(LvExcelTest, PartsInOrderAndTheSheet)
{
    const QByteArray workbook = LvExcel::forBidders(excelRows(), lvExportMeta());
    SafeZipArchive archive = SafeZip::decode(workbook);
    QStringList names;
    for (const SafeZipArchive::Entry& entry : archive.entries())
        names.append(entry.name);
    // Compared as a list, so the order of the parts in the archive counts as well as their names.
    EXPECT_EQ(names, (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                  "xl/styles.xml", "xl/worksheets/sheet1.xml"}));
    for (const QString& name : names)
        EXPECT_TRUE(archive.read(name).startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"))
            << name.toStdString();

    const QByteArray sheet = excelPart(workbook, "xl/worksheets/sheet1.xml");
    // Three rows stay in view while scrolling: project, tender and column heads.
    EXPECT_TRUE(sheet.contains(R"(<pane ySplit="3" topLeftCell="A4" activePane="bottomLeft" state="frozen"/>)"));
    EXPECT_TRUE(sheet.contains(R"(<col min="1" max="1" width="14.0" customWidth="1"/>)"));
    EXPECT_TRUE(sheet.contains(R"(<col min="7" max="7" width="15.0" customWidth="1"/>)"));

    const QMap<QString, QString> cells = excelCells(workbook);
    // Row 8 is the sum, after three header rows and four data rows. The IF keeps a total blank
    // until a unit price is entered, and SUM skips such blank texts. In B7 the control character
    // is dropped and the space behind it stays.
    const QMap<QString, QString> expected{
        {"A1", "s=1 is:P-24-017 · Wohnanlage Seestraße"},
        {"A2", "s=0 is:LV-03 · Baumeisterarbeiten · Preise in EUR, netto"},
        {"A3", "s=2 is:OZ"},
        {"G3", "s=2 is:GP"},
        {"A4", "s=1 is:01"},
        {"B4", "s=1 is:Erdarbeiten"},
        {"C4", "s=1 is:Vorbemerkung"},
        {"A5", "s=0 is:01.0010"},
        {"B5", "s=0 is:  Aushub \"A\" & <B>"},
        {"C5", "s=0 is:"},
        {"D5", "s=3 v:120.0"},
        {"E5", "s=0 is:m3"},
        {"G5", "s=3 f:IF(F5=\"\",\"\",D5*F5)"},
        {"G6", "s=3 f:IF(F6=\"\",\"\",D6*F6)"},
        {"B7", "s=0 is:Beton C25"},
        {"D7", "s=3 v:12.5"},
        {"G7", "s=3 f:IF(F7=\"\",\"\",D7*F7)"},
        {"A8", "s=1 "},
        {"B8", "s=1 is:Summe netto"},
        {"F8", "s=1 "},
        {"G8", "s=1 f:SUM(G4:G7)"},
    };
    // The fallback text makes an absent cell differ from one that is present but empty.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(cells.value(it.key(), "<keine Zelle>"), it.value()) << it.key().toStdString();
    // A heading writes A to C only; a position without quantity has no D cell; F stays empty.
    for (const char* absent : {"D4", "G4", "D6", "F5", "F6"})
        EXPECT_FALSE(cells.contains(QString::fromLatin1(absent))) << absent;
    // Texts read back through the sheet reader, which trims each cell.
    const XlsxSheet read = XlsxReader::read(workbook);
    // Indexes count from 0, so this is B5; the two leading spaces it holds in the sheet are
    // trimmed on reading.
    EXPECT_EQ(read.rows[4][1], "Aushub \"A\" & <B>");
    EXPECT_EQ(read.rows[4][2], "");
}

TEST(LvExcelTest, SheetNames)
{
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"", "LV"},
        {"  ", "LV"},
        {"LV-03", "LV-03"},
        {"Los 1/2: [Nord]", "Los 1_2_ _Nord_"},
        {"A*B?C\\D", "A_B_C_D"},
        {"Rohbau & Ausbau", "Rohbau & Ausbau"},
        {"1234567890123456789012345678901234567890", "1234567890123456789012345678901"},
    };
    for (const auto& c : cases) {
        LvExportMeta meta = lvExportMeta();
        meta.tenderCode = QString::fromUtf8(c.code);
        QString error;
        const XmlDoc doc =
            XmlDoc::parseUtf8(excelPart(LvExcel::forBidders(excelRows(), meta), "xl/workbook.xml"), &error);
        int sheet = XmlDoc::none;
        // Stops at the first sheet element.
        for (int i = 0; i < doc.size() && sheet == XmlDoc::none; ++i)
            if (doc.name(i) == u"sheet")
                sheet = i;
        ASSERT_NE(sheet, XmlDoc::none) << c.code;
        EXPECT_EQ(doc.attribute(sheet, u"name"), QString::fromUtf8(c.name)) << c.code;
    }
    // Looks at the raw bytes, because a parsed attribute no longer shows how the ampersand was
    // written. It also covers a workbook without any rows.
    EXPECT_TRUE(excelPart(LvExcel::forBidders({},
                                              [] {
                                                  LvExportMeta meta = lvExportMeta();
                                                  meta.tenderCode = "A&B";
                                                  return meta;
                                              }()),
                          "xl/workbook.xml")
                    .contains(R"(name="A&amp;B")"));
}

TEST(LvExcelTest, WriterRowsStylesAndHeader)
{
    XlsxWriter writer("Blatt");
    EXPECT_EQ(writer._headerRows(), 0);
    writer.add({QString("Titel")}, "bold");
    writer.add({QString("Kopf")}, "head");
    // Goes into rows directly, without a style name, and so does not count as a header row. An
    // empty XlsxValue writes no cell, whereas an empty QString writes an empty text cell.
    writer.rows.append({XlsxValue(), 3.0, XlsxFormula{"A1&\"x\""}, QString()});
    // Both styled rows at the top count, which puts the freeze at A3.
    EXPECT_EQ(writer._headerRows(), 2);
    const QByteArray workbook = writer.encode();
    EXPECT_TRUE(excelPart(workbook, "xl/worksheets/sheet1.xml")
                    .contains(R"(<pane ySplit="2" topLeftCell="A3" activePane="bottomLeft" state="frozen"/>)"));
    EXPECT_FALSE(excelPart(workbook, "xl/worksheets/sheet1.xml").contains("<cols>"));
    const QMap<QString, QString> cells = excelCells(workbook);
    EXPECT_FALSE(cells.contains("A3"));
    EXPECT_EQ(cells.value("B3"), "s=3 v:3.0");
    EXPECT_EQ(cells.value("C3"), "s=3 f:A1&\"x\"");
    EXPECT_EQ(cells.value("D3"), "s=0 is:");
    // Column letters have no zero digit: 26 single letters end at index 25, 676 pairs end at 701,
    // and three letters start at 702. Index 16383 is Excel's last column.
    EXPECT_EQ(XlsxWriter::_column(0), "A");
    EXPECT_EQ(XlsxWriter::_column(25), "Z");
    EXPECT_EQ(XlsxWriter::_column(26), "AA");
    EXPECT_EQ(XlsxWriter::_column(701), "ZZ");
    EXPECT_EQ(XlsxWriter::_column(702), "AAA");
    EXPECT_EQ(XlsxWriter::_column(16383), "XFD");
}

TEST(LvExcelTest, ASecondProgramOpensFillsAndSavesTheWorkbook)
{
    const QString folder = ZarnTestEnv::freshDir(QStringLiteral("excel"));
    const QString written = folder + "/lv.xlsx";
    const QString filled = folder + "/angebot.xlsx";
    LvExportMeta meta = lvExportMeta();
    meta.tenderCode = "Los 1/2: [Nord]";
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(LvExcel::forBidders(excelRows(), meta));
    // Closing flushes the data, which must be on disk before Python opens the file.
    file.close();
    // The script runs without arguments, so it takes the paths put in for %1 and %2. It prints
    // what openpyxl sees, then fills the unit prices in F5 to F7.
    const ZarnPdfTools::Run run = excelPython(QStringLiteral(R"(
import openpyxl, sys
wb = openpyxl.load_workbook(sys.argv[1] if len(sys.argv) > 1 else %1)
ws = wb.active
print(ws.title); print(ws.freeze_panes); print(ws['A1'].value)
print('|'.join(c.value for c in ws[3])); print(ws['G5'].value); print(ws['G8'].value)
print(repr(ws['B5'].value)); print(ws['A4'].font.b, ws['D4'].value, ws['D6'].value)
ws['F5'] = 12.75
ws['F6'] = 3
ws['F7'] = 101.5
wb.save(%2)
)")
                                                  .arg("'" + written + "'", "'" + filled + "'"));
    // -1 means that Python or openpyxl is missing, which skips the test; any other code but 0 is a
    // failure.
    if (run.exitCode == -1)
        GTEST_SKIP() << "/usr/bin/python3 mit openpyxl fehlt";
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // openpyxl returns formulas as text, not their results. The quoted B5 shows that the leading
    // spaces survive in the file; the final empty entry comes from the last line break.
    EXPECT_EQ(run.out.split(u'\n'), (QStringList{"Los 1_2_ _Nord_", "A4", "P-24-017 · Wohnanlage Seestraße",
                                                 "OZ|Kurztext|Langtext|Menge|EH|EP|GP", "=IF(F5=\"\",\"\",D5*F5)",
                                                 "=SUM(G4:G7)", "'  Aushub \"A\" & <B>'", "True None None", ""}));

    QFile saved(filled);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const OfferFile offer = OfferFiles::read("angebot.xlsx", saved.readAll());
    EXPECT_EQ(offer.formatLabel, "Excel");
    // Prices are keyed by the position number without its dot, so 12.75 in row 5 belongs to
    // 01.0010.
    EXPECT_EQ(offer.prices.unitPrices, (QMap<QString, double>{{"010010", 12.75}, {"010020", 3}, {"010030", 101.5}}));
}
