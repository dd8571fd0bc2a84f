/*
 * Turns the pointer's presses, moves and releases into markups of the armed kind. Two-point kinds
 * keep their first point in the page state until a second press or the end of a drag, and both
 * ways finish in secondPoint. An angle gathers three presses, a pen or marker stroke is added at
 * the press and grows with each move, and notes, texts and stamps are handed on at once. Progress
 * is held in the page state, so the three handlers must agree on which of its fields are set.
 */
#include "planviewer/markups/markup_tool_controller.h"

#include "planviewer/document/input_support.h"
#include "planviewer/document/plan_history.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/interaction/pdf_viewer_controller.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/markups/plan_markup_controller.h"

#include "core/format/zarn_format.h"
#include "core/plan/plan_geometry.h"

#include <QGuiApplication>
#include <QStyleHints>

using namespace PlanInput;

namespace {

// The kinds whose first press waits for a second point, or for the end of a drag from it.
bool takesTwoPoints(PlanMarkupKind kind)
{
    // A kind without a case here counts as two-point and ends in the default branch of
    // secondPoint. A new one-press kind needs a case both here and in press.
    switch (kind) {
    case PlanMarkupKind::note:
    case PlanMarkupKind::text:
    case PlanMarkupKind::angle:
    case PlanMarkupKind::stamp:
    case PlanMarkupKind::pen:
    case PlanMarkupKind::marker:
        return false;
    default:
        return true;
    }
}

} // namespace

bool MarkupToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (!sel.markupKind)
        return false;
    const PlanMarkupKind kind = *sel.markupKind;
    const QPointF& point = press.point;

    if (takesTwoPoints(kind)) {
        // Clearing the old end matters: move takes a set markupEnd as proof that the drag has
        // already passed its threshold.
        if (!s.markupStart) {
            s.markupStart = point;
            s.markupEnd.reset();
            // A drag from here draws the markup; a release where it began waits for the second press.
            s.markupPressLocal = press.local;
            m_parts.viewer.refresh();
            return true;
        }
        // markupPressLocal stays unset on this second press, so the release that follows finds no
        // drag to finish.
        secondPoint(kind, *s.markupStart, point);
        return true;
    }
    switch (kind) {
    case PlanMarkupKind::note:
    case PlanMarkupKind::text:
        m_markups.finishTextMarkup(point, kind);
        return true;
    case PlanMarkupKind::angle: {
        s.anglePoints.append(point);
        // Presses one and two only repaint. The third builds the angle with the first point as
        // start, the third as end and all three in points, then empties the list for the next
        // angle.
        if (s.anglePoints.size() < 3) {
            m_parts.viewer.refresh();
            return true;
        }
        PlanMarkup angle = m_markups.newMarkup(kind, s.anglePoints.first());
        angle.end = s.anglePoints.at(2);
        angle.points = s.anglePoints.mid(0, 3);
        s.anglePoints.clear();
        m_parts.addMarkupUndoable(angle);
        m_parts.viewer.scheduleSave();
        return true;
    }
    case PlanMarkupKind::stamp:
        m_markups.placeStampAt(point);
        return true;
    case PlanMarkupKind::pen:
    case PlanMarkupKind::marker: {
        PlanMarkup stroke = m_markups.newMarkup(kind, point);
        stroke.points = {point};
        stroke.fillColorValue = s.fillColorValue;
        stroke.fillOpacity = s.fillOpacity;
        if (kind == PlanMarkupKind::marker) {
            // A line width of 2 and a stroke opacity of 0.8 give a marker 10 wide at opacity 0.28.
            stroke.lineWidth = 5 * s.lineWidth;
            stroke.opacity = 0.35 * s.strokeOpacity;
        }
        // The command removes or re-adds the whole stroke, which the moves keep extending; it is
        // saved when the stroke ends.
        s.freehandMarkup = PlanRecordRef<PlanMarkup>{m_parts.document.activeMarkups(), stroke.id};
        m_parts.addMarkupUndoable(stroke);
        return true;
    }
    default:
        return true;
    }
}

