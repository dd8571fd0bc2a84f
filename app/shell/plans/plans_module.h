#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds the plans module's descriptors and the services it provides.
ZARN_APP_EXPORT void registerPlansModule(ShellModuleRegistry& modules);
