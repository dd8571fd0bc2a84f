#pragma once

class ShellModuleRegistry;

// Module 17, "Druck & Plot": the print and plot orders of the active project.
void registerPrintOrdersModule(ShellModuleRegistry& modules);
