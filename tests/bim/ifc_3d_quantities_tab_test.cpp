/*
 * Drives the quantities tab through its widgets against a test database, with a small hand-written
 * model and no 3D view. Selections go in as messages to the shared page state, and the messages
 * the state sends out are collected for checking. A typical run chooses a position, selects
 * elements and assigns them, then compares button texts, snacks, database rows and marked
 * elements. Rows the tab should find at its start are inserted before open(). Answers from the
 * store arrive later, so the tests wait for a snack or a mark before they look at the result.
 */
#include "bim/ifc_3d_quantities_tab.h"

#include "core/data/bim/bim_issue_repository.h"
#include "support/database_fixture.h"
#include "support/worker_settle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using ZarnTestDatabase::insertRow;

// Three walls, the first with openings of 1.5 and 3.0 m², and a slab.
const char* const tabMeta = R"({
  "elements": [
    {"g": "W1", "t": "IFCWALL", "n": "Wand", "s": "EG", "q": [2.5, 21, 10, 4, 0.25, 2.5], "o": [1.5, 3.0]},
    {"g": "W2", "t": "IFCWALL", "n": "Wand", "s": "EG", "q": [1, 9, 4, 4, 0.25, 2.5]},
    {"g": "W3", "t": "IFCWALL", "n": "Wand", "s": "EG", "q": [1.25, 9, 5, 4, 0.25, 2.5]},
    {"g": "S1", "t": "IFCSLAB", "n": "Decke", "s": "EG", "q": [5, 42, 20, 5, 4, 0.25]}
  ],
  "storeys": [{"g": "EG", "n": "Erdgeschoss", "e": 0}]
})";

