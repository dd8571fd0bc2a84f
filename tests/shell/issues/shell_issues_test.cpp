/*
 * Exercises creating, editing, completing and opening issues through the shell and its edit
 * dialog, and checks the stored row, its payload and history and the shell's own lists. The local
 * Shell binds a shell state to a plain window; open starts the dialog, and submit presses its main
 * button and waits for the callback that raises doneCount. Inputs go into widgets found by object
 * name, and results are read back through the repository. Tests that store anything call
 * freshStart before they build a Shell, so that issue numbers start at 1 and lists hold their own
 * issues alone.
 */
#include "core/workspace/workspace_models.h"
#include "modules.h"
#include "shell/dialog_parts.h"
#include "shell/issues/issue_dialog.h"
#include "shell/issues/shell_issue_center.h"
#include "shell/issues/shell_issues.h"
#include "shell/shell_issue_counts.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/zarn_connection.h"
#include "core/ui/directory_suggest_field.h"
#include "core/util/zarn_clock.h"

#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace DialogParts;
using namespace ShellTest;

namespace {

// Shell sets this as the state's user name, so it is what the tests expect as actor, createdBy and
// updatedBy of what the dialog stores.
const QString user = QStringLiteral("Petra Keller");

// Raw SQL access, used to make the database refuse writes and to take a table away for a while.
ZarnConnection& db()
{
    return ZarnDatabase::instance().database();
}

// Works on the same singleton database as the shell, so it reads back what the dialog has stored.
ProjectIssueRepository issues()
{
    return ProjectIssueRepository(ZarnDatabase::instance());
}

// Fills just the three fields the selection key is made of; the rest keeps its defaults.
ProjectIssue issue(const QString& id, const QString& legacySource, const QString& legacyId)
{
    ProjectIssue i;
    i.id = id;
    i.legacySource = legacySource;
    i.legacyId = legacyId;
    return i;
}

QString payloadText(const ProjectIssue& issue, const char* key)
{
    return issue.payload.contains(key) ? ZarnJson::textForm(issue.payload[key]) : QStringLiteral("<none>");
}

// A shell state over a window that stands in for the main window.
struct Shell {
    // Members are destroyed in reverse order, so the window and the dialogs under it go before the
    // state they work on. Keep the state declared first.
    ZarnovaShellState state{ShellModules::standard()};
    QWidget window;
    // Raised whenever an operation started by open ends, whether it stored something, was given up
    // or led on to another dialog.
    int doneCount = 0;

    // Module 5 is the defects page, 6 the RFI page and 4 the tasks page.
    explicit Shell(int moduleIndex = 5)
    {
        state.projects = WorkspaceModels::sampleProjects();
        state.activeProjectId = state.projects.first().id;
        state.companyUserName = user;
        state.moduleIndex = moduleIndex;
        // Has to be set before open is called, since shown looks for the dialogs among this
        // window's children.
        state.setShellWidget(&window);
        window.resize(1200, 900);
        window.show();
    }
    QString projectId() const { return state.activeProjectId; }

