/*
 * Tests the team side of the cloud service against a test server: accounts, roles, invitations,
 * shared projects, history and workspace parts. The service answers through callbacks, so
 * answerOf(), doneOf() and failureOf() turn a call into one that waits and then returns or throws.
 * A test first creates people with person(), then lets ownerShares() found the company and share
 * the project, and brings others in with invite() followed by rejoin(). Each service works on the
 * context it loaded last, so one person's change shows at another only after load() or a new
 * sign-in.
 */
#include "cloud_client/cloud_client_fixture.h"
#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/cloud_sync.h"
#include "core/cloud/cloud_team.h"
#include "core/cloud/workspace_entries.h"
#include "support/cloud_test_server.h"

#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Starts a call of the service with (done, failed) and waits for its answer on this thread.
template <class Result, class Start> Result answerOf(Start start)
{
    // One of the two gets filled, depending on which callback runs. Both empty means that no
    // answer has come yet.
    std::optional<Result> result;
    std::optional<CloudException> failure;
    start([&](Result value) { result = std::move(value); }, [&](const CloudException& error) { failure = error; });
    // The answer has to arrive later, through the event loop. A callback that already ran inside
    // start() is reported as an error, though the test goes on.
    EXPECT_FALSE(result || failure) << "answered before the call returned";
    // Waiting this way keeps the event loop running, without which the answer could not be
    // delivered on this thread. After 60000 ms the call gives up with status -1.
    if (!QTest::qWaitFor([&] { return result || failure; }, 60000))
        throw CloudException(QStringLiteral("keine Antwort"), -1);
    if (failure)
        throw *failure;
    return std::move(*result);
}

template <class Start> void doneOf(Start start)
{
    // Fits calls whose success carries no value into answerOf(), which needs one: the wrapper
    // reports true when done() is called. A failure is thrown as it is there.
    answerOf<bool>([&](std::function<void(bool)> done, CloudFailure failed) { start([done] { done(true); }, failed); });
}

template <class Start> CloudException failureOf(Start start)
{
    // Turns the exception back into a value, so a test can check its message and status. If the
    // call succeeds, the test is marked as failed and gets an empty exception with status -1, so
    // it can still run to its end.
    try {
        doneOf(start);
    } catch (const CloudException& error) {
        return error;
    }
    ADD_FAILURE() << "no failure";
    return CloudException(QString(), -1);
}

// One person of the team: a client of their own and the service over it.
struct Person {
    QString email;
    QString userId;
    // The service holds a reference to this client. Declared first, the client is destroyed last,
    // and as it lives on the heap the reference stays good when a Person is moved.
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<ClientCloudService> service;

    void load()
    {
        // Fetches the company, projects and members again. Needed after somebody else has changed
        // them.
        doneOf([&](auto done, CloudFailure failed) { service->loadContext(done, failed); });
    }
    CloudProject project(const QString& id) const
    {
        // A missing project fails the test but gives back an empty one, so the checks that follow
        // fail as well instead of reading an empty optional.
        const std::optional<CloudProject> found = service->projectById(id);
        EXPECT_TRUE(found) << id.toStdString();
        return found.value_or(CloudProject{});
    }
};

