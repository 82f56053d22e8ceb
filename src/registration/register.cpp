#include "install/install.h"
#include "platform/registry.h"
#include "registration/registration.h"

void ChooseRegistryRoots(HKEY *RegistrationRoot, HKEY *ScopeRoot) {
  *ScopeRoot = PerUserInstall ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  *RegistrationRoot = *ScopeRoot;
}

void RegisterBrowser(const WCHAR *, HKEY, HKEY) {}