// Project p1 in Germany with the tender "Rohbau": 01 masonry in m3 at 10 €, 02 a count in Stk and
// 03 with one plan take-off of 0.
class Ifc3dQuantitiesTabTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        ZarnTestDatabase::insertProject("p1");
        // The German profile is what lets the tab propose a deduction rule from VOB/C for masonry.
        db().execute(QStringLiteral("UPDATE projects SET country_profile = 'DE' WHERE id = 'p1'"));
        tender("t1", "Rohbau", "2025-01-01T00:00:00Z");
        // Only this position has a price, so writing its quantity must also change its total. The
        // other two are stored without one.
        node("n1", "t1", 1, "01", "Mauerwerk Innenwand", "m3", 10.0);
        node("n2", "t1", 2, "02", "Türzargen", "Stk", QVariant());
        node("n3", "t1", 3, "03", "Sockel", "m3", QVariant());
        insertRow(db(), "quantity_items",
                  {{"id", "plan-1"},
                   {"project_id", "p1"},
                   {"lv_node_id", "n3"},
                   {"source_type", "plan"},
                   {"source_id", "plan-1"},
                   {"value", 0.0},
                   {"plan_path", "plan.pdf"}});
    }
    void TearDown() override
    {
        // The tab is null if open() never ran. Dialogs still open are rejected while their parent
        // exists.
        if (tab)
            for (QDialog* dialog : tab->findChildren<QDialog*>())
                dialog->reject();
        tab.reset();
        state.reset();
        // Background jobs may still be using the database, so they finish before the base fixture
        // takes it down.
        ZarnAsync::waitForIdle();
        ZarnDatabaseFixture::TearDown();
    }

    static void tender(const QString& id, const QString& title, const QString& created)
    {
        // The counter runs on across all tests of the process, so each snapshot gets a revision
        // number of its own.
        static int revisions = 0;
        // The tender refers to this snapshot by id, so the snapshot is inserted first.
        insertRow(db(), "calculation_snapshots",
                  {{"id", "snap-" + id}, {"project_id", "p1"}, {"revision_code", id}, {"revision_no", ++revisions}});
        insertRow(db(), "ava_tenders",
                  {{"id", id},
                   {"project_id", "p1"},
                   {"source_snapshot_id", "snap-" + id},
                   {"tender_code", id},
                   {"title", title},
                   {"created_at", created}});
    }
    // The total starts at 0, so a later value can only come from the tab. An empty QVariant as
    // price stores NULL.
    static void node(const QString& id, const QString& tender, int sort, const QString& number, const QString& text,
                     const QString& unit, const QVariant& price)
    {
        insertRow(db(), "ava_lv_nodes",
                  {{"id", id},
                   {"tender_id", tender},
                   {"node_type", "position"},
                   {"position_no", number},
                   {"short_text", text},
                   {"unit", unit},
                   {"calculation_unit_price", price},
                   {"calculation_total", 0},
                   {"sort_order", sort}});
    }

    void open()
    {
        Ifc3dPageArgs args;
        args.projectId = QStringLiteral("p1");
        args.modelId = QStringLiteral("bim_1");
        args.modelName = QStringLiteral("Haus");
        state = std::make_shared<Ifc3dPageState>(args);
        // The transport is in place before the tab exists, so the messages sent while it is being
        // built are collected too.
        state->setTransport([this](const QJsonObject& message) { sent.push_back(message); });
        tab = std::make_unique<Ifc3dQuantitiesTab>(state, [this](const QString& text) { snacks << text; });
        tab->resize(440, 900);
        tab->show();
        state->setModel(QStringLiteral("k"), Ifc3dModelData::fromJson(tabMeta));
        // The norm rules are loaded in the background. A position chosen before they are known
        // could not be relied on to bring its proposed deduction limit.
        ASSERT_TRUE(ZarnSettle::until([this] { return state->quantities().normKnown; }));
    }
    // A missing widget is recorded as a failure with its name, and null is returned.
    template <class W = QWidget> W* find(const QString& name) const
    {
        W* widget = tab->findChild<W*>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }
    // Labels are looked up directly first, because find() would record a failure for each name
    // that belongs to a button. Only a name that is neither gives a failure and an empty text.
    QString text(const QString& name) const
    {
        if (auto* label = tab->findChild<QLabel*>(name))
            return label->text();
        auto* button = find<QAbstractButton>(name);
        return button ? button->text() : QString();
    }
    // A missing widget gives false, but find() has already recorded the failure, so an
    // EXPECT_FALSE on a misspelt name does not pass unnoticed.
    bool enabled(const QString& name) const { return find(name) && find(name)->isEnabled(); }
    // Positions are pressed through the table by name and are not looked up as buttons. Pressing
    // the chosen position a second time un-chooses it.
    void press(const QString& name)
    {
        ASSERT_TRUE(find<Ifc3dPositionTable>(QStringLiteral("bimq.positions"))->press(name));
    }
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button);
        // click() on a disabled button does nothing in Qt, so without this check a test would only
        // fail later, at a place that does not show the cause.
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }
    // Clicks and waits for a new snack.
    QString clickForSnack(const QString& name)
    {
        // The count is taken before the click, so a snack that appears during the click itself is
        // also seen as new. If none comes, the text is that of an older snack, or empty.
        const qsizetype before = snacks.size();
        click(name);
        EXPECT_TRUE(ZarnSettle::until([&] { return snacks.size() > before; })) << name.toStdString();
        return snacks.value(snacks.size() - 1);
    }
    // The first guid also serves as the last one clicked. For an empty list it is an empty string.
    void select(const QStringList& guids)
    {
        QJsonArray list;
        for (const QString& guid : guids)
            list.append(guid);
        state->onMessage({{QStringLiteral("type"), QStringLiteral("selection")},
                          {QStringLiteral("guids"), list},
                          {QStringLiteral("last"), guids.value(0)}});
    }
    // Searches from the newest message back, as sent is never cleared. The answer "(none)" keeps
    // "never sent" apart from a message with an empty list, which marked({}) relies on.
    QStringList lastGuids(const QString& cmd) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->value(QStringLiteral("cmd")).toString() == cmd) {
                QStringList out;
                for (const QJsonValue& v : it->value(QStringLiteral("guids")).toArray())
                    out << v.toString();
                return out;
            }
        return {QStringLiteral("(none)")};
    }
    // Waits for the marks the store's answer sends.
    bool marked(const QStringList& guids) const
    {
        // A matching mark that is already the newest one counts at once, so this proves a change
        // only where the expected list differs from the one before.
        return ZarnSettle::until([&] { return lastGuids(QStringLiteral("mark")) == guids; }, 5000);
    }
    // Counts take-offs from the model only, so the plan row of position 03 stays out. Rows with
    // deleted_at set do not count either, so a removal may delete the row or just flag it.
    static qint64 liveRows()
    {
        return scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM quantity_items WHERE source_type = 'bim' AND deleted_at IS NULL"))
            .toLongLong();
    }

    std::shared_ptr<Ifc3dPageState> state;
    std::unique_ptr<Ifc3dQuantitiesTab> tab;
    std::vector<QJsonObject> sent;
    QStringList snacks;
};

