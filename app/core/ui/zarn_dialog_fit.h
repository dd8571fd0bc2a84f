#pragma once

#include "core/ui/app_export.h"

#include <QRect>

class QDialog;
class QLayout;
class QPushButton;
class QWidget;

// Every dialog of the program fits its screen: it is never larger than the screen's free area, its
// body scrolls when it does not fit, its button row stays visible, and its main button is the
// default one, so Return accepts and Escape cancels.
namespace ZarnDialogFit {

// The free area of the screen the widget shows on (its parent's screen before it is shown; the
// primary screen without either).
ZARN_APP_EXPORT QRect available(const QWidget* widget);

// The main button of a dialog: one already made the default, else the last "filled" button of the
// row, else the dialog button box's accepting button, else the only push button; null without one.
ZARN_APP_EXPORT QPushButton* mainButton(QDialog* dialog);

// Puts the dialog's layout, all but its last row holding buttons, into a scroll area (once);
// false when the layout has no such row.
ZARN_APP_EXPORT bool scrollBody(QDialog* dialog);

// Makes the main button the default one, puts the body into a scroll area when the dialog's
// minimum does not fit the screen, and shrinks and moves the dialog into the screen's free area.
ZARN_APP_EXPORT void apply(QDialog* dialog);

// Applies the rules above to every dialog of the process as it is shown; once per process.
ZARN_APP_EXPORT void install();

} // namespace ZarnDialogFit
