// Room contour search on a full-size page: find() on a 4000 × 2829 raster (A0 landscape at
// 25 mm per pixel) with 40 room stamps. Goal: under 2 s per call. Prints the time of each call,
// the median and the process's peak resident memory (getrusage), so the figures can be compared
// with a run of "/usr/bin/time -v" on the same program.
//
// The generated floor: 8 × 5 rooms of about 11 × 13 m behind 0.3 m walls; every second room
// opens to its right neighbour by a 0.9 m door (closed only by gap closing), the rooms on the
// top row have a 1.2 m window gap to the outside, the others are closed; each stamp is a dark
// text block whose box is in the page text.
#include "bench_env.h"
#include "core/plans/room_contour_finder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr std::int64_t width = 4000;
constexpr std::int64_t height = 2829;
constexpr double metersPerPixel = 0.025;
constexpr std::int64_t columns = 8;
constexpr std::int64_t rows = 5;
constexpr std::int64_t cellWidth = 480;
constexpr std::int64_t cellHeight = 540;
constexpr std::int64_t left = 80;
constexpr std::int64_t top = 60;
constexpr std::int64_t wall = 12;

struct Page {
    std::vector<std::uint8_t> walls = std::vector<std::uint8_t>(std::size_t(width * height), 0);

    void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t value)
    {
        for (std::int64_t y = y0; y < y1; ++y)
            std::fill(walls.begin() + y * width + x0, walls.begin() + y * width + x1, value);
    }
};

RoomContourInput generatedInput()
{
    Page page;
    // Wall grid: vertical and horizontal walls between and around the cells.
    for (std::int64_t c = 0; c <= columns; ++c)
        page.fill(left + c * cellWidth - wall, top - wall, left + c * cellWidth, top + rows * cellHeight, 1);
    for (std::int64_t r = 0; r <= rows; ++r)
        page.fill(left - wall, top + r * cellHeight - wall, left + columns * cellWidth, top + r * cellHeight, 1);

    RoomContourInput input;
    input.width = width;
    input.height = height;
    input.metersPerPixel = metersPerPixel;
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            const std::int64_t x0 = left + c * cellWidth;
            const std::int64_t y0 = top + r * cellHeight;
            const std::int64_t innerWidth = cellWidth - wall;
            const std::int64_t innerHeight = cellHeight - wall;
            if (c % 2 == 0) // door to the right neighbour
                page.fill(x0 + innerWidth, y0 + 200, x0 + cellWidth, y0 + 236, 0);
            if (r == 0) // window gap in the outer wall
                page.fill(x0 + 150, y0 - wall, x0 + 198, y0, 0);
            const double cx = double(x0 + innerWidth / 2);
            const double cy = double(y0 + innerHeight / 2);
            const PlanPageBox box{cx - 40, cy - 12, cx + 40, cy + 12};
            page.fill(std::int64_t(box.left), std::int64_t(box.top), std::int64_t(box.right), std::int64_t(box.bottom),
                      1);
            input.textBoxes.append(box);
            const double area = double(innerWidth * innerHeight) * metersPerPixel * metersPerPixel;
            input.requests.append({box, 24, area});
        }
    }
    input.pixels.resize(page.walls.size() * 4);
    for (std::size_t i = 0; i < page.walls.size(); ++i) {
        const std::uint8_t grey = page.walls[i] ? 20 : 255;
        input.pixels[i * 4] = input.pixels[i * 4 + 1] = input.pixels[i * 4 + 2] = grey;
        input.pixels[i * 4 + 3] = 255;
    }
    return input;
}

} // namespace

int main()
{
    const RoomContourInput input = generatedInput();
    constexpr int runs = 5;
    std::vector<double> times;
    int found = 0;
    int windows = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const QList<std::optional<RoomContourResult>> results = RoomContourFinder::find(input);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        found = 0;
        windows = 0;
        for (const std::optional<RoomContourResult>& result : results) {
            if (result) {
                ++found;
                windows += int(result->windows.size());
            }
        }
        std::printf("find %lld x %lld, %lld stamps: %.1f ms (%d rooms, %d windows)\n", (long long)width,
                    (long long)height, (long long)input.requests.size(), times.back(), found, windows);
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("median %.1f ms (goal < 2000 ms); peak resident memory %.1f MB\n", times[runs / 2],
                double(usage.ru_maxrss) / 1024.0);
    return found == int(input.requests.size()) ? 0 : 1;
}
