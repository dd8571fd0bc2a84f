/*
 * Feeds files built in memory to OfferFiles::read and checks the OfferFile it returns: a format
 * label, unit prices keyed by normalised position number and, where the format carries them,
 * bidder, discount, summary and PDF attachments. The file name matters as much as the bytes,
 * because its extension selects the reader: the same SIA text gives different results as .01s and
 * as .451. Input that cannot be read is expected to end in an error with a fixed German sentence,
 * which errorOf picks up for comparison.
 */
#include "core/ava/offer_files.h"

#include "core/ava/lv_structure_import.h"
#include "core/ava/sia451.h"
#include "core/estimate/benchmark_import_state.h"
#include "core/files/xlsx_reader.h"
#include "sia451_records.h"
#include "support/error_of.h"
#include "support/xlsx_builder.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace {

// A workbook from its sheet part and, when given, the shared strings, workbook and relations.
QByteArray offerWorkbook(const QByteArray& sheetRows, const QByteArray& shared = {}, const QByteArray& workbook = {},
                         const QByteArray& relations = {}, const QString& sheetPath = "xl/worksheets/sheet1.xml")
{
    // Parts passed as empty are left out of the archive altogether, so a bare sheet must be
    // readable without a workbook part, relations or shared strings.
    ZipBuilder zip;
    if (!workbook.isEmpty())
        zip.add("xl/workbook.xml", workbook);
    if (!relations.isEmpty())
        zip.add("xl/_rels/workbook.xml.rels", relations);
    if (!shared.isEmpty())
        zip.add("xl/sharedStrings.xml", "<sst>" + shared + "</sst>");
    zip.add(sheetPath, "<worksheet><sheetData>" + sheetRows + "</sheetData></worksheet>");
    return zip.finish();
}

// An empty offerXml leaves the offer entry out, which is how the missing-offer error is provoked.
// The extra entries come first, so the reader must find the offer by name and not by its place in
// the archive.
QByteArray offerAnkx(const QByteArray& offerXml, std::initializer_list<std::pair<const char*, QByteArray>> more = {})
{
    ZipBuilder zip;
    for (const auto& [name, bytes] : more)
        zip.add(QString::fromUtf8(name), bytes);
    // The backslash is deliberate: the entry must be found as Offer/offer.xml although the archive
    // spells the path with the other separator.
    if (!offerXml.isEmpty())
        zip.add("Offer\\offer.xml", offerXml);
    return zip.finish();
}

} // namespace

TEST(OfferFilesTest, EveryWorkbookReaderKeepsTheCellLimit)
{
    // One cell at XFD in each of 300 rows: under 20 KB, but more padded cells than any table may have.
    QByteArray rows;
    // XFD is column 16,384, so padding every row to its last cell would make 300 × 16,384 =
    // 4,915,200 cells out of 600 real ones.
    for (int row = 1; row <= 300; ++row)
        rows += "<row><c r=\"A" + QByteArray::number(row) + "\"><v>1</v></c><c r=\"XFD" + QByteArray::number(row) +
                "\"><v>1</v></c></row>";
    const QByteArray workbook = offerWorkbook(rows);
    // Taking the sentence from XlsxReader ties the three import paths below to one shared refusal;
    // a path with its own limit or wording fails here.
    const QString refusal = XlsxReader::cellLimitMessage();
    EXPECT_EQ(errorOf([&] { OfferFiles::read(QStringLiteral("Angebot.xlsx"), workbook); }), refusal);
    EXPECT_EQ(errorOf([&] { LvImportInput::fromFile(QStringLiteral("Struktur.xlsx"), workbook); }), refusal);
    EXPECT_EQ(
        errorOf([&] { BenchmarkImportState::rowsOfFile(QStringLiteral("BKI.xlsx"), workbook, CostSystem::din276); }),
        refusal);
    // A workbook without a sheet gives the one reader's sentence.
    EXPECT_EQ(
        errorOf([&] { OfferFiles::read(QStringLiteral("Angebot.xlsx"), offerWorkbook({}, {}, {}, {}, "x.xml")); }),
        "Die Excel-Datei enthält kein lesbares Tabellenblatt.");
}

