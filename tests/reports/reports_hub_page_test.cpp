/*
 * Tests the reports hub: its navigation and panels, the hand-over of the defect report, and the
 * cost report from the click to the saved PDF. Most tests build the page through the fixture,
 * which passes in callbacks that write to a shared log, while a second recorder catches the files
 * to be opened. Cost reports finish later than the call that starts them, so these tests wait with
 * settle for the message or the busy flag before they check anything. The last test runs the same
 * path inside the real shell window.
 */
#include "reports/reports_hub_page.h"

#include "reports/daily_reports_page.h"

#include "core/data/zarn_database.h"
#include "core/ui/zarn_snack_bar.h"
#include "reports/protocols_page.h"
#include "reports/report_busy_button.h"
#include "reports/report_screen_support.h"
#include "reports/weekly_reports_page.h"
#include "shell/shell_main_window.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using ShellTest::settle;

namespace {

// The id has to match the project the fixture stores. The name is deliberately too long for the
// navigation, so that the first test sees it wrapped and cut off.
ReportProject projectP1(const QString& number = QStringLiteral("24-001"), const QString& currency = "CHF")
{
    return {QStringLiteral("p1"),
            QStringLiteral("Neubau Wohnhaus Nord mit Tiefgarage und Gewerbeflächen im Erdgeschoss"),
            QStringLiteral("Vaduz"),
            number,
            QStringLiteral("LI"),
            currency};
}

QStringList labelTexts(QWidget* root)
{
    // The search goes through all nested widgets and also takes hidden labels. Empty ones are
    // skipped.
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

class ReportsHubTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // service() comes from the base fixture, so the base SetUp has to run first.
        CostFixture(service(), QStringLiteral("p1")).project();
    }
    // Without a host argument the callbacks in Host stay empty, which is the case the defect
    // report test starts with.
    std::unique_ptr<ReportsHubPage> hub(ReportProject project = projectP1(), ReportsHubPage::Host host = {})
    {
        auto page = std::make_unique<ReportsHubPage>(std::move(project), log.messages(), std::move(host));
        // Size and show come before any check, because the navigation's width and the cut name
        // depend on a page that has been laid out.
        page->resize(1200, 800);
        page->show();
        return page;
    }
    // Pages are locals of the test bodies and so are destroyed before these two recorders.
    MessageLog log;
    OpenedFiles opened;
};

} // namespace

TEST_F(ReportsHubTest, SixEntriesInOrderWithTheNavigationsTexts)
{
    const auto page = hub();
    const QStringList labels = {"Bautagesbericht", "Wochenbericht", "Protokolle",
                                "Mängelbericht",   "Kostenbericht", "Eigene Berichte"};
    for (int i = 0; i < labels.size(); ++i) {
        // Object names carry the position in the list, so a moved entry changes both its name and
        // the label expected here.
        auto* row = page->findChild<QAbstractButton*>("reports.nav." + QString::number(i));
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->text(), labels[i]);
        EXPECT_EQ(row->isChecked(), i == 0) << "the first entry is selected when the page is made";
    }
    EXPECT_EQ(page->findChild<QWidget*>("reports.nav")->width(), 220);
    EXPECT_EQ(page->findChild<QLabel*>("reports.heading")->text(), "BERICHTE");
    const QString name = page->findChild<QLabel*>("reports.project")->text();
    // The line break is part of the label's text, so one '\n' means two lines; the ellipsis proves
    // that the name was really shortened.
    EXPECT_LE(name.count('\n'), 1) << "at most two lines";
    EXPECT_TRUE(name.endsWith(QStringLiteral("…"))) << name.toStdString();
    EXPECT_EQ(page->findChild<QLabel*>("reports.note")->text(),
              "Tages- und Wochenberichte bleiben getrennt erreichbar.");

    // One selection goes through a real click and the next through select(), so both ways in are
    // covered.
    QTest::mouseClick(page->findChild<QAbstractButton*>("reports.nav.4"), Qt::LeftButton);
    EXPECT_EQ(page->selected(), 4);
    EXPECT_TRUE(page->findChild<QAbstractButton*>("reports.nav.4")->isChecked());
    EXPECT_FALSE(page->findChild<QAbstractButton*>("reports.nav.0")->isChecked());
    page->select(0);
    EXPECT_NE(qobject_cast<DailyReportsPage*>(page->content()), nullptr) << "the daily reports of the project";
}

