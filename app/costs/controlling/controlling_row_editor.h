#pragma once

#include <QString>

class ControllingPageState;
class QDialog;
class QWidget;

// The row editor of the controlling cost table ("controlling.rowEditor"): the eleven stored figures of
// one cost position (net, as the row carries them), "Status", "Kommentar / Maßnahme" and the
// forecast note. "Speichern" goes through the page state's row save: a text that is no number
// keeps the dialog open with everything typed; otherwise the dialog closes and the page reloads.
// Fields are "controlling.rowEditor.<key>", ".status", ".comment", ".cancel" and ".save".
namespace ControllingRowEditor {

// Opens the editor window-modal to `parent` for the loaded row with `zarnId`; none when the page
// has no such row.
QDialog* open(ControllingPageState& state, QWidget* parent, const QString& zarnId);

} // namespace ControllingRowEditor
