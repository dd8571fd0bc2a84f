/*
 * Checks which invoices and credit notes become bookings and what these contain, then how an
 * export is remembered. Tests put rows straight into the tables, collect a period and compare the
 * results as "source:id" strings, so their order is checked as well. An export leaves two kinds of
 * mark: a log row for each source type and id, which a collect with onlyNew obeys, and a time on
 * the fee invoice itself, which FeeRepository sets. Setting one does not set the other here.
 */
#include "core/accounting/accounting_repository.h"
#include "core/data/workspace/workspace_repository.h"
#include "core/fees/fee_repository.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/fee_fixture.h"

namespace {

using ZarnTestDatabase::insertRow;

// One project with a fee agreement for the outgoing side and a contractor's contract for the
// incoming side; the tests add the invoices.
class AccountingRepositoryTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // This code comes back in the bookings as the cost centre and within the text of a fee
        // invoice; the contract's name below comes back as the partner.
        cost.project(QStringLiteral("24-001"));
        agreements = FeeFixture::seed(service(), QStringLiteral("p1"));
        chain = cost.contract(QStringLiteral("active"), QStringLiteral("Muster Bau AG"));
    }

    // A fee invoice of the SIA agreement ("Bauleitung").
    void feeInvoice(const QString& id, const QString& date, const QString& status = QStringLiteral("sent"),
                    QVariantMap values = {})
    {
        // Insert overwrites, so id, date and status come from the arguments even if values holds
        // them as well.
        values.insert(QStringLiteral("id"), id);
        values.insert(QStringLiteral("agreement_id"), agreements.sia);
        values.insert(QStringLiteral("project_id"), QStringLiteral("p1"));
        // The default number is made from the id, so invoices of one test get different numbers
        // unless a test sets its own.
        if (!values.contains(QStringLiteral("invoice_no")))
            values.insert(QStringLiteral("invoice_no"), QStringLiteral("RE-") + id);
        values.insert(QStringLiteral("invoice_date"), date);
        values.insert(QStringLiteral("status"), status);
        insertRow(db(), QStringLiteral("fee_invoices"), values);
    }
    // A contractor invoice of the contract with a net of 1000 unless given.
    QString avaInvoice(const QString& date, const QString& status = QStringLiteral("approved"), QVariantMap values = {})
    {
        values.insert(QStringLiteral("invoice_date"), date);
        // Gives back the id that the cost fixture assigned; the tests need it to name the line
        // they expect.
        return cost.invoice(chain, status, {}, 1000, values);
    }
    void exported(const QString& sourceType, const QString& id)
    {
        // Writes the log row by hand, so the tests of collecting don't depend on markExported. No
        // file name is given, as the filter looks at source type and id.
        db().insert(QStringLiteral("accounting_export_log"),
                    {{QStringLiteral("source_type"), sourceType},
                     {QStringLiteral("source_id"), id},
                     {QStringLiteral("exported_at"), QStringLiteral("2026-03-01T00:00:00Z")}});
    }
    QList<CollectedBooking> collect(const AccountingSelection& selection = {},
                                    const ZarnDateTime& to = ZarnDateTime::local(2026, 12, 31))
    {
        // The start is fixed at 1 January 2026; a test that needs another one calls the repository
        // itself.
        return accounting.collect(ZarnDateTime::local(2026, 1, 1), to, selection, AccountingSettings());
    }
    static QStringList ids(const QList<CollectedBooking>& lines)
    {
        QStringList list;
        // The source type has to be part of the string, because a fee invoice and a contractor
        // invoice may have the same id.
        for (const CollectedBooking& line : lines)
            list << line.sourceType + u':' + line.sourceId;
        return list;
    }

    CostFixture cost{service(), QStringLiteral("p1")};
    FeeFixture::Ids agreements;
    CostFixture::Chain chain;
    AccountingRepository accounting{service(), WorkspaceRepository(service())};
};

