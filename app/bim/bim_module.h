#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 14, "Modelle / BIM": its placeholder page, the 3D workspace shown over it, and the
// door that opens a model element there from other rooms.
ZARN_APP_EXPORT void registerBimModule(ShellModuleRegistry& modules);
