#include "core/plans/room_contour_finder.h"

#include "core/plans/room_geometry_recognizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace {

using Raster = std::vector<std::uint8_t>;

// Lengths whose doubled width the wall growth closes (both jambs grow).
constexpr std::array<double, 7> closingLengths{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
// Distances past a leak at which the outside is probed.
constexpr std::array<double, 3> probeDistances{0.8, 1.2, 1.8};
constexpr double stopScore = 0.03;
// The windows are looked for where openings up to 0.8 m are closed.
constexpr double windowClosingLength = 0.399999999;
constexpr double outsideAreaSquareMeters = 1500;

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

void clearTextBoxes(Raster& walls, std::int64_t width, std::int64_t height, const QList<PlanPageBox>& boxes)
{
    for (const PlanPageBox& box : boxes) {
        if (!(box.left < box.right && box.top < box.bottom))
            continue;
        const std::int64_t x0 = clampedIndex(std::floor(box.left) - 1, width);
        const std::int64_t x1 = clampedIndex(std::ceil(box.right) + 1, width);
        const std::int64_t y0 = clampedIndex(std::floor(box.top) - 1, height);
        const std::int64_t y1 = clampedIndex(std::ceil(box.bottom) + 1, height);
        for (std::int64_t y = y0; y < y1; ++y)
            std::fill(walls.begin() + y * width + x0, walls.begin() + y * width + x1, std::uint8_t(0));
    }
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
    clearTextBoxes(walls, width, height, input.textBoxes);
    const Raster opened = dilate(erode(walls, width, height), width, height, 1);
    walls = Raster();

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
    std::size_t windowIndex = radii.size() - 1;
    for (std::size_t k = 0; k < radii.size(); ++k) {
        if (double(radii[k]) * mpp >= windowClosingLength) {
            windowIndex = k;
            break;
        }
    }

    Work work;
    work.width = width;
    work.height = height;
    work.metersPerPixel = mpp;
    work.opened = &opened;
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
        result.windows = windowGaps(work, rasterOf(windowIndex), best->mask, best->left, best->top, best->width,
                                    best->height, radii[windowIndex]);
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

QList<RoomWindowGap> RoomContourFinder::windowGaps(Work& work, const Raster& radiusRaster, const Raster& mask,
                                                   std::int64_t maskLeft, std::int64_t maskTop, std::int64_t maskWidth,
                                                   std::int64_t maskHeight, std::int64_t radius)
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
        const double length = std::hypot(double(v - u), double(t - o)) * mpp;
        if (length < 0.5 || length > 3.5 || (dirX == 0 && dirY == 0))
            continue;
        const double meanX = sumX / double(members.size());
        const double meanY = sumY / double(members.size());
        const double norm = std::hypot(double(dirX), double(dirY));
        const double ux = double(dirX) / norm;
        const double uy = double(dirY) / norm;

        bool window = false;
        for (const double distance : probeDistances) {
            const double pixels = distance / mpp + double(radius);
            const std::int64_t px = rounded(double(maskLeft) + meanX + ux * pixels);
            const std::int64_t py = rounded(double(maskTop) + meanY + uy * pixels);
            if (px < 1 || py < 1 || px >= width - 1 || py >= height - 1) {
                window = true;
                break;
            }
            const std::int64_t probe = py * width + px;
            if (radiusRaster[std::size_t(probe)] != 0)
                continue;
            window = reachesOutside(work, radiusRaster, probe);
            break;
        }
        if (!window)
            continue;

        const QPointF shift{double(maskLeft), double(maskTop)};
        RoomWindowGap gap;
        if (v - u >= t - o) {
            gap.start = QPointF(double(u), meanY) + shift;
            gap.end = QPointF(double(v + 1), meanY) + shift;
        } else {
            gap.start = QPointF(meanX, double(o)) + shift;
            gap.end = QPointF(meanX, double(t + 1)) + shift;
        }
        gap.widthMeters = length;
        windows.append(gap);
    }
    return windows;
}

bool RoomContourFinder::reachesOutside(Work& work, const Raster& radiusRaster, std::int64_t pixel)
{
    std::uint8_t* cache = work.outside.get();
    if (cache[pixel] != 0)
        return cache[pixel] == 1;
    const std::int32_t id = work.beginFill(pixel);
    const std::int64_t width = work.width;
    std::int32_t* visited = work.visited.get();
    std::int32_t* queue = work.queue.get();
    const std::uint8_t* walls = radiusRaster.data();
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
