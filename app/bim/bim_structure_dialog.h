#pragma once

#include "core/bim/bim_structure.h"
#include "core/ui/app_export.h"

#include <functional>
#include <memory>

class QWidget;

// The dialog "In Projektstruktur übernehmen": the building abbreviation ("bim.structure.building"),
// one ticked row per proposed level ("bim.structure.level.<first storey id>") and "Übernehmen"
// ("bim.structure.ok"), disabled while no level is ticked.
class ZARN_APP_EXPORT BimStructureDialog {
public:
    // Opens the dialog over `parent`; `done` learns whether it was confirmed, the choice holds what
    // was typed and ticked.
    static void show(QWidget* parent, std::shared_ptr<BimStructureChoice> choice, std::function<void(bool)> done);

    static constexpr int levelListHeight = 260;
};
