/*
 * Drives the cost controlling repository against a fixture database and checks the records an
 * invoice leaves behind: hash-chained audit events, frozen snapshots and versioned documents.
 * SetUp stores one invoice in review, and the tests then write through the repository or its test
 * access and read the rows back. Each event's hash takes in the hash before it, so the tests
 * rebuild the chain from the stored columns instead of trusting the writer. Raw SQL shows that
 * stored events and snapshots resist changes, and row counts show that refused or failed
 * operations leave nothing behind.
 */
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_clock.h"
#include "support/cost_fixture.h"
#include "support/database_fixture.h"
#include "support/error_of.h"
#include "support/test_ids.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

using ZarnTestIds::project;

// Lower-case hex digest of the UTF-8 bytes, computed here independently of the repository so that
// expected hashes and checksums do not come from the code under test.
QString sha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The fixture and repository members are built by their initialisers, before SetUp runs. Every
// test starts with one contract and one invoice whose audit trail is still empty.
class InvoiceAuditTest : public ZarnDatabaseFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines after it already write through service().
        ZarnDatabaseFixture::SetUp();
        CostFixture::importItems(service(), {{"ZRNV-000001", "Baugrube"}});
        fixture.project();
        chain = fixture.contract();
        // The invoice is put in by the fixture and leaves no audit event, which is why later tests
        // can expect event counts of exactly 0, 1 or 3.
        invoiceId = fixture.invoice(chain, QStringLiteral("in_review"), QStringLiteral("ZRNV-000001"), 15000,
                                    {{QStringLiteral("performance_net"), 15000.0}});
    }
    // A table name cannot be bound as an SQL parameter, so it is pasted into the statement; pass
    // only fixed names.
    qint64 count(const char* table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }

    CostFixture fixture{service(), project};
    CostControllingRepository repository{service()};
    CostFixture::Chain chain;
    QString invoiceId;
};

TEST_F(InvoiceAuditTest, EventsFormAChainThatRecomputesFromItsColumns)
{
    // Holds the time still until the end of the test, so that the timestamp, down to its 123
    // milliseconds, can stand as a literal in the expected hash.
    const ZarnClock::Override clock(ZarnDateTime::utc(2026, 3, 2, 8, 15, 0, 123));
    repository.appendInvoiceAuditEvent(invoiceId, QStringLiteral("approval_stage"), QStringLiteral("Stufe 1"),
                                       {{"stage", 1}, {"amount", 15000.0}});
    // The test access appends inside a transaction that is already open and passes a status pair,
    // while the call before it gives none. The chain thus holds events with and without statuses.
    db().transaction([&](ZarnExecutor& tx) {
        CostControllingRepositoryTestAccess::appendInvoiceAudit(
            repository, tx, invoiceId, QStringLiteral("status_changed"), QStringLiteral("Rechnungsstatus geändert"),
            {{"reason", "Prüfung durch Müller"}}, QStringLiteral("received"), QStringLiteral("in_review"));
    });
    repository.recordAvaInvoiceProtocol(invoiceId, QStringLiteral("/daten/Berichte/RE-001.pdf"));

    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    // Stops the test on a wrong count, because the rows are indexed below.
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(CostFixture::auditChainFindings(events).isEmpty())
        << CostFixture::auditChainFindings(events).join("; ").toStdString();

    // The first event by hand: no statuses hash as "null", the previous hash is empty.
    const ZarnRow& first = events[0];
    EXPECT_EQ(first.int64("sequence_no"), 1);
    EXPECT_EQ(first.text("previous_hash"), "");
    EXPECT_TRUE(first.value("from_status").isNull());
    EXPECT_TRUE(first.value("to_status").isNull());
    // Key order and the ".0" matter: this exact text goes into the hash, so 15000 in place of
    // 15000.0 would give another digest for the same payload.
    EXPECT_EQ(first.text("payload_json"), R"({"stage":1,"amount":15000.0})");
    EXPECT_EQ(first.text("created_at"), "2026-03-02T08:15:00.123Z");
    EXPECT_EQ(first.text("created_by"), "Lokaler Benutzer");
    EXPECT_TRUE(first.text("id").startsWith(QStringLiteral("audit-%1-1-").arg(invoiceId)));
    // The hashed text joins, with bars, the invoice id, number, event type, both statuses,
    // description, payload, previous hash and creation time. The empty previous hash leaves two
    // bars side by side before the time.
    EXPECT_EQ(first.text("event_hash"),
              sha256(invoiceId + "|1|approval_stage|null|null|Stufe 1|{\"stage\":1,\"amount\":15000.0}||" +
                     "2026-03-02T08:15:00.123Z"));

    // This is the link of the chain: event 2 stores the hash of event 1, so changing an early
    // event breaks the events after it too.
    EXPECT_EQ(events[1].text("previous_hash"), first.text("event_hash"));
    EXPECT_EQ(events[1].text("from_status"), "received");
    EXPECT_EQ(events[1].text("payload_json"), QString::fromUtf8(R"({"reason":"Prüfung durch Müller"})"));
    EXPECT_EQ(events[2].text("event_type"), "protocol_generated");
    EXPECT_EQ(events[2].text("description"), QString::fromUtf8("Rechnungsprüfprotokoll als PDF erzeugt"));
    EXPECT_EQ(events[2].text("payload_json"), R"({"file_path":"/daten/Berichte/RE-001.pdf"})");

    // A changed event no longer matches its hash, and the store refuses the change anyway.
    ZarnRows tampered = events;
    // Only the copy in memory changes. The row keeps its old event_hash, so recomputing from the
    // new description gives a mismatch.
    tampered[1].insert(QStringLiteral("description"), QStringLiteral("Anders"));
    EXPECT_FALSE(CostFixture::auditChainFindings(tampered).isEmpty());
    const QString refused = QString::fromUtf8("Auditereignisse sind unveränderbar");
    EXPECT_TRUE(errorOf([&] {
                    // Without a WHERE clause the statement hits all three events, and the error
                    // text shows that the refusal is the intended one and not some other SQL
                    // failure.
                    db().execute(QStringLiteral("UPDATE ava_invoice_audit_events SET description = 'x'"));
                }).contains(refused));
    EXPECT_TRUE(
        errorOf([&] { db().execute(QStringLiteral("DELETE FROM ava_invoice_audit_events")); }).contains(refused));
    EXPECT_EQ(count("ava_invoice_audit_events"), 3);
}

