#pragma once

#include "core/plans/room_stamp_scanner.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// One plan's room stamps; label is the plan's number and title, priority rates how far the plan
// is trusted (larger first).
struct RoomBookSource {
    QString label;
    QString house;
    QString level;
    int priority = 0;
    QList<PlanRoomStamp> stamps;
};

// One room of the project, merged from the stamps of every plan that shows it.
struct RoomBookEntry {
    QString number;
    QString name;
    double area = 0;
    QString house;
    QString level;
    std::optional<double> clearHeight;
    QString wallFinish;
    QString ceilingFinish;
    QString floorFinish;
    QStringList sources;
    // Two plans state areas more than 1 % apart.
    bool areaConflict = false;
};

// All rooms of a project by number, sorted by house, level and number.
class RoomBook {
public:
    using Group = std::pair<QString, QList<RoomBookEntry>>;

    static RoomBook build(const QList<RoomBookSource>& sources);

    const QList<RoomBookEntry>& entries() const { return m_entries; }
    // Stamps without a room number, left out of the entries.
    int withoutNumber() const { return m_withoutNumber; }

    // "Haus A · EG", "Ohne Haus · ohne Geschoss", …, in the order the groups first appear.
    std::vector<Group> groups() const;
    double totalArea() const;

    // UG -1, EG 0, n.OG n, n.UG -n, DG 99, any other label 50.
    static int levelOrder(const QString& level);

private:
    QList<RoomBookEntry> m_entries;
    int m_withoutNumber = 0;
};
