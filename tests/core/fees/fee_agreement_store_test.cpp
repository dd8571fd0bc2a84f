/*
 * Checks how fee agreements are stored, changed and deleted, including the calculation that is
 * saved along with them. Saving trims the texts, calculates the fee and writes the sum, the
 * parameters and the phases; saving under an existing id renews the contents but keeps what
 * identifies the agreement. Deletion takes time entries and draft invoices along, unless an
 * invoice has already gone out. The clock is fixed, so the stored times can be compared as exact
 * text. Codes are numbered per project, which is why several projects are set up.
 */
#include "core/data/site_records/local_zone.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_format.h"
#include "support/database_fixture.h"
#include "support/error_of.h"

namespace {

using ZarnTestDatabase::insertProject;
using ZarnTestDatabase::insertRow;

class FeeAgreementStoreTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        insertProject(QStringLiteral("p1"));
        insertProject(QStringLiteral("p2"));
        insertProject(QStringLiteral("p3"));
    }

    FeeRepository fees{service()};
    // Keeps the time at noon UTC for the whole test. It must outlive every save, since the
    // creation, change and offer times come from it.
    ZarnClock::Override clock{ZarnDateTime::utc(2026, 3, 10, 12, 0, 0)};

    // The blanks and the tab around the texts are deliberate: they must be gone after saving.
    // Tests change single fields of this agreement, whose fee follows from the cost base and the
    // hourly rate.
    static FeeAgreement input(const QString& project = QStringLiteral("p1"))
    {
        FeeAgreement in;
        in.projectId = project;
        in.title = QStringLiteral("  Bauleitung ");
        in.clientName = QStringLiteral(" Bauherr Müller\t");
        in.clientCountry = QStringLiteral(" Schweiz ");
        in.method = FeeMethod::costSia;
        in.parameters = FeeParameters().copyWith(
            {.costBase = 1'000'000, .hourlyRate = 140, .expensesPercent = 3, .discountPercent = 5});
        in.phases = FeeCalculator::siaSiteManagement();
        in.vatPercent = 8.1;
        in.validUntil = ZarnDateTime::utc(2026, 4, 9);
        return in;
    }
    ZarnRow row(const QString& id)
    {
        return db()
            .query(QStringLiteral("fee_agreements"), {.where = QStringLiteral("id = ?"), .whereArgs = {id}})
            .value(0);
    }
    // The agreements table is searched by its own id, the dependent tables by agreement_id. SQLite
    // binds values but no table or column names, so those are put into the text.
    qint64 count(const QString& table, const QString& agreementId)
    {
        const QString column = table == u"fee_agreements" ? QStringLiteral("id") : QStringLiteral("agreement_id");
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {agreementId})
            .toLongLong();
    }
    // Id and number are made from agreement and status, so one agreement can have only one invoice
    // of each status here.
    void invoice(const QString& agreementId, const QString& status)
    {
        insertRow(db(), QStringLiteral("fee_invoices"),
                  {{"id", QStringLiteral("inv-%1-%2").arg(agreementId, status)},
                   {"agreement_id", agreementId},
                   {"project_id", "p1"},
                   {"invoice_no", QStringLiteral("RE-%1-%2").arg(agreementId, status)},
                   {"status", status}});
    }
};

