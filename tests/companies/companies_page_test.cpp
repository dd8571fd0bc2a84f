/*
 * Drives the companies page as a user would, with clicks, typed names and dialogs found by object
 * name, on top of a real test database. CompaniesPageState loads the lists and runs the actions,
 * the page shows them, and a repository beside it lets a test change or read the database without
 * the page. Such changes show only after a reload. Loads and actions end later in the event loop,
 * so the tests wait on the state's counters before they look at tables, notices or failures.
 */
#include "companies/companies_page.h"
#include "companies/companies_table.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/directory_suggest_field.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const QString participantsEmptyText =
    QStringLiteral("Noch keine Firmen in diesem Projekt.\n„Firma zum Projekt“ fügt eine Firma hinzu, „Aus "
                   "Projektdaten übernehmen“ holt Firmen aus AVA, Aufgaben, Mängeln und RFIs.");

// Only visible windows count, because a dialog that was closed may still exist under the same
// name.
QWidget* shownDialog(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == name)
            return widget;
    return nullptr;
}

// Dialogs open only after work that runs through the event loop, so this waits up to 5 seconds. It
// gives nullptr when none appears, which the callers have to check.
QWidget* waitForDialog(const QString& name)
{
    QWidget* found = nullptr;
    ZarnSettle::until([&] { return (found = shownDialog(name)) != nullptr; }, 5000);
    return found;
}

// A missing button is a fatal failure, but the ASSERT leaves only this helper and the test goes
// on.
void press(QWidget* root, const QString& name)
{
    auto* button = root->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
}

