#pragma once

#include "core/documents/document_records.h"
#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class DetachedDocumentWorkspaceRoot;
class DocumentManagerPage;
class DocumentWorkspaceController;
class PreviewWorkspaceDialog;

// The screen of the detached document window: a document manager page over the documents it was
// given, the selected one previewed at once, and the documents the main window sends later.
// Nothing changed here is stored.
class ZARN_APP_EXPORT DetachedDocumentWorkspaceApp {
public:
    QString projectId;
    QString projectLabel;
    QString selectedDocumentId;
    QList<ManagedDocument> documents;
    QPointer<QWidget> windowController;

    static constexpr const char* windowTitle = "ZARNOVA · Dokumente";

    // Missing or null keys take their defaults ("detached", "ZARNOVA Dokumente", "", none); a
    // value of another kind or a document that cannot be read throws ZarnError.
    static DetachedDocumentWorkspaceApp fromPayload(const ordered_json& payload, QWidget* windowController = nullptr);

    using Root = DetachedDocumentWorkspaceRoot;
    Root* build(QWidget* parent = nullptr) const;
};

// The window's whole screen: the page over the window's own copy of the documents.
class ZARN_APP_EXPORT DetachedDocumentWorkspaceRoot : public QWidget {
    Q_OBJECT
public:
    DetachedDocumentWorkspaceRoot(const DetachedDocumentWorkspaceApp& app, QWidget* parent);
    ~DetachedDocumentWorkspaceRoot() override;

    // A call of the main window: "openDocument" takes the document (true); any other method
    // answers false. A document that cannot be read throws ZarnError.
    ordered_json handleMethod(const QString& method, const ordered_json& argument);

    const QList<ManagedDocument>& documents() const { return m_documents; }
    DocumentManagerPage* page() const { return m_page; }
    DocumentWorkspaceController* controller() const { return m_controller; }
    // The open preview workspace, null when none is open.
    PreviewWorkspaceDialog* workspace() const;
    // Opens the workspace on the document, or hands it to the open one.
    void preview(const ManagedDocument& document);

protected:
    void showEvent(QShowEvent* event) override;

private:
    DetachedDocumentWorkspaceApp m_app;
    QList<ManagedDocument> m_documents;
    DocumentManagerPage* m_page = nullptr;
    DocumentWorkspaceController* m_controller = nullptr;
    bool m_firstShown = false;
};