    // Opens the dialog and waits for it (the suggestions load first).
    IssueDialog* open(const std::optional<ProjectIssue>& issue = std::nullopt)
    {
        // The callback holds this object's address, so a Shell has to stay in place for as long as
        // a dialog is open.
        ShellIssues::createOrEditIssue(state, issue, [this] { ++doneCount; });
        IssueDialog* dialog = nullptr;
        // Polls until the dialog is visible. If it does not come in time the result is null, which
        // callers assert against.
        settle([&] {
            dialog = shown();
            return dialog != nullptr;
        });
        return dialog;
    }
    // Finds the dialog by visibility, because one that was closed may still be a child of the
    // window.
    IssueDialog* shown()
    {
        for (auto* dialog : window.findChildren<IssueDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Presses the main button; true once the operation has ended.
    bool submit(QDialog* dialog)
    {
        // Taken before the press, so an operation that ends at once is counted too. Comparing with
        // the earlier count lets one Shell submit several times. When the dialog refuses the input
        // the count stays and the result is false.
        const int before = doneCount;
        press(dialog, "issue.dialog.save");
        return settle([&] { return doneCount > before; });
    }
};

ProjectIssue stored(const QString& projectId, const QString& issueId)
{
    const std::optional<ProjectIssue> found = issues().get(projectId, issueId);
    // ASSERT cannot be used in a function that returns a value, so a missing issue is recorded as
    // a failure and a default one is returned.
    EXPECT_TRUE(found.has_value());
    return found.value_or(ProjectIssue{});
}

} // namespace

TEST(ShellIssuesTest, SelectionKeyIsSourceColonLegacyIdElseOwnId)
{
    struct Case {
        const char* id;
        const char* source;
        const char* legacyId;
        const char* key;
    };
    // The key is the source, a colon and the legacy id, or the issue's own id where the legacy id
    // is empty. An empty source leaves the colon in front, as in ":issue-1"; a source without a
    // legacy id gives "planviewer:issue-4".
    const Case cases[] = {
        {"issue-1", "", "", ":issue-1"},
        {"issue-2", "planviewer", "pin-7", "planviewer:pin-7"},
        {"pin-7", "planviewer", "pin-7", "planviewer:pin-7"},
        {"issue-3", "document", "record-4", "document:record-4"},
        {"issue-4", "planviewer", "", "planviewer:issue-4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellIssues::issueSelectionKey(
                      issue(QString::fromUtf8(c.id), QString::fromUtf8(c.source), QString::fromUtf8(c.legacyId))),
                  QString::fromUtf8(c.key))
            << c.id;

    // The store's copy of a pin and the pin itself merge into one issue, the store's copy winning.
    ProjectIssue storeCopy = issue(QStringLiteral("issue-2"), QStringLiteral("planviewer"), QStringLiteral("pin-7"));
    // Both have the key planviewer:pin-7 though their own ids differ, so three issues go in and
    // two come out. The different titles show which copy was kept.
    storeCopy.title = QStringLiteral("Aus dem Speicher");
    ProjectIssue pin = issue(QStringLiteral("pin-7"), QStringLiteral("planviewer"), QStringLiteral("pin-7"));
    pin.title = QStringLiteral("Vom Plan");
    const ProjectIssue own = issue(QStringLiteral("issue-1"), {}, {});
    const QList<ProjectIssue> merged = ShellIssueCounts::merge({storeCopy, own}, {pin}, {});
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged.first().title, QStringLiteral("Aus dem Speicher"));
}

TEST(ShellIssuesTest, CenterStateIsSharedByTheThreeKindsAndStartsFromItsDefaults)
{
    {
        // The inner scope ends this state's life before the next one is made.
        ZarnovaShellState state{ShellModules::standard()};
        ShellIssueCenterState& defects = state.moduleState<ShellIssueCenterState>(5);
        defects.issueStatusFilter = QStringLiteral("Offen");
        defects.issueSortColumn = QStringLiteral("deadline");
        defects.issueSortAscending = false;
        defects.selectedIssueKeys.insert(QStringLiteral(":issue-1"));
        // What was set through module 5 must be readable through 4 and 6.
        for (int module : {4, 6}) {
            const ShellIssueCenterState& other = state.moduleState<ShellIssueCenterState>(module);
            EXPECT_EQ(other.issueStatusFilter, QStringLiteral("Offen")) << module;
            EXPECT_EQ(other.issueSortColumn, QStringLiteral("deadline")) << module;
            EXPECT_FALSE(other.issueSortAscending) << module;
            EXPECT_TRUE(other.selectedIssueKeys.contains(QStringLiteral(":issue-1"))) << module;
        }
    }
    // A new shell (a restart) starts from the defaults.
    ZarnovaShellState restarted{ShellModules::standard()};
    const ShellIssueCenterState& fresh = restarted.moduleState<ShellIssueCenterState>(5);
    // The texts starting with "Alle" are the filters' neutral choices, so a fresh centre filters
    // by nothing but the hidden finished issues.
    EXPECT_EQ(fresh.issueStatusFilter, QStringLiteral("Alle Status"));
    EXPECT_EQ(fresh.issueDeadlineFilter, QStringLiteral("Alle Fristen"));
    EXPECT_EQ(fresh.issueSourceFilter, QStringLiteral("Alle Quellen"));
    EXPECT_EQ(fresh.issueBasisFilter, QStringLiteral("Alle Grundlagen"));
    EXPECT_FALSE(fresh.showDoneIssues);
    EXPECT_EQ(fresh.issueSortColumn, QStringLiteral("number"));
    EXPECT_TRUE(fresh.issueSortAscending);
    EXPECT_TRUE(fresh.selectedIssueKeys.isEmpty());
    EXPECT_TRUE(fresh.visibleIssues.isEmpty());
    // No list has been requested yet.
    EXPECT_EQ(fresh.issueListFuture, nullptr);
}

TEST(ShellIssuesTest, ProjectSwitchDropsTheTicks)
{
    freshStart();
    Shell shell;
    ShellIssueCenterState& center = shell.state.moduleState<ShellIssueCenterState>();
    // The ticks name issues of the project being left, so they must not outlive the switch; a
    // status filter means the same in any project.
    center.selectedIssueKeys = {QStringLiteral(":issue-1"), QStringLiteral(":issue-2")};
    center.issueStatusFilter = QStringLiteral("Offen");
    shell.state.setActiveProject(shell.state.projects.at(1).id);
    // Lets background work started by the switch end before the state is read and torn down.
    ZarnAsync::waitForIdle();
    EXPECT_TRUE(center.selectedIssueKeys.isEmpty());
    EXPECT_EQ(center.issueStatusFilter, QStringLiteral("Offen")) << "the filters stay";
}

// Creates one issue from each of three pages and checks the dialog's texts and defaults, then the
// stored issue, its history and the shell's lists.
TEST(ShellIssuesTest, NewIssueTakesTheKindOfTheShownModule)
{
    freshStart();
    struct Case {
        int module;
        ProjectIssueKind kind;
        const char* heading;
        const char* displayId;
        const char* dueCaption;
    };
    // Module 0 is none of the three issue pages and still has to produce a task.
    const Case cases[] = {
        {5, ProjectIssueKind::defect, "Mangel erstellen", "M-0001", "Hauptfrist · Behebung bis"},
        {6, ProjectIssueKind::rfi, "RFI erstellen", "RFI-0001", "Hauptfrist · Antwort bis"},
        {0, ProjectIssueKind::task, "Aufgabe erstellen", "A-0001", "Hauptfrist · Erledigung bis"},
    };
    // The database is not reset between the rounds. Numbers run per kind, so the RFI and the task
    // start at 0001 as well although issues are stored already.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        Shell shell(c.module);
        IssueDialog* dialog = shell.open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(part<QLabel>(dialog, "issue.dialog.heading")->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(part<QPushButton>(dialog, "issue.dialog.save")->text(), QStringLiteral("Erstellen"));
        // A new issue has no history or acceptance yet, so these parts must not exist at all,
        // rather than being hidden.
        EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("issue.dialog.history")), nullptr);
        EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("issue.dialog.acceptance")), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), part<QLineEdit>(dialog, "issue.dialog.title"));
        // The caption is looked for by its text among all labels, as the due field's wording
        // depends on the kind.
        bool captionShown = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            captionShown = captionShown || label->text() == QString::fromUtf8(c.dueCaption);
        EXPECT_TRUE(captionShown);
        EXPECT_EQ(part<QComboBox>(dialog, "issue.dialog.basis")->currentText(),
                  QStringLiteral("Vertraglich / manuell"));
        EXPECT_EQ(part<QComboBox>(dialog, "issue.dialog.status")->currentText(), QStringLiteral("Offen"));
        EXPECT_EQ(part<QComboBox>(dialog, "issue.dialog.priority")->currentText(), QStringLiteral("Normal"));

        // The surrounding spaces must be gone in the stored title.
        type(dialog, "issue.dialog.title", QStringLiteral("  Riss Wand "));
        ASSERT_TRUE(shell.submit(dialog));
        EXPECT_EQ(shell.shown(), nullptr);

        const QList<ProjectIssue> list = issues().list(shell.projectId(), c.kind);
        ASSERT_EQ(list.size(), 1);
        const ProjectIssue& created = list.first();
        EXPECT_EQ(created.displayId(), QString::fromUtf8(c.displayId));
        EXPECT_EQ(created.title, QStringLiteral("Riss Wand"));
        EXPECT_EQ(created.createdBy, user);
        EXPECT_TRUE(created.legacySource.isEmpty());
        EXPECT_TRUE(created.locations.isEmpty());
        EXPECT_EQ(payloadText(created, "deadlineBase"), QStringLiteral("Vertraglich / manuell"));
        // An empty company is stored as an empty text and not left out.
        EXPECT_EQ(payloadText(created, "company"), QString());
        const QList<ProjectIssueHistoryEntry> history = issues().listHistory(created.id);
        // One entry alone: creating must not log an edit in addition.
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history.first().action, QStringLiteral("Erstellt"));
        EXPECT_EQ(history.first().actor, user);
        // The shell's lists follow at once.
        const bool listed = std::any_of(shell.state.allIssues.begin(), shell.state.allIssues.end(),
                                        [&](const ProjectIssue& i) { return i.id == created.id; });
        EXPECT_TRUE(listed);
        // Counts are kept per kind, so the issues of the earlier rounds do not raise this one.
        EXPECT_EQ(shell.state.issueCounts.value(c.kind), 1);
    }
}

