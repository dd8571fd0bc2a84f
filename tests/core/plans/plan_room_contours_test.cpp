/*
 * Checks the outlines and window openings traced around room stamps on plan pages, and the JSON
 * they are kept in. The first tests build contours or JSON by hand and pass them through toJson
 * and fromJson. The later ones run readFile on small PDFs made on the spot or on fixture plans
 * whose drawn geometry is known, and match the traced rooms to the drawn ones by room number.
 * Entry coordinates are points of the page itself; the offset to document coordinates is kept
 * beside them and added by documentContour.
 */
#include "core/plans/plan_room_contours.h"

#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/plans/floor_plan_files.h"
#include "core/util/zarn_error.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QLineF>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Clear height and wall finish are left unset, which is why the expected JSON has no "lrh" or "w".
// The number is all that tells two of these stamps apart.
PlanRoomStamp stampNumbered(const QString& number)
{
    PlanRoomStamp stamp;
    stamp.number = number;
    stamp.name = QStringLiteral("Bad");
    stamp.area = 6.5;
    stamp.box = PlanPageBox{100, 200, 160, 230};
    stamp.textHeight = 8;
    return stamp;
}

// A log of its own for the lines one call writes.
void freshLog()
{
    // Call this before the code whose lines are to be checked, since logText reads whatever log is
    // current.
    ErrorLog::initWindow(ZarnTestEnv::freshDir(QStringLiteral("log")));
}

// Smallest upright box around points given as [x, y].
PlanPageBox boundsOf(const ordered_json& points)
{
    // Starts inside out, so the first point sets all four sides. An empty list returns this
    // inverted box, which then fails any comparison with a drawn room.
    PlanPageBox box{1e9, 1e9, -1e9, -1e9};
    for (const ordered_json& p : points) {
        box.left = std::min(box.left, p[0].get<double>());
        box.top = std::min(box.top, p[1].get<double>());
        box.right = std::max(box.right, p[0].get<double>());
        box.bottom = std::max(box.bottom, p[1].get<double>());
    }
    return box;
}

QString logText()
{
    return ErrorLog::current()->tail().join(QLatin1Char('\n'));
}

} // namespace

TEST(PlanRoomContours, JsonRoundsAndWritesOnlyWhatAnEntryHas)
{
    PlanRoomContours contours;
    contours.path = QStringLiteral("C:\\Pläne\\EG.pdf");
    contours.scale = 100;
    contours.offset = QPointF(182.5, 8);
    PlanRoomContourEntry traced;
    traced.stamp = stampNumbered(QStringLiteral("1.02"));
    // The coordinates have more digits than are stored: outline points keep one decimal, so
    // 123.456 becomes 123.5 and 90.26 becomes 90.3.
    traced.contour = QList<QPointF>{{123.456, 7.04}, {200, 7.04}, {200, 90.26}};
    // The ratio keeps four decimals and is written as 1.0235.
    traced.ratio = 1.0234567;
    // Windows keep two decimals, finer than the outline: the same 123.456 is 123.46 here, and the
    // width 1.234 becomes 1.23.
    traced.windows = {{{123.456, 7.04}, {150.004, 7.04}, 1.234}};
    // An entry with a stamp but no outline, for which "c", "r" and "win" must be left out and not
    // written as null or empty.
    PlanRoomContourEntry alone;
    alone.stamp = stampNumbered(QStringLiteral("1.03"));
    contours.rooms = {traced, alone};

    // ordered_json keeps the keys in the order they were added, so the text comparison also fixes
    // the key order.
    const ordered_json json = contours.toJson();
    EXPECT_EQ(ZarnJson::write(json),
              R"({"path":"C:\\Pläne\\EG.pdf","scale":100.0,"dx":182.5,"dy":8.0,"rooms":[)"
              R"({"nr":"1.02","name":"Bad","ngf":6.5,"box":[100.0,200.0,160.0,230.0],"th":8.0,)"
              R"("c":[[123.5,7.0],[200.0,7.0],[200.0,90.3]],"r":1.0235,"win":[[123.46,7.04,150.0,7.04,1.23]]},)"
              R"({"nr":"1.03","name":"Bad","ngf":6.5,"box":[100.0,200.0,160.0,230.0],"th":8.0}]})");

    // Read back: the rounded values, the stamp and the entry without contour as it was.
    const PlanRoomContours back = PlanRoomContours::fromJson(json);
    EXPECT_EQ(back.path, contours.path);
    EXPECT_EQ(back.offset, QPointF(182.5, 8));
    ASSERT_EQ(back.rooms.size(), 2);
    EXPECT_EQ(back.rooms[0].stamp, traced.stamp);
    EXPECT_EQ(*back.rooms[0].contour, (QList<QPointF>{{123.5, 7}, {200, 7}, {200, 90.3}}));
    EXPECT_EQ(back.rooms[0].ratio, 1.0235);
    EXPECT_EQ(back.rooms[0].windows, (QList<PlanWindowGap>{{{123.46, 7.04}, {150, 7.04}, 1.23}}));
    EXPECT_FALSE(back.rooms[1].contour);
    EXPECT_FALSE(back.rooms[1].ratio);
    EXPECT_TRUE(back.rooms[1].windows.isEmpty());
    // withContour leaves out the second room, which has a stamp alone.
    EXPECT_EQ(back.withContour().size(), 1);
    // Writing the values read back gives the same text, so repeated saving does not let the
    // rounded numbers drift.
    EXPECT_EQ(ZarnJson::write(back.toJson()), ZarnJson::write(json));

    // The contour joins the offset only in document coordinates.
    const QList<QPointF> moved = *back.documentContour(back.rooms[0]);
    // The offset 182.5, 8 added to the rounded points: 123.5 becomes 306, 7 becomes 15 and 90.3
    // becomes 98.3.
    const QList<QPointF> expected{{306, 15}, {382.5, 15}, {382.5, 98.3}};
    ASSERT_EQ(moved.size(), expected.size());
    // Compared by distance, because the sums may differ from the literals in their last binary
    // digits.
    for (qsizetype i = 0; i < moved.size(); ++i)
        EXPECT_LT(QLineF(moved[i], expected[i]).length(), 1e-9) << i;
    EXPECT_FALSE(back.documentContour(back.rooms[1]));
}

