#pragma once

#include "costs/ava_page_host.h"

#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The offers stage's dialogs, opened without blocking; each answers once.
namespace AvaOfferDialogs {

inline constexpr int bidderWidth = 480;

// "Angebot erfassen": a DirectorySuggestField over the names; "Angebot anlegen" with a blank name
// keeps the dialog open with "Bitte einen Firmennamen eingeben."; the trimmed name, or none.
QDialog* bidder(QWidget* parent, const QStringList& names, std::function<void(std::optional<QString>)> answer);
// A price or discount field under the question's title; "Speichern" with a text that gives no
// number keeps the dialog open with "Bitte eine Zahl eingeben."; the number, or none.
QDialog* number(QWidget* parent, const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer);

} // namespace AvaOfferDialogs
