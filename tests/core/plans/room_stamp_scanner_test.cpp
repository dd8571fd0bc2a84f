/*
 * Checks how the room texts on a floor plan are read into PlanRoomStamp values. The scanner tests
 * lay words out at known positions, so expected boxes can be worked out by hand. One of them turns
 * the layout and goes through the character scanner, and the last reads fixture PDFs through
 * PlanTitleBlockReader and compares the rooms with the truth that comes with each file. The JSON
 * form and the codes in a room number are tested without a page.
 */
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/plans/floor_plan_files.h"
#include "core/plans/plan_text_builder.h"
#include "core/plans/plan_title_block_reader.h"
#include "core/plans/room_stamp_scanner.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A stamp's lines, one below the other every 10 points from (x, top), 8 points high.
PlanTextBuilder stamp(const QList<QStringList>& lines, double x = 100, double top = 100)
{
    PlanTextBuilder page;
    for (qsizetype i = 0; i < lines.size(); ++i)
        page.line(lines[i], x, top + double(i) * 10);
    return page;
}

// Each string is one word, so "/" stands on its own. The upright and the turned test share these
// lines, and a change in their count or in the longest one changes the boxes both expect.
QList<QStringList> exampleLines()
{
    return {{"Wohnen", "/", "Essen"},    {"Nr.", "1.04"},   {"NGF", "28,40", "m²"}, {"l.Rh", "2,50"},
            {"W:", "Putz,", "Anstrich"}, {"B:", "Parkett"}, {"D:", "Spachtelung"}};
}

QList<PlanRoomStamp> scan(const PlanTextBuilder& page)
{
    return RoomStampScanner::scanWords(page.words());
}

} // namespace

TEST(RoomStampScanner, ReadsTheExampleStamp)
{
    const QList<PlanRoomStamp> stamps = scan(stamp(exampleLines()));
    ASSERT_EQ(stamps.size(), 1);
    const PlanRoomStamp& s = stamps[0];
    EXPECT_EQ(s.number, QStringLiteral("1.04"));
    EXPECT_EQ(s.name, QStringLiteral("Wohnen / Essen"));
    EXPECT_DOUBLE_EQ(s.area, 28.4);
    EXPECT_EQ(s.clearHeight, 2.5);
    EXPECT_EQ(s.wallFinish, QStringLiteral("Putz, Anstrich"));
    EXPECT_EQ(s.floorFinish, QStringLiteral("Parkett"));
    EXPECT_EQ(s.ceilingFinish, QStringLiteral("Spachtelung"));
    EXPECT_DOUBLE_EQ(s.textHeight, 8);
    // All seven lines: 100 … 168, the widest line "W: Putz, Anstrich" 17 characters.
    EXPECT_EQ(s.box, (PlanPageBox{100, 100, 185, 168}));
    EXPECT_EQ(s.levelCode(), QString());
}

TEST(RoomStampScanner, NumberNameAndFinishRules)
{
    struct Case {
        const char* name;
        QList<QStringList> lines;
        const char* number;
        const char* roomName;
        const char* wall;
    };
    // The name hangs on the number: without a label, or with the two-character "12", "Flur" is not
    // taken as a name either. It comes from the line above the number, so "Flur" wins over
    // "Diele", which stands between number and area. "Fliesen 2,0 m hoch" and "Fliesen RH" both
    // end as "Fliesen", as the finish keeps only the words before the height.
    const Case cases[] = {
        {"no number label", {{"Flur"}, {"NGF", "8,80", "m²"}}, "", "", ""},
        {"three characters needed", {{"Flur"}, {"Nr.", "12"}, {"NGF", "8,80", "m²"}}, "", "", ""},
        {"leading zero kept", {{"Flur"}, {"Nr.", "012"}, {"NGF", "8,80", "m²"}}, "012", "Flur", ""},
        {"number two lines up",
         {{"Flur"}, {"Raum-Nr:", "A-E012"}, {"Diele"}, {"NGF", "8,80", "m²"}},
         "A-E012",
         "Flur",
         ""},
        {"capitals stop the name", {{"BAD"}, {"Nr", "0.03"}, {"NGF", "8,80", "m²"}}, "0.03", "", ""},
        {"finish from the next line",
         {{"Bad"}, {"Nr.", "0.03"}, {"NGF", "8,80", "m²"}, {"W:"}, {"Fliesen", "2,0", "m", "hoch"}},
         "0.03",
         "Bad",
         "Fliesen"},
        {"first finish wins, heights skipped",
         {{"Bad"}, {"Nr.", "0.03"}, {"NGF", "8,80", "m²"}, {"W:", "Fliesen", "RH"}, {"W:", "Putz"}},
         "0.03",
         "Bad",
         "Fliesen"},
    };
    for (const Case& c : cases) {
        const QList<PlanRoomStamp> stamps = scan(stamp(c.lines));
        ASSERT_EQ(stamps.size(), 1) << c.name;
        EXPECT_EQ(stamps[0].number, QString::fromUtf8(c.number)) << c.name;
        EXPECT_EQ(stamps[0].name, QString::fromUtf8(c.roomName)) << c.name;
        EXPECT_EQ(stamps[0].wallFinish, QString::fromUtf8(c.wall)) << c.name;
    }
}

