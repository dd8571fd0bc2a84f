// CRBX performance books: the container walk, its limits, record text and XML entries.
#include "../ava/lv_export_rows.h"
#include "core/ava/sia451.h"
#include "core/ava/sia451_writer.h"
#include "core/standards/performance_book_importer.h"
#include "core/util/zarn_error.h"
#include "support/error_of.h"
#include "support/zip_builder.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The lines end in a mix of CRLF and LF. Only the three lines with a dotted number such as
// 241.312.101 become positions; the "G 241" and "Z12345" lines hold digits but give none. The
// first line is the only source of the version 18.1.
const QByteArray siaFile = "A0905 Leistungsverzeichnis Hochbau IfA 18.1\r\n"
                           "G 241 Maurerarbeiten ohne Nummer\r\n"
                           "241.312.101;Mauerwerk Backstein 15 cm;m2;120;85.50\r\n"
                           "241.312.104;Fenstersturz;Stk;3;3\n"
                           "241.312.105;Türsturz;St;2;2;180\n"
                           "Z12345 nur ein Verweis 123\n"
                           "\n";

// Container errors reach the user as this prefix followed by the archive reader's own message, so
// the cases below join the two.
const QString openError = QStringLiteral("CRBX-Container erkannt, konnte aber nicht sicher geöffnet werden: ");
const QString noPositions = QStringLiteral(
    "CRBX/IfA18 erkannt, aber keine sicher lesbaren NPK-Leistungspositionen gefunden. ZARNOVA übernimmt keine "
    "geratenen Positionen. Für vollständige IfA18-Konformität ist die CRB-Spezifikation/Zertifizierung erforderlich.");

PerformanceBookImportResult crbx(const QByteArray& bytes, ProjectCountry country = ProjectCountry::austria)
{
    // The fixed file name matters: a book without a title of its own is named after it, as
    // "NPK_241". The default country is Austria so that the switch to Switzerland shows.
    return PerformanceBookImporter::fromCrbx(bytes, QStringLiteral("NPK_241.crbx"), country);
}

// Writes each position as one comparable line. A missing quantity or price shows as -1, so test
// data must not use -1 as a real value.
QStringList summary(const PerformanceBook& book)
{
    QStringList lines;
    for (const PerformanceBookPosition& p : book.positions)
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(p.code, p.shortText, p.unit)
                     .arg(p.sourceQuantity.value_or(-1))
                     .arg(p.sourceUnitPrice.value_or(-1));
    return lines;
}

// The end record of a finished archive.
qsizetype endRecord(const QByteArray& archive)
{
    // Searches from the back because an entry's data could hold the same four bytes. The callers
    // add the result to the data pointer unchecked, so the archive must be finished and contain
    // this record.
    return archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

} // namespace

TEST(PerformanceBookCrbx, ReadsRecordTextLineByLine)
{
    const PerformanceBookImportResult r = crbx(ZipBuilder().add("SIAFILE.e1s", siaFile).finish());
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    EXPECT_EQ(r.info, "3 NPK-Positionen aus CRBX/IfA18 eingelesen. Importstruktur gelesen; keine CRB-Zertifizierung "
                      "behauptet.");
    const PerformanceBook& book = *r.book;
    EXPECT_EQ(book.version, "18.1");
    EXPECT_EQ(book.title, "NPK_241");
    EXPECT_EQ(book.exchangePhase, "CRBX");
    EXPECT_EQ(book.format, PerformanceBookFormat::crbx);
    EXPECT_EQ(book.country, ProjectCountry::switzerland);
    ASSERT_EQ(book.positions.size(), 3u);
    const PerformanceBookPosition& wall = book.positions[0];
    EXPECT_EQ(wall.code, "241.312.101");
    // The chapter is the part of the number before its first dot.
    EXPECT_EQ(wall.chapterCode, "241");
    EXPECT_EQ(wall.shortText, "Mauerwerk Backstein 15 cm");
    EXPECT_EQ(wall.longText, "");
    EXPECT_EQ(wall.unit, "m²");
    EXPECT_EQ(wall.measurementRuleId, "mr_area_m2");
    EXPECT_EQ(wall.sourceQuantity, 120.0);
    EXPECT_EQ(wall.sourceUnitPrice, 85.5);
    // The total stays unset even though 120 × 85.50 could be worked out: only prices given in the
    // file count.
    EXPECT_FALSE(wall.sourceTotalPrice);
    EXPECT_TRUE(wall.id.startsWith("crbx_"));
    EXPECT_TRUE(wall.id.endsWith("_0"));
    // A second number equal to the first is no unit price; a third that differs is.
    EXPECT_EQ(summary(book).mid(1),
              QStringList({"241.312.104|Fenstersturz|Stk.|3|-1", "241.312.105|Türsturz|Stk.|2|180"}));

    // Stored or deflated: the same positions.
    const PerformanceBookImportResult stored = crbx(ZipBuilder().add("SIAFILE.e1s", siaFile, false).finish());
    ASSERT_TRUE(stored.book);
    EXPECT_EQ(summary(*stored.book), summary(book));

    // A Liechtenstein project keeps its country; every other one gets Switzerland.
    EXPECT_EQ(crbx(ZipBuilder().add("a.e1s", siaFile).finish(), ProjectCountry::liechtenstein).book->country,
              ProjectCountry::liechtenstein);
    EXPECT_EQ(crbx(ZipBuilder().add("a.e1s", siaFile).finish(), ProjectCountry::germany).book->country,
              ProjectCountry::switzerland);
}

