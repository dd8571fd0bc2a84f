/*
 * Carries out the shell's document and plan actions: opening, saving and deleting, copying
 * revisions into a managed folder beside the workspace file, and showing plans or documents in
 * windows of their own. Pages reach it through a DocumentHost bound to one shell state, whose
 * overrides largely forward to the static functions. A plan goes to a separate process as an
 * encoded JSON argument, and state.planViewerPid remembers that process; documents go as JSON to a
 * window kept in state.documentWindow. These two handles decide whether a later request starts
 * fresh, replaces the viewer or reuses the window. Callbacks that run later check a QPointer to
 * the shell before they touch it.
 */
#include "shell/shell_documents.h"

#include "core/cloud/cloud_files.h"
#include "core/diagnostics/error_log.h"
#include "core/documents/document_operations.h"
#include "core/domain/plan_lookups.h"
#include "core/domain/system_document_folders.h"
#include "core/plan/plan_open_request.h"
#include "core/platform/detached_process.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_opener.h"
#include "core/platform/titled_file_picker.h"
#include "core/platform/window_launch.h"
#include "core/util/base64url.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "core/workspace/workspace_models.h"
#include "shell/services/plan_viewer_program.h"
#include "shell/shell_windows.h"
#include "shell/zarnova_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Joins the parts of a label, so number "12" and name "Halle" read "12 · Halle".
const QString separator = QStringLiteral(" · ");

std::string documentUtf8(const QString& text)
{
    return text.toStdString();
}

// An empty project list gives an empty label before activeProject() is asked for a project.
QString projectLabel(const ZarnovaShellState& state)
{
    if (state.workspace().projects().isEmpty())
        return {};
    const ProjectInfo& project = state.workspace().activeProject();
    return project.number + separator + project.name;
}

// A missing key, a null, another type and an empty array all count as no revisions.
// copyDocumentRevisionIntoProject() needs this check before it takes back() of the array.
bool hasRevisions(const ordered_json& document)
{
    const auto revisions = document.find("revisions");
    return revisions != document.end() && revisions->is_array() && !revisions->empty();
}

// A deletedAt of any value but null marks the document as deleted, even an empty string.
bool isDeleted(const ordered_json& document)
{
    const auto deleted = document.find("deletedAt");
    return deleted != document.end() && !deleted->is_null();
}

// Drops the text once the shell is no longer shown. The state object itself must still live, so
// late callbacks check their QPointer before calling this.
void message(ZarnovaShellState& state, const QString& text)
{
    if (state.shown())
        state.showSnack(text);
}

// Rethrows to sort the failure by type: a ZarnError gives its own message, the rest goes through
// ErrorLog. `error` must hold an exception, because rethrowing a null pointer is undefined.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ZarnError& zarn) {
        return zarn.message();
    } catch (...) {
        return ErrorLog::describe(error);
    }
}

// Leaves state.planViewerPid set on success and empty on failure, so a later request does not try
// to end a process that was not started. Nothing is thrown to the caller: a failure becomes a
// snack bar text and false.
bool startPlanViewer(ZarnovaShellState& state, const ProjectPlan& plan, const PlanRevision& revision)
{
    try {
        const QString payload =
            ShellDocuments::encodePlanViewerPayload(ShellDocuments::planViewerPayload(state, plan, revision));
        const QString program = ShellDocuments::planViewerProgram(state);
        QString error;
        // The process gets two arguments, the flag and then the payload.
        // createDetachedPlanViewer() passes the same flag when it ends the process, so both places
        // must keep using it.
        const std::optional<qint64> pid =
            DetachedProcess::start(program, {QString::fromLatin1(WindowLaunch::planViewerFlag), payload}, &error);
        // The start may fail without a reason, hence the fallback text. Throwing here sends this
        // case through the same catch as a failed encoding, which resets the pid and reports.
        if (!pid)
            throw ZarnError(error.isEmpty() ? QStringLiteral("Das Programm konnte nicht gestartet werden.") : error);
        state.planViewerPid = *pid;
        return true;
    } catch (...) {
        state.planViewerPid.reset();
        message(state, QStringLiteral("Separates Planviewer-Fenster konnte nicht geöffnet werden: ") +
                           describe(std::current_exception()));
        return false;
    }
}

} // namespace

