/*
 * Holds the state behind a document workspace: the open tabs and the selected one, the sidebar
 * filter, dock and tools, the markup being drawn, and the records and pins attached to documents.
 * start() loads the store and begins timed reloads, close() ends them. Views learn of changes
 * through changed(), or markupViewChanged() for markups, and read the state back through the
 * getters. Records and markups change in the store's memory first, are then written, and are then
 * synced with the project issues. Work that answers later holds a QPointer and checks it first,
 * because the object may be gone by then.
 */
#include "core/documents/preview_workspace_state.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/documents/document_workspace_controller.h"
#include "core/documents/document_workspace_store.h"
#include "core/domain/id_factory.h"
#include "core/util/zarn_error.h"

#include <QColor>
#include <algorithm>
#include <cmath>

// Three arrangements by width. Below 850 the dock lies over the document, from 850 it stands
// beside it, and from 1200 the sidebar joins them. A hidden dock has width 0 in each of them.
PreviewWorkspaceLayout PreviewWorkspaceLayout::forWidth(int width, bool showDock)
{
    PreviewWorkspaceLayout layout;
    if (width < 850) {
        layout.overlay = true;
        // The overlay takes 58 percent of the width up to 336: a width of 400 gives 232, a width
        // of 800 would give 464 and is cut to 336.
        layout.dockWidth = showDock ? std::min(static_cast<int>(std::lround(0.58 * width)), 336) : 0;
        return layout;
    }
    layout.sidebar = width >= 1200;
    // 290 for widths from 850 to 1099, 336 from 1100 on.
    layout.dockWidth = showDock ? (width >= 1100 ? 336 : 290) : 0;
    return layout;
}

QString PreviewWorkspaceLayout::name() const
{
    // Asked first because an overlay layout leaves sidebar untouched and would otherwise pass for
    // a plain row.
    if (overlay)
        return QStringLiteral("overlay");
    return sidebar ? QStringLiteral("row+sidebar") : QStringLiteral("row");
}

// Controller and store may both be null; the methods that use them check for that. Nothing is
// loaded and no timer runs before start().
PreviewWorkspaceState::PreviewWorkspaceState(ManagedDocument document, QString projectLabel,
                                             QList<ManagedDocument> documents, DocumentWorkspaceController* controller,
                                             DocumentWorkspaceStore* store, QObject* parent)
    : QObject(parent), m_projectLabel(std::move(projectLabel)), m_documents(std::move(documents)),
      m_controller(controller), m_store(store)
{
    // The workspace begins with one tab, and closeDocument() does not remove the last one, so the
    // list of tabs is not empty afterwards.
    m_openDocuments.append(document);
    m_selectedId = document.id;
    m_timer.setInterval(reloadIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PreviewWorkspaceState::tick);
    // firstLoad() and tick() both read through this function. Without a store it reports success
    // at once, inside the call, so its callers must be ready for an immediate answer.
    m_loader = [this](QObject* receiver, std::function<void(bool)> done) {
        if (m_store)
            m_store->reload(receiver, std::move(done));
        else if (done)
            done(true);
    };
    if (m_store)
        connect(m_store, &DocumentWorkspaceStore::changed, this, [this] {
            // Changes in the store are passed on only while the workspace is open; a closed one
            // stays silent.
            if (m_open)
                emit changed();
        });
}

// Stops the same things as close(), but emits no signal from an object that is being destroyed.
PreviewWorkspaceState::~PreviewWorkspaceState()
{
    m_open = false;
    m_timer.stop();
    disconnect(m_listening);
}

// A second call while open does nothing. After close() it may be called again and then loads anew.
void PreviewWorkspaceState::start()
{
    if (m_open)
        return;
    // Set before firstLoad(), whose callback gives up when the workspace is not open and may run
    // before firstLoad() returns.
    m_open = true;
    if (m_controller)
        m_listening =
            connect(m_controller, &DocumentWorkspaceController::changed, this, &PreviewWorkspaceState::receiveDocument);
    firstLoad();
    m_timer.start();
}

// Only the first call after start() has an effect, so closed() is emitted once for each time the
// workspace was open.
void PreviewWorkspaceState::close()
{
    if (!m_open)
        return;
    m_open = false;
    disconnect(m_listening);
    m_timer.stop();
    emit closed();
}

