/*
 * Covers the projects card of the account page: sharing a local project, inviting people with
 * functions, editing and removing members, and the history dialog. Each person has a client and
 * service of their own for signing up and taking invitations, while the page is worked as one user
 * at a time. Projects on this computer come in through the page's inputs, and a replaced sync
 * callback counts the syncs. Since the page does not follow what others do in the cloud, the tests
 * fold and unfold a project to load it again. Changes are checked in the page's widgets and lists,
 * and in one place by asking the service.
 */
#include "cloud/cloud_blocks.h"
#include "cloud/cloud_history.h"
#include "cloud/cloud_page_fixture.h"
#include "support/cloud_test_server.h"

#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The JSON repeats id, number and name of the struct, so both forms describe the same project.
CloudLocalProject localProject(const QString& id, const QString& number, const QString& name)
{
    CloudLocalProject project;
    project.id = id;
    project.number = number;
    project.name = name;
    project.json =
        ordered_json{{"id", id.toStdString()}, {"number", number.toStdString()}, {"name", name.toStdString()}};
    return project;
}

} // namespace

class CloudAccountProjectsTest : public CloudPageFixture {
protected:
    void SetUp() override
    {
        CloudPageFixture::SetUp();
        // The base may leave the server unset; the projects are then not prepared either.
        if (!server)
            return;
        // Process id and a random hex number make the project ids differ from run to run, so a
        // project shared earlier on the same server cannot collide with a new one.
        const QString stamp = QStringLiteral("%1-%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(QRandomGenerator::global()->generate(), 0, 16);
        schule = localProject(QStringLiteral("p-schule-") + stamp, QStringLiteral("24-001"), QStringLiteral("Schule"));
        halle = localProject(QStringLiteral("p-halle-") + stamp, QStringLiteral("24-002"), QStringLiteral("Halle"));
    }
    // A person of the cloud with a client and a service of their own.
    struct Person {
        QString email;
        QString userId;
        // The service is built on a reference to this client. It is declared after it and so
        // destroyed first, and the unique_ptr keeps the client at its address when a Person is
        // moved.
        std::unique_ptr<CloudClient> client;
        std::unique_ptr<ClientCloudService> service;
    };
    Person person(const QString& tag, const QString& name)
    {
        Person p;
        p.email = CloudTestServer::freshEmail(tag);
        p.client = clientOn(server->url);
        // The result of signUp() is dereferenced at once, so this needs a server that answers a
        // sign-up with a session instead of waiting for a confirmation.
        p.userId = p.client->signUp(p.email, password(), name)->userId;
        p.service = std::make_unique<ClientCloudService>(*p.client);
        return p;
    }
    // An invitation becomes a membership when the invited person signs in, so the tests call this
    // after inviting.
    void signInAgain(Person& p)
    {
        answerOf<CloudSession>(
            [&](auto done, CloudFailure failed) { p.service->signIn(p.email, password(), done, failed); });
    }
    void openWith(const QList<CloudLocalProject>& projects)
    {
        localProjects = projects;
        open();
    }
    // The page as the administration area makes it, with these local projects.
    void open()
    {
        CloudAccountPageInputs inputs;
        inputs.projects = localProjects;
        // Counts the sync and reports its end from the event loop, not from within the call, so
        // the page sees it finish later, as with a real one.
        inputs.onSync = [this](std::function<void()> done) {
            ++syncs;
            QTimer::singleShot(0, qApp, [done] { done(); });
        };
        page = std::make_unique<CloudAccountPage>(inputs);
        page->resize(900, 1800);
        page->show();
        settle();
    }
    // Works as a switch: the first tap unfolds a project and loads its members, the next one folds
    // it. Returns once the page has settled.
    void tapProject(const QString& id)
    {
        QWidget* head = find(QStringLiteral("cloud.project.") + id);
        ASSERT_TRUE(head) << id.toStdString();
        QTest::mouseClick(head, Qt::LeftButton, {}, QPoint(20, head->height() / 2));
        ASSERT_TRUE(settle());
    }
    QStringList projectLabels() const
    {
        QStringList labels;
        // isVisibleTo() asks about visibility relative to the page, so labels the page has hidden
        // are left out.
        for (QWidget* label : page->findChildren<QWidget*>(QStringLiteral("cloud.project.label")))
            if (label->isVisibleTo(page.get()))
                labels << static_cast<QLabel*>(label)->text();
        return labels;
    }
    QString state(const QString& id) const
    {
        QWidget* head = find(QStringLiteral("cloud.project.") + id);
        auto* label = head ? head->findChild<QLabel*>(QStringLiteral("cloud.project.state")) : nullptr;
        // The placeholder keeps "no such label" apart from a label with empty text; a project that
        // is not shared has none.
        return label ? label->text() : QStringLiteral("<keiner>");
    }
    QString holders(const QString& key) const { return text(QStringLiteral("cloud.holders.") + key); }

    QList<CloudLocalProject> localProjects;
    CloudLocalProject schule;
    CloudLocalProject halle;
};

// Follows one shared project through three users: the owner shares and invites, a plain member
// only reads, and a member raised to lead manages others.
TEST_F(CloudAccountProjectsTest, SharingUnfoldsTheProjectTheLeadInvitesAndEditsAndOthersOnlyRead)
{
    Person owner = person(QStringLiteral("owner"), QStringLiteral("Olga"));
    // The owner's own client signs out because from here on the owner works through the page.
    owner.client->signOut();
    openWith({schule, halle});
    signInOnPage(owner.email);
    // Without a company there is no projects card: nothing is shared, nobody invited this user.
    EXPECT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA"}));
    type(QStringLiteral("cloud.company"), QStringLiteral("Muster AG"));
    run(QStringLiteral("cloud.createCompany"));
    ASSERT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA · MUSTER AG", "PROJEKTE"}));
    EXPECT_EQ(projectLabels(), (QStringList{"24-001 · Schule", "24-002 · Halle"}));
    EXPECT_EQ(state(schule.id), QStringLiteral("<keiner>"));

    // Only the difference counts, since the steps before sharing may have synced as well.
    const int before = syncs;
    run(QStringLiteral("cloud.share.") + schule.id);
    EXPECT_EQ(banner(), QStringLiteral("Projekt geteilt – 0 Datensätze hochgeladen. Jetzt Mitarbeiter einladen."));
    EXPECT_FALSE(bannerIsError());
    EXPECT_EQ(syncs, before + 1);
    // Sharing also unfolds the project, which puts the invite button within reach without another
    // tap.
    EXPECT_EQ(page->openProjectId(), schule.id);
    EXPECT_EQ(state(schule.id), QStringLiteral("geteilt · Bauleitung"));
    EXPECT_TRUE(has(QStringLiteral("cloud.share.") + halle.id));
    EXPECT_FALSE(has(QStringLiteral("cloud.share.") + schule.id));
    // Nobody holds a function right after sharing, so each row of the table has to say so.
    for (const CloudFunction& function : CloudBlocks::functions())
        EXPECT_EQ(holders(function.key), QStringLiteral("nicht vergeben")) << function.key.toStdString();

    // Chips chosen "Kostencontrolling" then "Projektleitung" go in the table's order.
    // Members come in e-mail order.
    Person petra = person(QStringLiteral("apetra"), QStringLiteral("Petra"));
    Person max = person(QStringLiteral("bmax"), QStringLiteral("Max"));
    for (Person* invited : {&petra, &max}) {
        press(QStringLiteral("cloud.invite.") + schule.id);
        QDialog* d = dialog(QStringLiteral("cloud.invite"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("In das Projekt einladen"));
        d->findChild<QLineEdit*>(QStringLiteral("cloud.invite.email"))->setText(invited->email);
        // One invitation carries a firm and two functions, the other a single function and no
        // firm. The holders' text is later checked for both cases.
        if (invited == &petra) {
            d->findChild<QLineEdit*>(QStringLiteral("cloud.invite.firm"))->setText(QStringLiteral("Planer GmbH"));
            d->findChild<QPushButton*>(QStringLiteral("cloud.function.kosten"))->click();
            d->findChild<QPushButton*>(QStringLiteral("cloud.function.projektleitung"))->click();
        } else {
            d->findChild<QPushButton*>(QStringLiteral("cloud.function.kosten"))->click();
        }
        d->findChild<QPushButton*>(QStringLiteral("cloud.invite.ok"))->click();
        ASSERT_TRUE(settle());
        EXPECT_EQ(banner(), CloudBlocks::invitedText(invited->email));
    }
    EXPECT_EQ(page->projectInvites().size(), 2);
    EXPECT_TRUE(has(QStringLiteral("cloud.cancelInvite.") + max.email));
    // Both take their invitations through their own services, behind the page's back, so the
    // project has to be folded and unfolded before they appear as members.
    signInAgain(petra);
    signInAgain(max);
    tapProject(schule.id); // fold
    EXPECT_FALSE(page->openProjectId());
    EXPECT_EQ(banner(), QString());
    tapProject(schule.id); // unfold, loaded again
    // The two who were invited make up the list; the owner who shared the project is not among
    // them.
    ASSERT_EQ(page->projectMembers().size(), 2);
    // If no member has this e-mail the row stays empty, and the comparisons below fail.
    CloudMember petraRow;
    for (const CloudMember& member : page->projectMembers())
        if (member.email == petra.email)
            petraRow = member;
    EXPECT_EQ(petraRow.functions, (QStringList{"projektleitung", "kosten"}));
    EXPECT_EQ(petraRow.firm, QStringLiteral("Planer GmbH"));
    // A holder with a firm is written as firm and name in brackets, one without a firm by name
    // alone. Several holders are joined with commas in member order.
    EXPECT_EQ(holders(QStringLiteral("kosten")), QStringLiteral("Planer GmbH (Petra), Max"));
    EXPECT_EQ(holders(QStringLiteral("termine")), QStringLiteral("nicht vergeben"));

    // The member dialog stores firm, role and functions: Max leads from now on.
    press(QStringLiteral("cloud.member.edit.") + max.email);
    QDialog* edit = dialog(QStringLiteral("cloud.member"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Max"));
    edit->findChild<QLineEdit*>(QStringLiteral("cloud.member.firm"))->setText(QStringLiteral(" Rohbau KG "));
    edit->findChild<QPushButton*>(QStringLiteral("cloud.role.lead"))->click();
    // The chip adds to the function already held: kosten stays and termine joins it, stored in the
    // table's order as termine, kosten.
    edit->findChild<QPushButton*>(QStringLiteral("cloud.function.termine"))->click();
    edit->findChild<QPushButton*>(QStringLiteral("cloud.member.ok"))->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(banner(), QStringLiteral("Gespeichert."));
    // Read back from the cloud, so the check covers what was stored and not just what the page
    // shows. The firm has lost its surrounding blanks.
    const QList<CloudMember> stored = answerOf<QList<CloudMember>>(
        [&](auto done, CloudFailure failed) { service->projectMembers(schule.id, done, failed); });
    ASSERT_EQ(stored.size(), 2);
    for (const CloudMember& member : stored)
        if (member.email == max.email) {
            EXPECT_EQ(member.firm, QStringLiteral("Rohbau KG"));
            EXPECT_EQ(member.role, QStringLiteral("lead"));
            EXPECT_EQ(member.functions, (QStringList{"termine", "kosten"}));
        }
    EXPECT_EQ(holders(QStringLiteral("termine")), QStringLiteral("Rohbau KG (Max)"));

    // Petra is no lead: she sees the labels only, and the project is not on her PC.
    auto signInAs = [&](const Person& p) {
        // Signing out comes before the new page is made, so that it opens with the sign-in card.
        // The local projects are emptied to play a computer that does not have them yet.
        doneOf([&](auto done, CloudFailure failed) { service->signOut(done, failed); });
        page.reset();
        localProjects.clear();
        open();
        signInOnPage(p.email);
    };
    signInAs(petra);
    // An invitation to a project brings no membership in the company: the card "FIRMA" carries no
    // company name, yet the projects card is there.
    ASSERT_EQ(cardTitles(), (QStringList{"ANGEMELDET", "FIRMA", "PROJEKTE"}));
    EXPECT_TRUE(has(QStringLiteral("cloud.projects.noCompany")));
    EXPECT_EQ(projectLabels(), QStringList{"24-001 · Schule"});
    EXPECT_EQ(state(schule.id), QStringLiteral("geteilt · Mitarbeit · noch nicht auf diesem Rechner"));
    tapProject(schule.id);
    // A plain member may read the whole member list, but gets neither the edit nor the invite
    // button.
    EXPECT_EQ(page->projectMembers().size(), 2);
    EXPECT_FALSE(has(QStringLiteral("cloud.member.edit.") + max.email));
    EXPECT_FALSE(has(QStringLiteral("cloud.invite.") + schule.id));
    QWidget* maxRow = find(QStringLiteral("cloud.member.") + max.email);
    ASSERT_TRUE(maxRow);
    EXPECT_EQ(maxRow->findChild<QLabel*>(QStringLiteral("cloud.member.role"))->text(), QStringLiteral("Bauleitung"));

    // Max leads as a member: his own row can be edited but not removed; removing Petra reloads.
    signInAs(max);
    tapProject(schule.id);
    EXPECT_EQ(state(schule.id), QStringLiteral("geteilt · Bauleitung · noch nicht auf diesem Rechner"));
    EXPECT_TRUE(has(QStringLiteral("cloud.member.edit.") + max.email));
    EXPECT_FALSE(has(QStringLiteral("cloud.member.remove.") + max.email));
    // Removing a member loads the list again without a message, leaving the lead as the only one.
    run(QStringLiteral("cloud.member.remove.") + petra.email);
    EXPECT_EQ(banner(), QString());
    ASSERT_EQ(page->projectMembers().size(), 1);
    EXPECT_FALSE(has(QStringLiteral("cloud.member.") + petra.email));
}

// Opens the history once with the cloud reachable and once after it has been stopped.
TEST_F(CloudAccountProjectsTest, TheHistoryOpensEmptyAndAFailedLoadOpensNothing)
{
    // A server of its own, because the test stops it halfway and the shared one must keep running.
    CloudTestServer::ExtraServer cloud;
    ASSERT_GT(cloud.port(), 0);
    client->saveConfig(cloud.url(), server->anonKey);
    // The account is made on the shared server although the page signs in through the extra one,
    // so both have to know the same accounts.
    Person owner = person(QStringLiteral("hist"), QStringLiteral("Hanna"));
    owner.client->signOut();
    openWith({schule});
    signInOnPage(owner.email);
    type(QStringLiteral("cloud.company"), QStringLiteral("Muster AG"));
    run(QStringLiteral("cloud.createCompany"));
    run(QStringLiteral("cloud.share.") + schule.id);
    ASSERT_TRUE(has(QStringLiteral("cloud.history.") + schule.id));

    press(QStringLiteral("cloud.history.") + schule.id);
    EXPECT_FALSE(page->runner().busy()) << "the history loads outside the runner";
    QDialog* shown = dialog(QStringLiteral("cloud.history"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Verlauf · 24-001"));
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("cloud.history.empty"))->text(),
              QStringLiteral("Noch keine Änderungen in der Cloud."));
    // Closed before the second attempt, so that a visible history dialog at the end could only
    // come from the failed load.
    shown->reject();
    QCoreApplication::processEvents();

    cloud.stop();
    press(QStringLiteral("cloud.history.") + schule.id);
    // The history loads outside the runner, so settling the page would not cover it; the error
    // banner is awaited instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerIsError(); }, 60000));
    EXPECT_TRUE(bannerIsError());
    EXPECT_EQ(banner(),
              QStringLiteral("Keine Verbindung zur Cloud – Internet prüfen. Es wird lokal weitergearbeitet."));
    // Dialogs are top-level widgets too. The closed one may still exist, so only a visible one
    // counts as a failure.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->objectName() == QLatin1String("cloud.history") && widget->isVisible());
}
