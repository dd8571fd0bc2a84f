#pragma once

#include "core/plan/plan_enums.h"

#include <QPointF>

class QKeyEvent;

class PlanViewerSession;
struct PlanViewerPageState;

// A press on the plan: the document point, the point after snapping and the view point.
struct PlanPress {
    QPointF document;
    QPointF point;
    QPointF local;
};

// The pointer input of one tool or mode. A press returns whether the controller took it; a move
// or release whether a drag of the controller's own was going on.
class PlanToolController {
public:
    explicit PlanToolController(PlanViewerSession& session) : m_session(session) {}
    virtual ~PlanToolController() = default;
    PlanToolController(const PlanToolController&) = delete;
    PlanToolController& operator=(const PlanToolController&) = delete;

    virtual bool press(const PlanPress& press) = 0;
    virtual bool move(const QPointF& document) { return false; }
    virtual bool release() { return false; }
    virtual bool doubleTap() { return false; }
    // A key press of the tool's own; whether it was taken.
    virtual bool key(QKeyEvent* event) { return false; }

protected:
    // The session's state, which the controllers change as its own operations do.
    PlanViewerPageState& state() const;

    PlanViewerSession& m_session;
};

// Room modes: placing an opening, moving a stamp, editing a boundary, tracing, recognising.
class RoomToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool move(const QPointF& document) override;
    bool release() override;
    bool doubleTap() override;
    bool key(QKeyEvent* event) override;
};

// Placing a project object of the pending type.
class ObjectToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
};

// Hand and select: picking what lies under the pointer and dragging it; also the frame and
// handles of a selected markup, which answer whatever the tool.
class SelectToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool pressSelectedMarkup(const PlanPress& press);
    bool move(const QPointF& document) override;
    bool release() override;

private:
    bool releaseObject();
    bool releaseStamp();
    bool releaseMarkup();
    bool releaseOpening();
};

// Reference calibration and local scale regions, which take the clicks while they are picked.
class CalibrationToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
};

// Length, area, perimeter, polyline and count.
class MeasureToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool doubleTap() override;
    bool key(QKeyEvent* event) override;
};

// Every markup kind, with the pen and marker strokes that follow the pointer.
class MarkupToolController : public PlanToolController {
public:
    using PlanToolController::PlanToolController;
    bool press(const PlanPress& press) override;
    bool move(const QPointF& document) override;
    bool release() override;

private:
    // The second press, or the release of a drag, at point of a markup begun at start.
    void secondPoint(PlanMarkupKind kind, const QPointF& start, const QPointF& point);
};
