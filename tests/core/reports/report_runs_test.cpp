/*
 * Runs the cost report and the weekly report against a test database and checks what lands on
 * disk: folder, file name, replacement within a day, printed currency and report numbering. The
 * tests create project p1, fill a run object and hand it to the static run, which returns the path
 * and name of the written PDF. Paths are compared relative to the Berichte folder in the service's
 * data directory. Checks that read the PDF's text need pdftotext and are skipped without it.
 */
#include "core/reports/report_runs.h"

#include "core/data/site_records/daily_report_repository.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_error.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class ReportRunsTest : public ZarnDatabaseFixture {
protected:
    static QString reportsFolder() { return service().dataDirectory() + QStringLiteral("/Berichte"); }
    // The time is fixed because the date goes into the file name; tests vary only what they check.
    static CostReportRun costRun(const QString& number, const QString& currency = QStringLiteral("CHF"))
    {
        CostReportRun run;
        run.projectId = QStringLiteral("p1");
        run.name = QStringLiteral("Neubau Nord");
        run.location = QStringLiteral("Vaduz");
        run.number = number;
        run.currency = currency;
        run.time = ZarnDateTime::local(2026, 3, 5, 9, 30);
        return run;
    }
    static QString relative(const QString& path) { return QDir(reportsFolder()).relativeFilePath(path); }
};

} // namespace

TEST_F(ReportRunsTest, TheCostReportIsFiledUnderTheNumberOrTheProjectId)
{
    CostFixture(service(), QStringLiteral("p1")).project(QString());
    // An empty number leaves the name starting with the underscore and makes the project id the
    // folder. In "P/12 A" the slash and the space each become an underscore, so the number cannot
    // open a subfolder.
    const struct {
        const char* number;
        const char* file;
    } cases[] = {
        {"", "p1/_Kostenbericht_2026-03-05.pdf"},
        {"P/12 A", "P_12_A/P_12_A_Kostenbericht_2026-03-05.pdf"},
    };
    for (const auto& c : cases) {
        const ReportRunFile file = CostReportRun::run(costRun(c.number));
        EXPECT_EQ(relative(file.path), c.file);
        EXPECT_EQ(file.fileName, QFileInfo(c.file).fileName());
        EXPECT_TRUE(QFileInfo(file.path).isAbsolute());
        EXPECT_GT(QFileInfo(file.path).size(), 1000);
    }
}

TEST_F(ReportRunsTest, TheSameDayReplacesTheFileAndABlankCurrencyIsTheEuro)
{
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext is not installed";
    CostFixture(service(), QStringLiteral("p1")).project();
    const ReportRunFile first = CostReportRun::run(costRun("24-001", QStringLiteral("CHF")));
    EXPECT_TRUE(ZarnPdfTools::text(first.path).contains("CHF"));
    // Two spaces rather than an empty string: whitespace alone has to count as blank.
    CostReportRun later = costRun("24-001", QStringLiteral("  "));
    // Only the date is part of the name, so 17:45 leads to the same path as 09:30.
    later.time = ZarnDateTime::local(2026, 3, 5, 17, 45);
    const ReportRunFile second = CostReportRun::run(later);
    EXPECT_EQ(second.path, first.path);
    // One file in the folder means that no second copy was left beside the report.
    EXPECT_EQ(QDir(QFileInfo(first.path).path()).entryList(QDir::Files).size(), 1);
    const QString text = ZarnPdfTools::text(second.path);
    EXPECT_TRUE(text.contains(QStringLiteral("€"))) << text.toStdString();
    EXPECT_FALSE(text.contains("CHF")) << "the second report took the first one's place";
    EXPECT_EQ(CostReportRun::currencyShown(QStringLiteral(" CHF ")), " CHF ") << "a currency given stays as it is";
}

TEST_F(ReportRunsTest, AFailedWriteIsPassedOn)
{
    CostFixture(service(), QStringLiteral("p1")).project();
    // A file where the report folder should be.
    QFile blocker(reportsFolder());
    // Opening creates the file. Without it the run could succeed and the test would prove nothing,
    // hence ASSERT.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(CostReportRun::run(costRun("24-001")), std::exception);
}

TEST_F(ReportRunsTest, AWeekOfOneReportIsTheMultiDayReportUnderTheMondaysYear)
{
    ZarnTestDatabase::insertProject(QStringLiteral("p1"));
    DailyReportRepository reports;
    reports.createOrGet(ZarnDateTime::local(2026, 1, 1), QStringLiteral("p1"));
    // Outside the week: counted for the numbering only.
    reports.createOrGet(ZarnDateTime::local(2025, 12, 22), QStringLiteral("p1"));
    WeeklyReportRun run;
    run.projectId = QStringLiteral("p1");
    run.name = QStringLiteral("Neubau Nord");
    run.location = QStringLiteral("Vaduz");
    run.number = QString();
    // The week starts in 2025 and holds a report from 2026; the name takes its year from this
    // Monday, giving 2025_KW01.
    run.monday = QDate(2025, 12, 29);
    run.sunday = QDate(2026, 1, 4);
    run.week = 1;
    const ReportRunFile file = WeeklyReportRun::run(run);
    EXPECT_EQ(relative(file.path), "p1/_Wochenbericht_2025_KW01.pdf")
        << "an empty number: the name begins with the separator, the folder is the id";
    // Placed after the path check, which therefore still runs without the tool.
    if (!ZarnPdfTools::available({"pdftotext"}))
        GTEST_SKIP() << "pdftotext is not installed";
    // Line breaks become single spaces, so a phrase is found even where the page wraps it.
    const QString text = ZarnPdfTools::text(file.path).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Wochenbericht KW 1 · 29.12.2025 – 04.01.2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Übersicht"))) << "the overview of the multi-day form";
    // The report of 22 December takes number 1, so the one of 1 January is number 2.
    EXPECT_TRUE(text.contains(QStringLiteral("Bautagesbericht Nr. 2")))
        << "numbered among all of the project's reports";
}
