#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 11, "LV / AVA": the AVA page of the active project, and module 12, "Controlling":
// the controlling workspace of the active project.
ZARN_APP_EXPORT void registerCostsModule(ShellModuleRegistry& modules);
