/*
 * Drives the companies page end to end: real one-page PDFs are written, the page reads firms from
 * their title blocks, a dialog offers them, and the ticked ones become project participants. The
 * fixture builds a shell state with one project and four plans before each test, and its helpers
 * open the page and collect the snack messages. Work after a click finishes later, so the tests
 * poll for a dialog, a message or a counter instead of checking at once. Teardown removes widgets
 * first and resets the database last.
 */
#include "companies/companies_page.h"
#include "core/data/site_records/company_directory_repository.h"
#include "core/theme/zarn_theme_context.h"
#include "core/workspace/zarn_workspace.h"
#include "modules.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"
#include "support/pdf_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One page whose title block holds the lines.
void writeTitleBlock(const QString& path, const QStringList& lines)
{
    // The target folder does not exist before the first sheet of each trade is written, so it is
    // created here.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed ASSERT returns from this helper alone, and the calling SetUp carries on. Lines are
    // set 14 units apart from 300, so four of them end at 342, inside the page height of 420.
    ASSERT_TRUE(ZarnPdfFixture::write(path, {{QSizeF(595, 420), [lines](QPainter& painter) {
                                                  for (qsizetype i = 0; i < lines.size(); ++i)
                                                      ZarnPdfFixture::text(painter, 40, 300 + 14 * i, lines[i], 9);
                                              }}}));
}

// Polls the top-level widgets until a visible one bears the object name, and returns null if the
// wait ends without a match. Callers therefore assert the result before using it.
QWidget* visibleDialog(const QString& name)
{
    QWidget* found = nullptr;
    ZarnSettle::until(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->objectName() == name)
                    found = widget;
            return found != nullptr;
        },
        8000);
    return found;
}

// Holds the shell, the temporary plan folder and the spy for one test. Both title block variants
// name the same client, so the tests can show that repeated mentions are merged.
class CompaniesPlansTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appData = ShellTest::freshStart();
        ZarnThemeContext::instance().setTheme(ZarnTheme::light(), 1.0);
        // The project is set up twice under the same id: as a database row for stored
        // participants, and in the shell state, where the active project and its client are read.
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
        ProjectInfo project;
        project.id = QStringLiteral("p1");
        project.number = QStringLiteral("24-001");
        project.name = QStringLiteral("Wohnanlage Linde");
        shell.projects = {project};
        shell.activeProjectId = project.id;
        const QString root = plansDir.path() + QStringLiteral("/Pläne/");
        const QStringList building{QStringLiteral("Bauherr: Wohnbau Linde AG"),
                                   QStringLiteral("Ausführung: Muster Bau GmbH")};
        const QStringList electric{
            QStringLiteral("Bauherr: Wohnbau Linde AG"), QStringLiteral("Bauherr: Berger Immobilien AG"),
            QStringLiteral("Ausführung: Elektro Huber GmbH"), QStringLiteral("office@elektro-huber.at")};
        // Counts across both folders, so the four plans get the distinct ids 1 to 4.
        int n = 0;
        for (const auto& [folder, lines] : {std::pair(QStringLiteral("211 Baumeister"), building),
                                            std::pair(QStringLiteral("341 Elektro"), electric)}) {
            // Both sheets of a folder carry the same lines. That makes ten firm mentions over four
            // PDFs, but just four different firms.
            for (const QString& sheet : {QStringLiteral("1"), QStringLiteral("2")}) {
                const QString path = root + folder + QStringLiteral("/Plan-") + sheet + QStringLiteral(".pdf");
                writeTitleBlock(path, lines);
                shell.plans.append(
                    ShellTest::planWithPdf(QStringLiteral("p1"), QString::number(++n), QStringLiteral("Plan"), path));
            }
        }
    }
    void TearDown() override
    {
        // Deleting one dialog can take others along.
        QList<QPointer<QDialog>> dialogs;
        // Dialogs are collected before any is deleted. A QPointer turns null when its dialog dies
        // along with another, and deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialogs.append(dialog);
        for (const QPointer<QDialog>& dialog : dialogs)
            delete dialog.data();
        // Deleted while the shell, a fixture member, is still alive. The pointer is null if the
        // test never opened the page.
        delete page;
        ZarnThemeContext::instance().clear();
        // Background work has to end before the database is reset, or it could still be using it.
        ZarnAsync::waitForIdle();
        ZarnDatabase::instance().resetForTests();
    }

    // Returns null when the module's page is not a CompaniesPage; otherwise the page is shown and
    // its loading awaited, so tests start from loaded participants.
    CompaniesPage* openPage()
    {
        page = qobject_cast<CompaniesPage*>(shell.modules().page(shell, 19));
        if (page) {
            page->resize(1200, 700);
            page->show();
            ShellTest::settle([this] { return !page->state().loading(); });
        }
        return page;
    }

    // Texts of the messages since the fixture was built, in the order sent; the list is not
    // cleared between steps.
    QStringList snacks() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : snackSpy)
            texts.append(args.at(0).toString());
        return texts;
    }

    QString appData;
    QTemporaryDir plansDir;
    ZarnovaShellState shell{ShellModules::standard()};
    // Declared after the shell because it connects to it on construction; it is also destroyed
    // before it.
    QSignalSpy snackSpy{&shell, &ZarnovaShellState::snackMessage};
    CompaniesPage* page = nullptr;
};

