#include "documents/documents_module.h"

#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"
#include "documents/document_manager_page.h"
#include "shell/services/document_host.h"
#include "shell/shell_context.h"
#include "shell/shell_module_registry.h"

#include <QPointer>

namespace {

constexpr int documentsModule = 8;

// Stores the workspace after a change; `done` learns whether it was stored.
void storeThen(ShellContext& context, const DocumentManagerInputs::Done& done)
{
    context.workspace().saveChecked([done](bool stored) {
        if (done)
            done(stored);
    });
}

// Runs a workspace operation; a refused one is said in the snack bar and ends the action.
void change(ShellContext& context, const std::function<void()>& operation, const DocumentManagerInputs::Done& done)
{
    try {
        operation();
    } catch (const ZarnError& error) {
        context.showErrorSnack(QStringLiteral("Ordner konnte nicht gespeichert werden: ") + error.message());
        return;
    }
    storeThen(context, done);
}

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
    }
    inputs.showMessage = [guard](const QString& text, int milliseconds) {
        if (guard)
            guard->showSnack(text, milliseconds);
    };

    auto* page = new DocumentManagerPage(std::move(inputs));
    page->setProperty("moduleIndex", documentsModule);
    page->setProperty("identityKey", QStringLiteral("documents-") + projectId);
    QPointer<DocumentManagerPage> weak(page);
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
    documents.page = [](ShellContext& context, int) { return documentManagerPage(context); };
    modules.add(documents);
}