void PreviewWorkspaceState::firstLoad()
{
    // Not guarded by the reload flag: whichever read ends last sets the lists.
    QPointer<PreviewWorkspaceState> self(this);
    m_loader(this, [self](bool) {
        // The workspace may have been closed or destroyed while the files were read. The loader's
        // success flag is not looked at: the view is refreshed and the sync requested after a
        // failed read too.
        if (!self || !self->m_open)
            return;
        emit self->changed();
        // Once both files are read: what was recorded elsewhere meanwhile reaches the issues.
        self->syncWorkspaceRecordsToCore();
    });
}

void PreviewWorkspaceState::tick()
{
    // A reload that takes longer than the timer interval makes the following ticks pass, so that
    // timed reloads do not pile up.
    if (m_refreshing || !m_open)
        return;
    m_refreshing = true;
    ++m_reloadsStarted;
    QPointer<PreviewWorkspaceState> self(this);
    m_loader(this, [self](bool ok) {
        if (!self)
            return;
        // Reset even if the workspace was closed meanwhile. Otherwise a later start() would find
        // the flag still set and the timer would never reload again.
        self->m_refreshing = false;
        if (!ok)
            ErrorLog::info(QStringLiteral("Dokument-Arbeitsbereich: Neuladen fehlgeschlagen."));
    });
}

void PreviewWorkspaceState::receiveDocument()
{
    if (!m_controller)
        return;
    // The signal carries no document, so it is fetched from the controller, and there may be none.
    const std::optional<ManagedDocument> document = m_controller->takePendingDocument();
    if (document && m_open)
        addDocument(*document);
}

// The pointer leads into the list of open tabs and becomes invalid as soon as tabs are added,
// removed or moved. Null when no tab has the selected id.
const ManagedDocument* PreviewWorkspaceState::selected() const
{
    for (const ManagedDocument& document : m_openDocuments)
        if (document.id == m_selectedId)
            return &document;
    return nullptr;
}

void PreviewWorkspaceState::select(const QString& documentId)
{
    if (documentId == m_selectedId)
        return;
    // Only an open tab can be selected; an unknown id leaves the selection alone and emits
    // nothing.
    for (const ManagedDocument& document : std::as_const(m_openDocuments))
        if (document.id == documentId) {
            m_selectedId = documentId;
            emit changed();
            return;
        }
}

void PreviewWorkspaceState::addDocument(const ManagedDocument& document)
{
    const bool open = std::any_of(m_openDocuments.cbegin(), m_openDocuments.cend(),
                                  [&document](const ManagedDocument& tab) { return tab.id == document.id; });
    // A document that is already open keeps the copy in its tab; the one passed in then only moves
    // the selection.
    if (!open)
        m_openDocuments.append(document);
    m_selectedId = document.id;
    emit changed();
}

void PreviewWorkspaceState::closeDocument(const ManagedDocument& document)
{
    // Closing the last tab closes the whole workspace. The tab itself stays in the list, so there
    // is still a selected document afterwards.
    if (m_openDocuments.size() == 1) {
        close();
        return;
    }
    const auto found = std::find_if(m_openDocuments.cbegin(), m_openDocuments.cend(),
                                    [&document](const ManagedDocument& tab) { return tab.id == document.id; });
    if (found == m_openDocuments.cend())
        return;
    const qsizetype index = found - m_openDocuments.cbegin();
    m_openDocuments.removeAt(index);
    // Selects the tab that moved into the gap, or the new last one. With A, B, C, closing A (index
    // 0) selects B; closing C (index 2) gives min(2, 1) = 1 and also selects B.
    if (document.id == m_selectedId)
        m_selectedId = m_openDocuments.at(std::min(index, m_openDocuments.size() - 1)).id;
    emit changed();
}

bool PreviewWorkspaceState::acceptsDrop(const QString& draggedId, const QString& targetId) const
{
    return draggedId != targetId;
}

// Puts the dragged tab directly before the target and keeps the selection, which is held by id and
// not by position. Returns false, without a signal, if either tab is not open or both are the
// same.
bool PreviewWorkspaceState::moveDocumentTab(const ManagedDocument& dragged, const ManagedDocument& target)
{
    if (!acceptsDrop(dragged.id, target.id))
        return false;
    qsizetype from = -1;
    qsizetype to = -1;
    for (qsizetype i = 0; i < m_openDocuments.size(); ++i) {
        if (m_openDocuments.at(i).id == dragged.id && from < 0)
            from = i;
        if (m_openDocuments.at(i).id == target.id && to < 0)
            to = i;
    }
    if (from < 0 || to < 0)
        return false;
    const ManagedDocument moved = m_openDocuments.takeAt(from);
    // Taking out a tab to the left of the target shifts the target by one. With A, B, C, D,
    // dragging A onto C means from 0, to 2 and insertion at 1, giving B, A, C, D. Dragging D onto
    // B inserts at 1 unchanged, giving A, D, B, C.
    m_openDocuments.insert(from < to ? to - 1 : to, moved);
    emit changed();
    return true;
}

