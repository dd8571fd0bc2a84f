/*
 * Checks how elements picked in a 3D model become quantities for a position of a bill of
 * quantities, and the German texts that go with them. Except in the last test, an Ifc3dPageState
 * is driven through QuantityPage: selections arrive as page messages, choices as method calls, and
 * the commands it sends back are recorded in order. The rules behind the alias Q turn the
 * resulting state into labels, warnings and yes/no answers. The state carries over from step to
 * step within a test, so the order of the calls matters: choosing the chosen position again
 * un-chooses it, and a norm's proposal arrives with a choice.
 */
#include "core/bim/ifc_3d_page_state.h"
#include "core/bim/ifc_3d_quantities_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <vector>

namespace {

namespace Q = Ifc3dQuantityRules;

// A wall with openings of 1.5 and 3.0 m² (0.25 m thick), a second wall without any, a slab, a wall
// of another name and one of the same name but another type, on two storeys.
const char* const quantityMeta = R"({
  "elements": [
    {"g": "W1", "t": "IFCWALL", "n": "Wand", "s": "EG", "m": "Beton",
     "q": [2.5, 21, 10, 4, 0.25, 2.5], "o": [1.5, 3.0]},
    {"g": "W2", "t": "IFCWALL", "n": "Wand", "s": "EG", "m": "Beton", "q": [1.00004, 9, 4, 4, 0.25, 2.5]},
    {"g": "S1", "t": "IFCSLAB", "n": "Decke", "s": "OG", "m": "Beton", "q": [5, 42, 20, 5, 4, 0.25]},
    {"g": "W3", "t": "IFCWALL", "n": "Wand", "s": "OG", "m": "Ziegel", "q": [1, 9, 4, 4, 0.25, 2.5]},
    {"g": "P1", "t": "IFCPLATE", "n": "Wand", "s": "EG", "m": "", "q": [0.1, 2, 1, 1, 0.01, 1]}
  ],
  "storeys": [{"g": "EG", "n": "Erdgeschoss", "e": 0}, {"g": "OG", "n": "Obergeschoss", "e": 2.8}]
})";

// The quantity fields keep the defaults of BimLvPosition, and tests that need figures set them
// afterwards. The number is derived from the id, so "a" becomes "01.a", which the dialog, snack
// and search tests rely on. The tender title is the same for every tender id.
BimLvPosition qtyPosition(const QString& id, const QString& unit, const QString& tender = QStringLiteral("t1"),
                          const QString& text = QStringLiteral("Mauerwerk Innenwand"))
{
    BimLvPosition p;
    p.id = id;
    p.tenderId = tender;
    p.tenderTitle = QStringLiteral("Rohbau");
    p.positionNo = QStringLiteral("01.") + id;
    p.shortText = text;
    p.unit = unit;
    return p;
}

// A page state over the sample model whose commands land in `sent`.
struct QuantityPage {
    // The transport is set before the model, so anything sent while the model loads would be
    // recorded as well. The lambda holds `this`, so a QuantityPage must stay where it was built: a
    // copy or a moved object would still write into the first one's list.
    QuantityPage()
    {
        state.setTransport([this](const QJsonObject& message) { sent.push_back(message); });
        state.setModel(QStringLiteral("k"), Ifc3dModelData::fromJson(quantityMeta));
    }
    // Plays the message the page sends after a click. The GUIDs are not checked against the model
    // here, so a test may pass one that the model lacks.
    void select(const QStringList& guids, const QString& last)
    {
        QJsonArray list;
        for (const QString& guid : guids)
            list.append(guid);
        state.onMessage({{QStringLiteral("type"), QStringLiteral("selection")},
                         {QStringLiteral("guids"), list},
                         {QStringLiteral("last"), last}});
    }
    QJsonObject lastSent(const QString& cmd) const
    {
        // Searches from the newest command backwards, since the same command is sent repeatedly
        // within a test.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->value(QStringLiteral("cmd")).toString() == cmd)
                return *it;
        // An empty object stands for "never sent". lastGuids therefore gives an empty list both
        // for a command that was not sent and for one sent with no GUIDs.
        return {};
    }
    QStringList lastGuids(const QString& cmd) const
    {
        QStringList out;
        for (const QJsonValue& v : lastSent(cmd).value(QStringLiteral("guids")).toArray())
            out << v.toString();
        return out;
    }
    Ifc3dPageState state{Ifc3dPageArgs{}};
    std::vector<QJsonObject> sent;
};

