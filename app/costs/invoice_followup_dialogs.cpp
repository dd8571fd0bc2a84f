/*
 * Asks for the details of a follow-up to an invoice, with one dialog whose fields depend on the
 * kind in the request. `ask` makes the frame, adds the fields for that kind to a shared
 * FollowUpFields, then adds the buttons and opens it. Both buttons merely end the dialog with
 * accept or reject; the finished signal is the one place where the fields are read and the
 * callback is run. The callback therefore gets its answer after `ask` has returned control to its
 * wiring, and the shared holders keep the needed state alive until then.
 */
#include "costs/invoice_followup_dialogs.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "costs/invoice_date_tile.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString followUpDialog = QStringLiteral("invoiceFollowUp");

QString followUpPart(const QString& name)
{
    return followUpDialog + QLatin1Char('.') + name;
}

// A text field of up to `lines` lines under its caption.
QPlainTextEdit* followUpTextField(const ZarnDialogFrame& frame, const QString& name, const QString& caption, int lines,
                                  const QString& placeholder = {})
{
    auto* field = new QPlainTextEdit(frame.dialog);
    field->setObjectName(followUpPart(name));
    field->setTabChangesFocus(true);
    field->setPlaceholderText(placeholder);
    // The height follows the font: at a line spacing of 15 pixels, three lines give 15 * 3 + 16 =
    // 61 pixels. Longer text scrolls inside the field.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 16);
    frame.content->addWidget(ZarnForm::labelled(caption, field, frame.dialog));
    return field;
}

QLabel* followUpHint(const ZarnDialogFrame& frame, const QString& text)
{
    return frame.addText(text, followUpPart(QStringLiteral("hint")),
                         QStringLiteral("font-size: 11px; color: %1;").arg(css(zarn().textMuted)));
}

// Pointers to the widgets the current kind has; those it lacks stay null and `input` turns them
// into empty strings. The date has a value from construction on, so kinds without a date tile
// report the moment the dialog was set up.
struct FollowUpFields {
    QPlainTextEdit* reason = nullptr;
    QLineEdit* number = nullptr;
    QLineEdit* amount = nullptr;
    InvoiceDateTile date;

    InvoiceFollowUpInput input() const
    {
        return {reason ? reason->toPlainText() : QString(), number ? number->text() : QString(),
                amount ? amount->text() : QString(), *date.chosen};
    }
};

// A payment reversal leaves the switch and takes the icon at the end, which also gives the
// function a result on every path.
QString followUpIcon(InvoiceFollowUp kind)
{
    switch (kind) {
    case InvoiceFollowUp::cancellation:
        return QStringLiteral("cancel");
    case InvoiceFollowUp::creditNote:
        return QStringLiteral("format_quote");
    case InvoiceFollowUp::correction:
        return QStringLiteral("edit_document");
    case InvoiceFollowUp::paymentReversal:
        break;
    }
    return QStringLiteral("undo");
}

} // namespace

namespace InvoiceFollowUpDialogs {

void ask(QWidget* parent, const InvoiceFollowUpRequest& request,
         std::function<void(std::optional<InvoiceFollowUpInput>)> answer)
{
    const bool danger = request.kind == InvoiceFollowUp::cancellation;
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, followUpDialog, followUpIcon(request.kind),
                                                        (danger ? zarn().danger : zarn().accent).toQColor(),
                                                        invoiceFollowUpTitle(request.kind), 460);
    auto fields = std::make_shared<FollowUpFields>();
    // Widgets appear in the order they are added here, so moving a call moves the field. Each kind
    // sets `reason`, on which the focus choice at the end relies.
    switch (request.kind) {
    case InvoiceFollowUp::cancellation:
        fields->reason = followUpTextField(frame, QStringLiteral("reason"), QStringLiteral("Stornogrund *"), 3);
        followUpHint(frame, QStringLiteral("Zahlungen müssen zuvor über Gegenbuchungen storniert werden."));
        break;
    case InvoiceFollowUp::creditNote: {
        fields->number = ZarnForm::lineField(followUpPart(QStringLiteral("number")), {}, {}, frame.dialog);
        frame.content->addWidget(
            ZarnForm::labelled(QStringLiteral("Gutschriftnummer *"), fields->number, frame.dialog));
        fields->amount = ZarnForm::lineField(followUpPart(QStringLiteral("amount")), {}, {}, frame.dialog);
        // The amount field and its currency label share one row widget, so that `labelled` can put
        // a single caption over both.
        auto* amountRow = new QWidget(frame.dialog);
        auto* row = new QHBoxLayout(amountRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(fields->amount, 1);
        auto* suffix = new QLabel(ZarnFormat::currency(), amountRow);
        suffix->setObjectName(followUpPart(QStringLiteral("amount.suffix")));
        row->addWidget(suffix);
        frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gutschrift netto *"), amountRow, frame.dialog));
        fields->reason = followUpTextField(frame, QStringLiteral("reason"), QStringLiteral("Grund *"), 2);
        fields->date.add(frame, followUpPart(QStringLiteral("date")), QStringLiteral("Gutschriftdatum"));
        break;
    }
    case InvoiceFollowUp::correction:
        fields->reason = followUpTextField(frame, QStringLiteral("reason"), QStringLiteral("Korrekturgrund *"), 3,
                                           QStringLiteral("Warum muss die freigegebene Rechnung korrigiert werden?"));
        break;
    case InvoiceFollowUp::paymentReversal:
        frame.addText(QStringLiteral("Für ") + request.paymentAmount +
                          QStringLiteral(" wird eine unveränderbare Gegenbuchung erstellt."),
                      followUpPart(QStringLiteral("text")));
        fields->reason = followUpTextField(frame, QStringLiteral("reason"), QStringLiteral("Stornogrund *"), 2);
        fields->date.add(frame, followUpPart(QStringLiteral("date")), QStringLiteral("Buchungsdatum"));
        break;
    }

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), followUpPart(QStringLiteral("cancel")), "text");
    QPushButton* confirm =
        frame.addButton(invoiceFollowUpConfirmLabel(request.kind), followUpPart(QStringLiteral("confirm")), "filled");
    QDialog* dialog = frame.dialog;
    // The flag is shared by all copies of `reply`, since connecting the lambda copies it; a plain
    // bool would be a separate one per copy. It is set before the callback runs, so even a
    // callback that leads back here is not run a second time.
    auto answered = std::make_shared<bool>(false);
    auto reply = [answer = std::move(answer), answered](std::optional<InvoiceFollowUpInput> input) {
        if (*answered)
            return;
        *answered = true;
        if (answer)
            answer(std::move(input));
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    // QDialog emits finished for accept and reject alike, so Esc or closing the window also ends
    // in an answer without input. The capture of `fields` keeps the struct alive after `ask`
    // returns, and the text is read while the dialog's widgets still exist.
    QObject::connect(dialog, &QDialog::finished, dialog, [reply, fields](int result) mutable {
        reply(result == QDialog::Accepted ? std::optional<InvoiceFollowUpInput>(fields->input()) : std::nullopt);
    });
    frame.open();
    // Only a credit note has a number field, which is then the first to fill in; for the other
    // kinds typing starts in the reason.
    if (fields->number)
        fields->number->setFocus();
    else
        fields->reason->setFocus();
}

} // namespace InvoiceFollowUpDialogs
