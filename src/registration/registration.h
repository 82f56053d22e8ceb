// Browser registration: the keys that make Windows know the browser, and the
// removal of those that earlier installations left.
#pragma once

#include "platform/types.h"

// Works out where the registration goes, from PerUserInstall and the Windows build.
void ChooseRegistryRoots(HKEY *RegistrationRoot, HKEY *ScopeRoot);
void RemovePreviousRegistrations();
void RegisterBrowser(const WCHAR *TargetFolder, HKEY RegistrationRoot, HKEY ScopeRoot);
