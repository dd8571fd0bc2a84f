#pragma once

#include "core/cad/cad_markup.h"
#include "core/cad/cad_scene.h"
#include "core/cad/cad_viewer_state.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

// What one frame of the drawing shows, taken from the viewer's state; the painters only read it.
// Scene points are scene coordinates, `box` is in screen pixels.
struct CadPaintInput {
    static constexpr quint32 lightBackground = 0xFFFFFFFF;
    static constexpr quint32 darkBackground = 0xFF1E2227;

    const CadScene* scene = nullptr;
    // Pixels per drawing unit.
    double scale = 1;
    // Screen position of the scene's origin.
    QPointF offset;
    bool dark = false;
    quint32 background = lightBackground;
    std::vector<QPointF> points;
    std::optional<QPointF> hover;
    bool snapped = false;
    CadTool tool = CadTool::pan;
    double metersPerUnit = 1;
    // x1, y1, x2, y2 per segment; shared so that tiles painted by workers may read it.
    CadFloats selectionSegments;
    std::vector<CadTextPtr> selectedTexts;
    // Drawing units.
    std::optional<QPointF> moveOffset;
    QList<CadMarkup> markups;
    std::optional<QString> selectedMarkupId;
    quint32 markupColor = CadMarkup::defaultColor;
    std::vector<QPointF> penPoints;
    std::optional<QRectF> box;

    // screen x = offset.x + x · scale, screen y = offset.y − y · scale.
    QPointF screen(const QPointF& scenePoint) const
    {
        return {offset.x() + scenePoint.x() * scale, offset.y() - scenePoint.y() * scale};
    }
};

// The markup kind a markup tool draws; none for the other tools.
std::optional<CadMarkupKind> cadMarkupKind(CadTool tool);