TEST(ShellIssuesTest, OpenIssueShowsTheModuleOfItsKindThenItsEditDialog)
{
    freshStart();
    struct Case {
        ProjectIssueKind kind;
        int module;
    };
    for (const Case& c :
         {Case{ProjectIssueKind::defect, 5}, Case{ProjectIssueKind::rfi, 6}, Case{ProjectIssueKind::task, 4}}) {
        SCOPED_TRACE(c.module);
        // Starts on a page that belongs to no kind, so the change of module can be seen in all
        // three cases.
        Shell shell(0);
        NewProjectIssue draft;
        draft.projectId = shell.projectId();
        draft.kind = c.kind;
        draft.title = QStringLiteral("Offen seit gestern");
        draft.actor = QStringLiteral("Anna");
        const ProjectIssue created = issues().create(draft);

        shell.state.openIssue(shell.projectId(), created.id);
        IssueDialog* dialog = nullptr;
        // The assignment inside the condition keeps the dialog found by the last poll.
        ASSERT_TRUE(settle([&] { return (dialog = shell.shown()) != nullptr; }));
        EXPECT_EQ(shell.state.moduleIndex, c.module);
        EXPECT_EQ(part<QLabel>(dialog, "issue.dialog.heading")->text(), created.displayId());
        EXPECT_EQ(part<QLineEdit>(dialog, "issue.dialog.title")->text(), created.title);
        dialog->reject();
    }

    // An issue the store does not hold opens nothing and leaves the module as it is.
    Shell shell(0);
    shell.state.openIssue(shell.projectId(), QStringLiteral("issue-missing"));
    // For an unknown id nothing will ever appear, so the test lets background work and then its
    // events finish before it checks that nothing happened.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.shown(), nullptr);
    EXPECT_EQ(shell.state.moduleIndex, 0);
}