QList<ManagedDocument> PreviewWorkspaceState::addableDocuments() const
{
    QList<ManagedDocument> addable;
    for (const ManagedDocument& document : m_documents) {
        // Compared by id, because the copy in a tab can differ from the one in the project's list.
        const bool open = std::any_of(m_openDocuments.cbegin(), m_openDocuments.cend(),
                                      [&document](const ManagedDocument& tab) { return tab.id == document.id; });
        if (!open)
            addable.append(document);
    }
    return addable;
}

// Searches the project's list, not the open tabs, so a document opened from elsewhere may not be
// found. The pointer is valid until that list changes.
const ManagedDocument* PreviewWorkspaceState::findDocument(const QString& documentId) const
{
    for (const ManagedDocument& document : m_documents)
        if (document.id == documentId)
            return &document;
    return nullptr;
}

void PreviewWorkspaceState::setSidebarQuery(const QString& query)
{
    if (query == m_sidebarQuery)
        return;
    m_sidebarQuery = query;
    emit changed();
}

// Looks for the trimmed query in the title and in the current revision's file name, without regard
// to case. A blank query matches everything; a document without a current revision can be found by
// its title alone.
bool PreviewWorkspaceState::matchesQuery(const ManagedDocument& document, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty() || document.title.toLower().contains(q))
        return true;
    const DocumentRevision* current = document.currentRevision();
    return current && current->fileName.toLower().contains(q);
}

QList<ManagedDocument> PreviewWorkspaceState::sidebarDocuments() const
{
    QList<ManagedDocument> shown;
    for (const ManagedDocument& document : m_documents)
        if (matchesQuery(document, m_sidebarQuery))
            shown.append(document);
    return shown;
}

QString PreviewWorkspaceState::iconKind(const ManagedDocument& document)
{
    const DocumentRevision* current = document.currentRevision();
    // Without a current revision the name is empty, none of the endings match and the result is
    // "file".
    const QString name = current ? current->fileName.toLower() : QString();
    const auto endsWithAny = [&name](std::initializer_list<const char*> endings) {
        return std::any_of(endings.begin(), endings.end(),
                           [&name](const char* ending) { return name.endsWith(QLatin1String(ending)); });
    };
    if (endsWithAny({".pdf"}))
        return QStringLiteral("pdf");
    if (endsWithAny({".doc", ".docx"}))
        return QStringLiteral("text");
    if (endsWithAny({".xls", ".xlsx", ".csv"}))
        return QStringLiteral("table");
    if (endsWithAny({".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp"}))
        return QStringLiteral("image");
    return QStringLiteral("file");
}

void PreviewWorkspaceState::setShowProjectDock(bool shown)
{
    if (shown == m_showProjectDock)
        return;
    m_showProjectDock = shown;
    emit changed();
}

void PreviewWorkspaceState::chooseDockSection(const QString& section)
{
    if (section == dockSection)
        return;
    dockSection = section;
    emit changed();
}

QList<DocumentMarkup> PreviewWorkspaceState::visibleMarkups() const
{
    const ManagedDocument* document = selected();
    // Without a selected document or a store there is nothing to show, and the callers get an
    // empty list rather than an error.
    if (!document || !m_store)
        return {};
    return DocumentMarkups::visibleMarkups(m_store->markups(), *document);
}

QSet<QString> PreviewWorkspaceState::completedRecordIds() const
{
    return m_store ? m_store->completedRecordIds() : QSet<QString>{};
}

// Switches the tool and, when a section is named, opens the dock at it. An empty section leaves
// the dock as it is.
void PreviewWorkspaceState::activateMarkupTool(const QString& tool, const QString& section)
{
    activeTool = tool;
    // A selected markup has meaning only for the select tool, so any other tool gives it up.
    if (tool != QLatin1String("select"))
        selectedMarkupId.reset();
    // The points begun with the former tool must not be finished as a markup of the new type.
    draftPoints.clear();
    if (!section.isEmpty()) {
        m_showProjectDock = true;
        dockSection = section;
    }
    emit changed();
}

void PreviewWorkspaceState::setToolsDrawerOpen(bool open)
{
    toolsDrawerOpen = open;
    // The drawer and the dock are not shown together. Closing the drawer does not bring the dock
    // back.
    if (open)
        m_showProjectDock = false;
    emit changed();
}

