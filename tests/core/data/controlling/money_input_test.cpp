/*
 * Feeds amounts that are too large, infinite or not a number into invoices, payments, credit
 * notes, reserves, budgets and offers, and checks that each call is refused with its exact message
 * and changes none of the watched tables. The setup creates one project with an active contract
 * and one invoice in review. The cases run one after another against that same state, which works
 * only as long as a refusal writes nothing. At the end the bound itself, 10^13, is accepted and
 * stored.
 */
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_money.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

const QString project = QStringLiteral("p1");
const QString item = QStringLiteral("ZRNV-000001");
constexpr double largest = std::numeric_limits<double>::max();
constexpr double infinite = std::numeric_limits<double>::infinity();
// Every ordered comparison with NaN is false, so a check that only asks whether a value is below
// the minimum or above the maximum would let it through. It needs cases of its own.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Builds the refusal text for a named field. It is compared character by character, so the
// quotation marks, the typographic minus sign and the grouping dots all count.
QString outOfRange(const QString& what)
{
    return QStringLiteral("„%1“ liegt außerhalb des zulässigen Bereichs: erlaubt sind Zahlen zwischen "
                          "−10.000.000.000.000 und 10.000.000.000.000.")
        .arg(what);
}

class MoneyInputTest : public ZarnDatabaseFixture {
protected:
    // The order matters: the base class prepares the database first, and the invoice needs both
    // the imported item and the contract id from the chain.
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        chain = fixture.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"), 100000);
        invoice = costs.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                                QStringLiteral("Abschlag"), 1000, {.status = "in_review"});
    }
    // Everything a refused input could have written.
    QString stored()
    {
        QStringList parts;
        for (const char* table : {"ava_invoices", "ava_invoice_deductions", "ava_invoice_audit_events",
                                  "ava_invoice_payments", "ava_invoice_credit_notes", "controlling_reserve",
                                  "controlling_budget_transfers", "project_cost_control", "ava_offers"}) {
            for (const ZarnRow& row : db().rawQuery(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
                const QVariantMap map(row);
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    parts << QStringLiteral("%1.%2=%3").arg(QLatin1String(table), it.key(), it.value().toString());
            }
        }
        return parts.join(QLatin1Char('\n'));
    }

    // These members are constructed before SetUp runs, so their initializers only pass the service
    // along. The chain and the invoice id are filled in SetUp.
    CostFixture fixture{service(), project};
    CostControllingRepository costs{service()};
    ControllingWorkflowRepository workflow{service()};
    CostFixture::Chain chain;
    QString invoice;
};

