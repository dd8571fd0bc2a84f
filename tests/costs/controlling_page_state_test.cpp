/*
 * Checks the state behind the controlling page without its widgets: loading, tax settings,
 * selection, approvals and snapshots. A test prepares the database, open() starts a state on it,
 * and a scripted host answers the dialogs and records the messages and lines it is given. Stores
 * and reloads run as jobs, so results are read after settle(), or after settleJobs() once a state
 * is closed. Expected values come from the state, from the host's records and from the database,
 * which also shows what must not have been written.
 */
#include "costs/controlling/controlling_page_state.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_time.h"
#include "support/controlling_host_script.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using ZarnTestIds::project;
const QString first = QStringLiteral("ZRNV-000001");
const QString second = QStringLiteral("ZRNV-000002");

// The base setup imports two items but creates no project row, because one test needs a project id
// that has none. The others call withProject() before open().
class ControllingPageStateTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{first, "Baugrube"}, {second, "Rohbau"}});
    }
    void TearDown() override
    {
        // The state goes first, so that it no longer exists when the base fixture tears down the
        // database it works on.
        state.reset();
        ZarnDatabaseFixture::TearDown();
    }
    // The defaults lead to the ZARNOVA system and a rate of 8.1 %. The profile is read when a
    // state starts, so this has to run before open().
    void withProject(const QString& country = QStringLiteral("LI"),
                     const QString& classification = QStringLiteral("NPK"))
    {
        fixture.project();
        db().execute(QStringLiteral("UPDATE projects SET country_profile = ?, classification_system = ? WHERE id = ?"),
                     {country, classification, project});
    }
    // Writes straight through the repository, past the state. An open state is not told, so its
    // rows may lag behind until the next reload.
    void budget(const QString& item, double amount)
    {
        repository.saveProjectCostControl(item, project, {{QStringLiteral("budget"), amount}});
    }
    // A started state for the project, its dialogs answered by `host`.
    ControllingPageState& open(const QString& id = project)
    {
        state = std::make_unique<ControllingPageState>(ControllingProject{id, QStringLiteral("Projekt"), QString()});
        // The host is set before the start so that it is in place for whatever the state reports
        // while loading.
        state->setHost(&host);
        state->initialize();
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this function
        // returns a reference. A failed wait is reported, but the test goes on.
        EXPECT_TRUE(ZarnSettle::until([this] { return state->started() && !state->loading(); }));
        return *state;
    }
    // Lets every job the state started finish and its answers arrive.
    void settleJobs()
    {
        // The condition holds at once, so the waiting is left to ZarnSettle::until itself,
        // repeated for answers that start further jobs. loading() is not consulted, which makes
        // this usable after close().
        for (int i = 0; i < 3; ++i)
            ZarnSettle::until([] { return true; });
    }
    // Lets every job the state started and the reload after it finish.
    void settle()
    {
        // Jobs come first: until a store has finished, its reload may not have begun, and
        // loading() would be false too early.
        settleJobs();
        ZarnSettle::until([this] { return !state->loading(); });
    }
    // The host collects messages for the whole test, so callers compare the full list or look at
    // the last one.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const ControllingHostScript::Snack& snack : host.snacks)
            texts << snack.text;
        return texts;
    }
    // Reads the database, not the state. It is empty as long as no setting has been stored for the
    // project.
    std::optional<QString> storedAmounts()
    {
        return repository.loadTablePreference(project, QStringLiteral("controlling_settings_v1"));
    }

    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    ControllingHostScript host;
    std::unique_ptr<ControllingPageState> state;
};

TEST_F(ControllingPageStateTest, WithoutProjectRowTheOwnSystemAndTwentyPercent)
{
    ControllingPageState& page = open(QStringLiteral("unbekannt"));
    EXPECT_FALSE(page.error()) << page.error().value_or(QString()).toStdString();
    EXPECT_EQ(page.system(), QStringLiteral("ZARNOVA"));
    // 20 % is the fallback rate, which the next test also expects for a country without one of its
    // own.
    EXPECT_DOUBLE_EQ(page.vatPct(), 20.0);
    EXPECT_EQ(page.badgeText(), QStringLiteral("Beträge netto"));
    EXPECT_EQ(page.tab(), QStringLiteral("Übersicht"));
    // No structure rows for a project that has no row.
    EXPECT_EQ(db().rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM project_cost_structure"))
                  .value(0)
                  .int64(QStringLiteral("n")),
              0);
    EXPECT_EQ(page.projectNumber(), QStringLiteral("unbekannt"));
}

