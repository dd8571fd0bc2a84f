/*
 * Applies DxfEdits to DXF bytes and checks both what changes and how little else does. A test
 * builds its input from the helpers below or takes a generated house, passes it to
 * DxfWriter::apply and compares bytes, counts and the list of added layers. Several read the
 * result back with DxfReader, since both sides have to agree on what one entity is. Edits name
 * entities by their index in the input, in the reader's order, so deleting one does not shift the
 * others. applyFile and applyFileAsync do the same work starting from a path.
 */
#include "core/cad/dxf_reader.h"
#include "core/cad/dxf_writer.h"
#include "dxf_test_drawing.h"
#include "support/cad_fixture.h"
#include "support/error_of.h"
#include "support/worker_settle.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

// An empty version or seed leaves its variable out altogether, which gives files without $ACADVER
// or $HANDSEED. The seed is written as passed, even if it is no hexadecimal number.
QByteArray writerHeader(const QByteArray& version, const QByteArray& seed = {})
{
    QByteArray out = "0\nSECTION\n2\nHEADER\n";
    if (!version.isEmpty())
        out += "9\n$ACADVER\n1\n" + version + "\n";
    if (!seed.isEmpty())
        out += "9\n$HANDSEED\n5\n" + seed + "\n";
    return out + "0\nENDSEC\n";
}

// The 5/2 pair before the records is the handle of the table itself. New layer records have to
// name it as their owner in 330.
QByteArray writerLayers(const QByteArray& records)
{
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n5\n2\n70\n1\n" + records + "0\nENDTAB\n0\nENDSEC\n";
}

// The handle is always 10, below the seed of 20 that writerDrawing sets, so it cannot clash with a
// new one. Two of these records in one table would share it.
QByteArray writerLayer(const QByteArray& name)
{
    return "0\nLAYER\n5\n10\n2\n" + name + "\n70\n0\n62\n7\n";
}

// A drawing of that version with a LAYER table holding WALLS and the given entities.
QByteArray writerDrawing(const QByteArray& version, const QByteArray& entities, const QByteArray& tail = {})
{
    // Seed 20 makes new handles predictable: 20, 21 and so on, in hexadecimal. tail takes whole
    // sections that stand behind the entities, such as OBJECTS.
    return writerHeader(version, "20") + writerLayers(writerLayer("WALLS")) + "0\nSECTION\n2\nENTITIES\n" + entities +
           "0\nENDSEC\n" + tail + "0\nEOF\n";
}

// Errors are thrown and pass through, so errorOf can wrap this call and compare the message.
DxfWriteResult writerApplied(const QByteArray& bytes, const DxfEdits& edits = {})
{
    return DxfWriter::apply(bytes, edits);
}

// The lines between the entities' section start and its end.
QByteArray writerEntities(const QByteArray& out)
{
    // 9 is the length of ENTITIES with its LF. The search relies on LF line ends and on the
    // section being there; without entities the end mark follows at once and the result is empty.
    const qsizetype from = out.indexOf("ENTITIES\n") + 9;
    return out.mid(from, out.indexOf("0\nENDSEC\n", from) - from);
}

// Even without edits the file is put together anew from its lines: one kind of line end is used
// throughout, and the last line gets one too. Values are not trimmed, so blanks around them
// survive.
TEST(DxfWriterTest, EmptyEditsGiveTheFileLineForLineWithTheDetectedLineEnd)
{
    struct Case {
        const char* name;
        QByteArray in;
        QByteArray out;
    };
    // No line end follows EOF, so each case can add the one it wants and the first can show the
    // writer supplying it.
    const QByteArray body = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n0\nENDSEC\n0\nEOF";
    QByteArray crlf = body;
    crlf.replace("\n", "\r\n");
    QByteArray mixed = crlf;
    // A single line ends in LF and the others in CR LF; the result has CR LF everywhere.
    mixed.replace("LINE\r\n", "LINE\n");
    QByteArray loneCr = body;
    loneCr.replace("LINE\n", "LINE\r");
    const Case cases[] = {
        {"final line end added", body, body + "\n"},
        {"lone CR becomes LF", loneCr + "\n", body + "\n"},
        {"CR LF kept", crlf + "\r\n", crlf + "\r\n"},
        {"mixed becomes CR LF", mixed, crlf + "\r\n"},
        {"blank lines and trailing blanks kept", "999\n  \n" + body + " \n", "999\n  \n" + body + " \n"},
    };
    for (const Case& c : cases) {
        const DxfWriteResult r = writerApplied(c.in);
        EXPECT_EQ(r.bytes, c.out) << c.name;
        // Counts do not go below 0, so a sum of 0 means that each of them is 0.
        EXPECT_EQ(r.deleted + r.changed + r.added, 0) << c.name;
    }
    // The houses come back byte for byte: their seed is already written as the writer writes it.
    for (const QByteArray& house : {CadFixture::houseAc1027(), CadFixture::houseAc1015(), CadFixture::houseAc1009()})
        EXPECT_EQ(writerApplied(house).bytes, house.endsWith('\n') ? house : house + "\n");
}