void PreviewWorkspaceState::setMarkupColor(quint32 color)
{
    markupColorValue = color;
    emit changed();
}

// Relates a position in the preview to previewSize, so that size must be the one on screen when
// the position was taken. The PDF methods receive their points ready and do not come through here.
QPointF PreviewWorkspaceState::normalizedMarkupPoint(const QPointF& position) const
{
    return PreviewWorkspaceTools::normalizedPoint(previewSize, position);
}

// Fills in what markups have in common and ties them to the current revision of the selected
// document. The id stays empty for the caller to set, and without a selected document the project,
// document and revision ids do too.
DocumentMarkup PreviewWorkspaceState::newMarkup(const QString& type, int page, QList<QPointF> points) const
{
    DocumentMarkup markup;
    if (const ManagedDocument* document = selected()) {
        markup.projectId = document->projectId;
        markup.documentId = document->id;
        if (const DocumentRevision* current = document->currentRevision())
            markup.revisionId = current->id;
    }
    markup.type = type;
    markup.pageNumber = page;
    markup.points = std::move(points);
    markup.colorValue = DocumentMarkups::colorFor(type, markupColorValue);
    return markup;
}

std::optional<DocumentMarkup> PreviewWorkspaceState::draftMarkup() const
{
    if (draftPoints.isEmpty())
        return std::nullopt;
    DocumentMarkup draft = newMarkup(activeTool, int(draftPage), draftPoints);
    // A fixed id for showing the unfinished drawing. finishMarkup() builds the markup anew with a
    // unique id, so this one does not reach the store.
    draft.id = QStringLiteral("draft");
    return draft;
}

void PreviewWorkspaceState::storeMarkup(const DocumentMarkup& markup)
{
    if (!m_store)
        return;
    // Added in memory before saving: if the write fails, the markup remains visible and goes with
    // the next save.
    m_store->addMarkup(markup);
    saveDocumentMarkups();
}

void PreviewWorkspaceState::startMarkup(const QPointF& position)
{
    if (!PreviewWorkspaceTools::isDrawingTool(activeTool))
        return;
    // Drawing by preview position has no page of its own and counts as page 1; startPdfMarkup()
    // sets the real page.
    draftPage = 1;
    // Replaces any points left from before, so each drawing starts with exactly one.
    draftPoints = {normalizedMarkupPoint(position)};
    emit markupViewChanged();
}

void PreviewWorkspaceState::updateMarkup(const QPointF& position)
{
    // No points means that no drawing was started, for instance because the active tool does not
    // draw.
    if (draftPoints.isEmpty())
        return;
    PreviewWorkspaceTools::addDraftPoint(activeTool, draftPoints, normalizedMarkupPoint(position));
    emit markupViewChanged();
}

void PreviewWorkspaceState::finishMarkup()
{
    // A click without movement leaves a single point, which makes no drawing; it is dropped
    // without touching the store.
    if (draftPoints.size() < 2) {
        draftPoints.clear();
        emit markupViewChanged();
        return;
    }
    DocumentMarkup markup = newMarkup(activeTool, int(draftPage), draftPoints);
    markup.id = QStringLiteral("markup-") + QString::number(ZarnIdFactory::uniqueMicros());
    // Emptied before the markup is stored, so that a repaint caused by the store cannot show the
    // draft and the finished markup together.
    draftPoints.clear();
    storeMarkup(markup);
    emit markupViewChanged();
}

void PreviewWorkspaceState::startPdfMarkup(const std::optional<PdfMarkupPoint>& at)
{
    if (!at || !PreviewWorkspaceTools::isDrawingTool(activeTool))
        return;
    draftPage = at->page;
    draftPoints = {at->point};
    emit markupViewChanged();
}

void PreviewWorkspaceState::updatePdfMarkup(const std::optional<PdfMarkupPoint>& at)
{
    // A markup has a single page number, so points from another page are ignored and the drawing
    // stays on the page where it began.
    if (draftPoints.isEmpty() || !at || at->page != draftPage)
        return;
    PreviewWorkspaceTools::addDraftPoint(activeTool, draftPoints, at->point);
    emit markupViewChanged();
}

void PreviewWorkspaceState::finishPdfMarkup()
{
    // Nothing differs at the end, since draftPage already holds the page where the drawing
    // started.
    finishMarkup();
}

// Looks among all visible markups of the document. A position that hits none clears the selection.
void PreviewWorkspaceState::selectMarkupAt(const QPointF& position)
{
    const QList<DocumentMarkup> shown = visibleMarkups();
    const std::optional<qsizetype> hit = PreviewWorkspaceTools::markupAt(shown, normalizedMarkupPoint(position));
    selectedMarkupId = hit ? std::optional<QString>(shown.at(*hit).id) : std::nullopt;
    emit markupViewChanged();
}

