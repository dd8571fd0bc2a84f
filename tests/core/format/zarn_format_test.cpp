/*
 * Pins how ZarnFormat turns numbers, money, dates and weeks into German text and reads typed text
 * back. Most checks are tables of input and expected output, so a new edge case is one more line.
 * Two tests touch state outside themselves, the currency in use and the TZ variable of the
 * process, and put it back at their end.
 */
#include "core/format/zarn_format.h"

#include <QDate>
#include <QTimeZone>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The en dash that stands wherever there is no value to show.
const QString dash = QStringLiteral("\u2013");

struct NumberCase {
    std::optional<double> value;
    int decimals;
    const char* expected;
};

} // namespace

TEST(ZarnFormatTest, NumberTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Ties go away from zero: 0.125 gives 0,13 and -2.5 gives -3. The double for 1.005 lies just
    // below it and so gives 1,00. A value that rounds to zero loses its minus sign. From 1e21 on
    // the text switches to exponent form, still with a decimal comma, and what is not finite shows
    // as the dash.
    const NumberCase cases[] = {
        {1234567.891, 2, "1.234.567,89"},
        {-1234.5, 2, "-1.234,50"},
        {0, 0, "0"},
        {999.995, 2, "1.000,00"},
        {1.005, 2, "1,00"},
        {0.125, 2, "0,13"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {-0.004, 2, "0,00"},
        {-0.0, 2, "0,00"},
        {-0.5, 0, "-1"},
        {123, 0, "123"},
        {999999.5, 0, "1.000.000"},
        {0.1, 20, "0,10000000000000000555"},
        {1e20, 0, "100.000.000.000.000.000.000"},
        {1e21, 2, "1e+21"},
        {1.5e21, 2, "1,5e+21"},
        {1.5e21, 0, "1,5e+21"},
        {-1.5e21, 2, "-1,5e+21"},
        {5e-324, 2, "0,00"},
        {std::nullopt, 2, "\u2013"},
        {nan, 2, "\u2013"},
        {inf, 2, "\u2013"},
        {-inf, 0, "\u2013"},
    };
    // A missing value prints as 0 in the failure message, because the stream needs a number.
    for (const auto& c : cases)
        EXPECT_EQ(ZarnFormat::number(c.value, c.decimals), QString::fromUtf8(c.expected))
            << (c.value ? *c.value : 0.0) << " / " << c.decimals;
}

TEST(ZarnFormatTest, CompactDropsTrailingZeroDecimals)
{
    EXPECT_EQ(ZarnFormat::compact(12.5, 2), "12,5");
    EXPECT_EQ(ZarnFormat::compact(12, 2), "12");
    EXPECT_EQ(ZarnFormat::compact(1000.05, 2), "1.000,05");
    EXPECT_EQ(ZarnFormat::compact(10, 0), "10");
    EXPECT_EQ(ZarnFormat::compact(1200, 0), "1.200");
    EXPECT_EQ(ZarnFormat::compact(std::nullopt, 2), dash);
}

TEST(ZarnFormatTest, MoneyPercentAndCurrency)
{
    EXPECT_EQ(ZarnFormat::money(1234.5), "1.234,50 €");
    EXPECT_EQ(ZarnFormat::money(std::nullopt), dash);
    // With the last argument set, an amount that rounds to zero shows as the dash; the next line
    // has the same amount without it.
    EXPECT_EQ(ZarnFormat::money(0.004, QString(), true), dash);
    EXPECT_EQ(ZarnFormat::money(0.004), "0,00 €");
    // Unlike a missing amount, a NaN keeps the currency after its dash.
    EXPECT_EQ(ZarnFormat::money(std::numeric_limits<double>::quiet_NaN()), dash + " €");
    EXPECT_EQ(ZarnFormat::money(12, QStringLiteral("CHF")), "12,00 CHF");
    EXPECT_EQ(ZarnFormat::percent(12.34), "12,3 %");
    EXPECT_EQ(ZarnFormat::percent(std::nullopt), dash);

    // The currency stays set for later calls. Codes are trimmed and put in upper case, and EUR
    // becomes the sign. An empty code returns to €, so the test must end with that call: its own
    // first checks, and others that format money, count on it.
    ZarnFormat::useCurrency(QStringLiteral("chf"));
    EXPECT_EQ(ZarnFormat::currency(), "CHF");
    EXPECT_EQ(ZarnFormat::thousandSymbol(), "TCHF");
    EXPECT_EQ(ZarnFormat::money(1), "1,00 CHF");
    ZarnFormat::useCurrency(QStringLiteral("Fr."));
    EXPECT_EQ(ZarnFormat::currency(), "FR.");
    ZarnFormat::useCurrency(QStringLiteral(" eur "));
    EXPECT_EQ(ZarnFormat::currency(), "€");
    ZarnFormat::useCurrency(QStringLiteral("CHF"));
    ZarnFormat::useCurrency(QString());
    EXPECT_EQ(ZarnFormat::currency(), "€");
    EXPECT_EQ(ZarnFormat::thousandSymbol(), "T€");
}

TEST(ZarnFormatTest, ParseNumberTable)
{
    // With both separators present the later one is the decimal: 1,234.56 and 1.234,56 are the
    // same number. A lone dot before exactly three digits groups thousands, so 0.500 reads as 500,
    // while 1.5 keeps its decimal. Blanks and apostrophes between digits are dropped, but units,
    // signs of currency and repeated commas make the text no number.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.234,56", 1234.56},  {"1,234.56", 1234.56},    {"12,5", 12.5},           {"1.234", 1234},
        {"1.5", 1.5},           {"0.500", 500},           {"-1.234", -1234},        {"1 234,5", 1234.5},
        {"1'234.5", 1234.5},    {"1\u2019234,5", 1234.5}, {"1\u00a0234,5", 1234.5}, {"1,2,3", std::nullopt},
        {"12 %", std::nullopt}, {"€ 12", std::nullopt},   {"", std::nullopt},       {"  ", std::nullopt},
        {"1e3", 1000},          {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ZarnFormat::parseNumber(QString::fromUtf8(text)), expected) << text;
    EXPECT_EQ(ZarnFormat::parseNumber(QString()), std::nullopt);
}

TEST(ZarnFormatTest, DatesFromGermanAndIsoText)
{
    const auto d = ZarnFormat::toDate(QStringLiteral("05.03.2025"));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->isUtc());
    EXPECT_EQ(d->date(), QDate(2025, 3, 5));
    EXPECT_EQ(d->time(), QTime(0, 0));
    EXPECT_EQ(ZarnFormat::date(QStringLiteral("5.3.2025")), "05.03.2025");
    // A day out of range rolls over: February 2025 has 28 days, so day 31 is 3 March, and day 0 of
    // March is the last of February.
    EXPECT_EQ(ZarnFormat::date(QStringLiteral("31.02.2025")), "03.03.2025");
    EXPECT_EQ(ZarnFormat::date(QStringLiteral("0.03.2025")), "28.02.2025");
    EXPECT_EQ(ZarnFormat::time(QStringLiteral("05.03.2025")), "00:00 Uhr");
    EXPECT_FALSE(ZarnFormat::toDate(QStringLiteral("5.3.25")));
    // Text that is no date comes back trimmed instead of being lost. time() has nothing sensible
    // to return for it and gives the dash.
    EXPECT_EQ(ZarnFormat::date(QStringLiteral(" 5.3.25 ")), "5.3.25");
    EXPECT_EQ(ZarnFormat::date(QStringLiteral("KW 12")), "KW 12");
    EXPECT_EQ(ZarnFormat::dateTime(QStringLiteral("nach Absprache")), "nach Absprache");
    EXPECT_EQ(ZarnFormat::date(QVariant()), dash);
    EXPECT_EQ(ZarnFormat::date(QStringLiteral("  ")), dash);
    EXPECT_EQ(ZarnFormat::time(QStringLiteral("KW 12")), dash);
    EXPECT_EQ(ZarnFormat::dateTime(QStringLiteral("2025-03-05 08:07")), "05.03.2025, 08:07 Uhr");
    EXPECT_EQ(ZarnFormat::dateTime(QStringLiteral("20250305T0807")), "05.03.2025, 08:07 Uhr");
    EXPECT_EQ(ZarnFormat::date(QVariant(QDate(2025, 3, 5))), "05.03.2025");
    EXPECT_EQ(ZarnFormat::dateTime(ZarnDateTime::local(2025, 3, 5, 14, 7)), "05.03.2025, 14:07 Uhr");
    EXPECT_EQ(ZarnFormat::dateTime(QVariant::fromValue(ZarnDateTime::local(2025, 3, 5, 14, 7))),
              "05.03.2025, 14:07 Uhr");
    EXPECT_EQ(ZarnFormat::date(ZarnDateTime()), dash);
}

