// One fetch of a project's mail with 3,000 listed mails in 10 firm folders, through a stand-in
// for the mail bridge (so only the filing itself is timed: the store, the matching, the archive
// paths and 3,000 small archive files). Targets: the first fetch under 3 s, a second one with
// nothing new under 1 s.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/zarn_database.h"
#include "core/mail/project_mail_sync.h"
#include "core/util/zarn_clock.h"
#include "support/mail_filing.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int syncFolders = 10;
constexpr int syncMailsPerFolder = 300;
const QString syncProject = QStringLiteral("bench-mail");

struct MailSyncBench {
    // Declaration order matters: members are initialised top to bottom, and sync's initialiser
    // uses both box and archive. The fixture keeps its own pointer to the mailbox so that it can
    // add mails after the bridge has been built.
    std::shared_ptr<ZarnMailboxStandIn::Mailbox> box = std::make_shared<ZarnMailboxStandIn::Mailbox>();
    QString archive = QDir(ZarnBenchEnv::isolatedRoot).filePath(QStringLiteral("Schriftverkehr"));
    ProjectMailSync sync{std::make_shared<ZarnMailboxStandIn>(box), archive};

    MailSyncBench()
    {
        const QString now = ZarnClock::nowUtc().toIso8601();
        ZarnDatabase::instance().database().execute(
            QStringLiteral("INSERT OR IGNORE INTO projects (id, number, name, color_value, created_at, updated_at) "
                           "VALUES (?, 'P-77', 'Bench', 0, ?, ?)"),
            {syncProject, now, now});
        for (int f = 0; f < syncFolders; ++f) {
            // Two digits, zero-padded: f = 0 gives 01 and f = 9 gives 10. The mail loop below
            // builds n the same way, so sender addresses and folder names match the firms
            // registered here.
            const QString n = QStringLiteral("%1").arg(f + 1, 2, 10, QLatin1Char('0'));
            ZarnMailFiling::addFirm(syncProject, QStringLiteral("Firma %1 GmbH").arg(n),
                                    QStringLiteral("Firma %1").arg(n), QStringLiteral("info@firma%1.example").arg(n),
                                    ProjectCompanyRole::contractor, QStringLiteral("Gewerk %1").arg(n));
        }
        ZarnMailFiling::await<MailEnsureResult>([&](QObject* context, auto done, auto failed) {
            sync.ensureFolders(context, syncProject, QStringLiteral("P-77"), QStringLiteral("Bench"), done, failed);
        });
        const ZarnDateTime start = ZarnDateTime::local(2025, 1, 6, 8, 0);
        for (int f = 0; f < syncFolders; ++f) {
            const QString n = QStringLiteral("%1").arg(f + 1, 2, 10, QLatin1Char('0'));
            for (int m = 0; m < syncMailsPerFolder; ++m) {
                // Runs on across the folders, so entry and message ids stay unique: f = 2, m = 5
                // gives 605.
                const int i = f * syncMailsPerFolder + m;
                // Mails in a folder lie ten minutes apart (600,000,000 µs), so m = 299 falls 49 h
                // 50 min after the start. Each folder repeats the same times.
                OutlookMail mail = ZarnMailFiling::listedMail(
                    QStringLiteral("entry-%1").arg(i), QStringLiteral("<n%1@firma.example>").arg(i),
                    QStringLiteral("05 Gewerke/Gewerk %1 – Firma %1").arg(n), QStringLiteral("Nachtrag %1").arg(i),
                    start.addMicros(qint64(m) * 600'000'000), QStringLiteral("info@firma%1.example").arg(n));
                mail.attachments = {QStringLiteral("Nachtrag.pdf")};
                mail.preview = QString(600, QLatin1Char('x'));
                box->mails.push_back(mail);
            }
        }
    }

    MailSyncResult fetch() const
    {
        return ZarnMailFiling::await<MailSyncResult>([&](QObject* context, auto done, auto failed) {
            sync.sync(context, syncProject, QStringLiteral("P-77"), QStringLiteral("Bench"), done, failed);
        });
    }

    void forget() const
    {
        ZarnDatabase::instance().database().execute(QStringLiteral("DELETE FROM project_mails WHERE project_id = ?"),
                                                    {syncProject});
        QDir(archive).removeRecursively();
    }
};

// The local static delays construction until a case runs, after main has started. Both cases call
// this before their loop, which keeps the set-up out of the measured time.
MailSyncBench& mailSyncBench()
{
    static MailSyncBench bench;
    return bench;
}

void mail_sync_first(benchmark::State& state)
{
    MailSyncBench& bench = mailSyncBench();
    MailSyncResult result;
    for (auto _ : state) {
        // Deleting the previous round's rows and files must not count as fetch time.
        state.PauseTiming();
        bench.forget();
        state.ResumeTiming();
        result = bench.fetch();
    }
    state.counters["added"] = double(result.added);
    state.counters["errors"] = double(result.errors.size());
}
BENCHMARK(mail_sync_first)->Unit(benchmark::kMillisecond)->Iterations(2);

void mail_sync_nothing_new(benchmark::State& state)
{
    MailSyncBench& bench = mailSyncBench();
    // Clearing and then fetching once untimed gives the loop a fully filed project, even when this
    // case runs alone.
    bench.forget();
    bench.fetch();
    MailSyncResult result;
    for (auto _ : state)
        result = bench.fetch();
    state.counters["added"] = double(result.added);
    state.counters["resorted"] = double(result.resorted);
}
BENCHMARK(mail_sync_nothing_new)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
