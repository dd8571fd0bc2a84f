#pragma once

#include "core/domain/workspace_records.h"
#include "core/plan/plan_open_request.h"
#include "core/plans/plan_import.h"
#include "core/plans/plan_reading_repository.h"
#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PlanViewerSession;
class QWidget;
class ShellContext;

// The plans module's own state: whether it shows the embedded plan viewer instead of the plan
// manager, and on which plan revision; the plan manager's filters. None of it is saved.
// The plan manager's filter entries that let every plan through.
namespace PlanManagerFilters {
inline const QString allDisciplines = QStringLiteral("Alle Gewerke");
inline const QString allBuildings = QStringLiteral("Alle Häuser");
inline const QString allLevels = QStringLiteral("Alle Geschosse");
} // namespace PlanManagerFilters

struct ShellPlansState : ShellModuleState {
    // The embedded viewer closes on a project switch and when navigation shows the plan manager.
    void shellEvent(ShellContext& context, ShellEvent event, int moduleIndex) override;
    static constexpr int moduleIndex = 2;
    bool planViewerOpen = false;
    std::optional<ProjectPlan> viewerPlan;
    std::optional<PlanRevision> viewerRevision;
    // The embedded viewer's session while it is open; other writers of the stored viewer
    // document save and reload it around their change.
    QPointer<PlanViewerSession> embeddedSession;

    QString planDisciplineFilter = PlanManagerFilters::allDisciplines;
    QString planBuildingFilter = PlanManagerFilters::allBuildings;
    QString planLevelFilter = PlanManagerFilters::allLevels;

    // "Pläne lesen": the readings the plan cards show and the run under way.
    PlanReadingRepository::Readings planReadings;
    QString planReadingsProjectId;
    bool planReadingRunning = false;
    // Read by the run's workers; a new flag for each run.
    std::shared_ptr<std::atomic<bool>> planReadingStop = std::make_shared<std::atomic<bool>>(false);
    int planReadingDone = 0;
    int planReadingTotal = 0;
    QString planReadingCurrent;
    QString planReadingPhase;
};

// The shell's plan operations: the plan records and their lookups, the plan manager of module 2,
// revisions and plan editing, and the embedded plan viewer with its plan choice. Plans change
// through the workspace document's operations, which the workspace then saves.
class ZARN_APP_EXPORT ShellPlans {
public:
    using Answer = std::function<void(std::optional<ProjectPlanOpenRequest>)>;

    // ---- plan records and lookups

    // The first revision marked current, else the first; -1 / none without revisions.
    static int currentRevisionIndex(const ProjectPlan& plan);
    static std::optional<PlanRevision> currentRevision(const ProjectPlan& plan);
    // Plan order: ascending sortOrder, then planId by UTF-16 code units.
    static bool planOrderLess(const ProjectPlan& a, const ProjectPlan& b);
    // The building of that id in the project's structure among `structures`, or null (at once for
    // no or an empty id). Appends an empty structure for a project without one.
    static BuildingInfo* buildingById(QList<ProjectStructure>& structures, const QString& projectId,
                                      const std::optional<QString>& buildingId);
    // The level of that id inside the building found by buildingById, or null.
    static LevelInfo* levelById(QList<ProjectStructure>& structures, const QString& projectId,
                                const std::optional<QString>& buildingId, const std::optional<QString>& levelId);
    // The structure's building / level name, else the plan's free text.
    static QString planBuildingLabel(const ShellContext& context, const ProjectPlan& plan);
    static QString planFloorLabel(const ShellContext& context, const ProjectPlan& plan);
    // A small pill-shaped label with 9.5 pt extra-bold text.
    static QWidget* statusPill(const QString& text, const QColor& background, const QColor& foreground,
                               QWidget* parent = nullptr);
    // "REV <label>" on the theme's soft accent in the fixed ink, lightened where a dark accent needs
    // it; the plan card and the viewer's bar show the same pill.
    static QWidget* revisionPill(const QString& label, QWidget* parent = nullptr);
    // The plan of that project and id in the workspace, or null.
    static const ProjectPlan* findPlan(const ShellContext& context, const QString& projectId, const QString& planId);

    // ---- the plans module and the plan manager

