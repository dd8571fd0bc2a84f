/*
 * Checks how damage done by one contractor is charged to another: the form rules that turn typed
 * text into an amount and refuse incomplete entries, then the stored result. One allocation writes
 * two change orders, a positive claim on the damaged firm's contract and a negative charge on the
 * causer's, and a link that joins them. From then on the link carries status changes between the
 * two and supplies the data for the letter to the causer. Notices about that letter are recorded
 * against the charge and start as drafts. The database tests share a project with two contracts
 * and three change orders, and the expected numbers depend on that setup.
 */
#include "core/ava/damage_allocation.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_database.h"
#include "core/templates/template_store.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;
const QString earthwork = QStringLiteral("ZRNV-000001");
const QString screed = QStringLiteral("ZRNV-000002");
const QString plaster = QStringLiteral("ZRNV-000003");

TEST(DamageAllocationRulesTest, AmountsAreReadAsEveryAmountOfThePages)
{
    // The same dot is read in two ways: in "1.234" three digits follow it and it groups thousands,
    // giving 1234, while in "1234.5" it is the decimal point. Zero and negative amounts are still
    // numbers here, since refusing them is the task of check(). Text without a number gives no
    // value rather than 0, so a caller can tell the two apart.
    const std::vector<std::pair<QString, std::optional<double>>> cases{
        {QStringLiteral("1.234,50 €"), 1234.5}, {QStringLiteral("CHF 500"), 500.0},
        {QStringLiteral("1234.5"), 1234.5},     {QStringLiteral("1.234"), 1234.0},
        {QStringLiteral(" 12 000 "), 12000.0},  {QStringLiteral("0"), 0.0},
        {QStringLiteral("-5"), -5.0},           {QStringLiteral("abc"), std::nullopt},
        {QStringLiteral("€"), std::nullopt},    {QString(), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DamageAllocationRules::parseAmount(text), expected) << text.toStdString();
}

TEST(DamageAllocationRulesTest, TheFourChecksComeInTheirOrder)
{
    // The form starts with every check failing at once: same contract on both sides, amount 0, no
    // title, no cause, no cost position. Each step below repairs just the fault that was named, so
    // the next message proves which check comes next.
    DamageAllocationForm form{QStringLiteral("a"), QStringLiteral("a"), QString(), QStringLiteral("0"), QString(), {}};
    EXPECT_EQ(DamageAllocationRules::check(form), "Geschädigte Firma und Verursacher müssen verschieden sein.");
    form.chargeContractId = QStringLiteral("c");
    // Text that is no number gets the same message as 0 or a negative amount, so parseAmount()
    // returning no value must not slip past the comparison with 0.
    for (const QString& amount : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("abc")}) {
        form.amountText = amount;
        EXPECT_EQ(DamageAllocationRules::check(form), "Bitte einen Betrag größer als 0 eingeben.");
    }
    form.amountText = QStringLiteral("1.234,50 €");
    form.title = QStringLiteral("Estrich erneuern");
    // The title is filled by now, so the message can only come from the cause: a text of blanks
    // counts as empty.
    form.cause = QStringLiteral("  ");
    EXPECT_EQ(DamageAllocationRules::check(form), "Bezeichnung und Schadensursache ausfüllen.");
    form.cause = QStringLiteral("Leitung angebohrt");
    EXPECT_EQ(DamageAllocationRules::check(form), "Bitte eine Kostenposition zuordnen.");
    // An id with empty texts is enough here; the check asks whether a position was chosen. The
    // empty message means the form is accepted.
    form.costPosition = CostPositionOption{screed, {}, {}, 0};
    EXPECT_EQ(DamageAllocationRules::check(form), "");
}

