/*
 * Runs the client's cloud sync service end to end for several PCs in one process and checks the
 * summaries, statuses, log lines and stored data that result. A run switches the shared database
 * service to one PC, starts the sync on that PC's service, waits in the event loop for the
 * callback and then confirms the pull. Services and their announced statuses are kept per PC,
 * while the database and the log are shared. Local rows must therefore be inserted after `use()`
 * has chosen their PC. Expected counts are exact, so tests first run the PCs until nothing is left
 * over from setting up the team.
 */
#include "cloud_client/cloud_pcs_fixture.h"
#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_sync_run.h"
#include "core/cloud/workspace_entries.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "support/cloud_test_server.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

ZarnConnection& pcDb()
{
    // Fetched on each call, since `use()` resets the database service: the connection belongs to
    // the PC last switched to.
    return ZarnDatabase::instance().database();
}

// Writes to the PC in use. Numbers have to differ between PCs unless a test wants a collision: 101
// and 102 on B go well with 1 on A, while 7 on both is reported as a duplicate.
void addIssue(const QString& id, const QString& project, int number)
{
    ZarnTestDatabase::insertRow(pcDb(), QStringLiteral("project_issues"),
                                {{QStringLiteral("id"), id},
                                 {QStringLiteral("project_id"), project},
                                 {QStringLiteral("kind"), QStringLiteral("defect")},
                                 {QStringLiteral("sequence_number"), number},
                                 {QStringLiteral("title"), QStringLiteral("Riss")}});
}

QString logText()
{
    return ErrorLog::current()->tail().join(QLatin1Char('\n'));
}

// The statuses a service announced, and whether each came on the test's (UI) thread.
struct Announced {
    QList<CloudStatus> statuses;
    // Sticky: one status from another thread sets it, and later ones on the UI thread do not clear
    // it.
    bool offThread = false;
};

class CloudRunTest : public CloudPcsFixture {
protected:
    void SetUp() override
    {
        CloudPcsFixture::SetUp();
        // GTEST_SKIP in the base class returns from that SetUp only, so this one goes on and has
        // to stop by itself when there is no server.
        if (!server)
            return;
        if (!ErrorLog::current())
            ErrorLog::initWindow(ZarnPlatform::dataDirectory());
    }
    void TearDown() override
    {
        // Background work may still use a service, so both kinds of it must end before the
        // services go, and the services go before the base fixture takes down the database.
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        services.clear();
        CloudPcsFixture::TearDown();
    }

    // Creates the service on first use, so `newPc()` must have given the PC its client. The
    // listener is connected just once, at creation; a service erased from the map is replaced by a
    // new one with empty memory.
    ClientCloudService& serviceOf(SyncPc& pc)
    {
        std::unique_ptr<ClientCloudService>& service = services[&pc];
        if (!service) {
            service = std::make_unique<ClientCloudService>(*pc.client);
            // Connected without a context object, so the lambda runs directly on the emitting
            // thread. With a context object Qt would queue a foreign emission to that object's
            // thread, and the thread check would no longer notice it.
            QObject::connect(&service->statusNotifier(), &CloudStatusNotifier::statusChanged,
                             [this, &pc](const CloudStatus& status) {
                                 announced[&pc].statuses.append(status);
                                 announced[&pc].offThread =
                                     announced[&pc].offThread || QThread::currentThread() != qApp->thread();
                             });
        }
        return *service;
    }
    // One run on the PC as the shell makes it, its pull confirmed unless told otherwise; none when
    // the run gave none.
    std::optional<SyncPullResult> runOn(SyncPc& pc, const CloudSyncInput& input = {}, bool confirm = true)
    {
        use(pc);
        ClientCloudService& service = serviceOf(pc);
        // The outer optional says whether the callback came, the inner one whether the run gave a
        // pull. A failed run is thus an answer holding none, not a missing answer.
        std::optional<std::optional<SyncPullResult>> answer;
        service.syncNow(input, [&](std::optional<SyncPullResult> pull) { answer = std::move(pull); });
        // Waiting this way keeps the event loop turning, which the callback needs. EXPECT rather
        // than ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 120000));
        if (confirm && answer && *answer)
            service.confirmPull(**answer);
        // Confirming hands the cursor to the database worker; waiting here lets the next step find
        // it stored.
        ZarnAsync::waitForIdle();
        return answer.value_or(std::nullopt);
    }
    // A failed run leaves the last summary as it was, so an unchanged text alone does not prove
    // that the run succeeded.
    QString summaryOn(SyncPc& pc, const CloudSyncInput& input = {})
    {
        runOn(pc, input);
        return serviceOf(pc).status().lastSummary;
    }

