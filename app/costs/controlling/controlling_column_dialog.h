#pragma once

class ControllingPageState;
class QDialog;
class QWidget;

// "Spalten anordnen" ("controlling.columnDialog"): the cost table's 21 columns as a list to drag
// into order ("controlling.columnDialog.list", one check box per column; the last checked one
// stays). It works on copies: "Standard wiederherstellen" (".restore") puts the default order and
// columns in the list and stores nothing, "Abbrechen" (".cancel") changes nothing, "Speichern"
// (".save") hands order and shown columns to the page, which stores them, then closes.
namespace ControllingColumnDialog {

QDialog* open(ControllingPageState& state, QWidget* parent);

} // namespace ControllingColumnDialog
