/*
 * These tests follow project mails from a fetch into the database and out again as lists, counts
 * and links. upsert takes a fetched mail and recognises it by project and message key; list
 * returns the stored mails with firm name, attachment names and links attached. Links join a mail
 * to issues, invoices or change orders, and their labels are built from the target's row when
 * read. The remaining tests cover the fetch settings per project and the zarn_lower SQL function.
 * Several of them write rows by SQL to reach states the repository calls here do not produce.
 */
#include "core/data/site_records/project_mail_repository.h"
#include "core/util/zarn_error.h"
#include "support/database_fixture.h"

#include <QStringList>

namespace {

using ZarnTestDatabase::insertRow;

class ProjectMailRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
    }

    // A received mail in p1 with no firm and no attachments; the tests change single fields from
    // there. The entry id follows from the key, so a different one shows that an update took
    // place.
    static ProjectMailRepository::FetchedMail mail(const QString& key,
                                                   const QString& subject = QStringLiteral("Betreff"))
    {
        ProjectMailRepository::FetchedMail m;
        m.projectId = QStringLiteral("p1");
        m.messageKey = key;
        m.entryId = QStringLiteral("entry-") + key;
        m.folder = QStringLiteral("Projekt/Bauherr");
        m.category = MailCategory::bauherr;
        m.subject = subject;
        m.senderName = QStringLiteral("Anna Muster");
        m.senderEmail = QStringLiteral("anna@muster.li");
        m.receivedAt = ZarnDateTime::utc(2025, 3, 5, 8, 0);
        return m;
    }

    // Needed because upsert reports just whether the mail was new, not its id. The key is looked
    // up without a project, so use it for keys that exist in one project.
    static QString idOf(const QString& key)
    {
        return scalar("SELECT id FROM project_mails WHERE message_key = ?", {key}).toString();
    }

    // Reduces a list to its subjects in the order given, so one comparison checks both the
    // selection and the sorting.
    static QStringList subjects(const QList<ProjectMail>& mails)
    {
        QStringList out;
        for (const ProjectMail& m : mails)
            out << m.subject;
        return out;
    }

    // Writes the issue straight to its table, as a link label needs no more than kind, number and
    // title.
    static void insertIssue(const QString& id, const QString& kind, int number, const QString& title)
    {
        insertRow(db(), "project_issues",
                  {{"id", id}, {"project_id", "p1"}, {"kind", kind}, {"sequence_number", number}, {"title", title}});
    }

    ProjectMailRepository repository;
};

