/*
 * Drives the acceptance protocol dialog through its named child widgets and public calls, then
 * checks three things: what the form shows, what the database holds, and which messages were
 * logged. The fixture opens a dialog and waits for its load. A test then edits fields, and the
 * fixture's save waits until the attempt has ended. The dialog reports back through the fixture's
 * shared state, so each opening resets the outcome and replaces the tracked dialog. Tests that
 * reopen a protocol read it back from the repository first, which shows what survives storage and
 * what is only a default for new ones.
 */
#include "reports/acceptance_protocol_dialog.h"

#include "core/data/controlling/master_classification_service.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_task.h"
#include "reports/report_screen_support.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_ids.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using ShellTest::settle;
using ZarnIssueFixture::add;

namespace {

using ZarnTestIds::project;
constexpr auto defect = ProjectIssueKind::defect;
constexpr auto isOpen = ProjectIssueStatus::open;

// Holds the one dialog a test currently looks at and the outcome of its last save. The helpers
// read these fields, so open() must run before child(), type() or save().
class AcceptanceDialogTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the project row and the user name are written on
        // top of what it prepares.
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(project);
        // With no company profile stored, this name becomes the client signer of a new protocol.
        CurrentUser::save(QStringLiteral("Anna Bau"));
    }
    void TearDown() override
    {
        // A closed dialog may already be gone, in which case the guarded pointer is null. One
        // still open is deleted here, while the fixture its callback writes to exists. Background
        // work then ends before the base fixture tears down.
        if (shown)
            delete shown.data();
        ZarnTask::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }
    static ProjectProtocol draft()
    {
        // The draft exists in memory only; no row is stored until a save succeeds. Its date is
        // fixed at 3 February 2025 so that warranty ends, file names and discovery dates can be
        // compared as literals.
        ProjectProtocol protocol = ProjectProtocolRepository().draft(project, QStringLiteral("Abnahmeprotokoll"));
        return protocol.copyWith({.protocolDate = ZarnDateTime::local(2025, 2, 3)});
    }
    // Shows the dialog for a protocol and returns once its load has succeeded or failed. Country
    // matters for new protocols; a stored one keeps its own basis and currency.
    AcceptanceProtocolDialog* open(const ProjectProtocol& protocol, const QString& country = QStringLiteral("DE"),
                                   std::optional<AcceptanceData> templateData = std::nullopt)
    {
        // Clears the outcome of an earlier dialog, which save() would otherwise take for the end
        // of the new attempt.
        saved.reset();
        // The context values turn up in later checks: "eur" shows as €, "Wien" fills the location,
        // and "P-12" names both the report folder and the start of the file name.
        shown =
            showAcceptanceProtocolDialog(nullptr, {country, QStringLiteral("eur"), "Wien", "Neubau", "P-12"}, protocol,
                                         log.messages(), std::move(templateData), [this](bool ok) { saved = ok; });
        // A failed load leaves the dialog loading, with its message instead of the form.
        EXPECT_TRUE(settle([&] {
            // The pointer is tested first because the dialog may vanish while waiting. isVisibleTo
            // asks whether the label would show if the dialog did, so the answer does not depend
            // on the window being on screen.
            return shown && (!shown->loading() || child<QLabel>("acceptance.loadFailure")->isVisibleTo(shown));
        }));
        return shown;
    }
    // Searches all descendants by object name and type and gives null when nothing matches.
    // Callers use the result directly, so the names here must stay in step with the dialog's.
    template <class T> T* child(const QString& name) const { return shown->findChild<T*>(name); }
    // setText emits textChanged but not textEdited, so only reactions tied to textChanged run
    // here.
    void type(const char* name, const QString& text) const { child<QLineEdit>(name)->setText(text); }
    // Saves and waits until the dialog closed or the save ended with it open.
    void save(bool pdf = false)
    {
        // The connection is made before the save starts, so an end signalled at once is not
        // missed. A refused save leaves saved empty and is noticed through this flag alone.
        bool ended = false;
        // The connection ends with the flag it writes.
        const QObject scope;
        QObject::connect(shown, &AcceptanceProtocolDialog::saveEnded, &scope, [&] { ended = true; });
        shown->save(pdf);
        // A failed assertion here leaves only this helper and not the test, so callers check saved
        // themselves afterwards.
        ASSERT_TRUE(settle([&] { return ended || saved.has_value(); }));
        // Lets remaining background work finish and then delivers the events it queued, so the
        // checks that follow see the final state.
        ZarnTask::waitForIdle();
        QCoreApplication::processEvents();
    }
    // Reads from the database on every call, so it shows what was written and not what the dialog
    // holds.
    static QList<ProjectProtocol> stored() { return ProjectProtocolRepository().listForProject(project); }

    MessageLog log;
    // Receives the path when a message's open action is run.
    OpenedFiles opened;
    // Becomes null by itself when the dialog is destroyed.
    QPointer<AcceptanceProtocolDialog> shown;
    // Empty until the dialog's callback reports. That keeps a refused save, which leaves the
    // dialog open, apart from a reported true or false.
    std::optional<bool> saved;
};

} // namespace

