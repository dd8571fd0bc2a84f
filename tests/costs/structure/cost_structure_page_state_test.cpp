/*
 * Exercises the cost page state and its formatting and parsing rules against a test database, with
 * a scripted host in place of dialogs. A test seeds projects and prices first, then calls open(),
 * which builds the state, attaches the host and waits for the first load. Later actions start work
 * that ends after the call returns, so tests call settle() before they read rows, prices or
 * messages. Results are checked on the page, in the values the host kept, and by direct SQL. The
 * tests of pure rules skip open() and call CostStructureRules directly.
 */
#include "costs/structure/cost_structure_page_state.h"

#include "core/ava/cost_structure_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/util/zarn_clock.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::project;
// Ids of the two items SetUp imports. They are told apart by name too: a search for "Baugrube"
// leaves just this one.
const QString first = QStringLiteral("ZRNV-000001");
const QString second = QStringLiteral("ZRNV-000002");

// Answers the page's dialogs by script and keeps its messages.
class ScriptHost : public CostStructureHost {
public:
    // Keeps every text in order but just the latest duration, so a duration must be checked before
    // another message arrives.
    void snack(const QString& text, int milliseconds) override
    {
        snacks << text;
        lastMilliseconds = milliseconds;
    }
    // Answers before it returns. `price` starts empty, so a test has to fill it before addPrice()
    // or the page gets an empty answer.
    void editPrice(const ZarnRow&, const CostPriceInput& defaults,
                   std::function<void(std::optional<CostPriceInput>)> answer) override
    {
        priceDefaults = defaults;
        answer(price);
    }
    // Records what the page asked and answers at once. An untouched `fixCode` therefore proves
    // that the question was never put.
    void confirmFixing(const QString& code, qint64 count, std::function<void(std::optional<QString>)> answer) override
    {
        fixCode = code;
        fixCount = count;
        answer(note);
    }
    // Keeps the page's action so that a test can trigger it later with nothing but a snapshot id.
    // The wrapper adds the completion callback, which notes each finished tender in `tenderDone`.
    void showSnapshots(const ZarnRows& snapshots, ToAva toAva) override
    {
        shown = snapshots;
        // The action is moved into the lambda because it has to live on after this call returns.
        toAvaAction = [toAva = std::move(toAva), this](const QString& id) {
            toAva(id, [this](bool created) { tenderDone.push_back(created); });
        };
    }

    QStringList snacks;
    int lastMilliseconds = 0;
    std::optional<CostPriceInput> price;
    CostPriceInput priceDefaults;
    // A filled optional holding an empty text, so a fix goes ahead by default without a note.
    std::optional<QString> note = QString();
    QString fixCode;
    qint64 fixCount = 0;
    ZarnRows shown;
    std::function<void(const QString&)> toAvaAction;
    std::vector<bool> tenderDone;
};

