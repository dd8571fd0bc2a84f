#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 21, "Honorar": the fee page of the active project.
ZARN_APP_EXPORT void registerFeesModule(ShellModuleRegistry& modules);
