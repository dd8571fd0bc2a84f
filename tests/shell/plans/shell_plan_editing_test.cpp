/*
 * Drives the plan dialogs for adding a revision, editing, deleting and sharing as a user would,
 * and checks what each one leaves behind. The fixture builds a shell state with sample data over a
 * bare window. The shell functions return while their dialog is still open, so a test finds the
 * dialog by object name, fills it in, clicks, and then waits until the counted done callback has
 * run. Results are then read from the state, and after a save also from the workspace file and the
 * database. Lookups return pointers into the live plan list, so a test looks a plan up again once
 * the list may have changed.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_file_dialogs.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/workspace/workspace_repository.h"

#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Serves as the active project of the fixture and as the key under which addStructure files its
// buildings, so the edit dialog offers exactly those.
const QString editingProject = QStringLiteral("project-rheinblick");

// The sample workspace over a window that stands in for the main window; file picks are answered
// with the given paths.
struct Editing {
    // Declared first on purpose: members are initialised in declaration order, so freshStart() has
    // run before the state is constructed.
    QString appData = freshStart();
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    // Has to follow the state, because the spy connects to it while the fixture is being built.
    QSignalSpy snacks{&state, &ZarnovaShellState::snackMessage};
    // Kept so that a test can read the recorded requests and the destructor can take the scripted
    // answers out again.
    std::shared_ptr<AnsweredFilePicks> picks;
    int doneCalls = 0;

    // The scripted picks are in place before any test code runs. Handing the window to the state
    // as shell widget is what makes the dialogs turn up among its children, where dialog()
    // searches.
    explicit Editing(QList<std::optional<QString>> answers = {}) : picks(AnsweredFilePicks::install(std::move(answers)))
    {
        state.projects = WorkspaceModels::sampleProjects();
        state.plans = WorkspaceModels::samplePlans();
        state.activeProjectId = editingProject;
        window.resize(1200, 900);
        window.show();
        state.setShellWidget(&window);
    }
    // Removes the scripted picks before the members are destroyed, so a later test doesn't meet
    // answers meant for this one.
    ~Editing() { picks->uninstall(); }

    // The callback holds the fixture's address, so the fixture must outlive each dialog or save
    // that still has to report back.
    std::function<void()> done()
    {
        return [this] { ++doneCalls; };
    }
    // Takes the first plan with that number, whatever its project. The pointer leads into the
    // state's list and becomes invalid when plans are appended or removed, which is why tests call
    // this again after such steps.
    ProjectPlan* plan(const QString& number)
    {
        for (ProjectPlan& p : state.plans)
            if (p.number == number)
                return &p;
        return nullptr;
    }
    // A closed dialog can remain a child of the window for a while, so hidden ones are passed
    // over. Null therefore means that no such dialog is on screen, and some tests check for just
    // that.
    QDialog* dialog(const char* name)
    {
        for (auto* d : window.findChildren<QDialog*>(QLatin1String(name)))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Waits for the save that follows a confirmed dialog.
    bool finished(int calls = 1)
    {
        // The count runs over the whole test, so the second action has to wait for finished(2).
        // The comparison is exact: a callback that fires once too often is not accepted as done.
        return settle([&] { return doneCalls == calls; });
    }
    // The first signal argument is the message text; further arguments are left aside here.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& snack : snacks)
            texts << snack.at(0).toString();
        return texts;
    }
};

// A null dialog or a missing widget is recorded as a failure under the widget's name without
// ending the test. The null is passed on, and errorLine and options turn it into an empty result.
template <class T> T* part(QDialog* dialog, const char* name)
{
    T* widget = dialog ? dialog->findChild<T*>(QLatin1String(name)) : nullptr;
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Replaces the whole content in one go, blanks included, so a test can check whether the shell
// trims the text itself.
void type(QDialog* dialog, const char* name, const QString& text)
{
    part<QLineEdit>(dialog, name)->setText(text);
}

// Sends a simulated click to the button, so the press takes the same route as a user's and depends
// on the button accepting input.
void press(QDialog* dialog, const char* name)
{
    QTest::mouseClick(part<QPushButton>(dialog, name), Qt::LeftButton);
}

// findText gives -1 for a label that isn't offered. The assertion then leaves this helper but not
// the calling test, and the selection stays as it was.
void choose(QDialog* dialog, const char* name, const QString& label)
{
    auto* combo = part<QComboBox>(dialog, name);
    const int index = combo->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    combo->setCurrentIndex(index);
}

// Text left in a hidden label counts as no error, since a user would not see it.
QString errorLine(QDialog* dialog, const char* name)
{
    auto* error = part<QLabel>(dialog, name);
    return error && error->isVisible() ? error->text() : QString();
}

QStringList options(QDialog* dialog, const char* name)
{
    QStringList items;
    auto* combo = part<QComboBox>(dialog, name);
    for (int i = 0; combo && i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Returns a copy of the stored plan. If the id isn't there, nullptr becomes a JSON null, which a
// caller can tell apart with is_object().
ordered_json storedPlan(const ordered_json& workspace, const QString& planId)
{
    for (const ordered_json& plan : workspace["plans"])
        if (plan["planId"] == planId.toStdString())
            return plan;
    return nullptr;
}

// Reads the file anew on each call, so it shows the result of a save only once that save has
// finished.
ordered_json filePlan(const QString& planId)
{
    return storedPlan(ordered_json::parse(readFile(ZarnovaShellState::workspaceFile()).toStdString()), planId);
}

// Loads through a repository on the shared database, giving the same JSON form as the file; one
// set of checks can then run over both.
ordered_json databasePlan(const QString& planId)
{
    return storedPlan(WorkspaceRepository(ZarnDatabase::instance()).loadWorkspace(), planId);
}

// Rows of the plan's revisions in the database: label, status, current flag, date.
QStringList revisionRows(const QString& planId)
{
    QStringList rows;
    for (const ZarnRow& row : ZarnDatabase::instance().database().rawQuery(
             QStringLiteral("SELECT revision, status, is_current, revision_date FROM plan_revisions WHERE plan_id = ? "
                            "ORDER BY revision"),
             {planId}))
        rows << QStringList{row.text(QStringLiteral("revision")), row.text(QStringLiteral("status")),
                            row.text(QStringLiteral("is_current")), row.text(QStringLiteral("revision_date"))}
                    .join(QLatin1Char('|'));
    return rows;
}

// The sample project with two buildings: "Haus B" with "EG" and "1. OG", "Haus C" without levels.
void addStructure(ZarnovaShellState& state)
{
    state.structureFor(editingProject).buildings = {
        BuildingInfo(QStringLiteral("b-1"), QStringLiteral("B"), QStringLiteral("Haus B"),
                     {LevelInfo(QStringLiteral("l-1"), QStringLiteral("EG"), QStringLiteral("EG")),
                      LevelInfo(QStringLiteral("l-2"), QStringLiteral("O1"), QStringLiteral("1. OG"))}),
        BuildingInfo(QStringLiteral("b-2"), QStringLiteral("C"), QStringLiteral("Haus C"))};
}

} // namespace

TEST(ShellPlanEditing, RevisionLabelMustBeGivenAndNewWhileTheDialogKeepsItsInputs)
{
    // Scripts a single pick. The second call at the end of the test finds no answer left and so
    // stands for a cancelled file dialog.
    Editing e({QStringLiteral("/plaene/A-B-201_B.pdf")});
    ProjectPlan* plan = e.plan(QStringLiteral("A-B-201"));
    // The trailing blank is deliberate: "b" in the cases below is refused only if the stored label
    // is trimmed too and case is ignored.
    plan->revisions[1].revision = QStringLiteral("B ");
    const QList<PlanRevision> before = plan->revisions;
    ShellPlans::addPlanRevision(e.state, *plan, e.done());
    QDialog* dialog = e.dialog("plans.revision.dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Neue Revision hinzufügen");
    // The dialog blocks the window for the user, yet the call has already returned; otherwise the
    // test could not go on to fill it in.
    EXPECT_NE(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(part<QLabel>(dialog, "plans.revision.plan")->text(), "A-B-201 · Grundriss 2. OG Haus B");
    EXPECT_EQ(part<QLabel>(dialog, "plans.revision.file")->text(), "A-B-201_B.pdf");
    EXPECT_EQ(part<QLineEdit>(dialog, "plans.revision.label")->placeholderText(), "z. B. B");
    EXPECT_EQ(part<QLineEdit>(dialog, "plans.revision.date")->text(),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    ASSERT_EQ(e.picks->requests.size(), 1);
    EXPECT_EQ(e.picks->requests.first().allowedExtensions, QStringList({"pdf"}));

    // Two blank labels must give the required message. "b" meets the stored "B " and " a " meets
    // the existing A, so both count as duplicates after trimming and without regard to case.
    const struct Case {
        const char* label;
        const char* error;
    } cases[] = {
        {"", "Revision / Index ist erforderlich."},
        {"   ", "Revision / Index ist erforderlich."},
        {"b", "Diese Revision ist bereits vorhanden."},
        {" a ", "Diese Revision ist bereits vorhanden."},
    };
    // The same dialog is used for all four rounds. A refused confirmation must leave it open with
    // the label and date just as typed, untrimmed, so that the user can correct them.
    for (const Case& c : cases) {
        type(dialog, "plans.revision.label", QString::fromUtf8(c.label));
        type(dialog, "plans.revision.date", QStringLiteral("01.02.2027"));
        press(dialog, "plans.revision.create");
        EXPECT_EQ(errorLine(dialog, "plans.revision.error"), QString::fromUtf8(c.error)) << c.label;
        EXPECT_TRUE(dialog->isVisible()) << c.label;
        EXPECT_EQ(part<QLineEdit>(dialog, "plans.revision.label")->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(part<QLineEdit>(dialog, "plans.revision.date")->text(), "01.02.2027");
    }
    press(dialog, "plans.revision.cancel");
    settle([] { return true; });
    // Four refused confirmations and one cancel add up to one call: done reports the end of the
    // dialog, not each attempt.
    EXPECT_EQ(e.doneCalls, 1);
    EXPECT_EQ(e.plan(QStringLiteral("A-B-201"))->revisions.size(), before.size());
    EXPECT_TRUE(e.snacks.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));

    // A cancelled file pick shows no dialog.
    ShellPlans::addPlanRevision(e.state, *e.plan(QStringLiteral("A-B-201")), e.done());
    EXPECT_EQ(e.dialog("plans.revision.dialog"), nullptr);
    EXPECT_EQ(e.doneCalls, 2);
}

TEST(ShellPlanEditing, TwoAdditionsGiveThreeRevisionsNewestFirstAndStored)
{
    // The two PDFs are named but never written. Adding a revision takes the picked path as it is
    // and derives the shown file name from its last part.
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("plaene"));
    const QString b = QDir(dir).filePath(QStringLiteral("A-C-101_B.pdf"));
    const QString c = QDir(dir).filePath(QStringLiteral("A-C-101_C.pdf"));
    Editing e({b, c});
    const QString planId = QStringLiteral("plan-c-1og");

    ShellPlans::addPlanRevision(e.state, *e.plan(QStringLiteral("A-C-101")), e.done());
    QDialog* first = e.dialog("plans.revision.dialog");
    // Label and date are typed with blanks around them; the message and the stored values below
    // must show "B" and "02.09.2026" without them.
    type(first, "plans.revision.label", QStringLiteral(" B "));
    type(first, "plans.revision.date", QStringLiteral(" 02.09.2026 "));
    press(first, "plans.revision.create");
    ASSERT_TRUE(e.finished(1));
    EXPECT_EQ(e.snackTexts(), QStringList({"A-C-101 · Revision B wurde als aktuelle Revision angelegt."}));
    // Someone set the status of B by hand meanwhile.
    e.plan(QStringLiteral("A-C-101"))->revisions[0].status = QStringLiteral("Zur Prüfung");

    ShellPlans::addPlanRevision(e.state, *e.plan(QStringLiteral("A-C-101")), e.done());
    QDialog* second = e.dialog("plans.revision.dialog");
    type(second, "plans.revision.label", QStringLiteral("C"));
    // An emptied date is accepted and stored as empty text. It is not replaced by today's date,
    // which the dialog had offered.
    type(second, "plans.revision.date", QString());
    // Return in the label field has to confirm the dialog just as the create button does.
    QTest::keyClick(part<QLineEdit>(second, "plans.revision.label"), Qt::Key_Return);
    // The message waits for the save.
    EXPECT_EQ(e.snacks.size(), 1);
    ASSERT_TRUE(e.finished(2));
    EXPECT_EQ(e.snackTexts().last(), "A-C-101 · Revision C wurde als aktuelle Revision angelegt.");

    const ProjectPlan& plan = *e.plan(QStringLiteral("A-C-101"));
    ASSERT_EQ(plan.revisions.size(), 3);
    // C, added last, is on top and current. B loses the current flag but keeps the status set by
    // hand, while A has become "Archiv". Archiving therefore must not overwrite a status that
    // someone chose meanwhile.
    const struct Expected {
        const char* label;
        const char* status;
        bool current;
        const char* date;
    } expected[] = {
        {"C", "Aktuell", true, ""},
        {"B", "Zur Prüfung", false, "02.09.2026"},
        {"A", "Archiv", false, "21.08.2026"},
    };
    for (int i = 0; i < 3; ++i) {
        const PlanRevision& r = plan.revisions.at(i);
        EXPECT_EQ(r.revision, expected[i].label);
        EXPECT_EQ(r.status, QString::fromUtf8(expected[i].status)) << expected[i].label;
        EXPECT_EQ(r.isCurrent, expected[i].current) << expected[i].label;
        EXPECT_EQ(r.date, expected[i].date) << expected[i].label;
    }
    // The id is built from the plan id and a number of at least sixteen digits, not from the
    // label. The next check makes sure that two additions in quick succession still get different
    // ids.
    EXPECT_TRUE(plan.revisions.at(0).id.contains(QRegularExpression("^plan-c-1og-\\d{16,}$")))
        << plan.revisions.at(0).id.toStdString();
    EXPECT_NE(plan.revisions.at(0).id, plan.revisions.at(1).id);
    EXPECT_EQ(plan.revisions.at(0).localPath, c);
    EXPECT_EQ(plan.revisions.at(0).fileName, "A-C-101_C.pdf");
    EXPECT_EQ(plan.revisions.at(1).localPath, b);

    // File and database are held to the same result, including the newest-first order. The size is
    // asserted before the entries are read by index.
    for (const ordered_json& stored : {filePlan(planId), databasePlan(planId)}) {
        ASSERT_EQ(stored["revisions"].size(), 3u);
        EXPECT_EQ(stored["revisions"][0]["revision"], "C");
        EXPECT_EQ(stored["revisions"][0]["date"], "");
        EXPECT_EQ(stored["revisions"][0]["localPath"], c.toStdString());
        EXPECT_EQ(stored["revisions"][2]["status"], "Archiv");
    }
    // The row of C ends in a bare separator because its date is empty, and the flag column shows 1
    // for C alone.
    EXPECT_EQ(revisionRows(planId),
              QStringList({"A|Archiv|0|21.08.2026", "B|Zur Prüfung|0|02.09.2026", "C|Aktuell|1|"}));
}

TEST(ShellPlanEditing, RevisionForAPlanThatWentMeanwhileChangesNothing)
{
    Editing e({QStringLiteral("/plaene/x.pdf"), QStringLiteral("/plaene/y.pdf")});
    ShellPlans::addPlanRevision(e.state, *e.plan(QStringLiteral("A-E-001")), e.done());
    // A QPointer turns null when the dialog is deleted, so the check after the click works whether
    // the dialog is merely hidden or already gone.
    QPointer<QDialog> dialog = e.dialog("plans.revision.dialog");
    type(dialog, "plans.revision.label", QStringLiteral("B"));
    // The plan disappears while its dialog is open. On confirmation the shell must not rely on the
    // plan it was called with; done still runs, but there is no message and no save.
    e.state.plans.removeIf([](const ProjectPlan& p) { return p.number == QLatin1String("A-E-001"); });
    press(dialog, "plans.revision.create");
    ASSERT_TRUE(e.finished(1));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_TRUE(e.snacks.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));

    // Nor once the shell has gone.
    ShellPlans::addPlanRevision(e.state, *e.plan(QStringLiteral("A-C-101")), e.done());
    dialog = e.dialog("plans.revision.dialog");
    type(dialog, "plans.revision.label", QStringLiteral("B"));
    // With the shell marked as not shown, the confirmation must add nothing: A-C-101 keeps its
    // single revision although label and file were valid.
    e.state.setShown(false);
    press(dialog, "plans.revision.create");
    ASSERT_TRUE(e.finished(2));
    EXPECT_EQ(e.plan(QStringLiteral("A-C-101"))->revisions.size(), 1);
    EXPECT_TRUE(e.snacks.isEmpty());
}

TEST(ShellPlanEditing, EditChecksRequiredFieldsAndNumbersWithinTheProject)
{
    Editing e;
    addStructure(e.state);
    ProjectPlan* plan = e.plan(QStringLiteral("A-B-201"));
    // Places the plan on the second level, so that "1. OG" as the starting choice can't be
    // mistaken for the default, which is the first level.
    plan->buildingId = QStringLiteral("b-1");
    plan->levelId = QStringLiteral("l-2");
    ShellPlans::showEditPlanDialog(e.state, *plan, e.done());
    QDialog* dialog = e.dialog("plans.edit.dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Plan bearbeiten");
    EXPECT_NE(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(options(dialog, "plans.edit.discipline"),
              QStringList({"Architektur", "Tragwerk", "Elektro", "Sanitär", "Heizung", "Lüftung"}));
    EXPECT_EQ(options(dialog, "plans.edit.planType"),
              QStringList({"Grundriss", "Schnitt", "Ansicht", "Detail", "Situationsplan", "Schema", "Sonstiges"}));
    EXPECT_EQ(options(dialog, "plans.edit.planStatus"),
              QStringList({"In Bearbeitung", "Zur Prüfung", "Freigegeben", "Gültig", "Ungültig", "Archiviert"}));
    EXPECT_EQ(options(dialog, "plans.edit.building"), QStringList({"Haus B", "Haus C"}));
    EXPECT_EQ(part<QComboBox>(dialog, "plans.edit.level")->currentText(), "1. OG");

    // One message covers four fields, so the cases reach it by three routes: a blank number, a
    // blank title, or a building that leaves the level list empty.
    const char* required = "Plan-Nr., Bezeichnung, Gebäude und Geschoss sind Pflichtfelder.";
    const char* taken = "Diese Plan-Nr. ist im Projekt bereits vorhanden.";
    // The last case writes another plan's number in small letters with blanks around it. It must
    // still be recognised as A-C-101, because numbers are compared trimmed and without regard to
    // case.
    const struct Case {
        const char* name;
        const char* number;
        const char* title;
        const char* building;
        const char* error;
    } cases[] = {
        {"blank number", "  ", "Grundriss", "Haus B", required},
        {"blank title", "A-B-201", " ", "Haus B", required},
        {"building without levels", "A-B-201", "Grundriss", "Haus C", required},
        {"number of another plan in other letters", " a-c-101 ", "Grundriss", "Haus B", taken},
    };
    for (const Case& c : cases) {
        type(dialog, "plans.edit.number", QString::fromUtf8(c.number));
        type(dialog, "plans.edit.title", QString::fromUtf8(c.title));
        choose(dialog, "plans.edit.building", QString::fromUtf8(c.building));
        press(dialog, "plans.edit.save");
        EXPECT_EQ(errorLine(dialog, "plans.edit.error"), QString::fromUtf8(c.error)) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        EXPECT_EQ(part<QLineEdit>(dialog, "plans.edit.number")->text(), QString::fromUtf8(c.number)) << c.name;
    }
    // The refused attempts have not touched the plan; the inputs stay in the dialog until a save
    // is accepted.
    EXPECT_EQ(e.plan(QStringLiteral("A-B-201"))->title, "Grundriss 2. OG Haus B");

    // The other project's number may be used; another building starts at its first level.
    type(dialog, "plans.edit.number", QStringLiteral(" P-001 "));
    type(dialog, "plans.edit.title", QStringLiteral(" Grundriss neu "));
    choose(dialog, "plans.edit.building", QStringLiteral("Haus B"));
    EXPECT_EQ(part<QComboBox>(dialog, "plans.edit.level")->currentText(), "EG");
    choose(dialog, "plans.edit.level", QStringLiteral("1. OG"));
    choose(dialog, "plans.edit.planStatus", QStringLiteral("Freigegeben"));
    part<QPlainTextEdit>(dialog, "plans.edit.description")->setPlainText(QStringLiteral("  Stand Vorabzug  "));
    press(dialog, "plans.edit.save");
    // Right after the click there is no message yet; it comes once the save has gone through.
    EXPECT_TRUE(e.snacks.isEmpty());
    ASSERT_TRUE(e.finished());
    EXPECT_EQ(e.snackTexts(), QStringList({"P-001 wurde aktualisiert."}));

    // plan() takes the first match, and another project uses P-001 as well. The project id checked
    // next shows that this is the edited plan.
    const ProjectPlan& saved = *e.plan(QStringLiteral("P-001"));
    EXPECT_EQ(saved.projectId, editingProject);
    EXPECT_EQ(saved.title, "Grundriss neu");
    EXPECT_EQ(saved.description, "Stand Vorabzug");
    EXPECT_EQ(saved.planStatus, "Freigegeben");
    EXPECT_EQ(saved.discipline, "Architektur");
    // A plan carries both the ids of its building and level and a copy of their names, and an edit
    // has to update the two together.
    EXPECT_EQ(saved.buildingId, QStringLiteral("b-1"));
    EXPECT_EQ(saved.levelId, QStringLiteral("l-2"));
    EXPECT_EQ(saved.building, "Haus B");
    EXPECT_EQ(saved.floor, "1. OG");
    EXPECT_EQ(saved.revisions.size(), 2);
    // The lookup goes by plan id, which an edit leaves alone, whereas the number has just changed.
    for (const ordered_json& stored : {filePlan(saved.planId), databasePlan(saved.planId)}) {
        EXPECT_EQ(stored["number"], "P-001");
        EXPECT_EQ(stored["levelId"], "l-2");
        EXPECT_EQ(stored["floor"], "1. OG");
    }

    // Its own number, unchanged, passes the check.
    ShellPlans::showEditPlanDialog(e.state, saved, e.done());
    press(e.dialog("plans.edit.dialog"), "plans.edit.save");
    EXPECT_TRUE(e.finished(2));
}

TEST(ShellPlanEditing, EditStartsFromWhatTheStructureStillHas)
{
    Editing e;
    ProjectPlan* plan = e.plan(QStringLiteral("A-C-101"));
    // "Vermessung" is not among the offered disciplines and the plan type is empty. Both serve to
    // show that saving leaves alone what the dialog can't display.
    plan->discipline = QStringLiteral("Vermessung");
    plan->planType = QString();

    // Without buildings the dialog can only be cancelled.
    ShellPlans::showEditPlanDialog(e.state, *plan, e.done());
    QDialog* dialog = e.dialog("plans.edit.dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(e.state.projectStructures.size(), 1); // the lookup's empty structure, not saved
    EXPECT_TRUE(options(dialog, "plans.edit.building").isEmpty());
    EXPECT_TRUE(options(dialog, "plans.edit.level").isEmpty());
    press(dialog, "plans.edit.save");
    EXPECT_EQ(errorLine(dialog, "plans.edit.error"), "Plan-Nr., Bezeichnung, Gebäude und Geschoss sind Pflichtfelder.");
    press(dialog, "plans.edit.cancel");
    settle([] { return true; });
    EXPECT_EQ(e.doneCalls, 1);
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));

    // A building that is gone: the first building and its first level; values outside the lists stay.
    addStructure(e.state);
    // Both ids point to nothing in the structure. The plan list was not changed by the cancelled
    // dialog, so the pointer taken at the start is still good.
    plan->buildingId = QStringLiteral("b-gone");
    plan->levelId = QStringLiteral("l-gone");
    ShellPlans::showEditPlanDialog(e.state, *plan, e.done());
    dialog = e.dialog("plans.edit.dialog");
    EXPECT_EQ(part<QComboBox>(dialog, "plans.edit.building")->currentText(), "Haus B");
    EXPECT_EQ(part<QComboBox>(dialog, "plans.edit.level")->currentText(), "EG");
    // An index of -1 means that nothing is selected. Saving in that condition must keep
    // "Vermessung" and not write an empty discipline.
    EXPECT_EQ(part<QComboBox>(dialog, "plans.edit.discipline")->currentIndex(), -1);
    press(dialog, "plans.edit.save");
    ASSERT_TRUE(e.finished(2));
    EXPECT_EQ(plan->discipline, "Vermessung");
    EXPECT_EQ(plan->planType, "");
    EXPECT_EQ(plan->buildingId, QStringLiteral("b-1"));
    EXPECT_EQ(plan->levelId, QStringLiteral("l-1"));
    EXPECT_EQ(plan->building, "Haus B");
    EXPECT_EQ(plan->floor, "EG");
}

TEST(ShellPlanEditing, DeletingRemovesThePlanKeepsItsPdfAndClosesTheViewerOnIt)
{
    const QString pdf = QDir(ZarnTestEnv::freshDir()).filePath(QStringLiteral("A-B-201.pdf"));
    // The content hardly matters; the file exists so that the end of the test can show it was not
    // deleted along with the plan.
    writeFile(pdf, "%PDF-1.4\n");
    Editing e;
    ProjectPlan* plan = e.plan(QStringLiteral("A-B-201"));
    plan->revisions[0].localPath = pdf;
    // Both copies are taken before anything is appended, because appending can move the list's
    // storage and leave the pointer dangling. It is looked up afresh afterwards for the same
    // reason.
    ProjectPlan twin = *plan;      // the same plan listed twice in the project
    ProjectPlan elsewhere = *plan; // the same id in another project stays
    elsewhere.projectId = QStringLiteral("project-demo");
    e.state.plans << twin << elsewhere;
    plan = e.plan(QStringLiteral("A-B-201"));
    ShellPlansState& viewer = e.state.moduleState<ShellPlansState>();
    viewer.planViewerOpen = true;
    viewer.viewerPlan = *plan;
    viewer.viewerRevision = plan->revisions.first();
    // Counted with both copies in the list. Deleting removes the plan and its twin in the active
    // project, hence before - 2, while the copy in the other project stays.
    const int before = e.state.plans.size();

    ShellPlans::deletePlan(e.state, *plan, e.done());
    QDialog* box = e.dialog("plans.delete.dialog");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Plan löschen?");
    EXPECT_NE(box->windowModality(), Qt::NonModal);
    // The text label is not looked up by name, so the labels in the box are searched for the exact
    // wording.
    bool textShown = false;
    for (QLabel* label : box->findChildren<QLabel*>())
        textShown = textShown || label->text() ==
                                     "A-B-201 · Grundriss 2. OG Haus B\n\nDer Plan und seine Revisionszuordnungen "
                                     "werden aus ZARNOVA entfernt. Die PDF-Dateien auf dem Datenträger werden nicht "
                                     "gelöscht.";
    EXPECT_TRUE(textShown);
    press(box, "plans.delete.cancel");
    settle([] { return true; });
    EXPECT_EQ(e.doneCalls, 1);
    EXPECT_EQ(e.state.plans.size(), before);
    EXPECT_TRUE(viewer.planViewerOpen);

    ShellPlans::deletePlan(e.state, *e.plan(QStringLiteral("A-B-201")), e.done());
    press(e.dialog("plans.delete.dialog"), "plans.delete.confirm");
    // The viewer is closed and emptied as soon as deletion is confirmed, before the test waits for
    // the save; it must not go on showing a plan that is gone.
    EXPECT_FALSE(viewer.planViewerOpen);
    EXPECT_FALSE(viewer.viewerPlan);
    EXPECT_FALSE(viewer.viewerRevision);
    ASSERT_TRUE(e.finished(2));
    EXPECT_EQ(e.state.plans.size(), before - 2);
    // The number is still found, but now it is the other project's copy that plan() reaches first.
    EXPECT_EQ(e.plan(QStringLiteral("A-B-201"))->projectId, "project-demo");
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(filePlan(QStringLiteral("plan-b-2og")).is_object()); // the other project's
    // The pattern also catches ids that begin with the plan's id and go on, so no row of the twin
    // may be left in this project either.
    EXPECT_EQ(ZarnDatabase::instance()
                  .database()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM plans WHERE project_id = ? AND id LIKE 'plan-b-2og%'"),
                          {editingProject})
                  .toInt(),
              0);

    // Deleting another plan leaves the viewer's plan alone.
    viewer.planViewerOpen = true;
    // The viewer shows A-C-101 while A-E-001 is deleted; closing it depends on which plan it
    // holds, not on the mere fact of a deletion.
    viewer.viewerPlan = *e.plan(QStringLiteral("A-C-101"));
    ShellPlans::deletePlan(e.state, *e.plan(QStringLiteral("A-E-001")), e.done());
    press(e.dialog("plans.delete.dialog"), "plans.delete.confirm");
    ASSERT_TRUE(e.finished(3));
    EXPECT_TRUE(viewer.planViewerOpen);
    EXPECT_EQ(e.plan(QStringLiteral("A-E-001")), nullptr);
}

TEST(ShellPlanEditing, ShareDialogChangesNothing)
{
    Editing e;
    const QList<ProjectPlan> before = e.state.plans;
    // Connected after the fixture has set up its data, so what it counts can come only from the
    // share dialog.
    QSignalSpy changes(&e.state, &ZarnovaShellState::changed);
    for (const char* button : {"plans.share.cancel", "plans.share.prepare"}) {
        ShellPlans::showShareDialog(e.state, *e.plan(QStringLiteral("A-B-201")));
        // Each round opens a new dialog. The QPointer lets the check after the click cope with one
        // that has been deleted.
        QPointer<QDialog> dialog = e.dialog("plans.share.dialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Plan teilen");
        EXPECT_NE(dialog->windowModality(), Qt::NonModal);
        EXPECT_EQ(part<QLabel>(dialog, "plans.share.plan")->text(), "A-B-201 · Grundriss 2. OG Haus B");
        EXPECT_EQ(part<QLineEdit>(dialog, "plans.share.recipients")->placeholderText(),
                  "z. B. Architektur, Unternehmer, Bauherr");
        type(dialog, "plans.share.recipients", QStringLiteral("Bauherr"));
        press(dialog, button);
        EXPECT_TRUE(!dialog || !dialog->isVisible()) << button;
    }
    settle([] { return true; });
    EXPECT_EQ(changes.size(), 0);
    // Only the main button says why nothing was shared.
    EXPECT_EQ(e.snackTexts(),
              QStringList{"A-B-201 wurde nicht geteilt: Rechte und Cloud-Link sind noch nicht angebunden."});
    // Size and the first plan's JSON stand for the list as a whole, and the absent workspace file
    // shows that nothing was saved.
    EXPECT_EQ(e.state.plans.size(), before.size());
    EXPECT_EQ(e.state.plans.first().toJson(), before.first().toJson());
    EXPECT_FALSE(QFileInfo::exists(ZarnovaShellState::workspaceFile()));
}
