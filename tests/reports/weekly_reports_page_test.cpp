/*
 * Tests the weekly reports page: daily reports grouped into week cards, the dialog of one week and
 * the PDF export. Each test first writes daily reports to the test database and then opens the
 * page through a helper that waits until loading is over. Reports written later stay out of sight
 * until a refresh. Exports run in the background, so the tests wait for the busy flag before they
 * read the log and look for files.
 */
#include "reports/weekly_reports_page.h"

#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_task.h"
#include "reports/report_screen_support.h"
#include "reports/weekly_reports_view.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/widget_texts.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using ShellTest::settle;

namespace {

class WeeklyReportsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // The daily reports below and the page both use the id p1, so the project has to be stored
        // before either.
        ZarnTestDatabase::insertProject(QStringLiteral("p1"));
    }
    // A report of project p1 on the day with its crew and work.
    static void report(int year, int month, int day, qint64 workers = 0, double hours = 0.0,
                       const QString& work = QString())
    {
        // Creates the day's report, or fetches the one already there, and then saves a changed
        // copy. With 0 workers the crew is left out of the changes. The hours count per worker, so
        // 3 workers with 8.0 make 24 person hours.
        DailyReportRepository reports;
        DailyReport created = reports.createOrGet(ZarnDateTime::local(year, month, day), QStringLiteral("p1"));
        DailyReportChanges changes;
        if (workers > 0)
            changes.workforceEntries = QList<DailyReportWorkforceEntry>{{"Bau AG", "Rohbau", workers, hours, ""}};
        changes.workPerformed = work;
        reports.save(created.copyWith(changes));
    }
    std::unique_ptr<WeeklyReportsPage> page(const QString& number = QStringLiteral("24-001"))
    {
        auto shown = std::make_unique<WeeklyReportsPage>(
            ReportProject{"p1", "Neubau Nord", "Vaduz", number, "LI", "CHF"}, log.messages());
        shown->resize(1000, 700);
        shown->show();
        // A failed load has to end loading too, or the failure test would hang here until settle
        // gives up.
        EXPECT_TRUE(settle([&] { return !shown->loading(); }));
        return shown;
    }
    static std::vector<WeekCardRow> cards(const WeeklyReportsPage& shown) { return shown.view()->cardModel()->rows(); }
    MessageLog log;
    OpenedFiles opened;
};

} // namespace

TEST_F(WeeklyReportsTest, CardsByWeekNewestFirstWithTheirFigures)
{
    // Monday 2 June and Sunday 8 June are the two ends of week 23, so both reports share one card:
    // 3 + 2 = 5 people and 3 × 8 + 2 × 4.5 = 33 person hours.
    report(2025, 6, 2, 3, 8.0);
    report(2025, 6, 8, 2, 4.5);
    auto shown = page();
    ASSERT_EQ(cards(*shown).size(), 1u);
    EXPECT_EQ(cards(*shown)[0].week, 23);
    EXPECT_EQ(cards(*shown)[0].range, "02.06.2025 – 08.06.2025");
    EXPECT_EQ(cards(*shown)[0].figures,
              "2 Tagesberichte · 0 abgeschlossen · 5 Personen · 33 Personenstunden · 0 Fotos");

    // Only "Aktualisieren" loads again.
    report(2025, 6, 9, 3, 8.0);
    EXPECT_EQ(cards(*shown).size(), 1u);
    auto* refresh = shown->findChild<QAbstractButton*>("report.weekly.refresh");
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->toolTip(), "Aktualisieren");
    refresh->click();
    ASSERT_TRUE(settle([&] { return !shown->loading(); }));
    ASSERT_EQ(cards(*shown).size(), 2u);
    EXPECT_EQ(cards(*shown)[0].week, 24) << "the newer week above";
    // A single report takes the singular "Tagesbericht"; 3 × 8 = 24 person hours.
    EXPECT_EQ(cards(*shown)[0].figures, "1 Tagesbericht · 0 abgeschlossen · 3 Personen · 24 Personenstunden · 0 Fotos");
    // A card's button is named after the Monday of its week. The week of 16 June has no reports
    // and therefore no button.
    EXPECT_TRUE(shown->view()->hitRect("report.week.2025-06-09.pdf"));
    EXPECT_FALSE(shown->view()->hitRect("report.week.2025-06-16.pdf"));
}

TEST_F(WeeklyReportsTest, NoReportsAndAFailedLoadSayWhatIsThere)
{
    {
        auto shown = page();
        EXPECT_TRUE(shownLabelTexts(shown.get()).contains("Noch keine Wochenberichte"));
        EXPECT_TRUE(shownLabelTexts(shown.get())
                        .contains("Sobald Tagesberichte vorhanden sind, werden sie hier wochenweise zusammengefasst."));
    }
    // Without its table the query for the daily reports fails, which leads the new page to its
    // failure text.
    db().execute(QStringLiteral("DROP TABLE daily_reports"));
    auto shown = page();
    const QString failure = shown->findChild<QLabel*>("report.weekly.failure")->text();
    EXPECT_TRUE(failure.startsWith("Wochenberichte konnten nicht geladen werden: ")) << failure.toStdString();
    EXPECT_TRUE(shown->findChild<QLabel*>("report.weekly.failure")->isVisible());
}

