#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct PlanSelection;

// Measurements and their quantities: cut-outs, depth, clearing, the new records' fills, and the quantity
// panel with its sections, filters, selections, LV assignment, take-over, CSV and its height.
class PlanQuantityController {
public:
    explicit PlanQuantityController(PlanViewerParts parts);

    // ---- Measuring ----
    // The id, time, plan, scale, quantity tool and style fields of a new measurement.
    void stampNewMeasurement(PlanMeasurement& measurement, const QString& defaultName) const;
    void finishPolygonMeasurement();
    // Takes back the last point of the polygon, the room trace or the angle in progress; false
    // when there is none.
    bool undoLastPolygonPoint();
    void renameMeasurement(const PlanMeasurementPtr& measurement);
    void deleteSelectedMeasurement();
    void duplicateSelectedMeasurement();
    // The scale menu's calibration commands, on the active plan.
    void startReferenceCalibration();
    void finishReferenceCalibration();
    void removeCalibrationForCurrentPlan();
    void startLocalScaleRegion();
    void finishLocalScaleRegion(const QPointF& first, const QPointF& second);
    // The inspector's edit of the active plan's measurement with the id in place: no undo entry,
    // a save is scheduled; false when the plan holds no such measurement.
    bool editMeasurement(const QString& measurementId, const std::function<void(PlanMeasurement&)>& change);

    PlanMeasurementPtr cloneTranslatedMeasurement(const PlanMeasurement& measurement) const;
    std::vector<PlanMeasurementPtr> filteredQuantityMeasurements() const;
    std::vector<RoomQuantityRow> allRoomQuantityRows() const;
    static QString roomQuantityKey(const ZarnRoom& room, const QString& metric);
    std::optional<QString> roomMetricLvId(const ZarnRoom& room, const QString& metric) const;
    static RoomMetricDefinition roomMetricDefinition(const ZarnRoom& room, const QString& metric);
    QString planTitleForMeasurement(const PlanMeasurement& measurement) const;
    std::optional<PlanRecord> planRecordForMeasurement(const PlanMeasurement& measurement) const;
    std::optional<QuantityTransferRecord> transferForMeasurement(const QString& measurementId) const;
    // Switches to the measurement's plan tab keeping its view, selects it and focuses the plan.
    void focusQuantityMeasurement(const PlanMeasurement& measurement);
    // Opens the room's plan, selects the room and centres on it once the view is ready.
    void focusRoomQuantity(const ZarnRoom& room);
    void toggleQuantitySelection(const PlanMeasurement& measurement, bool selected);
    void selectAllFilteredQuantities(bool selected);
    // Adds the room quantity keys to the selection or removes them.
    void setRoomQuantitiesSelected(const QStringList& keys, bool selected);
    // Asks where to save the CSV of the filtered list and writes it there.
    void exportFilteredQuantitiesCsv();
    // "LV zuordnen": the dialog over the positions (a position made first when there is none);
    // the selected quantities of the chosen position's unit take it. The selections stay.
    void assignSelectedQuantitiesToLv();
    // Records the selected measurements as taken over with their plan and revision; refused while
    // one of them has no LV position.
    void markSelectedQuantitiesTransferred();
    // A section of the panel becomes current; both selections are emptied.
    void setQuantitySection(const QString& section);
    void setQuantityFilter(const QuantityListFilter& filter);
    // Empties the search and sets the four filters to "ALL"; the selections stay.
    void resetQuantityFilters();
    void toggleQuantityRoomExpanded(const QString& roomId);
    // Flips the bottom panel and schedules a save.
    void toggleBottomPanel();
    void collapseBottomPanel();
    // The stored height within the panel's limits.
    static constexpr double bottomPanelMinHeight = 320;
    static constexpr double bottomPanelMaxHeight = 520;
    double bottomPanelDrawnHeight() const;
    // One step of the resize handle; dragging up (a negative distance) makes the panel taller.
    void dragBottomPanel(double verticalDistance);
    // The end of a resize drag stores the height.
    void finishBottomPanelDrag();
    // Puts replacement in the place of the active plan's record with its id; undoable.
    void replaceMeasurement(const PlanMeasurementPtr& old, const PlanMeasurementPtr& replacement);
    void startCutout(const AreaMeasurement& area);
    // Back to the gross area, without cut-outs.
    void removeCutouts(const AreaMeasurement& area);
    // The depth field's text: blank removes the depth, a number >= 0 sets it, anything else is ignored.
    void submitAreaDepth(const AreaMeasurement& area, const QString& text);
    void undoLastPolygonPointFromMenu();
    // Asks, backs the database up, then empties the active plan's measurements; undoable.
    void clearAllMeasurementsForCurrentPlan();
    // scaleFactor: the one in force for the cut-out's own points.
    void finishCutout(const QList<QPointF>& points, double scaleFactor);
    std::shared_ptr<AreaMeasurement> currentArea(const QString& id);
    void clearMeasurements(const MeasurementList& list);
    // The fill colour and pattern of a new area: the active quantity tool's, else the style's.
    std::pair<qint64, AreaFillPattern> newAreaFill() const;

    // What the quantity panel asks of the LV and the rooms; the session wires it.
    struct Links {
        std::function<void()> createLvPosition;
        // The number of quantity states the room's given assignments added.
        std::function<int(const ZarnRoom&, const std::vector<RoomLvAssignment>&)> syncRoomAssignments;
    };
    void setLinks(Links links) { m_links = std::move(links); }

private:
    // Makes the path's plan the active tab keeping each plan's view, lets select change the
    // selection, and focuses the plan area.
    void focusPlanOf(const QString& planPath, const std::function<void(PlanSelection&)>& select);
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
    Links m_links;
};