class CloudTeamTest : public CloudClientFixture {
protected:
    void SetUp() override
    {
        CloudClientFixture::SetUp();
        // Without the test server the tests are skipped and not failed. The base class has to be
        // set up first, since it provides the server.
        if (!server)
            GTEST_SKIP() << "cloud_env is not running";
        // Process id and random number keep the id unique on a server that other runs use as well.
        // The "&" and ")" are there on purpose: an id that is not encoded would break the query
        // strings built from it.
        project = QStringLiteral("Bau&Co)%1-%2")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QRandomGenerator::global()->generate(), 0, 16);
    }

    // A new account, signed in through the service (which accepts its invitations).
    Person person(const QString& tag, const QString& name, const QString& url = {})
    {
        Person p;
        p.email = CloudTestServer::freshEmail(tag);
        p.client = clientOn(url.isEmpty() ? server->url : url);
        p.client->signUp(p.email, password(), name);
        // Signing up leaves the client signed in. Signing out first makes the sign-in below go
        // through the service, as it does for a real user.
        p.client->signOut();
        p.service = std::make_unique<ClientCloudService>(*p.client);
        const CloudSession session = answerOf<CloudSession>(
            [&](auto done, CloudFailure failed) { p.service->signIn(p.email, password(), done, failed); });
        p.userId = session.userId;
        return p;
    }
    // The owner's company and the shared project.
    void ownerShares(Person& owner)
    {
        // The company must come first, because sharing without one is refused. The blanks around
        // its name have to be trimmed; a test compares it with "Bau AG".
        doneOf([&](auto done, CloudFailure failed) {
            owner.service->createCompany(QStringLiteral(" Bau AG "), done, failed);
        });
        answerOf<int>([&](auto done, CloudFailure failed) {
            owner.service->shareProject(project, QStringLiteral("2026-08"), QStringLiteral("Schule"),
                                        ordered_json{{"name", "Schule"}}, done, failed);
        });
    }
    void invite(Person& from, const Person& to, const QString& role, bool intoProject, const QString& firm = {},
                const QStringList& functions = {})
    {
        // The address is sent with blanks around it, which must not keep the invitation from
        // matching the account. Without a project the invitation is for the company alone.
        doneOf([&](auto done, CloudFailure failed) {
            from.service->invite(QStringLiteral(" ") + to.email + QStringLiteral(" "), role,
                                 intoProject ? std::optional<QString>(project) : std::nullopt, firm, functions, done,
                                 failed);
        });
    }
    // Signs in again, so the service accepts the open invitations and loads the context.
    void rejoin(Person& p)
    {
        answerOf<CloudSession>(
            [&](auto done, CloudFailure failed) { p.service->signIn(p.email, password(), done, failed); });
    }

    QString project;
};