TEST(OfferFilesTest, ExcelAndCsvPrices)
{
    // The header is the third row, after a title and a blank line, so it has to be searched for.
    // Dots and spaces drop out of the position numbers, and "1.234,50" is read in German notation
    // as 1234.5.
    QList<QStringList> rows{{"Angebot Muster AG"},
                            {""},
                            {"Pos.", "Kurztext", "Einheitspreis (EUR)"},
                            {"01.02.0010", "Aushub", "12,50"},
                            {"01 02 0020", "Beton", "1.234,50"}};
    // The upper-case extension still selects the Excel reader, while fileName keeps the spelling
    // it was given.
    const OfferFile excel = OfferFiles::read("Angebot.XLSX", XlsxBuilder::workbook(rows));
    EXPECT_EQ(excel.formatLabel, "Excel");
    EXPECT_EQ(excel.prices.unitPrices, (QMap<QString, double>{{"01020010", 12.5}, {"01020020", 1234.5}}));
    EXPECT_EQ(excel.prices.fileName, "Angebot.XLSX");
    EXPECT_EQ(excel.bidder, "");

    // Thirty leading rows put the header in row 31, which is too late to be found. Removing one
    // moves it to row 30, the last row that is searched.
    QList<QStringList> late(30, QStringList{"Vorspann"});
    late.append(QStringList{"OZ", "EP"});
    late.append(QStringList{"1", "2"});
    EXPECT_EQ(errorOf([&] { OfferPrices::fromRows(late, "x.xlsx"); }), "Keine Kopfzeile mit „OZ“ und „EP“ gefunden.");
    late.removeAt(0);
    EXPECT_EQ(OfferPrices::fromRows(late, "x.xlsx").unitPrices.value("1"), 2.0);

    // Rows without a number, without a numeric price ("auf Anfrage") or with too few fields are
    // skipped without an error. For the repeated 01.02.0030 the later price 8.5 wins over 7, and
    // the letter in 01.02.03a becomes upper case in the key.
    const QByteArray csv = "OZ;Text;Preis/EH\n01.02.0010;Aushub;1.234,50\n;leer;5\n01.02.0020;Beton;auf Anfrage\n"
                           "01.02.0030;Schalung;7\n01.02.0030;Schalung;8,5\nkurz;\n01.02.03a;Zulage;1";
    const OfferFile offer = OfferFiles::read("angebot.csv", csv);
    EXPECT_EQ(offer.formatLabel, "CSV");
    EXPECT_EQ(offer.prices.unitPrices,
              (QMap<QString, double>{{"01020010", 1234.5}, {"01020030", 8.5}, {"010203A", 1.0}}));
}

