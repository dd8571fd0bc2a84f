#pragma once

#include <QString>
#include <optional>

class QWidget;

// The tool chest's name dialog: one field "Name" under the title, "Abbrechen" and "Speichern".
namespace ToolNameDialog {

// Waits for the dialog, window-modal over the parent: the field's text, trimmed, after
// "Speichern" or Enter; none after "Abbrechen", closing it or the parent going.
std::optional<QString> ask(QWidget* parent, const QString& title, const QString& initialText);

} // namespace ToolNameDialog
