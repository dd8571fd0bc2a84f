/*
 * Holds the records and choices behind a document page and runs the operations that change
 * documents. The page fills it through setRecords, setPlans and setHooks; the const getters then
 * compute from the current members, with DocumentListing and DocumentFolders doing the work. An
 * operation passes a changed copy to a hook for storing and goes on from the hook's callback; the
 * state's own lists stay as they are until setRecords is called again. Callbacks may arrive after
 * the state is gone, so they reach it through the shared cell m_self, which the destructor
 * empties. A shared counter tells how many operations are under way.
 */
#include "core/documents/document_manager_state.h"

#include "core/util/zarn_clock.h"

#include <QFileInfo>
#include <algorithm>

// The cell m_self holds a plain pointer to this object and is shared with the callbacks. That
// pointer stays right because the class can be neither copied nor moved.
DocumentManagerState::DocumentManagerState(QString projectId, QString projectLabel)
    : m_self(std::make_shared<DocumentManagerState*>(this)), m_projectId(std::move(projectId)),
      m_projectLabel(std::move(projectLabel))
{
}

DocumentManagerState::~DocumentManagerState()
{
    *m_self = nullptr;
}

void DocumentManagerState::setRecords(const QList<DocumentFolder>& folders, QList<ManagedDocument> documents)
{
    // Folders are cut down to this project here, while the documents below are kept as given. That
    // is why the counting calls further down pass m_projectId along with m_documents.
    m_folders = DocumentFolderIndex(DocumentListing::projectFolders(folders, m_projectId));
    m_documents = std::move(documents);
    // selectedDocument is a copy, so it has to be matched by id against the new list: it takes
    // over the fresh record, or goes when the id is no longer there. selectedFolderId gets no such
    // treatment, and title() and breadcrumb() cope with an id that has no folder.
    if (selectedDocument) {
        const ManagedDocument* current = nullptr;
        for (const ManagedDocument& document : m_documents)
            if (document.id == selectedDocument->id)
                current = &document;
        if (current)
            selectedDocument = *current;
        else
            selectedDocument.reset();
    }
}

void DocumentManagerState::chooseSection(DocumentSection section)
{
    selectedFolderId.reset();
    showFavorites = section == DocumentSection::favorites;
    showRecent = section == DocumentSection::recent;
    showTrash = section == DocumentSection::trash;
}

DocumentSection DocumentManagerState::section() const
{
    // The flags are public and can be set together from outside. The order of these tests then
    // decides: favorites before recent before trash.
    if (showFavorites)
        return DocumentSection::favorites;
    if (showRecent)
        return DocumentSection::recent;
    if (showTrash)
        return DocumentSection::trash;
    return DocumentSection::all;
}

void DocumentManagerState::tapFolder(const QString& folderId)
{
    selectedFolderId = folderId;
    showFavorites = showRecent = showTrash = false;
    // Tapping opens a folder but does not close it again; that is left to toggleExpanded. A folder
    // without children stays out of the set.
    if (m_folders.hasChildren(folderId))
        expandedFolderIds.insert(folderId);
}

void DocumentManagerState::toggleExpanded(const QString& folderId)
{
    // remove() tells whether the id was in the set, so one call both collapses an expanded folder
    // and shows that a collapsed one must be added.
    if (!expandedFolderIds.remove(folderId))
        expandedFolderIds.insert(folderId);
}

void DocumentManagerState::chooseSort(const QString& order)
{
    if (DocumentListing::sortOrders().contains(order))
        sortOrder = order;
}

void DocumentManagerState::chooseStatus(const QString& status)
{
    if (DocumentListing::statusFilters().contains(status))
        statusFilter = status;
}

void DocumentManagerState::chooseView(const QString& mode)
{
    if (DocumentListing::viewModes().contains(mode))
        viewMode = mode;
}

