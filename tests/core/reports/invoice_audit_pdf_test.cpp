/*
 * Runs the invoice audit report against a database filled per test, then reads the written PDFs
 * back with the poppler tools and compares names, metadata and printed text. The fixture builds
 * one contract chain, hangs invoices on it, appends audit events straight through the repository
 * and calls the generator on the calling thread. One test takes the asynchronous route instead and
 * has to drain worker and event loop before it looks at results. The last test needs no database
 * and checks the static formatting helpers alone.
 */
#include "core/reports/invoice_audit_pdf.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/pdf_tools.h"
#include "support/test_ids.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::item;
using ZarnTestIds::project;

// The members at the bottom are initialised with service() during construction, before SetUp runs.
// The chain stays default until SetUp fills it, so invoice() is usable only from a test body.
class InvoiceAuditPdfTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        ZarnDatabaseFixture::SetUp();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // poppler reports a skip and not failures from empty text.
        if (!ZarnPdfTools::available({QStringLiteral("pdftotext"), QStringLiteral("pdfinfo")}))
            GTEST_SKIP() << "poppler-utils fehlen";
        // The item is imported before the contract is made; invoice() later books its 12000 on the
        // same item.
        CostFixture::importItems(service(), {{item, "Baugrube"}});
        fixture.project();
        chain = fixture.contract();
    }
    // The defaults agree with each other: 19 % of 12000 net is 2280 VAT. An override of one figure
    // does not recompute the others.
    QString invoice(const QString& status, const QVariantMap& values = {})
    {
        QVariantMap all{{QStringLiteral("invoice_no"), QStringLiteral("RE 2026/14")},
                        {QStringLiteral("vat_pct"), 19.0},
                        {QStringLiteral("performance_net"), 12000.0},
                        {QStringLiteral("vat_amount"), 2280.0}};
        // Inserting a map into a QVariantMap replaces values under equal keys, so the caller's
        // entries win over the defaults. A null invoice_no passed here therefore removes the
        // default number.
        all.insert(values);
        return fixture.invoice(chain, status, item, 12000, all);
    }
    QString generate(const QString& id) { return InvoiceAuditPdfService(costs, service()).generateNow(id); }
    // Appends one audit entry with an empty JSON payload in a transaction of its own. An omitted
    // from or to is passed on as nullopt, which the report prints as a dash in a status change.
    void event(const QString& id, const QString& type, const std::optional<QString>& from = {},
               const std::optional<QString>& to = {})
    {
        db().transaction([&](ZarnExecutor& tx) {
            CostControllingRepositoryTestAccess::appendInvoiceAudit(costs, tx, id, type, QStringLiteral("Test"),
                                                                    ordered_json::object(), from, to);
        });
    }
    QString folder() const { return ZarnPath::join(service().dataDirectory(), QStringLiteral("invoice_protocols")); }

    CostFixture fixture{service(), project};
    CostControllingRepository costs{service()};
    CostFixture::Chain chain;
};

