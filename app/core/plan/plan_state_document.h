#pragma once

#include "core/format/zarn_json.h"
#include "core/plan/local_scale_region.h"
#include "core/plan/lv_position.h"
#include "core/plan/performance_book_shelf.h"
#include "core/plan/plan_calibration.h"
#include "core/plan/plan_lists.h"
#include "core/plan/plan_path_map.h"
#include "core/plan/plan_record.h"
#include "core/plan/plan_revision_link.h"
#include "core/plan/project_standard_profile.h"
#include "core/plan/quantity_adjustment.h"
#include "core/plan/quantity_source_link.h"
#include "core/plan/quantity_tool.h"
#include "core/plan/quantity_transfer_record.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <vector>

using LocalScaleRegionList = PlanList<LocalScaleRegion>;
using AdjustmentList = PlanList<QuantityAdjustment>;

// One state as a save stores it: the compact text of the database row, the indented text of the
// file, and the document that the rooms, quantities and issues are derived from. The document's
// "performanceBooks" is an empty list when the texts were written from a PlanStateDocument:
// nothing derived reads the books.
struct PlanStateWrite {
    ordered_json document;
    QByteArray compact;
    QByteArray indented;

    // The texts of a whole document.
    static PlanStateWrite of(ordered_json document);
};

// Everything the plan viewer keeps for a project: the open plans and their views, the panel
// layout and every plan record. Written as one JSON object with a fixed set of keys in a fixed
// order (the cloud sync merges two such documents key by key, and plan by plan inside every
// "...ByPlan" key), read back key by key with a fallback for each.
class PlanStateDocument {
public:
    static constexpr int version = 16;
    static constexpr const char* schemaVersion = "16.0";
    static constexpr const char* constructionCoreVersion = "1.1";
    static constexpr const char* roomCoreVersion = "2.0";
    static constexpr const char* performanceBookCoreVersion = "1.1";

    // The tool chest of a new project.
    static std::vector<QuantityTool> defaultQuantityTools();

    QString projectDisplayName = QStringLiteral("Projekt");
    ProjectStandardProfile projectStandardProfile;

    PlanPathMap<QString> selectedScaleByPlan; // "1:" and the denominator
    PlanPathMap<QString> scaleSourceByPlan;

    bool leftPanelVisible = true;
    bool showToolbarLabels = false;
    bool showQuantityLegend = false;
    bool rightPanelVisible = true;
    bool bottomPanelVisible = false;
    double bottomPanelHeight = 235;
    bool planFocusMode = false;
    bool focusRestoreLeftPanel = true;
    bool focusRestoreRightPanel = true;

    QStringList openPdfPaths;
    QStringList openPdfNames;
    int activePdfIndex = -1;
    PlanPathMap<double> zoomByPlan;
    PlanPathMap<QPointF> centerByPlan;

    std::vector<QuantityTool> quantityTools = defaultQuantityTools();
    PlanPathMap<PlanRecord> planRecords;
    std::vector<LvPosition> lvPositions;
    PerformanceBookShelf performanceBooks;

    PlanPathMap<MeasurementList> measurementsByPlan;
    PlanPathMap<PlanCalibration> calibrationsByPlan;
    // Not written: filled from the calibrations on reading.
    PlanPathMap<double> calibratedScaleByPlan;
    PlanPathMap<LocalScaleRegionList> localScaleRegionsByPlan;
    PlanPathMap<MarkupList> markupsByPlan;
    PlanPathMap<AdjustmentList> adjustmentsByPlan;
    std::vector<PlanRevisionLink> revisionLinks;
    PlanPathMap<ProjectObjectList> projectObjectsByPlan;
    std::vector<QuantityTransferRecord> quantityTransfers;
    std::vector<QuantitySourceLink> quantitySourceLinks;
    std::vector<RoomLvAssignment> roomLvAssignments;
    PlanPathMap<RoomList> roomsByPlan;
    PlanPathMap<QStringList> importedStampRoomsByPlan;

    // The active plan's chosen scale, "1:100" without an active plan or scale.
    QString activeSelectedScale() const;

    // Lists a stamp room's number (trimmed, lower case) as taken over for the plan, so the import
    // of stored plan contours does not bring that room back. The plan's entry is the one held
    // under the path in any case and with either slash, else a new one. False for a blank number
    // or one listed already.
    bool markStampRoomTaken(const QString& planPath, const QString& number);

    ordered_json toJson() const;
    // The stored texts, the same bytes as ZarnJson writes of toJson(); the books' text is the
    // shelf's, written once for all saves. Slow for a large state: a worker's work, on a snapshot.
    PlanStateWrite write() const;
    // A copy that shares no record list with this one (the lists and measurements are copied; the
    // books' shelf, which never changes, is shared), for a worker while the UI thread goes on.
    PlanStateDocument snapshot() const;

    // Puts a stored document into the fields and returns the number of room-to-LV assignments
    // recovered from older documents' quantity source links. A value of the wrong JSON type, or
    // a record its reader rejects, throws ZarnError and leaves every field unchanged. A record list
    // already held under a plan path keeps its object and takes the stored contents.
    // `books`, when given, are the document's "performanceBooks" read already (on a worker), and
    // that key is not read again.
    int apply(const ordered_json& document, const PerformanceBookShelf* books = nullptr);
    // The document's "performanceBooks" as apply reads them; throws as apply does.
    static PerformanceBookShelf readBooks(const ordered_json& document);
    // A new document with a stored one applied.
    static PlanStateDocument fromJson(const ordered_json& document);

    // Older documents kept a room's LV assignment only as a quantity source link of kind room
    // (source id room id "|" metric); appends the assignments missing for such links and
    // returns how many it added.
    static int migrateRoomLvAssignments(std::vector<RoomLvAssignment>& assignments,
                                        const std::vector<QuantitySourceLink>& links);

private:
    // Every key but the books' contents: "performanceBooks" is an empty list.
    ordered_json toJsonWithoutBooks() const;
    // Keeps the generated quantity tool of an LV position in step with it.
    void syncLvQuantityTool(const LvPosition& position);
};
