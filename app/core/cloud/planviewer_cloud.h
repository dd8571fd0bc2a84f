#pragma once

#include "core/format/zarn_json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CloudClient;
class CloudSync;

// How the sync reads and saves a project's plan viewer state, as the viewer does; the plan room
// gives the standard pair (PlanviewerCloudStates::standard).
struct PlanviewerStates {
    // The stored state's compact text; none without a state.
    std::function<std::optional<QByteArray>(const QString& projectId)> storedText;
    // Saves a state; throws on failure.
    std::function<void(const QString& projectId, const ordered_json& state)> save;
};

// What a sync of plan viewer states did: states replaced locally, states uploaded.
struct PlanviewerSyncResult {
    int down = 0;
    int up = 0;
    // Projects left alone because a viewer of theirs is open in some process.
    QStringList skipped;
};

// Keeps the plan viewer state of shared projects in step: one server row per project
// ("ws.planviewer"), merged three-way with the local state against the last server state seen.
// Made for one sync run; the syncs block (a worker's calls).
//
// A project counts as open while any process of this data folder holds its viewer lock
// ("cache/locks/planviewer_<project>.lock") shared: every viewer does, from its start until
// 3 s after it closed, and the sync takes it exclusively around the local save of a merge.
class PlanviewerCloud {
public:
    static constexpr int closeDelayMs = 3000;
    static constexpr const char* tableName = "ws.planviewer";

    PlanviewerCloud(CloudSync& sync, CloudClient& client, PlanviewerStates states);

    // Syncs each project (in the given order) whose viewer is not open, uploading only for the
    // writable ones; the summed counts. Any failure ends the call and is passed on.
    PlanviewerSyncResult syncProjects(const QStringList& projects, const QSet<QString>& writable);
    PlanviewerSyncResult syncProject(const QString& projectId, bool mayUpload);

    // The three-way merge per top-level key, and per plan under keys ending in "ByPlan": a change
    // of one side survives; where both changed, the local side wins.
    static ordered_json merge(const std::optional<ordered_json>& base, const ordered_json& local,
                              const ordered_json& remote);

    // A viewer of the project opened in this process (the lock is taken, waiting while a sync
    // saves a merge). An empty id does nothing.
    static void viewerOpened(const QString& projectId);
    // Its viewer closed: the lock goes 3 s later (at once without an event loop).
    static void viewerClosed(const QString& projectId);
    // The projects whose viewer is open in this process, or closed less than 3 s ago.
    static QSet<QString> openProjects();
    // The lock file of the project's viewers in the data folder.
    static QString lockFile(const QString& projectId);

private:
    std::optional<ordered_json> localState(const QString& projectId) const;
    int upload(const QString& projectId, const ordered_json& state);

    CloudSync& m_sync;
    CloudClient& m_client;
    PlanviewerStates m_states;
};