TEST(PerformanceBookCrbx, ReadsXmlEntriesAndKeepsEachPositionOnce)
{
    // Covers the ways a position can be written: the number as an attribute or as a child element,
    // a long text equal to the short one, a long text alone, a number without any text, and an
    // item whose number is not an NPK number.
    const QByteArray xml = R"(<?xml version="1.0"?><Catalog><DocumentTitle> NPK 241 Maurerarbeiten </DocumentTitle>
        <IfAVersion>18.1</IfAVersion><DocumentType>Leistungsverzeichnis</DocumentType>
        <Position code="241.312.101"><ShortText>Mauerwerk</ShortText><LongText>Mauerwerk</LongText><Unit>m2</Unit>
          <Quantity>1'200.50</Quantity><UnitPrice>85,5</UnitPrice></Position>
        <Position><Number>241.312.102</Number><LongText>Nur Langtext</LongText></Position>
        <Position code="241.312.103"/>
        <Item number="9"><Text>ohne NPK</Text></Item></Catalog>)";
    // The same XML goes in twice under two names, so without the check for repeated positions the
    // list below would double. The PNG entry must add nothing.
    const PerformanceBookImportResult r =
        crbx(ZipBuilder().add("a.xml", xml).add("b.xml", xml).add("bild.png", "PNG").finish());
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    const PerformanceBook& book = *r.book;
    EXPECT_EQ(book.title, "NPK 241 Maurerarbeiten");
    EXPECT_EQ(book.version, "18.1");
    EXPECT_EQ(book.exchangePhase, "Leistungsverzeichnis");
    // Of the four elements three remain, since 241.312.103 has no text. The lone long text moves
    // up to be the short text, 1'200.50 loses its apostrophe and becomes 1200.5, and 85,5 is read
    // with a decimal comma.
    EXPECT_EQ(summary(book), QStringList({"241.312.101|Mauerwerk|m²|1200.5|85.5", "241.312.102|Nur Langtext|—|-1|-1",
                                          "9|ohne NPK|—|-1|-1"}));
    EXPECT_EQ(book.positions[0].longText, "");
    EXPECT_EQ(book.positions[1].longText, "");
    // The number 9 has no dotted parts to take a chapter from.
    EXPECT_EQ(book.positions[2].chapterCode, "");
}

