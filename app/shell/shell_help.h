#pragma once

#include "core/ui/app_export.h"

#include <QString>
#include <functional>

class QKeyEvent;
class QToolButton;
class QWidget;
class ZarnovaShellState;

// Help menu, context help and the window-wide keys F1 and Ctrl+K.
class ZARN_APP_EXPORT ShellHelp {
public:
    // Installs the key handler for the shell window; it is removed when the shell is destroyed.
    static void install(ZarnovaShellState& state, QWidget* shell);

    // The top bar's help button with its menu.
    static QToolButton* buildHelpMenu(ZarnovaShellState& state, QWidget* parent = nullptr);
    // Opens the help centre at the article of the active module, unless such a page is open.
    static void openContextHelp(ZarnovaShellState& state);
    // The label of the active module: tells the help centre where it was opened from.
    static QString helpPage(const ZarnovaShellState& state);
    // Opens the training video page in the browser; a failure is only logged.
    static void openTrainingVideos(ZarnovaShellState& state);
    // True when the key event was taken by the shell.
    static bool onGlobalKey(ZarnovaShellState& state, QWidget* shell, QKeyEvent* event);

private:
    // The widget help pages and dialogs open over: the topmost dialog, else the shell's window.
    static QWidget* topmost(ZarnovaShellState& state);
};