// The seed is written in upper case without leading zeros even if nothing was added, so 00000abc
// becomes ABC. A seed that cannot be read gives 1, because handle 0 stands for no object. In
// AC1009 the line stays as it is.
TEST(DxfWriterTest, HandseedIsRewrittenAsTheNextFreeHandle)
{
    struct Case {
        const char* name;
        QByteArray version;
        QByteArray seed;
        QByteArray entities;
        QByteArray written;
    };
    const Case cases[] = {
        {"leading zeros and lower case go", "AC1015", "00000abc", "", "ABC"},
        {"a broken seed counts as 0", "AC1015", "xyz", "", "1"},
        {"old-style files keep theirs", "AC1009", "00000abc", "", "00000abc"},
    };
    for (const Case& c : cases) {
        // The input has no other handles, so the seed line alone decides the outcome.
        const QByteArray in =
            writerHeader(c.version, c.seed) + "0\nSECTION\n2\nENTITIES\n" + c.entities + "0\nENDSEC\n0\nEOF\n";
        const QByteArray out = writerApplied(in).bytes;
        EXPECT_TRUE(out.contains("$HANDSEED\n5\n" + c.written + "\n")) << c.name << "\n" << out.constData();
    }
    // Without a seed the whole file is searched for the largest handle.
    DxfEdits edits;
    edits.added.emplace_back(DxfNewCircle{QStringLiteral("0"), 256, 0, 0, 1});
    // The largest handle is the A0 under code 105 in OBJECTS, behind the entities. Handles are
    // compared as hexadecimal numbers: 3f is 63 and A0 is 160, so the circle gets 161, which is
    // A1.
    const QByteArray unseeded = writerHeader("AC1015") + "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n3f\n8\n0\n" +
                                "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n105\nA0\n0\nENDSEC\n0\nEOF\n";
    EXPECT_TRUE(writerApplied(unseeded, edits).bytes.contains("0\nCIRCLE\n5\nA1\n"));
}

// The section is not made up when it is missing: apply throws, even without edits and even for
// empty input.
TEST(DxfWriterTest, AFileWithoutEntitiesSectionIsRefused)
{
    EXPECT_EQ(errorOf([] { writerApplied(writerHeader("AC1015") + "0\nEOF\n"); }),
              QStringLiteral("Die DXF-Datei hat keinen ENTITIES-Abschnitt."));
    EXPECT_EQ(errorOf([] { writerApplied({}); }), QStringLiteral("Die DXF-Datei hat keinen ENTITIES-Abschnitt."));
}

