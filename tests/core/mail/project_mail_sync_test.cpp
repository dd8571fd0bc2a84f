#include "core/mail/project_mail_sync.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"
#include "support/mail_filing.h"
#include "support/saved_env.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using ZarnMailFiling::listedMail;

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// mailbox.
class ProjectMailSyncTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        // Number and name have to match the literals that ensure() and fetch() pass in; P-12 also
        // becomes the first directory below the archive.
        db().execute(QStringLiteral("UPDATE projects SET number = 'P-12', name = 'Turnhalle' WHERE id = 'p1'"));
        // Later tests rely on these values: a mail in "Elektro – Meier" and one from another
        // address at meier-elektro.de are both expected to end up with this firm's id.
        m_meier = ZarnMailFiling::addFirm(QStringLiteral("p1"), QStringLiteral("Meier Elektro GmbH"),
                                          QStringLiteral("Meier"), QStringLiteral("info@meier-elektro.de"),
                                          ProjectCompanyRole::contractor, QStringLiteral("Elektro"));
        m_archive = QDir(ZarnTestEnv::freshDir(QStringLiteral("mailsync"))).filePath(QStringLiteral("Schriftverkehr"));
    }

    // Builds a new sync object per call, so whatever carries over between two fetches comes from
    // the database, the archive or the shared mailbox, not from the object.
    ProjectMailSync filing() const { return ProjectMailSync(std::make_shared<ZarnMailboxStandIn>(m_box), m_archive); }

    MailEnsureResult ensure(const QString& name = QStringLiteral("Turnhalle")) const
    {
        // Turns the callback interface into a plain return value; a reported failure surfaces as a
        // ZarnError, which failureOf() relies on. The sync object is a temporary that ends with
        // the statement, so later callbacks must not depend on it.
        return ZarnMailFiling::await<MailEnsureResult>([&](QObject* context, auto done, auto failed) {
            filing().ensureFolders(context, QStringLiteral("p1"), QStringLiteral("P-12"), name, done, failed);
        });
    }

    MailSyncResult fetch(const ProjectMailSync& sync) const
    {
        return ZarnMailFiling::await<MailSyncResult>([&](QObject* context, auto done, auto failed) {
            sync.sync(context, QStringLiteral("p1"), QStringLiteral("P-12"), QStringLiteral("Turnhalle"), done, failed);
        });
    }
    MailSyncResult fetch() const { return fetch(filing()); }

    // Returns the message of the ZarnError that the call throws. Without one it returns a text
    // that matches no expected message, so the comparison fails readably; other exceptions pass
    // through.
    static QString failureOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const ZarnError& error) {
            return error.message();
        }
        return QStringLiteral("(kein Fehler)");
    }

    static QVariant column(const QString& key, const char* name)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text and must be
        // a literal from the test. The key is bound. It is the trimmed message id, or the entry id
        // for a mail without one.
        return scalar(QStringLiteral("SELECT %1 FROM project_mails WHERE message_key = ?").arg(QLatin1String(name)),
                      {key});
    }

    void deliver(const OutlookMail& mail)
    {
        // The lock guards the list that the sync objects read as well. Delivery order matters: of
        // two copies of a mail, the later one decides the folder.
        std::lock_guard guard(m_box->lock);
        m_box->mails.push_back(mail);
    }

    std::shared_ptr<ZarnMailboxStandIn::Mailbox> m_box = std::make_shared<ZarnMailboxStandIn::Mailbox>();
    QString m_archive;
    QString m_meier;
    // A fixed local time, so that archive names begin with 2025-03-07_0905.
    const ZarnDateTime m_received = ZarnDateTime::local(2025, 3, 7, 9, 5);
};

