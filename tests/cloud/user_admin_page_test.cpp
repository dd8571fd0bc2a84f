/*
 * Takes the user administration page through its users, projects and rights tabs. Tests on
 * UserAdminPageTest create accounts with clients of their own, join them into companies and
 * projects by RPC, then call serve() to install the page's service for one person and open() to
 * build the page. To change the person, the page is reset before serve() replaces client and
 * service. Actions that reach the cloud are asynchronous, so their results are checked after
 * settle(). UserAdminPanelTest needs no server and works on a FakeCloud, and the rights tab is
 * also checked alone.
 */
#include "cloud/cloud_page_lookups.h"
#include "cloud/cloud_page_runner.h"
#include "cloud/user_admin_page.h"
#include "cloud/user_admin_projects_tab.h"
#include "cloud/user_admin_rights_tab.h"
#include "cloud_client/cloud_client_fixture.h"
#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_client.h"
#include "core/cloud/user_admin.h"
#include "core/data/zarn_async.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/util/zarn_task.h"
#include "support/fake_cloud.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A person of the test cloud with a client of their own.
struct Account {
    QString email;
    QString userId;
    // Owned by the account, so a person can act in the cloud whoever the page is signed in as. It
    // also makes an Account movable but not copyable, which is why helpers take references or
    // pointers.
    std::unique_ptr<CloudClient> client;
};

// The user administration page on a service of its own over a client of the test run's cloud.
class UserAdminPageTest : public CloudClientFixture, protected CloudPageLookups<UserAdminPage> {
protected:
    void SetUp() override
    {
        CloudClientFixture::SetUp();
        // No client or service is made here. Tests choose person and server through serve(), or
        // open the page with no service installed.
        if (!server)
            GTEST_SKIP() << "cloud_env is not running";
    }
    void TearDown() override
    {
        page.reset();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
        // Background work is drained while service and client still exist, and the global instance
        // is cleared before the service it points to is destroyed.
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        CloudService::setInstance(nullptr);
        service.reset();
        client.reset();
        CloudClientFixture::TearDown();
    }

