/*
 * Drives the issue list page against a database and checks what it shows and what it stores. Most
 * tests build the page directly on a shell state through a shared fixture; the two about sort
 * headers and the top bar's search run a whole main window. The usual path is to create issues
 * through the repository, open the page, act by a click, a signal or a direct save, wait, and then
 * read labels, model rows or the reloaded issue. Loads and saves finish later than the call that
 * starts them, so reading a result without waiting first would see the old state.
 */
#include "shell/issue_dialog_support.h"
#include "shell/shell_main_window.h"

#include "core/data/zarn_connection.h"
#include "core/util/zarn_clock.h"
#include "shell/issues/issue_center_page.h"
#include "shell/issues/issue_center_view.h"
#include "shell/issues/issue_row_painter.h"
#include "shell/shell_issue_counts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace IssueDialogTest;
using ShellTest::settle;

namespace {

// Start of the given day in local time. A due date built from today therefore already lies in the
// past when the test runs.
ZarnDateTime localMidnight(const QDate& day)
{
    return ZarnDateTime::local(day.year(), day.month(), day.day());
}

// A missing label yields a marker such as "<kein issues.count>" instead of a null access, so the
// failed comparison names the label that was not found.
QString labelText(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<kein %1>").arg(name);
}

// Takes the first label found inside the metric's box as its figure, so the number must stay ahead
// of any other label in that box. A missing box or one without labels gives an empty string, which
// matches no expected figure.
QString metric(QWidget* root, const char* name)
{
    QWidget* box = root->findChild<QWidget*>(QStringLiteral("issues.metric.") + QLatin1String(name));
    if (!box)
        return {};
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}

// Joins action and details of the first listed entry as "action|details". Callers read it after a
// save and expect that save's entry in first place; an issue without history gives an empty
// string.
QString history(const ProjectIssue& issue)
{
    const QList<ProjectIssueHistoryEntry> entries = ProjectIssueRepository().listHistory(issue.id);
    return entries.isEmpty() ? QString() : entries.first().action + QLatin1Char('|') + entries.first().details;
}

// Defects of the active project on the defects page of a window-less shell state.
struct DefectsPage : Shell {
    // The page takes the kind of issue from the module index, so it must be set before open()
    // builds the page. The task list in a later test uses 4.
    DefectsPage() { state->moduleIndex = 5; }
    // The page has no parent widget and is owned here. This body runs before the Shell base is
    // torn down, so the state the page refers to still exists; without open() the pointer is null
    // and the delete does nothing.
    ~DefectsPage() { delete page; }

    // Writes straight to the store, past the page, so issues belong before open() if the first
    // list is to hold them. The returned copy carries the id that later reloads and history
    // lookups need.
    ProjectIssue defect(const QString& title, ProjectIssueStatus status = ProjectIssueStatus::open,
                        std::optional<ZarnDateTime> due = std::nullopt)
    {
        NewProjectIssue draft;
        draft.projectId = projectId;
        draft.kind = ProjectIssueKind::defect;
        draft.title = title;
        draft.status = status;
        draft.dueAt = due;
        draft.actor = QStringLiteral("Anna");
        return ProjectIssueRepository().create(draft);
    }

    // The counts refreshed and the page showing the store's list.
    void open()
    {
        // The counts report their end through the callback, and the page is built only after it.
        // The function returns void because ASSERT_TRUE leaves it with a plain return.
        bool refreshed = false;
        ShellIssueCounts::refresh(*state, false, [&] { refreshed = true; });
        ASSERT_TRUE(settle([&] { return refreshed; }));
        page = new IssueCenterPage(*state);
        page->resize(1600, 900);
        page->show();
        // The future may still be null before a load has been requested, so it is tested before
        // its finished flag.
        ASSERT_TRUE(settle([&] { return center().issueListFuture && center().issueListFuture->finished; }));
        // Puts the finished list on the page right away, so that a test can read the widgets
        // without depending on a pending redraw.
        page->refresh();
    }