TEST(PlanRoomContours, ReadingSkipsMalformedItemsAndRefusesWrongKinds)
{
    // Items of the wrong shape are skipped: the 5 among the rooms, the point with three numbers
    // and the window with four instead of five. An outline that is no array leaves its room in
    // place without a contour.
    const PlanRoomContours read = PlanRoomContours::fromJson(ZarnJson::parse(QStringLiteral(
        R"({"rooms":[5,{"nr":"1","c":[[1,2,3],[4,5]],"win":[[1,2,3,4],[1,2,3,4,0.9]]},{"nr":"2","c":"x"}]})")));
    // Absent keys take defaults: an empty path, scale 0 and an offset of 8, 8.
    EXPECT_EQ(read.path, QString());
    EXPECT_EQ(read.scale, 0);
    EXPECT_EQ(read.offset, QPointF(8, 8));
    ASSERT_EQ(read.rooms.size(), 2);
    EXPECT_EQ(*read.rooms[0].contour, (QList<QPointF>{{4, 5}}));
    EXPECT_EQ(read.rooms[0].windows.size(), 1);
    EXPECT_FALSE(read.rooms[0].ratio);
    EXPECT_FALSE(read.rooms[1].contour);

    // A value of the wrong type in a known key is refused, unlike an item of the wrong length. A
    // null "dx" throws where a missing one takes the default, and [1,"2"] throws although it has
    // the two parts of a point.
    for (const char* wrong :
         {R"({"path":5})", R"({"scale":"100"})", R"({"dx":null})", R"({"rooms":{}})", R"({"rooms":[{"c":[[1,"2"]]}]})",
          R"({"rooms":[{"r":"1"}]})", R"({"rooms":[{"win":[[1,2,3,4,"w"]]}]})", "[]"})
        EXPECT_THROW(PlanRoomContours::fromJson(ZarnJson::parse(QString::fromUtf8(wrong))), ZarnError) << wrong;
}

TEST(PlanRoomContours, FirstPageOffsetCentresOnTheWidestPage)
{
    EXPECT_EQ(PlanRoomContours::firstPageOffset({}), QPointF(8, 8));
    EXPECT_EQ(PlanRoomContours::firstPageOffset({595}), QPointF(8, 8));
    // Half the difference to the widest page plus the margin of 8: (1191 - 842) / 2 + 8 = 182.5.
    // The vertical part stays at the margin.
    EXPECT_EQ(PlanRoomContours::firstPageOffset({842, 1191, 842}), QPointF(182.5, 8));
    // When the first page is itself the widest, just the margin remains.
    EXPECT_EQ(PlanRoomContours::firstPageOffset({1191, 842}), QPointF(8, 8));
}

