#include "install/install.h"

#include "platform/window.h"
#include "registration/registration.h"

DWORD PerUserInstall = 1;
HWND ProgressBar = NULL;

void ReportProgress(int position) {
  if (ProgressBar != NULL) SendMessageW(ProgressBar, PBM_SETPOS, (WPARAM)position, 0);
}

// Only preparing the target and copying the payload can stop an installation;
// every later step runs to its own end, quietly.
DWORD RunInstall(HWND owner, const WCHAR *TargetFolder, DWORD InstallEmoji, DWORD Shortcuts,
                 DWORD NoRegistryWrites, DWORD Ungoogled, DWORD ClassicTheme) {
  WCHAR TargetList[PATH_LIST_LENGTH] = {0};
  WCHAR SourceList[PATH_LIST_LENGTH] = {0};
  HKEY RegistrationRoot;
  HKEY ScopeRoot;

  ReportProgress(10);
  ChooseRegistryRoots(&RegistrationRoot, &ScopeRoot);

  // Both checks come before anything is deleted: a refused folder or a
  // missing payload must not cost the user the earlier installation.
  if (!LocatePayload(owner, SourceList) || !CheckTarget(owner, TargetFolder, SourceList) ||
      !ClearTarget(owner, TargetFolder, TargetList) || !TransferPayload(owner, TargetList, SourceList)) {
    ReportProgress(0);
    return 0;
  }
  ReportProgress(50);

  if (!NoRegistryWrites) {
    RemovePreviousRegistrations();
    RegisterBrowser(TargetFolder, RegistrationRoot, ScopeRoot);
  }
  ReportProgress(70);

  if (InstallEmoji) AddEmojiFont();
  ReportProgress(85);

  if (Shortcuts) WriteShortcuts(TargetFolder, Ungoogled, ClassicTheme);
  ReportProgress(100);
  return 1;
}
