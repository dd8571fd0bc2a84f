/*
 * Turns the start arguments of a detached window into a checked description and builds from it a
 * widget that shows the documents without storing changes. fromPayload parses the JSON, build
 * hands the description to the root widget, and the root keeps its own list, which the page reads
 * through callbacks. Later documents come in through handleMethod, which updates that list,
 * reloads the page and then previews. The first show previews the selected document once the event
 * loop runs again.
 */
#include "documents/detached_document_workspace_app.h"

#include "core/diagnostics/error_log.h"
#include "core/documents/document_workspace_controller.h"
#include "core/platform/file_opener.h"
#include "core/util/zarn_error.h"
#include "documents/document_manager_page.h"
#include "documents/previews/document_preview.h"
#include "documents/workspace/preview_workspace_dialog.h"

#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

DetachedDocumentWorkspaceApp DetachedDocumentWorkspaceApp::fromPayload(const ordered_json& payload,
                                                                       QWidget* windowController)
{
    if (!payload.is_object())
        throw ZarnError(QStringLiteral("Die Fensterargumente sind kein JSON-Objekt."));
    DetachedDocumentWorkspaceApp app;
    app.projectId = ZarnJson::readString(payload, "projectId", QStringLiteral("detached"), ZarnJson::Mode::record);
    app.projectLabel =
        ZarnJson::readString(payload, "projectLabel", QStringLiteral("ZARNOVA Dokumente"), ZarnJson::Mode::record);
    app.selectedDocumentId = ZarnJson::readString(payload, "selectedDocumentId", QString(), ZarnJson::Mode::record);
    // A missing or null list leaves the window empty. One bad entry throws out of the whole call,
    // so no partly filled app is returned.
    const auto found = payload.find("documents");
    if (found != payload.end() && !found->is_null()) {
        if (!found->is_array())
            throw ZarnError(QStringLiteral("\"documents\" ist keine Liste."));
        for (const ordered_json& entry : *found) {
            if (!entry.is_object())
                throw ZarnError(QStringLiteral("Ein Eintrag von \"documents\" ist kein Dokument."));
            app.documents.append(ManagedDocument::fromJson(entry));
        }
    }
    app.windowController = windowController;
    return app;
}

DetachedDocumentWorkspaceApp::Root* DetachedDocumentWorkspaceApp::build(QWidget* parent) const
{
    return new Root(*this, parent);
}

DetachedDocumentWorkspaceRoot::DetachedDocumentWorkspaceRoot(const DetachedDocumentWorkspaceApp& app, QWidget* parent)
    : QWidget(parent), m_app(app), m_documents(app.documents)
{
    setObjectName(QStringLiteral("detachedDocumentWorkspaceApp"));
    // Created before the page because its pointer goes into the page's inputs. This widget is the
    // parent, so no delete is needed.
    m_controller = new DocumentWorkspaceController(this);
    DocumentManagerInputs inputs;
    inputs.projectId = app.projectId;
    inputs.projectLabel = app.projectLabel;
    inputs.folders = [] { return QList<DocumentFolder>{}; };
    // Reads the member at call time, not a copy made here, so a reload after handleMethod sees the
    // changed list.
    inputs.documents = [this] { return m_documents; };
    inputs.plans = [] { return QList<DocumentPlanReference>{}; };
    inputs.searchQuery = [] { return QString(); };
    // This window keeps nothing: every change finishes at once and stays unstored.
    const auto nothing = [](auto&&, DocumentManagerInputs::Done done) {
        // The generic first parameter lets one lambda serve callbacks for different record types.
        // The completion callback may be empty, hence the test.
        if (done)
            done(true);
    };
    inputs.onFolderCreated = nothing;
    inputs.onFolderChanged = nothing;
    inputs.onFolderDeleted = nothing;
    inputs.onDocumentAdded = nothing;
    inputs.onDocumentChanged = nothing;
    inputs.onDocumentDeleted = nothing;
    inputs.onDocumentsAdded = nothing;
    inputs.onOpenPlan = [](const QString&) {};
    inputs.onDownloadPlan = [](const QString&) {};
    inputs.onManagePlan = [](const QString&) {};
    inputs.onDeletePlan = [](const QString&) {};
    // An empty string from the opener means success. A failure goes to the log and no message is
    // shown here.
    inputs.onOpenPath = [](const QString& path) {
        const QString error = FileOpener::open(path);
        if (!error.isEmpty())
            ErrorLog::info(QStringLiteral("Datei nicht geöffnet: ") + error);
    };
    inputs.workspaceController = m_controller;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new DocumentManagerPage(std::move(inputs), this);
    column->addWidget(m_page);
}

DetachedDocumentWorkspaceRoot::~DetachedDocumentWorkspaceRoot() = default;

PreviewWorkspaceDialog* DetachedDocumentWorkspaceRoot::workspace() const
{
    return m_page->workspace();
}

void DetachedDocumentWorkspaceRoot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sets the title on the enclosing window. When this widget is itself the window, its title
    // stays as it is.
    if (QWidget* w = window(); w != this)
        w->setWindowTitle(QString::fromUtf8(DetachedDocumentWorkspaceApp::windowTitle));
    // Show events come again after hiding and showing, and the selection must not be forced on the
    // user a second time.
    if (m_firstShown)
        return;
    // Set before the timer fires, so a second show in between cannot queue another preview.
    m_firstShown = true;
    // After the first frame, once: the selected document, when the list has it.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        for (const ManagedDocument& document : std::as_const(m_documents))
            if (document.id == m_app.selectedDocumentId) {
                preview(document);
                return;
            }
    });
}

void DetachedDocumentWorkspaceRoot::preview(const ManagedDocument& document)
{
    // The page may hold a workspace that is closed, so both the pointer and its open state decide
    // which way the document goes.
    PreviewWorkspaceDialog* open = m_page->workspace();
    if (open && open->state().isOpen()) {
        m_page->openIncomingDocument(document);
        return;
    }
    // The page has no route out of this window: the workspace opens here.
    m_page->previewDocument(document);
}

ordered_json DetachedDocumentWorkspaceRoot::handleMethod(const QString& method, const ordered_json& argument)
{
    if (method != QLatin1String("openDocument"))
        return false;
    if (!argument.is_object())
        throw ZarnError(QStringLiteral("\"openDocument\" erwartet ein Dokument."));
    // Parsed before the list is touched: a document that throws leaves the list and the page
    // unchanged.
    const ManagedDocument document = ManagedDocument::fromJson(argument);
    // A document with a known id replaces the held one in its place, keeping the order and
    // avoiding duplicates. An unknown id goes to the end.
    const auto found = std::find_if(m_documents.begin(), m_documents.end(),
                                    [&document](const ManagedDocument& held) { return held.id == document.id; });
    if (found != m_documents.end())
        *found = document;
    else
        m_documents.append(document);
    // Must follow the list change and precede the preview, so the page can take up the new record
    // before it is asked to show it.
    m_page->reloadRecords();
    // Without an open workspace the document opens in a new one.
    preview(document);
    if (QWidget* w = window()) {
        w->raise();
        w->activateWindow();
    }
    return true;
}