QString DocumentManagerState::title() const
{
    if (!selectedFolderId)
        return QStringLiteral("Alle Dokumente");
    // The chosen id can outlive its folder, since setRecords leaves it alone; the title then falls
    // back to the general word.
    const DocumentFolder* folder = m_folders.find(*selectedFolderId);
    return folder ? folder->name : QStringLiteral("Dokumente");
}

QList<DocumentCrumb> DocumentManagerState::breadcrumb() const
{
    QList<DocumentCrumb> crumbs{{std::nullopt, QStringLiteral("Dokumente")}};
    // path() is empty for an unknown id, which leaves just the root crumb. For a folder B inside A
    // the result is "Dokumente", A, B.
    if (selectedFolderId)
        for (const DocumentFolder* folder : m_folders.path(*selectedFolderId))
            crumbs.append({folder->id, folder->name});
    return crumbs;
}

// Gathers the page's choices for DocumentListing. The input borrows the three member containers by
// pointer instead of copying them, so it must not be kept across setRecords or setPlans.
DocumentListingInput DocumentManagerState::listingInput() const
{
    DocumentListingInput input;
    input.projectId = m_projectId;
    input.documents = &m_documents;
    input.plans = &m_plans;
    input.folders = &m_folders;
    input.selectedFolderId = selectedFolderId;
    // query() has already chosen between the page's text and the shell's, and has trimmed and
    // lower-cased the winner.
    input.query = query();
    input.sortOrder = sortOrder;
    input.statusFilter = statusFilter;
    input.showTrash = showTrash;
    input.showFavorites = showFavorites;
    input.showRecent = showRecent;
    // The time is read afresh for each input, so the recent list moves on without new records. The
    // limit of 1209600 seconds is 14 days.
    input.now = ZarnClock::nowLocal();
    return input;
}

QList<const ManagedDocument*> DocumentManagerState::visibleDocuments() const
{
    return DocumentListing::visibleDocuments(listingInput());
}

QList<const DocumentPlanReference*> DocumentManagerState::visiblePlans() const
{
    return DocumentListing::visiblePlans(listingInput());
}

int DocumentManagerState::allCount() const
{
    // With three of the project's documents outside the trash and two plans this gives 5. The
    // current folder, search text and filters play no part.
    return DocumentListing::allCount(m_documents, m_projectId, static_cast<int>(m_plans.size()));
}

int DocumentManagerState::trashCount() const
{
    return DocumentListing::trashCount(m_documents, m_projectId);
}

QHash<QString, int> DocumentManagerState::folderCounts() const
{
    return DocumentFolders::counts(m_folders, m_documents, m_projectId, m_plans);
}

QList<DocumentTreeRow> DocumentManagerState::treeRows() const
{
    // The counts are worked out anew on each call, from all documents and plans, so a caller that
    // needs the rows more than once should keep them.
    return DocumentFolders::treeRows(m_folders, expandedFolderIds, folderCounts());
}

QString DocumentManagerState::emptyTitle() const
{
    return selectedFolderId ? QStringLiteral("Dieser Ordner ist noch leer.") : QStringLiteral("Noch keine Dokumente.");
}

QString DocumentManagerState::emptyHint() const
{
    return selectedFolderId ? QStringLiteral("Füge Dateien hinzu oder erstelle einen eigenen Unterordner.")
                            : QStringLiteral("Wähle links einen Ordner und füge dort Dateien hinzu. Pläne findest du "
                                             "unter 03 Pläne und in der Planübersicht.");
}

// Builds the record without touching the index. The folder shows up once the page has stored it
// and passed the new list to setRecords; folderCreated then selects it.
std::optional<DocumentFolder> DocumentManagerState::newFolder(const QString& name) const
{
    return DocumentFolders::create(m_projectId, name, selectedFolderId, static_cast<int>(m_folders.folders().size()));
}

std::optional<DocumentFolder> DocumentManagerState::renamedFolder(const QString& folderId, const QString& name) const
{
    const DocumentFolder* folder = m_folders.find(folderId);
    // Nothing comes back for an unknown id, and likewise when rename() itself gives no record. The
    // caller has to test the result before storing it.
    return folder ? DocumentFolders::rename(*folder, name) : std::nullopt;
}

