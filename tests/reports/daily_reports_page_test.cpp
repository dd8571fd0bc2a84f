/*
 * Tests the page that lists a project's daily reports: creating them through the date picker, the
 * cards, the loading states and the PDF export. Page and repository work on the same test
 * database, so a test can prepare reports directly and then check what the page makes of them, or
 * act on the page and read the result back. Pickers answer from queues, and messages and opened
 * files are recorded. Loading, creating and exporting finish later, so the tests wait on the
 * page's own state flags before they check anything that depends on them.
 */
#include "reports/daily_reports_page.h"

#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_database.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_task.h"
#include "reports/daily_report_editor.h"
#include "reports/daily_report_support.h"
#include "reports/daily_reports_view.h"
#include "reports/report_screen_support.h"
#include "shell/shell_support.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using ShellTest::settle;

namespace {

// Lives outside the fixture because a new fixture object is made for every test and would start
// the count again.
int projectCounter = 0;

class DailyReportsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ShellTest::freshStart();
        // The weather service keeps the last snapshot per project for the whole process: each test
        // has its own project.
        projectId = QStringLiteral("pd%1").arg(++projectCounter);
        ZarnTestDatabase::insertProject(projectId);
    }
    void TearDown() override
    {
        ZarnTask::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }
    // Tests pass a blank location to do without a forecast, or a blank number to see how files are
    // named without one.
    ReportProject project(const QString& location = QStringLiteral("Vaduz"), const QString& number = "P-12") const
    {
        return {projectId, "Neubau Nord", location, number, "LI", "CHF"};
    }
    // Returns once the first load has ended, whether it worked or failed, so the list can be
    // checked straight away. The page has no parent and belongs to the caller.
    std::unique_ptr<DailyReportsPage> page(const ReportProject& shown)
    {
        auto made = std::make_unique<DailyReportsPage>(shown, log.messages());
        made->resize(1000, 700);
        made->show();
        EXPECT_TRUE(settle([&] { return !made->loading(); }));
        return made;
    }
    std::unique_ptr<DailyReportsPage> page() { return page(project()); }
    // Writes straight to the repository without telling an open page, so the tests call it before
    // they make the page.
    DailyReport report(const QDate& day, std::optional<ordered_json> weather = std::nullopt)
    {
        return DailyReportRepository().createOrGet(ZarnDateTime::local(day.year(), day.month(), day.day()), projectId,
                                                   weather);
    }
    // Creates through the button with the picker answering `day`; the editor that opens.
    DailyReportEditor* create(DailyReportsPage& shown, const QDate& day)
    {
        dialogs.pickers->dates.push_back(day);
        shown.findChild<QPushButton*>("report.daily.create")->click();
        // The editor does not open within the click: the weather is looked up and the report
        // stored first.
        EXPECT_TRUE(settle([&] { return shown.editor() != nullptr; }));
        return shown.editor();
    }
    // Leaves through the cancel button, then sends the deferred deletion so that the editor is
    // really gone.
    static void close(DailyReportEditor* editor)
    {
        editor->findChild<QPushButton*>("daily.cancel")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString reportsFolder() const { return ZarnDatabase::instance().dataDirectory() + "/Berichte"; }
    // Waits only for the end of an export. A failed one ends too, so callers still have to check
    // the file or the message.
    bool exported(DailyReportsPage& shown)
    {
        return settle([&] { return !shown.exporting(); });
    }

    QString projectId;
    QueuedDialogs dialogs;
    MessageLog log;
    OpenedFiles opened;
};

} // namespace

