/*
 * Builds the document manager screen and joins it to the workspace and the shell. The page gets
 * its records and its effects as closures. A folder change or a removal runs on the workspace
 * directly and is then saved; an added or changed document first goes through a per-workspace
 * queue that copies its file on a worker, and its record is touched only when the copy is back.
 * Later calls reach the shell through a guard that is tested first, since the shell may be gone by
 * then. Workspace signals and shell redraws make the page read its inputs again.
 */
#include "documents/documents_module.h"

#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/document_manager_page.h"
#include "shell/services/document_host.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QPointer>
#include <deque>

namespace {

constexpr int documentsModule = 8;

// Stores the workspace after a change; `done` learns whether it was stored.
void storeThen(ShellContext& context, const DocumentManagerInputs::Done& done)
{
    // An empty `done` is allowed: storeDocuments passes one when part of an import failed, and the
    // save still runs.
    context.workspace().saveChecked([done](bool stored) {
        if (done)
            done(stored);
    });
}

const QString folderRefused = QStringLiteral("Ordner konnte nicht gespeichert werden: ");
const QString documentRefused = QStringLiteral("Dokument konnte nicht gespeichert werden: ");

// Runs a workspace operation; a refused one is said in the snack bar and ends the action.
void change(ShellContext& context, const std::function<void()>& operation, const DocumentManagerInputs::Done& done,
            const QString& refused = folderRefused)
{
    // Only a ZarnError counts as a refusal; any other exception leaves this function before the
    // save.
    try {
        operation();
    } catch (const ZarnError& error) {
        // Neither the save nor `done` follows a refusal; a false in `done` is kept for a save that
        // failed.
        context.showErrorSnack(refused + error.message());
        return;
    }
    storeThen(context, done);
}

// The copies into the document store, one at a time, so changes reach the workspace in the order
// they were made. One per workspace, which owns it; its jobs end with it.
class DocumentStoreQueue : public QObject {
public:
    using Job = std::function<void(DocumentStoreQueue& queue)>;

