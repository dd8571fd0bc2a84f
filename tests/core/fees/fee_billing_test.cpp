/*
 * Checks the texts and figures that FeeBilling derives from fee agreements, time entries and
 * invoices. The database tests book entries or create invoices through the FeeRepository, read the
 * rows back and hand them to FeeBilling, so they also cover what the repository stores. The
 * FeeBillingReadTest cases need no database and cover only the reading of typed fields and of
 * stored progress text. Several tests run in stages, where a later expectation depends on the
 * invoice created or cancelled just before it.
 */
#include "core/fees/fee_billing.h"
#include "core/fees/fee_repository.h"
#include "support/database_fixture.h"
#include "support/fee_fixture.h"

namespace {

class FeeBillingTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base setup has to come first, because the seeding on the next line already writes
        // through service().
        ZarnDatabaseFixture::SetUp();
        ids = FeeFixture::seed(service(), QStringLiteral("p1"));
    }

    FeeAgreement agreement(const QString& id) { return fees.agreement(id).value(); }
    FeeBillPreview preview(const QMap<QString, QString>& fields, bool finalInvoice = false)
    {
        // Agreement and invoices are read again on each call, so an invoice created between two
        // previews changes the second one. The tests rely on this to compare before and after.
        return FeeBilling::preview(agreement(ids.sia), fields, finalInvoice, fees.invoices({}, QStringLiteral("p1")));
    }

    // Members are built before SetUp runs, so service() must already be usable while the fixture
    // is being constructed.
    FeeRepository fees{service()};
    FeeFixture::Ids ids;
    // Pins today to 10 March 2026, and as a member it is already in place when SetUp seeds the
    // data.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 10, 12, 0, 0)};
};

TEST_F(FeeBillingTest, OpenFiguresSummaryAndRows)
{
    const FeeAgreement time = agreement(ids.time);
    fees.addTime(ids.time, QDate(2026, 3, 2), QStringLiteral("Sitzung"), QStringLiteral("Anna"), QString(), 2.5, 35,
                 120);
    ZarnRows entries = fees.timeEntries(ids.time);
    FeeTimeOpen open = FeeBilling::open(entries, time.parameters.kmRate);
    // 2.5 h × 120 = 300.00 plus 35 km × 0.70 = 24.50 gives the 324.50 net. As the text says,
    // discount and expenses are not part of it.
    EXPECT_EQ(FeeBilling::summary(open, time.currency),
              QString::fromUtf8("Offen: 2,50 h · 35 km · 324,50 CHF netto (vor Rabatt/Nebenkosten)"));
    FeeTimeRow row = FeeBilling::row(entries.front(), time.currency, QDate(2026, 3, 10));
    EXPECT_EQ(row.title, QString::fromUtf8("02.03.2026 · Anna · Sitzung"));
    EXPECT_EQ(row.subtitle, QString::fromUtf8("2,50 h × 120,00 CHF · 35 km"));
    EXPECT_FALSE(row.billed);

    // Invoicing marks the first entry as billed. The entry added afterwards stays open, which
    // gives one row of each kind.
    fees.createTimeInvoice(ids.time);
    fees.addTime(ids.time, QDate(2026, 3, 1), QStringLiteral("Begehung"), QStringLiteral("Ben"), QStringLiteral("52"),
                 1, 0, 100);
    entries = fees.timeEntries(ids.time);
    // An assertion rather than an expectation, since the code below indexes both entries.
    ASSERT_EQ(entries.size(), 2);
    row = FeeBilling::row(entries[0], time.currency, QDate(2026, 3, 10));
    EXPECT_TRUE(row.billed);
    EXPECT_TRUE(row.subtitle.endsWith(QString::fromUtf8(" · verrechnet")));
    row = FeeBilling::row(entries[1], time.currency, QDate(2026, 3, 10));
    // With 0 km the distance part is dropped, and the phase part appears only because this entry
    // carries phase 52.
    EXPECT_EQ(row.subtitle, QString::fromUtf8("1,00 h × 100,00 CHF · Phase 52"));
    open = FeeBilling::open(entries, time.parameters.kmRate);
    EXPECT_EQ(open.count, 1);
    // Only the open entry counts: 1 h × 100, without the 300.00 that is already invoiced.
    EXPECT_DOUBLE_EQ(open.net, 100);
}

TEST(FeeBillingReadTest, EntryDialogReadingRules)
{
    struct Case {
        const char* hours;
        const char* rate;
        const char* km;
        std::optional<std::tuple<double, double, double>> stored;
    };
    // An entry is stored only if hours or km end up above zero. Unreadable hours count as 0, so
    // "x" with 12 km is still kept. An empty rate takes the default of 120 passed below, while a
    // typed "0" stays 0. The stored tuples are ordered hours, km, rate, unlike the inputs, which
    // are hours, rate, km.
    const std::vector<Case> cases{{"0", "120", "", std::nullopt},
                                  {"", "", "abc", std::nullopt},
                                  {"-2", "", "0", std::nullopt},
                                  {"1,5", "", "", std::tuple{1.5, 0.0, 120.0}},
                                  {"x", "90", "12", std::tuple{0.0, 12.0, 90.0}},
                                  {"2", "0", "", std::tuple{2.0, 0.0, 0.0}}};
    for (const Case& c : cases) {
        FeeTimeInput input{QDate(2026, 3, 2), "Anna", "", c.hours, c.rate, c.km, "Sitzung"};
        const std::optional<FeeTimeEntry> entry = FeeBilling::readEntry(input, 120);
        ASSERT_EQ(entry.has_value(), c.stored.has_value()) << c.hours;
        if (entry) {
            EXPECT_EQ(std::tuple(entry->hours, entry->km, entry->rate), *c.stored) << c.hours;
        }
    }
    EXPECT_EQ(FeeBilling::rateText(0), "");
    EXPECT_EQ(FeeBilling::rateText(120), "120,00");
}