    // Waits for the save's refresh and the page's reload.
    void saved(std::function<void(std::function<void()>)> save)
    {
        // The save under test receives the end callback and has to pass it on; if nobody calls it,
        // the wait below times out and fails.
        bool done = false;
        save([&] { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
        // Looks the future up again on each poll, because the refresh after the save can replace
        // it with a new load.
        ASSERT_TRUE(settle([&] { return center().issueListFuture && center().issueListFuture->finished; }));
        page->refresh();
    }

    // The layer of the page's stack now on top. Comparing it with view() tells whether the list
    // itself is showing.
    QWidget* body() const { return page->findChild<QStackedLayout*>()->currentWidget(); }

    // Null until open() has built it.
    IssueCenterPage* page = nullptr;
};

TEST(IssueCenterPage, FiguresCountAndChipFollowTheMergedListWhileFiltersDoNot)
{
    DefectsPage f;
    const QDate today = ZarnClock::today();
    f.defect(QStringLiteral("Riss"), ProjectIssueStatus::open, localMidnight(today.addDays(3)));
    f.defect(QStringLiteral("Fuge"), ProjectIssueStatus::inProgress, localMidnight(today.addDays(-1)));
    f.defect(QStringLiteral("Tür"), ProjectIssueStatus::open, localMidnight(today));
    f.defect(QStringLiteral("Putz"), ProjectIssueStatus::review, localMidnight(today.addDays(8)));
    f.defect(QStringLiteral("Steckdose"));
    f.defect(QStringLiteral("Fliesen"), ProjectIssueStatus::closed, localMidnight(today.addDays(-5)));
    f.open();

    // Six defects, one of them closed and hidden by default: five visible out of six. The filter
    // below changes the first number to 1 and leaves the 6 alone.
    EXPECT_EQ(labelText(f.page, QStringLiteral("issues.count")), QStringLiteral("5 von 6"));
    EXPECT_EQ(metric(f.page, "open"), QStringLiteral("5"));
    // Three due times have passed: Fuge yesterday, Tür at today's midnight and Fliesen five days
    // ago. The 2 fits the unfinished ones, with the closed Fliesen counted under done instead.
    EXPECT_EQ(metric(f.page, "overdue"), QStringLiteral("2"));
    EXPECT_EQ(metric(f.page, "done"), QStringLiteral("1"));
    auto* chip = f.page->findChild<QPushButton*>(QStringLiteral("issues.showDone"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("Erledigte anzeigen (1)"));
    EXPECT_EQ(f.body(), f.page->view());
    EXPECT_EQ(f.page->view()->issueModel()->rowCount(), 5);
    // Only the start of the log line is matched; what follows the colon is left open.
    EXPECT_TRUE(ShellTest::logText().contains(QStringLiteral("[TEMPO] Mängelliste laden: ")));

    // "Erledigt" shows the closed one while the chip is off; figures stay.
    auto* status = f.page->findChild<QComboBox*>(QStringLiteral("issues.filter.status"));
    ASSERT_NE(status, nullptr);
    status->setCurrentIndex(status->findText(QStringLiteral("Erledigt")));
    // Setting the index in code does not emit activated, which Qt sends only for a user's choice,
    // so the test emits it itself.
    emit status->activated(status->currentIndex());
    ASSERT_TRUE(settle([&] { return f.center().visibleIssues.size() == 1; }));
    EXPECT_EQ(f.center().visibleIssues.first().title, QStringLiteral("Fliesen"));
    EXPECT_EQ(labelText(f.page, QStringLiteral("issues.count")), QStringLiteral("1 von 6"));
    EXPECT_EQ(metric(f.page, "open"), QStringLiteral("5"));
}

TEST(IssueCenterPage, TheHeaderBoxSelectsAllVisibleAndANarrowerFilterKeepsOnlyTheVisibleOnes)
{
    DefectsPage f;
    f.defect(QStringLiteral("Riss"), ProjectIssueStatus::open);
    f.defect(QStringLiteral("Fuge"), ProjectIssueStatus::inProgress);
    f.defect(QStringLiteral("Tür"), ProjectIssueStatus::inProgress);
    f.open();
    auto* all = f.page->findChild<QCheckBox*>(QStringLiteral("issues.selectAll"));
    ASSERT_NE(all, nullptr);
    all->click();
    // The selection is kept as keys in the shared state; the refresh after this wait brings the
    // box and the counter in line with it.
    ASSERT_TRUE(settle([&] { return f.center().selectedIssueKeys.size() == 3; }));
    f.page->refresh();
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(labelText(f.page, QStringLiteral("issues.selectedCount")), QStringLiteral("3 markiert"));

    // Riss is open, Fuge and Tür are in progress, so the filter takes Riss out of the list and the
    // selection drops from 3 to 2. Both issues still visible are selected, which is why the box
    // stays ticked.
    f.state->redraw([&] { f.center().issueStatusFilter = QStringLiteral("In Bearbeitung"); });
    f.page->refresh();
    EXPECT_EQ(f.center().selectedIssueKeys.size(), 2);
    EXPECT_EQ(labelText(f.page, QStringLiteral("issues.selectedCount")), QStringLiteral("2 markiert"));
    EXPECT_TRUE(all->isChecked());

    // A click on the ticked box clears the selection and the bar goes.
    all->click();
    f.page->refresh();
    EXPECT_TRUE(f.center().selectedIssueKeys.isEmpty());
    // Asks whether the bar would show if the page did, so the answer does not depend on the page
    // itself being on screen.
    EXPECT_FALSE(f.page->findChild<QWidget*>(QStringLiteral("issues.selection"))->isVisibleTo(f.page));
}

// The list is sized only when its stack first shows it, after the header was placed; the sort
// headers still sit over their columns, also after the window narrows.
TEST(IssueCenterPage, SortHeadersLineUpWithTheRowColumnsOnceTheListShows)
{
    ShellTest::freshStart();
    ShellMainWindow window({1500, 950});
    ASSERT_TRUE(window.loaded());
    NewProjectIssue draft;
    draft.projectId = window.state().activeProjectId;
    draft.kind = ProjectIssueKind::defect;
    draft.title = QStringLiteral("Riss");
    draft.actor = QStringLiteral("Anna");
    // Stored after the window has loaded, since the project id comes from its state, and before
    // the module is opened, so that the list's load finds it.
    ProjectIssueRepository().create(draft);
    ASSERT_TRUE(window.openModule(5));
    auto* view = window.find<IssueCenterView>(QStringLiteral("issues.view"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(settle([&] { return view->isVisible() && view->issueModel()->rowCount() == 1; }));
    // Compares one header's x with the list margin plus the column's start for the current width.
    // The label is looked up on each call, and a missing one counts as not yet in place, so the
    // wait goes on instead of crashing.
    const auto headsInPlace = [&] {
        const IssueRowColumns columns = IssueRowGeometry::columns(view->viewport()->width());
        auto* status = window.find<QLabel>(QStringLiteral("issues.sort.status"));
        return status && status->x() == qRound(IssueCenterView::listMargin + columns.status.x);
    };
    // The resize has gone through the layouts once the list's width holds still over a few turns
    // of the event loop (the window may keep a larger minimum width).
    const auto settled = [&] {
        // No width equals -1, so the first poll only records a value. With widths 1400, 1150,
        // 1150, 1150, 1150 the counter runs 0, 0, 1, 2, 3 and the fifth poll can pass, provided
        // the header is in place too.
        int last = -1;
        int still = 0;
        return QTest::qWaitFor(
            [&] {
                const int now = view->viewport()->width();
                still = now == last ? still + 1 : 0;
                last = now;
                return still >= 3 && headsInPlace();
            },
            10000);
    };
    // The first width is the one the window was built with and checks the opening layout; the
    // second checks the header after narrowing.
    for (const int width : {1500, 1150}) {
        window.app.window()->resize(width, 950);
        EXPECT_TRUE(settled());
        // Computed from the width the list really got, not the one asked for, because the two can
        // differ.
        const IssueRowColumns columns = IssueRowGeometry::columns(view->viewport()->width());
        const QList<std::pair<const char*, IssueRowColumns::Span>> heads{{"number", columns.number},
                                                                         {"name", columns.name},
                                                                         {"status", columns.status},
                                                                         {"deadline", columns.deadlines}};
        for (const auto& [key, span] : heads) {
            auto* head = window.find<QLabel>(QStringLiteral("issues.sort.") + QLatin1String(key));
            ASSERT_NE(head, nullptr) << key;
            // Column spans can be fractional while widgets sit on whole pixels, so margin and
            // start are added first and then rounded once.
            EXPECT_EQ(head->x(), qRound(IssueCenterView::listMargin + span.x)) << key << " at " << width;
            EXPECT_EQ(head->width(), qRound(span.width)) << key << " at " << width;
        }
    }
}

TEST(IssueCenterPage, ASearchWithoutHitsNamesItAndSucheLeerenEmptiesTheTopBarsField)
{
    ShellTest::freshStart();
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(5));
    auto* search = window.find<QLineEdit>(QStringLiteral("shell.search"));
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("  Fenster "));
    // setText does not emit textEdited, which Qt reserves for typing, so the signal is sent by
    // hand.
    emit search->textEdited(search->text());
    auto* hint = window.find<QLabel>(QStringLiteral("issues.emptyHint"));
    ASSERT_NE(hint, nullptr);
    // An empty project shows a hint without any search too, so visibility alone would pass too
    // early; the wait also asks for the search word.
    ASSERT_TRUE(settle([&] { return hint->isVisible() && hint->text().contains(QStringLiteral("Fenster")); }));
    // The blanks typed around the word are gone in the hint.
    EXPECT_EQ(hint->text(), QStringLiteral("Die Suche „Fenster“ oben rechts filtert die Liste."));
    auto* clear = window.find<QPushButton>(QStringLiteral("issues.clearSearch"));
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isVisible());
    clear->click();
    // The list reloads in between (skeleton shown, hint and button hidden with it); the hint is
    // back once the empty list is.
    ASSERT_TRUE(settle([&] { return search->text().isEmpty() && hint->isVisible() && !clear->isVisible(); }));
    EXPECT_TRUE(window.state().searchQuery.isEmpty());
    // The project has no issues, so the hint stays after the search is cleared and only its
    // wording changes.
    EXPECT_EQ(hint->text(), QStringLiteral("Filter ändern oder einen neuen Vorgang erstellen."));
}

TEST(IssueCenterPage, RowEditsSaveWithTheirHistoryAndShowGespeichert)
{
    DefectsPage f;
    const ProjectIssue riss = f.defect(QStringLiteral("Riss"));
    f.open();
    IssueCenterView* view = f.page->view();
    const QString key = ShellIssues::issueSelectionKey(riss);

    // Sends the view's signal as a finished edit would, without opening an editor. The blanks
    // around the text must not reach the stored title or the history.
    emit view->textCommitted(key, IssueRowField::title, QStringLiteral("  Riss im Estrich "));
    ASSERT_TRUE(settle([&] { return f.snackTexts().contains(QStringLiteral("Gespeichert")); }));
    EXPECT_EQ(f.reload(riss).title, QStringLiteral("Riss im Estrich"));
    EXPECT_EQ(history(f.reload(riss)), QStringLiteral("Direkt in Tabelle bearbeitet|Titel: Riss → Riss im Estrich"));
    EXPECT_EQ(f.snacks->last().at(1).toInt(), 850);

    // A blank title keeps the old one and saves nothing.
    const int before = ProjectIssueRepository().listHistory(riss.id).size();
    emit view->textCommitted(key, IssueRowField::title, QStringLiteral("   "));
    // Nothing is saved here, so there is no change to wait for; the test lets background work run
    // out and then compares the history's length.
    ZarnAsync::waitForIdle();
    EXPECT_EQ(ProjectIssueRepository().listHistory(riss.id).size(), before);
}

TEST(IssueCenterPage, DoneTwiceKeepsTheFirstTimesAndTwoQuickEditsOfOneRowBothStay)
{
    DefectsPage f;
    const ProjectIssue riss = f.defect(QStringLiteral("Riss"));
    f.open();
    InlineIssueChange done;
    // Only the fields set in a change are written; the later title and person edits rely on that.
    done.status = ProjectIssueStatus::done;
    {
        // The fixed clock lasts for this block, and saved() waits inside it, so the save's time
        // stamp is known: 08:00 UTC on 1 March.
        ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 1, 8));
        f.saved([&](std::function<void()> end) { ShellIssues::saveInlineIssue(*f.state, riss, done, end); });
    }
    const ProjectIssue first = f.reload(riss);
    EXPECT_EQ(ZarnJson::readString(first.payload, "resolvedAt"), QStringLiteral("2025-03-01T08:00:00.000Z"));
    {
        // Marks the issue done again a day later, starting from the stored result of the first
        // save. Writing the times anew would give 2025-03-02T09:00.
        ZarnClock::Override at(ZarnDateTime::utc(2025, 3, 2, 9));
        f.saved([&](std::function<void()> end) { ShellIssues::saveInlineIssue(*f.state, first, done, end); });
    }
    const ProjectIssue second = f.reload(riss);
    EXPECT_EQ(ZarnJson::readString(second.payload, "resolvedAt"), QStringLiteral("2025-03-01T08:00:00.000Z"));
    EXPECT_EQ(ZarnJson::readString(second.payload, "completedAt"), QStringLiteral("2025-03-01T08:00:00.000Z"));

