#pragma once

#include "core/ava/ava_lv_import.h"

#include <functional>

class QDialog;
class QWidget;

// The dialogs of reading an LV exchange file on the AVA page: the message with "OK" (a refusal, a
// norm conflict, a failed storing) and the confirmation with the file's counts, norm, check result
// and first findings.
namespace AvaImportDialogs {

inline constexpr int confirmWidth = 560;

// A message under its title with the button "OK"; `selectable` lets the text be copied.
QDialog* inform(QWidget* parent, const QString& title, const QString& text, bool selectable);
// The confirmation: `answer(true)` on "Einlesen", `answer(false)` on "Abbrechen" or closing.
QDialog* confirm(QWidget* parent, const AvaLvImportSummary& summary, std::function<void(bool confirmed)> answer);

} // namespace AvaImportDialogs