TEST_F(InvoiceAuditPdfTest, TheProtocolIsNamedTitledAndNeverReplacesAnEarlierOne)
{
    // Time stands still for the whole test, down to the millisecond. That forces both protocols
    // onto the same time stamp and so onto the same base name.
    const ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 2, 8, 15, 0, 123));
    UnifiedCoreRepository(service()).saveProjectProfile(project, UnifiedCore::ProjectStandardProfile::forCountry("AT"));
    const QString id = invoice(QStringLiteral("received"));
    const QString first = generate(id);
    // The blank and the slash of "RE 2026/14" each turn into an underscore in the file name, while
    // the PDF title below keeps the number as entered.
    EXPECT_EQ(QFileInfo(first).fileName(), "Rechnungspruefprotokoll_RE_2026_14_20260302_081500_123.pdf");
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    EXPECT_EQ(ZarnPdfTools::info(first, QStringLiteral("Title")), "ZARNOVA Rechnungsprüfprotokoll RE 2026/14");
    EXPECT_EQ(ZarnPdfTools::info(first, QStringLiteral("Author")), "ZARNOVA");
    EXPECT_EQ(ZarnPdfTools::info(first, QStringLiteral("Page size")), "595 x 842 pts (A4)");

    // simplified() folds line breaks and runs of blanks into single blanks, so a sentence that
    // wraps in the PDF still matches in one piece.
    const QString text = ZarnPdfTools::text(first).simplified();
    EXPECT_TRUE(text.contains("ENTWURF - NICHT FREIGEGEBEN")) << text.toStdString();
    EXPECT_TRUE(text.contains("Umsatzsteuer (19.0 %)"));
    EXPECT_TRUE(text.contains("12.000,00 EUR"));
    EXPECT_TRUE(text.contains("Seite 1 / "));
    // Checks presence and order together. Each search starts where the previous hit began, so a
    // line printed too early is not found and gives -1, which fails even at the start because -1
    // is not greater than 0 - 1. Taking the maximum keeps the last good position after a miss, and
    // the remaining lines are still checked from there.
    qsizetype at = 0;
    for (const char* line : {"Keine Abzüge erfasst.", "Noch keine Zahlung gebucht.", "Keine Gutschrift erfasst.",
                             "Noch kein Freigabe-Snapshot vorhanden.", "Noch keine Auditereignisse vorhanden.",
                             "Prüfkette geprüft: 0 Ereignisse, 0 Snapshots und 0 Freigaben unverändert.",
                             "Kein Prüfvermerk hinterlegt."}) {
        const qsizetype next = text.indexOf(QString::fromUtf8(line), at);
        EXPECT_GT(next, at - 1) << line;
        at = std::max(at, next);
    }

    // The same millisecond again: a file of its own, listing the first one's event.
    const QString second = generate(id);
    EXPECT_EQ(QFileInfo(second).fileName(), "Rechnungspruefprotokoll_RE_2026_14_20260302_081500_123_2.pdf");
    EXPECT_TRUE(ZarnPdfTools::text(second).contains("Prüfprotokoll erzeugt"));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);
    // Each run leaves one event behind. The first protocol still reported 0 events, so a run's own
    // entry is not part of the document it produces and shows up in the next one.
    const ZarnRows events = costs.avaInvoiceAudit(id);
    ASSERT_EQ(events.size(), 2);
    for (const ZarnRow& e : events)
        EXPECT_EQ(e.text(QStringLiteral("event_type")), "protocol_generated");
}

TEST_F(InvoiceAuditPdfTest, TheBandFollowsTheStatus)
{
    const QString draft = QStringLiteral("ENTWURF - NICHT FREIGEGEBEN");
    // Each tuple holds a status, a text its protocol must show and one it must not. The draft band
    // has to disappear for paid as well as for cancelled invoices.
    for (const auto& [status, present, absent] : {std::tuple{"received", draft, QStringLiteral("STORNIERT")},
                                                  std::tuple{"paid", QStringLiteral("Bezahlt"), draft},
                                                  std::tuple{"cancelled", QStringLiteral("STORNIERT"), draft}}) {
        const QString text = ZarnPdfTools::text(generate(invoice(QString::fromLatin1(status))));
        EXPECT_TRUE(text.contains(present)) << status;
        EXPECT_FALSE(text.contains(absent)) << status;
    }
}

TEST_F(InvoiceAuditPdfTest, WithoutANumberTheCodeNamesFileAndHeading)
{
    // The null string overrides the default number, which leaves the generated code as the name of
    // the invoice.
    const QString id = invoice(QStringLiteral("approved"), {{QStringLiteral("invoice_no"), QString()}});
    const QString code = scalar(QStringLiteral("SELECT code FROM ava_invoices WHERE id = ?"), {id}).toString();
    const QString path = generate(id);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Rechnungspruefprotokoll_") + code + "_"));
    // The title does not fall back to the code: it ends in a blank where the number would be.
    // Searching the raw pdfinfo output with the line break included pins that down.
    EXPECT_TRUE(ZarnPdfTools::run(QStringLiteral("pdfinfo"), {path})
                    .out.contains(QStringLiteral("ZARNOVA Rechnungsprüfprotokoll \n")));
    EXPECT_TRUE(ZarnPdfTools::text(path).contains(QStringLiteral("rechnung ") + code));
}

