#pragma once

#include "core/plan/zarn_room.h"
#include "core/plans/door_schedule.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

class PlanStateDocument;

struct DoorScheduleCounts {
    int doors = 0;
    // Distinct room keys that received an opening.
    int rooms = 0;
    int unmatched = 0;
    int windows = 0;

    bool operator==(const DoorScheduleCounts&) const = default;
};

struct DoorScheduleApplication {
    DoorScheduleCounts counts;
    // The room keys whose rooms received an opening.
    QSet<QString> touchedRoomKeys;
};

// Reading a door and window list from the project folder and writing its entries as openings
// into the rooms of every plan.
class DoorScheduleImport {
public:
    // A drive with one folder has two parts; shallower roots are never searched.
    static constexpr int minimumRootParts = 3;
    static constexpr int maximumFiles = 20;

    // The longest run of leading folder names (compared without case) that the folders of all
    // paths share, as the first path writes it; "" without paths or below minimumRootParts.
    static QString projectRoot(const QStringList& planPaths);
    // The key rooms and entries are matched by: the room number trimmed and lower-cased.
    static QString roomKey(const QString& number);
    // An .xlsx whose name holds "tür" or "tuer" and is no lock file ("~…").
    static bool isCandidateName(const QString& fileName);
    // The candidates below the project root, sorted by path descending. Links are neither
    // followed nor offered. The listing ends with what it has at maximumFiles, once `cancelled`
    // is set, and at the first folder it cannot read or has listed before.
    static QStringList findFiles(const QStringList& planPaths, const std::atomic<bool>* cancelled = nullptr);

    // The list of the first worksheet, in workbook order, that holds entries; none when no sheet
    // does. Throws ZarnError when the file is no readable workbook.
    static std::optional<DoorSchedule> readWorkbook(const QString& path);

    // "door-" and the number lower-cased, each run of other characters than a-z and 0-9 as "-".
    static QString openingId(const QString& number);
    // A ".F"/".IF" number with digits, or a fixed glazing that is no door.
    static bool isWindow(const DoorScheduleEntry& entry);
    // Not placed on a wall; fileName may be empty.
    static RoomOpening openingOf(const DoorScheduleEntry& entry, const QString& fileName);
    // An entry whose elements say "geschlossen" is no opening and is not counted.
    static bool isClosed(const DoorScheduleEntry& entry);

    // Writes every entry into each room of all plans with its room number, replacing the
    // openings with the entry's number as identifier.
    static DoorScheduleApplication apply(PlanStateDocument& document, const DoorSchedule& schedule,
                                         const QString& fileName);

    // The 10 s summary after an import.
    static QString summary(const DoorSchedule& schedule, const DoorScheduleCounts& counts);
    static QString noListMessage();
};
