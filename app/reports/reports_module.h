#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 15, "Berichte": the reports hub of the active project.
ZARN_APP_EXPORT void registerReportsModule(ShellModuleRegistry& modules);
