/*
 * Turns an LvExportPrompt into a modal dialog and returns the number of the button that closed it.
 * The prompt's lead text, icon rows and closing text go into the frame from top to bottom, and
 * empty ones are left out. Each button's handler stores its answer in an integer shared with exec,
 * then accepts the dialog, so exec reads the answer after the frame's own exec has returned.
 */
#include "costs/lv_editor/lv_export_dialog.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int defaultWidth = 460;

QWidget* lineRow(QWidget* parent, const LvExportPrompt::Line& line, int index)
{
    const ZarnThemeTokens& t = zarn();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("lv.export.line.%1").arg(index));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (line.icon != LvExportPrompt::Icon::none) {
        const bool error = line.icon == LvExportPrompt::Icon::error;
        auto* icon = new QLabel(row);
        icon->setPixmap(ZarnIcons::pixmap(error ? QStringLiteral("error") : QStringLiteral("info"), 18,
                                          (error ? t.danger : t.warning).toQColor(), row->devicePixelRatioF()));
        layout->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* text = new QLabel(line.text, row);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    layout->addWidget(text, 1);
    return row;
}

} // namespace

int LvExportDialog::exec(QWidget* parent, const LvExportPrompt& prompt)
{
    const ZarnThemeTokens& t = zarn();
    // One error line is enough to give the whole dialog the error icon and the danger colour;
    // hints alone keep it an information.
    const bool blocking = std::any_of(prompt.lines.cbegin(), prompt.lines.cend(), [](const LvExportPrompt::Line& line) {
        return line.icon == LvExportPrompt::Icon::error;
    });
    // A prompt width of 420 gives a frame of 468; zero or a negative width falls back to 460.
    const int width = prompt.width > 0 ? prompt.width + 48 : defaultWidth;
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, QStringLiteral("lv.export.dialog"), blocking ? QStringLiteral("error") : QStringLiteral("info"),
        (blocking ? t.danger : t.accent).toQColor(), prompt.title, width);
    if (!prompt.text.isEmpty())
        frame.addText(prompt.text, QStringLiteral("lv.export.text"));
    if (!prompt.lines.isEmpty()) {
        auto* lines = new QVBoxLayout;
        lines->setSpacing(6);
        for (qsizetype i = 0; i < prompt.lines.size(); ++i)
            lines->addWidget(lineRow(frame.dialog, prompt.lines[i], int(i)));
        frame.content->addLayout(lines);
    }
    if (!prompt.more.isEmpty())
        frame.addText(prompt.more, QStringLiteral("lv.export.more"),
                      QStringLiteral("color: %1;").arg(css(t.textMuted)));
    // What the wrapped rows leave over goes below them, not between them.
    frame.content->addStretch(1);

    // The answer starts as the first button's, so closing the dialog without a press returns that
    // one, or 0 for a prompt without buttons.
    const int fallback = prompt.buttons.isEmpty() ? 0 : prompt.buttons.front().answer;
    // The handlers hold copies of this pointer, not of the number, so what a click writes is what
    // exec returns.
    auto answer = std::make_shared<int>(fallback);
    QPointer<QDialog> dialog = frame.dialog;
    for (qsizetype i = 0; i < prompt.buttons.size(); ++i) {
        const LvExportPrompt::Button& button = prompt.buttons[i];
        // Only the last of several buttons is filled; a single button stays a text button.
        const bool last = i == prompt.buttons.size() - 1 && prompt.buttons.size() > 1;
        const QString name = button.key.isEmpty() ? QStringLiteral("lv.export.button.%1").arg(i) : button.key;
        QPushButton* control =
            frame.addButton(button.label, name, last ? QStringLiteral("filled") : QStringLiteral("text"));
        QObject::connect(control, &QPushButton::clicked, frame.dialog, [dialog, answer, value = button.answer] {
            *answer = value;
            if (dialog)
                dialog->accept();
        });
    }
    frame.exec();
    return *answer;
}