TEST_F(AcceptanceDialogTest, AnAustrianAcceptanceSpeaksOfUebernahme)
{
    // The country is given in lower case here and in upper case in the PDF test; both give the
    // Austrian wording.
    open(draft(), QStringLiteral("at"));
    EXPECT_EQ(shown->windowTitle(), "Übernahmeprotokoll");
    EXPECT_EQ(child<QComboBox>("acceptance.basis")->currentText(), "ÖNORM B 2110 (Österreich)");
    EXPECT_EQ(child<QLabel>("acceptance.date.label")->text(), "Datum der Übernahme");
    EXPECT_EQ(child<QPushButton>("acceptance.date.pick")->text(), "03.02.2025");
    EXPECT_EQ(child<QComboBox>("acceptance.kind")->itemText(1), "Teilübernahme");
    EXPECT_EQ(child<QPushButton>("acceptance.result.accepted")->text(), "Übernommen");
    EXPECT_EQ(child<QLineEdit>("acceptance.location")->text(), "Wien");
    EXPECT_EQ(child<QLabel>("acceptance.currency")->text(), "€");
    EXPECT_EQ(child<QLineEdit>("acceptance.clientSigner")->text(), "Anna Bau") << "a new one gets the user";
    EXPECT_TRUE(child<QPushButton>("acceptance.save")->isEnabled());

    // A title of spaces only counts as empty, so the default title for the country is stored
    // instead.
    type("acceptance.title", "  ");
    save();
    ASSERT_EQ(saved, true);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].title, "Übernahmeprotokoll");
    EXPECT_EQ(log.texts(), QStringList{"Übernahmeprotokoll gespeichert."});

    // Opened again: the stored one keeps its blank signer and its currency.
    AcceptanceProtocol again = AcceptanceProtocolRepository().load(stored()[0]);
    // Blanks the signer and changes the currency in storage, to tell stored values from the
    // defaults a new protocol would get.
    again.acceptance = again.acceptance.copyWith({.clientSigner = QString(), .currency = QStringLiteral("CHF")});
    AcceptanceProtocolRepository().save(again);
    // Opened with DE on purpose: the stored ÖNORM basis must win over the one the country would
    // suggest.
    open(stored()[0], QStringLiteral("DE"));
    EXPECT_FALSE(shown->isNew());
    EXPECT_EQ(child<QLineEdit>("acceptance.clientSigner")->text(), "");
    EXPECT_EQ(child<QLabel>("acceptance.currency")->text(), "CHF");
    EXPECT_EQ(shown->data().basis, AcceptanceBasis::oenorm);

    // A new one takes the profile's signer before the user's name.
    CompanyProfile profile;
    // Name and role are joined with a comma in the signer field.
    profile.userName = QStringLiteral("Eva Plan");
    profile.userRole = QStringLiteral("Bauleitung");
    CompanyProfileRepository().save(profile);
    open(draft());
    EXPECT_EQ(child<QLineEdit>("acceptance.clientSigner")->text(), "Eva Plan, Bauleitung");
}

