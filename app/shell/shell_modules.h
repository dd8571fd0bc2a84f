#pragma once

#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

// The modules of the main window: every module room's descriptor, listed in one place.
namespace ShellModules {

// A fresh registry with every module and the shell's default services.
ZARN_APP_EXPORT ShellModuleRegistry standard();

} // namespace ShellModules
