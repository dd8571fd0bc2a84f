/*
 * Builds two dialogs from the shared dialog frame, fills them top to bottom in call order, wires
 * their buttons, then opens them and returns the dialog. The message dialog reports nothing back.
 * The confirmation sends its outcome through a callback driven by the dialog's finished signal,
 * not through the return value.
 */
#include "costs/ava_import_dialogs.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <memory>

namespace AvaImportDialogs {

QDialog* inform(QWidget* parent, const QString& title, const QString& text, bool selectable)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("ava.inform"), QStringLiteral("info"),
                                                        zarn().accent.toQColor(), title, 460);
    QLabel* body = frame.addText(text, QStringLiteral("ava.inform.text"));
    // Without this the label keeps the interaction flags the frame gave it; with it the text can
    // be marked by mouse and keyboard.
    if (selectable)
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* ok = frame.addButton(QStringLiteral("OK"), QStringLiteral("ava.inform.ok"), "filled");
    QObject::connect(ok, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.open();
    return frame.dialog;
}

QDialog* confirm(QWidget* parent, const AvaLvImportSummary& summary, std::function<void(bool confirmed)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("ava.importConfirm"), QStringLiteral("upload_file"),
                              zarn().accent.toQColor(), summary.title, confirmWidth);
    const QString bold = QStringLiteral("font-weight: 700;");
    const QString small = QStringLiteral("font-size: 11px; color: %1;").arg(css(zarn().textMuted));
    frame.addText(summary.fileLine, QStringLiteral("ava.importConfirm.file"), bold);
    frame.addText(summary.countsLine, QStringLiteral("ava.importConfirm.counts"));
    frame.addText(summary.normLine, QStringLiteral("ava.importConfirm.norm"));
    // The warning and the note get a line only when they have text, so an empty one leaves no
    // blank row; the other lines are added unconditionally.
    if (!summary.replaceWarning.isEmpty())
        frame.addText(summary.replaceWarning, QStringLiteral("ava.importConfirm.warning"), bold);
    frame.addText(summary.checkLine, QStringLiteral("ava.importConfirm.check"), bold);
    // Each finding's name ends in its index, so two findings are named
    // "ava.importConfirm.finding.0" and "ava.importConfirm.finding.1".
    for (int i = 0; i < summary.diagnostics.size(); ++i)
        frame.addText(summary.diagnostics[i], QStringLiteral("ava.importConfirm.finding.") + QString::number(i),
                      QStringLiteral("font-size: 12px;"));
    if (!summary.note.isEmpty())
        frame.addText(summary.note, QStringLiteral("ava.importConfirm.note"), small);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("ava.importConfirm.cancel"), "text");
    QPushButton* ok = frame.addButton(QStringLiteral("Einlesen"), QStringLiteral("ava.importConfirm.ok"), "filled",
                                      QStringLiteral("download_done"));
    QDialog* dialog = frame.dialog;
    // The callback sits behind a shared pointer because the slot below is not mutable, yet has to
    // empty it.
    auto reply = std::make_shared<std::function<void(bool)>>(std::move(answer));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Both buttons and closing end in finished, so one slot covers every way out. The exchange
    // empties the stored callback before calling it: a second finished signal finds nothing to
    // call, and whatever the callback captured is released after the call. An empty `answer` is
    // skipped by the same test.
    QObject::connect(dialog, &QDialog::finished, dialog, [reply](int result) {
        if (auto call = std::exchange(*reply, {}))
            call(result == QDialog::Accepted);
    });
    frame.open();
    return dialog;
}

} // namespace AvaImportDialogs
