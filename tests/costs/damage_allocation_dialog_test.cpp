/*
 * Tests how damage to one firm's work is charged to the firm that caused it: a pair of change
 * orders, then an optional notice with a letter, a mail draft and a record. DamageDialogDriver
 * fills the dialog from a script and returns what appeared, which messages came and which files
 * were opened; the tests compare that with the rows in the database. Further tests cover the list
 * of notices and its text helpers, the way the page hands both dialogs to its host, and the
 * message shown in the real shell. Numbers such as NT-005 depend on the change orders seeded
 * beforehand.
 */
#include "costs/controlling/damage_allocation_dialog.h"
#include "costs/controlling/notices_dialog.h"

#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/templates/template_store.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_path.h"
#include "costs/ava_page.h"
#include "costs/ava_page_state.h"
#include "costs/ava_test_support.h"
#include "shell/shell_main_window.h"
#include "shell/shell_support.h"
#include "support/cost_fixture.h"
#include "support/damage_dialog_driver.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

using ZarnTestIds::project;
const QString screed = QStringLiteral("ZRNV-000002");
const QString plaster = QStringLiteral("ZRNV-000003");

// Seeds two cost items and a project for the dialog tests, without any contract. Tests add
// contracts themselves, since their number decides whether the dialog opens at all.
class DamageAllocationDialogTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{screed, "Estrich"}, {plaster, "Putz"}});
        fixture.project(QStringLiteral("24-001"), QStringLiteral("Wohnbau Nord"));
        // The current user's name comes back in the tests as creator of the link and the notice,
        // as sender in the letter and as the person who marked a notice as sent.
        CurrentUser::save(QStringLiteral("Anna Bauleitung"));
        window.show();
    }
    void TearDown() override
    {
        // `window` is a member and lives longer than TearDown(), so dialogs left open would
        // outlast the database. They are deleted here, before the base class cleans up.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                delete top;
        ZarnDatabaseFixture::TearDown();
    }
    // A contract dated `day` of March 2026.
    CostFixture::Chain contract(const QString& bidder, int day)
    {
        const CostFixture::Chain chain = fixture.contract(QStringLiteral("active"), bidder, 10000);
        // The date is set by SQL after the contract exists. The day is padded to two digits, so 2
        // gives 2026-03-02T08:00:00Z, and different days fix which contract is the newest.
        db().execute(QStringLiteral("UPDATE ava_contracts SET contract_date = ? WHERE id = ?"),
                     {QStringLiteral("2026-03-%1T08:00:00Z").arg(day, 2, 10, QLatin1Char('0')), chain.contractId});
        return chain;
    }
    QString code(const CostFixture::Chain& chain) const
    {
        return scalar(QStringLiteral("SELECT contract_code FROM ava_contracts WHERE id = ?"), {chain.contractId})
            .toString();
    }
    // Huber (AU-001) and Berger (AU-002, the newer, with plaster and an address).
    void twoFirms()
    {
        // The order of creation gives the contract codes, the day gives the age. Both matter to
        // the tests, so new firms should be added after these two.
        huber = contract(QStringLiteral("Estrich Huber"), 1);
        berger = contract(QStringLiteral("Installateur Berger"), 2);
        fixture.contractItem(berger, plaster, 5000);
        db().execute(QStringLiteral("UPDATE ava_bidders SET email = 'office@berger.at' WHERE name = ?"),
                     {QStringLiteral("Installateur Berger")});
        // Three change orders exist before any allocation. The next one therefore gets NT-004 for
        // the claim and NT-005 for the charge, and a count of 3 later means that nothing was
        // added.
        for (int i = 0; i < 3; ++i)
            fixture.changeOrder(huber, QStringLiteral("open"), screed, 100);
    }
    // A complete, valid input with Huber as the damaged firm and Berger as the causer. Tests
    // change a field or two of it, so an error can be traced to that change. twoFirms() has to run
    // first where the contract codes are needed.
    DamageDialogScript script() const
    {
        DamageDialogScript s;
        s.claimCode = code(huber);
        s.chargeCode = code(berger);
        s.title = QStringLiteral("Estrich erneuern");
        s.amount = QStringLiteral("1.234,50 €");
        s.cause = QStringLiteral("Leitung im Bad angebohrt");
        s.position = CostPositionOption{screed, screed, QStringLiteral("Estrich"), 0};
        return s;
    }
    DamageDialogRun run(const DamageDialogScript& s)
    {
        return DamageDialogDriver::run(&window, {project, QStringLiteral("Wohnbau Nord"), QStringLiteral("24-001")}, s);
    }
    // Counts the whole table, so a half-finished allocation that left just one of its two orders
    // would show.
    qint64 changeOrders() const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ava_change_orders")).toLongLong();
    }

    QWidget window;
    CostFixture fixture{service(), project};
    ControllingWorkflowRepository workflow{service()};
    CostFixture::Chain huber;
    CostFixture::Chain berger;
};

