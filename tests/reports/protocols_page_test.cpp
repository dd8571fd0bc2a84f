/*
 * Runs the protocols page, its editor and dialogs, and the section that lists an issue's
 * acceptances, all on repositories over a test database. Tests store protocols first, open the
 * page or section, wait for its background load and then press cards and buttons by name. Results
 * are read from two sides: the card model and message log for what the user sees, the repositories
 * and plain SQL for what was stored. Failures are produced by dropping a table, and the moment of
 * the drop decides which step fails: the load, the save, the delete or the undo.
 */
#include "reports/protocols_page.h"

#include "core/data/issues/project_issue_repository.h"
#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/data/site_records/project_protocol_repository.h"
#include "core/data/zarn_database.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/util/zarn_task.h"
#include "reports/issue_acceptance_section.h"
#include "reports/protocol_cards_view.h"
#include "reports/report_screen_support.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/issue_fixture.h"
#include "support/test_ids.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using ShellTest::settle;

namespace {

using ZarnTestIds::project;

// The date picker answers with a day and remembers what it was asked.
class AnsweringPickers : public ZarnDatePickers {
public:
    // Unset means the picker was cancelled.
    std::optional<QDate> answer;
    ZarnDateRequest asked;
    std::optional<QDate> pickDate(const ZarnDateRequest& request) override
    {
        asked = request;
        // The day is held within the asked bounds: 1 May 2019 with a first day of 1 January 2020
        // comes back as 1 January 2020.
        return answer ? std::optional(held(*answer, request.first, request.last)) : std::nullopt;
    }
    std::optional<ZarnDateRange> pickRange(const ZarnRangeRequest&) override { return std::nullopt; }
    std::optional<QTime> pickTime(const ZarnTimeRequest&) override { return std::nullopt; }
};

// Fields not set here keep their defaults, among them the result, which the list shows as "Mit
// Mängeln".
AcceptanceData acceptance(AcceptanceBasis basis, const QString& company = {})
{
    AcceptanceData data;
    data.basis = basis;
    data.company = company;
    return data;
}

class ProtocolsPageTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject(project);
    }
    void TearDown() override
    {
        // The open dialogs first: a dialog takes its popups with it.
        QList<QPointer<QWidget>> open;
        // Deleting one window can delete others from the same list. The guarded pointers turn null
        // when that happens, and deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets())
            open << widget;
        for (const QPointer<QWidget>& widget : open)
            delete widget.data();
        // The pickers are global, so a test's own must not reach the next test.
        ZarnDatePickers::setInstance(nullptr);
        // Loads and saves still under way use the database, so they have to end before the base
        // class takes it down.
        ZarnTask::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }
    static ProjectProtocol stored(const QString& type, const QString& title, const ZarnDateTime& day,
                                  const QString& location = {})
    {
        // draft() only builds the object; nothing is in the database until save().
        ProjectProtocol protocol = ProjectProtocolRepository()
                                       .draft(project, type)
                                       .copyWith({.title = title, .protocolDate = day, .location = location});
        ProjectProtocolRepository().save(protocol);
        return protocol;
    }
    // The title is left empty on purpose, so lists and messages have to fall back to the type. The
    // issues are the ones linked to the acceptance, none by default.
    static ProjectProtocol storedAcceptance(const AcceptanceData& data, const ZarnDateTime& day,
                                            const QStringList& issues = {})
    {
        const ProjectProtocol protocol = ProjectProtocolRepository()
                                             .draft(project, QStringLiteral("Abnahmeprotokoll"))
                                             .copyWith({.title = QString(), .protocolDate = day});
        // Saves the links along with the protocol. Saving the same protocol again with an empty
        // list removes them, which the section's test makes use of.
        AcceptanceProtocolRepository().save({protocol, data, issues});
        return protocol;
    }
    ProtocolsPage* open()
    {
        // The country matters: "DE" gives a first acceptance without a template the basis vob.
        page = new ProtocolsPage(ReportProject{project, "Neubau", "Wien", "P-12", "DE", "EUR"}, log.messages());
        page->resize(1000, 700);
        page->show();
        EXPECT_TRUE(settle([&] { return !page->loading(); }));
        return page;
    }
    // Returns at once when no load is running, so it can also follow a step that may not have
    // started one.
    void reloaded()
    {
        ASSERT_TRUE(settle([&] { return !page->loading(); }));
    }
    // Reads the card model, so it gives the rows left by the current filter, in the order shown.
    QStringList titles() const
    {
        QStringList all;
        for (int row = 0; row < page->list()->cardModel()->rowCount(); ++row)
            all << page->list()->cardModel()->at(row).title;
        return all;
    }
    // Reads the database past the page and its filter. The newest protocol comes first, so
    // rows()[0] is the one with the latest date.
    static QList<ProjectProtocol> rows() { return ProjectProtocolRepository().listForProject(project); }
    // Searches the visible windows and their children, popups and dialogs included, and gives null
    // if nothing matches. Only the window has to be visible: a hidden child is found as well,
    // which the failed save needs for its error label.
    template <class T> static T* shown(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                if (auto* found = widget->objectName() == name ? qobject_cast<T*>(widget) : widget->findChild<T*>(name))
                    return found;
        return nullptr;
    }

    MessageLog log;
    OpenedFiles opened;
    // Has no parent, so it is a top-level window and TearDown deletes it along with the others.
    QPointer<ProtocolsPage> page;
};

} // namespace

