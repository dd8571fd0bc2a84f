#pragma once

#include "costs/ava_page_host.h"

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The dialog "Neues Leistungsverzeichnis": name, LV system / country profile and description. A
// blank name keeps it open with its error line; "LV anlegen & öffnen" answers with what was typed,
// "Abbrechen" with none.
namespace NewLvDialog {

inline constexpr int contentWidth = 620;

// Opens the dialog window-modal over `parent` with `profileCode` preselected; the dialog.
QDialog* open(QWidget* parent, const QString& profileCode, std::function<void(std::optional<AvaNewLvAnswer>)> answer);

} // namespace NewLvDialog
