// The quantities of all plans as the quantity panel and the LV list read them, their selections,
// the jumps from a row to its plan, their take-over into LV positions with the CSV export, and
// the quantity panel's own view state.
#include "planviewer/measurements/plan_quantity_controller.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/plan/plan_geometry.h"
#include "core/plan/quantity_takeover.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/util/zarn_clock.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

// Evaluated afresh on each call from the current document and filter. The result holds shared
// pointers to the measurements.
std::vector<PlanMeasurementPtr> PlanQuantityController::filteredQuantityMeasurements() const
{
    return QuantityListLogic::filtered(m_parts.document.data(), state().quantityFilter);
}

// The quantity filter plays no part here, so these rows also cover rooms that a filtered list
// leaves out.
std::vector<RoomQuantityRow> PlanQuantityController::allRoomQuantityRows() const
{
    return QuantityListLogic::roomRows(m_parts.document.data());
}

// The selection stores room quantities under this key, and assignSelectedQuantitiesToLv finds them
// again by building the same key for each row. Keys from any other source would not match.
QString PlanQuantityController::roomQuantityKey(const ZarnRoom& room, const QString& metric)
{
    return QuantityListLogic::roomQuantityKey(room, metric);
}

std::optional<QString> PlanQuantityController::roomMetricLvId(const ZarnRoom& room, const QString& metric) const
{
    return QuantityListLogic::roomMetricLvId(m_parts.document.data(), room.id, metric);
}

RoomMetricDefinition PlanQuantityController::roomMetricDefinition(const ZarnRoom& room, const QString& metric)
{
    return RoomMetrics::definition(room, metric);
}

QString PlanQuantityController::planTitleForMeasurement(const PlanMeasurement& measurement) const
{
    return QuantityListLogic::planTitleFor(m_parts.document.data(), measurement);
}

// The lookup yields a pointer into the document; returning a copy keeps the caller's record valid
// when the document is edited later. No match becomes an empty optional.
std::optional<PlanRecord> PlanQuantityController::planRecordForMeasurement(const PlanMeasurement& measurement) const
{
    if (const PlanRecord* record = QuantityListLogic::planRecordFor(m_parts.document.data(), measurement))
        return *record;
    return std::nullopt;
}

// Copies the record out of the document for the same reason as planRecordForMeasurement.
std::optional<QuantityTransferRecord> PlanQuantityController::transferForMeasurement(const QString& measurementId) const
{
    if (const QuantityTransferRecord* record = QuantityListLogic::transferFor(m_parts.document.data(), measurementId))
        return *record;
    return std::nullopt;
}

// The selection keeps ids rather than measurements, so setting the same state twice changes
// nothing. It announces a selection change but schedules no save.
void PlanQuantityController::toggleQuantitySelection(const PlanMeasurement& measurement, bool selected)
{
    if (selected)
        selection().selectedQuantityIds.insert(measurement.id);
    else
        selection().selectedQuantityIds.remove(measurement.id);
    m_parts.viewer.notify(PlanChange::selection);
}

// Touches just the measurements that pass the filter. With five selected and three of them shown,
// deselecting all leaves the other two selected.
void PlanQuantityController::selectAllFilteredQuantities(bool selected)
{
    for (const PlanMeasurementPtr& m : filteredQuantityMeasurements()) {
        if (selected)
            selection().selectedQuantityIds.insert(m->id);
        else
            selection().selectedQuantityIds.remove(m->id);
    }
    // One notification after the loop, so listeners do not run once per measurement.
    m_parts.viewer.notify(PlanChange::selection);
}

// Takes several keys at once so that a whole group of rows can be switched with a single
// notification.
void PlanQuantityController::setRoomQuantitiesSelected(const QStringList& keys, bool selected)
{
    for (const QString& key : keys) {
        if (selected)
            selection().selectedRoomQuantityKeys.insert(key);
        else
            selection().selectedRoomQuantityKeys.remove(key);
    }
    m_parts.viewer.notify(PlanChange::selection);
}