// Follows a new report from the date question to its card. It is stored before the editor opens,
// so cancelling drops the edits but not the report.
TEST_F(DailyReportsTest, TodaysNewReportTakesTheForecastAndStaysWhenTheEditorIsCancelled)
{
    // Has to be written before the button is pressed, as the weather is looked up during creation.
    storeForecast(projectId, QStringLiteral("Vaduz"));
    auto shown = page();
    EXPECT_EQ(shown->view()->cardModel()->rowCount(), 0);
    const QDate today = ZarnClock::today();
    DailyReportEditor* editor = create(*shown, today);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(shown->creating()) << "until the editor has closed";

    // Refers into the list of recorded requests, which holds as long as no further picker is
    // asked.
    const ZarnDateRequest& asked = dialogs.pickers->dateRequests.last();
    EXPECT_EQ(asked.helpText, "Datum des Tagesberichts");
    EXPECT_EQ(asked.initial, today);
    // The choice runs from 1 January three years back to 1 January of next year; in 2026 that is
    // 2023-01-01 to 2027-01-01.
    EXPECT_EQ(asked.first, QDate(today.year() - 3, 1, 1));
    EXPECT_EQ(asked.last, QDate(today.year() + 1, 1, 1));

    const DailyReport& created = editor->report();
    EXPECT_EQ(created.status, "Entwurf");
    ASSERT_TRUE(created.weather);
    // The weather is stored as a JSON object, and its size is the number of keys.
    EXPECT_EQ(created.weather->size(), 14u);
    EXPECT_EQ((*created.weather)["source"], "Open-Meteo");
    EXPECT_EQ((*created.weather)["resolvedLocation"], "Vaduz, Liechtenstein");
    EXPECT_EQ(editor->windowTitle(), "Tagesbericht " + today.toString("dd.MM.yyyy"));

    close(editor);
    // Closing the editor ends the creation and reloads the list, and the card is there only after
    // both.
    ASSERT_TRUE(settle([&] { return !shown->creating() && !shown->loading(); }));
    ASSERT_EQ(shown->view()->cardModel()->rowCount(), 1);
    const DailyCardRow& card = shown->view()->cardModel()->at(0);
    EXPECT_EQ(card.status, "Entwurf");
    // Made from 3.4 and 11.6 °C, 1.44 mm and 12.2 km/h: temperatures and wind are rounded to whole
    // numbers, precipitation to one decimal place.
    EXPECT_EQ(card.weather, "3–12 °C · Niederschlag 1,4 mm · Wind max. 12 km/h");
    EXPECT_EQ(card.meta, "Noch keine Detailangaben");
    // The buttons on a card are not child widgets; the view finds them by an id built from the
    // report's id.
    EXPECT_TRUE(shown->view()->hitRect("report.daily." + card.id + ".pdf"));
}

// A forecast is stored in both cases, so its absence cannot be what leaves the weather out.
TEST_F(DailyReportsTest, NoWeatherOutsideTheForecastOrWithoutALocation)
{
    storeForecast(projectId, QStringLiteral("Vaduz"));
    {
        auto shown = page();
        // The stored forecast ends six days after today, so this day lies outside it.
        close(create(*shown, ZarnClock::today().addDays(10)));
        ASSERT_TRUE(settle([&] { return !shown->creating() && !shown->loading(); }));
        ASSERT_EQ(shown->reports().size(), 1);
        EXPECT_FALSE(shown->reports()[0].weather);
        EXPECT_EQ(shown->view()->cardModel()->at(0).weather, "Ohne Wetterdatensatz");
    }
    // A location made of spaces counts as none.
    auto shown = page(project(QStringLiteral("  ")));
    close(create(*shown, ZarnClock::today()));
    ASSERT_TRUE(settle([&] { return !shown->creating() && !shown->loading(); }));
    // The report from the first block belongs to the same project and is still there.
    ASSERT_EQ(shown->reports().size(), 2);
    EXPECT_FALSE(shown->reports()[0].weather) << "a project without a location gets none";
}

TEST_F(DailyReportsTest, ADayWithAReportOpensItWithItsWeatherAndACancelledPickerDoesNothing)
{
    storeForecast(projectId, QStringLiteral("Vaduz"));
    // Both values differ from the stored forecast, so weather that was wrongly replaced would
    // show.
    const ordered_json stored = {{"temperatureMin", -2}, {"source", "früher"}};
    const DailyReport existing = report(ZarnClock::today(), stored);
    auto shown = page();
    // No date is queued, so the picker cancels. That happens within the click, and the checks need
    // no waiting.
    shown->findChild<QPushButton*>("report.daily.create")->click();
    EXPECT_FALSE(shown->creating()) << "the picker was cancelled";
    EXPECT_EQ(shown->editor(), nullptr);

    DailyReportEditor* editor = create(*shown, ZarnClock::today());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->report().id, existing.id);
    EXPECT_EQ(editor->report().weather, std::optional(stored)) << "the weather just looked up is discarded";
    close(editor);
    ASSERT_TRUE(settle([&] { return !shown->creating(); }));
    // Choosing a day that has a report returns that report and adds no second row.
    EXPECT_EQ(DailyReportRepository().listForProject(projectId).size(), 1);
}

