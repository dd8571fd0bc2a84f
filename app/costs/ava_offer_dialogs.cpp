/*
 * Asks for a bidder's name or a number in a small dialog and hands the result to a callback. Both
 * public functions build a frame and an input field, then pass the field, a reading function and
 * an error text to answerOnce, which adds the buttons, wires them and opens the dialog. The
 * functions return while the dialog is still open, so a caller gets the result through the
 * callback, not through the returned pointer.
 */
#include "costs/ava_offer_dialogs.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/directory_suggest_field.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace AvaOfferDialogs {

namespace {

// The buttons and the one answer of a dialog: `read` gives the answer of the confirming button,
// or none with the error that keeps the dialog open.
template <typename T>
void answerOnce(const ZarnDialogFrame& frame, const QString& name, const QString& confirmLabel, QLineEdit* edit,
                std::function<std::optional<T>()> read, const QString& error,
                std::function<void(std::optional<T>)> answer)
{
    QDialog* dialog = frame.dialog;
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), name + QStringLiteral(".cancel"), "text");
    QPushButton* confirm = frame.addButton(confirmLabel, name + QStringLiteral(".confirm"), "filled");
    confirm->setDefault(true);
    // Both handlers share this one callback, and whichever runs first empties it with
    // std::exchange. The later one then finds an empty function and stays silent.
    auto reply = std::make_shared<std::function<void(std::optional<T>)>>(std::move(answer));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [frame, dialog, edit, read, error, reply] {
        const std::optional<T> value = read();
        if (!value) {
            frame.showError(error);
            edit->setFocus();
            return;
        }
        // The callback is taken out before accept() and called after it, so the dialog is already
        // closed when the caller's code runs.
        auto call = std::exchange(*reply, {});
        dialog->accept();
        if (call)
            call(value);
    });
    // Cancel, Escape and closing the window end in QDialog::reject, so this one handler answers
    // none for each of them.
    QObject::connect(dialog, &QDialog::rejected, dialog, [reply] {
        if (auto call = std::exchange(*reply, {}))
            call(std::nullopt);
    });
    frame.open();
    edit->setFocus();
    edit->selectAll();
}

} // namespace

QDialog* bidder(QWidget* parent, const QStringList& names, std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("ava.offerNew"), QStringLiteral("add"), zarn().accent.toQColor(),
                              QStringLiteral("Angebot erfassen"), bidderWidth);
    auto* field = new DirectorySuggestField(QStringLiteral("Bieter / Unternehmen * (aus Firmen & Gewerke oder neu)"),
                                            names, QString(), frame.dialog);
    field->setObjectName(QStringLiteral("ava.offerNew.bidder"));
    field->setFixedWidth(bidderWidth);
    frame.content->addWidget(field);
    answerOnce<QString>(
        frame, QStringLiteral("ava.offerNew"), QStringLiteral("Angebot anlegen"), field->lineEdit(),
        [field]() -> std::optional<QString> {
            // Trimming comes before the empty test, so "   " counts as no name, and " Muster " is
            // answered as "Muster".
            const QString name = field->text().trimmed();
            return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        },
        QStringLiteral("Bitte einen Firmennamen eingeben."), std::move(answer));
    return frame.dialog;
}

QDialog* number(QWidget* parent, const AvaNumberQuestion& question, std::function<void(std::optional<double>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("ava.offerNumber"), QStringLiteral("edit"),
                              zarn().accent.toQColor(), question.title, question.width);
    QLineEdit* edit =
        ZarnForm::lineField(QStringLiteral("ava.offerNumber.value"), question.text, QString(), frame.dialog);
    // This is only a hint for on-screen keyboards; other text can still be typed or pasted, so the
    // confirm step has to parse it.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* row = new QWidget(frame.dialog);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(edit, 1);
    if (!question.suffix.isEmpty()) {
        auto* suffix = new QLabel(question.suffix, row);
        suffix->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        line->addWidget(suffix);
    }
    row->setFixedWidth(question.width);
    frame.content->addWidget(ZarnForm::labelled(question.label, row, frame.dialog));
    // The confirm handler tests the optional and not the number in it, so a parsed 0 is a valid
    // answer and only a text without a number shows the error.
    answerOnce<double>(
        frame, QStringLiteral("ava.offerNumber"), QStringLiteral("Speichern"), edit,
        [edit] { return ZarnFormat::parseNumber(edit->text()); }, QStringLiteral("Bitte eine Zahl eingeben."),
        std::move(answer));
    return frame.dialog;
}

} // namespace AvaOfferDialogs