TEST_F(CompaniesPlansTest, FirmsFromTheTitleBlocksAreChosenAndTakenOverWithTheClient)
{
    CompanyDirectoryRepository repo(ZarnDatabase::instance());
    // Stored before the page opens so that the first load finds it. The bidder role differs from
    // the one the plans give, which makes the later role change visible.
    const Company known = repo.addCompany(QStringLiteral("Muster Bau GmbH"));
    repo.addToProject(QStringLiteral("p1"), known.id, ProjectCompanyRole::bidder, std::nullopt);
    ASSERT_NE(openPage(), nullptr);
    ASSERT_EQ(page->state().participants().size(), 1);

    page->header()->findChild<QPushButton*>(QStringLiteral("companies.fromPlans"))->click();
    QWidget* dialog = visibleDialog(QStringLiteral("companies.fromPlans.dialog"));
    ASSERT_NE(dialog, nullptr) << snacks().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("companies.fromPlans.dialog.title"))->text(),
              QStringLiteral("4 Firmen in den Planköpfen"));
    // The progress window must be gone by the time the result dialog is up.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && widget->objectName() == QLatin1String("companies.fromPlans.progress"));

    // Checkbox names end in the firm's key, the name in lower case without spaces: "Wohnbau Linde
    // AG" gives "wohnbaulindeag".
    const auto tick = [dialog](const char* key) {
        return dialog->findChild<QCheckBox*>(QStringLiteral("companies.fromPlans.") + QString::fromLatin1(key));
    };
    ASSERT_NE(tick("wohnbaulindeag"), nullptr);
    EXPECT_TRUE(tick("wohnbaulindeag")->isChecked());
    // Second client found in the plans; just the first starts ticked.
    EXPECT_FALSE(tick("bergerimmobilienag")->isChecked());
    EXPECT_TRUE(tick("elektrohubergmbh")->isChecked());
    // Already a participant, so it is offered but starts unticked.
    EXPECT_FALSE(tick("musterbaugmbh")->isChecked());
    // The subtitle's object name holds no firm key, so the search starts at the checkbox's parent
    // to get the label of this firm.
    const QString subtitle = tick("musterbaugmbh")
                                 ->parentWidget()
                                 ->findChild<QLabel*>(QStringLiteral("companies.fromPlans.subtitle"))
                                 ->text();
    EXPECT_TRUE(subtitle.endsWith(QStringLiteral("schon im Projekt"))) << subtitle.toStdString();

    auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("companies.fromPlans.apply"));
    EXPECT_EQ(apply->text(), QStringLiteral("Übernehmen (2)"));
    // The button's count follows the ticks, and with none left it is disabled.
    tick("wohnbaulindeag")->setChecked(false);
    tick("elektrohubergmbh")->setChecked(false);
    EXPECT_EQ(apply->text(), QStringLiteral("Übernehmen (0)"));
    EXPECT_FALSE(apply->isEnabled());
    tick("wohnbaulindeag")->setChecked(true);
    tick("elektrohubergmbh")->setChecked(true);
    tick("musterbaugmbh")->setChecked(true);
    EXPECT_EQ(apply->text(), QStringLiteral("Übernehmen (3)"));
    // Read before the click, so that the wait below can tell this action's end from earlier ones.
    const int ended = page->state().actionsEnded();
    apply->click();
    ASSERT_TRUE(ShellTest::settle([&] { return page->state().actionsEnded() > ended; }));
    // Three participants: the known firm, updated instead of added twice, plus the two new ones.
    ShellTest::settle([this] { return page->state().participants().size() == 3; });

    EXPECT_TRUE(
        snacks().contains(QStringLiteral("3 Firmen aus den Planköpfen übernommen · Bauherr: Wohnbau Linde AG.")))
        << snacks().join(QLatin1Char('|')).toStdString();
    // The project started without a client, so the ticked one was filled in.
    EXPECT_EQ(shell.workspace().findProject(QStringLiteral("p1"))->client, QStringLiteral("Wohnbau Linde AG"));
    // Maps each firm to "role|trade", with nothing after the bar when it has no trade.
    QMap<QString, QString> roles;
    for (const ProjectCompany& participant : page->state().participants())
        roles.insert(participant.company.name, label(participant.role) + QLatin1Char('|') +
                                                   (participant.trade ? participant.trade->name : QString()));
    EXPECT_EQ(roles.value(QStringLiteral("Wohnbau Linde AG")), QStringLiteral("Bauherr|"));
    // Compares the part before the bar, so the trade found for the firm does not matter here.
    EXPECT_EQ(roles.value(QStringLiteral("Elektro Huber GmbH")).section(QLatin1Char('|'), 0, 0),
              QStringLiteral("Ausführende Firma"));
    // Taken over again, a participant takes the role chosen in the dialog.
    EXPECT_EQ(roles.value(QStringLiteral("Muster Bau GmbH")).section(QLatin1Char('|'), 0, 0),
              QStringLiteral("Ausführende Firma"));
}

TEST_F(CompaniesPlansTest, AClientAlreadyNamedStaysAndNoFirmsIsSaid)
{
    // Set before the page opens. The PDFs stay on disk, but with no plans in the shell there is
    // nothing to read, so the run ends in a message and the client must remain as it was.
    shell.projects[0].client = QStringLiteral("Stadt Musterdorf");
    shell.plans.clear();
    ASSERT_NE(openPage(), nullptr);
    page->header()->findChild<QPushButton*>(QStringLiteral("companies.fromPlans"))->click();
    ASSERT_TRUE(ShellTest::settle(
        [this] { return snacks().contains(QStringLiteral("In den Planköpfen wurden keine Firmen gefunden.")); }));
    EXPECT_EQ(shell.workspace().findProject(QStringLiteral("p1"))->client, QStringLiteral("Stadt Musterdorf"));
}

} // namespace