TEST(PlanRoomContours, FilesWithoutStampsGiveNoRoomsButTheirOffset)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("contours"));
    const QString noStamp = dir + QStringLiteral("/text.pdf");
    // The second page is wider than the first, so the offset must come out as 182.5 although no
    // room is found.
    ASSERT_TRUE(ZarnPdfFixture::write(
        noStamp,
        {{QSizeF(842, 595), [](QPainter& p) { ZarnPdfFixture::text(p, 100, 100, QStringLiteral("Ansicht Süd")); }},
         {QSizeF(1191, 842), nullptr}}));
    const QString blank = dir + QStringLiteral("/blank.pdf");
    ASSERT_TRUE(ZarnPdfFixture::write(blank, {{QSizeF(595, 842), nullptr}}));

    const PlanRoomContours text = PlanRoomContours::readFile(noStamp, 100);
    EXPECT_EQ(text.path, noStamp);
    EXPECT_EQ(text.scale, 100);
    EXPECT_EQ(text.offset, QPointF(182.5, 8));
    EXPECT_TRUE(text.rooms.isEmpty());
    EXPECT_TRUE(PlanRoomContours::readFile(blank, 50).rooms.isEmpty());
    // A missing file is an error and must not look like a plan without rooms.
    EXPECT_THROW(PlanRoomContours::readFile(dir + QStringLiteral("/fehlt.pdf"), 100), ZarnError);

    // A page that does not render, and a white one without any room: no stamp is placed.
    const std::unique_ptr<PdfEngine> viewer = PdfEngine::open(blank, PdfEngine::Use::viewer);
    const QList<PlanRoomStamp> stamps{stampNumbered(QStringLiteral("1")), stampNumbered(QStringLiteral("2"))};
    // The file has one page, so index 3 cannot be rendered, while 0 is the white page itself.
    for (int page : {3, 0}) {
        const QList<std::optional<PlanRoomContourFound>> found =
            PlanRoomContours::findContours(*viewer, page, {}, stamps, 100);
        // The result has one slot per stamp even when nothing is found, so a caller can match it
        // to the stamps by position.
        ASSERT_EQ(found.size(), 2) << page;
        EXPECT_FALSE(found[0] || found[1]) << page;
    }

    // The three pages of 842, 1191 and 842 points.
    const PlanRoomContours pages = PlanRoomContours::readFile(FloorPlanFiles::get("mehrseitig.pdf").path, 100);
    EXPECT_EQ(pages.offset, QPointF(182.5, 8));
}

