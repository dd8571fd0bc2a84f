#include "core/plans/room_contour_finder.h"

struct RoomContourFinder::Work {};
struct RoomContourFinder::Region {};

double RoomContourFinder::renderScale(double, double, double)
{
    return 1;
}

QList<std::optional<RoomContourResult>> RoomContourFinder::find(const RoomContourInput& input)
{
    return QList<std::optional<RoomContourResult>>(input.requests.size());
}

RoomContourFinder::Raster RoomContourFinder::erode(const Raster& raster, std::int64_t, std::int64_t)
{
    return raster;
}

RoomContourFinder::Raster RoomContourFinder::dilate(const Raster& raster, std::int64_t, std::int64_t, std::int64_t)
{
    return raster;
}

bool RoomContourFinder::fill(Work&, const Raster&, std::int64_t, std::int64_t, Region&)
{
    return false;
}

QList<RoomWindowGap> RoomContourFinder::windowGaps(Work&, const Raster&, const Raster&, std::int64_t, std::int64_t,
                                                   std::int64_t, std::int64_t, std::int64_t)
{
    return {};
}

bool RoomContourFinder::reachesOutside(Work&, const Raster&, std::int64_t)
{
    return false;
}
