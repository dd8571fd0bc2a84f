// The accounting export of 30,000 bookings (a large office's year of outgoing and incoming
// invoices, with umlauts, a euro sign and a cell that needs quoting now and then) in each of the
// five formats (target ≤ 300 ms each: the accounting panel builds the file on the UI thread).
// Invoices carry their dates as days, so they share them; the second argument 1 gives every
// booking an instant of its own, each converted to local time on its own (the worst case).
#include "core/accounting/accounting_export.h"
#include "bench_main.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int bookingCount = 30'000;

QList<AccountingBooking> bookings(bool ownInstants)
{
    QList<AccountingBooking> list;
    list.reserve(bookingCount);
    for (int k = 0; k < bookingCount; ++k) {
        AccountingBooking b;
        b.outgoing = k % 2 == 0;
        b.date = ZarnDateTime::local(2026, 1 + k % 12, 1 + k % 28).addMicros(ownInstants ? k * 1'000'000LL : 0);
        b.documentNo = QStringLiteral("RE-2026-%1").arg(k, 5, 10, QLatin1Char('0'));
        b.text = b.outgoing ? QStringLiteral("Honorar P-%1 Bauleitung Phase 5").arg(k % 40)
                            : QStringLiteral("AU-%1 %2. Abschlag Rohbauarbeiten (€)").arg(k % 90).arg(k % 7 + 1);
        b.gross = 1076.4 + k;
        b.net = (1076.4 + k) / 1.081;
        b.vatPercent = 8.1;
        b.debitAccount = b.outgoing ? QStringLiteral("1100") : QStringLiteral("4000");
        b.creditAccount = b.outgoing ? QStringLiteral("3400") : QStringLiteral("2000");
        b.taxCode = b.outgoing ? QStringLiteral("U81") : QStringLiteral("V81");
        b.costCenter = QStringLiteral("P-%1").arg(k % 40);
        b.partner = k % 10 == 0 ? QStringLiteral("Müller; \"Söhne\" AG") : QStringLiteral("Bauherr Müller");
        if (k % 3 != 0)
            b.dueDate = b.date.addMicros(30LL * 24 * 3600 * 1'000'000);
        b.currency = QStringLiteral("CHF");
        list.append(std::move(b));
    }
    return list;
}

void accounting_export(benchmark::State& state)
{
    static const QList<AccountingBooking> shared = bookings(false);
    static const QList<AccountingBooking> own = bookings(true);
    const QList<AccountingBooking>& all = state.range(1) ? own : shared;
    const AccountingSettings settings = AccountingSettings().copyWith(
        {.format = AccountingFormat(state.range(0)), .datevAdvisor = "1001", .datevClient = "20002"});
    qsizetype bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = AccountingExport::build(all, settings).bytes.size());
    state.SetLabel(AccountingFormatInfo::name(settings.format).toStdString());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(accounting_export)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