// Common path of the jumps from a row: store the current view, switch the tab if needed, apply the
// selection through the callback, then tell the viewer. The callback runs before this method
// returns, so it may capture the caller's arguments by reference.
void PlanQuantityController::focusPlanOf(const QString& planPath, const std::function<void(PlanSelection&)>& select)
{
    PlanViewerServices& viewer = m_parts.viewer;
    // Must precede the change of activePdfIndex; afterwards the active plan would be the new one
    // and the old view could no longer be captured as its own.
    viewer.captureActiveViewState();
    // A plan that is not open keeps the active tab.
    PlanStateDocument& doc = m_parts.document.edit();
    // indexOf gives -1 for a plan that is not open, which counts as no switch, just like the plan
    // that is already active.
    const int index = int(doc.openPdfPaths.indexOf(planPath));
    const bool switched = index >= 0 && index != doc.activePdfIndex;
    if (switched)
        doc.activePdfIndex = index;
    // Runs after the tab index is set and before the viewer is told, so whatever reacts sees the
    // new plan together with its new selection.
    select(selection());
    if (switched) {
        // The hold comes before the restore, and the save is scheduled because the active tab is
        // part of the document.
        viewer.holdViewForRestore();
        viewer.restoreActiveViewState();
        viewer.scheduleSave();
    } else {
        viewer.notify(PlanChange::selection);
    }
    if (viewer.host())
        viewer.host()->focusPlanArea();
}

// Drops the selected object, so that the measurement is not selected alongside it.
void PlanQuantityController::focusQuantityMeasurement(const PlanMeasurement& measurement)
{
    focusPlanOf(measurement.planPath, [&](PlanSelection& selected) {
        selected.selectedMeasurementId = measurement.id;
        selected.selectedObjectId.reset();
    });
}

// Selects the room in place of any measurement, object or opening, then asks for the view to be
// centred on it. The centring happens later through a timer, since the plan may just have been
// switched.
void PlanQuantityController::focusRoomQuantity(const ZarnRoom& room)
{
    focusPlanOf(room.planPath, [&](PlanSelection& selected) {
        selected.selectedRoomId = room.id;
        selected.selectedMeasurementId.reset();
        selected.selectedObjectId.reset();
        selected.selectedOpeningId.reset();
        selected.selectedOpeningRoomId.reset();
    });

    // A room without a boundary falls back to the position of its stamp, which may be missing as
    // well; the timer below deals with an empty target.
    const std::optional<QPointF> target =
        room.boundary.isEmpty() ? room.stampPosition : std::optional(PlanGeometry::meanPoint(room.boundary));
    // After the next frame; a restore of the plan's view in progress goes first, so it does not
    // move the view back over the room.
    struct Centre {
        // A named static function, because it has to start itself again and a lambda cannot refer
        // to itself. All arguments are taken by value: the caller's room may be gone when the
        // timer fires.
        static void after(PlanViewerParts parts, QString planPath, std::optional<QPointF> target, int tries)
        {
            // Serves as the timer's context object, so Qt drops the call if the session is
            // destroyed before it fires.
            const QPointer<QObject> self(parts.viewer.lifetime());
            // The first try waits for the event loop, later ones 100 ms each. If a restore lasts,
            // 20 further tries add up to about two seconds, after which the view is centred
            // regardless.
            QTimer::singleShot(tries == 0 ? 0 : 100, self, [self, parts, planPath, target, tries] {
                // The user may have changed to another plan while this was waiting. It also ends
                // the jump for a plan that is not open, as its path is then not the active one.
                if (!self || parts.viewer.closed() || parts.document.activePlanPath() != planPath)
                    return;
                if (parts.state.restoringView && tries < 20) {
                    after(parts, planPath, target, tries + 1);
                    return;
                }
                PdfViewerController& view = parts.viewer.pdfController();
                if (!view.isReady())
                    return;
                // With no point known for the room, the current centre is kept and just the zoom
                // below can change.
                const std::optional<QPointF> centre = target ? target : view.centerPosition();
                if (!centre)
                    return;
                // Zooms in to at least 2 but not out: 1.2 becomes 2, while 3.5 stays.
                view.showPoint(*centre, std::max(view.zoom(), 2.0));
            });
        }
    };
    Centre::after(m_parts, room.planPath, target, 0);
}