    // Keyed by address: a SyncPc must stay where it is while it has an entry here.
    std::map<SyncPc*, std::unique_ptr<ClientCloudService>> services;
    std::map<SyncPc*, Announced> announced;
};

TEST_F(CloudRunTest, CallsDuringARunJoinItAndTheSummarySaysWhatMoved)
{
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    // Must be set before `team()`, as `newPc()` writes the address into each client's
    // configuration. The extra server also counts requests, which the joined calls below rely on.
    serverUrl = extra.url();
    team();
    runOn(a);
    runOn(b);
    EXPECT_EQ(summaryOn(a), QStringLiteral("alles aktuell"));

    use(b);
    addIssue(QStringLiteral("b-1"), project, 101);
    addIssue(QStringLiteral("b-2"), project, 102);
    EXPECT_EQ(summaryOn(b), QStringLiteral("2 hochgeladen"));

    // An issue, a plan and its revision with the file go up, B's two rows come down.
    use(a);
    addIssue(QStringLiteral("a-1"), project, 1);
    pcDb().execute(QStringLiteral("INSERT INTO plans (id, project_id, number, title, created_at, updated_at) "
                                  "VALUES ('plan-a', ?, 'A-101', 'Grundriss', '2026-01-01', '2026-01-01')"),
                   {project});
    const QString file = QDir(ZarnPlatform::dataDirectory()).filePath(QStringLiteral("Plaene/a-101.pdf"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4 Grundriss");
    // Closing flushes the content to disk before the run reads the file that the revision's
    // `local_path` names.
    pdf.close();
    ZarnTestDatabase::insertRow(pcDb(), QStringLiteral("plan_revisions"),
                                {{QStringLiteral("id"), QStringLiteral("rev-a")},
                                 {QStringLiteral("plan_id"), QStringLiteral("plan-a")},
                                 {QStringLiteral("revision"), QStringLiteral("A")},
                                 {QStringLiteral("local_path"), file},
                                 {QStringLiteral("created_at"), QStringLiteral("2026-01-01")}});
    CloudSyncInput named;
    named.displayName = QStringLiteral("Anna Muster");
    // The three are the rows for issue, plan and revision. The PDF has its own count, and the
    // changed display name is not counted at all.
    EXPECT_EQ(summaryOn(a, named), QStringLiteral("3 hochgeladen · 1 Dateien hochgeladen · 2 übernommen"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Cloud-Abgleich: 3 hochgeladen · 1 Dateien hochgeladen · 2 "
                                                  "übernommen")));
    // The name went from the run's worker, with the user's id encoded in the filter.
    const QList<ordered_json> members =
        a.client->select(QStringLiteral("company_members"), QStringLiteral("select=display_name&user_id=eq.") +
                                                                CloudClient::queryValue(a.client->session()->userId));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(ZarnJson::readText(members[0], "display_name"), QStringLiteral("Anna Muster"));

    // Two calls at once: one run, one answer for both.
    const int accepts = extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_accept_invitations"));
    ClientCloudService& service = serviceOf(a);
    // Emptied so that the two statuses counted below stem from these calls alone.
    announced[&a] = {};
    QList<std::optional<SyncPullResult>> answers;
    // Both calls are made before the event loop turns again, so the first run cannot have
    // delivered its answer when the second call arrives.
    for (int call = 0; call < 2; ++call)
        service.syncNow({}, [&](std::optional<SyncPullResult> pull) { answers.append(std::move(pull)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 120000));
    // A run accepts invitations once, so one request above the earlier count means one run; a
    // second run would make it two.
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_accept_invitations")), accepts + 1);
    ASSERT_TRUE(answers[0] && answers[1]);
    EXPECT_EQ(answers[0]->applied, answers[1]->applied);
    EXPECT_EQ(answers[0]->pendingCursor, answers[1]->pendingCursor);
    // One status for the start and one for the end. The joining call announces nothing of its own.
    ASSERT_EQ(announced[&a].statuses.size(), 2);
    EXPECT_TRUE(announced[&a].statuses[0].running);
    EXPECT_FALSE(announced[&a].statuses[0].error);
    EXPECT_FALSE(announced[&a].statuses[1].running);
    EXPECT_EQ(announced[&a].statuses[1].lastSummary, QStringLiteral("alles aktuell"));
    EXPECT_EQ(announced[&a].statuses[1].pending, 0);
    EXPECT_TRUE(announced[&a].statuses[1].lastSync);
    EXPECT_FALSE(announced[&a].offThread);
}

TEST_F(CloudRunTest, RefusedRowsAndDuplicateNumbersAreNamed)
{
    team();
    SyncPc petra;
    newPc(petra, QStringLiteral("p"), QStringLiteral("Petra"));
    use(a);
    a.client->rpc(QStringLiteral("zarn_invite"), {{"p_email", petra.email.toStdString()},
                                                  {"p_company", company.toStdString()},
                                                  {"p_project", project.toStdString()},
                                                  {"p_role", "member"},
                                                  {"p_firm", "Planer GmbH"},
                                                  {"p_functions", {"termine"}}});
    // Petra goes first because her run accepts the invitation; B's later refusal has to name her
    // and her firm.
    runOn(petra);
    runOn(a);
    runOn(b);

    // A member may not change the project record.
    CloudSyncInput record;
    // The project record travels in the run's input, not as a database row. The next run on B has
    // an empty input, so its single refusal is the schedule task alone.
    record.workspaces.insert(project, ordered_json{{"project", {{"name", "Kita Nord"}}}});
    EXPECT_EQ(summaryOn(b, record), QStringLiteral("1 abgelehnt (keine Schreibrechte)"));

    // The schedule is Petra's.
    use(b);
    ZarnTestDatabase::insertRow(pcDb(), QStringLiteral("schedule_tasks"),
                                {{QStringLiteral("id"), QStringLiteral("t-b")},
                                 {QStringLiteral("project_id"), project},
                                 {QStringLiteral("code"), QStringLiteral("1.1")},
                                 {QStringLiteral("title"), QStringLiteral("Rohbau")},
                                 {QStringLiteral("start_date"), QStringLiteral("2026-03-02")},
                                 {QStringLiteral("end_date"), QStringLiteral("2026-03-20")}});
    EXPECT_EQ(summaryOn(b), QStringLiteral("1 abgelehnt (Terminplanung: zuständig Planer GmbH (Petra))"));

    // B numbered an issue 7 before recording; A's issue 7 cannot come in.
    b.sync->setEnabled(false);
    addIssue(QStringLiteral("b-7"), project, 7);
    b.sync->setEnabled(true);
    use(a);
    addIssue(QStringLiteral("a-7"), project, 7);
    // A has to upload a-7 before B runs, otherwise B would have nothing to collide with.
    runOn(a);
    EXPECT_EQ(summaryOn(b), QStringLiteral("1 doppelt (Mangel- bzw. Aufgabennummer), bitte prüfen · alles aktuell"));
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Cloud-Abgleich: übersprungen wegen gleicher Nummer/gleichem Tag: project_issues a-7")));
}

TEST_F(CloudRunTest, CompanyProfileStepCountsAndAFailingOneOnlyLogs)
{
    team();
    runOn(a);
    ClientCloudService& service = serviceOf(a);
    QStringList asked;
    // The hook gets the run before it starts and replaces its profile step, so the test decides
    // the outcome without a real profile.
    service.prepareRun = [&asked](CloudSyncRun& run) {
        run.companyProfile = [&asked](const QString& companyId) {
            asked << companyId;
            CompanyProfile taken;
            taken.name = QStringLiteral("Bau GmbH");
            return CompanyProfileSyncResult{true, taken, true};
        };
    };
    // The stubbed result reports an upload and a taken profile at once, so both appear although no
    // row was waiting.
    EXPECT_EQ(summaryOn(a), QStringLiteral("1 hochgeladen · Firmenprofil übernommen"));
    EXPECT_EQ(asked, QStringList{company});

    service.prepareRun = [](CloudSyncRun& run) {
        run.companyProfile = [](const QString&) -> CompanyProfileSyncResult {
            throw ZarnError(QStringLiteral("kaputt"));
        };
    };
    // An exception in the profile step stays inside that step: the run still ends with a normal
    // summary, and the error's text goes to the log.
    EXPECT_EQ(summaryOn(a), QStringLiteral("alles aktuell"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Cloud-Abgleich: Firmenprofil nicht abgeglichen: kaputt")));

    // Without a company there is no profile step.
    SyncPc alone;
    newPc(alone, QStringLiteral("solo"));
    serviceOf(alone).prepareRun = [&asked](CloudSyncRun& run) {
        run.companyProfile = [&asked](const QString& companyId) {
            asked << companyId;
            return CompanyProfileSyncResult{};
        };
    };
    EXPECT_EQ(summaryOn(alone), QStringLiteral("alles aktuell"));
    // Still the one entry from A's first run, so the step was not called for the PC without a
    // company.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(CloudRunTest, TheFirmsProfileGoesUpAndComesDownInTheRun)
{
    team();
    use(a);
    // Unlike the invitation in `team()`, this one names no project and concerns the company
    // itself. B's next run accepts it.
    a.client->rpc(QStringLiteral("zarn_invite"),
                  {{"p_email", b.email.toStdString()}, {"p_company", company.toStdString()}, {"p_role", "member"}});
    runOn(a);
    runOn(b);
    use(a);
    CompanyProfileRepository().save(CompanyProfile{.name = QStringLiteral("Planer & Partner GmbH")});
    EXPECT_EQ(summaryOn(a), QStringLiteral("1 hochgeladen"));
    EXPECT_EQ(summaryOn(b), QStringLiteral("Firmenprofil übernommen"));
    use(b);
    EXPECT_EQ(CompanyProfileRepository().load().name, QStringLiteral("Planer & Partner GmbH"));
    // A profile just taken over does not count as a local change, so B does not send it back.
    EXPECT_EQ(summaryOn(b), QStringLiteral("alles aktuell"));
}

TEST_F(CloudRunTest, FailedRunKeepsTheLastSummaryAndARunPastItsSessionPublishesNothing)
{
    // Held by pointer so that the server can be shut down in the middle of the test.
    auto stopped = std::make_unique<CloudTestServer::ExtraServer>();
    ASSERT_GT(stopped->port(), 0);
    serverUrl = stopped->url();
    team();
    runOn(a);
    const CloudStatus before = serviceOf(a).status();
    ASSERT_TRUE(before.lastSync);
    use(a);
    addIssue(QStringLiteral("a-9"), project, 9);

    stopped.reset();
    EXPECT_FALSE(runOn(a));
    const CloudStatus failed = serviceOf(a).status();
    EXPECT_EQ(failed.error,
              QStringLiteral("Keine Verbindung zur Cloud – Internet prüfen. Es wird lokal weitergearbeitet."));
    // The issue a-9 could not be sent and stays queued.
    EXPECT_EQ(failed.pending, 1);
    EXPECT_EQ(failed.lastSummary, before.lastSummary);
    EXPECT_EQ(failed.lastSync, before.lastSync);
    EXPECT_FALSE(failed.running);
    EXPECT_TRUE(logText().contains(QStringLiteral("Cloud-Abgleich fehlgeschlagen: Keine Verbindung zur Cloud")));

    // On a server that hangs, a sign-out in mid-run wins: the run's end changes nothing.
    CloudTestServer::ExtraServer frozen;
    ASSERT_GT(frozen.port(), 0);
    use(a);
    a.client->saveConfig(frozen.url(), server->anonKey);
    ClientCloudService& service = serviceOf(a);
    // Frozen before the run starts, so the run is still waiting for the server when the sign-out
    // comes.
    frozen.freeze();
    std::optional<std::optional<SyncPullResult>> answer;
    service.syncNow({}, [&](std::optional<SyncPullResult> pull) { answer = std::move(pull); });
    // The status is already running when `syncNow()` returns, before the event loop turns.
    EXPECT_TRUE(service.status().running);
    bool signedOut = false;
    service.signOut([&] { signedOut = true; }, {});
    // The server is still frozen here, so both callbacks have to come without its reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut && answer; }, 10000));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(service.status(), CloudStatus{});
    EXPECT_FALSE(a.client->session());
    announced[&a] = {};
    // Thawing lets the abandoned worker finish, and the short wait then delivers whatever it
    // posted to the UI thread. Without that wait a late status could slip past the checks.
    frozen.thaw();
    ZarnTask::waitForIdle();
    QTest::qWait(50);
    EXPECT_EQ(service.status(), CloudStatus{});
    EXPECT_TRUE(announced[&a].statuses.isEmpty());
}

TEST_F(CloudRunTest, ADeletedProjectReachesTheOthersWithTheirNextRun)
{
    team();
    runOn(b);
    use(a);
    // Stored straight under the project's path, without a plan row; it is the one file the
    // deletion counts.
    a.client->uploadObject(project + QStringLiteral("/plans/a.pdf"), "%PDF", QStringLiteral("application/pdf"));
    ClientCloudService& service = serviceOf(a);
    runOn(a);
    std::optional<int> files;
    service.deleteProject(project, [&](int count) { files = count; }, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.has_value(); }, 60000));
    EXPECT_EQ(*files, 1);
    EXPECT_FALSE(service.projectById(project));

    runOn(b);
    const QList<CloudDeletedProject> deleted = serviceOf(b).deletedProjects();
    ASSERT_FALSE(deleted.isEmpty());
    EXPECT_EQ(deleted.first().id, project);
    EXPECT_FALSE(serviceOf(b).projectById(project));
}

} // namespace

namespace {

TEST_F(CloudRunTest, PulledPartsAreJudgedByTheHashesTheRunRead)
{
    team();
    CloudSyncInput lead;
    lead.workspaces.insert(project, ordered_json{{"project", {{"name", "Kita"}}}});
    runOn(a, lead);
    // Left unconfirmed, so that the test can store the merged hash before the cursor moves on.
    const std::optional<SyncPullResult> first = runOn(b, {}, false);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->workspaceRows.size(), 1);
    EXPECT_TRUE(first->pendingCursor);
    // The merge took it: its hash, then the cursor, go to the database worker in that order.
    const QString key = WorkspaceEntries::metaKey(project, QStringLiteral("project"));
    const QString merged = WorkspaceEntries::entryHash(*first->workspaceRows[0].data);
    serviceOf(b).setMeta(key, merged);
    // Read back at once, without waiting for the database worker: the service answers from its own
    // memory. The checks through `b.sync` below need the wait, as they look at what was stored.
    EXPECT_EQ(serviceOf(b).meta(key), merged);
    serviceOf(b).confirmPull(*first);
    ZarnAsync::waitForIdle();
    EXPECT_EQ(b.sync->meta(key), merged);
    EXPECT_EQ(b.sync->meta(first->cursorKey), QString::number(*first->pendingCursor));

    // A service that never merged answers from what its run read with the next row.
    lead.workspaces[project] = ordered_json{{"project", {{"name", "Kita Nord"}}}};
    runOn(a, lead);
    // Drops what the service remembered, so the new one can know the hash only from what its run
    // reads.
    services.erase(&b);
    const std::optional<SyncPullResult> second = runOn(b);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->workspaceRows.size(), 1);
    // Still the hash of "Kita", although the pull brought "Kita Nord": pulling a row does not mark
    // it as merged.
    EXPECT_EQ(serviceOf(b).meta(key), merged);
    // The local part is "Kita" and its hash equals the stored one, so B has not changed it since
    // the merge and "Kita Nord" may replace it.
    EXPECT_TRUE(serviceOf(b).shouldApplyWorkspace(project, QStringLiteral("project"), *first->workspaceRows[0].data,
                                                  *second->workspaceRows[0].data));
}

} // namespace