TEST_F(DamageAllocationDialogTest, OneContractGivesTheTwoContractMessageAndNoDialog)
{
    // With a single contract there is no second firm to charge. The refusal comes as an error
    // message in place of the dialog, so the script is never played.
    contract(QStringLiteral("Estrich Huber"), 1);
    const DamageDialogRun result = run(script());
    EXPECT_FALSE(result.dialogShown);
    EXPECT_EQ(result.attempted, false);
    ASSERT_EQ(result.snacks.size(), 1);
    EXPECT_EQ(result.snacks[0].first, "Für eine Schadensumlage braucht es mindestens zwei Aufträge (geschädigte "
                                      "Firma und Verursacher).");
    EXPECT_TRUE(result.snacks[0].second);
}

TEST_F(DamageAllocationDialogTest, TheNewestTwoArePreselectedAndEachCheckStaysInTheDialog)
{
    twoFirms();
    const CostFixture::Chain roth = contract(QStringLiteral("Maler Roth"), 3);
    DamageDialogScript keep = script();
    // With the codes cleared the dialog's own preselection stays. Roth, dated the 3rd, is the
    // damaged firm and Berger, dated the 2nd, the causer; Huber from the 1st is left out. The
    // amount of 0 makes the dialog refuse, so reading the preselection creates nothing.
    keep.claimCode.clear();
    keep.chargeCode.clear();
    keep.amount = QStringLiteral("0");
    const DamageDialogRun preset = run(keep);
    EXPECT_EQ(preset.claimChoice, code(roth) + QStringLiteral(" · Maler Roth"));
    EXPECT_EQ(preset.chargeChoice, code(berger) + QStringLiteral(" · Installateur Berger"));

    struct Case {
        std::function<void(DamageDialogScript&)> change;
        QString error;
    };
    // Each case spoils one field of the valid script and names the message it must cause. A
    // negative amount and one that is no number share a message, and a title of blanks counts as
    // empty.
    const std::vector<Case> cases{
        {[&](DamageDialogScript& s) { s.chargeCode = s.claimCode; },
         "Geschädigte Firma und Verursacher müssen verschieden sein."},
        {[](DamageDialogScript& s) { s.amount = QStringLiteral("-5"); }, "Bitte einen Betrag größer als 0 eingeben."},
        {[](DamageDialogScript& s) { s.amount = QStringLiteral("abc"); }, "Bitte einen Betrag größer als 0 eingeben."},
        {[](DamageDialogScript& s) { s.title = QStringLiteral("  "); }, "Bezeichnung und Schadensursache ausfüllen."},
        {[](DamageDialogScript& s) { s.position.reset(); }, "Bitte eine Kostenposition zuordnen."},
    };
    for (const Case& c : cases) {
        DamageDialogScript s = script();
        c.change(s);
        const DamageDialogRun result = run(s);
        EXPECT_EQ(result.error, c.error);
        // A failed check shows its text inside the dialog; no allocation is attempted and no
        // message appears outside it.
        EXPECT_EQ(result.attempted, false);
        EXPECT_TRUE(result.snacks.isEmpty());
    }
    // Six runs have gone through the dialog by now, and the three seeded change orders are still
    // the only ones.
    EXPECT_EQ(changeOrders(), 3);
}