void MarkupToolController::secondPoint(PlanMarkupKind kind, const QPointF& start, const QPointF& point)
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    // The waiting points go first, so the shape no longer counts as in progress when the finished
    // markup is added.
    const auto addAndSave = [this](const PlanMarkup& markup) {
        state().markupStart.reset();
        state().markupEnd.reset();
        m_parts.addMarkupUndoable(markup);
        m_parts.viewer.scheduleSave();
    };
    switch (kind) {
    case PlanMarkupKind::height: {
        // The scale is looked up at the midpoint of the two points: (50, 20) for (0, 0) and (100,
        // 40).
        const double meters = PlanGeometry::documentLengthToMeters(
            distance(start, point), m_parts.viewer.scale().scaleFactorAt((start + point) / 2.0));
        PlanMarkup height = m_markups.newMarkup(kind, start);
        height.end = point;
        height.text = QStringLiteral("ΔH ") + ZarnFormat::number(meters, 3) + QStringLiteral(" m");
        addAndSave(height);
        return;
    }
    // Returning early keeps markupStart, so the next press is again taken as the second point.
    case PlanMarkupKind::image: {
        // Without a chosen image the first point waits.
        if (!sel.pendingMarkupText)
            return;
        PlanMarkup image = m_markups.newMarkup(kind, start);
        image.end = point;
        image.text = *sel.pendingMarkupText;
        addAndSave(image);
        return;
    }
    case PlanMarkupKind::screenshotRect:
    case PlanMarkupKind::screenshotEllipse:
        s.markupStart.reset();
        s.markupEnd.reset();
        m_parts.viewer.refresh();
        m_markups.capturePlanSelection(start, point, kind);
        return;
    case PlanMarkupKind::callout:
        s.markupStart.reset();
        s.markupEnd.reset();
        m_parts.viewer.refresh();
        m_markups.finishCallout(start, point);
        return;
    default:
        addAndSave(m_markups.newShapeMarkup(kind, start, point));
        return;
    }
}

bool MarkupToolController::move(const QPointF& doc)
{
    PlanViewerPageState& s = state();
    if (s.freehandMarkup) {
        // Looked up anew at each move, since an undo can take the stroke away meanwhile. The move
        // still counts as handled until the release.
        if (PlanMarkup* stroke = s.freehandMarkup->get()) {
            // Must be read before the append, which changes what last() gives.
            const QPointF previous = stroke->points.isEmpty() ? doc : stroke->points.last();
            stroke->points.append(doc);
            // Only the new piece of the stroke needs painting.
            m_parts.viewer.notify(PlanChange::drawing, QRectF(previous, doc).normalized(), stroke->lineWidth / 2 + 2);
        }
        return true;
    }
    if (s.markupPressLocal && s.markupStart) {
        // A press that only trembles stays a click.
        const std::optional<QPointF> local = m_parts.viewer.pdfController().documentToLocal(doc);
        // Measured in local coordinates, so the threshold does not depend on the zoom. Once
        // markupEnd is set the test is skipped, and dragging back close to the start keeps
        // following the pointer.
        if (!s.markupEnd &&
            (!local || distance(*local, *s.markupPressLocal) < QGuiApplication::styleHints()->startDragDistance()))
            return true;
        // Taken before markupEnd changes, because the repaint must also cover where the shape was
        // drawn until now.
        const std::optional<PlanMarkup> before = m_markups.markupInProgress();
        s.markupEnd = doc;
        m_markups.notifyMarkupInProgress(before);
        return true;
    }
    return false;
}

bool MarkupToolController::release()
{
    PlanViewerPageState& s = state();
    PlanSelection& sel = selection();
    if (s.freehandMarkup) {
        // The stroke has been in the document since the press; only the save was left for this
        // moment.
        s.freehandMarkup.reset();
        m_parts.viewer.refresh();
        m_parts.viewer.scheduleSave();
        return true;
    }
    if (s.markupPressLocal) {
        s.markupPressLocal.reset();
        const std::optional<QPointF> end = s.markupEnd;
        // Without an end this was a click: markupStart stays and waits for the second press.
        if (!sel.markupKind || !s.markupStart || !end)
            return true;
        s.markupEnd.reset();
        // The drag's preview used unsnapped points; only the point that is kept is snapped.
        secondPoint(*sel.markupKind, *s.markupStart, m_snap(*end));
        return true;
    }
    return false;
}
