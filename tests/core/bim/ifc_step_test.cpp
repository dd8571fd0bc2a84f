/*
 * Checks the STEP reader behind IfcStepFile, from raw bytes to decoded argument values. Most tests
 * put a few records between a fixed header and the closing lines, parse them, and compare an
 * argument list as one JSON string, which shows nesting and value kinds at once. Indexing and
 * reading are tested as two steps: parsing finds the records by number and type, and args() then
 * delivers a record's values through a cache that can be cleared. The last tests run the same
 * reader, and the model and geometry readers built for IFC, over generated houses and compare them
 * with recorded facts or with a single house.
 */
#include "core/bim/ifc_step.h"

#include "core/bim/ifc_geometry.h"
#include "core/bim/ifc_model.h"
#include "core/format/zarn_json.h"
#include "support/error_of.h"
#include "support/ifc_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace {

// The text stops before DATA; so that a caller can append a whole section, a misspelled one, or
// one that breaks off.
QByteArray
header(const QByteArray& fileName = "FILE_NAME('a.ifc','2026-01-01T00:00:00',(''),(''),'Vor 1','Zarnova Test','');")
{
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n" + fileName +
           "\nFILE_SCHEMA(('IFC2X3'));\nENDSEC;\n";
}

// ENDSEC; is joined directly to the records, so these have to bring their own semicolons and line
// ends.
QByteArray stepFile(const QByteArray& records)
{
    return header() + "DATA;\n" + records + "ENDSEC;\nEND-ISO-10303-21;\n";
}

IfcStepFile parsed(const QByteArray& records)
{
    return IfcStepFile::parse(stepFile(records));
}

// Writing through JSON keeps kinds apart that a plain text comparison would blur: an integer gives
// 42, a real 1000.0, a missing value null, and references, enumerations and typed values become
// small objects.
std::string json(const IfcListPtr& list)
{
    return ZarnJson::write(IfcValue(list).toJson());
}

std::string json(IfcStepFile& file, qint64 id)
{
    return json(file.args(id));
}

TEST(IfcStepFile, RefusesFilesWithoutDataSectionOrIsoLine)
{
    const QString noData = QStringLiteral("Keine IFC-Datei (Abschnitt DATA fehlt).");
    const QString noIso = QStringLiteral("Keine IFC-Datei (ISO-10303-21 fehlt).");
    // The section mark has to be exactly DATA; so a space before the semicolon or lower case
    // counts as missing. Text with neither mark gets the DATA message, which therefore takes
    // precedence over the ISO one.
    const struct {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {header() + "DATA ;\n#1=IFCWALL('a');\nENDSEC;\n", noData},
        {header() + "data;\n#1=IFCWALL('a');\nENDSEC;\n", noData},
        {"Nur ein Text.", noData},
        {"HEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n#1=IFCWALL('a');\nENDSEC;\n", noIso},
        // The ISO line after DATA; does not count: the header is what comes before it.
        {"HEADER;\nENDSEC;\nDATA;\n#1=IFCWALL('ISO-10303-21');\nENDSEC;\n", noIso},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { IfcStepFile::parse(c.bytes); }), c.message) << c.bytes.constData();
}

