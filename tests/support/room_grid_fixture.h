#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Plans of many single rooms at 1:100 for tests and benchmarks of the room recognition: every
// room is a rectangle behind its own walls with one window and a German room stamp inside.
namespace ZarnRoomGridFixture {

struct Sheet {
    QSizeF pageSize{1191, 842};
    int pages = 1;
    // Rooms per page: columns × rows.
    int columns = 3;
    int rows = 2;
    double widthMeters = 5;
    double depthMeters = 4;
    // The rooms (counted over all pages from 0) drawn 12 % deeper than their stamp's NGF says.
    QList<int> drawnLarger;
    // Without, the stamps carry no number line.
    bool numbered = true;
};

// One stamped room: its number "<page>.<nn>" (empty when not numbered) and the drawn clear outline, in page points with
// y downwards.
struct Room {
    int page = 0;
    QString number;
    QString name;
    double ngf = 0;
    QRectF outline;
    bool drawnLarger = false;
};

// Writes the plan; throws ZarnError when the file cannot be written.
QList<Room> write(const QString& path, const Sheet& sheet);

} // namespace ZarnRoomGridFixture
