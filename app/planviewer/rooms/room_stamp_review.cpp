/*
 * Words the review of recognised room stamps: heading, explanation, list rows and preview pairs,
 * all in German. It only reads the candidates and the contour ratios, which belong together
 * through the room id; a missing value becomes a dash, a default word or an omitted part.
 */
#include "planviewer/rooms/room_stamp_review.h"

#include "core/format/zarn_format.h"
#include "planviewer/rooms/plan_room_controller.h"

namespace {

const QString reviewDash = QStringLiteral("—");

// Trimming serves the test only: blank text becomes a dash, other text is returned with its
// spaces.
QString orDash(const QString& text)
{
    return text.trimmed().isEmpty() ? reviewDash : text;
}

} // namespace

int RoomStampReview::withContour() const
{
    int count = 0;
    // Counts by candidate instead of taking the size of the hash, so the number cannot exceed the
    // candidates with distinct entries in the list.
    for (const ZarnRoom& room : candidates)
        count += contourRatios.contains(room.id) ? 1 : 0;
    return count;
}

QString RoomStampReview::title() const
{
    return QString::number(candidates.size()) + QStringLiteral(" Raumstempel erkannt · ") +
           QString::number(withContour()) + QStringLiteral(" mit Kontur");
}

QString RoomStampReview::text() const
{
    QString text = QStringLiteral("Wähle die Räume aus, die in ZARNOVA übernommen werden sollen. Eine Kontur wird nur "
                                  "gesetzt, wenn ihre Fläche auf ±10 % zur NGF im Stempel passt; die übrigen Räume "
                                  "können mit „Raum“ umfahren werden.");
    // The sentence is left out when no captured room gets a contour.
    if (contourUpdates > 0)
        text += QLatin1Char(' ') + QString::number(contourUpdates) +
                QStringLiteral(" schon erfasste Räume bekommen ihre Kontur.");
    return text;
}

QString RoomStampReview::rowTitle(const ZarnRoom& room)
{
    const QString number = room.number.trimmed().isEmpty() ? reviewDash : room.number;
    const QString name = room.name.trimmed().isEmpty() ? QStringLiteral("Raum") : room.name;
    return number + QStringLiteral(" · ") + name;
}

QString RoomStampReview::rowSubtitle(const ZarnRoom& room) const
{
    QString text =
        QStringLiteral("NGF ") + (room.declaredAreaSquareMeters
                                      ? ZarnFormat::number(room.declaredAreaSquareMeters) + QStringLiteral(" m²")
                                      : reviewDash);
    // Unlike the NGF, which shows a dash when missing, the height is left out altogether.
    if (room.heightMeters)
        text += QStringLiteral(" · l.Rh ") + ZarnFormat::number(room.heightMeters) + QStringLiteral(" m");
    // An entry in the hash is what marks a contour. A ratio of 0.99 means the contour's area is
    // one percent below the NGF in the stamp.
    const auto ratio = contourRatios.constFind(room.id);
    text += ratio != contourRatios.constEnd()
                ? QStringLiteral(" · Kontur ✓ (") + PlanRoomController::contourDeviation(*ratio) + QLatin1Char(')')
                : QStringLiteral(" · ohne Kontur");
    return text;
}

std::vector<std::pair<QString, QString>> RoomStampReview::previewRows(const ZarnRoom& room)
{
    // Always the same seven pairs in the same order; empty values keep their row.
    return {
        {QStringLiteral("Raumname"), orDash(room.name)},
        {QStringLiteral("Raumnummer"), orDash(room.number)},
        {QStringLiteral("NGF"), room.declaredAreaSquareMeters
                                    ? ZarnFormat::number(room.declaredAreaSquareMeters) + QStringLiteral(" m²")
                                    : reviewDash},
        {QStringLiteral("l.Rh"),
         room.heightMeters ? ZarnFormat::number(room.heightMeters) + QStringLiteral(" m") : reviewDash},
        {QStringLiteral("Wand"), orDash(room.wallFinish)},
        {QStringLiteral("Decke"), orDash(room.ceilingFinish)},
        {QStringLiteral("Boden"), orDash(room.floorFinish)},
    };
}