TEST(PerformanceBookCrbx, RefusesWhatItCannotOpenSafely)
{
    QByteArray shortDirectory = ZipBuilder().add("a.e1s", siaFile).add("b.e1s", siaFile).finish();
    const qsizetype end = endRecord(shortDirectory);
    // Bytes 8 and 10 of the ZIP end record hold the entry count for this disk and the total. Both
    // are raised from 2 to 3 so that they still agree with each other, and the walk runs out of
    // directory at the third entry.
    for (const int at : {8, 10})
        qToLittleEndian<quint16>(3, reinterpret_cast<uchar*>(shortDirectory.data()) + end + at);

    // A comment of 65,535 bytes still lets the end record be found; one byte more hides it.
    const auto commented = [](qsizetype comment) {
        QByteArray archive = ZipBuilder().add("a.e1s", siaFile).finish();
        // Byte 20 of the end record holds the comment length in 16 bits. The value is capped
        // before the cast, because 65536 would wrap to 0. With 65,536 bytes appended the 22-byte
        // record starts 65,558 bytes before the end, one more than the format's longest comment
        // allows.
        qToLittleEndian<quint16>(quint16(std::min<qsizetype>(comment, 65535)),
                                 reinterpret_cast<uchar*>(archive.data()) + endRecord(archive) + 20);
        return archive + QByteArray(comment, 'x');
    };
    const PerformanceBookImportResult found = crbx(commented(65535));
    EXPECT_TRUE(found.book) << found.error.value_or("").toStdString();

    // The cases separate three outcomes. A container that opens but holds no readable entry type
    // ends in the message about missing positions, even if the PNG contains valid record text. One
    // with folders alone has no payload at all and gets its own message. Bytes that begin with the
    // local header signature are treated as a ZIP, so the last case fails on its missing end
    // record and not on missing positions.
    const struct {
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"", "Die CRBX-Datei ist leer."},
        // Not an archive: its one payload is named after the .crbx file and not read.
        {siaFile, noPositions},
        {ZipBuilder().add("bild.png", siaFile).addFolder("daten/").finish(), noPositions},
        {ZipBuilder().addFolder("daten/").finish(),
         "CRBX erkannt, aber der Container enthält keine lesbaren Nutzdaten."},
        {shortDirectory, openError + "ZIP-Zentralverzeichnis ist beschädigt."},
        {commented(65536), openError + "ZIP-Endverzeichnis fehlt."},
        {QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0'), openError + "ZIP-Endverzeichnis fehlt."},
    };
    for (const auto& c : cases) {
        const PerformanceBookImportResult r = crbx(c.bytes);
        EXPECT_FALSE(r.book);
        // Only the first 40 bytes are printed, since one case carries a comment of more than
        // 65,000.
        EXPECT_EQ(r.error, c.error) << c.bytes.left(40).toStdString();
    }
}

TEST(PerformanceBookCrbx, InflatingStaysWithinTheLimits)
{
    // Ten MiB of zeros deflate to a small fraction of that, so the archives built from them are
    // small while their output is far over the limits.
    const QByteArray zeros(10 * 1024 * 1024, '\0');
    // Small limits let the cases below cross each bound with little data: 3 entries, 1 MiB for one
    // entry and 1.5 MiB for all together.
    SafeZip::Limits small;
    small.maxEntries = 3;
    small.maxEntrySize = 1024 * 1024;
    small.maxTotalSize = 1536 * 1024;

    // The entry really holds one byte and only claims 700 MiB, so the refusal rests on the
    // declared size.
    QByteArray huge = ZipBuilder().add("gross.e1s", "x").finish();
    ZipBuilder::forgeSize(huge, "gross.e1s", 700u * 1024 * 1024);
    // The declared 1000 bytes pass the size limit, but the data inflates to 10 MiB. The mismatch
    // is what gets reported.
    QByteArray lying = ZipBuilder().add("bombe.e1s", zeros).finish();
    ZipBuilder::forgeSize(lying, "bombe.e1s", 1000);
    // A declared size of 0 gives nothing to refuse in advance, so the entry limit has to act on
    // the inflated bytes themselves.
    QByteArray silent = ZipBuilder().add("bombe.e1s", zeros).finish();
    ZipBuilder::forgeSize(silent, "bombe.e1s", 0);
    const QByteArray many = ZipBuilder().add("a", "1").add("b", "2").add("c", "3").add("d", "4").finish();
    // Each half is 800 KiB and passes the 1 MiB entry limit; two make 1600 KiB and break the total
    // of 1536 KiB.
    const QByteArray half(800 * 1024, 'x');
    const QByteArray together = ZipBuilder().add("a.e1s", half).add("b.e1s", half).finish();
    // Stored entries skip inflating, so this checks that the 1024 KiB entry limit holds for them
    // too.
    const QByteArray storedLarge = ZipBuilder().add("a.e1s", QByteArray(1100 * 1024, 'x'), false).finish();

    const struct {
        QByteArray archive;
        SafeZip::Limits limits;
        QString error;
    } cases[] = {
        {huge, SafeZip::Limits(), "Ein Eintrag im Archiv ist zu gross (gross.e1s)."},
        {lying, SafeZip::Limits(), "ZIP-Eintrag bombe.e1s hat eine ungültige Größe."},
        {silent, small, "Ein Eintrag im Archiv ist zu gross (bombe.e1s)."},
        {many, small, "Das Archiv enthält zu viele Einträge."},
        {together, small, "Das Archiv ist entpackt zu gross."},
        {storedLarge, small, "Ein Eintrag im Archiv ist zu gross (a.e1s)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { PerformanceBookImporter::readZipPayloads(c.archive, c.limits); }), c.error);

    // Within the limits every entry reads in full, in directory order.
    const auto payloads = PerformanceBookImporter::readZipPayloads(
        ZipBuilder().add("eins.txt", half).addFolder("ordner/").add("zwei.txt", "2", false).finish(), small);
    // Three entries just meet the limit of 3. The folder is left out of the result, so two
    // payloads come back.
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0].name, "eins.txt");
    EXPECT_EQ(payloads[0].bytes, half);
    EXPECT_EQ(payloads[1].bytes, "2");
    // The whole-file import names the container in front of the limit's message.
    EXPECT_EQ(crbx(huge).error, openError + "Ein Eintrag im Archiv ist zu gross (gross.e1s).");
}

