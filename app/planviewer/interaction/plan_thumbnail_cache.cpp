/*
 * Renders small page images of plan files on a worker and hands them out by path and page. Asking
 * for an image first calls prepare(), which starts a run only when the file's modification time or
 * the pixel ratio differs from what is stored. The run delivers its pages one by one to store(),
 * which keeps the image and announces it. Each run has a serial, and results whose serial is no
 * longer the path's current one are dropped.
 */
#include "planviewer/interaction/plan_thumbnail_cache.h"

#include "core/pdf/pdf_engine.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

PlanThumbnailCache::PlanThumbnailCache(QObject* parent) : QObject(parent) {}

PlanThumbnailCache::~PlanThumbnailCache()
{
    // The worker checks its token before each page, so a cancelled run ends after the page it is
    // drawing.
    for (const Document& document : std::as_const(m_documents))
        document.task.cancel();
}

QSize PlanThumbnailCache::thumbnailPixels(const QSizeF& pagePoints, qreal devicePixelRatio)
{
    if (pagePoints.isEmpty())
        return {};
    // Within the preview box: as high as it is, or as wide for a wide page.
    const double scale =
        std::min(thumbnailHeight / pagePoints.height(), thumbnailMaxWidth / pagePoints.width()) * devicePixelRatio;
    // Limited to at least 1 pixel, so a very narrow page still gets a valid size. A page of 595 x
    // 842 points at ratio 1 has the scale min(100/842, 132/595) = 0.119 and gives 71 x 100.
    return {std::max(1, int(std::lround(pagePoints.width() * scale))),
            std::max(1, int(std::lround(pagePoints.height() * scale)))};
}

void PlanThumbnailCache::prepare(const QString& path, qreal devicePixelRatio)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    auto found = m_documents.find(path);
    if (found != m_documents.end() && found->modified == modified && found->devicePixelRatio == devicePixelRatio)
        return;
    // Pages the old run still delivers carry its old serial, so they cannot mix with the new ones.
    if (found != m_documents.end())
        found->task.cancel();
    Document& document = m_documents[path];
    document = Document();
    document.modified = modified;
    document.devicePixelRatio = devicePixelRatio;
    document.running = true;
    // Counted across all paths from 1, so the 0 that value() gives for an unknown path matches no
    // run.
    const quint64 serial = ++m_nextSerial;
    m_serials[path] = serial;
    PlanThumbnailCache* receiver = this;
    document.task = ZarnTask::run(
        this,
        [path, devicePixelRatio, serial, receiver](const ZarnTask::Token& token) {
            // A document of its own: the viewer's is drawn on its own workers.
            std::unique_ptr<PdfEngine> engine = PdfEngine::open(path, PdfEngine::Use::viewer);
            for (int page = 0; page < engine->pageCount() && !token.cancelled(); ++page) {
                const QSize pixels = thumbnailPixels(engine->pageSize(page), devicePixelRatio);
                QImage image = engine->render(page, pixels.width(), pixels.height());
                if (image.isNull())
                    continue;
                image.setDevicePixelRatio(devicePixelRatio);
                token.deliver([receiver, path, serial, page, image] { receiver->store(path, serial, page, image); });
            }
        },
        [this, path, serial] {
            // Only the current run may clear the flag; an older one ending late would report the
            // newer one as finished.
            if (m_serials.value(path) == serial)
                m_documents[path].running = false;
        },
        [this, path, serial](std::exception_ptr) {
            // A file the worker cannot open keeps blank previews; the viewer shows why.
            if (m_serials.value(path) == serial)
                m_documents[path].running = false;
        });
}

void PlanThumbnailCache::store(const QString& path, quint64 serial, int pageIndex, const QImage& image)
{
    if (m_serials.value(path) != serial)
        return;
    m_documents[path].images.insert(pageIndex, image);
    emit thumbnailReady(path, pageIndex);
}

QImage PlanThumbnailCache::thumbnail(const QString& path, int pageIndex, qreal devicePixelRatio)
{
    prepare(path, devicePixelRatio);
    return m_documents.value(path).images.value(pageIndex);
}

int PlanThumbnailCache::drawnCount(const QString& path) const
{
    return int(m_documents.value(path).images.size());
}

bool PlanThumbnailCache::drawing(const QString& path) const
{
    return m_documents.value(path).running;
}