TEST_F(DailyReportsTest, AFailedCreationSaysSoAndIsLogged)
{
    // Without a location no forecast is asked for.
    auto shown = page(project(QString()));
    // The trigger makes SQLite refuse every insert into the table with this text, while reading
    // still works.
    service().database().execute(QStringLiteral(
        "CREATE TRIGGER no_reports BEFORE INSERT ON daily_reports BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    dialogs.pickers->dates.push_back(ZarnClock::today());
    shown->createReport();
    // Ends when the creation is over and its message has arrived.
    ASSERT_TRUE(settle([&] { return !shown->creating() && !log.texts().isEmpty(); }));
    EXPECT_EQ(shown->editor(), nullptr);
    ASSERT_EQ(log.texts().size(), 1);
    EXPECT_TRUE(log.texts()[0].startsWith("Tagesbericht konnte nicht erstellt werden: "))
        << log.texts()[0].toStdString();
    // The database's own reason has to reach the user, not just the general sentence.
    EXPECT_TRUE(log.texts()[0].contains("gesperrt"));
    EXPECT_TRUE(ShellTest::logText().contains("Tagesbericht erstellen fehlgeschlagen"))
        << ShellTest::logText().toStdString();
}

// Goes through the three states of the list in turn: empty, filled and failed to load.
TEST_F(DailyReportsTest, CardsNewestFirstAndTheListStates)
{
    {
        auto shown = page();
        const QStringList texts = [&] {
            QStringList all;
            // The labels of the other states exist too, so only visible ones count.
            for (QLabel* label : shown->findChildren<QLabel*>())
                if (label->isVisibleTo(shown.get()))
                    all << label->text();
            return all;
        }();
        EXPECT_TRUE(texts.contains("Noch keine Tagesberichte"));
        EXPECT_TRUE(texts.contains("Erstelle den ersten Bautagesbericht für dieses Projekt."));
        EXPECT_TRUE(texts.contains("Neubau Nord · Bautage dokumentieren und Wetter festhalten"));
    }
    // The later day is created first and the earlier one below, so the order of the cards must
    // come from the date and not from the order of creation.
    DailyReport later = report(QDate(2026, 12, 15));
    DailyReportChanges changes;
    changes.status = QStringLiteral("Abgeschlossen");
    // The file need not exist, the card only counts the paths.
    changes.photoPaths = QStringList{"a.jpg"};
    DailyReportRepository().save(later.copyWith(changes));
    report(QDate(2026, 12, 14));
    {
        auto shown = page();
        ASSERT_EQ(shown->view()->cardModel()->rowCount(), 2);
        EXPECT_EQ(shown->view()->cardModel()->at(0).dayText(), "15.12.2026");
        EXPECT_EQ(shown->view()->cardModel()->at(0).status, "Abgeschlossen");
        EXPECT_EQ(shown->view()->cardModel()->at(0).meta, "1 Foto");
        EXPECT_NE(DailyReportsView::statusFill("Abgeschlossen"), DailyReportsView::statusFill("Entwurf"));
    }
    // Without its table the next load fails, which is the only way to reach the failure text here.
    service().database().execute(QStringLiteral("DROP TABLE daily_reports"));
    auto shown = page();
    auto* failure = shown->findChild<QLabel*>("report.daily.failure");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->text().startsWith("Tagesberichte konnten nicht geladen werden: "))
        << failure->text().toStdString();
    EXPECT_TRUE(shown->findChild<QPushButton*>("report.daily.create")->isEnabled()) << "the buttons stay usable";
}

// Exports the second of two reports, so the running number in the file name has to be 2 although
// only one report goes into the PDF.
TEST_F(DailyReportsTest, OneReportAsPdfUnderItsRunningNumber)
{
    report(QDate(2026, 12, 10));
    const DailyReport second = report(QDate(2026, 12, 14));
    auto shown = page();
    ASSERT_TRUE(shown->view()->press("report.daily." + second.id + ".pdf"));
    // The flag is set within the press, and the other export button is locked for as long as it
    // lasts.
    EXPECT_TRUE(shown->exporting());
    EXPECT_FALSE(shown->findChild<QPushButton*>("report.daily.range")->isEnabled());
    ASSERT_TRUE(exported(*shown));
    const QString file = reportsFolder() + "/P-12/P-12_Bautagesbericht_Nr2_2026-12-14.pdf";
    EXPECT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(log.said->size(), 1);
    const SaidMessage& said = log.said->first();
    EXPECT_EQ(said.text, "PDF im Projekt abgelegt: P-12_Bautagesbericht_Nr2_2026-12-14.pdf");
    EXPECT_EQ(said.actionLabel, "Öffnen");
    EXPECT_EQ(said.milliseconds, 0) << "it stays until closed";
    EXPECT_TRUE(opened.paths.isEmpty()) << "the file is not opened by itself";
    // Runs the message's button as if it had been clicked; only then is the file opened.
    said.action();
    EXPECT_EQ(opened.paths, QStringList{file});
}

// The range goes from 7 to 13 December, with a report on each of its two ends and one on the day
// after.
TEST_F(DailyReportsTest, ARangeAsPdfAnEmptyRangeAndAnEmptyNumber)
{
    report(QDate(2026, 12, 7));
    report(QDate(2026, 12, 13));
    report(QDate(2026, 12, 14));
    {
        auto shown = page();
        dialogs.pickers->ranges.push_back(ZarnDateRange{QDate(2026, 12, 7), QDate(2026, 12, 13)});
        shown->findChild<QPushButton*>("report.daily.range")->click();
        const ZarnRangeRequest& asked = dialogs.pickers->rangeRequests.last();
        EXPECT_EQ(asked.helpText, "Zeitraum für das PDF");
        const QDate today = ZarnClock::today();
        // Qt counts Monday as 1, so this is the Monday of the current week: on a Wednesday 1 - 3 =
        // -2 days, on a Monday 0.
        EXPECT_EQ(asked.initial.start, today.addDays(1 - today.dayOfWeek()));
        ASSERT_TRUE(exported(*shown));
        const QString file = reportsFolder() + "/P-12/P-12_Bautagesberichte_2026-12-07_bis_2026-12-13.pdf";
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(log.texts().last(), "PDF im Projekt abgelegt: P-12_Bautagesberichte_2026-12-07_bis_2026-12-13.pdf");
        // The text can only be read back where pdftotext is installed; elsewhere this check is
        // left out.
        if (ZarnPdfTools::available({"pdftotext"})) {
            EXPECT_TRUE(ZarnPdfTools::text(file).contains(QStringLiteral("Bautagesberichte 07.12.2026 – 13.12.2026")));
        }

        // Called directly, without the picker, for a month that has no reports. That ends in a
        // short message and no file.
        shown->exportDays(QDate(2026, 11, 1), QDate(2026, 11, 30));
        ASSERT_TRUE(exported(*shown));
        EXPECT_EQ(log.said->last().text, "Keine Tagesberichte in diesem Zeitraum.");
        EXPECT_EQ(log.said->last().milliseconds, 4000);
        EXPECT_FALSE(QFileInfo::exists(reportsFolder() + "/P-12/P-12_Bautagesberichte_2026-11-01_bis_2026-11-30.pdf"));
    }
    // Without a project number the folder is named after the project's id, and the file name
    // starts with the underscore that would follow the number.
    auto shown = page(project(QStringLiteral("Vaduz"), QString()));
    // The list runs from newest to oldest, so the last one is 7 December, which is Nr1.
    shown->exportReports({shown->reports().last()});
    ASSERT_TRUE(exported(*shown));
    EXPECT_TRUE(QFileInfo::exists(reportsFolder() + "/" + projectId + "/_Bautagesbericht_Nr1_2026-12-07.pdf"))
        << log.texts().join("\n").toStdString();
}

// Destroys the page while its editor is open and checks that the editor goes with it, without the
// usual signal.
TEST_F(DailyReportsTest, APageClosedWithItsEditorOpenTakesItAlong)
{
    auto shown = page(project(QString()));
    // Turns null once the editor is deleted, so it can be asked after the page is gone.
    const QPointer<DailyReportEditor> editor = create(*shown, QDate(2026, 12, 14));
    ASSERT_TRUE(editor);
    int closed = 0;
    QObject::connect(shown.get(), &DailyReportsPage::editorClosed, [&closed] { ++closed; });
    // The counter behind the connected lambda is still alive here, so a signal sent during
    // destruction would be counted.
    shown.reset();
    EXPECT_FALSE(editor);
    EXPECT_EQ(closed, 0) << "a closing page has no list to reload";
    EXPECT_EQ(DailyReportRepository().listForProject(projectId).size(), 1) << "the report made stays";
}
