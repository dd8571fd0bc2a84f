#pragma once

#include "core/domain/workspace_records.h"
#include "core/plans/plan_folder_scan.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

class ZarnWorkspace;

// What one import added: plans that were new to the project, and revisions added to plans that
// were there before.
struct PlanImportCounts {
    int newPlans = 0;
    int newRevisions = 0;

    bool operator==(const PlanImportCounts&) const = default;
};

// One PDF as the dialog "Plan importieren" confirmed it.
struct PlanPdfImport {
    QString projectId;
    QString fileName;
    QString filePath;
    QString number;
    QString title;
    QString revision;
    QString date;
    QString discipline;
    QString planType; // read from the file name
    std::optional<QString> buildingId;
    std::optional<QString> levelId;
};

// What becomes of one PDF: nothing (with the reason to show), a new plan, or a new revision of
// the project's plan with that number, which the user confirms first.
struct PlanPdfDecision {
    enum class Outcome { refused, newPlan, newRevision };

    Outcome outcome = Outcome::refused;
    QString message; // refused: why
    // newPlan: the plan to add (without ids); newRevision: the existing plan's ids and number with
    // the title, discipline, building and level it takes.
    ProjectPlan plan;
    // The revision the file becomes (without id), current.
    PlanRevision revision;
};

// The plan import's rules, without dialogs: the single PDF's decision and how it is stored, and
// the chosen PDFs of a folder scan grouped by plan key, each group's files added as revisions
// with the highest one current. The PDFs stay where they are; each revision keeps the file's path.
namespace PlanImport {

// Checks the confirmed values against the project's structure and plans.
PlanPdfDecision decide(const ZarnWorkspace& workspace, const PlanPdfImport& import);
// Stores a newPlan or newRevision decision through the workspace's operations and gives the
// message to show once it is saved. Throws ZarnError when a rule of the workspace refuses it (the
// plan of a new revision is gone, its revision label was added meanwhile).
QString apply(ZarnWorkspace& workspace, const PlanPdfDecision& decision);

// The chosen candidates into the project's plans in one change of the workspace.
PlanImportCounts apply(ZarnWorkspace& workspace, const QString& projectId,
                       const std::vector<PlanImportCandidate>& candidates, bool createStructure);
// The same on the workspace lists alone (a project made from a folder, the tools). Houses and
// levels the structure lacks are created with `createStructure`; without it a plan goes to the
// first building and level (or none). A project without a structure gets an empty one.
PlanImportCounts apply(QList<ProjectPlan>& plans, QList<ProjectStructure>& structures, const QString& projectId,
                       const std::vector<PlanImportCandidate>& candidates, bool createStructure);

// A plan's key: its number trimmed and in lower case.
QString planCode(const QString& number);

// One more than the highest sortOrder of the project's plans; 0 for its first plan.
qint64 nextSortOrder(const QList<ProjectPlan>& plans, const QString& projectId);

// Whether the plan is the one of the key: its number, and where the key names a house or level
// (from the folder), its building and floor by name.
bool isPlanOf(const ProjectPlan& plan, const PlanImportKey& key);

// What the folder scan asks: the revision labels (trimmed) of the project's plan with a key; of
// two plans with one key the later counts. Holds its own copy, so a worker may call it.
PlanFolderScan::ExistingPlanRevisions existingRevisions(const QList<ProjectPlan>& plans, const QString& projectId);

} // namespace PlanImport
