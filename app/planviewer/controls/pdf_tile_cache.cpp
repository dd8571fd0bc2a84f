#include "planviewer/controls/pdf_tile_cache.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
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
    Job(const PdfTileKey& key, std::shared_ptr<const Snapshot> snapshot, quint64 generation)
        : key(key), snapshot(std::move(snapshot)), generation(generation)
    {
    }
    const PdfTileKey key;
    const std::shared_ptr<const Snapshot> snapshot;
    std::atomic<bool> cancel{false};
    // The generation the tile was last wanted in; under the lock.
    quint64 generation;
};

struct PdfTileCache::Shared {
    QMutex lock;
    // Everything below is under the lock, but for the pool and stopped.
    std::shared_ptr<const Snapshot> snapshot;
    quint64 generation = 0;
    QList<PdfTileKey> queue;
    // The tiles of the last request; a tile being rendered that drops out of them is stopped.
    QSet<PdfTileKey> wanted;
    // The tiles of the current document being rendered.
    QHash<PdfTileKey, std::shared_ptr<Job>> inFlight;
    // Documents of workers that ended, for the next ones; all of the current snapshot.
    std::vector<std::unique_ptr<PdfEngine>> engines;
    int running = 0;
    int workers = 1;
    std::atomic<bool> stopped{false};
    QThreadPool pool;
};

PdfTileCache::PdfTileCache(const PdfEngine& document, int workers, QObject* parent)
    : QObject(parent), m_shared(std::make_unique<Shared>()), m_limit(100ll * 1024 * 1024)
{
    m_shared->snapshot = snapshotOf(document);
    m_shared->workers = workers > 0 ? workers : std::clamp(QThread::idealThreadCount() - 1, 1, 3);
    m_shared->pool.setMaxThreadCount(m_shared->workers);
}

PdfTileCache::~PdfTileCache()
{
    m_shared->stopped = true;
    {
        // Closing the document must not wait for a tile that takes minutes.
        QMutexLocker locker(&m_shared->lock);
        m_shared->queue.clear();
        m_shared->wanted.clear();
        for (const std::shared_ptr<Job>& job : std::as_const(m_shared->inFlight))
            job->cancel = true;
    }
    m_shared->pool.waitForDone();
}

void PdfTileCache::setDocument(const PdfEngine& document)
{
    std::shared_ptr<const Snapshot> snapshot = snapshotOf(document);
    std::vector<std::unique_ptr<PdfEngine>> idle;
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->snapshot = std::move(snapshot);
        ++m_shared->generation;
        m_shared->queue.clear();
        m_shared->wanted.clear();
        // Their workers see that they are no longer in flight and neither restart nor keep them.
        for (const std::shared_ptr<Job>& job : std::as_const(m_shared->inFlight))
            job->cancel = true;
        m_shared->inFlight.clear();
        idle.swap(m_shared->engines);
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
    QMutexLocker locker(&m_shared->lock);
    return int(m_shared->queue.size() + m_shared->inFlight.size());
}

bool PdfTileCache::isIdle() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->running == 0;
}

void PdfTileCache::request(const QList<PdfTileKey>& keys)
{
    Shared& shared = *m_shared;
    QSet<qint64> scales;
    for (const PdfTileKey& key : keys)
        scales.insert(key.scaleKey);
    QMutexLocker locker(&shared.lock);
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
            job->cancel = true;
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

// Under the lock.
void PdfTileCache::startWorkers()
{
    Shared* shared = m_shared.get();
    PdfTileCache* receiver = this; // outlives the workers: the destructor waits for them
    while (shared->running < shared->workers && shared->running < shared->queue.size()) {
        ++shared->running;
        shared->pool.start([shared, receiver] { work(*shared, receiver); });
    }
}

void PdfTileCache::work(Shared& shared, PdfTileCache* receiver)
{
    // A document per worker: one library document is never drawn from two threads.
    std::unique_ptr<PdfEngine> engine;
    std::shared_ptr<const Snapshot> engineSnapshot;
    for (;;) {
        std::shared_ptr<Job> job;
        std::unique_ptr<PdfEngine> outdated;
        {
            QMutexLocker locker(&shared.lock);
            if (shared.stopped || shared.queue.isEmpty()) {
                --shared.running;
                if (engine && engineSnapshot == shared.snapshot)
                    shared.engines.push_back(std::move(engine));
                locker.unlock();
                return;
            }
            job = std::make_shared<Job>(shared.queue.takeFirst(), shared.snapshot, shared.generation);
            shared.inFlight.insert(job->key, job);
            if (engineSnapshot != job->snapshot) {
                outdated = std::move(engine);
                engineSnapshot = job->snapshot;
                if (!shared.engines.empty()) {
                    engine = std::move(shared.engines.back());
                    shared.engines.pop_back();
                }
            }
        }
        outdated.reset();
        const Snapshot& snapshot = *engineSnapshot;
        PdfRendered rendered;
        bool dropped = false;
        try {
            if (!engine)
                engine = PdfEngine::open(snapshot.path, snapshot.use);
            const PdfTileKey key = job->key;
            const QSize raster = rasterSize(snapshot.pageSizes.at(size_t(key.page)), scaleOf(key.scaleKey));
            const QRect region(key.x * tileSize, key.y * tileSize, tileSize, tileSize);
            for (;;) {
                rendered = engine->renderRegion(key.page, raster.width(), raster.height(), region,
                                                {&job->cancel, snapshot.timeLimit});
                if (rendered.outcome != PdfRenderOutcome::cancelled)
                    break;
                // Stopped, then wanted again before it ended: start over.
                QMutexLocker againLocker(&shared.lock);
                const bool current = !shared.stopped && shared.inFlight.value(key) == job;
                if (current && shared.wanted.contains(key)) {
                    job = std::make_shared<Job>(key, engineSnapshot, shared.generation);
                    shared.inFlight.insert(key, job);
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
        if (dropped)
            continue;
        const bool timedOut = rendered.outcome == PdfRenderOutcome::timedOut;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, job, image = std::move(rendered.image), timedOut] { receiver->store(job, image, timedOut); },
            Qt::QueuedConnection);
    }
}

void PdfTileCache::store(const std::shared_ptr<Job>& job, const QImage& image, bool timedOut)
{
    const PdfTileKey& key = job->key;
    {
        QMutexLocker locker(&m_shared->lock);
        if (m_shared->inFlight.value(key) == job)
            m_shared->inFlight.remove(key);
        // Drawn for an earlier document or zoom.
        if (job->generation != m_shared->generation)
            return;
    }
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
