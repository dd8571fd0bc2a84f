#pragma once

class ShellModuleRegistry;

// Module 16, the administration area, the placeholder of the indexes without a page, and the
// services AdminNavigation, UpdatePreparation and TrainingProject.
void registerAdminModule(ShellModuleRegistry& modules);