TEST(OfferFilesTest, SiaOffers)
{
    // Percentages and amounts carry two implied decimals: -000300 is 3.00 % and -000000012345 is
    // -123.45. The VAT record and the condition with amount zero stay out of the summary.
    const QString text = siaFile(
        {
            Sia451Writer::line({{0, "C001101"}, {43, "%"}, {74, "-000300"}, {92, "Rabatt"}}),
            Sia451Writer::line({{0, "C002302"}, {43, "%"}, {74, "+000200"}, {92, "Skonto"}}),
            Sia451Writer::line({{0, "C003201"}, {43, "%"}, {74, "+000810"}, {92, "MWST"}}),
            Sia451Writer::line({{0, "C004404"}, {43, "P"}, {61, "-000000012345"}, {92, "Abzug"}}),
            Sia451Writer::line({{0, "C005405"}, {43, "P"}, {61, "+000000000000"}, {92, "Null"}}),
            siaChapterRecord("241", "19", "Ortbetonbau"),
            siaQuantityRecord("241", "312101", "A", "+0000000001000", "A", "+000000004550"),
            siaQuantityRecord("241", "312102", "A", "+0000000001000"),
        },
        "Angebot", "Muster Bau AG, Vaduz");
    const OfferFile offer = OfferFiles::read("angebot.01s", text.toUtf8());
    EXPECT_EQ(offer.formatLabel, "CRBX / SIA 451");
    // Taken from the Rabatt record alone; the 2 % Skonto appears in the summary but is not added.
    EXPECT_EQ(offer.discountPercent, 3.0);
    EXPECT_EQ(offer.summary, "Rabatt 3,00 %, Skonto 2,00 %, Abzug -123,45");
    // The name ends at the comma, so the town is dropped.
    EXPECT_EQ(offer.bidder, "Muster Bau AG");
    EXPECT_EQ(offer.prices.bidder, "Muster Bau AG");
    // The key joins chapter 241 and position 312101, and +000000004550 is 45.50. Position 312102
    // has no price field and therefore no entry.
    EXPECT_EQ(offer.prices.unitPrices, (QMap<QString, double>{{"241312101", 45.5}}));

    // A .crbx file is a ZIP archive around the same SIA text, so both routes must give equal
    // prices.
    const OfferFile crbx = OfferFiles::read("angebot.crbx", ZipBuilder().add("SIAFILE.e1s", text.toUtf8()).finish());
    EXPECT_EQ(crbx.prices.unitPrices, offer.prices.unitPrices);
    // .451 goes through the LV import: prices, no bidder or conditions.
    const OfferFile imported = OfferFiles::read("angebot.451", text.toUtf8());
    EXPECT_EQ(imported.formatLabel, "SIA 451");
    EXPECT_EQ(imported.bidder, "");
    EXPECT_EQ(imported.discountPercent, std::nullopt);
    EXPECT_EQ(imported.prices.unitPrices, offer.prices.unitPrices);

    // Plain text that is not SIA and an intact archive with no SIA entry end in the same sentence;
    // a .crbx that is no archive at all gets the archive error instead.
    for (const auto& [name, bytes] : {std::pair{"kein.01s", QByteArray("kein SIA")},
                                      std::pair{"leer.crbx", ZipBuilder().add("x.txt", "x").finish()}})
        EXPECT_EQ(errorOf([&] { OfferFiles::read(QString::fromLatin1(name), bytes); }),
                  "Keine SIA-451-Daten in der Datei.");
    EXPECT_EQ(errorOf([&] { OfferFiles::read("kaputt.crbx", "kein ZIP"); }),
              "Das Archiv ist beschädigt oder kein ZIP-Archiv.");
}

TEST(OfferFilesTest, AnkxPackages)
{
    // An attachment alone does not make an offer: the package is refused when offer.xml is absent.
    EXPECT_EQ(errorOf([&] {
                  OfferFiles::read("a.ankx", offerAnkx({}, {{"attachments/a.pdf", "%PDF"}}));
              }),
              "Im ANKX-Paket fehlt Offer/offer.xml.");

    // The amounts agree with each other: 1234.50 less 2 % is 1209.81, and 20 % VAT on top gives
    // 1451.77. The blanks around the company name are there to be trimmed.
    const QByteArray full = R"(<Offer><Bidder><CompanyName> Muster Bau GmbH </CompanyName></Bidder>
        <Currency>EUR</Currency><Sum>1234.5</Sum><ExtraCharge>2</ExtraCharge><SubTotalSumValue>1209.81</SubTotalSumValue>
        <VATRate>20</VATRate><TotalSumValue>1451.77</TotalSumValue></Offer>)";
    // Two of the four entries qualify as attachments. The folder name and the .pdf ending match in
    // either case and with either separator; a PDF in another folder and a text file are ignored.
    const OfferFile offer =
        OfferFiles::read("Angebot.ankx", offerAnkx(full, {{"attachments/Preisblatt:1.pdf", "%PDF-1"},
                                                          {"Attachments\\Über sicht (2).PDF", "%PDF-2"},
                                                          {"andere/Brief.pdf", "%PDF-3"},
                                                          {"attachments/notiz.txt", "x"}}));
    EXPECT_EQ(offer.formatLabel, "ANKX");
    EXPECT_EQ(offer.bidder, "Muster Bau GmbH");
    EXPECT_EQ(offer.discountPercent, 2.0);
    EXPECT_TRUE(offer.prices.unitPrices.isEmpty());
    EXPECT_EQ(offer.summary, "Angebot über e-Vergabe (ANKX), Summe 1.234,50 EUR, Nachlass 2,00 %, netto 1.209,81 EUR, "
                             "MwSt 20,00 %, brutto 1.451,77 EUR, Einzelpreise nur im PDF");
    ASSERT_EQ(offer.attachments.size(), 2);
    // Colons and parentheses in attachment names turn into underscores, while blanks and umlauts
    // stay.
    EXPECT_EQ(offer.attachments[0].name, "Preisblatt_1.pdf");
    EXPECT_EQ(offer.attachments[0].bytes, "%PDF-1");
    EXPECT_EQ(offer.attachments[1].name, "Über sicht _2_.PDF");

    // Amounts that are absent or not numeric show as a dash. An ExtraCharge of 0 is reported as a
    // discount of 0.0, not as no value, but the summary leaves it out.
    const OfferFile bare =
        OfferFiles::read("b.ankx", offerAnkx("<Offer><ExtraCharge>0</ExtraCharge><Sum>n/a</Sum></Offer>"));
    EXPECT_EQ(bare.summary, "Angebot über e-Vergabe (ANKX), Summe –, netto –, brutto –, Einzelpreise nur im PDF");
    EXPECT_EQ(bare.discountPercent, 0.0);
}