TEST_F(AcceptanceDialogTest, AStatusOutsideTheFourShowsEntwurfAndStays)
{
    // The combo box has no entry for this status, so it shows another one. The stored text must
    // survive a save that never touched the box.
    open(draft().copyWith({.status = QStringLiteral("In Prüfung")}));
    EXPECT_EQ(child<QComboBox>("acceptance.status")->currentText(), "Entwurf");
    save();
    ASSERT_EQ(saved, true);
    EXPECT_EQ(stored()[0].status, "In Prüfung") << "kept unless a value is picked";

    open(stored()[0]);
    auto* status = child<QComboBox>("acceptance.status");
    status->setCurrentIndex(2);
    // Changing the index in code does not emit activated, which Qt keeps for a choice by the user.
    // It is emitted by hand so that the dialog treats this as a pick.
    emit status->activated(2);
    save();
    EXPECT_EQ(stored()[0].status, "Freigegeben");
}

TEST_F(AcceptanceDialogTest, WarrantyRefusalAndTheRetention)
{
    open(draft());
    auto* until = child<QLineEdit>("acceptance.until");
    // With no years typed the basis supplies them: VOB/B suggests 4, so 3 February 2025 leads to 3
    // February 2029.
    EXPECT_EQ(until->text(), "03.02.2029");
    EXPECT_EQ(child<QLabel>("acceptance.years.hint")->text(), "Vorschlag VOB/B: 4 Jahre – Vertrag prüfen");
    type("acceptance.years", "2");
    EXPECT_EQ(until->text(), "03.02.2027");
    // Text that is not a number falls back to the suggestion, so the end returns from 2027 to
    // 2029.
    type("acceptance.years", "x");
    EXPECT_EQ(until->text(), "03.02.2029");
    // A start of its own replaces the acceptance date. Three ÖNORM years from 29 February 2024
    // land on a day 2027 does not have, and the expected end is 1 March. QDate::addYears alone
    // would give 28 February.
    shown->setWarrantyStart(QDate(2024, 2, 29));
    shown->setBasis(AcceptanceBasis::oenorm);
    type("acceptance.years", "");
    EXPECT_EQ(until->text(), "01.03.2027");
    EXPECT_TRUE(child<QWidget>("acceptance.warrantyStart.clear")->isVisibleTo(shown));
    // Without a start the count runs from the acceptance date again: 3 February 2025 plus three
    // years.
    shown->setWarrantyStart(std::nullopt);
    EXPECT_EQ(until->text(), "03.02.2028");
    shown->setBasis(AcceptanceBasis::vob);

    // Typed before the refusal hides the warranty fields, so the saved JSON can show that hiding
    // does not clear the value.
    type("acceptance.years", "2");
    child<QPushButton>("acceptance.result.refused")->click();
    EXPECT_EQ(shown->data().result, AcceptanceResult::refused);
    EXPECT_TRUE(child<QWidget>("acceptance.refusal")->isVisibleTo(shown));
    EXPECT_FALSE(child<QWidget>("acceptance.until")->isVisibleTo(shown));
    EXPECT_EQ(child<QLabel>("acceptance.section.deadlines")->text(), "FRISTEN");

    // An unreadable amount stops the save before anything is written. The dialog stays open and
    // usable, and the message quotes the input.
    type("acceptance.retention", "abc");
    save();
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(log.texts(), QStringList{"Speichern nicht möglich: Der Einbehalt „abc“ ist keine Zahl."});
    EXPECT_TRUE(stored().isEmpty()) << "nothing written";
    EXPECT_FALSE(shown->busy());

    // German notation: the dot groups thousands and the comma starts the decimals, so this is
    // stored as the number 1250.5.
    type("acceptance.retention", "1.250,50");
    save();
    ASSERT_EQ(saved, true);
    // Reads the raw payload to check the stored form itself. No filter is needed, as this test has
    // stored a single protocol.
    const QString json = ZarnDatabase::instance()
                             .database()
                             .scalar(QStringLiteral("SELECT payload_json FROM project_protocols"))
                             .toString();
    const ordered_json acceptance = ordered_json::parse(json.toStdString())["acceptance"];
    // Pins the number of keys, so adding or dropping a payload field has to be matched here. Unset
    // values count too, since they are written as null.
    EXPECT_EQ(acceptance.size(), 19u);
    EXPECT_EQ(acceptance["retention"], 1250.5);
    EXPECT_EQ(acceptance["warrantyYears"], 2) << "hidden, kept and saved";
    EXPECT_EQ(acceptance["result"], "refused");
    EXPECT_TRUE(acceptance["defectDeadline"].is_null());
}

