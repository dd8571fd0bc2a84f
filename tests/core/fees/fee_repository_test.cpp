/*
 * Runs fee agreements, time entries and invoices through the repository against a test database
 * seeded for project p1, with the current date fixed so that dates and invoice numbers can be
 * compared exactly. Most tests create an invoice and read the stored row back, so they check what
 * was written and not just that the call succeeded. States such as a cancelled or paid invoice or
 * a damaged row are set with direct SQL. Refusals are compared by their German wording, so a
 * changed message breaks tests here, and a row count shows that a refused call stored nothing.
 */
#include "core/data/zarn_async.h"
#include "core/fees/fee_repository.h"
#include "core/util/zarn_task.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/fee_fixture.h"

#include <QObject>
#include <atomic>

namespace {

using ZarnTestDatabase::insertRow;

// The amounts expected below rest on the seed: sia has phases 31 (9,000) and 32 (21,000), time is
// billed by recorded hours, lump has an agreed net of 10,000 without phases, and plain carries no
// VAT. The clock is a member, so it is already fixed when SetUp seeds.
class FeeRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run before the seed writes through its service.
        ZarnDatabaseFixture::SetUp();
        ids = FeeFixture::seed(service(), QStringLiteral("p1"));
    }

    FeeRepository fees{service()};
    FeeFixture::Ids ids;
    // Decides the invoice date, the due date and the year inside new invoice numbers.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 10, 12, 0, 0)};

    ZarnRow invoice(const QString& id) { return fees.invoice(id).value(); }
    qint64 invoiceCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM fee_invoices")).toLongLong(); }
    // An invoice row of the SIA agreement with that number, for the numbering.
    void storedNumber(const QString& number)
    {
        // Goes past the repository so that any number text can be stored, even one the numbering
        // would not produce. The id is derived from the number, so different numbers get different
        // ids.
        insertRow(db(), QStringLiteral("fee_invoices"),
                  {{"id", QStringLiteral("inv-") + number},
                   {"agreement_id", ids.sia},
                   {"project_id", "p1"},
                   {"invoice_no", number},
                   {"status", "draft"}});
    }
};

TEST_F(FeeRepositoryTest, SeededAgreementsReadBackNewestFirst)
{
    const QList<FeeAgreement> list = fees.agreements(QStringLiteral("p1"));
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].code, "HA-04");
    EXPECT_EQ(list[3].code, "HA-01");
    const FeeAgreement& sia = list[3];
    EXPECT_EQ(sia.method, FeeMethod::costSia);
    EXPECT_EQ(sia.status, FeeAgreementStatus::accepted);
    EXPECT_EQ(sia.clientZipCity, "8001 Zürich");
    ASSERT_EQ(sia.phases.size(), 2);
    EXPECT_EQ(sia.phases[1].amount, 21000);
    // 8.1 % of both phases together: 9,000 + 21,000 = 30,000, which gives 2,430.
    EXPECT_EQ(sia.vat(), 2430.00);
    EXPECT_EQ(list[2].parameters.kmRate, 0.70);
    // An unknown id gives an empty result, not an error.
    EXPECT_FALSE(fees.agreement(QStringLiteral("fehlt")));
}

