#pragma once

#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>

// The folder tree every project gets in the document manager. The folders are derived from the
// project list and the project structures, so their ids, parents and sort orders are the same
// each time; documents (the training project's among them) refer to them by id.
namespace SystemDocumentFolders {

// One folder in its stored JSON form: "id", "projectId", "parentId", "name", "isSystem", "sortOrder".
ordered_json folder(const QString& id, const QString& projectId, const std::optional<QString>& parentId,
                    const QString& name, bool isSystem, qint64 sortOrder);

// "system:" + project id + ":" + the two-digit number of a main folder (1 to 11).
QString mainFolderId(const QString& projectId, int number);

// The system folders of one project: each main folder directly followed by its sub-folders, then
// (with a structure) each building folder under "03 Pläne" followed by its level folders.
QList<ordered_json> forProject(const QString& projectId, const ProjectStructure* structure);

// Replaces every folder marked "isSystem" by the freshly generated folders of all projects, in
// project order; the user's own folders keep their order at the front.
void sync(QList<ordered_json>& folders, const QList<ProjectInfo>& projects, const QList<ProjectStructure>& structures);

} // namespace SystemDocumentFolders