TEST_F(DamageAllocationDialogTest, WithoutTheNoticeOnlyTheSnackFollows)
{
    twoFirms();
    DamageDialogScript s = script();
    s.notice = false;
    s.approved = true;
    // The dot is read as a thousands separator, so this is 1234 and not 1.234, as the stored claim
    // amount confirms.
    s.amount = QStringLiteral("1.234");
    const DamageDialogRun result = run(s);
    EXPECT_EQ(result.attempted, true);
    EXPECT_FALSE(result.noticeShown);
    ASSERT_EQ(result.snacks.size(), 1);
    EXPECT_EQ(result.snacks[0], std::make_pair(QStringLiteral("Nachtrag und Belastung angelegt."), false));
    // One link row describes both sides. Ticking approval sets the claim and the charge alike, so
    // neither may stay open.
    const ZarnRow link = workflow.damageLinks(project).front();
    EXPECT_DOUBLE_EQ(link.real("claim_amount"), 1234);
    EXPECT_EQ(link.text("claim_status"), "approved");
    EXPECT_EQ(link.text("charge_status"), "approved");
    EXPECT_EQ(link.text("created_by"), "Anna Bauleitung");
    EXPECT_TRUE(workflow.notices(project).isEmpty());
}

TEST_F(DamageAllocationDialogTest, TheNoticeWritesLetterAndDraftRecordsItAndOpensTheDraft)
{
    twoFirms();
    // The company's copy of the letter wins over the standard one.
    CompanyProfile profile;
    // The colon cannot stand in a Windows file name. The test asks TemplateStore for the folder
    // and the file, so it uses the same spelling of the name as the code that looks the template
    // up.
    profile.name = QStringLiteral("Planer: GmbH");
    CompanyProfileRepository(service()).save(profile);
    const TemplateStore templates = TemplateStore::inDataFolder();
    QDir().mkpath(templates.folder(profile.name));
    QFile copy(templates.file(QStringLiteral("mitteilung_schadensumlage"), profile.name));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    // A short template with one placeholder for each value to be checked. The one with blanks
    // inside its braces must be filled as well.
    copy.write("Firmenbrief {Nachtrag} {Betrag} {Belastung} { Geschädigte Firma } {Absender}");
    // Closing writes out the buffered text; before that the dialog could read an empty file.
    copy.close();
    DamageDialogScript s = script();
    s.email = QStringLiteral(" bau@berger.at ");
    const DamageDialogRun result = run(s);

    EXPECT_EQ(result.attempted, true);
    ASSERT_TRUE(result.noticeShown);
    EXPECT_EQ(result.noticeTitle, "Mitteilung an Installateur Berger");
    EXPECT_EQ(result.noticeEmail, "office@berger.at");
    // The subject names the charge, NT-005, and not the claim, NT-004, because the letter goes to
    // the firm that has to pay.
    EXPECT_EQ(result.noticeSubject, "Mitteilung Kostenbelastung – 24-001 Wohnbau Nord – NT-005");
    EXPECT_EQ(result.noticeBody, "Firmenbrief NT-004 1.234,50 € NT-005 Estrich Huber Anna Bauleitung");
    const ZarnRows notices = workflow.notices(project);
    ASSERT_EQ(notices.size(), 1);
    const ZarnRow& notice = notices.front();
    EXPECT_EQ(notice.text("status"), "draft");
    EXPECT_EQ(notice.text("created_by"), "Anna Bauleitung");
    EXPECT_EQ(notice.text("email"), "bau@berger.at");
    EXPECT_EQ(notice.text("recipient"), "Installateur Berger");
    const QString eml = notice.text("eml_path");
    const QString pdf = notice.text("pdf_path");
    // The blank in the firm's name becomes an underscore. Only the beginning is compared, since
    // the name goes on after the firm.
    EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith("Mitteilung_NT-005_Installateur_Berger_")) << pdf.toStdString();
    // Letter and draft lie together in a folder named after the project number.
    EXPECT_EQ(QFileInfo(pdf).dir().dirName(), "24-001");
    EXPECT_EQ(QFileInfo(pdf).dir().absolutePath(), QFileInfo(eml).dir().absolutePath());
    EXPECT_TRUE(eml.endsWith(".eml"));
    QFile mail(eml);
    ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
    const QByteArray message = mail.readAll();
    // Mail programs that know this header open the file as an unsent draft for editing instead of
    // a received message. Header lines end in CR LF, as mail format demands.
    EXPECT_TRUE(message.startsWith("X-Unsent: 1\r\n"));
    EXPECT_TRUE(message.contains("To: bau@berger.at\r\n"));
    // The draft alone is opened; the PDF is written but not shown.
    EXPECT_EQ(result.opened, QStringList{eml});
    ASSERT_FALSE(result.snacks.isEmpty());
    EXPECT_EQ(result.snacks.back(),
              std::make_pair(QStringLiteral("Mitteilung erstellt und protokolliert – der E-Mail-Entwurf öffnet sich im "
                                            "E-Mail-Programm."),
                             false));
}

