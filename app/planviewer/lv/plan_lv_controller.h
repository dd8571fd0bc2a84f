#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"

#include <functional>
#include <optional>
#include <vector>

struct PlanSelection;

// The LV side of the viewer: positions and their quantities, corrections, the sync with the AVA,
// performance books and the generated quantity tools of positions.
class PlanLvController {
public:
    explicit PlanLvController(PlanViewerParts parts);

    void editLvPosition(const LvPosition& position);
    // Removes the position and its links in one change; markups, corrections and transfers keep the id.
    void deleteLvPosition(const LvPosition& position);
    LvQuantityResult lvQuantityResult(const LvPosition& position) const;
    // Every position's result, keyed by id, as the LV list shows them.
    QHash<QString, LvQuantityResult> lvQuantityResults() const;
    // Toggles the highlight and selects the position's first measurement of the active plan.
    void highlightLv(const LvPosition& position);
    // What the LV list shows under a position: its measurements and room quantities in its unit.
    std::vector<PlanMeasurementPtr> measurementsForLv(const LvPosition& position) const;
    std::vector<LvRoomQuantity> roomQuantitiesForLv(const LvPosition& position) const;
    // Aligns the LV positions with the project's AVA (the list's "Aus AVA", and silently after every
    // load). done runs once it is over, also when it stopped or failed.
    void syncLvFromAva(bool silent = false, std::function<void()> done = {});
    // "Korrektur hinzufügen", or "Öffnung abziehen" with subtract.
    void addQuantityAdjustment(bool subtract = false);
    void showPerformanceBookManager();
    // Picks a book file and imports it on a worker; while the session is open a new book is
    // appended, then rebuildManager runs, and the outcome is told in a snack bar. A file picked
    // while another import runs waits for it.
    void importPerformanceBook(const std::function<void()>& rebuildManager = {});
    // An import runs or waits.
    bool importingPerformanceBook() const { return m_bookImportRunning || !m_bookImports.empty(); }
    // Appends the position as a new LV position with its generated tool and shows the LV tab.
    void takePerformancePositionIntoLv(const PerformanceBook& book, const PerformanceBookPosition& position);
    static std::optional<QString> measurementRuleForImportedUnit(const QString& unit);
    // The LV dialog for a new position; callers compare the length of the LV list to learn whether
    // one was added.
    void createLvPosition();
    // The position's generated tool in step with it; the caller schedules the save.
    void syncLvQuantityTool(const LvPosition& position);
    // Quantity tools of the tool chest: a new one opens its editor and stays also when the editor
    // is cancelled; a generated tool opens its LV position's editor instead and cannot be deleted
    // (a snack bar says so).
    void createQuantityTool();
    void editQuantityTool(const QuantityTool& tool);
    void duplicateQuantityTool(const QuantityTool& tool);
    void deleteQuantityTool(const QuantityTool& tool);
    static std::optional<PlanTool> planToolForMeasurementRule(const std::optional<QString>& ruleId);
    static std::optional<QString> tradeIdFromName(const QString& text);

    // The project's standard (the country's built-in profile) and its name, each asked for.
    void editProjectStandard();
    // The country code and the first two preferred national systems, as the LV dialog shows it.
    QString projectStandardSummary() const;
    void editProjectName();

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    void runNextBookImport();
    void applyBookImport(const PerformanceBookImportResult& result, const std::function<void()>& rebuildManager);

    PlanViewerParts m_parts;
    // Book files picked and not yet imported, in order; one import runs at a time.
    struct PendingBookImport {
        QString path;
        ProjectCountry country;
        std::function<void()> rebuildManager;
    };
    std::vector<PendingBookImport> m_bookImports;
    bool m_bookImportRunning = false;
};
