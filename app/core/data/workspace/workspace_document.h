#pragma once

#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <optional>

class ZarnDatabase;

// The workspace as the shell holds it, read from or written to the workspace document.
struct ShellWorkspace {
    QList<ProjectInfo> projects;
    QList<ProjectPlan> plans;
    QList<ProjectStructure> projectStructures;
    QList<ordered_json> documentFolders;
    QList<ordered_json> documents;
    QString activeProjectId;
};

// What the load found, worked out on the database worker and applied on the UI thread.
struct ShellLoadResult {
    enum class Outcome {
        nothingStored, // database empty, file missing or blank: store the sample
        loaded,        // `envelope` holds the workspace to apply
        failed,        // something stored could not be read: keep the sample, save nothing
    };
    Outcome outcome = Outcome::nothingStored;
    ShellWorkspace workspace; // read and repaired, for `loaded`
    bool fromFile = false;
    QString error; // why the load failed (German or technical), for the log
};

// The workspace document on the database side: its envelope, and the load and save that run on
// the database worker (snapshot row, recovery file, the marker of a failed database save).
namespace WorkspaceDocument {

// "schemaVersion" 4, "savedAt" (local time), then the workspace keys in their stored order.
ordered_json buildEnvelope(const ShellWorkspace& workspace, const QString& savedAt);
// Reads the workspace lists of a document strictly (missing keys give empty lists) and repairs
// the plan order; throws ZarnError on a record that does not read.
ShellWorkspace readEnvelope(const ordered_json& envelope);
// Plans of one project that all carry sort order 0 (at least two) are numbered in stored order.
void repairPlanOrder(const QList<ProjectInfo>& projects, QList<ProjectPlan>& plans);

// The marker of a failed database save; while it exists the load prefers the recovery file.
QString databaseFailedMarker(const QString& workspaceFile);

// The load on the database side: snapshot, else the recovery file with its migration.
ShellLoadResult loadWorkspaceData(ZarnDatabase& database, const QString& workspaceFile);
// What a save did; `fileError` is set when the recovery file could not be written.
struct ShellSaveResult {
    std::optional<QString> databaseError;
    std::optional<QString> fileError;
};

// The save on the database side and the recovery file (written beside, then renamed over).
// A failed database save is logged and marked; the file is still written.
ShellSaveResult saveWorkspaceNow(ZarnDatabase& database, const ordered_json& envelope, const QString& workspaceFile);

} // namespace WorkspaceDocument
