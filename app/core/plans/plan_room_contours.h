#pragma once

#include "core/plans/plan_text_word.h"
#include "core/plans/room_stamp_scanner.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

class PdfEngine;

// An opening of a room to the outside in page points (y downwards).
struct PlanWindowGap {
    QPointF start;
    QPointF end;
    double widthMeters = 0;

    bool operator==(const PlanWindowGap&) const = default;
};

// What the contour search found for one stamp, in page points (y downwards).
struct PlanRoomContourFound {
    QList<QPointF> contour;
    double ratio = 0;
    QList<PlanWindowGap> windows;
};

// One room stamp of a plan's first page with the outline traced around it, if any.
struct PlanRoomContourEntry {
    PlanRoomStamp stamp;
    // Page points, y downwards from the page's top-left corner.
    std::optional<QList<QPointF>> contour;
    // Found area ÷ declared area.
    std::optional<double> ratio;
    QList<PlanWindowGap> windows;

    // The stamp's own keys, then "c", "r" and "win" where there is something to write.
    nlohmann::ordered_json toJson() const;
    // Throws ZarnError for a coordinate or ratio that is not a number.
    static PlanRoomContourEntry fromJson(const nlohmann::ordered_json& json);
};

// The room outlines traced on a plan file's first page; stored as the contours JSON of the plan's
// reading. readFile and findContours are synchronous and slow: callers run them on a worker.
struct PlanRoomContours {
    QString path;
    // The drawing scale denominator the outlines were found at.
    double scale = 0;
    // Where the first page's top-left corner lies in the viewer's document layout.
    QPointF offset{8, 8};
    QList<PlanRoomContourEntry> rooms;

    QList<PlanRoomContourEntry> withContour() const;
    // The entry's contour in document coordinates; none without contour.
    std::optional<QList<QPointF>> documentContour(const PlanRoomContourEntry& entry) const;

    // Opens the file, scans the first page's room stamps and traces their rooms. Throws ZarnError
    // for a file the PDF engine cannot read; a page without text or stamps gives no rooms.
    static PlanRoomContours readFile(const QString& path, double scale);
    // Renders the page and looks for each stamp's room; one entry per stamp, in stamp order, none
    // where no room was found (all none when the page does not render). charBoxes and the stamps'
    // boxes are in page points, y downwards.
    static QList<std::optional<PlanRoomContourFound>> findContours(const PdfEngine& pdf, int page,
                                                                   const QList<PlanPageBox>& charBoxes,
                                                                   const QList<PlanRoomStamp>& stamps, double scale);
    // The first page's place in a layout of the pages centred on the widest, 8 points of margin.
    static QPointF firstPageOffset(const QList<double>& pageWidths);

    nlohmann::ordered_json toJson() const;
    // Throws ZarnError for a malformed document (a path that is no text, a coordinate that is no
    // number, a room list that is no list).
    static PlanRoomContours fromJson(const nlohmann::ordered_json& json);
};
