/*
 * Checks the import of a single PDF into a workspace, which takes two steps. PlanImport::decide
 * compares the entered values with the workspace and returns a PlanPdfDecision: refused with a
 * message, a new plan or a new revision. PlanImport::apply then stores the decision and returns a
 * text saying what was done, or throws ZarnError when the decision was a refusal or its plan has
 * gone in the meantime. The tests build their own Importing, whose workspace holds one known plan,
 * and take the values to import from its pdf method.
 */
#include "core/plans/plan_import.h"

#include "core/util/zarn_error.h"
#include "core/workspace/zarn_workspace.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const QString projectId = QStringLiteral("p1");

// Project "P-1" with "Haus A" (levels EG, 1.OG) and the plan "A-101" with its current revision "A".
struct Importing {
    ZarnWorkspace workspace;
    // Number of changed signals since the setup.
    int changes = 0;

    Importing()
    {
        workspace.edit(WorkspaceChanges::of(WorkspaceChange::all), [](ShellWorkspace& data) {
            ProjectInfo project;
            project.id = projectId;
            project.number = QStringLiteral("P-1");
            data.projects = {project};
            data.activeProjectId = project.id;
            data.projectStructures = {ProjectStructure(
                projectId,
                {BuildingInfo(QStringLiteral("b-a"), QStringLiteral("A"), QStringLiteral("Haus A"),
                              {LevelInfo(QStringLiteral("l-eg"), QStringLiteral("EG"), QStringLiteral("EG")),
                               LevelInfo(QStringLiteral("l-1"), QStringLiteral("1OG"), QStringLiteral("1.OG"))})})};
            ProjectPlan known;
            known.projectId = projectId;
            known.planId = QStringLiteral("plan-101");
            known.number = QStringLiteral("A-101");
            known.title = QStringLiteral("Grundriss EG");
            known.discipline = QStringLiteral("Architektur");
            known.planType = QStringLiteral("Grundriss");
            known.planStatus = QStringLiteral("Freigegeben");
            // Differs from the number of plans, so the 5 expected for the next plan shows that it
            // follows the highest sortOrder and not the count.
            known.sortOrder = 4;
            PlanRevision a;
            a.id = QStringLiteral("plan-101-a");
            a.revision = QStringLiteral("A");
            a.status = QStringLiteral("Aktuell");
            // The current revision, which has to step back when a newer one is added.
            a.isCurrent = true;
            known.revisions = {a};
            data.plans = {known};
        });
        // Connected only after the initial edit, so that changes starts at 0 and counts just what
        // the test does. The lambda holds this, so an Importing must stay where it was
        // constructed.
        QObject::connect(&workspace, &ZarnWorkspace::changed, [this] { ++changes; });
    }

    static PlanPdfImport pdf(const QString& number, const QString& revision)
    {
        // A complete import that the tests alter as needed. Title and date carry blanks on
        // purpose, to show that they are trimmed when stored. The file name takes the number as it
        // is but the revision trimmed: " A-102 " and "B " give " A-102 _B.pdf".
        PlanPdfImport import;
        import.projectId = projectId;
        import.fileName = number + QStringLiteral("_") + revision.trimmed() + QStringLiteral(".pdf");
        import.filePath = QStringLiteral("/plaene/") + import.fileName;
        import.number = number;
        import.title = QStringLiteral(" Grundriss 1.OG ");
        import.revision = revision;
        import.date = QStringLiteral(" 14.08.2026 ");
        import.discipline = QStringLiteral("Tragwerk");
        import.planType = QStringLiteral("Schnitt");
        import.buildingId = QStringLiteral("b-a");
        import.levelId = QStringLiteral("l-1");
        return import;
    }
};

} // namespace

