// The chain check of invoice audit trails.
//
//   bench_invoice_audit        verifies 2,000 invoices of 50 events each; the audit protocol PDF
//                              of an invoice with 1,000 events
//
// Goals: the 2,000 invoices (100,000 events, each rehashed) under 1 s, so a check of a whole
// project's invoices stays below a second; the protocol of 1,000 events (its chain check and
// the PDF) under 2 s.
#include "bench_main.h"
#include "core/ava/invoice_audit_chain.h"
#include "core/reports/invoice_audit_pdf.h"

#include <QGuiApplication>

namespace {

// The trails are built in memory: trailOf hashes each event over the hash before it and keeps the
// decisions that the approval events name. Both benchmarks build their trails before the timed
// loop, so only the check, and in the second one the PDF as well, is measured. A finding in either
// one marks the run as failed, because the time for a broken trail would not be the figure wanted.
constexpr int invoiceCount = 2000;
constexpr int eventsPerInvoice = 50;

// The two lists belong together: the payload of each approval event carries the id of one row in
// approvals.
struct Trail {
    ZarnRows events;
    ZarnRows approvals;
};

// One invoice's intact trail: status changes and approval events in a chain, and its decisions.
Trail trailOf(int invoice, int eventCount = eventsPerInvoice)
{
    Trail trail;
    const QString id = QStringLiteral("invoice-p1-%1").arg(invoice);
    QString previous;
    for (int sequence = 1; sequence <= eventCount; ++sequence) {
        // Events 10, 20, 30 and so on are approvals: 5 of 50 events, 100 of 1,000. The rest are
        // status changes.
        const bool approval = sequence % 10 == 0;
        const QString type = approval ? QStringLiteral("approval_stage") : QStringLiteral("status_changed");
        // Invoice id and sequence number make this id unique across all trails. The same string
        // goes into the payload and, further down, into the decision row.
        const QString approvalId = QStringLiteral("inv-approval-%1-%2").arg(id).arg(sequence);
        const QString payload =
            approval
                ? QStringLiteral(R"({"stage":1,"by":"anna","deputy":false,"account":"local:anna","approval_id":"%1"})")
                      .arg(approvalId)
                : QStringLiteral(R"({"snapshot":null})");
        const QString description = QStringLiteral("Ereignis %1").arg(sequence);
        // The seconds wrap at 60: event 59 gets 59, event 60 gets 00. In the long trail times
        // therefore repeat and run backwards, and only sequence_no gives the order.
        const QString createdAt =
            QStringLiteral("2026-03-01T10:00:%1.000Z").arg(sequence % 60, 2, 10, QLatin1Char('0'));
        // An approval changes no status, so both ends are absent. The hash gets nullopt and the
        // row a null QVariant, not an empty text.
        const std::optional<QString> from =
            approval ? std::nullopt : std::optional<QString>(QStringLiteral("received"));
        const std::optional<QString> to = approval ? std::nullopt : std::optional<QString>(QStringLiteral("in_review"));
        // Hashed from the very values the row stores below. A field changed in only one of the two
        // places would no longer match when the event is rehashed.
        const QString hash =
            InvoiceAuditChain::eventHash(id, sequence, type, from, to, description, payload, previous, createdAt);
        ZarnRow row;
        row.insert(QStringLiteral("invoice_id"), id);
        row.insert(QStringLiteral("sequence_no"), sequence);
        row.insert(QStringLiteral("event_type"), type);
        row.insert(QStringLiteral("from_status"), from ? QVariant(*from) : QVariant());
        row.insert(QStringLiteral("to_status"), to ? QVariant(*to) : QVariant());
        row.insert(QStringLiteral("description"), description);
        row.insert(QStringLiteral("payload_json"), payload);
        row.insert(QStringLiteral("previous_hash"), previous);
        row.insert(QStringLiteral("event_hash"), hash);
        row.insert(QStringLiteral("created_at"), createdAt);
        trail.events.append(row);
        // Moves on only after the row has stored the old value: event 1 keeps an empty
        // previous_hash, event 2 the hash of event 1.
        previous = hash;
        // Stage and name repeat what the event's payload says, so event and decision agree.
        if (approval) {
            ZarnRow decision;
            decision.insert(QStringLiteral("id"), approvalId);
            decision.insert(QStringLiteral("stage"), 1);
            decision.insert(QStringLiteral("decision"), QStringLiteral("approved"));
            decision.insert(QStringLiteral("by_name"), QStringLiteral("anna"));
            trail.approvals.append(decision);
        }
    }
    return trail;
}

void verifyAll(benchmark::State& state)
{
    QList<Trail> trails;
    for (int i = 0; i < invoiceCount; ++i)
        trails.append(trailOf(i));
    for (auto _ : state) {
        qsizetype findings = 0;
        for (const Trail& trail : trails)
            findings += InvoiceAuditChain::verify(trail.events, {}, trail.approvals).size();
        if (findings != 0)
            state.SkipWithError("an intact trail has findings");
        benchmark::DoNotOptimize(findings);
    }
    // Events of one pass, 2,000 x 50 = 100,000, not the total over the three iterations.
    state.counters["events"] = invoiceCount * eventsPerInvoice;
}
BENCHMARK(verifyAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The protocol as the service makes it once the rows are read: the chain check and the PDF.
void protocolOf1000Events(benchmark::State& state)
{
    const Trail trail = trailOf(1, 1000);
    // The events are needed in two shapes: verify takes the rows, the protocol takes a list of
    // variant maps under "audit".
    QVariantList events;
    for (const ZarnRow& row : trail.events)
        events.append(QVariantMap(row));
    InvoiceAuditProtocol protocol;
    protocol.data.insert(QStringLiteral("status"), QStringLiteral("in_review"));
    protocol.data.insert(QStringLiteral("invoice_no"), QStringLiteral("RE 2026/14"));
    protocol.data.insert(QStringLiteral("audit"), events);
    protocol.approvals = static_cast<int>(trail.approvals.size());
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Checked again in each iteration, so the figure covers the chain check and the rendering
        // together.
        protocol.findings = InvoiceAuditChain::verify(trail.events, {}, trail.approvals);
        if (!protocol.findings.isEmpty())
            state.SkipWithError("an intact trail has findings");
        bytes = InvoiceAuditPdfService::render(protocol).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["events"] = 1000;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(protocolOf1000Events)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
