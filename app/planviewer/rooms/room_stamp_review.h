#pragma once

#include "core/plan/zarn_room.h"

#include <QHash>
#include <QString>
#include <vector>

// What the review of the recognised room stamps shows: the new rooms in page and stamp order,
// the area ratio of those that got a contour and how many captured rooms only get theirs.
struct RoomStampReview {
    std::vector<ZarnRoom> candidates;
    // Contour area ÷ the stamp's NGF, by candidate id; only candidates with a contour.
    QHash<QString, double> contourRatios;
    int contourUpdates = 0;

    int withContour() const;
    // "8 Raumstempel erkannt · 7 mit Kontur"
    QString title() const;
    QString text() const;
    // "1.01 · Küche"; "—" without number, "Raum" without name.
    static QString rowTitle(const ZarnRoom& room);
    // "NGF 14,00 m² · l.Rh 2,50 m · Kontur ✓ (-1 %)"
    QString rowSubtitle(const ZarnRoom& room) const;
    // The preview's label and value pairs, "—" for what is empty.
    static std::vector<std::pair<QString, QString>> previewRows(const ZarnRoom& room);
};