TEST_F(ProtocolsPageTest, TheListShowsTitlesOrTypesAndTheFilterKeepsOneTypeWithoutReload)
{
    // Neither title nor usable location: the card shows the type as its title, and the blank
    // location leaves no empty part in the subtitle.
    stored(QStringLiteral("Jour fixe"), QString(), ZarnDateTime::local(2025, 2, 3), QStringLiteral("  "));
    // Older than the Jour fixe, so it has to come second although it was stored last.
    storedAcceptance(acceptance(AcceptanceBasis::vob), ZarnDateTime::local(2025, 1, 10));
    open();
    EXPECT_EQ(titles(), (QStringList{"Jour fixe", "Abnahmeprotokoll"}));
    EXPECT_EQ(page->list()->cardModel()->at(0).subtitle, "Jour fixe · 03.02.2025");
    EXPECT_EQ(page->list()->cardModel()->at(1).subtitle, "Gesamtabnahme · 10.01.2025");
    EXPECT_EQ(page->list()->cardModel()->at(1).result, "Mit Mängeln");
    EXPECT_EQ(page->list()->cardModel()->at(1).resultTone, ZarnTone::warning);
    // Parts of a card are addressed by name, built from the protocol's id and a suffix for the
    // button. No area under a name means the button isn't there.
    EXPECT_TRUE(page->list()->hitRect(QStringLiteral("protocol.card.") + rows()[1].id + ".pdf"));
    EXPECT_FALSE(page->list()->hitRect(QStringLiteral("protocol.card.") + rows()[0].id + ".pdf"))
        << "only an acceptance has the PDF button";
    EXPECT_TRUE(page->list()->hitRect(QStringLiteral("protocol.menu.") + rows()[0].id));

    qobject_cast<QPushButton*>(page->findChild<QWidget*>("protocols.filter.Sicherheitsbegehung"))->click();
    // Checked right after the click with no waiting in between, so a load started by the filter
    // would still be running.
    EXPECT_FALSE(page->loading()) << "the filter loads nothing";
    EXPECT_EQ(page->stateText(), "Noch keine Sicherheitsbegehung vorhanden.");
    // Set from code this time, so the buttons have to follow the filter and not only the other way
    // round.
    page->setFilter(QStringLiteral("Jour fixe"));
    EXPECT_EQ(titles(), QStringList{"Jour fixe"});
    EXPECT_TRUE(page->findChild<QPushButton*>("protocols.filter.Jour fixe")->isChecked());
    EXPECT_FALSE(page->findChild<QPushButton*>("protocols.filter.Alle")->isChecked());
}

