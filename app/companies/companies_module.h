#pragma once

#include "core/ui/app_export.h"

class ShellModuleRegistry;

// Adds module 19, "Firmen & Gewerke": participants, address book and trades.
ZARN_APP_EXPORT void registerCompaniesModule(ShellModuleRegistry& modules);
