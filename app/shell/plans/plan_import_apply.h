#pragma once

#include "core/domain/workspace_records.h"
#include "core/plans/plan_folder_scan.h"

#include <QList>
#include <QString>
#include <vector>

// What one import added: plans that were new to the project, and revisions added to plans that
// were there before.
struct PlanImportCounts {
    int newPlans = 0;
    int newRevisions = 0;

    bool operator==(const PlanImportCounts&) const = default;
};

// Chosen PDFs of a folder scan into a project's plans: grouped by plan number, each group's files
// added as revisions with the highest one current. Works on the workspace lists alone (no shell,
// no dialog, no save), so the folder import, a project made from a folder and the tools share it.
namespace PlanImportApply {

// Houses and levels the structure lacks are created with `createStructure`; without it a plan
// goes to the first building and level (or none). A project without a structure gets an empty one.
PlanImportCounts apply(QList<ProjectPlan>& plans, QList<ProjectStructure>& structures, const QString& projectId,
                       const std::vector<PlanImportCandidate>& candidates, bool createStructure);

// A plan's key: its number trimmed and in lower case.
QString planCode(const QString& number);

// One more than the highest sortOrder of the project's plans; 0 for its first plan.
qint64 nextSortOrder(const QList<ProjectPlan>& plans, const QString& projectId);

// What the folder scan asks: the revision labels (trimmed) of the project's plan with a key; of
// two plans with one key the later counts. Holds its own copy, so a worker may call it.
PlanFolderScan::ExistingRevisions existingRevisions(const QList<ProjectPlan>& plans, const QString& projectId);

} // namespace PlanImportApply
