/*
 * Runs the account page against a test cloud server and covers the connection, sign-up, sign-in,
 * sign-out, founding a company and inviting people to it. The tests work the page through its
 * named fields and buttons, then check the banner, the titles of the visible cards and, where it
 * matters, what the service or the stored settings say. The fixture's run() is used where a step
 * is to be finished before the next check, while press() leaves the call going so that the busy
 * state can be seen. Other accounts are made by a separate client, so the page itself starts
 * signed out.
 */
#include "cloud/cloud_blocks.h"
#include "cloud/cloud_page_fixture.h"
#include "support/cloud_test_server.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

class CloudAccountPageTest : public CloudPageFixture {
protected:
    // An account that the page has not signed in yet.
    QString account(const QString& tag, const QString& name)
    {
        // A client of its own registers the account and signs out again, so the page's client
        // takes no part and the test decides when the page signs in.
        CloudClient other;
        other.saveConfig(server->url, server->anonKey);
        const QString email = CloudTestServer::freshEmail(tag);
        other.signUp(email, password(), name);
        other.signOut();
        return email;
    }
    // Asks the cloud instead of reading the page's list, so a check can tell whether an invitation
    // really exists. The owner must already have a company, as company() is dereferenced without a
    // test.
    QList<CloudInvitation> invitationsOf(ClientCloudService& owner)
    {
        const QString company = owner.company()->id;
        return answerOf<QList<CloudInvitation>>(
            [&](auto done, CloudFailure failed) { owner.openInvitations(company, std::nullopt, done, failed); });
    }
    // Answers the open invitation dialog.
    void answerInvite(const QString& email, const QString& role = QStringLiteral("member"), bool ok = true)
    {
        // A failing ASSERT returns from this helper only; the test that called it goes on.
        QDialog* d = dialog(QStringLiteral("cloud.invite"));
        ASSERT_TRUE(d);
        d->findChild<QLineEdit*>(QStringLiteral("cloud.invite.email"))->setText(email);
        // Member is the role the dialog starts with, so only another role needs a click.
        if (role != QLatin1String("member"))
            d->findChild<QPushButton*>(QStringLiteral("cloud.invite.role.") + role)->click();
        d->findChild<QPushButton*>(ok ? QStringLiteral("cloud.invite.ok") : QStringLiteral("cloud.invite.cancel"))
            ->click();
        // Events run first so that the end of the dialog reaches the page; settle() then waits for
        // the call that may have started.
        QCoreApplication::processEvents();
        EXPECT_TRUE(settle());
    }
};