TEST_F(CloudTeamTest, RolesAndEditLocksOfTheTeam)
{
    Person owner = person(QStringLiteral("owner"), QStringLiteral("Olga"));
    // Must come before the invitations, which need the company and the project to exist.
    ownerShares(owner);
    ASSERT_TRUE(owner.service->company());
    EXPECT_EQ(owner.service->company()->name, QStringLiteral("Bau AG"));
    EXPECT_EQ(owner.service->company()->role, QStringLiteral("owner"));

    Person admin = person(QStringLiteral("admin"), QStringLiteral("Adam"));
    Person plain = person(QStringLiteral("plain"), QStringLiteral("Paul"));
    Person viewer = person(QStringLiteral("viewer"), QStringLiteral("Vera"));
    Person petra = person(QStringLiteral("petra"), QStringLiteral("Petra"));
    Person writer = person(QStringLiteral("writer"), QStringLiteral("Willi"));
    invite(owner, admin, QStringLiteral("admin"), false);
    invite(owner, plain, QStringLiteral("member"), false);
    invite(owner, viewer, QStringLiteral("viewer"), true);
    invite(owner, petra, QStringLiteral("member"), true, QStringLiteral(" Planer GmbH "), {QStringLiteral("termine")});
    invite(owner, writer, QStringLiteral("member"), true, QStringLiteral("Rohbau KG"));
    // The writer signs in last, after Petra has accepted. His context therefore already shows her
    // as holder of the scheduling, which the lock text below relies on.
    for (Person* p : {&admin, &plain, &viewer, &petra, &writer})
        rejoin(*p);

    // The company's admin leads without a member row; a plain member reads nothing of it.
    const CloudProject led = admin.project(project);
    EXPECT_EQ(led.ownRole, QStringLiteral("lead"));
    EXPECT_TRUE(led.canWrite());
    EXPECT_EQ(admin.service->company()->role, QStringLiteral("admin"));
    // Both outcomes are accepted: the project may be missing from a plain member's context, or be
    // listed without a role. In neither case may he write.
    const std::optional<CloudProject> unseen = plain.service->projectById(project);
    if (unseen) {
        EXPECT_FALSE(unseen->ownRole);
        EXPECT_FALSE(unseen->canWrite());
        EXPECT_EQ(plain.service->editLock(project), QStringLiteral("Du hast in diesem Projekt nur Leserechte."));
    }
    EXPECT_EQ(viewer.project(project).ownRole, QStringLiteral("viewer"));
    EXPECT_EQ(viewer.service->editLock(project), QStringLiteral("Du hast in diesem Projekt nur Leserechte."));

    // The owner's context dates from before the others accepted. Without loading again it would
    // not show who holds the scheduling.
    owner.load();
    const QString lock = QStringLiteral("Terminplanung wird von Planer GmbH (Petra) geführt – du siehst alles, ändern "
                                        "kann nur die zuständige Firma oder die Projektleitung.");
    // The text names the firm and the person who hold the function "termine". The firm was sent as
    // " Planer GmbH " and appears here without its blanks.
    EXPECT_EQ(writer.service->editLock(project), lock);
    EXPECT_EQ(writer.project(project).holderText(QStringLiteral("termine")), QStringLiteral("Planer GmbH (Petra)"));
    // An empty result means that nothing is locked: Petra holds the function herself.
    EXPECT_FALSE(petra.service->editLock(project));
    // Leading does not take over the scheduling.
    EXPECT_EQ(owner.service->editLock(project), lock);

    // Nobody holds the scheduling any more: every writer may edit.
    doneOf([&](auto done, CloudFailure failed) {
        // The empty list of functions takes the scheduling away from Petra while her role and firm
        // stay as they were.
        owner.service->setProjectMember(project, petra.userId, QStringLiteral("Planer GmbH"), {},
                                        QStringLiteral("member"), done, failed);
    });
    // No load() is needed here: once the service reports success, the owner's own context already
    // shows the change.
    EXPECT_TRUE(owner.project(project).holders(QStringLiteral("termine")).isEmpty());
    // The writer's context still names Petra as holder until he loads it again.
    writer.load();
    EXPECT_FALSE(writer.service->editLock(project));
    EXPECT_TRUE(writer.project(project).canEdit());

    const QList<CloudMember> members = answerOf<QList<CloudMember>>(
        [&](auto done, CloudFailure failed) { owner.service->projectMembers(project, done, failed); });
    QStringList emails;
    for (const CloudMember& member : members)
        emails << member.email;
    EXPECT_TRUE(emails.contains(writer.email)) << emails.join(QLatin1Char(' ')).toStdString();
    // The list has to come sorted by address, as the request asks for it with order=email.asc.
    EXPECT_TRUE(std::is_sorted(emails.begin(), emails.end()));

    // Removed from the project and the company, the context forgets them.
    doneOf([&](auto done, CloudFailure failed) {
        owner.service->removeFromProject(project, viewer.userId, done, failed);
    });
    // Removal reaches the viewer's service with the next load; nothing is pushed to it.
    viewer.load();
    EXPECT_FALSE(viewer.service->projectById(project));
    const QString company = owner.service->company()->id;
    doneOf([&](auto done, CloudFailure failed) {
        owner.service->setCompanyRole(company, plain.userId, QStringLiteral("admin"), done, failed);
    });
    plain.load();
    EXPECT_EQ(plain.service->company()->role, QStringLiteral("admin"));
    // He still has no member row in the project. The role "lead" comes from being an admin of the
    // company, as with Adam above.
    EXPECT_EQ(plain.project(project).ownRole, QStringLiteral("lead"));
    doneOf(
        [&](auto done, CloudFailure failed) { owner.service->removeFromCompany(company, plain.userId, done, failed); });
    plain.load();
    EXPECT_FALSE(plain.service->company());
}

