// The fee store where it grows with the office's history: the next invoice number with 10,000
// invoices in the year (target under 5 ms: it runs inside every invoice's transaction) and the
// invoice list of 2,000 invoices with its joins (under 50 ms: the fee page loads it on each open);
// the fee offer of 20 phases as PDF (under 200 ms) and a time invoice of 200 entries with its QR
// payment page (under 500 ms), both built while the user waits; the fee page's invoice road for a
// time invoice of 200 entries with its QR page (under 400 ms from the click to the stored path),
// its PDF built off the UI thread, which is never busy for more than 16 ms meanwhile.
// The invoice dialog's preview of 20 phases after each keystroke in a progress field, over 50 invoices (under 1 ms).
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/fees/fee_pdf.h"
#include "core/fees/fee_repository.h"
#include "core/reports/report_pdf_kit.h"
#include "fees/fee_bill_dialog.h"
#include "support/fee_fixture.h"
#include "support/fee_road_host.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// `count` invoices of the SIA agreement, RE-<year>-001 onwards, written in one transaction.
FeeFixture::Ids storeWithInvoices(const QString& projectId, int year, int count)
{
    // The project id goes into the fixture and into each invoice below, so every caller gets its
    // own set of rows in the one database that all benchmarks here share.
    ZarnDatabase& database = ZarnDatabase::instance();
    const FeeFixture::Ids ids = FeeFixture::seed(database, projectId);
    database.database().transaction([&](ZarnExecutor& tx) {
        for (int k = 1; k <= count; ++k) {
            // The width of 3 is a minimum: 7 becomes 007, while 1000 and 10000 keep all their
            // digits. Ten thousand invoices therefore run from RE-2026-001 to RE-2026-10000, and
            // as text RE-2026-10000 sorts before RE-2026-999, so the rows cover numbers whose text
            // order is not their numeric order.
            const QString number = QStringLiteral("RE-%1-%2").arg(year).arg(k, 3, 10, QLatin1Char('0'));
            // The id is the project id followed by the number, such as bench-numbersRE-2026-001,
            // which keeps the rows of two projects apart even where their numbers agree. The net
            // amount grows with k, from 101 upwards.
            tx.execute(QStringLiteral("INSERT INTO fee_invoices (id, agreement_id, project_id, invoice_no, kind, "
                                      "invoice_date, due_date, net_amount, created_at, updated_at) "
                                      "VALUES (?, ?, ?, ?, 'akonto', ?, ?, ?, ?, ?)"),
                       {projectId + number, ids.sia, projectId, number, QStringLiteral("2026-03-10"),
                        QStringLiteral("2026-04-09"), 100.0 + k, QStringLiteral("2026-03-10T12:00:00Z"),
                        QStringLiteral("2026-03-10T12:00:00Z")});
        }
    });
    return ids;
}