TEST_F(AccountingRepositoryTest, BothSwitchesOffRunNoQuery)
{
    // There is an invoice to find, so the empty result below can't come from an empty table.
    feeInvoice(QStringLiteral("f1"), QStringLiteral("2026-03-01"));
    // Without the invoice tables any query fails, so an empty answer shows none ran.
    db().execute(QStringLiteral("ALTER TABLE fee_invoices RENAME TO fee_invoices_away"));
    db().execute(QStringLiteral("ALTER TABLE ava_invoices RENAME TO ava_invoices_away"));
    EXPECT_TRUE(collect({.outgoing = false, .incoming = false}).isEmpty());
    // The counter-check: with one switch on, the renamed table does raise an error, so the empty
    // list above really means that nothing was queried.
    EXPECT_FALSE(errorOf([&] { collect({.outgoing = true, .incoming = false}); }).isEmpty());
}

TEST_F(AccountingRepositoryTest, PeriodBoundsCompareTheDayOnly)
{
    // Dates are stored as text, some with a time. Compared whole, "2026-03-31T18:00:00" sorts
    // after "2026-03-31" and the last day would drop out, so just the day part may count.
    feeInvoice(QStringLiteral("last-day"), QStringLiteral("2026-03-31T18:00:00"));
    feeInvoice(QStringLiteral("next-day"), QStringLiteral("2026-04-01"));
    feeInvoice(QStringLiteral("first-day"), QStringLiteral("2026-01-01T07:00:00"));
    feeInvoice(QStringLiteral("year-before"), QStringLiteral("2025-12-31T23:59:59"));
    const QString lastAva = avaInvoice(QStringLiteral("2026-03-31T23:00:00"));
    avaInvoice(QStringLiteral("2026-04-01T00:00:00"));

    // The end is midnight of 31 March and the start late on 1 January: both days still count.
    const QList<CollectedBooking> lines = accounting.collect(
        ZarnDateTime::local(2026, 1, 1, 23, 59), ZarnDateTime::local(2026, 3, 31, 0, 0), {}, AccountingSettings());
    // Fee invoices come first and contractor invoices after them, though both last ones are of the
    // same day. Among the fee invoices the date decides: first-day was inserted after last-day but
    // leads.
    EXPECT_EQ(ids(lines), (QStringList{"fee_invoice:first-day", "fee_invoice:last-day", "ava_invoice:" + lastAva}));
    // The time is ignored for the period only; the booking keeps it.
    EXPECT_EQ(lines[1].booking.date, ZarnDateTime::local(2026, 3, 31, 18, 0));
}

TEST_F(AccountingRepositoryTest, UnreadableDatesBecomeNowAndNoDueDate)
{
    // The replacement date is the current time, so the clock has to stand still to be compared
    // exactly.
    const ZarnDateTime now = ZarnDateTime::local(2026, 5, 5, 9, 30);
    ZarnClock::Override clock(now);
    // As text, "2026-03-xx" still lies between the bounds of the year, so the invoice is found and
    // fails only when its date is parsed.
    feeInvoice(QStringLiteral("odd"), QStringLiteral("2026-03-xx"), QStringLiteral("sent"),
               {{QStringLiteral("due_date"), QStringLiteral("bald")}});
    feeInvoice(QStringLiteral("fine"), QStringLiteral("2026-02-10"), QStringLiteral("sent"),
               {{QStringLiteral("due_date"), QStringLiteral("2026-03-12")}});
    const QList<CollectedBooking> lines = collect({.incoming = false});
    // The unreadable invoice is placed by its stored text, after 2026-02-10, and not left out.
    ASSERT_EQ(ids(lines), (QStringList{"fee_invoice:fine", "fee_invoice:odd"}));
    EXPECT_EQ(lines[0].booking.dueDate, ZarnDateTime::local(2026, 3, 12));
    EXPECT_EQ(lines[1].booking.date, now);
    // For a due date there is no replacement: "bald" gives none at all, as today's date would
    // invent a term.
    EXPECT_FALSE(lines[1].booking.dueDate);
}

