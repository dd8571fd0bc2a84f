#pragma once

#include "core/ui/app_export.h"
#include "shell/shell_module_registry.h"

// The modules of the main window, composed in one place: each module room registers itself here.
namespace ShellModules {

// A fresh registry with every module and the shell's default services.
ZARN_APP_EXPORT ShellModuleRegistry standard();

} // namespace ShellModules