void PreviewWorkspaceState::selectPdfMarkupAt(int page, const QPointF& point)
{
    // Only markups of this page count, since the same coordinates occur on every page. As above, a
    // miss clears the selection.
    const QList<DocumentMarkup> shown = pageMarkups(page);
    const std::optional<qsizetype> hit = PreviewWorkspaceTools::markupAt(shown, point);
    selectedMarkupId = hit ? std::optional<QString>(shown.at(*hit).id) : std::nullopt;
    emit markupViewChanged();
}

// Shared by both delete methods, which differ only in the markups they offer and in how they get
// the point.
void PreviewWorkspaceState::removeMarkupAt(const QList<DocumentMarkup>& markups, const QPointF& point)
{
    // Uses its own margin for deleting instead of the default with which selecting looks for a
    // hit.
    const std::optional<qsizetype> hit =
        PreviewWorkspaceTools::markupAt(markups, point, PreviewWorkspaceTools::deleteMargin);
    if (!hit || !m_store)
        return;
    // The hit is an index into the list passed in, not into the store's list, so the markup is
    // removed by its id.
    m_store->removeMarkups({markups.at(*hit).id});
    saveDocumentMarkups();
}

void PreviewWorkspaceState::deleteMarkupAt(const QPointF& position)
{
    removeMarkupAt(visibleMarkups(), normalizedMarkupPoint(position));
}

void PreviewWorkspaceState::deletePdfMarkupAt(int page, const QPointF& point)
{
    removeMarkupAt(pageMarkups(page), point);
}

// True says that the text was accepted, not that it was saved; a failed write is reported through
// saveFailed(). Blank text or a closed workspace gives false and creates nothing.
bool PreviewWorkspaceState::placeTextMarkup(const QString& type, const QPointF& point, int page, const QString& text)
{
    const QString label = text.trimmed();
    if (label.isEmpty() || !m_open)
        return false;
    DocumentMarkup markup = newMarkup(type, page, {point});
    markup.id = QStringLiteral("markup-") + QString::number(ZarnIdFactory::uniqueMicros());
    markup.label = label;
    storeMarkup(markup);
    return true;
}

QList<DocumentMarkup> PreviewWorkspaceState::pageMarkups(int page) const
{
    QList<DocumentMarkup> onPage;
    for (const DocumentMarkup& markup : visibleMarkups())
        if (markup.pageNumber == page)
            onPage.append(markup);
    return onPage;
}

void PreviewWorkspaceState::showRevisionCompare(const ManagedDocument& document)
{
    // Comparing takes two revisions; with fewer the request is dropped without a message.
    if (document.revisions.size() >= 2)
        emit compareRequested(document);
}

// ---- issue records and pins ---------------------------------------------------------------

void PreviewWorkspaceState::reportSaveFailure(const QString& message)
{
    // The change stays in memory and goes with the next save; the user must know it is not stored.
    const QString text = QStringLiteral("Speichern fehlgeschlagen: ") + message;
    ErrorLog::info(QStringLiteral("Dokument-Arbeitsbereich: ") + text);
    emit saveFailed(text);
}

QList<DocumentWorkspaceRecord> PreviewWorkspaceState::workspaceRecords() const
{
    return m_store ? m_store->records() : QList<DocumentWorkspaceRecord>{};
}

// Collects the version number of each known revision for the sync, which otherwise sees only
// revision ids. Open documents come second, so their number wins where a revision is in both
// lists.
DocumentIssueSync::Labels PreviewWorkspaceState::syncLabels() const
{
    DocumentIssueSync::Labels labels;
    for (const QList<ManagedDocument>* list : {&m_documents, &m_openDocuments})
        for (const ManagedDocument& document : *list)
            for (const DocumentRevision& revision : document.revisions)
                labels.versions.insert(revision.id, revision.version);
    if (const ManagedDocument* document = selected()) {
        const DocumentRevision* current = document->currentRevision();
        labels.selectedVersion = current ? current->version : 0;
    }
    return labels;
}

// Without a store there is nothing to sync, and done is called at once, so that a chain of saving
// steps still reaches its end.
void PreviewWorkspaceState::syncWorkspaceRecordsToCore(std::function<void()> done)
{
    if (!m_store) {
        if (done)
            done();
        return;
    }
    m_store->issueSync().request(syncLabels(), std::move(done));
}

