// The quantities of all plans as the quantity panel and the LV list read them, their selections
// and the jumps from a row to its plan, and the quantity panel's own view state.
#include "planviewer/page/plan_viewer_session.h"

#include "core/plan/plan_geometry.h"
#include "planviewer/interaction/session_internal.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

std::vector<PlanMeasurementPtr> PlanViewerSession::allMeasurements() const
{
    return QuantityListLogic::allMeasurements(m_state.document);
}

std::vector<PlanMeasurementPtr> PlanViewerSession::filteredQuantityMeasurements() const
{
    return QuantityListLogic::filtered(m_state.document, m_state.quantityFilter);
}

std::vector<RoomQuantityRow> PlanViewerSession::allRoomQuantityRows() const
{
    return QuantityListLogic::roomRows(m_state.document);
}

QString PlanViewerSession::roomQuantityKey(const ZarnRoom& room, const QString& metric)
{
    return QuantityListLogic::roomQuantityKey(room, metric);
}

std::optional<QString> PlanViewerSession::roomMetricLvId(const ZarnRoom& room, const QString& metric) const
{
    return QuantityListLogic::roomMetricLvId(m_state.document, room.id, metric);
}

RoomMetricDefinition PlanViewerSession::roomMetricDefinition(const ZarnRoom& room, const QString& metric)
{
    return RoomMetrics::definition(room, metric);
}

QString PlanViewerSession::planTitleForMeasurement(const PlanMeasurement& measurement) const
{
    return QuantityListLogic::planTitleFor(m_state.document, measurement);
}

std::optional<PlanRecord> PlanViewerSession::planRecordForMeasurement(const PlanMeasurement& measurement) const
{
    if (const PlanRecord* record = QuantityListLogic::planRecordFor(m_state.document, measurement))
        return *record;
    return std::nullopt;
}

std::optional<QuantityTransferRecord> PlanViewerSession::transferForMeasurement(const QString& measurementId) const
{
    if (const QuantityTransferRecord* record = QuantityListLogic::transferFor(m_state.document, measurementId))
        return *record;
    return std::nullopt;
}

void PlanViewerSession::toggleQuantitySelection(const PlanMeasurement& measurement, bool selected)
{
    if (selected)
        m_state.selectedQuantityIds.insert(measurement.id);
    else
        m_state.selectedQuantityIds.remove(measurement.id);
    notify(PlanChange::selection);
}

void PlanViewerSession::selectAllFilteredQuantities(bool selected)
{
    for (const PlanMeasurementPtr& m : filteredQuantityMeasurements()) {
        if (selected)
            m_state.selectedQuantityIds.insert(m->id);
        else
            m_state.selectedQuantityIds.remove(m->id);
    }
    notify(PlanChange::selection);
}

void PlanViewerSession::setRoomQuantitiesSelected(const QStringList& keys, bool selected)
{
    for (const QString& key : keys) {
        if (selected)
            m_state.selectedRoomQuantityKeys.insert(key);
        else
            m_state.selectedRoomQuantityKeys.remove(key);
    }
    notify(PlanChange::selection);
}

void PlanViewerSession::focusPlanOf(const QString& planPath, const std::function<void(PlanViewerPageState&)>& select)
{
    captureActiveViewState();
    // A plan that is not open keeps the active tab.
    PlanStateDocument& doc = m_state.document;
    const int index = int(doc.openPdfPaths.indexOf(planPath));
    const bool switched = index >= 0 && index != doc.activePdfIndex;
    if (switched)
        doc.activePdfIndex = index;
    select(m_state);
    if (switched) {
        holdViewForRestore();
        restoreActiveViewState();
        scheduleSave();
    } else {
        notify(PlanChange::selection);
    }
    if (m_host)
        m_host->focusPlanArea();
}

void PlanViewerSession::focusQuantityMeasurement(const PlanMeasurement& measurement)
{
    focusPlanOf(measurement.planPath, [&](PlanViewerPageState& state) {
        state.selectedMeasurementId = measurement.id;
        state.selectedObjectId.reset();
    });
}

void PlanViewerSession::focusRoomQuantity(const ZarnRoom& room)
{
    focusPlanOf(room.planPath, [&](PlanViewerPageState& state) {
        state.selectedRoomId = room.id;
        state.selectedMeasurementId.reset();
        state.selectedObjectId.reset();
        state.selectedOpeningId.reset();
        state.selectedOpeningRoomId.reset();
    });

    const std::optional<QPointF> target =
        room.boundary.isEmpty() ? room.stampPosition : std::optional(PlanGeometry::meanPoint(room.boundary));
    // After the next frame; a restore of the plan's view in progress goes first, so it does not
    // move the view back over the room.
    struct Centre {
        static void after(QPointer<PlanViewerSession> self, QString planPath, std::optional<QPointF> target, int tries)
        {
            QTimer::singleShot(tries == 0 ? 0 : 100, self, [self, planPath, target, tries] {
                if (!self || self->m_closed || self->activePlanPath() != planPath)
                    return;
                if (self->m_state.restoringView && tries < 20) {
                    after(self, planPath, target, tries + 1);
                    return;
                }
                PdfViewerController& view = self->m_pdfController;
                if (!view.isReady())
                    return;
                const std::optional<QPointF> centre = target ? target : view.centerPosition();
                if (!centre)
                    return;
                view.showPoint(*centre, std::max(view.zoom(), 2.0));
            });
        }
    };
    Centre::after(QPointer<PlanViewerSession>(this), room.planPath, target, 0);
}

void PlanViewerSession::exportFilteredQuantitiesCsv()
{
    showSnack(SessionOps::preparing());
}

void PlanViewerSession::assignSelectedQuantitiesToLv()
{
    showSnack(SessionOps::preparing());
}

void PlanViewerSession::markSelectedQuantitiesTransferred()
{
    showSnack(SessionOps::preparing());
}

void PlanViewerSession::setQuantitySection(const QString& section)
{
    m_state.quantitySection = section;
    m_state.selectedQuantityIds.clear();
    m_state.selectedRoomQuantityKeys.clear();
    notify(PlanChange::selection);
}

void PlanViewerSession::setQuantityFilter(const QuantityListFilter& filter)
{
    if (m_state.quantityFilter == filter)
        return;
    m_state.quantityFilter = filter;
    notify(PlanChange::selection);
}

void PlanViewerSession::resetQuantityFilters()
{
    setQuantityFilter(QuantityListFilter{});
}

void PlanViewerSession::toggleQuantityRoomExpanded(const QString& roomId)
{
    if (!m_state.expandedQuantityRoomIds.remove(roomId))
        m_state.expandedQuantityRoomIds.insert(roomId);
    notify(PlanChange::selection);
}

void PlanViewerSession::toggleBottomPanel()
{
    m_state.document.bottomPanelVisible = !m_state.document.bottomPanelVisible;
    refresh();
    scheduleSave();
}

void PlanViewerSession::collapseBottomPanel()
{
    m_state.document.bottomPanelVisible = false;
    refresh();
    scheduleSave();
}

double PlanViewerSession::bottomPanelDrawnHeight() const
{
    return std::clamp(m_state.document.bottomPanelHeight, bottomPanelMinHeight, bottomPanelMaxHeight);
}

void PlanViewerSession::dragBottomPanel(double verticalDistance)
{
    // The panel follows the height itself: a drag step must not rebuild the plan area.
    m_state.document.bottomPanelHeight =
        std::clamp(m_state.document.bottomPanelHeight - verticalDistance, bottomPanelMinHeight, bottomPanelMaxHeight);
}

void PlanViewerSession::finishBottomPanelDrag()
{
    scheduleSave();
}