TEST_F(Ifc3dQuantitiesTabTest, AFreshTabWithTheNormsRuleForMasonry)
{
    open();
    EXPECT_FALSE(find(QStringLiteral("bimq.noLv"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("bimq.tender"))->isVisible()) << "one tender, no drop-down";
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("bimq.kind.volume"))->isChecked());
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("bimq.deduct"))->isChecked());
    EXPECT_EQ(find<QComboBox>(QStringLiteral("bimq.over"))->currentText(), QStringLiteral("keine"));
    EXPECT_EQ(text(QStringLiteral("bimq.count")), QStringLiteral("Bauteile im 3D anklicken."));
    EXPECT_EQ(text(QStringLiteral("bimq.sum.mainArea")), QStringLiteral("–"));
    EXPECT_FALSE(enabled(QStringLiteral("bimq.clear")));
    EXPECT_FALSE(find(QStringLiteral("bimq.rule"))->isVisible());
    // The button's text names the next missing step: first the position, then the elements, and
    // only then what would be assigned.
    EXPECT_EQ(text(QStringLiteral("bimq.assign")), QStringLiteral("Position wählen"));
    EXPECT_FALSE(enabled(QStringLiteral("bimq.assign")));

    press(QStringLiteral("bimq.pos.01"));
    EXPECT_EQ(text(QStringLiteral("bimq.assign")), QStringLiteral("Bauteile wählen"));
    EXPECT_FALSE(enabled(QStringLiteral("bimq.assign")));
    // Choosing the masonry position moves the limit from "keine" to 2.5 m²: only openings larger
    // than that are deducted.
    EXPECT_EQ(find<QComboBox>(QStringLiteral("bimq.over"))->currentText(), QStringLiteral("2,5 m²"));
    auto* rule = find<QLabel>(QStringLiteral("bimq.rule"));
    EXPECT_TRUE(rule->isVisible());
    // The rule's full text is read from a property of the label and not from what the label
    // displays.
    EXPECT_TRUE(rule->property("ruleText").toString().startsWith(QStringLiteral("Nach VOB/C DIN 18330 – ")));
    EXPECT_TRUE(rule->toolTip().endsWith(QStringLiteral("Vorschlag – Vertrag und Norm gehen vor.")));
    // Any other limit turns the proposal into an adapted one. Index 4 below brings back the limit
    // that the next numbers are based on.
    find<QComboBox>(QStringLiteral("bimq.over"))->setCurrentIndex(3);
    EXPECT_TRUE(rule->property("ruleText").toString().startsWith(QStringLiteral("Angepasst – Vorschlag ")));
    find<QComboBox>(QStringLiteral("bimq.over"))->setCurrentIndex(4);

    // W1 has openings of 1.5 and 3.0 m². Only the second is over 2.5, so the main area is 10 − 3 =
    // 7 m², while both openings are still counted in the text.
    select({"W1"});
    EXPECT_EQ(text(QStringLiteral("bimq.openings")),
              QStringLiteral("2 Öffnungen in der Auswahl, 1 abgezogen (−3,00 m² Ansichtsfläche). Oberfläche brutto."));
    EXPECT_EQ(text(QStringLiteral("bimq.sum.mainArea")), QStringLiteral("7,000 m²"));
    EXPECT_EQ(text(QStringLiteral("bimq.sum.count")), QStringLiteral("1 Stk"));
    EXPECT_TRUE(enabled(QStringLiteral("bimq.clear")));

    // The unit Stk selects the count by itself, so there is nothing to warn about until the volume
    // is chosen by hand.
    press(QStringLiteral("bimq.pos.02"));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("bimq.kind.count"))->isChecked());
    EXPECT_FALSE(find(QStringLiteral("bimq.warning"))->isVisible());
    click(QStringLiteral("bimq.kind.volume"));
    EXPECT_EQ(text(QStringLiteral("bimq.warning")),
              QStringLiteral("Achtung: Position in Stk, gewählt ist Volumen in m³."));
    EXPECT_TRUE(find(QStringLiteral("bimq.warning"))->isVisible());
}

