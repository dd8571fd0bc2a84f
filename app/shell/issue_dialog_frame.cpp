/*
 * Builds a dialog as one column of head, content, failure line and button row, and hands back
 * plain pointers to the parts that a caller fills. A caller makes the frame, adds its content and
 * buttons and calls open() last, because open() measures what the column holds at that moment. The
 * dialog deletes itself on closing, so the frame and its copies must not be used after that. The
 * view for an empty list stands apart and is an ordinary child widget.
 */
#include "shell/issue_dialog_frame.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

IssueDialogFrame IssueDialogFrame::make(QWidget* parent, const QString& objectName, const QString& icon,
                                        const QColor& iconColor, const QString& title, int width, int iconSize)
{
    IssueDialogFrame frame;
    auto* dialog = new QDialog(parent);
    frame.dialog = dialog;
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setWindowIcon(ZarnIcons::icon(icon, 22, iconColor));
    dialog->setModal(true);
    // A wide dialog may be narrowed to 360, while one made at 300 keeps 300 as its lower limit.
    dialog->setMinimumWidth(std::min(width, 360));
    frame.width = width;

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);

    QLabel* titleLabel = nullptr;
    QHBoxLayout* head = ZarnForm::dialogHead(ZarnIcons::pixmap(icon, iconSize, iconColor, dialog->devicePixelRatioF()),
                                             title, dialog, &titleLabel);
    titleLabel->setObjectName(objectName + QStringLiteral(".title"));
    column->addLayout(head);

    frame.content = new QVBoxLayout;
    frame.content->setSpacing(10);
    // Only the content has a stretch factor, so height gained by enlarging the dialog goes there.
    column->addLayout(frame.content, 1);

    frame.error = new QLabel(dialog);
    frame.error->setObjectName(objectName + QStringLiteral(".error"));
    frame.error->setWordWrap(true);
    frame.error->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().danger)));
    frame.error->hide();
    column->addWidget(frame.error);

    frame.buttons = new QHBoxLayout;
    // The stretch comes first, so buttons added later line up at the right edge in the order of
    // the calls.
    frame.buttons->addStretch();
    column->addLayout(frame.buttons);
    return frame;
}

void IssueDialogFrame::open() const
{
    QLayout* column = dialog->layout();
    // Wrapped texts need the height they take at this width.
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width) : 0;
    // The larger height wins: 240 for the wrapped texts against a hint of 200 opens at 240.
    dialog->resize(width, std::max(height, dialog->sizeHint().height()));
    dialog->open();
}

void IssueDialogFrame::showError(const QString& text) const
{
    error->setText(text);
    error->setVisible(!text.isEmpty());
}

QPushButton* IssueDialogFrame::addButton(const QString& text, const QString& objectName, const QString& kind,
                                         const QString& icon) const
{
    QPushButton* button = ZarnForm::button(objectName, text, kind, icon, dialog);
    buttons->addWidget(button);
    return button;
}

QWidget* issueEmptyView(const QString& icon, const QString& text, const QString& detail, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("issue.empty"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    const QColor grey = zarn().textMuted.toQColor();
    auto* symbol = new QLabel(view);
    // Keeps the icon's name on the label, as the pixmap alone does not tell it.
    symbol->setProperty("zarnIcon", icon);
    symbol->setPixmap(ZarnIcons::pixmap(icon, 56, grey, view->devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* line = new QLabel(text, view);
    line->setObjectName(QStringLiteral("issue.empty.text"));
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(css(zarn().text)));
    column->addWidget(line);
    // Without a detail no label is made, so no empty line or spacing stays below the text.
    if (!detail.isEmpty()) {
        auto* small = new QLabel(detail, view);
        small->setAlignment(Qt::AlignCenter);
        small->setWordWrap(true);
        small->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
        column->addWidget(small);
    }
    return view;
}
