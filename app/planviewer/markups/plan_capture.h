#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>

// The file side of a plan capture: the crop of the rendered PDF area written as a PNG of its own
// into the data folder's "media" folder, which the viewer never empties.
namespace PlanCapture {

QString folder();

// Crops the region (view pixels) out of the rendered area and writes it to a new
// "capture_<µs>.png", on the disk before it returns. The file's path; none with an empty error
// when the region within the area is narrower or lower than 4 pixels, none with the error's text
// when encoding, creating the folder or writing failed.
std::optional<QString> write(const QImage& area, const QRectF& region, QString* error);

} // namespace PlanCapture
