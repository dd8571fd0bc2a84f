#pragma once

#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The payment a status change asks for: a partial one ("partially_paid") or the full one ("paid"),
// for the invoice row of the execution list.
enum class InvoicePayment { partial, full };

struct InvoicePaymentRequest {
    InvoicePayment kind = InvoicePayment::partial;
    ZarnRow invoice;
};

// What the dialog gave: the payment date (at first the moment it opened, local; a picked day is
// its local midnight), for a partial payment the total paid so far as typed, for a full payment
// whether the skonto is used (false when the invoice offers none).
struct InvoicePaymentInput {
    QString paidText;
    ZarnDateTime date;
    bool skonto = false;
};

// "Teilzahlung erfassen" / "Vollständige Zahlung bestätigen" and their confirming buttons
// "Teilzahlung speichern" / "Als bezahlt markieren".
QString invoicePaymentTitle(InvoicePayment kind);
QString invoicePaymentConfirmLabel(InvoicePayment kind);

namespace InvoicePaymentDialogs {

// The payment dialog, window-modal over `parent` (420 wide for a partial payment, 440 for the full
// one); `answer` gets the input on the confirming button, none on "Abbrechen" or when it is
// dismissed. A partial payment that is no number, 0 or not below the full payable amount keeps the
// dialog open with the refusal under its field.
void ask(QWidget* parent, const InvoicePaymentRequest& request,
         std::function<void(std::optional<InvoicePaymentInput>)> answer);

} // namespace InvoicePaymentDialogs