TEST_F(ControllingPageStateTest, ProfileChoosesSystemAndRate)
{
    struct Case {
        const char* country;
        const char* classification;
        const char* system;
        double vat;
    };
    const Case cases[] = {
        {"DE", "EBKP", "BKP", 19.0},   {"AT", "OENORM_B1801", "OENORM", 20.0}, {"CH", "BKP", "BKP", 8.1},
        {"LI", "DIN_276", "DIN", 8.1}, {"ch", "NPK", "ZARNOVA", 8.1},          {"FR", "BKP", "BKP", 20.0},
    };
    for (const Case& c : cases) {
        // Runs once per case on the same database, so fixture.project() is repeated and the UPDATE
        // in withProject() is what sets the new profile.
        withProject(QString::fromLatin1(c.country), QString::fromLatin1(c.classification));
        ControllingPageState& page = open();
        EXPECT_EQ(page.system(), QString::fromLatin1(c.system)) << c.country << " " << c.classification;
        EXPECT_DOUBLE_EQ(page.vatPct(), c.vat) << c.country;
    }
}

TEST_F(ControllingPageStateTest, StoredAmountSettingsReplaceTheCountryRate)
{
    withProject(QStringLiteral("CH"));
    // Only an object with a rate in range replaces the country's 8.1. A rate of 100 is already
    // outside, and text that is no JSON or an array holding 7.7 is ignored without an error.
    const std::pair<const char*, double> cases[] = {
        {"{\"gross\":false,\"vat_pct\":7.7}", 7.7},
        {"{\"vat_pct\":100}", 8.1},
        {"{\"vat_pct\":-1}", 8.1},
        {"keine Einstellung", 8.1},
        {"[7.7]", 8.1},
    };
    for (const auto& [stored, vat] : cases) {
        repository.saveTablePreference(project, QStringLiteral("controlling_settings_v1"), QString::fromUtf8(stored));
        // Each case opens a new state, because the stored setting is read at the start.
        EXPECT_DOUBLE_EQ(open().vatPct(), vat) << stored;
    }
}

TEST_F(ControllingPageStateTest, GrossStoresTheSettingsAndMultipliesOnlyMoneyForDisplay)
{
    withProject(QStringLiteral("CH"));
    budget(first, 1000);
    const ZarnRows before = db().rawQuery(QStringLiteral("SELECT * FROM project_cost_control"));
    ControllingPageState& page = open();
    page.setGross(true);
    settle();
    EXPECT_EQ(storedAmounts(), QStringLiteral("{\"gross\":true,\"vat_pct\":8.1}"));
    EXPECT_EQ(page.badgeText(), QStringLiteral("Beträge brutto inkl. 8,1 % USt"));
    // Gross is a matter of display: after the switch the stored cost rows are still the same as
    // before it.
    EXPECT_EQ(db().rawQuery(QStringLiteral("SELECT * FROM project_cost_control")), before);

    ControllingRow row;
    row.displayCode = QStringLiteral("1");
    row.budget = 1000.0;
    row.variancePct = 12.5;
    row.progress = 40;
    // 1,000 × 1.081 = 1,081. Percentages and progress pass through unchanged, since tax applies to
    // money columns only.
    EXPECT_DOUBLE_EQ(page.num(row, QStringLiteral("budget")), 1081.0);
    EXPECT_DOUBLE_EQ(page.num(row, QStringLiteral("variance_pct")), 12.5);
    EXPECT_DOUBLE_EQ(page.num(row, QStringLiteral("progress")), 40.0);
    EXPECT_DOUBLE_EQ(page.num(row, QStringLiteral("display_code")), 0.0); // a text is no number
    EXPECT_EQ(page.money(1000), QStringLiteral("1.081,00 €"));
    // Switching back stores the settings again with the rate kept, rather than removing the entry.
    page.setGross(false);
    settle();
    EXPECT_EQ(storedAmounts(), QStringLiteral("{\"gross\":false,\"vat_pct\":8.1}"));
}