TEST(PerformanceBookCrbx, NumbersAndTexts)
{
    // Both apostrophe forms and the point are accepted as thousands marks, and a comma can be the
    // decimal sign. A text with nothing left after the marks are removed gives no value, not zero.
    const struct {
        std::optional<QString> text;
        std::optional<double> value;
    } cases[] = {
        {"1'234.50", 1234.5},  {"1.234,50", 1234.5},         {"1’234", 1234.0}, {" 12,5 ", 12.5}, {"abc", std::nullopt},
        {"' '", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PerformanceBookImporter::parseCrbxNumber(c.text), c.value) << c.text.value_or("<none>").toStdString();
    // The same word in two encodings. 0xF6 followed by "r" is not valid UTF-8, so the second text
    // has to be read as a single-byte encoding.
    EXPECT_EQ(PerformanceBookImporter::decodeCrbxText("M\xc3\xb6rtel"), "Mörtel");
    EXPECT_EQ(PerformanceBookImporter::decodeCrbxText("M\xf6rtel"), "Mörtel");

    // Without a text field the line without its number is the text.
    const auto positions = PerformanceBookImporter::parseCrbxRecordText("x\r\n; 241.312.7 Kalkputz ;\r", 5, "s");
    // The line "x" gives no position and uses up no index, so the first hit takes the start index
    // 5 in its id. The semicolons and blanks around the text are trimmed away.
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0].id, "crbx_s_5");
    EXPECT_EQ(positions[0].code, "241.312.7");
    EXPECT_EQ(positions[0].shortText, "Kalkputz");
    EXPECT_EQ(positions[0].unit, "—");
}

TEST(PerformanceBookCrbx, ReadsTheSia451RecordsTheProgramWrites)
{
    // Runs the whole way from table rows through chapters and writer to the importer, so a change
    // on either side that breaks the exchange shows here. The second position has no quantity, and
    // the title row must come back only as a chapter number.
    const ZarnRows rows = lvExportRows({
        {"c", "title", 0, "241", "Ortbetonbau"},
        {"p1", "position", 1, "241.312.101", "Schalung", 12.5, "m2", "normal", "Sichtbeton"},
        {"p2", "position", 1, "241.312.102", "Zulage", std::nullopt, "Stk"},
    });
    const auto [chapters, problems] = Sia451::chaptersFromRows(rows, {});
    // The writer is given only chapters that were built without a reported problem.
    ASSERT_TRUE(problems.isEmpty());
    const QByteArray file =
        Sia451Writer::crbx(Sia451Writer::build(chapters, "LV-03", "Rohbau", "Schulhaus", "P-24-017", "Muster AG", 8.1));
    const PerformanceBookImportResult r = crbx(file, ProjectCountry::switzerland);
    ASSERT_TRUE(r.book) << r.error.value_or("").toStdString();
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(summary(*r.book), (QStringList{"241.312.101|Schalung|m²|12.5|-1", "241.312.102|Zulage|Stk.|-1|-1"}));
    EXPECT_EQ(r.book->positions[0].chapterCode, "241");
    EXPECT_EQ(r.book->positions[0].longText, "Sichtbeton");
    EXPECT_EQ(r.book->positions[0].measurementRuleId, "mr_area_m2");
    EXPECT_EQ(r.info, "2 NPK-Positionen aus CRBX/IfA18 eingelesen. Importstruktur gelesen; keine CRB-Zertifizierung "
                      "behauptet.");
}
