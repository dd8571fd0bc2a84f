/*
 * Runs ScheduleSession against a test database: loading, filters, recalculation, baselines, the
 * edit lock, the editor, the rough plan and the PDF export. The session answers asynchronously, so
 * a test starts an action, calls settle() and only then reads state, messages or callback results.
 * Tests also write through the fixture's repository, behind the session's back; the session shows
 * such changes only after another load(). The clock is set to noon on 5 March 2025, from which the
 * seeded days, status dates, titles and file names follow.
 */
#include "core/data/site_records/project_schedule_repository.h"
#include "core/schedule/schedule_session.h"
#include "core/util/zarn_task.h"
#include "support/database_fixture.h"
#include "support/fake_cloud.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Wednesday, 5 March 2025.
const QDate today(2025, 3, 5);

// Waiting and event handling alternate because an answer delivered by the event loop can start
// further work, such as the reload after a save. The six rounds are a fixed limit: a longer chain
// of steps would still be running when the test reads its results.
void settle()
{
    for (int i = 0; i < 6; ++i) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// Members are built in the order they are declared, so the clock override is in force before the
// repository and the session exist. The messages pile up over a whole test unless it clears them.
class ScheduleSessionTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        // The second project lets a test switch while the first is still loading.
        ZarnTestDatabase::insertProject("p2");
        QObject::connect(&session, &ScheduleSession::message, [this](const QString& text) { messages << text; });
    }

    // Stores a task whose days are offsets from today: -6 and -1 give 27 February to 4 March. The
    // id joins project and code, as in "p1-R-01". The returned task is a copy, so later changes to
    // it need another saveTask().
    ScheduleTask add(const QString& code, int startDays, int endDays, double progress = 0,
                     const QString& trade = QString(), const QString& projectId = "p1")
    {
        ScheduleTask t;
        t.id = projectId + "-" + code;
        t.projectId = projectId;
        t.code = code;
        t.title = "Vorgang " + code;
        t.trade = trade;
        t.startDate = today.addDays(startDays);
        t.endDate = today.addDays(endDays);
        t.progress = progress;
        // Gives 10, 20, 30 and so on, which makes the listed order the order of the calls.
        t.sortOrder = ++order * 10;
        t.createdAt = ZarnClock::nowUtc();
        t.updatedAt = t.createdAt;
        repository.saveTask(t);
        return t;
    }

    // Yesterday's end, today's end, a completed one, two milestones, three trades, one predecessor.
    void seed()
    {
        ScheduleTask yesterday = add("R-01", -6, -1, 40, "Rohbau");
        yesterday.title = "Baustelle einrichten";
        yesterday.responsible = "Max Bauer";
        // Company and notes are filled so that the search test can show they are not searched.
        yesterday.company = "Bau AG";
        yesterday.notes = "Kran stellen";
        // The id is already stored, so this updates R-01 and the project still has seven tasks in
        // the end.
        repository.saveTask(yesterday);
        // Runs from 2 to 5 March and so starts before its predecessor R-01 ends on the 4th, which
        // gives the recalculation something to move.
        ScheduleTask ending = add("R-02", -3, 0, 20, "Rohbau");
        add("R-03", -20, -10, 100, "Rohbau");
        add("E-01", 5, 12, 0, "Elektro");
        add("S-01", 6, 15, 0, "Sanitär");
        ScheduleTask first = add("M-01", 20, 20);
        first.isMilestone = true;
        repository.saveTask(first);
        ScheduleTask second = add("M-02", 30, 30);
        second.isMilestone = true;
        repository.saveTask(second);
        // The predecessor comes first and the successor last, with the project between them.
        repository.replaceDependencyForSuccessor(yesterday.id, "p1", ending.id);
    }

    // Code, start and end of every stored task, so a test sees what a change wrote.
    QStringList days() const
    {
        QStringList result;
        // Reads the database and not the session, so a write that has not been reloaded shows up
        // as well.
        for (const ScheduleTask& t : ProjectScheduleRepository(service()).listTasks("p1"))
            result.append(t.code + " " + scheduleDayText(t.startDate) + " " + scheduleDayText(t.endDate) + " " +
                          t.updatedAt.toIso8601());
        return result;
    }

    QStringList codes(const QList<ScheduleTask>& tasks) const
    {
        QStringList result;
        for (const ScheduleTask& t : tasks)
            result.append(t.code);
        return result;
    }

    // The assertion ends only this helper, not the calling test; a test that goes on after a
    // failed open() reports follow-up errors too.
    void open(const QString& projectId = "p1")
    {
        session.setProject(projectId);
        settle();
        ASSERT_FALSE(session.loading());
    }

    ZarnClock::Override clock{ZarnDateTime::local(2025, 3, 5, 12)};
    ProjectScheduleRepository repository{service()};
    ScheduleSession session{service(), {}};
    QStringList messages;
    int order = 0;
};

