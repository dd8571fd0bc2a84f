/*
 * Builds a dialog as one column of head, scrolling content, failure line and button row, and sizes
 * it to its content within the screen. make() creates the widgets and returns a struct of plain
 * pointers; callers fill it with addText() and addButton(), and open() or exec() measures the
 * result just before showing it. Copies of the frame share the same widgets. The dialog owns them
 * and is deleted on closing, so the pointers must not be used after that.
 */
#include "core/ui/zarn_dialog_frame.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_fit.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

ZarnDialogFrame ZarnDialogFrame::make(QWidget* parent, const QString& objectName, const QString& icon,
                                      const QColor& iconColor, const QString& title, int width, int iconSize)
{
    // The process's dialog rules (Return in a field that handles it itself) also hold here.
    ZarnDialogFit::install();
    ZarnDialogFrame frame;
    auto* dialog = new QDialog(parent);
    frame.dialog = dialog;
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowIcon(ZarnIcons::icon(icon, 22, iconColor));
    // Wrapped texts take their height at this width; a narrower window would cut them.
    dialog->setFixedWidth(std::min(width, ZarnDialogFit::available(dialog).width()));
    // The width asked for, not the clamped one, so that fit() can clamp afresh on another screen.
    frame.width = width;

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    QLabel* titleLabel = nullptr;
    QHBoxLayout* head = ZarnForm::dialogHead(ZarnIcons::pixmap(icon, iconSize, iconColor, dialog->devicePixelRatioF()),
                                             title, dialog, &titleLabel);
    titleLabel->setObjectName(objectName + QStringLiteral(".title"));
    column->addLayout(head);

    auto* body = new QWidget;
    body->setObjectName(objectName + QStringLiteral(".content"));
    frame.content = new QVBoxLayout(body);
    frame.content->setContentsMargins(0, 0, 0, 0);
    frame.content->setSpacing(12);
    frame.body = ZarnForm::scrollingForm(body, dialog);
    frame.body->setObjectName(objectName + QStringLiteral(".body"));
    // The only stretch in the column: when height is short or to spare, the body takes the
    // difference.
    column->addWidget(frame.body, 1);

    frame.error = new QLabel(dialog);
    frame.error->setObjectName(objectName + QStringLiteral(".error"));
    frame.error->setWordWrap(true);
    frame.error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().danger)));
    frame.error->hide();
    column->addWidget(frame.error);

    frame.buttons = new QHBoxLayout;
    // The leading stretch pushes the buttons to the row's end, in the order they are added.
    frame.buttons->addStretch();
    column->addLayout(frame.buttons);
    return frame;
}

// Adds up the heights of the column's parts at the shown width. With margins of 36 in all, a body
// of 200, a head of 30 and buttons of 32, the height is 36 + 200 + 14 + 30 + 14 + 32 = 326.
void ZarnDialogFrame::fit() const
{
    const QRect area = ZarnDialogFit::available(dialog);
    const int shownWidth = std::min(width, area.width());
    dialog->setFixedWidth(shownWidth);
    QLayout* column = dialog->layout();
    column->activate();
    // The scroll area's own hint is bounded; the content's full height counts.
    const QMargins margins = column->contentsMargins();
    // A shown width of 480 leaves 432 for wrapped text.
    const int innerWidth = shownWidth - margins.left() - margins.right();
    QWidget* inner = body->widget();
    int height = margins.top() + margins.bottom();
    height += inner->hasHeightForWidth() ? inner->heightForWidth(innerWidth) : inner->sizeHint().height();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // The body is counted above, without a gap, as n parts have n − 1 gaps. A hidden failure
        // line or a row without buttons is empty and adds neither height nor gap.
        if (item->widget() == body || item->isEmpty())
            continue;
        height += column->spacing() +
                  (item->hasHeightForWidth() ? item->heightForWidth(innerWidth) : item->sizeHint().height());
    }
    // Set before the resize, which it bounds: a limit left from a lower screen would hold the
    // dialog down.
    dialog->setMaximumHeight(area.height());
    dialog->resize(shownWidth, std::min(height, area.height()));
}

void ZarnDialogFrame::open() const
{
    fit();
    // Window-modal: the window behind takes no clicks while the dialog is open.
    dialog->open();
}

int ZarnDialogFrame::exec() const
{
    fit();
    // Deletion on close takes effect before this returns, so read the fields through signals, not
    // afterwards.
    return dialog->exec();
}

// Does not call fit(): a caller that wants an open dialog to grow with the line calls it next.
void ZarnDialogFrame::showError(const QString& text) const
{
    error->setText(text);
    error->setVisible(!text.isEmpty());
}

QLabel* ZarnDialogFrame::addText(const QString& text, const QString& objectName, const QString& style) const
{
    auto* label = new QLabel(text, dialog);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    // Moves the label from the dialog to the body widget, so it scrolls with the content.
    content->addWidget(label);
    return label;
}

QPushButton* ZarnDialogFrame::addButton(const QString& text, const QString& objectName, const QString& kind,
                                        const QString& icon) const
{
    // A child of the dialog from the start, since setDefault() below looks for the dialog among
    // the button's parents.
    QPushButton* button = ZarnForm::button(objectName, text, kind, icon, dialog);
    buttons->addWidget(button);
    if (kind == QLatin1String("filled"))
        button->setDefault(true);
    return button;
}
