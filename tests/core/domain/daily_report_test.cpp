/*
 * Checks how a daily report is read from a database row, including the JSON texts stored in some
 * columns, and how it is written back and copied. Each test starts from storedRow, a complete row
 * in which single columns are replaced. Sparse lists and missing weather are tolerated, while
 * unreadable content throws.
 */
#include "core/domain/daily_report.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

namespace {

QVariantMap storedRow(const QVariantMap& changes = {})
{
    QVariantMap row{{"id", "daily-report_1_1"},
                    {"project_id", "p1"},
                    {"report_date", "2025-03-14"},
                    {"status", QVariant()},
                    {"weather_json", QVariant()},
                    {"workforce_entries_json", "[]"},
                    {"photo_paths_json", "[]"},
                    {"created_at", "2025-03-14T06:00:00.000000Z"},
                    {"updated_at", "2025-03-14T07:00:00.000000Z"}};
    // Inserting under an existing key replaces its value, so a test names only the columns it
    // wants to differ.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

} // namespace

TEST(DailyReportTest, WorkforceEntriesReadOnlyObjectsWithTheirDefaultsAndAddUp)
{
    // The bare 1 is no object and is skipped, while the object without numbers is kept with zeros.
    // Photo entries are turned into text instead, so the 2 stays as "2".
    const DailyReport sparse = DailyReport::fromDatabaseMap(
        storedRow({{"workforce_entries_json", R"([1, {"company":"X"}])"}, {"photo_paths_json", R"(["a.jpg", 2])"}}));
    ASSERT_EQ(sparse.workforceEntries.size(), 1);
    EXPECT_EQ(sparse.workforceEntries[0].company, "X");
    EXPECT_EQ(sparse.workforceEntries[0].workers, 0);
    EXPECT_EQ(sparse.workforceEntries[0].hours, 0.0);
    EXPECT_EQ(sparse.photoPaths, (QStringList{"a.jpg", "2"}));
    EXPECT_EQ(sparse.status, "Entwurf");
    EXPECT_EQ(sparse.totalWorkers(), 0);

    const DailyReport crews = DailyReport::fromDatabaseMap(storedRow(
        {{"workforce_entries_json",
          R"([{"company":"Bau AG","workers":3,"hours":8},{"company":"Elektro","workers":2.9,"hours":4.5}])"}}));
    // "workers" is truncated: 2.9 persons are 2.
    EXPECT_EQ(crews.totalWorkers(), 5);
    // Hours count per person: 3 * 8 + 2 * 4.5 = 33.
    EXPECT_DOUBLE_EQ(crews.totalWorkerHours(), 33.0);
    EXPECT_EQ(ZarnJson::write(crews.workforceEntries[0].toJson()),
              R"({"company":"Bau AG","trade":"","workers":3,"hours":8.0,"note":""})");
}

TEST(DailyReportTest, WeatherIsAnObjectOrNothingAndUnreadableRowsThrow)
{
    // Valid JSON that is not an object counts as no weather, just like null or an empty text.
    for (const QVariant& stored : {QVariant(), QVariant(""), QVariant("[1]"), QVariant("3")})
        EXPECT_FALSE(DailyReport::fromDatabaseMap(storedRow({{"weather_json", stored}})).weather);
    const DailyReport withWeather =
        DailyReport::fromDatabaseMap(storedRow({{"weather_json", R"({"temperatureMax":12.5,"model":"icon"})"}}));
    ASSERT_TRUE(withWeather.weather);
    // The object is kept as it was read, with its keys in their order, so writing it back gives
    // the same text.
    EXPECT_EQ(ZarnJson::write(*withWeather.weather), R"({"temperatureMax":12.5,"model":"icon"})");
    EXPECT_EQ(withWeather.toDatabaseMap().value("weather_json"), R"({"temperatureMax":12.5,"model":"icon"})");

    // One column is broken at a time, so the failure can come only from that one: a text that is
    // no JSON, a word as a number, a day not in ISO form, and a missing creation time.
    for (const QVariantMap& broken :
         {QVariantMap{{"weather_json", "sonnig"}}, QVariantMap{{"workforce_entries_json", R"([{"workers":"drei"}])"}},
          QVariantMap{{"report_date", "14.03."}}, QVariantMap{{"created_at", QVariant()}}}) {
        EXPECT_NE(errorOf([&] { DailyReport::fromDatabaseMap(storedRow(broken)); }), "<no error>")
            << broken.firstKey().toStdString();
    }
}

TEST(DailyReportTest, CopyWithKeepsTheIdentityAndCannotTakeTheWeatherAway)
{
    DailyReport report = DailyReport::fromDatabaseMap(storedRow({{"weather_json", R"({"model":"icon"})"}}));
    DailyReportChanges changes;
    changes.notes = "Kran ausgefallen";
    const DailyReport copy = report.copyWith(changes);
    EXPECT_EQ(copy.notes, "Kran ausgefallen");
    EXPECT_EQ(copy.id, report.id);
    EXPECT_EQ(copy.dayKey(), "2025-03-14");
    // The changes hold no weather, which means "keep", so the copy still has it.
    ASSERT_TRUE(copy.weather);
    EXPECT_EQ((*copy.weather)["model"], "icon");
}
