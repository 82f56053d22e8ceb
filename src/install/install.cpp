#include "install/install.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "common/turn.h"
#include "install/font.h"
#include "install/guard.h"
#include "install/progress.h"
#include "install/shortcuts.h"
#include "install/target.h"
#include "platform/shell.h"
#include "registration/registration.h"

// Program Files or the user's own folder, with "\Kestrova" whole: a name
// cut short would propose another folder, or Program Files itself. Empty
// where the system does not know the folder or the name does not fit, which
// the log says.
static DWORD GetKestrovaFolder(int csidl, WCHAR *folder) {
  if (SUCCEEDED(SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, folder)) && folder[0] != 0) {
    if (AppendWhole(folder, MAX_PATH, L"\\Kestrova")) return 1;
    LogTooLong("default folder", folder);
  }
  folder[0] = 0;
  return 0;
}

WCHAR *MakeDefaultFolder() {
  WCHAR *folder = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR));
  if (folder != NULL) GetKestrovaFolder(CSIDL_PROGRAM_FILES, folder);
  return folder;
}

DWORD GetProgramFilesFolder(WCHAR *folder) { return GetKestrovaFolder(CSIDL_PROGRAM_FILES, folder); }

DWORD GetOwnFolder(WCHAR *folder) { return GetKestrovaFolder(CSIDL_LOCAL_APPDATA, folder); }

// Preparing the target and copying the payload come first, and only they can
// stop an installation (or the user, until they are over). Every check comes
// before anything is deleted, and the earlier installation stays whole until
// the new one is copied and checked. What the update kept of the earlier
// installation goes into the outcome, and into the log.
static DWORD PlacePayload(HWND owner, const struct InstallOptions *options, struct Meter *meter,
                          struct InstallOutcome *outcome) {
  struct TargetPaths paths = {{0}};
  DWORD turn = WaitForTurn(owner);
  if (turn != TURN_TAKEN) return turn == TURN_BUSY ? INSTALL_BUSY : INSTALL_FAILED;
  if (!LocatePayload(owner, &paths) || !CheckTarget(owner, options->TargetFolder, &paths) ||
      !CheckLogPlace(owner, LogFileName(), options->TargetFolder) || !ExamineTarget(owner, &paths, meter) ||
      !RecoverEarlierRun(owner, &paths, meter) || !TransferPayload(owner, &paths, meter)) {
    EndTurn();
    return meter->Cancelled ? INSTALL_CANCELLED : INSTALL_FAILED;
  }
  // The new installation is whole beside the earlier one: from the swap on,
  // the installation runs to its end.
  if (meter->Watch != NULL) meter->Watch->Committed(meter->Watch->Context);
  if (ReplaceTarget(owner, &paths, meter)) {
    outcome->Kept = paths.Kept.Entries;
    outcome->KeptBeside = paths.Kept.Beside;
    CopyToPath(outcome->KeptFolder, COUNT_OF(outcome->KeptFolder), paths.Kept.Folder);
    if (outcome->Kept != 0) {
      WCHAR kept[16] = {0};
      AppendDecimal(kept, COUNT_OF(kept), outcome->Kept);
      LogText("entries kept", kept);
    }
    return INSTALL_DONE;
  }
  EndTurn();
  return INSTALL_FAILED;
}

// Every later step runs to its own end, quietly, and only says whether it
// completed.
DWORD RunInstall(HWND owner, const struct InstallOptions *options, const struct InstallWatch *watch) {
  struct Meter meter = {watch};
  struct InstallOutcome outcome = {0};
  DWORD placed;

  ShowProgress(watch, 10);
  // Without the rights for the scope nothing is begun, nor waited for.
  placed = CheckScope(owner, options->PerUser) ? PlacePayload(owner, options, &meter, &outcome) : INSTALL_FAILED;
  if (placed != INSTALL_DONE) {
    ShowProgress(watch, 0);
    return placed;
  }

  if (!options->NoRegistryWrites) {
    RemovePreviousRegistrations();
    if (!RegisterBrowser(options->TargetFolder, options->PerUser)) outcome.Unfinished |= UNFINISHED_REGISTRATION;
  }
  ShowProgress(watch, 70);

  if (options->InstallEmoji && !AddEmojiFont()) outcome.Unfinished |= UNFINISHED_FONT;
  ShowProgress(watch, 85);

  if (options->Shortcuts && !WriteShortcuts(options)) outcome.Unfinished |= UNFINISHED_SHORTCUTS;
  EndTurn();
  ShowProgress(watch, 100);
  if (watch != NULL) watch->Completed(watch->Context, &outcome);
  return INSTALL_DONE;
}
