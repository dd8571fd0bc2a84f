#include "core/plans/room_contour_finder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

struct RoomContourFinderTestAccess {
    static std::vector<std::uint8_t> erode(const std::vector<std::uint8_t>& raster, std::int64_t width,
                                           std::int64_t height)
    {
        return RoomContourFinder::erode(raster, width, height);
    }
    static std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& raster, std::int64_t width,
                                            std::int64_t height, std::int64_t radius)
    {
        return RoomContourFinder::dilate(raster, width, height, radius);
    }
};

namespace {

// Plans drawn at 25 mm per pixel: 1 m is 40 pixels.
constexpr double metersPerPixel = 0.025;
constexpr std::int64_t wallThickness = 10;

// A wall drawing of width × height pixels; walls are black on white.
struct Plan {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> walls;
    QList<PlanPageBox> textBoxes;

    Plan(std::int64_t w, std::int64_t h) : width(w), height(h), walls(std::size_t(w * h), 0) {}

    Plan& fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t value = 1)
    {
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x)
                walls[std::size_t(y * width + x)] = value;
        return *this;
    }
    Plan& clear(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) { return fill(x0, y0, x1, y1, 0); }

    // Walls around the interior [x0, x1) × [y0, y1).
    Plan& room(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
    {
        const std::int64_t t = wallThickness;
        return fill(x0 - t, y0 - t, x1 + t, y0)
            .fill(x0 - t, y1, x1 + t, y1 + t)
            .fill(x0 - t, y0, x0, y1)
            .fill(x1, y0, x1 + t, y1);
    }

    RoomContourInput input(const QList<RoomContourRequest>& requests) const
    {
        RoomContourInput in;
        in.width = width;
        in.height = height;
        in.metersPerPixel = metersPerPixel;
        in.textBoxes = textBoxes;
        in.requests = requests;
        in.pixels.resize(walls.size() * 4);
        for (std::size_t i = 0; i < walls.size(); ++i) {
            const std::uint8_t grey = walls[i] ? 0 : 255;
            in.pixels[i * 4] = in.pixels[i * 4 + 1] = in.pixels[i * 4 + 2] = grey;
            in.pixels[i * 4 + 3] = 255;
        }
        return in;
    }

    std::optional<RoomContourResult> find(const RoomContourRequest& request) const
    {
        return RoomContourFinder::find(input({request})).value(0);
    }
};

// A stamp of 20 × 10 pixels centred on (x, y).
RoomContourRequest stampAt(double x, double y, double areaSquareMeters)
{
    return {PlanPageBox{x - 10, y - 5, x + 10, y + 5}, 10, areaSquareMeters};
}

QList<QPointF> rectangle(double x0, double y0, double x1, double y1)
{
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)};
}

// A closed 4 × 5 m room (160 × 200 pixels, 20 m²) with its interior at (100, 100).
Plan closedRoom()
{
    Plan plan(400, 420);
    plan.room(100, 100, 260, 300);
    return plan;
}

std::vector<std::uint8_t> randomRaster(std::int64_t width, std::int64_t height, double density)
{
    std::mt19937 random(7);
    std::bernoulli_distribution set(density);
    std::vector<std::uint8_t> raster(std::size_t(width * height));
    for (auto& value : raster)
        value = set(random) ? 1 : 0;
    return raster;
}

} // namespace

TEST(RoomContourFinder, RenderScaleAimsAt25MillimetresPerPixelWithinTheImageBounds)
{
    // A3 landscape at 1:100: 1191 pt × 1.411 = 1680 px.
    EXPECT_NEAR(RoomContourFinder::renderScale(100, 1191, 842), 100 * 25.4 / 72 / 1000 / 0.025, 1e-12);
    EXPECT_EQ(int(1191 * RoomContourFinder::renderScale(100, 1191, 842)), 1680);
    // A0 at 1:200 would need 9500 px; the longer side is held at 4000.
    EXPECT_DOUBLE_EQ(RoomContourFinder::renderScale(200, 3370, 2384) * 3370, 4000);
    // A4 at 1:100 would be 1188 px; the longer side is raised to 1400, whichever side it is.
    EXPECT_DOUBLE_EQ(RoomContourFinder::renderScale(100, 595, 842) * 842, 1400);
}

