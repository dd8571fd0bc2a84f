#include "planviewer/controls/pdf_tile_cache.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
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
    // A document held in memory instead of a file.
    QByteArray bytes;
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
    snapshot->bytes = document.bytes();
    const QList<QSizeF>& sizes = document.pageSizes();
    snapshot->pageSizes.assign(sizes.cbegin(), sizes.cend());
    const qint64 testLimit = timeLimitForTestsMs.load();
    snapshot->timeLimit = testLimit > 0 ? std::chrono::milliseconds(testLimit) : PdfTileCache::defaultTimeLimit;
    return snapshot;
}

} // namespace

// A rectangle of tiles of one page at one scale, drawn in one render.
struct PdfTileCache::Region {
    int page = 0;
    qint64 scaleKey = 0;
    // Columns and rows.
    QRect tiles;

    QList<PdfTileKey> keys() const
    {
        QList<PdfTileKey> keys;
        keys.reserve(tiles.width() * tiles.height());
        for (int y = tiles.top(); y <= tiles.bottom(); ++y) {
            for (int x = tiles.left(); x <= tiles.right(); ++x)
                keys.append({page, scaleKey, x, y});
        }
        return keys;
    }
};

namespace {

// Splits the tiles (most urgent first) into rectangles of one page and scale each, most urgent
// first. A page's tiles go into bands of rows, as many as there are workers while a band stays
// within the row bound; in a band, each run of columns that repeats from row to row makes one
// rectangle, cut into pieces within the tile bound. Every tile lands in exactly one rectangle.
template <class Region> QList<Region> regionsOf(const QList<PdfTileKey>& keys, int workers)
{
    struct Group {
        int page = 0;
        qint64 scaleKey = 0;
        // Column and row to the tile's place in keys.
        QHash<QPoint, int> urgency;
    };
    QList<Group> groups;
    for (int i = 0; i < keys.size(); ++i) {
        const PdfTileKey& key = keys[i];
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.page == key.page && g.scaleKey == key.scaleKey; });
        if (group == groups.end())
            group = groups.insert(groups.end(), Group{key.page, key.scaleKey, {}});
        group->urgency.insert(QPoint(key.x, key.y), i);
    }
    QList<std::pair<int, Region>> ordered;
    const auto add = [&](const Group& group, const QRect& tiles) {
        const int maxColumns = std::max(1, PdfTileCache::maxRenderTiles / tiles.height());
        for (int left = tiles.left(); left <= tiles.right(); left += maxColumns) {
            const QRect piece(QPoint(left, tiles.top()),
                              QPoint(std::min(tiles.right(), left + maxColumns - 1), tiles.bottom()));
            int first = int(keys.size());
            for (int y = piece.top(); y <= piece.bottom(); ++y) {
                for (int x = piece.left(); x <= piece.right(); ++x)
                    first = std::min(first, group.urgency.value(QPoint(x, y)));
            }
            ordered.append({first, Region{group.page, group.scaleKey, piece}});
        }
    };
    for (const Group& group : std::as_const(groups)) {
        int top = std::numeric_limits<int>::max();
        int bottom = std::numeric_limits<int>::min();
        for (auto it = group.urgency.constBegin(); it != group.urgency.constEnd(); ++it) {
            top = std::min(top, it.key().y());
            bottom = std::max(bottom, it.key().y());
        }
        const int rows = bottom - top + 1;
        const int bandRows = std::clamp((rows + workers - 1) / std::max(1, workers), 1, PdfTileCache::maxRenderRows);
        for (int bandTop = top; bandTop <= bottom; bandTop += bandRows) {
            const int bandBottom = std::min(bottom, bandTop + bandRows - 1);
            // Runs of columns still growing downwards, as rectangles.
            QList<QRect> open;
            for (int y = bandTop; y <= bandBottom; ++y) {
                std::vector<int> columns;
                for (auto it = group.urgency.constBegin(); it != group.urgency.constEnd(); ++it) {
                    if (it.key().y() == y)
                        columns.push_back(it.key().x());
                }
                std::sort(columns.begin(), columns.end());
                QList<QRect> next;
                for (size_t i = 0; i < columns.size();) {
                    size_t end = i;
                    while (end + 1 < columns.size() && columns[end + 1] == columns[end] + 1)
                        ++end;
                    const int left = columns[i];
                    const int right = columns[end];
                    const auto above = std::find_if(open.begin(), open.end(), [&](const QRect& r) {
                        return r.left() == left && r.right() == right;
                    });
                    if (above != open.end()) {
                        next.append(above->adjusted(0, 0, 0, 1));
                        open.erase(above);
                    } else {
                        next.append(QRect(QPoint(left, y), QPoint(right, y)));
                    }
                    i = end + 1;
                }
                for (const QRect& closed : std::as_const(open))
                    add(group, closed);
                open = next;
            }
            for (const QRect& closed : std::as_const(open))
                add(group, closed);
        }
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Region> regions;
    regions.reserve(ordered.size());
    for (const auto& entry : std::as_const(ordered))
        regions.append(entry.second);
    return regions;
}

} // namespace