    // A confirmed account of that display name, signed out again.
    Account account(const QString& tag, const QString& name)
    {
        Account a;
        a.email = CloudTestServer::freshEmail(tag);
        a.client = clientOn(server->url);
        a.client->signUp(a.email, password(), name);
        // The user id comes from the sign-in. company(), invite() and shareProject() later act as
        // this person through the same client.
        a.userId = a.client->signIn(a.email, password()).userId;
        return a;
    }
    // `owner` founds "Muster AG" and has each of `others` join it in their role.
    QString company(Account& owner, const QList<std::pair<Account*, QString>>& others = {})
    {
        const QString id =
            ZarnJson::textForm(*owner.client->rpc(QStringLiteral("zarn_create_company"), {{"p_name", "Muster AG"}}));
        for (const auto& [other, role] : others) {
            // No project makes this an invitation to the company itself. It takes two sides: the
            // owner's client invites, then the other person's client accepts, and that makes the
            // membership.
            invite(owner, *other, id, std::nullopt, role, QString());
            other->client->rpc(QStringLiteral("zarn_accept_invitations"));
        }
        return id;
    }
    static void invite(Account& from, const Account& to, const QString& companyId,
                       const std::optional<QString>& projectId, const QString& role, const QString& firm)
    {
        // One RPC serves company and project invitations. A missing project is sent as JSON null,
        // which ordered_json() gives, and not as an empty string.
        from.client->rpc(QStringLiteral("zarn_invite"),
                         {{"p_email", to.email.toStdString()},
                          {"p_company", companyId.toStdString()},
                          {"p_project", projectId ? ordered_json(projectId->toStdString()) : ordered_json()},
                          {"p_role", role.toStdString()},
                          {"p_firm", firm.toStdString()},
                          {"p_functions", ordered_json::array()}});
    }
    // A project `owner` shares with the company under an id no other test run uses; its id.
    static QString shareProject(Account& owner, const QString& companyId, const char* number, const char* name)
    {
        // Process id and a random 32-bit number in hex keep runs on a shared server apart: process
        // 4711 with the number 255 gives "UT-4711-ff".
        const QString id = QStringLiteral("UT-%1-%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(QRandomGenerator::global()->generate(), 0, 16);
        owner.client->rpc(QStringLiteral("zarn_share_project"), {{"p_project", id.toStdString()},
                                                                 {"p_company", companyId.toStdString()},
                                                                 {"p_number", number},
                                                                 {"p_name", name}});
        return id;
    }
    // The service of the page, on the fixture's server or on `url`, signed in as `who` (or not).
    void serve(const std::optional<QString>& who, const QString& url = {})
    {
        // Replaces the client and, below, the service, so a page still open on the old ones has to
        // be reset by the caller first. An empty url means the fixture's own server.
        client = clientOn(url.isEmpty() ? server->url : url);
        // The accounts made before leave their sign-in in the settings.
        if (who)
            client->signIn(*who, password());
        else
            client->_storeSession(std::nullopt);
        service = std::make_unique<ClientCloudService>(*client);
        CloudService::setInstance(service.get());
    }
    // The page as the administration area makes it, its first reload waited for.
    void open(UserAdminPageInputs inputs = {})
    {
        // Overwrites whatever the caller put into onOpenAccount, so that accountOpened counts; the
        // other inputs pass through as given.
        inputs.onOpenAccount = [this] { ++accountOpened; };
        page = std::make_unique<UserAdminPage>(inputs);
        page->resize(1000, 1400);
        page->show();
        settle();
    }
    // Shows the tab "Projekte" as a click on it would.
    void projectsTab()
    {
        page->showTab(UserAdminPage::projects);
        QCoreApplication::processEvents();
    }
    QString text(const QString& name) const
    {
        // find() sees shown labels only, so a hidden or absent label reads as an empty string,
        // just like an empty one.
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    QStringList texts(QWidget* root, const QString& name) const
    {
        QStringList all;
        // A null root gives an empty list, so a row that find() did not deliver shows as a failed
        // comparison and not as a crash. Unlike find(), this also collects labels that are hidden.
        if (root)
            for (QLabel* label : root->findChildren<QLabel*>(name))
                all << label->text();
        return all;
    }
    void press(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        // Handles pending events but does not wait for a run the click started. Tests that need
        // the result call settle(); others use the gap to look at the busy state.
        QCoreApplication::processEvents();
    }
    QDialog* dialog(const QString& name) const
    {
        QDialog* found = nullptr;
        // Polls for up to five seconds while events are handled, because a dialog may open some
        // time after the click. The result is null if none shows.
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(widget); d && d->objectName() == name && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            5000);
        return shown ? found : nullptr;
    }
    void pressIn(QDialog* open, const QString& name)
    {
        // Takes the result of dialog() directly: a dialog that did not open becomes a test failure
        // here instead of a null access.
        ASSERT_TRUE(open);
        auto* button = open->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
        QCoreApplication::processEvents();
    }
    QString banner() const { return text(QStringLiteral("admin.message.text")); }
    bool bannerIsError() const
    {
        QWidget* box = find(QStringLiteral("admin.message"));
        return box && box->property("error").toBool();
    }
    // The role as it stands in the cloud.
    QString roleInCloud(const QString& companyId, const QString& userId)
    {
        // Asks the server and not the page, so a test can tell a change that was really stored
        // from one that is merely displayed. No row gives an empty string, which is how a removed
        // member reads.
        const QList<ordered_json> rows =
            client->select(QStringLiteral("company_members"), QStringLiteral("select=role&company_id=eq.") + companyId +
                                                                  QStringLiteral("&user_id=eq.") + userId);
        return rows.isEmpty() ? QString() : ZarnJson::readText(rows.first(), "role");
    }

    // The service is built over *client and declared after it, so it is destroyed first. The page
    // sits in a base class that is destroyed after these members, so TearDown has to reset it
    // explicitly.
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<ClientCloudService> service;
    int accountOpened = 0;
};

QColor inkOf(QLabel* label)
{
    // A widget that was never shown may not be polished yet, and palette changes from a style
    // arrive with polishing. Without this call the colour read below could be the default one.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

} // namespace

TEST_F(UserAdminPageTest, WithoutConnectionThePageNamesTheMissingCloudAndLeadsToTheAccount)
{
    // No service installed: the one nobody is signed in to and that has no connection.
    open();
    EXPECT_EQ(text("admin.status"), "Keine Cloud verbunden. Projekte kannst du hier trotzdem verwalten, Nutzer und "
                                    "Rechte brauchen ein Konto.");
    EXPECT_FALSE(has("admin.refresh"));
    EXPECT_FALSE(has("admin.busy"));
    EXPECT_EQ(text("admin.needsAccount.text"), "Nutzer verwaltest du über das ZARNOVA-Konto deiner Firma. Melde dich "
                                               "unter Konto & Team an oder richte dort die Cloud ein.");
    // The page merely reports the wish through onOpenAccount; opening the account page is left to
    // whoever built it.
    press("admin.openAccount");
    EXPECT_EQ(accountOpened, 1);
    EXPECT_FALSE(has("admin.message"));
}

TEST_F(UserAdminPageTest, StatusLineFollowsTheSessionAndTheCompany)
{
    Account anna = account("anna", "Anna");
    // A service with a server but no session, which differs from no service at all: the status
    // says "Nicht angemeldet" instead of "Keine Cloud verbunden".
    serve(std::nullopt);
    open();
    EXPECT_EQ(text("admin.status"), "Nicht angemeldet. Projekte kannst du hier trotzdem verwalten, Nutzer und Rechte "
                                    "brauchen eine Anmeldung.");
    EXPECT_FALSE(has("admin.refresh"));
    EXPECT_TRUE(has("admin.openAccount"));

    page.reset();
    serve(anna.email);
    open();
    EXPECT_EQ(text("admin.status"), "Angemeldet als " + anna.email + " · noch keine eigene Firma");
    EXPECT_EQ(text("admin.needsAccount.text"), "Du bist angemeldet, hast aber noch keine eigene Firma. Lege sie unter "
                                               "Konto & Team an, dann kannst du hier Nutzer einladen.");
    EXPECT_TRUE(has("admin.refresh"));
    EXPECT_FALSE(has("admin.message"));

    // Done through Anna's own client, so the page's service takes no part in it and the open page
    // still shows the state without a company.
    company(anna);
    // Nothing reloads by itself; "Neu laden" does.
    press("admin.refresh");
    // press() did not wait for the reload, so the busy mark and the locked button can be seen
    // here. They have to be checked before settle().
    EXPECT_TRUE(has("admin.busy"));
    EXPECT_FALSE(find<QAbstractButton>("admin.refresh")->isEnabled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("admin.status"), "Angemeldet als " + anna.email + " · Muster AG · deine Rolle: Inhaber");
    EXPECT_FALSE(has("admin.needsAccount"));
    // Comparing the whole list checks order and counts together: the one user is Anna as the
    // owner, and nobody has been invited.
    EXPECT_EQ(cardTitles(),
              (QStringList{"NUTZER DER FIRMA · 1", "OFFENE EINLADUNGEN · 0", "PROJEKTBETEILIGTE ANDERER FIRMEN"}));
    EXPECT_EQ(text("admin.user.self"), "Das bist du");
    EXPECT_FALSE(has("admin.message"));
}

TEST_F(UserAdminPageTest, ManagersEditOthersButNeverTheOwnerOrThemselvesAndMembersOnlyRead)
{
    Account otto = account("otto", "Otto");
    Account anna = account("anna", "Anna");
    Account max = account("max", "Max");
    company(otto, {{&anna, "admin"}, {&max, "member"}});
    // Returns the row's "editable" property and checks on the way that role box and remove button
    // exist exactly when it is set. A missing row is reported and counts as not editable.
    const auto editable = [&](const Account& who) {
        QWidget* row = find(QStringLiteral("admin.user.") + who.email);
        EXPECT_TRUE(row) << who.email.toStdString();
        const bool flag = row && row->property("editable").toBool();
        // The controls follow the flag.
        EXPECT_EQ(has(QStringLiteral("admin.user.role.") + who.email), flag);
        EXPECT_EQ(has(QStringLiteral("admin.user.remove.") + who.email), flag);
        return flag;
    };

    // The admin: the owner's and the own row stay as they are.
    serve(anna.email);
    open();
    EXPECT_FALSE(editable(otto));
    EXPECT_FALSE(editable(anna));
    EXPECT_TRUE(editable(max));
    EXPECT_EQ(texts(find(QStringLiteral("admin.user.") + anna.email), "admin.user.self"), QStringList{"Das bist du"});
    EXPECT_EQ(texts(find(QStringLiteral("admin.user.") + otto.email), "admin.user.roleLabel"), QStringList{"Inhaber"});
    EXPECT_TRUE(has("admin.inviteUser"));
    EXPECT_TRUE(cardTitles().contains("OFFENE EINLADUNGEN · 0"));
    // Without direct memberships a member is in no project, a manager leads them all.
    EXPECT_EQ(texts(find(QStringLiteral("admin.user.") + max.email), "admin.user.projects"),
              QStringList{"in keinem Projekt"});
    EXPECT_EQ(texts(find(QStringLiteral("admin.user.") + anna.email), "admin.user.projects"),
              QStringList{"alle Firmenprojekte (als Bauleitung)"});

    // The owner: admins and members.
    page.reset();
    serve(otto.email);
    open();
    EXPECT_FALSE(editable(otto));
    EXPECT_TRUE(editable(anna));
    EXPECT_TRUE(editable(max));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("admin.user.role.") + anna.email)->currentText(), "Admin");
    // The role "member" has two readings on this page: "Mitglied" in the role box, but "Mitarbeit"
    // in the status line and in the banner after a change.
    EXPECT_EQ(find<QComboBox>(QStringLiteral("admin.user.role.") + max.email)->currentText(), "Mitglied");

    // A plain member reads only.
    page.reset();
    serve(max.email);
    open();
    EXPECT_EQ(text("admin.status"), "Angemeldet als " + max.email + " · Muster AG · deine Rolle: Mitarbeit");
    EXPECT_EQ(text("admin.users.readOnly"), "Nur Inhaber und Admins können Nutzer einladen und Rollen ändern.");
    EXPECT_FALSE(editable(otto));
    EXPECT_FALSE(editable(anna));
    EXPECT_FALSE(editable(max));
    EXPECT_FALSE(has("admin.inviteUser"));
    EXPECT_FALSE(cardTitles().join("|").contains("OFFENE EINLADUNGEN"));
    // A member gets two cards where a manager gets three; the card of open invitations is left
    // out, not shown empty.
    EXPECT_EQ(cardTitles(), (QStringList{"NUTZER DER FIRMA · 3", "PROJEKTBETEILIGTE ANDERER FIRMEN"}));
}

