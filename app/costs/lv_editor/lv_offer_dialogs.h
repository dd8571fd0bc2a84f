#pragma once

#include "core/ava/lv_offer_rules.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

// The LV editor's dialogs of the offer import and the copy from another LV.
namespace LvOfferDialogs {

// "Angebot einlesen · <format>": the bidder field's text when "Einlesen" was pressed.
std::optional<QString> bidder(QWidget* parent, const LvOfferPrompt& prompt);
// "Struktur aus anderem LV übernehmen": the chosen LV and the two flags; nothing when cancelled.
std::optional<LvCopyChoice> copyFrom(QWidget* parent, const QList<LvCopyCandidate>& candidates);

} // namespace LvOfferDialogs