TEST_F(AccountingRepositoryTest, ExportedInvoicesAreSkippedByTheirOwnSourceTypeOnly)
{
    feeInvoice(QStringLiteral("f1"), QStringLiteral("2026-03-01"));
    const QString avaId = avaInvoice(QStringLiteral("2026-03-02"));
    // A fee invoice that shares the contractor invoice's id.
    feeInvoice(avaId, QStringLiteral("2026-03-03"));
    // Both log rows say fee invoice, the second one with the id that the contractor invoice
    // shares. A filter on the id alone would lose the contractor invoice too.
    exported(AccountingSource::feeInvoice, QStringLiteral("f1"));
    exported(AccountingSource::feeInvoice, avaId);

    EXPECT_EQ(ids(collect()), (QStringList{"ava_invoice:" + avaId}));
    // Without onlyNew the log is not considered, so exported invoices can be offered again.
    EXPECT_EQ(ids(collect({.onlyNew = false})),
              (QStringList{"fee_invoice:f1", "fee_invoice:" + avaId, "ava_invoice:" + avaId}));

    exported(AccountingSource::avaInvoice, avaId);
    EXPECT_TRUE(collect().isEmpty());
}

TEST_F(AccountingRepositoryTest, OutgoingLinesOfSentAndPaidFeeInvoices)
{
    // The amounts are given in full, 19500 net and 21079.5 gross at 8.1 %, and are expected back
    // exactly, with no rounding in between.
    feeInvoice(QStringLiteral("sent"), QStringLiteral("2026-03-10"), QStringLiteral("sent"),
               {{QStringLiteral("invoice_no"), QStringLiteral("RE-2026-001")},
                {QStringLiteral("net_amount"), 19500.0},
                {QStringLiteral("gross_amount"), 21079.5},
                {QStringLiteral("vat_percent"), 8.1},
                {QStringLiteral("currency"), QStringLiteral("EUR")},
                {QStringLiteral("due_date"), QStringLiteral("2026-04-09")}});
    feeInvoice(QStringLiteral("paid"), QStringLiteral("2026-03-11"), QStringLiteral("paid"),
               {{QStringLiteral("net_amount"), -500.0}});
    feeInvoice(QStringLiteral("draft"), QStringLiteral("2026-03-12"), QStringLiteral("draft"));
    feeInvoice(QStringLiteral("cancelled"), QStringLiteral("2026-03-13"), QStringLiteral("cancelled"));

    // Drafts are not yet sent and cancelled invoices no longer count, so two of the four remain.
    const QList<CollectedBooking> lines = collect({.incoming = false});
    ASSERT_EQ(ids(lines), (QStringList{"fee_invoice:sent", "fee_invoice:paid"}));
    const AccountingBooking& b = lines[0].booking;
    EXPECT_EQ(b.documentNo, "RE-2026-001");
    // Put together from a fixed word, the project code and the title of the agreement.
    EXPECT_EQ(b.text, "Honorar 24-001 Bauleitung");
    EXPECT_EQ(b.gross, 21079.5);
    EXPECT_EQ(b.net, 19500.0);
    EXPECT_EQ(b.vatPercent, 8.1);
    // Debtor and revenue account of the default settings, which leave the tax code empty.
    EXPECT_EQ(b.debitAccount, "1100");
    EXPECT_EQ(b.creditAccount, "3400");
    EXPECT_EQ(b.taxCode, "");
    EXPECT_EQ(b.costCenter, "24-001");
    EXPECT_EQ(b.partner, "Bauherr Müller");
    EXPECT_EQ(b.dueDate, ZarnDateTime::local(2026, 4, 9));
    EXPECT_EQ(b.currency, "EUR");
    EXPECT_TRUE(b.outgoing);
    // Amounts keep their stored sign.
    EXPECT_EQ(lines[1].booking.net, -500.0);
}

