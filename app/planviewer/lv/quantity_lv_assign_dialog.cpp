/*
 * Asks for one LV position and blocks the caller in a local event loop until the dialog finishes
 * or is destroyed. The button handlers write their result into a local answer before accepting the
 * dialog, so every other way out leaves it empty. The answer is either a position's id or the
 * marker for creating a new one, and the caller has to tell the two apart.
 */
#include "planviewer/lv/quantity_lv_assign_dialog.h"

#include "core/plan/quantity_takeover.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace QuantityLvAssignDialog {

std::optional<QString> ask(QWidget* parent, const std::vector<LvPosition>& positions)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, QStringLiteral("pv.quantityLv"), QStringLiteral("account_tree"), zarn().accent.toQColor(),
        QStringLiteral("Ausgewählte Mengen einer LV-Position zuordnen"), width);
    QDialog* dialog = frame.dialog;
    auto* choice = new QComboBox(dialog);
    choice->setObjectName(QStringLiteral("pv.quantityLv.position"));
    // Long labels end in an ellipsis rather than widening the dialog.
    choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice->setMinimumContentsLength(20);
    const QFontMetrics metrics(choice->font());
    // The label is cut to 560 - 120 = 440 pixels, but the full id travels as item data, so two
    // labels that look alike after the cut still give different answers.
    for (const LvPosition& position : positions)
        choice->addItem(metrics.elidedText(QuantityTakeover::choiceLabel(position), Qt::ElideRight, width - 120),
                        position.id);
    // A combo box selects its first item as soon as one is added; clearing that forces a
    // deliberate choice. No handler is connected yet, which is why the assign button is disabled
    // by hand below.
    choice->setCurrentIndex(-1);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("LV-Position"), choice, dialog));
    QPushButton* create =
        ZarnForm::button(QStringLiteral("pv.quantityLv.create"), QStringLiteral("Neue LV-Position anlegen"),
                         QStringLiteral("outlined"), QStringLiteral("add"), dialog);
    frame.content->addWidget(create, 0, Qt::AlignLeft);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("pv.quantityLv.cancel"), QStringLiteral("text"));
    QPushButton* assign =
        frame.addButton(QStringLiteral("Zuordnen"), QStringLiteral("pv.quantityLv.assign"), QStringLiteral("filled"));
    assign->setEnabled(false);

    // The handlers hold this by reference, which works because the function does not return before
    // the loop has ended.
    std::optional<QString> answer;
    QObject::connect(choice, &QComboBox::currentIndexChanged, assign,
                     [assign](int index) { assign->setEnabled(index >= 0); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(assign, &QPushButton::clicked, dialog, [&answer, choice, dialog] {
        if (choice->currentIndex() < 0)
            return;
        answer = choice->currentData().toString();
        dialog->accept();
    });
    QObject::connect(create, &QPushButton::clicked, dialog, [&answer, dialog] {
        answer = QuantityTakeover::createChoice;
        dialog->accept();
    });

    // The loop lives on this stack frame and is the context of both connections, so they vanish
    // with it.
    QEventLoop wait;
    QObject::connect(dialog, &QDialog::finished, &wait, &QEventLoop::quit);
    // The parent may close while the dialog is open and take it along.
    QObject::connect(dialog, &QObject::destroyed, &wait, &QEventLoop::quit);
    // Becomes null when the dialog is destroyed during the wait, which keeps the check after the
    // loop from touching a dead object.
    const QPointer<QDialog> guard(dialog);
    frame.open();
    wait.exec(QEventLoop::DialogExec);
    // The loop can also end while the dialog is still open, for instance when the application
    // quits; it is then closed as cancelled.
    if (guard && guard->isVisible())
        guard->reject();
    return answer;
}

} // namespace QuantityLvAssignDialog
