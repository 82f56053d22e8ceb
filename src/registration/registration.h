// Browser registration: the keys that make Windows know the browser, and the
// removal of those that earlier installations left.
#pragma once

#include "platform/types.h"

// Works out where the registration goes, from the scope (1: the current
// user, 0: all users) and the Windows build.
void ChooseRegistryRoots(DWORD perUser, HKEY *registrationRoot, HKEY *scopeRoot);

// The key of the uninstall entries, and the browser's own entry in it, below
// HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
#define UNINSTALL_KEYS "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define UNINSTALL_KEY UNINSTALL_KEYS "\\Kestrova"

// The keys of the browser clients, the current user's and the machine's in
// that order, opened to read; null where one cannot be opened. The result
// says whether either is open. CloseClientKeys closes the ones that are.
DWORD OpenClientKeys(HKEY clients[2]);
void CloseClientKeys(const HKEY clients[2]);

// Whether a browser client's name is one of Kestrova's: it holds either
// product name, letter for letter.
int IsKestrovaClient(const WCHAR *name);
void RemovePreviousRegistrations();
// Registers the browser in the folder for the scope (1: the current user, 0:
// all users). 1 when every key and value was written; the log names those
// that were not.
DWORD RegisterBrowser(const WCHAR *targetFolder, DWORD perUser);