TEST_F(InvoiceAuditPdfTest, RowsPrintTheirLabelsSignsAndTheProjectCurrency)
{
    UnifiedCoreRepository(service()).saveProjectProfile(project, UnifiedCore::ProjectStandardProfile::forCountry("CH"));
    const QString id = invoice(QStringLiteral("paid"));
    // Four events cover the label cases: a change between two known statuses, an entry without
    // statuses, a change without a starting status, and a type with no label, which is printed as
    // it is stored.
    event(id, QStringLiteral("status_changed"), QStringLiteral("approved"), QStringLiteral("paid"));
    event(id, QStringLiteral("accounting_updated"));
    event(id, QStringLiteral("status_changed"), std::nullopt, QStringLiteral("corrected"));
    event(id, QStringLiteral("sonderfall_x"));
    // The rows go in by SQL and add no audit event, so the chain below still counts 4. The
    // negative booking must keep its sign in print.
    for (const auto& [no, amount] : {std::pair{1, 500.0}, std::pair{2, -500.0}})
        db().execute(QStringLiteral("INSERT INTO ava_invoice_payments (id, invoice_id, booking_no, payment_date, "
                                    "amount, created_at) VALUES (?, ?, ?, '2026-03-01', ?, '2026-03-01T10:00:00Z')"),
                     {QStringLiteral("pay%1").arg(no), id, no, amount});
    const QString text = ZarnPdfTools::text(generate(id));
    for (const char* expected :
         {"Freigegeben -> Bezahlt", "- -> Korrigiert", "Rechnungsprüfung gespeichert", "sonderfall_x", "-500,00 CHF",
          "12.000,00 CHF", "Prüfkette geprüft: 4 Ereignisse, 0 Snapshots und 0 Freigaben unverändert."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The CH profile has to reach each printed amount; a single one left in the default currency
    // would fail here.
    EXPECT_FALSE(text.contains("EUR"));
}

TEST_F(InvoiceAuditPdfTest, AMissingInvoiceLeavesNoFolderFileOrEvent)
{
    // The lookup has to fail before the folder is created or an event is written, otherwise one of
    // the two checks below finds a trace.
    EXPECT_EQ(errorOf([&] { generate(QStringLiteral("nope")); }), "Rechnung wurde nicht gefunden.");
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ava_invoice_audit_events")).toInt(), 0);
}

TEST_F(InvoiceAuditPdfTest, AChangedEventIsNamedUnderTheRedBand)
{
    const QString id = invoice(QStringLiteral("approved"));
    event(id, QStringLiteral("status_changed"), QStringLiteral("in_review"), QStringLiteral("approved"));
    event(id, QStringLiteral("accounting_updated"));
    // Baseline: the chain is intact before the manipulation, so the broken band further down can
    // come only from the changed row. This run also appends a third event.
    EXPECT_FALSE(ZarnPdfTools::text(generate(id)).contains("VERLETZT"));
    // The trigger rejects updates of audit rows, so it has to go before the next statement can
    // alter one.
    db().execute(QStringLiteral("DROP TRIGGER trg_invoice_audit_no_update"));
    // Changes the description and leaves the stored checksum alone. Recomputing it for event 2
    // then gives a different value, and the report must name that sequence number.
    db().execute(QStringLiteral("UPDATE ava_invoice_audit_events SET description = 'anders' WHERE sequence_no = 2"));
    const QString text = ZarnPdfTools::text(generate(id));
    EXPECT_TRUE(text.contains("PRÜFKETTE VERLETZT – DATEN NACHTRÄGLICH VERÄNDERT")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ereignis 2: Prüfsumme passt nicht zum Inhalt."));
    EXPECT_FALSE(text.contains("Prüfkette geprüft"));
}

TEST_F(InvoiceAuditPdfTest, ManyEventsRunOverPagesWithHeaderAndFooterOnEach)
{
    const QString id = invoice(QStringLiteral("in_review"));
    // One transaction holds the 300 entries; event() would open 300.
    db().transaction([&](ZarnExecutor& tx) {
        for (int i = 0; i < 300; ++i)
            CostControllingRepositoryTestAccess::appendInvoiceAudit(costs, tx, id, QStringLiteral("accounting_updated"),
                                                                    QStringLiteral("Test"), ordered_json::object());
    });
    const QString path = generate(id);
    const int pages = ZarnPdfTools::info(path, QStringLiteral("Pages")).toInt();
    // More than two pages means the loop meets a first page, a last page and at least one in
    // between. It is an ASSERT because the loop proves little on a short document.
    ASSERT_GT(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        const QString text = ZarnPdfTools::text(path, page, page);
        EXPECT_TRUE(text.contains("RECHNUNGSPRÜFPROTOKOLL")) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 / %2").arg(page).arg(pages))) << page;
    }
}

TEST_F(InvoiceAuditPdfTest, TheWorkerWritesTheProtocolOfACreditedInvoiceWithAnIntactChain)
{
    const QString id = invoice(QStringLiteral("approved"));
    costs.createAvaInvoiceCreditNote(ZarnDateTime::utc(2026, 3, 5), QStringLiteral("GS-1"), id,
                                     QStringLiteral("Mangel"), 1000);
    QObject context;
    QString written;
    QString refused;
    // The callbacks write to the locals above by reference, so these must outlive the calls. The
    // second request has an unknown id and must end in the error callback without disturbing the
    // first.
    InvoiceAuditPdfService pdf(costs, service());
    pdf.generate(
        &context, id, [&](const QString& path) { written = path; }, [&](const QString& m) { refused = m; });
    pdf.generate(
        &context, QStringLiteral("nope"), [](const QString&) {}, [&](const QString& m) { refused = m; });
    // Order matters: first the worker finishes, then processEvents delivers the callbacks queued
    // for this thread. Reading written or refused earlier could find them still empty.
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(refused, "Rechnung wurde nicht gefunden.");
    ASSERT_TRUE(QFileInfo::exists(written));
    const QString text = ZarnPdfTools::text(written);
    for (const char* expected : {"GS-1", "Mangel", "Gutschrift", "SHA-256: ", "Prüfkette geprüft: "})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("VERLETZT"));
}

TEST(InvoiceAuditPdfFormatTest, LabelsAndPlainNumbers)
{
    EXPECT_EQ(InvoiceAuditPdfService::statusLabel(QString()), "-");
    EXPECT_EQ(InvoiceAuditPdfService::statusLabel(QStringLiteral("in_review")), "In Prüfung");
    // A double keeps one decimal even when it is whole, whereas an integer prints without any.
    EXPECT_EQ(InvoiceAuditPdfService::plain(19.0), "19.0");
    EXPECT_EQ(InvoiceAuditPdfService::plain(8.1), "8.1");
    EXPECT_EQ(InvoiceAuditPdfService::plain(qint64(3)), "3");
    // Input that cannot be read as a date becomes a dash, and a missing amount counts as zero.
    EXPECT_EQ(InvoiceAuditPdfService::date(QStringLiteral("gestern")), "-");
    EXPECT_EQ(InvoiceAuditPdfService::money(QVariant(), QStringLiteral("EUR")), "0,00 EUR");
    ZarnRow row;
    // Letters, digits, hyphen, dot and underscore stay; the umlaut, the slash and the blank become
    // one underscore each. The three in a row are the original one followed by those for "ü" and
    // "/". Time parts are padded, so 6 ms reads 006.
    row.insert(QStringLiteral("invoice_no"), QStringLiteral("AB-1.x_ü/2 3"));
    EXPECT_EQ(InvoiceAuditPdfService::fileName(row, ZarnDateTime::utc(2026, 1, 2, 3, 4, 5, 6)),
              "Rechnungspruefprotokoll_AB-1.x___2_3_20260102_030405_006.pdf");
}

} // namespace