    // Module 2's page: follows the redraws and shows the plan manager while planViewerOpen is false,
    // else the embedded viewer (which lives as long as this page).
    static QWidget* buildModulePage(ShellContext& context);
    static QWidget* buildPlanManager(ShellContext& context);
    // The active project's plans that pass the search text and the three filters, in plan order.
    static QList<ProjectPlan> visiblePlans(const ShellContext& context);
    // The filter options: "Alle Häuser" and the named buildings of the active project's structure;
    // "Alle Geschosse" and the distinct level names of all its buildings.
    static QStringList buildingFilterOptions(const ShellContext& context);
    static QStringList levelFilterOptions(const ShellContext& context);
    // A manual move in the visible list (newIndex counted before the removal); hidden plans keep
    // their places, sortOrder becomes 0 … n−1 for the project. A drop in place writes nothing.
    // `done` runs after the save (at once when nothing moved).
    static void reorderVisiblePlans(ShellContext& context, const QList<ProjectPlan>& visible, int oldIndex,
                                    int newIndex, std::function<void()> done = {});

    // ---- revisions and plan editing (modal dialogs over the shell; `done` after the save, or at
    // once when nothing changed)

    static void addPlanRevision(ShellContext& context, const ProjectPlan& plan, std::function<void()> done = {});
    static void showEditPlanDialog(ShellContext& context, const ProjectPlan& plan, std::function<void()> done = {});
    // Asks first; removes the plan (no file is deleted) and closes the viewer when it shows it.
    static void deletePlan(ShellContext& context, const ProjectPlan& plan, std::function<void()> done = {});
    // Changes nothing.
    static void showShareDialog(ShellContext& context, const ProjectPlan& plan);

    // ---- plan import (the PDFs stay where they are; each revision keeps the file's path)

    // Asks for PDF files and imports them one after the other through importPlanPdf, each once
    // the one before has ended; `done` after the last (at once when nothing was picked).
    static void showPlanUploadDialog(ShellContext& context, std::function<void()> done = {});
    // One PDF into the active project through the dialog "Plan importieren", prefilled from the
    // file name: a new plan, or after asking a new revision of the plan with that number. The
    // outcome is a snack; `done` after the save, or at once when nothing is stored.
    static void importPlanPdf(ShellContext& context, const QString& fileName, const QString& filePath,
                              std::function<void()> done = {});
    // A folder tree of PDFs (without root the folder dialog asks for it) into the project active
    // now: the scan on a worker, the plan import dialog, applyPlanImport and the save; outcomes
    // are snacks and log lines. `done` after the save, or once the import has ended without one.
    static void importPlanFolder(ShellContext& context, const std::optional<QString>& root = std::nullopt,
                                 std::function<void()> done = {});
    // The chosen candidates into the project's plans (PlanImport) in one change of the workspace;
    // the caller saves.
    static PlanImportCounts applyPlanImport(ShellContext& context, const QString& projectId,
                                            const std::vector<PlanImportCandidate>& candidates, bool createStructure);

    // ---- the embedded viewer

    // Shows the revision (else the current one) in the embedded viewer of module 2, or tells the
    // user for 6 s that it has no PDF.
    static void openPlanViewer(ShellContext& context, const ProjectPlan& plan,
                               const std::optional<PlanRevision>& revision = std::nullopt);
    static QWidget* buildEmbeddedPlanViewer(ShellContext& context);
    // Closes the embedded viewer, then starts the detached one; shows the plan embedded again when
    // that start fails.
    static void openInOwnWindow(ShellContext& context, const ProjectPlan& plan, const PlanRevision& revision);

    // A dialog of the active project's plans and their revisions. `answer` gets the chosen
    // revision, or none when the dialog is cancelled or nothing can be opened; the user is told
    // when the project has no plans or the revision has no local PDF file.
    static void choosePlanForViewer(ShellContext& context, QWidget* parent, Answer answer);

    // The plans module shows the plan manager again (nothing for a shell without the plans module).
    static void closeViewer(ShellContext& context);

    // What the viewer is asked to open for a revision; none when it has no local path.
    static std::optional<ProjectPlanOpenRequest> openRequest(const ProjectPlan& plan, const PlanRevision& revision);
};