// A title that is null or made of spaces ends the operation as if it had been cancelled.
TEST(ShellIssuesTest, BlankTitleClosesWithoutStoring)
{
    freshStart();
    for (const QString& title : {QString(), QStringLiteral("   ")}) {
        Shell shell;
        IssueDialog* dialog = shell.open();
        ASSERT_NE(dialog, nullptr);
        type(dialog, "issue.dialog.title", title);
        // Another field is filled so that the title alone decides whether anything is stored.
        type(dialog, "issue.dialog.responsible", QStringLiteral("Max Muster"));
        // True although nothing is stored, because the callback runs at the end of the operation
        // either way.
        ASSERT_TRUE(shell.submit(dialog));
        EXPECT_EQ(shell.shown(), nullptr);
        EXPECT_TRUE(issues().list(shell.projectId()).isEmpty());
    }
}

TEST(ShellIssuesTest, SiaBasisShowsAndStoresTheNoticeDeadline)
{
    freshStart();
    Shell shell;
    IssueDialog* dialog = shell.open();
    ASSERT_NE(dialog, nullptr);
    auto* notice = part<QLabel>(dialog, "issue.dialog.notice");
    auto* discovered = part<QLineEdit>(dialog, "issue.dialog.discovered");
    EXPECT_EQ(discovered->placeholderText(), QStringLiteral("TT.MM.JJJJ"));
    EXPECT_FALSE(notice->isVisible());

    // The basis is chosen while the discovery date is still empty, so the notice has to wait for a
    // date.
    choose(dialog, "issue.dialog.basis", QStringLiteral("SIA 118"));
    const QString date = QStringLiteral("2024-09-15");
    discovered->setFocus();
    // Types one character at a time. The notice may appear only with the tenth, at n = 9; after
    // "2024-09-1" it must still be hidden.
    for (int n = 0; n < date.size(); ++n) {
        QTest::keyClicks(discovered, date.mid(n, 1));
        EXPECT_EQ(notice->isVisible(), n == date.size() - 1) << discovered->text().toStdString();
    }
    // Sixty days from 15 September: 15 to the end of the month, 31 in October and 14 in November.
    EXPECT_EQ(notice->text(),
              QStringLiteral("SIA-Rügefrist: 2024-11-14 (60 Tage ab Entdeckung; Anwendbarkeit vertraglich prüfen)"));
    // Another basis hides the line.
    choose(dialog, "issue.dialog.basis", QStringLiteral("VOB/B · DIN"));
    EXPECT_FALSE(notice->isVisible());
    // The date stays in its field while another basis is chosen, so the notice returns without
    // being typed again.
    choose(dialog, "issue.dialog.basis", QStringLiteral("SIA 118"));
    EXPECT_TRUE(notice->isVisible());

    type(dialog, "issue.dialog.title", QStringLiteral("Riss Decke"));
    ASSERT_TRUE(shell.submit(dialog));
    const QList<ProjectIssue> list = issues().list(shell.projectId());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(payloadText(list.first(), "deadlineBase"), QStringLiteral("SIA 118"));
    // Stored as midnight without a Z, that is, as a local date.
    EXPECT_EQ(payloadText(list.first(), "discoveredAt"), QStringLiteral("2024-09-15T00:00:00.000"));
    EXPECT_EQ(payloadText(list.first(), "noticeDueAt"), QStringLiteral("2024-11-14T00:00:00.000"));
}

