#pragma once

#include "core/documents/document_issue_sync.h"
#include "core/documents/document_markup.h"
#include "core/documents/document_records.h"
#include "core/documents/document_workspace_record.h"
#include "core/documents/preview_workspace_tools.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class DocumentWorkspaceController;
class DocumentWorkspaceStore;

// What the record dialog answers, as typed.
struct DocumentRecordDraft {
    QString title;
    QString status = QStringLiteral("Offen");
    QString company;
    QString responsible;
    QString trade;
    QString dueDate;
    QString note;
};

// How the work area is laid out at a width: from 850 a row (the sidebar from 1200, the dock 336
// wide from 1100, else 290); below, the dock lies over the preview's right edge.
struct PreviewWorkspaceLayout {
    bool overlay = false;
    bool sidebar = false;
    // Zero while the dock is hidden.
    int dockWidth = 0;

    static constexpr int sidebarWidth = 270;
    static PreviewWorkspaceLayout forWidth(int width, bool showDock);
    // "overlay", "row" or "row+sidebar".
    QString name() const;
    bool operator==(const PreviewWorkspaceLayout&) const = default;
};

// The state of one document preview workspace, without widgets: the open tabs, the selection,
// the sidebar's search, the tool choices and the periodic reload of the shared files.
class PreviewWorkspaceState : public QObject {
    Q_OBJECT
public:
    // Reads the files; `done(ok)` on the receiver's thread, ok false when a read failed.
    using Loader = std::function<void(QObject* receiver, std::function<void(bool ok)> done)>;
    static constexpr int reloadIntervalMs = 3000;

    PreviewWorkspaceState(ManagedDocument document, QString projectLabel, QList<ManagedDocument> documents,
                          DocumentWorkspaceController* controller, DocumentWorkspaceStore* store,
                          QObject* parent = nullptr);
    ~PreviewWorkspaceState() override;

    // Opens the first document as the only tab, listens to the controller, starts the first load
    // and the timer.
    void start();
    // Stops listening and the timer and announces closed(); later calls do nothing.
    void close();
    bool isOpen() const { return m_open; }

    // --- inputs
    const QString& projectLabel() const { return m_projectLabel; }
    const QList<ManagedDocument>& documents() const { return m_documents; }

    // --- tabs
    const QList<ManagedDocument>& openDocuments() const { return m_openDocuments; }
    const QString& selectedId() const { return m_selectedId; }
    const ManagedDocument* selected() const;
    void select(const QString& documentId);
    // Opens a tab unless one is open for its id; selects it in any case.
    void addDocument(const ManagedDocument& document);
    // The only tab closes the workspace instead.
    void closeDocument(const ManagedDocument& document);
    // The dragged tab lands in front of the target; false when refused (same id, not open).
    bool moveDocumentTab(const ManagedDocument& dragged, const ManagedDocument& target);
    bool acceptsDrop(const QString& draggedId, const QString& targetId) const;
    // The documents without a tab, in list order; the add-tab menu lists them.
    QList<ManagedDocument> addableDocuments() const;
    bool canAddTab() const { return !addableDocuments().isEmpty(); }
    const ManagedDocument* findDocument(const QString& documentId) const;

    // --- sidebar
    const QString& sidebarQuery() const { return m_sidebarQuery; }
    void setSidebarQuery(const QString& query);
    QList<ManagedDocument> sidebarDocuments() const;
    static bool matchesQuery(const ManagedDocument& document, const QString& query);
    // "pdf", "text", "table", "image" or "file", by the current file's ending.
    static QString iconKind(const ManagedDocument& document);

    // --- work area
    bool showProjectDock() const { return m_showProjectDock; }
    void setShowProjectDock(bool shown);
    // A section button of the dock: the section becomes current.
    void chooseDockSection(const QString& section);
    PreviewWorkspaceLayout layoutFor(int width) const
    {
        return PreviewWorkspaceLayout::forWidth(width, m_showProjectDock);
    }
    QString dockSection = QStringLiteral("Details");
    QString activeTool = QStringLiteral("hand");
    std::optional<QString> selectedMarkupId;
    quint32 markupColorValue = DocumentMarkups::defaultColor;
    bool toolsDrawerOpen = false;
    QList<QPointF> draftPoints;
    qint64 draftPage = 1;
    QSizeF previewSize;
    // Set when the workspace can be detached into its own window.
    bool detachable = false;

    // --- tools
    // Clears the selection unless the tool is "select" and drops a draft; a pin tool's dock
    // section shows the dock on it.
    void activateMarkupTool(const QString& tool, const QString& dockSection = {});
    // Opening the drawer hides the dock; closing it leaves the dock as it is.
    void setToolsDrawerOpen(bool open);
    void setMarkupColor(quint32 color);

