#include "planviewer/page/plan_viewer_session.h"

#include "core/platform/file_dialog_service.h"
#include "planviewer/interaction/input_support.h"
#include "planviewer/markups/media_overlay_painter.h"

#include <QLineF>
#include <QPointer>

using PlanInput::findById;

namespace {

// How far the selected markup's gesture shield reaches beyond its frame, in view pixels.
constexpr double shieldReach = 12;

} // namespace

// ---- Inserting an image ----

void PlanViewerSession::chooseImageForPlan()
{
    if (!m_host)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Bild einfügen");
    request.allowedExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp")};
    request.fileType = QStringLiteral("Bilder");
    const QPointer<PlanViewerSession> self(this);
    const std::optional<QString> file = m_host->pickFile(request);
    if (!self || m_closed || !file || file->isEmpty())
        return;
    m_state.pendingObjectType.reset();
    m_state.tool = PlanTool::select;
    m_state.markupKind = PlanMarkupKind::image;
    m_state.pendingMarkupText = *file;
    m_state.markupStart.reset();
    m_state.markupEnd.reset();
    refresh();
    showSnack(QStringLiteral("Bild: zwei Eckpunkte im Plan anklicken."), 4000);
}

// ---- Linking the selected markup to an LV position ----

void PlanViewerSession::assignSelectedScreenshotToLv()
{
    const std::optional<PlanMarkup> selected = selectedMediaMarkup();
    if (!selected || !m_host)
        return;
    const QPointer<PlanViewerSession> self(this);
    const std::optional<QString> chosen = m_host->askLvPositionForMarkup(m_state.document.lvPositions);
    if (!self || m_closed || !chosen)
        return;
    // The dialog ran an event loop: the markup and the position are looked up again.
    PlanMarkup* markup = findById(activeMarkups(), selected->id);
    const LvPosition* position = lvById(*chosen);
    if (!markup || !position)
        return;
    markup->lvPositionId = position->id;
    refresh();
    scheduleSave();
    showSnack(QStringLiteral("Screenshot → ") + position->number + QLatin1Char(' ') + position->title);
}

// ---- The media layer's own drag ----

bool PlanViewerSession::pressMediaLayer(const QPointF& viewPoint)
{
    if (!activePlanPath())
        return false;
    const std::optional<QTransform> toView = m_pdfController.documentToLocalTransform();
    if (!toView)
        return false;
    const MarkupList list = activeMarkups();
    const bool selecting = m_state.tool == PlanTool::select && !m_state.markupKind;
    const auto beginDrag = [this](const PlanMarkup& picture, bool resize, const QPointF& at) {
        m_state.selectedMarkupId = picture.id;
        m_state.selectedMeasurementId.reset();
        m_state.selectedObjectId.reset();
        m_state.selectedRoomId.reset();
        m_state.selectedOpeningId.reset();
        m_state.selectedOpeningRoomId.reset();
        m_state.mediaDragId = picture.id;
        m_state.mediaDragLast = at;
        m_state.mediaDragResize = resize;
        refresh();
    };
    // The handle of the selected picture lies half outside it.
    if (selecting) {
        const std::optional<PlanMarkup> selected = selectedMediaMarkup();
        if (selected && selected->rotation != 0 && MediaOverlayPainter::showsPicture(*selected) &&
            QLineF(MediaOverlayPainter::resizeHandleCenter(*selected, *toView), viewPoint).length() <=
                MediaOverlayPainter::resizeHandleDiameter / 2) {
            beginDrag(*selected, true, viewPoint);
            return true;
        }
    }
    const std::optional<size_t> hit = MediaOverlayPainter::pictureAt(*list, *toView, viewPoint);
    if (!hit)
        return false;
    // A turned picture reaches beyond its unturned frame (and the gesture shield over it), where
    // the plan's own hit test misses it.
    const PlanMarkup& picture = (*list)[*hit];
    const QRectF frame = MediaOverlayPainter::pictureRect(picture, *toView)
                             .adjusted(-shieldReach, -shieldReach, shieldReach, shieldReach);
    if (selecting && picture.rotation != 0 && !frame.contains(viewPoint))
        beginDrag(picture, false, viewPoint);
    return true;
}

bool PlanViewerSession::moveMediaLayer(const QPointF& viewPoint)
{
    if (!m_state.mediaDragId || !m_state.mediaDragLast)
        return false;
    PlanMarkup* markup = findById(activeMarkups(), m_state.mediaDragId);
    const std::optional<QTransform> toView = m_pdfController.documentToLocalTransform();
    if (markup && toView && toView->isInvertible()) {
        // The step in document units: the document point of the step minus that of the view origin.
        const QTransform toDocument = toView->inverted();
        const QPointF delta = toDocument.map(viewPoint - *m_state.mediaDragLast) - toDocument.map(QPointF(0, 0));
        if (!delta.isNull()) {
            if (!m_state.mediaDragResize)
                markup->start += delta;
            if (markup->end)
                *markup->end += delta;
            notify(PlanChange::markups);
        }
    }
    m_state.mediaDragLast = viewPoint;
    return true;
}

bool PlanViewerSession::releaseMediaLayer()
{
    if (!m_state.mediaDragId)
        return false;
    m_state.mediaDragId.reset();
    m_state.mediaDragLast.reset();
    m_state.mediaDragResize = false;
    refresh();
    scheduleSave();
    return true;
}