// Types the name into the name dialog and confirms it with Enter.
void answerName(const QString& text)
{
    QWidget* dialog = waitForDialog(QStringLiteral("companies.name"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("companies.name.field"));
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Reads the rows the model holds at the moment, so a search in the header narrows the result.
QStringList column(const CompaniesTable* table, int index)
{
    QStringList texts;
    for (const CompaniesTableRow& row : table->companiesModel()->rows())
        texts.append(row.cells.value(index).text);
    return texts;
}

class CompaniesPageTest : public ZarnDatabaseFixture {
protected:
    // The theme is set before any widget is built, and the project row is there for the
    // participants and issues that refer to it.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
    }
    // A QPointer turns null when its dialog is destroyed, and deleting null does nothing, so no
    // dialog is deleted twice. The page goes next, then the theme the widgets were shown with, and
    // the database last.
    void TearDown() override
    {
        // Deleting one dialog can take others along.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialogs.append(dialog);
        for (const QPointer<QDialog>& dialog : dialogs)
            delete dialog.data();
        page.reset();
        ZarnThemeContext::instance().clear();
        ZarnDatabaseFixture::TearDown();
    }

    // Sets the view before the page is built, so the page starts on it, and returns once the first
    // load has ended. Messages to the user end up in notices and failures instead of on the
    // screen.
    CompaniesPage& open(int view, CompaniesPlanSource plans = {})
    {
        CompaniesPageInputs inputs;
        inputs.project = {QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Testbau")};
        inputs.plans = std::move(plans);
        inputs.notice = [this](const QString& text) { notices.append(text); };
        inputs.failure = [this](const QString& text) { failures.append(text); };
        state.setView(view);
        page = std::make_unique<CompaniesPage>(state, std::move(inputs));
        page->resize(1200, 700);
        page->show();
        EXPECT_TRUE(ZarnSettle::until([this] { return !state.loading(); }));
        return *page;
    }

    // Lets the action and the reload after it end.
    void settleActions(int count)
    {
        // The count is the total of actions ended since the state was made, not the number of
        // further ones. A test that runs several passes 1, 2, 3 and so on.
        EXPECT_TRUE(ZarnSettle::until([&] { return state.actionsEnded() >= count; }));
        ZarnSettle::until([] { return true; });
        ZarnSettle::until([] { return true; });
    }

    // Waits for the counter to rise instead of for loading() to be false, which could also be the
    // case before the new load has begun.
    void reload()
    {
        const int loads = state.loadsEnded();
        state.load();
        EXPECT_TRUE(ZarnSettle::until([&] { return state.loadsEnded() > loads; }));
    }

    static void insertIssue(const QString& id, const QString& companyId, const QString& status)
    {
        // Runs on across the tests of the process, so no two issues get the same sequence number.
        static int number = 0;
        ZarnTestDatabase::insertRow(db(), QStringLiteral("project_issues"),
                                    {{QStringLiteral("id"), id},
                                     {QStringLiteral("project_id"), QStringLiteral("p1")},
                                     {QStringLiteral("kind"), QStringLiteral("defect")},
                                     {QStringLiteral("sequence_number"), ++number},
                                     {QStringLiteral("status"), status},
                                     {QStringLiteral("company_id"), companyId}});
    }

    CompanyDirectoryRepository repo{ZarnDatabase::instance()};
    // Declared before page, so the page is destroyed first and never outlives the state it works
    // on. It also lets a test replace the page and keep the state.
    CompaniesPageState state;
    std::unique_ptr<CompaniesPage> page;
    QStringList notices;
    QStringList failures;
};

// Follows one firm from the search through a refused edit to its deletion, and creates it once
// more at the end.
TEST_F(CompaniesPageTest, AddressBookSearchesAndNewFirmFindsTheExistingOne)
{
    CompaniesPage& shown = open(CompaniesPageState::companiesView);
    EXPECT_EQ(shown.emptyText(1), QStringLiteral("Das Adressbuch ist leer. „Neue Firma“ legt eine Firma an."));

    Company firm = repo.addCompany(QStringLiteral("Muster Bau AG"));
    // The nullopt leaves the name as it is; only the short name and the e-mail are added.
    repo.saveCompany(firm.copyWith(std::nullopt, QStringLiteral("MB"), QStringLiteral("office@mb.at")));
    reload();
    CompaniesTable* table = shown.table(1);
    // One query each for the name, the short name and the e-mail. Blanks around the text and upper
    // or lower case make no difference.
    for (const QString& query : {QStringLiteral(" MUSTER "), QStringLiteral("MB"), QStringLiteral("OFFICE@")}) {
        shown.header()->searchField()->setText(query);
        EXPECT_EQ(column(table, 0), QStringList{QStringLiteral("Muster Bau AG")}) << query.toStdString();
    }
    // Nothing found: the column band stays, without rows and without the empty text.
    shown.header()->searchField()->setText(QStringLiteral("Zimmerei"));
    EXPECT_EQ(table->companiesModel()->rowCount(), 0);
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(shown.emptyText(1).isEmpty());
    shown.header()->searchField()->clear();

    // Another spelling of the name opens that firm's dialog; a blank name then is refused.
    press(shown.header(), QStringLiteral("companies.add"));
    // Differs from the stored name in case, in a doubled blank and in the blanks around it, and
    // must still lead to the existing firm.
    answerName(QStringLiteral(" muster  bau ag "));
    QWidget* dialog = waitForDialog(QStringLiteral("companies.company"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("company.name"))->text(), QStringLiteral("Muster Bau AG"));
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("company.short"))->text(), QStringLiteral("MB"));
    // The phone is changed along with the name to show that a refused save writes nothing: the
    // phone has to be empty afterwards too.
    dialog->findChild<QLineEdit*>(QStringLiteral("company.name"))->clear();
    dialog->findChild<QLineEdit*>(QStringLiteral("company.phone"))->setText(QStringLiteral("01 999"));
    press(dialog, QStringLiteral("companies.company.save"));
    // The name dialog was the first action, the refused save is the second.
    settleActions(2);
    EXPECT_TRUE(notices.contains(QStringLiteral("Bitte einen Firmennamen eingeben.")));
    ASSERT_EQ(repo.companies().size(), 1);
    EXPECT_EQ(repo.companies().front().name, QStringLiteral("Muster Bau AG"));
    EXPECT_TRUE(repo.companies().front().phone.isEmpty());
    EXPECT_EQ(column(table, 0), QStringList{QStringLiteral("Muster Bau AG")});

    // Deleted from the row's button: the same name then makes a new firm.
    const int done = state.actionsEnded();
    // The buttons of a row are reached by position, so the click goes to the table's viewport at
    // the point the table gives.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->pointOfAction(0, QStringLiteral("delete")));
    settleActions(done + 1);
    EXPECT_EQ(shown.emptyText(1), QStringLiteral("Das Adressbuch ist leer. „Neue Firma“ legt eine Firma an."));
    press(shown.header(), QStringLiteral("companies.add"));
    answerName(QStringLiteral("Muster Bau AG"));
    dialog = waitForDialog(QStringLiteral("companies.company"));
    ASSERT_NE(dialog, nullptr);
    press(dialog, QStringLiteral("companies.company.cancel"));
    settleActions(done + 2);
    // Cancelling closes only the details. The firm was created when its name was confirmed and
    // stays, with a new id because the old one was deleted.
    ASSERT_EQ(repo.companies().size(), 1);
    EXPECT_NE(repo.companies().front().id, firm.id);
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(CompaniesPageTest, TradesAreAddedRenamedAndHidden)
{
    CompaniesPage& shown = open(CompaniesPageState::tradesView);
    const int catalogue = int(state.trades().size());
    ASSERT_GT(catalogue, 0);
    // Both rounds enter the same name. Unlike firms, trades are not merged by name, so each round
    // adds one.
    for (int i = 0; i < 2; ++i) {
        press(shown.header(), QStringLiteral("companies.add"));
        answerName(QStringLiteral("Gerüstbau"));
        settleActions(i + 1);
    }
    // The catalogue's own "Gerüstbau" stays; the two new ones are custom trades of their own.
    shown.header()->searchField()->setText(QStringLiteral("gerüstbau"));
    CompaniesTable* table = shown.table(2);
    QStringList own;
    // The catalogue has a trade of that name as well, so only rows whose origin is the user's own
    // are collected.
    for (const CompaniesTableRow& row : table->companiesModel()->rows())
        if (row.cells[3].text == QLatin1String("Eigenes"))
            own.append(row.cells[1].text + QLatin1Char('|') + row.cells[2].text);
    EXPECT_EQ(own,
              QStringList({QStringLiteral("Gerüstbau|Eigene Gewerke"), QStringLiteral("Gerüstbau|Eigene Gewerke")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM trades WHERE name = 'Gerüstbau' AND sort_order = 9000 "
                                    "AND is_custom = 1"))
                  .toInt(),
              2);
    shown.header()->searchField()->clear();

    // A built-in trade renamed from its row keeps its origin.
    const Trade builtIn = state.trades().front();
    // The steps below are about a trade from the catalogue and would prove nothing with a custom
    // one.
    ASSERT_FALSE(builtIn.isCustom);
    // Looked up after the search was cleared, because the index is that of the rows shown.
    const int row = table->companiesModel()->indexOf(builtIn.id);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->pointOf(row, 1));
    QWidget* dialog = waitForDialog(QStringLiteral("companies.name"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("companies.name.field"))->text(), builtIn.name);
    answerName(QStringLiteral("Baumeisterarbeiten neu"));
    settleActions(3);
    const CompaniesTableRow* renamed = table->companiesModel()->find(builtIn.id);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->cells[1].text, QStringLiteral("Baumeisterarbeiten neu"));
    EXPECT_EQ(renamed->cells[3].text, QStringLiteral("ZARNOVA-Katalog"));

    // A participant of a hidden trade opens without one.
    const Company firm = repo.addCompany(QStringLiteral("Gerüst Profi GmbH"));
    // Added directly in the repository while the trade still exists, so hiding the trade leaves a
    // participant that refers to it.
    repo.addToProject(QStringLiteral("p1"), firm.id, ProjectCompanyRole::contractor, builtIn.id);
    // The reload after this action also brings the new participant into the state, which the next
    // lines need.
    state.deleteTrade(builtIn.id);
    settleActions(4);
    EXPECT_EQ(table->companiesModel()->find(builtIn.id), nullptr);
    ASSERT_EQ(state.participants().size(), 1);
    shown.editParticipant(state.participants().front());
    dialog = waitForDialog(QStringLiteral("companies.participant"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("companies.trade"))->currentText(),
              QStringLiteral("– kein Gewerk –"));
    press(dialog, QStringLiteral("companies.participant.save"));
    settleActions(5);
    // The trade was not touched in the dialog. Saving what it showed is enough to clear the
    // reference in the database.
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT trade_id FROM project_companies")).isNull());
}

