/*
 * Feeds DXF input to DxfReader and compares the resulting DxfDrawing with values worked out by
 * hand: decoding, line splitting, code/value pairing, entity groups, layers, blocks, units and
 * colours. Many inputs are short byte strings put together from the helpers below and
 * dxf_test_drawing.h, so a test shows the whole file it reads. The checks on real files
 * (dwgVersion, checkFile, readFile) write into a temporary directory first. The last test reads
 * the generated houses and compares them with the generator's own JSON.
 */
#include "core/cad/dxf_reader.h"
#include "core/cad/dxf_records.h"
#include "dxf_test_drawing.h"
#include "support/cad_fixture.h"
#include "support/error_of.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// extra follows the version pair, so it has to be whole code/value pairs starting with a 9 and a
// variable name. No EOF is written, which lets a test put further sections behind the header.
QByteArray header(const QByteArray& version, const QByteArray& extra = {})
{
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n" + extra + "0\nENDSEC\n";
}

// records brings its own 0/LAYER pairs. Like header(), this leaves the file open for an ENTITIES
// section after it.
QByteArray layerTable(const QByteArray& records)
{
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n" + records + "0\nENDTAB\n0\nENDSEC\n";
}

// The placeholder turns a missing text into a readable mismatch; front() on an empty vector would
// be undefined.
QString firstText(const DxfDrawing& d)
{
    return d.texts.empty() ? QStringLiteral("<kein Text>") : d.texts.front().text;
}

// Without content the extents are the square from (0, 0) to (1, 1) and not a single point, so
// width and height are 1 and not 0.
void expectEmpty(const DxfDrawing& d)
{
    EXPECT_EQ(d.version, QString());
    EXPECT_EQ(d.units, 0);
    EXPECT_TRUE(d.layers.empty());
    EXPECT_TRUE(d.polylines.empty());
    EXPECT_TRUE(d.texts.empty());
    EXPECT_TRUE(d.entities.empty());
    EXPECT_EQ(d.minX, 0);
    EXPECT_EQ(d.minY, 0);
    EXPECT_EQ(d.maxX, 1);
    EXPECT_EQ(d.maxY, 1);
}

// Comments (code 999) and records outside a section yield nothing. The LINE in the last case runs
// from (5, 5) to (6, 6), so reading it would show in polylines, entities and extents alike.
TEST(DxfReaderTest, EmptyCommentOnlyAndSectionlessFilesGiveTheEmptyDrawing)
{
    expectEmpty(DxfReader::read({}));
    expectEmpty(DxfReader::read("999\nnur ein Kommentar\n999\nnoch einer\n"));
    expectEmpty(DxfReader::read("0\nLINE\n10\n5\n20\n5\n11\n6\n21\n6\n"));
}

// The encoding has to be settled before the text can be parsed, so it comes from a search of the
// raw bytes. The drawing's version comes from the parsed header instead, which is why AC1027 is
// still reported when it stands too late to affect the decoding.
TEST(DxfReaderTest, DecodingFollowsTheVersionInTheFirst4000Bytes)
{
    // The same word in both encodings: ä is the two bytes C3 A4 in UTF-8 and the single byte E4 in
    // Latin-1. UTF-8 read as Latin-1 gives two characters for it, which tells the two decoders
    // apart.
    const QByteArray text = "0\nTEXT\n1\nW\xC3\xA4nde\n";
    const QByteArray latin = "0\nTEXT\n1\nW\xE4nde\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        QString version;
    };
    // Room for the header to move past the first 4000 bytes.
    QByteArray padding;
    // One round is 15 bytes, 4 for the 999 line and 11 for the value, so 300 rounds give 4500
    // bytes. Being comment pairs, they add nothing to the drawing.
    for (int i = 0; i < 300; ++i)
        padding += "999\nFuellzeile\n";
    // In the case with blanks, the search of the raw bytes has to ignore them just as the parser
    // does. If it missed the version there, the file would be taken as Latin-1 and the word would
    // come out garbled.
    const Case cases[] = {
        {"AC1009 Latin-1", header("AC1009") + dxfEntities(latin), QStringLiteral("Wände"), QStringLiteral("AC1009")},
        {"AC1018 Latin-1", header("AC1018") + dxfEntities(latin), QStringLiteral("Wände"), QStringLiteral("AC1018")},
        {"AC1021 UTF-8", header("AC1021") + dxfEntities(text), QStringLiteral("Wände"), QStringLiteral("AC1021")},
        // One bad sequence: the whole file is Latin-1.
        {"AC1024 bad UTF-8", header("AC1024") + dxfEntities(text + "0\nTEXT\n1\n\xFF\n"),
         QString::fromLatin1("W\xC3\xA4nde"), QStringLiteral("AC1024")},
        {"version after 4000 bytes", padding + header("AC1027") + dxfEntities(text),
         QString::fromLatin1("W\xC3\xA4nde"), QStringLiteral("AC1027")},
        {"version padded with blanks",
         "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n  1 \r\n  AC1027  \n0\nENDSEC\n" + dxfEntities(text),
         QStringLiteral("Wände"), QStringLiteral("AC1027")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DxfDrawing d = DxfReader::read(c.bytes);
        EXPECT_EQ(firstText(d), c.text);
        EXPECT_EQ(d.version, c.version);
        // decodeBytes is checked by itself because it is the step that picks the encoding; the
        // expected word has to be there before a record is parsed.
        EXPECT_EQ(DxfReader::decodeBytes(c.bytes).contains(c.text), true);
    }
}