TEST_F(AcceptanceDialogTest, PickingACompanyFillsTradeSignerAndTitle)
{
    // The company is known only through this defect, so the trade the dialog fills in comes from
    // the issue.
    ProjectIssue named = add(project, defect, "Fuge", isOpen, QStringLiteral("Holzbau Gruber"));
    named = named.copyWith({.trade = QStringLiteral("Holzbau")});
    ProjectIssueRepository().save(named, {});
    open(draft());
    EXPECT_EQ(child<QLineEdit>("acceptance.title")->text(), "Abnahmeprotokoll");
    shown->pickCompany("Holzbau Gruber");
    EXPECT_EQ(child<QLineEdit>("acceptance.trade")->text(), "Holzbau");
    EXPECT_EQ(child<QLineEdit>("acceptance.title")->text(), "Abnahme Holzbau");

    // A generated title follows the trade, but one typed by hand must survive picking the company
    // again.
    type("acceptance.title", "Mängelbegehung Haus B");
    shown->pickCompany("Holzbau Gruber");
    EXPECT_EQ(child<QLineEdit>("acceptance.title")->text(), "Mängelbegehung Haus B");
}

TEST_F(AcceptanceDialogTest, AParticipantGivesItsContactOnlyToEmptyFields)
{
    CompanyDirectoryRepository directory;
    const QString row = directory.addParticipant(project, QStringLiteral("Zimmerei Holz"), {},
                                                 ProjectCompanyRole::contractor, QStringLiteral("Zimmerei"));
    // The update takes a trade id, while the participant was added with a trade name. The id is
    // read back and passed on, so that adding the contact person keeps the trade.
    const ProjectCompany participant = directory.projectCompanies(project).first();
    directory.updateProjectCompany(row, QStringLiteral("Max Holz"), {}, ProjectCompanyRole::contractor,
                                   participant.trade ? std::optional(participant.trade->id) : std::nullopt);
    open(draft());
    shown->pickCompany("Zimmerei Holz");
    EXPECT_EQ(child<QLineEdit>("acceptance.trade")->text(), "Zimmerei");
    EXPECT_EQ(child<QLineEdit>("acceptance.contractorSigner")->text(), "Max Holz");
    EXPECT_EQ(child<QLineEdit>("acceptance.title")->text(), "Abnahme Zimmerei");

    // Both fields now hold typed text and must stay. The title is still the generated "Abnahme
    // Zimmerei", so it is rebuilt from the typed trade.
    type("acceptance.trade", "Dachstuhl");
    type("acceptance.contractorSigner", "Eva Holz");
    shown->pickCompany("Zimmerei Holz");
    EXPECT_EQ(child<QLineEdit>("acceptance.trade")->text(), "Dachstuhl");
    EXPECT_EQ(child<QLineEdit>("acceptance.contractorSigner")->text(), "Eva Holz");
    EXPECT_EQ(child<QLineEdit>("acceptance.title")->text(), "Abnahme Dachstuhl");
}

