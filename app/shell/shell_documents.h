#pragma once

#include "shell/services/document_host.h"

#include <memory>

#include "core/documents/document_records.h"
#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace ZarnPlatform {
struct WrittenTree;
}

class QWidget;
class ZarnovaShellState;

// The shell's side of the document manager: the generated system folders, the managed document
// store, opening and saving files, and the two kinds of detached windows (the plan viewer as a
// second process, the document workspace as a further window of this process).
class ZARN_APP_EXPORT ShellDocuments {
public:
    // Hooks the system folders into every load and save of the state.
    static void install(ZarnovaShellState& state);
    // The documents as the service modules reach them by.
    static std::shared_ptr<DocumentHost> service(ZarnovaShellState& state);

    static void syncSystemDocumentFolders(ZarnovaShellState& state);
    // The active project's plans with building, level and at least one revision, in list order.
    static QList<DocumentPlanReference> planReferences(const ZarnovaShellState& state);

    // The active project's documents that are not in the trash and have a revision: the list a
    // detached document workspace is handed.
    static QList<ordered_json> workspaceDocuments(const ZarnovaShellState& state);
    static const ProjectPlan* projectPlanById(const ZarnovaShellState& state, const QString& planId);

    static void openDocumentPath(ZarnovaShellState& state, const QString& path);
    static void downloadCurrentPlanRevision(ZarnovaShellState& state, const ProjectPlan& plan);
    // Asks "Plan löschen?"; on confirmation the plan goes from the workspace (no file is deleted).
    static void askDeletePlan(ZarnovaShellState& state, const ProjectPlan& plan);
    // "<number>_Rev_<revision>.pdf" with everything but letters, digits, "_" and "-" as "_".
    static QString suggestedPlanFileName(const QString& number, const QString& revision);

    static QString managedDocumentsDirectory();
    // A file name fit for the store: path and wildcard characters become "_".
    static QString safeFileName(const QString& fileName);
    // Copies the document's newest revision into the store and points the revision there.
    // Throws ZarnError when the copy fails.
    static void copyDocumentRevisionIntoProject(ordered_json& document);
    // The same into the store folder `store` (managedDocumentsDirectory()), for a worker. With
    // `syncLater` a new copy is not synced on its own but noted there for syncWrittenTree.
    static void copyDocumentRevisionIntoProject(ordered_json& document, const QString& store,
                                                ZarnPlatform::WrittenTree* syncLater = nullptr);

    // A document in its JSON form with every key in order and the defaults filled in; throws the
    // reader's ZarnError for a document it refuses.
    static ordered_json documentJson(const ordered_json& document);
    static ordered_json planViewerPayload(const ZarnovaShellState& state, const ProjectPlan& plan,
                                          const PlanRevision& revision);
    static QString encodePlanViewerPayload(const ordered_json& payload);
    static ordered_json documentWorkspaceArguments(const ZarnovaShellState& state, const ordered_json& document,
                                                   const QList<ordered_json>& documents);

    // Ends the previous viewer started by this window (then waits 300 ms) and starts the new one;
    // `done` gets true when the viewer process was started. Without a previous viewer the start
    // happens before this returns.
    static void createDetachedPlanViewer(ZarnovaShellState& state, const ProjectPlan& plan,
                                         const PlanRevision& revision, std::function<void(bool)> done = {});
    static bool createDetachedDocumentWorkspace(ZarnovaShellState& state, const ordered_json& document,
                                                const QList<ordered_json>& documents);
    static void openDetachedDocumentWorkspace(ZarnovaShellState& state, const ordered_json& document,
                                              const QList<ordered_json>& documents);
    static bool routePreviewToDetachedWindow(ZarnovaShellState& state, const ordered_json& document);

    // The program started for the detached viewer: this executable unless the shell's services
    // name another.
    static QString planViewerProgram(const ZarnovaShellState& state);
};
