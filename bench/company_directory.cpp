// The company directory's lookups and the upgrade that fills it.
//
//   bench_company_directory             both parts with their medians
//   --firms=N                           firms in the directory (default 10000)
//   --issues=N                          issues of the version-28 file (default 5000)
//   --rounds=N                          repetitions, the median counts (default 15)
//
// findOrCreateCompany runs in every issue save and reads every live firm: its goal is under 20 ms
// with 10,000 firms. The upgrade of a version-28 file is for information.
#include "bench_env.h"
#include "core/data/site_records/company_directory_schema.h"
#include "core/data/zarn_connection.h"
#include "core/data/zarn_database.h"
#include "core/data/zarn_schema.h"
#include "support/old_schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Options {
    int firms = 10000;
    int issues = 5000;
    int rounds = 15;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchLookup(const Options& options)
{
    ZarnConnection db(QDir(ZarnBenchEnv::isolatedRoot).filePath("directory.sqlite"));
    db.transaction([&](ZarnExecutor& tx) {
        ZarnSchema::createSchema(tx);
        for (int i = 0; i < options.firms; ++i)
            tx.execute("INSERT INTO companies (id, name, created_at, updated_at) VALUES (?, ?, '', '')",
                       {QStringLiteral("company_%1").arg(i), QStringLiteral("Firma %1 Bau AG").arg(i)});
    });
    // A name in another spelling that only the last firm has: every row's key is compared.
    const QString wanted = QStringLiteral("  firma %1  bau ag ").arg(options.firms - 1);
    std::vector<double> hit;
    std::vector<double> miss;
    for (int round = 0; round < options.rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> id = CompanyDirectorySchema::findOrCreateCompany(db, wanted);
        hit.push_back(timer.nsecsElapsed() / 1e6);
        if (!id || *id != QStringLiteral("company_%1").arg(options.firms - 1))
            std::fprintf(stderr, "wrong firm\n");
        // A new firm: the scan and one insert, rolled back so the directory keeps its size.
        try {
            db.transaction([&](ZarnExecutor& tx) {
                timer.restart();
                CompanyDirectorySchema::findOrCreateCompany(tx, QStringLiteral("Neue Firma %1").arg(round));
                miss.push_back(timer.nsecsElapsed() / 1e6);
                throw std::runtime_error("undo");
            });
        } catch (const std::runtime_error&) {
        }
    }
    std::printf("findOrCreateCompany, %d firms: found median %.2f ms, new median %.2f ms (goal < 20 ms)\n",
                options.firms, median(hit), median(miss));
}

void benchUpgrade(const Options& options)
{
    std::vector<double> times;
    const int rounds = std::max(1, options.rounds / 5);
    for (int round = 0; round < rounds; ++round) {
        const QString appData = QDir(ZarnBenchEnv::isolatedRoot).filePath(QStringLiteral("upgrade-%1").arg(round));
        qputenv("APPDATA", appData.toUtf8());
        ZarnDatabase::instance().resetForTests();
        QDir().mkpath(ZarnDatabase::instance().dataDirectory());
        ZarnOldSchema::write(ZarnDatabase::instance().databaseFile(), 28, true, options.issues);
        QElapsedTimer timer;
        timer.start();
        ZarnDatabase::instance().database();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    ZarnDatabase::instance().resetForTests();
    std::printf("open with upgrade of a version-28 file with %d issues: median %.0f ms over %d runs\n",
                options.issues + 2, median(times), rounds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--firms=", 8) == 0)
            options.firms = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--issues=", 9) == 0)
            options.issues = std::max(0, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            options.rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    benchLookup(options);
    benchUpgrade(options);
    return 0;
}
