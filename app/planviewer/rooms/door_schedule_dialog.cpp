/*
 * Asks which door schedule to read, with one button per file found and a last one for another
 * file. Each button stores its answer in a shared optional and accepts the dialog;
 * runFrameDialog() gets the same optional to return the result. Closing without a button leaves it
 * unset, which differs from the empty string of the last button.
 */
#include "planviewer/rooms/door_schedule_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/util/zarn_path.h"
#include "planviewer/controls/modal_dialog.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int width = 440;

} // namespace

std::optional<QString> DoorScheduleDialog::ask(QWidget* context, const QStringList& files)
{
    const ZarnThemeTokens& t = zarn();
    const ZarnDialogFrame d = ZarnDialogFrame::make(context, QStringLiteral("doors"), QStringLiteral("door_front"),
                                                    t.accent.toQColor(), QStringLiteral("Türliste einlesen"), width);
    d.addText(QStringLiteral("Im Projektordner gefunden:"), QStringLiteral("doors.text"),
              QStringLiteral("color: %1;").arg(css(t.textMuted)));
    auto chosen = std::make_shared<std::optional<QString>>();
    // Stores the answer before accepting, so it is in place when the dialog ends. The click
    // handler copies the dialog pointer and the shared optional instead of referring to the local
    // frame.
    const auto choice = [&d, chosen](QPushButton* entry, const QString& answer) {
        QObject::connect(entry, &QPushButton::clicked, d.dialog, [dialog = d.dialog, chosen, answer] {
            *chosen = answer;
            dialog->accept();
        });
    };
    for (const QString& file : files) {
        const QString name = ZarnPath::fileName(file);
        QPushButton* entry = ZarnForm::button(QStringLiteral("doors.file.") + name, name, QStringLiteral("outlined"),
                                              QStringLiteral("description"), d.dialog);
        // The button shows the file name alone, so the tooltip gives the full path, which is also
        // the answer.
        entry->setToolTip(file);
        entry->setStyleSheet(QStringLiteral("font-weight: 400;"));
        d.content->addWidget(entry);
        choice(entry, file);
    }
    QPushButton* other = ZarnForm::button(QStringLiteral("doors.file.other"), QStringLiteral("Andere Datei …"),
                                          QStringLiteral("outlined"), QStringLiteral("folder_open"), d.dialog);
    other->setStyleSheet(QStringLiteral("font-weight: 700;"));
    d.content->addWidget(other);
    choice(other, QString());
    return runFrameDialog(d.dialog, chosen);
}