TEST_F(MoneyInputTest, AmountsOutsideTheRangeOrNotFiniteAreRefusedBeforeAnythingIsStored)
{
    // Wraps a change into a call that runs later. Each call starts from a fresh review of 1000, so
    // one case cannot affect the next. The change is captured by value because the parameter is
    // gone by the time the inner lambda runs.
    const auto accounting = [&](const std::function<void(AvaInvoiceAccounting&)>& change) {
        return [&, change] {
            AvaInvoiceAccounting values = CostFixture::review(1000);
            change(values);
            costs.updateAvaInvoiceAccounting(invoice, values);
        };
    };
    const ControllingActor anna{QStringLiteral("Anna"), QStringLiteral("local:anna")};
    // The input text only labels a failure. The call is deferred so that the loop can catch its
    // error, and the message is the full text expected.
    struct Case {
        const char* input;
        std::function<void()> call;
        QString message;
    };
    // Values just past the bound stand beside extreme ones: -1.0000001e13 is -10,000,001,000,000,
    // only one million too low.
    const QList<Case> cases{
        {"performance at the largest double", accounting([](auto& v) { v.performanceNet = largest; }),
         outOfRange("Leistung netto")},
        {"performance infinite", accounting([](auto& v) { v.performanceNet = infinite; }),
         outOfRange("Leistung netto")},
        {"performance below -10^13", accounting([](auto& v) { v.performanceNet = -1.0000001e13; }),
         outOfRange("Leistung netto")},
        {"discount", accounting([](auto& v) { v.discountValue = 1e300; }), outOfRange("Nachlass")},
        {"VAT not a number", accounting([&](auto& v) { v.vatPct = nan; }), outOfRange("Umsatzsteuersatz")},
        {"skonto", accounting([](auto& v) { v.skontoValue = -infinite; }), outOfRange("Skonto")},
        {"deduction rate", accounting([](auto& v) {
             v.deductions = {{{"label", "Baustrom"}, {"calc_type", "fixed"}, {"rate", 2e13}}};
         }),
         outOfRange("Abzug Baustrom")},
        {"deduction base", accounting([](auto& v) {
             // The rate of 1 is harmless here. The custom base is what breaks the range, and the
             // message has to name the base, not the deduction.
             v.deductions = {{{"label", "Bauwasser"}, {"basis", "custom"}, {"rate", 1}, {"custom_base", largest}}};
         }),
         outOfRange("Grundlage Abzug Bauwasser")},
        {"deduction that grows out of the range", accounting([](auto& v) {
             // Both numbers lie exactly on the bound and pass on their own. Only the deduction
             // computed from them leaves the range, so derived amounts have to be checked as well
             // as entered ones.
             v.performanceNet = 1e13;
             v.deductions = {{{"label", "Umlage"}, {"rate", 1e13}}};
         }),
         outOfRange("Abzug Umlage")},
        {"new invoice",
         [&] {
             costs.createAvaExecutionEntry(chain.contractId, item, QStringLiteral("invoice"), project,
                                           QStringLiteral("Abschlag"), largest);
         },
         "Bitte einen gültigen Betrag angeben."},
        {"payment",
         [&] {
             // 1e14 is finite and ten times the bound, so a test for finite numbers alone would
             // not refuse it. This call answers with its own wording instead of the range text.
             costs.updateAvaExecutionStatus(QStringLiteral("invoice"), invoice, QStringLiteral("paid"),
                                            {.paidAmount = 1e14});
         },
         "Bitte einen gültigen Zahlbetrag angeben."},
        {"credit note",
         [&] {
             costs.createAvaInvoiceCreditNote(ZarnDateTime::local(2026, 3, 1), QStringLiteral("GS-1"), invoice,
                                              QStringLiteral("Mangel"), largest);
         },
         "Bitte einen gültigen Gutschriftbetrag angeben."},
        {"reserve", [&] { workflow.setReserve(project, 2e13, {}, anna); }, "Bitte einen gültigen Betrag eingeben."},
        {"budget transfer",
         [&] { workflow.requestBudgetTransfer(project, {}, item, largest, QStringLiteral("Mehrmengen"), anna); },
         "Bitte einen gültigen Betrag eingeben."},
        {"kept budget",
         [&] {
             // The map key itself appears in the message, which is why the expected field name is
             // the plain word budget.
             costs.saveProjectCostControl(item, project, {{"budget", infinite}});
         },
         outOfRange("budget")},
        {"offer price", [&] { costs.updateAvaOfferItemPrice(QStringLiteral("offer-item"), largest); },
         outOfRange("Einheitspreis")},
        {"offer discount", [&] { costs.updateAvaOfferDiscount(QStringLiteral("offer"), nan); }, outOfRange("Nachlass")},
    };
    // Taken once for all cases, so anything a refused call leaves behind shows up at that case and
    // at those after it.
    const QString before = stored();
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.call), c.message) << c.input;
        EXPECT_EQ(stored(), before) << c.input;
    }

    // The edge of the range itself is taken.
    EXPECT_TRUE(ZarnMoney::valid(-1e13));
    // The bound is inclusive. 10^13 is below 2^53, so a double holds it exactly and no rounding
    // can push it over the edge.
    costs.updateAvaInvoiceAccounting(invoice, CostFixture::review(1e13));
    EXPECT_DOUBLE_EQ(costs.avaInvoiceAccounting(invoice)->real("performance_net"), 1e13);
}

} // namespace