TEST_F(ProtocolsPageTest, AFailedLoadSaysSoWithTheError)
{
    // Dropped before the page opens, so its very first load fails.
    db().execute(QStringLiteral("DROP TABLE project_protocols"));
    open();
    EXPECT_TRUE(page->stateText().startsWith("Protokolle konnten nicht geladen werden.\n"))
        << page->stateText().toStdString();
    // Longer than the fixed text alone, so the error itself has to follow on the second line.
    EXPECT_GT(page->stateText().size(), QString("Protokolle konnten nicht geladen werden.\n").size());
    // A failed load doesn't lock the page; a new protocol can still be started.
    EXPECT_TRUE(page->findChild<QPushButton*>("protocols.create")->isEnabled());
}

TEST_F(ProtocolsPageTest, AJourFixeIsStoredOnlyWhenSavedAndTheEditorTrimsAndTakesDateAndStatus)
{
    open();
    page->newProtocol();
    auto* type = shown<QComboBox>("protocol.type");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->currentText(), "Jour fixe");
    // Leads from the choice of type to the editor, which holds an unsaved draft with the type as
    // its title.
    shown<QPushButton>("protocol.new.create")->click();
    ASSERT_TRUE(shown<QDialog>("protocol.editor"));
    EXPECT_EQ(shown<QLineEdit>("protocol.title")->text(), "Jour fixe");
    shown<QPushButton>("protocol.cancel")->click();
    reloaded();
    EXPECT_TRUE(rows().isEmpty()) << "cancelled: nothing stored";
    EXPECT_TRUE(titles().isEmpty());

    auto pickers = std::make_shared<AnsweringPickers>();
    // Before the first day the editor allows, to see the bounds at work.
    pickers->answer = QDate(2019, 5, 1);
    ZarnDatePickers::setInstance(pickers);
    // Given a draft directly, the editor opens without the choice of type.
    ProtocolEditor* editor =
        page->editProtocol(ProjectProtocolRepository().draft(project, QStringLiteral("Baubesprechung")));
    shown<QPushButton>("protocol.date")->click();
    EXPECT_EQ(pickers->asked.first, QDate(2020, 1, 1));
    EXPECT_EQ(pickers->asked.last, QDate(2100, 1, 1));
    EXPECT_EQ(editor->date(), QDate(2020, 1, 1)) << "no day before 2020";
    EXPECT_EQ(shown<QPushButton>("protocol.date")->text(), "01.01.2020");
    // The blanks around the title, and the blank and line break around the participants, have to
    // be gone from the stored row.
    shown<QLineEdit>("protocol.title")->setText("  KW 6  ");
    shown<QPlainTextEdit>("protocol.participants")->setPlainText(" Anna Bau, Bauherr \n");
    shown<QComboBox>("protocol.status")->setCurrentText("Freigegeben");
    shown<QPushButton>("protocol.save")->click();
    // The save runs in the background and the editor closes itself afterwards, so its absence is
    // what to wait for.
    ASSERT_TRUE(settle([&] { return !shown<QDialog>("protocol.editor"); })) << "closes after the save";
    reloaded();
    // Exactly one row, so the draft cancelled earlier left nothing behind.
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].title, "KW 6");
    EXPECT_EQ(rows()[0].participants, "Anna Bau, Bauherr");
    EXPECT_EQ(rows()[0].status, "Freigegeben");
    EXPECT_EQ(rows()[0].protocolDate.date(), QDate(2020, 1, 1));
    EXPECT_EQ(titles(), QStringList{"KW 6"});
}