TEST_F(ReportsHubTest, ThePanelsShowTheirTextsHintsAndTags)
{
    const auto page = hub();
    // Index 9 lies beyond the six entries and has to give the same placeholder as index 5. An
    // empty button text means that the panel has no push button at all.
    const struct {
        int index;
        QStringList texts;
        QString button;
    } cases[] = {
        {3,
         {"Mängelbericht",
          "PDF zum Verschicken an die Firmen oder für die Dokumentation – für alle Firmen, eine Firma oder je Firma "
          "eine eigene Datei.",
          "Übersicht mit Status, Raum, Firma und Frist", "Je Mangel: Planausschnitt mit Markierung, Fotos, Verlauf",
          "Feld „Behebung bestätigt“ zum Unterschreiben"},
         "Mängelbericht erstellen"},
        {4,
         {"Kostenbericht",
          "PDF mit Budget, Aufträgen, Nachträgen, Prognose und Rechnungen – dieselben Zahlen wie AVA & Kosten → "
          "Controlling, im Briefkopf deiner Firma.",
          "Kennzahlen: Budget, Aufträge, Nachträge, Prognose, Abweichung",
          "Kosten je Position in der Gliederung des Projekts (ÖNORM, DIN, BKP)",
          "Liste der Nachträge und Rechnungen mit Status"},
         "Kostenbericht erstellen"},
        {5, {"In Vorbereitung", "Eigene Berichte", "Eigene Berichtsvorlagen mit frei gewählten Abschnitten."}, ""},
        {9, {"In Vorbereitung", "Eigene Berichte", "Eigene Berichtsvorlagen mit frei gewählten Abschnitten."}, ""},
    };
    for (const auto& c : cases) {
        page->select(c.index);
        const QStringList shown = labelTexts(page->content());
        // Each text has to equal a whole label, but further labels are allowed. The buttons below
        // are compared as a complete list, so an extra one fails.
        for (const QString& text : c.texts)
            EXPECT_TRUE(shown.contains(text)) << c.index << ": " << text.toStdString();
        QStringList buttons;
        for (QPushButton* button : page->content()->findChildren<QPushButton*>())
            buttons << button->text();
        EXPECT_EQ(buttons, c.button.isEmpty() ? QStringList() : QStringList{c.button}) << c.index;
    }
    page->select(5);
    EXPECT_FALSE(labelTexts(page->content()).contains("✓")) << "the placeholder has no hints";
    page->select(1);
    EXPECT_NE(qobject_cast<WeeklyReportsPage*>(page->content()), nullptr);
    page->select(2);
    EXPECT_NE(qobject_cast<ProtocolsPage*>(page->content()), nullptr);
}

TEST_F(ReportsHubTest, TheDefectReportGoesThroughTheHostOrIsInPreparation)
{
    {
        // This page has no host callback, so the click only leaves a message. The block destroys
        // the page before the second one is made.
        const auto page = hub();
        page->select(3);
        page->content()->findChild<QPushButton*>("report.defect.create")->click();
        EXPECT_EQ(log.texts(), QStringList{"Dieser Bereich ist in Vorbereitung."});
    }
    QStringList asked;
    ReportsHubPage::Host host;
    // The lambda writes to asked by reference, so asked is declared before the page that keeps the
    // callback.
    host.openDefectReport = [&](const ReportProject& project) { asked << project.id + " " + project.number; };
    const auto page = hub(projectP1(), host);
    page->select(3);
    page->content()->findChild<QPushButton*>("report.defect.create")->click();
    EXPECT_EQ(asked, QStringList{"p1 24-001"});
    // The log still holds the one message from the first page: the host's way adds none.
    EXPECT_EQ(log.said->size(), 1);
}

TEST_F(ReportsHubTest, TheCostReportRunsOnceAcrossSelectionsAndItsMessageWaitsForTheUser)
{
    // The slash and the space in the number each become an underscore, so "P/12 A" gives P_12_A in
    // both the folder and the file name below.
    const auto page = hub(projectP1(QStringLiteral("P/12 A")));
    page->select(4);
    auto* button = page->content()->findChild<ReportBusyButton*>("report.cost.create");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Busy has to be set before the click returns, otherwise the second call below would start
    // another run.
    EXPECT_TRUE(page->costBusy());
    EXPECT_FALSE(button->isEnabled()) << "disabled while busy";
    page->createCostReport(); // ignored while one runs
    // Switching entries neither stops the run nor forgets it is running.
    page->select(1);
    page->select(4);
    // Looked up afresh, as the panel shown before the switch need not be the one shown now.
    auto* again = page->content()->findChild<ReportBusyButton*>("report.cost.create");
    // Waits for the message and the end of the run together, so the test does not depend on which
    // comes first.
    ASSERT_TRUE(settle([&] { return !log.said->isEmpty() && !page->costBusy(); }));
    EXPECT_TRUE(again->isEnabled());
    ASSERT_EQ(log.said->size(), 1) << "one run";
    const SaidMessage said = log.said->first();
    const QString path = ZarnDatabase::instance().dataDirectory() + "/Berichte/P_12_A/P_12_A_Kostenbericht_" +
                         ZarnClock::today().toString("yyyy-MM-dd") + ".pdf";
    EXPECT_EQ(said.text, "Kostenbericht gespeichert: " + path);
    EXPECT_EQ(said.milliseconds, 0) << "stays until used or closed";
    EXPECT_EQ(said.actionLabel, "Öffnen");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(opened.paths, QStringList{path}) << "opened at once";
    said.action();
    // The path is there twice: once from the opening right after saving, once from the action.
    EXPECT_EQ(opened.paths, (QStringList{path, path}));
}