TEST_F(ControllingPageStateTest, VatDialogTakesOnlyRatesInRange)
{
    withProject(QStringLiteral("CH"));
    ControllingPageState& page = open();
    // A refused entry is dropped silently: the rate stays, nothing is stored and no message
    // appears, as the checks after the loop confirm.
    for (const char* refused : {"100", "abc", "-1"}) {
        host.vat = QString::fromLatin1(refused);
        page.editVat();
        settle();
        EXPECT_DOUBLE_EQ(page.vatPct(), 8.1) << refused;
    }
    EXPECT_FALSE(storedAmounts());
    EXPECT_TRUE(host.snacks.isEmpty());
    EXPECT_EQ(host.asked.first().defaultValue, QStringLiteral("8,1"));
    // Surrounding spaces and the decimal comma are accepted. The stored JSON uses a point, while
    // the button text keeps the comma.
    host.vat = QStringLiteral(" 7,7 ");
    page.editVat();
    settle();
    EXPECT_DOUBLE_EQ(page.vatPct(), 7.7);
    EXPECT_EQ(page.vatButtonText(), QStringLiteral("USt 7,7 %"));
    EXPECT_EQ(storedAmounts(), QStringLiteral("{\"gross\":false,\"vat_pct\":7.7}"));
}

TEST_F(ControllingPageStateTest, SelectionKeptWhileListedElseFirstRow)
{
    ControllingRow a;
    a.zarnId = QStringLiteral("a");
    ControllingRow b;
    b.zarnId = QStringLiteral("b");
    // Has the id of b but another budget, so the result shows whether the selected row or the
    // listed one was returned.
    ControllingRow selectedB = b;
    selectedB.budget = 5.0;
    const auto idAndBudget = [](const std::optional<ControllingRow>& row) {
        return row ? row->zarnId + QLatin1Char('/') + QString::number(row->budget) : QString();
    };
    // The id decides whether the selection stays, and the row handed back is the selected one:
    // "b/5", not the "b/0" from the list. If the id is no longer listed, the first row takes over,
    // and an empty list gives no selection.
    EXPECT_EQ(idAndBudget(ControllingPageState::keptSelection(selectedB, {a, b})), QStringLiteral("b/5"));
    EXPECT_EQ(idAndBudget(ControllingPageState::keptSelection(selectedB, {a})), QStringLiteral("a/0"));
    EXPECT_EQ(idAndBudget(ControllingPageState::keptSelection(std::nullopt, {b, a})), QStringLiteral("b/0"));
    EXPECT_FALSE(ControllingPageState::keptSelection(selectedB, {}));

    withProject();
    ControllingPageState& page = open();
    ASSERT_FALSE(page.rows().isEmpty());
    EXPECT_EQ(page.selected()->zarnId, first);
    page.select(page.rows().at(1));
    page.reload();
    settle();
    EXPECT_EQ(page.selected()->zarnId, second);
    // The search leaves only the first item, so the selected second one drops out and the fallback
    // applies.
    page.setSearch(QStringLiteral("Baugrube"));
    settle();
    EXPECT_EQ(page.selected()->zarnId, first);
    page.setSearch(QStringLiteral("nichts davon"));
    settle();
    EXPECT_TRUE(page.rows().isEmpty());
    EXPECT_FALSE(page.selected());
}

TEST_F(ControllingPageStateTest, OnlyTheNewestReloadIsAppliedAndNoneAfterClose)
{
    withProject();
    ControllingPageState& page = open();
    int applied = 0;
    // Connected after open(), so the load at the start is not counted.
    QObject::connect(&page, &ControllingPageState::changed, [&](ControllingChanges changes) {
        if (changes.testFlag(ControllingChange::rows))
            ++applied;
    });
    // Both requests are made before any answer can arrive. The search supersedes the plain reload,
    // whose answer must be dropped: one change of rows, and only "Rohbau" listed.
    page.reload();
    page.setSearch(QStringLiteral("Rohbau"));
    settle();
    EXPECT_EQ(applied, 1);
    ASSERT_EQ(page.rows().size(), 1);
    EXPECT_EQ(page.rows().first().zarnId, second);
    // Clearing the search would bring back both items. The state is closed before that answer, so
    // the count and the single row stay as they were.
    page.setSearch(QString());
    page.close();
    // A closed state takes no answer, so it may stay loading.
    settleJobs();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(page.rows().size(), 1);
}

