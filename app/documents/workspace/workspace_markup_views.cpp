/*
 * Turns mouse input over a preview into calls on the PreviewWorkspaceState and paints the markups
 * that the state holds. Over a preview not shown as PDF, stacked widgets do this: one paints, one
 * takes the input. Over a PDF the viewer paints through a callback for each page, and an event
 * filter reads the mouse before the viewer does. Both views keep only a reference to the state, so
 * it must outlive them, and both need refresh() after a change of tool.
 */
#include "documents/workspace/workspace_markup_views.h"

#include "core/documents/document_markup_painter.h"
#include "core/documents/preview_workspace_state.h"
#include "planviewer/controls/pdf_viewer_widget.h"
#include "planviewer/interaction/pdf_viewer_controller.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Paints the markups of every page over the whole preview; lets all input through.
class ImageMarkupPainterLayer : public QWidget {
public:
    ImageMarkupPainterLayer(const PreviewWorkspaceState& state, QWidget* parent) : QWidget(parent), m_state(state)
    {
        setObjectName(QStringLiteral("documents.workspace.markups"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Everything is read from the state at paint time, so an update() is enough to show a
        // change of markups, draft or selection.
        const DocumentMarkupPainter painter(m_state.visibleMarkups(), m_state.draftMarkup(), m_state.selectedMarkupId,
                                            m_state.completedRecordIds());
        painter.paint(p, size());
    }

private:
    const PreviewWorkspaceState& m_state;
};

// Takes taps and drags of the active tool over the preview.
class ImageMarkupInputLayer : public QWidget {
public:
    ImageMarkupInputLayer(PreviewWorkspaceState& state, ImageMarkupView& view)
        : QWidget(&view), m_state(state), m_view(view)
    {
        setObjectName(QStringLiteral("documents.workspace.markupInput"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_pressAt = event->position();
        m_dragging = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
            return QWidget::mouseMoveEvent(event);
        if (!m_dragging) {
            // Below the drag distance the press stays a tap. With a distance of 10, a move by (3,
            // 4) counts 7 and is ignored, one by (6, 5) counts 11 and starts a drag.
            if ((event->position() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
                return;
            m_dragging = true;
            // The markup starts where the button went down, not where the threshold was passed, so
            // its first stretch is not lost.
            m_state.startMarkup(*m_pressAt);
        }
        m_state.updateMarkup(event->position());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressAt)
            return QWidget::mouseReleaseEvent(event);
        // The press is cleared before the calls below, since tap() can run onPlaceText, and events
        // handled within that must not meet a press that is over.
        const bool dragged = m_dragging;
        const QPointF at = event->position();
        m_pressAt.reset();
        m_dragging = false;
        event->accept();
        if (dragged)
            m_state.finishMarkup();
        else
            m_view.tap(at);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // The preview beneath keeps its own scrolling.
        QWidget* preview = m_view.preview();
        if (!preview)
            return;
        QWidget* target = preview->childAt(preview->mapFrom(this, event->position().toPoint()));
        if (!target)
            target = preview;
        QWheelEvent moved(target->mapFrom(this, event->position()), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted());
        QCoreApplication::sendEvent(target, &moved);
    }

private:
    PreviewWorkspaceState& m_state;
    ImageMarkupView& m_view;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};

Qt::CursorShape toolCursor(const QString& tool)
{
    return tool == QLatin1String("delete") ? Qt::ForbiddenCursor : Qt::CrossCursor;
}

} // namespace

ImageMarkupView::ImageMarkupView(PreviewWorkspaceState& state, QWidget* preview, QWidget* parent)
    : QWidget(parent), m_state(state), m_preview(preview)
{
    setObjectName(QStringLiteral("documents.workspace.imageMarkup"));
    m_preview->setParent(this);
    m_painter = new ImageMarkupPainterLayer(state, this);
    m_input = new ImageMarkupInputLayer(state, *this);
    refresh();
}

void ImageMarkupView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout is used: all three get the same rectangle, so a position in the input layer is
    // also one in the view, and tap() needs no mapping.
    for (QWidget* layer : {m_preview, m_painter, m_input})
        layer->setGeometry(rect());
    // The state takes positions in pixels of this area, so it has to learn the area's size after
    // each resize.
    m_state.previewSize = QSizeF(size());
}

void ImageMarkupView::refresh()
{
    const bool active = m_state.activeTool != QLatin1String("hand");
    // With the hand tool the input layer is hidden, so the mouse reaches the preview itself.
    m_input->setVisible(active);
    m_input->setCursor(toolCursor(m_state.activeTool));
    m_painter->raise();
    m_input->raise();
    m_painter->update();
}

void ImageMarkupView::repaintMarkups()
{
    m_painter->update();
}

void ImageMarkupView::tap(const QPointF& position)
{
    const QString tool = m_state.activeTool;
    // A tool that matches no branch ignores the tap, as do text and note while onPlaceText is
    // unset. They pass page 1, since this view treats the whole area as one page.
    if (PreviewWorkspaceTools::isPinTool(tool))
        m_state.placeLinkedPin(tool, position);
    else if (tool == QLatin1String("delete"))
        m_state.deleteMarkupAt(position);
    else if (tool == QLatin1String("select"))
        m_state.selectMarkupAt(position);
    else if ((tool == QLatin1String("text") || tool == QLatin1String("note")) && onPlaceText)
        onPlaceText(tool, m_state.normalizedMarkupPoint(position), 1);
}

PdfMarkupViewer::PdfMarkupViewer(PreviewWorkspaceState& state, PdfViewerController* controller, const QString& path,
                                 QWidget* parent)
    : QObject(parent), m_state(state), m_controller(controller)
{
    m_viewer = new PdfViewerWidget(parent);
    m_viewer->setObjectName(QStringLiteral("documents.workspace.pdfMarkup"));
    // Owned by the viewer from here on, this object goes when the viewer goes, so a pointer to it
    // must not be used after the viewer is deleted.
    setParent(m_viewer);
    m_viewer->setController(controller);
    // Only pages with markups or the draft get a painter; points follow the page's rectangle.
    m_viewer->pagePaintCallbacks.append([this, &state](QPainter& painter, const QRectF& pageRect, int pageIndex) {
        // The callback counts pages from 0, markups and draftPage from 1.
        const int page = pageIndex + 1;
        QList<DocumentMarkup> markups = markupsOf(page);
        std::optional<DocumentMarkup> draft;
        if (state.draftPage == page)
            draft = state.draftMarkup();
        if (markups.isEmpty() && !draft)
            return;
        painter.translate(pageRect.topLeft());
        painter.setRenderHint(QPainter::Antialiasing);
        DocumentMarkupPainter(std::move(markups), draft, state.selectedMarkupId, state.completedRecordIds())
            .paint(painter, pageRect.size());
    });
    m_viewer->installEventFilter(this);
    m_viewer->openFile(path);
    refresh();
}

const QList<DocumentMarkup>& PdfMarkupViewer::markupsOf(int page)
{
    // Drawing repaints every frame; the markups themselves change only with a rebuild.
    if (!m_pagesValid) {
        m_pages.clear();
        for (const DocumentMarkup& markup : m_state.visibleMarkups())
            m_pages[int(markup.pageNumber)].append(markup);
        m_pagesValid = true;
    }
    // A shared empty list lets the method return a reference without adding entries for pages that
    // have no markups. The reference to a found list holds only until m_pages is rebuilt, so the
    // paint callback copies it.
    static const QList<DocumentMarkup> none;
    const auto found = m_pages.constFind(page);
    return found == m_pages.constEnd() ? none : *found;
}

void PdfMarkupViewer::refresh()
{
    m_pagesValid = false;
    const QString& tool = m_state.activeTool;
    if (PreviewWorkspaceTools::isDrawingTool(tool))
        m_viewer->setCursor(Qt::CrossCursor);
    else if (tool == QLatin1String("delete"))
        m_viewer->setCursor(Qt::ForbiddenCursor);
    else
        m_viewer->unsetCursor();
    m_viewer->requestRepaint();
}

void PdfMarkupViewer::repaintMarkups()
{
    // Keeps the lists by page, so this is enough for the draft and the selection, which are read
    // at each paint, while added or removed markups need refresh().
    m_viewer->requestRepaint();
}

std::optional<PdfMarkupPoint> PdfMarkupViewer::pdfPointFromGlobal(const QPointF& global) const
{
    if (!m_controller)
        return std::nullopt;
    const std::optional<QPointF> document = m_controller->globalToDocument(global);
    if (!document)
        return std::nullopt;
    return PreviewWorkspaceTools::pdfPointIn(m_controller->pageRects(), *document);
}

std::optional<QPointF> PdfMarkupViewer::globalOf(const PdfMarkupPoint& at) const
{
    if (!m_controller)
        return std::nullopt;
    const QList<QRectF> pages = m_controller->pageRects();
    // Pages count from 1, so 0 and numbers past the last page are turned away; while there are no
    // page rectangles yet, that is every number.
    if (at.page < 1 || at.page > pages.size())
        return std::nullopt;
    const QRectF& page = pages.at(at.page - 1);
    // Fractions become document coordinates: on a page at (20, 1000) sized 600 by 800, the point
    // (0.5, 0.25) lies at (320, 1200).
    return m_controller->documentToGlobal(
        QPointF(page.left() + at.point.x() * page.width(), page.top() + at.point.y() * page.height()));
}

bool PdfMarkupViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewer)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const QString tool = m_state.activeTool;
    if (tool == QLatin1String("hand"))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF global = mouse->globalPosition();
    if (PreviewWorkspaceTools::isDrawingTool(tool)) {
        // Drags draw instead of moving the pages.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_drawing = true;
            m_state.startPdfMarkup(pdfPointFromGlobal(global));
        } else if (type == QEvent::MouseMove && m_drawing) {
            m_state.updatePdfMarkup(pdfPointFromGlobal(global));
        } else if (type == QEvent::MouseButtonRelease && m_drawing && mouse->button() == Qt::LeftButton) {
            m_drawing = false;
            m_state.finishPdfMarkup();
        }
        // Taken from the viewer even when no branch matched, so it does not start panning under a
        // drawing tool.
        return true;
    }
    // The other tools take single taps; the viewer keeps its panning.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
        m_pressAt = mouse->position();
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && m_pressAt) {
        const bool moved = (mouse->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance();
        m_pressAt.reset();
        // A press that moved was a pan and gives no tap, and neither does a point off the pages.
        // The point is copied into the lambda, and with this as context the timer is dropped if
        // the object goes first.
        if (const std::optional<PdfMarkupPoint> at = moved ? std::nullopt : pdfPointFromGlobal(global)) {
            // After the viewer has ended its own press; a text dialog may open.
            QTimer::singleShot(0, this, [this, point = *at] { tap(point); });
        }
    }
    return false;
}

void PdfMarkupViewer::tap(const PdfMarkupPoint& at)
{
    // Read anew, because this runs from a timer: the tool active now counts, not the one at the
    // release.
    const QString tool = m_state.activeTool;
    if (tool == QLatin1String("delete"))
        m_state.deletePdfMarkupAt(at.page, at.point);
    else if (tool == QLatin1String("select"))
        m_state.selectPdfMarkupAt(at.page, at.point);
    else if ((tool == QLatin1String("text") || tool == QLatin1String("note")) && onPlaceText)
        onPlaceText(tool, at.point, at.page);
    else if (PreviewWorkspaceTools::isPinTool(tool))
        m_state.placeLinkedPdfPin(tool, at.page, at.point);
}
