// The Swiss QR bill of one fee invoice: its payload with the checks, the QR code's symbol over
// it, and the whole payment part page written as PDF (target under 30 ms: the invoice action
// builds it while the user waits).
#include "bench_env.h"
#include "bench_main.h"
#include "core/fees/fee_pdf.h"
#include "core/fees/qr_symbol.h"
#include "core/reports/report_pdf_kit.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// Makes one bill from fixed texts and times three stages of it separately: the payload text with
// its checks, the QR symbol over the payload's bytes, and the finished PDF page. Each case calls
// this function ahead of its loop, so splitting the addresses and forming the reference are not
// timed. The cases share no state, and each reports a figure from its last round as a counter.
SwissQrBill bill()
{
    const QrAddress creditor = QrAddress::fromLines(QStringLiteral("LI"), QStringLiteral("Planbüro Rhein AG"),
                                                    QStringLiteral("Städtle 12"), QStringLiteral("FL-9490 Vaduz"));
    const QrAddress debtor = QrAddress::fromLines(QStringLiteral("Schweiz"), QStringLiteral("Bauherrschaft Müller"),
                                                  QStringLiteral("Hauptstrasse 5a"), QStringLiteral("8000 Zürich"));
    return SwissQrBill(QStringLiteral("CH93 0076 2011 6238 5295 7"), creditor, debtor, 1234567.5, QStringLiteral("CHF"),
                       SwissQrBill::creditorReference(QStringLiteral("RE2025001")),
                       QStringLiteral("Rechnung RE-2025-001"));
}

void qr_bill_payload(benchmark::State& state)
{
    const SwissQrBill b = bill();
    qsizetype size = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.validate());
        // The assignment inside the call keeps the last length for the counter below and still
        // hands the value to DoNotOptimize().
        benchmark::DoNotOptimize(size = b.payload().size());
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(qr_bill_payload)->Unit(benchmark::kMicrosecond);

void qr_bill_symbol(benchmark::State& state)
{
    // The encoder gets UTF-8 bytes. Letters such as ü take two bytes each, so it has more bytes to
    // place than the payload case reports as chars.
    const QByteArray bytes = bill().payload().toUtf8();
    int version = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(version = QrSymbol::encode(bytes).version());
    // A QR symbol of version v is 17 + 4v modules wide, so version 10 would have 57. The counter
    // thus shows when a longer payload needs a larger symbol.
    state.counters["version"] = version;
}
BENCHMARK(qr_bill_symbol)->Unit(benchmark::kMicrosecond);

void qr_bill_page(benchmark::State& state)
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Planbüro Rhein AG");
    profile.zipCity = QStringLiteral("9490 Vaduz");
    profile.iban = QStringLiteral("CH93 0076 2011 6238 5295 7");
    // The kit is loaded once, outside the timing, and takes the profile as it stands here, so the
    // fields have to be set before this call.
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarrechnung"), {.profile = profile});
    const SwissQrBill b = bill();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Each round needs a new document because addSection() adds to it; a reused one would grow
        // by another payment part per round.
        ReportDocument document = kit.document(QStringLiteral("Zahlteil"), QStringLiteral("Bench"));
        document.addSection(FeePdf::qrPage(kit, b, QStringLiteral("RE-2025-001")));
        benchmark::DoNotOptimize(bytes = document.save().size());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(qr_bill_page)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QGuiApplication>(argc, argv);
}