// Runs a write and turns a ZarnError into a message to the user and a false result. Exceptions of
// another type pass through to the caller.
bool PreviewWorkspaceState::writeShown(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const ZarnError& error) {
        reportSaveFailure(error.message());
        return false;
    }
}

// Writes the records, syncs them with the issues and writes them again. done is optional and gets
// false if either write failed or the workspace was destroyed during the sync; having no store
// counts as success.
void PreviewWorkspaceState::saveWorkspaceRecords(std::function<void(bool)> done)
{
    const auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!m_store)
        return finish(true);
    // The first write comes before the sync, so that the records are already in the file when the
    // issues take them over. If it fails, the sync is left out.
    if (!writeShown([this] { m_store->saveRecords(); }))
        return finish(false);
    // The issue store writes its values into the file's entries during the sync; the second write
    // adds the numbers and ids in case its write-back failed.
    QPointer<PreviewWorkspaceState> self(this);
    m_store->issueSync().request(
        syncLabels(), [self, finish] { finish(self && self->writeShown([&self] { self->m_store->saveRecords(); })); });
}

// done reports whether the markups were written. The sync that follows brings back no result of
// its own, so true says nothing about it.
void PreviewWorkspaceState::saveDocumentMarkups(std::function<void(bool)> done)
{
    if (m_store && !writeShown([this] { m_store->save(); })) {
        if (done)
            done(false);
        return;
    }
    syncWorkspaceRecordsToCore([done] {
        if (done)
            done(true);
    });
}

// Asks the user for the details, adds the record, saves and syncs it, and then answers. done gets
// nothing if the dialog was cancelled or a precondition fails, so that a waiting caller such as
// placePin() can stop.
void PreviewWorkspaceState::createWorkspaceRecord(const QString& type, RecordDone done)
{
    const auto nothing = [done] {
        if (done)
            done(std::nullopt);
    };
    if (!m_askRecord || !m_store || !m_open)
        return nothing();
    QPointer<PreviewWorkspaceState> self(this);
    m_askRecord(type, [self, type, done, nothing](std::optional<DocumentRecordDraft> draft) {
        // The dialog may have been open for long: the workspace can be gone or closed by now. A
        // blank title counts as cancelling.
        if (!self || !self->m_open || !draft || draft->title.trimmed().isEmpty())
            return nothing();
        // Looked up after the dialog, so the record belongs to the document selected now, not the
        // one selected when the dialog opened.
        const ManagedDocument* document = self->selected();
        const DocumentRevision* revision = document ? document->currentRevision() : nullptr;
        // A record is tied to a revision; without one it is refused with a message instead of
        // being stored without that link.
        if (!revision) {
            self->reportSaveFailure(QStringLiteral("Das Dokument hat keine Revision."));
            return nothing();
        }
        DocumentWorkspaceRecord record;
        record.id = QStringLiteral("workspace-") + QString::number(ZarnIdFactory::uniqueMicros());
        record.projectId = document->projectId;
        record.documentId = document->id;
        record.revisionId = revision->id;
        record.type = type;
        record.title = draft->title.trimmed();
        record.status = draft->status;
        record.responsible = draft->responsible.trimmed();
        record.company = draft->company.trimmed();
        record.trade = draft->trade.trimmed();
        record.dueDate = draft->dueDate.trimmed();
        // A record created as already finished needs its completion stamps right away; otherwise
        // they stay unset.
        if (record.status == QLatin1String("Erledigt")) {
            record.resolvedAt = DocumentStamp::now();
            record.completedAt = DocumentStamp::now();
        }
        record.note = draft->note.trimmed();
        record.createdAt = DocumentStamp::now();
        self->m_store->addRecord(record);
        // Shown before saving, so the entry appears without waiting for the write and the sync.
        emit self->changed();
        // The result of saving is ignored: after a failed write the record is still in memory and
        // is handed on. The user has been told through saveFailed().
        self->saveWorkspaceRecords([self, id = record.id, record, done](bool) {
            if (!done)
                return;
            // The saved record carries the number and issue id the sync gave it.
            const DocumentWorkspaceRecord* saved = self && self->m_store ? self->m_store->record(id) : nullptr;
            // Falls back to the record as it was built if the workspace or the record has gone in
            // the meantime.
            done(saved ? *saved : record);
        });
    });
}

void PreviewWorkspaceState::createAndShowWorkspaceRecord()
{
    // The dock opens before the dialog, so that the section is already visible when the new
    // comment arrives; it stays open if the user cancels.
    m_showProjectDock = true;
    dockSection = QStringLiteral("Kommentare");
    emit changed();
    createWorkspaceRecord(QStringLiteral("Kommentar"));
}