TEST_F(ScheduleSessionTest, AnEmptyProjectCountsNothing)
{
    session.setProject("p1");
    // Loading is reported as soon as setProject() returns, before any event has been handled.
    EXPECT_TRUE(session.loading());
    settle();
    EXPECT_FALSE(session.loading());
    EXPECT_EQ(session.figures(), ScheduleFigures{});
    EXPECT_EQ(session.settings().statusDate, today);
    EXPECT_FALSE(session.baseline());
    // The entry for all trades is there even without a task.
    EXPECT_EQ(session.trades(), QStringList({"Alle Gewerke"}));
}

TEST_F(ScheduleSessionTest, FiguresAndStatusesFollowTheStatusDate)
{
    seed();
    open();
    // Yesterday's end is overdue, today's is not, nor the completed task.
    EXPECT_EQ(session.figures(), (ScheduleFigures{7, 1, 2, 3, session.figures().findings}));
    session.setStatusFilter("Überfällig");
    EXPECT_EQ(codes(session.filteredTasks()), QStringList({"R-01"}));
    session.setStatusFilter("Erledigt");
    EXPECT_EQ(codes(session.filteredTasks()), QStringList({"R-03"}));

    // Moved back: only the open tasks ending before it are overdue; the others read by progress.
    session.setStatusDate(today.addDays(-2));
    // The status date is now 3 March. R-01 ends on the 4th and is no longer late; R-03 ended in
    // February but is complete.
    EXPECT_EQ(session.figures().overdue, 0);
    session.setStatusFilter("In Ausführung");
    EXPECT_EQ(codes(session.filteredTasks()), QStringList({"R-01", "R-02"}));
    session.setStatusFilter("Geplant");
    // These four have no progress, while R-01 with 40 and R-02 with 20 count as being in
    // execution.
    EXPECT_EQ(codes(session.filteredTasks()), QStringList({"E-01", "S-01", "M-01", "M-02"}));
    session.setStatusDate(today.addDays(1));
    session.setStatusFilter("Überfällig");
    // On 6 March the end of R-02 on the 5th has passed as well.
    EXPECT_EQ(codes(session.filteredTasks()), QStringList({"R-01", "R-02"}));
}