TEST_F(CloudTeamTest, RequestsCarryTheirQueriesWithEncodedIdsAndRefusalsSendNothing)
{
    // A server of its own gives this test an access log that holds its requests alone, so exact
    // counts and paths can be compared.
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Person owner = person(QStringLiteral("log"), QStringLiteral("Lena"), extra.url());
    // Signing up and signing in have already left lines in the log. The refused calls below are
    // measured against this count.
    const qsizetype signInLines = extra.accessLines().size();

    // Without a company, an invitation and a role change of the wrong kind never leave the PC.
    CloudException failure = failureOf([&](auto done, CloudFailure failed) {
        // Lena has no company yet, so there is nothing to invite anybody to. Status 0 stands for a
        // refusal on the PC, without an answer from the server.
        owner.service->invite(QStringLiteral("b@zarn.test"), QStringLiteral("member"), std::nullopt, {}, {}, done,
                              failed);
    });
    EXPECT_EQ(failure.message(), QStringLiteral("Zuerst eine Firma anlegen."));
    EXPECT_EQ(failure.status(), 0);
    failure = failureOf([&](auto done, CloudFailure failed) {
        // The role "owner" cannot be assigned this way. The made-up company id "c" does not
        // matter, because the role is refused before a request is built.
        owner.service->setCompanyRole(QStringLiteral("c"), owner.userId, QStringLiteral("owner"), done, failed);
    });
    EXPECT_EQ(failure.message(), QStringLiteral("Unbekannte Firmenrolle: owner"));
    EXPECT_EQ(extra.accessLines().size(), signInLines);

    ownerShares(owner);
    const QString company = owner.service->company()->id;
    doneOf([&](auto done, CloudFailure failed) {
        owner.service->invite(QStringLiteral("gast@zarn.test"), QStringLiteral("viewer"), project,
                              QStringLiteral("Gast GmbH"), {QStringLiteral("kosten")}, done, failed);
    });
    // The project's id with "&" and ")" stays one value: its invitation comes back.
    const QList<CloudInvitation> invited = answerOf<QList<CloudInvitation>>(
        [&](auto done, CloudFailure failed) { owner.service->openInvitations(company, project, done, failed); });
    ASSERT_EQ(invited.size(), 1);
    EXPECT_EQ(invited[0].email, QStringLiteral("gast@zarn.test"));
    EXPECT_EQ(invited[0].role, QStringLiteral("viewer"));
    // From here on the answers themselves are of no interest: the calls are made so that their
    // paths appear in the log. Without a project the query has to ask for project_id=is.null
    // instead of leaving the condition out.
    answerOf<QList<CloudInvitation>>(
        [&](auto done, CloudFailure failed) { owner.service->openInvitations(company, std::nullopt, done, failed); });
    answerOf<QList<CloudMember>>(
        [&](auto done, CloudFailure failed) { owner.service->companyMembers(company, done, failed); });
    answerOf<QList<CloudMember>>(
        [&](auto done, CloudFailure failed) { owner.service->projectMembers(project, done, failed); });
    answerOf<QList<CloudChange>>(
        [&](auto done, CloudFailure failed) { owner.service->history(project, done, failed); });

    QStringList paths;
    for (const ordered_json& line : extra.accessLines())
        paths << ZarnJson::readText(line, "path");
    // The expected paths use the client's own encoding, and the next check pins that down: "&"
    // becomes %26 and ")" becomes %29. Left as it is, "&" would end the value and start a new
    // parameter.
    const QString p = CloudClient::queryValue(project);
    EXPECT_TRUE(p.contains(QStringLiteral("Bau%26Co%29")));
    const QString u = owner.userId;
    // Compares whole paths, so the order of the columns and parameters counts too. A change to one
    // of these queries in the service has to be made here as well.
    for (const QString& expected : {
             QStringLiteral("/rest/v1/company_members?select=role,companies(id,name)&user_id=eq.") + u,
             QStringLiteral("/rest/v1/projects?select=id,company_id,number,name,meta&order=number.asc"),
             QStringLiteral("/rest/v1/project_members?select=project_id,user_id,email,display_name,role,firm,"
                            "functions&order=email.asc"),
             QStringLiteral("/rest/v1/deleted_projects?select=id,number,name,deleted_at&order=deleted_at.desc&"
                            "limit=2000"),
             QStringLiteral("/rest/v1/rpc/zarn_create_company"),
             QStringLiteral("/rest/v1/rpc/zarn_share_project"),
             QStringLiteral("/rest/v1/rpc/zarn_invite"),
             QStringLiteral("/rest/v1/invitations?select=id,email,role,project_id&company_id=eq.") + company +
                 QStringLiteral("&accepted_at=is.null&project_id=eq.") + p + QStringLiteral("&order=created_at.desc"),
             QStringLiteral("/rest/v1/invitations?select=id,email,role,project_id&company_id=eq.") + company +
                 QStringLiteral("&accepted_at=is.null&project_id=is.null&order=created_at.desc"),
             QStringLiteral("/rest/v1/company_members?select=user_id,email,display_name,role&company_id=eq.") +
                 company + QStringLiteral("&order=email.asc"),
             QStringLiteral("/rest/v1/project_members?select=user_id,email,display_name,role,firm,functions&"
                            "project_id=eq.") +
                 p + QStringLiteral("&order=email.asc"),
             QStringLiteral(
                 "/rest/v1/sync_history?select=table_name,row_key,deleted,user_name,firm,at&project_id=eq.") +
                 p + QStringLiteral("&order=id.desc&limit=200"),
         })
        EXPECT_TRUE(paths.contains(expected)) << expected.toStdString() << "\n"
                                              << paths.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CloudTeamTest, HistoryKeepsTheNewest200Labelled)
{
    Person owner = person(QStringLiteral("hist"), QStringLiteral("Hanna"));
    ownerShares(owner);
    ordered_json changes = ordered_json::array();
    // 249 issue changes and the one workspace change below make 250, which is 50 more than the
    // history returns.
    for (int i = 1; i <= 249; ++i)
        changes.push_back({{"scope_type", "project"},
                           {"scope_id", project.toStdString()},
                           {"table", "project_issues"},
                           {"key", QStringLiteral("i%1").arg(i).toStdString()},
                           {"data", {{"id", QStringLiteral("i%1").arg(i).toStdString()}}},
                           {"deleted", false}});
    // Goes straight to the server, so neither local rows nor the outbox are needed.
    owner.client->rpc(QStringLiteral("zarn_push"), {{"p_changes", changes}});
    // Sent as a second call so that its entry is the newest; the checks expect it at index 0 and
    // an issue at index 1.
    owner.client->rpc(QStringLiteral("zarn_push"), {{"p_changes",
                                                     {{{"scope_type", "project"},
                                                       {"scope_id", project.toStdString()},
                                                       {"table", "ws.project"},
                                                       {"key", project.toStdString()},
                                                       {"data", {{"name", "Schule"}}},
                                                       {"deleted", false}}}}});
    const QList<CloudChange> history = answerOf<QList<CloudChange>>(
        [&](auto done, CloudFailure failed) { owner.service->history(project, done, failed); });
    // The oldest 50 of the 250 entries fall away.
    ASSERT_EQ(history.size(), 200);
    EXPECT_EQ(cloudTableLabel(history[0].table), QStringLiteral("Projektdaten"));
    EXPECT_EQ(cloudTableLabel(history[1].table), QStringLiteral("Mangel / Aufgabe"));
    EXPECT_EQ(history[1].userName, QStringLiteral("Hanna"));
    EXPECT_EQ(history[1].firm, QStringLiteral("Bau AG"));
    EXPECT_FALSE(history[1].deleted);
    // Equal times are allowed, since the changes of one push may share a timestamp. The list is
    // ordered by id, and the times must merely never rise along it.
    for (qsizetype i = 1; i < history.size(); ++i)
        EXPECT_LE(history[i].at, history[i - 1].at);
}