void PlanQuantityController::exportFilteredQuantitiesCsv()
{
    if (m_parts.viewer.closed())
        return;
    // Uses the same filter as the list, across all plans of the document.
    const std::vector<QuantityListRow> rows = QuantityListLogic::rows(m_parts.document.data(), state().quantityFilter);
    if (rows.empty()) {
        m_parts.viewer.showSnack(QStringLiteral("Keine gefilterten Mengen zum Exportieren."));
        return;
    }
    // Built before the dialog opens, so the file and the number in the closing message come from
    // the same rows even if the document changes meanwhile.
    const QByteArray content = QuantityTakeover::csv(m_parts.document.data(), rows, state().currentUserName);

    FileDialogRequest request;
    request.title = QStringLiteral("Mengen / LV exportieren");
    request.fileName = QuantityTakeover::csvFileName;
    request.allowedExtensions = {QStringLiteral("csv")};
    // Taken before the dialog, because the session and this controller with it may be destroyed
    // while it is open.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> location =
        m_parts.viewer.host() ? m_parts.viewer.host()->saveFile(request) : std::nullopt;
    // The test of self stands before the access to m_parts, which must not be touched once the
    // session is gone. A cancelled dialog ends here without a message.
    if (!location || location->isEmpty() || !self || m_parts.viewer.closed())
        return;
    QString error;
    // A file that cannot be written is told to the user as well as logged, so no export is taken
    // for done that is not on the disk.
    if (!ZarnPlatform::writeFileAtomically(*location, content, &error)) {
        ZarnFailure::report(QStringLiteral("Export"), error,
                            [this](const QString& text) { m_parts.viewer.showSnack(text); });
        return;
    }
    m_parts.viewer.showSnack(QString::number(rows.size()) + QStringLiteral(" Mengen wurden exportiert."));
}

// Asks for a position and assigns the selected measurements and room quantities to it. Each round
// of the loop is one showing of the dialog; a cancelled dialog or a finished assignment leaves it.
void PlanQuantityController::assignSelectedQuantitiesToLv()
{
    // "Neue LV-Position anlegen" brings the dialog back with the new position in its list. The
    // page, and the session with it, may go while a dialog is open.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    while (!m_parts.viewer.closed()) {
        // Checked in each round, since the selection can change while a dialog is open.
        if (selection().selectedQuantityIds.isEmpty() && selection().selectedRoomQuantityKeys.isEmpty()) {
            m_parts.viewer.showSnack(QStringLiteral("Bitte zuerst Mengen auswählen."));
            return;
        }
        // This reference leads into the session's document, so after each dialog self is tested
        // before doc is read again.
        PlanStateDocument& doc = m_parts.document.edit();
        // With nothing to choose from, creating a position comes first. If the list is still empty
        // afterwards, none was created and the assignment ends.
        if (doc.lvPositions.empty()) {
            m_links.createLvPosition();
            if (!self || m_parts.viewer.closed() || doc.lvPositions.empty())
                return;
        }
        if (!m_parts.viewer.host())
            return;
        const std::optional<QString> choice = m_parts.viewer.host()->askQuantityLvPosition(doc.lvPositions);
        if (!self || m_parts.viewer.closed() || !choice)
            return;
        // A reserved answer instead of a position id. The size tells whether a position was added:
        // from 3 to 4 the dialog is shown again, still at 3 the assignment ends.
        if (*choice == QuantityTakeover::createChoice) {
            const size_t before = doc.lvPositions.size();
            m_links.createLvPosition();
            if (!self || m_parts.viewer.closed() || doc.lvPositions.size() <= before)
                return;
            continue;
        }
        const LvPosition* found = m_parts.document.lvById(*choice);
        if (!found)
            return;
        // Copied because found points into the document, which the calls below edit; the position
        // is still needed for the final message.
        const LvPosition position = *found;

        // The count starts with the measurements, and the room quantities below are added to it.
        int count = QuantityTakeover::assignMeasurements(doc, selection().selectedQuantityIds, position);
        if (!selection().selectedRoomQuantityKeys.isEmpty()) {
            // Runs over the unfiltered rows, so a selected room quantity is assigned even if the
            // current filter hides it.
            for (const RoomQuantityRow& row : allRoomQuantityRows()) {
                if (!selection().selectedRoomQuantityKeys.contains(roomQuantityKey(row.room, row.metric)))
                    continue;
                const RoomMetricDefinition definition = roomMetricDefinition(row.room, row.metric);
                // Passed over without being counted: a metric in m² does not go to a position in
                // m, nor does one without a value. The number in the message can therefore be
                // lower than the number selected.
                if (definition.unit != position.unit || !definition.value)
                    continue;
                // The id and the time are passed in from here. The assignment that comes back is
                // then handed to m_links, so that the room's links follow the change.
                const RoomLvAssignment made = QuantityTakeover::replaceRoomAssignment(
                    doc, row.room, row.metric, position.id, ZarnIdFactory::uniqueMicros(), ZarnClock::nowLocal());
                m_links.syncRoomAssignments(row.room, std::vector<RoomLvAssignment>{made});
                ++count;
            }
        }
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
        m_parts.viewer.showSnack(QString::number(count) + QStringLiteral(" Menge(n) wurden ") +
                                 QuantityTakeover::positionLabel(position) + QStringLiteral(" zugeordnet."));
        return;
    }
}

