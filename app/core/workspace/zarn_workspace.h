#pragma once

#include "core/data/workspace/workspace_document.h"
#include "core/diagnostics/failure_report.h"
#include "core/documents/document_records.h"
#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// What a change of the workspace touched; observers rebuild only what the flags name.
enum class WorkspaceChange : unsigned {
    none = 0,
    projects = 1u << 0,      // project records (fields, added, removed)
    plans = 1u << 1,         // plans and revisions of `projectIds`
    structure = 1u << 2,     // buildings, levels and rooms of `projectIds`
    documents = 1u << 3,     // document folders and documents
    activeProject = 1u << 4, // the project the shell shows
    all = 0x1Fu,
};
Q_DECLARE_FLAGS(WorkspaceChangeFlags, WorkspaceChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(WorkspaceChangeFlags)

struct WorkspaceChanges {
    WorkspaceChangeFlags what;
    // The projects concerned; empty when the change is not about single projects (a load).
    QSet<QString> projectIds;

    bool has(WorkspaceChange change) const { return what.testFlag(change); }
    static WorkspaceChanges of(WorkspaceChangeFlags what, const QString& projectId = {})
    {
        WorkspaceChanges changes{what, {}};
        if (!projectId.isEmpty())
            changes.projectIds.insert(projectId);
        return changes;
    }
};

// The stored workspace as one document: projects, plans with their revisions, project structures,
// document folders and documents, and the active project. Every change goes through an operation
// that checks its rules (a German ZarnError when one is broken) and announces what it touched
// with changed(); the load and the save queue live here too. UI thread only.
class ZarnWorkspace : public QObject {
    Q_OBJECT
public:
    // With the sample workspace shown before anything is loaded.
    explicit ZarnWorkspace(QObject* parent = nullptr);
    ~ZarnWorkspace() override;

    // --- reading
    const ShellWorkspace& data() const { return m_data; }
    const QList<ProjectInfo>& projects() const { return m_data.projects; }
    const QList<ProjectPlan>& plans() const { return m_data.plans; }
    const QList<ProjectStructure>& structures() const { return m_data.projectStructures; }
    const QList<ordered_json>& documentFolders() const { return m_data.documentFolders; }
    const QList<ordered_json>& documents() const { return m_data.documents; }
    const QString& activeProjectId() const { return m_data.activeProjectId; }

    // The project with the id, or null.
    const ProjectInfo* findProject(const QString& projectId) const;
    // The first project whose id equals the active project id, else the first project; the
    // workspace always holds at least one project.
    const ProjectInfo& activeProject() const;
    // The project's structure; an empty one (not stored) when it has none.
    ProjectStructure structureFor(const QString& projectId) const;
    const ProjectStructure* findStructure(const QString& projectId) const;
    // The plans of a project in stored order.
    QList<ProjectPlan> plansOf(const QString& projectId) const;
    const ProjectPlan* findPlan(const QString& projectId, const QString& planId) const;

    // --- operations
    // The project must be in the list.
    void setActiveProject(const QString& projectId);
    // Throws when a project other than `projectId` carries the number (compared after lower-casing).
    void checkProjectNumber(const QString& number, const QString& projectId = {}) const;
    // A new project (with its structure when given): its id and number must be new.
    void addProject(const ProjectInfo& project, const std::optional<ProjectStructure>& structure = std::nullopt);
    // The project with the record's id takes the record's fields; a changed number must be free.
    void updateProject(const ProjectInfo& project);
    // Removes the projects with their plans, structures, document folders and documents. The
    // last project cannot be removed, unless `starter` gives the project that takes its place.
    // The active project moves to the first one left when it is no longer in the list.
    void removeProjects(const QStringList& projectIds, const std::function<ProjectInfo()>& starter = {});
    // The structure of its project, added when the project has none yet.
    void setStructure(const ProjectStructure& structure);

    // A new plan of an existing project: its id must be new in the project and its number (trimmed,
    // any case) must not name another plan of the project.
    void addPlan(const ProjectPlan& plan);
    // The plan with the record's project and plan id takes the record; a changed number must not
    // name another plan of the project.
    void updatePlan(const ProjectPlan& plan);
    // Removes the plan's records (also one listed twice); no file is touched.
    void removePlan(const QString& projectId, const QString& planId);
    // Puts the revision on top of the plan's list; its label (trimmed, any case) must be new in the
    // plan. With `makeCurrent` it becomes the plan's only current one and the revision shown as
    // "Aktuell" becomes "Archiv"; without, it is not current.
    void addRevision(const QString& projectId, const QString& planId, const PlanRevision& revision,
                     bool makeCurrent = true);
    // Moves the plan to `toIndex` of `shownPlanIds` (the project's plan ids in the order a list
    // shows them, the moved one included; empty: all its plans in plan order), counted after the
    // plan is taken out. The listed plans fill the places the listed plans held in plan order,
    // others keep theirs, ids of plans that are gone are passed over; then the project's sort
    // orders become 0 … n−1.
    void movePlan(const QString& projectId, const QString& planId, int toIndex, const QStringList& shownPlanIds = {});

    void setDocuments(const QList<ordered_json>& folders, const QList<ordered_json>& documents);
    // The project's documents and folders in stored order; an entry its reader refuses is left out
    // (and stays stored as it is).
    QList<ManagedDocument> documentsOf(const QString& projectId) const;
    QList<DocumentFolder> foldersOf(const QString& projectId) const;
    // A new document of an existing project; its id must be new.
    void addDocument(const ManagedDocument& document);
    // Several in their order, announced as one change; when one is refused none is added.
    void addDocuments(const QList<ManagedDocument>& documents);
    // The stored document with the record's id takes the record.
    void updateDocument(const ManagedDocument& document);
    // Removes every entry with the id; no file is touched.
    void removeDocument(const QString& documentId);
    // A new folder of an existing project; its id must be new.
    void addDocumentFolder(const DocumentFolder& folder);
    // The stored folder with the record's id takes the record; system folders stay as generated.
    void updateDocumentFolder(const DocumentFolder& folder);
    // Removes every entry with the id.
    void removeDocumentFolder(const QString& folderId);
    // Brings the system document folders up to date with the projects and their structures;
    // announces a change only when a folder changed.
    void syncSystemDocumentFolders();

    // A whole workspace at once (a load, an import, a cloud merge).
    void replace(const ShellWorkspace& workspace);
    // A change of several records that has no operation of its own; `changes` names what it touched.
    void edit(const WorkspaceChanges& changes, const std::function<void(ShellWorkspace&)>& change);

    // --- storage
    static QString workspaceFile();
    static QString projectImagesDirectory();
    // Copies a cover image into the images folder; the new path, or empty for a missing source.
    static QString copyProjectImage(const QString& projectId, const QString& sourcePath);

    // Where a failed save is reported (the shell's snack bar); unset: the error log only.
    void setFailureSink(FailureSink sink) { m_failureSink = std::move(sink); }
    // False after a failed load: this run must not overwrite what is stored.
    bool savesAllowed() const { return m_savesAllowed; }
    bool loaded() const { return m_loaded; }
    void markLoaded() { m_loaded = true; }
    // Reads the stored workspace on the database worker; `done` gets what the load found (null when
    // the reading job itself failed, which is logged). A load that could not read what is stored
    // refuses the saves of this run. The caller applies a loaded workspace with replace().
    void load(const std::function<void(const ShellLoadResult* result)>& done);
    // Saves on the database worker; saves run in the order they were asked for. A save never
    // reports an error to its caller; `done` runs once it has ended (also when it failed or was
    // not allowed).
    void save(const std::function<void()>& done = {});
    // The same; `done` learns whether the workspace reached the database.
    void saveChecked(const std::function<void(bool stored)>& done);
    // Stops saving for this run after a load that could not be read.
    void refuseSaves(const QString& reason);

signals:
    void changed(const WorkspaceChanges& changes);
    // At the start of every save (and after a load): the document folders are brought up to date.
    void aboutToSave();

private:
    friend class ZarnovaShellState; // binds its old field names during the move to operations

    void announce(const WorkspaceChanges& changes);
    int indexOfProject(const QString& projectId) const;
    int indexOfPlan(const QString& projectId, const QString& planId) const;

    ShellWorkspace m_data;
    FailureSink m_failureSink;
    bool m_savesAllowed = true;
    bool m_loaded = false;
};
