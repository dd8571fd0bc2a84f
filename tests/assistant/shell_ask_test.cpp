/*
 * Checks how the shell collects a project's plans, issues and the manual's articles into one list
 * of items, and where picking an item leads. The first test stores issues in a fresh database,
 * waits for the list and checks its order and derived fields. The second opens items of different
 * kinds and watches the module index, then the plan viewer and the message shown when a plan has
 * no PDF.
 */
#include "assistant/shell_ask.h"
#include "core/assistant/project_ask_items.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/help/help_library.h"
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using ShellTest::freshStart;
using ShellTest::settle;

namespace {

// The building is written "haus c" because the items are expected to show it as "C". The number is
// the id behind "A-", so plan 9 becomes A-9.
ProjectPlan askPlan(const QString& projectId, const QString& planId)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = QStringLiteral("A-") + planId;
    p.title = QStringLiteral("Grundriss");
    p.discipline = QStringLiteral("Architektur");
    p.planType = QStringLiteral("Schnitt");
    p.description = QStringLiteral("mit Treppe");
    p.building = QStringLiteral("haus c");
    p.floor = QStringLiteral("EG");
    return p;
}

} // namespace

// Expects the two plans of the project first, then its two issues, then the articles in the
// library's order.
TEST(ShellAsk, ItemsListThePlansThenTheIssuesOfTheProjectThenTheManual)
{
    freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    const QString project = state.activeProjectId;
    ProjectPlan first = askPlan(project, QStringLiteral("1"));
    ProjectPlan bare = askPlan(project, QStringLiteral("2"));
    // Without a discipline the status must be "Schnitt" alone, with no separator in front.
    bare.discipline.clear();
    // The plan of another project stands between the two own ones and must be left out without
    // disturbing their order.
    state.plans = {first, askPlan(QStringLiteral("fremd"), QStringLiteral("3")), bare};

    NewProjectIssue defect;
    defect.projectId = project;
    defect.kind = ProjectIssueKind::defect;
    defect.title = QStringLiteral("Riss in Wand");
    defect.description = QStringLiteral("Ostseite");
    defect.responsible = QStringLiteral("Frau Keller");
    defect.trade = QStringLiteral("Maurer");
    defect.status = ProjectIssueStatus::inProgress;
    defect.dueAt = ZarnDateTime::local(2026, 6, 30);
    // This location comes first but lies on plan 3, which belongs to the other project. It must
    // not decide the building, yet its label still appears in the detail text.
    ProjectIssueLocation elsewhere;
    elsewhere.id = QStringLiteral("loc-1");
    elsewhere.sourceType = QStringLiteral("plan");
    elsewhere.planId = QStringLiteral("3");
    elsewhere.label = QStringLiteral("Fremdplan");
    ProjectIssueLocation onPlan;
    onPlan.id = QStringLiteral("loc-2");
    onPlan.sourceType = QStringLiteral("plan");
    onPlan.planId = QStringLiteral("1");
    onPlan.label = QStringLiteral("Raum 1.02");
    defect.locations = {elsewhere, onPlan};
    ProjectIssueRepository(ZarnDatabase::instance()).create(defect);
    // A closed issue without a location: it is still listed, but as not open and without a
    // building.
    NewProjectIssue done;
    done.projectId = project;
    done.kind = ProjectIssueKind::rfi;
    done.title = QStringLiteral("Frage");
    done.status = ProjectIssueStatus::closed;
    ProjectIssueRepository(ZarnDatabase::instance()).create(done);

    // The list arrives through a callback, possibly later. The optional tells a callback not yet
    // made from one with an empty list.
    std::optional<QList<AskItem>> read;
    ShellAsk::askItems(state, project, [&](QList<AskItem> items) { read = items; });
    ASSERT_TRUE(settle([&] { return read.has_value(); }));
    const QList<AskItem>& items = *read;
    // Two plans, two issues and all articles. Asserted because the checks below index up to
    // items[4].
    ASSERT_EQ(items.size(), 4 + HelpLibrary::builtIn().articles.size());
    EXPECT_EQ(items[0].kind, AskKind::plan);
    EXPECT_EQ(items[0].id, QStringLiteral("1"));
    EXPECT_EQ(items[0].status, QStringLiteral("Architektur · Schnitt"));
    EXPECT_EQ(items[0].house, QStringLiteral("C"));
    EXPECT_EQ(items[0].level, QStringLiteral("EG"));
    EXPECT_EQ(items[0].detail, QStringLiteral("mit Treppe"));
    EXPECT_FALSE(items[0].open);
    EXPECT_EQ(items[1].status, QStringLiteral("Schnitt"));

    const AskItem& issueItem = items[2];
    EXPECT_EQ(issueItem.kind, AskKind::defect);
    // The first defect after a fresh start, hence 0001.
    EXPECT_EQ(issueItem.number, QStringLiteral("M-0001"));
    EXPECT_EQ(issueItem.status, QStringLiteral("In Bearbeitung"));
    EXPECT_TRUE(issueItem.open);
    // An issue only has a due date, which fills both start and end.
    EXPECT_EQ(issueItem.end, QDate(2026, 6, 30));
    EXPECT_EQ(issueItem.start, issueItem.end);
    EXPECT_EQ(issueItem.responsible, QStringLiteral("Frau Keller"));
    // The first location on one of the project's plans decides building and floor.
    EXPECT_EQ(issueItem.house, QStringLiteral("C"));
    EXPECT_EQ(issueItem.detail, QStringLiteral("Ostseite Fremdplan Raum 1.02"));
    EXPECT_EQ(items[3].kind, AskKind::rfi);
    EXPECT_FALSE(items[3].open);
    EXPECT_TRUE(items[3].house.isEmpty());
    EXPECT_EQ(items[4].kind, AskKind::help);
    EXPECT_EQ(items[4].id, HelpLibrary::builtIn().articles.first().id);
}

