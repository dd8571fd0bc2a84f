/*
 * Checks what saving an edited controlling row writes to the database, using the page state
 * without any widgets. A test seeds contracts or kept values, opens the state with a scripted
 * host, types texts through save() and then compares the stored row from kept() with the shown one
 * from row(). The difference matters: the shown row also contains figures worked out from
 * contracts, which must not slip into the stored values.
 */
#include "core/ava/controlling_columns.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "costs/controlling/controlling_page_state.h"
#include "support/controlling_host_script.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/test_ids.h"
#include "support/worker_settle.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace C = ControllingColumns;

using ZarnTestIds::item;
using ZarnTestIds::project;

class ControllingRowSaveTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
    }
    void TearDown() override
    {
        // Destroys the state while the database behind it is still set up; the members themselves
        // live on until after the base class has cleaned up.
        state.reset();
        ZarnDatabaseFixture::TearDown();
    }
    ControllingPageState& open()
    {
        state =
            std::make_unique<ControllingPageState>(ControllingProject{project, QStringLiteral("Projekt"), QString()});
        // The host is set before the start, so messages raised during loading already reach the
        // script.
        state->setHost(&host);
        state->initialize();
        EXPECT_TRUE(ZarnSettle::until([this] { return state->started() && !state->loading(); }));
        // A change of system can start another load, hence the second wait. Without it row() could
        // read rows of the old system.
        state->setSystem(QStringLiteral("ZARNOVA"));
        EXPECT_TRUE(ZarnSettle::until([this] { return !state->loading(); }));
        return *state;
    }
    // Returns a copy, so the values stay usable when a reload replaces the state's rows.
    ControllingRow row() const
    {
        for (const ControllingRow& r : state->rows())
            if (r.zarnId == item)
                return r;
        ADD_FAILURE() << "no row";
        return {};
    }
    // The editor's texts as it fills them, with `changes` typed over.
    QStringList texts(const QMap<QString, QString>& changes = {}) const
    {
        // saveRow() gets its texts by position, so they are built in the order of editorFields().
        // A key in `changes` that is no editor field is ignored without notice.
        QStringList result;
        const ControllingRow shown = row();
        for (const auto& [key, label] : C::editorFields())
            result << changes.value(key, C::fieldText(key, shown.value(key).toDouble()));
        return result;
    }
    bool save(const QStringList& typed, const std::optional<QString>& status, const QString& comment)
    {
        // The counter is read before saving, so that an earlier save cannot satisfy the wait. A
        // refused row returns at once, since no save and no reload would follow.
        const int saves = state->rowSaves();
        if (!state->saveRow(row(), typed, status, comment))
            return false;
        EXPECT_TRUE(ZarnSettle::until([&] { return state->rowSaves() > saves && !state->loading(); }));
        return true;
    }
    std::optional<ZarnRow> kept() { return repository.keptCostControl(item, project); }

    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    ControllingHostScript host;
    std::unique_ptr<ControllingPageState> state;
};

TEST_F(ControllingRowSaveTest, LettersAreRefusedAndNothingIsStored)
{
    open();
    // One unreadable figure refuses the whole row: the other fields and the comment are not stored
    // either, and kept() stays empty.
    EXPECT_FALSE(save(texts({{QStringLiteral("paid"), QStringLiteral("abc")}}), std::nullopt, QStringLiteral("x")));
    ASSERT_FALSE(host.snacks.isEmpty());
    EXPECT_EQ(host.snacks.last().text, QStringLiteral("Bitte nur gültige Zahlen eingeben."));
    EXPECT_FALSE(kept());
}

TEST_F(ControllingRowSaveTest, ACommentOnlyEditKeepsTheContractSumOutOfTheKeptValues)
{
    const CostFixture::Chain chain = fixture.contract();
    fixture.contractItem(chain, item, 110000);
    fixture.kept(item, {{QStringLiteral("budget"), 100000.0}, {QStringLiteral("status"), QStringLiteral("Prüfen")}});
    open();
    // Nothing but the comment changes. The editor texts are passed back as shown, the absent
    // status leaves "Prüfen" in place, and the blanks around the comment are cut off.
    ASSERT_TRUE(save(texts(), std::nullopt, QStringLiteral("  Nachverhandeln ")));
    const std::optional<ZarnRow> stored = kept();
    ASSERT_TRUE(stored);
    // The contract sum of 110000 comes from the contract item and is shown in the row, yet the
    // stored value stays 0. If it were stored as well, a later change of the contract would meet
    // an outdated copy.
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("contract_amount")).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("budget")).toDouble(), 100000.0);
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("Prüfen"));
    EXPECT_EQ(stored->value(QStringLiteral("comment")).toString(), QStringLiteral("Nachverhandeln"));
    EXPECT_DOUBLE_EQ(row().value(QStringLiteral("contract_amount")).toDouble(), 110000.0);
    EXPECT_TRUE(host.snacks.isEmpty());
}

TEST_F(ControllingRowSaveTest, UnderGrossAChangedFigureIsStoredNetAsTyped)
{
    fixture.kept(item, {{QStringLiteral("budget"), 1000.0}});
    ControllingPageState& page = open();
    page.setGross(true);
    // Typed amounts are taken as net even while gross is shown: "1.234,56 €" is stored as 1234.56,
    // with no tax taken out. The untouched budget also stays at 1000, so saving under gross does
    // not inflate it.
    ASSERT_TRUE(save(texts({{QStringLiteral("provision"), QStringLiteral("1.234,56 €")}}), QStringLiteral("Rot"), {}));
    const std::optional<ZarnRow> stored = kept();
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("budget")).toDouble(), 1000.0);
    EXPECT_DOUBLE_EQ(stored->value(QStringLiteral("provision")).toDouble(), 1234.56);
    EXPECT_EQ(stored->value(QStringLiteral("status")).toString(), QStringLiteral("Rot"));
}

} // namespace
