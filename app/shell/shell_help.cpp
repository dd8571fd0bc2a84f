#include "shell/shell_help.h"

#include "shell/zarnova_shell.h"

void ShellHelp::install(ZarnovaShellState& state, QWidget* shell) {}
