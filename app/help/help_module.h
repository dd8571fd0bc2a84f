#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// The help room: provides the `HelpService` door (help centre, article titles, problem report,
// links to the browser and the mail program).
ZARN_APP_EXPORT void registerHelpModule(ShellModuleRegistry& modules);