// A typed date takes the forms the reader knows, but only with real days and times.
TEST(ZarnFormatTest, TypedDatesInGermanOrIsoFormWithEveryFieldInRange)
{
    // Stricter than toDate: 31.02.2027 is refused here instead of rolling into March. 29 February
    // passes for 2028, a leap year, and fails for 2027.
    const struct Case {
        const char* text;
        std::optional<ZarnDateTime> date;
    } cases[] = {
        {"15.01.2027", ZarnDateTime::local(2027, 1, 15)},
        {" 5.1.2027 ", ZarnDateTime::local(2027, 1, 5)},
        {"29.02.2028", ZarnDateTime::local(2028, 2, 29)},
        {"2027-01-15", ZarnDateTime::local(2027, 1, 15)},
        {"2027-01-15T10:30", ZarnDateTime::local(2027, 1, 15, 10, 30)},
        {"31.02.2027", std::nullopt},
        {"29.02.2027", std::nullopt},
        {"15.13.2027", std::nullopt},
        {"0.01.2027", std::nullopt},
        {"2027-02-31", std::nullopt},
        {"2027-01-15T25:00", std::nullopt},
        {"15.01.27", std::nullopt},
        {"15/01/2027", std::nullopt},
        {"morgen", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ZarnDateTime> read = ZarnFormat::parseDate(QString::fromUtf8(c.text));
        EXPECT_EQ(read, c.date) << c.text;
        if (read) {
            EXPECT_FALSE(read->isUtc()) << c.text;
        }
    }
}

TEST(ZarnFormatTest, UtcValuesShowInLocalTime)
{
    // Keeps the old value for the end of the test. tzset() makes the C library take up the changed
    // variable, here and again after the restore.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Berlin is one hour ahead of UTC in March, so 13:07Z shows as 14:07. With the offset +02:00
    // the same clock time is 11:07Z and shows as 12:07. In July it is two hours, which carries
    // 22:30 into the next day.
    EXPECT_EQ(ZarnFormat::dateTime(QStringLiteral("2025-03-05T13:07:00Z")), "05.03.2025, 14:07 Uhr");
    EXPECT_EQ(ZarnFormat::dateTime(QStringLiteral("2025-03-05T13:07:00+02:00")), "05.03.2025, 12:07 Uhr");
    EXPECT_EQ(ZarnFormat::dateTime(QDateTime(QDate(2025, 7, 1), QTime(22, 30), QTimeZone::utc())),
              "02.07.2025, 00:30 Uhr");
    EXPECT_EQ(ZarnFormat::dateTime(ZarnDateTime::utc(2025, 3, 5, 13, 7)), "05.03.2025, 14:07 Uhr");
    // A null array means the variable was not set, which differs from set but empty.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST(ZarnFormatTest, IsoWeek)
{
    // A week belongs to the year of its Thursday: for 29 December 2025 that is 1 January 2026,
    // hence week 1. For 1 January 2021 it is 31 December 2020, hence week 53.
    EXPECT_EQ(ZarnFormat::isoWeek(QDate(2025, 12, 29)), 1);
    EXPECT_EQ(ZarnFormat::isoWeek(QDate(2021, 1, 1)), 53);
    EXPECT_EQ(ZarnFormat::isoWeek(QDate(2025, 3, 5)), 10);
    // By the ISO rule 4 January lies in week 1 of every year.
    for (int year = 1990; year <= 2040; ++year)
        EXPECT_EQ(ZarnFormat::isoWeek(QDate(year, 1, 4)), 1) << year;
    // Compares twelve years day by day with Qt's own week number. ASSERT stops at the first
    // difference instead of reporting thousands.
    for (QDate d(2019, 1, 1); d < QDate(2031, 1, 1); d = d.addDays(1))
        ASSERT_EQ(ZarnFormat::isoWeek(d), d.weekNumber()) << d.toString(Qt::ISODate).toStdString();
}
