/*
 * Checks the schedule report from its geometry up to the finished document. The axis turns a date
 * range into whole weeks and day positions, the bar painter draws on that axis, and the PDF
 * builder puts everything on pages. Axis, texts and bars are tested directly on values and pixels.
 * The built PDF is written to disk and read back with the poppler tools, so those checks see only
 * its text and metadata. The expected strings are German, as the report prints them.
 */
#include "core/reports/schedule_report_pdf.h"

#include "core/reports/report_pdf_kit.h"
#include "support/database_fixture.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The id drives the other texts: "a" gives the code "A" and the title "Vorgang a". The status
// keeps its default, so a test that needs a finished task must set it afterwards.
ScheduleTask task(const QString& id, const QDate& start, const QDate& end, double progress = 0)
{
    ScheduleTask t;
    t.id = id;
    t.code = id.toUpper();
    t.title = "Vorgang " + id;
    t.startDate = start;
    t.endDate = end;
    t.progress = progress;
    return t;
}

QStringList labels(const ScheduleReportAxis& axis)
{
    QStringList result;
    for (const ScheduleReportAxis::Cell& cell : axis.cells())
        result.append(cell.label);
    return result;
}

TEST(ScheduleReportAxis, WholeWeeksAndTheirHead)
{
    // Wednesday alone: the week around it.
    const ScheduleReportAxis week = ScheduleReportAxis::of(QDate(2025, 3, 5), QDate(2025, 3, 5), 363.89);
    EXPECT_EQ(week.first, QDate(2025, 3, 3));
    EXPECT_EQ(week.dayCount, 7);
    EXPECT_EQ(labels(week), QStringList({"KW 10"}));
    // Dates outside the axis are clamped to its edges: 1 February lands on 0 and 1 April on the
    // full width, although the axis covers just 3 to 9 March.
    EXPECT_DOUBLE_EQ(week.x(QDate(2025, 2, 1)), 0);
    EXPECT_DOUBLE_EQ(week.x(QDate(2025, 4, 1)), 363.89);

    // Monday to Sunday already, so nothing is widened: ten weeks, 70 days. At about 36 units per
    // week the cells still carry the "KW" prefix.
    const ScheduleReportAxis ten = ScheduleReportAxis::of(QDate(2025, 3, 3), QDate(2025, 5, 11), 363.89);
    EXPECT_EQ(ten.dayCount, 70);
    EXPECT_EQ(labels(ten).first(), "KW 10");
    EXPECT_EQ(labels(ten).last(), "KW 19");

    // Twenty weeks leave about 18 units per cell, and the label shrinks to the bare week number.
    const ScheduleReportAxis twenty = ScheduleReportAxis::of(QDate(2025, 3, 3), QDate(2025, 7, 20), 363.89);
    EXPECT_EQ(labels(twenty).size(), 20);
    EXPECT_EQ(labels(twenty).first(), "10");

    // 40 weeks from Wednesday 5 March 2025: month cells, the first and the last cut at the ends.
    const ScheduleReportAxis forty = ScheduleReportAxis::of(QDate(2025, 3, 5), QDate(2025, 12, 3), 321.89);
    const QList<ScheduleReportAxis::Cell> cells = forty.cells();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.first().label, "03/25");
    EXPECT_DOUBLE_EQ(cells.first().x, 0);
    // The axis starts on Monday 3 March, not on 1 March, so the first month cell spans 31 - 3 + 1
    // = 29 days.
    EXPECT_NEAR(cells.first().width, 29 * forty.dayWidth, 1e-9); // 3 to 31 March
    EXPECT_EQ(cells.last().label, "12/25");
    // The end is widened to Sunday 7 December. The last cell must stop exactly at the axis width,
    // within rounding.
    EXPECT_NEAR(cells.last().x + cells.last().width, 321.89, 1e-9);
}

TEST(ScheduleReportPdf, TextsAndFileName)
{
    // No value and zero are different answers: a dash when there is nothing to compare with, "±0"
    // when the task is on its planned date.
    EXPECT_EQ(ScheduleReportPdf::deviationText(std::nullopt), "–");
    EXPECT_EQ(ScheduleReportPdf::deviationText(0), "±0");
    EXPECT_EQ(ScheduleReportPdf::deviationText(1), "+1 T");
    EXPECT_EQ(ScheduleReportPdf::deviationText(-1), "-1 T");
    // The flag switches between the full plan and the 14-day list. The name comes back without a
    // file extension.
    EXPECT_EQ(ScheduleReportPdf::fileName("24-001", false, QDate(2026, 3, 5)), "24-001_Bauzeitenplan_2026-03-05");
    EXPECT_EQ(ScheduleReportPdf::fileName("24-001", true, QDate(2026, 3, 5)), "24-001_14-Tage-Termine_2026-03-05");
}