// "m" passes as a unit and so does "M²" in capitals, while "qm", the label "Fl." and a number with
// a thousands point such as "12.345,67" give no stamp at all. An expected area of 0 marks those
// lines.
TEST(RoomStampScanner, AreaEntriesNeedLabelNumberAndUnit)
{
    const std::pair<QStringList, double> entries[] = {
        {{"Fläche:", "12,5", "m2"}, 12.5}, {{"NUF", "12", "m"}, 12},        {{"FLÄCHE", "7.25", "M²"}, 7.25},
        {{"NGF", "12,5", "qm"}, 0},        {{"NGF", "12.345,67", "m²"}, 0}, {{"Fl.", "12", "m²"}, 0},
    };
    for (const auto& [line, area] : entries) {
        const QList<PlanRoomStamp> stamps = scan(stamp({line}));
        if (area == 0) {
            EXPECT_TRUE(stamps.isEmpty()) << line.join(' ').toStdString();
        } else {
            ASSERT_EQ(stamps.size(), 1) << line.join(' ').toStdString();
            EXPECT_DOUBLE_EQ(stamps[0].area, area);
        }
    }
    // NGF and NUF in one stamp: two stamps of the same room.
    const QList<PlanRoomStamp> two =
        scan(stamp({{"Küche"}, {"Nr.", "1.01"}, {"NGF", "14,00", "m²"}, {"NUF", "13,50", "m²"}}));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].number, two[1].number);
    EXPECT_DOUBLE_EQ(two[1].area, 13.5);
}

TEST(RoomStampScanner, ClearHeightLastPairWinsAndZeroClearsIt)
{
    // In the last line LRH is followed by "x" and forms no pair; I.Rh with 2,65 does and replaces
    // the 2,50 read before it.
    const QList<PlanRoomStamp> set = scan(stamp({{"NGF", "9", "m²"}, {"l.Rh", "2,50"}, {"LRH", "x", "I.Rh", "2,65"}}));
    ASSERT_EQ(set.size(), 1);
    EXPECT_EQ(set[0].clearHeight, 2.65);
    // A height of 0 removes the 2,50 already read, so the result is an empty optional, neither 0
    // nor 2.5.
    const QList<PlanRoomStamp> cleared = scan(stamp({{"NGF", "9", "m²"}, {"l.Rh", "2,50"}, {"RH", "0"}}));
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_EQ(cleared[0].clearHeight, std::nullopt);
}

TEST(PlanRoomStamp, JsonRoundTripRoundsBoxAndTextHeight)
{
    // The values are positional, with the ceiling finish before the floor finish: "Spachtelung" is
    // written as "d" and "Parkett" as "b".
    PlanRoomStamp full{"1.04",
                       "Wohnen / Essen",
                       28.4,
                       2.5,
                       "Putz, Anstrich",
                       "Spachtelung",
                       "Parkett",
                       PlanPageBox{100.04, 200.16, 180.56, 260.94},
                       6.987};
    const ordered_json json = full.toJson();
    // The text is compared as a whole, so key order counts too. Box sides keep one decimal (200.16
    // becomes 200.2), the text height two (6.987 becomes 6.99).
    EXPECT_EQ(ZarnJson::write(json),
              R"({"nr":"1.04","name":"Wohnen / Essen","ngf":28.4,"lrh":2.5,"w":"Putz, Anstrich",)"
              R"("d":"Spachtelung","b":"Parkett","box":[100.0,200.2,180.6,260.9],"th":6.99})");
    PlanRoomStamp rounded = full;
    rounded.box = PlanPageBox{100.0, 200.2, 180.6, 260.9};
    rounded.textHeight = 6.99;
    EXPECT_EQ(PlanRoomStamp::fromJson(json), rounded);

    // Without a clear height and finishes their keys are left out, and reading must turn the
    // missing keys back into the same empty values.
    const PlanRoomStamp bare{"012", "Flur", 8.8, std::nullopt, {}, {}, {}, PlanPageBox{1, 2, 3, 4}, 3};
    EXPECT_EQ(ZarnJson::write(bare.toJson()),
              R"({"nr":"012","name":"Flur","ngf":8.8,"box":[1.0,2.0,3.0,4.0],"th":3.0})");
    EXPECT_EQ(PlanRoomStamp::fromJson(bare.toJson()), bare);

    // A number where text belongs, a box with three sides and a height given as text are each
    // ignored, which leaves a default stamp.
    const PlanRoomStamp odd =
        PlanRoomStamp::fromJson(ZarnJson::parse(QByteArray(R"({"nr":5,"box":[1,2,3],"lrh":"x"})")));
    EXPECT_EQ(odd, PlanRoomStamp{});
    EXPECT_EQ(PlanRoomStamp::fromJson(ordered_json::array()), PlanRoomStamp{});
}