// Begins with an empty project and fills it step by step. The actions are counted on from the
// import, which is the first.
TEST_F(CompaniesPageTest, ParticipantsShowTradeRoleOpenIssuesAndContact)
{
    CompaniesPage& shown = open(CompaniesPageState::participantsView);
    EXPECT_EQ(shown.emptyText(0), participantsEmptyText);
    for (const QString& key :
         {QStringLiteral("companies.import"), QStringLiteral("companies.fromPlans"), QStringLiteral("companies.add")})
        EXPECT_TRUE(shown.header()->findChild<QPushButton*>(key)->isEnabled());

    // Importing an empty project says so and loads again.
    const int loads = state.loadsEnded();
    press(shown.header(), QStringLiteral("companies.import"));
    settleActions(1);
    EXPECT_EQ(notices.value(0), QStringLiteral("Keine Firmen in AVA, Aufgaben, Mängeln oder RFIs gefunden."));
    // The reload happens although the import found nothing.
    EXPECT_GT(state.loadsEnded(), loads);

    const Trade trade = repo.trades().front();
    Company busy = repo.addCompany(QStringLiteral("Aaron Bau GmbH"));
    busy.phone = QStringLiteral("01 111");
    busy.email = QStringLiteral("office@aaron.at");
    repo.saveCompany(busy);
    const QString busyRow = repo.addToProject(QStringLiteral("p1"), busy.id, ProjectCompanyRole::contractor, trade.id);
    const Company idle = repo.addCompany(QStringLiteral("Zeta Planung AG"));
    repo.addToProject(QStringLiteral("p1"), idle.id, ProjectCompanyRole::planner, std::nullopt);
    // Three open issues and one that is done: the row has to show 3, not 4.
    for (const char* id : {"i1", "i2", "i3"})
        insertIssue(QString::fromLatin1(id), busy.id, QStringLiteral("open"));
    insertIssue(QStringLiteral("i4"), busy.id, QStringLiteral("done"));
    reload();

    const std::vector<CompaniesTableRow> rows = shown.table(0)->companiesModel()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, busyRow);
    // The label is the code and the name joined by a dot, or the name alone for a trade without a
    // code.
    EXPECT_EQ(rows[0].cells[0].text,
              trade.code.isEmpty() ? trade.name : trade.code + QStringLiteral(" · ") + trade.name);
    EXPECT_EQ(rows[0].cells[3], (CompaniesCell{QStringLiteral("3"), true, false}));
    EXPECT_EQ(rows[0].cells[5].text, QStringLiteral("01 111 · office@aaron.at"));
    // Without a trade: muted "–", listed last; no open issue and no contact: "–".
    EXPECT_EQ(rows[1].cells[0], (CompaniesCell{QString(), false, true}));
    EXPECT_EQ(rows[1].cells[3], (CompaniesCell{QString(), false, false}));
    EXPECT_EQ(rows[1].cells[5].text, QString());
    EXPECT_EQ(rows[1].cells[2].text, QStringLiteral("Planer"));

    shown.header()->searchField()->setText(QStringLiteral("planer"));
    EXPECT_EQ(column(shown.table(0), 1), QStringList{QStringLiteral("Zeta Planung AG")});
    // The code is part of the first column's text, yet searching for it finds no row.
    shown.header()->searchField()->setText(trade.code);
    EXPECT_EQ(shown.table(0)->companiesModel()->rowCount(), 0);
    shown.header()->searchField()->clear();

    // One firm added with two trades takes part twice, and once more without a trade reuses a row.
    const Trade other = repo.trades().at(1);
    // Entry 0 of the trade box stands for no trade, and the trades follow from 1. The last
    // argument is the total of actions ended once this one is through.
    const auto add = [&](const QString& name, int tradeIndex, int done) {
        press(shown.header(), QStringLiteral("companies.add"));
        QWidget* dialog = waitForDialog(QStringLiteral("companies.addParticipant"));
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("participant-company.field"))->setText(name);
        dialog->findChild<QComboBox*>(QStringLiteral("companies.trade"))->setCurrentIndex(tradeIndex);
        press(dialog, QStringLiteral("companies.addParticipant.add"));
        settleActions(done);
    };
    add(QStringLiteral("Neu Dach GmbH"), 1, 2);
    add(QStringLiteral("NEU  dach gmbh"), 2, 3);
    // The first call makes a row with trade 1 and the second, in another spelling, a row with
    // trade 2 for the same firm. This one has no trade and settles for an existing row, so the
    // count stays at 2. With Aaron and Zeta the address book then holds three firms.
    add(QStringLiteral("Neu Dach GmbH"), 0, 4);
    int neu = 0;
    for (const ProjectCompany& participant : state.participants())
        neu += participant.company.name == QLatin1String("Neu Dach GmbH");
    EXPECT_EQ(neu, 2);
    EXPECT_EQ(repo.companies().size(), 3);
    // The page's state lists the trades in the same order as the repository.
    EXPECT_EQ(other.id, state.trades().at(1).id);

    // A blank firm is refused by the directory.
    add(QStringLiteral("   "), 0, 5);
    EXPECT_EQ(notices.last(), QStringLiteral("Bitte einen Firmennamen eingeben."));
}