void PreviewWorkspaceState::placeLinkedPin(const QString& tool, const QPointF& position)
{
    // The area as laid out at the tap, not after the dialog.
    placePin(tool, 1, normalizedMarkupPoint(position));
}

void PreviewWorkspaceState::placeLinkedPdfPin(const QString& tool, int page, const QPointF& point)
{
    // The point already belongs to the page and is passed on unchanged, unlike the one in
    // placeLinkedPin().
    placePin(tool, page, point);
}

// Creates the record first and the pin from it, because the pin carries the record's id and
// project number. If the dialog is cancelled there is no pin, but the dock stays open at the
// section.
void PreviewWorkspaceState::placePin(const QString& tool, int page, const QPointF& point)
{
    const QString type = DocumentRecordTypes::typeForTool(tool);
    m_showProjectDock = true;
    dockSection = DocumentRecordTypes::dockSection(type);
    emit changed();
    QPointer<PreviewWorkspaceState> self(this);
    createWorkspaceRecord(type, [self, type, page, point](std::optional<DocumentWorkspaceRecord> record) {
        if (!record || !self || !self->m_open || !self->m_store)
            return;
        DocumentMarkup pin;
        pin.id = QStringLiteral("markup-") + QString::number(ZarnIdFactory::uniqueMicros());
        // Taken from the record and not from the present selection, which may have changed while
        // the record was being saved.
        pin.projectId = record->projectId;
        pin.documentId = record->documentId;
        pin.revisionId = record->revisionId;
        pin.type = DocumentRecordTypes::pinTool(type);
        pin.pageNumber = page;
        pin.points = {point};
        pin.colorValue = DocumentRecordTypes::color(type);
        pin.recordId = record->id;
        // The number comes from the sync during saving, which is why the pin is built in the
        // callback and not beside the record.
        pin.label = QString::number(record->projectNumber);
        // Shown at once and then saved; the markup file is written separately from the records.
        self->m_store->addMarkup(pin);
        emit self->markupViewChanged();
        self->saveDocumentMarkups();
    });
}

// Loads the linked issue if there is one, removes the record and its pins from memory, deletes the
// issue in the database and only then writes both files. done runs after both writes were tried,
// whether or not they succeeded.
void PreviewWorkspaceState::deleteWorkspaceRecord(const DocumentWorkspaceRecord& record, std::function<void()> done)
{
    if (!m_store)
        return;
    QPointer<PreviewWorkspaceState> self(this);
    const auto failed = [self](std::exception_ptr error) {
        // The deletion stops here; nothing is written for it.
        if (self)
            self->reportSaveFailure(ErrorLog::describe(error));
    };
    const auto remove = [self, record, done, failed](std::optional<ProjectIssue> issue) {
        if (!self || !self->m_store)
            return;
        // Collected first and removed by id afterwards, so the list of markups does not change
        // while it is being walked. Without this step pins would remain that point to a deleted
        // record.
        QSet<QString> pins;
        for (const DocumentMarkup& markup : self->m_store->markups())
            if (markup.recordId == record.id)
                pins.insert(markup.id);
        self->m_store->removeRecords({record.id});
        if (!pins.isEmpty())
            self->m_store->removeMarkups(pins);
        emit self->changed();
        ZarnAsync::run(
            self.data(),
            [repository = ProjectIssueRepository(ZarnDatabase::instance()), issue, record]() mutable {
                // With a loaded issue that issue is deleted; without one the repository is given
                // the project and record ids instead. The second case also covers a link whose
                // issue could not be found.
                if (issue)
                    repository.deleteIssue(*issue);
                else
                    repository.deleteLegacy(record.projectId, record.id);
            },
            [self, done] {
                // Runs only once the database deletion went through. The markups follow in the
                // callback of the records, so the two saves and their syncs come one after the
                // other.
                self->saveWorkspaceRecords([self, done](bool) {
                    if (!self)
                        return;
                    self->saveDocumentMarkups([done](bool) {
                        if (done)
                            done();
                    });
                });
            },
            failed);
    };
    // A record that was never given an issue needs no lookup and goes straight to removal.
    if (record.coreIssueId.isEmpty())
        return remove(std::nullopt);
    ZarnAsync::run(
        this,
        [repository = ProjectIssueRepository(ZarnDatabase::instance()), record]() mutable {
            return repository.get(record.projectId, record.coreIssueId);
        },
        remove, failed);
}