TEST_F(AccountingRepositoryTest, IncomingLinesOfApprovedContractorInvoices)
{
    db().execute(QStringLiteral("UPDATE ava_contracts SET contract_code = 'AU-07' WHERE id = ?"), {chain.contractId});
    // A stored gross of 0 counts as not filled in, and the net takes its place. The trailing blank
    // in the title is there to be trimmed.
    const QString zeroGross = avaInvoice(QStringLiteral("2026-02-01"), QStringLiteral("approved"),
                                         {{QStringLiteral("invoice_no"), QStringLiteral("R-4711")},
                                          {QStringLiteral("title"), QStringLiteral("1. Abschlag ")},
                                          {QStringLiteral("gross_amount"), 0.0},
                                          {QStringLiteral("vat_pct"), 8.1},
                                          {QStringLiteral("due_date"), QStringLiteral("2026-03-03")}});
    const QString withGross = avaInvoice(QStringLiteral("2026-02-02"), QStringLiteral("partially_paid"),
                                         {{QStringLiteral("gross_amount"), 1081.0}});
    const QString paid = avaInvoice(QStringLiteral("2026-02-03"), QStringLiteral("paid"));
    // None of these states is an approved debt, so no booking may come of them; partially paid and
    // paid follow approval and count.
    for (const char* status : {"received", "in_review", "corrected", "cancelled"})
        avaInvoice(QStringLiteral("2026-02-04"), QString::fromLatin1(status));
    QList<CollectedBooking> lines = collect({.outgoing = false});
    ASSERT_EQ(ids(lines), (QStringList{"ava_invoice:" + zeroGross, "ava_invoice:" + withGross, "ava_invoice:" + paid}));
    const AccountingBooking& b = lines[0].booking;
    EXPECT_EQ(b.documentNo, "R-4711");
    EXPECT_EQ(b.text, "AU-07 1. Abschlag");
    // The net is taken over as it is: 1000 and not 1081, although a rate of 8.1 is stored.
    EXPECT_EQ(b.gross, 1000.0);
    EXPECT_EQ(b.net, 1000.0);
    EXPECT_EQ(b.vatPercent, 8.1);
    EXPECT_EQ(b.debitAccount, "4000");
    EXPECT_EQ(b.creditAccount, "2000");
    EXPECT_EQ(b.taxCode, "");
    EXPECT_EQ(b.costCenter, "24-001");
    EXPECT_EQ(b.partner, "Muster Bau AG");
    EXPECT_EQ(b.dueDate, ZarnDateTime::local(2026, 3, 3));
    EXPECT_FALSE(b.outgoing);
    EXPECT_EQ(lines[1].booking.gross, 1081.0);
    // No invoice number: the internal code.
    const QString code =
        db().scalar(QStringLiteral("SELECT code FROM ava_invoices WHERE id = ?"), {withGross}).toString();
    EXPECT_EQ(lines[1].booking.documentNo, code);

    // The project's currency; without one its country's.
    EXPECT_EQ(b.currency, "CHF");
    db().execute(QStringLiteral("UPDATE projects SET currency = 'EUR' WHERE id = 'p1'"));
    EXPECT_EQ(collect({.outgoing = false}).first().booking.currency, "EUR");
    // An empty currency is treated like a missing one, and the country decides: LI gives CHF, and
    // DE below gives EUR.
    db().execute(QStringLiteral("UPDATE projects SET currency = '', country_profile = 'LI' WHERE id = 'p1'"));
    EXPECT_EQ(collect({.outgoing = false}).first().booking.currency, "CHF");
    db().execute(QStringLiteral("UPDATE projects SET currency = '', country_profile = 'DE' WHERE id = 'p1'"));
    EXPECT_EQ(collect({.outgoing = false}).first().booking.currency, "EUR");
}