TEST_F(DamageAllocationDialogTest, ADraftNoProgramOpensIsAFailureAndTheNoticeStays)
{
    twoFirms();
    DamageDialogScript s = script();
    // Plays a system on which no program takes the draft. The failure replaces the success
    // message, as there is exactly one, and the recorded notice is kept, so the work done up to
    // then is not lost.
    s.opens = false;
    const DamageDialogRun result = run(s);
    EXPECT_EQ(result.attempted, true);
    EXPECT_TRUE(result.opened.isEmpty());
    ASSERT_EQ(result.snacks.size(), 1);
    EXPECT_EQ(result.snacks[0], std::make_pair(QStringLiteral("E-Mail-Entwurf öffnen fehlgeschlagen: kein Programm zum "
                                                              "Öffnen gefunden"),
                                               true));
    EXPECT_EQ(workflow.notices(project).size(), 1);
}

TEST_F(DamageAllocationDialogTest, ARefusedAllocationIsARedSnackAndStillAttempted)
{
    twoFirms();
    // The causer's contract goes after the dialog listed it.
    DamageDialogScript s = script();
    // This item was never imported. The dialog accepts it, since its own check asks only whether a
    // position is chosen; the refusal comes during the allocation itself. That is why the run
    // counts as attempted although the number of change orders stays at three.
    s.position =
        CostPositionOption{QStringLiteral("ZRNV-999999"), QStringLiteral("ZRNV-999999"), QStringLiteral("Weg"), 0};
    const DamageDialogRun result = run(s);
    EXPECT_EQ(result.attempted, true);
    ASSERT_EQ(result.snacks.size(), 1);
    EXPECT_EQ(result.snacks[0],
              std::make_pair(QStringLiteral("Die Kostenposition „ZRNV-999999“ wurde nicht gefunden."), true));
    EXPECT_EQ(changeOrders(), 3);
}

// Reuses the seeding for the list of notices. open() shows the dialog and waits until it has
// either the label for an empty list or a first row, because the content arrives after the window.
// If the wait runs out it returns whatever it found, possibly null, so callers assert the result.
class NoticesDialogTest : public DamageAllocationDialogTest {
protected:
    QDialog* open()
    {
        showNoticesDialog(&window, project);
        QDialog* dialog = nullptr;
        settle([&] {
            dialog = DamageDialogDriver::openDialog(QStringLiteral("notices"));
            return dialog && (dialog->findChild<QLabel*>(QStringLiteral("notices.empty")) ||
                              dialog->findChild<QWidget*>(QStringLiteral("notices.row.0")));
        });
        return dialog;
    }
};