TEST_F(ScheduleSessionTest, SearchAndTradeFilter)
{
    seed();
    open();
    struct Case {
        const char* search;
        QStringList found;
    };
    const Case cases[] = {
        {"stel", {"R-01"}},         // three letters from the middle of a title
        {"  BAUSTELLE ", {"R-01"}}, // trimmed, any case
        {"bauer", {"R-01"}},        // the responsible person
        {"elektro", {"E-01"}},      // the trade
        {"s-01", {"S-01"}},         // the code
        {"bau ag", {}},             // never the company
        {"kran", {}},               // nor the notes
        {"", {"R-01", "R-02", "R-03", "E-01", "S-01", "M-01", "M-02"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // Each search replaces the one before, and the empty one at the end of the table leaves no
        // search behind for the trade filter below.
        session.setSearch(QString::fromUtf8(c.search));
        EXPECT_EQ(codes(session.filteredTasks()), c.found);
    }

    session.setTradeFilter("Elektro");
    EXPECT_EQ(codes(session.filteredTasks()), QStringList({"E-01"}));
    // The last task of the trade changes its trade: after the reload all tasks show.
    ScheduleTask moved = *session.task("p1-E-01");
    // Changes a copy; the session learns of the new trade only through the load() after the save.
    moved.trade = "Sanitär";
    repository.saveTask(moved);
    session.load();
    settle();
    // "Elektro" no longer occurs, so the shown filter falls back instead of leaving an empty list.
    EXPECT_EQ(session.shownTradeFilter(), "Alle Gewerke");
    EXPECT_EQ(session.filteredTasks().size(), 7);
    // The key figures still count all tasks while the filters match none.
    session.setSearch("nichts davon");
    EXPECT_TRUE(session.filteredTasks().isEmpty());
    EXPECT_EQ(session.figures().tasks, 7);
}

TEST_F(ScheduleSessionTest, RecalculationStoresTheMovedDays)
{
    seed();
    open();
    session.recalculate();
    settle();
    EXPECT_EQ(messages, QStringList({"Abhängige Termine wurden neu berechnet."}));
    // R-02 follows R-01 (ends Tuesday 4 March): it now starts on Wednesday.
    const ScheduleTask moved = *session.task("p1-R-02");
    // The start moves from 2 March to the day after the predecessor's end.
    EXPECT_EQ(moved.startDate, today);
    // R-02 is second in the sort order; reading it from the repository shows that the new day was
    // stored and not just displayed.
    EXPECT_EQ(repository.listTasks("p1").at(1).startDate, today);
}

TEST_F(ScheduleSessionTest, ACycleStopsTheRecalculationAndLeadsTheCheck)
{
    seed();
    // Closes the loop, as the seed already made R-01 the predecessor of R-02. It is written before
    // open() so that the session loads the cycle.
    repository.replaceDependencyForSuccessor(QStringLiteral("p1-R-02"), "p1", "p1-R-01");
    repository.replaceDependencyForSuccessor(QStringLiteral("p1-R-01"), "p1", "p1-R-02");
    open();
    const QStringList before = days();
    session.recalculate();
    settle();
    EXPECT_EQ(messages,
              QStringList({"Terminberechnung abgebrochen: Der Terminplan enthält einen Abhängigkeitszyklus."}));
    // The calculation gives up before it writes any day.
    EXPECT_EQ(days(), before);
    const QList<ScheduleReviewRow> check = session.reviewRows(4, session.overview());
    ASSERT_FALSE(check.isEmpty());
    // A cycle belongs to no single task, so the first row names the whole schedule and carries no
    // id to open.
    EXPECT_EQ(check[0].subtitle, "Terminplan");
    EXPECT_TRUE(check[0].taskId.isEmpty());
}

TEST_F(ScheduleSessionTest, TheLockStopsEveryChange)
{
    seed();
    open();
    FakeCloud cloud;
    const QString readOnly = QStringLiteral("Du hast in diesem Projekt nur Leserechte.");
    // Set after the project has loaded, so each action has to respect the lock as it stands when
    // it is called.
    cloud.editLocks.insert("p1", readOnly);
    const QStringList before = days();
    bool opened = false;
    session.recalculate();
    session.saveBaseline();
    session.removeTask("p1-S-01");
    session.openEditor(std::nullopt, [&opened](ScheduleEditorOpening) { opened = true; });
    settle();
    // One refusal for each of the four calls; opening the editor counts as a change too, and its
    // callback is not run.
    EXPECT_EQ(messages, QStringList({readOnly, readOnly, readOnly, readOnly}));
    EXPECT_FALSE(opened);
    EXPECT_EQ(days(), before);
    EXPECT_FALSE(repository.latestBaseline("p1"));
    EXPECT_EQ(session.lock(), std::optional<QString>(readOnly));
}

TEST_F(ScheduleSessionTest, BaselinesAreNumberedAndTheNewestIsCompared)
{
    seed();
    open();
    session.saveBaseline();
    settle();
    EXPECT_EQ(messages, QStringList({"Unveränderbarer Basisplan wurde gespeichert."}));
    ASSERT_TRUE(session.baseline());
    EXPECT_EQ(session.baseline()->title, "Basisplan 05.03.2025");
    EXPECT_EQ(session.baseline()->items.size(), 7);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM schedule_baselines").toInt(), 1);
    EXPECT_EQ(scalar("SELECT baseline_no FROM schedule_baselines").toInt(), 1);

    // Friday to Monday; then a second baseline on the same day is the compared one.
    ScheduleTask later = *session.task("p1-E-01");
    // The end moves from 17 to 20 March while the baseline keeps the 17th, hence "+3 Tage" below.
    later.endDate = later.endDate.addDays(3);
    repository.saveTask(later);
    session.load();
    settle();
    session.setTradeFilter("Elektro");
    QList<ScheduleReviewRow> rows = session.reviewRows(1, session.overview());
    ASSERT_EQ(rows.size(), 1); // the trade filter narrows "Soll / Ist"
    EXPECT_EQ(rows[0].chip, "+3 Tage");
    // The seeded milestones have no trade, so the "Elektro" filter would hide both if it applied
    // here.
    EXPECT_EQ(session.reviewRows(3, session.overview()).size(), 2); // but not the milestones
    session.saveBaseline();
    settle();
    // The number goes on counting within the project, even for a second baseline on the same day.
    EXPECT_EQ(scalar("SELECT MAX(baseline_no) FROM schedule_baselines").toInt(), 2);
    rows = session.reviewRows(1, session.overview());
    // The new baseline already contains the 20th, so the difference is zero.
    EXPECT_EQ(rows[0].chip, "Im Soll");
}

TEST_F(ScheduleSessionTest, TheNewestStartedLoadWins)
{
    seed();
    add("X-01", 0, 1, 0, {}, "p2");
    // No settle() follows before the switch to p2, so the load for p1 is still open when the
    // second one starts.
    session.setProject("p1");
    session.setView(3);
    session.setSearch("x");
    // Answers for p1 come first and are dropped.
    session.setProject("p2");
    settle();
    EXPECT_EQ(codes(session.tasks()), QStringList({"X-01"}));
    // View and search were set under p1 and outlive the change of project.
    EXPECT_EQ(session.settings().view, 3);
    EXPECT_EQ(session.settings().search, "x");
}

TEST_F(ScheduleSessionTest, AFailedLoadSaysWhy)
{
    seed();
    // The tasks themselves stay readable, but loading also needs the dependencies and therefore
    // fails.
    db().execute("DROP TABLE schedule_dependencies");
    open();
    ASSERT_TRUE(session.loadError());
    EXPECT_FALSE(session.loadError()->isEmpty());
    // A failed load shows no tasks at all rather than a schedule without its dependencies.
    EXPECT_TRUE(session.tasks().isEmpty());
}

TEST_F(ScheduleSessionTest, TheEditorOpensWithItsListsAndSavesThroughTheSession)
{
    seed();
    open();
    std::optional<ScheduleEditorOpening> opening;
    // The callback gets the form once its lists are loaded, so the optional is filled only after
    // settle().
    session.openEditor(QStringLiteral("p1-S-01"), [&opening](ScheduleEditorOpening o) { opening = std::move(o); });
    settle();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->form.code, "S-01");
    ScheduleTaskForm form = opening->form;
    form.title = "Grundleitungen";
    // The form still refers to the stored task, so this changes S-01 and the count stays at seven.
    session.saveTask(form);
    settle();
    EXPECT_EQ(session.task("p1-S-01")->title, "Grundleitungen");
    EXPECT_EQ(session.tasks().size(), 7);

    // A failed save says so and keeps the page as it is.
    form.end = form.start.addDays(-1);
    form.title = "Kaputt";
    // The end now lies one day before the start, which the save must reject.
    session.saveTask(form);
    settle();
    // The message joins a fixed opening with the reason for the refusal. Only the last one is
    // read, since earlier messages may still be in the list.
    EXPECT_EQ(
        messages.last(),
        QStringLiteral("Vorgang konnte nicht gespeichert werden: Das Enddatum darf nicht vor dem Startdatum liegen."));

    session.removeTask("p1-S-01");
    settle();
    EXPECT_FALSE(session.task("p1-S-01"));
}

TEST_F(ScheduleSessionTest, TheRoughPlanReplacesOnlyItsOwnTasks)
{
    seed();
    open();
    RoughPlanSource source;
    source.trades = {{"211", "Baumeister", {}, std::nullopt}, {"233", "Elektroanlagen", {}, std::nullopt}};
    std::optional<RoughPlanForm> form;
    session.prepareRoughPlan(source, [&form](RoughPlanForm f) { form = std::move(f); });
    settle();
    ASSERT_TRUE(form);
    // The proposed start is the Monday after today's Wednesday.
    EXPECT_EQ(form->start(), QDate(2025, 3, 10));
    session.createRoughPlan(*form);
    settle();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Grobplan angelegt: "))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral(" · Baubeginn 10.03.2025 · Übergabe ")));
    // Takes away the seven seeded tasks, so the test does not depend on how many tasks two trades
    // produce.
    const int generated = session.tasks().size() - 7;
    ASSERT_GT(generated, 0);

    // Again: the generated tasks are replaced, the own ones and their dependency stay.
    session.prepareRoughPlan(source, [&form](RoughPlanForm f) { form = std::move(f); });
    settle();
    // The newly prepared form knows of the existing rough plan and announces its replacement.
    EXPECT_TRUE(form->summary(form->preview())
                    .endsWith(QStringLiteral(" · der bisherige Grobplan (G-…) wird ersetzt, eigene Vorgänge bleiben")));
    session.createRoughPlan(*form);
    settle();
    // If the old plan were kept, the sum would be 7 plus twice the generated number.
    EXPECT_EQ(session.tasks().size(), 7 + generated);
    // Exactly one link means that replacing the plan neither removed nor doubled the seeded
    // dependency.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM schedule_dependencies WHERE predecessor_id = 'p1-R-01' AND "
                     "successor_id = 'p1-R-02'")
                  .toInt(),
              1);

    // A baseline holds the generated tasks: the store refuses, nothing changes.
    session.saveBaseline();
    settle();
    const QStringList before = days();
    // Drops the earlier success messages so that the refusal is the only one left to count.
    messages.clear();
    session.createRoughPlan(*form);
    settle();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Grobplan konnte nicht angelegt werden: ")));
    // The replacement is all or nothing: the old rough plan is still there after the refusal.
    EXPECT_EQ(days(), before);
}

