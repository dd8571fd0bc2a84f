// The issue centre's list and the shell's 3 s change-stamp poll over a project with 5,000 issues.
#include "bench_env.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int issueCount = 5000;

void fillProject(ZarnExecutor& db)
{
    const QString t = QStringLiteral("2024-05-01T08:00:00.000Z");
    db.transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("projects"),
                  {{"id", "bench"}, {"number", "B-1"}, {"name", "Bench"}, {"created_at", t}, {"updated_at", t}});
        const char* kinds[] = {"task", "defect", "rfi"};
        for (int i = 0; i < issueCount; ++i) {
            const QString id = QStringLiteral("issue-%1").arg(i);
            tx.insert(QStringLiteral("project_issues"),
                      {{"id", id},
                       {"project_id", "bench"},
                       {"kind", kinds[i % 3]},
                       {"sequence_number", i / 3 + 1},
                       {"title", QStringLiteral("Mangel Nummer %1 im Erdgeschoss").arg(i)},
                       {"description", "Putzriss an der Nordwand, ca. 40 cm lang"},
                       {"responsible", "Max Muster"},
                       {"trade", i % 2 ? "Maler" : "Fenster"},
                       {"created_at", t},
                       {"updated_at", t},
                       {"payload_json", R"({"company":"Muster Bau AG","followUpDueAt":null})"}});
            tx.insert(QStringLiteral("project_issue_locations"), {{"id", "loc-" + id},
                                                                  {"issue_id", id},
                                                                  {"source_type", "plan"},
                                                                  {"plan_path", "C:/Plaene/EG.pdf"},
                                                                  {"x", 10.0 + i % 500},
                                                                  {"y", 20.0 + i / 500},
                                                                  {"label", "Rev A"}});
            if (i % 10 == 0)
                tx.insert(QStringLiteral("project_issue_comments"), {{"id", "c-" + id},
                                                                     {"issue_id", id},
                                                                     {"author", "Anna"},
                                                                     {"body", "Bitte prüfen"},
                                                                     {"created_at", t}});
        }
    });
}

struct Setup {
    QTemporaryDir dir;
    Setup()
    {
        qputenv("APPDATA", dir.path().toUtf8());
        fillProject(ZarnDatabase::instance().database());
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_IssueList(benchmark::State& state)
{
    setup();
    ProjectIssueRepository repo;
    for (auto _ : state) {
        const QList<ProjectIssue> issues = repo.list(QStringLiteral("bench"));
        if (issues.size() != issueCount)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(issues);
    }
}
BENCHMARK(BM_IssueList)->Unit(benchmark::kMillisecond);

void BM_IssueListSearch(benchmark::State& state)
{
    setup();
    ProjectIssueRepository repo;
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.list(QStringLiteral("bench"), std::nullopt, QStringLiteral("fenster")));
}
BENCHMARK(BM_IssueListSearch)->Unit(benchmark::kMillisecond);

void BM_ChangeStamp(benchmark::State& state)
{
    setup();
    ProjectIssueRepository repo;
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.changeStamp(QStringLiteral("bench")));
}
BENCHMARK(BM_ChangeStamp)->Unit(benchmark::kMicrosecond);

// The connection alone: what reading the rows costs before any issue is built.
void BM_RawRows(benchmark::State& state)
{
    setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZarnDatabase::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM project_issues WHERE project_id = ? AND deleted_at IS NULL ORDER BY kind, "
                           "sequence_number"),
            {QStringLiteral("bench")}));
}
BENCHMARK(BM_RawRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