TEST(RoomContourFinder, DilationAndErosionMatchTheirWindowDefinitions)
{
    const std::int64_t width = 37;
    const std::int64_t height = 23;
    const std::vector<std::uint8_t> raster = randomRaster(width, height, 0.04);
    const auto anyIn = [&](const std::vector<std::uint8_t>& r, std::int64_t x, std::int64_t y, std::int64_t radius,
                           std::uint8_t value) {
        for (std::int64_t v = std::max<std::int64_t>(0, y - radius); v <= std::min(height - 1, y + radius); ++v)
            for (std::int64_t u = std::max<std::int64_t>(0, x - radius); u <= std::min(width - 1, x + radius); ++u)
                if (r[std::size_t(v * width + u)] == value)
                    return true;
        return false;
    };
    EXPECT_EQ(RoomContourFinderTestAccess::dilate(raster, width, height, 0), raster);
    for (const std::int64_t radius : {1, 3, 12, 60}) {
        const std::vector<std::uint8_t> grown = RoomContourFinderTestAccess::dilate(raster, width, height, radius);
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < width; ++x)
                ASSERT_EQ(grown[std::size_t(y * width + x)], anyIn(raster, x, y, radius, 1) ? 1 : 0)
                    << "radius " << radius << " at " << x << "," << y;
    }
    // Erosion keeps a pixel when its whole window inside the image is set: the outside does not erode.
    const std::vector<std::uint8_t> dense = randomRaster(width, height, 0.85);
    const std::vector<std::uint8_t> eroded = RoomContourFinderTestAccess::erode(dense, width, height);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            ASSERT_EQ(eroded[std::size_t(y * width + x)], anyIn(dense, x, y, 1, 0) ? 0 : 1) << x << "," << y;
}

TEST(RoomContourFinder, ClosedRoomIsFoundWithoutGapClosingAndHasNoWindows)
{
    const std::optional<RoomContourResult> found = closedRoom().find(stampAt(180, 200, 20.0));
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(found->ratio, 1.0);
    EXPECT_EQ(found->contour, rectangle(100, 100, 260, 300));
    EXPECT_TRUE(found->windows.isEmpty());
}

TEST(RoomContourFinder, AreaMustMatchTheStampWithinTheTolerance)
{
    const Plan plan = closedRoom();
    const std::optional<RoomContourResult> nine = plan.find(stampAt(180, 200, 20.0 / 1.09));
    ASSERT_TRUE(nine);
    EXPECT_NEAR(nine->ratio, 1.09, 1e-9);
    EXPECT_FALSE(plan.find(stampAt(180, 200, 20.0 / 1.12)));
    EXPECT_FALSE(plan.find(stampAt(180, 200, 20.0 * 1.12)));
}

TEST(RoomContourFinder, UnusableRequestsGiveNullAndLeaveTheOthersAlone)
{
    const Plan plan = closedRoom();
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* name;
        RoomContourRequest request;
    };
    const QList<Case> cases = {
        {"fewer than 20 expected pixels", stampAt(180, 200, 19 * metersPerPixel * metersPerPixel)},
        {"no area", stampAt(180, 200, 0)},
        {"negative area", stampAt(180, 200, -20)},
        {"no text box", {PlanPageBox{}, 10, 20}},
        {"a box that is not finite", {PlanPageBox{170, 195, inf, 205}, 10, 20}},
        {"a box of not-a-number", {PlanPageBox{nan, 195, 190, 205}, 10, 20}},
        {"seeds outside the image", {PlanPageBox{-500, -500, -480, -490}, 10, 20}},
        {"a stamp on a wall with its seeds in walls too", {PlanPageBox{92, 150, 98, 160}, 0, 20}},
        {"a stamp outside the room whose fills reach the border", stampAt(40, 40, 20)},
        {"a room much larger than the stamp's area", stampAt(180, 200, 5)},
    };
    QList<RoomContourRequest> requests;
    for (const Case& c : cases)
        requests << c.request << stampAt(180, 200, 20.0);
    const QList<std::optional<RoomContourResult>> results = RoomContourFinder::find(plan.input(requests));
    ASSERT_EQ(results.size(), requests.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(results[2 * i]) << cases[i].name;
        ASSERT_TRUE(results[2 * i + 1]) << "after " << cases[i].name;
        EXPECT_EQ(results[2 * i + 1]->contour, rectangle(100, 100, 260, 300)) << "after " << cases[i].name;
    }
}

