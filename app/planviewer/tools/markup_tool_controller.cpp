/*
 * Turns presses, moves and releases on the plan into markups of the chosen kind. Most kinds need
 * two presses, with the first point waiting in the page state between them; an angle collects
 * three, while notes, texts and stamps are handed to the session at once. Pen and marker strokes
 * are added on the press, extended by each move and saved on the release, so those three calls
 * must come in that order. Each handler returns whether it used the event.
 */
#include "planviewer/tools/plan_tool_controller.h"

#include "planviewer/interaction/input_support.h"
#include "planviewer/page/plan_viewer_session.h"

#include "core/format/zarn_format.h"
#include "core/plan/plan_geometry.h"

using namespace PlanInput;

bool MarkupToolController::press(const PlanPress& press)
{
    PlanViewerPageState& s = state();
    // Without a chosen kind the press is left to the caller.
    if (!s.markupKind)
        return false;
    const PlanMarkupKind kind = *s.markupKind;
    const QPointF& point = press.point;

    // Shared ending of the kinds built from two presses. Both points are reset after adding, so
    // the next press starts a new markup.
    const auto addAndSave = [this](const PlanMarkup& markup) {
        m_session.addMarkupUndoable(markup);
        state().markupStart.reset();
        state().markupEnd.reset();
        m_session.refresh();
        m_session.scheduleSave();
    };
    switch (kind) {
    case PlanMarkupKind::note:
    case PlanMarkupKind::text:
        m_session.finishTextMarkup(point, kind);
        return true;
    case PlanMarkupKind::angle: {
        // The points stay in the page state across presses: the first two only refresh, and the
        // third completes the angle.
        s.anglePoints.append(point);
        if (s.anglePoints.size() < 3) {
            m_session.refresh();
            return true;
        }
        PlanMarkup angle = m_session.newMarkup(kind, s.anglePoints.first());
        // Start and end hold the first and third point; the vertex is only in the list of points.
        angle.end = s.anglePoints.at(2);
        angle.points = s.anglePoints.mid(0, 3);
        s.anglePoints.clear();
        m_session.addMarkupUndoable(angle);
        m_session.refresh();
        m_session.scheduleSave();
        return true;
    }
    case PlanMarkupKind::height: {
        if (!s.markupStart) {
            s.markupStart = point;
            m_session.refresh();
            return true;
        }
        // The length is measured with the scale valid at the midpoint. From (0, 0) to (100, 40)
        // that is the scale at (50, 20).
        const QPointF start = *s.markupStart;
        const double meters = PlanGeometry::documentLengthToMeters(distance(start, point),
                                                                   m_session.scaleFactorAt((start + point) / 2.0));
        PlanMarkup height = m_session.newMarkup(kind, start);
        height.end = point;
        height.text = QStringLiteral("ΔH ") + ZarnFormat::number(meters, 3) + QStringLiteral(" m");
        addAndSave(height);
        return true;
    }
    case PlanMarkupKind::stamp:
        m_session.placeStampAt(point);
        return true;
    case PlanMarkupKind::image: {
        if (!s.markupStart) {
            s.markupStart = point;
            m_session.refresh();
            return true;
        }
        // Without a chosen image the first point waits.
        if (!s.pendingMarkupText)
            return true;
        PlanMarkup image = m_session.newMarkup(kind, *s.markupStart);
        image.end = point;
        image.text = *s.pendingMarkupText;
        addAndSave(image);
        return true;
    }
    case PlanMarkupKind::screenshotRect:
    case PlanMarkupKind::screenshotEllipse: {
        if (!s.markupStart) {
            s.markupStart = point;
            m_session.refresh();
            return true;
        }
        // Copied before the reset, which empties the optional. The waiting point is cleared before
        // the capture begins, so the next press starts over.
        const QPointF start = *s.markupStart;
        s.markupStart.reset();
        m_session.refresh();
        m_session.capturePlanSelection(start, point, kind);
        return true;
    }
    case PlanMarkupKind::pen:
    case PlanMarkupKind::marker: {
        // The stroke joins the plan with its first point already in it, so even a press without a
        // move leaves a markup.
        PlanMarkup stroke = m_session.newMarkup(kind, point);
        stroke.points = {point};
        stroke.fillColorValue = s.fillColorValue;
        stroke.fillOpacity = s.fillOpacity;
        if (kind == PlanMarkupKind::marker) {
            // A marker is a wide, translucent pen: line width 2 becomes 10, and full stroke
            // opacity becomes 0.35.
            stroke.lineWidth = 5 * s.lineWidth;
            stroke.opacity = 0.35 * s.strokeOpacity;
        }
        // The entry removes or re-adds the whole stroke, which the moves keep extending.
        m_session.addMarkupUndoable(stroke);
        // Refers to the stroke by list and id, so each move looks it up anew and can notice that
        // it is gone.
        s.freehandMarkup = PlanRecordRef<PlanMarkup>{m_session.activeMarkups(), stroke.id};
        m_session.refresh();
        return true;
    }
    case PlanMarkupKind::callout: {
        if (!s.markupStart) {
            s.markupStart = point;
            s.markupEnd.reset();
            m_session.refresh();
            return true;
        }
        const QPointF start = *s.markupStart;
        s.markupStart.reset();
        s.markupEnd.reset();
        m_session.refresh();
        m_session.finishCallout(start, point);
        return true;
    }
    default: {
        // The remaining kinds take start and end from two presses. Line and fill settings are read
        // at the second press, so a change made in between still counts.
        if (!s.markupStart) {
            s.markupStart = point;
            s.markupEnd.reset();
            m_session.refresh();
            return true;
        }
        PlanMarkup shape = m_session.newMarkup(kind, *s.markupStart);
        shape.end = point;
        shape.fillColorValue = s.fillColorValue;
        shape.fillOpacity = s.fillOpacity;
        shape.lineStyle = s.lineStyle;
        shape.fillPattern = s.fillPattern;
        shape.startSymbol = s.startSymbol;
        shape.endSymbol = s.endSymbol;
        addAndSave(shape);
        return true;
    }
    }
    return true;
}

bool MarkupToolController::move(const QPointF& doc)
{
    PlanViewerPageState& s = state();
    if (s.freehandMarkup) {
        if (PlanMarkup* stroke = s.freehandMarkup->get()) {
            // Read before the new point is appended, as it is the start of the piece to repaint.
            // The margin of half the line width plus 2 covers the stroke's thickness: width 4
            // gives 4.
            const QPointF previous = stroke->points.isEmpty() ? doc : stroke->points.last();
            stroke->points.append(doc);
            // Only the new piece of the stroke needs painting.
            m_session.notify(PlanChange::drawing, QRectF(previous, doc).normalized(), stroke->lineWidth / 2 + 2);
        }
        // Also true when the stroke no longer exists: the drag still belongs to the pen until the
        // release.
        return true;
    }
    return false;
}

// Ends the stroke. Neither the press nor the moves schedule a save, so this is where a freehand
// stroke gets saved.
bool MarkupToolController::release()
{
    PlanViewerPageState& s = state();
    if (s.freehandMarkup) {
        s.freehandMarkup.reset();
        m_session.refresh();
        m_session.scheduleSave();
        return true;
    }
    return false;
}