TEST(ScheduleReportBarPainter, LateHalfDoneIsRedWithItsFirstHalfDark)
{
    const ScheduleReportAxis axis = ScheduleReportAxis::of(QDate(2025, 3, 3), QDate(2025, 3, 9), 70);
    const QColor green(0x2E, 0x9D, 0x59);
    const ScheduleReportBarPainter bars(axis, QDate(2025, 3, 7), QColor(0x10, 0x2A, 0x43), green, QFont());
    // Monday to Thursday, 50 %, the key date Friday: overdue.
    ScheduleTask late = task("a", QDate(2025, 3, 3), QDate(2025, 3, 6), 50);
    QImage image(70, 17, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        bars.paintRow(painter, QRectF(0, 0, 70, 17), late, std::nullopt);
    }
    // Days are 10 px wide: the bar runs 0 … 40, its first half full red, the rest tinted.
    EXPECT_EQ(image.pixel(10, 7), ScheduleReportBarPainter::overdue.rgb());
    EXPECT_EQ(image.pixel(30, 7), ReportPdfKit::tint(ScheduleReportBarPainter::overdue, 0.35).rgb());
    // Completion outranks lateness: the end date is still before the key date and the progress
    // still 50, yet the colour changes to green.
    late.status = "completed";
    EXPECT_EQ(bars.statusColor(late), green);
}

// Builds a report, stores it and hands back its text. The path is kept, so that a test can query
// the metadata of the same file afterwards.
class ScheduleReportBuildTest : public ZarnDatabaseFixture {
protected:
    QString textOf(const ScheduleReportInput& input)
    {
        const QByteArray pdf = ScheduleReportPdf::build(ReportPdfKit::load("terminplan"), input);
        const QString path = QDir(ZarnTestEnv::freshDir("schedule-pdf")).filePath("plan.pdf");
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // Closing flushes the data; the text is extracted from the file, not from the byte array.
        file.close();
        lastPath = path;
        return ZarnPdfTools::text(path);
    }
    // Set by textOf and replaced on each call, so it is empty until the first one.
    QString lastPath;
};

TEST_F(ScheduleReportBuildTest, EmptyAndWithABaseline)
{
    if (!ZarnPdfTools::available({"pdftotext", "pdfinfo"}))
        GTEST_SKIP() << "poppler-utils fehlen";
    ScheduleReportInput input;
    input.keyDate = QDate(2026, 3, 5);
    input.projectNumber = "24-001";
    input.projectName = "Testbau";
    input.title = "Bauzeitenplan";
    QString text = textOf(input);
    for (const char* expected :
         {"Vorgänge", "Abgeschlossen", "Laufend am Stichtag", "Überfällig", "Größte Verzögerung", "Stichtag",
          "nicht vorhanden", "Keine Vorgänge im gewählten Bereich.", "Hinweis: Der Terminplan"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // Without a baseline there is no deviation column.
    EXPECT_FALSE(text.contains("Abw."));
    EXPECT_EQ(ZarnPdfTools::info(lastPath, "Title"), "Bauzeitenplan 24-001");
    // A4 landscape in points. Only the start is compared because pdfinfo prints more after the
    // numbers.
    EXPECT_TRUE(ZarnPdfTools::info(lastPath, "Page size").startsWith("842 x 595"));

    ScheduleBaseline baseline;
    baseline.title = "Basisplan 01.03.2026";
    baseline.createdAt = ZarnDateTime::local(2026, 3, 1, 10);
    // All three items plan an end on 5 March. The tasks with the same ids end on the 6th, 4th and
    // 5th, which gives +1, -1 and ±0.
    baseline.items.insert("a", {QDate(2026, 3, 2), QDate(2026, 3, 5)});
    baseline.items.insert("b", {QDate(2026, 3, 2), QDate(2026, 3, 5)});
    baseline.items.insert("c", {QDate(2026, 3, 2), QDate(2026, 3, 5)});
    input.baseline = baseline;
    input.tasks = {task("a", QDate(2026, 3, 2), QDate(2026, 3, 6)), task("b", QDate(2026, 3, 2), QDate(2026, 3, 4)),
                   task("c", QDate(2026, 3, 2), QDate(2026, 3, 5))};
    input.author = "   ";
    text = textOf(input);
    for (const char* expected : {"Abw.", "+1 T", "-1 T", "±0", "Soll (Basisplan)", "KW", "1 Tage"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // A blank author: the day alone after "Erstellt".
    EXPECT_FALSE(text.contains(QStringLiteral("· ") + "   "));
}

} // namespace
