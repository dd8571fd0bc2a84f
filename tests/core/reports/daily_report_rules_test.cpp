/*
 * Checks the rules behind the daily report screens: texts for weather, times and staff, reading of
 * typed entries, taking over staff from an earlier report, company choices and the pickable days.
 * These rules work on values handed in, so the tests need no database and compare results
 * directly. The last test covers photo storage instead, which copies real files below a data
 * folder and is run in temporary folders.
 */
#include "core/reports/daily_report_rules.h"

#include "core/reports/daily_report_photos.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DailyReportRules;

namespace {

DailyReport reportOn(int year, int month, int day, QList<DailyReportWorkforceEntry> entries = {})
{
    DailyReport report;
    report.id = QStringLiteral("r-%1-%2-%3").arg(year).arg(month).arg(day);
    report.projectId = QStringLiteral("p1");
    report.reportDate = ZarnDateTime::local(year, month, day);
    report.workforceEntries = std::move(entries);
    return report;
}

} // namespace

// Parts that are missing or of the wrong type are skipped, and with nothing left, or with JSON
// that is no object, the fallback text appears. With the lower temperature missing, its dash
// stands next to the dash between the two, hence ––-3. A value of -0.4 must print as 0 and not as
// -0.
TEST(DailyReportRules, WeatherLineFromThePartsPresent)
{
    const struct {
        const char* json;
        const char* line;
    } cases[] = {
        {R"({"temperatureMin":3.4,"temperatureMax":11.5,"precipitation":1.44,"windMax":12.2})",
         "3–12 °C · Niederschlag 1,4 mm · Wind max. 12 km/h"},
        {R"({"precipitation":0,"windMax":12})", "Niederschlag 0,0 mm · Wind max. 12 km/h"},
        {R"({"temperatureMax":-2.5})", "––-3 °C"},
        {R"({"temperatureMin":-0.4})", "0–– °C"},
        {R"({"source":"Open-Meteo"})", "Wetter nicht erfasst"},
        {R"({"windMax":"stark"})", "Wetter nicht erfasst"},
        {R"([1,2])", "Wetter nicht erfasst"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(weatherLine(ordered_json::parse(c.json)), QString::fromUtf8(c.line)) << c.json;
    EXPECT_EQ(weatherLine(std::nullopt), "Wetter nicht erfasst");
}

// Workers are summed over the entries, 4 + 3 = 7, and parts not given are left out. A start
// without an end gives two dashes, the separator and the placeholder.
TEST(DailyReportRules, MetaLineCountsTimesStaffAndPhotos)
{
    DailyReport full = reportOn(2026, 12, 14, {{"Bau AG", "Rohbau", 4, 8, ""}, {"Elektro", "", 3, 6, ""}});
    full.workStart = QStringLiteral("07:00");
    full.workEnd = QStringLiteral("16:30");
    full.photoPaths = {"a.jpg", "b.jpg", "c.jpg"};
    EXPECT_EQ(reportMeta(full), "07:00–16:30 · 7 Pers. · 3 Fotos");

    DailyReport startOnly = reportOn(2026, 12, 14);
    startOnly.workStart = QStringLiteral("07:00");
    EXPECT_EQ(reportMeta(startOnly), "07:00––");
    DailyReport onePhoto = reportOn(2026, 12, 14);
    onePhoto.photoPaths = {"a.jpg"};
    EXPECT_EQ(reportMeta(onePhoto), "1 Foto");
    EXPECT_EQ(reportMeta(reportOn(2026, 12, 14)), "Noch keine Detailangaben");
    // An entry of nobody still counts as staff given.
    EXPECT_EQ(reportMeta(reportOn(2026, 12, 14, {{"Bau AG", "", 0, 0, ""}})), "0 Pers.");
}

// The record is the forecast entry for the asked day joined with the data of the whole snapshot,
// the fetch time becoming capturedAt in UTC. A day without an entry gives no record.
TEST(DailyReportRules, TheWeatherRecordIsTheForecastDayWithItsFourteenKeys)
{
    ProjectWeatherSnapshot snapshot;
    snapshot.model = QStringLiteral("icon_seamless");
    snapshot.resolvedLocation = QStringLiteral("Vaduz, Liechtenstein");
    snapshot.latitude = 47.14;
    snapshot.longitude = 9.52;
    snapshot.fetchedAt = ZarnDateTime::utc(2026, 12, 14, 6, 30);
    ProjectWeatherDay day;
    day.date = ZarnDateTime::local(2026, 12, 14);
    day.weatherCode = 61;
    day.temperatureMin = 3;
    day.temperatureMax = 12;
    day.precipitation = 1.4;
    day.precipitationProbability = 80;
    day.windMax = 12;
    day.gustMax = 30;
    day.sunshineHours = 2.5;
    snapshot.days = {day};

    const std::optional<ordered_json> record = weatherRecord(snapshot, QDate(2026, 12, 14));
    ASSERT_TRUE(record);
    // ordered_json keeps the order of insertion, so comparing the collected keys checks their
    // order as well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : record->items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"capturedAt", "source", "model", "resolvedLocation", "latitude", "longitude",
                                        "weatherCode", "temperatureMin", "temperatureMax", "precipitation",
                                        "precipitationProbability", "windMax", "gustMax", "sunshineHours"}));
    EXPECT_EQ((*record)["source"], "Open-Meteo");
    EXPECT_EQ((*record)["capturedAt"], "2026-12-14T06:30:00.000Z");
    EXPECT_EQ((*record)["model"], "icon_seamless");
    EXPECT_EQ((*record)["weatherCode"], 61);
    EXPECT_EQ((*record)["precipitationProbability"], 80);
    EXPECT_EQ(weatherLine(record), "3–12 °C · Niederschlag 1,4 mm · Wind max. 12 km/h");
    EXPECT_FALSE(weatherRecord(snapshot, QDate(2026, 12, 21))) << "a day outside the forecast";
}