// One render of a region, from the worker that takes it until its result is stored or dropped.
struct PdfTileCache::Job {
    Job(const Region& region, std::shared_ptr<const Snapshot> snapshot, quint64 generation, const ZarnTask::Token& task)
        : region(region), keys(region.keys()), snapshot(std::move(snapshot)), cancel(task.child()),
          generation(generation)
    {
    }
    const Region region;
    const QList<PdfTileKey> keys;
    const std::shared_ptr<const Snapshot> snapshot;
    // Stops this render; stopping the worker's task (the cache gone, the program ending) stops it too.
    const ZarnTask::Token cancel;
    // The generation one of its tiles was last wanted in; under the lock.
    quint64 generation;
};

struct PdfTileCache::Shared {
    // Everything here is under tileLock.
    std::shared_ptr<const Snapshot> snapshot;
    quint64 generation = 0;
    QList<Region> queue;
    // The tiles of the last request; a render none of whose tiles is among them is stopped.
    QSet<PdfTileKey> wanted;
    // The tiles of the current document being rendered, each to its render.
    QHash<PdfTileKey, std::shared_ptr<Job>> inFlight;
    // Counted without the lock.
    std::atomic<int> renders{0};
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
    ++m_changes;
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
    qsizetype count = m_shared->inFlight.size();
    for (const Region& region : std::as_const(m_shared->queue))
        count += region.tiles.width() * region.tiles.height();
    return int(count);
}

