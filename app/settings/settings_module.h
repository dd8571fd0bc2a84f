#pragma once

class ShellModuleRegistry;

// The settings pages of the administration area: the sections "firma" (the company profile),
// "vorlagen" (the print layout and the text templates), "darstellung" (the appearance) and
// "sicherung" (the backups); and "Mein Profil" as the service ProfileDialog.
void registerSettingsModule(ShellModuleRegistry& modules);