TEST_F(ProtocolsPageTest, AFailedSaveKeepsTheEditorOpenWithEveryEntry)
{
    open();
    page->editProtocol(ProjectProtocolRepository().draft(project, QStringLiteral("Jour fixe")));
    // Dropped while the editor is already open, so only the save fails.
    db().execute(QStringLiteral("DROP TABLE project_protocols"));
    shown<QLineEdit>("protocol.title")->setText("Wichtig");
    shown<QPushButton>("protocol.save")->click();
    // The label is in the editor from the start but hidden, so it can be fetched before the error
    // appears.
    auto* error = shown<QLabel>("protocol.editor.error");
    ASSERT_TRUE(settle([&] { return error && error->isVisible(); }));
    EXPECT_TRUE(error->text().startsWith("Speichern nicht möglich: ")) << error->text().toStdString();
    EXPECT_EQ(shown<QLineEdit>("protocol.title")->text(), "Wichtig");
    // Still usable, so the user can try again without typing anything twice.
    EXPECT_TRUE(shown<QPushButton>("protocol.save")->isEnabled());
}

TEST_F(ProtocolsPageTest, AcceptancesOpenTheAcceptanceDialogWithTheNewestDataAsTemplateUnderAnyFilter)
{
    open();
    {
        // Returned as a plain QObject because the type decides which window opens; the cast tells
        // which one it was.
        QObject* none = page->createProtocol(QStringLiteral("Abnahmeprotokoll"));
        auto* dialog = qobject_cast<AcceptanceProtocolDialog*>(none);
        ASSERT_TRUE(dialog) << "the acceptance dialog, not the editor";
        EXPECT_FALSE(shown<QDialog>("protocol.editor"));
        // The dialog looks for its template in the background, so its data counts only after that.
        ASSERT_TRUE(settle([&] { return !dialog->loading(); }));
        EXPECT_EQ(dialog->data().basis, AcceptanceBasis::vob) << "no template: the country's basis";
        delete dialog;
    }
    storedAcceptance(acceptance(AcceptanceBasis::vob, QStringLiteral("Dach AG")), ZarnDateTime::local(2025, 1, 10));
    // Neither the country nor the older acceptance has this basis, so finding oenorm in the new
    // dialog proves that it came from the newest one.
    AcceptanceData newest = acceptance(AcceptanceBasis::oenorm, QStringLiteral("Holzbau Gruber"));
    newest.clientSigner = QStringLiteral("Eva Auer");
    storedAcceptance(newest, ZarnDateTime::local(2025, 2, 3));
    // Stored without the page, which therefore has to load again to know about them.
    page->reload();
    reloaded();
    // Hides both acceptances from the list; the template must not depend on what the filter shows.
    page->setFilter(QStringLiteral("Jour fixe"));
    AcceptanceProtocolDialog* dialog = page->newAcceptance();
    ASSERT_TRUE(settle([&] { return !dialog->loading(); }));
    EXPECT_TRUE(dialog->isNew());
    EXPECT_EQ(dialog->data().basis, AcceptanceBasis::oenorm) << "the newest acceptance's basis, not the country's";
    EXPECT_EQ(dialog->data().clientSigner, "Eva Auer");
    delete dialog;

    // Tapping an acceptance card opens its dialog, never the editor.
    page->setFilter(QStringLiteral("Alle"));
    // rows()[0] is the acceptance of 3 February, the newest of the two.
    ASSERT_TRUE(page->list()->press(QStringLiteral("protocol.card.") + rows()[0].id));
    EXPECT_FALSE(shown<QDialog>("protocol.editor"));
    auto* tapped = shown<AcceptanceProtocolDialog>(QStringLiteral("acceptance.dialog"));
    // If no visible window has that name, a top-level window of the right type is accepted
    // instead.
    if (!tapped)
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<AcceptanceProtocolDialog*>(widget))
                tapped = found;
    ASSERT_TRUE(tapped);
    // Opened from a stored protocol, so saving would change that one and not add another.
    EXPECT_FALSE(tapped->isNew());
}

