#include "mail_page_support.h"

#include "core/data/site_records/project_mail_repository.h"
#include "core/mail/mail_page_texts.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <latch>

namespace {

using ZarnMailFiling::listedMail;

class MailPageStateTest : public MailPageFixture {};

TEST_F(MailPageStateTest, AFreshProjectShowsTheSetUpAndItsTimerDoesNothing)
{
    // A participant with a trade, so that the preview has a folder of a firm to show below one of
    // the categories.
    ZarnMailFiling::addFirm(QStringLiteral("p1"), QStringLiteral("Meier Elektro GmbH"), QStringLiteral("Meier"),
                            QStringLiteral("info@meier-elektro.de"), ProjectCompanyRole::contractor,
                            QStringLiteral("Elektro"));
    // The program's own services: nothing may reach the bridge folder.
    ProjectMailPageState state;
    MailScriptHost host(state);
    openProject(state);
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.settings());
    ASSERT_TRUE(state.plan());
    // The project has no mail settings yet, so the timer's step must neither start a fetch nor
    // leave a request file in the tools folder.
    state.tick();
    settleAll();
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(state.fetchesEnded(), 0);
    const QDir tools(QDir(ZarnDatabase::instance().dataDirectory()).filePath(QStringLiteral("tools")));
    EXPECT_TRUE(tools.entryList({QStringLiteral("request_*")}, QDir::Files).isEmpty());

    const QList<ProjectMailTexts::PreviewLine> lines = ProjectMailTexts::previewLines(*state.plan());
    // One line for the project's root, seven for the categories and one for the firm make nine.
    // The firm's line is lines[6], directly below "05 Gewerke" in lines[5].
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0].text, "Projekte › P-12 Schule");
    EXPECT_TRUE(lines[0].bold);
    int categories = 0;
    // Starts behind the root line, which is bold as well. Of the rest, bold lines are categories
    // without indent and plain ones are folders of the firm.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].bold) {
            ++categories;
            EXPECT_EQ(lines[i].indent, 0) << lines[i].text.toStdString();
        } else {
            EXPECT_EQ(lines[i].indent, ProjectMailTexts::previewIndent) << lines[i].text.toStdString();
            EXPECT_TRUE(lines[i].text.contains("Meier")) << lines[i].text.toStdString();
        }
    }
    EXPECT_EQ(categories, 7);
    EXPECT_TRUE(lines[5].text.startsWith("05 Gewerke"));
    EXPECT_FALSE(lines[6].bold);
}

TEST_F(MailPageStateTest, CreatingFoldersReportsThemWithoutFetchingThenFetchesReportAsThePageSays)
{
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    ensureNow(state);
    ASSERT_TRUE(state.banner());
    EXPECT_EQ(state.banner()->text, "7 Ordner im E-Mail-Postfach angelegt: Projekte/P-12 Schule");
    EXPECT_FALSE(state.banner()->error);
    ASSERT_TRUE(state.settings());
    // Not one listing of the mailbox has been asked for, so creating the folders did not fetch.
    EXPECT_EQ(m_box->listCalls, 0);

    // Running it again is harmless: it finds the folders there and says so instead of counting new
    // ones.
    ensureNow(state);
    EXPECT_EQ(state.banner()->text, "Die Ordner im E-Mail-Postfach sind vollständig: Projekte/P-12 Schule");

    // Each mail gets its own entry, message id and time, one microsecond apart, so none can be
    // taken for a copy of another.
    for (int i = 1; i <= 3; ++i)
        deliver(listedMail(QStringLiteral("e%1").arg(i), QStringLiteral("<m%1@x>").arg(i),
                           QStringLiteral("01 Allgemein"), QStringLiteral("Mail %1").arg(i), m_received.addMicros(i)));
    // Opening the page again fetches quietly; new mail is still told.
    const int fetches = state.fetchesEnded();
    openProject(state);
    waitFor([&] { return state.fetchesEnded(); }, fetches);
    settleAll();
    EXPECT_EQ(state.banner()->text, "Abgeholt: 3 neu");
    EXPECT_EQ(state.mails().size(), 3);

    fetchNow(state, false);
    EXPECT_EQ(state.banner()->text, "Abgeholt: keine neuen Mails");
    EXPECT_FALSE(state.banner()->error);
    ASSERT_TRUE(state.settings()->lastSyncAt);

    state.closeBanner();
    // The host's record is emptied as well as the banner closed, so that a message shown only
    // briefly by the quiet fetch would be noticed.
    host.banners.clear();
    fetchNow(state, true);
    EXPECT_FALSE(state.banner());
    EXPECT_TRUE(host.banners.isEmpty());

    // A quiet fetch that fails says nothing; one asked for shows the failure.
    m_box->failures.insert(QStringLiteral("list"), QStringLiteral("Das Postfach antwortet nicht."));
    fetchNow(state, true);
    EXPECT_FALSE(state.banner());
    fetchNow(state, false);
    ASSERT_TRUE(state.banner());
    EXPECT_EQ(state.banner()->text, "Das Postfach antwortet nicht.");
    EXPECT_TRUE(state.banner()->error);
}

