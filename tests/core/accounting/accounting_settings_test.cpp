/*
 * Checks how accounting settings travel between struct, JSON text and the app_metadata table, and
 * how a panel session uses them to collect bookings. The plain tests cover format names, copyWith
 * and fromJson; the two fixtures add a database and, for the session, seeded invoices and a fixed
 * clock. A session answers asynchronously: load() reads the settings and leads to a collection,
 * while setSelection() and save() start another one. A test therefore calls settle() before it
 * looks at the lines, and skips it only where the state must change at once.
 */
#include "core/accounting/accounting_panel_session.h"
#include "core/accounting/accounting_repository.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/fee_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// The exact text, key order included, since it is compared as a string with both the JSON writer's
// output and the value stored in the database. A new field, a changed default or another order of
// keys breaks both comparisons.
const QString defaultsJson = QStringLiteral(
    R"({"format":"csv","debtorAccount":"1100","revenueAccount":"3400","taxCodeOut":"","creditorAccount":"2000",)"
    R"("expenseAccount":"4000","taxCodeIn":"","datevAdvisor":"","datevClient":"","datevAccountLength":4,)"
    R"("fiscalYearStartMonth":1})");

TEST(AccountingFormatTest, NamesReadBackAndAnythingElseIsCsv)
{
    // parse() falls back to csv, so the four other formats carry the proof here: a name that
    // parse() did not know would come back as csv and fail.
    for (const AccountingFormat format : {AccountingFormat::csv, AccountingFormat::datev, AccountingFormat::bmd,
                                          AccountingFormat::banana, AccountingFormat::abacus})
        EXPECT_EQ(AccountingFormatInfo::parse(AccountingFormatInfo::name(format)), format);
    EXPECT_EQ(AccountingFormatInfo::name(AccountingFormat::banana), "banana");
    // Matching is exact: capitals or a leading space are enough to turn datev into the csv
    // fallback.
    for (const char* other : {"", "DATEV", " datev", "xlsx"})
        EXPECT_EQ(AccountingFormatInfo::parse(QString::fromLatin1(other)), AccountingFormat::csv) << other;
}

TEST(AccountingSettingsTest, DefaultsWriteElevenKeysInFieldOrder)
{
    EXPECT_EQ(ZarnJson::writeString(AccountingSettings().toJson()), defaultsJson);
    AccountingSettings changed =
        AccountingSettings().copyWith({.format = AccountingFormat::abacus, .datevAdvisor = "12345"});
    // A month other than the default 1, so that a reader which dropped the key would fail the
    // comparison.
    changed.fiscalYearStartMonth = 7;
    EXPECT_EQ(AccountingSettings::fromJson(changed.toJson()), changed);
}

TEST(AccountingSettingsTest, CopyWithReplacesTheGivenFieldsAndKeepsTheFiscalYear)
{
    // The base differs from the defaults in two fields. A copy made from fresh defaults instead of
    // from the base would lose V81 and the month 7.
    AccountingSettings base = AccountingSettings().copyWith({.taxCodeIn = "V81"});
    base.fiscalYearStartMonth = 7;
    const AccountingSettings copy =
        base.copyWith({.format = AccountingFormat::bmd, .expenseAccount = "4400", .datevAccountLength = 6});
    EXPECT_EQ(copy.expenseAccount, "4400");
    EXPECT_EQ(copy.taxCodeIn, "V81");
    EXPECT_EQ(copy.debtorAccount, "1100");
    EXPECT_EQ(copy.format, AccountingFormat::bmd);
    EXPECT_EQ(copy.datevAccountLength, 6);
    EXPECT_EQ(copy.fiscalYearStartMonth, 7);
    // An empty set of changes yields an equal object, so a field left out means "keep" and not
    // "clear".
    EXPECT_EQ(base.copyWith({}), base);
}

TEST(AccountingSettingsTest, FromJsonTakesTextsOfAnyKindAndWholeNumbersFromNumbersOnly)
{
    // nlohmann JSON turns this list into an object because each element is a pair that starts with
    // a string. The inner {1, 2} starts with a number and so becomes an array, which the reader
    // keeps as its JSON text [1,2].
    const AccountingSettings read = AccountingSettings::fromJson({{"format", "DATEV"},
                                                                  {"debtorAccount", 1200},
                                                                  {"revenueAccount", 3400.5},
                                                                  {"taxCodeOut", true},
                                                                  {"expenseAccount", {1, 2}},
                                                                  {"creditorAccount", nullptr},
                                                                  {"datevClient", " 77 "},
                                                                  {"datevAccountLength", 5.9},
                                                                  {"fiscalYearStartMonth", 7},
                                                                  {"unknown", "x"}});
    EXPECT_EQ(read.format, AccountingFormat::csv);
    EXPECT_EQ(read.debtorAccount, "1200");
    EXPECT_EQ(read.revenueAccount, "3400.5");
    EXPECT_EQ(read.taxCodeOut, "true");
    EXPECT_EQ(read.expenseAccount, "[1,2]");
    // A null counts like a missing key and leaves the default, whereas true and the array above
    // are turned into text.
    EXPECT_EQ(read.creditorAccount, "2000");
    EXPECT_EQ(read.datevClient, " 77 ");
    // The fraction is cut off, not rounded: 5.9 gives 5.
    EXPECT_EQ(read.datevAccountLength, 5);
    EXPECT_EQ(read.fiscalYearStartMonth, 7);
    EXPECT_EQ(AccountingSettings::fromJson(ordered_json::object()), AccountingSettings());
}