TEST_F(UserAdminPageTest, RoleChangeRemovalAndInvitationsGoToTheCloudAndSayWhatHappened)
{
    // A server of its own: its access log holds only this test's requests.
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    // Accounts and company are made through the fixture's server and only the page talks to the
    // extra one. The page still lists Max, so both work on the same data, while the setup stays
    // out of the counted log.
    Account otto = account("otto", "Otto");
    Account max = account("max", "Max");
    const QString companyId = company(otto, {{&max, "admin"}});
    serve(otto.email, extra.url());
    open();
    const auto changes = [&] { return extra.requestsTo("/rest/v1/company_members", "PATCH"); };

    // The role it has already: nothing is sent.
    auto* role = find<QComboBox>(QStringLiteral("admin.user.role.") + max.email);
    ASSERT_TRUE(role);
    // activated is the signal a user's choice sends; setting the index from code would not emit
    // it. findData looks the entry up by its role key, so the check does not depend on the shown
    // label.
    emit role->activated(role->findData("admin"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(settle());
    EXPECT_FALSE(has("admin.message"));
    EXPECT_EQ(changes(), 0);

    // Looked up again, because the page may have rebuilt its rows since and the old pointer would
    // then dangle.
    role = find<QComboBox>(QStringLiteral("admin.user.role.") + max.email);
    emit role->activated(role->findData("member"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), "Max ist jetzt Mitarbeit.");
    EXPECT_FALSE(bannerIsError());
    // One choice, one PATCH. The role is then read back from the server and from the page, so
    // request, stored value and display are checked separately.
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(roleInCloud(companyId, max.userId), "member");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("admin.user.role.") + max.email)->currentText(), "Mitglied");
    EXPECT_EQ(texts(find(QStringLiteral("admin.user.") + max.email), "admin.user.projects"),
              QStringList{"in keinem Projekt"});

    // Closing the banner takes the text only.
    press("admin.message.close");
    // The banner need not vanish inside the click, so the event loop gets a moment before its
    // absence is checked.
    QTest::qWait(10);
    EXPECT_FALSE(has("admin.message"));

    // An address without "@" sends nothing.
    const int before = extra.requestsTo("/rest/v1/rpc/zarn_invite");
    press("admin.inviteUser");
    QDialog* invite = dialog("admin.invite");
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->width(), 440);
    invite->findChild<QLineEdit*>("admin.invite.email")->setText("max.zarn.test");
    pressIn(invite, "admin.invite.ok");
    QTest::qWait(10);
    EXPECT_EQ(banner(), "Bitte eine gültige E-Mail-Adresse eingeben.");
    EXPECT_TRUE(bannerIsError());
    // The address is refused before a run begins: the error stands in the banner while the runner
    // is idle, so there is nothing to settle.
    EXPECT_FALSE(page->runner().busy());
    EXPECT_EQ(extra.requestsTo("/rest/v1/rpc/zarn_invite"), before);

    // A valid one, trimmed, as an admin: the invitation shows and can be withdrawn.
    const QString invited = CloudTestServer::freshEmail("neu");
    press("admin.inviteUser");
    invite = dialog("admin.invite");
    ASSERT_TRUE(invite);
    invite->findChild<QLineEdit*>("admin.invite.email")->setText("  " + invited + " ");
    // Choosing the role changes the note beside it at once, before anything is sent.
    invite->findChild<QAbstractButton*>("admin.invite.role.admin")->click();
    EXPECT_EQ(invite->findChild<QLabel*>("admin.invite.roleNote")->text(),
              "Admins verwalten Nutzer und sind in allen Firmenprojekten Bauleitung.");
    pressIn(invite, "admin.invite.ok");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), invited + " eingeladen. Sag der Person: ZARNOVA öffnen, Administration, Konto & Team, mit "
                                  "dieser E-Mail anmelden.");
    // After settle() the new invitation is both in the page's data and in a shown row, so the page
    // has read its lists again after sending.
    ASSERT_EQ(page->companyInvites().size(), 1);
    EXPECT_EQ(page->companyInvites().first().email, invited);
    EXPECT_EQ(page->companyInvites().first().role, "admin");
    QWidget* row = find(QStringLiteral("admin.invite.") + invited);
    ASSERT_TRUE(row);
    EXPECT_TRUE(texts(row, "admin.pill").contains("eingeladen · Admin"));
    press(QStringLiteral("admin.invite.cancel.") + invited);
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), "Einladung an " + invited + " zurückgezogen.");
    EXPECT_TRUE(page->companyInvites().isEmpty());
    EXPECT_EQ(text("admin.invites.empty"), "Keine offenen Einladungen.");

    // Removal asks first; "Abbrechen" keeps the person.
    press(QStringLiteral("admin.user.remove.") + max.email);
    QDialog* ask = dialog("admin.user.removeDialog");
    ASSERT_TRUE(ask);
    EXPECT_TRUE(ask->findChild<QLabel*>() != nullptr);
    pressIn(ask, "admin.user.remove.cancel");
    EXPECT_TRUE(settle());
    // Still two, Otto and Max: the cancelled question changed nothing. The same button is then
    // pressed again for the real removal.
    EXPECT_EQ(page->companyMembers().size(), 2);
    press(QStringLiteral("admin.user.remove.") + max.email);
    ask = dialog("admin.user.removeDialog");
    ASSERT_TRUE(ask);
    // QString() as the name sets no filter, so the question is searched for among all labels of
    // the dialog.
    EXPECT_TRUE(texts(ask, QString()).contains("Max aus der Firma entfernen?"));
    pressIn(ask, "admin.user.remove.ok");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), "Max wurde aus der Firma entfernt.");
    EXPECT_EQ(page->companyMembers().size(), 1);
    EXPECT_FALSE(has(QStringLiteral("admin.user.") + max.email));
    EXPECT_EQ(roleInCloud(companyId, max.userId), "");
}