void ShellDocuments::install(ZarnovaShellState& state)
{
    // The lambda captures nothing and works on the state it is handed, so the hook holds no
    // reference of its own.
    state.updateSystemFolders = [](ZarnovaShellState& s) { syncSystemDocumentFolders(s); };
}

void ShellDocuments::syncSystemDocumentFolders(ZarnovaShellState& state)
{
    state.workspace().syncSystemDocumentFolders();
}

// Lists the active project's plans that have a building, a level and at least one revision; other
// plans are skipped without a message. The order of the workspace is kept.
QList<DocumentPlanReference> ShellDocuments::planReferences(const ZarnovaShellState& state)
{
    QList<DocumentPlanReference> references;
    for (const ProjectPlan& plan : state.workspace().plans()) {
        // These checks also protect the lines below, which dereference buildingId, levelId and the
        // current revision.
        if (plan.projectId != state.workspace().activeProjectId() || !plan.buildingId || !plan.levelId ||
            plan.revisions.isEmpty())
            continue;
        const PlanRevision revision = *PlanLookups::currentRevision(plan);
        references.append({plan.planId, plan.number, plan.title, *plan.buildingId, *plan.levelId,
                           PlanLookups::buildingLabel(state.workspace().structures(), plan),
                           PlanLookups::floorLabel(state.workspace().structures(), plan), revision.revision,
                           revision.localPath});
    }
    return references;
}

// A plan with the same id in another project is not found. The result points into the workspace's
// list rather than to a copy, so use it before the plans change.
const ProjectPlan* ShellDocuments::projectPlanById(const ZarnovaShellState& state, const QString& planId)
{
    for (const ProjectPlan& plan : state.workspace().plans())
        if (plan.projectId == state.workspace().activeProjectId() && plan.planId == planId)
            return &plan;
    return nullptr;
}

void ShellDocuments::openDocumentPath(ZarnovaShellState& state, const QString& path)
{
    // A file of a colleague's row comes from the cloud first.
    QPointer<ZarnovaShellState> guard(&state);
    // The answer may come after the shell has ended, so the callback holds a weak pointer and does
    // nothing once it is null. A missing file and a failed opening get different messages.
    CloudFiles().ensureLocal(path, [guard, path](bool local) {
        if (!guard)
            return;
        if (!local) {
            message(*guard, QStringLiteral("Die Datei wurde am gespeicherten Ort nicht gefunden."));
            return;
        }
        // An empty text means the file was opened; otherwise it is the reason shown to the user.
        const QString error = FileOpener::open(path);
        if (!error.isEmpty())
            message(*guard, QStringLiteral("Datei konnte nicht geöffnet werden: ") + error);
    });
}

