#pragma once

#include "core/plan/plan_project_object.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>

class QPainter;

// Draws the pins of a plan's defects, tasks and RFIs: a disc in the type's colour with its symbol,
// a number badge, a green halo once done or closed and the frame of the selected one. No widget
// code; the viewer's layer and the PDF export paint with it.
//
// Positions are mapped through toCanvas; radii, strokes and text sizes are canvas units, so on
// screen a pin keeps its size at every zoom.
class PlanViewerProjectObjectPainter {
public:
    using DisplayId = std::function<QString(const PlanProjectObject& object)>;

    struct Inputs {
        QList<PlanProjectObject> objects; // drawing order: later ones cover earlier ones
        std::optional<QString> selectedId;
        // "M-0007", "A-0012", "RFI-0003"; the badge shows its number.
        DisplayId displayId;
    };

    explicit PlanViewerProjectObjectPainter(Inputs inputs, const QTransform& toCanvas = QTransform());

    // Draws every pin; size is not used.
    void paint(QPainter& painter, const QSizeF& size = QSizeF()) const;
    // The pins are drawn anew whenever the layer is rebuilt.
    bool shouldRepaint(const PlanViewerProjectObjectPainter&) const { return true; }

    const Inputs& inputs() const { return m_inputs; }

    static QColor color(const PlanProjectObject& object);
    static bool finished(ProjectObjectStatus status);
    // The number after the last "-" of a display id without leading zeros; 0 when it is none.
    static int badgeNumber(const QString& displayId);

    static constexpr double discRadius = 15;
    static constexpr double haloRadius = 24;
    static constexpr double badgeRadius = 7;
    static constexpr QPointF badgeOffset{12, -12};
    static constexpr double frameHalf = 21;

private:
    void drawPin(QPainter& painter, const PlanProjectObject& object) const;

    Inputs m_inputs;
    QTransform m_toCanvas;
};