TEST_F(UserAdminPageTest, AFailingFirstReloadShowsItsErrorAndLeavesThePageUsable)
{
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Account otto = account("otto", "Otto");
    company(otto);
    serve(otto.email, extra.url());
    // Stopped only after serve(), which needs the server for the sign-in. The page then holds a
    // valid session but cannot reach its cloud, so the very first reload fails.
    extra.stop();
    open();
    EXPECT_TRUE(bannerIsError());
    EXPECT_FALSE(banner().isEmpty());
    EXPECT_TRUE(page->companyMembers().isEmpty());
    // Still signed in: the reload stays offered.
    EXPECT_TRUE(find<QAbstractButton>("admin.refresh")->isEnabled());
}

TEST_F(UserAdminPageTest, PeopleOfOtherFirmsAreListedOnceWithAPillPerProject)
{
    Account otto = account("otto", "Otto");
    Account max = account("max", "Max");
    Account pia = account("pia", "Pia");
    const QString companyId = company(otto, {{&max, "member"}});
    // Just the common start of the project ids; the number is appended, as in "UA-4711-ff-24-001".
    // The ids stay unique between runs while the displayed numbers can be fixed.
    const QString stem = QStringLiteral("UA-%1-%2-")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 0, 16);
    const QList<std::pair<QString, QString>> shared{{"24-001", "lead"}, {"24-002", "member"}, {"24-003", "viewer"}};
    for (const auto& [number, role] : shared) {
        const QString id = stem + number;
        otto.client->rpc(QStringLiteral("zarn_share_project"), {{"p_project", id.toStdString()},
                                                                {"p_company", companyId.toStdString()},
                                                                {"p_number", number.toStdString()},
                                                                {"p_name", "Kita"}});
        // The company member takes part in one of them directly, the planner of another firm in all.
        for (Account* who : {&pia, &max}) {
            // Pia is invited to all three projects and Max to "24-002" only, so four invitations
            // go out. Max gets no firm, since he already belongs to the company.
            if (who == &max && number != "24-002")
                continue;
            invite(otto, *who, companyId, id, role, who == &pia ? QStringLiteral("Planbar GmbH") : QString());
        }
    }
    // One call accepts all open invitations of the person, so Pia enters her three projects at
    // once.
    pia.client->rpc(QStringLiteral("zarn_accept_invitations"));
    max.client->rpc(QStringLiteral("zarn_accept_invitations"));
    serve(otto.email);
    open();

    QStringList externals;
    // Collects every row with Pia's id instead of using find(), which would stop at the first and
    // hide a duplicate. Her three projects must give one row with three pills.
    for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("admin.external.") + pia.userId))
        externals << texts(row, "admin.external.name");
    EXPECT_EQ(externals, QStringList{"Planbar GmbH (Pia)"});
    // Counted over the whole page: the single name is Pia's, so Max is not listed among the people
    // of other firms.
    EXPECT_EQ(page->findChildren<QLabel*>("admin.external.name").size(), 1);
    EXPECT_EQ(texts(find(QStringLiteral("admin.external.") + pia.userId), "admin.pill"),
              (QStringList{"24-001 · Bauleitung", "24-002 · Mitarbeit", "24-003 · Nur lesen"}));
    // A company user in a project shows it in the own row instead.
    EXPECT_EQ(texts(find(QStringLiteral("admin.user.") + max.email), "admin.pill"), QStringList{"24-002 · Mitarbeit"});
}

TEST_F(UserAdminPageTest, RightsTabReadsTheSameSignedOutAndSignedIn)
{
    const auto rightsTexts = [&] {
        QStringList all;
        for (QLabel* label : find(QStringLiteral("admin.rights"))->findChildren<QLabel*>())
            all << label->text();
        // The texts are compared as a whole list, so a label that is added, lost or moved after
        // signing in makes the comparison fail, not just a changed word.
        return all;
    };
    open();
    press("admin.tab.rights");
    QTest::qWait(10);
    ASSERT_EQ(page->tab(), UserAdminPage::rights);
    ASSERT_TRUE(has("admin.rights.table"));
    const QStringList signedOut = rightsTexts();
    EXPECT_TRUE(signedOut.contains(UserAdmin::rightsFootnote()));

    Account otto = account("otto", "Otto");
    company(otto);
    page.reset();
    // The signed-in page belongs to a company owner, so the tab is compared between having no
    // cloud at all and having full rights.
    serve(otto.email);
    open();
    press("admin.tab.rights");
    QTest::qWait(10);
    EXPECT_EQ(rightsTexts(), signedOut);
}