// Four writing or reading paths get an unknown invoice id and must fail with the same message. The
// counts at the end show that no event or document row was stored before the refusal.
TEST_F(InvoiceAuditTest, AppendsToAMissingInvoiceAreRefused)
{
    const QString missing = QString::fromUtf8("Rechnung wurde nicht gefunden.");
    EXPECT_EQ(errorOf([&] {
                  repository.appendInvoiceAuditEvent(QStringLiteral("nope"), QStringLiteral("approval_stage"),
                                                     QStringLiteral("Stufe 1"), ordered_json::object());
              }),
              missing);
    EXPECT_EQ(errorOf([&] { repository.recordAvaInvoiceProtocol(QStringLiteral("nope"), QStringLiteral("a.pdf")); }),
              missing);
    EXPECT_EQ(errorOf([&] {
                  repository.addAvaInvoiceDocument(QStringLiteral("a.pdf"), QStringLiteral("/a.pdf"),
                                                   QStringLiteral("nope"));
              }),
              missing);
    EXPECT_EQ(errorOf([&] { repository.avaInvoiceProtocolData(QStringLiteral("nope")); }), missing);
    EXPECT_EQ(count("ava_invoice_audit_events"), 0);
    EXPECT_EQ(count("ava_invoice_documents"), 0);
}