TEST_F(FeeRepositoryTest, ProgressInvoicesBillTheGrowthSinceTheLastOne)
{
    const QString first = fees.createProgressInvoice(ids.sia, false, {{"31", 100}, {"32", 50}});
    const ZarnRow row = invoice(first);
    EXPECT_EQ(row.text("invoice_no"), "RE-2026-001");
    EXPECT_EQ(row.text("kind"), "akonto");
    // Phase 31 at 100 % gives 9,000 and phase 32 at 50 % of 21,000 gives 10,500, together 19,500.
    EXPECT_EQ(row.real("net_amount"), 19500.00);
    EXPECT_EQ(row.real("vat_amount"), 1579.50);
    EXPECT_EQ(row.real("gross_amount"), 21079.50);
    EXPECT_EQ(row.text("invoice_date"), "2026-03-10");
    // Thirty days after the invoice date.
    EXPECT_EQ(row.text("due_date"), "2026-04-09");
    EXPECT_EQ(row.text("progress_json"), R"({"31":100.0,"32":50.0})");
    EXPECT_EQ(row.text("client_email"), "bauherr@example.ch");
    EXPECT_EQ(row.text("agreement_code"), "HA-01");

    // The same progress again leaves a growth of zero, which a progress invoice refuses.
    EXPECT_EQ(errorOf([&] {
                  fees.createProgressInvoice(ids.sia, false, {{"31", 100}, {"32", 50}});
              }),
              "Seit der letzten Rechnung ist kein neuer Leistungsstand dazugekommen.");
    EXPECT_EQ(invoiceCount(), 1);

    // A cancelled invoice and a time invoice leave the growth as it was.
    db().execute(QStringLiteral("UPDATE fee_invoices SET status = 'cancelled' WHERE id = ?"), {first});
    fees.addTime(ids.sia, QDate(2026, 3, 1), {}, {}, {}, 1, 0, 100);
    // The cancelled invoice keeps its number 001, so the next one is 002 and no number is given
    // out twice.
    EXPECT_EQ(invoice(fees.createTimeInvoice(ids.sia)).text("invoice_no"), "RE-2026-002");
    const ZarnRow again = invoice(fees.createProgressInvoice(ids.sia, false, {{"31", 100}, {"32", 50}}));
    EXPECT_EQ(again.real("net_amount"), 19500.00);
    EXPECT_EQ(again.text("invoice_no"), "RE-2026-003");

    // The final invoice bills the rest, then nothing; less when the fee shrank below what was billed.
    const ZarnRow last = invoice(fees.createProgressInvoice(ids.sia, true, {}));
    // A final invoice takes the whole fee as earned, even with an empty progress map. Only the
    // second progress invoice counts as billed before: 30,000 - 19,500 = 10,500.
    EXPECT_EQ(last.text("kind"), "finalInvoice");
    EXPECT_EQ(last.real("earned_net"), 30000.00);
    EXPECT_EQ(last.real("previous_net"), 19500.00);
    EXPECT_EQ(last.real("net_amount"), 10500.00);
    // Unlike a progress invoice, a final invoice with nothing left to bill is created, with zero
    // amounts.
    const ZarnRow zero = invoice(fees.createProgressInvoice(ids.sia, true, {}));
    EXPECT_EQ(zero.real("net_amount"), 0);
    EXPECT_EQ(zero.real("vat_amount"), 0);
    EXPECT_EQ(zero.real("gross_amount"), 0);
    // The new fee is 9,000 + 11,000 = 20,000, so phase 32 counts although it has no "selected"
    // key. Billed so far are 19,500 + 10,500 + 0 = 30,000, hence the credit of 10,000.
    db().execute(
        QStringLiteral("UPDATE fee_agreements SET phases_json = ? WHERE id = ?"),
        {QStringLiteral(R"([{"code":"31","selected":true,"amount":9000},{"code":"32","amount":11000}])"), ids.sia});
    EXPECT_EQ(invoice(fees.createProgressInvoice(ids.sia, true, {})).real("net_amount"), -10000.00);
}

TEST_F(FeeRepositoryTest, ProgressInvoiceRefusals)
{
    EXPECT_EQ(errorOf([&] { fees.createProgressInvoice(QStringLiteral("fehlt"), false, {}); }),
              "Honorar nicht gefunden.");
    // The billing method is refused even for a final invoice, which needs no progress values.
    EXPECT_EQ(errorOf([&] { fees.createProgressInvoice(ids.time, true, {}); }),
              "Bei Zeitaufwand wird nach erfassten Stunden abgerechnet.");
    EXPECT_EQ(errorOf([&] {
                  fees.createProgressInvoice(ids.lump, false, {{"31", 100}});
              }),
              "Für Akontorechnungen braucht das Honorar Phasen mit Beträgen.");
    EXPECT_EQ(invoiceCount(), 0);

    // A lump sum without phases: the final invoice bills the agreed net less what came before.
    EXPECT_EQ(invoice(fees.createProgressInvoice(ids.lump, true, {})).real("net_amount"), 10000.00);
    // The first final invoice already billed the full 10,000 and counts as previous.
    EXPECT_EQ(invoice(fees.createProgressInvoice(ids.lump, true, {})).real("net_amount"), 0);
}