// The state gets a plain pointer to `host`. The host is declared before `state`, so it is
// destroyed after it.
class CostStructurePageStateTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(),
                                 {{first, "Baugrube", "300", "Bauwerk"}, {second, "Rohbau", "310", "Tragwerk"}});
    }
    // The state is dropped before the base fixture is torn down, so no page is alive during that
    // step.
    void TearDown() override
    {
        state.reset();
        ZarnDatabaseFixture::TearDown();
    }
    // Creates the project with the fixture's defaults and then overwrites the two columns that
    // decide the profile. One test calls it when the project already exists, so fixture.project()
    // has to accept a repeat.
    void withProject(const QString& country, const QString& classification)
    {
        fixture.project();
        db().execute(QStringLiteral("UPDATE projects SET country_profile = ?, classification_system = ? WHERE id = ?"),
                     {country, classification, project});
    }
    // Replaces the previous state, so a reference from an earlier open() dangles after the next
    // one; finish all checks on a page before opening another. The wait uses EXPECT because ASSERT
    // needs a function that returns void.
    CostStructurePageState& open(const QString& id = project)
    {
        state = std::make_unique<CostStructurePageState>(
            CostStructureProject{id, QStringLiteral("Neubau"), QStringLiteral("Vaduz"), QStringLiteral("24-001")});
        state->setHost(&host);
        state->initialize();
        // Both conditions are needed: before the start loading() may be false simply because
        // nothing has begun.
        EXPECT_TRUE(ZarnSettle::until([this] { return state->started() && !state->loading(); }));
        return *state;
    }
    // The wait on loading() comes last, since it would end at once if a request had not set the
    // flag yet. Its result is not checked here, so a timeout shows up in the expectations that
    // follow.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            ZarnSettle::until([] { return true; });
        ZarnSettle::until([this] { return !state->loading(); });
    }
    // The id is built from item, amount and day, for example price-ZRNV-000001-90-1, so two prices
    // of one item must differ in amount or day. With quantity 1 the total equals the unit price.
    // An empty project id stores a price that belongs to no project, and a later day in March
    // makes a newer price.
    void price(const QString& item, double unitPrice, const QString& type = QStringLiteral("estimate"),
               const std::optional<QString>& projectId = project, int day = 1)
    {
        HistoricalCostPrice entry;
        entry.id = QStringLiteral("price-%1-%2-%3").arg(item).arg(unitPrice).arg(day);
        entry.zarnId = item;
        entry.projectId = projectId;
        entry.priceType = type;
        entry.unitPrice = unitPrice;
        entry.quantity = 1;
        entry.totalPrice = unitPrice;
        entry.priceDate = ZarnDateTime::utc(2025, 3, day);
        repository.savePrice(entry);
    }
    // Without a level the key is left out altogether, which is how the fallback to level 1 is
    // tested.
    static ZarnRow row(const QString& code, std::optional<qint64> level = std::nullopt)
    {
        ZarnRow r;
        r.insert(QStringLiteral("display_code"), code);
        if (level)
            r.insert(QStringLiteral("level"), *level);
        return r;
    }

    // These initialisers call service() while the test object is being constructed, before SetUp()
    // runs.
    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    ScriptHost host;
    std::unique_ptr<CostStructurePageState> state;
};

TEST_F(CostStructurePageStateTest, ProfileChoosesSystemCountryAndCurrency)
{
    // No project row exists for this id. The page must still load without an error and fall back
    // to ZARNOVA, EUR and an empty country.
    CostStructurePageState& none = open(QStringLiteral("unbekannt"));
    EXPECT_FALSE(none.error()) << none.error().value_or(QString()).toStdString();
    EXPECT_EQ(none.system(), QStringLiteral("ZARNOVA"));
    EXPECT_EQ(none.countryCode(), QString());
    EXPECT_EQ(none.currency(), QStringLiteral("EUR"));
    EXPECT_EQ(none.benchmarkSystem(), CostSystem::din276);
    EXPECT_EQ(none.section(), QStringLiteral("Kostenermittlung"));

    // A project with the fixture's own values. The benchmark system is separate from the displayed
    // one: BKP is compared through ebkpH.
    fixture.project();
    CostStructurePageState& defaults = open();
    EXPECT_EQ(defaults.system(), QStringLiteral("BKP"));
    EXPECT_EQ(defaults.benchmarkSystem(), CostSystem::ebkpH);

    withProject(QStringLiteral("AT"), QStringLiteral("OENORM_B1801"));
    CostStructurePageState& austria = open();
    EXPECT_EQ(austria.system(), QStringLiteral("OENORM"));
    EXPECT_EQ(austria.benchmarkSystem(), CostSystem::oenormB1801);
    // Every active item got a structure row.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM project_cost_structure WHERE project_id = ?"), {project})
                  .toInt(),
              2);
}

