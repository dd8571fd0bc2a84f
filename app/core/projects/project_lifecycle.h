#pragma once

#include "core/data/workspace/project_purge.h"
#include "core/domain/project_package.h"
#include "core/domain/project_standard_profile.h"
#include "core/domain/workspace_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class ZarnWorkspace;

// How a purge came about.
struct ProjectPurgeFlags {
    bool all = false;    // the cloud ids are purged here too
    bool remote = false; // deleted on another device: only removed here
};

// A project's life beyond its fields: duplicated, archived and reactivated, removed for good.
// The workspace steps change the document on the UI thread; the stored steps (purgeStored,
// storeProfile) are database work for the database worker. Questions, progress and messages
// stay with the screens.
namespace ProjectLifecycle {

// --- archive
// The project becomes "Archiviert"; when it was the active one, the first other project that is
// not archived becomes active (with none, it stays). True when another project became active.
// Nothing for an unknown id.
bool archive(ZarnWorkspace& workspace, const QString& projectId);
// The project becomes "Aktiv" and the active project. True when another project became active.
bool reactivate(ZarnWorkspace& workspace, const QString& projectId);

// --- duplicate
struct Duplicate {
    QString projectId; // the copy's
    UnifiedCore::ProjectStandardProfile profile;
    QString message; // for the user once the copy is saved
};
// Adds a copy of the project with its structure, plans, document folders and documents and makes
// it the active project. Its cover is copied into the images folder; a cover that cannot be
// copied is logged and the copy goes without. `stamp` and `now` as ProjectDuplication takes them.
// None for an unknown id.
std::optional<Duplicate> duplicate(ZarnWorkspace& workspace, const QString& projectId, qint64 stamp,
                                   const QString& now);
// Database worker: the profile into the project's row, which the workspace save writes first.
void storeProfile(const QString& projectId, const UnifiedCore::ProjectStandardProfile& profile);

// --- package import
// True when the package's project cannot come in as it is: a project of the workspace has its id
// or its number (any case), or a file the project gets (its cover, its viewer state) would bear
// the name of another project's file.
bool importCollides(const ZarnWorkspace& workspace, const ProjectPackageContents& contents);
struct PackageImport {
    QString projectId;
    QString message; // for the user once the workspace is saved
};
// Adds the package's project with its plans and structures in one change and makes it active; as
// a copy it takes the id "project-" + `stamp`, the next import number and the import name. The
// cover is written into the images folder first. Throws ZarnError, with the workspace unchanged,
// when the project collides as it would come in (importCollides) or the cover cannot be written.
PackageImport importPackage(ZarnWorkspace& workspace, const ProjectPackageContents& contents, bool asCopy,
                            qint64 stamp);

// --- purge
// What stays beside a purge: a file or a plan reading that these records still name is not the
// purge's to delete.
struct PurgeKept {
    QList<ProjectInfo> projects;
    QList<ProjectPlan> plans;
};
// The workspace's projects and plans but those of `ids`.
PurgeKept keptBeside(const ZarnWorkspace& workspace, const QStringList& ids);

struct PurgePlan {
    QList<ProjectInfo> projects;
    QStringList cloudIds; // deleted in the cloud first, in order, each once
    QStringList ids;      // what goes here, in list order
    ProjectPurgeFlags flags;

    QString backupReason() const;
};
// The projects' ids, then with `all` the cloud ids too; every id once.
PurgePlan planPurge(const QList<ProjectInfo>& projects, const QStringList& cloudIds, ProjectPurgeFlags flags);
// Database worker: the backup and every row of the projects (ProjectPurge), then their plan
// viewer files; after every viewer save queued before, so none of them brings a file back. A
// plan reading whose file a kept plan points at moves to that plan's project; a viewer file that
// a kept project also uses stays (logged).
ProjectPurgeResult purgeStored(const QStringList& ids, const QString& reason, const PurgeKept& kept = {});
// The covers of the images folder go; one elsewhere is the user's file and stays, and so does one
// that a kept project names (both logged).
void removeCoverImages(const QList<ProjectInfo>& projects, const PurgeKept& kept);
// The workspace without the projects; a starter for `projectManager` when none is left.
void removeFromWorkspace(ZarnWorkspace& workspace, const QStringList& ids, const QString& projectManager);
// What the user reads once the purge is saved, and the error log's line.
QString purgeReport(const PurgePlan& plan, const ProjectPurgeResult& result, int cloudFiles);
QString purgeLogLine(const PurgePlan& plan, const ProjectPurgeResult& result);

// --- starters
// What an empty project list receives: the project to start with.
ProjectInfo starterProject(const QString& projectManager);
// A starter the user has not worked on: its signature, default colour, no texts, plans or documents.
bool isUntouchedStarter(const ZarnWorkspace& workspace, const ProjectInfo& project);

} // namespace ProjectLifecycle