TEST_F(Ifc3dQuantitiesTabTest, AssignShowRemoveAndWriteTheLvQuantity)
{
    open();
    press(QStringLiteral("bimq.pos.01"));
    // The position has no take-offs yet, but the store's answer still sends a mark with an empty
    // list. Waiting for it makes sure that the count below is the loaded one.
    EXPECT_TRUE(marked({}));
    EXPECT_EQ(text(QStringLiteral("bimq.show")), QStringLiteral("Zugeordnete zeigen (0)"));
    // With a wall 0.25 thick, the 3 m² opening takes 0.75 m³ from W1: 2.5 − 0.75 = 1.75, and 1.75
    // + 1 + 1.25 = 4 m³.
    select({"W1", "W2", "W3"});
    // 1.75 net of the 3 m² opening, 1 and 1.25.
    EXPECT_EQ(text(QStringLiteral("bimq.assign")), QStringLiteral("4,000 m³ → 01 zuordnen"));
    EXPECT_EQ(clickForSnack(QStringLiteral("bimq.assign")),
              QStringLiteral("3 Bauteile → 01 Mauerwerk Innenwand: 4,000 m³ als Mengenansatz"));
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(liveRows(), 3);
    EXPECT_TRUE(marked({"W1", "W2", "W3"}));
    // The source id joins model id and element guid. The kind keeps the quantity together with the
    // deduction limit used, so a row shows how its value came about.
    EXPECT_EQ(scalar(QStringLiteral("SELECT kind FROM quantity_items WHERE source_id = 'bim_1:W1'")).toString(),
              QStringLiteral("volume|net:2.5"));
    EXPECT_EQ(text(QStringLiteral("bimq.show")), QStringLiteral("Zugeordnete zeigen (3)"));
    EXPECT_EQ(text(QStringLiteral("bimq.apply")), QStringLiteral("Als LV-Menge übernehmen (4,00 m3)"));

    // The main face area of the wall with openings, written again over its row.
    click(QStringLiteral("bimq.kind.mainArea"));
    select({"W1"});
    EXPECT_EQ(clickForSnack(QStringLiteral("bimq.assign")),
              QStringLiteral("1 Bauteil → 01 Mauerwerk Innenwand: 7,000 m² als Mengenansatz"));
    const ZarnRow w1 = db().rawQuery(QStringLiteral("SELECT kind, name, value, comment FROM quantity_items "
                                                    "WHERE source_id = 'bim_1:W1'"))
                           .value(0);
    EXPECT_EQ(w1.value(QStringLiteral("kind")).toString(), QStringLiteral("mainArea|net:2.5"));
    EXPECT_EQ(w1.value(QStringLiteral("name")).toString(), QStringLiteral("Wand · netto, 1 Öffnung −3,00 m²"));
    EXPECT_DOUBLE_EQ(w1.value(QStringLiteral("value")).toDouble(), 7.0);
    EXPECT_EQ(w1.value(QStringLiteral("comment")).toString(), QStringLiteral("Erdgeschoss"));
    // Still three rows: assigning W1 again to the same position replaces its row, even though the
    // kind of quantity is a different one.
    EXPECT_EQ(liveRows(), 3);

    // S1 was never assigned, so alone it leaves nothing to remove. Together with W2 the button
    // works, and only W2's row is counted and removed.
    select({"S1"});
    EXPECT_FALSE(enabled(QStringLiteral("bimq.remove")));
    select({"S1", "W2"});
    EXPECT_EQ(clickForSnack(QStringLiteral("bimq.remove")), QStringLiteral("1 Zuordnung entfernt."));
    EXPECT_EQ(liveRows(), 2);
    EXPECT_TRUE(marked({"W1", "W3"}));
    // Showing the assigned elements changes the selection in the state and also sends it to the
    // view, so both are checked.
    click(QStringLiteral("bimq.show"));
    EXPECT_EQ(state->selection(), (QStringList{"W1", "W3"}));
    EXPECT_EQ(lastGuids("selectMany"), (QStringList{"W1", "W3"}));

    // 7 + 1.25.
    click(QStringLiteral("bimq.apply"));
    // The dialog sets the old quantity against the new one. The dash stands for a position that
    // has no quantity so far.
    auto* dialogText = tab->findChild<QLabel*>(QStringLiteral("bimq.apply.text"));
    ASSERT_TRUE(dialogText);
    EXPECT_EQ(dialogText->text(), QStringLiteral("01 Mauerwerk Innenwand\n\nLV-Menge – → 8,250 m3\n"
                                                 "(Summe aller Mengenansätze aus Plänen und Modellen)"));
    EXPECT_EQ(clickForSnack(QStringLiteral("bimq.apply.ok")), QStringLiteral("LV-Menge 01: 8,250 m3"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT quantity FROM ava_lv_nodes WHERE id = 'n1'")).toDouble(), 8.25);
    // The total is written along with the quantity: 8.25 × 10 € = 82.5.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT calculation_total FROM ava_lv_nodes WHERE id = 'n1'")).toDouble(),
                     82.5);

    // Un-choosing: every element with a take-off is marked, nothing is assigned to a position.
    press(QStringLiteral("bimq.pos.01"));
    EXPECT_EQ(lastGuids("mark"), (QStringList{"W1", "W3"}));
    EXPECT_EQ(text(QStringLiteral("bimq.show")), QStringLiteral("Zugeordnete zeigen (0)"));
    EXPECT_FALSE(enabled(QStringLiteral("bimq.show")));
    EXPECT_EQ(text(QStringLiteral("bimq.apply")), QStringLiteral("Als LV-Menge übernehmen"));
    EXPECT_FALSE(enabled(QStringLiteral("bimq.apply")));

    // Take-offs that sum to 0 give nothing to write.
    press(QStringLiteral("bimq.pos.03"));
    // Position 03 has only the plan's take-off of 0. The sum is displayed, but the button stays
    // disabled.
    EXPECT_EQ(text(QStringLiteral("bimq.apply")), QStringLiteral("Als LV-Menge übernehmen (0,00 m3)"));
    EXPECT_FALSE(enabled(QStringLiteral("bimq.apply")));
}

TEST_F(Ifc3dQuantitiesTabTest, FailuresAndAGonePositionAreSaid)
{
    open();
    press(QStringLiteral("bimq.pos.01"));
    select({"W2"});
    EXPECT_TRUE(clickForSnack(QStringLiteral("bimq.assign")).startsWith(QStringLiteral("1 Bauteil → 01 ")));

    // The position went away behind the tab's back.
    db().execute(QStringLiteral("DELETE FROM ava_lv_nodes WHERE id = 'n1'"));
    click(QStringLiteral("bimq.apply"));
    EXPECT_EQ(clickForSnack(QStringLiteral("bimq.apply.ok")), QStringLiteral("Die LV-Position gibt es nicht mehr."));
    // After the failed write the choice is dropped and the list is read again, which leaves
    // positions 02 and 03.
    EXPECT_FALSE(state->quantities().chosen);
    EXPECT_EQ(state->quantities().positions.size(), 2);

    press(QStringLiteral("bimq.pos.02"));
    // Choosing a position starts a load of its take-offs. It has to finish before the table is
    // dropped, or the error could come from that load and not from the assignment.
    ZarnAsync::waitForIdle();
    db().execute(QStringLiteral("DROP TABLE quantity_items"));
    const QString said = clickForSnack(QStringLiteral("bimq.assign"));
    // Only the start of the message is compared, because the rest is the reason given for the
    // failure.
    EXPECT_TRUE(said.startsWith(QStringLiteral("Zuordnen fehlgeschlagen: "))) << said.toStdString();
    // A failure must release the busy state as well. Position and selection are kept, so the user
    // can try again at once.
    EXPECT_FALSE(state->busy());
    EXPECT_TRUE(enabled(QStringLiteral("bimq.assign")));
}

TEST_F(Ifc3dQuantitiesTabTest, TwoTendersAndTheOpenDefects)
{
    // The second tender is created two months after the first. The tab starts with "Rohbau", the
    // older one, and now shows the drop-down that stays hidden for a single tender.
    tender("t2", "Ausbau", "2025-03-01T00:00:00Z");
    node("n9", "t2", 1, "09", "Innenputz", "m2", QVariant());
    insertRow(db(), "bim_models", {{"id", "bim_1"}, {"project_id", "p1"}, {"name", "Haus"}});
    NewBimIssue defect;
    defect.projectId = QStringLiteral("p1");
    defect.modelId = QStringLiteral("bim_1");
    defect.modelName = QStringLiteral("Haus");
    defect.guid = QStringLiteral("W3");
    defect.element = QStringLiteral("Wand");
    defect.title = QStringLiteral("Riss");
    // The defect is stored before open(), so the tab finds it when it loads.
    BimIssueRepository().create(defect);
    open();

    auto* tenders = find<QComboBox>(QStringLiteral("bimq.tender"));
    EXPECT_TRUE(tenders->isVisible());
    ASSERT_EQ(tenders->count(), 2);
    EXPECT_EQ(tenders->currentText(), QStringLiteral("Rohbau"));
    Ifc3dPositionTable* table = find<Ifc3dPositionTable>(QStringLiteral("bimq.positions"));
    EXPECT_EQ(table->positions().rowCount(), 3);
    // Changing the tender swaps the whole list: three positions of "Rohbau" give way to the single
    // one of "Ausbau".
    tenders->setCurrentIndex(1);
    ASSERT_EQ(table->positions().rowCount(), 1);
    EXPECT_EQ(table->positions().at(0).positionNo, QStringLiteral("09"));
    // A search that matches nothing empties the table but leaves the chosen tender as it is.
    find<QLineEdit>(QStringLiteral("bimq.search"))->setText(QStringLiteral("xyz"));
    EXPECT_EQ(table->positions().rowCount(), 0);

    EXPECT_EQ(text(QStringLiteral("bimq.issues")), QStringLiteral("Mit offenen Mängeln (1)"));
    // The button selects the elements that have open defects, here W3, in the state and in the
    // view.
    click(QStringLiteral("bimq.issues"));
    EXPECT_EQ(state->selection(), QStringList{"W3"});
    EXPECT_EQ(lastGuids("selectMany"), QStringList{"W3"});
}

TEST_F(Ifc3dQuantitiesTabTest, AProjectWithoutLvSaysWhereToGetOne)
{
    // The plan's take-off refers to position 03, so it is deleted before the positions.
    db().execute(QStringLiteral("DELETE FROM quantity_items"));
    db().execute(QStringLiteral("DELETE FROM ava_lv_nodes"));
    open();
    // The tender row itself is still there. The hint depends on there being no positions, and the
    // assign button is hidden, not just disabled.
    EXPECT_TRUE(find(QStringLiteral("bimq.noLv"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("bimq.assign"))->isVisible());
}

} // namespace
