#pragma once

#include "core/ava/lv_norm_rules.h"
#include "core/ava/oz_mask.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

// The LV editor's dialogs of the norm profile and the mask; each is modal and gives its answer
// when it closes.
namespace LvNormDialogs {

// "Normenkreis für die Bieter": one tile per profile ("lv.norm.pick.<code>"); the code picked.
std::optional<QString> pick(QWidget* parent, const QList<LvNormRules::PickTile>& tiles);
// A text with a single "OK" ("lv.info.ok").
void inform(QWidget* parent, const QString& title, const QString& text);
// "OZ-Maske" on a copy of the mask: presets, steppers, step chips, the index-letter box for the
// neutral profile, the preview; the mask on "Übernehmen" ("lv.mask.save").
std::optional<OzMask> editMask(QWidget* parent, const OzMask& mask, const QString& profileCode);

} // namespace LvNormDialogs
