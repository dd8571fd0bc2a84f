/*
 * Puts the bundled standard books into the library store, skipping those already there. One run at
 * a time goes through the book list; for each book it asks the store for the source file name and,
 * if that is unknown, unpacks, parses and stores the book. Database jobs are handed to ZarnAsync,
 * and the run waits for each through a promise, so steps stay in order and a failed job surfaces
 * as an exception in the caller. Because of this waiting, it must not run on the thread that
 * executes those jobs.
 */
#include "costs/ava_standard_libraries.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/security/safe_zip.h"

#include <QFile>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace {

// The one run of the process in progress.
struct InstallRun {
    // Guards the flag below; the condition variable is always used together with it.
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
};

InstallRun& installRun()
{
    // Function-local, so it is created on first use, thread-safely, and shared by every
    // AvaStandardLibraries object in the process.
    static InstallRun run;
    return run;
}

// The job's result, or its failure, into the promise the waiting caller holds.
template <class Result, class Job> void settle(std::promise<Result>& promise, Job job)
{
    // An exception must reach the promise as well: if it were lost, the caller's get() would wait
    // forever.
    try {
        promise.set_value(job());
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
}

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives nullopt, while an empty file gives an empty array, so
    // callers can tell the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

const QString AvaStandardLibraries::bookDescription =
    QStringLiteral("Standardisierte Leistungsbeschreibung Hochbau, mitgeliefert");

const QList<AvaStandardLibrary>& AvaStandardLibraries::books()
{
    // The second field is the key of a book: ensureInstalled looks it up and install stores the
    // book with it. Changing it makes an installed book count as absent, and it is installed
    // again.
    static const QList<AvaStandardLibrary> list = {
        {QStringLiteral("assets/data/ava/LB-HB-023-2021.zip"), QStringLiteral("LB-HB-023-2021.onlb"),
         QStringLiteral("LB-HB 023 Hochbau (2021)"), QStringLiteral("023 / 2021")},
        {QStringLiteral("assets/data/ava/LB-HB-023-2015.zip"), QStringLiteral("LB-HB-023-2015.onlb"),
         QStringLiteral("LB-HB 023 Hochbau (2015, ältere Fassung)"), QStringLiteral("023 / 2015")},
    };
    return list;
}

AvaStandardLibraries::AssetLoader AvaStandardLibraries::resources()
{
    // The assets folder is the resources' root.
    return [](const QString& assetPath) {
        // Drops the seven characters of "assets/": "assets/data/ava/LB-HB-023-2021.zip" is read
        // from ":/data/ava/LB-HB-023-2021.zip". Other paths pass unchanged.
        const QString inside = assetPath.startsWith(QLatin1String("assets/")) ? assetPath.mid(7) : assetPath;
        return readFile(QStringLiteral(":/") + inside);
    };
}

AvaStandardLibraries::AssetLoader AvaStandardLibraries::folder(const QString& folder)
{
    // Unlike resources(), this keeps the "assets/" part, so the folder given must be the one that
    // contains assets.
    return [folder](const QString& assetPath) { return readFile(folder + QLatin1Char('/') + assetPath); };
}

AvaStandardLibraries::AvaStandardLibraries(AssetLoader assets) : m_assets(std::move(assets)) {}

int AvaStandardLibraries::ensureInstalled()
{
    InstallRun& run = installRun();
    {
        // The lock covers only the check and the setting of the flag. It is released before the
        // slow work, so later callers can get in and wait.
        std::unique_lock lock(run.mutex);
        if (run.running) {
            run.ended.wait(lock, [&] { return !run.running; });
            // A caller that waited does not go through the books itself and reports 0; the
            // installed ones are counted by the run that did the work.
            return 0;
        }
        run.running = true;
    }
    // Ends the run on every way out, including an exception from a database job. Without it the
    // flag would stay set and later callers would wait forever.
    struct EndRun {
        InstallRun& run;
        ~EndRun()
        {
            {
                const std::lock_guard lock(run.mutex);
                run.running = false;
            }
            // Notified after the mutex is released, so a woken caller can take it straight away.
            run.ended.notify_all();
        }
    } endRun{run};
    int installed = 0;
    for (const AvaStandardLibrary& book : books()) {
        // A promise cannot be copied, so job and caller share it through a pointer, which also
        // lets the job's callable be copied.
        auto present = std::make_shared<std::promise<bool>>();
        std::future<bool> found = present->get_future();
        ZarnAsync::run(
            nullptr,
            [present, sourceFile = book.bookFileName] {
                settle(*present, [&] {
                    return CostControllingRepository(ZarnDatabase::instance())
                        .avaLibraryBySourceFile(sourceFile)
                        .has_value();
                });
            },
            [] {}, [](std::exception_ptr) {});
        // get() blocks until the lookup is settled and rethrows its failure, which ends the loop;
        // books stored before that stay.
        if (!found.get() && install(book))
            ++installed;
    }
    return installed;
}

bool AvaStandardLibraries::install(const AvaStandardLibrary& book)
{
    // Without a loader, or when it finds no file, the book is skipped and not counted, and the
    // loop goes on to the next.
    const std::optional<QByteArray> archive = m_assets ? m_assets(book.assetPath) : std::nullopt;
    if (!archive)
        return false;
    const std::optional<AvaImportResult> result = readBook(*archive, book.bookFileName);
    if (!result)
        return false;
    auto stored = std::make_shared<std::promise<ZarnRow>>();
    std::future<ZarnRow> library = stored->get_future();
    ZarnAsync::run(
        nullptr,
        [stored, rows = nodeRows(*result), book, formatCode = result->formatCode,
         profile = result->standardProfileCode] {
            settle(*stored, [&] {
                return CostControllingRepository(ZarnDatabase::instance())
                    .createAvaLibraryWithNodes(bookDescription, formatCode, book.bookFileName, profile, book.title,
                                               book.editionLabel, rows);
            });
        },
        [] {}, [](std::exception_ptr) {});
    // The row itself is not needed; the call waits for the storing and passes on its exception, so
    // true means the book is stored.
    library.get();
    return true;
}

std::optional<AvaImportResult> AvaStandardLibraries::readBook(const QByteArray& archive, const QString& bookFileName)
{
    SafeZipArchive zip = SafeZip::decode(archive);
    // The first file ending in .onlb in any letter case is taken, whatever its name; bookFileName
    // only goes to the parser. An archive without one gives nullopt.
    for (const SafeZipArchive::Entry& entry : zip.entries())
        if (!entry.isDirectory && entry.name.toLower().endsWith(QLatin1String(".onlb")))
            return AvaImportService::parse(zip.read(entry), bookFileName);
    return std::nullopt;
}

ZarnRows AvaStandardLibraries::nodeRows(const AvaImportResult& result)
{
    ZarnRows rows;
    rows.reserve(result.nodes.size());
    for (const AvaImportNode& node : result.nodes)
        rows.append(node.toRow({}));
    return rows;
}