TEST_F(ProjectMailSyncTest, ArchivePathsStayBelowTheArchive)
{
    struct Case {
        QString number;
        QString folder;
        QString subject;
        QString expected; // below the archive
    };
    // The rows cover separators inside a subject, empty parts with their fallback names, dot
    // segments turned into "_", reserved Windows device names prefixed with "_" even before an
    // extension, trailing dots and blanks dropped, and a subject cut to 80 characters. For
    // example, number ".." with folder "../../x" gives _/_/_/x, so no part can climb out. COM0
    // stays as it is, while LPT9 becomes _LPT9.
    const std::vector<Case> cases = {
        {"P-12", "05 Gewerke/Fenster – Huber", "Angebot: Fenster / Türen",
         "P-12/05 Gewerke/Fenster – Huber/2025-03-07_0905_Angebot Fenster Türen"},
        {"", "", "", "ohne Betreff/01 Allgemein/2025-03-07_0905_ohne Betreff"},
        {"..", "../../x", "CON", "_/_/_/x/2025-03-07_0905__CON"},
        {".", "./con.txt/LPT9 ", "nul.eml", "_/_/_con.txt/_LPT9/2025-03-07_0905__nul.eml"},
        {"P.", "a.. /COM0/ . .", "Frage?\t\r\nAntwort ...", "P/a/COM0/_/2025-03-07_0905_Frage Antwort"},
        {"P-1", "05 Gewerke", QString(100, QLatin1Char('x')), "P-1/05 Gewerke/2025-03-07_0905_" + QString(80, 'x')},
    };
    const ProjectMailSync sync = filing();
    for (const Case& c : cases) {
        const QString path = sync.msgPathFor(c.number, listedMail("e", "m", c.folder, c.subject, m_received));
        EXPECT_EQ(path,
                  QDir::cleanPath(m_archive + QLatin1Char('/') + c.expected) + ProjectMailSync::archiveExtension())
            << c.folder.toStdString();
        EXPECT_TRUE(sync.isInsideArchive(path)) << path.toStdString();
    }
    // The cut at 51 leaves 50 letters and a blank, so the blank has to be trimmed after cutting,
    // not just before.
    EXPECT_EQ(ProjectMailSync::safe(QString(50, QLatin1Char('y')) + QStringLiteral("  z"), 51), QString(50, 'y'));
    // The archive directory itself does not count as inside. The path with "2" appended shares the
    // archive's text prefix but is a sibling, so a bare prefix comparison would wrongly accept it.
    for (const QString& outside : {m_archive, m_archive + QStringLiteral("/../x.eml"),
                                   m_archive + QStringLiteral("2/x.eml"), QStringLiteral("/tmp/x.eml")})
        EXPECT_FALSE(sync.isInsideArchive(outside)) << outside.toStdString();
}

TEST_F(ProjectMailSyncTest, AFetchBeforeTheFoldersExistIsRefusedAndStoresNothing)
{
    EXPECT_EQ(failureOf([&] { fetch(); }), ProjectMailSync::notCreatedText());
    // The refusal comes before the mailbox is asked for its mails.
    EXPECT_EQ(m_box->listCalls, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mail_settings").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mails").toInt(), 0);
}

