/*
 * Merges the records of the training project into the workspace lists by identity, so running it
 * again with the same ids updates entries instead of doubling them.
 */
#include "core/training/training_workspace.h"

#include "core/data/workspace/workspace_document.h"
#include "core/training/training_project_seeder.h"

namespace {

// Overwrites the first match in place, so its position in the list is kept; later matches stay
// untouched.
template <typename T, typename Same> void replaceOrAppend(QList<T>& list, const T& item, Same same)
{
    for (T& existing : list)
        if (same(existing)) {
            existing = item;
            return;
        }
    list.append(item);
}

} // namespace

namespace TrainingWorkspace {

void addParts(ShellWorkspace& w, const TrainingProjectParts& parts)
{
    const ProjectInfo project = ProjectInfo::fromJson(parts.project);
    const ProjectStructure structure = ProjectStructure::fromJson(parts.structure);
    replaceOrAppend(w.projects, project, [&](const ProjectInfo& p) { return p.id == project.id; });
    replaceOrAppend(w.projectStructures, structure,
                    [&](const ProjectStructure& s) { return s.projectId == structure.projectId; });
    for (const ordered_json& json : parts.plans) {
        const ProjectPlan plan = ProjectPlan::fromJson(json);
        // Both ids must match, so a plan of another project with the same plan id is not
        // overwritten.
        replaceOrAppend(w.plans, plan,
                        [&](const ProjectPlan& p) { return p.projectId == plan.projectId && p.planId == plan.planId; });
    }
    for (const ordered_json& document : parts.documents) {
        const QString id = ZarnJson::readString(document, "id");
        // Documents stay raw JSON and are compared by id alone, across projects.
        replaceOrAppend(w.documents, document,
                        [&](const ordered_json& d) { return ZarnJson::readString(d, "id") == id; });
    }
    w.activeProjectId = project.id;
}

} // namespace TrainingWorkspace
