#pragma once

#include "core/plan/lv_position.h"

#include <QString>
#include <optional>
#include <vector>

class QWidget;

// "Ausgewählte Mengen einer LV-Position zuordnen": a drop-down "LV-Position" over the positions
// with nothing chosen at first, the button "Neue LV-Position anlegen", "Abbrechen" and "Zuordnen"
// (enabled once a position is chosen).
namespace QuantityLvAssignDialog {

static constexpr int width = 560;

// Waits for the dialog, window-modal over the parent: the chosen position's id after "Zuordnen",
// QuantityTakeover::createChoice after "Neue LV-Position anlegen", none otherwise.
std::optional<QString> ask(QWidget* parent, const std::vector<LvPosition>& positions);

} // namespace QuantityLvAssignDialog
