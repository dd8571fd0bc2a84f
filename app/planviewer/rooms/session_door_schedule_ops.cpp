// The door and window list of an Excel workbook taken into the rooms of all plans.
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/rooms/plan_room_controller.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/plans/door_schedule_import.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"

#include <QPointer>

namespace {

// Display time of the closing summary in milliseconds; the other messages here keep the default
// duration.
constexpr int summaryMs = 10000;

} // namespace

// Starts a chain of steps: find workbooks near the plans, let the user choose one, read it, then
// apply it to the rooms. Each step may outlast the viewer, so each checks again before going on.
void PlanRoomController::importDoorSchedule()
{
    if (m_parts.viewer.closed())
        return;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    findDoorScheduleFiles([this, self](const QStringList& files) {
        // The guard must be tested first: once it is null, this object's members may not be
        // touched.
        if (self && !m_parts.viewer.closed())
            chooseDoorScheduleFile(files);
    });
}

// Calls done with an empty list when there is no project root or the search fails, so the caller
// needs no error path. Without a root, done runs before this method returns.
void PlanRoomController::findDoorScheduleFiles(std::function<void(const QStringList&)> done)
{
    QStringList plans;
    for (const auto& [path, record] : m_parts.document.data().planRecords)
        plans << path;
    if (DoorScheduleImport::projectRoot(plans).isEmpty()) {
        done({});
        return;
    }
    // The search works on a copy of the plan paths and never reads the document, which may change
    // meanwhile.
    ZarnTask::run(
        m_parts.viewer.lifetime(),
        [plans](const ZarnTask::Token& token) { return DoorScheduleImport::findFiles(plans, token.flag()); },
        [done](const QStringList& files) { done(files); },
        [done](std::exception_ptr error) {
            ErrorLog::info(QStringLiteral("Türlisten-Suche abgebrochen: ") + ZarnFailure::message(error));
            done({});
        });
}

// The choice has three outcomes: no value means cancelled, an empty string means picking a file by
// hand, and anything else is the path to read. With no files found, the question is skipped and
// the file dialog opens directly.
void PlanRoomController::chooseDoorScheduleFile(const QStringList& files)
{
    if (!m_parts.viewer.host())
        return;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    std::optional<QString> chosen = files.isEmpty() ? QString() : m_parts.viewer.host()->askDoorScheduleFile(files);
    // The question may stay open while the viewer closes, so everything is checked again; the same
    // holds after the file dialog.
    if (!chosen || !self || m_parts.viewer.closed())
        return;
    if (chosen->isEmpty()) {
        FileDialogRequest request;
        request.allowedExtensions = {QStringLiteral("xlsx")};
        chosen = m_parts.viewer.host()->pickFile(request);
        if (!chosen || chosen->isEmpty() || !self || m_parts.viewer.closed())
            return;
    }
    readDoorSchedule(*chosen);
}

// Reading has two kinds of failure: a workbook without a list arrives in finish as an empty
// optional, while an unreadable file arrives as an exception and is shown with its reason.
void PlanRoomController::readDoorSchedule(const QString& path)
{
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const auto finish = [this, self, path](const std::optional<DoorSchedule>& schedule) {
        if (!self || m_parts.viewer.closed())
            return;
        if (!schedule) {
            m_parts.viewer.showSnack(DoorScheduleImport::noListMessage());
            return;
        }
        const DoorScheduleCounts counts = applyDoorSchedule(*schedule, ZarnPath::fileName(path));
        m_parts.viewer.scheduleSave();
        m_parts.viewer.showSnack(DoorScheduleImport::summary(*schedule, counts), summaryMs);
    };
    ZarnTask::run(
        m_parts.viewer.lifetime(), [path] { return DoorScheduleImport::readWorkbook(path); }, finish,
        [this, self](std::exception_ptr error) {
            const QString reason = ZarnFailure::message(error);
            ErrorLog::info(QStringLiteral("Türliste nicht lesbar: ") + reason);
            // A damaged or refused file is no workbook without a list: the user learns why.
            if (self && !m_parts.viewer.closed())
                m_parts.viewer.showSnack(ZarnFailure::text(QStringLiteral("Türliste einlesen"), reason));
        });
}

// Writes the schedule into the document first and then collects the rooms, so that the copies
// handed to the synchronisation already hold the new openings.
DoorScheduleCounts PlanRoomController::applyDoorSchedule(const DoorSchedule& schedule, const QString& fileName)
{
    const DoorScheduleApplication applied = DoorScheduleImport::apply(m_parts.document.edit(), schedule, fileName);
    std::vector<ZarnRoom> touched;
    for (const auto& [path, rooms] : m_parts.document.data().roomsByPlan) {
        if (!rooms)
            continue;
        // Matching goes by the key of the room number, so rooms on different plans that share a
        // key are all synchronised.
        for (const ZarnRoom& room : *rooms)
            if (applied.touchedRoomKeys.contains(DoorScheduleImport::roomKey(room.number)))
                touched.push_back(room);
    }
    // The quantities of assigned LV positions follow the new openings: one synchronisation run
    // per touched room with assignments, over one index of the states.
    RoomLvSync(m_parts.document.edit()).runRooms(touched);
    m_parts.viewer.refresh();
    return applied.counts;
}
