#pragma once

class ShellModuleRegistry;

// Module 16, the administration area, with its own sections (the classification) and the
// AdminNavigation service.
void registerAdminModule(ShellModuleRegistry& modules);