// Single digits are accepted and come out padded, 7:5 as 07:05. Exactly two whole numbers within 0
// to 23 and 0 to 59 are needed; anything else gives no time.
TEST(DailyReportRules, TimeTexts)
{
    EXPECT_EQ(parseTime("7:5"), std::optional(QTime(7, 5)));
    EXPECT_EQ(formatTime(*parseTime("7:5")), "07:05");
    EXPECT_EQ(parseTime("00:00"), std::optional(QTime(0, 0)));
    EXPECT_EQ(parseTime("23:59"), std::optional(QTime(23, 59)));
    for (const char* bad : {"24:00", "12:60", "12", "1:2:3", "", ":", "ab:cd", "-1:00", "7.5:00"})
        EXPECT_FALSE(parseTime(QString::fromLatin1(bad))) << bad;
}

// An entry needs a company name that is not blank, and texts are trimmed. Numbers that cannot be
// read become 0 and do not reject the entry; hours may have a decimal comma, workers may not.
TEST(DailyReportRules, EntryTextsAndTotals)
{
    EXPECT_FALSE(entryOf("  ", "Rohbau", "3", "8", ""));
    const auto entry = entryOf(" Bau AG ", " Rohbau ", "2,5", "7,5", " früher weg ");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->company, "Bau AG");
    EXPECT_EQ(entry->trade, "Rohbau");
    EXPECT_EQ(entry->workers, 0) << "2,5 persons are no whole number";
    EXPECT_DOUBLE_EQ(entry->hours, 7.5);
    EXPECT_EQ(entry->note, "früher weg");
    EXPECT_DOUBLE_EQ(entryOf("A", "", " 4 ", "acht", "")->hours, 0.0);
    EXPECT_EQ(entryOf("A", "", " 4 ", "", "")->workers, 4);

    const QList<DailyReportWorkforceEntry> crew{{"Bau AG", "Rohbau", 4, 8, ""}, {"Elektro", "", 3, 8, ""}};
    // Each entry's workers are multiplied by its hours before adding: 4 × 8 + 3 × 8 = 56.
    EXPECT_EQ(totalsLine(crew), "7 Personen · 56 Personenstunden");
    // A half is rounded up, 7.25 to 7,3, and one worker takes the singular.
    EXPECT_EQ(totalsLine({{"A", "", 1, 7.25, ""}}), "1 Person · 7,3 Personenstunden");
    EXPECT_EQ(workforceLine(crew[0]), "Rohbau · 4 Pers. · 8 h/Pers.");
    EXPECT_EQ(workforceLine({"A", "", 2, 7.5, ""}), "Gewerk nicht angegeben · 2 Pers. · 7,5 h/Pers.");
}

// The list is out of date order on purpose: the 12th must win over the 10th because it is later,
// not because of its place. Company and trade together identify an entry, so Bau AG with Rohbau is
// already there and just Bau AG with Schalung is added.
TEST(DailyReportRules, CopyFromTheLatestEarlierReportAddsOnlyNewPairs)
{
    const QList<DailyReport> reports{
        reportOn(2026, 12, 15, {{"Später", "", 1, 8, ""}}),
        reportOn(2026, 12, 14, {}),
        reportOn(2026, 12, 10, {{"Bau AG", "Rohbau", 4, 8, ""}, {"Elektro", "Strom", 2, 8, ""}}),
        reportOn(2026, 12, 12, {{"Bau AG", "Rohbau", 5, 8, ""}, {"Bau AG", "Schalung", 2, 8, ""}}),
    };
    const DailyReport current = reportOn(2026, 12, 14, {{"Bau AG", "Rohbau", 6, 9, "eigene"}});
    const std::optional<DailyReport> previous = previousWithWorkforce(reports, current);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->dayKey(), "2026-12-12") << "the same day and later ones do not count";
    QList<DailyReportWorkforceEntry> once = withEntriesOf(current.workforceEntries, previous->workforceEntries);
    ASSERT_EQ(once.size(), 2);
    EXPECT_EQ(once[0].workers, 6) << "the listed pair stays as it is";
    EXPECT_EQ(once[1].trade, "Schalung");
    EXPECT_EQ(withEntriesOf(once, previous->workforceEntries).size(), 2) << "twice adds nothing";
    // Nothing lies before the 10th, so there is no report to copy from.
    EXPECT_FALSE(previousWithWorkforce(reports, reportOn(2026, 12, 10)));
}