TEST_F(ScheduleSessionTest, PdfFilesTheScheduleOrTheLookahead)
{
    seed();
    open();
    QStringList filed;
    // Every filed PDF adds two entries, the text and then the path, so the second export is found
    // at 2 and 3.
    QObject::connect(&session, &ScheduleSession::pdfFiled,
                     [&filed](const QString& text, const QString& path) { filed << text << path; });
    // The loop watches only the messages, which is where a failure would show up and end the wait
    // early. Without a message it runs all 50 rounds, giving the export time to finish.
    const auto exportNow = [this] {
        session.exportPdf("24-001", "Testbau");
        for (int i = 0; i < 50 && messages.isEmpty(); ++i) {
            ZarnTask::waitForIdle();
            QCoreApplication::processEvents();
        }
    };
    exportNow();
    ASSERT_EQ(filed.size(), 2) << messages.join("; ").toStdString();
    // Folder and file name start with the project number, and the date comes from the overridden
    // clock.
    EXPECT_TRUE(filed[1].endsWith("Berichte/24-001/24-001_Bauzeitenplan_2025-03-05.pdf")) << filed[1].toStdString();
    EXPECT_EQ(filed[0], "Bauzeitenplan gespeichert: " + filed[1]);
    EXPECT_TRUE(QFileInfo::exists(filed[1]));
    // The view decides what is exported: with view 2 the same call files the 14-day lookahead.
    session.setView(2);
    exportNow();
    ASSERT_EQ(filed.size(), 4);
    EXPECT_TRUE(filed[3].endsWith("24-001_14-Tage-Termine_2025-03-05.pdf"));
    EXPECT_TRUE(filed[2].startsWith("14-Tage-Terminübersicht gespeichert: "));
}

} // namespace