TEST_F(ReportsHubTest, TheCostReportsMessageAppearsAfterThePageIsGone)
{
    // With an empty number the folder falls back to the id p1, while the file name simply starts
    // with the underscore that would follow the number.
    auto page = hub(projectP1(QString()));
    page->select(4);
    page->createCostReport();
    // The page goes while its report is under way. The message can still arrive because the log's
    // list does not belong to the page.
    page.reset();
    ASSERT_TRUE(settle([&] { return !log.said->isEmpty(); }));
    EXPECT_TRUE(log.said->first().text.startsWith("Kostenbericht gespeichert: "));
    EXPECT_TRUE(log.said->first().text.contains("/Berichte/p1/_Kostenbericht_")) << "the id stands for no number";
}

TEST_F(ReportsHubTest, AFailedCostReportSaysSoAndFreesTheButton)
{
    // An ordinary file named Berichte takes the place of the report folder, so the folder cannot
    // be created and saving fails. It has to exist before the report is started.
    QFile blocker(ZarnDatabase::instance().dataDirectory() + "/Berichte");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto page = hub();
    page->select(4);
    page->createCostReport();
    ASSERT_TRUE(settle([&] { return !page->costBusy(); }));
    // Only the busy flag was waited for, so the failure has to be said by the time the flag falls.
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_TRUE(log.said->first().text.startsWith("Kostenbericht konnte nicht erstellt werden: "))
        << log.said->first().text.toStdString();
    // Unlike the success message with its 0 milliseconds, a failure leaves after the standard time
    // and offers no action.
    EXPECT_EQ(log.said->first().milliseconds, ReportMessages::standardMilliseconds);
    EXPECT_TRUE(log.said->first().actionLabel.isEmpty());
    EXPECT_TRUE(page->content()->findChild<ReportBusyButton*>("report.cost.create")->isEnabled());
    EXPECT_TRUE(opened.paths.isEmpty());
}

TEST(ReportsModule, TheShellShowsTheHubOfTheActiveProjectAndItsSnackStays)
{
    ShellTest::freshStart();
    // Declared before the window, so it is destroyed after it and catches files opened up to the
    // window's end.
    OpenedFiles opened;
    ShellMainWindow window;
    ASSERT_TRUE(window.loaded());
    ASSERT_TRUE(window.openModule(15));
    auto* hub = qobject_cast<ReportsHubPage*>(window.shell->modulePage());
    ASSERT_NE(hub, nullptr);
    const ProjectInfo& active = window.state().activeProject();
    EXPECT_EQ(hub->project().id, active.id);
    EXPECT_EQ(hub->project().name, active.name);
    EXPECT_EQ(hub->project().number, active.number);
    EXPECT_EQ(hub->project().location, active.location);
    EXPECT_EQ(hub->project().countryProfile, active.countryProfile);
    EXPECT_EQ(hub->project().currency, active.currency);

    hub->select(4);
    hub->createCostReport();
    // The page goes with the project switch; the snack bar stays.
    const QString second = window.state().projects.at(1).id;
    // Switches without waiting for the report just started. From here on the hub pointer is no
    // longer used, as its page is replaced.
    window.state().setActiveProject(second);
    auto* snack = window.find<ZarnSnackBar>("shell.snack");
    ASSERT_TRUE(settle([&] { return snack->text().startsWith("Kostenbericht gespeichert: "); }));
    ASSERT_TRUE(settle([&] {
        // The module page is fetched again on each try, because the old one may still be there at
        // first.
        auto* now = qobject_cast<ReportsHubPage*>(window.shell->modulePage());
        return now && now->project().id == second;
    })) << "a project switch makes a new hub";
    // Leaves time for a second message to turn up, so that the count of one means something.
    QTest::qWait(300);
    EXPECT_EQ(snack->messages().size(), 1);
    // The page passes 0 for this message, as the cost report test shows; in the shell it carries
    // the snack bar's own time for messages with an action.
    EXPECT_EQ(snack->messages().first().milliseconds, ZarnSnackBar::actionMilliseconds) << "leaves after its time";
    EXPECT_EQ(snack->actionLabel(), "Öffnen");
    snack->pressAction();
    EXPECT_EQ(opened.paths.size(), 2);
}