// The second argument of kindSum, assignText and canAssign says that the selection is empty. An
// empty selection shows a dash for each kind, not a zero with a unit.
TEST(Ifc3dQuantityRules, AFreshTabAndAnEmptySelection)
{
    QuantityPage page;
    const Ifc3dQuantityState& q = page.state.quantities();
    EXPECT_EQ(q.kind, BimQuantityKind::volume);
    EXPECT_TRUE(q.deduction.on);
    EXPECT_EQ(Q::areaLimitLabel(q.deduction.areaLimit), QStringLiteral("keine"));
    EXPECT_EQ(Q::areaLimitLabel(2.5), QStringLiteral("2,5 m²"));
    EXPECT_EQ(Q::areaLimitLabel(0.1), QStringLiteral("0,1 m²"));
    EXPECT_EQ(Q::selectionText(0), QStringLiteral("Bauteile im 3D anklicken."));
    EXPECT_EQ(Q::selectionText(1), QStringLiteral("1 Bauteil gewählt"));
    EXPECT_EQ(Q::selectionText(3), QStringLiteral("3 Bauteile gewählt"));
    // Runs over the enumerators by number, so it covers all of them only as long as `height` stays
    // the last one and the values have no gaps.
    for (int i = 0; i <= int(BimQuantityKind::height); ++i)
        EXPECT_EQ(Q::kindSum(BimQuantityKind(i), true, 0), QStringLiteral("–"));
    // Position and elements are both missing here, and the text asks for the position first. Once
    // "a" is chosen below, the same call asks for the elements.
    EXPECT_EQ(Q::assignText(q, true, 0), QStringLiteral("Position wählen"));

    page.state.setPositions({qtyPosition("a", "m3")}, {});
    page.state.choosePosition("a");
    EXPECT_EQ(Q::assignText(page.state.quantities(), true, 0), QStringLiteral("Bauteile wählen"));
    EXPECT_FALSE(Q::canAssign(page.state.quantities(), true, false));

    // Neither W2 nor S1 has openings, so the text names only the source of the figures although
    // the deduction is on.
    page.select({"W2", "S1"}, "S1");
    EXPECT_EQ(Q::openingsText(page.state.selectionOpenings(), true),
              QStringLiteral("Mengen aus der Geometrie des Modells. Oberfläche brutto."));
    EXPECT_EQ(Q::kindSum(BimQuantityKind::count, false, 2), QStringLiteral("2 Stk"));
    // W2 has 1.00004 m³ and S1 has 5 m³. Their sum is shown to three places, so the small excess
    // disappears.
    EXPECT_EQ(Q::kindSum(BimQuantityKind::volume, false, page.state.selectionSum()), QStringLiteral("6,000 m³"));
    EXPECT_TRUE(Q::canAssign(page.state.quantities(), false, false));
    // The third argument blocks the assignment even though a position is chosen and elements are
    // selected.
    EXPECT_FALSE(Q::canAssign(page.state.quantities(), false, true));
}