TEST(UserAdminRightsTab, NineRowsColouredByTheirValueUnderAPlainHeader)
{
    UserAdminRightsTab tab;
    QWidget* table = tab.findChild<QWidget*>("admin.rights.table");
    ASSERT_TRUE(table);
    // Row 0 is the header and column 0 names the right. A row or cell that does not exist gives
    // null, which the size check below relies on.
    const auto cell = [&](int row, int column) {
        QWidget* line = table->findChild<QWidget*>(QStringLiteral("admin.rights.row.%1").arg(row));
        return line ? line->findChild<QLabel*>(QStringLiteral("admin.rights.cell.%1").arg(column)) : nullptr;
    };
    // Row 9 is there and row 10 is not, which makes nine rights below the header.
    ASSERT_TRUE(cell(9, 6));
    EXPECT_FALSE(cell(10, 0));
    const QColor green = QColor::fromRgba(UserAdmin::green);
    const QColor red = QColor::fromRgba(UserAdmin::red);
    const QColor muted = zarn().textMuted.toQColor();
    struct Case {
        int row, column;
        QString text;
        QColor ink;
    };
    // The colour goes by the answer and not by the exact text: "ja¹" and "ja²" are as green as a
    // plain "ja", "nein" is red and "–" is muted. A header cell has the normal text colour.
    const QList<Case> cases{
        {1, 1, "ja", green},
        {2, 2, "ja¹", green},
        {8, 4, "ja²", green},
        {1, 3, "nein", red},
        {1, 4, "–", muted},
        {9, 6, "nein", red},
        {0, 1, "Inhaber", zarn().text.toQColor()},
    };
    for (const Case& c : cases) {
        QLabel* label = cell(c.row, c.column);
        ASSERT_TRUE(label) << c.row << "," << c.column;
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(inkOf(label), c.ink) << c.row << "," << c.column;
        // alignment() also carries vertical bits; the mask leaves the horizontal one to compare.
        EXPECT_EQ(label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    EXPECT_EQ(cell(0, 0)->text(), "Recht");
    // Compared with the weight zarnFont gives for 800 and not with a number, so the check holds
    // however that function maps its argument.
    EXPECT_EQ(cell(0, 0)->font().weight(), zarnFont(12.5, 800).weight());
    EXPECT_EQ(cell(5, 0)->text(), "Personen ins Projekt einladen, Rolle ändern");
    QStringList values;
    for (QLabel* label : tab.findChildren<QLabel*>("admin.rights.role.values"))
        values << label->text();
    EXPECT_EQ(values, (QStringList{"Inhaber, Admin, Mitglied", "Bauleitung, Mitarbeit, Nur lesen",
                                   "Projektleitung, Bauleitung, Terminplanung, Kostencontrolling, Buchhaltung"}));
    EXPECT_EQ(tab.findChild<QLabel*>("admin.rights.footnote")->text(),
              "¹ nicht den Inhaber.   ² wenn zuständig, als Projektleitung, oder wenn im Projekt noch niemand dafür "
              "zuständig ist.");
}

// ---- the projects tab

namespace {

AdminProject localProject(const QString& id, const QString& number, const QString& status, const QString& client = {})
{
    AdminProject project;
    project.id = id;
    project.number = number;
    // The name is built from the number, so a word like "linz" can match such a project through
    // its client alone.
    project.name = QStringLiteral("Projekt ") + number;
    project.client = client;
    project.status = status;
    return project;
}

// The projects listed, without the unfolded project's panel line.
QStringList numbersOf(UserAdminProjectsTab* tab)
{
    QStringList numbers;
    for (const ProjectLine& row : tab->table()->projectModel()->rows())
        if (!row.panel)
            numbers << row.number;
    return numbers;
}

QStringList teamKinds(UserAdminProjectsTab* tab)
{
    QStringList kinds;
    for (const ProjectLine& row : tab->table()->projectModel()->rows())
        if (!row.panel)
            kinds << tab->table()->teamKind(row);
    return kinds;
}

// Clicks a row's hit region ("team", "share", "edit", "menu") as the pointer would.
void clickRow(UserAdminProjectsTab* tab, const QString& id, const QString& what)
{
    UserAdminProjectTable* table = tab->table();
    // The index counts lines of the model, including an unfolded panel, so it is looked up by id
    // at each click and not kept.
    const int row = table->projectModel()->indexOf(id);
    ASSERT_GE(row, 0) << id.toStdString();
    const QPoint at = table->pointOf(row, what);
    // pointOf and hitAt must agree on the spot before it is clicked; otherwise the click could
    // land on another region and the test would go on with the wrong action.
    ASSERT_EQ(table->hitAt(at), what);
    // The click goes to the viewport, because that is the widget of an item view that receives the
    // mouse.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

} // namespace

TEST_F(UserAdminPageTest, ProjectsOfflineListLocallyFilterSearchAndRunTheShellsActions)
{
    QList<std::pair<QString, QString>> actions;
    UserAdminPageInputs inputs;
    // One project per status. Only "Archiviert" belongs to the archive and the other five count as
    // running, hence 5 and 1 in the filter labels and "24-003" missing from the first list.
    inputs.projects = {
        localProject("a", "24-001", "Aktiv", "STADT LINZ"), localProject("b", "24-002", "Pausiert"),
        localProject("c", "24-003", "Archiviert"),          localProject("d", "24-004", "Zurückgestellt"),
        localProject("e", "24-005", "In Vorbereitung"),     localProject("f", "24-006", "Gespeichert")};
    inputs.onProjectAction = [&](const QString& id, const QString& action) { actions.append({id, action}); };
    open(inputs);
    projectsTab();
    UserAdminProjectsTab* tab = page->projectsView();
    ASSERT_TRUE(tab);
    const auto segment = [&](const QString& value) {
        return find<QAbstractButton>(QStringLiteral("admin.projects.filter.") + value)->text();
    };
    EXPECT_EQ(segment("aktiv"), "Laufend (5)");
    EXPECT_EQ(segment("archiv"), "Archiv (1)");
    EXPECT_EQ(numbersOf(tab), (QStringList{"24-001", "24-002", "24-004", "24-005", "24-006"}));
    EXPECT_EQ(teamKinds(tab), QStringList(5, "local"));
    EXPECT_EQ(text("admin.projects.hint"), "Zum Teilen und für Beteiligte unter Konto & Team anmelden.");
    EXPECT_TRUE(has("admin.project.deleteAll"));

    // The search keeps its focus while the page around it is built anew, and never moves the counts.
    page->activateWindow();
    // A widget has the focus only while its window is active, so the focus checks below would fail
    // in an inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    tab->search()->setFocus();
    QTest::keyClicks(tab->search(), "linz");
    // Setting a message is what makes the page rebuild itself here. The tab must be the same
    // object afterwards, or text, focus and cursor of the search would be lost.
    page->runner().setMessage(QStringLiteral("Hallo"), false);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->projectsView(), tab);
    EXPECT_TRUE(tab->search()->hasFocus());
    EXPECT_EQ(tab->search()->text(), "linz");
    EXPECT_EQ(numbersOf(tab), QStringList{"24-001"});
    // One row is listed but the label still says 5: the counts come from all projects, not from
    // the search result.
    EXPECT_EQ(segment("aktiv"), "Laufend (5)");
    // Blanks alone count as no search, so the five running projects are back.
    tab->search()->setText("   ");
    EXPECT_EQ(numbersOf(tab).size(), 5);
    tab->search()->setText("nichts");
    EXPECT_TRUE(has("admin.projects.empty"));
    tab->search()->clear();

    tab->setFilter("archiv");
    EXPECT_EQ(numbersOf(tab), QStringList{"24-003"});
    // An archived project's menu reactivates; any other archives; both delete.
    QMenu* archived = tab->projectMenu("c");
    ASSERT_TRUE(archived);
    QStringList entries;
    for (QAction* action : archived->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Reaktivieren", "Löschen"}));
    // Recorded as {"c", "reactivate"}. The page changes nothing itself: the project stays archived
    // until setProjects() brings a new list.
    archived->actions().first()->trigger();
    EXPECT_EQ(tab->projectMenu("a"), nullptr); // not listed under "archiv"
    tab->setFilter("alle");
    EXPECT_EQ(numbersOf(tab).size(), 6);
    EXPECT_EQ(tab->projectMenu("a")->actions().first()->text(), "Archivieren");
    clickRow(tab, "b", "edit");
    // Two entries, in the order they were triggered; opening the menu of "a" to read its text adds
    // none.
    EXPECT_EQ(actions, (QList<std::pair<QString, QString>>{{"c", "reactivate"}, {"b", "edit"}}));

    // The shell's list after its action: the tab shows it and keeps its filter and search.
    tab->search()->setText("24-00");
    // inputs was passed to open() by value, so it still holds the list the page started with.
    // Index 2 is project "c"; with it active the labels go from 5 and 1 to 6 and 0.
    QList<AdminProject> changed = inputs.projects;
    changed[2].status = QStringLiteral("Aktiv");
    page->setProjects(changed);
    EXPECT_EQ(page->projectsView(), tab);
    EXPECT_EQ(tab->search()->text(), "24-00");
    EXPECT_EQ(tab->filter(), "alle");
    EXPECT_EQ(segment("aktiv"), "Laufend (6)");
    EXPECT_EQ(segment("archiv"), "Archiv (0)");
    EXPECT_EQ(tab->table()->projectModel()->find("c")->status, "Aktiv");
}

TEST_F(UserAdminPageTest, SharingUnfoldsTheTeamAndCloudOnlyProjectsFollowTheLocalOnes)
{
    Account otto = account("otto", "Otto");
    Account max = account("max", "Max");
    const QString companyId = company(otto, {{&max, "member"}});
    const QString stem = QStringLiteral("UP-%1-%2-")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 0, 16);
    // Shared through Otto's own client and not part of inputs.projects, so the page can learn of
    // it from the cloud alone.
    otto.client->rpc(QStringLiteral("zarn_share_project"), {{"p_project", (stem + "cloud").toStdString()},
                                                            {"p_company", companyId.toStdString()},
                                                            {"p_number", "23-900"},
                                                            {"p_name", "Halle"}});
    int syncs = 0;
    UserAdminPageInputs inputs;
    inputs.projects = {localProject(stem + "a", "24-001", "Aktiv", "Stadt")};
    // done is called inside onSync, so the synchronisation is over before the call returns. The
    // counter shows how often sharing asks for one.
    inputs.onSync = [&](std::function<void()> done) {
        ++syncs;
        done();
    };

    // A plain member may not share.
    serve(max.email);
    open(inputs);
    projectsTab();
    // The local project comes first, so first() is its kind. Max belongs to the company but does
    // not manage it, so he is not offered "share".
    EXPECT_EQ(teamKinds(page->projectsView()).first(), "local");
    page.reset();

    serve(otto.email);
    open(inputs);
    projectsTab();
    UserAdminProjectsTab* tab = page->projectsView();
    EXPECT_EQ(numbersOf(tab), (QStringList{"24-001", "23-900"}));
    EXPECT_EQ(teamKinds(tab), (QStringList{"share", "team"}));
    const UserAdmin::ProjectRow& cloudOnly = tab->table()->projectModel()->at(1);
    EXPECT_EQ(cloudOnly.status, "Nur in der Cloud");
    EXPECT_FALSE(cloudOnly.local);
    // An empty hit means the spot where a local project has its edit action is inactive for a
    // cloud-only one.
    EXPECT_EQ(tab->table()->hitAt(tab->table()->pointOf(1, "edit")), "");
    EXPECT_EQ(text("admin.projects.hint"), "Teilen lädt ein Projekt in die Cloud, danach kannst du Beteiligte "
                                           "einladen und ihre Rolle festlegen.");
    // The archive never lists cloud-only projects.
    tab->setFilter("archiv");
    EXPECT_TRUE(has("admin.projects.empty"));
    tab->setFilter("aktiv");

    clickRow(tab, stem + "a", "share");
    ASSERT_TRUE(settle());
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(bannerIsError()) << banner().toStdString();
    // Start and end are checked separately because the number of uploaded records between them is
    // not fixed by this test.
    EXPECT_TRUE(banner().startsWith("24-001 geteilt, "));
    EXPECT_TRUE(banner().endsWith(" Datensätze hochgeladen. Jetzt Beteiligte einladen."));
    // Sharing unfolds the project by itself, and its kind moves from "share" to "team", so the
    // invite button is at hand without another click.
    EXPECT_EQ(page->openProjectId(), stem + "a");
    EXPECT_EQ(teamKinds(tab), (QStringList{"team", "team"}));
    EXPECT_TRUE(has(QStringLiteral("admin.project.invite.") + stem + "a"));

    // The panel stands between its project's row and the next one, indented to the name column,
    // and the table is as high as all its lines.
    UserAdminProjectTable* table = tab->table();
    // The team panel is a real widget laid over a line of the table, so the model and the geometry
    // can disagree and both are checked. A missing panel, or a panel line that is not directly
    // below its project, returns false; wrong positions are reported by the EXPECTs.
    const auto panelUnderItsRow = [&](const QString& id) {
        QWidget* panel = find(QStringLiteral("admin.team.") + id);
        const int row = table->projectModel()->indexOf(id);
        if (!panel || row < 0 || table->projectModel()->indexOf(ProjectLine::panelId(id)) != row + 1)
            return false;
        // Brought into viewport coordinates, the ones row positions use. For a row at 40 that is
        // 44 high, below is 84; a panel line of 200 ends at next = 284. QRect::bottom() is one
        // less than top plus height, so a panel filling that line has 283.
        const QRect at(panel->mapTo(table->viewport(), QPoint(0, 0)), panel->size());
        const int below = table->rowViewportPosition(row) + table->rowHeight(row);
        const int next = below + table->rowHeight(row + 1);
        EXPECT_EQ(at.left(), table->columnViewportPosition(1));
        EXPECT_GE(at.top(), below);
        EXPECT_LE(at.bottom(), next);
        const int last = table->projectModel()->rowCount() - 1;
        // The end of the last line lies within the viewport, so the table itself has nothing to
        // scroll vertically.
        EXPECT_LE(table->rowViewportPosition(last) + table->rowHeight(last), table->viewport()->height());
        return true;
    };
    EXPECT_TRUE(panelUnderItsRow(stem + "a"));
    // Two projects are listed but the label says 1: cloud-only projects show under this filter
    // without being counted.
    EXPECT_EQ(find<QAbstractButton>("admin.projects.filter.aktiv")->text(), "Laufend (1)");
    EXPECT_FALSE(has("admin.projects.empty"));
    // Typing keeps the panel; a search that hides its project takes it away, and clearing the
    // search brings it back; a rebuild of the page keeps it.
    QPointer<QWidget> panel = find(QStringLiteral("admin.team.") + stem + "a");
    tab->search()->setText("24");
    EXPECT_EQ(find(QStringLiteral("admin.team.") + stem + "a"), panel.data());
    tab->search()->setText("halle");
    EXPECT_EQ(numbersOf(tab), QStringList{"23-900"});
    // One line in all: with its project hidden, the panel's line leaves the model too, and
    // table->panel() is null.
    EXPECT_EQ(table->projectModel()->rowCount(), 1);
    EXPECT_FALSE(table->panel());
    tab->search()->clear();
    EXPECT_TRUE(panelUnderItsRow(stem + "a"));
    page->runner().setMessage(QStringLiteral("Hallo"), false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panelUnderItsRow(stem + "a"));

    // Narrow, as in the shell at 1024 wide: the tab fits its scroll area, the rows scroll
    // sideways in their box and the panel keeps to the visible width.
    page->resize(600, 1400);
    QCoreApplication::processEvents();
    auto* area = find<QScrollArea>(QStringLiteral("admin.scroll.1"));
    ASSERT_TRUE(area);
    EXPECT_LE(tab->width(), area->viewport()->width());
    QScrollBar* sideways = table->horizontalScrollBar();
    // There must be something to scroll; otherwise the position checks after it would pass without
    // proving anything.
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    QWidget* line = find(QStringLiteral("admin.projects.panelLine"));
    ASSERT_TRUE(line);
    // At full scroll the cells have moved left, but the panel's line still starts at 0 and is as
    // wide as the viewport.
    EXPECT_EQ(line->geometry().left(), 0);
    EXPECT_EQ(line->width(), table->viewport()->width());
    sideways->setValue(0);
    page->resize(1000, 1400);
    QCoreApplication::processEvents();

    // The painted parts a probe presses, by id or by number: the shared rows have no "Teilen",
    // the cloud-only one no actions.
    EXPECT_TRUE(table->hitRect("admin.project.team.24-001"));
    EXPECT_FALSE(table->hitRect("admin.project.share.24-001"));
    EXPECT_TRUE(table->hitRect(QStringLiteral("admin.project.menu.") + stem + "a"));
    EXPECT_FALSE(table->hitRect("admin.project.edit.23-900"));
    EXPECT_FALSE(table->hitRect("admin.project.99-999"));
    // Another shared project unfolds instead (a press on its row); its team line folds it again.
    ASSERT_TRUE(table->press("admin.project.23-900"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->openProjectId(), stem + "cloud");
    EXPECT_FALSE(has(QStringLiteral("admin.team.") + stem + "a"));
    EXPECT_TRUE(panelUnderItsRow(stem + "cloud"));
    clickRow(tab, stem + "cloud", "team");
    ASSERT_TRUE(settle());
    EXPECT_FALSE(page->openProjectId());
    // Two lines are the two projects, so no panel line is left behind.
    EXPECT_EQ(table->projectModel()->rowCount(), 2);
}

TEST_F(UserAdminPageTest, TheLeadInvitesAndEditsMembersAndOthersOnlyRead)
{
    Account otto = account("otto", "Otto");
    Account pia = account("pia", "Pia");
    const QString companyId = company(otto);
    const QString id = shareProject(otto, companyId, "24-001", "Kita");
    serve(otto.email);
    open();
    projectsTab();
    UserAdminProjectsTab* tab = page->projectsView();
    clickRow(tab, id, "team");
    ASSERT_TRUE(settle());
    // The test accepts both outcomes, the sharer being listed as a direct member or not, and
    // checks the empty text only in the second. Otto's own line further down is treated the same
    // way.
    if (page->projectMembers().isEmpty()) {
        EXPECT_EQ(text("admin.team.empty"), "Noch niemand direkt eingeladen. Inhaber und Admins der Firma haben "
                                            "trotzdem Zugriff.");
    }

    // An invitation without a firm, at the role it opens with.
    press(QStringLiteral("admin.project.invite.") + id);
    QDialog* invite = dialog("admin.pinvite");
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->width(), 480);
    invite->findChild<QLineEdit*>("admin.pinvite.email")->setText("  " + pia.email + " ");
    pressIn(invite, "admin.pinvite.ok");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), pia.email + " eingeladen.");
    ASSERT_EQ(page->projectInvites().size(), 1);
    // No role was chosen in the dialog, so the pill shows its preset, "Mitarbeit".
    EXPECT_EQ(texts(find(QStringLiteral("admin.invite.") + pia.email), "admin.pill"),
              QStringList{"eingeladen · Mitarbeit"});

    // An e-mail without "@" sends nothing.
    press(QStringLiteral("admin.project.invite.") + id);
    invite = dialog("admin.pinvite");
    invite->findChild<QLineEdit*>("admin.pinvite.email")->setText("pia");
    pressIn(invite, "admin.pinvite.ok");
    EXPECT_EQ(banner(), "Bitte eine gültige E-Mail-Adresse eingeben.");
    EXPECT_TRUE(bannerIsError());
    EXPECT_EQ(page->projectInvites().size(), 1);

    pia.client->rpc(QStringLiteral("zarn_accept_invitations"));
    // A reload brings the unfolded project's team along.
    page->refresh();
    ASSERT_TRUE(settle());
    // Controls of a member are named by project id and e-mail joined with a dot, so the same
    // person in two projects has different names.
    const QString piaKey = id + "." + pia.email;
    ASSERT_TRUE(has("admin.member." + piaKey));
    // Chips chosen against the fixed order still go in it; saving unchanged also sends.
    press("admin.member.edit." + piaKey);
    QDialog* member = dialog("admin.member");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->width(), 480);
    for (const char* key : {"kosten", "projektleitung"})
        member->findChild<QAbstractButton*>(QStringLiteral("cloud.function.") + key)->click();
    pressIn(member, "admin.member.ok");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), "Gespeichert.");
    // Reads the member from the page's data as it is now, after the save. If Pia is missing, an
    // empty member is returned and the comparison fails.
    const auto piaIn = [&] {
        for (const CloudMember& m : page->projectMembers())
            if (m.userId == pia.userId)
                return m;
        return CloudMember();
    };
    EXPECT_EQ(piaIn().functions, (QStringList{"projektleitung", "kosten"}));
    // Both saves give the same text. With the banner cleared first, the second "Gespeichert." can
    // only come from the second save.
    page->runner().clearMessage();
    press("admin.member.edit." + piaKey);
    pressIn(dialog("admin.member"), "admin.member.ok");
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), "Gespeichert.");

    // The lead's own line may be edited but not removed.
    const QString ottoKey = id + "." + otto.email;
    if (has("admin.member." + ottoKey)) {
        EXPECT_TRUE(find<QAbstractButton>("admin.member.edit." + ottoKey)->isEnabled());
        EXPECT_FALSE(find<QAbstractButton>("admin.member.remove." + ottoKey)->isEnabled());
    }
    EXPECT_TRUE(find<QAbstractButton>("admin.member.remove." + piaKey)->isEnabled());

    // Pia takes part without leading: she reads.
    page.reset();
    serve(pia.email);
    open();
    projectsTab();
    clickRow(page->projectsView(), id, "team");
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("admin.team.readOnly"), "Nur die Bauleitung des Projekts kann Beteiligte ändern.");
    EXPECT_FALSE(has("admin.member.edit." + piaKey));
    EXPECT_FALSE(has(QStringLiteral("admin.project.invite.") + id));
    // The open invitation list stays empty for someone who does not lead the project, just as the
    // buttons to invite and edit are absent.
    EXPECT_TRUE(page->projectInvites().isEmpty());
}