    // Both from the same row copy, one after the other before any reload.
    InlineIssueChange title;
    title.title = QStringLiteral("Riss Estrich");
    InlineIssueChange person;
    person.responsible = QStringLiteral("Lea Wolf");
    // Not waited for on purpose: the next save starts from the same copy, which still has the
    // title Riss. If a save wrote its whole copy back, the person edit would undo the new title.
    ShellIssues::saveInlineIssue(*f.state, second, title);
    f.saved([&](std::function<void()> end) { ShellIssues::saveInlineIssue(*f.state, second, person, end); });
    const ProjectIssue both = f.reload(riss);
    EXPECT_EQ(both.title, QStringLiteral("Riss Estrich"));
    EXPECT_EQ(both.responsible, QStringLiteral("Lea Wolf"));
    EXPECT_EQ(both.updatedBy, user);
}

TEST(IssueCenterPage, ASaveWhileARefreshRunsEndsWithARefreshThatSeesIt)
{
    DefectsPage f;
    const ProjectIssue riss = f.defect(QStringLiteral("Riss"));
    f.open();
    const QString keyBefore = f.state->issueChangeKey;
    // A refresh that read the change stamp before the save: a refresh asked for now returns at once.
    f.state->refreshingIssueCounts = true;
    bool done = false;
    InlineIssueChange change;
    change.title = QStringLiteral("Riss neu");
    ShellIssues::saveInlineIssue(*f.state, riss, change, [&] { done = true; });
    // Waits until the row itself is stored, which happens although the refresh is still marked as
    // running.
    settle([&] { return f.reload(riss).title == QStringLiteral("Riss neu"); });
    // Gives a callback that comes too early time to arrive, so that the check for false means
    // something.
    QTest::qWait(100);
    EXPECT_FALSE(done);
    // Plays the end of the earlier refresh. Only now may the save run its own refresh and report
    // its end.
    f.state->refreshingIssueCounts = false;
    ASSERT_TRUE(settle([&] { return done; }));
    // A changed key shows that the refresh behind the callback read the store after the save.
    EXPECT_NE(f.state->issueChangeKey, keyBefore);
    EXPECT_TRUE(f.snackTexts().contains(QStringLiteral("Gespeichert")));
}

TEST(IssueCenterPage, AFollowUpDeadlineIsStoredAsLocalMidnightWithoutASnack)
{
    DefectsPage f;
    const ProjectIssue riss = f.defect(QStringLiteral("Riss"));
    f.open();
    // Remembers how many snacks exist so that the last check looks only at those added by the two
    // edits.
    const qsizetype snacksBefore = f.snacks->size();
    // With "N" the date goes into the payload's followUpDueAt, with "H" further down into the
    // issue's dueAt.
    emit f.page->view()->deadlineChosen(ShellIssues::issueSelectionKey(riss), QStringLiteral("N"), QDate(2025, 3, 10));
    // The signal offers no end callback, so the stored value itself is polled.
    ASSERT_TRUE(settle([&] { return !ZarnJson::readString(f.reload(riss).payload, "followUpDueAt").isEmpty(); }));
    // No trailing Z: the value is local time, unlike the UTC stamps of finished issues.
    EXPECT_EQ(ZarnJson::readString(f.reload(riss).payload, "followUpDueAt"), QStringLiteral("2025-03-10T00:00:00.000"));
    EXPECT_EQ(history(f.reload(riss)).section(QLatin1Char('|'), 0, 0), QStringLiteral("Frist direkt geändert"));

    emit f.page->view()->deadlineChosen(ShellIssues::issueSelectionKey(riss), QStringLiteral("H"), QDate(2025, 4, 1));
    ASSERT_TRUE(settle([&] { return f.reload(riss).dueAt.has_value(); }));
    EXPECT_EQ(f.reload(riss).dueAt->toIso8601(), QStringLiteral("2025-04-01T00:00:00.000"));
    ShellTest::settle([&] { return f.snacks->size() > snacksBefore; });
    // Two edits but a single snack. Waiting for the one from the "H" edit first leaves a snack
    // from the earlier "N" edit time to show up and fail the comparison.
    EXPECT_EQ(f.snackTexts().mid(static_cast<int>(snacksBefore)), QStringList{QStringLiteral("Gespeichert")});
}

TEST(IssueCenterPage, AFailedSaveSaysSoAndTheRowKeepsTheStoredValues)
{
    DefectsPage f;
    const ProjectIssue riss = f.defect(QStringLiteral("Riss"));
    f.open();
    // Makes the database refuse each update of an issue with a known message. It is installed
    // after the defect has been created and loaded, and reading still works, so the page can
    // reload the unchanged row.
    ZarnDatabase::instance().database().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON project_issues BEGIN "
                       "SELECT RAISE(ABORT, 'Zeile gesperrt'); END"));
    InlineIssueChange change;
    change.title = QStringLiteral("Neu");
    // The end callback also has to run after a failed save; otherwise saved() would time out here.
    f.saved([&](std::function<void()> end) { ShellIssues::saveInlineIssue(*f.state, riss, change, end); });
    // last() needs a non-empty list, hence the ASSERT before it.
    ASSERT_FALSE(f.snackTexts().isEmpty());
    EXPECT_TRUE(f.snackTexts().last().startsWith(QStringLiteral("Speichern fehlgeschlagen: ")))
        << f.snackTexts().last().toStdString();
    EXPECT_TRUE(f.snackTexts().last().contains(QStringLiteral("Zeile gesperrt")));
    EXPECT_FALSE(f.snackTexts().contains(QStringLiteral("Gespeichert")));
    EXPECT_EQ(f.reload(riss).title, QStringLiteral("Riss"));
    EXPECT_EQ(f.page->view()->issueModel()->at(0).issue->title, QStringLiteral("Riss"));
}