TEST_F(NoticesDialogTest, ADraftIsMarkedAsSentAndItsButtonGoes)
{
    QDialog* empty = open();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("notices.empty"))->text(), "Noch keine Mitteilungen erstellt.");
    // The empty list is closed and events are run before the second opening. Otherwise the search
    // by name could find this dialog again.
    empty->reject();
    settle([] { return true; });

    twoFirms();
    // The allocation and its notice are created directly in the repository, past the dialog, which
    // allows a creator other than the current user and freely chosen file paths.
    const DamageAllocationIds ids =
        workflow.createDamageAllocation({project, huber.contractId, berger.contractId, QStringLiteral("Estrich"),
                                         QStringLiteral("Leitung"), screed, 100, QStringLiteral("open")},
                                        {QStringLiteral("Anna"), QStringLiteral("local:anna")});
    // The second path ends in .txt on purpose: it is stored as the mail draft but lacks the .eml
    // ending, so its button must stay disabled.
    workflow.recordNotice({project, ids.chargeId, QStringLiteral("Installateur Berger"),
                           QStringLiteral("office@berger.at"), QStringLiteral("Mitteilung NT-005"),
                           QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/a.txt")},
                          {QStringLiteral("Anna"), QStringLiteral("local:anna")});
    QDialog* dialog = open();
    ASSERT_TRUE(dialog);
    QWidget* row = dialog->findChild<QWidget*>(QStringLiteral("notices.row.0"));
    // Orange marks a draft. Once the notice is sent the same icon must be green, #ff2d8a57.
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("notices.icon"))->property("iconColor").toString(), "#ffd9781e");
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("notices.head"))->text(),
              "Installateur Berger · Mitteilung NT-005");
    const QString detail = row->findChild<QLabel*>(QStringLiteral("notices.detail"))->text();
    EXPECT_TRUE(detail.startsWith("erstellt ")) << detail.toStdString();
    EXPECT_TRUE(detail.endsWith(" von Anna · Entwurf – noch nicht als versendet markiert · office@berger.at"))
        << detail.toStdString();
    // Only a stored path with the file's own extension opens.
    EXPECT_TRUE(row->findChild<QPushButton*>(QStringLiteral("notices.pdf"))->isEnabled());
    EXPECT_FALSE(row->findChild<QPushButton*>(QStringLiteral("notices.eml"))->isEnabled());

    row->findChild<QPushButton*>(QStringLiteral("notices.sent"))->click();
    // Marking as sent rebuilds the list. The wait ends only when a different widget stands in the
    // first row and its button for marking is gone. After the click `row` serves for comparison
    // alone, since the widget behind it may be deleted.
    settle([&] {
        QWidget* shown = dialog->findChild<QWidget*>(QStringLiteral("notices.row.0"));
        return shown && shown != row && !shown->findChild<QPushButton*>(QStringLiteral("notices.sent"));
    });
    QWidget* sent = dialog->findChild<QWidget*>(QStringLiteral("notices.row.0"));
    EXPECT_FALSE(sent->findChild<QPushButton*>(QStringLiteral("notices.sent")));
    EXPECT_EQ(sent->findChild<QLabel*>(QStringLiteral("notices.icon"))->property("iconColor").toString(), "#ff2d8a57");
    // The time is that of the click, so a pattern checks its form. The name in brackets is the
    // current user from SetUp(), not "Anna", who created the notice.
    const QRegularExpression sentLine(QStringLiteral(
        " · versendet \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d \\(Anna Bauleitung\\) · office@berger.at$"));
    EXPECT_TRUE(sentLine.match(sent->findChild<QLabel*>(QStringLiteral("notices.detail"))->text()).hasMatch())
        << sent->findChild<QLabel*>(QStringLiteral("notices.detail"))->text().toStdString();
}

TEST(NoticeDetailLineTest, TimesAreLocalAndAnUnreadableOneIsLeftOut)
{
    const QString created = QStringLiteral("2026-03-05T13:07:00Z");
    // The expected text is converted with the machine's own time zone, so the test holds anywhere.
    // One hour ahead of UTC, for instance, 13:07 becomes 05.03.2026 14:07.
    const QString local =
        ZarnDateTime::parse(created)->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    ZarnRow notice{{QStringLiteral("created_at"), created},
                   {QStringLiteral("created_by"), QStringLiteral("Anna")},
                   {QStringLiteral("status"), QStringLiteral("sent")},
                   {QStringLiteral("sent_at"), QStringLiteral("?")},
                   {QStringLiteral("sent_by"), QStringLiteral("Bernd")},
                   {QStringLiteral("email"), QStringLiteral("a@b.at")}};
    // The unreadable sending time leaves an empty place, hence the two blanks before the name; the
    // word for sent and the name remain.
    EXPECT_EQ(noticeDetailLine(notice),
              QStringLiteral("erstellt %1 von Anna · versendet  (Bernd) · a@b.at").arg(local));
    notice.insert(QStringLiteral("created_at"), QStringLiteral("nie"));
    notice.insert(QStringLiteral("status"), QStringLiteral("draft"));
    // With an unreadable creation time the whole first part goes, including the creator's name.
    // The status decides the second part: as a draft the notice no longer shows who sent it,
    // although that field is still filled.
    EXPECT_EQ(noticeDetailLine(notice), "Entwurf – noch nicht als versendet markiert · a@b.at");
    // The ending is compared without regard to case and only at the very end of the path, so
    // "x.pdf.exe" is no PDF. An empty path never opens.
    EXPECT_TRUE(noticeFileOpens(QStringLiteral("/b/x.PDF"), QStringLiteral(".pdf")));
    EXPECT_FALSE(noticeFileOpens(QStringLiteral("/b/x.pdf.exe"), QStringLiteral(".pdf")));
    EXPECT_FALSE(noticeFileOpens(QString(), QStringLiteral(".eml")));
}

