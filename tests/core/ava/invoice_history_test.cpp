/*
 * Checks the rules that turn invoice records into German display texts and button states.
 * Hand-built rows stand for loaded records and go straight into the rule functions, whose labels,
 * icons and flags are compared as plain text. Expected days depend on the time zone, so the tests
 * that show dates set Vienna before they build a label.
 */
#include "core/ava/ava_page_rules.h"
#include "core/ava/invoice_followup.h"
#include "core/ava/invoice_history.h"
#include "core/data/site_records/local_zone.h"
#include "core/format/zarn_format.h"

#include <gtest/gtest.h>

namespace {

// QVariant values let one row mix texts, numbers and a null, as the payment without a date needs.
ZarnRow rowOf(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    ZarnRow row;
    for (const auto& [key, value] : values)
        row.insert(QString::fromUtf8(key), value);
    return row;
}

} // namespace

TEST(ExecutionDateLabel, UtcTurnsLocalAndAnythingElseIsNotSet)
{
    // Vienna is one hour ahead of UTC in March and two in July. So 23:30Z on 4 March is already
    // 00:30 on the 5th, 22:30Z is still 23:30 on the 4th, and 22:30 UTC on 31 July falls on 1
    // August.
    const LocalZone vienna("Europe/Vienna");
    const struct {
        QVariant value;
        const char* label;
    } cases[] = {
        {QStringLiteral("2025-03-04T23:30:00Z"), "05.03.2025"}, // the next day in Vienna
        {QStringLiteral("2025-03-04T22:30:00Z"), "04.03.2025"},
        {QStringLiteral("2025-03-05"), "05.03.2025"},
        {QStringLiteral("2025-03-05T23:59:00"), "05.03.2025"}, // local already
        {QStringLiteral("2025-07-31T22:30:00+00:00"), "01.08.2025"},
        {QStringLiteral("  2025-03-05  "), "05.03.2025"},
        {QString(), "nicht festgelegt"},
        {QVariant(), "nicht festgelegt"},
        {QStringLiteral("bald"), "nicht festgelegt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvaPageRules::executionDateLabel(c.value), QString::fromUtf8(c.label))
            << c.value.toString().toStdString();
}

TEST(InvoiceDocumentPath, OnlyTheFourKindsOfDocumentOpen)
{
    // Upper and mixed case endings count as well.
    for (const char* path : {"/a/rechnung.pdf", "/a/Scan.PNG", "/a/b.jpg", "/a/b.JPeG"})
        EXPECT_TRUE(AvaPageRules::isInvoiceDocumentPath(QString::fromUtf8(path))) << path;
    // Only the very end of the path decides: a .pdf before .exe does not help, "pdf" without a dot
    // is no ending, and neither is one followed by a slash.
    for (const char* path :
         {"", "  ", "/a/rechnung.sh", "/a/rechnung.pdf.exe", "/a/pdf", "/a/rechnung.pdf/", "/a/b.lnk"})
        EXPECT_FALSE(AvaPageRules::isInvoiceDocumentPath(QString::fromUtf8(path))) << path;
}

TEST(InvoiceHistoryRules, FourSectionsWithCountsIconsAndTheReversibleBookings)
{
    const LocalZone vienna("Europe/Vienna");
    InvoiceHistory history;
    // Already newest first, and the section must keep this order. Version 1 was created at 23:30Z,
    // so its line shows the next day.
    history.snapshots = {rowOf({{"version_no", 2}, {"created_at", "2025-03-06T08:00:00Z"}, {"checksum", "ab12"}}),
                         rowOf({{"version_no", 1}, {"created_at", "2025-03-04T23:30:00Z"}, {"checksum", "cd34"}})};
    // One booking above 0, one below and one of exactly 0 without a date, to fix the boundary for
    // what can be reversed.
    history.payments = {
        rowOf({{"id", "p1"},
               {"booking_no", 1},
               {"payment_date", "2025-03-10"},
               {"amount", 500.0},
               {"note", "Teilzahlung"}}),
        rowOf({{"id", "p2"},
               {"booking_no", 2},
               {"payment_date", "2025-03-11"},
               {"amount", -500.0},
               {"note", "Zahlungsstorno: Irrtum"}}),
        rowOf({{"id", "p3"}, {"booking_no", 3}, {"payment_date", QVariant()}, {"amount", 0.0}, {"note", ""}})};
    // Given oldest first, unlike the snapshots; the section has to turn the events round.
    history.audit = {rowOf({{"sequence_no", 1},
                            {"description", "Rechnung erfasst"},
                            {"created_at", "2025-03-01T10:00:00Z"},
                            {"event_type", "created"}}),
                     rowOf({{"sequence_no", 2},
                            {"description", "Zahlung storniert"},
                            {"created_at", "2025-03-11T10:00:00Z"},
                            {"event_type", "payment_reversed"}})};

    const QList<InvoiceHistorySection> sections = InvoiceHistoryRules::sections(history);
    // Sections are reached by index below. A section without entries, here the credits, still
    // appears with a count of 0.
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0].heading, "Freigabe-Snapshots (2)");
    EXPECT_EQ(sections[1].heading, "Zahlungsbuchungen (3)");
    EXPECT_EQ(sections[2].heading, "Gutschriften (0)");
    EXPECT_TRUE(sections[2].lines.isEmpty());
    EXPECT_EQ(sections[3].heading, "Auditprotokoll (2)");

    EXPECT_EQ(sections[0].lines[0].title, "Unveränderbarer Snapshot V2") << "newest version first, as loaded";
    EXPECT_EQ(sections[0].lines[1].subtitle, "05.03.2025 · SHA-256 cd34");
    EXPECT_EQ(sections[0].lines[1].icon, "shield");

    const InvoiceHistoryLine& paid = sections[1].lines[0];
    EXPECT_EQ(paid.title, "Buchung 1 · " + ZarnFormat::money(500.0));
    EXPECT_EQ(paid.subtitle, "10.03.2025 · Teilzahlung");
    EXPECT_EQ(paid.icon, "account_balance");
    // The line carries the whole booking row in an optional, so it has to be filled before the id
    // is read through it.
    ASSERT_TRUE(paid.reversible);
    EXPECT_EQ(paid.reversible->text("id"), "p1");
    const InvoiceHistoryLine& counter = sections[1].lines[1];
    EXPECT_EQ(counter.title, "Buchung 2 · " + ZarnFormat::money(-500.0));
    EXPECT_EQ(counter.icon, "undo");
    EXPECT_FALSE(counter.reversible) << "a counter-booking has no Stornieren";
    // An amount of 0 keeps the ordinary icon, as only the negative booking gets "undo", yet it
    // offers no reversal.
    EXPECT_EQ(sections[1].lines[2].icon, "account_balance");
    EXPECT_FALSE(sections[1].lines[2].reversible) << "only bookings above 0";
    // A missing date gets the fixed label, and an empty note leaves the separator standing.
    EXPECT_EQ(sections[1].lines[2].subtitle, "nicht festgelegt · ");

    EXPECT_EQ(sections[3].lines[0].title, "2. Zahlung storniert") << "newest event first";
    EXPECT_EQ(sections[3].lines[0].subtitle, "11.03.2025 · payment_reversed");
    EXPECT_EQ(sections[3].lines[1].title, "1. Rechnung erfasst");
    EXPECT_EQ(sections[3].lines[1].icon, "fingerprint");

    // Set only now, so that the checks above see an empty credit list; the sections must then be
    // built again.
    history.credits = {rowOf({{"credit_no", "GS-1"},
                              {"credit_date", "2025-03-12T09:00:00"},
                              {"reason", "Minderleistung"},
                              {"gross_amount", 120.0}})};
    // Copied and not held by reference, because the list returned by sections() is gone at the end
    // of this statement.
    const InvoiceHistoryLine credit = InvoiceHistoryRules::sections(history)[2].lines.front();
    EXPECT_EQ(credit.title, "GS-1 · " + ZarnFormat::money(120.0));
    EXPECT_EQ(credit.subtitle, "12.03.2025 · Minderleistung");
    EXPECT_EQ(credit.icon, "format_quote");
}

