#include "install/install.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "common/turn.h"
#include "install/font.h"
#include "install/guard.h"
#include "install/shortcuts.h"
#include "install/target.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "registration/registration.h"

// Zero until the entry point starts: a program whose globals all start at
// zero needs no initialised data in its file.
DWORD PerUserInstall;
DWORD UnfinishedSteps;
DWORD KeptEntries;
DWORD KeptBeside;
WCHAR KeptFolder[MAX_PATH + 16];

WCHAR *MakeDefaultFolder() {
  WCHAR *folder = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR));
  if (folder == NULL) return NULL;
  /* result not examined: on failure the folder is "\Kestrova" alone */
  SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, folder);
  /* result not examined: a cut suffix is accepted */
  AppendToPath(folder, SHORT_PATH_CAPACITY, L"\\Kestrova");
  return folder;
}

// Only preparing the target and copying the payload can stop an installation;
// every later step runs to its own end, quietly, and only says whether it
// completed.
DWORD RunInstall(HWND owner, const WCHAR *targetFolder, DWORD installEmoji, DWORD shortcuts, DWORD noRegistryWrites,
                 DWORD ungoogled, DWORD classicTheme) {
  struct TargetPaths paths = {{0}};
  DWORD turn;
  HKEY registrationRoot;
  HKEY scopeRoot;

  UnfinishedSteps = 0;
  KeptEntries = KeptBeside = 0;
  KeptFolder[0] = 0;
  ReportProgress(10);
  ChooseRegistryRoots(PerUserInstall, &registrationRoot, &scopeRoot);
  // Without the rights for the scope nothing is begun, nor waited for.
  if (!CheckScope(owner)) {
    ReportProgress(0);
    return 0;
  }

  // Every check comes before anything is deleted, and the earlier
  // installation stays whole until the new one is copied and checked.
  turn = WaitForTurn(owner);
  if (turn != TURN_TAKEN) {
    ReportProgress(0);
    return turn == TURN_BUSY ? INSTALL_BUSY : 0;
  }
  if (!LocatePayload(owner, &paths) || !CheckTarget(owner, targetFolder, &paths) ||
      !CheckLogPlace(owner, LogFileName(), targetFolder) || !ExamineTarget(owner, &paths) ||
      !RecoverEarlierRun(owner, &paths) || !TransferPayload(owner, &paths) || !ReplaceTarget(owner, &paths)) {
    EndTurn();
    ReportProgress(0);
    return 0;
  }
  ReportProgress(50);
  if (KeptEntries != 0) {
    WCHAR kept[16] = {0};
    AppendDecimal(kept, 16, KeptEntries);
    LogText("entries kept", kept);
  }

  if (!noRegistryWrites) {
    RemovePreviousRegistrations();
    if (!RegisterBrowser(targetFolder, registrationRoot, scopeRoot)) UnfinishedSteps |= UNFINISHED_REGISTRATION;
  }
  ReportProgress(70);

  if (installEmoji && !AddEmojiFont()) UnfinishedSteps |= UNFINISHED_FONT;
  ReportProgress(85);

  if (shortcuts && !WriteShortcuts(targetFolder, ungoogled, classicTheme)) UnfinishedSteps |= UNFINISHED_SHORTCUTS;
  EndTurn();
  ReportProgress(100);
  return 1;
}
