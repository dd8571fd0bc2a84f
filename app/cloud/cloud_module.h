#pragma once

class ShellModuleRegistry;

// The cloud pages of the administration area: the section "konto" (the account page "Konto &
// Team").
void registerCloudModule(ShellModuleRegistry& modules);
