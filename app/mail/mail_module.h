#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 20, "Schriftverkehr": the project's mail.
ZARN_APP_EXPORT void registerMailModule(ShellModuleRegistry& modules);