TEST_F(AcceptanceDialogTest, TheDefectListFollowsCompanyAndTicks)
{
    // Without a company the list offers the three open defects, whoever they belong to. The
    // finished defect and the task stay out.
    const ProjectIssue m1 = add(project, defect, "Riss", isOpen);
    const ProjectIssue m2 = add(project, defect, "Fuge", isOpen, QStringLiteral("Holzbau Gruber"));
    add(project, defect, "Erledigt", ProjectIssueStatus::done);
    const ProjectIssue t1 = add(project, ProjectIssueKind::task, "Aufgabe", isOpen, QStringLiteral("Holzbau Gruber"));
    add(project, defect, "Kratzer", isOpen);
    open(draft());
    EXPECT_EQ(shown->candidates().size(), 3) << "the open defects";
    EXPECT_EQ(child<QLabel>("acceptance.defects.count")->text(), "Keine Mängel verbunden.");
    EXPECT_EQ(child<QPushButton>("acceptance.defects.takeOver")->text(), "Alle 3 offenen übernehmen");
    // Each row's check box carries the issue id in its object name.
    child<QCheckBox>("acceptance.defect." + m1.id)->click();
    EXPECT_EQ(child<QLabel>("acceptance.defects.count")->text(), "1 Mangel im Protokoll");
    EXPECT_GT(child<QWidget>("acceptance.defects.list")->minimumHeight(), 3 * 30) << "three rows after a tick too";
    EXPECT_EQ(child<QPushButton>("acceptance.defects.takeOver")->text(), "Alle 2 offenen übernehmen");
    child<QPushButton>("acceptance.defects.takeOver")->click();
    EXPECT_EQ(child<QLabel>("acceptance.defects.count")->text(), "3 Mängel im Protokoll");
    EXPECT_FALSE(child<QPushButton>("acceptance.defects.takeOver")->isVisibleTo(shown));

    child<QLineEdit>("acceptance.company")->setText("Holzbau Gruber");
    // With a company the list also takes in its open task. The defect without a company remains
    // only because it is ticked.
    shown->pickCompany("Holzbau Gruber");
    QStringList ids;
    for (const ProjectIssue& issue : shown->candidates())
        ids << issue.id;
    EXPECT_TRUE(ids.contains(t1.id) && ids.contains(m2.id) && ids.contains(m1.id)) << "the ticked ones stay";

    // The ids are copied first because each call below changes the selection.
    const QStringList linked = shown->selectedIds();
    for (const QString& id : linked)
        shown->setLinked(id, false);
    // Company names are compared with case: the lower-case spelling finds nothing, and with no
    // ticks left the list is empty.
    shown->pickCompany("holzbau gruber");
    EXPECT_TRUE(shown->candidates().isEmpty());
    EXPECT_EQ(child<QLabel>("acceptance.defects.empty")->text(), "Keine offenen Mängel für holzbau gruber.");
}

TEST_F(AcceptanceDialogTest, ANewDefectIsLinkedAndTheResultFollows)
{
    open(draft());
    child<QLineEdit>("acceptance.company")->setText("Holzbau Gruber");
    shown->setResult(AcceptanceResult::accepted);
    bool added = false;
    const QObject scope;
    QObject::connect(shown, &AcceptanceProtocolDialog::defectAdded, &scope, [&] { added = true; });
    // The blank title runs first, so the single issue counted after the loop must come from the
    // second round.
    for (const char* title : {"   ", "Fuge offen"}) {
        shown->newDefect();
        QDialog* ask = child<QDialog>("acceptance.newDefect");
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->findChild<QComboBox*>("acceptance.newDefect.priority")->currentText(), "Normal");
        ask->findChild<QLineEdit*>("acceptance.newDefect.title")->setText(QString::fromUtf8(title));
        added = false;
        ask->findChild<QPushButton*>("acceptance.newDefect.add")->click();
        // Deferred deletions are forced here because processEvents may leave them pending. A
        // closed dialog still alive would share its object name with the next one and could be
        // found in its place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (QString::fromUtf8(title).trimmed().isEmpty()) {
            // No signal is awaited when nothing should happen, so background work and events are
            // drained before checking that nothing did.
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
            EXPECT_FALSE(added);
            EXPECT_TRUE(ProjectIssueRepository().list(project).isEmpty()) << "an empty title creates nothing";
        } else {
            ASSERT_TRUE(settle([&] { return added; }));
        }
    }
    const QList<ProjectIssue> issues = ProjectIssueRepository().list(project);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].company(), "Holzbau Gruber");
    EXPECT_EQ(ZarnJson::readText(issues[0].payload, "source"), "Abnahme");
    // The discovery date is the protocol's date and not the day the test runs.
    EXPECT_TRUE(ZarnJson::readText(issues[0].payload, "discoveredAt").startsWith("2025-02-03T00:00:00"));
    EXPECT_EQ(shown->selectedIds(), QStringList{issues[0].id});
    // Linking the defect turned a plain acceptance into one with defects; below, a refusal is left
    // as it is.
    EXPECT_EQ(shown->data().result, AcceptanceResult::acceptedWithDefects);

    shown->setResult(AcceptanceResult::refused);
    shown->newDefect();
    child<QDialog>("acceptance.newDefect")->findChild<QLineEdit*>("acceptance.newDefect.title")->setText("Zweiter");
    added = false;
    child<QDialog>("acceptance.newDefect")->accept();
    ASSERT_TRUE(settle([&] { return added; }));
    EXPECT_EQ(shown->data().result, AcceptanceResult::refused) << "refused stays";
}