TEST(InvoiceEditorFollowUps, ButtonsFollowTheStatusAndTheNewestDocument)
{
    // Correction is open for "approved" alone. Once a payment is recorded in the status, credit
    // and cancellation remain; the other statuses, the empty one included, offer neither.
    const struct {
        const char* status;
        bool correction;
        bool creditAndCancel;
    } cases[] = {
        {"approved", true, true},    {"partially_paid", false, true},
        {"paid", false, true},       {"cancelled", false, false},
        {"received", false, false},  {"in_review", false, false},
        {"corrected", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        // Without a document version there is nothing to open, so that label stays empty and the
        // other one offers a first upload.
        const InvoiceEditorFollowUps buttons = invoiceEditorFollowUps(QString::fromUtf8(c.status), std::nullopt);
        EXPECT_EQ(buttons.correction, c.correction) << c.status;
        EXPECT_EQ(buttons.creditAndCancel, c.creditAndCancel) << c.status;
        EXPECT_TRUE(buttons.openDocument.isEmpty());
        EXPECT_EQ(buttons.addDocument, "Dokument hinzufügen");
    }
    // The document labels follow the version number and not the status: a cancelled invoice still
    // opens V3 and takes a new version.
    const InvoiceEditorFollowUps withDocuments = invoiceEditorFollowUps(QStringLiteral("cancelled"), 3);
    EXPECT_EQ(withDocuments.openDocument, "Rechnung öffnen · V3");
    EXPECT_EQ(withDocuments.addDocument, "Neue Version");
}