    // --- markup editing; image positions are in the preview area laid out last (previewSize)
    QPointF normalizedMarkupPoint(const QPointF& position) const;
    // The markup being drawn, made anew from the draft points; none without them.
    std::optional<DocumentMarkup> draftMarkup() const;
    void startMarkup(const QPointF& position);
    void updateMarkup(const QPointF& position);
    void finishMarkup();
    // Positions off every page come as none: a start there draws nothing, an update is ignored,
    // as is one on another page than the draft's.
    void startPdfMarkup(const std::optional<PdfMarkupPoint>& at);
    void updatePdfMarkup(const std::optional<PdfMarkupPoint>& at);
    void finishPdfMarkup();
    void selectMarkupAt(const QPointF& position);
    void selectPdfMarkupAt(int page, const QPointF& point);
    void deleteMarkupAt(const QPointF& position);
    void deletePdfMarkupAt(int page, const QPointF& point);
    // Stores a text or note with the trimmed text; a blank text places nothing (false).
    bool placeTextMarkup(const QString& type, const QPointF& point, int page, const QString& text);
    // The visible markups of one PDF page.
    QList<DocumentMarkup> pageMarkups(int page) const;
    // Announces the revision compare when the document has two revisions.
    void showRevisionCompare(const ManagedDocument& document);

    // --- issue records and pins
    // Shows the record dialog for a type; answers the fields, or none when cancelled.
    using RecordAsker =
        std::function<void(const QString& type, std::function<void(std::optional<DocumentRecordDraft>)> answer)>;
    void setRecordAsker(RecordAsker asker) { m_askRecord = std::move(asker); }
    using RecordDone = std::function<void(std::optional<DocumentWorkspaceRecord>)>;
    // Asks for a record of the type on the selected document's newest revision, appends and saves
    // it; `done` gets it with the number the sync gave it, or none (cancelled, blank title, closed).
    void createWorkspaceRecord(const QString& type, RecordDone done = {});
    // Shows the dock on "Kommentare" and creates a comment without a pin.
    void createAndShowWorkspaceRecord();
    // A tap with a pin tool: the dock on the type's section, the dialog, then the pin. On an image
    // at a position in the preview area; on a PDF at a page and its fractions.
    void placeLinkedPin(const QString& tool, const QPointF& position);
    void placeLinkedPdfPin(const QString& tool, int page, const QPointF& point);
    // Removes the record, its pins and its mirrored issue, then saves both files.
    void deleteWorkspaceRecord(const DocumentWorkspaceRecord& record, std::function<void()> done = {});
    // Writes the records, mirrors them, writes the numbers; `done(ok)` after the second write.
    void saveWorkspaceRecords(std::function<void(bool ok)> done = {});
    // Writes the markups, then mirrors the records (their pins are the issues' locations).
    void saveDocumentMarkups(std::function<void(bool ok)> done = {});
    void syncWorkspaceRecordsToCore(std::function<void()> done = {});
    // The versions the workspace knows, for the pins' labels.
    DocumentIssueSync::Labels syncLabels() const;
    QList<DocumentWorkspaceRecord> workspaceRecords() const;

    // --- markups and records
    DocumentWorkspaceStore* store() const { return m_store; }
    QList<DocumentMarkup> visibleMarkups() const;
    QSet<QString> completedRecordIds() const;

    // --- reload
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    // One timer tick: nothing while a reload runs or after closing.
    void tick();
    bool refreshing() const { return m_refreshing; }
    bool timerActive() const { return m_timer.isActive(); }
    int reloadsStarted() const { return m_reloadsStarted; }

    // Everything the workspace shows at a width, for the probe.
    ordered_json describe(int width) const;

signals:
    void changed();
    void closed();
    // Only the markups' picture changed (the draft, the selection): the layers repaint.
    void markupViewChanged();
    void compareRequested(const ManagedDocument& document);
    // "Speichern fehlgeschlagen: …" of a records or markups save; also in the error log.
    void saveFailed(const QString& message);

private:
    void receiveDocument();
    void firstLoad();
    DocumentMarkup newMarkup(const QString& type, int page, QList<QPointF> points) const;
    void storeMarkup(const DocumentMarkup& markup);
    void removeMarkupAt(const QList<DocumentMarkup>& markups, const QPointF& point);
    void placePin(const QString& tool, int page, const QPointF& point);
    void reportSaveFailure(const QString& message);
    // Runs one write of a save; false after a failure, which is shown and logged.
    bool writeShown(const std::function<void()>& write);

    QString m_projectLabel;
    QList<ManagedDocument> m_documents;
    QPointer<DocumentWorkspaceController> m_controller;
    DocumentWorkspaceStore* m_store;
    Loader m_loader;
    RecordAsker m_askRecord;
    QList<ManagedDocument> m_openDocuments;
    QString m_selectedId;
    QString m_sidebarQuery;
    bool m_showProjectDock = true;
    QTimer m_timer;
    bool m_refreshing = false;
    bool m_open = false;
    int m_reloadsStarted = 0;
    QMetaObject::Connection m_listening;
};