TEST(RoomContourFinder, TwoStampsInOneRoomGetTheSameRegion)
{
    const QList<std::optional<RoomContourResult>> results =
        RoomContourFinder::find(closedRoom().input({stampAt(140, 150, 20.0), stampAt(220, 260, 20.5)}));
    ASSERT_EQ(results.size(), 2);
    ASSERT_TRUE(results[0] && results[1]);
    EXPECT_EQ(results[0]->contour, rectangle(100, 100, 260, 300));
    EXPECT_EQ(results[1]->contour, results[0]->contour);
}

TEST(RoomContourFinder, TextIsClearedAndThinLinesAreOpenedAwayButAThinWallOnTheImageEdgeStays)
{
    // The room's top wall is the image's first two rows: thinner than the opening keeps inside
    // the image, but the outside of the image does not erode it.
    Plan plan(240, 260);
    plan.fill(0, 0, 240, 2).fill(20, 0, 30, 230).fill(190, 0, 200, 230).fill(20, 220, 200, 230);
    // A 2-pixel dimension line across the room and a solid text block on the stamp.
    plan.fill(30, 100, 190, 102).fill(95, 140, 125, 150);
    plan.textBoxes = {PlanPageBox{95.4, 140.2, 124.6, 149.5}, PlanPageBox{5, 5, 5, 9}};
    const std::optional<RoomContourResult> found = plan.find(stampAt(110, 145, 160 * 218 * 0.025 * 0.025));
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(found->ratio, 1.0);
    EXPECT_EQ(found->contour, rectangle(30, 2, 190, 220));
}

TEST(RoomContourFinder, SearchStopsAtTheFirstRadiusScoringBelowThreePercentElseTakesTheBest)
{
    // A closet behind a 0.3 m opening in the room's right wall, closed from radius 8 on.
    struct Case {
        const char* name;
        std::int64_t closet;
        double expectedRatio;
    };
    const QList<Case> cases = {
        // 20 × 20 closet: room and closet match within 3 % at radius 0 and the search stops.
        {"small closet counts", 20, (32000.0 + 12 * 10 + 400) / 32160.0},
        // 60 × 60 closet: 11 % too large at radius 0; closing the opening gives the room alone.
        {"large closet is closed off", 60, 32000.0 / 32160.0},
    };
    for (const Case& c : cases) {
        Plan plan = closedRoom();
        plan.room(270, 180, 270 + c.closet, 180 + c.closet).clear(260, 184, 270, 196);
        const std::optional<RoomContourResult> found = plan.find(stampAt(180, 200, 32160.0 * 0.025 * 0.025));
        ASSERT_TRUE(found) << c.name;
        EXPECT_NEAR(found->ratio, c.expectedRatio, 1e-9) << c.name;
    }
}

TEST(RoomContourFinder, DoorIntoAClosedHallIsClosedByGapClosingAndIsNoWindow)
{
    // A 0.9 m door (36 px) into a hall four times the room: enclosed only from radius 20 (0.5 m).
    Plan plan(700, 320);
    plan.room(50, 50, 210, 250).room(220, 50, 620, 250).clear(210, 130, 220, 166);
    const std::optional<RoomContourResult> found = plan.find(stampAt(130, 150, 20.0));
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->ratio, 1.0, 0.01);
    EXPECT_EQ(found->contour, rectangle(50, 50, 210, 250));
    EXPECT_TRUE(found->windows.isEmpty());
}

