#include "planviewer/controls/pdf_tile_cache.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "core/pdf/pdf_engine.h"

size_t qHash(const PdfTileKey& key, size_t seed)
{
    return qHashMulti(seed, key.page, key.scaleKey, key.x, key.y);
}

namespace {

// Scales are keyed in steps of 1/10000, fine enough that a restored zoom finds its tiles again.
constexpr double scaleKeySteps = 10000.0;

std::atomic<qint64> timeLimitForTestsMs{0};

// One lock for the tile state of every viewer. Held only for a few container operations, never
// while drawing.
std::mutex tileLock;

// A viewer's tiles run on the runner's pool, at most this many at once: a tile can take seconds,
// and one thread stays free for the rest of the background work.
int defaultWorkers()
{
    return std::clamp(ZarnTask::threadCount() - 1, 1, 3);
}

// What the workers need of a document, never changed once made: they read it without a lock.
struct Snapshot {
    QString path;
    // A copy of its own: a list sharing its buffer with the document's would be detached by
    // whichever thread writes first.
    std::vector<QSizeF> pageSizes;
    // Tiles are drawn as the viewer shows the page (annotations, smoothing).
    PdfEngine::Use use = PdfEngine::Use::viewer;
    std::chrono::milliseconds timeLimit{0};
};

std::shared_ptr<const Snapshot> snapshotOf(const PdfEngine& document)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->path = document.path();
    const QList<QSizeF>& sizes = document.pageSizes();
    snapshot->pageSizes.assign(sizes.cbegin(), sizes.cend());
    const qint64 testLimit = timeLimitForTestsMs.load();
    snapshot->timeLimit = testLimit > 0 ? std::chrono::milliseconds(testLimit) : PdfTileCache::defaultTimeLimit;
    return snapshot;
}

} // namespace

// One render of a tile, from the worker that takes it until its result is stored or dropped.
struct PdfTileCache::Job {
    Job(const PdfTileKey& key, std::shared_ptr<const Snapshot> snapshot, quint64 generation,
        const ZarnTask::Token& task)
        : key(key), snapshot(std::move(snapshot)), cancel(task.child()), generation(generation)
    {
    }
    const PdfTileKey key;
    const std::shared_ptr<const Snapshot> snapshot;
    // Stops this tile; stopping the worker's task (the cache gone, the program ending) stops it too.
    const ZarnTask::Token cancel;
    // The generation the tile was last wanted in; under the lock.
    quint64 generation;
};

struct PdfTileCache::Shared {
    // Everything here is under tileLock.
    std::shared_ptr<const Snapshot> snapshot;
    quint64 generation = 0;
    QList<PdfTileKey> queue;
    // The tiles of the last request; a tile being rendered that drops out of them is stopped.
    QSet<PdfTileKey> wanted;
    // The tiles of the current document being rendered.
    QHash<PdfTileKey, std::shared_ptr<Job>> inFlight;
    // Documents of workers that ended, for the next ones; all of the current snapshot.
    std::vector<std::unique_ptr<PdfEngine>> engines;
    PdfTileCache* receiver = nullptr;
    int running = 0;
    int workers = 1;
    // The cache is gone: workers end and post nothing more.
    bool stopped = false;

    // Drops every tile of the document: their workers see that they are no longer in flight and
    // neither restart nor keep them. The idle documents are returned to be closed outside the lock.
    std::vector<std::unique_ptr<PdfEngine>> dropAll()
    {
        queue.clear();
        wanted.clear();
        for (const std::shared_ptr<Job>& job : std::as_const(inFlight))
            job->cancel.cancel();
        inFlight.clear();
        return std::exchange(engines, {});
    }
};