// Uses more matching firms than the list offers, so both the order and the cut can be seen.
TEST_F(CompaniesPageTest, AddDialogOffersContainedFirmsInLoadedOrder)
{
    // The numbers are padded to two digits, 00 to 13, so sorting by name keeps them in the order
    // they were added.
    for (int i = 0; i < 14; ++i)
        repo.addCompany(QStringLiteral("Holzbau %1 GmbH").arg(i, 2, 10, QLatin1Char('0')));
    repo.addCompany(QStringLiteral("Zimmerei HOLZ AG"));
    CompaniesPage& shown = open(CompaniesPageState::participantsView);
    press(shown.header(), QStringLiteral("companies.add"));
    QWidget* dialog = waitForDialog(QStringLiteral("companies.addParticipant"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("participant-company.field"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("companies.role"))->currentText(),
              QStringLiteral("Ausführende Firma"));
    auto* suggest = dialog->findChild<DirectorySuggestField*>(QStringLiteral("participant-company"));
    ASSERT_NE(suggest, nullptr);
    // A widget gets the keyboard focus only in the active window, and the focus has to be there
    // before the list can be checked.
    QApplication::setActiveWindow(dialog);
    field->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // Nothing typed: no list, unlike the field's own rule.
    EXPECT_TRUE(suggest->shownSuggestions().isEmpty());
    QTest::keyClicks(field, QStringLiteral("holz"));
    const QStringList shownNames = suggest->shownSuggestions();
    // All 15 firms contain the text, but only 12 are offered: Holzbau 00 to 11. Zimmerei HOLZ AG
    // comes last in the order and falls behind the cut.
    ASSERT_EQ(shownNames.size(), 12);
    EXPECT_EQ(shownNames.first(), QStringLiteral("Holzbau 00 GmbH"));
    EXPECT_FALSE(shownNames.contains(QStringLiteral("Zimmerei HOLZ AG")));
    field->setText(QStringLiteral("zimmerei"));
    QTest::keyClicks(field, QStringLiteral(" h"));
    // The text may stand anywhere in the name and case does not matter, but it has to match as a
    // whole, so the Holzbau firms drop out.
    EXPECT_EQ(suggest->shownSuggestions(), QStringList{QStringLiteral("Zimmerei HOLZ AG")});
}

// Provokes the errors by dropping tables the page needs, first for a load and then for an action.
TEST_F(CompaniesPageTest, FailuresOfActionsAndLoadsAreShownAndKeepTheLists)
{
    repo.addCompany(QStringLiteral("Muster Bau AG"));
    CompaniesPage& shown = open(CompaniesPageState::companiesView);
    ASSERT_EQ(state.companies().size(), 1);
    db().execute(QStringLiteral("DROP TABLE project_companies"));
    const int loads = state.loadsEnded();
    state.load();
    // A load that failed counts as ended too; otherwise this would wait in vain.
    EXPECT_TRUE(ZarnSettle::until([&] { return state.loadsEnded() > loads; }));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Firmen laden fehlgeschlagen: "))) << failures[0].toStdString();
    // The firm was loaded before the table went away and has to stay on screen after the failed
    // load.
    EXPECT_EQ(column(shown.table(1), 0), QStringList{QStringLiteral("Muster Bau AG")});

    db().execute(QStringLiteral("DROP TABLE trades"));
    const int ended = state.actionsEnded();
    const int before = state.loadsEnded();
    // Called on the state directly, as only the failing write matters here and not the dialog in
    // front of it.
    state.addTrade(QStringLiteral("Fassadenbegrünung"));
    settleActions(ended + 1);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("Speichern fehlgeschlagen: "))) << failures[1].toStdString();
    // No reload after a failed action.
    EXPECT_EQ(state.loadsEnded(), before);
}

