/*
 * Exercises the cloud code that can run without a server: signed-out answers, workspace marks,
 * roles and locks read from member rows, invitations, history entries, status copies and the
 * German texts of a sync run. Small subclasses of SignedOutCloudService replace only the lookups a
 * test needs, either the key/value store or the session and project list. Member and project rows
 * are built as JSON and go through CloudTeam or CloudMember, so the checks cover the parsing as
 * well as the rule behind it. Answers given through callbacks arrive later, so those tests run the
 * event loop with QTest::qWaitFor before they look at the results. Texts are compared literally,
 * so rewording one in the code means changing it here too.
 */
#include "core/cloud/cloud_service.h"
#include "core/cloud/cloud_sync_run.h"
#include "core/cloud/cloud_team.h"
#include "core/util/zarn_clock.h"

#include <QMap>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps the meta values in memory, so that what markWorkspaceSynced writes can be read back by
// shouldApplyWorkspace and by the test itself. Everything else behaves as signed out.
class MetaCloud : public SignedOutCloudService {
public:
    std::optional<QString> meta(const QString& key) const override
    {
        // A missing key gives nullopt, while a stored empty string would still count as a value.
        // QMap::value alone returns an empty string for both.
        return store.contains(key) ? std::optional<QString>(store.value(key)) : std::nullopt;
    }
    // Inserting under an existing key replaces its value, so a later mark for the same part wins
    // over an earlier one.
    void setMeta(const QString& key, const QString& value) override { store.insert(key, value); }

    // Public so that a test can check the exact key and value that were written.
    QMap<QString, QString> store;
};

} // namespace

TEST(CloudServiceTest, SignedOutServiceIsNotConfiguredAndFailsLaterWithoutStatus)
{
    SignedOutCloudService cloud;
    EXPECT_FALSE(cloud.isConfigured());
    EXPECT_FALSE(cloud.signedIn());
    EXPECT_TRUE(cloud.projects().isEmpty());
    EXPECT_TRUE(cloud.deletedProjects().isEmpty());

    // The callbacks write to these locals by reference, so the test has to wait for both answers
    // before it goes out of scope.
    QStringList failures;
    bool succeeded = false;
    // Joins message and status into one string, so a single comparison covers both, as in "Nicht
    // in der Cloud angemeldet.|0".
    const CloudFailure failed = [&failures](const CloudException& e) {
        failures << e.message() + QLatin1Char('|') + QString::number(e.status());
    };
    cloud.deleteProject(
        QStringLiteral("p-1"), [&succeeded](int) { succeeded = true; }, failed);
    cloud.shareProject(
        QStringLiteral("p-1"), QStringLiteral("P-1"), QStringLiteral("Halle"), ordered_json::object(),
        [&succeeded](int) { succeeded = true; }, failed);
    // No event loop has run up to here. A failure reported from inside deleteProject or
    // shareProject would already be in the list, and callers could be re-entered before their own
    // call had returned.
    EXPECT_TRUE(failures.isEmpty()) << "answered before the call returned";
    // Two calls were made, so two failures must come in. qWaitFor processes events meanwhile and
    // gives up after two seconds; the ASSERT then stops the test before the list is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() == 2; }, 2000));
    EXPECT_EQ(failures.value(0), QStringLiteral("Nicht in der Cloud angemeldet.|0"));
    EXPECT_EQ(failures.value(1), failures.value(0));
    // Checked last, when both calls have answered, so a success reported alongside a failure would
    // be noticed too.
    EXPECT_FALSE(succeeded);
}