TEST_F(ProjectMailSyncTest, TheProjectFolderKeepsItsNamesAndNewFirmsGetTheirFolders)
{
    const MailEnsureResult first = ensure();
    EXPECT_EQ(first.folders.created, 8);
    EXPECT_EQ(first.plan.root, (QStringList{"Projekte", "P-12 Turnhalle"}));
    const std::optional<ProjectMailSettings> settings = ProjectMailRepository().settings(QStringLiteral("p1"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->rootFolders, first.plan.root);
    EXPECT_EQ(settings->rootEntryId, QStringLiteral("id:Projekte/P-12 Turnhalle"));
    EXPECT_EQ(scalar("SELECT root_path FROM project_mail_settings").toString(),
              QStringLiteral("Projekte/P-12 Turnhalle"));

    ZarnMailFiling::addFirm(QStringLiteral("p1"), QStringLiteral("Huber Fenster"), QStringLiteral("Huber"), {},
                            ProjectCompanyRole::contractor, QStringLiteral("Fenster"));
    // The project's new name does not rename the root: the stored root folders win over the name
    // passed in. The one created folder is the new firm's.
    const MailEnsureResult renamed = ensure(QStringLiteral("Sporthalle"));
    EXPECT_EQ(renamed.folders.created, 1);
    EXPECT_EQ(renamed.plan.root, first.plan.root);
}

TEST_F(ProjectMailSyncTest, CopiesAndMailsWithoutMessageIdAreFiledByTheirKey)
{
    ensure();
    deliver(listedMail("e1", " <m1@x> ", "05 Gewerke/Elektro – Meier", "Angebot", m_received));
    deliver(listedMail("e2", "<m1@x>", "02 Bauherr", "Angebot", m_received));
    deliver(listedMail("e3", "", "", "Ohne Kennung", m_received, QStringLiteral("lager@meier-elektro.de")));
    // With neither message id nor entry id there is no key to file this mail under, so it appears
    // in no count below.
    deliver(listedMail("", "", "", "Kein Schlüssel", m_received));
    const MailSyncResult first = fetch();
    // The two new rows are <m1@x> and e3. The second copy has the same id once blanks are trimmed,
    // so it counts as re-sorted, not as new.
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(first.resorted, 1);
    EXPECT_EQ(first.summary(), QStringLiteral("2 neu · 1 umsortiert"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mails").toInt(), 2);
    // The later copy decides the folder and keeps its archive file; the firm of the first stays.
    EXPECT_EQ(column("<m1@x>", "outlook_folder").toString(), QStringLiteral("02 Bauherr"));
    EXPECT_EQ(column("<m1@x>", "category").toString(), QStringLiteral("bauherr"));
    EXPECT_EQ(column("<m1@x>", "company_id").toString(), m_meier);
    EXPECT_EQ(column("<m1@x>", "msg_path").toString(), m_archive +
                                                           QStringLiteral("/P-12/02 Bauherr/2025-03-07_0905_Angebot") +
                                                           ProjectMailSync::archiveExtension());
    // Three of the four delivered mails are saved: both copies of <m1@x> and e3.
    EXPECT_EQ(m_box->savedFiles, 3);
    // Without a folder the firm follows from the sender: lager@ is not the stored address, but it
    // shares the domain.
    EXPECT_EQ(column("e3", "company_id").toString(), m_meier);
    EXPECT_EQ(column("e3", "category").toString(), QStringLiteral("allgemein"));

    // Another entry id for the mail without message id files it again.
    {
        std::lock_guard guard(m_box->lock);
        m_box->mails[2].entryId = QStringLiteral("e3b");
    }
    // The row under the old key e3 stays, which makes three rows.
    EXPECT_EQ(fetch().added, 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mails").toInt(), 3);
}

TEST_F(ProjectMailSyncTest, MailsThatCannotBeArchivedAreRecordedAndTriedAgain)
{
    ensure();
    deliver(listedMail("e1", "<m1@x>", "01 Allgemein", "Protokoll", m_received));
    deliver(listedMail("e2", "<m2@x>", "01 Allgemein", "Plan", m_received));
    m_box->unsaveable.insert(QStringLiteral("e2"));
    const MailSyncResult first = fetch();
    EXPECT_EQ(first.errors, QStringList{QStringLiteral("Die Mail ist gesperrt.")});
    // A mail that cannot be saved still gets its row and counts as new; its empty msg_path marks
    // it for another try.
    EXPECT_EQ(first.summary(), QStringLiteral("2 neu · 1 nicht gespeichert"));
    EXPECT_EQ(column("<m2@x>", "msg_path").toString(), QString());
    EXPECT_EQ(ProjectMailRepository().settings(QStringLiteral("p1"))->lastNote, first.summary());

    m_box->unsaveable.clear();
    // This time the archiving call fails as a whole. One mail was waiting, so one is counted as
    // not saved, and the fetch still returns a result instead of throwing.
    m_box->failures.insert(QStringLiteral("saveMany"), QStringLiteral("Das Postfach ist voll."));
    const MailSyncResult failed = fetch();
    EXPECT_EQ(failed.errors, QStringList{QStringLiteral("Das Postfach ist voll.")});
    EXPECT_EQ(failed.summary(), QStringLiteral("keine neuen Mails · 1 nicht gespeichert"));

    m_box->failures.clear();
    EXPECT_EQ(fetch().summary(), QStringLiteral("keine neuen Mails"));
    EXPECT_TRUE(QFileInfo::exists(column("<m2@x>", "msg_path").toString()));
    // One file from the first fetch and one from this retry; the mail already archived is not
    // saved again.
    EXPECT_EQ(m_box->savedFiles, 2);
    // Nothing queued: no archiving call.
    const int calls = m_box->saveCalls;
    fetch();
    EXPECT_EQ(m_box->saveCalls, calls);
}

TEST_F(ProjectMailSyncTest, AnUnreachableMailboxLeavesTheSettingsAsTheyWere)
{
    ensure();
    deliver(listedMail("e1", "<m1@x>", "", "Erste", m_received));
    fetch();
    const std::optional<ProjectMailSettings> before = ProjectMailRepository().settings(QStringLiteral("p1"));
    m_box->failures.insert(QStringLiteral("list"), QStringLiteral("Outlook antwortet nicht."));
    deliver(listedMail("e2", "<m2@x>", "", "Zweite", m_received));
    EXPECT_EQ(failureOf([&] { fetch(); }), QStringLiteral("Outlook antwortet nicht."));
    const std::optional<ProjectMailSettings> after = ProjectMailRepository().settings(QStringLiteral("p1"));
    // A failed listing must not move the time of the last sync or replace its note, which still
    // reads "1 neu" from the first fetch.
    EXPECT_EQ(after->lastSyncAt, before->lastSyncAt);
    EXPECT_EQ(after->lastNote, QStringLiteral("1 neu"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mails").toInt(), 1);

#ifndef Q_OS_WIN
    // The real bridge without its program: its own sentence, and the settings stay.
    ZarnSavedEnv env{"ZARNOVA_MAIL_BRIDGE"};
    qputenv("ZARNOVA_MAIL_BRIDGE", "");
    MailAccount account;
    account.host = QStringLiteral("127.0.0.1");
    account.user = QStringLiteral("bauleitung");
    // The real bridge gets a fresh tools directory, so its helper program cannot be found there.
    const ProjectMailSync real(
        std::make_shared<PowerShellOutlookBridge>(ZarnTestEnv::freshDir(QStringLiteral("tools")), account), m_archive);
    EXPECT_EQ(failureOf([&] { fetch(real); }),
              QStringLiteral(
                  "Das Mail-Hilfsprogramm wurde nicht gefunden – das E-Mail-Postfach kann nicht angesprochen werden."));
    EXPECT_EQ(ProjectMailRepository().settings(QStringLiteral("p1"))->lastSyncAt, before->lastSyncAt);
#endif
}

} // namespace