TEST_F(FeeRepositoryTest, TimeInvoiceBillsOpenHoursAndKilometresOnce)
{
    const QString hours = fees.addTime(ids.time, QDate(2026, 3, 2), QStringLiteral(" Sitzung "),
                                       QStringLiteral(" Anna "), {}, 2.5, 0, 120);
    const QString drive = fees.addTime(ids.time, QDate(2026, 3, 3), {}, {}, {}, 0, 35, 120);
    const ZarnRow row = invoice(fees.createTimeInvoice(ids.time));
    EXPECT_EQ(row.text("kind"), "time");
    // A time invoice has no earlier amount to deduct, so earned and net are the same. The VAT is
    // rounded to the cent: 306.65 x 8.1 % = 24.83865 becomes 24.84, and the gross is 306.65 +
    // 24.84 = 331.49.
    EXPECT_EQ(row.real("earned_net"), 306.65);
    EXPECT_EQ(row.real("net_amount"), 306.65);
    EXPECT_EQ(row.real("previous_net"), 0);
    EXPECT_EQ(row.real("vat_amount"), 24.84);
    EXPECT_EQ(row.real("gross_amount"), 331.49);
    EXPECT_EQ(row.text("progress_json"), "{}");
    const ZarnRows entries = fees.timeEntries(ids.time);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].text("id"), drive); // newest day first
    // Person and note were passed with blanks around them and are stored trimmed.
    EXPECT_EQ(entries[1].text("person"), "Anna");
    EXPECT_EQ(entries[1].text("note"), "Sitzung");
    for (const ZarnRow& entry : entries)
        EXPECT_EQ(entry.text("invoice_id"), row.text("id"));
    // With true the list holds open entries only. Invoicing wrote the invoice id into both
    // entries, so none is left, and that same mark makes the next invoice and the deletion below
    // fail.
    EXPECT_TRUE(fees.timeEntries(ids.time, true).isEmpty());

    EXPECT_EQ(errorOf([&] { fees.createTimeInvoice(ids.time); }), "Es gibt keine offenen Stunden oder Kilometer.");
    EXPECT_EQ(errorOf([&] { fees.deleteTime(hours); }), "Bereits verrechnet – nicht mehr löschbar.");
    EXPECT_EQ(fees.timeEntries(ids.time).size(), 2);

    // Without VAT, half an hour at 2.01 is 1.005, billed as 1.01.
    fees.addTime(ids.plain, QDate(2026, 3, 4), {}, {}, {}, 0.5, 0, 2.01);
    // In binary 2.01 lies slightly below its decimal value, so the product is just under 1.005 and
    // rounding it naively would give 1.00.
    const ZarnRow plain = invoice(fees.createTimeInvoice(ids.plain));
    EXPECT_EQ(plain.real("net_amount"), 1.01);
    EXPECT_EQ(plain.real("gross_amount"), 1.01);
}

TEST_F(FeeRepositoryTest, TwoQuickTimeInvoicesBillTheHoursOnce)
{
    fees.addTime(ids.time, QDate(2026, 3, 2), {}, {}, {}, 2.5, 35, 120);
    // Atomic because the two requests may run on different threads.
    std::atomic<int> made = 0;
    std::atomic<int> refused = 0;
    const auto request = [&] {
        try {
            // Each request builds its own repository on the shared database instance, so the hours
            // can't be protected by state inside one repository object.
            FeeRepository(ZarnDatabase::instance()).createTimeInvoice(ids.time);
            ++made;
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.message(), "Es gibt keine offenen Stunden oder Kilometer.");
            ++refused;
        }
    };
    QObject context;
    ZarnAsync::run(
        &context, request, [] {}, [](std::exception_ptr) {});
    ZarnTask::run(nullptr, request, [] {});
    // Both queues must be idle before the counters are read and before this function returns,
    // since the requests refer to its local variables. Which request wins is open, so the test
    // only asks for one success and one refusal.
    ZarnAsync::waitForIdle();
    ZarnTask::waitForIdle();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(invoiceCount(), 1);
}

TEST_F(FeeRepositoryTest, NumbersFollowTheYearsLargestSequence)
{
    EXPECT_EQ(FeeRepository::nextInvoiceNo(db(), QDate(2026, 1, 1)), "RE-2026-001");
    storedNumber(QStringLiteral("RE-2025-417"));
    // Asking for the next number does not reserve it, and the 417 of 2025 does not carry over into
    // 2026.
    EXPECT_EQ(FeeRepository::nextInvoiceNo(db(), QDate(2026, 1, 1)), "RE-2026-001");
    storedNumber(QStringLiteral("RE-2026-999"));
    fees.createProgressInvoice(ids.sia, false, {{"31", 10}});
    EXPECT_EQ(fees.invoices({}, QStringLiteral("p1")).front().text("invoice_no"), "RE-2026-1000");
    // The largest sequence is found by number, not by text: as text "RE-2026-1000" sorts before
    // "RE-2026-999", and 1000 would be given out again.
    EXPECT_EQ(FeeRepository::nextInvoiceNo(db(), QDate(2026, 6, 1)), "RE-2026-1001");

    db().execute(QStringLiteral("DELETE FROM fee_invoices"));
    for (int k = 1; k <= 5; ++k)
        storedNumber(QStringLiteral("RE-2026-00%1").arg(k));
    // A tail that is not a number is passed over, although as text it sorts after the digits.
    storedNumber(QStringLiteral("RE-2026-X"));
    EXPECT_EQ(FeeRepository::nextInvoiceNo(db(), QDate(2026, 6, 1)), "RE-2026-006");

    // Projects share the sequence.
    const FeeFixture::Ids other = FeeFixture::seed(service(), QStringLiteral("p2"));
    EXPECT_EQ(invoice(fees.createProgressInvoice(other.sia, false, {{"31", 10}})).text("invoice_no"), "RE-2026-006");
}

