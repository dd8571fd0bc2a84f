#pragma once

class ShellModuleRegistry;

// The settings pages of the administration area: its section "firma" (the company profile).
void registerSettingsModule(ShellModuleRegistry& modules);