TEST(PlanRoomStamp, LevelAndHouseCodes)
{
    // The level is the letter after the dash with the first digit behind it: "A-E012" gives E0 and
    // "B-O1104" gives O1. Both codes come back in capitals. "A-E0" starts correctly but has too
    // few digits, so both stay empty.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"A-E012", "E0", "A"},     {"a-e012", "E0", "A"}, {"B-O1104", "O1", "B"},
        {"AB-U1012C", "U1", "AB"}, {"1.04", "", ""},      {"A-E0", "", ""},
    };
    for (const auto& [number, level, house] : cases) {
        PlanRoomStamp s;
        s.number = QString::fromUtf8(number);
        EXPECT_EQ(s.levelCode(), QString::fromUtf8(level)) << number;
        EXPECT_EQ(s.houseCode(), QString::fromUtf8(house)) << number;
    }
    // A missing height or finish leaves its place between the bars empty, so the positions stay
    // fixed. Box and text height are not printed.
    const PlanRoomStamp s{"1.04", "Bad", 8.5, std::nullopt, "Fliesen", {}, "Fliesen"};
    EXPECT_EQ(s.toString(), QStringLiteral("1.04|Bad|8.5||Fliesen||Fliesen"));
}

TEST(RoomStampScanner, UpwardStampsComeBackInPageCoordinates)
{
    // The example stamp laid out in the frame "U" and put on the page turned.
    const double w = 595;
    const double h = 842;
    const PlanTextBuilder frame = stamp(exampleLines(), 300, 200);
    QList<PlanPageBox> page;
    // Empty boxes are passed on unturned, so page keeps the length and order of frame.boxes().
    for (const PlanPageBox& box : frame.boxes())
        page.append(box.isEmpty() ? box : PlanTitleBlockReader::unturn(box, "U", w, h));
    // The call is not told the direction; the scanner has to find the turn from what it is given.
    const QList<PlanRoomStamp> stamps = RoomStampScanner::scanChars(frame.text(), page, w, h);
    ASSERT_EQ(stamps.size(), 1);
    EXPECT_EQ(stamps[0].name, QStringLiteral("Wohnen / Essen"));
    // The block is as large as in the upright test, 85 by 68, so in the frame it ends at 300 + 85
    // = 385 and 200 + 68 = 268.
    EXPECT_EQ(stamps[0].box, PlanTitleBlockReader::unturn({300, 200, 385, 268}, "U", w, h));
}

namespace {

// Each truth room is found with its number, name and area, and the stamp's box covers the
// stamp's drawn text.
void expectStampsAsTruth(const char* name)
{
    const FloorPlanFiles::File& file = FloorPlanFiles::get(QString::fromUtf8(name));
    const QList<PlanRoomStamp> stamps = PlanTitleBlockReader::readPage(file.path).rooms;
    const ordered_json& rooms = file.truth["rooms"];
    // The loop below looks only from the stamps to the truth, so a room that was missed shows up
    // here.
    ASSERT_EQ(stamps.size(), qsizetype(rooms.size())) << name;
    // The stamps come in the page's text order, the truth in drawing order.
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        const auto found = std::find_if(rooms.begin(), rooms.end(), [&](const ordered_json& room) {
            return room["number"].get<std::string>() == stamps[i].number.toStdString();
        });
        ASSERT_NE(found, rooms.end()) << name << " " << stamps[i].toString().toStdString();
        const ordered_json& room = *found;
        EXPECT_EQ(stamps[i].name.toStdString(), room["name"].get<std::string>()) << name;
        EXPECT_DOUBLE_EQ(stamps[i].area, room["ngf"].get<double>()) << name;
        // The height is compared with a constant, not with the truth, so each fixture room must be
        // drawn with 2.5.
        EXPECT_EQ(stamps[i].clearHeight, 2.5) << name;
        EXPECT_FALSE(stamps[i].wallFinish.isEmpty() || stamps[i].ceilingFinish.isEmpty() ||
                     stamps[i].floorFinish.isEmpty())
            << name << " " << stamps[i].toString().toStdString();
        ASSERT_TRUE(stamps[i].box.has_value());
        const PlanPageBox& box = *stamps[i].box;
        const ordered_json& drawn = room["stamp"];
        // Within two points of the drawn text's box on every side.
        EXPECT_NEAR(box.left, drawn[0].get<double>(), 2) << name << " " << room["number"];
        EXPECT_NEAR(box.top, drawn[1].get<double>(), 2) << name << " " << room["number"];
        EXPECT_NEAR(box.right, drawn[2].get<double>(), 2) << name << " " << room["number"];
        EXPECT_NEAR(box.bottom, drawn[3].get<double>(), 2) << name << " " << room["number"];
    }
}

} // namespace

TEST(RoomStampScanner, FixturePlansGiveTheirTruthInEveryTurn)
{
    for (const char* name : {"grundriss_eg.pdf", "grundriss_eg_U.pdf", "grundriss_eg_D.pdf", "grundriss_eg_L.pdf",
                             "grundriss_eg_rot90.pdf", "mehrseitig.pdf"})
        expectStampsAsTruth(name);
    EXPECT_TRUE(PlanTitleBlockReader::readPage(FloorPlanFiles::get(QStringLiteral("scan.pdf")).path).rooms.isEmpty());
}
