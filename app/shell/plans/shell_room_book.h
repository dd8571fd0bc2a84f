#pragma once

#include "core/domain/workspace_records.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/room_book.h"
#include "core/ui/app_export.h"

#include <QString>
#include <functional>

class ShellContext;

// The room book of a project as the dialog shows it: the merged rooms, the plans whose reading is
// missing or older than the present reader, and the plans that gave stamps.
struct RoomBookCollection {
    RoomBook book;
    int unreadPlans = 0;
    int sources = 0;
};

// What one apply wrote into a project structure.
struct RoomBookApplyCounts {
    int newBuildings = 0;
    int newLevels = 0;
    int newRooms = 0;
    int completedRooms = 0;
    int skipped = 0;

    // "Projektstruktur: 3 Räume neu · 1 ergänzt · 2 Geschosse neu · 1 Haus neu"
    QString text() const;
    bool operator==(const RoomBookApplyCounts&) const = default;
};

// The room book ("Raumbuch"): the room stamps the plan reading found on a project's plans, merged
// by room number, shown by house and level and written into the project structure on request.
class ZARN_APP_EXPORT ShellRoomBook {
public:
    // The plans of the project in workspace order whose current revision has a PDF, over the
    // stored readings (by storage key). Changes nothing.
    static RoomBookCollection collectRoomBook(const ShellContext& context, const QString& projectId,
                                              const PlanReadingRepository::Readings& readings);
    // How far a plan's stamps are trusted (2 … 7): architecture floor plans first, and plans whose
    // title names nothing but house, level and "Grundriss".
    static int sourcePriority(const ProjectPlan& plan);
    // The house letter of a building text ("Haus B" → "B", "c" → "C"); empty when there is none.
    static QString houseOf(const QString& buildingText);

    // Loads the active project's readings on the database worker, then opens the dialog; `done`
    // runs once it has closed (or at once when it could not open).
    static void showRoomBook(ShellContext& context, std::function<void()> done = {});
    // Writes every entry into the project's structure in one change, saves the workspace and
    // hands the summary text to `done` after the save.
    static void applyRoomBook(ShellContext& context, const QString& projectId, const RoomBook& book,
                              std::function<void(const QString& summary)> done = {});
    // The writing part of applyRoomBook on one structure: never deletes or renames anything but an
    // empty or number-only room name.
    static RoomBookApplyCounts applyToStructure(ProjectStructure& structure, const RoomBook& book);

    // "12 Räume · 240,5 m² NGF aus 3 Plänen · …", the dialog's summary line.
    static QString summaryText(const RoomBookCollection& collection);
};