TEST_F(CostStructurePageStateTest, LevelsAndHeadingsPerSystem)
{
    struct Case {
        const char* system;
        const char* code;
        int level;
        bool heading;
    };
    // In DIN trailing zeros do not count, so 300, 310 and 311 are levels 1, 2 and 3, and headings
    // end at level 2. BKP counts digits, adds a level for the part after the dot, and has headings
    // down to level 3. The padded " 2b " shows that surrounding spaces are not counted.
    const Case cases[] = {
        {"DIN", "300", 1, true},  {"DIN", "310", 2, true},   {"DIN", "311", 3, false},    {"DIN", "31A", 3, false},
        {"BKP", "2", 1, true},    {"BKP", "21", 2, true},    {"BKP", "211", 3, true},     {"BKP", "211.1", 4, false},
        {"OENORM", "2", 1, true}, {"OENORM", "2A", 2, true}, {"OENORM", "2A1", 3, false}, {"OENORM", " 2b ", 2, true},
    };
    for (const Case& c : cases) {
        const QString system = QString::fromLatin1(c.system);
        EXPECT_EQ(CostStructureRules::displayLevel(system, row(QString::fromLatin1(c.code))), c.level)
            << c.system << " " << c.code;
        EXPECT_EQ(CostStructureRules::isHeading(system, row(QString::fromLatin1(c.code))), c.heading)
            << c.system << " " << c.code;
    }
    // Here the level comes from the row and not from the code, and a row without one counts as
    // level 1.
    EXPECT_EQ(CostStructureRules::displayLevel(QStringLiteral("ZARNOVA"), row(QStringLiteral("X"), 3)), 3);
    EXPECT_EQ(CostStructureRules::displayLevel(QStringLiteral("ZARNOVA"), row(QStringLiteral("X"))), 1);
}

TEST_F(CostStructurePageStateTest, MappingBadge)
{
    using CostStructureRules::badgeGreen;
    using CostStructureRules::badgeOrange;
    struct Case {
        const char* type;
        std::optional<double> confidence;
        const char* text;
        QRgb color;
    };
    // The colour follows the raw confidence and the text the rounded one. So 0.795 reads "80 %"
    // like 0.8 but stays orange, because it is below 0.8. Without a confidence the text depends on
    // the type: "manual" or "offen".
    const Case cases[] = {
        {"", 0.8, "80 %", badgeGreen},
        {"", 0.795, "80 %", badgeOrange},
        {"", 0.79, "79 %", badgeOrange},
        {"manual", std::nullopt, "manual", badgeOrange},
        {"", std::nullopt, "offen", badgeOrange},
    };
    for (const QString& system : {QStringLiteral("DIN"), QStringLiteral("BKP")}) {
        for (const Case& c : cases) {
            const auto badge = CostStructureRules::mappingBadge(system, QString::fromLatin1(c.type), c.confidence);
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->text, QString::fromUtf8(c.text));
            EXPECT_EQ(badge->color, c.color) << c.text;
        }
    }
    // These two systems get no badge, even with a high confidence or a mapping type.
    EXPECT_FALSE(CostStructureRules::mappingBadge(QStringLiteral("ZARNOVA"), QString(), 0.9));
    EXPECT_FALSE(CostStructureRules::mappingBadge(QStringLiteral("OENORM"), QStringLiteral("x"), std::nullopt));
}

TEST_F(CostStructurePageStateTest, PriceReading)
{
    // A comma is taken as the decimal sign and dots beside it are dropped, so "1,234.56" becomes
    // 1.23456. Without a comma the dot is the decimal sign, so "1.234" stays 1.234 and is not read
    // as a thousand. Spaces are removed, and text that is no number gives an empty result.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.234,56", 1234.56}, {"1234,56", 1234.56}, {"1234.56", 1234.56}, {"1,234.56", 1.23456},
        {"1.234", 1.234},      {" 12 500 ", 12500},  {"", std::nullopt},   {"abc", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        const std::optional<double> read = CostStructureRules::readNumber(QString::fromUtf8(text));
        // Must stop the test on a mismatch, since the next block reads `*read` whenever a value is
        // expected.
        ASSERT_EQ(read.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_DOUBLE_EQ(*read, *value) << text;
        }
    }
}

TEST_F(CostStructurePageStateTest, SearchAndSystemMoveOrKeepTheSelection)
{
    fixture.project();
    CostStructurePageState& page = open();
    page.setSystem(QStringLiteral("ZARNOVA"));
    settle();
    ASSERT_EQ(page.rows().size(), 2);
    // The second row is chosen on purpose: the first one is also the fallback, so keeping it would
    // prove nothing.
    page.selectRow(page.rows().at(1));
    settle();
    EXPECT_EQ(page.selected()->text(QStringLiteral("zarn_id")), second);
    // The system switch keeps the item that has a row in DIN.
    page.setSystem(QStringLiteral("DIN"));
    settle();
    ASSERT_TRUE(page.selected());
    EXPECT_EQ(page.selected()->text(QStringLiteral("zarn_id")), second);
    // A search without it moves the selection to the first row.
    page.setSystem(QStringLiteral("ZARNOVA"));
    page.setSearch(QStringLiteral("Baugrube"));
    page.reload();
    settle();
    ASSERT_EQ(page.rows().size(), 1);
    EXPECT_EQ(page.selected()->text(QStringLiteral("zarn_id")), first);
    // With no hit there is no row to fall back to, so the selection and its key figures must go as
    // well.
    page.setSearch(QStringLiteral("nichts dergleichen"));
    page.reload();
    settle();
    EXPECT_TRUE(page.rows().isEmpty());
    EXPECT_FALSE(page.selected());
    EXPECT_FALSE(page.stats());
}

