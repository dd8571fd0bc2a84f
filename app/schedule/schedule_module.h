#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Module 13, "Termine": the schedule page of the active project.
ZARN_APP_EXPORT void registerScheduleModule(ShellModuleRegistry& modules);
