#pragma once

#include "core/ui/app_export.h"

class ShellContext;
class ShellModuleRegistry;
class QWidget;
struct ReportProject;
class ReportMessages;

// Adds module 15, "Berichte": the reports hub of the active project.
ZARN_APP_EXPORT void registerReportsModule(ShellModuleRegistry& modules);

namespace ReportsModule {

// The active project as the report screens take it; empty without a project.
ZARN_APP_EXPORT ReportProject activeProject(const ShellContext& context);
// The shell's snack bar, reached through the door while the shell lives.
ZARN_APP_EXPORT ReportMessages messages(ShellContext& context);
// The hub for the active project.
ZARN_APP_EXPORT QWidget* hubPage(ShellContext& context);

} // namespace ReportsModule