int PdfTileCache::renderCount() const
{
    return m_shared->renders.load();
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
    shared.wanted = QSet<PdfTileKey>(keys.cbegin(), keys.cend());
    QSet<const Job*> stillWanted;
    for (auto it = shared.inFlight.constBegin(); it != shared.inFlight.constEnd(); ++it) {
        if (shared.wanted.contains(it.key()))
            stillWanted.insert(it.value().get());
    }
    for (const std::shared_ptr<Job>& job : std::as_const(shared.inFlight)) {
        if (stillWanted.contains(job.get()))
            job->generation = shared.generation;
        else
            job->cancel.cancel();
    }
    const qsizetype pageCount = qsizetype(shared.snapshot->pageSizes.size());
    QSet<PdfTileKey> queued;
    QList<PdfTileKey> toRender;
    for (const PdfTileKey& key : keys) {
        if (key.page >= 0 && key.page < pageCount && key.x >= 0 && key.y >= 0 && !m_tiles.contains(key) &&
            !shared.inFlight.contains(key) && !queued.contains(key)) {
            queued.insert(key);
            toRender.append(key);
        }
    }
    shared.queue = regionsOf<Region>(toRender, shared.workers);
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
        for (const PdfTileKey& key : job->keys)
            shared.inFlight.insert(key, job);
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
        const Region region = job->region;
        PdfRendered rendered;
        QList<QImage> images;
        bool dropped = false;
        try {
            if (!engine)
                engine = snapshot.bytes.isEmpty() ? PdfEngine::open(snapshot.path, snapshot.use)
                                                  : PdfEngine::openBytes(snapshot.bytes, snapshot.path, snapshot.use);
            const QSize raster = rasterSize(snapshot.pageSizes.at(size_t(region.page)), scaleOf(region.scaleKey));
            const QRect whole(QPoint(0, 0), raster);
            const QRect pixels = QRect(region.tiles.left() * tileSize, region.tiles.top() * tileSize,
                                       region.tiles.width() * tileSize, region.tiles.height() * tileSize)
                                     .intersected(whole);
            for (;;) {
                ++shared.renders;
                rendered = engine->renderRegion(region.page, raster.width(), raster.height(), pixels,
                                                {job->cancel.flag(), snapshot.timeLimit});
                if (rendered.outcome != PdfRenderOutcome::cancelled)
                    break;
                // Stopped, then wanted again before it ended: start over, unless the whole task was
                // stopped.
                locker.lock();
                const bool current = !shared.stopped && shared.inFlight.value(job->keys.first()) == job;
                const bool wanted = std::any_of(job->keys.cbegin(), job->keys.cend(),
                                                [&](const PdfTileKey& key) { return shared.wanted.contains(key); });
                if (current && wanted && !token.cancelled()) {
                    job = std::make_shared<Job>(region, engineSnapshot, shared.generation, token);
                    for (const PdfTileKey& key : job->keys)
                        shared.inFlight.insert(key, job);
                    locker.unlock();
                    continue;
                }
                // Given up at once, so that a request from now on renders its tiles afresh.
                if (current) {
                    for (const PdfTileKey& key : job->keys)
                        shared.inFlight.remove(key);
                }
                dropped = true;
                break;
            }
            // Cut on the worker; each tile is a copy of its own, not a view into the region's image.
            if (rendered.outcome == PdfRenderOutcome::drawn && rendered.image.size() == pixels.size()) {
                images.reserve(job->keys.size());
                for (const PdfTileKey& key : job->keys) {
                    const QRect tile = QRect(key.x * tileSize, key.y * tileSize, tileSize, tileSize).intersected(whole);
                    QImage image = rendered.image.copy(tile.translated(-pixels.topLeft()));
                    // Rendered on white, every pixel is opaque: tagged so, the tile is blitted as it
                    // is instead of blended pixel by pixel.
                    image.reinterpretAsFormat(QImage::Format_RGB32);
                    images.append(std::move(image));
                }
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
        token.deliver([receiver, job, images = std::move(images), timedOut] {
            std::unique_lock storeLocker(tileLock);
            receiver->store(storeLocker, job, images, timedOut);
        });
    }
}

void PdfTileCache::store(std::unique_lock<std::mutex>& locker, const std::shared_ptr<Job>& job,
                         const QList<QImage>& images, bool timedOut)
{
    for (const PdfTileKey& key : job->keys) {
        if (m_shared->inFlight.value(key) == job)
            m_shared->inFlight.remove(key);
    }
    // Drawn for an earlier document or zoom.
    const bool current = job->generation == m_shared->generation;
    locker.unlock();
    if (!current)
        return;
    if (timedOut) {
        emit renderTimedOut(job->keys.first());
        return;
    }
    if (images.size() != job->keys.size())
        return;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const PdfTileKey& key = job->keys[i];
        const QImage& image = images[i];
        if (image.isNull())
            continue;
        if (const auto old = m_tiles.constFind(key); old != m_tiles.constEnd())
            m_bytes -= old.value().sizeInBytes();
        m_tiles.insert(key, image);
        m_used[key] = ++m_clock;
        m_bytes += image.sizeInBytes();
        ++m_changes;
    }
    // Evicted once for the whole region: its tiles, the most recently used, go last.
    evict();
    for (const PdfTileKey& key : job->keys) {
        if (m_tiles.contains(key))
            emit tileReady(key);
    }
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
        ++m_changes;
    }
}
