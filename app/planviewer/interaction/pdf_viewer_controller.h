#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <optional>

class PdfEngine;
class PdfViewport;

// The handle through which the plan viewer talks to a PDF viewer. It outlives the viewers it
// is attached to (a reload makes a new viewer on the same controller), so listeners connect to
// changed() once. Without an attached, laid-out viewer it is not ready and every conversion
// gives none.
class PdfViewerController : public QObject {
    Q_OBJECT
public:
    explicit PdfViewerController(QObject* parent = nullptr);
    ~PdfViewerController() override;

    PdfViewport* viewer() const;

    bool isReady() const;
    // 1 while not ready.
    double zoom() const;
    // The document point at the centre of the view; none while not ready.
    std::optional<QPointF> centerPosition() const;
    double minZoom() const;
    double maxZoom() const;
    QList<double> zoomStops() const;

    int pageCount() const;
    // 1-based; none while not ready.
    std::optional<int> currentPageNumber() const;
    // In document coordinates; empty while no document is open.
    QList<QRectF> pageRects() const;
    // The open document of the viewer (UI thread only); null while none is open.
    const PdfEngine* document() const;

    // Document points: the viewer's layout at zoom 1, one unit per PDF point, y downwards.
    // View points: logical pixels of the viewer widget. Global: screen coordinates.
    std::optional<QPointF> documentToLocal(const QPointF& document) const;
    std::optional<QRectF> documentToLocal(const QRectF& document) const;
    // The mapping of document points to view points; none while not ready.
    std::optional<QTransform> documentToLocalTransform() const;
    // None outside the layout.
    std::optional<QPointF> localToDocument(const QPointF& local) const;
    std::optional<QPointF> globalToDocument(const QPointF& global) const;
    std::optional<QPointF> documentToGlobal(const QPointF& document) const;
    std::optional<QPointF> globalToLocal(const QPointF& global) const;

    // The document point at the view centre at the zoom, animated over durationMs (0: at once).
    // Does nothing while not ready.
    void showPoint(const QPointF& document, double zoom, int durationMs = 200);
    // Keeps the current view centre.
    void setZoom(double zoom, int durationMs = 0);
    void zoomIn(int durationMs = 200);
    void zoomOut(int durationMs = 200);
    // 1-based, limited to the page count.
    void goToPage(int pageNumber, int durationMs = 200);
    // Page Up and Down: delta pages on from the current one, passing over pages the view cannot
    // scroll to.
    void stepPage(int delta, int durationMs = 200);
    void fitPage(int pageNumber, int durationMs = 200);

signals:
    // Every change of the view: ready, zoom, scroll, size, layout, document.
    void changed();

private:
public:
    // Called by the viewer control: it attaches itself and detaches before it goes.
    void attach(PdfViewport* viewer);
    void detach(PdfViewport* viewer);

private:
    PdfViewport* m_viewer = nullptr;
};
