#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "core/util/zarn_task.h"

class PdfEngine;

// One tile of a page drawn at a scale (device pixels per PDF point): the square column x,
// row y of tileSize pixels of the page raster at that scale.
struct PdfTileKey {
    int page = 0;
    qint64 scaleKey = 0;
    int x = 0;
    int y = 0;
    bool operator==(const PdfTileKey&) const = default;
};
size_t qHash(const PdfTileKey& key, size_t seed = 0);

// The page images of one viewer: tiles at the view's scale, rendered by tasks of the runner that
// each use a document of their own, and kept least recently used first out within a byte bound.
// Wanted tiles of a page are drawn together: one render per rectangle of them, a band of a few
// tile rows at most, cut into tiles afterwards; a page's content is read once per render, not once
// per tile. Workers see only an immutable snapshot of the document (path, page sizes, render
// settings); each result comes back as a delivery of its task and is kept only if it belongs to
// the current generation.
class PdfTileCache : public QObject {
    Q_OBJECT
public:
    inline static constexpr int tileSize = 512;
    // One render covers at most this many tile rows and tiles, so that its image stays small
    // (16 MiB) and the workers share a large view.
    inline static constexpr int maxRenderRows = 4;
    inline static constexpr int maxRenderTiles = 16;
    // A tile that takes longer than this to draw marks the file as damaged (a content-stream bomb).
    inline static constexpr std::chrono::milliseconds defaultTimeLimit = std::chrono::seconds(20);
    // The limit for caches made from now on; zero restores the default.
    static void setTimeLimitForTests(std::chrono::milliseconds limit);

    // Workers reopen the document at the path for themselves.
    explicit PdfTileCache(const PdfEngine& document, int workers = 0, QObject* parent = nullptr);
    ~PdfTileCache() override;

    // Draws another document from now on: the tiles of the old one go, its renders stop, and
    // what they still deliver is dropped. Does not wait for the workers.
    void setDocument(const PdfEngine& document);

    static qint64 scaleKeyOf(double scale);
    static double scaleOf(qint64 scaleKey);
    // The page raster in pixels at the scale.
    static QSize rasterSize(const QSizeF& pageSize, double scale);

    // The cached tile, marked as recently used; null when not cached.
    QImage tile(const PdfTileKey& key);
    bool contains(const PdfTileKey& key) const { return m_tiles.contains(key); }
    // The cached tiles of a page at any scale, for drawing while the right ones are rendered.
    QList<PdfTileKey> cachedTilesOf(int page) const;
    // Replaces the queue of tiles to render, the first most urgent; tiles already cached or
    // being rendered are skipped. Tiles no longer wanted are dropped; a render is stopped once
    // none of its tiles is wanted.
    void request(const QList<PdfTileKey>& keys);
    // Tiles queued or being rendered.
    int pendingCount() const;
    // Renders started since the cache was made, each covering one or more tiles.
    int renderCount() const;
    // No worker runs, also none still stopping a tile of an earlier document: every result has
    // been delivered or waits in the event queue.
    bool isIdle() const;

    void setLimit(qint64 bytes);
    qint64 limit() const { return m_limit; }
    qint64 bytes() const { return m_bytes; }
    // Counts the changes of the tiles held: a document set, a tile stored or dropped.
    quint64 changes() const { return m_changes; }

signals:
    void tileReady(const PdfTileKey& key);
    // The tile (the first of its render) ran past the time limit and was given up.
    void renderTimedOut(const PdfTileKey& key);

private:
    struct Shared;
    struct Job;
    struct Region;
    void startWorkers();
    static void work(std::unique_lock<std::mutex> locker, Shared& shared, const ZarnTask::Token& token);
    void store(std::unique_lock<std::mutex>& locker, const std::shared_ptr<Job>& job, const QList<QImage>& images,
               bool timedOut);
    void evict();

    // Owned by the cache and its running workers together, which the destructor does not wait
    // for: the last of them frees it.
    std::shared_ptr<Shared> m_shared;
    // The scales of the last request. A new document and a request at other scales (a zoom)
    // each start a generation; results rendered for an earlier one are dropped.
    QSet<qint64> m_scales;
    QHash<PdfTileKey, QImage> m_tiles;
    QHash<PdfTileKey, quint64> m_used;
    quint64 m_clock = 0;
    qint64 m_bytes = 0;
    qint64 m_limit;
    quint64 m_changes = 0;
};