TEST_F(UserAdminPageTest, TheLeadRemovesAnotherMemberButNeverThemselves)
{
    // A server of its own: its access log holds only this test's requests.
    CloudTestServer::ExtraServer extra;
    ASSERT_GT(extra.port(), 0);
    Account otto = account("otto", "Otto");
    Account pia = account("pia", "Pia");
    Account max = account("max", "Max");
    const QString companyId = company(otto);
    const QString id = shareProject(otto, companyId, "24-007", "Schule");
    // Pia of another firm leads the project, Max works in it.
    invite(otto, pia, companyId, id, "lead", "Planer GmbH");
    // The owner's client sends both invitations, but the page is then opened by Pia. She leads the
    // project without belonging to the company, so her rights here come from the project role
    // alone.
    invite(otto, max, companyId, id, "member", QString());
    pia.client->rpc(QStringLiteral("zarn_accept_invitations"));
    max.client->rpc(QStringLiteral("zarn_accept_invitations"));
    serve(pia.email, extra.url());
    open();
    projectsTab();
    UserAdminProjectTable* table = page->projectsView()->table();
    ASSERT_TRUE(table->press(QStringLiteral("admin.project.team.") + id));
    ASSERT_TRUE(settle());
    // Reads the team text from the model line, where it is derived from the project's cloud data.
    // It is empty when the project is not listed or has no such data.
    const auto teamLine = [&] {
        const ProjectLine* row = table->projectModel()->find(id);
        return row && row->cloud ? UserAdmin::teamText(*row->cloud) : QString();
    };
    // Pia and Max make the two; Otto shared the project but is not counted. "Bauleitung" is the
    // role of Pia, who is signed in.
    EXPECT_EQ(teamLine(), "2 Beteiligte · Bauleitung");
    const QString piaKey = id + "." + pia.email;
    const QString maxKey = id + "." + max.email;
    ASSERT_TRUE(has("admin.member." + piaKey));
    ASSERT_TRUE(has("admin.member." + maxKey));
    EXPECT_TRUE(find<QAbstractButton>("admin.member.edit." + piaKey)->isEnabled());
    // Her own line can be edited but its remove button is disabled, so a lead cannot take herself
    // out; Max's button is the one pressed below.
    EXPECT_FALSE(find<QAbstractButton>("admin.member.remove." + piaKey)->isEnabled());
    const auto removals = [&] { return extra.requestsTo("/rest/v1/project_members", "DELETE"); };
    EXPECT_EQ(removals(), 0);

    // No question first: the membership goes, then the context and the team come anew.
    press("admin.member.remove." + maxKey);
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), "Max aus dem Projekt entfernt.");
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(removals(), 1);
    EXPECT_FALSE(has("admin.member." + maxKey));
    EXPECT_TRUE(has("admin.member." + piaKey));
    EXPECT_EQ(page->projectMembers().size(), 1);
    // The line went from 2 to 1, so the project's own data was read again as well, not just the
    // member list in the panel.
    EXPECT_EQ(teamLine(), "1 Beteiligte · Bauleitung");
}