// Empties the dialog's date and text fields and completes the issue in one edit. Dates have to
// survive that, texts have to be cleared, and what the test never touches must stay as it was.
TEST(ShellIssuesTest, EditKeepsEmptiedDatesAndStampsCompletion)
{
    freshStart();
    Shell shell(6); // the RFI page: the defect stays a defect
    NewProjectIssue draft;
    draft.projectId = shell.projectId();
    draft.kind = ProjectIssueKind::defect;
    draft.title = QStringLiteral("Riss Wand");
    draft.responsible = QStringLiteral("Max Muster");
    draft.trade = QStringLiteral("Maler");
    draft.dueAt = ZarnDateTime::local(2024, 12, 1);
    // The basis is a value the dialog does not offer, and planNumber is not edited below and has
    // to come through unchanged.
    draft.payload = {{"company", "Muster AG"},
                     {"deadlineBase", "Hausbrauch"},
                     {"followUpDueAt", "2024-12-10T00:00:00.000"},
                     {"finalDueAt", "2024-12-20T00:00:00.000"},
                     {"discoveredAt", "2024-09-15T00:00:00.000"},
                     {"resolvedAt", "2024-11-30T00:00:00.000"},
                     {"planNumber", "A-101"}};
    draft.actor = QStringLiteral("Jemand");
    // The location must survive the edit as well, although nothing in the test changes it.
    ProjectIssueLocation pin;
    pin.id = QStringLiteral("loc-1");
    pin.sourceType = QStringLiteral("plan");
    pin.x = 10;
    pin.y = 20;
    draft.locations = {pin};
    const ProjectIssue original = issues().create(draft);

    IssueDialog* dialog = shell.open(original);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(part<QLabel>(dialog, "issue.dialog.heading")->text(), QStringLiteral("M-0001"));
    EXPECT_EQ(part<QPushButton>(dialog, "issue.dialog.save")->text(), QStringLiteral("Speichern"));
    const std::pair<const char*, const char*> links[] = {{"issue.dialog.history", "Verlauf"},
                                                         {"issue.dialog.comments", "Kommentare"},
                                                         {"issue.dialog.files", "Fotos & Dateien"}};
    for (const auto& [name, text] : links) {
        // Shown as written: no "&" taken for a shortcut mark.
        QPushButton* link = part<QPushButton>(dialog, name);
        ASSERT_NE(link, nullptr);
        // A single "&" in a button's text marks a shortcut and would not be shown. It has to be
        // doubled, so the text is "Fotos && Dateien" here and is turned back before the
        // comparison.
        EXPECT_TRUE(QKeySequence::mnemonic(link->text()).isEmpty()) << name;
        EXPECT_EQ(link->text().replace(QStringLiteral("&&"), QStringLiteral("&")), QString::fromUtf8(text));
    }
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("issue.dialog.acceptance")), nullptr);
    // Unknown basis opens as the default; the fields show the date parts.
    EXPECT_EQ(part<QComboBox>(dialog, "issue.dialog.basis")->currentText(), QStringLiteral("Vertraglich / manuell"));
    EXPECT_EQ(part<QLineEdit>(dialog, "issue.dialog.due")->text(), QStringLiteral("2024-12-01"));
    EXPECT_EQ(part<QLineEdit>(dialog, "issue.dialog.completion")->text(), QStringLiteral("2024-11-30"));
    EXPECT_EQ(part<QLineEdit>(dialog, "issue.dialog.company")->text(), QStringLiteral("Muster AG"));

    for (const char* field :
         {"issue.dialog.due", "issue.dialog.followUp", "issue.dialog.final", "issue.dialog.discovered",
          "issue.dialog.completion", "issue.dialog.company", "issue.dialog.responsible", "issue.dialog.trade"})
        type(dialog, field, {});
    // Put in after the loop has emptied the field, so that this is the one date that cannot be
    // read.
    type(dialog, "issue.dialog.final", QStringLiteral("kein Datum"));
    choose(dialog, "issue.dialog.status", QStringLiteral("Erledigt"));
    // Text that is no date is refused instead of being dropped.
    press(dialog, "issue.dialog.save");
    // The message gives the field's caption and the text as typed, so the user can find the entry.
    EXPECT_EQ(part<QLabel>(dialog, "issue.dialog.error")->text(),
              QStringLiteral("Kein gültiges Datum: Letzte Frist („kein Datum“). Bitte als TT.MM.JJJJ oder JJJJ-MM-TT "
                             "eingeben."));
    EXPECT_EQ(shell.shown(), dialog);
    // Without this the dialog would refuse again and submit would wait in vain.
    type(dialog, "issue.dialog.final", {});
    const ZarnDateTime now = ZarnDateTime::utc(2025, 1, 15, 9, 30);
    {
        // The fixed time holds within this block. submit returns only after the operation has
        // ended, so the completion is stamped inside it.
        const ZarnClock::Override clock(now);
        ASSERT_TRUE(shell.submit(dialog));
    }

    const ProjectIssue saved = stored(shell.projectId(), original.id);
    EXPECT_EQ(saved.kind, ProjectIssueKind::defect);
    EXPECT_EQ(saved.number, 1);
    ASSERT_EQ(saved.locations.size(), 1);
    EXPECT_EQ(saved.locations.first().x, 10.0);
    EXPECT_EQ(saved.status, ProjectIssueStatus::done);
    // An emptied date field keeps the stored date, while the emptied text fields below are stored
    // as empty.
    EXPECT_EQ(saved.dueAt, original.dueAt);
    EXPECT_EQ(saved.responsible, QString());
    EXPECT_EQ(saved.trade, QString());
    EXPECT_EQ(saved.updatedBy, user);
    // resolvedAt keeps its old day. completedAt was missing from the draft and is therefore taken
    // from the fixed clock, in UTC and so with a Z. The unknown basis has been replaced by the
    // default the dialog showed.
    const std::pair<const char*, const char*> payload[] = {
        {"company", ""},
        {"deadlineBase", "Vertraglich / manuell"},
        {"followUpDueAt", "2024-12-10T00:00:00.000"},
        {"finalDueAt", "2024-12-20T00:00:00.000"},
        {"discoveredAt", "2024-09-15T00:00:00.000"},
        {"resolvedAt", "2024-11-30T00:00:00.000"},
        {"completedAt", "2025-01-15T09:30:00.000Z"},
        {"planNumber", "A-101"},
    };
    for (const auto& [key, value] : payload)
        EXPECT_EQ(payloadText(saved, key), QString::fromUtf8(value)) << key;
    const QList<ProjectIssueHistoryEntry> history = issues().listHistory(original.id);
    ASSERT_FALSE(history.isEmpty());
    // Searches for the edit entry instead of expecting a fixed number of entries.
    const bool edited = std::any_of(history.begin(), history.end(), [](const ProjectIssueHistoryEntry& e) {
        return e.action == QStringLiteral("Bearbeitet") && e.actor == user;
    });
    EXPECT_TRUE(edited);
}

