#pragma once

#include "core/plan/plan_enums.h"
#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/page/plan_viewer_controllers.h"

#include <QString>
#include <functional>
#include <vector>

struct PlanSelection;
struct PlanMenu;
struct PlanViewerPageState;

// The commands of the menu row, the toolbar and the tools drawer: the menus as the state shows
// them, each entry running the operation of its feature's controller, and the action words.
class PlanMenuController {
public:
    PlanMenuController(PlanViewerParts parts, PlanViewerControllers controllers);

    // The commands that join several features, which the session runs.
    struct Links {
        std::function<void()> openPdf;
        std::function<void()> saveCurrentAsTool;
        std::function<void()> editCurrentUserName;
        std::function<void()> startReferenceCalibration;
        std::function<void()> removeCalibrationForCurrentPlan;
        std::function<void()> startLocalScaleRegion;
    };
    void setLinks(Links links) { m_links = std::move(links); }

    // Runs the command of an action word; any other word does nothing.
    void handleTopMenuAction(const QString& action);
    // Ends placing, tracing and the selection of measurements and objects; the tool stays armed.
    void cancelCurrentAction();
    void toggleMeasurementLabels();
    // Ends a running revision overlay, or chooses the revisions to compare.
    void toggleRevisionOverlay();
    void setToolsDrawerOpen(bool open);
    // The eight menus of the menu row as the state shows them now.
    std::vector<PlanMenu> buildMenuRow();
    void armStamp(const QString& text);
    void armScreenshot(PlanMarkupKind kind);
    bool overflowToolActive(const QString& word) const;
    void activateToolFromOverflow(const QString& word);
    // Shows or hides the labels of the toolbar's cells and saves the choice.
    void toggleToolbarLabels();

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
    PlanViewerControllers m_controllers;
    Links m_links;
};