// Choosing a position sets the kind from its unit: m² gives the main area and Stk the count. The
// kind can still be changed by hand afterwards, and only then do the two disagree and the warning
// appear.
TEST(Ifc3dQuantityRules, TheKindFollowsTheChosenPositionsUnit)
{
    QuantityPage page;
    page.state.setPositions({qtyPosition("qm", "m²"), qtyPosition("st", "Stk")}, {});
    page.state.choosePosition("qm");
    EXPECT_EQ(page.state.quantities().kind, BimQuantityKind::mainArea);
    EXPECT_EQ(Q::unitWarning(page.state.quantities()), QString());
    page.state.choosePosition("st");
    EXPECT_EQ(page.state.quantities().kind, BimQuantityKind::count);
    EXPECT_EQ(Q::unitWarning(page.state.quantities()), QString());
    page.state.setQuantityKind(BimQuantityKind::volume);
    EXPECT_EQ(Q::unitWarning(page.state.quantities()),
              QStringLiteral("Achtung: Position in Stk, gewählt ist Volumen in m³."));
    // Un-choosing keeps the kind and takes the warning away.
    page.state.choosePosition("st");
    EXPECT_FALSE(page.state.quantities().chosen);
    EXPECT_EQ(page.state.quantities().kind, BimQuantityKind::volume);
    EXPECT_EQ(Q::unitWarning(page.state.quantities()), QString());
}

// A rule is looked up when a position is chosen, from its text and the norm in force. The three
// positions cover a confirmed rule, a rule still to be checked and no rule at all.
TEST(Ifc3dQuantityRules, TheNormsRuleSetsTheDeductionAndItsLine)
{
    QuantityPage page;
    page.state.setPositions({qtyPosition("mw", "m2"), qtyPosition("wdvs", "m2", "t1", "WDVS Fassade"),
                             qtyPosition("x", "m2", "t1", "Baustelleneinrichtung")},
                            {});
    // Switched off first, so that the later check of `deduction.on` shows that the rule turned it
    // on and not the default.
    page.state.setDeduct(false);
    // Without a norm there is no line and nothing is proposed.
    page.state.choosePosition("mw");
    EXPECT_FALSE(Q::ruleLine(page.state.quantities()).shown);
    EXPECT_FALSE(page.state.quantities().deduction.on);

    page.state.setNorm(Norms::MeasurementNormText::forCountry(QStringLiteral("de")));
    // "mw" is still chosen from before the norm was set, so the first call un-chooses it and the
    // second chooses it again, this time with the norm in place. With a single call there would be
    // no chosen position and no rule to check.
    page.state.choosePosition("mw");
    page.state.choosePosition("mw");
    const Ifc3dQuantityState& q = page.state.quantities();
    // Must be an assertion: the lines below read through `q.rule`, which is not allowed when it is
    // empty.
    ASSERT_TRUE(q.rule);
    ASSERT_EQ(q.rule->openingLimit, 2.5);
    EXPECT_TRUE(q.deduction.on);
    EXPECT_EQ(q.deduction.areaLimit, 2.5);
    EXPECT_EQ(Q::areaLimitLabel(q.deduction.areaLimit), QStringLiteral("2,5 m²"));
    Q::RuleLine line = Q::ruleLine(q);
    EXPECT_TRUE(line.shown && line.hasRule && line.confirmed);
    EXPECT_EQ(line.text, QStringLiteral("Nach ") + q.rule->title() + QStringLiteral(": ") + q.rule->summary());
    const QStringList tip = line.tooltip.split(u'\n');
    // value() returns an empty string for an index out of range, so a tooltip of a single line
    // fails the comparison instead of ending the run.
    EXPECT_EQ(tip.value(tip.size() - 2), QStringLiteral("Kurzfassung mit Quelle: ") + q.rule->source);
    EXPECT_EQ(tip.last(), QStringLiteral("Vorschlag – Vertrag und Norm gehen vor."));

    // `adjusted` compares with the proposal and does not remember that a hand has touched the
    // limit: 1.0 differs from the proposed 2.5 and sets it, going back to 2.5 clears it.
    page.state.setAreaLimit(1.0);
    EXPECT_TRUE(page.state.quantities().adjusted);
    EXPECT_TRUE(Q::ruleLine(page.state.quantities()).text.startsWith(QStringLiteral("Angepasst – Vorschlag ")));
    page.state.setAreaLimit(2.5);
    EXPECT_FALSE(page.state.quantities().adjusted);

    // Another id switches the choice directly, without un-choosing "mw" first. This rule is
    // unconfirmed, so the line ends with a request to check the value and the tooltip opens with
    // the rule's remark.
    page.state.choosePosition("wdvs");
    line = Q::ruleLine(page.state.quantities());
    ASSERT_TRUE(page.state.quantities().rule);
    EXPECT_FALSE(line.confirmed);
    EXPECT_TRUE(line.text.endsWith(QStringLiteral(" (Wert in der Norm prüfen)"))) << line.text.toStdString();
    EXPECT_TRUE(line.tooltip.startsWith(page.state.quantities().rule->remark));

    // No rule: the limits stay, the recess limit goes, the line says so.
    page.state.choosePosition("x");
    EXPECT_FALSE(page.state.quantities().rule);
    EXPECT_EQ(page.state.quantities().deduction.areaLimit, 2.5);
    EXPECT_FALSE(page.state.quantities().deduction.volumeLimit);
    EXPECT_EQ(Q::ruleLine(page.state.quantities()).text,
              QStringLiteral("Kein Normvorschlag für diese Position – Grenze von Hand wählen."));

    // A country outside the four: a known norm of none, no line.
    QuantityPage abroad;
    abroad.state.setPositions({qtyPosition("mw", "m2")}, {});
    abroad.state.setNorm(Norms::MeasurementNormText::forCountry(QStringLiteral("FR")));
    abroad.state.choosePosition("mw");
    // The norm counts as known although it brings no rules. That hides the line altogether, while
    // a country with rules but none for the position shows the hint to choose by hand, as for "x"
    // above.
    EXPECT_TRUE(abroad.state.quantities().normKnown);
    EXPECT_FALSE(Q::ruleLine(abroad.state.quantities()).shown);
}

