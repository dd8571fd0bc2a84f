#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

class PdfEngine;
class PdfViewerController;
class QPainter;

// Paints over one page, in view coordinates; pageRect is the page's rectangle in the view.
using PdfPagePaintCallback = std::function<void(QPainter& painter, const QRectF& pageRect, int pageIndex)>;

inline constexpr double pdfViewerMaximumZoom = 8.0;

// What the plan viewer needs of a PDF viewer control, without the control's widget type, so
// that the session and its controllers build without widgets. Document points are the layout
// at zoom 1 (one unit per PDF point, y downwards); local points are the control's logical
// pixels; global points are screen coordinates.
class PdfViewport {
public:
    virtual ~PdfViewport() = default;

    virtual bool isReady() const = 0;
    virtual double zoom() const = 0;
    virtual double minZoom() const = 0;
    virtual double maxZoom() const = 0;
    virtual QList<double> zoomStops() const = 0;
    virtual std::optional<QPointF> centerPosition() const = 0;
    virtual int pageCount() const = 0;
    virtual std::optional<int> currentPageNumber() const = 0;
    virtual const QList<QRectF>& pageRects() const = 0;
    virtual const PdfEngine* document() const = 0;

    virtual std::optional<QPointF> documentToLocal(const QPointF& document) const = 0;
    virtual std::optional<QRectF> documentToLocal(const QRectF& document) const = 0;
    virtual std::optional<QPointF> localToDocument(const QPointF& local) const = 0;
    virtual std::optional<QPointF> globalToDocument(const QPointF& global) const = 0;
    virtual std::optional<QPointF> documentToGlobal(const QPointF& document) const = 0;
    virtual QPointF globalToLocal(const QPointF& global) const = 0;

    virtual void showPoint(const QPointF& document, double zoom, int durationMs) = 0;
    virtual void setZoom(double zoom, int durationMs) = 0;
    virtual void zoomIn(int durationMs) = 0;
    virtual void zoomOut(int durationMs) = 0;
    virtual void goToPage(int pageNumber, int durationMs) = 0;
    // delta pages on from the current one; a viewer that knows which pages its view cannot scroll
    // to passes over them.
    virtual void stepPage(int delta, int durationMs) { goToPage(currentPageNumber().value_or(1) + delta, durationMs); }
    virtual void fitPage(int pageNumber, int durationMs) = 0;
    // Paints again, for hooks whose content changed.
    virtual void requestRepaint() = 0;
    virtual void setController(PdfViewerController* controller) = 0;
};