TEST(DxfWriterTest, DeletingAnInsertTakesItsAttributesAndGroupReferences)
{
    // The INSERT and everything up to its SEQEND, 16 pairs in four records, is one entity with one
    // index. An ATTRIB left behind would have no INSERT to belong to.
    const QByteArray door = dxfPairs({{0, "INSERT"},
                                      {5, "B0"},
                                      {8, "0"},
                                      {66, "1"},
                                      {2, "TUER"},
                                      {0, "ATTRIB"},
                                      {5, "B1"},
                                      {8, "0"},
                                      {1, "T01"},
                                      {0, "ATTRIB"},
                                      {5, "B2"},
                                      {8, "0"},
                                      {1, "Holz"},
                                      {0, "SEQEND"},
                                      {5, "B3"},
                                      {8, "0"}});
    const QByteArray line = dxfPairs({{0, "LINE"}, {5, "A0"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    // The same pair 340/B0 stands in two kinds of object, which shows whether the writer looks at
    // the object's type or at the code alone.
    const QByteArray objects = dxfPairs({{0, "SECTION"},
                                         {2, "OBJECTS"},
                                         {0, "DICTIONARY"},
                                         {5, "C0"},
                                         {340, "B0"},
                                         {0, "GROUP"},
                                         {5, "C1"},
                                         {340, "A0"},
                                         {340, "B0"},
                                         {0, "ENDSEC"}});
    const QByteArray in = writerDrawing("AC1015", line + door + line, objects);
    ASSERT_EQ(DxfReader::read(in).entities.size(), 3u);
    DxfEdits edits;
    // Entity 1 is the door. Index 7 is past the end; it is passed over and not counted.
    edits.deleted = {1, 7};
    const DxfWriteResult r = writerApplied(in, edits);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(writerEntities(r.bytes), line + line);
    // The GROUP drops the reference; the dictionary keeps its own.
    EXPECT_TRUE(r.bytes.contains(
        dxfPairs({{0, "DICTIONARY"}, {5, "C0"}, {340, "B0"}, {0, "GROUP"}, {5, "C1"}, {340, "A0"}, {0, "ENDSEC"}})));
    // Deleting the last entity still puts new ones before ENDSEC.
    DxfEdits last;
    // Index 2 is the second line, counted in the unchanged input; the edits applied before had no
    // effect on in.
    last.deleted = {2};
    last.added.emplace_back(DxfNewCircle{QStringLiteral("WALLS"), 256, 1, 2, 3});
    const QByteArray out = writerApplied(in, last).bytes;
    EXPECT_TRUE(writerEntities(out).startsWith(line + door + "0\nCIRCLE\n")) << out.constData();
}

// A move adds the offset to points and writes them as numbers, so even a y moved by 0 goes from
// 2.50 to 2.5. Sizes, angles, z values and vectors keep their text to the letter. Whether 11/21
// moves depends on the type: in TEXT and ATTRIB it is a second point, in MTEXT a direction and in
// ELLIPSE the axis seen from the centre.
TEST(DxfWriterTest, MovingRewritesPositionsAndLeavesVectorsSizesAndHatchAxes)
{
    struct Case {
        const char* name;
        QByteArray in;
        QByteArray out;
    };
    // In a HATCH code 10 has several meanings, so the writer has to follow its structure. The
    // first 10/20/30 is the elevation point and stays 0. Then 91 announces two paths: in the one
    // with 92 = 2, 93 counts vertices; in the one with 92 = 1 it counts edges, each opened by a
    // 72. The arc (72 = 2) and the ellipse (72 = 3) move their centres, but the axis 7.5 stays.
    // The point after 98 is the seed and goes from 5 to 10.0.
    const Case cases[] = {
        {"TEXT",
         dxfPairs({{0, "TEXT"},
                   {8, "0"},
                   {10, "1.50"},
                   {20, "2.50"},
                   {30, "0.75"},
                   {40, "2.50"},
                   {50, "30.0"},
                   {11, "1"},
                   {21, "2.50"},
                   {31, "0.75"}}),
         dxfPairs({{0, "TEXT"},
                   {8, "0"},
                   {10, "6.5"},
                   {20, "2.5"},
                   {30, "0.75"},
                   {40, "2.50"},
                   {50, "30.0"},
                   {11, "6.0"},
                   {21, "2.5"},
                   {31, "0.75"}})},
        {"ELLIPSE centre only",
         dxfPairs({{0, "ELLIPSE"}, {8, "0"}, {10, "1"}, {20, "2"}, {11, "4.00"}, {21, "0.00"}, {40, "0.5"}}),
         dxfPairs({{0, "ELLIPSE"}, {8, "0"}, {10, "6.0"}, {20, "2.0"}, {11, "4.00"}, {21, "0.00"}, {40, "0.5"}})},
        {"MTEXT keeps its direction",
         dxfPairs({{0, "MTEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {11, "1.0"}, {21, "0.0"}, {1, "x"}}),
         dxfPairs({{0, "MTEXT"}, {8, "0"}, {10, "6.0"}, {20, "2.0"}, {11, "1.0"}, {21, "0.0"}, {1, "x"}})},
        {"HATCH",
         // Elevation point, a polyline path, an edge path with an arc and an ellipse, a seed.
         dxfPairs({{0, "HATCH"}, {8, "0"},    {10, "0"},   {20, "0"},   {30, "0"}, {91, "2"}, {92, "2"},
                   {72, "0"},    {93, "2"},   {10, "1"},   {20, "1"},   {10, "2"}, {20, "2"}, {92, "1"},
                   {93, "2"},    {72, "2"},   {10, "3"},   {20, "3"},   {40, "1"}, {72, "3"}, {10, "4"},
                   {20, "4"},    {11, "7.5"}, {21, "0.0"}, {40, "0.5"}, {98, "1"}, {10, "5"}, {20, "5"}}),
         dxfPairs({{0, "HATCH"}, {8, "0"},    {10, "0"},   {20, "0"},   {30, "0"},   {91, "2"},    {92, "2"},
                   {72, "0"},    {93, "2"},   {10, "6.0"}, {20, "1.0"}, {10, "7.0"}, {20, "2.0"},  {92, "1"},
                   {93, "2"},    {72, "2"},   {10, "8.0"}, {20, "3.0"}, {40, "1"},   {72, "3"},    {10, "9.0"},
                   {20, "4.0"},  {11, "7.5"}, {21, "0.0"}, {40, "0.5"}, {98, "1"},   {10, "10.0"}, {20, "5.0"}})},
        {"INSERT and its ATTRIB alignment",
         dxfPairs({{0, "INSERT"},
                   {8, "0"},
                   {66, "1"},
                   {10, "1"},
                   {20, "1"},
                   {41, "2"},
                   {0, "ATTRIB"},
                   {8, "0"},
                   {10, "1"},
                   {20, "1"},
                   {11, "2"},
                   {21, "2"},
                   {0, "SEQEND"},
                   {8, "0"}}),
         dxfPairs({{0, "INSERT"},
                   {8, "0"},
                   {66, "1"},
                   {10, "6.0"},
                   {20, "1.0"},
                   {41, "2"},
                   {0, "ATTRIB"},
                   {8, "0"},
                   {10, "6.0"},
                   {20, "1.0"},
                   {11, "7.0"},
                   {21, "2.0"},
                   {0, "SEQEND"},
                   {8, "0"}})},
        {"a value that is no number stays", dxfPairs({{0, "POINT"}, {8, "0"}, {10, "abc"}, {20, "nan"}}),
         dxfPairs({{0, "POINT"}, {8, "0"}, {10, "abc"}, {20, "nan"}})},
    };
    for (const Case& c : cases) {
        DxfEdits edits;
        // An offset in x alone tells the values apart: a moved x grows by 5, while its y changes
        // at most in spelling.
        edits.moved[0] = {5, 0};
        const DxfWriteResult r = writerApplied(writerDrawing("AC1015", c.in), edits);
        // Being named in the edits is enough to count as changed, even where no value could be
        // moved, as with abc and nan.
        EXPECT_EQ(r.changed, 1) << c.name;
        EXPECT_EQ(writerEntities(r.bytes), c.out) << c.name;
    }
}

TEST(DxfWriterTest, RelayeringSetsEveryRecordAndAZeroMoveStillCounts)
{
    const QByteArray polyline = dxfPairs({{0, "POLYLINE"},
                                          {8, "A"},
                                          {66, "1"},
                                          {0, "VERTEX"},
                                          {8, "A"},
                                          {10, "1.50"},
                                          {20, "0"},
                                          {0, "VERTEX"},
                                          {10, "2"},
                                          {20, "0"},
                                          {0, "SEQEND"},
                                          {8, "A"}});
    DxfEdits edits;
    // Each record of the group that has a code 8 gets the new name; the second VERTEX has none and
    // none is added. WALLS is in the table, so no new layer is reported. Without a move 1.50 keeps
    // its spelling.
    edits.relayered[0] = QStringLiteral("WALLS");
    const DxfWriteResult r = writerApplied(writerDrawing("AC1015", polyline), edits);
    EXPECT_EQ(r.changed, 1);
    EXPECT_TRUE(r.newLayers.isEmpty());
    QByteArray expected = polyline;
    // This covers all three pairs, in the POLYLINE, the first VERTEX and the SEQEND.
    expected.replace("8\nA\n", "8\nWALLS\n");
    EXPECT_EQ(writerEntities(r.bytes), expected);

    DxfEdits still;
    // A zero offset counts as a change but rewrites nothing, so 1.50 does not become 1.5. A move
    // by (5, 0), in contrast, respells the y as well.
    still.moved[0] = {0, 0};
    // Neither 5 here nor -1 below names an entity; both are ignored, so changed stays 1.
    still.moved[5] = {1, 1};
    still.relayered[-1] = QStringLiteral("X");
    const DxfWriteResult s = writerApplied(writerDrawing("AC1015", polyline), still);
    EXPECT_EQ(s.changed, 1);
    EXPECT_EQ(writerEntities(s.bytes), polyline);
}

TEST(DxfWriterTest, CopiesGetNewHandlesOwnedByTheCopyAndNoApplicationGroups)
{
    // The 102 groups in braces hold references of the original alone, so a copy drops them with
    // all they enclose. The 330 outside the braces, 1F, is the INSERT's owner and is kept. The 330
    // of the ATTRIBs and the SEQEND points at the INSERT and has to change to the copy's new
    // handle.
    const QByteArray door = dxfPairs({{0, "INSERT"}, {5, "B0"},     {102, "{ACAD_REACTORS"},
                                      {330, "C0"},   {102, "}"},    {102, "{ACAD_XDICTIONARY"},
                                      {360, "C1"},   {102, "}"},    {330, "1F"},
                                      {8, "0"},      {66, "1"},     {10, "1"},
                                      {20, "1"},     {0, "ATTRIB"}, {5, "B1"},
                                      {330, "B0"},   {8, "0"},      {10, "1"},
                                      {20, "2"},     {0, "ATTRIB"}, {5, "B2"},
                                      {330, "B0"},   {8, "0"},      {10, "1"},
                                      {20, "3"},     {0, "SEQEND"}, {5, "B3"},
                                      {330, "B0"},   {8, "0"}});
    DxfEdits edits;
    edits.added.emplace_back(DxfCopy{QStringLiteral("WALLS"), 256, 0, 10, 0});
    // There is no entity 9, so nothing is written for this copy, yet r.added includes it.
    edits.added.emplace_back(DxfCopy{QStringLiteral("WALLS"), 256, 9, 10, 0});
    const DxfWriteResult r = writerApplied(writerDrawing("AC1015", door), edits);
    EXPECT_EQ(r.added, 2);
    // Each record takes one handle from the seed on, in file order: INSERT 20, ATTRIBs 21 and 22,
    // SEQEND 23. That makes 24 the next seed. x is 1 + 10, and y is respelled from 1 to 1.0
    // although it moved by 0.
    const QByteArray copy =
        dxfPairs({{0, "INSERT"}, {5, "20"},     {330, "1F"}, {8, "WALLS"}, {66, "1"},    {10, "11.0"},
                  {20, "1.0"},   {0, "ATTRIB"}, {5, "21"},   {330, "20"},  {8, "WALLS"}, {10, "11.0"},
                  {20, "2.0"},   {0, "ATTRIB"}, {5, "22"},   {330, "20"},  {8, "WALLS"}, {10, "11.0"},
                  {20, "3.0"},   {0, "SEQEND"}, {5, "23"},   {330, "20"},  {8, "WALLS"}});
    // The original keeps its bytes, reactors included, and the copy stands behind it.
    EXPECT_EQ(writerEntities(r.bytes), door + copy);
    EXPECT_TRUE(r.bytes.contains("$HANDSEED\n5\n24\n"));
    const DxfDrawing back = DxfReader::read(r.bytes);
    // Two entities and no more: the reader takes the copied ATTRIBs as part of the copied INSERT.
    ASSERT_EQ(back.entities.size(), 2u);
    EXPECT_EQ(back.entities[1].layer, QStringLiteral("WALLS"));
}

TEST(DxfWriterTest, NewEntitiesInCurrentAndOldStyleFiles)
{
    const QString walls = QStringLiteral("walls");
    DxfEdits line;
    // Two points that are not closed make a LINE. The name matches WALLS in the table regardless
    // of case, so no layer is added, but it is written as given. No entity is there to take an
    // owner from, so 330 is 1F.
    line.added.emplace_back(DxfNewPolyline{walls, 256, {0, 0, 3, 4}, false});
    const DxfWriteResult l = writerApplied(writerDrawing("AC1015", {}), line);
    EXPECT_EQ(writerEntities(l.bytes), dxfPairs({{0, "LINE"},
                                                 {5, "20"},
                                                 {330, "1F"},
                                                 {100, "AcDbEntity"},
                                                 {8, "walls"},
                                                 {100, "AcDbLine"},
                                                 {10, "0.0"},
                                                 {20, "0.0"},
                                                 {30, "0.0"},
                                                 {11, "3.0"},
                                                 {21, "4.0"},
                                                 {31, "0.0"}}));
    EXPECT_TRUE(l.newLayers.isEmpty());

    DxfEdits closed;
    // The fifth number has no y and is dropped, which leaves two points. Because they are closed
    // they become an LWPOLYLINE and not a LINE, with 90 = 2 for the vertices and 70 = 1 for
    // closed.
    closed.added.emplace_back(DxfNewPolyline{walls, 256, {0, 0, 3, 4, 9}, true});
    // A single point gives no record, though it is part of c.added.
    closed.added.emplace_back(DxfNewPolyline{walls, 256, {1, 1}, false});
    // The existing entity names 1A as its owner, and new entities take that over in place of 1F.
    const QByteArray owned = dxfPairs({{0, "LINE"}, {5, "A"}, {330, "1A"}, {8, "0"}});
    const DxfWriteResult c = writerApplied(writerDrawing("AC1015", owned), closed);
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(writerEntities(c.bytes), owned + dxfPairs({{0, "LWPOLYLINE"},
                                                         {5, "20"},
                                                         {330, "1A"},
                                                         {100, "AcDbEntity"},
                                                         {8, "walls"},
                                                         {100, "AcDbPolyline"},
                                                         {90, "2"},
                                                         {70, "1"},
                                                         {43, "0.0"},
                                                         {10, "0.0"},
                                                         {20, "0.0"},
                                                         {10, "3.0"},
                                                         {20, "4.0"}}));

    DxfEdits old;
    // AC1009 has no LWPOLYLINE, so the points become VERTEX records between a POLYLINE and a
    // SEQEND. Handles, owners and subclass markers are left out as well, although the header has a
    // seed.
    old.added.emplace_back(DxfNewPolyline{walls, 256, {0, 0, 1, 0, 1, 1}, false});
    const DxfWriteResult o = writerApplied(writerDrawing("AC1009", {}), old);
    EXPECT_EQ(writerEntities(o.bytes),
              dxfPairs({{0, "POLYLINE"}, {8, "walls"},  {66, "1"},    {10, "0.0"}, {20, "0.0"},   {30, "0.0"},
                        {70, "0"},       {0, "VERTEX"}, {8, "walls"}, {10, "0.0"}, {20, "0.0"},   {30, "0.0"},
                        {0, "VERTEX"},   {8, "walls"},  {10, "1.0"},  {20, "0.0"}, {30, "0.0"},   {0, "VERTEX"},
                        {8, "walls"},    {10, "1.0"},   {20, "1.0"},  {30, "0.0"}, {0, "SEQEND"}, {8, "walls"}}));
    // The five records have to come back as one entity.
    EXPECT_EQ(DxfReader::read(o.bytes).entities.size(), 1u);
}

// A value has to stay on one line, as a raw line end would shift each code and value behind it.
// Line ends become \P, with CR LF counting as one, and other control characters become a blank.
// Characters the file's encoding lacks are written as \U+ and their hexadecimal number, which
// takes five digits for U+1F600.
TEST(DxfWriterTest, NewTextValuesKeepTheLineStructure)
{
    struct Case {
        const char* name;
        QByteArray version;
        QString text;
        QByteArray value;
    };
    // In AC1015 the ü fits into Latin-1 as the byte FC, but the euro sign does not. A file without
    // $ACADVER is encoded the same way, yet its record still gets a handle and markers, unlike one
    // in AC1009.
    const Case cases[] = {
        {"two lines and the euro in AC1015", "AC1015", QStringLiteral("Wand\nTür €"), "Wand\\PT\xFCr \\U+20AC"},
        {"the euro stays in AC1027, as UTF-8", "AC1027", QStringLiteral("Tür €"), "T\xC3\xBCr \xE2\x82\xAC"},
        {"CR LF, CR and other control characters", "AC1027", QStringLiteral("a\r\nb\rc\td\x01"), "a\\Pb\\Pc d "},
        {"beyond the BMP below AC1021", "AC1015", QString::fromUcs4(U"\U0001F600"), "\\U+1F600"},
        {"no $ACADVER is Latin-1", "", QStringLiteral("€"), "\\U+20AC"},
    };
    for (const Case& c : cases) {
        DxfEdits edits;
        edits.added.emplace_back(DxfNewText{QStringLiteral("WALLS"), 256, 1, 2, 0.25, 0, c.text});
        const QByteArray out = writerApplied(writerDrawing(c.version, {}), edits).bytes;
        // TEXT carries its subclass marker twice, before the position and again after the value.
        EXPECT_EQ(writerEntities(out), dxfPairs({{0, "TEXT"},
                                                 {5, "20"},
                                                 {330, "1F"},
                                                 {100, "AcDbEntity"},
                                                 {8, "WALLS"},
                                                 {100, "AcDbText"},
                                                 {10, "1.0"},
                                                 {20, "2.0"},
                                                 {30, "0.0"},
                                                 {40, "0.25"},
                                                 {1, c.value},
                                                 {100, "AcDbText"}}))
            << c.name;
    }
}

TEST(DxfWriterTest, MissingLayersAreAddedToTheTableOnce)
{
    DxfEdits edits;
    edits.added.emplace_back(DxfNewCircle{QStringLiteral("Neu"), 256, 0, 0, 1});
    // Layer names are compared regardless of case and the first spelling is kept, so this adds
    // nothing to "Neu".
    edits.added.emplace_back(DxfNewCircle{QStringLiteral("NEU"), 256, 0, 0, 1});
    edits.added.emplace_back(DxfNewCircle{QStringLiteral("Blau"), 256, 0, 0, 1});
    // There is no entity 42 to copy, but the layer of the copy is added all the same.
    edits.added.emplace_back(DxfCopy{QStringLiteral("Kopie"), 256, 42, 0, 0});
    // This sets the colour for a layer that has to be added; a layer without an entry gets 1.
    edits.newLayers[QStringLiteral("Blau")] = 5;
    // Giving an existing entity a new layer adds no record: "Nie" is neither in the list nor
    // between WALLS and ENDTAB.
    edits.relayered[0] = QStringLiteral("Nie");
    const QByteArray line = dxfPairs({{0, "LINE"}, {8, "0"}});
    const DxfWriteResult r = writerApplied(writerDrawing("AC1015", line), edits);
    EXPECT_EQ(r.newLayers, QStringList({QStringLiteral("Neu"), QStringLiteral("Blau"), QStringLiteral("Kopie")}));
    // Handles: three circles first, then the layers; the table's handle owns them.
    auto layer = [](const char* handle, const char* name, const char* colour) {
        return dxfPairs({{0, "LAYER"},
                         {5, handle},
                         {330, "2"},
                         {100, "AcDbSymbolTableRecord"},
                         {100, "AcDbLayerTableRecord"},
                         {2, name},
                         {70, "0"},
                         {62, colour},
                         {6, "Continuous"},
                         {370, "-3"}});
    };
    // New records stand behind the existing ones, in order of first use. The circles took 20 to
    // 22, so the layers get 23 to 25. The copy without a source used up no handle, and the next
    // seed is 26.
    EXPECT_TRUE(r.bytes.contains(writerLayer("WALLS") + layer("23", "Neu", "1") + layer("24", "Blau", "5") +
                                 layer("25", "Kopie", "1") + "0\nENDTAB\n"))
        << r.bytes.constData();
    EXPECT_TRUE(r.bytes.contains("$HANDSEED\n5\n26\n"));
    const DxfDrawing back = DxfReader::read(r.bytes);
    EXPECT_NE(back.layer(QStringLiteral("Blau")), nullptr);
    EXPECT_EQ(back.layer(QStringLiteral("Blau"))->color, 5);

    // Without a LAYER table nothing is written, but the names are still listed.
    const QByteArray bare = writerHeader("AC1015") + "0\nSECTION\n2\nENTITIES\n" + line + "0\nENDSEC\n0\nEOF\n";
    const DxfWriteResult b = writerApplied(bare, edits);
    EXPECT_EQ(b.newLayers.size(), 3);
    // The input has no LAYER anywhere, so its absence here shows that no table was made up.
    EXPECT_FALSE(b.bytes.contains("LAYER"));
}

TEST(DxfWriterTest, LayersOfDrawnEntitiesCountAsExistingAndOthersAreAdded)
{
    // "Bestand" is drawn by a line and so is one of the drawing's layers; a text, a block that
    // is never inserted and the relayered entity name layers that are not.
    const QByteArray blocks = "0\nSECTION\n2\nBLOCKS\n" +
                              dxfPairs({{0, "BLOCK"}, {2, "LEER"}, {0, "LINE"}, {8, "Spaeter"}, {11, "1"}}) +
                              "0\nENDBLK\n0\nENDSEC\n";
    // The LINE has an end point and so draws something, which puts its layer into the reader's
    // list. A TEXT does not do that, so "Notiz" has to be added to the table.
    const QByteArray entities = dxfPairs({{0, "LINE"}, {8, "Bestand"}, {11, "5"}, {0, "TEXT"}, {8, "Notiz"}, {1, "x"}});
    const QByteArray file = writerHeader("AC1015", "20") + writerLayers(writerLayer("WALLS")) + blocks +
                            "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
    DxfEdits edits;
    // "bestand" and "walls" match existing layers regardless of case; the other three are added in
    // this order.
    for (const char* name : {"bestand", "Notiz", "Spaeter", "Frei", "walls"})
        edits.added.emplace_back(DxfNewCircle{QString::fromLatin1(name), 256, 0, 0, 1});
    edits.moved[1] = {1, 0};
    const DxfWriteResult r = writerApplied(file, edits);
    EXPECT_EQ(r.newLayers, QStringList({QStringLiteral("Notiz"), QStringLiteral("Spaeter"), QStringLiteral("Frei")}));
    EXPECT_EQ(r.changed, 1);
}

// Numbers have at least one decimal, at most ten, and no exponent, so 1e15 is written out in full.
// What rounds to zero loses its sign: -1e-11 and -0.0 both give 0.0. number() spells out nan;
// keeping it out of a file is up to apply.
TEST(DxfWriterTest, NumbersAsGroupValues)
{
    const std::pair<double, const char*> cases[] = {
        {12, "12.0"},
        {2.5, "2.5"},
        {1.0 / 3, "0.3333333333"},
        {1e-11, "0.0"},
        {-1e-11, "0.0"},
        {-3, "-3.0"},
        {0, "0.0"},
        {-0.0, "0.0"},
        {0.25, "0.25"},
        {1e15, "1000000000000000.0"},
        {-2.675, "-2.675"},
        {123456.789, "123456.789"},
        {std::nan(""), "nan"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DxfWriter::number(value), QString::fromLatin1(text)) << value;
    // vectorCodes names the codes that hold directions or axes, which a move has to leave alone.
    // The 11 of a LINE is its end point, so a LINE has none.
    EXPECT_EQ(DxfWriter::vectorCodes(QStringLiteral("SPLINE")), (std::vector<int>{12, 13}));
    EXPECT_EQ(DxfWriter::vectorCodes(QStringLiteral("IMAGE")), (std::vector<int>{11, 12}));
    EXPECT_TRUE(DxfWriter::vectorCodes(QStringLiteral("LINE")).empty());
}

TEST(DxfWriterTest, NothingThatBreaksTheFileIsWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString invalid = DxfWriter::invalidCoordinateMessage();
    // 1e308 is valid by itself, but a move by another 1e308 gives 2e308, past the largest double
    // of about 1.8e308, and so infinity. Checking the offset alone would miss that; the sum has to
    // be checked.
    const QByteArray in = writerDrawing("AC1015", dxfPairs({{0, "LINE"}, {8, "0"}, {10, "1e308"}, {20, "0"}}));
    struct Case {
        const char* name;
        DxfEdits edits;
        QString error;
    };
    std::vector<Case> cases;
    // fill edits the case in place, so each call below shows just the part that has to be refused.
    auto add = [&](const char* name, QString error, auto&& fill) {
        Case c{name, {}, std::move(error)};
        fill(c.edits);
        cases.push_back(std::move(c));
    };
    add("a point that is nan", invalid, [&](DxfEdits& e) {
        e.added.emplace_back(DxfNewPolyline{QStringLiteral("0"), 256, {0, 0, nan, 1}, false});
    });
    add("an infinite move", invalid, [&](DxfEdits& e) { e.moved[0] = {inf, 0}; });
    add("a move past the largest number", invalid, [&](DxfEdits& e) { e.moved[0] = {1e308, 0}; });
    add("an infinite text height", invalid, [&](DxfEdits& e) {
        e.added.emplace_back(DxfNewText{QStringLiteral("0"), 256, 0, 0, inf, 0, {}});
    });
    // A line end in the name would split the value and shift the pairs behind it. Text gets \P for
    // it; a layer name is refused.
    add("a layer name with a line end",
        QStringLiteral("Der Layername „A\nB“ enthält Steuerzeichen und kann nicht gespeichert werden."),
        [&](DxfEdits& e) {
            e.added.emplace_back(DxfNewCircle{QStringLiteral("A\nB"), 256, 0, 0, 1});
        });
    add("a copy without a layer", QStringLiteral("Ein Element ohne Layernamen kann nicht gespeichert werden."),
        [&](DxfEdits& e) {
            e.added.emplace_back(DxfCopy{QString(), 256, 0, 1, 1});
        });
    add("a change to an empty layer name", QStringLiteral("Ein Element ohne Layernamen kann nicht gespeichert werden."),
        [&](DxfEdits& e) { e.relayered[0] = QString(); });
    // Ω is not in Latin-1. In a text it would be written with \U+, but a layer name is refused.
    add("a new layer name beyond Latin-1",
        QStringLiteral("Der Layername „Ω“ lässt sich in einer DXF-Datei der Version AC1015 nicht speichern."),
        [&](DxfEdits& e) {
            e.added.emplace_back(DxfNewCircle{QStringLiteral("Ω"), 256, 0, 0, 1});
        });
    // Names reach the file through new entities and through relayering, so each way has its own
    // case.
    add("a changed layer name beyond Latin-1",
        QStringLiteral("Der Layername „Ω“ lässt sich in einer DXF-Datei der Version AC1015 nicht speichern."),
        [&](DxfEdits& e) { e.relayered[0] = QStringLiteral("Ω"); });
    // apply leaves in as it is, so one input serves all cases. An edit that is let through gives a
    // different string from errorOf and fails here.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { writerApplied(in, c.edits); }), c.error) << c.name;

    // From AC1021 on the file is UTF-8 and takes the name.
    DxfEdits omega;
    omega.relayered[0] = QStringLiteral("Ω");
    EXPECT_TRUE(writerApplied(writerDrawing("AC1027", dxfPairs({{0, "LINE"}, {8, "0"}})), omega)
                    .bytes.contains("8\n\xCE\xA9\n"));
}

TEST(DxfWriterTest, TheHousesRoundTripThroughTheReader)
{
    for (const QByteArray& house : {CadFixture::houseAc1027(), CadFixture::houseAc1015(), CadFixture::houseAc1009()}) {
        const DxfDrawing before = DxfReader::read(house);
        ASSERT_GT(before.entities.size(), 10u);
        // The first group is the outline, the 2nd a LINE, the 4th the circle; texts by their place.
        qint64 textIndex = -1;
        // Finds the first TEXT. Its index has to be above 1, because the check further down
        // expects it one place earlier once group 1 is deleted.
        for (size_t i = 0; i < before.entities.size(); ++i)
            if (before.entities[i].type == u"TEXT" && textIndex < 0)
                textIndex = qint64(i);
        ASSERT_GE(textIndex, 0);
        DxfEdits edits;
        // All indexes here refer to the house as it was read, so deleting group 1 does not change
        // what 3 and textIndex mean.
        edits.deleted = {1};
        edits.moved[textIndex] = {100, -50};
        edits.relayered[3] = QStringLiteral("Umbau");
        edits.added.emplace_back(DxfNewPolyline{QStringLiteral("Umbau"), 256, {0, 0, 500, 0, 500, 500}, true});
        edits.added.emplace_back(DxfNewText{QStringLiteral("Notiz"), 256, 50, 60, 100, 0, QStringLiteral("Zeile\nÄ")});
        edits.added.emplace_back(DxfCopy{QStringLiteral("Umbau"), 256, 0, 20000, 0});
        edits.newLayers[QStringLiteral("Notiz")] = 3;
        const DxfWriteResult r = DxfWriter::apply(house, edits);
        EXPECT_EQ(r.deleted, 1);
        EXPECT_EQ(r.changed, 2);
        EXPECT_EQ(r.added, 3);
        // Layers are listed in order of first use: the polyline needs "Umbau" before the text
        // needs "Notiz".
        EXPECT_EQ(r.newLayers, QStringList({QStringLiteral("Umbau"), QStringLiteral("Notiz")}));

        const DxfDrawing after = DxfReader::read(r.bytes);
        // One entity goes and three come; the VERTEX or ATTRIB records of a group do not count by
        // themselves.
        ASSERT_EQ(after.entities.size(), before.entities.size() - 1 + 3);
        // Everything after the deleted group moved up by one; the new ones stand at the end.
        EXPECT_EQ(after.entities[0].type, before.entities[0].type);
        EXPECT_EQ(after.entities[1].type, before.entities[2].type);
        // This is the circle, formerly at index 3.
        EXPECT_EQ(after.entities[2].layer, QStringLiteral("Umbau"));
        // n is the number of entities kept and so the index of the first new one. Polyline, text
        // and copy follow at n, n + 1 and n + 2, in the order they were added.
        const size_t n = before.entities.size() - 1;
        EXPECT_EQ(after.entities[n].type,
                  before.version == u"AC1009" ? QStringLiteral("POLYLINE") : QStringLiteral("LWPOLYLINE"));
        EXPECT_EQ(after.entities[n + 1].type, QStringLiteral("TEXT"));
        EXPECT_EQ(after.entities[n + 2].type, before.entities[0].type);
        EXPECT_EQ(after.entities[n + 2].layer, QStringLiteral("Umbau"));
        EXPECT_NE(after.layer(QStringLiteral("Umbau")), nullptr);
        ASSERT_NE(after.layer(QStringLiteral("Notiz")), nullptr);
        EXPECT_EQ(after.layer(QStringLiteral("Notiz"))->color, 3);

        // Looks a text up by its entity's index. Without a match it returns an empty DxfText, so
        // the comparisons fail instead of reading past the list.
        auto textOf = [](const DxfDrawing& d, qint64 entity) {
            for (const DxfText& t : d.texts)
                if (t.entity == entity)
                    return t;
            return DxfText{};
        };
        // The deleted group stood before this text, so its index is one lower than in the input.
        const DxfText moved = textOf(after, textIndex - 1);
        const DxfText original = textOf(before, textIndex);
        EXPECT_EQ(moved.text, original.text);
        EXPECT_DOUBLE_EQ(moved.x, original.x + 100);
        EXPECT_DOUBLE_EQ(moved.y, original.y - 50);
        const DxfText note = textOf(after, qint64(n + 1));
        // The line break was written as \P and the Ä in the file's own encoding or as an escape;
        // the reader has to bring back both.
        EXPECT_EQ(note.text, QStringLiteral("Zeile\nÄ"));
        // The copy of the outline, 20 m to the right.
        double copyMinX = 1e300;
        // points holds x and y in turn, so steps of two from 0 look at x alone.
        for (const DxfPolyline& p : after.polylines)
            if (p.entity == qint64(n + 2))
                for (size_t k = 0; k < p.points.size(); k += 2)
                    copyMinX = std::min(copyMinX, p.points[k]);
        // The smallest x equals the offset because the outline itself starts at x = 0.
        EXPECT_DOUBLE_EQ(copyMinX, 20000);
    }
}

TEST(DxfWriterTest, ApplyFileChecksTheFileAndRunsOnAWorker)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("haus.dxf"));
    {
        // The inner block closes the file at its end, so the bytes are on disk before the worker
        // opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CadFixture::houseAc1027());
    }
    DxfEdits edits;
    edits.deleted = {0};
    QObject receiver;
    std::optional<DxfWriteResult> result;
    // The error callback does nothing: a failure leaves result empty and shows up in the ASSERT
    // below.
    DxfWriter::applyFileAsync(
        &receiver, path, edits, [&](DxfWriteResult r) { result = std::move(r); }, [](std::exception_ptr) {});
    // The callback writes into a local variable, so the test has to wait for it here. The ASSERT
    // also keeps the lines below from reading an empty optional.
    ASSERT_TRUE(ZarnSettle::until([&] { return result.has_value(); }));
    EXPECT_EQ(result->deleted, 1);
    // The way through file and worker has to give the same bytes as applying the edits in memory.
    EXPECT_EQ(result->bytes, DxfWriter::apply(CadFixture::houseAc1027(), edits).bytes);

    const QString binary = dir.filePath(QStringLiteral("binaer.dxf"));
    {
        QFile f(binary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A C string is written up to its NUL, so the file has 21 bytes and lacks the signature's
        // final NUL. It still has to be recognised as binary.
        f.write("AutoCAD Binary DXF\r\n\x1a");
    }
    // applyFile has to check the file before it edits; otherwise a binary file would be refused
    // for its missing ENTITIES section, which says nothing about the real cause.
    EXPECT_TRUE(errorOf([&] { DxfWriter::applyFile(binary, edits); }).startsWith(QStringLiteral("Binäre DXF")));
    EXPECT_TRUE(errorOf([&] {
                    DxfWriter::applyFile(dir.filePath(QStringLiteral("fehlt.dxf")), edits);
                }).contains(QStringLiteral("kann nicht geöffnet werden")));
}

} // namespace
