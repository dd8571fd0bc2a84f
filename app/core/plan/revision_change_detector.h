#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <functional>
#include <optional>

#include "core/util/zarn_error.h"

class PdfEngine;

// One area in which two revisions of a plan differ. rect is in page points of the new
// revision's page (origin top-left, y downwards); added is true for ink that only the new
// revision has, false for ink that only the old one had.
struct RevisionChangeRegion {
    QRectF rect;
    bool added = false;

    bool operator==(const RevisionChangeRegion&) const = default;
};

// An expected failure of the comparison; message() is shown to the user as it is.
class RevisionChangeDetectionException : public ZarnError {
public:
    using ZarnError::ZarnError;
};

// A page to compare: its size in points and a render call that returns exactly w × h pixels
// (ARGB32, bytes blue, green, red, alpha) on the given background, or a null image.
struct RevisionChangePage {
    double width = 0;
    double height = 0;
    std::function<QImage(int w, int h, QRgb background)> render;

    // Page pageIndex of an open document; the engine must outlive the page and stay on this thread.
    // Give it a viewer document, so that annotations are compared as the viewer shows them.
    static RevisionChangePage fromPdf(const PdfEngine& engine, int pageIndex);
};

class RevisionAlignmentService {
public:
    // The similarity that lays old1 onto new1 and old2 onto new2; none when the old points lie
    // closer together than 1 unit.
    static std::optional<QTransform> matrix(const QPointF& new1, const QPointF& new2, const QPointF& old1,
                                            const QPointF& old2);
};

class RevisionChangeDetector {
public:
    static constexpr int maxRegionsPerKind = 150;

    // Renders both pages at up to 1400 px on the long side and returns the added regions followed
    // by the removed ones. The old page is sampled through the alignment when both point lists
    // hold exactly two points (page points of their own page). Runs on the caller's thread.
    // Throws RevisionChangeDetectionException for an invalid page size, differing formats or a
    // failed render; other errors of the render calls pass through.
    static QList<RevisionChangeRegion> detect(const RevisionChangePage& newPage, const QList<QPointF>& newPoints,
                                              const RevisionChangePage& oldPage, const QList<QPointF>& oldPoints);

    // The raster size detect() renders a page of this size at.
    static QSize rasterSize(double width, double height);
};