// An issue already done keeps the dates of its completion whichever way it is completed again;
// only a new day typed in the dialog moves them.
TEST(ShellIssuesTest, CompletingADoneIssueAgainKeepsItsCompletionDates)
{
    freshStart();
    Shell shell;
    const QString first = QStringLiteral("2025-03-01T08:00:00.000Z");
    // Opens the issue, lets the caller change fields and submits. An ASSERT in here leaves just
    // the lambda, so the loop below still compares the stored dates.
    const auto edit = [&shell](const ProjectIssue& issue, const std::function<void(IssueDialog*)>& fill) {
        IssueDialog* dialog = shell.open(issue);
        ASSERT_NE(dialog, nullptr);
        fill(dialog);
        ASSERT_TRUE(shell.submit(dialog));
    };
    // Each case is a way to complete an issue and the two dates expected afterwards; path also
    // serves as the title and in failure messages.
    const struct Case {
        const char* path;
        std::function<void(const ProjectIssue&)> complete;
        QString resolvedAt;
        QString completedAt;
    } cases[] = {
        {"Erledigt setzen of the selection",
         [&](const ProjectIssue& issue) {
             // Puts the issue into the centre's list and ticks it by hand, as no list page is
             // there to do so.
             auto& center = shell.state.moduleState<ShellIssueCenterState>();
             center.visibleIssues = {issue};
             center.selectedIssueKeys = {ShellIssues::issueSelectionKey(issue)};
             bool done = false;
             ShellIssues::completeSelectedIssues(shell.state, [&] { done = true; });
             ASSERT_TRUE(settle([&] { return done; }));
         },
         first, first},
        {"the row's status menu",
         [&](const ProjectIssue& issue) {
             // Carries the status alone, so the dates must not be derived from the change.
             InlineIssueChange change;
             change.status = ProjectIssueStatus::done;
             bool done = false;
             ShellIssues::saveInlineIssue(shell.state, issue, change, [&] { done = true; });
             ASSERT_TRUE(settle([&] { return done; }));
         },
         first, first},
        {"the dialog with the completion field emptied",
         [&](const ProjectIssue& issue) {
             edit(issue, [](IssueDialog* dialog) { type(dialog, "issue.dialog.completion", {}); });
         },
         first, first},
        {"the dialog with the completion day as shown",
         [&](const ProjectIssue& issue) {
             // The completion field shows just the day, 2025-03-01. Saving it unchanged must not
             // cut the stored 08:00 down to midnight.
             edit(issue, [](IssueDialog* dialog) { type(dialog, "issue.dialog.title", QStringLiteral("Riss oben")); });
         },
         first, first},
        {"the dialog closing it",
         [&](const ProjectIssue& issue) {
             // Closed is a finished status too, so going from done to closed is not a new
             // completion.
             edit(issue,
                  [](IssueDialog* dialog) { choose(dialog, "issue.dialog.status", QStringLiteral("Geschlossen")); });
         },
         first, first},
        {"the dialog with another day",
         [&](const ProjectIssue& issue) {
             // A different day replaces both dates, each becoming midnight without a Z.
             edit(issue,
                  [](IssueDialog* dialog) { type(dialog, "issue.dialog.completion", QStringLiteral("12.04.2025")); });
         },
         QStringLiteral("2025-04-12T00:00:00.000"), QStringLiteral("2025-04-12T00:00:00.000")},
    };
    for (const Case& c : cases) {
        // Every case gets an issue of its own, so none starts from dates an earlier case has
        // changed.
        NewProjectIssue draft;
        draft.projectId = shell.projectId();
        draft.kind = ProjectIssueKind::defect;
        draft.title = QString::fromUtf8(c.path);
        draft.status = ProjectIssueStatus::done;
        draft.payload = {{"resolvedAt", first.toStdString()}, {"completedAt", first.toStdString()}};
        draft.actor = user;
        const ProjectIssue issue = issues().create(draft);
        {
            // Lies after the first completion, so a wrong new stamp would read
            // 2025-04-10T15:45:00.000Z and be noticed.
            const ZarnClock::Override later(ZarnDateTime::utc(2025, 4, 10, 15, 45));
            c.complete(issue);
        }
        const ProjectIssue saved = stored(shell.projectId(), issue.id);
        EXPECT_TRUE(isFinished(saved.status)) << c.path;
        EXPECT_EQ(payloadText(saved, "resolvedAt"), c.resolvedAt) << c.path;
        EXPECT_EQ(payloadText(saved, "completedAt"), c.completedAt) << c.path;
    }
}

// The date fields read German dates as well as ISO ones; a date that does not exist is refused.
TEST(ShellIssuesTest, GermanDatesAreStoredAndImpossibleOnesRefused)
{
    freshStart();
    Shell shell;
    IssueDialog* dialog = shell.open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "issue.dialog.title", QStringLiteral("Riss Wand"));
    // February has no 31st and a year no 13th month, so both are refused; 3.1.2027 is accepted
    // without leading zeros and is not named in the message.
    type(dialog, "issue.dialog.followUp", QStringLiteral("31.02.2027"));
    type(dialog, "issue.dialog.due", QStringLiteral("2027-13-01"));
    type(dialog, "issue.dialog.discovered", QStringLiteral("3.1.2027"));
    press(dialog, "issue.dialog.save");
    auto* error = part<QLabel>(dialog, "issue.dialog.error");
    EXPECT_TRUE(error->isVisible());
    // Both wrong dates are reported at once, the due date first although it was typed second.
    EXPECT_EQ(error->text(), QStringLiteral("Kein gültiges Datum: Hauptfrist · Behebung bis („2027-13-01“), Nachfrist "
                                            "(„31.02.2027“). Bitte als TT.MM.JJJJ oder JJJJ-MM-TT eingeben."));
    EXPECT_EQ(shell.shown(), dialog);
    // Lets a store that might have been started end, as otherwise the list could be empty merely
    // because it was read too early.
    ZarnAsync::waitForIdle();
    EXPECT_TRUE(issues().list(shell.projectId()).isEmpty());

    // Only the two refused dates are typed again; title and discovery date must still be in their
    // fields from the first attempt.
    type(dialog, "issue.dialog.followUp", QStringLiteral("15.01.2027"));
    type(dialog, "issue.dialog.due", QStringLiteral("2027-01-31"));
    ASSERT_TRUE(shell.submit(dialog));
    const QList<ProjectIssue> list = issues().list(shell.projectId());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(payloadText(list.first(), "followUpDueAt"), QStringLiteral("2027-01-15T00:00:00.000"));
    EXPECT_EQ(payloadText(list.first(), "discoveredAt"), QStringLiteral("2027-01-03T00:00:00.000"));
    EXPECT_EQ(list.first().dueAt, ZarnDateTime::local(2027, 1, 31));
}