TEST(CloudServiceTest, MarkWorkspaceSyncedStoresTheHashSoTheSameStateIsNotAppliedOverAChange)
{
    MetaCloud cloud;
    const ordered_json part = {{"name", "Halle"}, {"n", 2}};
    bool done = false;
    // The mark records the state both sides agree on. The result comes through the callback, hence
    // the wait before the store is read.
    cloud.markWorkspaceSynced(QStringLiteral("p-1"), QStringLiteral("project"), part, [&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    // Pins both the key layout, "ws:" plus project id plus ":" plus part name, and the hash of the
    // content. If the way the JSON is written or hashed changed, marks stored earlier would no
    // longer match an unchanged part.
    EXPECT_EQ(cloud.store.value(QStringLiteral("ws:p-1:project")),
              QStringLiteral("73996df53b98fa178fe448faa94d3d519be3decf"));

    // A local change after the mark wins over a pulled state.
    const ordered_json changed = {{"name", "Halle 2"}, {"n", 2}};
    // Differs from both local states, so neither result below can come from the two sides simply
    // being equal.
    const ordered_json remote = {{"name", "Halle Ost"}, {"n", 3}};
    // The hash of the changed part no longer equals the stored mark, which shows that something
    // here has not been synced yet. Applying the remote state would lose "Halle 2".
    EXPECT_FALSE(cloud.shouldApplyWorkspace(QStringLiteral("p-1"), QStringLiteral("project"), changed, remote));
    // The same remote state is accepted when the local part still matches its mark, because
    // nothing local would be overwritten.
    EXPECT_TRUE(cloud.shouldApplyWorkspace(QStringLiteral("p-1"), QStringLiteral("project"), part, remote));
}

namespace {

// A signed-in service over the given shared projects.
class ContextCloud : public SignedOutCloudService {
public:
    // The same "me" is given to CloudTeam::projectsOf in the lock test, so the session and the
    // member rows speak of one user.
    std::optional<CloudSession> session() const override { return CloudSession{QStringLiteral("me")}; }
    QList<CloudProject> projects() const override { return shared; }
    // Filled by the test after construction; projects() hands out whatever is in it at the time of
    // the call.
    QList<CloudProject> shared;
};

ordered_json memberRow(const char* project, const char* user, const char* role, const char* firm = "",
                       ordered_json functions = ordered_json::array(), const char* name = "")
{
    return {
        {"project_id", project}, {"user_id", user}, {"email", std::string(user) + "@bau.test"}, {"display_name", name},
        {"role", role},          {"firm", firm},    {"functions", std::move(functions)}};
}

} // namespace

TEST(CloudServiceTest, LabelsOfRolesFunctionsAndTables)
{
    // A function pointer per row lets one table cover all three label functions. Keys without a
    // label come back unchanged, as "boss" and "ws.plan.p1" show, so an unknown value stays
    // visible in the interface instead of turning blank.
    const struct {
        QString (*label)(const QString&);
        const char* key;
        const char* text;
    } cases[] = {
        {cloudRoleLabel, "owner", "Inhaber"},
        {cloudRoleLabel, "admin", "Admin"},
        {cloudRoleLabel, "lead", "Bauleitung"},
        {cloudRoleLabel, "member", "Mitarbeit"},
        {cloudRoleLabel, "viewer", "Nur lesen"},
        {cloudRoleLabel, "boss", "boss"},
        {cloudFunctionLabel, "kosten", "Kostencontrolling"},
        {cloudFunctionLabel, "termine", "Terminplanung"},
        {cloudTableLabel, "project_issues", "Mangel / Aufgabe"},
        {cloudTableLabel, "schedule_baseline_items", "Terminplan: Basisplan-Vorgang"},
        {cloudTableLabel, "ws.project", "Projektdaten"},
        {cloudTableLabel, "ws.plan.p1", "ws.plan.p1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.label(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;
}

TEST(CloudServiceTest, MembersReadFromRowsAndLabelWithTheirFirm)
{
    // Only the user id is required. A missing role reads as "member" and missing functions as an
    // empty list.
    const CloudMember bare = CloudMember::fromRow({{"user_id", "u1"}});
    EXPECT_EQ(bare.role, QStringLiteral("member"));
    EXPECT_TRUE(bare.functions.isEmpty());
    // An email does not replace the user id: a row without the id is rejected with an exception
    // instead of giving a member nobody can be matched to.
    EXPECT_THROW(CloudMember::fromRow({{"email", "x@y.z"}}), ZarnError);

    // The name is empty here, so the email takes its place in the parentheses after the firm.
    const CloudMember firmOnly = CloudMember::fromRow(memberRow("p", "eva", "member", "Planer GmbH", {"termine", 7}));
    EXPECT_EQ(firmOnly.labelWithFirm(), QStringLiteral("Planer GmbH (eva@bau.test)"));
    // Entries that are not strings are kept as text, so the number 7 becomes "7" and is not
    // dropped.
    EXPECT_EQ(firmOnly.functions, QStringList({QStringLiteral("termine"), QStringLiteral("7")}));
    // Without a firm the name stands alone, with no parentheses. The {} for the functions is JSON
    // null and not an empty array, so this row also shows that null does not make the reading
    // fail.
    EXPECT_EQ(CloudMember::fromRow(memberRow("p", "eva", "member", "", {}, "Eva")).labelWithFirm(),
              QStringLiteral("Eva"));
}

TEST(CloudServiceTest, OwnRoleComesFromTheMemberRowElseFromManagingTheCompany)
{
    // The third value is the user's own role in that company. Managing one as admin matters for
    // the projects below, being a plain member does not.
    const QList<CloudCompany> companies{{QStringLiteral("c-admin"), QStringLiteral("A"), QStringLiteral("admin")},
                                        {QStringLiteral("c-plain"), QStringLiteral("B"), QStringLiteral("member")}};
    // One project for each way to a role: "managed" and "plain" have no member row and depend on
    // the company, "viewed" has a row that competes with company admin rights, and "twice" has two
    // rows for the same user.
    const QList<ordered_json> projects{{{"id", "managed"}, {"company_id", "c-admin"}, {"number", "1"}},
                                       {{"id", "plain"}, {"company_id", "c-plain"}, {"number", "2"}},
                                       {{"id", "viewed"}, {"company_id", "c-admin"}, {"number", "3"}, {"meta", 5}},
                                       {{"id", "twice"}, {"company_id", "c-other"}, {"number", "4"}}};
    const QList<ordered_json> members{memberRow("viewed", "me", "viewer"), memberRow("viewed", "petra", "member"),
                                      memberRow("twice", "me", "lead", "", {"kosten"}),
                                      memberRow("twice", "me", "member", "", {"termine"})};
    const QList<CloudProject> built = CloudTeam::projectsOf(projects, members, QStringLiteral("me"), companies);
    // Stops here on a wrong size, since the lines below index into the list. They also rely on the
    // projects keeping the order of their rows.
    ASSERT_EQ(built.size(), 4);
    // No member row names "me" in this project, so the admin role in c-admin counts as "lead".
    EXPECT_EQ(built[0].ownRole, QStringLiteral("lead"));
    EXPECT_TRUE(built[0].canWrite());
    EXPECT_TRUE(built[0].isLead());
    // Plain membership in the company gives no role at all in its projects, and without a role
    // there is no right to write.
    EXPECT_FALSE(built[1].ownRole);
    EXPECT_FALSE(built[1].canWrite());
    // The user's own row goes before the company: as admin of c-admin the role would be "lead",
    // but the row says "viewer" and so takes the write rights away.
    EXPECT_EQ(built[2].ownRole, QStringLiteral("viewer"));
    EXPECT_FALSE(built[2].canWrite());
    EXPECT_EQ(built[2].members.size(), 2);
    // The row carries the number 5 as meta. It is replaced by an object, so code reading keys from
    // meta need not check its type first.
    EXPECT_TRUE(built[2].meta.is_object());
    // Of two own rows the last counts for the role; the functions of both are the user's.
    EXPECT_EQ(built[3].ownRole, QStringLiteral("member"));
    EXPECT_EQ(built[3].ownFunctions, QStringList({QStringLiteral("kosten"), QStringLiteral("termine")}));
}

TEST(CloudServiceTest, EditLockFollowsWriteRightsAndWhoHoldsTheScheduling)
{
    const ordered_json petra = memberRow("p", "petra", "member", "Planer GmbH", {"termine"}, "Petra");
    // The lock text names the member who holds the scheduling, firm first and name in parentheses,
    // just as labelWithFirm builds it.
    const QString held = QStringLiteral("Terminplanung wird von Planer GmbH (Petra) geführt – du siehst alles, ändern "
                                        "kann nur die zuständige Firma oder die Projektleitung.");
    const QString readOnly = QStringLiteral("Du hast in diesem Projekt nur Leserechte.");
    // Being "lead" alone does not lift the lock when someone else has the function "termine".
    // Having "termine" as well does, and so does "projektleitung". If nobody holds the scheduling,
    // write rights are enough.
    const struct {
        const char* name;
        ordered_json own; // the user's member row, null for none
        bool petraHolds;
        std::optional<QString> lock;
    } cases[] = {
        {"viewer", memberRow("p", "me", "viewer"), false, readOnly},
        {"no role", nullptr, false, readOnly},
        {"writer, Petra schedules", memberRow("p", "me", "member"), true, held},
        {"lead without function, Petra schedules", memberRow("p", "me", "lead", "", {"kosten"}), true, held},
        {"writer schedules too", memberRow("p", "me", "member", "", {"termine"}), true, std::nullopt},
        {"project management", memberRow("p", "me", "member", "", {"projektleitung"}), true, std::nullopt},
        {"nobody schedules", memberRow("p", "me", "member"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        QList<ordered_json> rows;
        // For the null case no row is added at all, so the user is simply not a member of the
        // project.
        if (!c.own.is_null())
            rows.append(c.own);
        // Petra is a member in each case and only her function changes, so the outcome depends on
        // who holds the scheduling and not on who is in the project.
        rows.append(c.petraHolds ? petra : memberRow("p", "petra", "member", "Planer GmbH"));
        ContextCloud cloud;
        // The company list is empty, so a role can come only from the member rows.
        cloud.shared = CloudTeam::projectsOf({{{"id", "p"}, {"company_id", "c"}}}, rows, QStringLiteral("me"), {});
        EXPECT_EQ(cloud.editLock(QStringLiteral("p")), c.lock) << c.name;
        // A project that is not in the shared list has no lock, whatever the user's rights
        // elsewhere; purely local projects stay editable.
        EXPECT_FALSE(cloud.editLock(QStringLiteral("not-shared"))) << c.name;
    }
    // Without a session there is no lock either, so working offline is not blocked.
    EXPECT_FALSE(SignedOutCloudService().editLock(QStringLiteral("p")));
}

TEST(CloudServiceTest, InvitationsGoToTheOwnOrTheProjectsCompany)
{
    const std::optional<CloudCompany> own = CloudCompany{QStringLiteral("own")};
    CloudProject shared;
    shared.id = QStringLiteral("p");
    shared.companyId = QStringLiteral("theirs");
    const QList<CloudProject> projects{shared};
    // Without a project the invitation goes to the user's own company.
    EXPECT_EQ(CloudTeam::inviteCompany(own, projects, std::nullopt), QStringLiteral("own"));
    // A shared project's company wins over the own one, so the invited person joins the company
    // the project belongs to.
    EXPECT_EQ(CloudTeam::inviteCompany(own, projects, QStringLiteral("p")), QStringLiteral("theirs"));
    // The id "q" is not among the projects, so the choice falls back to the own company; with no
    // own company either, the result below is empty.
    EXPECT_EQ(CloudTeam::inviteCompany(own, projects, QStringLiteral("q")), QStringLiteral("own"));
    EXPECT_EQ(CloudTeam::inviteCompany(std::nullopt, projects, QStringLiteral("p")), QStringLiteral("theirs"));
    EXPECT_FALSE(CloudTeam::inviteCompany(std::nullopt, projects, std::nullopt));
    EXPECT_FALSE(CloudTeam::inviteCompany(std::nullopt, projects, QStringLiteral("q")));

    for (const char* role : {"admin", "member"})
        EXPECT_NO_THROW(CloudTeam::checkCompanyRole(QString::fromLatin1(role)));
    // Caught by hand and not with EXPECT_THROW, because message and status are checked too.
    // ADD_FAILURE reports the case where nothing is thrown.
    try {
        CloudTeam::checkCompanyRole(QStringLiteral("owner"));
        ADD_FAILURE() << "owner accepted";
    } catch (const CloudException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unbekannte Firmenrolle: owner"));
        EXPECT_EQ(error.status(), 0);
    }
}

TEST(CloudServiceTest, HistoryEntriesAreDeletedOnlyWhenSaidSoAndHaveATime)
{
    const CloudChange stated =
        CloudTeam::changeOf({{"table_name", "project_issues"}, {"deleted", true}, {"at", "2026-03-01T08:30:00Z"}});
    EXPECT_TRUE(stated.deleted);
    // Compared in UTC, so the result does not depend on the time zone of the machine running the
    // test.
    EXPECT_EQ(stated.at.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC));
    // Only the JSON boolean true marks a deletion; the string "true" does not. "gestern" cannot be
    // read as a time, so the current time is used and the entry still has a valid one to sort and
    // show by.
    const CloudChange loose = CloudTeam::changeOf({{"deleted", "true"}, {"at", "gestern"}});
    EXPECT_FALSE(loose.deleted);
    EXPECT_TRUE(loose.table.isEmpty());
    // The clock is read again here, a little after changeOf did, so five seconds of difference are
    // allowed.
    EXPECT_LE(qAbs(loose.at.toMSecsSinceEpoch() - ZarnClock::nowMillis()), 5000);
}

TEST(CloudServiceTest, StatusCopiesKeepWhatIsNotGivenButNeverTheError)
{
    const QDateTime then = QDateTime(QDate(2026, 3, 2), QTime(7, 30));
    // Fields that are not named in the initialiser count as not given, which makes copyWith keep
    // the old value.
    const CloudStatus done =
        CloudStatus{}.copyWith(false, {.lastSummary = QStringLiteral("alles aktuell"), .lastSync = then, .pending = 4});
    // Gives only an error, so summary, time and pending count have to come from the earlier
    // status.
    const CloudStatus failed = done.copyWith(false, {.error = QStringLiteral("Keine Verbindung.")});
    EXPECT_EQ(failed.lastSummary, QStringLiteral("alles aktuell"));
    EXPECT_EQ(failed.lastSync, then);
    EXPECT_EQ(failed.pending, 4);
    EXPECT_EQ(failed.error, QStringLiteral("Keine Verbindung."));
    // The error is the exception: it is dropped by the next copy that does not name one, so a new
    // run does not start with the message of the last.
    EXPECT_FALSE(failed.copyWith(true).error);
    EXPECT_TRUE(failed.copyWith(true).running);
    // With both given, clearError wins over the new error.
    EXPECT_FALSE(failed.copyWith(false, {.clearError = true, .error = QStringLiteral("x")}).error);
    EXPECT_EQ(CloudStatus{}, CloudStatus().copyWith(false));
}

TEST(CloudServiceTest, SummaryNamesWhatCameAndWentInItsOrder)
{
    CloudProject shared;
    shared.id = QStringLiteral("p-1");
    // Holds "termine" in p-1, so a refused schedule row can be explained with the name of who is
    // responsible.
    CloudMember petra;
    petra.userId = QStringLiteral("u-p");
    petra.displayName = QStringLiteral("Petra");
    petra.firm = QStringLiteral("Planer GmbH");
    petra.functions = {QStringLiteral("termine")};
    shared.members = {petra};
    // The first field is the function that would have been needed. Empty means that no function is
    // involved and the user has no write rights at all.
    const SyncDenied noRights{std::nullopt, QStringLiteral("k1"), QStringLiteral("p-1"), QStringLiteral("ws.project")};
    const SyncDenied schedule{QStringLiteral("termine"), QStringLiteral("k2"), QStringLiteral("p-1"),
                              QStringLiteral("schedule_tasks")};
    const SyncConflict number{QStringLiteral("i-7"), QStringLiteral("project_issues")};

    struct Case {
        CloudRunTotals totals;
        QString summary;
    };
    // Parts with a zero count are left out, and the rest are joined in a fixed order. Two refusals
    // for the same reason are counted as 2 but explained once. "alles aktuell" appears only when
    // nothing was moved or refused.
    const QList<Case> cases{
        {{}, QStringLiteral("alles aktuell")},
        {{.uploaded = 3, .files = 1, .applied = 2},
         QStringLiteral("3 hochgeladen · 1 Dateien hochgeladen · 2 übernommen")},
        {{.planviewerDown = 2, .companyProfileDown = true, .workspaceRows = 1},
         QStringLiteral("2 Planstände übernommen · Firmenprofil übernommen · 1 Projektdaten")},
        {{.denied = {noRights}}, QStringLiteral("1 abgelehnt (keine Schreibrechte)")},
        {{.denied = {schedule}}, QStringLiteral("1 abgelehnt (Terminplanung: zuständig Planer GmbH (Petra))")},
        // Duplicates alone leave everything as it was.
        {{.conflicts = {number}},
         QStringLiteral("1 doppelt (Mangel- bzw. Aufgabennummer), bitte prüfen · alles aktuell")},
        {{.uploaded = 1, .denied = {noRights, noRights}, .conflicts = {number}},
         QStringLiteral("1 hochgeladen · 2 abgelehnt (keine Schreibrechte) · 1 doppelt (Mangel- bzw. Aufgabennummer), "
                        "bitte prüfen")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudSyncRun::summaryOf(c.totals, {shared}), c.summary) << c.summary.toStdString();
}

TEST(CloudServiceTest, DeniedAndConflictTextsNameEachReasonOnce)
{
    CloudProject shared;
    shared.id = QStringLiteral("p-1");
    // Two refusals share the reason "kosten" and must give one text. The project p-fremd is not in
    // the list passed in and p-1 has no members, so no holder can be named and "andere Firma" is
    // used. "eigene" has no label and shows as its key.
    const QList<SyncDenied> denied{
        {QStringLiteral("kosten"), QStringLiteral("a"), QStringLiteral("p-1"), QStringLiteral("t")},
        {QStringLiteral("kosten"), QStringLiteral("b"), QStringLiteral("p-1"), QStringLiteral("t")},
        {QStringLiteral("termine"), QStringLiteral("c"), QStringLiteral("p-fremd"), QStringLiteral("t")},
        {QStringLiteral("eigene"), QStringLiteral("d"), QStringLiteral("p-fremd"), QStringLiteral("t")},
        {std::nullopt, QStringLiteral("e"), QStringLiteral("p-1"), QStringLiteral("t")},
    };
    // Reasons appear in the order they first occur, separated by semicolons.
    EXPECT_EQ(CloudService::_deniedText(denied, {shared}),
              QStringLiteral("Kostencontrolling: zuständig andere Firma; Terminplanung: zuständig andere Firma; "
                             "eigene: zuständig andere Firma; keine Schreibrechte"));
    // "daily_reports" occurs twice but is named once, at its first position. "trades" has no
    // wording of its own, so the table name is shown.
    const QList<SyncConflict> conflicts{{QStringLiteral("1"), QStringLiteral("daily_reports")},
                                        {QStringLiteral("2"), QStringLiteral("project_issues")},
                                        {QStringLiteral("3"), QStringLiteral("daily_reports")},
                                        {QStringLiteral("4"), QStringLiteral("trades")}};
    EXPECT_EQ(CloudService::_conflictText(conflicts),
              QStringLiteral("Bautagebuch-Tag, Mangel- bzw. Aufgabennummer, trades"));
}
