/*
 * Pins how ZarnDateTime writes, reads and normalises moments, with microseconds since the epoch as
 * the common measure. Parsing is checked against one base moment that many spellings must hit,
 * then against texts that must be refused. The two directions meet in a round trip.
 */
#include "core/util/zarn_time.h"

#include <gtest/gtest.h>

TEST(ZarnDateTimeTest, IsoTextHasThreeOrSixFractionDigits)
{
    // Microseconds of zero give three digits, others give six; local times carry no "Z".
    EXPECT_EQ(ZarnDateTime::utc(2025, 3, 5, 13, 7, 0).toIso8601(), "2025-03-05T13:07:00.000Z");
    EXPECT_EQ(ZarnDateTime::utc(2025, 3, 5, 13, 7, 0, 12).toIso8601(), "2025-03-05T13:07:00.012Z");
    EXPECT_EQ(ZarnDateTime::utc(2025, 3, 5, 13, 7, 0, 12, 34).toIso8601(), "2025-03-05T13:07:00.012034Z");
    EXPECT_EQ(ZarnDateTime::local(2025, 3, 5, 8, 5, 9).toIso8601(), "2025-03-05T08:05:09.000");
    // One microsecond before the epoch has to borrow from the day before instead of giving
    // negative parts.
    EXPECT_EQ(ZarnDateTime::fromMicrosSinceEpoch(-1, true).toIso8601(), "1969-12-31T23:59:59.999999Z");
}

TEST(ZarnDateTimeTest, ParseIsTolerant)
{
    const qint64 base = ZarnDateTime::utc(2025, 3, 5, 13, 7).microsSinceEpoch();
    // Offsets are taken off: 14:07+01:00 is 13:07 UTC. A seventh digit rounds, so .1234567 gives
    // 123457, and 59.9999995 carries over into 13:07:00. February 33rd runs on to March 5th, as 33
    // - 28 = 5.
    const std::pair<const char*, qint64> utcCases[] = {
        {"2025-03-05T13:07:00Z", base},
        {"2025-03-05T13:07Z", base},
        {"2025-03-05 13:07:00Z", base},
        {"20250305T130700Z", base},
        {"2025-03-05T14:07:00+01:00", base},
        {"2025-03-05T14:07:00+0100", base},
        {"2025-03-05T14:07:00+01", base},
        {"2025-03-05T12:07:00-01:00", base},
        {"2025-03-05T13:07:00.123456Z", base + 123456},
        {"2025-03-05T13:07:00.1234567Z", base + 123457},
        {"2025-03-05T13:07:00,5Z", base + 500000},
        {"2025-03-05T13:07:00.000z", base},
        {" 2025-03-05T13:07:00.000Z ", base},
        {"2025-03-05T13:06:59.9999995Z", base},
        {"2025-02-33T13:07:00.000Z", base},
    };
    for (const auto& [text, micros] : utcCases) {
        const auto t = ZarnDateTime::parse(QString::fromLatin1(text));
        ASSERT_TRUE(t) << text;
        EXPECT_TRUE(t->isUtc()) << text;
        EXPECT_EQ(t->microsSinceEpoch(), micros) << text;
    }
    // Without a zone the text is local time, and without a time of day it is midnight.
    const auto dateOnly = ZarnDateTime::parse(QStringLiteral("2025-03-05"));
    ASSERT_TRUE(dateOnly);
    EXPECT_FALSE(dateOnly->isUtc());
    EXPECT_EQ(*dateOnly, ZarnDateTime::local(2025, 3, 5));
    EXPECT_EQ(ZarnDateTime::parse(QStringLiteral("20250305")), ZarnDateTime::local(2025, 3, 5));
    EXPECT_EQ(ZarnDateTime::parse(QStringLiteral("2025-03-05 08:07")), ZarnDateTime::local(2025, 3, 5, 8, 7));
    EXPECT_EQ(ZarnDateTime::parse(QStringLiteral("2025-03-05T08:07:00.250")),
              ZarnDateTime::local(2025, 3, 5, 8, 7, 0, 250));
    // The last text has a letter O in place of a zero.
    for (const char* bad : {"", "05.03.2025", "2025-3-5", "2025-03-05T", "heute", "2025-03-05T13:07:00X",
                            "2025-03-05T13:07:00.Z", "2025-03-05T13:07:00.000ZZ", "2025-03-05T13:O7:00.000Z"})
        EXPECT_FALSE(ZarnDateTime::parse(QString::fromLatin1(bad))) << bad;
}

TEST(ZarnDateTimeTest, RoundTripAndCarryOver)
{
    // A leap day with the fraction .999001, so a lost last digit or a wrong month length would
    // show.
    const ZarnDateTime t = ZarnDateTime::utc(2024, 2, 29, 23, 59, 59, 999, 1);
    EXPECT_EQ(ZarnDateTime::parse(t.toIso8601()), t);
    // Month 13 is January of the next year, day 0 the last day of the month before.
    EXPECT_EQ(ZarnDateTime::utc(2025, 13, 1), ZarnDateTime::utc(2026, 1, 1));
    EXPECT_EQ(ZarnDateTime::utc(2025, 3, 0), ZarnDateTime::utc(2025, 2, 28));
    EXPECT_EQ(t.microsecond(), 1);
    EXPECT_EQ(t.millisecond(), 999);
}