// Replaces the page while the state lives on, and holds the worker back so that the time between
// the two loads can be looked at.
TEST_F(CompaniesPageTest, AnotherProjectKeepsTheOldListsViewAndSearchUntilItsOwnArrive)
{
    ZarnTestDatabase::insertProject(QStringLiteral("p2"));
    const Company firm = repo.addCompany(QStringLiteral("Muster Bau AG"));
    repo.addToProject(QStringLiteral("p1"), firm.id, ProjectCompanyRole::contractor, std::nullopt);
    {
        // The first load shows the skeleton until it ends.
        ZarnTestDatabase::HeldWorker held;
        // Built by hand because open() waits for the load to end, which cannot happen while the
        // worker is held.
        CompaniesPageInputs inputs;
        inputs.project = {QStringLiteral("p1"), QStringLiteral("24-001"), QStringLiteral("Testbau")};
        page = std::make_unique<CompaniesPage>(state, inputs);
        page->show();
        // Page 0 of the stack is the skeleton and page 1 the lists.
        EXPECT_EQ(page->findChild<QStackedWidget*>(QStringLiteral("companies.body"))->currentIndex(), 0);
        // Has to come before the wait, since the load can end only once the worker is free.
        held.release();
        ASSERT_TRUE(ZarnSettle::until([this] { return !state.loading(); }));
    }
    ASSERT_EQ(state.participants().size(), 1);
    page->header()->searchField()->setText(QStringLiteral("muster"));

    // The shell builds the page again for another project while the worker is busy.
    ZarnTestDatabase::HeldWorker held;
    CompaniesPageInputs other;
    other.project = {QStringLiteral("p2"), QStringLiteral("24-002"), QStringLiteral("Anbau")};
    // The new page is built while the old one still exists, so for a moment both share the state.
    // The assignment after it destroys the old one.
    auto next = std::make_unique<CompaniesPage>(state, other);
    page = std::move(next);
    page->show();
    // The new page was given no search text; it takes it from the state, where the first page left
    // it.
    EXPECT_EQ(page->header()->searchField()->text(), QStringLiteral("muster"));
    EXPECT_EQ(page->findChild<QStackedWidget*>(QStringLiteral("companies.body"))->currentIndex(), 1);
    // The firm belongs to p1. It stays visible under p2 because the load for p2 has not ended yet.
    EXPECT_EQ(column(page->table(0), 1), QStringList{QStringLiteral("Muster Bau AG")});
    held.release();
    // Waits for the old participant to go instead of for loading() to be false, because p2 has no
    // participants.
    ASSERT_TRUE(ZarnSettle::until([this] { return state.participants().isEmpty(); }));
    EXPECT_EQ(page->emptyText(0), participantsEmptyText);
    EXPECT_EQ(state.search(), QStringLiteral("muster"));
    // The participants are counted per project and the address book across projects, so the firm
    // is missing from the first number and present in the second.
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("companies.figures"))
                    ->text()
                    .startsWith(QStringLiteral("24-002 · Anbau · 0 Beteiligte · 1 Firmen im Adressbuch")));
}