TEST(IfcStepFile, IndexesRecordsByNumberAndUpperCaseType)
{
    // The records are out of order on purpose, #12 comes with lower case and stray spaces, #0 and
    // #-1 are no valid numbers, and #7 appears twice so that the later record has to win.
    IfcStepFile file = parsed("#12= ifcwall ( 'a' , $ ) ;\n"
                              "#0=IFCWALL('null');\n#-1=IFCWALL('minus');\n"
                              "#7=IFCDOOR('first');\n#7=IFCWINDOW('second');\n"
                              "#3=IFCWALL('b');\n");
    EXPECT_EQ(file.typeOf(12), QStringLiteral("IFCWALL"));
    EXPECT_EQ(json(file, 12), R"(["a",null])");
    EXPECT_EQ(file.typeOf(7), QStringLiteral("IFCWINDOW"));
    EXPECT_EQ(json(file, 7), R"(["second"])");
    // Covers invalid numbers, gaps below and just above the highest number, and 70000, which lies
    // beyond the capacity of 65536. The result of args() is dereferenced here, so an unknown
    // number must yield an empty list and not a null pointer.
    for (qint64 none : {0, -1, 1, 13, 70000})
        EXPECT_TRUE(file.typeOf(none).isEmpty() && file.args(none)->empty()) << none;
    // begin() and end() come from two separate calls, which is valid only as long as both refer to
    // the same stored range. An idsOf() that returned a fresh container by value would break this.
    // The ids are expected in ascending order although #12 stands first in the file.
    std::vector<qint64> walls(file.idsOf(QStringLiteral("IFCWALL")).begin(),
                              file.idsOf(QStringLiteral("IFCWALL")).end());
    EXPECT_EQ(walls, (std::vector<qint64>{3, 12}));
    // The lookup compares the name as given: types are stored in upper case and the caller has to
    // ask in upper case.
    EXPECT_TRUE(file.idsOf(QStringLiteral("IfcWall")).empty());
    EXPECT_TRUE(file.idsOf(QStringLiteral("IFCSLAB")).empty());
    // Counted are #3, #7 and #12. The repeated #7 counts once, and #0 and #-1 not at all.
    EXPECT_EQ(file.entityCount(), 3);
    EXPECT_EQ(file.highestId(), 12);
    EXPECT_EQ(file.capacity(), 65536);
}