TEST_F(AcceptanceDialogTest, AFailedNewDefectSaysSoAndAddsNothing)
{
    open(draft());
    shown->setResult(AcceptanceResult::accepted);
    // Dropped only after the dialog has loaded, so the load succeeds and just the creation fails.
    db().execute(QStringLiteral("DROP TABLE project_issues"));
    shown->newDefect();
    child<QDialog>("acceptance.newDefect")->findChild<QLineEdit*>("acceptance.newDefect.title")->setText("Fuge");
    bool ended = false;
    const QObject scope;
    // The signal also comes after a failed attempt, so it marks the end of the attempt and proves
    // nothing about success.
    QObject::connect(shown, &AcceptanceProtocolDialog::defectAdded, &scope, [&] { ended = true; });
    child<QDialog>("acceptance.newDefect")->accept();
    ASSERT_TRUE(settle([&] { return ended; }));
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_TRUE(log.texts()[0].startsWith("Mangel konnte nicht angelegt werden: ")) << log.texts()[0].toStdString();
    EXPECT_TRUE(shown->selectedIds().isEmpty());
    EXPECT_TRUE(shown->candidates().isEmpty());
    EXPECT_EQ(shown->data().result, AcceptanceResult::accepted);
}

TEST_F(AcceptanceDialogTest, TheDeadlineReachesLinkedOpenDefectsAndLinksComeAndGo)
{
    // One defect has no due date and the other is due on 10 March. The deadline of 31 March must
    // fill the first and leave the second alone.
    const ProjectIssue free = add(project, defect, "Ohne Frist", isOpen);
    ProjectIssue due = add(project, defect, "Mit Frist", isOpen);
    due = due.copyWith({.dueAt = ZarnDateTime::local(2025, 3, 10)});
    ProjectIssueRepository().save(due, {});
    open(draft());
    type("acceptance.title", "Abnahme Fliesenarbeiten");
    shown->setLinked(free.id, true);
    shown->setLinked(due.id, true);
    shown->setDefectDeadline(QDate(2025, 3, 31));
    save();
    ASSERT_EQ(saved, true);
    ProjectIssueRepository issues;
    EXPECT_EQ(issues.get(project, free.id)->dueAt->date(), QDate(2025, 3, 31));
    EXPECT_EQ(issues.get(project, due.id)->dueAt->date(), QDate(2025, 3, 10));
    const ProjectIssueHistoryEntry last = issues.listHistory(free.id).first();
    EXPECT_EQ(last.action, "Frist aus Abnahme");
    EXPECT_EQ(last.details, "Frist 31.03.2025 aus „Abnahme Fliesenarbeiten“");

    // Reads one column of the row linking to the first defect. Deleted rows are not filtered out,
    // which lets the test watch deleted_at change.
    const auto link = [&](const QString& column) {
        return ZarnDatabase::instance().database().scalar(
            QStringLiteral("SELECT %1 FROM zarn_entity_links WHERE target_id = ?").arg(column), {free.id});
    };
    const QString linkId = link("id").toString();
    open(stored()[0]);
    EXPECT_EQ(shown->selectedIds().size(), 2);
    // Unlinking marks the row as deleted instead of removing it. Linking again clears the mark, so
    // the id stays the same.
    shown->setLinked(free.id, false);
    save();
    EXPECT_FALSE(link("deleted_at").isNull());
    open(stored()[0]);
    shown->setLinked(free.id, true);
    save();
    EXPECT_TRUE(link("deleted_at").isNull());
    EXPECT_EQ(link("id").toString(), linkId) << "the same row revived";
}