TEST_F(ProtocolsPageTest, DeletingAnAcceptanceKeepsItsLinksAndUndoBringsItBack)
{
    const ProjectIssue issue = ZarnIssueFixture::add(project, ProjectIssueKind::defect, QStringLiteral("Riss"));
    const ProjectProtocol protocol =
        storedAcceptance(acceptance(AcceptanceBasis::vob), ZarnDateTime::local(2025, 2, 3), {issue.id});
    open();
    page->list()->press(QStringLiteral("protocol.menu.") + protocol.id);
    // A popup menu is a window of its own, so it is found among the top-level windows and not
    // inside the page.
    QMenu* menu = shown<QMenu>("protocol.menu");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Löschen");
    menu->actions()[0]->trigger();
    auto* text = shown<QLabel>("protocol.delete.text");
    ASSERT_TRUE(text);
    EXPECT_EQ(
        text->text(),
        "„Abnahmeprotokoll“ vom 03.02.2025 wird aus der Liste entfernt.\nDie verbundenen Mängel bleiben bestehen.");
    bool done = false;
    // Connected before the confirmation, and used for the undo too, which ends with the same
    // signal.
    QObject::connect(page, &ProtocolsPage::removalDone, [&] { done = true; });
    shown<QPushButton>("protocol.delete.confirm")->click();
    ASSERT_TRUE(settle([&] { return done; }));
    reloaded();
    EXPECT_TRUE(titles().isEmpty());
    // The row stays and is only marked with a time, which is what makes the undo possible.
    EXPECT_FALSE(scalar("SELECT deleted_at FROM project_protocols WHERE id = ?", {protocol.id}).isNull());
    // The links outlive the deletion, so an undo has nothing to restore but the mark.
    EXPECT_EQ(AcceptanceProtocolRepository().issueIdsOf(protocol), QStringList{issue.id}) << "links untouched";
    ASSERT_FALSE(log.said->isEmpty());
    // Copied, so the action stays usable even if the undo adds messages to the log.
    const SaidMessage said = log.said->last();
    EXPECT_EQ(said.text, "„Abnahmeprotokoll“ gelöscht.");
    EXPECT_EQ(said.milliseconds, 8000);
    EXPECT_EQ(said.actionLabel, "Rückgängig");

    // Set back first, otherwise the wait for the undo would end at once on the result of the
    // deletion.
    done = false;
    said.action();
    ASSERT_TRUE(settle([&] { return done; }));
    reloaded();
    EXPECT_EQ(titles(), QStringList{"Abnahmeprotokoll"});
    EXPECT_TRUE(scalar("SELECT deleted_at FROM project_protocols WHERE id = ?", {protocol.id}).isNull());
}

TEST_F(ProtocolsPageTest, AFailedDeleteSaysSo)
{
    const ProjectProtocol protocol = stored(QStringLiteral("Jour fixe"), "KW 6", ZarnDateTime::local(2025, 2, 3));
    open();
    page->deleteProtocol(protocol);
    // Dropped while the question is on screen, so the page has loaded and it is the deletion that
    // fails.
    db().execute(QStringLiteral("DROP TABLE project_protocols"));
    bool done = false;
    QObject::connect(page, &ProtocolsPage::removalDone, [&] { done = true; });
    shown<QPushButton>("protocol.delete.confirm")->click();
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_TRUE(log.texts()[0].startsWith("Löschen fehlgeschlagen: ")) << log.texts()[0].toStdString();
}

TEST_F(ProtocolsPageTest, ThePdfButtonFilesTheAcceptancePdf)
{
    const ProjectProtocol protocol = storedAcceptance(
        acceptance(AcceptanceBasis::vob, QStringLiteral("Holzbau Gruber")), ZarnDateTime::local(2025, 2, 3));
    open();
    bool done = false;
    // The PDF is written in the background, and this signal marks its end.
    QObject::connect(page, &ProtocolsPage::pdfDone, [&] { done = true; });
    ASSERT_TRUE(page->list()->press(QStringLiteral("protocol.card.") + protocol.id + ".pdf"));
    ASSERT_TRUE(settle([&] { return done; }));
    ASSERT_EQ(log.said->size(), 1);
    const SaidMessage said = log.said->first();
    ASSERT_TRUE(said.text.startsWith("PDF im Projekt abgelegt: ")) << said.text.toStdString();
    EXPECT_TRUE(said.text.endsWith(".pdf"));
    EXPECT_EQ(said.actionLabel, "Öffnen");
    // Gives the path of the file, which then serves to check both that it exists and that the
    // message names it.
    said.action();
    ASSERT_EQ(opened.paths.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(opened.paths[0]));
    EXPECT_EQ(said.text, "PDF im Projekt abgelegt: " + QFileInfo(opened.paths[0]).fileName());
}