TEST(PlanImportPdf, RefusalsNameWhatIsMissing)
{
    const QString noStructure =
        QStringLiteral("Bitte zuerst in der Projektstruktur mindestens ein Gebäude/Objekt und ein Geschoss anlegen.");
    const QString noPlace = QStringLiteral("Gebäude/Objekt und Geschoss sind Pflichtfelder.");
    const QString noText = QStringLiteral("Plan-Nr., Bezeichnung und Revision sind Pflichtfelder.");
    const struct {
        const char* name;
        // Gets the entered values as well as the workspace data, because the reason for a refusal
        // can lie in either.
        std::function<void(PlanPdfImport&, ShellWorkspace&)> change;
        QString message;
    } cases[] = {
        {"project without structure", [](PlanPdfImport&, ShellWorkspace& d) { d.projectStructures.clear(); },
         noStructure},
        {"structure without buildings",
         [](PlanPdfImport&, ShellWorkspace& d) { d.projectStructures.first().buildings.clear(); }, noStructure},
        {"unknown building", [](PlanPdfImport& i, ShellWorkspace&) { i.buildingId = QStringLiteral("b-x"); }, noPlace},
        {"no level", [](PlanPdfImport& i, ShellWorkspace&) { i.levelId.reset(); }, noPlace},
        {"blank number", [](PlanPdfImport& i, ShellWorkspace&) { i.number = QStringLiteral("  "); }, noText},
        {"blank revision", [](PlanPdfImport& i, ShellWorkspace&) { i.revision = QStringLiteral(" "); }, noText},
        // The number finds the plan in any case and with blanks; the label is compared the same way.
        {"known revision of a known plan",
         [](PlanPdfImport& i, ShellWorkspace&) {
             // The message repeats the entry trimmed but in the case it was typed, "a" and
             // "a-101", not the stored "A" and "A-101".
             i.number = QStringLiteral(" a-101 ");
             i.revision = QStringLiteral(" a ");
         },
         QStringLiteral("Revision a ist bei Plan a-101 bereits vorhanden.")},
    };
    for (const auto& c : cases) {
        // A new workspace for each row, since change may remove its structure.
        Importing i;
        PlanPdfImport import = Importing::pdf(QStringLiteral("A-102"), QStringLiteral("B"));
        // Must run before decide, which reads both the altered import and the altered workspace.
        i.workspace.edit(WorkspaceChanges::of(WorkspaceChange::all),
                         [&](ShellWorkspace& data) { c.change(import, data); });
        const PlanPdfDecision decision = PlanImport::decide(i.workspace, import);
        EXPECT_EQ(decision.outcome, PlanPdfDecision::Outcome::refused) << c.name;
        EXPECT_EQ(decision.message, c.message) << c.name;
        // A refusal cannot be stored by calling apply anyway.
        EXPECT_THROW(PlanImport::apply(i.workspace, decision), ZarnError) << c.name;
    }
}