TEST_F(ProjectMailRepositoryTest, TheSameKeyFromAnotherFolderMovesTheMailAndKeepsTheFirmTheUserChose)
{
    ProjectMailRepository::FetchedMail first = mail("k1");
    first.attachmentNames = {"Plan A-101.pdf"};
    first.isSent = true;
    ASSERT_TRUE(repository.upsert(first));
    const QString id = idOf("k1");
    EXPECT_TRUE(id.startsWith("mail-"));
    // Stands for the user's choice; the second fetch brings another firm and must not overwrite
    // it.
    repository.setCompany(id, QStringLiteral("firm-user"));
    repository.setMsgPath(id, QStringLiteral("C:/Mails/k1.msg"));

    // The same key with another folder, category, entry id, subject and firm, and without
    // attachments. The first three must be taken over; the stored subject, firm, attachment names
    // and message path must stay.
    ProjectMailRepository::FetchedMail again = mail("k1", QStringLiteral("Anderer Betreff"));
    again.folder = QStringLiteral("Projekt/Intern");
    again.category = MailCategory::intern;
    again.entryId = QStringLiteral("entry-new");
    again.companyId = QStringLiteral("firm-sync");
    // False means the mail was already known and its row was updated; true is returned for a new
    // row.
    EXPECT_FALSE(repository.upsert(again));

    const std::optional<ZarnRow> row = repository.byKey("p1", "k1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("id"), id);
    EXPECT_EQ(row->text("outlook_folder"), "Projekt/Intern");
    EXPECT_EQ(row->text("category"), "intern");
    EXPECT_EQ(row->text("entry_id"), "entry-new");
    EXPECT_EQ(row->text("company_id"), "firm-user");
    EXPECT_EQ(row->text("subject"), "Betreff");
    EXPECT_EQ(row->text("msg_path"), "C:/Mails/k1.msg");
    EXPECT_EQ(row->text("attachment_names"), R"(["Plan A-101.pdf"])");
    EXPECT_EQ(row->text("received_at"), "2025-03-05T08:00:00.000Z");
    EXPECT_EQ(row->int64("is_sent"), 1);
    // The key counts within its project, so p2 does not find the mail of p1.
    EXPECT_FALSE(repository.byKey("p2", "k1"));

    // A mail without a firm takes the one the fetch brings.
    repository.setCompany(id, std::nullopt);
    EXPECT_FALSE(repository.upsert(again));
    EXPECT_EQ(repository.byKey("p1", "k1")->text("company_id"), "firm-sync");
}

TEST_F(ProjectMailRepositoryTest, ListFiltersByCategoryAndSearchesAcrossCaseAndTheAttachmentNames)
{
    // The mail stores the firm's id; this row supplies the name that list returns with it.
    insertRow(db(), "companies", {{"id", "firm-1"}, {"name", "Müller Bau AG"}});
    // The mails are stored as a, b, c but received on 1, 3 and 2 March, so newest first gives b,
    // c, a, which differs from the order of insertion.
    ProjectMailRepository::FetchedMail a = mail("a", QStringLiteral("Baustelle MÜLLER"));
    a.receivedAt = ZarnDateTime::utc(2025, 3, 1);
    a.companyId = QStringLiteral("firm-1");
    ProjectMailRepository::FetchedMail b = mail("b", QStringLiteral("Rechnung 50%"));
    b.receivedAt = ZarnDateTime::utc(2025, 3, 3);
    b.attachmentNames = {"Schlussrechnung_Öko.pdf"};
    b.category = MailCategory::gewerke;
    ProjectMailRepository::FetchedMail c = mail("c", QStringLiteral("Rechnung 50 Stück"));
    c.receivedAt = ZarnDateTime::utc(2025, 3, 2);
    // Its subject would match the search for müller, so it shows up at once if the project filter
    // is missing.
    ProjectMailRepository::FetchedMail other = mail("x", QStringLiteral("Baustelle Müller"));
    other.projectId = QStringLiteral("p2");
    for (const auto& m : {a, b, c, other})
        ASSERT_TRUE(repository.upsert(m));

    // Blank search text means no search, and spaces around a word are dropped. Percent sign and
    // underscore are matched literally: \"50%\" must not find \"Rechnung 50 Stück\", and
    // \"rechnung_\" matches inside Schlussrechnung_Öko.pdf but in no subject. The sender address
    // is searched as well, which is why ANNA@MUSTER finds the three mails of p1.
    const struct {
        std::optional<MailCategory> category;
        const char* search;
        QStringList subjects;
    } cases[] = {
        {std::nullopt, "   ", {"Rechnung 50%", "Rechnung 50 Stück", "Baustelle MÜLLER"}},
        {MailCategory::bauherr, "", {"Rechnung 50 Stück", "Baustelle MÜLLER"}},
        {std::nullopt, " müller ", {"Baustelle MÜLLER"}},
        {std::nullopt, "schlussrechnung_öko", {"Rechnung 50%"}},
        {std::nullopt, "50%", {"Rechnung 50%"}},       // the wildcard is a plain character
        {std::nullopt, "rechnung_", {"Rechnung 50%"}}, // through the attachment name only
        {std::nullopt, "ANNA@MUSTER", {"Rechnung 50%", "Rechnung 50 Stück", "Baustelle MÜLLER"}},
        {MailCategory::intern, "", {}},
    };
    for (const auto& t : cases)
        EXPECT_EQ(subjects(repository.list("p1", t.category, t.search)), t.subjects) << t.search;

    const QList<ProjectMail> listed = repository.list("p1");
    // Mail a is the oldest and so comes last; it is also the one with a firm.
    const ProjectMail& withFirm = listed.last();
    EXPECT_EQ(withFirm.companyName, "Müller Bau AG");
    // The time is stored in UTC and handed out as local time; the next check shows that the
    // instant is the same.
    EXPECT_FALSE(withFirm.receivedAt.isUtc());
    EXPECT_EQ(withFirm.receivedAt, ZarnDateTime::utc(2025, 3, 1));
    EXPECT_FALSE(listed.first().companyName);
    EXPECT_EQ(listed.first().attachmentNames, QStringList{"Schlussrechnung_Öko.pdf"});
}

TEST_F(ProjectMailRepositoryTest, AnUnreadableReceivedTimeReadsAsNowAndBrokenAttachmentsFailTheRead)
{
    ASSERT_TRUE(repository.upsert(mail("a")));
    db().execute("UPDATE project_mails SET received_at = 'gestern'");
    // The fallback is the current time, so the clock must stand still for the value to be
    // comparable.
    const ZarnClock::Override clock(ZarnDateTime::utc(2025, 7, 1, 10));
    EXPECT_EQ(repository.list("p1").first().receivedAt, ZarnDateTime::utc(2025, 7, 1, 10));

    // An empty object is valid JSON but not a list of names. Unlike the unreadable time, it has no
    // fallback and list throws.
    db().execute("UPDATE project_mails SET attachment_names = '{}'");
    EXPECT_THROW(repository.list("p1"), ZarnError);
}

TEST_F(ProjectMailRepositoryTest, CountsGroupTheProjectsMailsByCategory)
{
    EXPECT_TRUE(repository.counts("p1").isEmpty());
    ProjectMailRepository::FetchedMail b = mail("b");
    b.category = MailCategory::gewerke;
    for (const auto& m : {mail("a"), b, mail("c")})
        repository.upsert(m);
    // Categories without mails are absent from the map instead of being counted as zero, so
    // callers have to expect missing keys.
    EXPECT_EQ(repository.counts("p1"), (QMap<QString, int>{{"bauherr", 2}, {"gewerke", 1}}));
    EXPECT_TRUE(repository.counts("p2").isEmpty());
}

TEST_F(ProjectMailRepositoryTest, LinksCarryTheLabelsTheDatabaseBuildsAndComeBackAfterUnlinkAsNewRows)
{
    repository.upsert(mail("a"));
    const QString mailId = idOf("a");
    // The label has four digits: 12345 is cut to its last four, giving M-2345, while 12 is padded
    // to R-0012. The letter in front follows the kind.
    insertIssue("i-defect", "defect", 12345, "Riss in Wand");
    insertIssue("i-rfi", "rfi", 12, "Frage Fenster");
    insertIssue("i-task", "task", 7, "Aufgabe");
    repository.link("p1", mailId, "issue", "i-defect");
    repository.link("p1", mailId, "issue", "i-rfi");
    // No issue has this id. The link is stored and listed all the same, with an empty label.
    repository.link("p1", mailId, "issue", "i-gone");

    QList<ProjectMailLink> links = repository.list("p1").first().links;
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].label, "M-2345 · Riss in Wand");
    EXPECT_EQ(links[0].type, "issue");
    EXPECT_EQ(links[1].label, "R-0012 · Frage Fenster");
    EXPECT_EQ(links[2].id, "i-gone");
    EXPECT_EQ(links[2].label, "");

    const QString firstId = scalar("SELECT id FROM zarn_entity_links WHERE target_id = 'i-defect'").toString();
    EXPECT_TRUE(firstId.startsWith("link-mail-"));
    // Joins time and id into one text, so a single comparison shows whether linking again has
    // replaced the row or renewed its time.
    const QString before =
        scalar("SELECT created_at || id FROM zarn_entity_links WHERE target_id = 'i-defect'").toString();
    repository.link("p1", mailId, "issue", "i-defect");
    // changes() gives the row count of the connection's latest insert, update or delete, so it has
    // to be asked before anything else is written.
    EXPECT_EQ(scalar("SELECT changes()").toInt(), 0);
    EXPECT_EQ(scalar("SELECT created_at || id FROM zarn_entity_links WHERE target_id = 'i-defect'").toString(), before);

    repository.unlink("p1", mailId, "issue", "i-defect");
    // Counts rows whatever their deleted_at says, so this shows that unlink removes the row
    // itself. The link made next is therefore a new row with a new id.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM zarn_entity_links WHERE target_id = 'i-defect'").toInt(), 0);
    repository.link("p1", mailId, "issue", "i-defect");
    EXPECT_NE(scalar("SELECT id FROM zarn_entity_links WHERE target_id = 'i-defect'").toString(), firstId);

    // A link removed by another writer (soft deletion) is made live again, not duplicated.
    db().execute("UPDATE zarn_entity_links SET deleted_at = '2025-01-01' WHERE target_id = 'i-rfi'");
    // The softly deleted link is hidden, which leaves i-defect and i-gone.
    EXPECT_EQ(repository.list("p1").first().links.size(), 2);
    repository.link("p1", mailId, "issue", "i-rfi");
    EXPECT_EQ(repository.list("p1").first().links.size(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM zarn_entity_links WHERE target_id = 'i-rfi'").toInt(), 1);

    // Candidates are the existing issues, linked or not, so i-gone is not among them. They carry
    // the same kind of label as the links.
    const QList<ProjectMailRepository::Candidate> candidates = repository.linkCandidates("p1", "issue");
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0].id, "i-defect");
    EXPECT_EQ(candidates[2].label, "A-0007 · Aufgabe");
    // The project has neither documents nor change orders, and both types give an empty list
    // instead of an error.
    EXPECT_TRUE(repository.linkCandidates("p1", "document").isEmpty());
    EXPECT_TRUE(repository.linkCandidates("p1", "change").isEmpty());
}