TEST(ShellIssuesTest, StoreFailureKeepsTheDialogAndItsInputs)
{
    freshStart();
    Shell shell;
    IssueDialog* dialog = shell.open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "issue.dialog.title", QStringLiteral("Riss Wand"));
    part<QPlainTextEdit>(dialog, "issue.dialog.description")->setPlainText(QStringLiteral("Im Treppenhaus"));
    type(dialog, "issue.dialog.due", QStringLiteral("2024-12-01"));

    // Makes SQLite refuse writes on this connection while reads go on working.
    db().execute(QStringLiteral("PRAGMA query_only = ON"));
    press(dialog, "issue.dialog.save");
    auto* error = part<QLabel>(dialog, "issue.dialog.error");
    ASSERT_TRUE(settle([&] { return error->isVisible(); }));
    // Lifted once the error is on screen, before the store is read and the same dialog is
    // submitted again.
    db().execute(QStringLiteral("PRAGMA query_only = OFF"));

    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Speichern fehlgeschlagen: "))) << error->text().toStdString();
    EXPECT_EQ(shell.shown(), dialog);
    // A failed store does not end the operation, so the callback must not have run.
    EXPECT_EQ(shell.doneCount, 0);
    EXPECT_EQ(part<QLineEdit>(dialog, "issue.dialog.title")->text(), QStringLiteral("Riss Wand"));
    EXPECT_EQ(part<QPlainTextEdit>(dialog, "issue.dialog.description")->toPlainText(),
              QStringLiteral("Im Treppenhaus"));
    // The button has to be usable again, or the retry below could not start.
    EXPECT_TRUE(part<QPushButton>(dialog, "issue.dialog.save")->isEnabled());
    EXPECT_TRUE(issues().list(shell.projectId()).isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("Speichern fehlgeschlagen: ")));

    // Once the database takes writes again, the same inputs are stored.
    ASSERT_TRUE(shell.submit(dialog));
    const QList<ProjectIssue> list = issues().list(shell.projectId());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().description, QStringLiteral("Im Treppenhaus"));
    EXPECT_EQ(list.first().dueAt, ZarnDateTime::local(2024, 12, 1));
}

// Checks the order of the suggested firms, then opens the dialog once more with the firms' table
// out of reach.
TEST(ShellIssuesTest, SuggestionsComeFromTheDirectory)
{
    freshStart();
    {
        Shell seed;
        // The participant row needs the project's row.
        bool saved = false;
        // Saving runs in the background, so the participant can be added only after the callback.
        seed.state.saveWorkspace([&] { saved = true; });
        ASSERT_TRUE(settle([&] { return saved; }));
        CompanyDirectoryRepository directory(ZarnDatabase::instance());
        // A participant's firm comes first, the directory's firms follow by name.
        directory.addCompany(QStringLiteral("Alpha Bau"));
        directory.addParticipant(seed.projectId(), QStringLiteral("Zeta Elektro"), {}, ProjectCompanyRole::contractor,
                                 {});
    }
    Shell shell;
    IssueDialog* dialog = shell.open();
    ASSERT_NE(dialog, nullptr);
    QList<DirectorySuggestField*> fields = dialog->findChildren<DirectorySuggestField*>();
    ASSERT_EQ(fields.size(), 2);
    // The line edit sits inside the suggestion field, which is therefore reached as its parent.
    auto* company = part<QLineEdit>(dialog, "issue.dialog.company")->parentWidget();
    auto* companies = qobject_cast<DirectorySuggestField*>(company);
    ASSERT_NE(companies, nullptr);
    // An empty input returns the names in their own order. Zeta sorts after Alpha, so its first
    // place comes from being a participant.
    EXPECT_EQ(DirectorySuggestField::suggest(companies->names(), {}),
              QStringList({QStringLiteral("Zeta Elektro"), QStringLiteral("Alpha Bau")}));
    auto* trades = qobject_cast<DirectorySuggestField*>(part<QLineEdit>(dialog, "issue.dialog.trade")->parentWidget());
    ASSERT_NE(trades, nullptr);
    EXPECT_FALSE(trades->names().isEmpty());
    dialog->reject();
    // Rejecting the dialog ends the operation too and must run the callback.
    ASSERT_TRUE(settle([&] { return shell.doneCount == 1; }));

    // A failing directory: the debug line, and the dialog opens without suggestions.
    static QStringList debugLines;
    debugLines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { debugLines << text; });
    db().execute(QStringLiteral("ALTER TABLE companies RENAME TO companies_away"));
    // open returns once the dialog is visible. By then the suggestions have been tried, so the
    // table need be away just for this call.
    IssueDialog* bare = shell.open();
    db().execute(QStringLiteral("ALTER TABLE companies_away RENAME TO companies"));
    // Table and handler are put back before the first assertion that could leave the test.
    qInstallMessageHandler(previous);
    ASSERT_NE(bare, nullptr);
    for (DirectorySuggestField* field : bare->findChildren<DirectorySuggestField*>())
        EXPECT_TRUE(field->names().isEmpty());
    EXPECT_TRUE(debugLines.filter(QStringLiteral("ZARNOVA Firmen/Gewerke konnten nicht geladen werden: ")).size() == 1)
        << debugLines.join(QLatin1Char('\n')).toStdString();
}

