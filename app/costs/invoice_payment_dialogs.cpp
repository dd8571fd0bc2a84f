/*
 * Asks for the date of a payment and, depending on the kind, for the total paid so far or for the
 * use of skonto. `ask` builds either the paid field or the skonto box and describes what is absent
 * by a null pointer or a function that returns false, so the confirm handler can treat both kinds
 * alike. That handler checks a partial total, stores the input in a shared holder and accepts the
 * dialog. The holder and the callback go to `zarnAnswerWhenFinished`; on a cancelled dialog the
 * holder is still empty.
 */
#include "costs/invoice_payment_dialogs.h"

#include "core/ava/ava_page_rules.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "costs/invoice_date_tile.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString paymentDialog = QStringLiteral("invoicePayment");

QString paymentPart(const QString& name)
{
    return paymentDialog + QLatin1Char('.') + name;
}

// The field of the total paid so far with the currency after it and the refusal under it.
struct PaidField {
    QLineEdit* edit = nullptr;
    QLabel* refusal = nullptr;
};

// Puts the prefilled field and its currency in one line, the refusal below, and all of it under
// one caption. Both widgets are returned, since the confirm handler reads the one and shows the
// other.
PaidField addPaidField(const ZarnDialogFrame& frame, const ZarnRow& invoice)
{
    PaidField field;
    field.edit = ZarnForm::lineField(paymentPart(QStringLiteral("paid")), AvaPageRules::partialPaymentPrefill(invoice),
                                     {}, frame.dialog);
    field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* column = new QWidget(frame.dialog);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->addWidget(field.edit, 1);
    auto* suffix = new QLabel(ZarnFormat::currency(), column);
    suffix->setObjectName(paymentPart(QStringLiteral("paid.suffix")));
    line->addWidget(suffix);
    rows->addLayout(line);
    field.refusal = new QLabel(AvaPageRules::partialPaymentRefusal, column);
    field.refusal->setObjectName(paymentPart(QStringLiteral("paid.refusal")));
    field.refusal->setWordWrap(true);
    field.refusal->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(css(zarn().danger)));
    // Starts hidden; a refused confirmation shows it and the next typed change hides it again.
    field.refusal->hide();
    rows->addWidget(field.refusal);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Bisher insgesamt bezahlt"), column, frame.dialog));
    return field;
}

// The skonto box and its line, updated as the box changes; false when the invoice offers none.
std::function<bool()> addSkonto(const ZarnDialogFrame& frame, const ZarnRow& invoice)
{
    // The constant function spares the caller a separate case: it can ask for the skonto choice
    // without knowing whether a box exists.
    if (!AvaPageRules::invoiceOffersSkonto(invoice))
        return [] { return false; };
    auto* box = new QCheckBox(QStringLiteral("Skonto bei dieser Zahlung nutzen"), frame.dialog);
    box->setObjectName(paymentPart(QStringLiteral("skonto")));
    box->setChecked(AvaPageRules::invoiceSkontoAtFirst(invoice));
    frame.content->addWidget(box);
    QLabel* line = frame.addText(AvaPageRules::fullPaymentLine(invoice, box->isChecked()),
                                 paymentPart(QStringLiteral("skonto.line")),
                                 QStringLiteral("font-size: 12px; color: %1;").arg(css(zarn().textMuted)));
    // The invoice is captured by value because the line is worked out anew on every change of the
    // box, long after the caller's request may be gone.
    QObject::connect(box, &QCheckBox::toggled, line,
                     [line, invoice](bool ticked) { line->setText(AvaPageRules::fullPaymentLine(invoice, ticked)); });
    return [box] { return box->isChecked(); };
}

} // namespace

QString invoicePaymentTitle(InvoicePayment kind)
{
    return kind == InvoicePayment::partial ? QStringLiteral("Teilzahlung erfassen")
                                           : QStringLiteral("Vollständige Zahlung bestätigen");
}

QString invoicePaymentConfirmLabel(InvoicePayment kind)
{
    return kind == InvoicePayment::partial ? QStringLiteral("Teilzahlung speichern")
                                           : QStringLiteral("Als bezahlt markieren");
}

namespace InvoicePaymentDialogs {

void ask(QWidget* parent, const InvoicePaymentRequest& request,
         std::function<void(std::optional<InvoicePaymentInput>)> answer)
{
    const bool partial = request.kind == InvoicePayment::partial;
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, paymentDialog, partial ? QStringLiteral("payments") : QStringLiteral("paid"),
                              zarn().accent.toQColor(), invoicePaymentTitle(request.kind), partial ? 420 : 440);
    // Both pointers stay null for a full payment, and the later tests of `paid.edit` tell the two
    // kinds apart.
    PaidField paid;
    std::function<bool()> skonto = [] { return false; };
    if (partial) {
        frame.addText(AvaPageRules::partialPaymentLead(request.invoice), paymentPart(QStringLiteral("lead")));
        paid = addPaidField(frame, request.invoice);
    } else {
        skonto = addSkonto(frame, request.invoice);
    }
    // The confirm handler captures a copy of this object, but copies share the chosen date, so it
    // sees days picked after the connection was made.
    const InvoiceDateTile date;
    date.add(frame, paymentPart(QStringLiteral("date")), QStringLiteral("Zahlungsdatum"),
             QStringLiteral("calendar_today"));

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), paymentPart(QStringLiteral("cancel")), "text");
    QPushButton* confirm =
        frame.addButton(invoicePaymentConfirmLabel(request.kind), paymentPart(QStringLiteral("confirm")), "filled");
    QDialog* dialog = frame.dialog;
    // Filled just before the dialog is accepted, and nowhere else; rejecting leaves it empty.
    auto given = std::make_shared<std::optional<InvoicePaymentInput>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    QObject::connect(
        confirm, &QPushButton::clicked, dialog, [dialog, frame, paid, skonto, date, given, invoice = request.invoice] {
            // A partial total that `partialPaymentTotal` turns down ends the handler early:
            // nothing is stored and the dialog stays open for a correction. For a full payment
            // `paid.edit` is null and the check is skipped.
            if (paid.edit && !AvaPageRules::partialPaymentTotal(invoice, paid.edit->text())) {
                paid.refusal->show();
                // The refusal has just become visible and needs height, so the frame is fitted
                // after `show`, not before.
                frame.fit();
                paid.edit->setFocus();
                return;
            }
            *given = InvoicePaymentInput{paid.edit ? paid.edit->text() : QString(), *date.chosen, skonto()};
            dialog->accept();
        });
    // The signal textEdited comes from typing, not from setText, so the refusal goes away as soon
    // as the user starts to correct the amount.
    if (paid.edit)
        QObject::connect(paid.edit, &QLineEdit::textEdited, paid.refusal, [paid] { paid.refusal->hide(); });
    zarnAnswerWhenFinished(dialog, given, std::move(answer));
    frame.open();
    if (paid.edit) {
        // The prefilled amount is selected, so the first key typed replaces it.
        paid.edit->setFocus();
        paid.edit->selectAll();
    }
}

} // namespace InvoicePaymentDialogs