TEST_F(CostStructurePageStateTest, KeyFiguresAndReferencePrices)
{
    fixture.project();
    // A second fixture on the same database adds another project, so that one price can belong
    // elsewhere.
    CostFixture(service(), QStringLiteral("p2")).project(QStringLiteral("24-002"), QStringLiteral("Altbau"));
    price(first, 10);
    price(first, 20, QStringLiteral("offer"), QStringLiteral("p2"), 2);
    price(first, 30, QStringLiteral("actual"), std::nullopt, 3);
    CostStructurePageState& page = open();
    page.setSystem(QStringLiteral("ZARNOVA"));
    settle();
    // Two projects are counted for three prices, because the price without a project adds none.
    // One of the three belongs to the open project.
    const CostStructureRules::PriceCounts counts = CostStructureRules::priceCounts(page.prices(), project);
    EXPECT_EQ(page.prices().size(), 3);
    EXPECT_EQ(counts.projects, 2);
    EXPECT_EQ(counts.current, 1);
    // Prices of all three types and origins go into this: 20 is both the mean and the median of
    // 10, 20 and 30.
    EXPECT_DOUBLE_EQ(page.referencePrice(first).value_or(0), 20.0);
    EXPECT_FALSE(page.referencePrice(second));
    ASSERT_TRUE(page.stats());
    EXPECT_EQ(page.stats()->count, 3);
    EXPECT_EQ(page.selectedPrices().size(), 3);

    // An empty row shows the fallback texts. Supplier and region are then added one at a time to
    // check that the separator appears once both are present.
    ZarnRow entry;
    EXPECT_EQ(CostStructureRules::entryProject(entry), QStringLiteral("Projekt"));
    EXPECT_EQ(CostStructureRules::entryUnit(entry), QStringLiteral("/ Einheit"));
    entry.insert(QStringLiteral("supplier"), QStringLiteral("Bau AG"));
    EXPECT_EQ(CostStructureRules::entrySupplier(entry), QStringLiteral("Bau AG"));
    entry.insert(QStringLiteral("region"), QStringLiteral("Wien"));
    EXPECT_EQ(CostStructureRules::entrySupplier(entry), QStringLiteral("Bau AG · Wien"));
}

TEST_F(CostStructurePageStateTest, SavingAPriceReadsTheDialog)
{
    withProject(QStringLiteral("CH"), QStringLiteral("BKP"));
    CostStructurePageState& page = open();
    page.setSystem(QStringLiteral("ZARNOVA"));
    settle();
    host.price = CostPriceInput{};
    // A blank unit price is refused after the dialog has answered: a message appears and nothing
    // is stored.
    host.price->unitPrice = QStringLiteral("  ");
    page.addPrice();
    settle();
    EXPECT_EQ(host.snacks.value(0), QStringLiteral("Bitte einen gültigen Einheitspreis eingeben."));
    EXPECT_EQ(host.lastMilliseconds, 4000);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM historical_cost_prices")).toInt(), 0);

    // The decimal comma is read as 10.5, and 10.5 times 2 gives the stored total of 21. The
    // supplier is trimmed. The region is the "Vaduz" passed in open(), and CHF follows from the
    // country CH.
    host.price->unitPrice = QStringLiteral("10,5");
    host.price->quantity = QStringLiteral("2");
    host.price->supplier = QStringLiteral(" Bau AG ");
    host.price->priceDate = ZarnDateTime::local(2025, 3, 5);
    page.addPrice();
    settle();
    const ZarnRows stored = db().rawQuery(QStringLiteral("SELECT * FROM historical_cost_prices"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_DOUBLE_EQ(stored.first().real(QStringLiteral("total_price")), 21.0);
    EXPECT_EQ(stored.first().text(QStringLiteral("supplier")), QStringLiteral("Bau AG"));
    EXPECT_EQ(stored.first().text(QStringLiteral("region")), QStringLiteral("Vaduz"));
    EXPECT_EQ(stored.first().text(QStringLiteral("currency")), QStringLiteral("CHF"));
    EXPECT_EQ(stored.first().text(QStringLiteral("source_system")), QStringLiteral("ZARNOVA"));
    // Compared as a local day because the dialog's date was given in local time.
    EXPECT_EQ(CostStructureRules::localDay(stored.first().text(QStringLiteral("price_date"))),
              QStringLiteral("2025-03-05"));
    // The reload shows it on the kept item.
    ASSERT_TRUE(page.stats());
    EXPECT_EQ(page.stats()->count, 1);

    // An unreadable quantity does not block saving, unlike an unreadable unit price. Quantity and
    // total are stored as NULL, and the earlier row with quantity 2 is not counted here.
    host.price->quantity = QStringLiteral("viel");
    page.addPrice();
    settle();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM historical_cost_prices WHERE quantity IS NULL AND "
                                         "total_price IS NULL"))
                  .toInt(),
              1);
}