TEST(AccountingSettingsTest, WrongKindsForTheWholeNumbersAreRefusedWithTheKey)
{
    // A text is refused even when it holds digits, and so is a bool. 1e12 is a whole number but
    // lies beyond the 32-bit range that ends at 2147483647, and it gets the same message. The last
    // case has no key to name because the root itself is not an object.
    const struct {
        ordered_json json;
        const char* message;
    } cases[] = {
        {{{"datevAccountLength", "4"}}, "Die Buchhaltungseinstellung „datevAccountLength“ ist keine ganze Zahl."},
        {{{"fiscalYearStartMonth", true}}, "Die Buchhaltungseinstellung „fiscalYearStartMonth“ ist keine ganze Zahl."},
        {{{"datevAccountLength", 1e12}}, "Die Buchhaltungseinstellung „datevAccountLength“ ist keine ganze Zahl."},
        {ordered_json::array(), "Die Buchhaltungseinstellungen sind kein JSON-Objekt."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { AccountingSettings::fromJson(c.json); }), QString::fromUtf8(c.message))
            << c.json.dump();
}

class AccountingStoredSettingsTest : public ZarnDatabaseFixture {
protected:
    // Built together with the fixture object, so service() is already called before SetUp() runs.
    AccountingRepository accounting{service(), WorkspaceRepository(service())};
    // Reads the row directly, past the repository, so that a test sees the stored text itself. The
    // key in the table carries the prefix "setting:", which callers of writeAppSetting() leave
    // out.
    QVariant stored()
    {
        return scalar(QStringLiteral("SELECT value FROM app_metadata WHERE key = 'setting:accounting.settings'"));
    }
};

TEST_F(AccountingStoredSettingsTest, MissingBlankOrUnreadableSettingsLoadTheDefaults)
{
    // No row has been written yet; this is the missing case.
    EXPECT_EQ(accounting.loadSettings(), AccountingSettings());
    // loadSettings() does not pass errors on. The fifth text is a valid object, but its length is
    // a string, which fromJson() refuses; the defaults then replace everything, so the valid
    // debtor account 1200 is lost as well.
    for (const char* text :
         {"", "   ", "{kaputt", "[1,2]", R"({"datevAccountLength":"4","debtorAccount":"1200"})", "42"}) {
        service().writeAppSetting(QStringLiteral("accounting.settings"), QString::fromUtf8(text));
        EXPECT_EQ(accounting.loadSettings(), AccountingSettings()) << text;
    }
    // A readable object with few keys is different: its values are taken, the number 1200 as text,
    // and the missing keys keep their defaults.
    service().writeAppSetting(QStringLiteral("accounting.settings"),
                              QStringLiteral(R"({"expenseAccount":"4400","debtorAccount":1200})"));
    EXPECT_EQ(accounting.loadSettings().expenseAccount, "4400");
    EXPECT_EQ(accounting.loadSettings().debtorAccount, "1200");
    EXPECT_EQ(accounting.loadSettings().creditorAccount, "2000");
}

TEST_F(AccountingStoredSettingsTest, SavingReplacesTheStoredJson)
{
    accounting.saveSettings(AccountingSettings());
    EXPECT_EQ(stored().toString(), defaultsJson);
    const AccountingSettings changed =
        AccountingSettings().copyWith({.format = AccountingFormat::datev, .datevClient = "77"});
    accounting.saveSettings(changed);
    EXPECT_EQ(accounting.loadSettings(), changed);
    // The second save must overwrite the row of the first one, so a single row is left under this
    // prefix.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM app_metadata WHERE key LIKE 'setting:accounting%'")), 1);
}