// Gives each test a damaged firm and a causer with known contract items and numbers. The member
// initialisers call service() before SetUp runs, so the base class must be able to provide it from
// construction on.
class DamageAllocationTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{earthwork, "Erdbau"}, {screed, "Estrich"}, {plaster, "Putz"}});
        fixture.project(QStringLiteral("24-001"), QStringLiteral("Wohnbau Nord"));
        damaged = fixture.contract(QStringLiteral("active"), QStringLiteral("Estrich Huber"), 50000);
        causer = fixture.contract(QStringLiteral("active"), QStringLiteral("Installateur Berger"), 80000);
        // Plaster is split over two items on purpose: 20000 + 15000 = 35000 beats earthwork's
        // 30000, though earthwork is the largest single item. Code that took the largest item
        // instead of the largest sum would pick the wrong position. The damaged firm's contract
        // gets no item at all, which covers the case without a main position.
        fixture.contractItem(causer, plaster, 20000);
        fixture.contractItem(causer, earthwork, 30000);
        fixture.contractItem(causer, plaster, 15000);
        // The address is written straight to the bidder's row, and for this firm alone. Other
        // firms created by the tests stay without one.
        db().execute(QStringLiteral("UPDATE ava_bidders SET email = 'office@berger.at' WHERE name = ?"),
                     {QStringLiteral("Installateur Berger")});
        // These three orders use up the first numbers, so the next allocation gets NT-004 and
        // NT-005. Adding or removing one here shifts the codes expected in several tests.
        for (int i = 0; i < 3; ++i)
            fixture.changeOrder(damaged, QStringLiteral("open"), screed, 100);
    }

    // Title and cause carry blanks at their ends, which must be gone in the stored texts. The
    // values are given in the member order of DamageAllocationInput, so a change to that order
    // must be followed here.
    DamageAllocationInput input(const QString& status = QStringLiteral("open")) const
    {
        return {project,
                damaged.contractId,
                causer.contractId,
                QStringLiteral("  Estrich erneuern "),
                QStringLiteral(" Leitung im Bad angebohrt "),
                screed,
                1234.5,
                status};
    }
    // The id must belong to an order that has an item: the inner join gives no row otherwise, and
    // front() needs one. The item's amount gets its own name because c.* already brings a column
    // called amount.
    ZarnRow changeOrder(const QString& id) const
    {
        return db()
            .rawQuery(QStringLiteral("SELECT c.*, i.zarn_id, i.amount AS item_amount FROM ava_change_orders c "
                                     "JOIN ava_change_order_items i ON i.change_order_id = c.id WHERE c.id = ?"),
                      {id})
            .front();
    }
    // A table name cannot be a bound parameter, so it is joined into the statement; the callers
    // pass literals.
    qint64 count(const QString& table) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    CostFixture fixture{service(), project};
    CostControllingRepository costs{service()};
    ControllingWorkflowRepository workflow{service()};
    const ControllingActor actor{QStringLiteral("Anna Bauleitung"), QStringLiteral("local:anna")};
    CostFixture::Chain damaged;
    CostFixture::Chain causer;
};