TEST_F(MailPageStateTest, TheTimerFetchesQuietlyOnceTheFoldersExist)
{
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    ensureNow(state);
    const int calls = m_box->listCalls;
    // Shortened so that the timer fires during the test. Nobody calls for a fetch here; the
    // listing counter can only rise through the timer.
    state.setTickInterval(20);
    EXPECT_TRUE(state.timerActive());
    ASSERT_TRUE(mailSettle([&] { return m_box->listCalls > calls; }));
    // Without a host there is no page to fetch for, so the timer has to stop.
    state.detach(&host);
    EXPECT_FALSE(state.timerActive());
    state.attach(&host);
    settleAll();
}

TEST_F(MailPageStateTest, WithoutAnAccountCreatingFoldersAsksForItFirst)
{
    m_hasAccount->store(false);
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    // With no account, the host is asked to set one up. It does not report one as saved, so the
    // attempt ends there and no folder is made.
    state.ensure();
    ASSERT_TRUE(mailSettle([&] { return host.accountAsks == 1; }));
    settleAll();
    EXPECT_TRUE(m_box->folders.isEmpty());

    m_hasAccount->store(true);
    // From here on the host answers that an account was saved, and the same call creates all seven
    // folders.
    host.accountSaved = true;
    ensureNow(state);
    EXPECT_EQ(m_box->folders.size(), 7);
}

TEST_F(MailPageStateTest, SearchFindsAttachmentsWhileTheCountsStayThoseOfTheProject)
{
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    ensureNow(state);
    OutlookMail plan = listedMail(QStringLiteral("e1"), QStringLiteral("<a@x>"), QStringLiteral("05 Gewerke"),
                                  QStringLiteral("Pläne"), m_received);
    // The word searched for below stands only in this file name, and there with a capital letter.
    // The match must therefore look into attachments and ignore case.
    plan.attachments = QStringList{QStringLiteral("Bewehrungsplan_EG.pdf")};
    deliver(plan);
    deliver(listedMail(QStringLiteral("e2"), QStringLiteral("<b@x>"), QStringLiteral("01 Allgemein"),
                       QStringLiteral("Termin"), m_received.addMicros(1)));
    fetchNow(state, false);
    ASSERT_EQ(state.mails().size(), 2);

    state.setSearch(QStringLiteral("bewehrung"));
    settleAll();
    ASSERT_EQ(state.mails().size(), 1);
    EXPECT_EQ(state.mails().first().subject, "Pläne");
    // The search narrows the list to one mail, while the total still counts both.
    EXPECT_EQ(state.totalCount(), 2);

    // The search is cleared first, so that the category alone decides what is listed.
    state.setSearch({});
    state.setCategory(MailCategory::allgemein);
    settleAll();
    ASSERT_EQ(state.mails().size(), 1);
    EXPECT_EQ(state.mails().first().subject, "Termin");
    // The mail under gewerke is counted although the filter hides it: counts are taken from the
    // project and not from the list.
    EXPECT_EQ(state.counts().value(name(MailCategory::gewerke)), 1);

    // Another project clears filter and selection; the search text stays.
    state.setSearch(QStringLiteral("x"));
    state.select(state.mails().first().id);
    settleAll();
    // The second project has to exist in the database before the page can switch to it.
    ZarnTestDatabase::insertProject(QStringLiteral("p2"));
    openProject(state, {"p2", "P-13", "Halle"});
    EXPECT_FALSE(state.category());
    EXPECT_FALSE(state.selected());
    EXPECT_EQ(state.search(), "x");
}

