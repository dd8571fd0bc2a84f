/*
 * Feeds SIA 451 text and CRBX containers to AvaImportService and checks the nodes, titles, notes
 * and refusals that come out. The text files are put together from single records, the containers
 * with ZipBuilder, so each test controls exactly what is inside. In a container a SIA entry goes
 * before XML files, and the tests pin down when the reader falls back to XML and when it gives up.
 * siaOutline turns nodes into strings so that a whole tree can be compared at once.
 */
#include "core/ava/ava_import_service.h"

#include "ava_import_error.h"

#include "core/ava/sia451_writer.h"
#include "lv_export_rows.h"
#include "sia451_records.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace {

// A file of chapter 241 (version 19) with two positions; the extra records follow them.
QString siaTwoPositions(const QStringList& extra = {}, const QString& title = QStringLiteral("LV Rohbau"))
{
    // Position 312101 is spread over several records: short text, longer text, unit and quantity.
    // 312102 has nothing but a text, so it must come out without quantity and unit. Quantities
    // carry three implied decimals: "+0000000012500" is 12.5.
    QStringList records{
        Sia451Writer::line({{0, "B001"}, {41, "1"}, {92, "Baumeister"}, {207, "211"}}),
        siaChapterRecord("241", "19", "Ortbetonbau"),
        siaPositionRecord("241", "312101", "2", {{92, "Schalung"}}),
        siaPositionRecord("241", "312101", "3", {{13, "01"}, {92, "Sichtbeton"}}),
        siaPositionRecord("241", "312101", "5", {{58, "m2"}}),
        siaQuantityRecord("241", "312101", "A", "+0000000012500"),
        siaPositionRecord("241", "312102", "2", {{92, "Zulage"}}),
    };
    // The extra records belong to the same chapter and follow its last position, so they add to
    // the three nodes that are there already.
    return siaFile(records + extra, title, QStringLiteral("Muster AG"));
}

QStringList siaOutline(const QList<AvaImportNode>& nodes)
{
    QStringList lines;
    // Each arg call fills the lowest placeholders still open, so the calls must keep this order:
    // three texts, the level, then the rest. A missing quantity or price shows as "-", apart from
    // a real 0.
    for (const AvaImportNode& n : nodes)
        lines.append(
            QStringLiteral("%1 %2 %3 (%4) q=%5 u=%6 p=%7 %8")
                .arg(n.node_type, n.position_no, n.short_text)
                .arg(n.hierarchy_level)
                .arg(n.quantity ? QString::number(*n.quantity) : QStringLiteral("-"), n.unit,
                     n.calculation_unit_price ? QString::number(*n.calculation_unit_price) : QStringLiteral("-"),
                     n.position_kind));
    return lines;
}

// The position is the last node whatever headings the reader makes of the chapter, and the tests
// rely on that.
const QByteArray crbxXmlWithPositions = R"(<?xml version="1.0" encoding="UTF-8"?>
<CRBX><Kapitel><Nummer>241</Nummer><Bezeichnung>Ortbetonbau</Bezeichnung>
<Position><Nummer>241.312.101</Nummer><Kurztext>Schalung</Kurztext><Menge>12</Menge><Einheit>m2</Einheit></Position>
</Kapitel></CRBX>)";

} // namespace