TEST(OfferFilesTest, LvExchangeFilesThroughTheImport)
{
    // The position key is assembled from the nested numbers: lg 01, ulg 02, grundtextnr 03 and
    // ftnr A give 010203A.
    const QByteArray onlv = R"(<?xml version="1.0"?><onlv><bieter_auftragnehmer><firma><name>Bau GmbH</name></firma>
        </bieter_auftragnehmer><lg-liste><lg nr="01"><ulg-liste><ulg nr="02"><positionen><grundtextnr nr="03">
        <folgeposition ftnr="A"><pos-eigenschaften><stichwort>Mauerwerk</stichwort><lvmenge>4</lvmenge>
        <einheit>m2</einheit><preis><einheitspreis>12,50</einheitspreis></preis></pos-eigenschaften></folgeposition></grundtextnr>
        </positionen></ulg></ulg-liste></lg></lg-liste></onlv>)";
    const OfferFile offer = OfferFiles::read("angebot.onlv", onlv);
    EXPECT_EQ(offer.formatLabel, "ÖNORM A 2063");
    EXPECT_EQ(offer.bidder, "Bau GmbH");
    EXPECT_EQ(offer.prices.bidder, "Bau GmbH");
    EXPECT_EQ(offer.prices.unitPrices.keys(), QStringList{"010203A"});
    // The import's refusals pass through.
    EXPECT_EQ(errorOf([&] { OfferFiles::read("angebot.pdf", "x"); }),
              "Nicht unterstütztes Format .pdf. Unterstützt: ONLV/XML (ÖNORM A 2063), X80–X87 (GAEB DA XML) und CRBX.");
}

TEST(OfferFilesTest, HostileArchives)
{
    // The entry holds 8 << 20 = 8,388,608 bytes but is made to declare 100. Reading must stop with
    // the archive error and not go by the declared size.
    QByteArray lying = ZipBuilder().add("xl/worksheets/sheet1.xml", QByteArray(8 << 20, ' ')).finish();
    ZipBuilder::forgeSize(lying, "xl/worksheets/sheet1.xml", 100);
    EXPECT_EQ(errorOf([&] { OfferFiles::read("a.xlsx", lying); }), "Das Archiv ist beschädigt oder kein ZIP-Archiv.");
    // Here the offer itself is readable and the false size sits on an attachment; the whole read
    // still fails instead of returning an offer without it.
    QByteArray ankx = offerAnkx("<Offer/>", {{"attachments/gross.pdf", QByteArray(8 << 20, '%')}});
    ZipBuilder::forgeSize(ankx, "attachments/gross.pdf", 100);
    EXPECT_EQ(errorOf([&] { OfferFiles::read("a.ankx", ankx); }), "Das Archiv ist beschädigt oder kein ZIP-Archiv.");

    // The entries are empty, so their number alone causes the refusal, and it must come before the
    // Excel and ANKX paths look for their own parts.
    ZipBuilder many;
    for (int i = 0; i < 20001; ++i)
        many.add(QStringLiteral("d%1").arg(i), {}, false);
    const QByteArray manyBytes = many.finish();
    EXPECT_EQ(errorOf([&] { OfferFiles::read("a.xlsx", manyBytes); }), "Das Archiv enthält zu viele Einträge.");
    EXPECT_EQ(errorOf([&] { OfferFiles::read("a.ankx", manyBytes); }), "Das Archiv enthält zu viele Einträge.");
}
