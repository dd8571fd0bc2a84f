/*
 * Drives the plan chooser through real widgets: the fixtures fill `state.plans`, `Chooser` opens
 * the dialog and clicks in it, and the tests compare the callback's answer with the messages the
 * state emits. Each attempt ends in one callback, holding either an open request or nothing. The
 * answer is overwritten every time while the counter keeps growing, so a test checks the counter
 * first and only then reads the answer.
 */
#include "shell/shell_plans.h"
#include "shell/zarnova_shell.h"
#include "shell_support.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

PlanRevision revision(const QString& id, const QString& label, bool current, std::optional<QString> path)
{
    PlanRevision r;
    r.id = id;
    r.revision = label;
    r.isCurrent = current;
    r.localPath = std::move(path);
    return r;
}

// The title is built from the number: "A-101" gives "Grundriss A-101", which is why the chooser's
// row is expected to read "A-101 · Grundriss A-101".
ProjectPlan plan(const QString& projectId, const QString& planId, const QString& number, QList<PlanRevision> revisions)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = number;
    p.title = QStringLiteral("Grundriss ") + number;
    p.revisions = std::move(revisions);
    return p;
}

// `snacks` is constructed from the address of `state`, and members are initialised in the order of
// their declaration, so `state` has to stay above it.
struct Chooser {
    ZarnovaShellState state;
    QWidget parent;
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};
    int answers = 0;
    std::optional<ProjectPlanOpenRequest> answer;

    Chooser()
    {
        // This id decides which plans count as the project's own; the tests use "p2" for foreign
        // ones.
        state.activeProjectId = QStringLiteral("p1");
        parent.resize(400, 300);
        parent.show();
    }
    // Returns null if no chooser is visible after the call. The callback may already have run by
    // then, as it does for a project without plans.
    QDialog* open()
    {
        ShellPlans::choosePlanForViewer(state, &parent, [this](std::optional<ProjectPlanOpenRequest> a) {
            ++answers;
            answer = std::move(a);
        });
        // A dialog that closed earlier may still wait for its deletion.
        for (QDialog* dialog : parent.findChildren<QDialog*>(QStringLiteral("shell.planChooser")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Picks the row (plan index, revision index or -1 for the plan's own row) and presses "Öffnen".
    void choose(QDialog* dialog, int planRow, int revisionRow)
    {
        // `planRow` counts the rows shown, not the entries of `state.plans`. C-301 is entry 2 of
        // the list below but row 1 here, because the foreign F-1 between them gets no row.
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("shell.planChooser.list"));
        QTreeWidgetItem* item = list->topLevelItem(planRow);
        if (revisionRow >= 0)
            item = item->child(revisionRow);
        list->setCurrentItem(item);
        auto* open = dialog->findChild<QPushButton*>(QStringLiteral("shell.planChooser.open"));
        // A failing ASSERT leaves only this helper, not the calling test. The click is then
        // skipped, and the counter check in the test fails as well.
        ASSERT_TRUE(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
    }
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last().at(0).toString(); }
};

} // namespace

TEST(ShellPlansTest, ProjectWithoutPlansIsToldSoAndGetsNoAnswer)
{
    freshStart();
    Chooser chooser;
    // `state.plans` is not empty here, but its one plan belongs to "p2", so nothing is left for
    // the active project.
    chooser.state.plans = {plan(QStringLiteral("p2"), QStringLiteral("x"), QStringLiteral("X-1"),
                                {revision(QStringLiteral("r"), QStringLiteral("A"), true, QStringLiteral("/x.pdf"))})};
    EXPECT_EQ(chooser.open(), nullptr);
    EXPECT_EQ(chooser.answers, 1);
    EXPECT_FALSE(chooser.answer);
    EXPECT_EQ(chooser.lastSnack(), "In diesem Projekt sind noch keine Pläne vorhanden.");
}

TEST(ShellPlansTest, ChosenRevisionBecomesTheOpenRequest)
{
    freshStart();
    Chooser chooser;
    // One plan for each case: two revisions with the second one current, a foreign plan, a path
    // made of blanks only, and a plan without revisions.
    chooser.state.plans = {
        plan(QStringLiteral("p1"), QStringLiteral("plan-a"), QStringLiteral("A-101"),
             {revision(QStringLiteral("ra"), QStringLiteral("A"), false, QStringLiteral("/plaene/a.pdf")),
              revision(QStringLiteral("rb"), QStringLiteral("B"), true, QStringLiteral("/plaene/b.pdf"))}),
        plan(QStringLiteral("p2"), QStringLiteral("fremd"), QStringLiteral("F-1"), {}),
        plan(QStringLiteral("p1"), QStringLiteral("plan-c"), QStringLiteral("C-301"),
             {revision(QStringLiteral("rc"), QStringLiteral("0"), true, QStringLiteral("  "))}),
        plan(QStringLiteral("p1"), QStringLiteral("plan-d"), QStringLiteral("D-401"), {}),
    };

    QDialog* dialog = chooser.open();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("shell.planChooser.list"));
    ASSERT_EQ(list->topLevelItemCount(), 3); // only the active project's plans
    EXPECT_EQ(list->topLevelItem(0)->text(0), "A-101 · Grundriss A-101");
    EXPECT_EQ(list->topLevelItem(0)->childCount(), 2);
    list->setCurrentItem(list->topLevelItem(2)); // a plan without revisions cannot be opened
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("shell.planChooser.open"))->isEnabled());
    // Picks "ra" although "rb" is the current revision, so the result shows that an explicit
    // choice wins over the current one.
    chooser.choose(dialog, 0, 0);
    ASSERT_EQ(chooser.answers, 1);
    ASSERT_TRUE(chooser.answer);
    EXPECT_EQ(chooser.answer->pdfPath, "/plaene/a.pdf");
    EXPECT_EQ(chooser.answer->label, "A-101 · Grundriss A-101");
    EXPECT_EQ(chooser.answer->projectId, std::optional<QString>("p1"));
    EXPECT_EQ(chooser.answer->planId, "plan-a");
    EXPECT_EQ(chooser.answer->revisionId, "ra");
    EXPECT_EQ(chooser.answer->revision, "A");

    // The plan's own row opens its current revision.
    chooser.choose(chooser.open(), 0, -1);
    ASSERT_EQ(chooser.answers, 2);
    ASSERT_TRUE(chooser.answer);
    EXPECT_EQ(chooser.answer->revisionId, "rb");

    // A revision without a local file.
    chooser.choose(chooser.open(), 1, 0);
    // The blank path "  " counts as no file: the callback still runs, but without a request, and a
    // message gives the reason.
    ASSERT_EQ(chooser.answers, 3);
    EXPECT_FALSE(chooser.answer);
    EXPECT_EQ(chooser.lastSnack(), "Für diesen Plan ist keine lokale PDF-Datei verfügbar.");

    // Cancelled.
    const int snacksBefore = int(chooser.snacks.size());
    dialog = chooser.open();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("shell.planChooser.cancel")), Qt::LeftButton);
    ASSERT_EQ(chooser.answers, 4);
    EXPECT_FALSE(chooser.answer);
    // Cancelling also answers with nothing, just like the missing file above; the unchanged
    // message count tells the two apart.
    EXPECT_EQ(chooser.snacks.size(), snacksBefore);
}
