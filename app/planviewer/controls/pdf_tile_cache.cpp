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

} // namespace

struct PdfTileCache::Shared {
    QString path;
    QList<QSizeF> pageSizes;
    std::chrono::milliseconds timeLimit{0};
    QMutex lock;
    QList<PdfTileKey> queue;
    // The tiles of the last request; a tile being rendered that drops out of them is stopped.
    QSet<PdfTileKey> wanted;
    // The tiles being rendered, each with the flag that stops it.
    QHash<PdfTileKey, std::shared_ptr<std::atomic<bool>>> inFlight;
    std::vector<std::unique_ptr<PdfEngine>> engines;
    int running = 0;
    int workers = 1;
    std::atomic<bool> stopped{false};
    QThreadPool pool;
};

PdfTileCache::PdfTileCache(const PdfEngine& document, int workers, QObject* parent)
    : QObject(parent), m_shared(std::make_unique<Shared>()), m_limit(100ll * 1024 * 1024)
{
    m_shared->path = document.path();
    m_shared->pageSizes = document.pageSizes();
    const qint64 testLimit = timeLimitForTestsMs.load();
    m_shared->timeLimit = testLimit > 0 ? std::chrono::milliseconds(testLimit) : defaultTimeLimit;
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
        for (const std::shared_ptr<std::atomic<bool>>& cancel : std::as_const(m_shared->inFlight))
            *cancel = true;
    }
    m_shared->pool.waitForDone();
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

void PdfTileCache::request(const QList<PdfTileKey>& keys)
{
    Shared* shared = m_shared.get();
    QMutexLocker locker(&shared->lock);
    shared->queue.clear();
    shared->wanted = QSet<PdfTileKey>(keys.cbegin(), keys.cend());
    for (auto it = shared->inFlight.cbegin(); it != shared->inFlight.cend(); ++it) {
        if (!shared->wanted.contains(it.key()))
            *it.value() = true;
    }
    for (const PdfTileKey& key : keys) {
        if (!m_tiles.contains(key) && !shared->inFlight.contains(key) && key.page >= 0 &&
            key.page < shared->pageSizes.size())
            shared->queue.append(key);
    }
    PdfTileCache* receiver = this; // outlives the workers: the destructor waits for them
    while (shared->running < shared->workers && shared->running < shared->queue.size()) {
        ++shared->running;
        shared->pool.start([shared, receiver] {
            std::unique_ptr<PdfEngine> engine;
            for (;;) {
                PdfTileKey key;
                auto cancel = std::make_shared<std::atomic<bool>>(false);
                {
                    QMutexLocker workerLocker(&shared->lock);
                    if (shared->stopped || shared->queue.isEmpty()) {
                        --shared->running;
                        if (engine)
                            shared->engines.push_back(std::move(engine));
                        return;
                    }
                    key = shared->queue.takeFirst();
                    shared->inFlight.insert(key, cancel);
                    if (!engine && !shared->engines.empty()) {
                        engine = std::move(shared->engines.back());
                        shared->engines.pop_back();
                    }
                }
                PdfRendered rendered;
                bool dropped = false;
                try {
                    // A document per worker: one library document is never drawn from two threads.
                    if (!engine)
                        engine = PdfEngine::open(shared->path, PdfEngine::Use::viewer);
                    const double scale = scaleOf(key.scaleKey);
                    // at(): the non-const index detaches the shared list, and workers read it together.
                    const QSize raster = rasterSize(shared->pageSizes.at(key.page), scale);
                    const QRect region(key.x * tileSize, key.y * tileSize, tileSize, tileSize);
                    for (;;) {
                        rendered = engine->renderRegion(key.page, raster.width(), raster.height(), region,
                                                        {cancel.get(), shared->timeLimit});
                        if (rendered.outcome != PdfRenderOutcome::cancelled)
                            break;
                        // Stopped, then wanted again before it ended: start over.
                        QMutexLocker againLocker(&shared->lock);
                        if (!shared->stopped && shared->wanted.contains(key)) {
                            cancel = std::make_shared<std::atomic<bool>>(false);
                            shared->inFlight.insert(key, cancel);
                            continue;
                        }
                        // Given up at once, so that a request from now on renders it afresh.
                        shared->inFlight.remove(key);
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
                    [receiver, key, image = rendered.image, timedOut] { receiver->store(key, image, timedOut); },
                    Qt::QueuedConnection);
            }
        });
    }
}

void PdfTileCache::store(const PdfTileKey& key, const QImage& image, bool timedOut)
{
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->inFlight.remove(key);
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