TEST(IssueCenterPage, TheListOfTheSameProjectStaysWhileTheNextKindLoads)
{
    DefectsPage f;
    f.defect(QStringLiteral("Riss"));
    f.open();
    ASSERT_EQ(f.center().lastIssueList.size(), 1);
    // Kept for comparison, to show that the second page starts a load of its own.
    const auto firstLoad = f.center().issueListFuture;
    // Another kind: a new load under a new key; the defects stay shown until it arrives, which
    // here waits behind a held database job until the page has been looked at.
    ZarnTestDatabase::HeldWorker held;
    f.state->moduleIndex = 4;
    // Building the page is enough to request the list of the new kind, so the future and the key
    // can be checked without a refresh.
    auto* tasks = new IssueCenterPage(*f.state);
    EXPECT_NE(f.center().issueListFuture, firstLoad);
    // The second field of the key, between the bars, is the issue kind.
    EXPECT_EQ(f.center().issueListKey.section(QLatin1Char('|'), 1, 1), QStringLiteral("task"));
    QCoreApplication::processEvents();
    // The one row is still the defect Riss, since the held job keeps the task list from arriving.
    EXPECT_EQ(tasks->view()->issueModel()->rowCount(), 1);
    held.release();
    ASSERT_TRUE(settle([&] { return f.center().issueListFuture->finished; }));
    tasks->refresh();
    // The project has no tasks, so the arrived list is empty and replaces the defect.
    EXPECT_TRUE(f.center().lastIssueList.isEmpty());
    EXPECT_EQ(tasks->view()->issueModel()->rowCount(), 0);
    // The fixture deletes only its own page, so this second one has to go here, while the state is
    // still alive.
    delete tasks;
}

