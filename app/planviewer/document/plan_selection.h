#pragma once

#include "core/plan/plan_enums.h"
#include "core/plan/quantity_tool.h"

#include <QSet>
#include <QString>
#include <optional>

// What the viewer has selected and what it has armed for the next press; none of it is saved.
// Selections name records by id, so an undo that takes a record away clears its selection.
struct PlanSelection {
    std::optional<QString> selectedMeasurementId;
    std::optional<QString> selectedMarkupId;
    std::optional<QString> selectedObjectId;
    std::optional<QString> selectedRoomId;
    std::optional<QString> selectedOpeningId;
    // The room the selected opening belongs to.
    std::optional<QString> selectedOpeningRoomId;
    // The selected room's contour point while its boundary is edited.
    std::optional<int> selectedVertexIndex;
    // The LV position whose row the LV list draws expanded.
    std::optional<QString> highlightedLvId;
    // The quantity panel's selected rows.
    QSet<QString> selectedQuantityIds;
    QSet<QString> selectedRoomQuantityKeys;

    // Armed: the markup kind, the preset last activated or saved for it, the stamp label or image
    // path, the project object type and the quantity tool the next press uses.
    std::optional<PlanMarkupKind> markupKind;
    std::optional<QString> selectedMarkupPresetId;
    std::optional<QString> pendingMarkupText;
    std::optional<ProjectObjectType> pendingObjectType;
    std::optional<QuantityTool> activeQuantityTool;

    // Clears the selection of every record kind; what is armed stays.
    void clearRecords()
    {
        selectedMeasurementId.reset();
        selectedMarkupId.reset();
        selectedObjectId.reset();
        selectedRoomId.reset();
        selectedOpeningId.reset();
        selectedOpeningRoomId.reset();
        selectedVertexIndex.reset();
    }
};