// Works on selected measurements; selected room quantities are not passed on. The counts returned
// decide which message appears, tested from nothing selected, through missing positions, to the
// result.
void PlanQuantityController::markSelectedQuantitiesTransferred()
{
    if (m_parts.viewer.closed())
        return;
    const QuantityTakeover::TransferCounts counts = QuantityTakeover::markTransferred(
        m_parts.document.edit(), selection().selectedQuantityIds, &ZarnIdFactory::uniqueMicros);
    if (counts.selected == 0) {
        m_parts.viewer.showSnack(QStringLiteral("Bitte zuerst Mengen auswählen."));
        return;
    }
    // One measurement without a position is enough: with five selected and one unassigned, the
    // message names 1 and no success is reported.
    if (counts.withoutPosition > 0) {
        m_parts.viewer.showSnack(QString::number(counts.withoutPosition) +
                                 QStringLiteral(" ausgewählte Menge(n) haben noch keine LV-Position."));
        return;
    }
    // If all of them were marked before, nothing visible has changed and the refresh is left out.
    if (counts.transferred > 0)
        m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(counts.transferred > 0
                                 ? QString::number(counts.transferred) +
                                       QStringLiteral(" Menge(n) wurden mit Plan- und Revisionsnachweis übernommen.")
                                 : QStringLiteral("Die ausgewählten Mengen sind bereits als übernommen markiert."));
}

// Both selections are emptied, as an assignment would otherwise still take rows picked in the
// section that was left.
void PlanQuantityController::setQuantitySection(const QString& section)
{
    state().quantitySection = section;
    selection().selectedQuantityIds.clear();
    selection().selectedRoomQuantityKeys.clear();
    m_parts.viewer.notify(PlanChange::selection);
}

// An unchanged filter returns early and spares the listeners a needless update. The selection is
// kept, even for rows the new filter hides.
void PlanQuantityController::setQuantityFilter(const QuantityListFilter& filter)
{
    if (state().quantityFilter == filter)
        return;
    state().quantityFilter = filter;
    m_parts.viewer.notify(PlanChange::selection);
}

// Goes through setQuantityFilter, so resetting an already empty filter sends no notification.
void PlanQuantityController::resetQuantityFilters()
{
    setQuantityFilter(QuantityListFilter{});
}

// remove reports whether the id was in the set. If it was, the room is now collapsed; if not, it
// is added and so expanded.
void PlanQuantityController::toggleQuantityRoomExpanded(const QString& roomId)
{
    if (!state().expandedQuantityRoomIds.remove(roomId))
        state().expandedQuantityRoomIds.insert(roomId);
    m_parts.viewer.notify(PlanChange::selection);
}

// Visibility is kept in the document, unlike the section and filter in the page state, and so it
// is saved.
void PlanQuantityController::toggleBottomPanel()
{
    m_parts.document.edit().bottomPanelVisible = !m_parts.document.edit().bottomPanelVisible;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

// Sets the value instead of flipping it, so calling it on a hidden panel leaves it hidden.
void PlanQuantityController::collapseBottomPanel()
{
    m_parts.document.edit().bottomPanelVisible = false;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}

// Limits the stored height for drawing without writing it back, so a document with a value outside
// the range still gives a usable panel.
double PlanQuantityController::bottomPanelDrawnHeight() const
{
    return std::clamp(m_parts.document.data().bottomPanelHeight, bottomPanelMinHeight, bottomPanelMaxHeight);
}

// A positive distance shrinks the panel: at 300, a step of -20 gives 320, provided that lies
// within the limits. No save is scheduled here; finishBottomPanelDrag does it.
void PlanQuantityController::dragBottomPanel(double verticalDistance)
{
    // The panel follows the height itself: a drag step must not rebuild the plan area.
    m_parts.document.edit().bottomPanelHeight = std::clamp(m_parts.document.data().bottomPanelHeight - verticalDistance,
                                                           bottomPanelMinHeight, bottomPanelMaxHeight);
}

// Saves once for the whole drag instead of once per step.
void PlanQuantityController::finishBottomPanelDrag()
{
    m_parts.viewer.scheduleSave();
}

PlanQuantityController::PlanQuantityController(PlanViewerParts parts) : m_parts(parts) {}

PlanViewerPageState& PlanQuantityController::state()
{
    return m_parts.state;
}

PlanSelection& PlanQuantityController::selection()
{
    return m_parts.selection;
}

// The const overloads let the const queries read the same state without being able to change it.
const PlanViewerPageState& PlanQuantityController::state() const
{
    return m_parts.state;
}

const PlanSelection& PlanQuantityController::selection() const
{
    return m_parts.selection;
}
