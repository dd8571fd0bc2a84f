#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds the issues module's descriptors and the services it provides.
ZARN_APP_EXPORT void registerIssuesModule(ShellModuleRegistry& modules);