TEST_F(ControllingPageStateTest, FailedStartShowsTheErrorAndLaterFailureKeepsTheRows)
{
    withProject();
    // Renaming a table that the load reads makes it fail on demand. The name is restored before
    // the next open(), which needs the table again.
    db().execute(QStringLiteral("ALTER TABLE project_controlling_snapshots RENAME TO gone"));
    ControllingPageState& broken = open();
    ASSERT_TRUE(broken.error());
    EXPECT_FALSE(broken.loading());
    db().execute(QStringLiteral("ALTER TABLE gone RENAME TO project_controlling_snapshots"));

    // Replaces the first state, so `broken` must not be used from here on.
    ControllingPageState& page = open();
    ASSERT_FALSE(page.error());
    const int rows = int(page.rows().size());
    db().execute(QStringLiteral("ALTER TABLE project_controlling_snapshots RENAME TO gone"));
    page.reload();
    settle();
    db().execute(QStringLiteral("ALTER TABLE gone RENAME TO project_controlling_snapshots"));
    EXPECT_FALSE(page.loading());
    // After a good start, a failed reload is only reported as a message: error() stays empty and
    // the old rows remain.
    EXPECT_FALSE(page.error());
    EXPECT_EQ(page.rows().size(), rows);
    // Exactly one message in total, so the failed start before it was reported through error()
    // alone.
    ASSERT_EQ(host.snacks.size(), 1);
    EXPECT_TRUE(host.snacks.first().text.startsWith(QStringLiteral("Controlling laden fehlgeschlagen: ")))
        << host.snacks.first().text.toStdString();
}

TEST_F(ControllingPageStateTest, ApprovalsRefusedWithTheStoresSentence)
{
    withProject();
    const ZarnDateTime march5 = ZarnDateTime::local(2025, 3, 5, 10, 0);
    // Holds the time at 5 March 2025 for the rest of the test; the proposed title is built from
    // it.
    ZarnClock::Override clock(march5);
    ControllingPageState& page = open();
    // A reason made of spaces counts as missing. It is refused first, before the check that a
    // budget exists.
    host.reason = QStringLiteral("   ");
    page.approveBudget();
    settle();
    EXPECT_EQ(host.asked.last().defaultTitle, QStringLiteral("Budgetfreigabe 05.03.2025"));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Titel und Freigabegrund sind erforderlich.")});
    EXPECT_TRUE(repository.budgetRevisions(project).isEmpty());
    host.reason = QStringLiteral("Kostenrahmen");
    page.approveBudget();
    settle();
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Es ist noch kein Budget erfasst."));
    EXPECT_EQ(host.snacks.last().milliseconds, 4000);

    // Cancelled: nothing happens.
    host.cancel = true;
    page.approveBudget();
    settle();
    // The count stays at the two earlier refusals, so cancelling adds no message.
    EXPECT_EQ(host.snacks.size(), 2);
}

