#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Provides the project start card of the Today page.
ZARN_APP_EXPORT void registerOnboardingModule(ShellModuleRegistry& modules);
