#pragma once

#include "core/data/workspace/project_purge.h"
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

// --- purge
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
// viewer files; after every viewer save queued before, so none of them brings a file back.
ProjectPurgeResult purgeStored(const QStringList& ids, const QString& reason);
// The covers of the images folder go; one elsewhere is the user's file and stays (logged).
void removeCoverImages(const QList<ProjectInfo>& projects);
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