TEST(AvaImportSia451Test, ChaptersBecomeHeadingsAndEntriesPositions)
{
    // The chapter becomes a heading at level 0 and its positions follow at level 1, with the
    // chapter number put in front: 241 and 312101 give 241.312.101.
    const AvaImportResult result = AvaImportService::parse(siaTwoPositions().toUtf8(), "C:\\LV\\rohbau.01s");
    EXPECT_EQ(siaOutline(result.nodes), (QStringList{
                                            "title 241 Ortbetonbau (0) q=- u= p=- normal",
                                            "position 241.312.101 Schalung (1) q=12.5 u=m2 p=- normal",
                                            "position 241.312.102 Zulage (1) q=- u= p=- normal",
                                        }));
    EXPECT_EQ(result.nodes[1].long_text, "Sichtbeton");
    EXPECT_EQ(result.maskSpec, "111PPPPPP/1");
    EXPECT_EQ(result.details, "BKP 211 Baumeister · NPK 241/19 · Von Muster AG");
    EXPECT_EQ(result.standardProfileCode, "CH_SIA");
    EXPECT_EQ(result.formatCode, "SIA451");
    EXPECT_EQ(result.formatLabel, "SIA 451");
    EXPECT_EQ(result.title, "LV Rohbau");
    // There is no note because the file has no unit prices; the next test shows the other case.
    EXPECT_EQ(result.note, std::nullopt);
    ASSERT_EQ(result.diagnostics.size(), 1);
    EXPECT_EQ(result.diagnostics[0].message, "SIA451: strukturelle ZARNOVA-Prüfung bestanden. Offizielle "
                                             "XSD-/Zertifizierungsprüfung folgt separat.");
    // Every SIA 451 extension, and code page 850 bytes.
    for (const char* name : {"lv.02s", "lv.E1S", "lv.451", "lv.01a"})
        EXPECT_EQ(AvaImportService::parse(siaTwoPositions().toUtf8(), QString::fromLatin1(name)).nodes.size(), 3)
            << name;
    // Byte 81 is "ü" in code page 850 and is not valid UTF-8 on its own, so the file can be read
    // correctly only if the reader falls back to that code page. The "r" after each escape ends
    // it, as it is no hex digit.
    QByteArray cp850 = siaTwoPositions().toLatin1();
    cp850.replace("Zulage", "Zulage f\x81r T\x81ren");
    EXPECT_EQ(AvaImportService::parse(cp850, "lv.01s").nodes[2].short_text, "Zulage für Türen");
}

TEST(AvaImportSia451Test, FallbacksQuantitiesAndNote)
{
    // Each number lacks a short text in its own way: 312103 has just a unit, 312104 just a longer
    // text, 312105 just quantities. The reader then makes one up, starting with "Text" when a text
    // was given and with "Position" otherwise.
    const QStringList extra{
        siaPositionRecord("241", "312103", "5", {{58, "Stk"}}),
        siaPositionRecord("241", "312104", "3", {{13, "01"}, {92, "Nur Text"}}),
        // "W": no quantity, though the lines gave one.
        siaQuantityRecord("241", "312105", "W", "+0000000002000"),
        siaQuantityRecord("241", "312105", "W", "+0000000001000"),
    };
    // The empty title makes the file stem the title, here "07_Fassade".
    const AvaImportResult plain = AvaImportService::parse(siaTwoPositions(extra, QString()).toUtf8(), "07_Fassade.01s");
    EXPECT_EQ(plain.title, "07_Fassade");
    // Skips the heading and the two positions that siaTwoPositions always writes.
    EXPECT_EQ(siaOutline(plain.nodes).mid(3), (QStringList{
                                                  "position 241.312.103 Position 241.312.103 (1) q=- u=Stk p=- normal",
                                                  "position 241.312.104 Text 241.312.104 (1) q=- u= p=- normal",
                                                  "position 241.312.105 Position 241.312.105 (1) q=- u= p=- normal",
                                              }));
    EXPECT_EQ(plain.note, std::nullopt);

    // Adds a priced quantity to 312102. Prices carry two implied decimals, so "+000000004550" is
    // 45.5, while the quantity "+0000000001000" with its three is 1.
    const AvaImportResult priced = AvaImportService::parse(
        siaTwoPositions({siaQuantityRecord("241", "312102", "A", "+0000000001000", "A", "+000000004550")}).toUtf8(),
        "angebot.01s");
    EXPECT_EQ(priced.nodes[2].calculation_unit_price, 45.5);
    EXPECT_EQ(priced.nodes[2].quantity, 1.0);
    // A single unit price is enough for this note.
    EXPECT_EQ(priced.note, "Die Datei enthält Einheitspreise (Angebot). Zum Vergleich mehrerer Bieter im LV "
                           "„Angebot einlesen“ verwenden.");
}

