#pragma once

#include "planviewer/document/plan_viewer_parts.h"

#include <QString>
#include <optional>

struct PlanViewerPageState;

// Copies of the active plan: the cloud fetch of a plan kept online, opening the original, printing,
// downloading, and the PDF export with the chosen layers drawn in.
class PlanExportController {
public:
    explicit PlanExportController(PlanViewerParts parts);

    void fetchFromCloud(const QString& path);
    // The active plan's file when it exists; a missing file is reported with a snack bar.
    std::optional<QString> activePlanFile();
    void openActivePlanOriginal();
    void printActivePlan();
    void downloadActivePlan();
    // The suggested file name of a copy of the active plan.
    static QString downloadFileName(const QString& name);
    void exportPlanPdfWithMarkups();

private:
    PlanViewerPageState& state();

    PlanViewerParts m_parts;
};