// Replaces each UTF-16 unit other than ASCII letters, digits, "_" and "-" with one underscore.
// Number "A-12/3" with revision "b.1" gives "A-12_3_Rev_b_1.pdf". Different numbers can end up
// with the same name, which is acceptable for a suggestion the user can change in the dialog.
QString ShellDocuments::suggestedPlanFileName(const QString& number, const QString& revision)
{
    auto clean = [](QString text) {
        for (QChar& c : text) {
            const ushort u = c.unicode();
            const bool keep =
                (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
            if (!keep)
                c = QLatin1Char('_');
        }
        return text;
    };
    return clean(number) + QStringLiteral("_Rev_") + clean(revision) + QStringLiteral(".pdf");
}

// Saves a copy of the current revision's PDF where the user chooses. A plan without a revision
// ends silently, while a revision without an existing file is reported.
void ShellDocuments::downloadCurrentPlanRevision(ZarnovaShellState& state, const ProjectPlan& plan)
{
    const std::optional<PlanRevision> revision = PlanLookups::currentRevision(plan);
    if (!revision)
        return;
    const QString source = revision->localPath.value_or(QString());
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        message(state, QStringLiteral("Die PDF-Datei der aktuellen Revision wurde nicht gefunden."));
        return;
    }
    try {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(file.errorString());
        // The PDF is read before the dialog opens, so a file that cannot be opened is reported
        // before the user picks a place, and the bytes written later are those read here.
        const QByteArray bytes = file.readAll();
        FileDialogRequest request;
        request.title = QStringLiteral("Aktuelle Planrevision speichern");
        request.fileName = suggestedPlanFileName(plan.number, revision->revision);
        request.allowedExtensions = {QStringLiteral("pdf")};
        request.parent = state.shellWidget();
        const std::optional<QString> chosen = FileDialogService::instance()->saveFile(request);
        // Cancelling is no failure and shows no message.
        if (!chosen || chosen->isEmpty())
            return;
        QString error;
        // The failure text travels as an exception so that the catch below adds the same prefix as
        // for a source that cannot be opened.
        if (!ZarnPlatform::writeFileAtomically(*chosen, bytes, &error))
            throw ZarnError(error);
        message(state, plan.number + QStringLiteral(" · Revision ") + revision->revision +
                           QStringLiteral(" wurde gespeichert."));
    } catch (...) {
        message(state, QStringLiteral("Plan konnte nicht gespeichert werden: ") + describe(std::current_exception()));
    }
}

// Takes the folder of the workspace file and adds "documents": a workspace file in /data gives
// /data/documents.
QString ShellDocuments::managedDocumentsDirectory()
{
    return ZarnPath::join(QFileInfo(ZarnovaShellState::workspaceFile()).absolutePath(), QStringLiteral("documents"));
}

