#pragma once

#include "core/ava/invoice_followup.h"

#include <functional>
#include <optional>

class QWidget;

namespace InvoiceFollowUpDialogs {

// "Rechnung stornieren", "Gutschrift erfassen", "Korrekturrechnung erstellen" or "Zahlung
// stornieren", window-modal over `parent`; `answer` gets the input on the confirming button, none
// on "Abbrechen" or when the dialog is dismissed. The dialog checks nothing: the store does.
void ask(QWidget* parent, const InvoiceFollowUpRequest& request,
         std::function<void(std::optional<InvoiceFollowUpInput>)> answer);

} // namespace InvoiceFollowUpDialogs