// A company without a trade is listed with an empty one. The search text is trimmed, ignores case
// and may match anywhere in the name, so HOLZ finds zimmerei Holz.
TEST(DailyReportRules, CompanyChoicesAndTrades)
{
    ProjectCompany a;
    a.company.name = QStringLiteral("zimmerei Holz");
    ProjectCompany b;
    b.company.name = QStringLiteral("Bau AG");
    b.trade = Trade{.name = QStringLiteral("Rohbau")};
    ProjectCompany again = b;
    again.trade = Trade{.name = QStringLiteral("Schalung")};
    const QMap<QString, QString> trades = companyTrades({a, b, again});
    EXPECT_EQ(trades.value("Bau AG"), "Schalung") << "the last of a repeated name counts";
    EXPECT_EQ(trades.value("zimmerei Holz"), "");
    EXPECT_EQ(companyChoices(trades, {}), (QStringList{"Bau AG", "zimmerei Holz"}));
    EXPECT_EQ(companyChoices(trades, "  HOLZ "), (QStringList{"zimmerei Holz"}));
    EXPECT_TRUE(companyChoices(trades, "xyz").isEmpty());
}

// For a day in 2026 the choice runs from 1 January 2023 to 1 January 2027. The initial range is
// the week from Monday to Sunday around the day, cut off at the last pickable day.
TEST(DailyReportRules, PickableDaysAndTheInitialWeek)
{
    EXPECT_EQ(firstPickable(QDate(2026, 12, 17)), QDate(2023, 1, 1));
    EXPECT_EQ(lastPickable(QDate(2026, 12, 17)), QDate(2027, 1, 1));
    EXPECT_EQ(initialRange(QDate(2026, 12, 17)), std::pair(QDate(2026, 12, 14), QDate(2026, 12, 20)));
    EXPECT_EQ(initialRange(QDate(2026, 12, 14)), std::pair(QDate(2026, 12, 14), QDate(2026, 12, 20)));
    // The week of 28.12.2026 ends on 3 January, after the last pickable day.
    EXPECT_EQ(initialRange(QDate(2026, 12, 31)), std::pair(QDate(2026, 12, 28), QDate(2027, 1, 1)));
}

// A photo from outside is copied into the project's folder with the day before its name, and the
// slash in P/12 becomes an underscore. A photo already inside the data folder keeps its path and
// is not copied.
TEST(DailyReportPhotos, CopiesUnderTheDayAndCountsUpForATakenName)
{
    QTemporaryDir data;
    QTemporaryDir outside;
    const QString dataDir = data.path() + QStringLiteral("/ZARNOVA");
    ASSERT_TRUE(QDir().mkpath(dataDir));
    // A sibling whose name begins with the data folder's: outside, not inside.
    const QString sibling = data.path() + QStringLiteral("/ZARNOVA2");
    ASSERT_TRUE(QDir().mkpath(sibling));
    const auto file = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString first = file(outside.path() + "/IMG_0001.jpg", "one");
    QDir().mkpath(outside.path() + "/b");
    const QString second = file(outside.path() + "/b/IMG_0001.jpg", "two");
    const QString near = file(sibling + "/x.jpg", "near");
    const QString inside = file(dataDir + "/eigene.jpg", "in");
    const QDate day(2026, 12, 14);

    const QString folder = dataDir + "/Fotos/P_12/Tagesberichte";
    EXPECT_EQ(DailyReportPhotos::store(first, day, "P/12", dataDir), folder + "/2026-12-14_IMG_0001.jpg");
    // Same name and day as the photo stored just before, so the copy gets a 2 after the date.
    // Reading it back shows that it holds the second file's bytes.
    EXPECT_EQ(DailyReportPhotos::store(second, day, "P/12", dataDir), folder + "/2026-12-14_2_IMG_0001.jpg");
    QFile copy(folder + "/2026-12-14_2_IMG_0001.jpg");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "two");
    EXPECT_EQ(DailyReportPhotos::store(inside, day, "P/12", dataDir), inside) << "referenced where it lies";
    EXPECT_EQ(DailyReportPhotos::store(near, day, "P/12", dataDir), folder + "/2026-12-14_x.jpg")
        << "ZARNOVA2 is not inside ZARNOVA";

    // Missing and empty paths are dropped; a file that cannot be copied stays where it was.
    QFile blocker(dataDir + "/Fotos/p9");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(DailyReportPhotos::storeAll({"", outside.path() + "/fehlt.jpg", first}, day, "p9", dataDir),
              QStringList{first});
}