TEST(DxfReaderTest, CodeLinesAreTrimmedIntegersAndStrayLinesShiftThePairing)
{
    // " 10" is code 10; the word "Wort" is skipped alone, so 10 and its value pair up again;
    // a code beyond 64 bits is a stray line too.
    const QByteArray records = "  0\nLINE\n  8\nA\nWort\n 10\n5\n 20\n6\n99999999999999999999\n 11\n7\n 21\n8\n";
    const DxfDrawing d = DxfReader::read(dxfEntities(records));
    ASSERT_EQ(d.polylines.size(), 1u);
    // Had "Wort" taken the line after it along, the 10 would be lost and the 5 would be tried as a
    // code.
    EXPECT_EQ(d.polylines[0].points, (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(d.polylines[0].layer, QStringLiteral("A"));

    // An odd line at the end is ignored; lines are counted at CR LF, LF and a lone CR alike.
    const QByteArray mixed = "0\r\nSECTION\r2\nENTITIES\r\n0\nPOINT\r\n0\nENDSEC\n0\nEOF\nrest";
    const DxfDrawing m = DxfReader::read(mixed);
    ASSERT_EQ(m.entities.size(), 1u);
    EXPECT_EQ(m.entities[0].type, QStringLiteral("POINT"));
    // Lines count from 0 and the end is exclusive. The lines are 0, SECTION, 2, ENTITIES, 0,
    // POINT, 0, so the record starts at 4 and the next one at 6. Counting CR LF as two lines would
    // move both numbers.
    EXPECT_EQ(m.entities[0].startLine, 4);
    EXPECT_EQ(m.entities[0].endLine, 6);
}

TEST(DxfReaderTest, LinesSplitAtEveryKindOfLineEndAcrossTheScannersBlocks)
{
    // Short lines with LF, CR LF and lone CR in every position, so that line ends and CR LF pairs
    // fall on and across the 64-byte blocks the scanner marks; compared with a plain split.
    QRandomGenerator rng(184);
    // The fixed seed gives the same 200 texts on each run, so a failing round can be found again
    // by its number.
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int lines = int(rng.bounded(1, 60));
        for (int i = 0; i < lines; ++i) {
            // Up to 59 lines of at most 8 letters and 2 end characters, plus "rest", give at most
            // 594 bytes, a little over nine blocks. Empty lines put ends side by side: LF CR
            // followed by an empty line with LF forms a CR LF pair out of two separate ends.
            text.append(size_t(rng.bounded(0, 9)), char('a' + i % 26));
            static const char* const ends[] = {"\n", "\r\n", "\r", "\n\r"};
            text += ends[rng.bounded(4)];
        }
        // About half of the texts end without a line end; the scanner has to hand out that last
        // piece too.
        if (rng.bounded(2))
            text += "rest";
        std::vector<std::string_view> expected;
        // The loop ends with the text, so a final line end adds no empty line. Both lists hold
        // views into text, which must not change before they are compared.
        for (size_t at = 0; at < text.size();) {
            const size_t stop = text.find_first_of("\r\n", at);
            if (stop == std::string::npos) {
                expected.push_back(std::string_view(text).substr(at));
                break;
            }
            expected.push_back(std::string_view(text).substr(at, stop - at));
            // A CR takes an LF right behind it along; otherwise an end is one character. LF CR is
            // therefore two ends.
            at = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
        }
        DxfRaw::LineScanner scanner(text.data(), text.size());
        std::vector<std::string_view> got;
        std::string_view line;
        while (scanner.next(line))
            got.push_back(line);
        ASSERT_EQ(got, expected) << round;
    }
}

// A POLYLINE with its VERTEX records and an INSERT with 66 = 1 and its ATTRIBs each form one
// entity, up to and including SEQEND. The LINE with 67 = 1 lies in paper space and must not even
// use up an index, so the LINE after it is entity 3.
TEST(DxfReaderTest, GroupsCoverTheirRecordsAndPaperSpaceLeavesNoTrace)
{
    // The second INSERT has no 66, so no attributes are collected for it. No block X is defined:
    // the inserts are still listed as entities but draw nothing.
    const QByteArray records =
        dxfPairs({{0, "POLYLINE"}, {8, "P"},      {66, "1"}, {70, "1"},     {0, "VERTEX"}, {10, "0"},     {20, "0"},
                  {0, "VERTEX"},   {10, "4"},     {20, "0"}, {0, "VERTEX"}, {10, "4"},     {20, "3"},     {0, "SEQEND"},
                  {0, "INSERT"},   {2, "X"},      {66, "1"}, {0, "ATTRIB"}, {1, "a"},      {0, "ATTRIB"}, {1, "b"},
                  {0, "SEQEND"},   {0, "INSERT"}, {2, "X"},  {0, "LINE"},   {67, "1"},     {10, "900"},   {20, "900"},
                  {0, "LINE"},     {10, "1"},     {20, "1"}, {11, "2"},     {21, "2"}});
    const QByteArray head = "0\nSECTION\n2\nENTITIES\n";
    const DxfDrawing d = DxfReader::read(head + records + "0\nENDSEC\n");
    ASSERT_EQ(d.entities.size(), 4u);
    // Lines counted from the file's first line: the POLYLINE's 0 is line 4, the record after its
    // SEQEND starts at line 32.
    EXPECT_EQ(d.entities[0].type, QStringLiteral("POLYLINE"));
    EXPECT_EQ(d.entities[0].layer, QStringLiteral("P"));
    EXPECT_EQ(d.entities[0].startLine, 4);
    EXPECT_EQ(d.entities[0].endLine, 32);
    EXPECT_EQ(d.entities[1].type, QStringLiteral("INSERT"));
    // An INSERT without a code 8 falls to layer "0".
    EXPECT_EQ(d.entities[1].layer, QStringLiteral("0"));
    EXPECT_EQ(d.entities[1].startLine, 32);
    // The INSERT has 3 pairs, the two ATTRIBs 2 each and the SEQEND 1. That is 8 pairs or 16
    // lines, and 32 + 16 = 48.
    EXPECT_EQ(d.entities[1].endLine, 48);
    EXPECT_EQ(d.entities[2].type, QStringLiteral("INSERT"));
    EXPECT_EQ(d.entities[3].type, QStringLiteral("LINE"));
    // entityCounts is a list with the largest count first. The map takes the order of equal counts
    // out of the comparison, and just the clear leader is checked by its place.
    std::map<QString, qint64> counts(d.entityCounts.begin(), d.entityCounts.end());
    EXPECT_EQ(counts, (std::map<QString, qint64>{{QStringLiteral("POLYLINE"), 1},
                                                 {QStringLiteral("VERTEX"), 3},
                                                 {QStringLiteral("SEQEND"), 2},
                                                 {QStringLiteral("INSERT"), 2},
                                                 {QStringLiteral("ATTRIB"), 2},
                                                 {QStringLiteral("LINE"), 1}}));
    EXPECT_EQ(d.entityCounts.front().first, QStringLiteral("VERTEX"));
    ASSERT_EQ(d.polylines.size(), 2u);
    EXPECT_EQ(d.polylines[0].points.size(), 8u); // closed: back to the first vertex
    EXPECT_TRUE(d.polylines[0].closed);
    EXPECT_EQ(d.polylines[0].entity, 0);
    EXPECT_EQ(d.polylines[1].entity, 3);
    ASSERT_EQ(d.texts.size(), 2u);
    // An ATTRIB is no entity by itself, so its text carries the index of its INSERT.
    EXPECT_EQ(d.texts[1].entity, 1);
    // A paper space LINE that slipped through would pull the extents out to 900.
    EXPECT_EQ(d.maxX, 4);
    EXPECT_EQ(d.maxY, 3);
}

// A negative 62 switches a layer off and its absolute value is the colour; 70 = 1 freezes it.
// Without a 62 the colour is 7, and a record without a name is dropped. A repeated name replaces
// the values but keeps its place, so "Aus" stays first.
TEST(DxfReaderTest, LayerTableColoursFlagsAndDefaultLayers)
{
    const QByteArray table = dxfPairs({{0, "LAYER"},
                                       {2, "Aus"},
                                       {62, "-5"},
                                       {70, "0"},
                                       {0, "LAYER"},
                                       {2, "Eis"},
                                       {62, "3"},
                                       {70, "1"},
                                       {0, "LAYER"},
                                       {2, "Ohne"},
                                       {70, "0"},
                                       {0, "LAYER"},
                                       {62, "2"},
                                       {0, "LAYER"},
                                       {2, "Aus"},
                                       {62, "-6"}});
    const QByteArray records = dxfPairs({{0, "LINE"},
                                         {8, "Fehlt"},
                                         {11, "1"},
                                         {21, "1"},
                                         {0, "LINE"},
                                         {8, "Aus"},
                                         {11, "1"},
                                         {21, "1"},
                                         {0, "TEXT"},
                                         {8, "AuchFehlt"},
                                         {1, "t"}});
    const DxfDrawing d = DxfReader::read(layerTable(table) + dxfEntities(records));
    ASSERT_EQ(d.layers.size(), 4u);
    EXPECT_EQ(d.layers[0].first, QStringLiteral("Aus"));
    EXPECT_EQ(d.layers[0].second.color, 6); // the later record of the name wins
    EXPECT_FALSE(d.layers[0].second.on);
    EXPECT_EQ(d.layers[1].first, QStringLiteral("Eis"));
    EXPECT_TRUE(d.layers[1].second.frozen);
    EXPECT_TRUE(d.layers[1].second.on);
    EXPECT_EQ(d.layers[2].first, QStringLiteral("Ohne"));
    EXPECT_EQ(d.layers[2].second.color, 7);
    // A layer missing from the table is appended when a line is drawn on it. The text on
    // "AuchFehlt" adds none, so layer() gives null there, yet the text still gets colour 7.
    EXPECT_EQ(d.layers[3].first, QStringLiteral("Fehlt"));
    EXPECT_EQ(d.layers[3].second.color, 7);
    EXPECT_EQ(d.layer(QStringLiteral("AuchFehlt")), nullptr);
    EXPECT_EQ(d.polylines[0].color, 7);
    // A line on a layer that is off is still read and takes that layer's colour.
    EXPECT_EQ(d.polylines[1].color, 6);
    EXPECT_EQ(d.texts[0].color, 7);
}

TEST(DxfReaderTest, TheLaterOfTwoBlocksOfOneNameIsUsedByEveryInsert)
{
    const QByteArray blocks =
        dxfBlock("B", dxfPairs({{0, "LINE"}, {11, "100"}, {21, "100"}})) +
        dxfBlock("B", dxfPairs({{0, "CIRCLE"}, {40, "1"}, {67, "1"}})) + // 67 counts for nothing in a block
        "0\nBLOCK\n8\n0\n0\nLINE\n11\n500\n21\n500\n0\nENDBLK\n";        // nameless: never stored
    // Block names are compared without outer blanks. Both inserts draw the circle of radius 1, the
    // second shifted by 10, so the right edge is 10 + 1 = 11. With the first B it would be 110.
    const QByteArray records = dxfPairs({{0, "INSERT"}, {2, "B"}, {0, "INSERT"}, {2, " B "}, {10, "10"}});
    const DxfDrawing d = DxfReader::read(dxfEntities(records, blocks));
    ASSERT_EQ(d.polylines.size(), 2u);
    // 146 numbers are 73 points for the one circle.
    EXPECT_EQ(d.polylines[0].points.size(), 146u);
    EXPECT_TRUE(d.polylines[0].closed);
    EXPECT_NEAR(d.maxX, 11, 1e-9);
}

// Units without a factor of their own count as 1 metre. The number itself is kept where it can be
// read: 3 stays 3 although its factor is 1, while x becomes 0.
TEST(DxfReaderTest, UnitsGiveMetresPerUnit)
{
    const std::pair<QByteArray, double> cases[] = {{"1", 0.0254}, {"2", 0.3048}, {"4", 0.001}, {"5", 0.01},
                                                   {"14", 0.1},   {"6", 1},      {"3", 1},     {"x", 1}};
    for (const auto& [units, metres] : cases) {
        SCOPED_TRACE(units.toStdString());
        const DxfDrawing d = DxfReader::read(header("AC1015", "9\n$INSUNITS\n70\n" + units + "\n"));
        EXPECT_EQ(d.metersPerUnit(), metres);
        EXPECT_EQ(d.units, units == "x" ? 0 : units.toLongLong());
    }
}

// From 10 on, each step of ten turns the hue by 15 degrees: 10 is red, 20 is FF4000, and 90 is
// eight steps on, at 120 degrees, pure green. The greys from 250 end in white at 255. 0, 256,
// negative and too large indexes share one dark grey.
TEST(DxfReaderTest, ColourIndexesToArgb)
{
    const std::pair<qint64, quint32> cases[] = {
        {1, 0xFFFF0000},  {7, 0xFF000000},   {10, 0xFFFF0000},  {11, 0xFFE67373},  {20, 0xFFFF4000},
        {25, 0xFF8A5645}, {90, 0xFF00FF00},  {249, 0xFF2E171D}, {250, 0xFF333333}, {255, 0xFFFFFFFF},
        {0, 0xFF404040},  {256, 0xFF404040}, {-3, 0xFF404040},  {1000, 0xFF404040}};
    for (const auto& [index, argb] : cases)
        EXPECT_EQ(aciToRgb(index), argb) << index;
}

TEST(DxfReaderTest, DwgVersionReadsTheFirstSixBytes)
{
    QTemporaryDir dir;
    // f closes when the lambda returns, so the bytes are on disk before dwgVersion opens the path.
    // EXPECT is needed here because ASSERT returns without a value, which does not compile in a
    // lambda returning a QString.
    auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // The length is given because the array would otherwise end at the first NUL. A short file
    // gives what it has, an invalid byte becomes U+FFFD and a missing file gives an empty string,
    // not an error.
    EXPECT_EQ(DxfReader::dwgVersion(file("a.dwg", QByteArray("AC1032\0\0\0\x01", 10))), QStringLiteral("AC1032"));
    EXPECT_EQ(DxfReader::dwgVersion(file("b.dwg", "AC1")), QStringLiteral("AC1"));
    EXPECT_EQ(DxfReader::dwgVersion(file("c.dwg", "A\xFF")), QStringLiteral("A\uFFFD"));
    EXPECT_EQ(DxfReader::dwgVersion(dir.filePath(QStringLiteral("fehlt.dwg"))), QString());
}

// read() answers input without sections with an empty drawing and no error, so checkFile has to
// refuse it. What counts is a line that is SECTION once its blanks are trimmed; the word inside a
// longer line is not enough.
TEST(DxfReaderTest, CheckFileRefusesWhatWouldOpenAsAnEmptyDrawing)
{
    QTemporaryDir dir;
    const QString binary =
        QStringLiteral("Binäre DXF-Dateien werden nicht unterstützt. Bitte die Zeichnung als ASCII-DXF speichern.");
    const QString none = QStringLiteral("Die Datei enthält keine DXF-Zeichnung.");
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22) + QByteArray(100, '\x01'), binary},
        {QByteArray("AC1027\0\0\0\0", 10), QStringLiteral("Die Datei ist eine DWG-Zeichnung, keine DXF-Datei.")},
        {"", none},
        {"999\nSECTIONS gibt es hier nicht\n", none},
        {QByteArray(10000, 'x'), none},
        {"0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", QStringLiteral("<no error>")},
        {"  0\r\n  SECTION  \r\n", QStringLiteral("<no error>")},
    };
    int n = 0;
    for (const auto& [bytes, message] : cases) {
        // n goes up here, so the number printed with a failure is one more than the file's name.
        const QString path = dir.filePath(QString::number(n++) + QStringLiteral(".dxf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Without this the bytes could still be in QFile's buffer when checkFile opens the path.
        f.close();
        EXPECT_EQ(errorOf([&] { DxfReader::checkFile(path); }), message) << n;
    }
    EXPECT_TRUE(errorOf([&] {
                    DxfReader::checkFile(dir.filePath(QStringLiteral("fehlt.dxf")));
                }).startsWith(QStringLiteral("Die DXF-Datei „fehlt.dxf“ kann nicht geöffnet werden")));
}

TEST(DxfReaderTest, ReadFileFailsOnMissingFilesAndStopsWhenCancelled)
{
    QTemporaryDir dir;
    EXPECT_TRUE(errorOf([&] {
                    DxfReader::readFile(dir.filePath(QStringLiteral("fehlt.dxf")));
                }).startsWith(QStringLiteral("Die DXF-Datei „fehlt.dxf“ kann nicht geöffnet werden")));
    CadFixture::writeAll(dir.path());
    const QString path = dir.filePath(QStringLiteral("haus_ac1027.dxf"));
    EXPECT_EQ(DxfReader::readFile(path).version, QStringLiteral("AC1027"));
    // Cancelling before the call keeps the outcome independent of timing. The same file was read
    // without a token just above, so the error can come from nothing but the cancelling.
    ZarnTask::Token token;
    token.cancel();
    EXPECT_EQ(errorOf([&] { DxfReader::readFile(path, token); }), DxfReader::cancelledMessage());
}

// Every field the probe prints for the houses equals what the generator knows.
TEST(DxfReaderTest, TheHousesReadAsTheirTruth)
{
    const nlohmann::ordered_json truth = CadFixture::truth();
    const std::pair<const char*, QByteArray> houses[] = {{"haus_ac1027.dxf", CadFixture::houseAc1027()},
                                                         {"haus_ac1015.dxf", CadFixture::houseAc1015()},
                                                         {"haus_ac1009.dxf", CadFixture::houseAc1009()}};
    for (const auto& [name, bytes] : houses) {
        SCOPED_TRACE(name);
        const nlohmann::ordered_json& want = truth.at(name);
        const nlohmann::ordered_json got = CadFixture::readJson(DxfReader::read(bytes), 0, 1000);
        // The loop follows the keys of the truth: a field missing from the reader's JSON makes
        // at() throw, while an extra one goes unnoticed.
        for (const auto& [key, value] : want.items()) {
            SCOPED_TRACE(key);
            // The scene's part is checked by the scene's tests.
            if (key == "scene")
                continue;
            // ordered_json compares the order of keys as well; turning both sides into plain json
            // drops it.
            if (key == "entityCounts") {
                // Ties may come in any order; the counts must still fall.
                EXPECT_EQ(nlohmann::json(got.at(key)), nlohmann::json(value));
                // The largest value lets the first count pass; after that a count may equal the
                // one before it but not exceed it.
                qint64 last = std::numeric_limits<qint64>::max();
                for (const auto& [type, n] : got.at(key).items()) {
                    EXPECT_LE(n.get<qint64>(), last);
                    last = n.get<qint64>();
                }
            } else if (key == "text") {
                // The loop below indexes got by the positions of value, so a different size has to
                // stop the test here.
                ASSERT_EQ(got.at(key).size(), value.size());
                for (size_t i = 0; i < value.size(); ++i)
                    for (const auto& [field, v] : value[i].items()) {
                        // Floating-point fields may differ by rounding; the others have to match
                        // exactly.
                        if (v.is_number_float())
                            EXPECT_NEAR(got.at(key)[i].at(field).get<double>(), v.get<double>(), 1e-9) << i << field;
                        else
                            EXPECT_EQ(got.at(key)[i].at(field), v) << i << field;
                    }
            } else {
                EXPECT_EQ(got.at(key), value);
            }
        }
    }
    // The same house in all three spellings draws the same plan.
    const DxfDrawing modern = DxfReader::read(CadFixture::houseAc1015());
    const DxfDrawing old = DxfReader::read(CadFixture::houseAc1009());
    EXPECT_EQ(modern.layers.front().first, old.layers.front().first);
    EXPECT_EQ(modern.layer(QStringLiteral("Wände"))->color, 1);
    // Finding the name with its umlaut shows that the oldest format was decoded to the same
    // characters.
    EXPECT_NE(old.layer(QStringLiteral("Wände")), nullptr);
}

} // namespace
