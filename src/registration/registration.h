// Browser registration: the keys that make Windows know the browser, and the
// removal of those that earlier installations left.
#pragma once

#include "platform/types.h"

// Works out where the registration goes, from the scope (1: the current
// user, 0: all users) and the Windows build.
void ChooseRegistryRoots(DWORD perUser, HKEY *RegistrationRoot, HKEY *ScopeRoot);

// The uninstall entry of the browser, and the key of the browser clients,
// each below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
#define UNINSTALL_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova"
extern const WCHAR UninstallKey[];
extern const WCHAR ClientsKey[];

// Whether a browser client's name is one of Kestrova's: it holds either
// product name, letter for letter.
int IsKestrovaClient(const WCHAR *name);
void RemovePreviousRegistrations();
// 1 when every key and value was written; the log names those that were not.
DWORD RegisterBrowser(const WCHAR *TargetFolder, HKEY RegistrationRoot, HKEY ScopeRoot);
