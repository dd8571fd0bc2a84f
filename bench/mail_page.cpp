// The project mail page over 2,000 filed mails (the list's limit), each with an attachment and a
// 600-character preview. Targets: the first paint (the load from the store, the list rows, one
// painted frame) under 50 ms; one search (Enter in the sidebar's field up to the painted list)
// under 30 ms.
#include "mail/mail_page.h"
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/site_records/project_mail_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/util/zarn_clock.h"
#include "mail/mail_list.h"
#include "support/mail_filing.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int pageMails = 2000;
const QString pageProject = QStringLiteral("bench-mail-page");

// The static's initialiser does the work, so both benchmarks can call this and the mails are
// stored once per process.
void seedPage()
{
    static const bool done = [] {
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, 'P-88', 'Bench', 0, ?, ?)"),
            {pageProject, now, now});
        ProjectMailRepository mails;
        mails.saveSettings(pageProject, {QStringLiteral("Projekte"), QStringLiteral("P-88 Bench")},
                           QStringLiteral("root"), QStringLiteral("Projekte/P-88 Bench"), QStringLiteral("store"));
        const ZarnDateTime start = ZarnDateTime::local(2025, 1, 6, 8, 0);
        // One transaction around all the mails spares a commit per mail.
        mails.inTransaction([&] {
            for (int i = 0; i < pageMails; ++i) {
                ProjectMailRepository::FetchedMail mail;
                mail.projectId = pageProject;
                // A key of its own per mail, so that no upsert lands on a mail stored before.
                mail.messageKey = QStringLiteral("<m%1@bench>").arg(i);
                mail.entryId = QStringLiteral("entry-%1").arg(i);
                // Category and folder follow the same parity and have to stay in step: odd mails
                // go to the trade folder, even ones to the general one.
                mail.category = i % 2 ? MailCategory::gewerke : MailCategory::allgemein;
                mail.folder = i % 2 ? QStringLiteral("05 Gewerke/Elektro – Meier") : QStringLiteral("01 Allgemein");
                mail.subject = QStringLiteral("Nachtrag %1 zur Ausführung").arg(i);
                mail.senderName = QStringLiteral("Meier");
                mail.senderEmail = QStringLiteral("info@meier.example");
                mail.recipients = QStringLiteral("bauleitung@example.org");
                // Ten minutes apart in microseconds. The cast is needed because the product leaves
                // the int range from i = 4 on (2,400,000,000).
                mail.receivedAt = start.addMicros(qint64(i) * 600'000'000);
                mail.attachmentNames = {QStringLiteral("Beleg_%1.pdf").arg(i)};
                mail.preview = QString(600, QLatin1Char('x'));
                mails.upsert(mail);
            }
        });
        return true;
    }();
    (void)done;
}

MailPageServices pageServices()
{
    MailPageServices services;
    auto box = std::make_shared<ZarnMailboxStandIn::Mailbox>();
    services.bridge = [box](WorkspaceRepository&) -> std::shared_ptr<const PowerShellOutlookBridge> {
        return std::make_shared<ZarnMailboxStandIn>(box);
    };
    services.hasAccount = [](WorkspaceRepository&) { return true; };
    return services;
}

// Alternates between waiting for background work and running the event loop, as results queued to
// this thread arrive only when events are processed. There is no time limit, so `done` must become
// true at some point.
template <class Done> void spin(Done done)
{
    while (!done()) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

void mail_page_first_paint(benchmark::State& state)
{
    seedPage();
    ProjectMailPageState pageState(pageServices());
    int rows = 0;
    for (auto _ : state) {
        // Read before the page is built, so that a load started by the constructor is counted as
        // new.
        const int loads = pageState.loadsEnded();
        auto page = std::make_unique<ProjectMailPage>(pageState, MailPageProject{pageProject, "P-88", "Bench"});
        page->resize(1600, 1000);
        spin([&] { return pageState.loadsEnded() > loads; });
        // `grab` renders the widget into a pixmap without a window being shown, which stands for
        // the painted frame.
        const QPixmap frame = page->grab();
        rows = page->list()->mailModel()->rowCount();
        benchmark::DoNotOptimize(frame);
        // Tearing down the page and draining the work it left are not part of the first paint. The
        // draining must finish before the next round, or a late load could end that round's wait
        // too early.
        state.PauseTiming();
        page.reset();
        // The quiet fetch that followed the load.
        spin([&] { return !pageState.busy(); });
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(mail_page_first_paint)->Unit(benchmark::kMillisecond)->Iterations(5);

void mail_page_search(benchmark::State& state)
{
    seedPage();
    ProjectMailPageState pageState(pageServices());
    const int loads = pageState.loadsEnded();
    ProjectMailPage page(pageState, MailPageProject{pageProject, "P-88", "Bench"});
    page.resize(1600, 1000);
    // Waits for the load and for the fetch after it, so that neither falls into the timed
    // searches.
    spin([&] { return pageState.loadsEnded() > loads && !pageState.busy(); });
    ZarnTask::waitForIdle();
    ZarnAsync::waitForIdle();
    QCoreApplication::processEvents();
    int rows = 0;
    int turn = 0;
    for (auto _ : state) {
        // Even turns search for a name that only mail 1999 carries, odd turns clear the search.
        // The text thus changes each time, and the time reported is the mean of narrowing and
        // widening the list.
        const int reloads = pageState.reloadsEnded();
        // A word of one attachment's name, then all mails again.
        pageState.setSearch(turn++ % 2 ? QString() : QStringLiteral("beleg_1999"));
        spin([&] { return pageState.reloadsEnded() > reloads; });
        const QPixmap frame = page.grab();
        benchmark::DoNotOptimize(frame);
        rows = page.list()->mailModel()->rowCount();
    }
    // The count of the last turn: with six iterations that is turn 5, the cleared search, so it
    // shows the full list and not the single hit.
    state.counters["rows"] = rows;
}
BENCHMARK(mail_page_search)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

// Needs QApplication, since the page is a widget that gets painted.
int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
