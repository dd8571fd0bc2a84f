#include "core/plans/room_contour_finder.h"

#include "core/plans/room_geometry_recognizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <numbers>

namespace {

using Raster = std::vector<std::uint8_t>;

// Lengths whose doubled width the wall growth closes (both jambs grow).
constexpr std::array<double, 7> closingLengths{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
// Distances past a leak at which the outside is probed.
constexpr std::array<double, 3> probeDistances{0.8, 1.2, 1.8};
constexpr double stopScore = 0.03;
constexpr double outsideAreaSquareMeters = 1500;
// The thickest wall a window is looked for in.
constexpr double deepestWallMeters = 0.8;
constexpr double windowMinMeters = 0.5;
constexpr double windowMaxMeters = 3.5;
// Pieces of wall shorter than this both ways are what the opening leaves where thin lines cross
// (about its own 3 × 3 pixels); no wall or pillar is drawn that small.
constexpr double smallestWallMeters = 0.12;

bool finite(const PlanPageBox& box)
{
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

// Clamped to 0..limit before converting, so huge or infinite values stay defined.
std::int64_t clampedIndex(double value, std::int64_t limit)
{
    if (!(value > 0))
        return 0;
    if (value >= double(limit))
        return limit;
    return std::int64_t(value);
}

Raster wallRaster(const RoomContourInput& input)
{
    const std::int64_t count = input.width * input.height;
    Raster walls(std::size_t(count), 0);
    const std::uint8_t* pixel = input.pixels.data();
    for (std::int64_t i = 0; i < count; ++i, pixel += 4) {
        const int luminance = (299 * pixel[2] + 587 * pixel[1] + 114 * pixel[0]) / 1000;
        walls[std::size_t(i)] = pixel[3] >= 20 && luminance < 225 ? 1 : 0;
    }
    return walls;
}

// Clears the text to floor and marks in text where it stood.
void clearTextBoxes(Raster& walls, Raster& text, std::int64_t width, std::int64_t height,
                    const QList<PlanPageBox>& boxes)
{
    for (const PlanPageBox& box : boxes) {
        if (!(box.left < box.right && box.top < box.bottom))
            continue;
        const std::int64_t x0 = clampedIndex(std::floor(box.left) - 1, width);
        const std::int64_t x1 = clampedIndex(std::ceil(box.right) + 1, width);
        const std::int64_t y0 = clampedIndex(std::floor(box.top) - 1, height);
        const std::int64_t y1 = clampedIndex(std::ceil(box.bottom) + 1, height);
        for (std::int64_t y = y0; y < y1; ++y) {
            std::fill(walls.begin() + y * width + x0, walls.begin() + y * width + x1, std::uint8_t(0));
            std::fill(text.begin() + y * width + x0, text.begin() + y * width + x1, std::uint8_t(1));
        }
    }
}

// Clears the specks the opening leaves where thin lines cross or run close together (a hatch
// touching an edge drawn just before a window's outer line): pieces of wall, 8-connected, shorter
// than smallest pixels both ways. Left standing, a speck in a window's mouth cuts the opening into
// pieces too short for a window.
void clearSpecks(Raster& raster, std::int64_t width, std::int64_t height, std::int64_t smallest)
{
    std::vector<std::int32_t> queue;
    for (std::int64_t start = 0; start < width * height; ++start) {
        if (raster[std::size_t(start)] != 1)
            continue;
        queue.assign(1, std::int32_t(start));
        raster[std::size_t(start)] = 2;
        std::int64_t x0 = start % width, x1 = x0, y0 = start / width, y1 = y0;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::int64_t x = queue[head] % width;
            const std::int64_t y = queue[head] / width;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            for (std::int64_t ny = std::max<std::int64_t>(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (std::int64_t nx = std::max<std::int64_t>(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    std::uint8_t& value = raster[std::size_t(ny * width + nx)];
                    if (value == 1) {
                        value = 2;
                        queue.push_back(std::int32_t(ny * width + nx));
                    }
                }
            }
        }
        if (x1 - x0 + 1 < smallest && y1 - y0 + 1 < smallest)
            for (const std::int32_t pixel : queue)
                raster[std::size_t(pixel)] = 0;
    }
    for (std::uint8_t& value : raster)
        value = value != 0 ? 1 : 0;
}

Raster inverted(const Raster& raster)
{
    Raster result(raster.size());
    for (std::size_t i = 0; i < raster.size(); ++i)
        result[i] = raster[i] ? 0 : 1;
    return result;
}

// Rounded half away from zero; held within ±1e15 first, far beyond any image, so that absurd
// scales or areas cannot overflow.
std::int64_t rounded(double value)
{
    return std::int64_t(std::llround(std::clamp(value, -1e15, 1e15)));
}

// A seed coordinate rounded to a whole pixel; none when it cannot lie in any image.
std::optional<std::int64_t> seedCoordinate(double value)
{
    if (!std::isfinite(value) || std::abs(value) > 1e15)
        return std::nullopt;
    return rounded(value);
}

// Work arrays from calloc and malloc: pages that no fill reaches are never touched, and fresh
// pages are what a large image costs most.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using Buffer = std::unique_ptr<T[], FreeDeleter>;

template <typename T> Buffer<T> zeroedBuffer(std::size_t count)
{
    void* memory = std::calloc(count, sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    return Buffer<T>(static_cast<T*>(memory));
}

template <typename T> Buffer<T> uninitialisedBuffer(std::size_t count)
{
    void* memory = std::malloc(count * sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    return Buffer<T>(static_cast<T*>(memory));
}

} // namespace

// The work arrays of one find call, shared by all its requests.
struct RoomContourFinder::Work {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double metersPerPixel = 0;
    const Raster* opened = nullptr;
    // Walls and thin lines as drawn, text cleared.
    const Raster* drawn = nullptr;
    // Where text was cleared: nothing is known there of the drawing.
    const Raster* text = nullptr;
    Buffer<std::int32_t> visited;
    Buffer<std::int32_t> queue;
    // 0 unknown, 1 outside, 2 not outside.
    Buffer<std::uint8_t> outside;
    std::int32_t fillCounter = 0;
    std::int64_t outsideLimit = 0;

    // Takes a new fill id and queues the seed as the fill's first pixel.
    std::int32_t beginFill(std::int64_t seed)
    {
        const std::int32_t id = ++fillCounter;
        visited[std::size_t(seed)] = id;
        queue[0] = std::int32_t(seed);
        return id;
    }

    bool onBorder(std::int64_t pixel) const
    {
        const std::int64_t x = pixel % width;
        const std::int64_t y = pixel / width;
        return x == 0 || y == 0 || x == width - 1 || y == height - 1;
    }
};

// A successful fill: its pixels are queue[0, count).
struct RoomContourFinder::Region {
    std::int64_t count = 0;
    std::int64_t minX = 0;
    std::int64_t minY = 0;
    std::int64_t maxX = 0;
    std::int64_t maxY = 0;
};

double RoomContourFinder::renderScale(double scaleDenominator, double pageWidth, double pageHeight)
{
    double scale = scaleDenominator * (25.4 / 72) / 1000 / 0.025;
    const double longer = std::max(pageWidth, pageHeight);
    if (!(longer > 0))
        return scale;
    if (longer * scale > 4000)
        scale = 4000 / longer;
    if (longer * scale < 1400)
        scale = 1400 / longer;
    return scale;
}

QList<std::optional<RoomContourResult>> RoomContourFinder::find(const RoomContourInput& input)
{
    QList<std::optional<RoomContourResult>> results(input.requests.size());
    const std::int64_t width = input.width;
    const std::int64_t height = input.height;
    const double mpp = input.metersPerPixel;
    if (width < 3 || height < 3 || width > std::numeric_limits<std::int32_t>::max() / height ||
        std::int64_t(input.pixels.size()) < width * height * 4 || !std::isfinite(mpp) || !(mpp > 0))
        return results;
    const std::int64_t pixelCount = width * height;

    Raster walls = wallRaster(input);
    Raster text(walls.size(), 0);
    clearTextBoxes(walls, text, width, height, input.textBoxes);
    // The drawn raster stays for the thin lines that tell a door's swing from a window.
    Raster opened = dilate(erode(walls, width, height), width, height, 1);
    clearSpecks(opened, width, height, rounded(smallestWallMeters / mpp));

    std::vector<std::int64_t> radii;
    for (const double length : closingLengths)
        radii.push_back(rounded(length / mpp));
    std::sort(radii.begin(), radii.end());
    radii.erase(std::unique(radii.begin(), radii.end()), radii.end());
    // Each radius' raster is made when a request first needs it.
    std::vector<Raster> rasters(radii.size());
    const auto rasterOf = [&](std::size_t index) -> const Raster& {
        if (radii[index] < 1)
            return opened;
        if (rasters[index].empty())
            rasters[index] = dilate(opened, width, height, radii[index]);
        return rasters[index];
    };
    // The outside is looked for with every opening the search can close sealed, so that a room
    // behind a door does not count as outside through its own windows.
    const std::size_t sealedIndex = radii.size() - 1;

    Work work;
    work.width = width;
    work.height = height;
    work.metersPerPixel = mpp;
    work.opened = &opened;
    work.drawn = &walls;
    work.text = &text;
    work.visited = zeroedBuffer<std::int32_t>(std::size_t(pixelCount));
    work.queue = uninitialisedBuffer<std::int32_t>(std::size_t(pixelCount));
    work.outside = zeroedBuffer<std::uint8_t>(std::size_t(pixelCount));
    work.outsideLimit = rounded(outsideAreaSquareMeters / (mpp * mpp));

    for (qsizetype r = 0; r < input.requests.size(); ++r) {
        const RoomContourRequest& request = input.requests[r];
        const double expected = request.areaSquareMeters / (mpp * mpp);
        if (!(expected >= 20) || !std::isfinite(expected) || !finite(request.box))
            continue;
        const PlanPageBox& box = request.box;
        const double offset = 1.5 * request.textHeight;
        const std::array<std::pair<double, double>, 5> seeds{{{box.centreX(), box.centreY()},
                                                              {box.left - offset, box.centreY()},
                                                              {box.right + offset, box.centreY()},
                                                              {box.centreX(), box.top - offset},
                                                              {box.centreX(), box.bottom + offset}}};
        const std::int64_t limit = rounded(1.15 * expected) + 50;

        struct Best {
            double score = 0;
            double ratio = 0;
            Raster mask;
            std::int64_t left = 0;
            std::int64_t top = 0;
            std::int64_t width = 0;
            std::int64_t height = 0;
        };
        std::optional<Best> best;
        for (std::size_t k = 0; k < radii.size(); ++k) {
            if (best && best->score < stopScore)
                break;
            const std::int64_t radius = radii[k];
            const Raster& raster = rasterOf(k);
            const std::int32_t fillsBefore = work.fillCounter;
            for (const auto& [sx, sy] : seeds) {
                const std::optional<std::int64_t> x = seedCoordinate(sx);
                const std::optional<std::int64_t> y = seedCoordinate(sy);
                if (!x || !y || *x <= 0 || *y <= 0 || *x >= width - 1 || *y >= height - 1)
                    continue;
                const std::int64_t seed = *y * width + *x;
                if (raster[std::size_t(seed)] != 0 || work.visited[std::size_t(seed)] > fillsBefore)
                    continue;
                Region region;
                if (!fill(work, raster, seed, limit, region))
                    continue;

                const std::int64_t left = std::max<std::int64_t>(0, region.minX - radius);
                const std::int64_t top = std::max<std::int64_t>(0, region.minY - radius);
                const std::int64_t maskWidth = std::min(width - 1, region.maxX + radius) - left + 1;
                const std::int64_t maskHeight = std::min(height - 1, region.maxY + radius) - top + 1;
                Raster mask(std::size_t(maskWidth * maskHeight), 0);
                for (std::int64_t q = 0; q < region.count; ++q) {
                    const std::int64_t pixel = work.queue[std::size_t(q)];
                    mask[std::size_t((pixel / width - top) * maskWidth + pixel % width - left)] = 1;
                }
                if (radius > 0) {
                    mask = dilate(mask, maskWidth, maskHeight, radius);
                    for (std::int64_t my = 0; my < maskHeight; ++my) {
                        const std::uint8_t* wallRow = opened.data() + (top + my) * width + left;
                        std::uint8_t* maskRow = mask.data() + my * maskWidth;
                        for (std::int64_t mx = 0; mx < maskWidth; ++mx)
                            maskRow[mx] &= std::uint8_t(wallRow[mx] == 0);
                    }
                }
                const auto area = std::count(mask.begin(), mask.end(), std::uint8_t(1));
                const double ratio = double(area) / expected;
                const double score = std::abs(std::log(ratio));
                if (!best || score < best->score)
                    best = Best{score, ratio, std::move(mask), left, top, maskWidth, maskHeight};
            }
        }
        if (!best || std::abs(best->ratio - 1) > input.tolerance)
            continue;
        const QList<QPointF> contour = RoomGeometryRecognizer::simplifyContour(
            RoomGeometryRecognizer::traceOuterContour(best->mask, best->width, best->height));
        if (contour.size() < 3)
            continue;
        RoomContourResult result;
        result.ratio = best->ratio;
        result.windows = windowGaps(work, rasterOf(sealedIndex), best->mask, best->left, best->top, best->width,
                                    best->height, radii[sealedIndex]);
        const QPointF shift{double(best->left), double(best->top)};
        result.contour.reserve(contour.size());
        for (const QPointF& point : contour)
            result.contour.append(point + shift);
        results[r] = std::move(result);
    }
    return results;
}

RoomContourFinder::Raster RoomContourFinder::erode(const Raster& raster, std::int64_t width, std::int64_t height)
{
    Raster result = dilate(inverted(raster), width, height, 1);
    for (std::uint8_t& value : result)
        value ^= 1;
    return result;
}

RoomContourFinder::Raster RoomContourFinder::dilate(const Raster& raster, std::int64_t width, std::int64_t height,
                                                    std::int64_t radius)
{
    if (radius < 1)
        return raster;
    // Summed-area table: row k counts the set pixels of rows 0..k-1 left of each column. A window
    // needs table rows y0 and y1 + 1 only, at most 2 × radius + 1 apart, so a ring of rows holds
    // what is in view; the work per pixel stays the same for every radius.
    const std::int64_t stride = width + 1;
    const std::int64_t ringRows = std::min(height + 1, 2 * radius + 2);
    std::vector<std::int32_t> ring(std::size_t(ringRows * stride), 0);
    const auto tableRow = [&](std::int64_t k) { return ring.data() + (k % ringRows) * stride; };
    std::int64_t computed = 0;
    Raster result(raster.size());
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t y0 = std::max<std::int64_t>(0, y - radius);
        const std::int64_t y1 = std::min(height - 1, y + radius) + 1;
        for (; computed < y1; ++computed) {
            const std::uint8_t* in = raster.data() + computed * width;
            const std::int32_t* above = tableRow(computed);
            std::int32_t* row = tableRow(computed + 1);
            std::int32_t rowSum = 0;
            row[0] = 0;
            for (std::int64_t x = 0; x < width; ++x) {
                rowSum += in[x] != 0;
                row[x + 1] = above[x + 1] + rowSum;
            }
        }
        const std::int32_t* top = tableRow(y0);
        const std::int32_t* bottom = tableRow(y1);
        std::uint8_t* out = result.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t x0 = std::max<std::int64_t>(0, x - radius);
            const std::int64_t x1 = std::min(width - 1, x + radius) + 1;
            out[x] = bottom[x1] - bottom[x0] - top[x1] + top[x0] > 0;
        }
    }
    return result;
}

bool RoomContourFinder::fill(Work& work, const Raster& raster, std::int64_t seed, std::int64_t limit, Region& region)
{
    const std::int32_t id = work.beginFill(seed);
    const std::int64_t width = work.width;
    std::int32_t* visited = work.visited.get();
    std::int32_t* queue = work.queue.get();
    const std::uint8_t* walls = raster.data();
    std::int64_t head = 0;
    std::int64_t tail = 1;
    region = Region{0, seed % width, seed / width, seed % width, seed / width};
    const std::array<std::int64_t, 4> steps{-1, 1, -width, width};
    while (head < tail) {
        const std::int64_t pixel = queue[head++];
        if (work.onBorder(pixel))
            return false;
        const std::int64_t x = pixel % width;
        const std::int64_t y = pixel / width;
        region.minX = std::min(region.minX, x);
        region.maxX = std::max(region.maxX, x);
        region.minY = std::min(region.minY, y);
        region.maxY = std::max(region.maxY, y);
        // Inner pixels have all four neighbours inside the image.
        for (const std::int64_t step : steps) {
            const std::int64_t next = pixel + step;
            if (walls[next] == 0 && visited[next] != id) {
                visited[next] = id;
                queue[tail++] = std::int32_t(next);
            }
        }
        if (tail > limit)
            return false;
    }
    region.count = tail;
    return true;
}

QList<RoomWindowGap> RoomContourFinder::windowGaps(Work& work, const Raster& sealedRaster, const Raster& mask,
                                                   std::int64_t maskLeft, std::int64_t maskTop, std::int64_t maskWidth,
                                                   std::int64_t maskHeight, std::int64_t sealedRadius)
{
    const std::int64_t width = work.width;
    const std::int64_t height = work.height;
    const Raster& opened = *work.opened;
    const auto maskSet = [&](std::int64_t mx, std::int64_t my) {
        return mx >= 0 && my >= 0 && mx < maskWidth && my < maskHeight && mask[std::size_t(my * maskWidth + mx)];
    };
    // Right, left, down, up.
    constexpr std::array<std::pair<int, int>, 4> neighbours{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

    struct Leak {
        std::int64_t x = 0;
        std::int64_t y = 0;
        int dx = 0;
        int dy = 0;
    };
    std::vector<Leak> leaks;
    std::vector<std::int32_t> leakAt(mask.size(), -1);
    for (std::int64_t my = 0; my < maskHeight; ++my) {
        for (std::int64_t mx = 0; mx < maskWidth; ++mx) {
            if (!mask[std::size_t(my * maskWidth + mx)])
                continue;
            Leak leak{mx, my, 0, 0};
            bool isLeak = false;
            for (const auto& [dx, dy] : neighbours) {
                const std::int64_t ix = maskLeft + mx + dx;
                const std::int64_t iy = maskTop + my + dy;
                if (ix < 0 || iy < 0 || ix >= width || iy >= height || maskSet(mx + dx, my + dy) ||
                    opened[std::size_t(iy * width + ix)] != 0)
                    continue;
                isLeak = true;
                leak.dx += dx;
                leak.dy += dy;
            }
            if (isLeak) {
                leakAt[std::size_t(my * maskWidth + mx)] = std::int32_t(leaks.size());
                leaks.push_back(leak);
            }
        }
    }
    if (leaks.empty())
        return {};

    const double mpp = work.metersPerPixel;
    QList<RoomWindowGap> windows;
    std::vector<std::uint8_t> clustered(leaks.size(), 0);
    std::vector<std::int32_t> members;
    for (std::size_t first = 0; first < leaks.size(); ++first) {
        if (clustered[first])
            continue;
        // Leak pixels within 2 pixels in both directions belong to one cluster.
        members.assign(1, std::int32_t(first));
        clustered[first] = 1;
        for (std::size_t m = 0; m < members.size(); ++m) {
            const Leak& leak = leaks[std::size_t(members[m])];
            for (std::int64_t my = std::max<std::int64_t>(0, leak.y - 2); my <= std::min(maskHeight - 1, leak.y + 2);
                 ++my) {
                for (std::int64_t mx = std::max<std::int64_t>(0, leak.x - 2); mx <= std::min(maskWidth - 1, leak.x + 2);
                     ++mx) {
                    const std::int32_t other = leakAt[std::size_t(my * maskWidth + mx)];
                    if (other >= 0 && !clustered[std::size_t(other)]) {
                        clustered[std::size_t(other)] = 1;
                        members.push_back(other);
                    }
                }
            }
        }

        std::int64_t u = leaks[first].x, v = u, o = leaks[first].y, t = o;
        double sumX = 0, sumY = 0;
        std::int64_t dirX = 0, dirY = 0;
        for (const std::int32_t index : members) {
            const Leak& leak = leaks[std::size_t(index)];
            u = std::min(u, leak.x);
            v = std::max(v, leak.x);
            o = std::min(o, leak.y);
            t = std::max(t, leak.y);
            sumX += double(leak.x);
            sumY += double(leak.y);
            dirX += leak.dx;
            dirY += leak.dy;
        }
        if (dirX == 0 && dirY == 0)
            continue;
        const double meanX = sumX / double(members.size());
        const double meanY = sumY / double(members.size());
        const bool horizontal = v - u >= t - o;
        const QPointF shift{double(maskLeft), double(maskTop)};
        RoomWindowGap gap;
        if (horizontal) {
            gap.start = QPointF(double(u), meanY) + shift;
            gap.end = QPointF(double(v + 1), meanY) + shift;
        } else {
            gap.start = QPointF(meanX, double(o)) + shift;
            gap.end = QPointF(meanX, double(t + 1)) + shift;
        }
        gap.widthMeters = std::hypot(double(v - u), double(t - o)) * mpp;

        // The opening through the wall: across the wall from the room, the narrowest stretch of
        // floor held by walls on both sides is the clear gap, and the rows that hold it are the wall.
        const int step = horizontal ? (dirY > 0 ? 1 : dirY < 0 ? -1 : 0) : (dirX > 0 ? 1 : dirX < 0 ? -1 : 0);
        const std::int64_t alongLimit = horizontal ? width : height;
        const std::int64_t acrossLimit = horizontal ? height : width;
        const std::int64_t centre = rounded(horizontal ? double(maskLeft) + meanX : double(maskTop) + meanY);
        const std::int64_t mouth = rounded(horizontal ? double(maskTop) + meanY : double(maskLeft) + meanX);
        const std::int64_t longest = rounded(windowMaxMeters / mpp) + 2;
        const auto wallAt = [&](std::int64_t along, std::int64_t across) {
            return opened[std::size_t(horizontal ? across * width + along : along * width + across)] != 0;
        };
        struct Run {
            std::int64_t from = 0;
            std::int64_t to = 0;
        };
        const auto runAt = [&](std::int64_t across) -> std::optional<Run> {
            if (across < 0 || across >= acrossLimit || centre < 0 || centre >= alongLimit || wallAt(centre, across))
                return std::nullopt;
            Run run{centre, centre};
            while (run.from > 0 && !wallAt(run.from - 1, across) && centre - run.from < longest)
                --run.from;
            while (run.to + 1 < alongLimit && !wallAt(run.to + 1, across) && run.to - centre < longest)
                ++run.to;
            if (run.from == 0 || run.to + 1 == alongLimit || !wallAt(run.from - 1, across) ||
                !wallAt(run.to + 1, across))
                return std::nullopt;
            return run;
        };
        const std::int64_t deepest = rounded(deepestWallMeters / mpp) + sealedRadius;
        std::vector<std::pair<Run, std::int64_t>> rows;
        for (std::int64_t k = 1; step != 0 && k <= deepest; ++k)
            if (const std::optional<Run> run = runAt(mouth + k * step))
                rows.push_back({*run, k});
        // The clear gap is the stretch the opening keeps through the wall: of the stretches that
        // lie within the room's edge of the opening, the one the most rows hold, on equal depth
        // the narrower. A narrowing over a few rows only is where thin lines met a jamb and the
        // opening left them standing. Past the wall the next room's stretches are wider than the
        // opening; without a stretch within it the narrowest one is taken.
        const std::int64_t mouthFrom = (horizontal ? maskLeft + u : maskTop + o) - 1;
        const std::int64_t mouthTo = (horizontal ? maskLeft + v : maskTop + t) + 1;
        std::optional<Run> clear;
        std::int64_t clearRow = 0;
        std::int64_t clearDepth = 0;
        for (const auto& [run, k] : rows) {
            const bool within = run.from >= mouthFrom && run.to <= mouthTo;
            const std::int64_t depth =
                within ? std::count_if(
                             rows.begin(), rows.end(),
                             [&](const auto& row) { return row.first.from == run.from && row.first.to == run.to; })
                       : 0;
            const bool narrower = clear && run.to - run.from < clear->to - clear->from;
            if (!clear || depth > clearDepth || (depth == clearDepth && narrower)) {
                clear = run;
                clearRow = k;
                clearDepth = depth;
            }
        }
        if (clear) {
            const auto sameGap = [&](std::int64_t k) {
                const std::optional<Run> run = runAt(mouth + k * step);
                return run && std::abs(run->from - clear->from) <= 1 && std::abs(run->to - clear->to) <= 1;
            };
            std::int64_t first = clearRow;
            std::int64_t last = clearRow;
            while (first > 1 - sealedRadius && sameGap(first - 1))
                --first;
            while (last < deepest && sameGap(last + 1))
                ++last;
            // Faces of the wall as pixel corners across it, the room's first.
            const double roomFace = double(mouth) + (step > 0 ? double(first) : 1.0 - double(first));
            const double farFace = double(mouth) + (step > 0 ? double(last) + 1.0 : -double(last));
            const double gapPixels = double(clear->to - clear->from + 1);
            // Thin lines across the opening inside the wall draw a window; without them, a leaf
            // swinging from either jamb to either side makes the opening a door.
            const std::int64_t firstRow = std::min(first, last) - 1;
            const std::int64_t lastRow = std::max(first, last) + 1;
            bool glazed = false;
            for (std::int64_t k = firstRow; k <= lastRow && !glazed; ++k) {
                const std::int64_t across = mouth + k * step;
                if (across < 0 || across >= acrossLimit)
                    continue;
                std::int64_t drawnCount = 0;
                for (std::int64_t along = clear->from; along <= clear->to; ++along) {
                    const std::size_t pixel = std::size_t(horizontal ? across * width + along : along * width + across);
                    drawnCount += (*work.drawn)[pixel] != 0 && (*work.text)[pixel] == 0 ? 1 : 0;
                }
                glazed = double(drawnCount) >= 0.8 * double(clear->to - clear->from + 1);
            }
            bool door = false;
            for (const auto& [face, away] : {std::pair{roomFace, -double(step)}, std::pair{farFace, double(step)}}) {
                for (const auto& [hinge, along] :
                     {std::pair{double(clear->from), 1.0}, std::pair{double(clear->to + 1), -1.0}}) {
                    door = door || (horizontal ? doorSwingAt(work, hinge, face, along, 0, 0, away, gapPixels)
                                               : doorSwingAt(work, face, hinge, 0, along, away, 0, gapPixels));
                }
            }
            if (door && !glazed)
                continue;
            gap.widthMeters = gapPixels * mpp;
            if (horizontal) {
                gap.start.setX(double(clear->from));
                gap.end.setX(double(clear->to + 1));
            } else {
                gap.start.setY(double(clear->from));
                gap.end.setY(double(clear->to + 1));
            }
        }
        if (gap.widthMeters < windowMinMeters || gap.widthMeters > windowMaxMeters)
            continue;

        const double norm = std::hypot(double(dirX), double(dirY));
        const double ux = double(dirX) / norm;
        const double uy = double(dirY) / norm;
        bool window = false;
        for (const double distance : probeDistances) {
            const double pixels = distance / mpp + double(sealedRadius);
            const std::int64_t px = rounded(double(maskLeft) + meanX + ux * pixels);
            const std::int64_t py = rounded(double(maskTop) + meanY + uy * pixels);
            if (px < 1 || py < 1 || px >= width - 1 || py >= height - 1) {
                window = true;
                break;
            }
            const std::int64_t probe = py * width + px;
            if (sealedRaster[std::size_t(probe)] != 0)
                continue;
            window = reachesOutside(work, sealedRaster, probe);
            break;
        }
        if (window)
            windows.append(gap);
    }
    return windows;
}

// A door's swing: a thin arc of the opening's width around the hinge, from the closed leaf
// (along the wall) to the open one (away from it), with the swept quarter left empty.
bool RoomContourFinder::doorSwingAt(const Work& work, double hingeX, double hingeY, double alongX, double alongY,
                                    double awayX, double awayY, double radius)
{
    const Raster& drawn = *work.drawn;
    const Raster& opened = *work.opened;
    const Raster& text = *work.text;
    // 1 a thin line within reach, 0 none, -1 unknown: the spot lies in cleared text or off the image.
    const auto lineNear = [&](double x, double y, std::int64_t reach) {
        const std::int64_t cx = std::int64_t(std::floor(x));
        const std::int64_t cy = std::int64_t(std::floor(y));
        if (cx < 0 || cy < 0 || cx >= work.width || cy >= work.height || text[std::size_t(cy * work.width + cx)])
            return -1;
        for (std::int64_t py = cy - reach; py <= cy + reach; ++py) {
            for (std::int64_t px = cx - reach; px <= cx + reach; ++px) {
                if (px < 0 || py < 0 || px >= work.width || py >= work.height)
                    continue;
                const std::size_t pixel = std::size_t(py * work.width + px);
                if (drawn[pixel] != 0 && opened[pixel] == 0)
                    return 1;
            }
        }
        return 0;
    };
    int arcSeen = 0;
    int arcHits = 0;
    int sweptSeen = 0;
    int sweptHits = 0;
    constexpr int samples = 25;
    for (int i = 0; i < samples; ++i) {
        const double angle = (15.0 + 2.5 * i) * std::numbers::pi / 180;
        const double dx = alongX * std::cos(angle) + awayX * std::sin(angle);
        const double dy = alongY * std::cos(angle) + awayY * std::sin(angle);
        const int arc = lineNear(hingeX + radius * dx, hingeY + radius * dy, 2);
        const int swept = lineNear(hingeX + 0.5 * radius * dx, hingeY + 0.5 * radius * dy, 1);
        arcSeen += arc >= 0 ? 1 : 0;
        arcHits += arc > 0 ? 1 : 0;
        sweptSeen += swept >= 0 ? 1 : 0;
        sweptHits += swept > 0 ? 1 : 0;
    }
    // Text may hide part of the arc, but enough of it must show, and the swept quarter is empty.
    return arcSeen >= samples / 4 && arcHits * 10 >= arcSeen * 9 && sweptHits * 10 <= sweptSeen;
}

bool RoomContourFinder::reachesOutside(Work& work, const Raster& sealedRaster, std::int64_t pixel)
{
    std::uint8_t* cache = work.outside.get();
    if (cache[pixel] != 0)
        return cache[pixel] == 1;
    const std::int32_t id = work.beginFill(pixel);
    const std::int64_t width = work.width;
    std::int32_t* visited = work.visited.get();
    std::int32_t* queue = work.queue.get();
    const std::uint8_t* walls = sealedRaster.data();
    std::int64_t head = 0;
    std::int64_t tail = 1;
    std::uint8_t verdict = 0;
    while (head < tail && verdict == 0) {
        const std::int64_t current = queue[head++];
        if (work.onBorder(current)) {
            verdict = 1;
            break;
        }
        for (const std::int64_t next : {current - 1, current + 1, current - width, current + width}) {
            if (walls[next] != 0 || visited[next] == id)
                continue;
            if (cache[next] != 0) {
                verdict = cache[next];
                break;
            }
            visited[next] = id;
            queue[tail++] = std::int32_t(next);
        }
        if (verdict == 0 && tail > work.outsideLimit)
            verdict = 2;
    }
    if (verdict == 0)
        verdict = 2;
    for (std::int64_t q = 0; q < tail; ++q)
        cache[queue[q]] = verdict;
    return verdict == 1;
}