TEST_F(AccountingRepositoryTest, ApprovedCreditNotesAreTheirOwnLineTheOtherWayRoundAndExportedOnce)
{
    db().execute(QStringLiteral("UPDATE ava_contracts SET contract_code = 'AU-07' WHERE id = ?"), {chain.contractId});
    const QString invoice = avaInvoice(QStringLiteral("2026-02-03"), QStringLiteral("paid"),
                                       {{QStringLiteral("invoice_no"), QStringLiteral("R-4711")},
                                        {QStringLiteral("gross_amount"), 1081.0},
                                        {QStringLiteral("vat_pct"), 8.1}});
    const QString cancelled = avaInvoice(QStringLiteral("2026-02-04"), QStringLiteral("cancelled"));
    // Inserts a credit note of fixed amounts, 100 net and 108.1 gross, on the given invoice; the
    // number is made from the id, as in GS-1.
    const auto credit = [&](const char* id, const QString& on, const char* date, const char* status) {
        insertRow(db(), QStringLiteral("ava_invoice_credit_notes"),
                  {{"id", id},
                   {"invoice_id", on},
                   {"credit_no", QStringLiteral("GS-") + QLatin1String(id)},
                   {"credit_date", date},
                   {"net_amount", 100.0},
                   {"vat_pct", 8.1},
                   {"gross_amount", 108.1},
                   {"status", status}});
    };
    // Of the four only the first qualifies. The second is a draft, the third belongs to a
    // cancelled invoice, and the fourth is dated before the period, although its invoice lies
    // within it: the credit note's own date decides.
    credit("1", invoice, "2026-03-05T00:00:00.000", "approved");
    credit("2", invoice, "2026-03-06", "draft");
    credit("3", cancelled, "2026-03-07", "approved");
    credit("4", invoice, "2025-12-30", "approved");

    const QList<CollectedBooking> lines = collect({.outgoing = false});
    // The invoice stays booked in full; the credit note follows as its own line.
    ASSERT_EQ(ids(lines), (QStringList{"ava_invoice:" + invoice, "ava_credit_note:1"}));
    EXPECT_EQ(lines[0].booking.gross, 1081.0);
    const AccountingBooking& b = lines[1].booking;
    EXPECT_EQ(b.date, ZarnDateTime::local(2026, 3, 5));
    EXPECT_EQ(b.documentNo, "GS-1");
    // Contract code, then the number of the invoice that is credited, so the booking can be
    // matched to it.
    EXPECT_EQ(b.text, "AU-07 Gutschrift zu R-4711");
    EXPECT_EQ(b.gross, 108.1);
    EXPECT_EQ(b.net, 100.0);
    EXPECT_EQ(b.vatPercent, 8.1);
    // The accounts of a contractor invoice in reverse. The amounts above stay positive, so the
    // reversal is expressed once and not twice.
    EXPECT_EQ(QStringList({b.debitAccount, b.creditAccount}), (QStringList{"2000", "4000"}));
    EXPECT_EQ(b.partner, "Muster Bau AG");
    EXPECT_EQ(b.costCenter, "24-001");
    EXPECT_FALSE(b.outgoing);
    EXPECT_TRUE(b.creditNote);
    // Credit notes hang on the incoming switch, so with both switches off they have to vanish as
    // well.
    EXPECT_TRUE(collect({.outgoing = false, .incoming = false}).isEmpty());

    // Exported once: the log knows it by its own source type, apart from the invoice.
    accounting.markExported({{"1", AccountingSource::avaCreditNote}}, QStringLiteral("erste.csv"));
    EXPECT_EQ(ids(collect({.outgoing = false})), QStringList{"ava_invoice:" + invoice});
    // Logs the id 1 as a contractor invoice, a pair that matches no line here. The collect below
    // leaves the log out of account and offers the credit note again.
    exported(AccountingSource::avaInvoice, QStringLiteral("1"));
    EXPECT_EQ(ids(collect({.outgoing = false, .onlyNew = false})),
              (QStringList{"ava_invoice:" + invoice, "ava_credit_note:1"}));
}

TEST_F(AccountingRepositoryTest, LinesCarryTheGivenAccountsAndTaxCodes)
{
    // One line for each direction, so that settings mixed up between the two would show.
    feeInvoice(QStringLiteral("f1"), QStringLiteral("2026-03-01"));
    avaInvoice(QStringLiteral("2026-03-01"));
    const AccountingSettings settings = AccountingSettings().copyWith({.debtorAccount = "1105",
                                                                       .revenueAccount = "3410",
                                                                       .taxCodeOut = "U81",
                                                                       .creditorAccount = "2010",
                                                                       .expenseAccount = "4400",
                                                                       .taxCodeIn = "V81"});
    const QList<CollectedBooking> lines =
        accounting.collect(ZarnDateTime::local(2026, 1, 1), ZarnDateTime::local(2026, 12, 31), {}, settings);
    ASSERT_EQ(lines.size(), 2);
    const auto accounts = [](const AccountingBooking& b) {
        return QStringList{b.debitAccount, b.creditAccount, b.taxCode};
    };
    // An outgoing invoice debits the debtor and credits the revenue; an incoming one debits the
    // expense and credits the creditor.
    EXPECT_EQ(accounts(lines[0].booking), (QStringList{"1105", "3410", "U81"}));
    EXPECT_EQ(accounts(lines[1].booking), (QStringList{"4400", "2010", "V81"}));
}

