#include "planviewer/page/tool_name_dialog.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ToolNameDialog {

std::optional<QString> ask(QWidget* parent, const QString& title, const QString& initialText)
{
    constexpr int fieldWidth = 360;
    // The frame's side margins around the field.
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("pv.toolName"), QStringLiteral("edit"),
                                                        zarn().accent.toQColor(), title, fieldWidth + 48);
    QDialog* dialog = frame.dialog;
    QLineEdit* field = ZarnForm::lineField(QStringLiteral("pv.toolName.name"), initialText, QString(), dialog);
    field->setFixedWidth(fieldWidth);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Name"), field, dialog));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("pv.toolName.cancel"), QStringLiteral("text"));
    QPushButton* save =
        frame.addButton(QStringLiteral("Speichern"), QStringLiteral("pv.toolName.save"), QStringLiteral("filled"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);

    std::optional<QString> answer;
    QObject::connect(dialog, &QDialog::accepted, dialog, [&answer, field] { answer = field->text().trimmed(); });
    QEventLoop wait;
    QObject::connect(dialog, &QDialog::finished, &wait, &QEventLoop::quit);
    // The parent may close while the dialog is open and take it along.
    QObject::connect(dialog, &QObject::destroyed, &wait, &QEventLoop::quit);
    const QPointer<QDialog> guard(dialog);
    frame.open();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    wait.exec(QEventLoop::DialogExec);
    if (guard && guard->isVisible())
        guard->reject();
    return answer;
}

} // namespace ToolNameDialog