// ---- the acceptance section of an issue -----------------------------------------------------

class IssueAcceptanceSectionTest : public ProtocolsPageTest {
protected:
    // Called with an issue id, or with an empty one and the id of a plan object. It returns once
    // the first load has ended.
    IssueAcceptanceSection* section(const QString& issueId, const QString& objectId = {})
    {
        shownSection = new IssueAcceptanceSection(project, issueId, objectId);
        shownSection->show();
        EXPECT_TRUE(settle([&] { return !shownSection->loading(); }));
        return shownSection;
    }
    // Text of the section's labels in child order, without the empty ones, so headings and rows
    // can be compared as one list.
    QStringList lines() const
    {
        QStringList all;
        for (QLabel* label : shownSection->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                all << label->text();
        return all;
    }
    QPointer<IssueAcceptanceSection> shownSection;
};

TEST_F(IssueAcceptanceSectionTest, AnIssueWithoutProtocolTakesNoSpace)
{
    const ProjectIssue issue = ZarnIssueFixture::add(project, ProjectIssueKind::defect, QStringLiteral("Riss"));
    section(issue.id);
    EXPECT_TRUE(shownSection->protocols().isEmpty());
    // Hidden and without a size, so a layout around it keeps no gap.
    EXPECT_EQ(shownSection->sizeHint(), QSize(0, 0));
    // section() has called show(), so the section hid itself when the load found nothing.
    EXPECT_FALSE(shownSection->isVisible());
}

TEST_F(IssueAcceptanceSectionTest, TheProtocolsOfTheIssueNewestFirstWithoutRemovedLinksOrDeletedOnes)
{
    const ProjectIssue issue = ZarnIssueFixture::add(project, ProjectIssueKind::defect, QStringLiteral("Riss"));
    AcceptanceData february = acceptance(AcceptanceBasis::vob, QStringLiteral("Holzbau Gruber"));
    february.defectDeadline = ZarnDateTime::local(2025, 3, 31);
    // The basis changes the wording: oenorm speaks of "Übernahme" and "Übernommen" where vob has
    // "Abnahme".
    AcceptanceData austrian = acceptance(AcceptanceBasis::oenorm);
    austrian.result = AcceptanceResult::accepted;
    // The older one is stored first, so showing rows in the order they were saved would fail the
    // comparison below.
    storedAcceptance(austrian, ZarnDateTime::local(2025, 1, 10), {issue.id});
    storedAcceptance(february, ZarnDateTime::local(2025, 2, 3), {issue.id});
    const ProjectProtocol unlinked =
        storedAcceptance(acceptance(AcceptanceBasis::vob), ZarnDateTime::local(2025, 3, 1), {issue.id});
    // Same protocol, no issues: the link made a moment ago is removed while the protocol itself
    // stays.
    AcceptanceProtocolRepository().save({unlinked, acceptance(AcceptanceBasis::vob), {}});
    const ProjectProtocol deleted =
        storedAcceptance(acceptance(AcceptanceBasis::vob), ZarnDateTime::local(2025, 4, 1), {issue.id});
    // Its link remains, as deleting leaves links alone, so the section has to leave out the
    // protocol by its deletion mark.
    ProjectProtocolRepository().deleteProtocol(deleted.id);

    section(issue.id);
    // Four were stored; one lost its link and one was deleted.
    ASSERT_EQ(shownSection->protocols().size(), 2);
    // The Austrian row has neither firm nor deadline, and both parts are left out together with
    // their separators.
    EXPECT_EQ(lines(), (QStringList{"Festgehalten in der Abnahme",
                                    "03.02.2025 · Holzbau Gruber · Mit Mängeln · Frist 31.03.2025",
                                    "Festgehalten in der Übernahme", "10.01.2025 · Übernommen"}));
    EXPECT_TRUE(shownSection->isVisible());
    EXPECT_TRUE(shownSection->findChild<QWidget*>("issue.acceptance")->isVisible());
    EXPECT_GT(shownSection->sizeHint().height(), 0);
}

TEST_F(IssueAcceptanceSectionTest, APlanObjectShowsTheProtocolsOfItsMirroredIssueOnly)
{
    // An object that no issue refers to gives an empty section and no error.
    section({}, QStringLiteral("pv-never-mirrored"));
    EXPECT_TRUE(shownSection->protocols().isEmpty());
    EXPECT_EQ(shownSection->sizeHint(), QSize(0, 0));

    const ProjectIssue issue = ZarnIssueFixture::add(project, ProjectIssueKind::defect, QStringLiteral("Pin"));
    // Written directly to the table: source and old id together tie an issue to its plan object.
    db().execute(
        QStringLiteral("UPDATE project_issues SET legacy_source = 'planviewer', legacy_id = 'pv-1' WHERE id = ?"),
        {issue.id});
    storedAcceptance(acceptance(AcceptanceBasis::vob), ZarnDateTime::local(2025, 2, 3), {issue.id});
    // The section is built anew, so this result can't come from the one before.
    delete shownSection.data();
    section({}, QStringLiteral("pv-1"));
    EXPECT_EQ(shownSection->protocols().size(), 1);
}

TEST_F(IssueAcceptanceSectionTest, OnlyNewIdsReloadAndTheNewestLoadWins)
{
    const ProjectIssue linked = ZarnIssueFixture::add(project, ProjectIssueKind::defect, QStringLiteral("Riss"));
    const ProjectIssue other = ZarnIssueFixture::add(project, ProjectIssueKind::defect, QStringLiteral("Fleck"));
    storedAcceptance(acceptance(AcceptanceBasis::vob), ZarnDateTime::local(2025, 2, 3), {linked.id});
    section(other.id);
    EXPECT_EQ(shownSection->loads(), 1);
    shownSection->setIds(project, other.id, {});
    EXPECT_EQ(shownSection->loads(), 1) << "the same ids load nothing";

    // Two quick changes: the older result arrives first and is dropped.
    shownSection->setIds(project, linked.id, {});
    // Follows at once, while the load for the linked issue is still open.
    shownSection->setIds(project, other.id, QStringLiteral("x"));
    ASSERT_TRUE(settle([&] { return !shownSection->loading(); }));
    // One from the start and one for each of the two changes. The older load did run; only its
    // result was not used.
    EXPECT_EQ(shownSection->loads(), 3);
    // This issue has no protocol, so a row here could only come from the older load.
    EXPECT_TRUE(shownSection->protocols().isEmpty()) << "the newer result stays";
    // On its own the same change does find the protocol, so the empty result above was not a
    // failed load.
    shownSection->setIds(project, linked.id, {});
    ASSERT_TRUE(settle([&] { return !shownSection->loading(); }));
    EXPECT_EQ(shownSection->protocols().size(), 1);
}

TEST_F(ProtocolsPageTest, AFailedUndoSaysSo)
{
    const ProjectProtocol protocol = stored(QStringLiteral("Jour fixe"), "KW 6", ZarnDateTime::local(2025, 2, 3));
    open();
    bool done = false;
    QObject::connect(page, &ProtocolsPage::removalDone, [&] { done = true; });
    page->deleteProtocol(protocol);
    shown<QPushButton>("protocol.delete.confirm")->click();
    ASSERT_TRUE(settle([&] { return done; }));
    reloaded();
    // Dropped after the deletion has gone through, so only the undo fails.
    db().execute(QStringLiteral("DROP TABLE project_protocols"));
    // Has to be false again before the action, since the undo reports its end through the same
    // signal.
    done = false;
    log.said->last().action();
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(log.texts().last().startsWith("Wiederherstellen fehlgeschlagen: ")) << log.texts().last().toStdString();
}
