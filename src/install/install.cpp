#include "install/install.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "install/font.h"
#include "install/shortcuts.h"
#include "install/target.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "registration/registration.h"

// Zero until the entry point starts: a program whose globals all start at
// zero needs no initialised data in its file.
DWORD PerUserInstall;

WCHAR *MakeDefaultFolder() {
  WCHAR *folder = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR));
  if (folder == NULL) return NULL;
  /* result not examined: on failure the folder is "\Kestrova" alone */
  SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, folder);
  /* result not examined: a cut suffix is accepted */
  AppendToPath(folder, SHORT_PATH_CAPACITY, L"\\Kestrova");
  return folder;
}

// One installation at a time on a machine: two at once into one folder would
// delete each other's files. An unattended run waits for its turn; the window
// says so and lets the user try again.
static DWORD WaitForTurn(HWND owner, HANDLE *mutex) {
  DWORD waited;
  *mutex = CreateMutexW(NULL, FALSE, L"Global\\KestrovaSetup");
  // Without the mutex (no memory for it) the installation goes on alone.
  if (*mutex == NULL) return 1;
  waited = WaitForSingleObject(*mutex, owner == NULL ? INFINITE : 0);
  // An abandoned mutex is ours now: a run that ended without letting go has
  // left whatever it left, which this run finds and finishes with.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 1;
  /* result not examined: the handle is of no further use */
  CloseHandle(*mutex);
  *mutex = NULL;
  if (waited != WAIT_TIMEOUT) return 1;
  ShowSetupMessage(
      owner, "Kestrova Setup is already installing Kestrova. Please wait until it has finished and try again.", MB_OK);
  return 0;
}

static void EndTurn(HANDLE mutex) {
  if (mutex == NULL) return;
  /* results not examined: the process lets go of the mutex when it ends anyway */
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// Only preparing the target and copying the payload can stop an installation;
// every later step runs to its own end, quietly.
DWORD RunInstall(HWND owner, const WCHAR *TargetFolder, DWORD InstallEmoji, DWORD Shortcuts, DWORD NoRegistryWrites,
                 DWORD Ungoogled, DWORD ClassicTheme) {
  struct TargetPaths paths = {{0}};
  HANDLE mutex = NULL;
  DWORD targetExists = 0;
  HKEY RegistrationRoot;
  HKEY ScopeRoot;

  ReportProgress(10);
  ChooseRegistryRoots(PerUserInstall, &RegistrationRoot, &ScopeRoot);

  // Every check comes before anything is deleted, and the earlier
  // installation stays whole until the new one is copied and checked.
  if (!WaitForTurn(owner, &mutex) || !LocatePayload(owner, &paths) || !CheckTarget(owner, TargetFolder, &paths) ||
      !RecoverEarlierRun(owner, &paths) || !ExamineTarget(owner, &paths, &targetExists) ||
      !TransferPayload(owner, &paths) || !ReplaceTarget(owner, &paths, targetExists)) {
    EndTurn(mutex);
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
  EndTurn(mutex);
  ReportProgress(100);
  return 1;
}
