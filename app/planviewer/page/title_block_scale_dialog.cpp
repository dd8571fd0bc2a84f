#include "planviewer/page/title_block_scale_dialog.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

std::optional<int> TitleBlockScaleDialog::ask(QWidget* context, const QList<int>& candidates)
{
    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context, QStringLiteral("pv.scale.pick"), QStringLiteral("straighten"),
                              zarn().accent.toQColor(), QStringLiteral("Maßstab für diesen Plan"), 360);
    auto chosen = std::make_shared<std::optional<int>>();
    for (int candidate : candidates) {
        const QString scale = QStringLiteral("1:") + QString::number(candidate);
        QPushButton* option = ZarnForm::button(QStringLiteral("pv.scale.pick.") + QString::number(candidate), scale,
                                               QStringLiteral("outlined"), {}, d.dialog);
        d.content->addWidget(option);
        QObject::connect(option, &QPushButton::clicked, d.dialog, [dialog = d.dialog, chosen, candidate] {
            *chosen = candidate;
            dialog->accept();
        });
    }
    // The dialog deletes itself when it closes; the context may close while it runs and take it along.
    const QPointer<QDialog> dialog = d.dialog;
    dialog->exec();
    delete dialog.data();
    return *chosen;
}