TEST(RoomContourFinder, OnlyOutsideGapsBetweenHalfAMetreAndThreeAndAHalfAreWindows)
{
    struct Case {
        const char* name;
        double gapMeters;
        std::int64_t margin; // floor between the room's outer wall and the image edge
        bool found;
        int windows;
    };
    const QList<Case> cases = {
        {"1.2 m gap whose probe leaves the image", 1.2, 20, true, 1},
        {"1.2 m gap whose probe reaches the border through the floor", 1.2, 150, true, 1},
        {"0.4 m gap is too short", 0.4, 20, true, 0},
        {"4 m gap is never closed", 4.0, 20, false, 0},
    };
    for (const Case& c : cases) {
        // The gap is in the left wall of a 4 × 5 m room.
        const std::int64_t left = c.margin + wallThickness;
        const std::int64_t top = 40;
        const std::int64_t gap = std::llround(c.gapMeters / metersPerPixel);
        Plan plan(left + 160 + 60, 300);
        plan.room(left, top, left + 160, top + 200).clear(c.margin, top + 100 - gap / 2, left, top + 100 + gap / 2);
        const std::optional<RoomContourResult> found = plan.find(stampAt(double(left) + 80, 140, 20.0));
        ASSERT_EQ(bool(found), c.found) << c.name;
        if (!found)
            continue;
        EXPECT_NEAR(found->ratio, 1.0, 0.01) << c.name;
        ASSERT_EQ(found->windows.size(), c.windows) << c.name;
        if (c.windows == 0)
            continue;
        const RoomWindowGap& window = found->windows[0];
        // Vertical, on the inner face of the wall, spanning the gap.
        EXPECT_EQ(window.start, QPointF(double(left), double(top + 100 - gap / 2))) << c.name;
        EXPECT_EQ(window.end, QPointF(double(left), double(top + 100 + gap / 2))) << c.name;
        EXPECT_NEAR(window.widthMeters, 1.2, 0.05) << c.name;
    }
}

TEST(RoomContourFinder, ThinLinesMeetingBeforeAWindowLeaveNoWallInItsOpening)
{
    // A 1.2 m window (48 px) in the top wall of a 4 × 5 m room, drawn with frame lines on both
    // faces and the glass between; a terrace edge runs just before its outer line and a hatch
    // touches the edge. Where a hatch stroke meets the two lines the opening keeps a 3 × 3 block:
    // free in the opening, or stuck to a jamb. Neither is wall: the window is one, on its width,
    // and the room's outline stops at the wall's inner face.
    Plan plan(360, 420);
    plan.room(100, 150, 260, 350).clear(156, 140, 204, 150);
    for (const std::int64_t y : {140, 145, 149})
        plan.fill(156, y, 204, y + 1);
    plan.fill(120, 139, 240, 140);
    for (const std::int64_t x : {154, 170, 187, 202})
        for (std::int64_t i = 0; i < 12; ++i)
            plan.fill(x + i, 138 - i, x + i + 3, 139 - i);
    const std::optional<RoomContourResult> found = plan.find(stampAt(180, 250, 20.0));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->contour, rectangle(100, 150, 260, 350));
    ASSERT_EQ(found->windows.size(), 1);
    EXPECT_EQ(found->windows[0].start, QPointF(156, 150));
    EXPECT_EQ(found->windows[0].end, QPointF(204, 150));
    EXPECT_DOUBLE_EQ(found->windows[0].widthMeters, 1.2);
}

TEST(RoomContourFinder, OutsideTestGivesUpAfterFifteenHundredSquareMetres)
{
    // A 1.2 m gap into a walled hall whose only way out is its far corner: a hall under 1500 m²
    // counts as outside; in a larger one the search ends first and the gap is no window.
    struct Case {
        const char* name;
        std::int64_t width;
        std::int64_t height;
        int windows;
    };
    const QList<Case> cases = {
        {"hall of about 1200 m²", 1500, 1400, 1},
        {"hall of about 2000 m²", 2000, 1700, 0},
    };
    for (const Case& c : cases) {
        Plan plan(c.width, c.height);
        plan.room(20, 20, c.width - 20, c.height - 20).clear(c.width - 20, c.height - 220, c.width - 10, c.height - 20);
        plan.room(30, 30, 190, 230).clear(190, 106, 200, 154);
        const std::optional<RoomContourResult> found = plan.find(stampAt(110, 130, 20.0));
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->contour, rectangle(30, 30, 190, 230)) << c.name;
        EXPECT_EQ(found->windows.size(), c.windows) << c.name;
    }
}
