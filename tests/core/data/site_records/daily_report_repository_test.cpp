/*
 * These tests run a daily report repository against a test database and check both the values it
 * returns and the rows it leaves behind. Most of them go through createOrGet, which must give one
 * report per project and calendar day however often, at whatever hour and from whichever thread it
 * is called. Reports then travel through copyWith and save and come back through findByDate or
 * listForProject. The last two tests put several callers on the same day at once, and the tests of
 * stored times fix the clock so that exact values can be compared.
 */
#include "core/data/site_records/daily_report_repository.h"
#include "core/data/zarn_async.h"
#include "local_zone.h"
#include "support/database_fixture.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <latch>
#include <thread>

namespace {

// Starts a test with the projects p1 and p2 in place, so a report for one can be checked against
// the other. The row counts in the tests assume that daily_reports is empty at this point.
class DailyReportRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        ZarnTestDatabase::insertProject("p2");
    }

    static int reportCount() { return scalar("SELECT COUNT(*) FROM daily_reports").toInt(); }

    DailyReportRepository repository{service()};
};

TEST_F(DailyReportRepositoryTest, OneReportPerDayWhateverTheTimeAndTheFirstWeatherStays)
{
    // Must stand before the first local time is built: in Berlin, 23:59 UTC on 14 March is 00:59
    // on the 15th, which gives the test its two competing days.
    LocalZone zone;
    const ordered_json sunny{{"temperatureMax", 14.5}, {"model", "icon"}};
    // The late time comes first on purpose: the 00:01 call then has to find this report, and its
    // gfs weather must not replace the sunny one.
    const DailyReport evening = repository.createOrGet(ZarnDateTime::local(2025, 3, 14, 23, 59), "p1", sunny);
    const DailyReport morning =
        repository.createOrGet(ZarnDateTime::local(2025, 3, 14, 0, 1), "p1", ordered_json{{"model", "gfs"}});
    // 23:59 UTC is already 15 March in Berlin: the value's own day counts.
    const DailyReport utcEvening = repository.createOrGet(ZarnDateTime::utc(2025, 3, 14, 23, 59), "p1");
    EXPECT_EQ(morning.id, evening.id);
    EXPECT_EQ(utcEvening.id, evening.id);
    ASSERT_TRUE(morning.weather);
    EXPECT_EQ(*morning.weather, sunny);
    EXPECT_EQ(morning.reportDate, ZarnDateTime::local(2025, 3, 14));
    EXPECT_EQ(reportCount(), 1);

    EXPECT_TRUE(repository.findByDate("p1", ZarnDateTime::local(2025, 3, 14, 12, 0)));
    EXPECT_FALSE(repository.findByDate("p1", ZarnDateTime::local(2025, 3, 15)));
    EXPECT_FALSE(repository.findByDate("p2", ZarnDateTime::local(2025, 3, 14)));
    // The day is unique per project, so p2 gets its own report for the same date.
    EXPECT_NE(repository.createOrGet(ZarnDateTime::local(2025, 3, 14), "p2").id, evening.id);
}

TEST_F(DailyReportRepositoryTest, ANewReportIsAnEmptyDraftWithoutWeather)
{
    // Holds the clock at a known instant, so created_at and updated_at can be compared as exact
    // text.
    ZarnClock::Override clock(ZarnDateTime::utc(2025, 3, 14, 6, 30));
    const DailyReport report = repository.createOrGet(ZarnDateTime::local(2025, 3, 14), "p1");
    EXPECT_TRUE(report.id.startsWith("daily-report_"));
    // Reads the bare row instead of a DailyReport, because the stored form matters here: NULL for
    // no weather, but an empty JSON array for no entries and no photos.
    const ZarnRow row = db().rawQuery("SELECT * FROM daily_reports").value(0);
    EXPECT_EQ(row.text("status"), "Entwurf");
    EXPECT_TRUE(row.value("weather_json").isNull());
    EXPECT_EQ(row.text("workforce_entries_json"), "[]");
    EXPECT_EQ(row.text("photo_paths_json"), "[]");
    EXPECT_EQ(row.text("report_date"), "2025-03-14");
    EXPECT_EQ(row.text("created_at"), "2025-03-14T06:30:00.000000Z");
    EXPECT_EQ(row.text("updated_at"), row.text("created_at"));
}

