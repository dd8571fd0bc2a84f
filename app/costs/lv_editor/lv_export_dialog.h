#pragma once

#include "core/reports/lv_bidder_export.h"

class QWidget;

// The LV exports' questions as a dialog of the program's frame: the title, the lead text, one row
// per line with its icon (an error in the danger colour, a hint in the warning colour), the closing
// line and the buttons, each named by its key.
namespace LvExportDialog {

// Modal until a button is pressed: that button's answer; the first button's when it is closed.
int exec(QWidget* parent, const LvExportPrompt& prompt);

} // namespace LvExportDialog
