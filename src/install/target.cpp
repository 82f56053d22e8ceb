// Target preparation and payload transfer: the only steps whose failure stops
// an installation. The new installation is copied beside the target and
// checked, and only then swapped in: until the swap the earlier installation
// stays as it was, and a run cut short anywhere leaves one whole installation,
// which the next run finds and finishes with.
#include "install/target.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "install/progress.h"
#include "platform/shell.h"
#include "platform/window.h"

static DWORD ClearingFailed(HWND owner) {
  ShowSetupMessage(owner,
                   "Clearing of target directory failed. Kestrova is likely running or a file permission issue is "
                   "occurring.\nCheck Task Manager's Processes tab for instances of chrome.exe, close them and try "
                   "again.",
                   MB_OK);
  return 0;
}

// The payload folder "Kestrova" in the working directory, with the two files
// every installation has: an empty or foreign folder would replace the
// earlier installation with nothing of use.
DWORD LocatePayload(HWND owner, struct TargetPaths *paths) {
  WCHAR file[RAW_PATH_LENGTH + 16];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, paths->WorkingFolder);
  DWORD attributes;

  if (length == 0) {
    ShowWin32Error(owner, GetLastError());
    return 0;
  }
  // A working directory that does not fit leaves the buffer unset.
  if (length >= MAX_PATH || length + 9 >= MAX_PATH) {
    ShowWin32Error(owner, ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  while (length > 3 && (paths->WorkingFolder[length - 1] == L'\\')) paths->WorkingFolder[--length] = 0;
  if (paths->WorkingFolder[0] == L'\\' && paths->WorkingFolder[1] == L'\\') {
    CopyToPath(paths->Payload, RAW_PATH_LENGTH, L"\\\\?\\UNC");
    AppendToPath(paths->Payload, RAW_PATH_LENGTH, paths->WorkingFolder + 1);
  } else {
    CopyToPath(paths->Payload, RAW_PATH_LENGTH, L"\\\\?\\");
    AppendToPath(paths->Payload, RAW_PATH_LENGTH, paths->WorkingFolder);
  }
  if (length > 3) AppendToPath(paths->Payload, RAW_PATH_LENGTH, L"\\");
  AppendToPath(paths->Payload, RAW_PATH_LENGTH, L"Kestrova");
  attributes = GetFileAttributesW(paths->Payload);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ShowWin32Error(owner, ERROR_PATH_NOT_FOUND);
    return 0;
  }
  for (int i = 0; i < 2; i++) {
    CopyToPath(file, RAW_PATH_LENGTH + 16, paths->Payload);
    AppendToPath(file, RAW_PATH_LENGTH + 16, i == 0 ? L"\\chrome.exe" : L"\\uninstall.exe");
    attributes = GetFileAttributesW(file);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ShowWin32Error(owner, ERROR_FILE_NOT_FOUND);
      return 0;
    }
  }
  LogText("payload", ShownPath(paths->Payload));
  return 1;
}

// What stands at one of the installation's own paths must be a folder of
// Kestrova's to be touched at all.
static DWORD ProveFolder(HWND owner, const WCHAR *path, DWORD attributes, const struct TargetPaths *paths,
                         DWORD *inUse) {
  WCHAR shown[RAW_PATH_LENGTH] = {0};
  CopyToPath(shown, RAW_PATH_LENGTH, path);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RefuseLink(owner, ShownPath(shown));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return RefuseFolder(owner, "\"", ShownPath(shown), NULL, NULL,
                        "\" is a file, not a folder. Kestrova Setup will not delete it. Please choose a folder "
                        "for Kestrova and try again.");
  }
  return ProveKestrova(owner, path, paths, inUse);
}

static DWORD DeleteFolder(const WCHAR *path) {
  WCHAR tree[TREE_PATH_LENGTH] = {0};
  CopyToPath(tree, TREE_PATH_LENGTH, path);
  return DeleteTree(tree, (DWORD)lstrlenW(tree));
}

