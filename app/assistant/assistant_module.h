#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// "Projekt fragen": provides the `ProjectAsk` door that opens the ask panel over the shell.
ZARN_APP_EXPORT void registerAssistantModule(ShellModuleRegistry& modules);