// Seeds one sent fee invoice, which gives one outgoing line, and two approved cost invoices, which
// give two incoming lines. The expected account lists in the tests follow from these counts.
class AccountingPanelSessionTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base must come first, as the rows below need its database.
        ZarnDatabaseFixture::SetUp();
        CostFixture cost(service(), QStringLiteral("p1"));
        cost.project();
        const FeeFixture::Ids agreements = FeeFixture::seed(service(), QStringLiteral("p1"));
        ZarnTestDatabase::insertRow(db(), QStringLiteral("fee_invoices"),
                                    {{"id", "f1"},
                                     {"agreement_id", agreements.sia},
                                     {"project_id", "p1"},
                                     {"invoice_no", "RE-2026-001"},
                                     {"invoice_date", "2026-02-01"},
                                     {"status", "sent"}});
        const CostFixture::Chain chain = cost.contract();
        // Both dates, like that of the fee invoice, lie between 1 January and the fixed 15 March,
        // so the session's initial range includes them.
        for (const char* date : {"2026-02-02", "2026-02-03"})
            cost.invoice(chain, QStringLiteral("approved"), {}, 500, {{"invoice_date", date}});
    }
    // A step's answer can queue the next step (load, then refresh).
    static void settle()
    {
        // The order within a round matters: the background work has to finish before its posted
        // answers can be processed. Load and refresh take two rounds in a row; a chain of more
        // than three steps would need a higher count.
        for (int round = 0; round < 3; ++round) {
            ZarnAsync::waitForIdle();
            QCoreApplication::processEvents();
        }
    }
    // Debit accounts of one direction in the order of the lines. Duplicates stay, so the list also
    // shows how many lines there are.
    static QStringList debits(const AccountingPanelSession& session, bool outgoing)
    {
        QStringList list;
        for (const CollectedBooking& line : session.lines())
            if (line.booking.outgoing == outgoing)
                list << line.booking.debitAccount;
        return list;
    }

    // Must be in place before a test creates its session, whose initial range ends at this very
    // moment.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 15, 10, 0)};
    AccountingRepository accounting{service(), WorkspaceRepository(service())};
};

TEST_F(AccountingPanelSessionTest, OpensWithTheYearSoFarAndAllSwitchesOn)
{
    AccountingPanelSession session(accounting);
    EXPECT_EQ(session.from(), ZarnDateTime::local(2026, 1, 1));
    EXPECT_EQ(session.to(), ZarnDateTime::local(2026, 3, 15, 10, 0));
    EXPECT_TRUE(session.selection().outgoing && session.selection().incoming && session.selection().onlyNew);
    EXPECT_FALSE(session.settings());

    // Nothing is collected before the settings are loaded.
    session.refresh();
    // Gives a collection time to arrive, so the empty list below is not just a matter of looking
    // too early.
    settle();
    EXPECT_TRUE(session.lines().isEmpty());

    // No refresh() follows here; the lines below come from the collection that load() starts
    // itself.
    session.load();
    settle();
    EXPECT_EQ(session.settings(), AccountingSettings());
    EXPECT_EQ(debits(session, true), QStringList{"1100"});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(debits(session, false), (QStringList{"4000", "4000"}));

    session.setSelection({.outgoing = false, .incoming = false});
    settle();
    EXPECT_TRUE(session.lines().isEmpty());
}

TEST_F(AccountingPanelSessionTest, SavingTakesTheSettingsAtOnceAndRecollects)
{
    AccountingPanelSession session(accounting);
    session.load();
    settle();
    // settings() is empty until a load has been answered, so it may be dereferenced only after
    // settle().
    const AccountingSettings changed = session.settings()->copyWith({.expenseAccount = "4400"});
    session.save(changed);
    // Checked before settle() on purpose: the session shows the new settings without waiting for
    // the database.
    EXPECT_EQ(session.settings(), changed);
    settle();
    // The same two invoices are now booked to the new expense account, although no one called
    // refresh().
    EXPECT_EQ(debits(session, false), (QStringList{"4400", "4400"}));
    EXPECT_EQ(debits(session, true), QStringList{"1100"});
    EXPECT_EQ(accounting.loadSettings(), changed);
}

TEST_F(AccountingPanelSessionTest, OnlyTheNewestCollectionIsKeptAndNoneAfterClose)
{
    AccountingPanelSession session(accounting);
    session.load();
    settle();
    QSignalSpy changes(&session, &AccountingPanelSession::changed);
    {
        // Holds the background work back so that both selections are requested before either can
        // be answered. Without it the first collection might finish early and the test would no
        // longer cover an outdated answer.
        ZarnTestDatabase::HeldWorker held;
        session.setSelection({.outgoing = true, .incoming = false});
        session.setSelection({.outgoing = false, .incoming = true});
        // Drops the signals sent while the selections were set; what is counted below comes from
        // the answers alone.
        changes.clear();
        held.release();
        settle();
    }
    // One signal for two requests: the outdated answer is dropped without a notice.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(debits(session, false), (QStringList{"4000", "4000"}));
    EXPECT_TRUE(debits(session, true).isEmpty());

    {
        ZarnTestDatabase::HeldWorker held;
        session.setSelection({});
        // Closed while the collection is still held back, so its answer reaches a closed session
        // and must not change the lines.
        session.close();
        held.release();
        settle();
    }
    EXPECT_TRUE(debits(session, true).isEmpty());
}

} // namespace
