// The mail bridge's listing of 3,000 mails in 10 folders of a project (targets: the first run
// under 20 s, a repeated run, served from the bridge's cache, under 3 s), against a throw-away
// IMAP server of its own (tests/support/imap_server). Without dovecot the case reports an error.
#include "core/mail/mail_bridge.h"
#include "bench_env.h"
#include "bench_main.h"
#include "support/imap_server/imap_server.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace {

constexpr int mailFolders = 10;
constexpr int mailsPerFolder = 300;

// Owns the test server for the whole run: the constructor starts and fills it, the destructor
// stops it. `server` stays empty if none could be found, and both benchmarks must check that
// before they call `dropCache` or `list`.
struct MailBench {
    QString dir;
    std::optional<ZarnImapServer> server;
    QString tools;
    QStringList root{QStringLiteral("Projekte"), QStringLiteral("P-77 Bench")};

    MailBench()
    {
        dir = QDir(ZarnBenchEnv::isolatedRoot).filePath(QStringLiteral("imap"));
        // The script's exit code isn't looked at; whether the start worked is decided by `find` on
        // the same directory.
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral(ZARN_IMAP_SERVER_SCRIPT), QStringLiteral("start"),
                                                 QStringLiteral("--dir"), dir});
        server = ZarnImapServer::find(dir);
        if (!server)
            return;
        // Set before the first bridge is created, since a process started later inherits the
        // environment as it is at that moment.
        qputenv("ZARNOVA_MAIL_BRIDGE", ZARN_MAIL_BRIDGE_EXE);
        qputenv("SSL_CERT_FILE", server->ca().toUtf8());
        tools = QDir(ZarnBenchEnv::isolatedRoot).filePath(QStringLiteral("tools"));
        QList<QStringList> folders;
        for (int f = 0; f < mailFolders; ++f)
            folders.push_back(
                {QStringLiteral("05 Gewerke"), QStringLiteral("Firma %1").arg(f + 1, 2, 10, QLatin1Char('0'))});
        // The folders must exist before the delivery loop, which addresses them by full path, such
        // as "Projekte/P-77 Bench/05 Gewerke/Firma 01".
        PowerShellOutlookBridge(tools, server->account()).ensureFolders(root, folders);
        const QDateTime start(QDate(2025, 1, 6), QTime(8, 0), QTimeZone(3600));
        for (int f = 0; f < mailFolders; ++f) {
            const QString folder = root.join(QLatin1Char('/')) + QStringLiteral("/05 Gewerke/") + folders[f].last();
            for (int m = 0; m < mailsPerFolder; ++m) {
                // Numbers run through all folders from 0 to 2999 (folder 2, mail 5 gives 605),
                // which keeps the Message-IDs distinct. The times start afresh in each folder, ten
                // minutes apart.
                const QByteArray n = QByteArray::number(f * mailsPerFolder + m);
                server->deliver(folder,
                                "From: =?UTF-8?Q?J=C3=BCrgen_Meier?= <meier@firma.example>\r\n"
                                "To: Bauleitung <bauleitung@example.org>\r\n"
                                "Subject: Nachtrag " +
                                    n + "\r\nMessage-ID: <n" + n +
                                    "@firma.example>\r\n"
                                    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                    "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                                    QByteArray(900, 'x') +
                                    "\r\n--b\r\nContent-Type: application/pdf; name=\"Nachtrag.pdf\"\r\n"
                                    "Content-Disposition: attachment; filename=\"Nachtrag.pdf\"\r\n"
                                    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n",
                                start.addSecs(qint64(m) * 600));
            }
        }
    }

    // Runs after `main` has returned, because the object is a function-local static. The stop is
    // sent even if no server was found.
    ~MailBench()
    {
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral(ZARN_IMAP_SERVER_SCRIPT), QStringLiteral("stop"),
                                                 QStringLiteral("--dir"), dir});
    }

    // Needs a found server: `tools` is set only then, and QDir takes an empty path as the working
    // directory.
    void dropCache() const
    {
        for (const QString& name : QDir(tools).entryList({QStringLiteral("mail_cache_*")}, QDir::Files))
            QFile::remove(QDir(tools).filePath(name));
    }

    // A new bridge object per call, so nothing held in the object itself carries over from one
    // listing to the next.
    size_t list() const { return PowerShellOutlookBridge(tools, server->account()).listMails(root, {}, {}).size(); }
};

MailBench& mailBench()
{
    // Built on first use and shared by both benchmarks, so the mails are delivered once per
    // process and outside the timed loops.
    static MailBench bench;
    return bench;
}

void mail_bridge_list_first(benchmark::State& state)
{
    MailBench& bench = mailBench();
    if (!bench.server) {
        state.SkipWithError("kein Test-Mailserver (dovecot-imapd fehlt)");
        return;
    }
    size_t mails = 0;
    for (auto _ : state) {
        // Deleting the cache files is kept out of the time, but must happen before each listing,
        // or the second iteration would find what the first one left.
        state.PauseTiming();
        bench.dropCache();
        state.ResumeTiming();
        mails = bench.list();
    }
    state.counters["mails"] = double(mails);
}
BENCHMARK(mail_bridge_list_first)->Unit(benchmark::kMillisecond)->Iterations(2);

void mail_bridge_list_repeated(benchmark::State& state)
{
    MailBench& bench = mailBench();
    if (!bench.server) {
        state.SkipWithError("kein Test-Mailserver (dovecot-imapd fehlt)");
        return;
    }
    // One untimed listing fills the cache, so the figure also holds when a filter runs this
    // benchmark alone.
    bench.list();
    size_t mails = 0;
    for (auto _ : state)
        mails = bench.list();
    state.counters["mails"] = double(mails);
}
BENCHMARK(mail_bridge_list_repeated)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QCoreApplication>(argc, argv);
}