QList<DocumentFolder> DocumentManagerState::moveTargets(const QString& folderId) const
{
    return DocumentFolders::moveTargets(m_folders, folderId);
}

std::optional<DocumentFolder> DocumentManagerState::movedFolder(const QString& folderId,
                                                                const std::optional<QString>& targetId) const
{
    const DocumentFolder* folder = m_folders.find(folderId);
    // The whole index goes along with the folder because a move has to be judged against the tree,
    // not just against the one record.
    return folder ? DocumentFolders::move(m_folders, *folder, targetId) : std::nullopt;
}

QString DocumentManagerState::deleteRefusal(const QString& folderId) const
{
    return DocumentFolders::deleteRefusal(m_folders, m_documents, m_projectId, folderId);
}

void DocumentManagerState::folderDeleted(const QString& folderId)
{
    // An empty selection compares unequal to any id, so no separate test is needed. Dropping the
    // expanded id as well keeps the set free of folders that are gone.
    if (selectedFolderId == folderId)
        selectedFolderId.reset();
    expandedFolderIds.remove(folderId);
}

namespace {

// Gives the fixed words that describe() writes out. There is no default label, so a compiler can
// warn when an enumerator is added and not handled; "all" leaves the switch and shares the final
// return.
const char* sectionName(DocumentSection section)
{
    switch (section) {
    case DocumentSection::favorites:
        return "favorites";
    case DocumentSection::recent:
        return "recent";
    case DocumentSection::trash:
        return "trash";
    case DocumentSection::all:
        break;
    }
    return "all";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// document operations

namespace {

using Step = std::function<ManagedDocument(ManagedDocument)>;
using Self = std::shared_ptr<DocumentManagerState*>;

// One document after the other: the next is changed and handed over once the one before is stored.
struct InTurn {
    // A copy taken at the start. New records arriving through setRecords during the run do not
    // shift the positions that `at` counts.
    QList<ManagedDocument> documents;
    qsizetype at = 0;
    Step step;
    // Also a copy, so the run can go on storing after the state and its hooks are gone.
    DocumentOperationHooks::Change change;
    std::function<void(DocumentManagerState&)> finished;
    Self self;
    // Not read anywhere: holding it keeps the operation counted as running for as long as the run
    // exists.
    std::shared_ptr<void> running;
};

// Handles the document at `at` and goes on from the store's callback. The callback owns the run,
// so the run lives just as long as somebody may still answer. If the second of three documents is
// refused, the first stays stored, the third is not handed over and `finished` does not run.
void advance(const std::shared_ptr<InTurn>& run)
{
    if (run->at >= run->documents.size()) {
        // Whether the state still lives matters only here. Documents still waiting are handed to
        // `change` even after the page has closed; just the closing step is dropped.
        if (*run->self && run->finished)
            run->finished(**run->self);
        return;
    }
    const ManagedDocument changed = run->step(run->documents[run->at]);
    // An unset hook counts as done: the run passes on to the next document and still reaches
    // `finished`.
    if (!run->change) {
        ++run->at;
        advance(run);
        return;
    }
    run->change(changed, [run](bool stored) {
        if (!stored)
            return; // the callback has said why
        ++run->at;
        advance(run);
    });
}

// What an import needs, copied out of the state so that it can go on without it. The hooks are
// those set at the start, and the folder stays the one chosen then, even if the user moves to
// another.
struct ImportRun {
    QStringList files;
    qsizetype at = 0;
    QString projectId;
    QString folderId;
    DocumentOperationHooks hooks;
    Self self;
    std::shared_ptr<void> running;
};

// Takes the rebuild hook from the living state rather than from the run's copy, since a page that
// has closed must not be rebuilt.
void rebuildIfAlive(const Self& self)
{
    if (*self && (*self)->hooks().rebuild)
        (*self)->hooks().rebuild();
}

// Imports file by file through documentAdded. The loop covers entries that need no answer, and the
// callback enters the function again after a stored document. For "a", "" and "b", "a" is handed
// over, its answer moves `at` to 1, the empty path is skipped and "b" follows.
void advanceImport(const std::shared_ptr<ImportRun>& run)
{
    while (run->at < run->files.size()) {
        const QString path = run->files[run->at];
        if (path.isEmpty()) {
            ++run->at;
            continue;
        }
        // An imported file begins as version 1 of a new document; addRevision passes the next free
        // number instead.
        const std::optional<DocumentRevision> revision = DocumentOperations::revisionOf(path, 1);
        if (!revision) {
            // Stopping silently would pass the import off as complete.
            if (run->hooks.message)
                run->hooks.message(DocumentOperations::importStopped(QFileInfo(path).fileName()), 8000);
            // Documents stored before the stop remain, so the page is rebuilt here too and shows
            // them.
            rebuildIfAlive(run->self);
            return;
        }
        const ManagedDocument document = DocumentOperations::imported(run->projectId, run->folderId, *revision);
        if (!run->hooks.documentAdded) {
            ++run->at;
            continue;
        }
        run->hooks.documentAdded(document, [run](bool stored) {
            if (!stored)
                return;
            ++run->at;
            advanceImport(run);
        });
        // Leaving the loop is essential: the callback advances `at`, and going on here would hand
        // over the same file again.
        return;
    }
    rebuildIfAlive(run->self);
}

// The files up to the first one gone become documents, handed over together in their order.
void importTogether(const std::shared_ptr<ImportRun>& run)
{
    QList<ManagedDocument> documents;
    std::optional<QString> gone;
    for (const QString& path : run->files) {
        if (path.isEmpty())
            continue;
        const std::optional<DocumentRevision> revision = DocumentOperations::revisionOf(path, 1);
        if (!revision) {
            gone = QFileInfo(path).fileName();
            break;
        }
        documents.append(DocumentOperations::imported(run->projectId, run->folderId, *revision));
    }
    // Runs after the store has answered, so the message about the missing file comes when the
    // earlier ones are already in. It holds the run, which keeps the operation counted until then.
    const auto finish = [run, gone] {
        if (gone && run->hooks.message)
            run->hooks.message(DocumentOperations::importStopped(*gone), 8000);
        rebuildIfAlive(run->self);
    };
    // There is nothing to store when the first usable path is already gone or all paths are empty,
    // so the hook is not bothered with an empty list.
    if (documents.isEmpty()) {
        finish();
        return;
    }
    run->hooks.documentsAdded(documents, [finish](bool stored) {
        if (stored)
            finish();
    });
}

} // namespace

// The returned pointer carries no object, just a deleter. shared_ptr runs a deleter even for a
// null pointer, so the count drops when the last copy goes, on whatever path the operation ends.
// The counter is captured as a shared pointer and can therefore be lowered after the state is
// gone.
std::shared_ptr<void> DocumentManagerState::runningGuard() const
{
    std::shared_ptr<int> counter = m_running;
    ++*counter;
    return std::shared_ptr<void>(nullptr, [counter](void*) { --*counter; });
}

const ManagedDocument* DocumentManagerState::findDocument(const QString& documentId) const
{
    for (const ManagedDocument& document : m_documents)
        if (document.id == documentId)
            return &document;
    return nullptr;
}

// Sets up a run and starts it. An empty list is allowed and leads straight to `finished`. If the
// hook answers at once, the whole run is over before this returns.
void DocumentManagerState::changeInTurn(QList<ManagedDocument> documents, const Step& step,
                                        const DocumentOperationHooks::Change& change,
                                        std::function<void(DocumentManagerState&)> finished)
{
    auto run = std::make_shared<InTurn>();
    run->documents = std::move(documents);
    run->step = step;
    run->change = change;
    run->finished = std::move(finished);
    run->self = m_self;
    run->running = runningGuard();
    advance(run);
}

// The closing step receives the state as an argument instead of capturing `this`, because it may
// run long after this call and advance() has then checked that the state lives.
void DocumentManagerState::changeOne(const ManagedDocument& document, const Step& step)
{
    changeInTurn({document}, step, m_hooks.documentChanged, [](DocumentManagerState& state) {
        if (state.m_hooks.rebuild)
            state.m_hooks.rebuild();
    });
}

void DocumentManagerState::importDocuments()
{
    if (!selectedFolderId || !m_hooks.pickFiles)
        return;
    FileDialogRequest request; // no title of its own: "Dateien auswählen"
    request.parent = m_hooks.dialogParent;
    const std::optional<QStringList> files = m_hooks.pickFiles(request);
    if (!files || files->isEmpty())
        return;
    // The guard is taken after the file dialog, so an import the user cancels is not counted.
    auto run = std::make_shared<ImportRun>();
    run->files = *files;
    run->projectId = m_projectId;
    run->folderId = *selectedFolderId;
    run->hooks = m_hooks;
    run->self = m_self;
    run->running = runningGuard();
    // Storing in one go is preferred when the page offers it; otherwise each file waits for the
    // store of the one before.
    if (run->hooks.documentsAdded)
        importTogether(run);
    else
        advanceImport(run);
}

void DocumentManagerState::addRevision(const ManagedDocument& document)
{
    if (!m_hooks.pickFiles)
        return;
    FileDialogRequest request;
    request.parent = m_hooks.dialogParent;
    const std::optional<QStringList> files = m_hooks.pickFiles(request);
    // A revision is a single file, so a choice of several is dropped just like a cancelled dialog.
    if (!files || files->size() != 1 || files->front().isEmpty())
        return;
    // The number comes from the document as it was passed in, and the file is read before anything
    // is handed to the store.
    const std::optional<DocumentRevision> revision =
        DocumentOperations::revisionOf(files->front(), DocumentOperations::nextVersion(document));
    if (!revision)
        return;
    changeOne(document, [revision = *revision](ManagedDocument changed) {
        return DocumentOperations::withRevision(std::move(changed), revision);
    });
}

void DocumentManagerState::editDocument(const ManagedDocument& document)
{
    if (!m_hooks.askEdit)
        return;
    Self self = m_self;
    // The dialog may answer much later, so the callback keeps its own copy of the document and
    // looks at the cell before using the state.
    m_hooks.askEdit(document, [self, document](const DocumentOperations::DocumentEdit& edit) {
        if (*self)
            (*self)->changeOne(document, [edit](ManagedDocument changed) {
                return DocumentOperations::edited(std::move(changed), edit);
            });
    });
}

void DocumentManagerState::toggleFavorite(const ManagedDocument& document)
{
    changeOne(document, &DocumentOperations::favoriteToggled);
}

void DocumentManagerState::downloadRevision(const ManagedDocument& document, const DocumentRevision& revision)
{
    const QString path = revision.localPath;
    const QString suggested = DocumentOperations::downloadName(document, revision);
    Self self = m_self;
    // The guard is taken when the callback is made, so waiting for the file to arrive already
    // counts as running.
    auto answered = [self, path, suggested, running = runningGuard()](bool) {
        if (!*self)
            return;
        const DocumentOperationHooks& hooks = (*self)->hooks();
        // The callback's bool is ignored and the disk is asked instead. This one test also serves
        // the case without ensureLocal, where the answer is a plain true.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            if (hooks.message)
                hooks.message(DocumentOperations::missingFile, 4000);
            return;
        }
        if (!hooks.saveFile)
            return;
        FileDialogRequest request;
        request.title = QStringLiteral("Dokument speichern");
        request.fileName = suggested;
        request.parent = hooks.dialogParent;
        const std::optional<QString> target = hooks.saveFile(request);
        if (!target || !hooks.copyFile)
            return;
        // The message hook is copied so that a failed copy can be reported after the page has
        // closed, and the guard travels along until the worker's callback is dropped.
        hooks.copyFile(path, *target, [message = hooks.message, running](const QString& error) {
            if (!error.isEmpty() && message)
                message(QStringLiteral("Das Dokument konnte nicht gespeichert werden: ") + error, 6000);
        });
    };
    if (m_hooks.ensureLocal)
        m_hooks.ensureLocal(path, std::move(answered));
    else
        answered(true);
}

void DocumentManagerState::moveToTrash(const ManagedDocument& document)
{
    // A document in the trash should not be caught by the next batch operation, so its id leaves
    // the selection first.
    batchSelection.remove(document.id);
    changeOne(document, &DocumentOperations::trashed);
}

void DocumentManagerState::restoreDocument(const ManagedDocument& document)
{
    changeOne(document, &DocumentOperations::restored);
}

void DocumentManagerState::deleteDocument(const ManagedDocument& document)
{
    if (!m_hooks.confirmRemove)
        return;
    Self self = m_self;
    m_hooks.confirmRemove([self, document] {
        // changeInTurn is called directly because changeOne is tied to documentChanged. The record
        // goes to documentDeleted as it is, hence the step that returns its argument.
        if (*self)
            (*self)->changeInTurn(
                {document}, [](ManagedDocument same) { return same; }, (*self)->m_hooks.documentDeleted,
                [](DocumentManagerState& state) {
                    if (state.m_hooks.rebuild)
                        state.m_hooks.rebuild();
                });
    });
}

QList<DocumentFolder> DocumentManagerState::folderChoices() const
{
    return m_folders.folders();
}

namespace {

QStringList folderNames(const QList<DocumentFolder>& folders)
{
    QStringList names;
    names.reserve(folders.size());
    for (const DocumentFolder& folder : folders)
        names << folder.name;
    return names;
}

} // namespace

void DocumentManagerState::moveDocument(const ManagedDocument& document)
{
    if (!m_hooks.pickEntry)
        return;
    // The names shown and the ids looked up come from this one copy. Index 2 thus means the third
    // name in the dialog even if the folders have changed meanwhile.
    const QList<DocumentFolder> folders = folderChoices();
    Self self = m_self;
    m_hooks.pickEntry(QStringLiteral("In Ordner verschieben"), folderNames(folders),
                      [self, document, folders](int index) {
                          if (!*self || index < 0 || index >= folders.size())
                              return;
                          (*self)->changeOne(document, [folderId = folders[index].id](ManagedDocument changed) {
                              return DocumentOperations::moved(std::move(changed), folderId);
                          });
                      });
}

QList<ManagedDocument> DocumentManagerState::selectedDocuments() const
{
    // Going through the documents rather than the ids gives the list order and passes over ids
    // whose document has gone.
    QList<ManagedDocument> selected;
    for (const ManagedDocument& document : m_documents)
        if (batchSelection.contains(document.id))
            selected.append(document);
    return selected;
}

void DocumentManagerState::toggleSelected(const QString& documentId)
{
    if (!batchSelection.remove(documentId))
        batchSelection.insert(documentId);
}

void DocumentManagerState::clearSelection()
{
    batchSelection.clear();
}

namespace {

// After a batch change: the selection goes and the page is built again.
void batchFinished(DocumentManagerState& state)
{
    state.clearSelection();
    if (state.hooks().rebuild)
        state.hooks().rebuild();
}

} // namespace

void DocumentManagerState::batchStatus()
{
    if (!m_hooks.pickEntry)
        return;
    Self self = m_self;
    m_hooks.pickEntry(QStringLiteral("Status ändern"), DocumentOperations::statuses(), [self](int index) {
        const QStringList& statuses = DocumentOperations::statuses();
        // A negative index or one past the end changes nothing.
        if (!*self || index < 0 || index >= statuses.size())
            return;
        DocumentManagerState& state = **self;
        state.changeInTurn(
            state.selectedDocuments(),
            [status = statuses[index]](ManagedDocument changed) {
                return DocumentOperations::withStatus(std::move(changed), status);
            },
            state.m_hooks.documentChanged, batchFinished);
    });
}

void DocumentManagerState::batchMove()
{
    if (!m_hooks.pickEntry)
        return;
    const QList<DocumentFolder> folders = folderChoices();
    Self self = m_self;
    m_hooks.pickEntry(QStringLiteral("Auswahl verschieben"), folderNames(folders), [self, folders](int index) {
        if (!*self || index < 0 || index >= folders.size())
            return;
        DocumentManagerState& state = **self;
        state.changeInTurn(
            state.selectedDocuments(),
            [folderId = folders[index].id](ManagedDocument changed) {
                return DocumentOperations::moved(std::move(changed), folderId);
            },
            state.m_hooks.documentChanged, batchFinished);
    });
}

void DocumentManagerState::batchTrash()
{
    // No dialog comes first here. With nothing selected the run ends at once, which still clears
    // the selection and rebuilds.
    changeInTurn(selectedDocuments(), &DocumentOperations::trashed, m_hooks.documentChanged, batchFinished);
}

void DocumentManagerState::batchDownload()
{
    // The list and the entries are shared because they pass through a chain of callbacks, each of
    // which needs them after this call has returned. The selection is left as it is.
    auto documents = std::make_shared<QList<ManagedDocument>>(selectedDocuments());
    collectArchive(documents, 0, std::make_shared<QList<DocumentArchive::Entry>>());
}

// Walks the documents from `at`, asks for one file and continues from the answer; past the end it
// asks for a target and writes. With a document lacking a revision followed by A and B, it skips
// to 1, fetches A, fetches B at 2, and at 3 opens the save dialog.
void DocumentManagerState::collectArchive(std::shared_ptr<QList<ManagedDocument>> documents, qsizetype at,
                                          std::shared_ptr<QList<DocumentArchive::Entry>> entries)
{
    // Documents without a revision add nothing; the others are asked for their file in turn.
    while (at < documents->size() && !(*documents)[at].currentRevision())
        ++at;
    if (at >= documents->size()) {
        // When no file was found there is nothing to pack, and the user is not asked for a target.
        if (entries->isEmpty() || !m_hooks.saveFile)
            return;
        FileDialogRequest request;
        request.title = QStringLiteral("Ausgewählte Dokumente speichern");
        request.fileName = DocumentOperations::archiveName;
        request.parent = m_hooks.dialogParent;
        const std::optional<QString> target = m_hooks.saveFile(request);
        if (!target || !m_hooks.writeArchive)
            return;
        m_hooks.writeArchive(*target, DocumentArchive::merged(*entries),
                             [message = m_hooks.message, running = runningGuard()](const QString& error) {
                                 if (!error.isEmpty() && message)
                                     message(error, 6000);
                             });
        return;
    }
    const ManagedDocument& document = (*documents)[at];
    const DocumentRevision revision = *document.currentRevision();
    const DocumentArchive::Entry entry{DocumentOperations::archiveEntryName(document, revision), revision.localPath};
    Self self = m_self;
    auto answered = [self, documents, at, entries, entry, running = runningGuard()](bool) {
        // A file that is not on disk is left out and the walk goes on, so the archive holds what
        // could be found.
        if (!entry.path.isEmpty() && QFileInfo(entry.path).isFile())
            entries->append(entry);
        // The next call takes its own guard while this one is still held, so the count does not
        // fall to zero between two files.
        if (*self)
            (*self)->collectArchive(documents, at + 1, entries);
    };
    if (m_hooks.ensureLocal)
        m_hooks.ensureLocal(entry.path, std::move(answered));
    else
        answered(true);
}

ordered_json DocumentManagerState::describe() const
{
    ordered_json json = ordered_json::object();
    json["projectId"] = ZarnJson::str(m_projectId);
    json["projectLabel"] = ZarnJson::str(m_projectLabel);
    json["title"] = ZarnJson::str(title());
    ordered_json crumbs = ordered_json::array();
    for (const DocumentCrumb& crumb : breadcrumb())
        crumbs.push_back(ZarnJson::str(crumb.label));
    json["breadcrumb"] = std::move(crumbs);
    json["counts"] = {{"all", allCount()}, {"trash", trashCount()}};
    // Both lists are kept, since the ids, the empty text and the full records below must describe
    // the same moment.
    const QList<const ManagedDocument*> documents = visibleDocuments();
    const QList<const DocumentPlanReference*> plans = visiblePlans();
    ordered_json ids = ordered_json::array();
    for (const ManagedDocument* document : documents)
        ids.push_back(ZarnJson::str(document->id));
    json["visible"] = std::move(ids);
    ordered_json planIds = ordered_json::array();
    for (const DocumentPlanReference* plan : plans)
        planIds.push_back(ZarnJson::str(plan->planId));
    json["plans"] = std::move(planIds);
    json["selectedFolder"] = ZarnJson::orNull(selectedFolderId);
    json["section"] = sectionName(section());
    json["sortOrder"] = ZarnJson::str(sortOrder);
    json["statusFilter"] = ZarnJson::str(statusFilter);
    json["viewMode"] = ZarnJson::str(viewMode);
    json["canAddFiles"] = canAddFiles();
    ordered_json tree = ordered_json::array();
    for (const DocumentTreeRow& row : treeRows())
        tree.push_back({{"id", ZarnJson::toStd(row.id)},
                        {"name", ZarnJson::toStd(row.name)},
                        {"depth", row.depth},
                        {"count", row.count},
                        {"expanded", row.expanded}});
    json["tree"] = std::move(tree);
    // The empty text appears when neither documents nor plans are shown; one visible plan is
    // enough to make it null.
    const bool empty = documents.isEmpty() && plans.isEmpty();
    json["emptyText"] =
        empty ? ordered_json(ZarnJson::toStd(emptyTitle() + QLatin1Char('\n') + emptyHint())) : ordered_json(nullptr);
    // A QSet has no fixed order and can differ from one run to the next. Sorting makes the output
    // comparable.
    QStringList selection(batchSelection.begin(), batchSelection.end());
    std::sort(selection.begin(), selection.end());
    ordered_json selected = ordered_json::array();
    for (const QString& id : selection)
        selected.push_back(ZarnJson::str(id));
    json["batchSelection"] = std::move(selected);
    // Holds the full records of the visible documents, in the same order as the ids under
    // "visible".
    ordered_json shown = ordered_json::array();
    for (const ManagedDocument* document : documents) {
        ordered_json revisions = ordered_json::array();
        for (const DocumentRevision& revision : document->revisions)
            revisions.push_back({{"id", ZarnJson::toStd(revision.id)},
                                 {"version", revision.version},
                                 {"fileName", ZarnJson::toStd(revision.fileName)},
                                 {"localPath", ZarnJson::toStd(revision.localPath)},
                                 {"sizeBytes", revision.sizeBytes}});
        shown.push_back({{"id", ZarnJson::toStd(document->id)},
                         {"title", ZarnJson::toStd(document->title)},
                         {"folderId", ZarnJson::toStd(document->folderId)},
                         {"status", ZarnJson::toStd(document->status)},
                         {"accessLevel", ZarnJson::toStd(document->accessLevel)},
                         {"description", ZarnJson::toStd(document->description)},
                         {"createdBy", ZarnJson::toStd(document->createdBy)},
                         {"isFavorite", document->isFavorite},
                         {"deletedAt", ZarnJson::orNull(document->deletedAt)},
                         {"modifiedAt", ZarnJson::toStd(document->modifiedAt)},
                         {"revisions", std::move(revisions)}});
    }
    json["documents"] = std::move(shown);
    return json;
}
