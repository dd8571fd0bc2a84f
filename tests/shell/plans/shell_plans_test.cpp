/*
 * Opens the plan chooser on a hand-filled shell state and checks what it lists, what it answers
 * and what it tells the user. A test fills the state's plans with the small builder functions,
 * lets the fixture open the dialog, then reads or clicks its entries by object name. The answer
 * comes back through a callback that the fixture counts and stores, while messages are caught by a
 * signal spy. Both accumulate over repeated openings within one test, so later expectations build
 * on the earlier ones.
 */
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// The path may be absent or blank; the order test below uses both for revisions that must not be
// selectable.
PlanRevision revision(const QString& id, const QString& label, bool current, std::optional<QString> path)
{
    PlanRevision r;
    r.id = id;
    r.revision = label;
    r.isCurrent = current;
    r.localPath = std::move(path);
    return r;
}

// The title is derived from the number, so "A-9" shows up in the chooser as "A-9 · Grundriss A-9".
// Plans that leave out building and floor share Haus A and EG, which leaves the number to decide
// their order.
ProjectPlan listedPlan(const QString& projectId, const QString& planId, const QString& number,
                       QList<PlanRevision> revisions, const QString& building = QStringLiteral("Haus A"),
                       const QString& floor = QStringLiteral("EG"))
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = number;
    p.title = QStringLiteral("Grundriss ") + number;
    p.discipline = QStringLiteral("Architektur");
    p.building = building;
    p.floor = floor;
    p.revisions = std::move(revisions);
    return p;
}

// Member order matters: the spy connects to the state, so the state must exist first. Destruction
// runs backwards, so the parent widget and the dialogs below it go before the state they were
// opened with.
struct Chooser {
    ZarnovaShellState state{ShellModules::standard()};
    QWidget parent;
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};
    // Tells "answered with nothing" from "not answered yet", as the stored answer is empty in both
    // cases.
    int answers = 0;
    std::optional<ProjectPlanOpenRequest> answer;

    Chooser()
    {
        state.activeProjectId = QStringLiteral("p1");
        parent.resize(400, 300);
        parent.show();
    }
    // Returns the open dialog, or nullptr if none came up. The search runs after the call, so
    // choosePlanForViewer has to return while its dialog is still showing.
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
    // Entries are numbered from 0 in their object names. The loop ends at the first number not
    // found, so a list index equals the entry's own number.
    static QList<QAbstractButton*> entries(QDialog* dialog)
    {
        QList<QAbstractButton*> found;
        for (int i = 0;; ++i) {
            auto* entry = dialog->findChild<QAbstractButton*>(QStringLiteral("shell.planChooser.entry.%1").arg(i));
            if (!entry)
                return found;
            found << entry;
        }
    }
    // Each entry as "title | subtitle", with "(gesperrt)" for one that cannot be chosen.
    static QStringList lines(QDialog* dialog)
    {
        // Relies on every entry carrying both labels, as they are read without a null check.
        QStringList out;
        for (QAbstractButton* entry : entries(dialog)) {
            QString line = entry->findChild<QLabel*>(QStringLiteral("shell.planChooser.entryTitle"))->text() +
                           QStringLiteral(" | ") +
                           entry->findChild<QLabel*>(QStringLiteral("shell.planChooser.entrySubtitle"))->text();
            if (!entry->isEnabled())
                line += QStringLiteral(" (gesperrt)");
            out << line;
        }
        return out;
    }
    // The text is the signal's first argument; without any message the result is an empty string.
    QString lastSnack() const { return snacks.isEmpty() ? QString() : snacks.last().at(0).toString(); }
};

} // namespace

// Neither plan yields an entry: one belongs to p2, the other has no revision. The callback must
// still run, once and before open() returns, so that a caller is not left waiting for an answer.
TEST(ShellPlansTest, ProjectWithoutPlansIsToldSoAndGetsNoAnswer)
{
    freshStart();
    Chooser chooser;
    // Only plans of other projects, and one of this project without revisions.
    chooser.state.plans = {
        listedPlan(QStringLiteral("p2"), QStringLiteral("x"), QStringLiteral("X-1"),
                   {revision(QStringLiteral("r"), QStringLiteral("A"), true, QStringLiteral("/x.pdf"))}),
        listedPlan(QStringLiteral("p1"), QStringLiteral("leer"), QStringLiteral("L-1"), {})};
    EXPECT_EQ(chooser.open(), nullptr);
    EXPECT_EQ(chooser.answers, 1);
    EXPECT_FALSE(chooser.answer);
    // Has to be an ASSERT, because at(0) below needs a recorded signal.
    ASSERT_EQ(chooser.snacks.size(), 1);
    EXPECT_EQ(chooser.lastSnack(), "In diesem Projekt sind noch keine Pläne vorhanden.");
    EXPECT_EQ(chooser.snacks.at(0).at(1).toInt(), 4000);
}

