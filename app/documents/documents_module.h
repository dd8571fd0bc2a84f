#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 8, "Dokumente": the document manager of the active project.
ZARN_APP_EXPORT void registerDocumentsModule(ShellModuleRegistry& modules);