TEST_F(AccountingRepositoryTest, ExportingAgainReplacesTheLogRow)
{
    const auto logRows = [&] {
        // The fixed order makes two snapshots comparable and puts ava_invoice before fee_invoice,
        // hence the contractor row at index 0.
        return db().rawQuery(QStringLiteral("SELECT source_type, source_id, exported_at, file_name "
                                            "FROM accounting_export_log ORDER BY source_type, source_id"));
    };
    {
        // The override ends with its block, so the second export gets a time of its own.
        ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 14, 8, 5));
        accounting.markExported({{"f1", AccountingSource::feeInvoice}, {"a1", AccountingSource::avaInvoice}},
                                QStringLiteral("erste.csv"));
    }
    {
        ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 15, 9, 0));
        accounting.markExported({{"f1", AccountingSource::feeInvoice}}, QStringLiteral("zweite.csv"));
    }
    const ZarnRows rows = logRows();
    // Three markings but two rows: the log holds one row for a source type and id, and a later
    // export overwrites its file and time. The row of a1 is not touched by the second one.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("source_id"), "a1");
    EXPECT_EQ(rows[0].value("file_name"), "erste.csv");
    EXPECT_EQ(rows[1].value("source_type"), "fee_invoice");
    EXPECT_EQ(rows[1].value("file_name"), "zweite.csv");
    EXPECT_EQ(rows[1].value("exported_at"), "2026-03-15T09:00:00.000Z");

    // A refused row takes the whole batch with it.
    db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounting_export_log "
                                "WHEN NEW.source_id = 'bad' BEGIN SELECT RAISE(ABORT, 'nein'); END"));
    EXPECT_FALSE(errorOf([&] {
                     accounting.markExported({{"f9", AccountingSource::feeInvoice},
                                              {"f1", AccountingSource::feeInvoice},
                                              {"bad", AccountingSource::feeInvoice}},
                                             QStringLiteral("dritte.csv"));
                 }).isEmpty());
    // Compares all four columns. f9 must not have been added, and f1 must still name zweite.csv,
    // even though both are valid rows by themselves.
    EXPECT_EQ(logRows(), rows);
}

TEST_F(AccountingRepositoryTest, FeeInvoicesTakeTheirExportMarkEachAtItsOwnTime)
{
    feeInvoice(QStringLiteral("f1"), QStringLiteral("2026-03-01"), QStringLiteral("sent"),
               {{QStringLiteral("updated_at"), QStringLiteral("2026-03-01T00:00:00Z")}});
    feeInvoice(QStringLiteral("f2"), QStringLiteral("2026-03-02"));
    feeInvoice(QStringLiteral("f3"), QStringLiteral("2026-03-03"));
    // Declared outside the block because the clock function below holds a reference to it.
    qint64 micros = ZarnDateTime::utc(2026, 3, 14, 8, 0).microsSinceEpoch();
    {
        // Each reading of the clock moves it on by one second, so the stored times show how often
        // and in which order it was read.
        ZarnClock::Override clock([&] { return micros += 1'000'000; });
        FeeRepository(service()).markExported({QStringLiteral("f2"), QStringLiteral("gone"), QStringLiteral("f1")});
    }
    const auto column = [&](const char* name, const char* id) {
        // A column name can't be bound as a parameter, so it is put into the text; the id is bound
        // as usual.
        return db().scalar(QStringLiteral("SELECT %1 FROM fee_invoices WHERE id = ?").arg(QLatin1String(name)),
                           {QString::fromLatin1(id)});
    };
    // f2 is first in the list and gets second 1. The unknown id "gone" is no error but uses up
    // second 2, so f1 gets second 3.
    EXPECT_EQ(column("exported_at", "f2"), "2026-03-14T08:00:01.000Z");
    EXPECT_EQ(column("exported_at", "f1"), "2026-03-14T08:00:03.000Z");
    // An invoice that is not in the list keeps an empty mark.
    EXPECT_TRUE(column("exported_at", "f3").isNull());
    // The export is not an edit of the invoice, so its time of change has to stay as it was.
    EXPECT_EQ(column("updated_at", "f1"), "2026-03-01T00:00:00Z");
}

} // namespace