// Starts from an incomplete stored connection, then tries a rejected address, an accepted one with
// a short key, and finally the complete one that leads to the sign-in card.
TEST_F(CloudAccountPageTest, TheConnectionIsCheckedBeforeItIsStoredAndStaysUntilComplete)
{
    // Stored before the page opens, so that the page finds it. The address then appears as the
    // field's text, while the placeholder keeps its own example.
    client->saveConfig(QStringLiteral("https://vorher.example.de"), QStringLiteral("kurz"));
    open();
    EXPECT_EQ(cardTitles(), QStringList{"VERBINDUNG ZUR CLOUD"});
    EXPECT_EQ(fieldText(QStringLiteral("cloud.url")), QStringLiteral("https://vorher.example.de"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("cloud.url"))->placeholderText(),
              QStringLiteral("https://cloud.example.de"));

    // One attempt to save: what is typed, the banner it brings, and the address expected in
    // storage afterwards.
    struct Case {
        const char* url;
        QString key;
        QString banner;
        bool error;
        QString stored;
    };
    const QString shortKey(20, QLatin1Char('k'));
    // The order matters. The first address is refused, so the earlier one has to stay stored; the
    // second replaces it and loses its trailing slash on the way.
    const QList<Case> cases{
        {" http://x ", shortKey, QStringLiteral("Die Project URL beginnt mit https://"), true,
         QStringLiteral("https://vorher.example.de")},
        {"https://cloud.example.de/", shortKey, QStringLiteral("Verbindung gespeichert."), false,
         QStringLiteral("https://cloud.example.de")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        type(QStringLiteral("cloud.url"), QString::fromUtf8(c.url));
        type(QStringLiteral("cloud.key"), c.key);
        run(QStringLiteral("cloud.saveConfig"));
        EXPECT_EQ(banner(), c.banner);
        EXPECT_EQ(bannerIsError(), c.error);
        // A fresh client loads the settings from storage, so the check does not depend on what the
        // page's client holds in memory.
        CloudClient reread;
        reread.load();
        EXPECT_EQ(reread.config()->url, c.stored);
        // A key of 20 characters leaves the connection incomplete: the card stays, without "Abbrechen".
        EXPECT_EQ(cardTitles(), QStringList{"VERBINDUNG ZUR CLOUD"});
        EXPECT_FALSE(has(QStringLiteral("cloud.cancelConfig")));
    }

    type(QStringLiteral("cloud.url"), server->url);
    type(QStringLiteral("cloud.key"), server->anonKey);
    run(QStringLiteral("cloud.saveConfig"));
    EXPECT_EQ(cardTitles(), QStringList{"ANMELDEN"});
    // Changing the connection brings the card back with "Abbrechen", which leaves it unchanged.
    run(QStringLiteral("cloud.editConfig"));
    EXPECT_EQ(cardTitles(), QStringList{"VERBINDUNG ZUR CLOUD"});
    press(QStringLiteral("cloud.cancelConfig"));
    EXPECT_EQ(cardTitles(), QStringList{"ANMELDEN"});
}

// Goes from a sign-up that does not yet sign in, over the confirmation, to a sign-in that starts
// exactly one sync.
TEST_F(CloudAccountPageTest, ASignUpThatWaitsForTheMailKeepsThePasswordThenTheSignInSyncsOnce)
{
    // An extra server that lets new accounts wait for confirmation; the shared one is left as it
    // is. It takes the shared server's key.
    CloudTestServer::ExtraServer confirming({QStringLiteral("confirm=admin")});
    ASSERT_GT(confirming.port(), 0);
    client->saveConfig(confirming.url(), server->anonKey);
    open();
    ASSERT_EQ(cardTitles(), QStringList{"ANMELDEN"});
    EXPECT_TRUE(has(QStringLiteral("cloud.resetPassword")));
    press(QStringLiteral("cloud.mode.signUp"));
    EXPECT_EQ(cardTitles(), QStringList{"KONTO ANLEGEN"});
    EXPECT_FALSE(has(QStringLiteral("cloud.resetPassword")));

    const QString email = CloudTestServer::freshEmail(QStringLiteral("anna"));
    type(QStringLiteral("cloud.name"), QStringLiteral("Anna"));
    type(QStringLiteral("cloud.email"), email);
    type(QStringLiteral("cloud.password"), password());
    run(QStringLiteral("cloud.signIn"));
    EXPECT_EQ(banner(), QStringLiteral("Konto angelegt. Bitte den Link in der Bestätigungs-Mail öffnen und dann hier "
                                       "anmelden."));
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(cardTitles(), QStringList{"ANMELDEN"});
    // The password stays in its field while the card changes back to sign-in, so the user can go
    // on after confirming without typing it again. Nothing is synced up to here, as nobody is
    // signed in.
    EXPECT_EQ(fieldText(QStringLiteral("cloud.password")), password());
    EXPECT_EQ(syncs, 0);

    // Confirms the account by command in place of the link in the mail. An exit code of 0 means it
    // worked, and without it the sign-in below could not succeed.
    ASSERT_EQ(CloudTestServer::cloudDev({QStringLiteral("user"), QStringLiteral("confirm"), email}), 0);
    // Pressed without waiting, because the next checks look at the page while the call is still
    // running.
    press(QStringLiteral("cloud.signIn"));
    // While it runs: the circle in the header, the controls that stay usable stay so.
    EXPECT_TRUE(has(QStringLiteral("cloud.busy")));
    EXPECT_FALSE(enabled(QStringLiteral("cloud.signIn")));
    EXPECT_FALSE(enabled(QStringLiteral("cloud.resetPassword")));
    EXPECT_TRUE(enabled(QStringLiteral("cloud.editConfig")));
    EXPECT_TRUE(enabled(QStringLiteral("cloud.mode.signUp")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), QString());
    EXPECT_FALSE(has(QStringLiteral("cloud.busy")));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(text(QStringLiteral("cloud.user")), QStringLiteral("Anna · ") + email);
    EXPECT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA"}));
    // Out of sight now, and emptied.
    EXPECT_TRUE(page->findChild<QLineEdit*>(QStringLiteral("cloud.password"))->text().isEmpty());
    // Counted over the whole test: the sign-up asked for no token, and the sign-in asked once
    // without repeating.
    EXPECT_EQ(confirming.requestsTo(QStringLiteral("/auth/v1/token")), 1);
}

// Uses one account for a wrong password, a correct sign-in and a sign-out, and checks which fields
// survive each step.
TEST_F(CloudAccountPageTest, AFailedSignInKeepsWhatWasTypedAndSignOutKeepsTheEmail)
{
    // The empty name gives an account without a display name, which the label check after the
    // sign-in needs.
    const QString email = account(QStringLiteral("bert"), QString());
    open();
    type(QStringLiteral("cloud.email"), email);
    type(QStringLiteral("cloud.password"), QStringLiteral("falsch-999"));
    run(QStringLiteral("cloud.signIn"));
    EXPECT_TRUE(bannerIsError());
    // Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(banner().isEmpty());
    EXPECT_EQ(fieldText(QStringLiteral("cloud.password")), QStringLiteral("falsch-999"));
    EXPECT_EQ(syncs, 0);

    signInOnPage(email);
    // Without a display name the e-mail stands alone.
    EXPECT_EQ(text(QStringLiteral("cloud.user")), email);
    run(QStringLiteral("cloud.signOut"));
    EXPECT_EQ(banner(), QStringLiteral("Abgemeldet. Lokal wird weitergearbeitet."));
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(cardTitles(), QStringList{"ANMELDEN"});
    EXPECT_EQ(fieldText(QStringLiteral("cloud.email")), email);
    EXPECT_FALSE(service->signedIn());
}

// One page plays both sides in turn: first the owner, who founds and invites, then the invited
// member, who gets the company without the owner's controls.
TEST_F(CloudAccountPageTest, TheOwnerFoundsTheCompanyAndInvitesWithdrawsAPlainMemberSeesNeither)
{
    const QString ownerEmail = account(QStringLiteral("owner"), QStringLiteral("Olga"));
    open();
    signInOnPage(ownerEmail);
    ASSERT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA"}));

    // Only blanks count as no name: the page reports it and no company comes into being.
    type(QStringLiteral("cloud.company"), QStringLiteral("   "));
    run(QStringLiteral("cloud.createCompany"));
    EXPECT_EQ(banner(), QStringLiteral("Bitte einen Firmennamen eingeben."));
    EXPECT_TRUE(bannerIsError());
    EXPECT_FALSE(service->company());

    // The blanks around the name are dropped, and the card title shows it in capitals: " Muster AG
    // " becomes "FIRMA · MUSTER AG".
    type(QStringLiteral("cloud.company"), QStringLiteral(" Muster AG "));
    run(QStringLiteral("cloud.createCompany"));
    EXPECT_EQ(banner(), QStringLiteral("Firma angelegt."));
    EXPECT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA · MUSTER AG", "PROJEKTE"}));
    EXPECT_EQ(text(QStringLiteral("cloud.companyRole")),
              QStringLiteral("Deine Rolle: Inhaber. Firmenmitglieder sehen Adressbuch und Gewerke und können Projekte "
                             "teilen."));
    ASSERT_EQ(page->companyMembers().size(), 1);
    // A member without firm and functions: one line, the role at the right.
    QWidget* ownRow = find(QStringLiteral("cloud.member.") + ownerEmail);
    ASSERT_TRUE(ownRow);
    EXPECT_FALSE(ownRow->findChild<QWidget*>(QStringLiteral("cloud.member.details")));
    EXPECT_EQ(ownRow->findChild<QLabel*>(QStringLiteral("cloud.member.role"))->text(), QStringLiteral("Inhaber"));

    // Without an at sign the dialog ends without a word; a cancelled one as well.
    press(QStringLiteral("cloud.inviteCompany"));
    answerInvite(QStringLiteral("b.zarn.test"));
    press(QStringLiteral("cloud.inviteCompany"));
    answerInvite(QStringLiteral("c@zarn.test"), QStringLiteral("member"), false);
    // The banner of the founding is still there, so neither dialog has reported anything. The
    // cloud's own list confirms that no invitation was made.
    EXPECT_EQ(banner(), QStringLiteral("Firma angelegt."));
    EXPECT_TRUE(invitationsOf(*service).isEmpty());

    const QString memberEmail = account(QStringLiteral("member"), QStringLiteral("Max"));
    press(QStringLiteral("cloud.inviteCompany"));
    // Surrounding blanks are removed from the address too, as the banner shows. This invitation
    // stays open for the sign-in at the end.
    answerInvite(QStringLiteral(" ") + memberEmail + QStringLiteral(" "));
    EXPECT_EQ(banner(), memberEmail + QStringLiteral(" eingeladen. Schick der Person eine kurze Nachricht: ZARNOVA "
                                                     "öffnen → Administration → Konto & Team → mit dieser E-Mail "
                                                     "anmelden."));
    press(QStringLiteral("cloud.inviteCompany"));
    answerInvite(QStringLiteral(" b@zarn.test "), QStringLiteral("admin"));
    EXPECT_EQ(banner(), CloudBlocks::invitedText(QStringLiteral("b@zarn.test")));
    // From here to the end of the test this name hides the fixture's open(). The later invitation
    // is expected first in the list.
    const QList<CloudInvitation> open = invitationsOf(*service);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].email, QStringLiteral("b@zarn.test"));
    EXPECT_EQ(open[0].role, QStringLiteral("admin"));
    ASSERT_EQ(page->companyInvites().size(), 2);
    QWidget* invited = find(QStringLiteral("cloud.member.b@zarn.test"));
    ASSERT_TRUE(invited);
    // The button is sought inside the row, so it has to belong to this very invitation and not
    // just be somewhere on the page.
    EXPECT_TRUE(invited->findChild<QWidget*>(QStringLiteral("cloud.cancelInvite.b@zarn.test")));

    run(QStringLiteral("cloud.cancelInvite.b@zarn.test"));
    EXPECT_EQ(banner(), QString());
    EXPECT_FALSE(has(QStringLiteral("cloud.member.b@zarn.test")));
    // Withdrawing removes one of the two; the other has to remain, since the member's sign-in
    // below depends on it.
    EXPECT_EQ(invitationsOf(*service).size(), 1);

    // The invited member signs in here and takes the invitation: no invite button, no invitations.
    run(QStringLiteral("cloud.signOut"));
    signInOnPage(memberEmail);
    ASSERT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA · MUSTER AG", "PROJEKTE"}));
    EXPECT_EQ(text(QStringLiteral("cloud.companyRole")),
              QStringLiteral("Deine Rolle: Mitarbeit. Firmenmitglieder sehen Adressbuch und Gewerke und können "
                             "Projekte teilen."));
    // A plain member gets neither the button nor the list of open invitations, but does see both
    // members, the owner included.
    EXPECT_FALSE(has(QStringLiteral("cloud.inviteCompany")));
    EXPECT_TRUE(page->companyInvites().isEmpty());
    EXPECT_EQ(page->companyMembers().size(), 2);
    EXPECT_TRUE(has(QStringLiteral("cloud.member.") + ownerEmail));
}

// Destroys the page in the middle of a sign-out; the service outlives it and completes the call.
TEST_F(CloudAccountPageTest, APageLeftWhileItsCallRunsTakesNoAnswer)
{
    const QString email = account(QStringLiteral("gone"), QStringLiteral("Gerd"));
    open();
    signInOnPage(email);
    press(QStringLiteral("cloud.signOut"));
    // Without a running call the test would prove nothing, so this is checked before the page is
    // destroyed.
    ASSERT_TRUE(page->runner().busy());
    page.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->signedIn(); }, 60000));
    // Waits for remaining tasks and then delivers queued events, so that a late answer meant for
    // the destroyed page would arrive within this test.
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(service->company());
}