TEST_F(CloudTeamTest, WorkspacePartsGoUpWhenChangedAndARefusedPartAgain)
{
    // The test counts requests to zarn_push, so it needs a server that nobody else is using.
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Person lead = person(QStringLiteral("wsl"), QStringLiteral("Lea"), extra.url());
    ownerShares(lead);
    Person member = person(QStringLiteral("wsm"), QStringLiteral("Max"), extra.url());
    invite(lead, member, QStringLiteral("member"), true);
    rejoin(member);

    CloudSync& sync = lead.service->sync();
    ordered_json parts = {{"project", {{"name", "Schule"}, {"number", "2026-08"}}},
                          {"folders", {{"items", ordered_json::array()}}}};
    // Each part is compared by the hash of its text with the one kept from the last push. Both
    // parts are new here; on the repeat below both match, and not even an empty request goes out.
    EXPECT_EQ(sync.pushWorkspace(project, parts), 2);
    const int pushes = extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_push"));
    EXPECT_EQ(sync.pushWorkspace(project, parts), 0);
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_push")), pushes);

    // The same content in another key order is another text: one row goes up.
    parts["project"] = {{"number", "2026-08"}, {"name", "Schule"}};
    EXPECT_EQ(sync.pushWorkspace(project, parts), 1);
    EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_push")), pushes + 1);
    const QList<ordered_json> stored = lead.client->select(
        QStringLiteral("sync_rows"), QStringLiteral("select=table_name,row_key,data&scope_id=eq.") +
                                         CloudClient::queryValue(project) + QStringLiteral("&order=table_name.asc"));
    // Still two rows, since a part sent again replaces the one before. Sorted by table name, the
    // folders come first and the project record second, with the project's id as its key.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(ZarnJson::readText(stored[1], "table_name"), QStringLiteral("ws.project"));
    EXPECT_EQ(ZarnJson::readText(stored[1], "row_key"), project);

    // Only the lead may change the project record: the member's part is refused, keeps no hash
    // and goes again next time; the next push reports it with its own refusals.
    CloudSync& theirs = member.service->sync();
    // The name differs from what the lead sent, so the project record needs sending. The folders
    // are the same text as before.
    const ordered_json changed = {{"project", {{"name", "Schule Nord"}}},
                                  {"folders", {{"items", ordered_json::array()}}}};
    for (int run = 0; run < 2; ++run) {
        // Taken anew in each round: the second round has to send the refused part again, which
        // shows as exactly one more request.
        const int before = extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_push"));
        // The folders are as the lead sent them from this data folder: only the record goes.
        EXPECT_EQ(theirs.pushWorkspace(project, changed), 0) << run;
        EXPECT_EQ(extra.requestsTo(QStringLiteral("/rest/v1/rpc/zarn_push")), before + 1) << run;
        // Refusals add up across calls, one after the first round and two after the second, until
        // a push collects them.
        ASSERT_EQ(theirs.workspaceDenied().size(), run + 1);
        EXPECT_EQ(theirs.workspaceDenied().last().table, QStringLiteral("ws.project"));
        EXPECT_FALSE(theirs.workspaceDenied().last().area);
    }
    // Had the hash of the refused text been stored, the part would count as sent and would not be
    // tried again.
    EXPECT_NE(theirs.meta(WorkspaceEntries::metaKey(project, QStringLiteral("project"))),
              WorkspaceEntries::entryHash(changed["project"]));
    // The push moves both collected refusals into its own list and empties the other, so they are
    // not reported twice.
    theirs.push(std::nullopt, {project});
    EXPECT_EQ(theirs.denied().size(), 2);
    EXPECT_TRUE(theirs.workspaceDenied().isEmpty());
}