TEST(IssueCenterPage, RowsShowTheVisibleListInItsOrderAndAnUnchangedRefreshChangesNoRow)
{
    DefectsPage f;
    const QDate today = ZarnClock::today();
    f.defect(QStringLiteral("Riss"), ProjectIssueStatus::open, localMidnight(today.addDays(3)));
    f.defect(QStringLiteral("Fuge"), ProjectIssueStatus::inProgress, localMidnight(today.addDays(-1)));
    f.defect(QStringLiteral("Steckdose"));
    f.defect(QStringLiteral("Putz"), ProjectIssueStatus::review, localMidnight(today.addDays(3)));
    f.defect(QStringLiteral("Fliesen"), ProjectIssueStatus::closed, localMidnight(today.addDays(-5)));
    f.defect(QStringLiteral("Tür"));
    // Set before open() so that the first list shown is already in this order.
    f.center().issueSortColumn = QStringLiteral("deadline");
    f.center().issueSortAscending = false;
    f.open();

    // Latest deadline first, no deadline above all; ties keep the list's order; the closed one hidden.
    const IssueCenterModel* model = f.page->view()->issueModel();
    const auto titles = [&] {
        QStringList shown;
        for (const IssueCenterRow& row : model->rows())
            shown << row.issue->title;
        return shown;
    };
    // Steckdose and Tür have no date, Riss and Putz share the day three days ahead, and Fuge was
    // due yesterday. Within both ties the issue created first comes first.
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Steckdose"), QStringLiteral("Tür"), QStringLiteral("Riss"),
                                     QStringLiteral("Putz"), QStringLiteral("Fuge")}));
    const auto& visible = f.center().visibleIssues;
    // Equal sizes are asserted before the loop because it indexes both lists with the same i.
    ASSERT_EQ(model->rowCount(), visible.size());
    for (int i = 0; i < model->rowCount(); ++i) {
        // A row's id is the selection key, the same one the view's signals carry, not the database
        // id.
        EXPECT_EQ(model->at(i).id, ShellIssues::issueSelectionKey(visible.at(i)));
        EXPECT_EQ(model->at(i).issue->id, visible.at(i).id);
    }
    EXPECT_EQ(labelText(f.page, QStringLiteral("issues.count")), QStringLiteral("5 von 6"));

    // The same list again: the rows keep their issues and no row is reported changed or moved.
    const ProjectIssue* first = model->at(0).issue.get();
    // The spies start after open(), so they count only what the second refresh reports.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(model, &QAbstractItemModel::layoutChanged);
    f.page->refresh();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(model->at(0).issue.get(), first);
}

} // namespace