TEST_F(ProjectMailRepositoryTest, LinksMadeWithinOneMillisecondKeepTheOrderTheyWereMadeIn)
{
    repository.upsert(mail("a"));
    const QString mailId = idOf("a");
    insertIssue("i-1", "defect", 1, "Erste");
    insertIssue("i-2", "defect", 2, "Zweite");
    insertIssue("i-3", "defect", 3, "Dritte");
    // The first at a whole millisecond (stored without microseconds), the next two 500 and 501 µs on.
    const qint64 start = ZarnDateTime::utc(2025, 7, 1, 10).microsSinceEpoch() + 123000;
    for (const auto& [target, micros] : {std::pair{"i-1", 0}, {"i-2", 500}, {"i-3", 501}}) {
        // The override takes a function returning microseconds since the epoch and lasts for one
        // pass, so each link gets its own instant.
        const ZarnClock::Override clock([at = start + micros] { return at; });
        repository.link("p1", mailId, "issue", target);
    }

    const QList<ProjectMail> mails = repository.list("p1");
    QStringList order;
    for (const ProjectMailLink& link : mails.first().links)
        order << link.id;
    EXPECT_EQ(order, (QStringList{"i-1", "i-2", "i-3"}));
}

TEST_F(ProjectMailRepositoryTest, ChangeOrdersAndInvoicesAreLabelledWithCodeAndTitleNewestFirst)
{
    // Only the label columns matter here; the contract chain behind them does not.
    db().execute("PRAGMA foreign_keys = OFF");
    insertRow(db(), "ava_change_orders",
              {{"id", "co-1"},
               {"project_id", "p1"},
               {"code", "NT-01"},
               {"title", "Mehrmengen"},
               {"created_at", "2025-01-01"}});
    insertRow(
        db(), "ava_change_orders",
        {{"id", "co-2"}, {"project_id", "p1"}, {"code", "NT-02"}, {"title", "Zusatz"}, {"created_at", "2025-02-01"}});
    insertRow(db(), "ava_invoices",
              {{"id", "inv-1"}, {"project_id", "p1"}, {"code", "R-01"}, {"title", "1. Teilrechnung"}});
    // Back on before the repository is used. SQLite does not check existing rows when enforcement
    // is switched on, so the rows above remain.
    db().execute("PRAGMA foreign_keys = ON");
    repository.upsert(mail("a"));
    repository.link("p1", idOf("a"), "invoice", "inv-1");

    const QList<ProjectMailRepository::Candidate> changes = repository.linkCandidates("p1", "change");
    ASSERT_EQ(changes.size(), 2);
    // NT-02 was created in February and NT-01 in January, so the newer one leads although it has
    // the higher code.
    EXPECT_EQ(changes[0].label, "NT-02 · Zusatz");
    EXPECT_EQ(repository.list("p1").first().links.first().label, "R-01 · 1. Teilrechnung");
}