TEST_F(CostStructurePageStateTest, FixingAndTenders)
{
    fixture.project();
    CostStructurePageState& page = open();
    // The refusal comes at once, without settle(), and the host is not asked to confirm.
    page.fixCalculation();
    EXPECT_EQ(host.snacks.value(0), QStringLiteral("Noch keine Kalkulationspreise vorhanden. Speichere zuerst "
                                                   "Positionen mit Preisart „Kalkulation“."));
    EXPECT_TRUE(host.fixCode.isEmpty());

    // The first item has two estimates. All three prices count towards fixCount, but the newest
    // one per item is fixed: 100 + 41 = 141, over 2 positions.
    price(first, 90, QStringLiteral("estimate"), project, 1);
    price(first, 100, QStringLiteral("estimate"), project, 2);
    price(second, 41);
    page.reload();
    settle();
    page.fixCalculation();
    settle();
    EXPECT_EQ(host.fixCode, QStringLiteral("K01"));
    EXPECT_EQ(host.fixCount, 3);
    EXPECT_EQ(host.snacks.last(), QStringLiteral("K01 wurde festgeschrieben · 2 Positionen · 141,00 €"));
    ASSERT_EQ(page.snapshots().size(), 1);

    page.showSnapshots();
    settle();
    ASSERT_EQ(host.shown.size(), 1);
    const QString snapshot = host.shown.first().text(QStringLiteral("id"));
    host.toAvaAction(snapshot);
    // A second tap while it runs creates nothing.
    EXPECT_TRUE(page.creatingTender(snapshot));
    host.toAvaAction(snapshot);
    settle();
    EXPECT_EQ(host.snacks.last(), QStringLiteral("LV01 wurde aus K01 erstellt · 2 Positionen."));
    host.toAvaAction(snapshot);
    settle();
    EXPECT_EQ(host.snacks.last(), QStringLiteral("LV02 wurde aus K01 erstellt · 2 Positionen."));
    // Three taps leave two entries, since the ignored one never reports back.
    EXPECT_EQ(host.tenderDone, (std::vector<bool>{true, true}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM ava_tenders WHERE project_id = ? AND status = 'draft'"),
                          {project})
                  .toInt(),
              2);

    // Fixed twice, with a settle in between so that the first is finished: K02 is followed by K03.
    page.fixCalculation();
    settle();
    page.fixCalculation();
    settle();
    EXPECT_EQ(host.fixCode, QStringLiteral("K03"));
}

TEST_F(CostStructurePageStateTest, ClosedPageAppliesNothing)
{
    fixture.project();
    // Built by hand because open() would wait for the load, and close() has to come while it is
    // still outstanding.
    state = std::make_unique<CostStructurePageState>(CostStructureProject{project, {}, {}, {}});
    state->setHost(&host);
    state->initialize();
    state->close();
    // The condition never holds, so the wait uses its full limit and gives late answers time to
    // arrive.
    ZarnSettle::until([] { return false; }, 300);
    EXPECT_FALSE(state->started());
    EXPECT_TRUE(state->rows().isEmpty());
}

} // namespace