TEST(PlanRoomContours, TracesEveryStampedRoomOfTheFloorPlan)
{
    const FloorPlanFiles::File& file = FloorPlanFiles::get("grundriss_eg.pdf");
    freshLog();
    const PlanRoomContours contours = PlanRoomContours::readFile(file.path, 100);
    const QString log = logText();
    // The text stops before the measured time, which differs from run to run.
    EXPECT_TRUE(log.contains(QStringLiteral("[TEMPO] Raumkonturen: Bild 1680×1188 in "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[TEMPO] Räume umfahren grundriss_eg.pdf: öffnen "))) << log.toStdString();

    const ordered_json& rooms = file.truth["rooms"];
    ASSERT_EQ(contours.rooms.size(), qsizetype(rooms.size()));
    const ordered_json json = contours.toJson();
    for (const ordered_json& truth : rooms) {
        const std::string number = truth["number"].get<std::string>();
        // Matched by number, so the test does not depend on the order in which rooms are returned.
        const auto entry = std::find_if(json["rooms"].begin(), json["rooms"].end(),
                                        [&](const ordered_json& e) { return e["nr"] == number; });
        // ASSERT and not EXPECT, because the iterator is dereferenced next.
        ASSERT_NE(entry, json["rooms"].end()) << number;
        ASSERT_TRUE(entry->contains("c")) << number;
        EXPECT_GE((*entry)["c"].size(), 4u) << number;
        EXPECT_NEAR((*entry)["r"].get<double>(), 1.0, 0.05) << number;
        // In page points: the outline's bounds lie on the drawn room's within a pixel or two.
        const PlanPageBox traced = boundsOf((*entry)["c"]);
        const PlanPageBox drawn = boundsOf(truth["outline"]);
        // The first element names std::pair so that the type of the whole list can be deduced; the
        // others follow in plain braces.
        for (const auto& [a, b] : {std::pair{traced.left, drawn.left},
                                   {traced.top, drawn.top},
                                   {traced.right, drawn.right},
                                   {traced.bottom, drawn.bottom}})
            EXPECT_NEAR(a, b, 1.5) << number;
        // Every outer window of the room has a found opening of its width; each opening lies on
        // one horizontal or vertical line.
        const ordered_json found = entry->value("win", ordered_json::array());
        for (const ordered_json& window : truth["windows"]) {
            const double width = window["widthMeters"].get<double>();
            const bool seen = std::any_of(found.begin(), found.end(), [&](const ordered_json& gap) {
                // Element 4 is the clear width in metres. Here position does not count, so two
                // windows of equal width may match the same gap; the next test compares them by
                // place.
                return std::abs(gap[4].get<double>() - width) <= 0.1;
            });
            EXPECT_TRUE(seen) << number << " " << width;
        }
        for (const ordered_json& gap : found)
            EXPECT_TRUE(gap[0] == gap[2] || gap[1] == gap[3]) << number;
    }
}

// The fixture sheets in every turn and the A0 sheet of 36 houses: the windows found are the drawn
// windows, one for one, with their clear widths; no door gap (interior doors, the entrance) is
// taken for a window. A pixel of the A0 sheet's raster is 0.03 m, so its widths come within
// 0.02 m. The sheets that differ only in their title block are left to the probe.
TEST(PlanRoomContours, WindowsOfTheFixtureSheetsAreTheDrawnWindowsOnly)
{
    // Two points match within 2 page points of distance, not per axis.
    const auto near = [](const ordered_json& a, double x, double y) {
        return std::hypot(a[0].get<double>() - x, a[1].get<double>() - y) <= 2.0;
    };
    const std::pair<const char*, double> sheets[] = {{"grundriss_eg.pdf", 0.01},       {"grundriss_eg_U.pdf", 0.01},
                                                     {"grundriss_eg_D.pdf", 0.01},     {"grundriss_eg_L.pdf", 0.01},
                                                     {"grundriss_eg_rot90.pdf", 0.01}, {"mehrseitig.pdf", 0.01},
                                                     {"dicht_a0.pdf", 0.02 + 1e-9}};
    for (const auto& [name, widthTolerance] : sheets) {
        const FloorPlanFiles::File& file = FloorPlanFiles::get(QString::fromLatin1(name));
        const ordered_json json = PlanRoomContours::readFile(file.path, 100).toJson();
        std::size_t expected = 0;
        std::size_t found = 0;
        // Counts the openings of all traced rooms, including any whose number the drawn plan does
        // not know.
        for (const ordered_json& entry : json["rooms"])
            found += entry.value("win", ordered_json::array()).size();
        for (const ordered_json& truth : file.truth["rooms"]) {
            const std::string number = truth["number"].get<std::string>();
            const auto entry = std::find_if(json["rooms"].begin(), json["rooms"].end(),
                                            [&](const ordered_json& e) { return e["nr"] == number; });
            ASSERT_NE(entry, json["rooms"].end()) << name << " " << number;
            const ordered_json gaps = entry->value("win", ordered_json::array());
            expected += truth["windows"].size();
            // Equal counts together with a match for each drawn window below rule out extra
            // openings in the room.
            EXPECT_EQ(gaps.size(), truth["windows"].size()) << name << " " << number;
            for (const ordered_json& window : truth["windows"]) {
                // The gap may run either way along the wall.
                const auto same = [&](const ordered_json& gap) {
                    const double x0 = gap[0].get<double>(), y0 = gap[1].get<double>();
                    const double x1 = gap[2].get<double>(), y1 = gap[3].get<double>();
                    return (near(window["start"], x0, y0) && near(window["end"], x1, y1)) ||
                           (near(window["start"], x1, y1) && near(window["end"], x0, y0));
                };
                const auto gap = std::find_if(gaps.begin(), gaps.end(), same);
                ASSERT_NE(gap, gaps.end()) << name << " " << number << " " << window.dump();
                EXPECT_NEAR((*gap)[4].get<double>(), window["widthMeters"].get<double>(), widthTolerance)
                    << name << " " << number << " " << window.dump();
            }
        }
        // Catches what the comparison per room cannot see: openings in a traced room that has no
        // drawn counterpart.
        EXPECT_EQ(found, expected) << name;
    }
}