TEST_F(ProjectMailRepositoryTest, SettingsKeepTheLastFetchWhenTheFolderTreeIsSavedAgain)
{
    EXPECT_FALSE(repository.settings("p1"));
    // Without saved settings there is no row to note the fetch in, and markSynced must not create
    // one.
    repository.markSynced("p1", "nichts");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM project_mail_settings").toInt(), 0);

    repository.saveSettings("p1", {"Postfach", "Projekte", "P1 Neubau"}, "root-1", "\\\\Postfach\\Projekte", "store-1");
    {
        // Fixes the time that markSynced records; the block ends the override before the settings
        // are saved again.
        const ZarnClock::Override clock(ZarnDateTime::utc(2025, 4, 2, 9));
        repository.markSynced("p1", "3 neue Mails");
    }
    // Replaces the folders, path and both ids, while the time and note of the last fetch stay, as
    // they belong to the fetch and not to the form.
    repository.saveSettings("p1", {"Postfach", "P1"}, "root-2", "\\\\Postfach\\P1", "store-2");

    const std::optional<ProjectMailSettings> settings = repository.settings("p1");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->rootFolders, QStringList({"Postfach", "P1"}));
    EXPECT_EQ(settings->rootEntryId, "root-2");
    EXPECT_EQ(settings->storeId, "store-2");
    EXPECT_EQ(settings->lastNote, "3 neue Mails");
    EXPECT_EQ(settings->lastSyncAt, ZarnDateTime::utc(2025, 4, 2, 9));
    EXPECT_FALSE(settings->lastSyncAt->isUtc());
    EXPECT_EQ(scalar("SELECT root_path FROM project_mail_settings").toString(), "\\\\Postfach\\P1");
}

// Runs without the fixture, so it opens a fresh database itself and resets the shared instance at
// the end.
TEST(ZarnLower, FoldsEveryLetterAndLeavesNullAlone)
{
    ZarnTestDatabase::fresh();
    ZarnConnection& db = ZarnDatabase::instance().database();
    // Umlauts and accented capitals are folded too, while ß is already a small letter and stays.
    EXPECT_EQ(db.scalar("SELECT zarn_lower(?)", {QStringLiteral("MÜLLER ÄÖ ÉÇ Straße ABC")}).toString(),
              "müller äö éç straße abc");
    // NULL must stay NULL and not turn into an empty text, as with SQLite's own lower.
    EXPECT_TRUE(db.scalar("SELECT zarn_lower(NULL)").isNull());
    EXPECT_EQ(db.scalar("SELECT lower('MÜLLER')").toString(), "mÜller"); // why it exists
    ZarnDatabase::instance().resetForTests();
}

} // namespace