// W1 has openings of 1.5 and 3.0 m². With a limit of 2.5 only the larger one is taken off, so the
// main area falls from 10 to 7 m² and the volume by 3.0 × 0.25 to 1.75 m³. The surface stays gross
// at 21 m².
TEST(Ifc3dQuantityRules, OpeningsAboveTheLimitComeOffAndNameTheTakeOff)
{
    QuantityPage page;
    page.state.setPositions({qtyPosition("a", "m2")}, {});
    page.state.choosePosition("a");
    page.state.setAreaLimit(2.5);
    page.select({"W1"}, "W1");
    EXPECT_EQ(Q::openingsText(page.state.selectionOpenings(), true),
              QStringLiteral("2 Öffnungen in der Auswahl, 1 abgezogen (−3,00 m² Ansichtsfläche). Oberfläche brutto."));
    EXPECT_DOUBLE_EQ(page.state.quantityValue("W1", BimQuantityKind::mainArea), 7.0);
    EXPECT_DOUBLE_EQ(page.state.quantityValue("W1", BimQuantityKind::volume), 2.5 - 3.0 * 0.25);
    EXPECT_DOUBLE_EQ(page.state.quantityValue("W1", BimQuantityKind::area), 21.0);
    // For a GUID the model lacks the measured kinds give 0, but the count is still 1, because a
    // count needs no geometry.
    EXPECT_DOUBLE_EQ(page.state.quantityValue("nowhere", BimQuantityKind::volume), 0.0);
    EXPECT_DOUBLE_EQ(page.state.quantityValue("nowhere", BimQuantityKind::count), 1.0);
    // Only the kinds that the deduction changes carry the addition to the name. It states the
    // opening's area even when the kind is the volume.
    const struct {
        BimQuantityKind kind;
        const char* name;
    } names[] = {{BimQuantityKind::mainArea, "Wand · netto, 1 Öffnung −3,00 m²"},
                 {BimQuantityKind::volume, "Wand · netto, 1 Öffnung −3,00 m²"},
                 {BimQuantityKind::area, "Wand"},
                 {BimQuantityKind::count, "Wand"}};
    for (const auto& c : names) {
        // assignName reads the kind from the state, so the kind has to be set before each name is
        // asked for.
        page.state.setQuantityKind(c.kind);
        EXPECT_EQ(page.state.assignName("W1"), QString::fromUtf8(c.name)) << c.name;
    }
    // The free function gets the openings already deducted and applies no limit of its own, so 1.5
    // counts here too: 1.5 + 3.0 = 4.50 m².
    EXPECT_EQ(Q::assignName("Wand", {1.5, 3.0}, BimQuantityKind::volume),
              QStringLiteral("Wand · netto, 2 Öffnungen −4,50 m²"));

    page.state.setDeduct(false);
    EXPECT_EQ(Q::openingsText(page.state.selectionOpenings(), false),
              QStringLiteral("2 Öffnungen in der Auswahl – nicht abgezogen."));
    EXPECT_DOUBLE_EQ(page.state.quantityValue("W1", BimQuantityKind::mainArea), 10.0);
    // The loop above left the kind at `count`, whose name is plain in any case. Only with the main
    // area does the plain name show that nothing was deducted.
    page.state.setQuantityKind(BimQuantityKind::mainArea);
    EXPECT_EQ(page.state.assignName("W1"), QStringLiteral("Wand"));
}