TEST_F(FeeAgreementStoreTest, NewAgreementStoresTheCalculationAndItsStartingValues)
{
    const QString id = fees.saveAgreement(input());
    EXPECT_TRUE(id.startsWith(u"fee-"));
    // The part after "fee-" has to be a positive number.
    EXPECT_GT(id.mid(4).toLongLong(), 0);
    const ZarnRow stored = row(id);
    EXPECT_EQ(stored.text("code"), "HA-01");
    EXPECT_EQ(stored.text("status"), "draft");
    EXPECT_EQ(stored.text("project_id"), "p1");
    EXPECT_EQ(stored.text("title"), "Bauleitung");
    EXPECT_EQ(stored.text("client_name"), "Bauherr Müller");
    EXPECT_EQ(stored.text("client_country"), "Schweiz");
    EXPECT_EQ(stored.text("method"), "costSia");
    // The phases add up to 68,126.80 + 10,571.40 = 78,698.20. Less 5 % discount that is 74,763.29,
    // and with 3 % expenses 77,006.19. VAT is stored as a rate and not included.
    EXPECT_EQ(stored.real("net_amount"), 77'006.19);
    EXPECT_EQ(stored.real("vat_percent"), 8.1);
    EXPECT_EQ(stored.text("currency"), "CHF");
    EXPECT_EQ(stored.int64("payment_days"), 30);
    EXPECT_EQ(stored.text("note"), "");
    EXPECT_EQ(stored.text("created_at"), "2026-03-10T12:00:00.000Z");
    EXPECT_EQ(stored.text("updated_at"), "2026-03-10T12:00:00.000Z");
    EXPECT_EQ(stored.text("offer_date"), "2026-03-10T12:00:00.000Z");
    EXPECT_EQ(stored.text("valid_until"), "2026-04-09T00:00:00.000Z");
    // A draft has no acceptance time yet; the column stays null until the status is set to
    // accepted.
    EXPECT_TRUE(stored.value("accepted_at").isNull());

    // Compared as text, so the order of the keys and the form of the numbers, such as 1000000.0,
    // are part of the format. A value that was not given is written as null and must read back as
    // absent.
    EXPECT_EQ(stored.text("parameters_json"),
              R"({"costBase":1000000.0,"z1":0.062,"z2":10.58,"p":null,"n":1.0,"r":1.0,"i":1.0,"s":1.0,"u":1.0,)"
              R"("hourlyRate":140.0,"percent":0.0,"lumpSum":0.0,"expensesPercent":3.0,"kmRate":0.0,)"
              R"("discountPercent":5.0})");
    const ordered_json phases = ZarnJson::parse(stored.text("phases_json"));
    ASSERT_EQ(phases.size(), 7u);
    // ordered_json keeps the keys in the order of the text, which makes their order testable.
    std::vector<std::string> keys;
    for (auto it = phases[5].begin(); it != phases[5].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "name", "share", "selected", "hours", "amount"}));
    // Hours are rounded for storage, but the amount comes from the exact ones: 486.62 × 140 =
    // 68,126.80, while 486.6 × 140 would give 68,124.
    EXPECT_EQ(phases[5]["hours"], 486.6);
    EXPECT_EQ(phases[5]["amount"], 68'126.8);
    EXPECT_EQ(phases[0]["amount"], 0.0);

    const FeeAgreement read = fees.agreement(id).value();
    EXPECT_EQ(read.phases[6].amount, 10'571.40);
    EXPECT_FALSE(read.parameters.p);
}

TEST_F(FeeAgreementStoreTest, CodesCountTheProjectsAgreementsAndNeverRepeatAfterADeletion)
{
    QStringList codes;
    // Numbers are padded to two digits and simply grow longer from 100 on.
    for (int k = 1; k <= 100; ++k)
        codes << row(fees.saveAgreement(input())).text("code");
    EXPECT_EQ(codes[0], "HA-01");
    EXPECT_EQ(codes[8], "HA-09");
    EXPECT_EQ(codes[9], "HA-10");
    EXPECT_EQ(codes[99], "HA-100");
    // Another project counts on its own.
    EXPECT_EQ(row(fees.saveAgreement(input(QStringLiteral("p2")))).text("code"), "HA-01");

    // With HA-01 deleted beside HA-02, the count alone would give a second HA-02.
    const QString first = fees.saveAgreement(input(QStringLiteral("p3")));
    fees.saveAgreement(input(QStringLiteral("p3")));
    fees.deleteAgreement(first);
    EXPECT_EQ(row(fees.saveAgreement(input(QStringLiteral("p3")))).text("code"), "HA-03");
}

TEST_F(FeeAgreementStoreTest, SavingAgainKeepsCodeStatusAndCreationAndRenewsTheOffer)
{
    const QString id = fees.saveAgreement(input());
    fees.setStatus(id, FeeAgreementStatus::accepted);
    // Goes past the repository to set the status back and add a note while the acceptance time
    // stays. The next save must then keep status and acceptance time but replace the note.
    db().execute(QStringLiteral("UPDATE fee_agreements SET status = 'offered', note = 'Notiz' WHERE id = ?"), {id});
    const QString acceptedAt = row(id).text("accepted_at");

    // Names another project on purpose; the stored agreement has to stay with p1.
    FeeAgreement changed = input(QStringLiteral("p2"));
    changed.id = id;
    changed.title = QStringLiteral("Gesamtleitung");
    // After a switch from the time method the entered hours are gone.
    changed.method = FeeMethod::costPercent;
    changed.parameters = changed.parameters.copyWith({.percent = 12, .expensesPercent = 0, .discountPercent = 0});
    for (FeePhase& phase : changed.phases)
        phase = phase.copyWith({.hours = 40});
    changed.paymentDays = 60;
    // Two days later, so a renewed time can be told from a kept one: offer and change time move,
    // creation does not.
    const ZarnClock::Override later(ZarnDateTime::utc(2026, 3, 12, 8, 30, 0));
    EXPECT_EQ(fees.saveAgreement(changed), id);

    const ZarnRow stored = row(id);
    EXPECT_EQ(stored.text("code"), "HA-01");
    EXPECT_EQ(stored.text("status"), "offered");
    EXPECT_EQ(stored.text("project_id"), "p1");
    EXPECT_EQ(stored.text("created_at"), "2026-03-10T12:00:00.000Z");
    EXPECT_EQ(stored.text("accepted_at"), acceptedAt);
    EXPECT_EQ(stored.text("offer_date"), "2026-03-12T08:30:00.000Z");
    EXPECT_EQ(stored.text("updated_at"), "2026-03-12T08:30:00.000Z");
    EXPECT_EQ(stored.text("note"), "");
    EXPECT_EQ(stored.text("title"), "Gesamtleitung");
    EXPECT_EQ(stored.int64("payment_days"), 60);
    // 12 % of 1,000,000 is 120,000, and the selected phases make up 33.5 % of it. Discount and
    // expenses are both 0.
    EXPECT_EQ(stored.real("net_amount"), 40'200.00);
    const FeeAgreement read = fees.agreement(id).value();
    for (const FeePhase& phase : read.phases)
        EXPECT_EQ(phase.hours, 0) << phase.code.toStdString();

    // An id that is gone writes nothing and is still returned.
    changed.id = QStringLiteral("fee-1");
    EXPECT_EQ(fees.saveAgreement(changed), "fee-1");
    EXPECT_EQ(count(QStringLiteral("fee_agreements"), QStringLiteral("fee-1")), 0);
}

TEST_F(FeeAgreementStoreTest, LumpWithoutSelectedPhasesStoresTheLumpLessDiscountPlusExpenses)
{
    FeeAgreement lump = input();
    lump.method = FeeMethod::lump;
    // Expenses are charged on the lump after discount, so 3 % of 9,500 is 285, not 300.
    lump.parameters = FeeParameters().copyWith({.lumpSum = 10'000, .expensesPercent = 3, .discountPercent = 5});
    // With no phase selected there is nothing to spread the lump over. The phase amounts stay 0,
    // yet the agreement carries the full sum.
    for (FeePhase& phase : lump.phases)
        phase = phase.copyWith({.selected = false});
    const QString id = fees.saveAgreement(lump);
    // 10,000 − 500 + 285.
    EXPECT_EQ(row(id).real("net_amount"), 9'785.00);
    const FeeAgreement read = fees.agreement(id).value();
    for (const FeePhase& phase : read.phases)
        EXPECT_EQ(phase.amount, 0) << phase.code.toStdString();
}

TEST_F(FeeAgreementStoreTest, ValidityIsTheLocalDayStoredInUtc)
{
    // The Berlin zone has to last to the end of the test, because both parsing the date and
    // showing it again depend on local time.
    const LocalZone berlin;
    FeeAgreement in = input();
    in.validUntil = ZarnFormat::parseDate(QStringLiteral("05.03.2026")).value();
    const QString id = fees.saveAgreement(in);
    // Midnight of 5 March in Berlin is an hour ahead of UTC, as summer time has not begun, so the
    // stored day is the 4th at 23:00.
    EXPECT_TRUE(row(id).text("valid_until").startsWith(u"2026-03-04T23:00:00"))
        << row(id).text("valid_until").toStdString();
    EXPECT_TRUE(row(id).text("valid_until").endsWith(u'Z'));
    EXPECT_EQ(ZarnFormat::date(fees.agreement(id)->validUntil.value()), "05.03.2026");
}

TEST_F(FeeAgreementStoreTest, IssuedInvoicesBlockTheDeletion)
{
    // A cancelled invoice counts as issued too. One such invoice is enough, even with a draft
    // beside it.
    for (const char* status : {"sent", "paid", "cancelled"}) {
        const QString id = fees.saveAgreement(input());
        invoice(id, QStringLiteral("draft"));
        invoice(id, QString::fromLatin1(status));
        fees.addTime(id, QDate(2026, 3, 2), {}, {}, QStringLiteral("52"), 4, 0, 140);
        EXPECT_EQ(errorOf([&] { fees.deleteAgreement(id); }),
                  "Zu diesem Honorar gibt es bereits versendete Rechnungen – es kann nicht gelöscht werden.")
            << status;
        // The refusal must come before anything is removed: the agreement, both invoices and the
        // time entry are all still there.
        EXPECT_EQ(count(QStringLiteral("fee_agreements"), id), 1) << status;
        EXPECT_EQ(count(QStringLiteral("fee_invoices"), id), 2) << status;
        EXPECT_EQ(count(QStringLiteral("fee_time_entries"), id), 1) << status;
    }
}

TEST_F(FeeAgreementStoreTest, DeletionTakesTimeEntriesAndDraftInvoicesAlong)
{
    const QString id = fees.saveAgreement(input());
    const QString other = fees.saveAgreement(input());
    invoice(id, QStringLiteral("draft"));
    // A sent invoice blocks only its own agreement, and it must survive the deletion of the
    // neighbour.
    invoice(other, QStringLiteral("sent"));
    fees.addTime(id, QDate(2026, 3, 2), {}, {}, QStringLiteral("52"), 4, 12, 140);
    fees.deleteAgreement(id);
    EXPECT_EQ(count(QStringLiteral("fee_agreements"), id), 0);
    EXPECT_EQ(count(QStringLiteral("fee_invoices"), id), 0);
    EXPECT_EQ(count(QStringLiteral("fee_time_entries"), id), 0);
    EXPECT_EQ(count(QStringLiteral("fee_invoices"), other), 1);
    // An unknown id is no error.
    fees.deleteAgreement(QStringLiteral("fee-1"));
}

TEST_F(FeeAgreementStoreTest, CostBaseSumsBudgetsAndCalculationsOfTheProject)
{
    // Without any rows both sums are 0, not an error.
    FeeCostBase none = fees.costBaseSuggestion(QStringLiteral("p1"));
    EXPECT_EQ(none.budget, 0);
    EXPECT_EQ(none.calculation, 0);
    int item = 0;
    // Project p1 has two items, 500,000 + 350,000 = 850,000. The values of p2 must not enter, and
    // budget and calculation are summed apart, so the budget stays 0.
    for (const auto& [project, budget, calculation] :
         {std::tuple{"p1", 0.0, 500'000.0}, std::tuple{"p1", 0.0, 350'000.0}, std::tuple{"p2", 90'000.0, 1.0}}) {
        const QString costItem = QStringLiteral("item-%1").arg(++item);
        // The cost item comes first, because the control row refers to its id. The running number
        // keeps the ids distinct across projects.
        insertRow(db(), QStringLiteral("zarn_cost_items"), {{"zarn_id", costItem}, {"name", costItem}});
        insertRow(
            db(), QStringLiteral("project_cost_control"),
            {{"project_id", project}, {"zarn_id", costItem}, {"budget", budget}, {"cost_calculation", calculation}});
    }
    const FeeCostBase base = fees.costBaseSuggestion(QStringLiteral("p1"));
    EXPECT_EQ(base.budget, 0);
    EXPECT_EQ(base.calculation, 850'000);
}

} // namespace