// Each of the three links closes the edit dialog, drops its changes and leads on to another
// dialog, where the operation then ends.
TEST(ShellIssuesTest, LinksLeaveWithoutSavingForTheIssuesLists)
{
    freshStart();
    Shell shell;
    NewProjectIssue draft;
    draft.projectId = shell.projectId();
    draft.kind = ProjectIssueKind::defect;
    draft.title = QStringLiteral("Riss Wand");
    draft.actor = user;
    const ProjectIssue original = issues().create(draft);

    const std::pair<const char*, const char*> links[] = {
        {"issue.dialog.history", "issue.history"},
        {"issue.dialog.comments", "issue.comments"},
        {"issue.dialog.files", "issue.attachments"},
    };
    for (const auto& [button, next] : links) {
        SCOPED_TRACE(button);
        IssueDialog* dialog = shell.open(original);
        ASSERT_NE(dialog, nullptr);
        // An unsaved change, which shows below that following a link stores nothing.
        type(dialog, "issue.dialog.title", QStringLiteral("Geändert"));
        const int before = shell.doneCount;
        press(dialog, button);
        QDialog* following = nullptr;
        // Waits for both halves of the change: the next dialog visible and the edit dialog gone.
        ASSERT_TRUE(settle([&] {
            following = shell.window.findChild<QDialog*>(QLatin1String(next));
            return following && following->isVisible() && !shell.shown();
        }));
        EXPECT_EQ(stored(shell.projectId(), original.id).title, QStringLiteral("Riss Wand"));
        // The operation ends with the dialog it led on to; the edit dialog does not come back.
        EXPECT_EQ(shell.doneCount, before);
        // Closing the dialog that followed is what ends the operation started by open, hence
        // exactly one more callback.
        following->reject();
        ASSERT_TRUE(settle([&] { return shell.doneCount == before + 1; }));
        EXPECT_EQ(shell.shown(), nullptr);
    }
}

TEST(ShellIssuesTest, TheEditDialogOfALinkedDefectShowsItsAcceptanceAboveTheTitle)
{
    freshStart();
    Shell shell;
    NewProjectIssue draft;
    draft.projectId = shell.projectId();
    draft.kind = ProjectIssueKind::defect;
    draft.title = QStringLiteral("Riss im Estrich");
    draft.actor = user;
    const ProjectIssue defect = issues().create(draft);
    AcceptanceData data;
    data.company = QStringLiteral("Holzbau Gruber");
    const ProjectProtocol protocol = ProjectProtocolRepository()
                                         .draft(shell.projectId(), QStringLiteral("Abnahmeprotokoll"))
                                         .copyWith({.protocolDate = ZarnDateTime::local(2025, 2, 3)});
    // The third part lists the ids of the defects recorded in the acceptance; this is the link the
    // dialog has to find.
    AcceptanceProtocolRepository().save({protocol, data, {defect.id}});

    IssueDialog* dialog = shell.open(defect);
    ASSERT_NE(dialog, nullptr);
    QWidget* box = nullptr;
    // The box is filled in after the dialog has opened, so it is looked up anew on each poll and
    // must be visible as well.
    ASSERT_TRUE(settle([&] {
        box = dialog->findChild<QWidget*>(QStringLiteral("issue.acceptance"));
        return box && box->isVisible();
    }));
    QWidget* seat = dialog->findChild<QWidget*>(QStringLiteral("issue.dialog.acceptance"));
    // The seat is the place kept for the box in the edit dialog; a new issue's dialog has none.
    EXPECT_TRUE(seat->isAncestorOf(box));
    QWidget* title = part<QLineEdit>(dialog, "issue.dialog.title");
    // The two widgets may have different parents, so both positions are converted to the dialog's
    // coordinates before they are compared.
    EXPECT_LT(box->mapTo(dialog, QPoint()).y(), title->mapTo(dialog, QPoint()).y()) << "above the title";
    QStringList texts;
    // Collects the texts of labels that have one, so the comparison below also fails on an extra
    // or a reordered line.
    for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    // The second line joins the protocol's date, 3 February 2025 in German form, the company and
    // the result.
    EXPECT_EQ(texts, (QStringList{"Festgehalten in der Abnahme", "03.02.2025 · Holzbau Gruber · Mit Mängeln"}));
    press(dialog, "issue.dialog.cancel");
}