TEST_F(DamageAllocationTest, TheClaimAndItsChargeAreNumberedTitledNotedAndLinked)
{
    // The position is chosen by the sum per cost item, and a contract without items yields no
    // value instead of an arbitrary position.
    EXPECT_EQ(workflow.mainZarnIdOfContract(causer.contractId), plaster);
    EXPECT_EQ(workflow.mainZarnIdOfContract(damaged.contractId), std::nullopt);
    const DamageAllocationIds ids = workflow.createDamageAllocation(input(), actor);

    const ZarnRow claim = changeOrder(ids.claimId);
    // The claim goes to the damaged firm's contract on the position chosen in the input. Its title
    // and note name the causer, so they need data from the other contract.
    EXPECT_EQ(claim.text("code"), "NT-004");
    EXPECT_EQ(claim.text("contract_id"), damaged.contractId);
    EXPECT_EQ(claim.text("title"), "Estrich erneuern (Schaden durch Installateur Berger)");
    EXPECT_DOUBLE_EQ(claim.real("amount"), 1234.5);
    EXPECT_EQ(claim.text("zarn_id"), screed);
    EXPECT_EQ(claim.text("status"), "open");
    EXPECT_EQ(claim.text("note"), "Schadensursache: Leitung im Bad angebohrt\nUmgelegt auf Installateur Berger.");

    // The charge mirrors the claim on the causer's contract, so the two amounts add up to 0. Its
    // title and note quote NT-004, which means the claim must have its number before the charge is
    // written. The causer had no orders yet and still gets NT-005: numbers do not start again for
    // each contract.
    const ZarnRow charge = changeOrder(ids.chargeId);
    EXPECT_EQ(charge.text("code"), "NT-005");
    EXPECT_EQ(charge.text("contract_id"), causer.contractId);
    EXPECT_EQ(charge.text("title"), "Belastung: Estrich erneuern (Umlage NT-004)");
    EXPECT_DOUBLE_EQ(charge.real("amount"), -1234.5);
    EXPECT_DOUBLE_EQ(charge.real("item_amount"), -1234.5);
    // The causer's cost item with the largest contract total (35 000 on two items), not the chosen one.
    EXPECT_EQ(charge.text("zarn_id"), plaster);
    EXPECT_EQ(charge.text("note"), "Schadensursache: Leitung im Bad angebohrt\nAbzug in der Schlussrechnung. "
                                   "Nachtrag NT-004 von Estrich Huber.");
    // Claim, charge and link must show one and the same time, here and in created_at below.
    // Reading the clock anew for each write could make them differ.
    EXPECT_EQ(charge.text("updated_at"), claim.text("updated_at"));

    // A link row brings the codes, amounts, companies and address of both sides along, so the page
    // and the letter can work without further queries.
    const ZarnRows links = workflow.damageLinks(project);
    ASSERT_EQ(links.size(), 1);
    const ZarnRow& link = links.front();
    EXPECT_TRUE(link.text("id").startsWith("change-link-"));
    EXPECT_EQ(link.text("claim_change_id"), ids.claimId);
    EXPECT_EQ(link.text("charge_change_id"), ids.chargeId);
    EXPECT_EQ(link.text("kind"), "damage");
    EXPECT_EQ(link.text("cause"), "Leitung im Bad angebohrt");
    EXPECT_EQ(link.text("created_by"), "Anna Bauleitung");
    EXPECT_EQ(link.text("created_at"), claim.text("updated_at"));
    EXPECT_EQ(link.text("claim_code"), "NT-004");
    EXPECT_EQ(link.text("charge_code"), "NT-005");
    EXPECT_DOUBLE_EQ(link.real("claim_amount"), 1234.5);
    EXPECT_DOUBLE_EQ(link.real("charge_amount"), -1234.5);
    EXPECT_EQ(link.text("charge_status"), "open");
    EXPECT_EQ(link.text("charge_contract_id"), causer.contractId);
    EXPECT_EQ(link.text("claim_company"), "Estrich Huber");
    EXPECT_EQ(link.text("charge_company"), "Installateur Berger");
    EXPECT_EQ(link.text("charge_email"), "office@berger.at");
}

TEST_F(DamageAllocationTest, ApprovedTogetherAndTheStatusOfEitherMovesTheOther)
{
    // The status in the input applies to both orders. Afterwards one update goes through the claim
    // and one through the charge, to prove both directions. They are made through the cost
    // repository, not the one that created the link, so the pair must be found from the stored
    // link.
    const DamageAllocationIds ids = workflow.createDamageAllocation(input(QStringLiteral("approved")), actor);
    EXPECT_EQ(changeOrder(ids.claimId).text("status"), "approved");
    EXPECT_EQ(changeOrder(ids.chargeId).text("status"), "approved");
    costs.updateAvaExecutionStatus(QStringLiteral("change"), ids.claimId, QStringLiteral("rejected"));
    EXPECT_EQ(changeOrder(ids.chargeId).text("status"), "rejected");
    costs.updateAvaExecutionStatus(QStringLiteral("change"), ids.chargeId, QStringLiteral("approved"));
    EXPECT_EQ(changeOrder(ids.claimId).text("status"), "approved");
    EXPECT_EQ(changeOrder(ids.claimId).text("updated_at"), changeOrder(ids.chargeId).text("updated_at"));
}