TEST_F(DamageAllocationDialogTest, ThePageOpensTheDialogsThroughItsHost)
{
    auto log = std::make_shared<AvaHostLog>();
    // Keeps what the page passes on instead of showing dialogs: the project, the chooser for cost
    // positions and the callback for the end. The test then plays the dialog's part by calling the
    // last two itself.
    struct Host : ScriptedAvaHost {
        using ScriptedAvaHost::ScriptedAvaHost;
        std::optional<DamageProject> damage;
        std::optional<QString> notices;
        std::function<void(bool)> done;
        DamageCostPicker picker;
        void allocateDamage(const DamageProject& project, DamageCostPicker chooser,
                            std::function<void(bool)> finished) override
        {
            damage = project;
            picker = std::move(chooser);
            done = std::move(finished);
        }
        void showNotices(const QString& projectId) override { notices = projectId; }
    } host(log);
    // The number stands before the name here, while the project given to DamageDialogDriver has
    // them the other way round. The checks on `number` and `name` below would catch a mix-up on
    // the way to the host.
    AvaPageState state({project, QStringLiteral("24-001"), QStringLiteral("Wohnbau Nord")});
    state.setHost(&host);
    state.openDamageAllocation();
    ASSERT_TRUE(host.damage);
    EXPECT_EQ(host.damage->number, "24-001");
    EXPECT_EQ(host.damage->name, "Wohnbau Nord");
    // Calling the chooser must lead back to the host's ordinary position picker, which leaves one
    // entry in the log.
    host.picker([](std::optional<CostPositionOption>) {});
    EXPECT_EQ(log->pickers.size(), 1);
    const int before = state.reloadCounter();
    // Reporting an attempt makes the page reload exactly once, so that new change orders become
    // visible.
    host.done(true);
    EXPECT_EQ(state.reloadCounter(), before + 1);
    state.openNotices();
    EXPECT_EQ(host.notices, project);
}

TEST(DamageAllocationModule, TheShellShowsTheRefusalOnTheRedOfFailures)
{
    ShellTest::freshStart();
    ShellMainWindow window({1280, 800});
    ASSERT_TRUE(window.loaded());
    // Index 11 has to be the module with the AVA page; the cast below gives null if the order of
    // modules changes.
    ASSERT_TRUE(window.openModule(11));
    auto* page = qobject_cast<AvaPage*>(window.shell->modulePage());
    ASSERT_NE(page, nullptr);
    auto* bar = window.shell->findChild<ZarnSnackBar*>(QStringLiteral("shell.snack"));
    ASSERT_NE(bar, nullptr);
    // The sample projects have no contracts.
    page->state().openDamageAllocation();
    // The message comes later than the call, so the test waits for the first one before reading
    // it. front() on an empty list would be invalid.
    ASSERT_TRUE(settle([&] { return !bar->messages().isEmpty(); }));
    const ZarnSnackBar::Shown shown = bar->messages().front();
    EXPECT_EQ(shown.text, "Für eine Schadensumlage braucht es mindestens zwei Aufträge (geschädigte Firma und "
                          "Verursacher).");
    EXPECT_TRUE(shown.error);
    // The refusal stands in place of the dialog here too, which confirms in the real shell what
    // the first test shows with the driver.
    EXPECT_FALSE(DamageDialogDriver::openDialog(QStringLiteral("damage")));
}

} // namespace