// Opens one item of each listed kind, then the same plan with a PDF and without one.
TEST(ShellAsk, PickingAnItemGoesToItsModule)
{
    ZarnovaShellState state{ShellModules::standard()};
    ProjectPlan withoutRevision = askPlan(state.activeProjectId, QStringLiteral("9"));
    ProjectPlan withPdf = withoutRevision;
    PlanRevision revision;
    revision.id = QStringLiteral("r");
    revision.revision = QStringLiteral("B");
    revision.isCurrent = true;
    revision.localPath = QStringLiteral("/plaene/a.pdf");
    withPdf.revisions = {revision};

    // The issue, schedule, lv and company items carry nothing but their kind, which alone decides
    // the module. A plan item also needs its plan in source.
    const QList<std::pair<AskItem, int>> cases = [&] {
        QList<std::pair<AskItem, int>> list;
        for (const auto& [kind, module] : QList<std::pair<AskKind, int>>{{AskKind::defect, 5},
                                                                         {AskKind::task, 4},
                                                                         {AskKind::rfi, 6},
                                                                         {AskKind::schedule, 13},
                                                                         {AskKind::lv, 11},
                                                                         {AskKind::company, 19}}) {
            AskItem item;
            item.kind = kind;
            list.append({item, module});
        }
        AskItem planItem;
        planItem.kind = AskKind::plan;
        planItem.source = QVariant::fromValue(withoutRevision);
        list.append({planItem, 2});
        return list;
    }();
    for (const auto& [item, module] : cases) {
        // Each expected index differs from 0, so an item that does nothing cannot pass on the
        // result of the one before.
        state.moduleIndex = 0;
        ShellAsk::openAskItem(state, item);
        EXPECT_EQ(state.moduleIndex, module) << int(item.kind);
    }
    ShellPlansState& plans = state.moduleState<ShellPlansState>();
    // The plan opened so far has no revision: it leads to module 2, but the viewer stays closed.
    EXPECT_FALSE(plans.planViewerOpen);

    // The viewer opens the plan as the workspace holds it.
    state.workspace().addPlan(withPdf);
    AskItem planItem;
    planItem.kind = AskKind::plan;
    planItem.source = QVariant::fromValue(withPdf);
    ShellAsk::openAskItem(state, planItem);
    EXPECT_TRUE(plans.planViewerOpen);
    // Guards the dereference in the next line.
    ASSERT_TRUE(plans.viewerRevision);
    EXPECT_EQ(plans.viewerRevision->id, QStringLiteral("r"));

    // A current revision without PDF: a message, nothing else changes.
    state.redraw([&] {
        state.moduleIndex = 0;
        plans.planViewerOpen = false;
    });
    // The path is removed both in the workspace and in the item's own copy, so neither can still
    // supply the old PDF.
    withPdf.revisions[0].localPath.reset();
    state.workspace().updatePlan(withPdf);
    planItem.source = QVariant::fromValue(withPdf);
    // Created only now, so the single message counted below belongs to this last call.
    QSignalSpy snacks(&state, &ZarnovaShellState::snackMessage);
    ShellAsk::openAskItem(state, planItem);
    // With a PDF this plan led to the viewer; now not even the module may change.
    EXPECT_EQ(state.moduleIndex, 0);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(
        snacks.at(0).at(0).toString().startsWith(QStringLiteral("Zu A-9 · Revision B ist keine PDF hinterlegt.")));
}
