#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <functional>
#include <optional>
#include <vector>

struct PlanSelection;

// Defects, tasks and RFIs placed on the plans: selection, numbering, their dialogs, comments,
// attachments and the object tab's search and filters.
class PlanProjectObjectController {
public:
    explicit PlanProjectObjectController(PlanViewerParts parts);

    void selectProjectObject(const PlanProjectObject& object);
    int nextProjectObjectNumber(ProjectObjectType type) const;
    void activateProjectObjectTool(ProjectObjectType type);
    // A press of the object tool: asks for the new object once the press has been handled.
    void createProjectObjectAt(const QPointF& point, ProjectObjectType type);
    // Each dialog's result goes to the object with the same id as it stands when the dialog has
    // closed, on whichever plan; nothing happens when it is gone by then. No undo entries.
    void editProjectObject(const PlanProjectObject& object);
    // Asks, removes the object's issue from the store, then the object from every plan.
    void deleteProjectObject(const PlanProjectObject& object);
    void addProjectObjectComment(const PlanProjectObject& object);
    // Records the path of a picked local file; the file is neither copied nor read.
    void addProjectObjectAttachment(const PlanProjectObject& object);
    // Placed on another revision than the plan record of its plan names now.
    bool isProjectObjectRevisionStale(const PlanProjectObject& object) const;
    // The project objects tab's search and filters; nothing is saved.
    void setProjectObjectSearchText(const QString& text);
    void setProjectObjectTypeFilter(std::optional<ProjectObjectType> type);
    void setProjectObjectStatusFilter(std::optional<ProjectObjectStatus> status);

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
    // The dialog of a new project object is on its way or open; another placement click waits.
    bool m_objectDialogOpen = false;
};