TEST_F(CompaniesPageTest, HeaderWidthAndCellTooltips)
{
    CompaniesPage& shown = open(CompaniesPageState::companiesView);
    CompaniesHeader* header = shown.header();
    EXPECT_EQ(header->objectName(), QStringLiteral("companies.header"));
    // The header turns wide at exactly 1100 pixels. Going back to 1099 shows that the same bound
    // holds when it shrinks.
    header->resize(1099, header->height());
    EXPECT_FALSE(header->isWide());
    header->resize(1100, header->height());
    EXPECT_TRUE(header->isWide());
    header->resize(1099, header->height());
    EXPECT_FALSE(header->isWide());

    // The names sit on either side of the bound for a tooltip: 24 characters give none, 25 give
    // the full name. The letters a and b fix which row comes first.
    repo.addCompany(QString(24, QLatin1Char('a')));
    repo.addCompany(QString(25, QLatin1Char('b')));
    reload();
    CompaniesTable* table = shown.table(1);
    ASSERT_EQ(table->companiesModel()->rowCount(), 2);
    EXPECT_EQ(table->tooltipTimer()->interval(), 500);
    EXPECT_TRUE(table->tooltipAt(table->pointOf(0, 0)).isEmpty());
    EXPECT_EQ(table->tooltipAt(table->pointOf(1, 0)), QString(25, QLatin1Char('b')));
    EXPECT_EQ(table->tooltipAt(table->pointOfAction(1, QStringLiteral("edit"))), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(table->tooltipAt(table->pointOfAction(1, QStringLiteral("delete"))),
              QStringLiteral("Aus Adressbuch löschen"));

    // Resting on the long name shows the whole text once the timer has run.
    QTest::mouseMove(table->viewport(), table->pointOf(1, 0));
    EXPECT_TRUE(table->tooltipTimer()->isActive());
    // The timer runs for 500 milliseconds, so 5 seconds leave room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == QString(25, QLatin1Char('b')); }, 5000))
        << QToolTip::text().toStdString();
    // Hidden first, so that the long name's tooltip is not taken for one of the short name.
    QToolTip::hideText();
    QTest::mouseMove(table->viewport(), table->pointOf(0, 0));
    // Resting on the short name: once its timer has run nothing shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->tooltipTimer()->isActive(); }, 5000));
    QCoreApplication::processEvents();
    // Text left over from the hidden tooltip does no harm as long as none is visible.
    EXPECT_TRUE(QToolTip::text().isEmpty() || !QToolTip::isVisible());
}

} // namespace