TEST_F(MailPageStateTest, AChosenFirmSurvivesTheNextFetchAndLinksStayOneAndRevive)
{
    const QString meier = ZarnMailFiling::addFirm(QStringLiteral("p1"), QStringLiteral("Meier Elektro GmbH"),
                                                  QStringLiteral("Meier"), QStringLiteral("info@meier-elektro.de"),
                                                  ProjectCompanyRole::contractor, QStringLiteral("Elektro"));
    // The one issue of the project, and so the one candidate the host is later offered for a link.
    ZarnTestDatabase::insertRow(
        db(), QStringLiteral("project_issues"),
        {{"id", "i1"}, {"project_id", "p1"}, {"kind", "defect"}, {"sequence_number", 7}, {"title", "Riss in Wand"}});
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    ensureNow(state);
    // The sender's address belongs to none of the participants, so the mail arrives without a firm
    // and the one set below can only come from the user's choice.
    deliver(listedMail(QStringLiteral("e1"), QStringLiteral("<a@x>"), QStringLiteral("01 Allgemein"), QString(),
                       m_received, QStringLiteral("jemand@gmail.com")));
    fetchNow(state, false);
    ASSERT_EQ(state.mails().size(), 1);
    const QString mailId = state.mails().first().id;
    EXPECT_FALSE(state.mails().first().companyId);
    state.select(mailId);

    const int actions = state.actionsEnded();
    state.setCompany(mailId, meier);
    waitFor([&] { return state.actionsEnded(); }, actions);
    settleAll();
    ASSERT_TRUE(state.selected());
    EXPECT_EQ(state.selected()->companyId, meier);
    // The mail still lies in the mailbox and is met again by this fetch, which must not reset the
    // chosen firm.
    fetchNow(state, false);
    EXPECT_EQ(state.mails().first().companyId, meier);

    host.pick = QStringLiteral("i1");
    // Linked twice on purpose: the second time must leave the existing link as the only one.
    // Settling runs twice in each round because the candidates are loaded for the host first and
    // the picked one is stored after that.
    for (int i = 0; i < 2; ++i) {
        state.link(mailId, QStringLiteral("issue"));
        settleAll();
        settleAll();
    }
    ASSERT_EQ(host.lastCandidates.size(), 1);
    // Counts every row that points to the issue, with no condition on its state. A new row written
    // beside an old one would therefore show as 2.
    const auto live = [] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM zarn_entity_links WHERE target_id = 'i1'")).toInt();
    };
    EXPECT_EQ(live(), 1);
    ASSERT_EQ(state.selected()->links.size(), 1);
    EXPECT_EQ(state.selected()->links.first().type, "issue");

    state.unlink(mailId, state.selected()->links.first());
    settleAll();
    settleAll();
    EXPECT_TRUE(state.selected()->links.isEmpty());
    state.link(mailId, QStringLiteral("issue"));
    settleAll();
    settleAll();
    // Linking again after the link was removed brings the count to one and not two, so no second
    // row was added for the same pair.
    EXPECT_EQ(live(), 1);
    EXPECT_EQ(state.selected()->links.size(), 1);
}

