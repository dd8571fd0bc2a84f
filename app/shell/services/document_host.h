#pragma once

#include "core/documents/document_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <functional>

class ShellContext;

// What a store run copied: the documents pointing at their copies, in order, up to the first
// that failed, and that failure's text (empty when none failed).
struct StoredDocuments {
    QList<ManagedDocument> documents;
    QString error;
};
struct PlanRevision;
struct ProjectPlan;

// The documents of the workspace and the detached windows they open in.
class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    // Opens a file of the workspace with the program the desktop names for it.
    virtual void openDocumentPath(ShellContext& context, const QString& path) = 0;
    // Shows the document in the detached document window (started when none runs); false when it
    // could not be shown.
    virtual bool openDocumentWindow(ShellContext& context, const ordered_json& document) = 0;
    // A preview of the document manager: sent to the open detached document window, else a new
    // one with the project's documents; false when no window could be opened (said already).
    virtual bool routeDocumentPreview(ShellContext& context, const ordered_json& document) = 0;
    // A new detached document window on the document, offering `documents`.
    virtual void openDocumentWorkspace(ShellContext& context, const ordered_json& document,
                                       const QList<ordered_json>& documents) = 0;
    // Starts the detached plan viewer on the revision; `done` gets whether it started.
    virtual void openPlanWindow(ShellContext& context, const ProjectPlan& plan, const PlanRevision& revision,
                                std::function<void(bool started)> done = {}) = 0;

    // The active project's plans as the document manager lists them.
    virtual QList<DocumentPlanReference> planReferences(ShellContext& context) = 0;
    // Shows the plan's current revision in the plan module; without a PDF it says so and stays.
    virtual void openPlan(ShellContext& context, const QString& planId) = 0;
    // Offers the current revision's PDF for saving.
    virtual void downloadPlan(ShellContext& context, const QString& planId) = 0;
    // Switches to the plan manager.
    virtual void managePlan(ShellContext& context, const QString& planId) = 0;
    // Asks, then removes the plan from the workspace.
    virtual void deletePlan(ShellContext& context, const QString& planId) = 0;

    // What copies the documents' current revisions into the managed documents folder, in order,
    // and answers the documents pointing at their copies (unchanged without a file to copy); the
    // copies are on the disk when it answers. Made on the UI thread, it may run on a worker.
    virtual std::function<StoredDocuments(const QList<ManagedDocument>&)> revisionStore(ShellContext& context) = 0;
};