TEST_F(DailyReportRepositoryTest, SaveUpdatesTheRowAndWritesNothingForARemovedOne)
{
    const ZarnDateTime created = ZarnDateTime::utc(2025, 3, 14, 6, 30);
    DailyReport report;
    {
        ZarnClock::Override clock(created);
        report = repository.createOrGet(ZarnDateTime::local(2025, 3, 14), "p1");
    }
    DailyReportChanges changes;
    changes.workforceEntries =
        QList<DailyReportWorkforceEntry>{{"Bau AG", "Rohbau", 3, 8.0, ""}, {"Elektro Frei", "", 2, 4.5, "ab Mittag"}};
    changes.photoPaths = QStringList{"C:\\Fotos\\1.jpg"};
    changes.workStart = "07:00";
    changes.weather = ordered_json{{"model", "icon"}};
    {
        // 3,600,000,000 microseconds are one hour, so the save at 07:30 UTC can be told from the
        // creation at 06:30.
        ZarnClock::Override clock(created.addMicros(3'600'000'000LL));
        repository.save(report.copyWith(changes));
    }
    const DailyReport read = repository.findByDate("p1", ZarnDateTime::local(2025, 3, 14)).value();
    EXPECT_EQ(read.totalWorkers(), 5);
    // Workers times hours, summed over the entries: 3 × 8.0 + 2 × 4.5 = 33.0.
    EXPECT_DOUBLE_EQ(read.totalWorkerHours(), 33.0);
    EXPECT_EQ(read.workforceEntries[1].note, "ab Mittag");
    EXPECT_EQ(read.photoPaths, QStringList{"C:\\Fotos\\1.jpg"});
    EXPECT_EQ(read.workStart, "07:00");
    EXPECT_EQ(read.createdAt, created);
    EXPECT_EQ(read.updatedAt, created.addMicros(3'600'000'000LL));

    // With the row gone, save must neither throw nor insert the report again.
    db().execute("DELETE FROM daily_reports");
    repository.save(read);
    EXPECT_EQ(reportCount(), 0);
}

TEST_F(DailyReportRepositoryTest, TheListGivesTheLatestDayFirst)
{
    // The days go in as 3 March, 4 March, 28 February, so neither the order of insertion nor its
    // reverse gives the expected list.
    for (int d : {3, 4})
        repository.createOrGet(ZarnDateTime::local(2025, 3, d), "p1");
    repository.createOrGet(ZarnDateTime::local(2025, 2, 28), "p1");
    repository.createOrGet(ZarnDateTime::local(2025, 3, 5), "p2");
    QStringList days;
    for (const DailyReport& report : repository.listForProject("p1"))
        days.append(report.dayKey());
    EXPECT_EQ(days, (QStringList{"2025-03-04", "2025-03-03", "2025-02-28"}));
}

TEST_F(DailyReportRepositoryTest, TwoCallersAtOnceForOneDayShareOneReport)
{
    service().database(); // opened before the race, so both threads meet at the day's row
    const ZarnDateTime day = ZarnDateTime::local(2025, 3, 14);
    QString ids[2];
    // Holds both threads until the second has arrived, so the two createOrGet calls start as close
    // together as possible.
    std::latch start(2);
    auto caller = [&](int i) {
        DailyReportRepository own(service());
        start.arrive_and_wait();
        // The threads write to separate slots, and the slots are read after both joins, so ids
        // needs no lock.
        ids[i] = own.createOrGet(day, "p1", ordered_json{{"caller", i}}).id;
    };
    std::thread a(caller, 0);
    std::thread b(caller, 1);
    a.join();
    b.join();
    EXPECT_FALSE(ids[0].isEmpty());
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(reportCount(), 1);
}

TEST_F(DailyReportRepositoryTest, TwoJobsOnTheDatabaseWorkerAndOneOnAnotherThreadShareOneReport)
{
    // As the screens call it: through the database worker, while a background job asks as well.
    const ZarnDateTime day = ZarnDateTime::local(2025, 3, 15);
    QObject context;
    QStringList ids;
    QString fromThread;
    std::thread background([&] { fromThread = DailyReportRepository(service()).createOrGet(day, "p1").id; });
    // A failed job appends \"Fehler\" instead of an id, so the wait below still ends at two
    // entries and the comparison with fromThread reports the failure.
    for (int i = 0; i < 2; ++i)
        ZarnAsync::run(
            &context, [this, day] { return DailyReportRepository(service()).createOrGet(day, "p1").id; },
            [&](QString id) { ids.append(id); }, [&](std::exception_ptr) { ids.append("Fehler"); });
    background.join();
    // qWaitFor keeps processing events while it waits, so results can be delivered to this thread;
    // a plain blocking wait would hold them up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids.size() == 2; }, 5000));
    EXPECT_EQ(ids.value(0), fromThread);
    EXPECT_EQ(ids.value(1), fromThread);
    EXPECT_EQ(reportCount(), 1);
}

} // namespace