TEST_F(WeeklyReportsTest, TheWeekViewListsTheDaysOldestFirstWithoutBlankWork)
{
    // The later day is stored first, so the order checked below cannot come from the order of
    // saving.
    report(2025, 6, 6, 2, 8.0, QStringLiteral("Schalung Decke über EG"));
    report(2025, 6, 3, 1, 4.0, QStringLiteral("   \n  "));
    auto shown = page();
    // The week is given by its Monday. The call returns while the dialog is open, so the test can
    // go on to read and close it.
    auto* dialog = qobject_cast<QDialog*>(shown->showWeek("2025-06-02"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "KW 23 · 02.06.2025 – 08.06.2025");
    auto* days = dialog->findChild<QScrollArea*>("report.week.days");
    EXPECT_EQ(days->size(), QSize(760, 520));
    QStringList order;
    // Only direct children are the day entries; a deeper search would also bring in the widgets
    // inside them. mid(16) cuts off "report.week.day.", which is 16 characters long, and leaves
    // the date.
    for (QWidget* entry : days->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (entry->objectName().startsWith("report.week.day."))
            order << entry->objectName().mid(16);
    EXPECT_EQ(order, (QStringList{"2025-06-03", "2025-06-06"}));
    const QList<QLabel*> work = days->findChildren<QLabel*>("report.week.work");
    ASSERT_EQ(work.size(), 1) << "no line for work of blanks";
    EXPECT_EQ(work[0]->text(), "Schalung Decke über EG");
    const QStringList texts = shownLabelTexts(days);
    EXPECT_TRUE(texts.contains("Dienstag"));
    EXPECT_TRUE(texts.contains("Freitag"));
    // The line of a single day keeps the plural even for one person, unlike the card with its "1
    // Tagesbericht". The hours are 1 × 4.0 = 4.
    EXPECT_TRUE(texts.contains("1 Personen · 4 Personenstunden · 0 Fotos"));
    EXPECT_TRUE(texts.contains("Entwurf"));
    dialog->findChild<QPushButton*>("report.week.close")->click();
    EXPECT_TRUE(settle([&] { return !QApplication::activeModalWidget(); }));
}

TEST_F(WeeklyReportsTest, OneWeeklyPdfAtATimeFiledUnderTheIdForAnEmptyNumber)
{
    // Thursday 1 January 2026 belongs to the week that starts on Monday 29 December 2025, hence
    // the date in the button's name below.
    report(2026, 1, 1, 3, 8.0);
    report(2025, 6, 2, 1, 8.0);
    auto shown = page(QString());
    ASSERT_TRUE(shown->view()->press("report.week.2025-12-29.pdf"));
    EXPECT_TRUE(shown->busy());
    EXPECT_TRUE(shown->view()->busy());
    // Another card's button while one is being made does nothing.
    shown->view()->press("report.week.2025-06-02.pdf");
    // The second export is tried by the card's button and by a direct call, since both have to
    // respect the running one.
    shown->exportWeek("2025-06-02");
    ASSERT_TRUE(settle([&] { return !shown->busy(); }));
    // A second export, had one been started, gets time to begin, to finish and to deliver its
    // message. Without these three steps the count of one could pass too early.
    QTest::qWait(100);
    ZarnTask::waitForIdle();
    QCoreApplication::processEvents();
    ASSERT_EQ(log.said->size(), 1) << log.texts().join(" | ").toStdString();
    const SaidMessage said = log.said->first();
    EXPECT_EQ(said.text, "PDF im Projekt abgelegt: _Wochenbericht_2025_KW01.pdf");
    EXPECT_EQ(said.actionLabel, "Öffnen");
    const QString path = ZarnDatabase::instance().dataDirectory() + "/Berichte/p1/_Wochenbericht_2025_KW01.pdf";
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(
        QFileInfo::exists(ZarnDatabase::instance().dataDirectory() + "/Berichte/p1/_Wochenbericht_2025_KW23.pdf"));
    // The cost report opens its file by itself; a weekly PDF waits for the user.
    EXPECT_TRUE(opened.paths.isEmpty()) << "opened only through the action";
    said.action();
    EXPECT_EQ(opened.paths, QStringList{path});
}

TEST_F(WeeklyReportsTest, AFailedPdfSaysSoAndFreesTheButtons)
{
    report(2025, 6, 2, 1, 8.0);
    // A file in the place of the Berichte folder makes saving fail, while loading from the
    // database still works.
    QFile blocker(ZarnDatabase::instance().dataDirectory() + "/Berichte");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto shown = page();
    shown->exportWeek("2025-06-02");
    ASSERT_TRUE(settle([&] { return !shown->busy(); }));
    ASSERT_EQ(log.said->size(), 1);
    EXPECT_TRUE(log.said->first().text.startsWith("PDF konnte nicht erstellt werden: "))
        << log.said->first().text.toStdString();
    // The view has its own busy state for the card buttons, so it is checked besides the page's.
    EXPECT_FALSE(shown->view()->busy());
}