TEST_F(DamageAllocationTest, ACauserWithoutCostItemsIsChargedOnTheChosenPosition)
{
    // Without contract items there is no main position, and the charge falls back on the screed
    // position chosen for the claim. This firm also has no address, which must read as empty text.
    const CostFixture::Chain bare = fixture.contract(QStringLiteral("active"), QStringLiteral("Maler Roth"), 1000);
    DamageAllocationInput allocation = input();
    allocation.chargeContractId = bare.contractId;
    const DamageAllocationIds ids = workflow.createDamageAllocation(allocation, actor);
    EXPECT_EQ(changeOrder(ids.chargeId).text("zarn_id"), screed);
    EXPECT_EQ(workflow.damageLinks(project).front().text("charge_email"), "");
}

TEST_F(DamageAllocationTest, ARefusalOrALateFailureLeavesNothing)
{
    const qint64 before = count(QStringLiteral("ava_change_orders"));
    struct Case {
        std::function<void(DamageAllocationInput&)> change;
        QString message;
    };
    // The NaN case matters because every comparison with NaN is false: a test for "amount <= 0"
    // alone would let it through. The checks must therefore ask for an amount greater than 0.
    const std::vector<Case> cases{
        {[](DamageAllocationInput& i) { i.amount = 0; }, "Der Nachtragsbetrag muss größer als 0 sein."},
        {[](DamageAllocationInput& i) { i.amount = -5; }, "Der Nachtragsbetrag muss größer als 0 sein."},
        {[](DamageAllocationInput& i) { i.amount = std::nan(""); }, "Der Nachtragsbetrag muss größer als 0 sein."},
        {[&](DamageAllocationInput& i) { i.chargeContractId = i.claimContractId; },
         "Geschädigte Firma und Verursacher müssen verschiedene Aufträge sein."},
        {[](DamageAllocationInput& i) { i.cause = QStringLiteral(" "); },
         "Titel und Schadensursache sind erforderlich."},
        // The claim is written, then the charge fails: the claim goes too.
        {[](DamageAllocationInput& i) { i.chargeContractId = QStringLiteral("fehlt"); },
         "Der Vertrag „fehlt“ wurde nicht gefunden."},
        {[](DamageAllocationInput& i) { i.zarnId = QStringLiteral("ZRNV-999999"); },
         "Die Kostenposition „ZRNV-999999“ wurde nicht gefunden."},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid input, so its one change is the sole reason for the
        // refusal.
        DamageAllocationInput allocation = input();
        c.change(allocation);
        EXPECT_EQ(errorOf([&] { workflow.createDamageAllocation(allocation, actor); }), c.message);
        // The count stays at the three orders from SetUp, which shows that neither half of the
        // pair was kept.
        EXPECT_EQ(count(QStringLiteral("ava_change_orders")), before) << c.message.toStdString();
        EXPECT_EQ(count(QStringLiteral("ava_change_order_links")), 0);
    }
    // The next allocation still takes the fourth and fifth number.
    EXPECT_EQ(changeOrder(workflow.createDamageAllocation(input(), actor).claimId).text("code"), "NT-004");
}

