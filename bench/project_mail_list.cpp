// The project mail page's list over a project with 2,000 filed mails and 5,000 links to issues
// (target: under 50 ms), the list with a search text, and the category counts.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/site_records/project_mail_repository.h"
#include "core/data/zarn_database.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Fills one project with mails, issues and links, then times three reads of the mail repository
// over it. Each case fetches its repository from repository(), whose first call writes the rows,
// so the fill happens once per process and stays outside the timed loops. The cases only read, so
// their order makes no difference to the data. The counts below set the size of the fill, and the
// list case also checks its result against mailCount.
constexpr int mailCount = 2000;
constexpr int issueCount = 500;
// Links are dealt out over the mails in turn: 5,000 over 2,000 gives mails 0 to 999 three links
// each and mails 1000 to 1999 two.
constexpr int linkCount = 5000;

void fillProject()
{
    ZarnConnection& db = ZarnDatabase::instance().database();
    const QString t = QStringLiteral("2025-05-01T08:00:00.000Z");
    // One transaction covers all 7,501 inserts, so there is a single commit instead of one per
    // row. The project row goes first because all later rows carry its id.
    db.transaction([&](ZarnExecutor& tx) {
        tx.insert(QStringLiteral("projects"),
                  {{"id", "bench"}, {"number", "B-1"}, {"name", "Bench"}, {"created_at", t}, {"updated_at", t}});
        const char* kinds[] = {"task", "defect", "rfi"};
        for (int i = 0; i < issueCount; ++i)
            tx.insert(QStringLiteral("project_issues"), {{"id", QStringLiteral("issue-%1").arg(i)},
                                                         {"project_id", "bench"},
                                                         {"kind", kinds[i % 3]},
                                                         {"sequence_number", i + 1},
                                                         {"title", QStringLiteral("Mangel %1 im Erdgeschoss").arg(i)},
                                                         {"created_at", t},
                                                         {"updated_at", t}});
        // The modulus 7 below has to match the length of this array. With 2,000 mails the first
        // five categories get 286 mails and the last two 285.
        const char* categories[] = {"allgemein", "bauherr",   "architekt", "fachplaner",
                                    "gewerke",   "behoerden", "intern"};
        // The day is capped at 28 so that it exists in every month, and the zero padding keeps the
        // texts in date order when compared as strings. Mail 27 gets 2025-04-28. The dates repeat
        // every 84 mails, so many mails share a received_at value.
        for (int i = 0; i < mailCount; ++i)
            tx.insert(QStringLiteral("project_mails"),
                      {{"id", QStringLiteral("mail-%1").arg(i)},
                       {"project_id", "bench"},
                       {"message_key", QStringLiteral("key-%1").arg(i)},
                       {"entry_id", QStringLiteral("00000000%1").arg(i)},
                       {"outlook_folder", "Projekte/Bench/Bauherr"},
                       {"category", categories[i % 7]},
                       {"subject", QStringLiteral("AW: Baustelle Müller – Fenster Achse %1").arg(i)},
                       {"sender_name", "Anna Muster"},
                       {"sender_email", "anna.muster@example.li"},
                       {"recipients", "bauleitung@example.li; planung@example.li"},
                       {"received_at", QStringLiteral("2025-%1-%2T09:00:00.000Z")
                                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))},
                       {"attachment_names", R"(["Plan A-101.pdf","Foto 1.jpg"])"},
                       {"preview", "Guten Tag, anbei die überarbeiteten Pläne zur Fensterachse …"},
                       {"imported_at", t},
                       {"updated_at", t}});
        // The term i / mailCount moves the target on by one issue per pass over the mails. As
        // 2,000 is a multiple of 500, mail 7 would otherwise link to issue 7 three times; with it,
        // links 7, 2007 and 4007 go to issues 7, 8 and 9.
        for (int i = 0; i < linkCount; ++i)
            tx.insert(QStringLiteral("zarn_entity_links"),
                      {{"id", QStringLiteral("link-mail-%1").arg(i)},
                       {"project_id", "bench"},
                       {"source_type", "mail"},
                       {"source_id", QStringLiteral("mail-%1").arg(i % mailCount)},
                       {"target_type", "issue"},
                       {"target_id", QStringLiteral("issue-%1").arg((i + i / mailCount) % issueCount)},
                       {"relation_type", "concerns"},
                       {"created_at", t}});
    });
}

ProjectMailRepository& repository()
{
    // The initialiser of a local static runs on the first call only, so the fixed ids are inserted
    // once. The object is never deleted, so its destructor does not run at program exit.
    static ProjectMailRepository* repo = [] {
        fillProject();
        return new ProjectMailRepository();
    }();
    return *repo;
}

void BM_MailList(benchmark::State& state)
{
    ProjectMailRepository& repo = repository();
    for (auto _ : state) {
        const QList<ProjectMail> mails = repo.list(QStringLiteral("bench"));
        // A list of another length marks the case as failed, so a wrong result cannot pass for a
        // fast one.
        if (mails.size() != mailCount)
            state.SkipWithError("wrong mail count");
        benchmark::DoNotOptimize(mails);
    }
}
BENCHMARK(BM_MailList)->Unit(benchmark::kMillisecond);

// The subjects contain "Müller" and the search text is in capitals, so a match depends on case
// folding that also covers the umlaut, not just ASCII letters.
void BM_MailListSearch(benchmark::State& state)
{
    ProjectMailRepository& repo = repository();
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.list(QStringLiteral("bench"), std::nullopt, QStringLiteral("MÜLLER")));
}
BENCHMARK(BM_MailListSearch)->Unit(benchmark::kMillisecond);

void BM_MailCounts(benchmark::State& state)
{
    ProjectMailRepository& repo = repository();
    for (auto _ : state)
        benchmark::DoNotOptimize(repo.counts(QStringLiteral("bench")));
}
BENCHMARK(BM_MailCounts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
