/*
 * Checks how daily reports are gathered into calendar weeks and how those weeks are worded.
 * Reports go through WeekGroups::byWeek, and the tests then read the Monday, Sunday, ISO week
 * number, titles and totals of the groups. The weekly file name is tested next to them because it
 * is built from the same Monday and week number. Reports are made in memory, without a repository.
 */
#include "core/reports/report_runs.h"
#include "core/reports/week_groups.h"

#include <gtest/gtest.h>

namespace {

// The defaults make an empty draft: no crew, no photos, status "Entwurf". The id holds the date
// without padding, such as "r-2025-6-2", so two reports on one day would share it.
DailyReport reportOn(int year, int month, int day, QList<DailyReportWorkforceEntry> crew = {},
                     const QString& status = QStringLiteral("Entwurf"), QStringList photos = {})
{
    DailyReport report;
    report.id = QStringLiteral("r-%1-%2-%3").arg(year).arg(month).arg(day);
    report.projectId = QStringLiteral("p1");
    report.reportDate = ZarnDateTime::local(year, month, day);
    report.status = status;
    report.workforceEntries = std::move(crew);
    report.photoPaths = std::move(photos);
    return report;
}

QStringList dayKeys(const WeekGroup& group)
{
    QStringList keys;
    for (const DailyReport& report : group.reports)
        keys << report.dayKey();
    return keys;
}

} // namespace

TEST(WeekGroups, AMondayAndItsSundayShareACardAndTheNextWeekStandsAbove)
{
    // Given newest first, as the repository lists them.
    const QList<WeekGroup> groups =
        WeekGroups::byWeek({reportOn(2025, 6, 9), reportOn(2025, 6, 8), reportOn(2025, 6, 2)});
    // 9 June 2025 is a Monday, the 8th and the 2nd are the Sunday and Monday before it. Weeks come
    // newest first, while the days inside a week are turned round to oldest first.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].week, 24);
    EXPECT_EQ(groups[0].range(), "09.06.2025 – 15.06.2025");
    EXPECT_EQ(groups[1].week, 23);
    EXPECT_EQ(groups[1].range(), "02.06.2025 – 08.06.2025");
    EXPECT_EQ(groups[1].key(), "2025-06-02");
    EXPECT_EQ(dayKeys(groups[1]), (QStringList{"2025-06-02", "2025-06-08"})) << "oldest day first within a week";
}

TEST(WeekGroups, TheMondayMayLieInThePreviousMonthOrYear)
{
    // ISO weeks belong to the year of their Thursday. 1 January 2026 is itself a Thursday, hence
    // week 1; the week of 3 January 2021 has its Thursday on 31 December 2020, hence week 53.
    const struct {
        QDate day;
        QDate monday;
        QDate sunday;
        int week;
        const char* title;
    } cases[] = {
        {{2026, 1, 1}, {2025, 12, 29}, {2026, 1, 4}, 1, "KW 1 · 29.12.2025 – 04.01.2026"},
        {{2025, 3, 2}, {2025, 2, 24}, {2025, 3, 2}, 9, "KW 9 · 24.02.2025 – 02.03.2025"},
        {{2021, 1, 3}, {2020, 12, 28}, {2021, 1, 3}, 53, "KW 53 · 28.12.2020 – 03.01.2021"},
    };
    for (const auto& c : cases) {
        const QList<WeekGroup> groups = WeekGroups::byWeek({reportOn(c.day.year(), c.day.month(), c.day.day())});
        // Fatal, since the lines below index the first group.
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].start, c.monday) << c.title;
        EXPECT_EQ(groups[0].end, c.sunday) << c.title;
        EXPECT_EQ(groups[0].week, c.week) << c.title;
        EXPECT_EQ(groups[0].viewTitle(), c.title);
    }
}

TEST(WeekGroups, TheFiguresLineCountsReportsClosedPeoplePersonHoursAndPhotos)
{
    // Hours are per person: 3 people at 8.0 hours make 24 person-hours.
    const QList<DailyReportWorkforceEntry> three = {{"Bau AG", "Rohbau", 3, 8.0, ""}};
    const QList<WeekGroup> one = WeekGroups::byWeek({reportOn(2025, 6, 2, three)});
    EXPECT_EQ(one[0].figures(), "1 Tagesbericht · 0 abgeschlossen · 3 Personen · 24 Personenstunden · 0 Fotos");

    // 2 × 6.25 + 1 × 0 = 12.5 person-hours, printed with a decimal comma. The entry without hours
    // still adds its one person, so the head count is 3.
    const QList<DailyReportWorkforceEntry> mixed = {{"Bau AG", "Rohbau", 2, 6.25, ""}, {"Elektro", "", 1, 0.0, ""}};
    const QList<WeekGroup> two =
        WeekGroups::byWeek({reportOn(2025, 6, 3, mixed, QStringLiteral("Abgeschlossen"), {"/f/a.jpg", "/f/b.jpg"}),
                            reportOn(2025, 6, 4, {}, QStringLiteral("abgeschlossen"), {"/f/c.jpg"})});
    EXPECT_EQ(two[0].figures(), "2 Tagesberichte · 1 abgeschlossen · 3 Personen · 12,5 Personenstunden · 3 Fotos")
        << "the status is compared exactly";
    // One day's line covers that report alone: 2 photos instead of the week's 3, and no count of
    // reports.
    EXPECT_EQ(WeekGroups::dayFigures(two[0].reports[0]), "3 Personen · 12,5 Personenstunden · 2 Fotos");
}

TEST(WeekGroups, WeekdayNamesStartOnMonday)
{
    // 2 June 2025 is a Monday, so the loop walks one full week to Sunday the 8th.
    QStringList names;
    for (int day = 2; day <= 8; ++day)
        names << WeekGroups::weekday(QDate(2025, 6, day));
    EXPECT_EQ(names, (QStringList{"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"}));
}

TEST(WeekGroups, TheWeeklyFileNameTakesTheMondaysYearAndTheNumberAsGiven)
{
    // The week is padded to two digits: 5 becomes "KW05".
    EXPECT_EQ(WeeklyReportRun::fileName("P-042", QDate(2026, 1, 26), 5), "P-042_Wochenbericht_2026_KW05");
    EXPECT_EQ(WeeklyReportRun::fileName("24-001", QDate(2025, 12, 29), 1), "24-001_Wochenbericht_2025_KW01")
        << "the Monday's calendar year, not the ISO week-year 2026";
    // An empty project number is not replaced, which leaves the leading underscore.
    EXPECT_EQ(WeeklyReportRun::fileName("", QDate(2025, 6, 2), 23), "_Wochenbericht_2025_KW23");
}
