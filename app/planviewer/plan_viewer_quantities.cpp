// The quantities of all plans as the quantity panel and the LV list read them, their selections,
// the jumps from a row to its plan, their take-over into LV positions with the CSV export, and
// the quantity panel's own view state.
#include "planviewer/page/plan_viewer_session.h"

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
    if (m_closed)
        return;
    const std::vector<QuantityListRow> rows = QuantityListLogic::rows(m_state.document, m_state.quantityFilter);
    if (rows.empty()) {
        showSnack(QStringLiteral("Keine gefilterten Mengen zum Exportieren."));
        return;
    }
    const QByteArray content = QuantityTakeover::csv(m_state.document, rows, m_state.currentUserName);

    FileDialogRequest request;
    request.title = QStringLiteral("Mengen / LV exportieren");
    request.fileName = QuantityTakeover::csvFileName;
    request.allowedExtensions = {QStringLiteral("csv")};
    const QPointer<PlanViewerSession> self(this);
    const std::optional<QString> location = m_host ? m_host->saveFile(request) : std::nullopt;
    if (!location || location->isEmpty() || !self || m_closed)
        return;
    QString error;
    // A file that cannot be written is told to the user as well as logged, so no export is taken
    // for done that is not on the disk.
    if (!ZarnPlatform::writeFileAtomically(*location, content, &error)) {
        ZarnFailure::report(QStringLiteral("Export"), error, [this](const QString& text) { showSnack(text); });
        return;
    }
    showSnack(QString::number(rows.size()) + QStringLiteral(" Mengen wurden exportiert."));
}

void PlanViewerSession::assignSelectedQuantitiesToLv()
{
    // "Neue LV-Position anlegen" brings the dialog back with the new position in its list. The
    // page, and the session with it, may go while a dialog is open.
    const QPointer<PlanViewerSession> self(this);
    while (!m_closed) {
        if (m_state.selectedQuantityIds.isEmpty() && m_state.selectedRoomQuantityKeys.isEmpty()) {
            showSnack(QStringLiteral("Bitte zuerst Mengen auswählen."));
            return;
        }
        PlanStateDocument& doc = m_state.document;
        if (doc.lvPositions.empty()) {
            createLvPosition();
            if (!self || m_closed || doc.lvPositions.empty())
                return;
        }
        if (!m_host)
            return;
        const std::optional<QString> choice = m_host->askQuantityLvPosition(doc.lvPositions);
        if (!self || m_closed || !choice)
            return;
        if (*choice == QuantityTakeover::createChoice) {
            const size_t before = doc.lvPositions.size();
            createLvPosition();
            if (!self || m_closed || doc.lvPositions.size() <= before)
                return;
            continue;
        }
        const LvPosition* found = lvById(*choice);
        if (!found)
            return;
        const LvPosition position = *found;

        int count = QuantityTakeover::assignMeasurements(doc, m_state.selectedQuantityIds, position);
        if (!m_state.selectedRoomQuantityKeys.isEmpty()) {
            for (const RoomQuantityRow& row : allRoomQuantityRows()) {
                if (!m_state.selectedRoomQuantityKeys.contains(roomQuantityKey(row.room, row.metric)))
                    continue;
                const RoomMetricDefinition definition = roomMetricDefinition(row.room, row.metric);
                if (definition.unit != position.unit || !definition.value)
                    continue;
                const RoomLvAssignment made = QuantityTakeover::replaceRoomAssignment(
                    doc, row.room, row.metric, position.id, ZarnIdFactory::uniqueMicros(), ZarnClock::nowLocal());
                syncRoomAssignments(row.room, std::vector<RoomLvAssignment>{made});
                ++count;
            }
        }
        refresh();
        scheduleSave();
        showSnack(QString::number(count) + QStringLiteral(" Menge(n) wurden ") +
                  QuantityTakeover::positionLabel(position) + QStringLiteral(" zugeordnet."));
        return;
    }
}

void PlanViewerSession::markSelectedQuantitiesTransferred()
{
    if (m_closed)
        return;
    const QuantityTakeover::TransferCounts counts =
        QuantityTakeover::markTransferred(m_state.document, m_state.selectedQuantityIds, &ZarnIdFactory::uniqueMicros);
    if (counts.selected == 0) {
        showSnack(QStringLiteral("Bitte zuerst Mengen auswählen."));
        return;
    }
    if (counts.withoutPosition > 0) {
        showSnack(QString::number(counts.withoutPosition) +
                  QStringLiteral(" ausgewählte Menge(n) haben noch keine LV-Position."));
        return;
    }
    if (counts.transferred > 0)
        refresh();
    scheduleSave();
    showSnack(counts.transferred > 0
                  ? QString::number(counts.transferred) +
                        QStringLiteral(" Menge(n) wurden mit Plan- und Revisionsnachweis übernommen.")
                  : QStringLiteral("Die ausgewählten Mengen sind bereits als übernommen markiert."));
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