TEST(IfcStepFile, GrowsByDoublingAndKeepsHugeNumbersOutOfTheArrays)
{
    IfcStepFile grown = parsed("#70000=IFCWALL('x');\n");
    // 70000 does not fit into 65536 places, and one doubling to 131072 is enough.
    EXPECT_EQ(grown.capacity(), 131072);
    EXPECT_EQ(grown.typeOf(70000), QStringLiteral("IFCWALL"));

    // Far beyond what a file of this size can number densely: a map, not a 16 GB array.
    IfcStepFile far =
        parsed("#2000000000=IFCWALL('far');\n#5=IFCWALL('near');\n#99999999999999999999=IFCSLAB('top');\n");
    EXPECT_EQ(far.capacity(), 65536);
    EXPECT_EQ(far.typeOf(2000000000), QStringLiteral("IFCWALL"));
    EXPECT_EQ(json(far, 2000000000), R"(["far"])");
    // The twenty-digit number exceeds the qint64 range and is clamped to its maximum, so the
    // record stays reachable under that number.
    EXPECT_EQ(far.highestId(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(far.typeOf(std::numeric_limits<qint64>::max()), QStringLiteral("IFCSLAB"));
    std::vector<qint64> walls;
    for (qint64 id : far.idsOf(QStringLiteral("IFCWALL")))
        walls.push_back(id);
    // Ids from the dense arrays and from the map come out as one ascending sequence, though the
    // far record was written first.
    EXPECT_EQ(walls, (std::vector<qint64>{5, 2000000000}));
    std::vector<qint64> slabs(far.idsOf(QStringLiteral("IFCSLAB")).begin(), far.idsOf(QStringLiteral("IFCSLAB")).end());
    EXPECT_EQ(slabs, (std::vector<qint64>{std::numeric_limits<qint64>::max()}));
}

TEST(IfcStepFile, SkipsCommentsAndStopsAtTheFirstEndOfSection)
{
    // Brackets, semicolons and ENDSEC; inside strings or comments must not end a record or the
    // section, and a doubled quote must not close a string. The real ENDSEC; does end the reading,
    // so the second DATA section with #3 is ignored.
    IfcStepFile file = parsed("#1=IFCWALL('a;b)ENDSEC;');\n"
                              "/* a comment ) ; ENDSEC; #9=IFCWALL('c'); */\n"
                              "#2=IFCSLAB((1,2),'it''s ENDSEC;');\n"
                              "ENDSEC;\nDATA;\n#3=IFCDOOR('second section');\n");
    EXPECT_EQ(json(file, 1), R"(["a;b)ENDSEC;"])");
    EXPECT_TRUE(file.typeOf(9).isEmpty());
    EXPECT_EQ(json(file, 2), R"([[1,2],"it's ENDSEC;"])");
    EXPECT_TRUE(file.typeOf(3).isEmpty());
    EXPECT_EQ(file.entityCount(), 2);
}

TEST(IfcStepFile, ParsesEveryKindOfValue)
{
    // A point or an exponent makes a number real, so 1E3 gives 1000.0 while +42 gives 42. An
    // integer too large for 64 bits becomes a real, and malformed numbers such as 1.2.3 become
    // null. A # without digits is reference 0. Type names are raised to upper case, enumeration
    // names keep theirs, and text in double quotes keeps its escapes undecoded.
    const struct {
        QByteArray args;
        std::string json;
    } cases[] = {
        {"(0.,1.E-3,42,+42,1E3,-,&,-0.5,2.5E3,1.)", "[0.0,0.001,42,42,1000.0,null,null,-0.5,2500.0,1.0]"},
        {"(99999999999999999999,+-1,1.2.3)", "[100000000000000000000.0,null,null]"},
        {"(#5,#,$,*,.T.,.notdefined.,\"plain \\X\\E4\")",
         R"([{"ref":5},{"ref":0},null,"*",{"enum":"T"},{"enum":"notdefined"},"plain \\X\\E4"])"},
        {"(IFCLENGTHMEASURE(2.5),ifclabel('x'),IFCBOOLEAN(),IFCTEXT,IFCLIST((1,2)))",
         R"([{"typed":"IFCLENGTHMEASURE","value":2.5},{"typed":"IFCLABEL","value":"x"},)"
         R"({"typed":"IFCBOOLEAN","value":null},{"typed":"IFCTEXT","value":null},{"typed":"IFCLIST","value":[1,2]}])"},
        {"((1.,2.),(3.,4.))", "[[1.0,2.0],[3.0,4.0]]"},
        {"()", "[]"},
        {"( ( ) , ( 'a' ) )", R"([[],["a"]])"},
    };
    for (const auto& c : cases) {
        // The args already contain the outer brackets, so they form the record's whole argument
        // list and "()" gives an empty one.
        IfcStepFile file = parsed("#1=IFCX" + c.args + ";\n");
        EXPECT_EQ(json(file, 1), c.json) << c.args.constData();
    }
}

TEST(IfcStepFile, TextFormsOfValues)
{
    IfcStepFile file = parsed("#1=IFCX(#12,.T.,IFCLABEL('a'),IFCREAL(1.5),(1,2),*,$);\n");
    QStringList forms;
    for (const IfcValue& v : *file.args(1))
        forms.append(v.textForm());
    // These forms are for reading, not for writing back: the text inside IFCLABEL loses its
    // quotes.
    EXPECT_EQ(forms, QStringList({"#12", ".T.", "IFCLABEL(a)", "IFCREAL(1.5)", "(1,2)", "*", "$"}));
    EXPECT_EQ(file.args(1)->at(0).ref(), IfcRef{12});
}

TEST(IfcStepFile, DecodesStrings)
{
    const struct {
        QByteArray raw;
        QString text;
    } cases[] = {
        {"it''s", "it's"},
        {"a\\\\b", "a\\b"},
        {"\\X2\\00E400F6\\X0\\", QStringLiteral("äö")},
        {"\\X4\\0001F600\\X0\\", QString::fromUcs4(U"\U0001F600", 1)},
        {"\\X2\\D83DDE00\\X0\\", QString::fromUcs4(U"\U0001F600", 1)},
        {"\\X\\E4", QStringLiteral("ä")},
        {"\\S\\d", QStringLiteral("ä")},
        {"\\PA\\x", "\\PA\\x"},
        {"M\xC3\xBCller", QStringLiteral("Müller")},
        {"M\xE4rz", QStringLiteral("März")},
        // Decided run by run between escapes.
        {"\xC3\xBC\\X\\41\xE4", QStringLiteral("üAä")},
        {"\\X2\\D800\\X0\\", QStringLiteral("\uFFFD")},
        {"\\X2\\DC00D800\\X0\\ok", QStringLiteral("\uFFFD\uFFFDok")},
        {"\\X4\\00110000\\X0\\", QStringLiteral("\uFFFD")},
        {"\\X4\\0000D800\\X0\\", QStringLiteral("\uFFFD")},
        // An \X2\ run cut short drops the rest; an \X4\ run takes the last four bytes as its end.
        {"a\\X2\\00E4\\X", QStringLiteral("aä")},
        {"\\X4\\000000E4\\X0", QStringLiteral("ä")},
        {"\\X\\E", "\\X\\E"},
        {"\\S\\", "\\S\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeStepString(std::string_view(c.raw.constData(), size_t(c.raw.size()))), c.text)
            << c.raw.constData();
    // The same decoding has to apply to strings reached through args(), here with UTF-8 bytes and
    // an escape in one string.
    IfcStepFile file = parsed("#1=IFCX('Dämmung \\X2\\00E4\\X0\\','');\n");
    EXPECT_EQ(file.args(1)->at(0).text(), QStringLiteral("Dämmung ä"));
    EXPECT_EQ(file.args(1)->at(1).text(), QString());
}

TEST(IfcStepFile, ReadsSchemaAndApplicationFromTheHeader)
{
    // The sixth FILE_NAME argument is preferred and the fifth is the fallback when the sixth is
    // blank, $ or absent; the chosen text is trimmed. A missing or unclosed FILE_NAME gives an
    // empty application instead of an error.
    const struct {
        QByteArray fileName;
        QString application;
    } cases[] = {
        {"FILE_NAME('a','t',('x'),('y'),'Vor 1',' System 2 ','');", "System 2"},
        {"FILE_NAME('a','t',('x'),('y'),'Vor 1','','');", "Vor 1"},
        {"FILE_NAME('a','t',('x'),('y'),' Vor 1 ');", "Vor 1"},
        {"FILE_NAME('a','t',('x'),('y'),'Vor 1',$,'');", "Vor 1"},
        {"FILE_NAME('a','t',('x'),('y'),$,$);", ""},
        {"FILE_NAME ( 'a','t',('x'),('y'),'V','Sys\\X2\\00E4\\X0\\','') ;", QStringLiteral("Sysä")},
        {"", ""},
        {"FILE_NAME('a'", ""},
    };
    for (const auto& c : cases) {
        // FILE_SCHEMA follows the varying FILE_NAME, so each case also shows that a broken entry
        // before it does not hide the schema.
        const QByteArray bytes =
            "ISO-10303-21;\nHEADER;\n" + c.fileName + "\nFILE_SCHEMA (( 'IFC4' ));\nENDSEC;\nDATA;\nENDSEC;\n";
        const IfcStepFile file = IfcStepFile::parse(bytes);
        EXPECT_EQ(file.application(), c.application) << c.fileName.constData();
        EXPECT_EQ(file.schema(), QStringLiteral("IFC4"));
        EXPECT_TRUE(file.header().endsWith(QStringLiteral("ENDSEC;\n")));
    }
    // Of several schema names the first counts. An unclosed name or a lower case keyword leaves
    // the schema empty, yet the file is still accepted.
    EXPECT_EQ(IfcStepFile::parse("ISO-10303-21;\nFILE_SCHEMA(('IFC2X3','X'));\nDATA;\n").schema(), "IFC2X3");
    EXPECT_EQ(IfcStepFile::parse("ISO-10303-21;\nFILE_SCHEMA(('IFC4X3 \nDATA;\n").schema(), "");
    EXPECT_EQ(IfcStepFile::parse("ISO-10303-21;\nfile_schema(('IFC4'));\nDATA;\n").schema(), "");
}

TEST(IfcStepFile, HostileInputEndsQuietly)
{
    // A hundred thousand open parentheses: skipped when indexing, read as nested nulls.
    IfcStepFile deep = parsed("#1=IFCX(" + QByteArray(100000, '(') + ";\n#2=IFCY(1);\n");
    ASSERT_EQ(deep.typeOf(1), QStringLiteral("IFCX"));
    IfcListPtr list = deep.args(1);
    int depth = 0;
    // Follows the first value of each level until it is an empty list or no list any more, so
    // depth counts the levels that were really built.
    while (!list->empty() && list->front().kind() == IfcValue::Kind::list) {
        list = list->front().listPtr();
        ++depth;
    }
    // The bound shows that nesting is cut off long before the 100000 levels of the input, which
    // keeps recursion over such lists shallow.
    EXPECT_LT(depth, 300);
    // The open list runs to the end of the bytes, so #2 is inside it.
    EXPECT_TRUE(deep.typeOf(2).isEmpty());

    // Balanced but too deep: the deep part is null, the rest is read.
    IfcStepFile balanced = parsed("#1=IFCX(" + QByteArray(300, '(') + QByteArray(300, ')') + ",7);\n");
    // The 300 nested pairs count as one value, so 7 must be the second. This fails if the reader
    // loses its place in the brackets after giving up on the depth.
    ASSERT_EQ(balanced.args(1)->size(), 2u);
    EXPECT_EQ(balanced.args(1)->at(1).integer(), 7);

    // Each tail breaks off at a different point: in a string, in a comment, after the equals sign,
    // after a number, after a type name. A huge number without a record must not enlarge the
    // arrays either.
    for (const QByteArray& tail :
         {QByteArray("#1=IFCX('open string;\n#2=IFCY(1);\n"), QByteArray("/* open comment #2=IFCY(1);"),
          QByteArray("#99999999999="), QByteArray("#5"), QByteArray("#6=IFCX")}) {
        IfcStepFile file = IfcStepFile::parse(header() + "DATA;\n" + tail);
        EXPECT_TRUE(file.typeOf(2).isEmpty()) << tail.constData();
        EXPECT_EQ(file.capacity(), 65536);
        // The result is not compared; the call only has to return, also for the record whose
        // string never closes.
        file.args(1);
    }
}

TEST(IfcStepFile, ListsStayValidWhenTheCacheIsCleared)
{
    IfcStepFile file = parsed("#1=IFCX(('kept',2));\n");
    const IfcListPtr first = file.args(1);
    // The same address means that the second call was answered from the cache.
    EXPECT_EQ(file.args(1).get(), first.get());
    file.clearCache();
    EXPECT_EQ(first->at(0).list().at(0).text(), QStringLiteral("kept"));
    const IfcListPtr again = file.args(1);
    // Because first still holds the old list, its memory cannot be reused for the new one. A
    // different address therefore proves that the record was read again.
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(json(again), json(first));
}

TEST(IfcStepFile, ReadsFilesAndStopsWhenCancelled)
{
    const QString dir = ZarnTestEnv::freshDir();
    EXPECT_EQ(errorOf([&] { IfcStepFile::parseFile(dir + "/fehlt.ifc"); }),
              QStringLiteral("Die IFC-Datei „%1“ kann nicht geöffnet werden.").arg(dir + "/fehlt.ifc"));
    QFile out(dir + "/a.ifc");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(stepFile("#1=IFCWALL('a');\n"));
    // Closing flushes QFile's buffer, so the reader below finds the complete text on disk.
    out.close();
    EXPECT_EQ(IfcStepFile::parseFile(out.fileName()).typeOf(1), QStringLiteral("IFCWALL"));
    // The file was read successfully just before, so the error can only come from the token,
    // cancelled before the call. A cancelled read ends in an error, not in a partly filled index.
    ZarnTask::Token token;
    token.cancel();
    EXPECT_EQ(errorOf([&] { IfcStepFile::parseFile(out.fileName(), token); }),
              QStringLiteral("Das Lesen der IFC-Datei wurde abgebrochen."));
}

} // namespace

namespace {

// The project's own houses: what the index holds equals what the generator wrote.
TEST(IfcStepFile, IndexesTheTestHousesAsTheirTruthSays)
{
    const ordered_json truth = IfcFixture::truth();
    // The names double as keys into the truth data.
    const std::pair<const char*, QByteArray> houses[] = {{"haus_ifc2x3.ifc", IfcFixture::house2x3()},
                                                         {"haus_ifc4.ifc", IfcFixture::house4()}};
    for (const auto& [name, bytes] : houses) {
        SCOPED_TRACE(name);
        const ordered_json& expected = truth.at(name);
        IfcStepFile file = IfcStepFile::parse(bytes);
        EXPECT_EQ(file.schema().toStdString(), expected.at("schema").get<std::string>());
        EXPECT_EQ(file.application(), QStringLiteral("Zarnova Testmodell 1.0"));
        EXPECT_EQ(file.entityCount(), expected.at("entities").get<qint64>());
        ordered_json types = ordered_json::object();
        for (const auto& [type, count] : file.typeCounts())
            types[type.toStdString()] = count;
        // ordered_json keeps the order of its keys and compares it too, so the type counts have to
        // arrive in the order of the truth.
        EXPECT_EQ(types, expected.at("types"));
        // Storeys by their GlobalId, name and elevation in model units.
        const double scale = file.schema() == u"IFC2X3" ? 1000.0 : 1.0;
        std::vector<ordered_json> storeys;
        for (qint64 id : file.idsOf(QStringLiteral("IFCBUILDINGSTOREY"))) {
            // The positions follow the attribute order of IFCBUILDINGSTOREY: 0 is the GlobalId, 2
            // the name, 7 the long name and 9 the elevation. Dividing by the scale turns 3000 in
            // the IFC2X3 house into 3.0.
            const IfcListPtr args = file.args(id);
            storeys.push_back({{"guid", args->at(0).text().toStdString()},
                               {"name", args->at(2).text().toStdString()},
                               {"longName", args->at(7).text().toStdString()},
                               {"elevation", args->at(9).number() / scale}});
        }
        EXPECT_EQ(ordered_json(storeys), expected.at("storeys"));
        // Every element of the reader's list is a record of its type with its name.
        std::map<std::string, std::pair<QString, QString>> byGuid;
        // Tries each number up to the highest, which is affordable only because these houses are
        // numbered densely. Gaps yield an empty list and are skipped, as are records whose first
        // argument is not text.
        for (qint64 id = 1; id <= file.highestId(); ++id)
            if (const IfcListPtr args = file.args(id); !args->empty() && args->at(0).kind() == IfcValue::Kind::text)
                byGuid[args->at(0).text().toStdString()] = {file.typeOf(id),
                                                            args->size() > 2 ? args->at(2).text() : QString()};
        for (const ordered_json& e : expected.at("elements")) {
            const auto found = byGuid.find(e.at("guid").get<std::string>());
            // ASSERT leaves the test here, since the following lines dereference found.
            ASSERT_NE(found, byGuid.end()) << e.dump();
            // The truth may write the type in mixed case, while the index holds upper case.
            EXPECT_EQ(found->second.first.toStdString(),
                      QString::fromStdString(e.at("ifcType").get<std::string>()).toUpper().toStdString());
            EXPECT_EQ(found->second.second.toStdString(), e.at("name").get<std::string>());
        }
    }
}

TEST(IfcStepFile, TheLargeFileRepeatsTheHouseWithRenumberedEntities)
{
    const QByteArray one = IfcFixture::house4();
    const QByteArray big = IfcFixture::gross(4 * one.size());
    ASSERT_GE(big.size(), 4 * one.size());
    IfcStepFile house = IfcStepFile::parse(one);
    IfcStepFile file = IfcStepFile::parse(big);
    // The division drops a remainder; multiplying back in the next check makes an incomplete copy
    // fail.
    const qint64 copies = file.entityCount() / house.entityCount();
    EXPECT_EQ(file.entityCount(), copies * house.entityCount());
    EXPECT_GE(copies, 4);
    std::vector<qint64> walls(file.idsOf(QStringLiteral("IFCWALL")).begin(),
                              file.idsOf(QStringLiteral("IFCWALL")).end());
    std::vector<qint64> houseWalls(house.idsOf(QStringLiteral("IFCWALL")).begin(),
                                   house.idsOf(QStringLiteral("IFCWALL")).end());
    // Guards the index computed below. Ids ascend, so the walls lie copy after copy: with 3 walls
    // and 4 copies, the last copy starts at index 9.
    ASSERT_EQ(walls.size(), houseWalls.size() * size_t(copies));
    // The last copy's first wall refers to its own placement, renumbered like itself.
    const qint64 offset = walls[houseWalls.size() * size_t(copies - 1)] - houseWalls[0];
    // Argument 5 of a wall is its placement. Had only the record numbers been shifted and not the
    // references, this would still point into the first house.
    EXPECT_EQ(file.args(houseWalls[0] + offset)->at(5).ref().id, house.args(houseWalls[0])->at(5).ref().id + offset);
}

TEST(IfcStepFile, SpreadCopiesStandApartWithGlobalIdsOfTheirOwn)
{
    const QByteArray one = IfcFixture::house4();
    const QByteArray plain = IfcFixture::gross(4 * one.size());
    const QByteArray spread = IfcFixture::gross(4 * one.size(), true);
    const IfcModelSummary house = IfcModelReader::read(one);
    const IfcModelSummary copies = IfcModelReader::read(spread);
    ASSERT_GE(copies.elements.size(), 4 * house.elements.size());
    QSet<QString> guids;
    for (const IfcElementInfo& e : copies.elements)
        guids.insert(e.guid);
    // A set drops duplicates, so equal sizes mean that no GlobalId occurs twice, neither within a
    // copy nor across copies.
    EXPECT_EQ(guids.size(), copies.elements.size());
    // A GlobalId packs 128 bits into 22 characters of 6 bits. 21 of them carry 126 bits, which
    // leaves 2 bits for the first character and limits it to 0 to 3.
    for (const QString& g : guids)
        EXPECT_TRUE(g.size() == 22 && g[0] >= u'0' && g[0] <= u'3') << g.toStdString();

    // Plain copies lie on one spot; spread ones side by side, so the box is wider than two houses.
    const IfcMesh houseMesh = IfcGeometry::tessellate(one);
    const IfcMesh onOneSpot = IfcGeometry::tessellate(plain);
    const IfcMesh apart = IfcGeometry::tessellate(spread);
    const double width = houseMesh.bboxMax[0] - houseMesh.bboxMin[0];
    EXPECT_NEAR(onOneSpot.bboxMax[0] - onOneSpot.bboxMin[0], width, 1e-6);
    // With a house 10 wide the box has to exceed 22, which copies on one spot cannot reach.
    EXPECT_GT(apart.bboxMax[0] - apart.bboxMin[0], 2 * width + 2);
    // Spreading may move the copies but must not add or lose elements.
    EXPECT_EQ(apart.elements.size(), onOneSpot.elements.size());
}

} // namespace
