#pragma once

#include "planviewer/document/plan_viewer_model.h"

#include <QString>
#include <functional>

class AreaMeasurement;
class CoreLinksPanel;
class QObject;
class QWidget;

// What the inspector lends the cards of the features: the model they read, the colour sections'
// choice, the sections another room provides, and writes that keep the card they come from.
class PlanCardHost {
public:
    virtual PlanViewerModel model() const = 0;
    // The "Linie"/"Füllung" choice of the colour sections, as long as the inspector is there.
    virtual std::function<void(bool fill)> fillChooser() = 0;
    // The project's acceptance section of a defect, task or RFI; nullptr without one.
    virtual QWidget* acceptanceSection(const QString& objectId, QWidget* parent) const = 0;
    // A write whose control shows the new value itself (a slider) keeps the card.
    virtual void quietly(const std::function<void()>& edit) = 0;
    // The links card of an item, the same one across rebuilds of the inspector for that item.
    virtual CoreLinksPanel* linksPanel(const QString& itemId, bool isRoom, QWidget* parent) = 0;
    // The "AUSSPARUNG & VOLUMEN" block of an area; nullptr without one.
    virtual QWidget* areaExtras(const AreaMeasurement& area, QWidget* parent) const = 0;
    // Guards a card's deferred writes: the inspector may be gone when they run.
    virtual QObject& lifetime() = 0;

protected:
    ~PlanCardHost() = default;
};