TEST(ShellPlansTest, EveryRevisionIsAnEntryInBuildingLevelAndNumberOrder)
{
    freshStart();
    Chooser chooser;
    // Given out of order on purpose. Of the six plans, the one of p2 and the one without revisions
    // drop out; the other four give five entries, as A-B-101 has two revisions.
    chooser.state.plans = {
        listedPlan(QStringLiteral("p1"), QStringLiteral("b-og"), QStringLiteral("A-B-101"),
                   {revision(QStringLiteral("b1"), QStringLiteral("A"), false, QStringLiteral("/b/a.pdf")),
                    revision(QStringLiteral("b2"), QStringLiteral("B"), true, QStringLiteral("/b/b.pdf"))},
                   QStringLiteral("Haus B"), QStringLiteral("1. OG")),
        listedPlan(QStringLiteral("p2"), QStringLiteral("fremd"), QStringLiteral("F-1"),
                   {revision(QStringLiteral("f"), QStringLiteral("A"), true, QStringLiteral("/f.pdf"))}),
        // Code-unit order: "Haus A" < "Haus B" < "Haus a", "1. OG" < "EG", "A-10" < "A-9".
        listedPlan(QStringLiteral("p1"), QStringLiteral("a-eg-9"), QStringLiteral("A-9"),
                   {revision(QStringLiteral("a9"), QStringLiteral("0"), true, QStringLiteral("/a/9.pdf"))}),
        listedPlan(QStringLiteral("p1"), QStringLiteral("a-eg-10"), QStringLiteral("A-10"),
                   {revision(QStringLiteral("a10"), QStringLiteral("0"), true, QStringLiteral("  "))}),
        listedPlan(QStringLiteral("p1"), QStringLiteral("klein"), QStringLiteral("K-1"),
                   {revision(QStringLiteral("k"), QStringLiteral("A"), true, std::nullopt)}, QStringLiteral("Haus a")),
        listedPlan(QStringLiteral("p1"), QStringLiteral("leer"), QStringLiteral("L-1"), {}),
    };

    QDialog* dialog = chooser.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Plan aus Projekt öffnen");
    // Building decides first, then floor, then number: "A-10" precedes "A-9" because '1' sorts
    // before '9'. A-10 has a blank path and K-1 none, so both are listed but locked.
    EXPECT_EQ(Chooser::lines(dialog),
              (QStringList{"A-10 · Grundriss A-10 | Haus A · EG · Architektur · Rev. 0 · Aktuell (gesperrt)",
                           "A-9 · Grundriss A-9 | Haus A · EG · Architektur · Rev. 0 · Aktuell",
                           "A-B-101 · Grundriss A-B-101 | Haus B · 1. OG · Architektur · Rev. A · Archiv",
                           "A-B-101 · Grundriss A-B-101 | Haus B · 1. OG · Architektur · Rev. B · Aktuell",
                           "K-1 · Grundriss K-1 | Haus a · EG · Architektur · Rev. A · Aktuell (gesperrt)"}));

    // An entry without a PDF does not answer; an archived one answers with its own revision.
    const QList<QAbstractButton*> entries = Chooser::entries(dialog);
    QTest::mouseClick(entries.at(0), Qt::LeftButton);
    EXPECT_EQ(chooser.answers, 0);
    EXPECT_TRUE(dialog->isVisible());
    // Entry 2 is revision A of A-B-101, which is not the current one, so a chooser that answered
    // with the current revision would return b2 and fail here.
    QTest::mouseClick(entries.at(2), Qt::LeftButton);
    ASSERT_EQ(chooser.answers, 1);
    ASSERT_TRUE(chooser.answer);
    EXPECT_EQ(chooser.answer->pdfPath, "/b/a.pdf");
    EXPECT_EQ(chooser.answer->label, "A-B-101 · Grundriss A-B-101");
    EXPECT_EQ(chooser.answer->projectId, std::optional<QString>("p1"));
    EXPECT_EQ(chooser.answer->planId, "b-og");
    EXPECT_EQ(chooser.answer->revisionId, "b1");
    EXPECT_EQ(chooser.answer->revision, "A");
    EXPECT_TRUE(chooser.snacks.isEmpty());

    // "Abbrechen" answers nothing and tells nothing.
    dialog = chooser.open();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("shell.planChooser.cancel")), Qt::LeftButton);
    // The count goes from 1 to 2, and the empty answer replaces the request stored by the first
    // click.
    ASSERT_EQ(chooser.answers, 2);
    EXPECT_FALSE(chooser.answer);
    EXPECT_TRUE(chooser.snacks.isEmpty());
}