// The inputs come in the order of the selection and are available without a chosen position. The
// kind is still the volume a fresh state starts with.
TEST(Ifc3dQuantityRules, TheInputsOfAnAssignment)
{
    QuantityPage page;
    page.select({"W2", "S1", "gone"}, "W2");
    const QList<BimQuantityInput> inputs = page.state.assignInputs();
    ASSERT_EQ(inputs.size(), 3);
    EXPECT_EQ(inputs[0].guid, QStringLiteral("W2"));
    EXPECT_DOUBLE_EQ(inputs[0].value, 1.0); // 1.00004 to four places
    EXPECT_EQ(inputs[0].storey, QStringLiteral("Erdgeschoss"));
    EXPECT_EQ(inputs[1].name, QStringLiteral("Decke"));
    EXPECT_EQ(inputs[1].storey, QStringLiteral("Obergeschoss"));
    // An element the model does not hold goes by its GUID with zero figures.
    EXPECT_EQ(inputs[2].name, QStringLiteral("gone"));
    EXPECT_EQ(inputs[2].value, 0.0);
    EXPECT_EQ(inputs[2].storey, QString());
}

// A rule selects from the element clicked last, here W1. The results come in the order of the
// model, change the state and go to the page as one `selectMany`.
TEST(Ifc3dQuantityRules, SelectingByRuleKeepsHiddenTypesAndOtherStoreysOut)
{
    QuantityPage page;
    page.select({"W1"}, "W1");
    page.state.selectSameName();
    EXPECT_EQ(page.state.selection(), (QStringList{"W1", "W2", "W3"})); // not the plate of the same name
    EXPECT_EQ(page.lastGuids("selectMany"), (QStringList{"W1", "W2", "W3"}));
    EXPECT_EQ(page.state.lastSelected(), std::optional<QString>("W1"));
    page.state.selectSameMaterial();
    // The material alone decides, so the slab S1 joins the two concrete walls, while W3 of brick
    // stays out.
    EXPECT_EQ(page.state.selection(), (QStringList{"W1", "W2", "S1"}));
    // The filter leaves W3 out, a wall on the upper storey, although its type matches.
    page.state.setStoreyFilter(QStringLiteral("EG"));
    page.state.selectSameType();
    EXPECT_EQ(page.state.selection(), (QStringList{"W1", "W2"}));
    page.state.setStoreyFilter(std::nullopt);
    // With walls hidden, W1 and W2 drop out of the result even though both were selected a moment
    // ago. The slab is the only visible element of that material.
    page.state.setTypeHidden(QStringLiteral("IFCWALL"), true);
    page.state.selectSameMaterial();
    EXPECT_EQ(page.state.selection(), (QStringList{"S1"}));

    // Open issues apply as they are, hidden or not.
    page.state.setOpenIssues({"W3", "W3", "P1"});
    page.state.selectOpenIssues();
    EXPECT_EQ(page.state.selection(), (QStringList{"W3", "P1"}));
    EXPECT_EQ(page.lastGuids("selectMany"), (QStringList{"W3", "P1"}));
    page.state.clearSelection();
    EXPECT_TRUE(page.state.selection().isEmpty());
    // The previous `selectMany` carried two GUIDs, so a size of 0 shows that clearing sent a
    // command of its own.
    EXPECT_EQ(page.lastSent("selectMany").value(QStringLiteral("guids")).toArray().size(), 0);
}

