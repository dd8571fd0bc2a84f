/*
 * Checks how an invoice's status drives the interface and which status changes the repository
 * allows. The FeeInvoiceStatusTest cases pass hand-made rows to FeeInvoiceStatus for the chip, the
 * menu actions and the open items, with no database involved. The FeeInvoiceActionsTest cases
 * create real invoices, then cancel them or mark them paid, and read the row again after each step
 * to see that a refused action has changed nothing.
 */
#include "core/fees/fee_invoice_status.h"
#include "core/fees/fee_repository.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/fee_fixture.h"

#include <gtest/gtest.h>

namespace {

ZarnRow row(const QString& status, const QString& due = {}, double gross = 0)
{
    ZarnRow invoice;
    invoice.insert(QStringLiteral("status"), status);
    // A missing due date is stored as a null value, not as an empty text.
    invoice.insert(QStringLiteral("due_date"), due.isEmpty() ? QVariant() : QVariant(due));
    invoice.insert(QStringLiteral("gross_amount"), gross);
    return invoice;
}

TEST(FeeInvoiceStatusTest, ChipsByFirstMatchAndOverdueBeforeToday)
{
    const QDate today(2026, 3, 10);
    struct Case {
        ZarnRow invoice;
        const char* text;
        QRgb color;
    };
    // Paid and cancelled are decided before the due date, so neither turns overdue. Only sent
    // invoices can, and only when the date lies before today: due on 9 March is overdue on the
    // 10th, due on the 10th is not. A missing or unreadable date never counts as overdue, and an
    // unknown status is shown as a draft.
    const std::vector<Case> cases{
        {row("paid", "2026-01-01"), "Bezahlt", 0xFF2D8A57},
        {row("cancelled", "2026-01-01"), "Storniert", 0xFF6B7785},
        {row("sent", "2026-03-09"), "Überfällig", 0xFFC0392B},
        {row("sent", "2026-03-10"), "Versendet", 0xFF1769AA},
        {row("sent"), "Versendet", 0xFF1769AA},
        {row("sent", "kein Datum"), "Versendet", 0xFF1769AA},
        {row("draft", "2026-01-01"), "Entwurf", 0xFFD9781E},
        {row("seltsam"), "Entwurf", 0xFFD9781E},
    };
    for (const Case& c : cases) {
        const FeeInvoiceChip chip = FeeInvoiceStatus::chip(c.invoice, today);
        EXPECT_EQ(chip.text, QString::fromUtf8(c.text)) << c.invoice.text("due_date").toStdString();
        EXPECT_EQ(chip.color.rgba(), c.color) << c.text;
    }
}

TEST(FeeInvoiceStatusTest, MenuEntriesAndOpenItems)
{
    auto keys = [](const QString& status) {
        QStringList list;
        for (const FeeInvoiceAction& action : FeeInvoiceStatus::actions(status))
            list << action.key;
        return list;
    };
    // Order matters: the lists are compared position by position.
    EXPECT_EQ(keys("draft"), (QStringList{"pdf", "sent", "paid", "cancel"}));
    EXPECT_EQ(keys("sent"), (QStringList{"pdf", "paid", "cancel"}));
    EXPECT_EQ(keys("paid"), QStringList{"pdf"});
    EXPECT_EQ(keys("cancelled"), QStringList{"pdf"});
    EXPECT_EQ(FeeInvoiceStatus::actions("draft").value(1).text, "Als versendet markieren");

    // Only the two sent invoices are open, whether overdue or not: 1,076 + 1,064 = 2,140. The rows
    // hold no currency, so the sum is listed under the CHF passed in.
    const FeeOpenItems items =
        FeeInvoiceStatus::openItems({row("sent", "2026-01-01", 1076), row("sent", {}, 1064), row("draft", {}, 500),
                                     row("paid", {}, 99), row("cancelled", {}, 7)},
                                    QStringLiteral("CHF"));
    EXPECT_EQ(items.count, 2);
    EXPECT_EQ(items.gross.sums(), (QList<std::pair<QString, double>>{{"CHF", 2140}}));
}

class FeeInvoiceActionsTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // Tables must be ready before the seeding below writes to them.
        ZarnDatabaseFixture::SetUp();
        ids = FeeFixture::seed(service(), QStringLiteral("p1"));
    }

    FeeRepository fees{service()};
    FeeFixture::Ids ids;
    // Fixes today, which is the date markPaid records.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 10, 12, 0, 0)};
};

TEST_F(FeeInvoiceActionsTest, CancellingReleasesTheEntriesAndKeepsTheNumber)
{
    fees.addTime(ids.time, QDate(2026, 3, 2), "Sitzung", "Anna", {}, 2, 10, 120);
    const QString invoice = fees.createTimeInvoice(ids.time);
    const QString number = fees.invoice(invoice)->text("invoice_no");
    // A reason made only of spaces counts as missing, and the draft status below shows that
    // nothing was changed.
    EXPECT_EQ(errorOf([&] { fees.cancelInvoice(invoice, "   "); }), "Bitte den Storno begründen.");
    EXPECT_EQ(fees.invoice(invoice)->text("status"), "draft");

    fees.cancelInvoice(invoice, "  Kunde zahlt nicht ");
    const ZarnRow cancelled = *fees.invoice(invoice);
    EXPECT_EQ(cancelled.text("status"), "cancelled");
    // The reason is trimmed and stored in the note behind a fixed prefix.
    EXPECT_EQ(cancelled.text("note"), "Storniert: Kunde zahlt nicht");
    EXPECT_EQ(cancelled.text("invoice_no"), number);
    // The entry is listed as open again and can go on a new invoice.
    EXPECT_EQ(fees.timeEntries(ids.time, true).size(), 1);
    // Cancelled is final: paying is refused and the status stays.
    EXPECT_EQ(errorOf([&] { fees.markPaid(invoice); }), "Stornierte Rechnung.");
    EXPECT_EQ(fees.invoice(invoice)->text("status"), "cancelled");
    // An unknown id does nothing.
    fees.cancelInvoice("fehlt", "Grund");
    fees.markPaid("fehlt");
}

TEST_F(FeeInvoiceActionsTest, PaidInFullTodayAndThenNotCancelled)
{
    const QString invoice = fees.createProgressInvoice(ids.sia, false, {{"31", 50}});
    fees.markPaid(invoice);
    const ZarnRow paid = *fees.invoice(invoice);
    EXPECT_EQ(paid.text("status"), "paid");
    EXPECT_EQ(paid.text("paid_at"), "2026-03-10");
    // The amount paid is the full gross amount, as markPaid takes no amount of its own.
    EXPECT_DOUBLE_EQ(paid.value("paid_amount").toDouble(), paid.value("gross_amount").toDouble());
    // The reason is valid here, so the refusal comes from the paid status alone.
    EXPECT_EQ(errorOf([&] { fees.cancelInvoice(invoice, "Fehler"); }),
              "Bezahlte Rechnungen werden über eine Gutschrift korrigiert.");
    EXPECT_EQ(fees.invoice(invoice)->text("status"), "paid");
}

} // namespace