PdfTileCache::PdfTileCache(const PdfEngine& document, int workers, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_limit(100ll * 1024 * 1024)
{
    const std::lock_guard locker(tileLock);
    m_shared->snapshot = snapshotOf(document);
    m_shared->receiver = this;
    m_shared->workers = workers > 0 ? workers : defaultWorkers();
}

PdfTileCache::~PdfTileCache()
{
    // Not waiting for the workers: closing the document must not wait for a tile that takes
    // minutes. Stopped, they end at once, and the last one out frees what they share.
    std::vector<std::unique_ptr<PdfEngine>> idle;
    const std::lock_guard locker(tileLock);
    m_shared->stopped = true;
    m_shared->receiver = nullptr;
    idle = m_shared->dropAll();
}

void PdfTileCache::setDocument(const PdfEngine& document)
{
    std::shared_ptr<const Snapshot> snapshot = snapshotOf(document);
    std::vector<std::unique_ptr<PdfEngine>> idle;
    {
        const std::lock_guard locker(tileLock);
        m_shared->snapshot = std::move(snapshot);
        ++m_shared->generation;
        idle = m_shared->dropAll();
    }
    m_tiles.clear();
    m_used.clear();
    m_bytes = 0;
    m_scales.clear();
}

void PdfTileCache::setTimeLimitForTests(std::chrono::milliseconds limit)
{
    timeLimitForTestsMs = limit.count();
}

qint64 PdfTileCache::scaleKeyOf(double scale)
{
    return std::llround(scale * scaleKeySteps);
}

double PdfTileCache::scaleOf(qint64 scaleKey)
{
    return double(scaleKey) / scaleKeySteps;
}

QSize PdfTileCache::rasterSize(const QSizeF& pageSize, double scale)
{
    return {std::max(1, int(std::ceil(pageSize.width() * scale - 1e-6))),
            std::max(1, int(std::ceil(pageSize.height() * scale - 1e-6)))};
}

QImage PdfTileCache::tile(const PdfTileKey& key)
{
    const auto found = m_tiles.constFind(key);
    if (found == m_tiles.constEnd())
        return {};
    m_used[key] = ++m_clock;
    return found.value();
}

QList<PdfTileKey> PdfTileCache::cachedTilesOf(int page) const
{
    QList<PdfTileKey> keys;
    for (auto it = m_tiles.constBegin(); it != m_tiles.constEnd(); ++it) {
        if (it.key().page == page)
            keys.append(it.key());
    }
    return keys;
}

int PdfTileCache::pendingCount() const
{
    const std::lock_guard locker(tileLock);
    return int(m_shared->queue.size() + m_shared->inFlight.size());
}

bool PdfTileCache::isIdle() const
{
    const std::lock_guard locker(tileLock);
    return m_shared->running == 0;
}

void PdfTileCache::request(const QList<PdfTileKey>& keys)
{
    Shared& shared = *m_shared;
    QSet<qint64> scales;
    for (const PdfTileKey& key : keys)
        scales.insert(key.scaleKey);
    const std::lock_guard locker(tileLock);
    if (scales != m_scales) {
        m_scales = scales;
        ++shared.generation;
    }
    shared.queue.clear();
    shared.wanted = QSet<PdfTileKey>(keys.cbegin(), keys.cend());
    for (const std::shared_ptr<Job>& job : std::as_const(shared.inFlight)) {
        if (shared.wanted.contains(job->key))
            job->generation = shared.generation;
        else
            job->cancel.cancel();
    }
    const qsizetype pageCount = qsizetype(shared.snapshot->pageSizes.size());
    QSet<PdfTileKey> queued;
    for (const PdfTileKey& key : keys) {
        if (key.page >= 0 && key.page < pageCount && !m_tiles.contains(key) && !shared.inFlight.contains(key) &&
            !queued.contains(key)) {
            queued.insert(key);
            shared.queue.append(key);
        }
    }
    startWorkers();
}

// Under tileLock.
void PdfTileCache::startWorkers()
{
    Shared& shared = *m_shared;
    while (shared.running < shared.workers && shared.running < shared.queue.size()) {
        ++shared.running;
        // Each worker takes tiles from the queue until it is empty; what it draws comes back as
        // the task's deliveries.
        ZarnTask::run(
            this,
            [shared = m_shared](const ZarnTask::Token& token) {
                std::unique_lock locker(tileLock);
                work(std::move(locker), *shared, token);
            },
            [] {});
    }
}

void PdfTileCache::work(std::unique_lock<std::mutex> locker, Shared& shared, const ZarnTask::Token& token)
{
    // A document per worker: one library document is never drawn from two threads.
    std::unique_ptr<PdfEngine> engine;
    std::shared_ptr<const Snapshot> engineSnapshot;
    for (;;) {
        // Locked here.
        if (shared.stopped || token.cancelled() || shared.queue.isEmpty()) {
            --shared.running;
            if (engine && !shared.stopped && engineSnapshot == shared.snapshot)
                shared.engines.push_back(std::move(engine));
            // A document not handed on is closed outside the lock.
            locker.unlock();
            return;
        }
        auto job = std::make_shared<Job>(shared.queue.takeFirst(), shared.snapshot, shared.generation, token);
        shared.inFlight.insert(job->key, job);
        std::unique_ptr<PdfEngine> outdated;
        if (engineSnapshot != job->snapshot) {
            outdated = std::move(engine);
            engineSnapshot = job->snapshot;
            if (!shared.engines.empty()) {
                engine = std::move(shared.engines.back());
                shared.engines.pop_back();
            }
        }
        locker.unlock();
        outdated.reset();

        const Snapshot& snapshot = *engineSnapshot;
        const PdfTileKey key = job->key;
        PdfRendered rendered;
        bool dropped = false;
        try {
            if (!engine)
                engine = PdfEngine::open(snapshot.path, snapshot.use);
            const QSize raster = rasterSize(snapshot.pageSizes.at(size_t(key.page)), scaleOf(key.scaleKey));
            const QRect region(key.x * tileSize, key.y * tileSize, tileSize, tileSize);
            for (;;) {
                rendered = engine->renderRegion(key.page, raster.width(), raster.height(), region,
                                                {job->cancel.flag(), snapshot.timeLimit});
                if (rendered.outcome != PdfRenderOutcome::cancelled)
                    break;
                // Stopped, then wanted again before it ended: start over, unless the whole task was
                // stopped.
                locker.lock();
                const bool current = !shared.stopped && shared.inFlight.value(key) == job;
                if (current && shared.wanted.contains(key) && !token.cancelled()) {
                    job = std::make_shared<Job>(key, engineSnapshot, shared.generation, token);
                    shared.inFlight.insert(key, job);
                    locker.unlock();
                    continue;
                }
                // Given up at once, so that a request from now on renders it afresh.
                if (current)
                    shared.inFlight.remove(key);
                dropped = true;
                break;
            }
        } catch (...) {
            // The viewer's own document opened; a worker that cannot reopen it draws nothing.
        }
        if (!locker.owns_lock())
            locker.lock();
        if (dropped || shared.stopped)
            continue;
        const bool timedOut = rendered.outcome == PdfRenderOutcome::timedOut;
        // Delivered only while the cache, the task's receiver, lives.
        PdfTileCache* receiver = shared.receiver;
        token.deliver([receiver, job, image = std::move(rendered.image), timedOut] {
            std::unique_lock storeLocker(tileLock);
            receiver->store(storeLocker, job, image, timedOut);
        });
    }
}

void PdfTileCache::store(std::unique_lock<std::mutex>& locker, const std::shared_ptr<Job>& job, const QImage& image,
                         bool timedOut)
{
    const PdfTileKey key = job->key;
    if (m_shared->inFlight.value(key) == job)
        m_shared->inFlight.remove(key);
    // Drawn for an earlier document or zoom.
    const bool current = job->generation == m_shared->generation;
    locker.unlock();
    if (!current)
        return;
    if (timedOut) {
        emit renderTimedOut(key);
        return;
    }
    if (image.isNull())
        return;
    if (const auto old = m_tiles.constFind(key); old != m_tiles.constEnd())
        m_bytes -= old.value().sizeInBytes();
    m_tiles.insert(key, image);
    m_used[key] = ++m_clock;
    m_bytes += image.sizeInBytes();
    evict();
    if (m_tiles.contains(key))
        emit tileReady(key);
}

void PdfTileCache::setLimit(qint64 bytes)
{
    m_limit = std::max<qint64>(0, bytes);
    evict();
}

void PdfTileCache::evict()
{
    if (m_bytes <= m_limit)
        return;
    QList<std::pair<quint64, PdfTileKey>> order;
    order.reserve(m_used.size());
    for (auto it = m_used.constBegin(); it != m_used.constEnd(); ++it)
        order.append({it.value(), it.key()});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order) {
        const PdfTileKey& key = entry.second;
        if (m_bytes <= m_limit)
            break;
        m_bytes -= m_tiles.value(key).sizeInBytes();
        m_tiles.remove(key);
        m_used.remove(key);
    }
}
