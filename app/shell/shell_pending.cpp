// Stand-ins of the plan and issue operations while they are being written; each block goes when
// its operations get their own file.
#include "shell/shell_issues.h"
#include "shell/shell_plans.h"
#include "shell/zarnova_shell.h"

#include <QLabel>