TEST(PlanImportPdf, ANewNumberBecomesAPlanAfterTheOthers)
{
    Importing i;
    const PlanPdfDecision decision = PlanImport::decide(i.workspace, Importing::pdf(QStringLiteral(" A-102 "), "B "));
    ASSERT_EQ(decision.outcome, PlanPdfDecision::Outcome::newPlan);
    EXPECT_EQ(i.changes, 0); // deciding changes nothing

    EXPECT_EQ(PlanImport::apply(i.workspace, decision), "A-102 wurde in P-1 importiert.");
    // Plan and revision arrive in one edit, so listeners are told once.
    EXPECT_EQ(i.changes, 1);
    ASSERT_EQ(i.workspace.plans().size(), 2);
    const ProjectPlan& added = i.workspace.plans().last();
    // Only the prefix, the project's id, is fixed; the rest of the id is left open.
    EXPECT_TRUE(added.planId.startsWith(QStringLiteral("p1-"))) << added.planId.toStdString();
    EXPECT_EQ(added.number, "A-102");
    EXPECT_EQ(added.title, "Grundriss 1.OG");
    EXPECT_EQ(added.discipline, "Tragwerk");
    EXPECT_EQ(added.planType, "Schnitt");
    EXPECT_EQ(added.planStatus, "In Bearbeitung");
    // The import names building and level by id only. Their names are looked up in the project
    // structure, and both id and name are stored.
    EXPECT_EQ(added.building, "Haus A");
    EXPECT_EQ(added.floor, "1.OG");
    EXPECT_EQ(added.buildingId, std::optional<QString>("b-a"));
    EXPECT_EQ(added.levelId, std::optional<QString>("l-1"));
    // One after the known plan's 4.
    EXPECT_EQ(added.sortOrder, 5);
    ASSERT_EQ(added.revisions.size(), 1);
    const PlanRevision& revision = added.revisions.first();
    // Built from the plan's id and the trimmed label, so "B " gives the ending "-B".
    EXPECT_EQ(revision.id, added.planId + "-B");
    EXPECT_EQ(revision.revision, "B");
    EXPECT_EQ(revision.date, "14.08.2026");
    EXPECT_EQ(revision.status, "Aktuell");
    EXPECT_TRUE(revision.isCurrent);
    // Path and file name are kept exactly as given, blanks included, because a trimmed path would
    // point to another file.
    EXPECT_EQ(revision.localPath, std::optional<QString>("/plaene/ A-102 _B.pdf"));
    EXPECT_EQ(revision.fileName, " A-102 _B.pdf");
}

TEST(PlanImportPdf, AKnownNumberGetsTheFileAsItsCurrentRevision)
{
    Importing i;
    // The lower-case number still finds "A-101", which makes this a revision and not a second
    // plan.
    const PlanPdfDecision decision = PlanImport::decide(i.workspace, Importing::pdf(QStringLiteral("a-101"), "B"));
    ASSERT_EQ(decision.outcome, PlanPdfDecision::Outcome::newRevision);
    EXPECT_EQ(decision.plan.planId, "plan-101");

    // The text shows the number as entered, while the plan keeps its own spelling.
    EXPECT_EQ(PlanImport::apply(i.workspace, decision), "a-101 · Revision B wurde angelegt.");
    ASSERT_EQ(i.workspace.plans().size(), 1);
    const ProjectPlan& plan = i.workspace.plans().first();
    // The plan keeps its number, type, status and place in the list and takes the dialog's values.
    EXPECT_EQ(plan.number, "A-101");
    EXPECT_EQ(plan.planType, "Grundriss");
    EXPECT_EQ(plan.planStatus, "Freigegeben");
    EXPECT_EQ(plan.sortOrder, 4);
    EXPECT_EQ(plan.title, "Grundriss 1.OG");
    EXPECT_EQ(plan.discipline, "Tragwerk");
    EXPECT_EQ(plan.floor, "1.OG");
    EXPECT_EQ(plan.levelId, std::optional<QString>("l-1"));
    ASSERT_EQ(plan.revisions.size(), 2);
    // The new revision goes to the front of the list. The former one moves behind it, loses
    // isCurrent and changes its status from "Aktuell" to "Archiv", so that one revision is
    // current.
    EXPECT_TRUE(plan.revisions.at(0).id.startsWith(QStringLiteral("plan-101-")));
    EXPECT_EQ(plan.revisions.at(0).revision, "B");
    EXPECT_TRUE(plan.revisions.at(0).isCurrent);
    EXPECT_EQ(plan.revisions.at(1).status, "Archiv");
    EXPECT_FALSE(plan.revisions.at(1).isCurrent);

    // Confirmed after the plan went: nothing is stored.
    Importing gone;
    const PlanPdfDecision late = PlanImport::decide(gone.workspace, Importing::pdf(QStringLiteral("A-101"), "C"));
    // The decision was made while the plan existed and still refers to it, so apply has to look
    // the plan up again at the moment of storing.
    gone.workspace.removePlan(projectId, QStringLiteral("plan-101"));
    EXPECT_THROW(PlanImport::apply(gone.workspace, late), ZarnError);
    EXPECT_TRUE(gone.workspace.plans().isEmpty());
}