TEST_F(MailPageStateTest, AFailedStoreShowsItInTheBanner)
{
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    ensureNow(state);
    deliver(listedMail(QStringLiteral("e1"), QStringLiteral("<a@x>"), QStringLiteral("01 Allgemein"),
                       QStringLiteral("Termin"), m_received));
    fetchNow(state, false);
    ASSERT_EQ(state.mails().size(), 1);
    // With the table gone the write below is certain to fail. The mail was fetched before that, so
    // only storing the link is affected.
    db().execute(QStringLiteral("DROP TABLE zarn_entity_links"));
    const int actions = state.actionsEnded();
    // Called directly, without the host's choice of a candidate, so that the failure comes from
    // the store itself.
    state.storeLink(state.mails().first().id, QStringLiteral("issue"), QStringLiteral("i1"));
    waitFor([&] { return state.actionsEnded(); }, actions);
    settleAll();
    ASSERT_TRUE(state.banner());
    // Only the fixed beginning is compared; the reason that follows is left open.
    EXPECT_TRUE(state.banner()->text.startsWith("Speichern fehlgeschlagen: ")) << state.banner()->text.toStdString();
    EXPECT_TRUE(state.banner()->error);
}

TEST_F(MailPageStateTest, OnlyArchiveFilesOfThisDeviceAreOpened)
{
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    const QString inside = QDir(m_archive).filePath(QStringLiteral("P-12/01 Allgemein/a.eml"));
    QDir().mkpath(QFileInfo(inside).absolutePath());
    QFile file(inside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Lies inside the archive and has the same content as the mail, so only its extension can be
    // the reason to refuse it.
    const QString script = QDir(m_archive).filePath(QStringLiteral("P-12/run.sh"));
    QFile::copy(inside, script);
    const QString outside = QFileInfo(m_archive).absolutePath() + QStringLiteral("/outside.eml");
    QFile::copy(inside, outside);
    // The link itself has an allowed name inside the archive, but its target lies outside. Judging
    // by the path as written would let it through.
    const QString linked = QDir(m_archive).filePath(QStringLiteral("P-12/link.eml"));
    QFile::link(outside, linked);

    struct Case {
        QString path;
        bool opened;
        bool askedCloud;
    };
    // One file that may be opened, then one case for each reason to refuse: outside the archive,
    // wrong type, leaving the archive through "..", a link leading out, and a path from another
    // computer. The last one would be allowed but is not there, and it is the only one the cloud
    // is asked for.
    const QList<Case> cases{
        {inside, true, false},
        {QStringLiteral("/usr/bin/env"), false, false},
        {script, false, false},
        {QDir(m_archive).filePath(QStringLiteral("../outside.eml")), false, false},
        {linked, false, false},
        {QStringLiteral("C:/Users/bauleiter/ZARNOVA/Schriftverkehr/a.msg"), false, false},
        {QDir(m_archive).filePath(QStringLiteral("P-12/fehlt.eml")), false, true},
    };
    for (const Case& c : cases) {
        // The records are shared by all cases, so each case starts with empty ones and a closed
        // banner.
        m_opened->clear();
        m_ensureAsked->clear();
        state.closeBanner();
        ProjectMail mail;
        mail.id = QStringLiteral("m1");
        mail.msgPath = c.path;
        state.openArchived(mail);
        settleAll();
        EXPECT_EQ(!m_opened->isEmpty(), c.opened) << c.path.toStdString();
        EXPECT_EQ(!m_ensureAsked->isEmpty(), c.askedCloud) << c.path.toStdString();
        if (!c.opened) {
            ASSERT_TRUE(state.banner()) << c.path.toStdString();
            // The text is the same for every refusal and does not say which rule applied.
            EXPECT_EQ(state.banner()->text, ProjectMailTexts::archivedMissingText());
        }

        // The mailbox cannot show it (no account): the archived file stands in when it may.
        m_opened->clear();
        state.closeBanner();
        const int actions = state.actionsEnded();
        state.openMail(mail);
        waitFor([&] { return state.actionsEnded(); }, actions);
        EXPECT_EQ(!m_opened->isEmpty(), c.opened) << c.path.toStdString();
        if (!c.opened) {
            ASSERT_TRUE(state.banner());
            // When the archive cannot help either, the user reads why the mailbox failed, not the
            // text about the missing archive file.
            EXPECT_EQ(state.banner()->text, "Es ist noch kein E-Mail-Postfach verbunden.");
        }
    }
}

// Holds "list" until released, for a fetch that is still running when the page moves on.
class HeldMailbox : public ZarnMailboxStandIn {
public:
    HeldMailbox(std::shared_ptr<Mailbox> mailbox, std::shared_ptr<std::latch> gate)
        : ZarnMailboxStandIn(std::move(mailbox)), m_gate(std::move(gate))
    {
    }
    std::vector<OutlookMail> listMails(const QStringList& root, const QString& rootId,
                                       const QString& storeId) const override
    {
        // Waits before the mailbox is read, so the mails are those present after the release. Once
        // the latch is at zero it stays open, and later calls pass without waiting.
        m_gate->wait();
        std::vector<OutlookMail> mails = ZarnMailboxStandIn::listMails(root, rootId, storeId);
        // Only the first project's folder holds mail.
        if (!root.join(QLatin1Char('/')).contains(QLatin1String("P-12")))
            mails.clear();
        return mails;
    }

private:
    // Shared with the test, which releases the latch while a worker is waiting on it.
    std::shared_ptr<std::latch> m_gate;
};

TEST_F(MailPageStateTest, AFetchEndingAfterAProjectSwitchShowsNothingOnTheNewPage)
{
    // Both projects get their folders and a first fetch through the ordinary mailbox, so that
    // later on the slow state only has to open them for a quiet fetch to start.
    ZarnTestDatabase::insertProject(QStringLiteral("p2"));
    ProjectMailPageState state(services());
    MailScriptHost host(state);
    openProject(state);
    ensureNow(state);
    openProject(state, {"p2", "P-13", "Halle"});
    ensureNow(state);
    fetchNow(state, false);
    openProject(state);
    fetchNow(state, true);
    state.closeBanner();
    host.banners.clear();
    // Delivered after those fetches, so the held one has a new mail and would have something to
    // tell.
    deliver(listedMail(QStringLiteral("e1"), QStringLiteral("<a@x>"), QStringLiteral("01 Allgemein"),
                       QStringLiteral("Neu"), m_received));

    auto gate = std::make_shared<std::latch>(1);
    // Has to be set before the slow state takes its services. The first state is no longer used
    // from here on.
    m_makeBridge = [box = m_box, gate] { return std::make_shared<HeldMailbox>(box, gate); };
    ProjectMailPageState slow(services());
    MailScriptHost slowHost(slow);
    openProject(slow);
    // The first project's fetch is now under way and cannot get past the latch, so the switch
    // below surely happens while it runs.
    ASSERT_TRUE(mailSettle([&] { return slow.busy(); }));
    // The held fetch has not reached the mailbox behind it yet. Both fetches are therefore still
    // to come on top of this number, which gives calls + 2 at the end.
    const int calls = m_box->listCalls;
    const int fetches = slow.fetchesEnded();
    openProject(slow, {"p2", "P-13", "Halle"});
    EXPECT_TRUE(slow.busy());
    // Opens the latch for good, so the fetch of the second project is not held up again.
    gate->count_down();
    // The first project's fetch ends, then the second one's quiet fetch runs.
    ASSERT_TRUE(mailSettle([&] { return slow.fetchesEnded() >= fetches + 2; }));
    settleAll();
    EXPECT_EQ(m_box->listCalls, calls + 2);
    EXPECT_TRUE(slowHost.banners.isEmpty()) << slowHost.banners.join(" | ").toStdString();
    EXPECT_FALSE(slow.banner());
    EXPECT_FALSE(slow.busy());
    // The new mail belongs to the first project and must not turn up in the second one's list.
    EXPECT_TRUE(slow.mails().isEmpty());
}

TEST(MailPageTexts, DetailLinesAsThePanelShowsThem)
{
    // Begins with the least a mail can have: no subject, no address and no folder, each with its
    // own replacement text. The fields are then filled in one after another.
    ProjectMail mail;
    mail.senderName = QStringLiteral("Meier");
    mail.receivedAt = ZarnDateTime::local(2025, 3, 7, 9, 5);
    EXPECT_EQ(ProjectMailTexts::subjectText(mail), "(ohne Betreff)");
    EXPECT_EQ(ProjectMailTexts::senderLine(mail), "Von: Meier");
    EXPECT_EQ(ProjectMailTexts::folderLine(mail), "07.03.2025 09:05 · Ordner (Projektordner)");
    mail.senderEmail = QStringLiteral("info@meier.de");
    mail.outlookFolder = QStringLiteral("05 Gewerke/Elektro – Meier");
    EXPECT_EQ(ProjectMailTexts::senderLine(mail), "Von: Meier <info@meier.de>");
    EXPECT_EQ(ProjectMailTexts::folderLine(mail), "07.03.2025 09:05 · Ordner 05 Gewerke/Elektro – Meier");

    struct Preview {
        QString stored;
        QString shown;
    };
    // 598 letters and two blanks make exactly 600 characters. At that length the text is taken as
    // cut off, so its blanks go and " …" is added. The 599 letters below stay as they are. A text
    // of nothing but white space becomes a dash.
    const QString cut = QString(598, QLatin1Char('a')) + QStringLiteral("  ");
    const QList<Preview> previews{
        {cut, QString(598, QLatin1Char('a')) + QStringLiteral(" …")},
        {QString(599, QLatin1Char('b')), QString(599, QLatin1Char('b'))},
        {QStringLiteral("  \n "), QStringLiteral("–")},
        {QStringLiteral(" Guten Tag "), QStringLiteral("Guten Tag")},
    };
    for (const Preview& p : previews)
        EXPECT_EQ(ProjectMailTexts::previewText(p.stored), p.shown) << p.stored.size();

    // A firm outside the participants shows "– keine –".
    ProjectCompany participant;
    participant.company.id = QStringLiteral("c-meier");
    mail.companyId = QStringLiteral("c-alt");
    // Position 0 is the entry for no firm, so the participants begin at 1. A firm that no longer
    // takes part falls back to 0 instead of pointing at somebody else.
    EXPECT_EQ(ProjectMailTexts::companyChoice(mail, {participant}), 0);
    mail.companyId = QStringLiteral("c-meier");
    EXPECT_EQ(ProjectMailTexts::companyChoice(mail, {participant}), 1);

    // For a sent mail the first line names the recipient instead of the sender. Folder and firm
    // share the third line.
    mail.isSent = true;
    mail.recipients = QStringLiteral("bauherr@x.de");
    mail.companyName = QStringLiteral("Meier Elektro");
    const ProjectMailTexts::RowLines row = ProjectMailTexts::rowLines(mail);
    EXPECT_EQ(row.first, "An: bauherr@x.de");
    EXPECT_EQ(row.second, "(ohne Betreff)");
    EXPECT_EQ(row.third, "05 Gewerke/Elektro – Meier · Meier Elektro");
    EXPECT_EQ(row.date, "07.03.2025 09:05");
    EXPECT_EQ(ProjectMailTexts::dateText(ZarnDateTime::local(2025, 12, 31, 23, 59)), "31.12.2025 23:59");
    // A mail without a date gives an empty text and not an invented day.
    EXPECT_EQ(ProjectMailTexts::dateText(ZarnDateTime()), "");
}

TEST(MailPageTexts, LinkCandidatesFilterByLowerCaseLabel)
{
    const QList<ProjectMailRepository::Candidate> all{{"i1", "M-0007 · Riss in Wand"}, {"i2", "R-0012 · Fenster"}};
    // An empty search text lets every candidate through.
    EXPECT_EQ(ProjectMailTexts::filterCandidates(all, {}).size(), 2);
    // The search text is given in capitals and the label holds "Riss", so both sides have to be
    // compared in the same case.
    ASSERT_EQ(ProjectMailTexts::filterCandidates(all, QStringLiteral("RISS")).size(), 1);
    EXPECT_EQ(ProjectMailTexts::filterCandidates(all, QStringLiteral("riss")).first().id, "i1");
    EXPECT_TRUE(ProjectMailTexts::filterCandidates(all, QStringLiteral("dach")).isEmpty());
}

} // namespace
