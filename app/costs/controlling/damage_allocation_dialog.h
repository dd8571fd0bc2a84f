#pragma once

#include "core/ava/damage_allocation.h"
#include "core/data/zarn_row.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The caller's chooser of a cost position: `picked` gets the chosen row (with "zarn_id",
// "display_code" and "display_title") or none.
using DamageCostPicker = std::function<void(std::function<void(std::optional<CostPositionOption> position)> picked)>;
// Where the damage dialogs tell the user something; `error` in the red of failures.
using DamageSnack = std::function<void(const QString& text, bool error)>;

// Loads the project's contracts, then asks over `context` for a damage allocation ("damage"):
// with fewer than two contracts only the red snack. Once confirmed, the allocation is created as
// the acting person and, with the notice ticked, the notice dialog follows. `done(true)` once an
// allocation was attempted (the caller reloads), `done(false)` when there was none. Nothing is
// delivered once the context is gone.
void showDamageAllocationDialog(QWidget* context, const DamageProject& project, DamageCostPicker picker,
                                DamageSnack snack, std::function<void(bool attempted)> done);

// Asks over `context` for the notice about the charge ("notice"), preset from its damage link and
// the letter template; writes the letter and the e-mail draft on a task worker, records the
// notice and opens the draft. Without a link for the charge nothing shows. `done` once the
// notice was written, abandoned or failed.
void createDamageNotice(QWidget* context, const QString& chargeId, const DamageProject& project, DamageSnack snack,
                        std::function<void()> done = {});
