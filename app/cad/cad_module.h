#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// The CAD viewer's room: provides the `CadViewer` door that lays the viewer over the window.
ZARN_APP_EXPORT void registerCadModule(ShellModuleRegistry& modules);
