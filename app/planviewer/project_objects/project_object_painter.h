#pragma once

#include "core/plan/plan_project_object.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <optional>
#include <utility>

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

    // The pin's colour: the type's, green once done or closed.
    static QColor color(const PlanProjectObject& object);
    // Red for a defect, blue for a task, amber for an RFI; the lists and cards use it too.
    static QColor typeColor(ProjectObjectType type);
    // The icon font's name of the type's symbol: warning triangle, check mark in a circle,
    // question and answer bubbles.
    static QString symbolName(ProjectObjectType type);
    static bool finished(ProjectObjectStatus status);
    // The number after the last "-" of a display id without leading zeros; 0 when it is none.
    static int badgeNumber(const QString& displayId);

    static constexpr double discRadius = 15;
    static constexpr double haloRadius = 24;
    static constexpr double badgeRadius = 7;
    static constexpr QPointF badgeOffset{12, -12};
    static constexpr double frameHalf = 21;

private:
    // The pins' bodies (disc, ring, symbol, halo) and their badges with the number, drawn once per
    // look into images at the device's scale and then copied: copying costs a fraction of
    // rasterising the circles and laying out the text again. Kept per thread across paints (the
    // view repaints the layer on every change). Only for images, pixmaps and widgets at a plain
    // scale; on other devices (a PDF) every pin stays vector shapes.
    // A body's image: part of the square of side 2 × half around its centre, whose top-left the
    // image's lies offset from (canvas units).
    struct Sprite {
        QImage image;
        double half = 0;
        QPointF offset;
    };
    class BodyCache {
    public:
        explicit BodyCache(const QPainter& painter);
        bool active() const { return m_scale > 0; }
        QImage pin(const QColor& k, ProjectObjectType type, bool done) const;
        // The badge of each object with its number (one for each object): the kept ones, and those
        // not yet kept drawn at once.
        QList<Sprite> badges(const QList<PlanProjectObject>& objects, const QList<QString>& numbers) const;

    private:
        static constexpr int maxImages = 4096;
        static double rasterScale(const QPainter& painter);
        // The square's device pixels.
        QRect square(double half) const;
        // The crop of the square's pixels with the body drawn centred in the square.
        QImage image(quint64 look, double half, const QRect& crop,
                     const std::function<void(QPainter&, const QPointF&)>& body) const;
        // The badges of the colours and numbers, none of them kept, drawn onto small sheets and
        // kept; in the order asked.
        QList<Sprite> drawBadges(const QList<std::pair<QColor, QString>>& wanted) const;

        double m_scale = 0;
    };
    // Half the side of a pin's image: the halo with a unit to spare.
    static constexpr double pinSpriteHalf = haloRadius + 1;

    // badge: the object's kept badge where the bodies are images.
    void drawPin(QPainter& painter, const PlanProjectObject& object, const QString& number, const BodyCache& bodies,
                 const Sprite* badge) const;

    Inputs m_inputs;
    QTransform m_toCanvas;
};