TEST_F(AcceptanceDialogTest, SaveAndPdfFilesTheProtocolAndSaysSo)
{
    add(project, defect, "Fuge offen", isOpen, QStringLiteral("Holzbau Gruber"));
    open(draft(), QStringLiteral("AT"));
    shown->pickCompany("Holzbau Gruber");
    shown->takeOverOpen();
    save(true);
    ASSERT_EQ(saved, true);
    // The name is made of project number, title, company and ISO date joined by underscores, with
    // the space in the company name replaced as well.
    const QString name = "P-12_Übernahmeprotokoll_Holzbau_Gruber_2025-02-03.pdf";
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_EQ(log.said->at(0).text, "Übernahmeprotokoll im Projekt abgelegt: " + name);
    EXPECT_EQ(log.said->at(0).actionLabel, "Öffnen");
    EXPECT_EQ(log.said->at(0).milliseconds, 0) << "stays until closed";
    const QString path = ZarnDatabase::instance().dataDirectory() + "/Berichte/P-12/" + name;
    ASSERT_TRUE(QFileInfo::exists(path));
    // Runs the message's action as a click would; the path is recorded in opened.
    log.said->at(0).action();
    ASSERT_EQ(opened.paths.size(), 1);
    // The content check runs only where pdftotext is installed; the file's existence is checked
    // either way.
    if (ZarnPdfTools::available({"pdftotext"})) {
        EXPECT_TRUE(ZarnPdfTools::text(path).contains("Übernahmeprotokoll"));
    }
}

TEST_F(AcceptanceDialogTest, AFailedLoadSaysSoAndKeepsSavingOff)
{
    // Dropped before opening, so loading the links fails. Both save buttons must then stay off
    // while cancel still works.
    db().execute(QStringLiteral("DROP TABLE zarn_entity_links"));
    open(draft());
    auto* failure = child<QLabel>("acceptance.loadFailure");
    EXPECT_TRUE(failure->isVisibleTo(shown));
    EXPECT_TRUE(failure->text().startsWith("Abnahme konnte nicht geladen werden: ")) << failure->text().toStdString();
    EXPECT_FALSE(child<QPushButton>("acceptance.save")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("acceptance.savePdf")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("acceptance.cancel")->isEnabled());
}

TEST_F(AcceptanceDialogTest, TheDatePickerOffersTheYears2000To2100)
{
    QDate first, last;
    // pickDate blocks in its own event loop, so the timer is set beforehand and fires inside that
    // loop. It must accept the dialog, or the call would not return.
    QTimer::singleShot(0, [&] {
        auto* calendar = qApp->activeModalWidget()->findChild<QCalendarWidget*>("acceptance.datePicker.calendar");
        first = calendar->minimumDate();
        last = calendar->maximumDate();
        calendar->setSelectedDate(QDate(2030, 5, 6));
        qobject_cast<QDialog*>(qApp->activeModalWidget())->accept();
    });
    // The date passed in lies before the allowed range, yet the picker opens and returns the day
    // chosen in it.
    EXPECT_EQ(AcceptanceProtocolDialog::pickDate(nullptr, QDate(1990, 1, 1)), QDate(2030, 5, 6));
    EXPECT_EQ(first, QDate(2000, 1, 1));
    EXPECT_EQ(last, QDate(2100, 1, 1));
}