TEST_F(FeeRepositoryTest, SmallOperationsAndTheirRefusals)
{
    EXPECT_EQ(errorOf([&] { fees.addTime(ids.time, QDate(2026, 3, 2), {}, {}, {}, -1, 0, 0); }),
              "Stunden und Kilometer dürfen nicht negativ sein.");
    EXPECT_EQ(errorOf([&] { fees.addTime(ids.time, QDate(2026, 3, 2), {}, {}, {}, 0, -0.5, 0); }),
              "Stunden und Kilometer dürfen nicht negativ sein.");
    // Zero hours and kilometres are accepted and stored as an open entry; only negative values are
    // refused.
    const QString empty = fees.addTime(ids.time, QDate(2026, 3, 2), {}, {}, QStringLiteral("31"), 0, 0, 0);
    EXPECT_EQ(fees.timeEntries(ids.time, true).size(), 1);
    // Deleting an unknown id does nothing and raises no error.
    fees.deleteTime(QStringLiteral("fehlt"));
    fees.deleteTime(empty);
    EXPECT_TRUE(fees.timeEntries(ids.time).isEmpty());

    const QString id = fees.createProgressInvoice(ids.sia, false, {{"31", 100}});
    fees.setReference(id, QStringLiteral("210000000003139471430009017"));
    fees.setPdfPath(id, QStringLiteral("/tmp/RE.pdf"));
    fees.markSent(id);
    EXPECT_EQ(invoice(id).text("status"), "sent");
    EXPECT_EQ(invoice(id).text("reference"), "210000000003139471430009017");
    db().execute(QStringLiteral("UPDATE fee_invoices SET status = 'paid' WHERE id = ?"), {id});
    // Marking as sent must not take a paid invoice back to sent.
    fees.markSent(id);
    EXPECT_EQ(invoice(id).text("status"), "paid");

    fees.setStatus(ids.lump, FeeAgreementStatus::accepted);
    EXPECT_EQ(fees.agreement(ids.lump)->status, FeeAgreementStatus::accepted);
    // Accepting an agreement also stamps the time of acceptance.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT accepted_at FROM fee_agreements WHERE id = ?"), {ids.lump}).isNull());
}

TEST_F(FeeRepositoryTest, RowsReadStrictly)
{
    // Unknown text and null fall back to draft for the status and to akonto for the invoice kind.
    // The comparison is case-sensitive, so "Time" is unknown.
    EXPECT_EQ(FeeAgreementStatusLabel::parse(QStringLiteral("paid")), FeeAgreementStatus::draft);
    EXPECT_EQ(FeeAgreementStatusLabel::parse(QVariant()), FeeAgreementStatus::draft);
    EXPECT_EQ(FeeAgreementStatusLabel::parse(QStringLiteral("closed")), FeeAgreementStatus::closed);
    EXPECT_EQ(FeeInvoiceKindLabel::parse(QStringLiteral("Time")), FeeInvoiceKind::akonto);
    EXPECT_EQ(FeeInvoiceKindLabel::parse(QStringLiteral("finalInvoice")), FeeInvoiceKind::finalInvoice);
    EXPECT_EQ(FeeAgreementStatusLabel::color(FeeAgreementStatus::declined).rgba(), 0xFFC0392B);

    db().execute(QStringLiteral("UPDATE fee_agreements SET status = 'weird' WHERE id = ?"), {ids.lump});
    EXPECT_EQ(fees.agreement(ids.lump)->status, FeeAgreementStatus::draft);
    // Only labels have a fallback. Text in a number column raises an error, and one such row makes
    // the whole project list fail, so that no invoice is worked out from a guessed rate.
    db().execute(QStringLiteral("UPDATE fee_agreements SET vat_percent = 'acht' WHERE id = ?"), {ids.lump});
    EXPECT_NE(errorOf([&] { fees.agreements(QStringLiteral("p1")); }), "<no error>");
    // The VAT rate is repaired in the same statement, which leaves the broken JSON as the sole
    // cause of the error.
    db().execute(QStringLiteral("UPDATE fee_agreements SET vat_percent = 8.1, phases_json = '[{' WHERE id = ?"),
                 {ids.lump});
    EXPECT_NE(errorOf([&] { fees.agreement(ids.lump); }), "<no error>");
}

} // namespace