TEST_F(ControllingPageStateTest, ApprovalsAndSnapshotsListedNewestFirstAndNet)
{
    withProject();
    budget(first, 1000);
    ZarnClock::Override clock(ZarnDateTime::local(2025, 3, 5, 10, 0));
    ControllingPageState& page = open();
    // The list must stay net even in gross mode. At 8.1 % the later total of 1,500 would otherwise
    // read 1.621,50 €.
    page.setGross(true);

    page.showSnapshots();
    settle();
    EXPECT_EQ(host.lines, QStringList({"Budgetrevisionen (0)", "Noch keine Budgetfreigabe vorhanden.",
                                       "Controlling-Stichtage (0)", "Noch kein Stichtag gespeichert."}));
    EXPECT_EQ(page.snapshotsLabel(), QStringLiteral("Datenstand: aktuell"));

    host.reason = QStringLiteral("Kostenrahmen");
    page.approveBudget();
    settle();
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Budgetrevision wurde unveränderbar freigegeben."));
    // Stored past the state and without a reload in between. The second approval still has to
    // total 1,500, so it must work from the stored amounts.
    budget(second, 500);
    host.title = QStringLiteral("Zweite Freigabe");
    page.approveBudget();
    settle();

    // Without a scripted title the host accepts the proposed one, so this snapshot checks the
    // defaults taken from the clock.
    host.title.reset();
    page.createSnapshot();
    settle();
    const ControllingHostScript::Asked asked = host.asked.last();
    EXPECT_EQ(asked.defaultTitle, QStringLiteral("Monatsstand 03/2025"));
    EXPECT_EQ(asked.defaultValue, QStringLiteral("05.03.2025"));
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Controlling-Stichtag wurde unveränderbar gespeichert."));
    // The second snapshot is the later one both by creation and by cutoff date, so the order
    // expected below fits either.
    host.cutoff = QDate(2025, 3, 31);
    host.title = QStringLiteral("Quartal");
    page.createSnapshot();
    settle();
    ASSERT_EQ(page.snapshots().size(), 2);
    EXPECT_EQ(page.snapshotsLabel(), QStringLiteral("Stichtage: 2"));
    // The reload after each store also brings the lifecycle figures.
    EXPECT_DOUBLE_EQ(page.lifecycleFacts().value(QStringLiteral("budget_revisions")), 2);
    EXPECT_DOUBLE_EQ(page.lifecycleFacts().value(QStringLiteral("budget")), 1500);
    EXPECT_TRUE(page.snapshots().first().text(QStringLiteral("cutoff_date")).startsWith(QStringLiteral("2025-03-31")));

    // Drops the four lines of the first listing, so that the positions below start at 0.
    host.lines.clear();
    page.showSnapshots();
    settle();
    ASSERT_GE(host.lines.size(), 10);
    // One heading and three lines for each of two revisions make seven. The change is measured
    // against the revision before: 1,500 − 1,000 = 500, and the full 1,000 for the first.
    EXPECT_EQ(host.lines.mid(0, 7),
              QStringList({"Budgetrevisionen (2)", "B-002 · Zweite Freigabe", "1.500,00 € · Änderung 500,00 €",
                           "Kostenrahmen", "B-001 · Budgetfreigabe 05.03.2025", "1.000,00 € · Änderung 1.000,00 €",
                           "Kostenrahmen"}));
    // The snapshots follow right after those seven lines, and index 9 is the highest one read,
    // hence the minimum of ten.
    EXPECT_EQ(host.lines.at(7), QStringLiteral("Controlling-Stichtage (2)"));
    EXPECT_EQ(host.lines.at(8), QStringLiteral("KS-002 · Quartal"));
    EXPECT_TRUE(host.lines.at(9).startsWith(QStringLiteral("Budget 1.500,00 € · Prognose 0,00 € · Abweichung")))
        << host.lines.at(9).toStdString();
}

TEST_F(ControllingPageStateTest, SnapshotRefusalsAndExport)
{
    withProject();
    // With the items inactive the project has no rows, so the snapshot is refused although the
    // project itself exists.
    db().execute(QStringLiteral("UPDATE zarn_cost_items SET active = 0"));
    ControllingPageState& page = open();
    EXPECT_TRUE(page.rows().isEmpty());
    page.createSnapshot();
    settle();
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Es sind noch keine Controlling-Daten vorhanden."));
    db().execute(QStringLiteral("UPDATE zarn_cost_items SET active = 1"));
    // The items are active again, but the first state was loaded without them. A new state picks
    // them up, and `page` is no longer valid.
    ControllingPageState& withRows = open();
    host.title = QStringLiteral("  ");
    withRows.createSnapshot();
    settle();
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Eine Bezeichnung für den Stichtag ist erforderlich."));
    // The refused title left nothing behind: no snapshot reached the list.
    EXPECT_TRUE(withRows.snapshots().isEmpty());
    // The message is given within the call, so no settle() is needed before reading it.
    withRows.exportData();
    EXPECT_EQ(snackTexts().last(), QStringLiteral("Export wird in einer der nächsten Ausbaustufen ergänzt."));
    EXPECT_EQ(host.snacks.last().milliseconds, 4000);
}

} // namespace