TEST(AvaImportSia451Test, Refusals)
{
    // A valid file as far as it goes, but with a heading alone. It has to be told apart from a
    // file that is no SIA 451 at all, also inside a container.
    const QString chapterOnly = siaFile({siaChapterRecord("241", "19", "Ortbetonbau")});
    // The messages show how far the reader got: not a ZIP, a ZIP without XML, XML without
    // positions. Broken and empty XML files end in that last message too, and do not stop the
    // import with an error of their own.
    const struct {
        QByteArray bytes;
        const char* name;
        QString message;
    } cases[] = {
        {"G241   312101\r\nA171226", "lv.01s", "Die Datei ist keine gültige SIA-451-Datei."},
        {chapterOnly.toUtf8(), "lv.01s", "In der SIA-451-Datei wurden keine Positionen gefunden."},
        {"kein ZIP", "lv.crbx", "Die CRBX-Datei konnte nicht als CRBX/ZIP-Container geöffnet werden."},
        {ZipBuilder().add("liesmich.txt", "x").finish(), "lv.crb",
         "Im CRBX-Container wurde keine XML-Nutzdatei gefunden."},
        {ZipBuilder().add("lv.xml", "<CRBX><Position>").finish(), "lv.crbx",
         "Die CRBX-Datei wurde geöffnet, aber es konnten keine LV-Positionen extrahiert werden."},
        {ZipBuilder().add("leer.xml", "").add("ohne.xml", "<CRBX><Kapitel/></CRBX>").finish(), "lv.crbx",
         "Die CRBX-Datei wurde geöffnet, aber es konnten keine LV-Positionen extrahiert werden."},
        // A SIA entry that is no SIA 451 text: its XML neighbours are not tried.
        {ZipBuilder().add("SIAFILE.e1s", "kein SIA").add("lv.xml", crbxXmlWithPositions).finish(), "lv.crbx",
         "Die Datei ist keine gültige SIA-451-Datei."},
        {ZipBuilder().add("SIAFILE.e1s", chapterOnly.toUtf8()).finish(), "lv.crbx",
         "In der SIA-451-Datei wurden keine Positionen gefunden."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(avaImportErrorOf(c.bytes, QString::fromLatin1(c.name)), c.message) << c.name;
}

TEST(AvaImportSia451Test, CrbxWithXmlPayload)
{
    // Holds a title and no positions, so the title and the positions have to be collected from
    // different entries.
    const QByteArray labelOnly = R"(<CRBX><BoQInfo><LblTx>Fassade Nord</LblTx></BoQInfo></CRBX>)";
    // The folder and the broken file come first and must not keep the later entries from being
    // read. The upper-case "kopf.XML" counts as XML as well.
    const QByteArray archive = ZipBuilder()
                                   .addFolder("daten/")
                                   .add("daten/kaputt.xml", "<CRBX><Position>")
                                   .add("daten/kopf.XML", labelOnly)
                                   .add("daten/lv.xml", crbxXmlWithPositions)
                                   .finish();
    const AvaImportResult result = AvaImportService::parse(archive, "Fassade.crbx");
    EXPECT_EQ(result.title, "Fassade Nord");
    EXPECT_EQ(result.formatCode, "CRBX_IFA18");
    EXPECT_EQ(result.formatLabel, "CRBX / IfA18");
    EXPECT_EQ(result.standardProfileCode, "CH_SIA");
    EXPECT_EQ(result.maskSpec, std::nullopt);
    EXPECT_EQ(result.details, "");
    EXPECT_EQ(result.note, "CRBX wird strukturell eingelesen. Eine offizielle CRB/IfA18-Zertifizierung und "
                           "NPK-Datennutzungslizenz ist davon getrennt.");
    // last() on an empty list is undefined, so the test has to stop here if nothing was read.
    ASSERT_FALSE(result.nodes.isEmpty());
    EXPECT_EQ(result.nodes.last().short_text, "Schalung");
    EXPECT_EQ(result.nodes.last().quantity, 12.0);
    // The closing finding names the format CRBX, where the text files say SIA451.
    EXPECT_TRUE(result.diagnostics.last().message.startsWith("CRBX: "));

    // Without a title anywhere the file stem names the LV.
    const QByteArray untitled = "<CRBX><Position><Nummer>1</Nummer><Kurztext>Schalung</Kurztext></Position></CRBX>";
    // The folder is cut off and the umlaut kept. The entry name "lv.xml" plays no part in the
    // title.
    const AvaImportResult stem =
        AvaImportService::parse(ZipBuilder().add("lv.xml", untitled).finish(), "ordner/Fassade Süd.crbx");
    EXPECT_EQ(stem.title, "Fassade Süd");
}

TEST(AvaImportSia451Test, OwnCrbxAndHostileContainers)
{
    const ZarnRows rows = lvExportRows({
        {"c", "title", 0, "241", "Ortbetonbau"},
        {"p1", "position", 1, "241.312.101", "Schalung", 12.5, "m2", "normal", "Sichtbeton"},
        {"p2", "position", 1, "241.312.102", "Zulage", std::nullopt, "Stk"},
    });
    // The chapter version is not part of the rows, so it is handed over separately. It comes back
    // as "NPK 241/19" in the details.
    const auto [chapters, problems] = Sia451::chaptersFromRows(rows, Sia451::versionsFrom("NPK 241/19"));
    const QByteArray crbx =
        Sia451Writer::crbx(Sia451Writer::build(chapters, "LV-03", "Rohbau", "Schulhaus", "P-24-017", "Muster AG", 8.1));
    const AvaImportResult own = AvaImportService::parse(crbx, "Rohbau.crbx");
    // The label tells that the text came in a container, while the format code is the same as for
    // a plain SIA 451 file.
    EXPECT_EQ(own.formatLabel, "CRBX / SIA 451");
    EXPECT_EQ(own.formatCode, "SIA451");
    EXPECT_EQ(own.title, "Rohbau");
    EXPECT_EQ(own.details, "NPK 241/19 · Von Muster AG");
    // The second position keeps its unit although it has no quantity.
    EXPECT_EQ(siaOutline(own.nodes), (QStringList{
                                         "title 241 Ortbetonbau (0) q=- u= p=- normal",
                                         "position 241.312.101 Schalung (1) q=12.5 u=m2 p=- normal",
                                         "position 241.312.102 Zulage (1) q=- u=Stk p=- normal",
                                     }));
    EXPECT_EQ(own.nodes[1].long_text, "Sichtbeton");

    // An entry declaring more than 600 MiB: the container cannot be opened at all.
    QByteArray huge = ZipBuilder().add("SIAFILE.e1s", "A171226").add("lv.xml", crbxXmlWithPositions).finish();
    // The declared size alone decides, as the entry really holds a few bytes. 700 MiB is over the
    // limit, and the readable XML beside it is not tried.
    ZipBuilder::forgeSize(huge, "SIAFILE.e1s", 700u * 1024 * 1024);
    EXPECT_EQ(avaImportErrorOf(huge, "lv.crbx"), "Die CRBX-Datei konnte nicht als CRBX/ZIP-Container geöffnet werden.");
    // A SIA entry that inflates past its recorded size is passed over for the XML payload.
    QByteArray lying =
        ZipBuilder().add("SIAFILE.e1s", QByteArray(4 << 20, 'A')).add("lv.xml", crbxXmlWithPositions).finish();
    // The entry inflates to 4 MiB, or 4194304 bytes, against the 1000 recorded. Unlike the
    // oversized entry above this costs just the entry, and the format code below shows that the
    // XML reader took over.
    ZipBuilder::forgeSize(lying, "SIAFILE.e1s", 1000);
    EXPECT_EQ(AvaImportService::parse(lying, "lv.crbx").formatCode, "CRBX_IFA18");
}
