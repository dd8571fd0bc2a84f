#pragma once

#include "core/plan/plan_markup.h"

#include <QWidget>

class PlanMarkupController;
class PlanCardHost;

// The inspector's card of a selected markup: its kind, review, text, colour, fill pattern,
// opacities, line width and style, line ends, rotation, LV position and creation date, and the
// buttons to assign, duplicate and delete it. Built for one state of the markup; every edit
// changes the markup in place and saves.
class PlanMarkupProperties : public QWidget {
    Q_OBJECT
public:
    PlanMarkupProperties(PlanCardHost& properties, PlanMarkupController& markups, const PlanMarkup& markup,
                         QWidget* parent = nullptr);

    // The kind groups that decide which controls appear.
    static bool isShape(PlanMarkupKind kind);
    static bool isLine(PlanMarkupKind kind);
    static bool hasStrokeWidth(PlanMarkupKind kind);
    static bool hasLineStyle(PlanMarkupKind kind);
    static bool hasEditableText(PlanMarkupKind kind);
    static bool isPlacedMedia(PlanMarkupKind kind);
    static bool isScreenshot(PlanMarkupKind kind);
};
