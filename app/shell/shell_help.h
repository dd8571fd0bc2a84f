#pragma once

#include "main.h"

class QWidget;
class ZarnovaShellState;

// Help menu, context help and the window-wide keys F1 and Ctrl+K.
class ZARN_APP_EXPORT ShellHelp {
public:
    // Installs the key handler for the shell window; it is removed when the shell is destroyed.
    static void install(ZarnovaShellState& state, QWidget* shell);
};