// Reading the marks is split in two: the reader gets a generation number with its question, and
// applyMarks hands that number back with the answer. An answer to an older question can then be
// told apart and dropped. Here the reader only records, so the test decides when each answer
// arrives.
TEST(Ifc3dQuantityRules, MarksFollowTheChoiceAndOnlyTheNewestRefreshApplies)
{
    QuantityPage page;
    std::vector<std::pair<int, QString>> asked;
    page.state.setMarksReader([&](int generation, const QString& node) { asked.emplace_back(generation, node); });
    page.state.setPositions({qtyPosition("a", "m3"), qtyPosition("b", "m3")}, {"S1", "W1"});
    page.state.refreshMarks();
    // With no position chosen, the GUIDs passed to setPositions are marked at once, in the order
    // of the model. The reader is not asked, which the size of 2 below confirms.
    EXPECT_EQ(page.lastGuids("mark"), (QStringList{"W1", "S1"}));

    page.state.choosePosition("a");
    page.state.choosePosition("b");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].second, QStringLiteral("b"));
    // Counting messages proves that the late answer sends nothing; comparing the last `mark` alone
    // would miss a repeat of the same command.
    const std::size_t before = page.sent.size();
    page.state.applyMarks(asked[0].first, {"W1"}); // overtaken
    EXPECT_EQ(page.sent.size(), before);
    page.state.applyMarks(asked[1].first, {"S1"});
    EXPECT_EQ(page.lastGuids("mark"), (QStringList{"S1"}));
    EXPECT_EQ(Q::showText(page.state.quantities()), QStringLiteral("Zugeordnete zeigen (1)"));
    page.select({"W2"}, "W2");
    // W2 is selected but not assigned to "b", so there is nothing to remove. Showing the assigned
    // elements replaces the selection with S1, and removing becomes possible.
    EXPECT_FALSE(Q::canRemove(page.state.quantities(), page.state.selection()));
    page.state.showAssigned();
    EXPECT_EQ(page.state.selection(), (QStringList{"S1"}));
    EXPECT_TRUE(Q::canRemove(page.state.quantities(), page.state.selection()));

    // Un-choosing: every element with a take-off is marked, the assigned set is empty.
    page.state.choosePosition("b");
    EXPECT_EQ(page.lastGuids("mark"), (QStringList{"W1", "S1"}));
    EXPECT_EQ(Q::showText(page.state.quantities()), QStringLiteral("Zugeordnete zeigen (0)"));
    EXPECT_EQ(Q::applyText(page.state.quantities()), QStringLiteral("Als LV-Menge übernehmen"));
    EXPECT_FALSE(Q::canApply(page.state.quantities()));

    // GUIDs the model lacks follow those it has, sorted.
    page.state.setPositions({qtyPosition("a", "m3")}, {"zz", "S1", "aa", "W1"});
    page.state.refreshMarks();
    EXPECT_EQ(page.lastGuids("mark"), (QStringList{"W1", "S1", "aa", "zz"}));
}

