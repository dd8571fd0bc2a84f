#pragma once

#include "planviewer/document/plan_viewer_parts.h"
#include "planviewer/document/plan_viewer_session_host.h"
#include "planviewer/page/plan_viewer_controllers.h"

#include <QPointF>
#include <memory>
#include <optional>

class CalibrationToolController;
class MarkupToolController;
class MeasureToolController;
class ObjectToolController;
struct PlanSelection;
class QKeyEvent;
class QMouseEvent;
class RoomToolController;
class SelectToolController;

// Hands the pointer to the controller of the active mode or tool. Modes that capture the clicks
// (room work, object placement, a selected markup's frame, calibration picks) come before the
// tool, in that order; moves and releases go to the controller whose drag is going on.
class PlanInputRouter {
public:
    PlanInputRouter(PlanViewerParts parts, PlanViewerControllers controllers);
    ~PlanInputRouter();

    // The plan area's pointer: a press first takes a reference point of the revision alignment.
    void onPointerDown(QMouseEvent* event);
    void onPointerMove(QMouseEvent* event);
    void onPointerUp();
    void handlePlanDoubleTap();

    // ---- What the pointer tools ask (page/session_pointer.cpp) ----
    QPointF snapPoint(const QPointF& point);
    PlanMeasurementPtr hitTest(const QPointF& point);
    std::optional<PlanMarkup> hitTestMarkup(const QPointF& point);
    std::optional<PlanProjectObject> hitTestProjectObject(const QPointF& point);
    // A press started a drag that moves a record (or a pen stroke): the viewer must not pan.
    bool pointerDragActive() const;
    // The pointer's global position, which the previews in progress run to; gives the one before.
    // Nothing is told: the caller knows what the move touched.
    std::optional<QPointF> trackPointer(const QPointF& globalPosition);
    // The pointer's document point; none until it has been over the plan or while no plan is shown.
    std::optional<QPointF> pointerDocument() const;
    // Whether presses snap in the present mode.
    bool snapsPresses() const;

    // The viewer's keys (page/session_keys.cpp).
    bool handleKeyEvent(QKeyEvent* event);
    // The key presses the viewer acts on; mirrors handleKeyEvent without changing anything.
    bool claimsKey(const QKeyEvent* event) const;
    void togglePrecisionZoom();

private:
    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release();
    void doubleTap();
    // The keys that belong to a tool; whether one took it.
    bool key(QKeyEvent* event);
    PlanViewerPageState& state();
    PlanSelection& selection();
    const PlanViewerPageState& state() const;
    const PlanSelection& selection() const;

    PlanViewerParts m_parts;
    PlanViewerControllers m_controllers;
    std::unique_ptr<RoomToolController> m_room;
    std::unique_ptr<ObjectToolController> m_object;
    std::unique_ptr<SelectToolController> m_select;
    std::unique_ptr<CalibrationToolController> m_calibration;
    std::unique_ptr<MeasureToolController> m_measure;
    std::unique_ptr<MarkupToolController> m_markup;
};
