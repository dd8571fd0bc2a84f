#pragma once

#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>

// A copy of one project with everything the workspace keeps for it: structure, plans with their
// revisions, its own document folders and its documents. Every copied record gets a new id, and
// references between copied records are rewritten to the new ids; files (plan PDFs, document
// revisions) are shared, not copied. The cover image is left to the caller.
namespace ProjectDuplication {

// The workspace lists the copy is made from (documents and folders in their stored JSON form).
struct Workspace {
    QList<ProjectInfo> projects;
    QList<ProjectStructure> projectStructures;
    QList<ProjectPlan> plans;
    QList<ordered_json> documentFolders;
    QList<ordered_json> documents;
};

// The new records, ready to be appended to the workspace lists.
struct Copy {
    ProjectInfo project; // imagePath empty
    QList<ProjectStructure> projectStructures;
    QList<ProjectPlan> plans; // by sortOrder, then by id
    QList<ordered_json> documentFolders;
    QList<ordered_json> documents;
    int buildingCount = 0;
};

// The source number + "-KOPIE", else + "-KOPIE-2", "-KOPIE-3", …: the first no project of the list
// carries, compared after lower-casing.
QString copyNumber(const QString& number, const QList<ProjectInfo>& projects);

// `stamp` is the one microsecond stamp of the ids ("building-" + stamp + "-1", …); `now` the local
// ISO 8601 time the copied documents are created and modified at.
Copy duplicate(const ProjectInfo& source, const Workspace& workspace, qint64 stamp, const QString& now);

// The message shown once the copy is saved.
QString report(const Copy& copy);

} // namespace ProjectDuplication