TEST_F(DamageAllocationTest, NoticesAreDraftsUntilMarkedAsSent)
{
    const DamageAllocationIds ids = workflow.createDamageAllocation(input(), actor);
    EXPECT_TRUE(workflow.notices(project).isEmpty());
    // The second notice below has neither address, subject nor files, so these are optional for a
    // draft.
    const QString first = workflow.recordNotice({project, ids.chargeId, QStringLiteral("Installateur Berger"),
                                                 QStringLiteral("office@berger.at"), QStringLiteral("Betreff"),
                                                 QStringLiteral("/b/a.pdf"), QStringLiteral("/b/a.eml")},
                                                actor);
    const QString second =
        workflow.recordNotice({project, ids.chargeId, QStringLiteral("Berger"), {}, {}, {}, {}}, actor);
    EXPECT_TRUE(first.startsWith("notice-"));
    const ZarnRows notices = workflow.notices(project);
    ASSERT_EQ(notices.size(), 2);
    // The latest notice comes first, so the first one recorded stands at index 1.
    EXPECT_EQ(notices[0].text("id"), second);
    const ZarnRow& notice = notices[1];
    EXPECT_EQ(notice.text("status"), "draft");
    EXPECT_EQ(notice.text("change_order_id"), ids.chargeId);
    EXPECT_EQ(notice.text("recipient"), "Installateur Berger");
    EXPECT_EQ(notice.text("email"), "office@berger.at");
    EXPECT_EQ(notice.text("pdf_path"), "/b/a.pdf");
    EXPECT_EQ(notice.text("eml_path"), "/b/a.eml");
    EXPECT_EQ(notice.text("created_by"), "Anna Bauleitung");
    EXPECT_FALSE(notice.optText("sent_at"));

    // Another person than the creator marks it, which keeps sent_by and created_by apart. The
    // notice is still at index 1 afterwards: sending does not change the order.
    workflow.markNoticeSent(first, {QStringLiteral("Bernd"), QStringLiteral("local:bernd")});
    const ZarnRow sent = workflow.notices(project)[1];
    EXPECT_EQ(sent.text("status"), "sent");
    EXPECT_EQ(sent.text("sent_by"), "Bernd");
    EXPECT_TRUE(ZarnDateTime::parse(sent.text("sent_at")));
    EXPECT_EQ(errorOf([&] { workflow.markNoticeSent(QStringLiteral("notice-0"), actor); }),
              "Die Mitteilung wurde nicht gefunden.");
    // A deleted charge leaves its notices without a change order.
    db().execute(QStringLiteral("DELETE FROM ava_change_orders WHERE id = ?"), {ids.chargeId});
    EXPECT_FALSE(workflow.notices(project)[1].optText("change_order_id"));
    // The notice outlives the charge, but the link is no longer listed, as it has lost one of its
    // two sides.
    EXPECT_TRUE(workflow.damageLinks(project).isEmpty());
}

TEST_F(DamageAllocationTest, TheLetterIsFilledFromTheLink)
{
    workflow.createDamageAllocation(input(), actor);
    const ZarnRow link = workflow.damageLinks(project).front();
    const DamageProject site{project, QStringLiteral("Wohnbau Nord"), QStringLiteral("24-001")};
    // Blanks inside the braces are ignored, so "{ Nachtrag }" becomes NT-004, and the amount
    // 1234.5 is written as "1.234,50 €". A name that is not known stays in the text with its
    // braces, where the writer can see it.
    const DamageNoticeDraft draft =
        DamageNoticeDraft::of(link, site, QStringLiteral("Anna"),
                              QStringLiteral("{ Nachtrag } über {Betrag} von {Geschädigte Firma}, "
                                             "{Belastung}: {Schadensursache}. {Unbekannt} {Absender}"));
    EXPECT_EQ(draft.recipient, "Installateur Berger");
    EXPECT_EQ(draft.email, "office@berger.at");
    EXPECT_EQ(draft.chargeCode, "NT-005");
    EXPECT_EQ(draft.subject, "Mitteilung Kostenbelastung – 24-001 Wohnbau Nord – NT-005");
    EXPECT_EQ(draft.body, "NT-004 über 1.234,50 € von Estrich Huber, NT-005: Leitung im Bad angebohrt. "
                          "{Unbekannt} Anna");
    // The built-in template must use known placeholders only. Since unknown ones are left
    // standing, a single remaining brace would reveal a name that of() does not fill.
    const QString builtIn = DamageNoticeDraft::of(link, site, QStringLiteral("Anna"),
                                                  TemplateStore::byId("mitteilung_schadensumlage").defaultText)
                                .body;
    EXPECT_TRUE(builtIn.contains("beim Bauvorhaben 24-001 Wohnbau Nord wurde folgender Schaden"));
    EXPECT_TRUE(builtIn.endsWith("Mit freundlichen Grüßen\nAnna"));
    EXPECT_FALSE(builtIn.contains('{'));
}

} // namespace
