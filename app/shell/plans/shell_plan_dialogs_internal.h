#pragma once

// Parts the shell's plan dialogs share (editing, revisions, import).
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class ZarnovaShellState;
struct PlanRevision;
struct ProjectPlan;
struct ZarnDialogFrame;

namespace ShellPlanDialogs {

using Done = std::function<void()>;

void finish(const Done& done);

// Saves the workspace; the message (if any) follows the save while the shell is there.
void saveThenTell(ZarnovaShellState& state, const QString& message, const Done& done);

// A dialog over the shell named `prefix`.dialog, its error line `prefix`.error. It keeps what
// was typed while it shows an error.
ZarnDialogFrame planDialog(ZarnovaShellState& state, const QString& prefix, const QString& title, const QString& icon,
                           int width);

// Cancel closes with no change; the main button checks first and is pressed by Return.
QPushButton* addCancelAndMain(const ZarnDialogFrame& d, const QString& prefix, const QString& text, const QString& name,
                              const QString& icon);

// Puts the revision on top of the plan's list as its current one; the others stop being current,
// and the one shown as "Aktuell" becomes "Archiv".
void addCurrentRevision(ProjectPlan& plan, const PlanRevision& revision);

// The id stored with the chosen entry, or none while nothing is chosen.
std::optional<QString> chosenId(const QComboBox* combo);

} // namespace ShellPlanDialogs
