/*
 * Gives the rest of the viewer one stable object for querying and steering whichever PdfViewport
 * is attached. Queries are forwarded and fall back to neutral values or nullopt without a
 * viewport, while navigation commands are dropped unless it is ready. attach and detach swap the
 * viewport and emit changed, so holders of the controller can ask again.
 */
#include "planviewer/interaction/pdf_viewer_controller.h"

#include "planviewer/interaction/pdf_viewport.h"

PdfViewerController::PdfViewerController(QObject* parent) : QObject(parent) {}

PdfViewerController::~PdfViewerController()
{
    // Takes the controller back from the viewport before it is destroyed.
    if (m_viewer)
        m_viewer->setController(nullptr);
}

PdfViewport* PdfViewerController::viewer() const
{
    return m_viewer;
}

void PdfViewerController::attach(PdfViewport* viewer)
{
    if (m_viewer == viewer)
        return;
    // The new viewport is stored before the old one is released. Should the old one call detach in
    // response, it no longer matches m_viewer, so the new one stays and changed is emitted once.
    PdfViewport* previous = m_viewer;
    m_viewer = viewer;
    if (previous)
        previous->setController(nullptr);
    emit changed();
}

void PdfViewerController::detach(PdfViewport* viewer)
{
    // A viewport that has already been replaced must not clear its successor.
    if (m_viewer != viewer)
        return;
    m_viewer = nullptr;
    emit changed();
}

bool PdfViewerController::isReady() const
{
    return m_viewer && m_viewer->isReady();
}

double PdfViewerController::zoom() const
{
    // The fallback 1.0 looks like a real zoom; callers that need to tell them apart check isReady
    // first, as PdfTextSearcher::goToMatch does.
    return isReady() ? m_viewer->zoom() : 1.0;
}

std::optional<QPointF> PdfViewerController::centerPosition() const
{
    return isReady() ? m_viewer->centerPosition() : std::nullopt;
}

double PdfViewerController::minZoom() const
{
    // Needs only an attached viewport, not a ready one, unlike zoom and zoomStops.
    return m_viewer ? m_viewer->minZoom() : 1.0;
}

double PdfViewerController::maxZoom() const
{
    return pdfViewerMaximumZoom;
}

QList<double> PdfViewerController::zoomStops() const
{
    return isReady() ? m_viewer->zoomStops() : QList<double>{};
}

int PdfViewerController::pageCount() const
{
    return m_viewer ? m_viewer->pageCount() : 0;
}

std::optional<int> PdfViewerController::currentPageNumber() const
{
    return isReady() ? m_viewer->currentPageNumber() : std::nullopt;
}

QList<QRectF> PdfViewerController::pageRects() const
{
    return m_viewer ? m_viewer->pageRects() : QList<QRectF>{};
}

const PdfEngine* PdfViewerController::document() const
{
    // Null without a viewport, so callers test the result at each use.
    return m_viewer ? m_viewer->document() : nullptr;
}

std::optional<QPointF> PdfViewerController::documentToLocal(const QPointF& document) const
{
    return m_viewer ? m_viewer->documentToLocal(document) : std::nullopt;
}

std::optional<QRectF> PdfViewerController::documentToLocal(const QRectF& document) const
{
    return m_viewer ? m_viewer->documentToLocal(document) : std::nullopt;
}

std::optional<QTransform> PdfViewerController::documentToLocalTransform() const
{
    // Two mapped points are enough because the mapping is taken as scale plus shift, without
    // rotation or shear. If (0, 0) lands on (20, 30) and (1000, 1000) on (1520, 1530), both scales
    // are 1.5 and the shift is (20, 30), so (100, 100) maps to (170, 180).
    const std::optional<QPointF> origin = documentToLocal(QPointF(0, 0));
    const std::optional<QPointF> unit = documentToLocal(QPointF(1000, 1000));
    if (!origin || !unit)
        return std::nullopt;
    const double sx = (unit->x() - origin->x()) / 1000.0;
    const double sy = (unit->y() - origin->y()) / 1000.0;
    return QTransform(sx, 0, 0, sy, origin->x(), origin->y());
}

std::optional<QPointF> PdfViewerController::localToDocument(const QPointF& local) const
{
    return m_viewer ? m_viewer->localToDocument(local) : std::nullopt;
}

std::optional<QPointF> PdfViewerController::globalToDocument(const QPointF& global) const
{
    return m_viewer ? m_viewer->globalToDocument(global) : std::nullopt;
}

std::optional<QPointF> PdfViewerController::documentToGlobal(const QPointF& document) const
{
    return m_viewer ? m_viewer->documentToGlobal(document) : std::nullopt;
}

std::optional<QPointF> PdfViewerController::globalToLocal(const QPointF& global) const
{
    // Stricter than the document conversions, which ask the viewport as soon as one is attached.
    if (!isReady())
        return std::nullopt;
    return m_viewer->globalToLocal(global);
}

void PdfViewerController::showPoint(const QPointF& document, double zoom, int durationMs)
{
    // A call that comes too early is lost, not queued; the same holds for the other navigation
    // commands below.
    if (isReady())
        m_viewer->showPoint(document, zoom, durationMs);
}

void PdfViewerController::setZoom(double zoom, int durationMs)
{
    if (isReady())
        m_viewer->setZoom(zoom, durationMs);
}

void PdfViewerController::zoomIn(int durationMs)
{
    if (isReady())
        m_viewer->zoomIn(durationMs);
}

void PdfViewerController::zoomOut(int durationMs)
{
    if (isReady())
        m_viewer->zoomOut(durationMs);
}

void PdfViewerController::goToPage(int pageNumber, int durationMs)
{
    if (isReady())
        m_viewer->goToPage(pageNumber, durationMs);
}

void PdfViewerController::stepPage(int delta, int durationMs)
{
    // The delta is passed on unchecked; what happens at the first or last page is up to the
    // viewport.
    if (isReady())
        m_viewer->stepPage(delta, durationMs);
}

void PdfViewerController::fitPage(int pageNumber, int durationMs)
{
    if (isReady())
        m_viewer->fitPage(pageNumber, durationMs);
}