TEST_F(CloudTeamTest, ASharedTwiceProjectIsQueuedTwiceAndPushedOnce)
{
    Person owner = person(QStringLiteral("share"), QStringLiteral("Sara"));
    // Rows made before recording began.
    owner.service->sync().setEnabled(false);
    ZarnTestDatabase::insertProject(project);
    for (int i = 1; i <= 3; ++i)
        ZarnTestDatabase::insertRow(db(), QStringLiteral("project_issues"),
                                    {{QStringLiteral("id"), QStringLiteral("i%1").arg(i)},
                                     {QStringLiteral("project_id"), project},
                                     {QStringLiteral("kind"), QStringLiteral("defect")},
                                     {QStringLiteral("sequence_number"), i},
                                     {QStringLiteral("title"), QStringLiteral("Riss")}});
    // Sharing wants a company first.
    const CloudException failure = failureOf([&](auto done, CloudFailure failed) {
        // shareProject() hands the number of rows to its callback, while failureOf() offers one
        // without a parameter. The small lambda drops the number.
        owner.service->shareProject(
            project, {}, {}, ordered_json::object(), [done](int) { done(); }, failed);
    });
    EXPECT_EQ(failure.message(), QStringLiteral("Zuerst eine Firma anlegen."));
    doneOf(
        [&](auto done, CloudFailure failed) { owner.service->createCompany(QStringLiteral("Teil AG"), done, failed); });
    // Each sharing queues the three rows again and returns what is waiting in total: 3 after the
    // first time, 6 after the second.
    for (int times = 1; times <= 2; ++times) {
        const int rows = answerOf<int>([&](auto done, CloudFailure failed) {
            owner.service->shareProject(project, QStringLiteral("7"), QStringLiteral("Halle"), ordered_json::object(),
                                        done, failed);
        });
        EXPECT_EQ(rows, 3 * times);
    }
    ASSERT_TRUE(owner.service->projectById(project));
    // Six entries stand for three keys, so three rows go up and the history below gets three
    // entries.
    EXPECT_EQ(owner.service->sync().push(std::nullopt, {project}), 3);
    EXPECT_EQ(owner.client
                  ->select(QStringLiteral("sync_history"),
                           QStringLiteral("select=id&project_id=eq.") + CloudClient::queryValue(project))
                  .size(),
              3);
}

} // namespace

