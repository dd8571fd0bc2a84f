#pragma once

#include "core/plan/performance_book_shelf.h"
#include "core/plan/planviewer_storage.h"
#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class PlanLvController;
class QTimer;
struct PlanSelection;
struct ProjectIssue;

// Saving and loading the viewer state (one save after another on the database worker, from a
// snapshot of the state), reading it again after another writer, and the issue exchange of the
// open viewer with the store.
class PlanPersistenceController {
public:
    // A load brings in the tender positions through the LV controller.
    PlanPersistenceController(PlanViewerParts parts, PlanLvController& lv);

    static constexpr int saveDelayMs = 350;
    static constexpr int centralPullIntervalMs = 3000;

    // What the session does and relays to the embedding page around a load and a save.
    struct Links {
        // Opens the plan the viewer was started with, once the state is in.
        std::function<void()> openInitialPdf;
        // After every completed storage save, with its outcome in the page state's lastSave.
        std::function<void()> stateSaved;
        // The load finished (also after a failure or without a stored document).
        std::function<void()> loadFinished;
    };
    void setLinks(Links links) { m_links = std::move(links); }

    // Saves a while after the last change, once the state is loaded and while the viewer is open;
    // new markups take their author first.
    void scheduleSave();
    bool savePending() const;
    // The dispose sequence's part: stops the save and the central pull and writes the last save
    // on the database worker.
    void stopAndWriteFinalSave();
    void startCentralPull();

    // The state document.
    ordered_json currentProjectStateData();
    int applyStateData(const ordered_json& document, const PerformanceBookShelf* books = nullptr);

    // A pending save is written first; done runs once it is stored (or failed), at once when
    // nothing is pending.
    void flushSave(std::function<void()> done);
    // Reads the stored document again keeping the open plans and their view.
    void reloadState();
    void saveState(std::function<void()> done = {});
    // The state with the active plan's view, sharing nothing the UI thread changes.
    std::shared_ptr<const PlanStateDocument> stateSnapshot();
    void loadState();
    // New markups without an author take the current user's name.
    void stampNewMarkupAuthors();

    // The issue exchange with the store.
    void mirrorProjectIssues(std::function<void(bool)> done = {});
    void pullCentralIssueUpdates(std::function<void()> done = {});
    void restoreProjectObjectsFromCentral(std::function<void()> done = {});

private:
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    void enqueueSave(std::function<void()> done = {});
    void continueLoad(ordered_json document, int contours, bool loadFailedBefore, qint64 started,
                      std::optional<PerformanceBookShelf> books = std::nullopt);
    void failLoad(const QString& error, const ordered_json& raw);
    void finishLoad(qint64 started, bool clearLoadFailed, int migrated, int contours);
    ProjectIssue transientIssue(const QString& path, const PlanProjectObject& object) const;
    static void relay(const std::function<void()>& link);

    PlanViewerParts m_parts;
    PlanLvController& m_lv;
    Links m_links;
    PlanviewerStorage m_storage;
    // Children of the viewer's lifetime object.
    QTimer* m_saveTimer = nullptr;
    QTimer* m_centralPullTimer = nullptr;
    bool m_reloading = false;
};