void fees_next_invoice_number(benchmark::State& state)
{
    // The library may call this function several times while it looks for an iteration count. The
    // static runs the seeding on the first call only; a plain local would insert the same ids
    // again on the next one.
    static const FeeFixture::Ids ids = storeWithInvoices(QStringLiteral("bench-numbers"), 2026, 10'000);
    ZarnConnection& db = ZarnDatabase::instance().database();
    // Declared outside the loop so that the last result is still there for the label. The date
    // asked for lies in 2026, the year of the stored invoices; another year would leave the 10,000
    // rows out of the question.
    QString number;
    for (auto _ : state)
        benchmark::DoNotOptimize(number = FeeRepository::nextInvoiceNo(db, QDate(2026, 6, 1)));
    // The label puts the number last returned into the report, where it can be held against the
    // 10,000 stored ones.
    state.SetLabel(number.toStdString());
}
BENCHMARK(fees_next_invoice_number)->Unit(benchmark::kMillisecond);

void fees_invoice_list(benchmark::State& state)
{
    // These invoices lie in 2025 because the number lookup takes a date but no project: in 2026
    // they would add to the year that the benchmark above measures.
    static const FeeFixture::Ids ids = storeWithInvoices(QStringLiteral("bench-list"), 2025, 2'000);
    FeeRepository fees(ZarnDatabase::instance());
    qsizetype rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = fees.invoices({}, QStringLiteral("bench-list")).size());
    // Stands next to the time in the report, to be compared with the 2,000 invoices inserted: a
    // list cut short by a filter or a join would show here and not as a faster query.
    state.counters["rows"] = double(rows);
}
BENCHMARK(fees_invoice_list)->Unit(benchmark::kMillisecond);

// One creditor for all PDF benchmarks: the offer and the time invoice hand it to the report kit
// directly, the invoice road saves it to the repository first. The address and IBAN are what a QR
// bill needs on the payee's side.
CompanyProfile benchFirm()
{
    CompanyProfile profile;
    profile.name = QStringLiteral("Planbüro Rhein AG");
    profile.street = QStringLiteral("Städtle 12");
    profile.zipCity = QStringLiteral("FL-9490 Vaduz");
    profile.country = QStringLiteral("Liechtenstein");
    profile.iban = QStringLiteral("LI21 0881 0000 2324 013A A");
    profile.userName = QStringLiteral("Bench");
    return profile;
}

// The caller picks only the method. The cost base and the hourly and kilometre rates are all
// filled in, so the same agreement serves the offer by cost and the invoice by time.
FeeAgreement benchAgreement(FeeMethod method)
{
    FeeAgreement agreement;
    agreement.code = QStringLiteral("HA-01");
    agreement.title = QStringLiteral("Gesamtleistung");
    agreement.clientName = QStringLiteral("Bauherrschaft Müller");
    agreement.clientStreet = QStringLiteral("Hauptstrasse 5a");
    agreement.clientZipCity = QStringLiteral("8000 Zürich");
    agreement.clientCountry = QStringLiteral("Schweiz");
    agreement.method = method;
    agreement.parameters.costBase = 2'000'000;
    agreement.parameters.hourlyRate = 140;
    agreement.parameters.kmRate = 0.7;
    // Twenty phases with the codes 31 to 50 and a 5 each, which adds up to 100. The net amount is
    // set by hand further down, not worked out from them.
    for (int k = 1; k <= 20; ++k)
        agreement.phases.append({QString::number(30 + k), QStringLiteral("Teilleistung %1").arg(k), 5, true, 0, 0});
    agreement.vatPercent = 8.1;
    agreement.netAmount = 250'000;
    // A text that cannot be parsed would give a default date here instead of ending the benchmark.
    agreement.offerDate = ZarnDateTime::parse(QStringLiteral("2026-03-01T10:00:00")).value_or(ZarnDateTime());
    return agreement;
}

void fees_offer_pdf(benchmark::State& state)
{
    // Loaded once before the loop, so the time covers the making of the PDF but not the loading of
    // the kit.
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarangebot"), {.profile = benchFirm()});
    const FeeAgreement agreement = benchAgreement(FeeMethod::costSia);
    FeeTexts texts;
    texts.intro = QStringLiteral("Gerne unterbreiten wir Ihnen unser Angebot.");
    qsizetype bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            bytes = FeePdf::offer(agreement, kit, QStringLiteral("Wohnhaus"), QStringLiteral("24-001"), texts).size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(fees_offer_pdf)->Unit(benchmark::kMillisecond);

void fees_time_invoice_pdf_with_qr(benchmark::State& state)
{
    const CompanyProfile firm = benchFirm();
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarrechnung"), {.profile = firm});
    const FeeAgreement agreement = benchAgreement(FeeMethod::time);
    // The row is filled by hand under the column names the PDF reads, so this benchmark needs no
    // stored invoice.
    ZarnRow invoice;
    invoice.insert(QStringLiteral("invoice_no"), QStringLiteral("RE-2026-001"));
    invoice.insert(QStringLiteral("kind"), QStringLiteral("time"));
    invoice.insert(QStringLiteral("invoice_date"), QStringLiteral("2026-03-05"));
    invoice.insert(QStringLiteral("due_date"), QStringLiteral("2026-04-04"));
    // The amounts agree with each other: 8.1 % of 28,000 is 2,268, and together they make 30,268.
    // Whoever changes one has to change the others.
    invoice.insert(QStringLiteral("net_amount"), 28'000.0);
    invoice.insert(QStringLiteral("vat_percent"), 8.1);
    invoice.insert(QStringLiteral("vat_amount"), 2'268.0);
    invoice.insert(QStringLiteral("gross_amount"), 30'268.0);
    invoice.insert(QStringLiteral("currency"), QStringLiteral("CHF"));
    invoice.insert(QStringLiteral("project_number"), QStringLiteral("24-001"));
    invoice.insert(QStringLiteral("project_name"), QStringLiteral("Wohnhaus"));
    ZarnRows entries;
    for (int k = 0; k < 200; ++k) {
        ZarnRow entry;
        // Whole-number division puts three entries on each day: k = 0 to 2 fall on 1 January, k =
        // 199 on day 66 after it, 8 March.
        entry.insert(QStringLiteral("work_date"), QDate(2026, 1, 1).addDays(k / 3).toString(Qt::ISODate));
        entry.insert(QStringLiteral("person"), k % 2 ? QStringLiteral("Anna Beck") : QStringLiteral("Tom Ris"));
        entry.insert(QStringLiteral("note"), QStringLiteral("Baustellenbesuch und Protokoll %1").arg(k));
        // The hours run through 1, 2, 3, 4 and the kilometres below through 0, 20, 40, so
        // neighbouring entries differ.
        entry.insert(QStringLiteral("hours"), 1.0 + k % 4);
        entry.insert(QStringLiteral("rate"), 140.0);
        entry.insert(QStringLiteral("km"), double(k % 3 * 20));
        entries.append(entry);
    }
    // Worked out before the loop and therefore not part of the time; the loop only draws the
    // finished bill.
    const FeeQrBill bill = FeePdf::qrFor(agreement, invoice, firm);
    qsizetype bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = FeePdf::invoice(agreement, invoice, kit, bill.bill, {}, entries).size());
    state.counters["bytes"] = double(bytes);
    // With 0 here no bill was handed to the PDF, and the time is not that of an invoice with its
    // QR page.
    state.counters["qr"] = bill.bill ? 1 : 0;
}
BENCHMARK(fees_time_invoice_pdf_with_qr)->Unit(benchmark::kMillisecond);

// The page's road for an invoice without the send question, timed from the call to its end, with
// the longest gap between two ticks of a 1 ms timer on the UI thread meanwhile.
void fees_invoice_road_with_qr(benchmark::State& state)
{
    // Prepared once per process. The 200 entries have to be stored before createTimeInvoice is
    // called, and the firm is saved to the repository because the page below is given only the
    // project and the host.
    static const QString invoiceId = [] {
        const FeeFixture::Ids ids = FeeFixture::seed(ZarnDatabase::instance(), QStringLiteral("bench-road"));
        CompanyProfileRepository().save(benchFirm());
        FeeRepository fees(ZarnDatabase::instance());
        for (int k = 0; k < 200; ++k)
            fees.addTime(ids.time, QDate(2026, 1, 1).addDays(k / 3), QStringLiteral("Baustellenbesuch %1").arg(k),
                         QStringLiteral("Anna Beck"), {}, 1.0 + k % 4, double(k % 3 * 20), 140);
        return fees.createTimeInvoice(ids.time);
    }();
    // Declared before the page, so it is destroyed after the page that works with it.
    FeeScriptedHost host;
    FeePageState page({QStringLiteral("bench-road"), QStringLiteral("24-001"), QStringLiteral("Wohnhaus")}, host);
    feeLoad(page);
    double longestGap = 0;
    for (auto _ : state) {
        // A new loop for each iteration: its connection to the page ends with it, so no earlier
        // loop is still attached. The connection is made before the road starts, and the road has
        // to end while exec is running, since a quit before exec has no effect.
        QEventLoop loop;
        QObject::connect(&page, &FeePageState::roadEnded, &loop, &QEventLoop::quit);
        QTimer ticks;
        ticks.setInterval(1);
        QElapsedTimer sinceTick;
        sinceTick.start();
        // The tick can only be handled when the UI thread is back in its event loop. If the thread
        // is busy for 12 ms, the next tick comes at least that late and the gap is recorded; an
        // idle thread shows little more than the timer's own interval.
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        ticks.start();
        page.invoicePdf(invoiceId, false);
        loop.exec();
    }
    // The maximum over all iterations of this call, not an average, so a single long block is
    // enough to raise it.
    state.counters["ui_longest_ms"] = longestGap;
    state.counters["snacks"] = double(host.snacks.size());
}
BENCHMARK(fees_invoice_road_with_qr)->Unit(benchmark::kMillisecond);

void fees_bill_preview_keystroke(benchmark::State& state)
{
    FeeAgreement agreement;
    agreement.id = QStringLiteral("bench-bill");
    agreement.code = QStringLiteral("HA-01");
    agreement.method = FeeMethod::costSia;
    agreement.vatPercent = 8.1;
    // The codes run from 11 to 30; the progress fields and the stored progress below refer to
    // them.
    for (int k = 0; k < 20; ++k)
        agreement.phases.append({QString::number(11 + k), QStringLiteral("Phase %1").arg(k), 5, true, 0, 1000.0 + k});
    ZarnRows invoices;
    // All 50 invoices carry the agreement's own id and stored progress for the phases 11 and 12.
    for (int k = 0; k < 50; ++k)
        invoices.append(
            ZarnRow(QVariantMap{{QStringLiteral("agreement_id"), agreement.id},
                                {QStringLiteral("status"), QStringLiteral("sent")},
                                {QStringLiteral("kind"), QStringLiteral("akonto")},
                                {QStringLiteral("net_amount"), 100.0 + k},
                                {QStringLiteral("progress_json"), QStringLiteral(R"({"11":10,"12":20})")}}));
    FeeBillDialog dialog(agreement, invoices, invoices);
    // Found by object name, here the field of phase 15. An unknown name gives a null pointer and
    // the loop calls through it, so the name has to stay in step with the phase codes and the
    // dialog's naming.
    QLineEdit* field = dialog.findChild<QLineEdit*>(QStringLiteral("fee.progress.15"));
    // Counts 1, 2 up to 99, then 0 again. Each text differs from the one before, which matters
    // because QLineEdit reports a change only when the text really changes.
    int typed = 0;
    for (auto _ : state)
        field->setText(QString::number(++typed % 100));
    // The net line after the last keystroke, as a sign that the preview was worked out.
    state.SetLabel(dialog.preview().netLine.toStdString());
}
BENCHMARK(fees_bill_preview_keystroke)->Unit(benchmark::kMicrosecond);

} // namespace

// The bill dialog is a widget, so a QApplication is needed here; a QCoreApplication would not do.
int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