    // Finds the workspace's queue or makes it on first use. The object name is the key, so no
    // other direct child of the workspace may carry it: the cast below is unchecked, and without
    // Q_OBJECT the class offers no type for qobject_cast to test.
    static DocumentStoreQueue& of(ZarnWorkspace& workspace)
    {
        static const QString name = QStringLiteral("documents.storeQueue");
        if (QObject* found = workspace.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return *static_cast<DocumentStoreQueue*>(found);
        auto* queue = new DocumentStoreQueue(&workspace);
        queue->setObjectName(name);
        return *queue;
    }
    // Starts the job when nothing runs, else leaves it for next(). A job must call next() exactly
    // once when it has ended, whatever its outcome: without the call later jobs wait forever, with
    // a second one two jobs run side by side.
    void add(Job job)
    {
        m_jobs.push_back(std::move(job));
        if (!m_busy)
            next();
    }
    // The running job has ended.
    void next()
    {
        if (m_jobs.empty()) {
            m_busy = false;
            return;
        }
        m_busy = true;
        // Taken out of the deque before it runs: a job may add others or end at once and come back
        // into next(), which must then find the following job at the front.
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        job(*this);
    }

private:
    using QObject::QObject;

    std::deque<Job> m_jobs;
    bool m_busy = false;
};

// Copies the current revisions into the store on a worker, in their order, then adds or updates
// the records with the copies' paths as one change and stores the workspace once. A copy that
// fails ends the job there: the documents before it are stored, the failure is said and `done`
// is not called.
void storeDocuments(ShellContext& context, DocumentHost* host, const QList<ManagedDocument>& documents, bool added,
                    const DocumentManagerInputs::Done& done)
{
    const ShellGuard guard(context);
    // Fetched here, before queuing; the worker only calls it. Without a host it is empty and the
    // documents pass through unchanged, so their records keep the paths they came with.
    std::function<StoredDocuments(const QList<ManagedDocument>&)> copy = host ? host->revisionStore(context) : nullptr;
    DocumentStoreQueue::of(context.workspace()).add([guard, copy, documents, added, done](DocumentStoreQueue& queue) {
        // Weak, since the queue goes with its workspace and the callbacks run later.
        const QPointer<DocumentStoreQueue> owner(&queue);
        const auto next = [owner] {
            if (owner)
                owner->next();
        };
        ZarnTask::run(
            &queue,
            [copy, documents] {
                return copy ? copy(documents) : StoredDocuments{documents, {}};
            },
            [guard, added, done, next](const StoredDocuments& stored) {
                // Frees the queue before anything else, so none of the returns below can leave it
                // busy.
                next();
                if (!guard)
                    return;
                if (!stored.error.isEmpty())
                    guard->showErrorSnack(documentRefused + stored.error);
                // An error and documents can come together: with three documents and a failure on
                // the second, the list holds the first. That one is recorded and saved, but with
                // an empty Done, so the caller's operation does not go on. If the first copy
                // fails, the list is empty and there is nothing to save.
                if (stored.documents.isEmpty())
                    return;
                // All records change inside one operation, so one save follows however many
                // documents there are.
                change(
                    *guard,
                    [&] {
                        if (added)
                            guard->workspace().addDocuments(stored.documents);
                        else
                            for (const ManagedDocument& document : stored.documents)
                                guard->workspace().updateDocument(document);
                    },
                    stored.error.isEmpty() ? done : DocumentManagerInputs::Done(), documentRefused);
            },
            [guard, next](std::exception_ptr error) {
                // The copy threw instead of returning an error: no record changes, and the queue
                // goes on with the next job.
                next();
                if (guard)
                    guard->showErrorSnack(documentRefused + ErrorLog::describe(error));
            });
    });
}

// Builds the page for the project active now. The project's id is captured by value, so the page
// keeps reading that project's folders and documents after another one becomes active. Returns
// null when there is no project, before activeProject() is asked for one.
QWidget* documentManagerPage(ShellContext& context)
{
    if (context.workspace().projects().isEmpty())
        return nullptr;
    context.workspace().syncSystemDocumentFolders();
    const ProjectInfo& project = context.workspace().activeProject();
    const QString projectId = project.id;
    const ShellGuard guard(context);
    DocumentHost* host = context.services().find<DocumentHost>();

    DocumentManagerInputs inputs;
    inputs.projectId = projectId;
    inputs.projectLabel = project.number + QStringLiteral(" · ") + project.name;
    // The readers ask the workspace anew at each call and answer with an empty value once the
    // shell is gone.
    inputs.folders = [guard, projectId] {
        return guard ? guard->workspace().foldersOf(projectId) : QList<DocumentFolder>{};
    };
    inputs.documents = [guard, projectId] {
        return guard ? guard->workspace().documentsOf(projectId) : QList<ManagedDocument>{};
    };
    inputs.plans = [guard, host] {
        return guard && host ? host->planReferences(*guard) : QList<DocumentPlanReference>{};
    };
    inputs.searchQuery = [guard] { return guard ? guard->searchText() : QString(); };
    inputs.onFolderCreated = [guard](const DocumentFolder& folder, DocumentManagerInputs::Done done) {
        if (guard)
            change(
                *guard, [&] { guard->workspace().addDocumentFolder(folder); }, done);
    };
    inputs.onFolderChanged = [guard](const DocumentFolder& folder, DocumentManagerInputs::Done done) {
        if (guard)
            change(
                *guard, [&] { guard->workspace().updateDocumentFolder(folder); }, done);
    };
    inputs.onFolderDeleted = [guard](const QString& folderId, DocumentManagerInputs::Done done) {
        if (guard)
            change(
                *guard, [&] { guard->workspace().removeDocumentFolder(folderId); }, done);
    };
    inputs.onDocumentAdded = [guard, host](const ManagedDocument& document, DocumentManagerInputs::Done done) {
        if (guard)
            storeDocuments(*guard, host, {document}, true, done);
    };
    inputs.onDocumentsAdded = [guard, host](const QList<ManagedDocument>& documents, DocumentManagerInputs::Done done) {
        if (guard)
            storeDocuments(*guard, host, documents, true, done);
    };
    inputs.onDocumentChanged = [guard, host](const ManagedDocument& document, DocumentManagerInputs::Done done) {
        if (guard)
            storeDocuments(*guard, host, {document}, false, done);
    };
    inputs.onDocumentDeleted = [guard](const ManagedDocument& document, DocumentManagerInputs::Done done) {
        if (guard)
            change(
                *guard, [&] { guard->workspace().removeDocument(document.id); }, done, documentRefused);
    };
    // Without a host these actions stay unset; a caller must test them, as calling an empty
    // std::function throws.
    if (host) {
        inputs.onOpenPlan = [guard, host](const QString& planId) {
            if (guard)
                host->openPlan(*guard, planId);
        };
        inputs.onDownloadPlan = [guard, host](const QString& planId) {
            if (guard)
                host->downloadPlan(*guard, planId);
        };
        inputs.onManagePlan = [guard, host](const QString& planId) {
            if (guard)
                host->managePlan(*guard, planId);
        };
        inputs.onDeletePlan = [guard, host](const QString& planId) {
            if (guard)
                host->deletePlan(*guard, planId);
        };
        inputs.onOpenPath = [guard, host](const QString& path) {
            if (guard)
                host->openDocumentPath(*guard, path);
        };
        inputs.onRouteToDetachedWindow = [guard, host](const ManagedDocument& document) {
            return guard && host->routeDocumentPreview(*guard, document.toJson());
        };
        inputs.onOpenDetachedWorkspace = [guard, host](const ManagedDocument& document,
                                                       const QList<ManagedDocument>& documents) {
            if (!guard)
                return;
            QList<ordered_json> list;
            list.reserve(documents.size());
            for (const ManagedDocument& entry : documents)
                list.append(entry.toJson());
            host->openDocumentWorkspace(*guard, document.toJson(), list);
        };
    }
    inputs.showMessage = [guard](const QString& text, int milliseconds) {
        if (guard)
            guard->showSnack(text, milliseconds);
    };

    auto* page = new DocumentManagerPage(std::move(inputs));
    page->setProperty("moduleIndex", documentsModule);
    page->setProperty("identityKey", QStringLiteral("documents-") + projectId);
    QPointer<DocumentManagerPage> weak(page);
    // The page is the connection's context object, so the connection ends with it. Changes that do
    // not touch documents are passed over, which spares a rebuild.
    QObject::connect(&context.workspace(), &ZarnWorkspace::changed, page, [weak](const WorkspaceChanges& changes) {
        if (weak && changes.has(WorkspaceChange::documents))
            weak->reloadRecords();
    });
    context.followRedraws(page, [weak] {
        if (weak)
            weak->reloadShellInputs();
    });
    return page;
}

} // namespace

void registerDocumentsModule(ShellModuleRegistry& modules)
{
    ShellModuleDescriptor documents = ShellModuleDescriptor::named(
        documentsModule, QStringLiteral("Dokumente"), QStringLiteral("folder"),
        ShellSidebarEntry::in(QStringLiteral("documents"), QStringLiteral("Dokumentenmanager"),
                              QStringLiteral("topic")),
        QStringLiteral("dokumente"));
    // Runs when the shell asks for the page, so it picks up the project active at that moment.
    documents.page = [](ShellContext& context, int) { return documentManagerPage(context); };
    modules.add(documents);
}