// The result is joined to a version folder, so an empty name becomes "_"; otherwise the joined
// path would name the folder and not a file in it.
QString ShellDocuments::safeFileName(const QString& fileName)
{
    QString safe = ZarnPath::withoutReserved(fileName);
    // "." and ".." would name the folder itself or its parent.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

void ShellDocuments::copyDocumentRevisionIntoProject(ordered_json& document)
{
    // Passes no tree for a later sync, so the file is copied with copyFileAtomically() and the
    // caller has nothing left to flush.
    copyDocumentRevisionIntoProject(document, managedDocumentsDirectory());
}

// Copies the file of the last revision into the store and points that revision at the copy.
// Project "p1", document "d7", version 3 and "a.pdf" give store/p1/d7/v3/a.pdf if the names need
// no cleaning. Without revisions, or without an existing source file, the document stays as it is.
// The revision is replaced in the last step, so an exception on the way leaves the document
// unchanged too.
void ShellDocuments::copyDocumentRevisionIntoProject(ordered_json& document, const QString& store,
                                                     ZarnPlatform::WrittenTree* syncLater)
{
    if (!document.is_object() || !hasRevisions(document))
        return;
    // A reference into `document`: the assignment at the end changes the caller's object.
    ordered_json& last = document["revisions"].back();
    if (!last.is_object())
        return;
    const QString source = ZarnJson::readString(last, "localPath");
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return;
    // The version gets its own folder, so revisions with the same file name do not overwrite each
    // other. A revision without a version is stored under v1.
    const QString folder = ZarnPath::join(
        ZarnPath::join(
            ZarnPath::join(store, WorkspaceModels::safePathSegment(ZarnJson::readString(document, "projectId"))),
            WorkspaceModels::safePathSegment(ZarnJson::readString(document, "id"))),
        QStringLiteral("v") + QString::number(ZarnJson::readInt(last, "version", 1)));
    if (!QDir().mkpath(folder))
        throw ZarnError(QStringLiteral("Der Ordner der Dokumentablage kann nicht angelegt werden."));
    // The cleaned name is used on disk, while the record below keeps the file name as it was
    // given.
    const QString target = ZarnPath::join(folder, safeFileName(ZarnJson::readString(last, "fileName")));
    const QString sourcePath = QFileInfo(source).absoluteFilePath();
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    // The revision may already be the stored file under another spelling (a linked data folder):
    // then there is nothing to copy, and replacing it would destroy it.
    if (!ZarnPlatform::sameFile(sourcePath, targetPath)) {
        // A file already at the target may be replaced if it lies inside the store. Otherwise the
        // copy stops here and the existing file is kept.
        if (QFileInfo::exists(targetPath) && !WorkspaceModels::isInside(targetPath, store))
            throw ZarnError(QStringLiteral("Die bisherige Datei in der Dokumentablage kann nicht ersetzt werden."));
        // With `syncLater` the copy is noted in that tree, and the caller must sync the tree
        // before it relies on the files, as revisionStore() does.
        const bool copied = syncLater ? ZarnPlatform::copyNewFileSyncedLater(sourcePath, targetPath, *syncLater)
                                      : ZarnPlatform::copyFileAtomically(sourcePath, targetPath);
        if (!copied)
            throw ZarnError(QStringLiteral("Die Datei kann nicht in die Dokumentablage kopiert werden."));
    }
    // Builds the revision anew with exactly these six keys in this order; other keys of the old
    // revision are dropped. The size is taken from the stored file and not from the old record.
    ordered_json revision = ordered_json::object();
    revision["id"] = documentUtf8(ZarnJson::readString(last, "id"));
    revision["version"] = ZarnJson::readInt(last, "version", 1);
    revision["fileName"] = documentUtf8(ZarnJson::readString(last, "fileName"));
    revision["localPath"] = documentUtf8(target);
    revision["sizeBytes"] = qint64(QFileInfo(targetPath).size());
    revision["createdAt"] = documentUtf8(ZarnJson::readString(last, "createdAt"));
    // Must stay last: the lines above still read the old revision through `last`.
    last = std::move(revision);
}

// The round trip through ManagedDocument brings a raw entry into the record's own JSON form, the
// same form documentWorkspaceArguments() uses for its list.
ordered_json ShellDocuments::documentJson(const ordered_json& document)
{
    return ManagedDocument::fromJson(document).toJson();
}

// Describes one plan revision for the viewer process. The labels are finished texts, so the viewer
// can show them without looking up the project or the structure.
ordered_json ShellDocuments::planViewerPayload(const ZarnovaShellState& state, const ProjectPlan& plan,
                                               const PlanRevision& revision)
{
    ordered_json payload = ordered_json::object();
    payload["type"] = "planViewerWorkspace";
    payload["projectId"] = documentUtf8(plan.projectId);
    payload["projectLabel"] = documentUtf8(projectLabel(state));
    payload["planId"] = documentUtf8(plan.planId);
    payload["planLabel"] = documentUtf8(plan.number + separator + plan.title + separator +
                                        PlanLookups::buildingLabel(state.workspace().structures(), plan) + separator +
                                        PlanLookups::floorLabel(state.workspace().structures(), plan));
    payload["revisionId"] = documentUtf8(revision.id);
    payload["revision"] = documentUtf8(revision.revision);
    // A revision without a path is written as null, so the key is present in both cases.
    payload["pdfPath"] = revision.localPath ? ordered_json(documentUtf8(*revision.localPath)) : ordered_json(nullptr);
    payload["pdfName"] = documentUtf8(revision.fileName);
    return payload;
}

// URL-safe Base64 has no spaces, quotes or slashes, so the JSON travels as one plain command line
// argument. The text is pure ASCII, which makes the Latin-1 conversion lossless.
QString ShellDocuments::encodePlanViewerPayload(const ordered_json& payload)
{
    return QString::fromLatin1(Base64Url::encode(ZarnJson::writeUtf8(payload)));
}

ordered_json ShellDocuments::documentWorkspaceArguments(const ZarnovaShellState& state, const ordered_json& document,
                                                        const QList<ordered_json>& documents)
{
    ordered_json arguments = ordered_json::object();
    arguments["type"] = "documentWorkspace";
    arguments["projectId"] = documentUtf8(state.workspace().activeProjectId());
    arguments["projectLabel"] = documentUtf8(projectLabel(state));
    // A document that is not an object is replaced by an empty one, so the id is read from an
    // object in either case.
    arguments["selectedDocumentId"] =
        documentUtf8(ZarnJson::readString(document.is_object() ? document : ordered_json::object(), "id"));
    ordered_json list = ordered_json::array();
    for (const ordered_json& entry : documents)
        list.push_back(ManagedDocument::fromJson(entry).toJson());
    arguments["documents"] = std::move(list);
    return arguments;
}

// Keeps one viewer per shell state by ending the known one before starting the next. Without a
// known process, `done` runs before this function returns; otherwise it runs about 300 ms later.
// If the state is destroyed during that wait, Qt drops the timer and `done` is not called.
void ShellDocuments::createDetachedPlanViewer(ZarnovaShellState& state, const ProjectPlan& plan,
                                              const PlanRevision& revision, std::function<void(bool)> done)
{
    if (!state.planViewerPid) {
        const bool started = startPlanViewer(state, plan, revision);
        if (done)
            done(started);
        return;
    }
    // Only a process that still runs this program as a plan viewer is ended.
    DetachedProcess::end(*state.planViewerPid, planViewerProgram(state),
                         QString::fromLatin1(WindowLaunch::planViewerFlag));
    state.planViewerPid.reset();
    QPointer<ZarnovaShellState> guard(&state);
    // The plan and the revision are captured by value, because the caller's references may be gone
    // when the timer fires.
    QTimer::singleShot(300, &state, [guard, plan, revision, done = std::move(done)] {
        const bool started = guard && startPlanViewer(*guard, plan, revision);
        if (done)
            done(started);
    });
}

// Opens a new window and makes it the one later previews are routed to; a window remembered before
// is replaced in the state but not closed here. A failure is shown in the snack bar and returned
// as false.
bool ShellDocuments::createDetachedDocumentWorkspace(ZarnovaShellState& state, const ordered_json& document,
                                                     const QList<ordered_json>& documents)
{
    try {
        const QString arguments = ZarnJson::writeString(documentWorkspaceArguments(state, document, documents));
        state.documentWindow = ShellWindows::create(arguments, true);
        ShellWindows::show(state.documentWindow);
        return true;
    } catch (...) {
        message(state, QStringLiteral("Separates Dokumentfenster konnte nicht geöffnet werden: ") +
                           describe(std::current_exception()));
        return false;
    }
}

void ShellDocuments::openDetachedDocumentWorkspace(ZarnovaShellState& state, const ordered_json& document,
                                                   const QList<ordered_json>& documents)
{
    // The result can be dropped because the callee has already reported a failure.
    createDetachedDocumentWorkspace(state, document, documents);
}

// Picks the active project's documents that are not deleted and have a revision, in workspace
// order. The object check comes first, so the key lookups run on objects alone.
QList<ordered_json> ShellDocuments::workspaceDocuments(const ZarnovaShellState& state)
{
    QList<ordered_json> documents;
    for (const ordered_json& entry : state.workspace().documents())
        if (entry.is_object() && ZarnJson::readString(entry, "projectId") == state.workspace().activeProjectId() &&
            !isDeleted(entry) && hasRevisions(entry))
            documents.append(entry);
    return documents;
}

// Reuses the remembered window when there is one. That window is sent just the one document, while
// a newly created window gets the whole list with this document selected.
bool ShellDocuments::routePreviewToDetachedWindow(ZarnovaShellState& state, const ordered_json& document)
{
    const QList<ordered_json> handOver = workspaceDocuments(state);
    if (!state.documentWindow)
        return createDetachedDocumentWorkspace(state, document, handOver);
    try {
        ShellWindows::invoke(state.documentWindow, QStringLiteral("openDocument"), documentJson(document));
        ShellWindows::show(state.documentWindow);
        return true;
    } catch (...) {
        // The remembered window did not take the document, so it is forgotten and a new one is
        // opened in its place. The user sees an error if that fails as well.
        state.documentWindow = nullptr;
        return createDetachedDocumentWorkspace(state, document, handOver);
    }
}

// Returns at once: the dialog is opened without blocking, and the deletion happens in the handler
// when it is closed. The dialog deletes itself on closing.
void ShellDocuments::askDeletePlan(ZarnovaShellState& state, const ProjectPlan& plan)
{
    auto* box = new QMessageBox(state.dialogParent());
    box->setObjectName(QStringLiteral("documents.deletePlan.dialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Plan löschen?"));
    box->setText(QStringLiteral("Plan löschen?"));
    box->setInformativeText(plan.number + separator + plan.title +
                            QStringLiteral("\n\nDer Plan und seine Revisionszuordnungen werden aus ZARNOVA entfernt. "
                                           "Die PDF-Dateien auf dem Datenträger werden nicht gelöscht."));
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Plan löschen"), QMessageBox::DestructiveRole);
    // Both Enter and Escape lead to cancelling, so the deletion takes a deliberate choice of the
    // other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<ZarnovaShellState> guard(&state);
    // The ids are copied because `plan` may no longer be valid by the time the user answers.
    const QString projectId = plan.projectId;
    const QString planId = plan.planId;
    QObject::connect(box, &QDialog::finished, box, [box, confirm, guard, projectId, planId] {
        if (box->clickedButton() != confirm || !guard || !guard->shown())
            return;
        // The plan may have been removed while the dialog was open; then nothing is removed or
        // saved.
        if (!guard->workspace().findPlan(projectId, planId))
            return;
        guard->workspace().removePlan(projectId, planId);
        guard->workspace().save();
    });
    box->open();
}

// A registered PlanViewerProgram decides; without one the running executable is used and is told
// its role by the flag. Starting and ending a viewer both ask here, so the answer should stay the
// same between the two for the process to be recognised.
QString ShellDocuments::planViewerProgram(const ZarnovaShellState& state)
{
    const PlanViewerProgram* program = state.services().find<PlanViewerProgram>();
    return program ? program->program() : QCoreApplication::applicationFilePath();
}

namespace {

// Gives the document pages their actions without exposing the shell's window. It keeps a plain
// reference, so the state must outlive the host. The actions work on that state; the context
// passed in is used for navigation and messages.
class FrameDocumentHost : public DocumentHost {
public:
    // Each shell state provides its own.
    explicit FrameDocumentHost(ZarnovaShellState& state) : m_state(state) {}

    void openDocumentPath(ShellContext& context, const QString& path) override
    {
        ShellDocuments::openDocumentPath(m_state, path);
    }
    // Opens a new window on each call, with the active project's documents as its list;
    // routeDocumentPreview() is the way that reuses an open window.
    bool openDocumentWindow(ShellContext& context, const ordered_json& document) override
    {
        return ShellDocuments::createDetachedDocumentWorkspace(m_state, document,
                                                               ShellDocuments::workspaceDocuments(m_state));
    }
    bool routeDocumentPreview(ShellContext&, const ordered_json& document) override
    {
        return ShellDocuments::routePreviewToDetachedWindow(m_state, document);
    }
    void openDocumentWorkspace(ShellContext&, const ordered_json& document,
                               const QList<ordered_json>& documents) override
    {
        ShellDocuments::openDetachedDocumentWorkspace(m_state, document, documents);
    }
    void openPlanWindow(ShellContext& context, const ProjectPlan& plan, const PlanRevision& revision,
                        std::function<void(bool started)> done) override
    {
        ShellDocuments::createDetachedPlanViewer(m_state, plan, revision, std::move(done));
    }
    QList<DocumentPlanReference> planReferences(ShellContext& context) override
    {
        return ShellDocuments::planReferences(m_state);
    }
    void openPlan(ShellContext& context, const QString& planId) override
    {
        const ProjectPlan* plan = ShellDocuments::projectPlanById(m_state, planId);
        if (!plan)
            return;
        const std::optional<PlanRevision> revision = PlanLookups::currentRevision(*plan);
        if (!revision)
            return;
        // A plan can have a revision without a PDF. The user is then told how to assign one, and
        // no request reaches the viewer module.
        if (!revision->localPath || revision->localPath->isEmpty()) {
            context.showSnack(QStringLiteral("Zu ") + plan->number + QStringLiteral(" · Revision ") +
                                  revision->revision +
                                  QStringLiteral(" ist keine PDF hinterlegt. Über ⋮ › „Neue Revision hinzufügen“ "
                                                 "eine PDF zuordnen."),
                              6000);
            return;
        }
        ProjectPlanOpenRequest request;
        request.pdfPath = *revision->localPath;
        request.label = plan->number + separator + plan->title;
        request.projectId = plan->projectId;
        request.planId = plan->planId;
        request.revisionId = revision->id;
        request.revision = revision->revision;
        context.openPlan(request);
    }
    void downloadPlan(ShellContext& context, const QString& planId) override
    {
        if (const ProjectPlan* plan = ShellDocuments::projectPlanById(m_state, planId))
            ShellDocuments::downloadCurrentPlanRevision(m_state, *plan);
    }
    void managePlan(ShellContext& context, const QString& planId) override { context.goToModule(2); }
    void deletePlan(ShellContext& context, const QString& planId) override
    {
        if (const ProjectPlan* plan = ShellDocuments::projectPlanById(m_state, planId))
            ShellDocuments::askDeletePlan(m_state, *plan);
    }
    // The returned function copies the last revision of each document and returns the updated
    // records. It captures the store path by value and nothing of the shell, so it does not depend
    // on the host still living.
    std::function<StoredDocuments(const QList<ManagedDocument>&)> revisionStore(ShellContext&) override
    {
        return [store = ShellDocuments::managedDocumentsDirectory()](const QList<ManagedDocument>& documents) {
            StoredDocuments stored;
            ZarnPlatform::WrittenTree written;
            for (const ManagedDocument& document : documents) {
                // The first failure ends the run but keeps what was stored before it. If the
                // second of three documents fails, the result holds the first one and an error,
                // and the third is not tried.
                try {
                    ordered_json json = document.toJson();
                    ShellDocuments::copyDocumentRevisionIntoProject(json, store, &written);
                    stored.documents.append(ManagedDocument::fromJson(json));
                } catch (...) {
                    stored.error = ErrorLog::describe(std::current_exception());
                    break;
                }
            }
            // One pass for all new copies, and before any record names them.
            if (!written.files.isEmpty() && !ZarnPlatform::syncWrittenTree(written.files, written.folders)) {
                // Without a successful sync the copies may be lost in a crash, so no record is
                // returned that would name them, not even for documents copied without an error.
                stored.documents.clear();
                stored.error = QStringLiteral("Die Kopien in der Dokumentablage erreichen den Datenträger nicht.");
            }
            return stored;
        };
    }

private:
    ZarnovaShellState& m_state;
};

} // namespace

std::shared_ptr<DocumentHost> ShellDocuments::service(ZarnovaShellState& state)
{
    // A new host on each call, bound to this state; the shared pointer owns the host but not the
    // state.
    return std::make_shared<FrameDocumentHost>(state);
}