// Gives the whole state as JSON, with the layout worked out for the width passed in. ordered_json
// keeps the keys in the order they are set here. It only reads, so calling it emits no signals.
ordered_json PreviewWorkspaceState::describe(int width) const
{
    ordered_json out = ordered_json::object();
    out["open"] = m_open;
    ordered_json tabs = ordered_json::array();
    for (const ManagedDocument& document : m_openDocuments)
        tabs.push_back(document.id.toStdString());
    out["tabs"] = std::move(tabs);
    out["selected"] = m_selectedId.toStdString();
    out["sidebarQuery"] = m_sidebarQuery.toStdString();
    out["sidebarTotal"] = m_documents.size();
    ordered_json rows = ordered_json::array();
    // The rows after filtering; sidebarTotal above counts all documents, so the two together show
    // what the query hides.
    for (const ManagedDocument& document : sidebarDocuments())
        rows.push_back(document.title.toStdString());
    out["sidebarRows"] = std::move(rows);
    out["addTabEnabled"] = canAddTab();
    const PreviewWorkspaceLayout layout = layoutFor(width);
    out["width"] = width;
    out["layout"] = layout.name().toStdString();
    out["dockWidth"] = layout.dockWidth;
    ordered_json shown = ordered_json::array();
    // Only the selected document's visible markups, while markupsTotal counts everything in the
    // store.
    for (const DocumentMarkup& markup : visibleMarkups())
        shown.push_back(markup.id.toStdString());
    out["markupsShown"] = std::move(shown);
    out["markupsTotal"] = m_store ? m_store->markups().size() : 0;
    // The selected document's records with their numbers ("M3"; none before the sync gave one).
    ordered_json records = ordered_json::array();
    if (const ManagedDocument* document = selected())
        for (const DocumentWorkspaceRecord& record : workspaceRecords()) {
            // The store holds records of other documents as well.
            if (record.documentId != document->id)
                continue;
            const QString number = record.projectNumber > 0 ? DocumentRecordTypes::numberPrefix(record.type) +
                                                                  QString::number(record.projectNumber)
                                                            : QString();
            records.push_back({{"id", ZarnJson::str(record.id)},
                               {"type", ZarnJson::str(record.type)},
                               {"title", ZarnJson::str(record.title)},
                               {"status", ZarnJson::str(record.status)},
                               {"number", ZarnJson::str(number)},
                               {"projectNumber", record.projectNumber},
                               {"coreIssueId", ZarnJson::str(record.coreIssueId)}});
        }
    out["records"] = std::move(records);
    out["activeTool"] = activeTool.toStdString();
    // An explicit null marks "nothing selected", so the key is present in every case.
    out["selectedMarkupId"] = selectedMarkupId ? ordered_json(selectedMarkupId->toStdString()) : ordered_json(nullptr);
    ordered_json draft = ordered_json::array();
    // Two numbers in braces become a JSON array, so a point is written as [x, y]; pairs that begin
    // with a string, as in the entries below, become objects.
    for (const QPointF& point : draftPoints)
        draft.push_back({point.x(), point.y()});
    out["draft"] = {{"page", draftPage}, {"points", std::move(draft)}};
    // fromRgba reads the value as 0xAARRGGBB: 0xFFFF0000 gives red 255, green 0, blue 0.
    const QColor colour = QColor::fromRgba(markupColorValue);
    out["colour"] = {{"argb", markupColorValue}, {"rgb", {colour.red(), colour.green(), colour.blue()}}};
    const std::optional<int> tick = PreviewWorkspaceTools::paletteIndex(markupColorValue);
    // Null when paletteIndex() has no position for the current colour.
    out["paletteTick"] = tick ? ordered_json(*tick) : ordered_json(nullptr);
    out["drawerOpen"] = toolsDrawerOpen;
    out["dockShown"] = m_showProjectDock;
    out["dockSection"] = dockSection.toStdString();
    // Toolbar and drawer hold the same kind of button, so one function writes both lists.
    const auto buttons = [](const QList<WorkspaceToolButton>& list) {
        ordered_json rows = ordered_json::array();
        for (const WorkspaceToolButton& button : list)
            rows.push_back({{"key", button.key.toStdString()},
                            {"enabled", button.enabled},
                            {"selected", button.selected},
                            {"tooltip", button.tooltip.toStdString()}});
        return rows;
    };
    out["toolbar"] = buttons(PreviewWorkspaceTools::toolbar(*this, detachable));
    // The key is absent while the drawer is closed, so a reader must check for it first.
    if (toolsDrawerOpen)
        out["drawer"] = buttons(PreviewWorkspaceTools::drawer(*this));
    return out;
}
