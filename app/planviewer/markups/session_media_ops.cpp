/*
 * Handles pictures on the plan: it arms the placement of an image file, links the selected markup
 * to an LV position and drags turned pictures. The two dialog methods test that the viewer still
 * exists before they touch it again. A drag runs as press, move and release: the press stores the
 * picture's id and the last view point in the page state, each move shifts the markup by the step
 * since then, and the release clears that state and schedules the save.
 */
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/markups/plan_markup_controller.h"

#include "core/platform/file_dialog_service.h"
#include "planviewer/document/input_support.h"
#include "planviewer/markups/media_overlay_painter.h"

#include <QLineF>
#include <QPointer>

using PlanInput::findById;

namespace {

// How far the selected markup's gesture shield reaches beyond its frame, in view pixels.
constexpr double shieldReach = 12;

} // namespace

// ---- Inserting an image ----

void PlanMarkupController::chooseImageForPlan()
{
    if (!m_parts.viewer.host())
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Bild einfügen");
    request.allowedExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp")};
    request.fileType = QStringLiteral("Bilder");
    // The viewer can go away while the file is being picked. self is therefore tested first in the
    // condition below: its short circuit keeps m_parts from being read once the object is gone.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> file = m_parts.viewer.host()->pickFile(request);
    if (!self || m_parts.viewer.closed() || !file || file->isEmpty())
        return;
    // The select tool together with a markupKind means placing, not selecting; pressMediaLayer
    // tells the two apart in the same way. The old corner points are cleared so that the next two
    // clicks start a fresh frame.
    selection().pendingObjectType.reset();
    state().tool = PlanTool::select;
    selection().markupKind = PlanMarkupKind::image;
    selection().pendingMarkupText = *file;
    state().markupStart.reset();
    state().markupEnd.reset();
    m_parts.viewer.refresh();
    m_parts.viewer.showSnack(QStringLiteral("Bild: zwei Eckpunkte im Plan anklicken."), 4000);
}

// ---- Linking the selected markup to an LV position ----

void PlanMarkupController::assignSelectedScreenshotToLv()
{
    // A copy, so its id is still usable after the dialog even if the markup itself has been
    // removed meanwhile.
    const std::optional<PlanMarkup> selected = selectedMediaMarkup();
    if (!selected || !m_parts.viewer.host())
        return;
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<QString> chosen =
        m_parts.viewer.host()->askLvPositionForMarkup(m_parts.document.data().lvPositions);
    if (!self || m_parts.viewer.closed() || !chosen)
        return;
    // The dialog ran an event loop: the markup and the position are looked up again.
    PlanMarkup* markup = findById(m_parts.document.activeMarkups(), selected->id);
    const LvPosition* position = m_parts.document.lvById(*chosen);
    if (!markup || !position)
        return;
    markup->lvPositionId = position->id;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    m_parts.viewer.showSnack(QStringLiteral("Screenshot → ") + position->number + QLatin1Char(' ') + position->title);
}

// ---- The media layer's own drag ----

bool PlanMarkupController::pressMediaLayer(const QPointF& viewPoint)
{
    // True means that the press hit a picture or the resize handle, not that a drag began;
    // mediaDragId tells that. Drags begin here for turned pictures only, and without a page or a
    // view transform nothing is hit.
    if (!m_parts.document.activePlanPath())
        return false;
    const std::optional<QTransform> toView = m_parts.viewer.pdfController().documentToLocalTransform();
    if (!toView)
        return false;
    const MarkupList list = m_parts.document.activeMarkups();
    const bool selecting = state().tool == PlanTool::select && !selection().markupKind;
    // Clears the other kinds of selection so that the picture alone is selected, then records what
    // moveMediaLayer needs: the id, the starting view point and whether the step resizes or moves.
    const auto beginDrag = [this](const PlanMarkup& picture, bool resize, const QPointF& at) {
        selection().selectedMarkupId = picture.id;
        selection().selectedMeasurementId.reset();
        selection().selectedObjectId.reset();
        selection().selectedRoomId.reset();
        selection().selectedOpeningId.reset();
        selection().selectedOpeningRoomId.reset();
        state().mediaDragId = picture.id;
        state().mediaDragLast = at;
        state().mediaDragResize = resize;
        m_parts.viewer.refresh();
    };
    // The handle of the selected picture lies half outside it.
    if (selecting) {
        // Tested before the picture hit test, which would miss a press on the outer half of the
        // handle. The reach is the handle's radius around its centre, measured in view pixels.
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
    // With an unturned frame from x = 100 to 200 the shield covers 88 to 212. A press at 215 on a
    // turned corner starts the drag here; one at 205, level with the frame, does not.
    if (selecting && picture.rotation != 0 && !frame.contains(viewPoint))
        beginDrag(picture, false, viewPoint);
    return true;
}

// Applies one step of the running drag and returns false when there is none. The markup is looked
// up by id on each step, so one that has been deleted meanwhile is simply not moved.
bool PlanMarkupController::moveMediaLayer(const QPointF& viewPoint)
{
    if (!state().mediaDragId || !state().mediaDragLast)
        return false;
    PlanMarkup* markup = findById(m_parts.document.activeMarkups(), state().mediaDragId);
    const std::optional<QTransform> toView = m_parts.viewer.pdfController().documentToLocalTransform();
    if (markup && toView && toView->isInvertible()) {
        // The step in document units: the document point of the step minus that of the view origin.
        const QTransform toDocument = toView->inverted();
        // Subtracting the mapped origin cancels the translation of the view and leaves scale and
        // rotation. At a zoom of 2, a view step of (10, 0) becomes (5, 0) in the document.
        const QPointF delta = toDocument.map(viewPoint - *state().mediaDragLast) - toDocument.map(QPointF(0, 0));
        if (!delta.isNull()) {
            // A resize keeps start in place and shifts only end; a move shifts both by the same
            // amount, which keeps the size.
            if (!state().mediaDragResize)
                markup->start += delta;
            if (markup->end)
                *markup->end += delta;
            m_parts.viewer.notify(PlanChange::markups);
        }
    }
    // Updated even when the step could not be applied, so a skipped step is not made up for by a
    // jump later.
    state().mediaDragLast = viewPoint;
    return true;
}

bool PlanMarkupController::releaseMediaLayer()
{
    if (!state().mediaDragId)
        return false;
    // The id marks a drag as running, so resetting it makes further moves return false. Saving
    // waits until here; the moves only notify.
    state().mediaDragId.reset();
    state().mediaDragLast.reset();
    state().mediaDragResize = false;
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
    return true;
}