// With no tender picked yet, the first position's tender is taken, here t2. The reload below
// starts with a position of t1, and still the tender and the choice stay.
TEST(Ifc3dQuantityRules, ReloadsKeepTheChoiceByIdAndTheFirstTender)
{
    QuantityPage page;
    BimLvPosition a = qtyPosition("a", "m3", "t2");
    page.state.setPositions({a, qtyPosition("b", "m3", "t1")}, {});
    EXPECT_EQ(page.state.quantities().tender, std::optional<QString>("t2"));
    page.state.choosePosition("a");
    // `a` is the test's own copy. The state sees the new figures through the next setPositions,
    // where the position is found again by its id.
    a.allQty = 3.25;
    a.quantity = 1.5;
    page.state.setPositions({qtyPosition("b", "m3", "t1"), a}, {});
    ASSERT_TRUE(page.state.quantities().chosen);
    EXPECT_EQ(page.state.quantities().tender, std::optional<QString>("t2"));
    EXPECT_EQ(Q::applyText(page.state.quantities()), QStringLiteral("Als LV-Menge übernehmen (3,25 m3)"));
    EXPECT_TRUE(Q::canApply(page.state.quantities()));
    // The dialog sets the current quantity against the sum of all take-offs with three places,
    // while the button shows two. Both use the unit as the position spells it.
    EXPECT_EQ(Q::applyDialogText(a), QStringLiteral("01.a Mauerwerk Innenwand\n\nLV-Menge 1,500 → 3,250 m3\n"
                                                    "(Summe aller Mengenansätze aus Plänen und Modellen)"));
    // The chosen id is missing from the new list, so the choice is dropped.
    page.state.setPositions({qtyPosition("b", "m3", "t1")}, {});
    EXPECT_FALSE(page.state.quantities().chosen);
}

// Works on a bare Ifc3dQuantityState, since these rules need neither a page nor a model.
TEST(Ifc3dQuantityRules, TendersSearchAndTheLineOfAPosition)
{
    Ifc3dQuantityState q;
    BimLvPosition untitled = qtyPosition("a", "m3", "t2", "Beton C25/30");
    untitled.tenderTitle.clear();
    BimLvPosition modelled = qtyPosition("b", "m2", "t1", "Innenputz");
    modelled.quantity = 12.5;
    modelled.modelCount = 2;
    modelled.modelQty = 3;
    q.positions = {untitled, modelled, qtyPosition("c", "m3", "t2", "Schalung")};
    const auto tenders = Q::tenders(q.positions);
    ASSERT_EQ(tenders.size(), 2);
    // Tenders come in the order of their first position, each once. The title comes from that
    // first position too: "a" has none, so t2 is called "LV" although "c" of the same tender has a
    // title.
    EXPECT_EQ(tenders[0], (std::pair<QString, QString>("t2", "LV")));
    EXPECT_EQ(tenders[1].second, QStringLiteral("Rohbau"));

    // Reads `q` by reference, so each call reflects the tender and search set just before it.
    const auto ids = [&q] {
        QStringList out;
        for (const BimLvPosition& p : Q::visiblePositions(q))
            out << p.id;
        return out;
    };
    EXPECT_EQ(ids(), (QStringList{"a", "b", "c"}));
    q.tender = QStringLiteral("t2");
    EXPECT_EQ(ids(), (QStringList{"a", "c"}));
    // The search ignores case and outer blanks and works within the tender set above. It looks in
    // the short text, and in the number as well, as "01.A" shows next.
    q.search = QStringLiteral("  SCHAL ");
    EXPECT_EQ(ids(), (QStringList{"c"}));
    q.search = QStringLiteral("01.A");
    EXPECT_EQ(ids(), (QStringList{"a"}));

    EXPECT_EQ(Q::positionLine(untitled), QStringLiteral("LV – m3"));
    EXPECT_EQ(Q::positionLine(modelled), QStringLiteral("LV 12,50 m2 · Modell 3,00 m2 (2 Bauteile)"));
    // The snack writes the unit of the kind, m², and not the position's own m2. applySnack below
    // keeps the position's spelling.
    EXPECT_EQ(Q::assignSnack(1, modelled, 2.5, BimQuantityKind::mainArea),
              QStringLiteral("1 Bauteil → 01.b Innenputz: 2,500 m² als Mengenansatz"));
    EXPECT_EQ(Q::removeSnack(1), QStringLiteral("1 Zuordnung entfernt."));
    EXPECT_EQ(Q::removeSnack(0), QStringLiteral("0 Zuordnungen entfernt."));
    EXPECT_EQ(Q::applySnack(modelled, 1234.5), QStringLiteral("LV-Menge 01.b: 1'234,500 m2"));
}

} // namespace
