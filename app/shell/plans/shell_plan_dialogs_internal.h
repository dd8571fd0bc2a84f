#pragma once

// Parts the shell's plan dialogs share (editing, revisions, import).
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class ShellContext;
struct ProjectStructure;
struct ZarnDialogFrame;

namespace ShellPlanDialogs {

using Done = std::function<void()>;

void finish(const Done& done);

// Saves the workspace; the message (if any) follows a save that reached the database while the
// shell is there (a failed one is told by the workspace).
void saveThenTell(ShellContext& context, const QString& message, const Done& done);

// A dialog over the shell named `prefix`.dialog, its error line `prefix`.error. It keeps what
// was typed while it shows an error.
ZarnDialogFrame planDialog(ShellContext& context, const QString& prefix, const QString& title, const QString& icon,
                           int width);

// Cancel closes with no change; the main button checks first and is pressed by Return.
QPushButton* addCancelAndMain(const ZarnDialogFrame& d, const QString& prefix, const QString& text, const QString& name,
                              const QString& icon);

// The project's structure, which the dialogs list and add to; a project without one gets an empty
// one first (not saved).
ProjectStructure structureOf(ShellContext& context, const QString& projectId);

// The id stored with the chosen entry, or none while nothing is chosen.
std::optional<QString> chosenId(const QComboBox* combo);

} // namespace ShellPlanDialogs