TEST_F(InvoiceAuditTest, SnapshotsFreezeTheInvoiceWithItsRows)
{
    // One document and one credit note give these lists a row each, so that filled and empty lists
    // can be told apart in the snapshot.
    repository.addAvaInvoiceDocument(QStringLiteral("Rechnung.pdf"), QStringLiteral("/scan/Rechnung.pdf"), invoiceId);
    fixture.creditNote(invoiceId, QStringLiteral("approved"), 1000, 1200);
    const QStringList types{QStringLiteral("approval"), QStringLiteral("credit_note"), QStringLiteral("cancellation")};
    QStringList ids;
    for (const QString& type : types) {
        // Each snapshot gets its own transaction. The number in the returned id counts per invoice
        // across all types: approval is 1, credit_note 2, cancellation 3.
        ids << db().transaction([&](ZarnExecutor& tx) {
            return CostControllingRepositoryTestAccess::createInvoiceSnapshot(repository, tx, invoiceId, type);
        });
    }
    EXPECT_EQ(ids, QStringList({"snapshot-" + invoiceId + "-1", "snapshot-" + invoiceId + "-2",
                                "snapshot-" + invoiceId + "-3"}));

    const ZarnRows snapshots = repository.avaInvoiceSnapshots(invoiceId);
    ASSERT_EQ(snapshots.size(), 3);
    EXPECT_EQ(snapshots[0].int64("version_no"), 3); // newest first
    EXPECT_EQ(snapshots[0].text("snapshot_type"), "cancellation");
    const ZarnRow& first = snapshots[2];
    // The checksum covers the stored text itself, so it has to be taken before parsing; writing
    // the parsed document out again might change the bytes.
    EXPECT_EQ(first.text("checksum"), sha256(first.text("snapshot_json")));
    EXPECT_EQ(first.text("created_by"), "Lokaler Benutzer");

    const ordered_json document = ZarnJson::parse(first.text("snapshot_json"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    // The parsed type keeps the keys in the order of the text, so this comparison also fixes the
    // order of the sections.
    EXPECT_EQ(keys, (std::vector<std::string>{"invoice", "deductions", "items", "documents", "payments", "credits"}));
    // Cells as stored, columns in table order.
    const ordered_json& invoice = document["invoice"];
    EXPECT_EQ(invoice.begin().key(), "id");
    // Column types survive the freeze: a real stays a float, an integer stays an integer and an
    // unset date stays null.
    EXPECT_TRUE(invoice["performance_net"].is_number_float());
    EXPECT_TRUE(invoice["invoice_sequence"].is_number_integer());
    EXPECT_TRUE(invoice["due_date"].is_null());
    // Compared as text because the JSON numbers 15000 and 15000.0 are equal once parsed. The comma
    // in the next check rules out 1.0 or 10 as the sequence.
    EXPECT_TRUE(first.text("snapshot_json").contains(QStringLiteral("\"performance_net\":15000.0")));
    EXPECT_TRUE(first.text("snapshot_json").contains(QStringLiteral("\"invoice_sequence\":1,")));
    EXPECT_EQ(document["items"].size(), 1u);
    EXPECT_EQ(document["documents"].size(), 1u);
    EXPECT_EQ(document["credits"].size(), 1u);
    EXPECT_TRUE(document["payments"].empty());
    EXPECT_TRUE(document["deductions"].empty());

    const QString refused = QString::fromUtf8("Freigabe-Snapshots sind unveränderbar");
    EXPECT_TRUE(errorOf([&] { db().execute(QStringLiteral("DELETE FROM ava_invoice_snapshots")); }).contains(refused));
}

// The event for the existing invoice is written first and succeeds; then the snapshot fails and
// the exception leaves the transaction. The event count of 0 shows that appendInvoiceAuditEvent,
// though not handed the executor, takes part in the open transaction and is undone with it.
TEST_F(InvoiceAuditTest, ASnapshotOfAMissingInvoiceRollsTheOperationBack)
{
    const QString message = errorOf([&] {
        db().transaction([&](ZarnExecutor& tx) {
            repository.appendInvoiceAuditEvent(invoiceId, QStringLiteral("approval_stage"), QStringLiteral("Stufe 1"),
                                               ordered_json::object());
            CostControllingRepositoryTestAccess::createInvoiceSnapshot(repository, tx, QStringLiteral("nope"),
                                                                       QStringLiteral("approval"));
        });
    });
    EXPECT_EQ(message, QString::fromUtf8("Rechnung wurde nicht gefunden."));
    EXPECT_EQ(count("ava_invoice_snapshots"), 0);
    EXPECT_EQ(count("ava_invoice_audit_events"), 0);
}

TEST_F(InvoiceAuditTest, DocumentVersionsKeepOnlyTheNewestCurrent)
{
    // An invoice without documents gives an empty optional, not an error.
    EXPECT_FALSE(repository.avaCurrentInvoiceDocument(invoiceId).has_value());
    // The names cover the extension rules: "PDF" is stored in lower case, a name without a dot
    // gives an empty extension, and "Beleg.v3.jpeg" counts only what follows the last dot.
    repository.addAvaInvoiceDocument(QStringLiteral("Beleg.PDF"), QStringLiteral("/scan/Beleg.PDF"), invoiceId);
    repository.addAvaInvoiceDocument(QStringLiteral("Beleg"), QStringLiteral("/scan/Beleg"), invoiceId);
    repository.addAvaInvoiceDocument(QStringLiteral("Beleg.v3.jpeg"), QStringLiteral("/scan/Beleg.v3.jpeg"), invoiceId);

    const ZarnRows documents = repository.avaInvoiceDocuments(invoiceId);
    ASSERT_EQ(documents.size(), 3);
    // Documents come newest first, so index 2 is version 1. Adding a version clears is_current on
    // the earlier ones.
    EXPECT_EQ(documents[0].int64("version_no"), 3);
    EXPECT_EQ(documents[0].int64("is_current"), 1);
    EXPECT_EQ(documents[0].text("file_ext"), "jpeg");
    EXPECT_EQ(documents[1].int64("is_current"), 0);
    EXPECT_EQ(documents[1].text("file_ext"), "");
    EXPECT_EQ(documents[2].int64("is_current"), 0);
    EXPECT_EQ(documents[2].text("file_ext"), "pdf");
    // Only the extension is lowered; the path keeps its case.
    EXPECT_EQ(documents[2].text("file_path"), "/scan/Beleg.PDF");
    EXPECT_TRUE(documents[2].text("id").startsWith("invdoc-" + invoiceId + "-"));
    EXPECT_EQ(repository.avaCurrentInvoiceDocument(invoiceId)->text("file_name"), "Beleg.v3.jpeg");

    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    ASSERT_EQ(events.size(), 3);
    // Audit events run oldest first, the reverse of the document list, so index 2 here belongs to
    // version 3.
    EXPECT_EQ(events[2].text("event_type"), "document_version_added");
    EXPECT_EQ(events[2].text("description"), QString::fromUtf8("Rechnungsdokument Version 3 hinzugefügt"));
    EXPECT_EQ(events[2].text("payload_json"), R"({"file_name":"Beleg.v3.jpeg","version_no":3})");
    EXPECT_TRUE(CostFixture::auditChainFindings(events).isEmpty());
}

TEST_F(InvoiceAuditTest, ProtocolDataIsTheAccountingWithItsHistory)
{
    repository.addAvaInvoiceDocument(QStringLiteral("Rechnung.pdf"), QStringLiteral("/scan/Rechnung.pdf"), invoiceId);
    fixture.creditNote(invoiceId, QStringLiteral("approved"), 1000, 1200);
    db().transaction([&](ZarnExecutor& tx) {
        CostControllingRepositoryTestAccess::createInvoiceSnapshot(repository, tx, invoiceId,
                                                                   QStringLiteral("approval"));
    });
    const ZarnRow data = repository.avaInvoiceProtocolData(invoiceId);
    // The invoice's own fields lie at the top level of the row, and its history hangs below them
    // as nested lists.
    EXPECT_EQ(data.text("id"), invoiceId);
    EXPECT_EQ(data.text("contract_code"), "AU-001");
    EXPECT_EQ(data.text("bidder_name"), "Muster Bau AG");
    EXPECT_EQ(data.real("performance_net"), 15000);
    EXPECT_TRUE(data.value("deductions").toList().isEmpty());
    EXPECT_TRUE(data.value("payments").toList().isEmpty());
    EXPECT_EQ(data.value("credits").toList().size(), 1);
    // The single event comes from adding the document; neither the credit note of the fixture nor
    // the snapshot writes one.
    EXPECT_EQ(data.value("audit").toList().size(), 1);
    EXPECT_EQ(data.value("snapshots").toList().size(), 1);
    EXPECT_EQ(data.value("documents").toList().size(), 1);
    // For an unknown id the accounting returns an empty optional, whereas the protocol data raises
    // an error.
    EXPECT_FALSE(repository.avaInvoiceAccounting(QStringLiteral("nope")).has_value());
}

// Two writers on one invoice at once (the database worker and a task thread) must neither take
// one number twice nor chain to a hash that is no longer the last.
TEST_F(InvoiceAuditTest, TwoWritersAtOnceKeepTheChainGapless)
{
    // Two writers append 100 events each, so a trail that began empty must end with 200. The
    // returned list holds what went wrong while appending, and the chain check then looks at the
    // stored result.
    const QStringList failures = CostFixture::appendAuditConcurrently(service(), invoiceId, 2, 100);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("; ").toStdString();
    const ZarnRows events = repository.avaInvoiceAudit(invoiceId);
    EXPECT_EQ(events.size(), 200);
    const QStringList findings = CostFixture::auditChainFindings(events);
    EXPECT_TRUE(findings.isEmpty()) << findings.join("; ").toStdString();
}

} // namespace