// A run cut short leaves the earlier installation set aside, the new one
// staged, or both. An installation set aside while none stands at the target
// goes back there; the rest goes.
DWORD RecoverEarlierRun(HWND owner, struct TargetPaths *paths) {
  DWORD asideAttributes, stagedAttributes, targetAttributes;
  DWORD inUse = 0;
  int aside = Presence(owner, paths->Aside, &asideAttributes);
  int staged = aside < 0 ? -1 : Presence(owner, paths->Staged, &stagedAttributes);
  int target = staged < 0 ? -1 : Presence(owner, paths->Target, &targetAttributes);

  if (target < 0) return 0;
  if (aside && !ProveFolder(owner, paths->Aside, asideAttributes, paths, &inUse)) return 0;
  if (staged && !ProveFolder(owner, paths->Staged, stagedAttributes, paths, &inUse)) return 0;
  if (aside && !target) {
    DWORD code = MoveFileExW(paths->Aside, paths->Target, 0) ? 0 : GetLastError();
    LogStep("recovery: the installation set aside goes back", code == 0, code);
    if (code != 0) return ClearingFailed(owner);
  }
  if (aside && target) {
    DWORD code = DeleteFolder(paths->Aside);
    LogStep("recovery: the earlier installation set aside is deleted", code == 0, code);
    if (code != 0) return ClearingFailed(owner);
  }
  if (staged) {
    DWORD code = DeleteFolder(paths->Staged);
    LogStep("recovery: a copy left staged is deleted", code == 0, code);
    if (code != 0) return ClearingFailed(owner);
  }
  return 1;
}

// What stands at the target: nothing, or an earlier installation of which no
// file is in use.
DWORD ExamineTarget(HWND owner, struct TargetPaths *paths, DWORD *exists) {
  DWORD attributes;
  DWORD inUse = 0;
  int presence = Presence(owner, paths->Target, &attributes);

  if (presence < 0) return 0;
  *exists = (DWORD)presence;
  if (!presence) {
    LogNote("target guard", "nothing there yet");
    return 1;
  }
  if (!ProveFolder(owner, paths->Target, attributes, paths, &inUse)) return 0;
  if (inUse) {
    LogNote("target guard", "a file of the earlier installation is in use");
    return ClearingFailed(owner);
  }
  LogNote("target guard", "an earlier installation of Kestrova");
  return 1;
}

// The payload is copied into the staged folder, the window answering
// meanwhile. A failure, or the user's cancel, deletes what was staged and
// nothing else.
DWORD TransferPayload(HWND owner, struct TargetPaths *paths) {
  WCHAR source[TREE_PATH_LENGTH] = {0};
  WCHAR destination[TREE_PATH_LENGTH] = {0};
  ULONGLONG total = 0;
  DWORD code = MakeParentFolders(paths->Staged);

  if (code == 0 && !CreateDirectoryW(paths->Staged, NULL)) code = GetLastError();
  if (code == 0) {
    CopyToPath(source, TREE_PATH_LENGTH, paths->Payload);
    CopyToPath(destination, TREE_PATH_LENGTH, paths->Staged);
    // Only a window shows how far the copy is.
    /* result not examined: a listing that fails leaves the bar at 10, and fails the copy too */
    if (owner != NULL) TreeBytes(source, (DWORD)lstrlenW(source), &total);
    BeginCopy(owner, total);
    code = CopyTree(source, (DWORD)lstrlenW(source), destination, (DWORD)lstrlenW(destination), paths->FullLength);
    EndCopy();
    /* result not examined: what stays behind goes on the next run */
    if (code != 0) DeleteFolder(paths->Staged);
  }
  // The user asked for it: nothing to report, and the earlier installation is as it was.
  if (CopyCancelled) {
    LogNote("copy", "cancelled; the staged copy is deleted");
    return 0;
  }
  LogStep("copy", code == 0, code);
  if (code != 0) {
    ShowWin32Error(owner, code);
    return 0;
  }
  return 1;
}

// The swap: two renames within one folder. Only a rename of the earlier
// installation can fail for its files being in use, and then nothing has
// changed; a failed second rename puts the earlier installation back.
DWORD ReplaceTarget(HWND owner, struct TargetPaths *paths, DWORD targetExists) {
  if (targetExists && !MoveFileExW(paths->Target, paths->Aside, 0)) {
    LogStep("swap: the earlier installation is set aside", 0, GetLastError());
    /* result not examined: what stays behind goes on the next run */
    DeleteFolder(paths->Staged);
    return ClearingFailed(owner);
  }
  if (!MoveFileExW(paths->Staged, paths->Target, 0)) {
    DWORD code = GetLastError();
    LogStep("swap: the new installation takes its place", 0, code);
    /* results not examined: the next run puts back what stays aside */
    if (targetExists) MoveFileExW(paths->Aside, paths->Target, 0);
    DeleteFolder(paths->Staged);
    ShowWin32Error(owner, code != 0 ? code : ERROR_WRITE_FAULT);
    return 0;
  }
  LogStep("swap", 1, 0);
  // The new installation is in place; an earlier one that cannot be deleted
  // now is deleted by the next run.
  if (targetExists) {
    DWORD code = DeleteFolder(paths->Aside);
    LogStep("the earlier installation is deleted", code == 0, code);
  }
  return 1;
}