namespace {

// The page over a service of the test's own, without any server.
class UserAdminPanelTest : public ::testing::Test, protected CloudPageLookups<UserAdminPage> {
protected:
    void TearDown() override
    {
        // The page sits in a base class and would be destroyed after cloud, so it is reset here
        // while its service still exists.
        page.reset();
        QCoreApplication::processEvents();
    }

    FakeCloud cloud;
};

} // namespace

TEST_F(UserAdminPanelTest, AFunctionOutsideTheFiveReadsAsItsKeyAndTheStoredOrderStays)
{
    CloudProject project;
    project.id = QStringLiteral("p-1");
    project.number = QStringLiteral("24-001");
    project.name = QStringLiteral("Kita");
    project.companyId = QStringLiteral("c-1");
    // A viewer does not lead the project, which is why the team appears with the read-only note
    // checked at the end.
    project.ownRole = QStringLiteral("viewer");
    cloud.cloudProjects = {project};
    CloudMember eva;
    eva.userId = QStringLiteral("u-2");
    eva.email = QStringLiteral("eva@planer.at");
    eva.displayName = QStringLiteral("Eva");
    eva.role = QStringLiteral("member");
    // "statik" is none of the five known functions and stands between two that are, so a sorted or
    // filtered display would change the pills.
    eva.functions = {QStringLiteral("termine"), QStringLiteral("statik"), QStringLiteral("kosten")};
    cloud.members.insert(project.id, {eva});
    page = std::make_unique<UserAdminPage>(UserAdminPageInputs{});
    page->resize(1000, 900);
    page->show();
    settle();
    page->showTab(UserAdminPage::projects);
    // The project is unfolded by its number, though its id is "p-1"; the member's line below is
    // named by the id.
    ASSERT_TRUE(page->projectsView()->table()->press("admin.project.24-001"));
    ASSERT_TRUE(settle());
    QWidget* line = find(QStringLiteral("admin.member.p-1.eva@planer.at"));
    ASSERT_TRUE(line);
    QStringList pills;
    for (QLabel* pill : line->findChildren<QLabel*>())
        if (pill->objectName().startsWith(QLatin1String("cloud.chip."))) {
            pills << pill->text();
            // All in the one blue of the project functions.
            EXPECT_TRUE(pill->styleSheet().contains("#ff1f6fb2")) << pill->styleSheet().toStdString();
        }
    // The known keys appear under their titles and the unknown one as it is stored, in the order
    // of eva.functions.
    EXPECT_EQ(pills, (QStringList{"Terminplanung", "statik", "Kostencontrolling"}));
    ASSERT_TRUE(find<QLabel>("admin.team.readOnly"));
    EXPECT_EQ(find<QLabel>("admin.team.readOnly")->text(), "Nur die Bauleitung des Projekts kann Beteiligte ändern.");
}