TEST(FeeBillingReadTest, ProgressPatternAndClamp)
{
    // The text is not valid JSON, yet its usable pairs are still picked out. The pair with key "x"
    // is skipped, and "4.1" is kept with 0 because "1..2" is not a number.
    EXPECT_EQ(FeeBilling::readProgressJson(R"({"31":100,"32": 50.5, "x":"7", "4.1":1..2})"),
              (FeeProgress{{"31", 100}, {"32", 50.5}, {"4.1", 0}}));
    // Percentages are held within 0 to 100, a decimal comma is accepted and unreadable text gives
    // 0.
    for (auto [text, value] :
         std::vector<std::pair<QString, double>>{{"120", 100}, {"-5", 0}, {"abc", 0}, {"42,5", 42.5}})
        EXPECT_EQ(FeeBilling::percent(text), value) << text.toStdString();
}

TEST_F(FeeBillingTest, PreviewOfTheSiaAgreement)
{
    FeeBillPreview p = preview({{"31", "100"}, {"32", "50"}});
    EXPECT_EQ(p.earnedLine, QString::fromUtf8("Leistungsstand inkl. Nebenkosten: 19.500,00 CHF"));
    EXPECT_EQ(p.billedLine, QString::fromUtf8("bisher verrechnet: 0,00 CHF"));
    EXPECT_EQ(p.netLine, QString::fromUtf8("Diese Rechnung netto: 19.500,00 CHF · inkl. MWST 21.079,50 CHF"));
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.progress, (FeeProgress{{"31", 100}, {"32", 50}}));

    fees.createProgressInvoice(ids.sia, false, p.progress);
    // The same percentages again: 19,500 earned less 19,500 billed leaves nothing, so no invoice
    // is offered.
    p = preview({{"31", "100"}, {"32", "50"}});
    EXPECT_EQ(p.net, ZarnDecimal());
    EXPECT_FALSE(p.enabled);
    // A final invoice takes the full 30,000 as earned whatever percentages are typed, so 10,500 is
    // left to bill. The progress still reports the typed values, not 100 for both.
    p = preview({{"31", "100"}, {"32", "50"}}, true);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.earned, ZarnDecimal(30000));
    EXPECT_EQ(p.progress, (FeeProgress{{"31", 100}, {"32", 50}}));

    // A progress below what was billed says so instead of showing a negative invoice.
    p = preview({{"31", "0"}, {"32", "0"}});
    EXPECT_FALSE(p.enabled);
    EXPECT_EQ(p.netLine, QString::fromUtf8("Keine neue Rechnung: der Leistungsstand liegt 19.500,00 CHF unter dem "
                                           "bisher Verrechneten."));
}

TEST_F(FeeBillingTest, TheCardOfATimeAgreementShowsWhatWasBooked)
{
    // A local copy turned into a time agreement; the stored one is not touched.
    FeeAgreement time = agreement(ids.sia);
    time.method = FeeMethod::time;
    time.netAmount = 0;
    time.vatPercent = 8.1;
    EXPECT_EQ(FeeBilling::cardAmountLine(time, std::nullopt, "CHF"),
              QString::fromUtf8("geschätzt 0,00 CHF netto · 0,00 CHF inkl. MWST 8,1 %"));
    ZarnRow entry;
    entry.insert(QStringLiteral("hours"), 6.5);
    entry.insert(QStringLiteral("km"), 10.0);
    entry.insert(QStringLiteral("rate"), 140.0);
    ZarnRow billed = entry;
    billed.insert(QStringLiteral("invoice_id"), QStringLiteral("fee-inv-1"));
    // booked() counts billed and open entries alike, so 6.5 h twice gives 13 h, whereas open()
    // skips the row that has an invoice_id.
    const FeeTimeOpen booked = FeeBilling::booked({entry, billed}, 0.7);
    EXPECT_EQ(booked.hours, 13);
    EXPECT_EQ(FeeBilling::open({entry, billed}, 0.7).hours, 6.5) << "the open figures leave billed entries out";
    // 13 h × 140 = 1,820 plus 20 km × 0.70 = 14 gives 1,834.00 net. Adding 8.1 % makes 1,982.554,
    // shown as 1,982.55.
    EXPECT_EQ(FeeBilling::cardAmountLine(time, booked, "CHF"),
              QString::fromUtf8("13,00 h gebucht · 1.834,00 CHF netto · 1.982,55 CHF inkl. MWST 8,1 %"));
}

TEST_F(FeeBillingTest, PresetsFromTheLatestProgressInvoiceNotACancelledOne)
{
    const FeeAgreement sia = agreement(ids.sia);
    // Without an invoice the phases of the agreement are still listed, each at "0", so the form
    // has a value for both.
    EXPECT_EQ(FeeBilling::presets(sia, fees.invoices(ids.sia)), (QMap<QString, QString>{{"31", "0"}, {"32", "0"}}));
    fees.createProgressInvoice(ids.sia, false, {{"32", 50}});
    EXPECT_EQ(FeeBilling::presets(sia, fees.invoices(ids.sia)), (QMap<QString, QString>{{"31", "0"}, {"32", "50"}}));
    const QString second = fees.createProgressInvoice(ids.sia, false, {{"32", 80}});
    EXPECT_EQ(FeeBilling::presets(sia, fees.invoices(ids.sia)).value("32"), "80");
    // Once the 80 % invoice is cancelled, the preset falls back to the 50 % of the one before it.
    fees.cancelInvoice(second, QStringLiteral("Fehler"));
    EXPECT_EQ(FeeBilling::presets(sia, fees.invoices(ids.sia)).value("32"), "50");
}

} // namespace