TEST_F(CloudTeamTest, TheConnectionAndThePasswordMailGoThroughTheWorkers)
{
    auto client = clientOn(server->url);
    ClientCloudService service(*client);
    // The address is trimmed and then refused for its start. The configuration in use must stay as
    // it was.
    const CloudException refused = failureOf([&](auto done, CloudFailure failed) {
        service.saveConfig(QStringLiteral(" http://x "), server->anonKey, done, failed);
    });
    EXPECT_EQ(refused.message(), QStringLiteral("Die Project URL beginnt mit https://"));
    EXPECT_EQ(service.config()->url, server->url);
    // The trailing slash and the blank before the key have to be removed before saving; the
    // comparison below is with the plain values.
    doneOf([&](auto done, CloudFailure failed) {
        service.saveConfig(server->url + QStringLiteral("/"), QStringLiteral(" ") + server->anonKey, done, failed);
    });
    // A second client that loads from the store proves that the values were saved and not merely
    // kept in the first one.
    CloudClient reread;
    reread.load();
    EXPECT_EQ(reread.config()->url, server->url);
    EXPECT_EQ(reread.config()->anonKey, server->anonKey);
    EXPECT_TRUE(service.isConfigured());

    // The test cloud sends no mail: its refusal comes back through the worker.
    const QString email = signedIn(*client, QStringLiteral("reset"));
    // The server's refusal has to arrive as the translated message, through the same failure
    // callback as a local one.
    EXPECT_EQ(
        failureOf([&](auto done, CloudFailure failed) { service.resetPassword(email, done, failed); }).message(),
        QStringLiteral("Dieser Cloud-Server verschickt keine E-Mails – das Passwort setzt der Betreiber zurück."));
    doneOf([&](auto done, CloudFailure failed) { service.signOut(done, failed); });
    EXPECT_FALSE(service.signedIn());
    // Signed out, the status is the initial one (announced only when it was another).
    EXPECT_EQ(service.status(), CloudStatus{});
}
