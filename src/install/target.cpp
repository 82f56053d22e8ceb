// Target preparation and payload transfer: the only steps whose failure stops
// an installation. The new installation is copied beside the target and
// checked, and only then swapped in: until the swap the earlier installation
// stays as it was, and a run cut short anywhere leaves one whole installation,
// which the next run finds and finishes with.
#include "install/target.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "install/install.h"
#include "install/progress.h"
#include "platform/shell.h"

// What stood in the way of clearing: Windows refused the user's rights, or
// else (a file in use, mostly) the browser is likely running.
static DWORD ClearingFailed(HWND owner, const struct TargetPaths *paths, DWORD code) {
  if (IsDenied(code)) return RefuseWrite(owner, paths->Full);
  ShowMessageText(owner, IDS_CLEARING_FAILED, NULL, NULL, NULL);
  return 0;
}

// A failure told by its Win32 error code first, then what it concerns.
static DWORD ShowWin32Failure(HWND owner, enum MessageId id, DWORD code, const WCHAR *path, const WCHAR *other) {
  WCHAR number[16] = {0};
  AppendDecimal(number, COUNT_OF(number), code);
  ShowMessageText(owner, id, number, path, other);
  return 0;
}

// The payload was looked for in `folder` (null: the working directory could
// not be read whole).
static DWORD PayloadMissing(HWND owner, DWORD code, const WCHAR *folder) {
  return ShowWin32Failure(owner, folder != NULL ? IDS_NO_PAYLOAD : IDS_NO_WORKING_FOLDER, code, folder, NULL);
}

// The payload folder "Kestrova" in the working directory, with the two files
// every installation has: an empty or foreign folder would replace the
// earlier installation with nothing of use.
// The payload's folder in the working folder: "\Kestrova".
#define PAYLOAD_NAME_LENGTH 9

DWORD LocatePayload(HWND owner, struct TargetPaths *paths) {
  WCHAR file[RAW_PATH_LENGTH + 16];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, paths->WorkingFolder);
  DWORD attributes;

  // A working directory that does not fit leaves the buffer unset.
  if (length == 0 || length >= MAX_PATH || length + PAYLOAD_NAME_LENGTH >= MAX_PATH)
    return PayloadMissing(owner, length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE, NULL);
  while (length > 3 && (paths->WorkingFolder[length - 1] == L'\\')) paths->WorkingFolder[--length] = 0;
  if (paths->WorkingFolder[0] == L'\\' && paths->WorkingFolder[1] == L'\\') {
    CopyToPath(paths->Payload, COUNT_OF(paths->Payload), L"\\\\?\\UNC");
    AppendToPath(paths->Payload, COUNT_OF(paths->Payload), paths->WorkingFolder + 1);
  } else {
    CopyToPath(paths->Payload, COUNT_OF(paths->Payload), L"\\\\?\\");
    AppendToPath(paths->Payload, COUNT_OF(paths->Payload), paths->WorkingFolder);
  }
  if (length > 3) AppendToPath(paths->Payload, COUNT_OF(paths->Payload), L"\\");
  AppendToPath(paths->Payload, COUNT_OF(paths->Payload), L"Kestrova");
  attributes = GetFileAttributesW(paths->Payload);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return PayloadMissing(owner, ERROR_PATH_NOT_FOUND, paths->WorkingFolder);
  for (int i = 0; i < 2; i++) {
    CopyToPath(file, COUNT_OF(file), paths->Payload);
    AppendToPath(file, COUNT_OF(file), i == 0 ? L"\\chrome.exe" : L"\\uninstall.exe");
    attributes = GetFileAttributesW(file);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return PayloadMissing(owner, ERROR_FILE_NOT_FOUND, paths->WorkingFolder);
  }
  LogText("payload", ShownPath(paths->Payload));
  return 1;
}

// What stands at one of the installation's own paths must be a folder of
// Kestrova's to be touched at all.
static DWORD ProveFolder(HWND owner, const WCHAR *path, DWORD attributes, int form, const struct TargetPaths *paths,
                         struct Meter *meter, DWORD *inUse) {
  WCHAR shown[RAW_PATH_LENGTH] = {0};
  CopyToPath(shown, COUNT_OF(shown), path);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RefuseLink(owner, ShownPath(shown));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return RefuseFolder(owner, IDS_IS_A_FILE, ShownPath(shown), NULL);
  }
  return ProveKestrova(owner, path, form == STAGED_FORM, paths, meter, inUse);
}

// `keep`: an earlier installation beside the target, whose entries not
// Kestrova's go into the installation at the target; a copy of the run's
// own holds none. `meter` (or null) measures its entries.
static DWORD DeleteFolder(struct TargetPaths *paths, const WCHAR *path, DWORD keep, struct Meter *meter) {
  WCHAR tree[TREE_PATH_LENGTH] = {0};
  CopyToPath(tree, COUNT_OF(tree), path);
  paths->Kept.Target = paths->Target;
  return DeleteTree(tree, (DWORD)lstrlenW(tree), paths->Payload, keep ? &paths->Kept : NULL, meter);
}

static void FormPath(WCHAR *path, const struct TargetPaths *paths, int form) {
  CopyToPath(path, RAW_PATH_LENGTH, paths->Target);
  AppendForm(path, RAW_PATH_LENGTH, form);
}

// Everything at the installation's paths is proven Kestrova's before any of
// it changes: the target, a copy a run cut short left staged, and the
// earlier installations left set aside. A refusal of any changes nothing.
DWORD ExamineTarget(HWND owner, struct TargetPaths *paths, struct Meter *meter) {
  WCHAR path[RAW_PATH_LENGTH];
  WCHAR payload[TREE_PATH_LENGTH] = {0};
  DWORD inUse = 0;

  // Only a window shows how far the proof and the copy are. The earlier
  // installation's entries are not known before they are walked: the
  // payload's stand for them, and the bar moves from 10 to 20.
  CopyToPath(payload, TREE_PATH_LENGTH, paths->Payload);
  BeginMeasure(meter, 10, 20, 0);
  /* result not examined: a listing that fails leaves the bar still, and fails the copy too */
  if (meter->Watch != NULL) MeasureTree(payload, (DWORD)lstrlenW(payload), &paths->PayloadSize, meter);
  meter->Total = paths->PayloadSize.Entries;
  paths->Present = 0;
  for (int form = 0; form < FORMS; form++) {
    DWORD attributes;
    DWORD used = 0;
    int presence;
    FormPath(path, paths, form);
    presence = Presence(owner, path, &attributes);
    if (presence < 0) return 0;
    if (!presence) continue;
    if (!ProveFolder(owner, path, attributes, form, paths, meter, &used)) return 0;
    // The target's own entries are what the delete after the swap walks.
    if (form == 0) paths->Examined = meter->Done;
    // What is replaced must not be in use: the target, or with none there
    // the earlier installation that goes back in its place.
    if (form != STAGED_FORM && !(paths->Present & ~(1u << STAGED_FORM))) inUse |= used;
    paths->Present |= 1u << form;
  }
  if (inUse) {
    LogNote("target guard", "a file of the earlier installation is in use");
    return ClearingFailed(owner, paths, ERROR_SHARING_VIOLATION);
  }
  LogNote("target guard", paths->Present & 1 ? "an earlier installation of Kestrova" : "nothing there yet");
  return 1;
}

// A run cut short leaves the earlier installation set aside, the new one
// staged, or both. With none at the target the first installation set aside
// goes back there; every other one is deleted, or left for a later run when
// it cannot be, and what was staged goes. The earlier installation is then
// set aside under the first name free. The window answers meanwhile, the
// bar staying within the proof's range.
DWORD RecoverEarlierRun(HWND owner, struct TargetPaths *paths, struct Meter *meter) {
  int freeForm = 0;
  DWORD left = 0;  // why the last one set aside that could not go stays
  for (int form = FIRST_ASIDE; form < FORMS; form++) {
    DWORD code = 0;
    FormPath(paths->Aside, paths, form);
    if (!(paths->Present & (1u << form))) {
      if (!freeForm) freeForm = form;
      continue;
    }
    if (!(paths->Present & 1)) {
      code = MoveFileExW(paths->Aside, paths->Target, 0) ? 0 : GetLastError();
      LogStep("recovery: the installation set aside goes back", code == 0, code);
      if (code != 0) return ClearingFailed(owner, paths, code);
      paths->Present |= 1;
    } else {
      code = DeleteFolder(paths, paths->Aside, 1, meter);
      LogStep("recovery: the earlier installation set aside is deleted", code == 0, code);
      if (code != 0) left = code;
    }
    if (code == 0 && !freeForm) freeForm = form;
  }
  if (paths->Present & (1u << STAGED_FORM)) {
    DWORD code = DeleteFolder(paths, paths->Staged, 0, meter);
    LogStep("recovery: a copy left staged is deleted", code == 0, code);
    if (code != 0) return ClearingFailed(owner, paths, code);
  }
  if (!freeForm) return ClearingFailed(owner, paths, left);
  FormPath(paths->Aside, paths, freeForm);
  return 1;
}

// The copy into the target failed at `rest`, the path of an entry within it
// (empty: at none in particular): for the user's rights, for the space on the
// drive, which the size of the payload at `source` tells, or otherwise.
static DWORD CopyFailed(HWND owner, struct TargetPaths *paths, DWORD code, WCHAR *source, const WCHAR *rest) {
  WCHAR needed[16] = {0};
  WCHAR file[MAX_PATH + TREE_PATH_LENGTH] = {0};
  struct TreeSize size;
  if (IsDenied(code)) return RefuseWrite(owner, paths->Full);
  if (source != NULL && (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL)) {
    /* result not examined: a listing that fails tells what it counted */
    MeasureTree(source, (DWORD)lstrlenW(source), &size, NULL);
    AppendDecimal(needed, COUNT_OF(needed), (DWORD)((size.Bytes + 0xFFFFF) >> 20));
    return ShowWin32Failure(owner, IDS_DISK_FULL, code, paths->Full, needed);
  }
  // The entry's path within the installation, where it would have been.
  CopyToPath(file, COUNT_OF(file), paths->Full);
  /* result not examined: the message shows no more of it */
  AppendToPath(file, COUNT_OF(file), rest);
  return ShowWin32Failure(owner, IDS_COPY_FAILED, code, file, NULL);
}

// The payload is copied into the staged folder, the window answering
// meanwhile, and its record written last. A failure, or the user's cancel,
// deletes what was staged and nothing else.
DWORD TransferPayload(HWND owner, struct TargetPaths *paths, struct Meter *meter) {
  WCHAR source[TREE_PATH_LENGTH] = {0};
  WCHAR destination[TREE_PATH_LENGTH] = {0};
  struct RecordWriter record;
  struct Record written = {NULL};
  DWORD code = MakeParentFolders(paths->Staged);

  CopyToPath(source, COUNT_OF(source), paths->Payload);
  CopyToPath(destination, COUNT_OF(destination), paths->Staged);
  if (code == 0 && !CreateDirectoryW(paths->Staged, NULL)) code = GetLastError();
  if (code == 0) {
    // A payload holding the record's name is broken: its copy fails there.
    code = StartRecord(&record, paths->Staged);
    if (code == 0) {
      // The bar moves from 20 to 50 with the bytes copied.
      BeginMeasure(meter, 20, 50, paths->PayloadSize.Bytes);
      code = CopyTree(source, (DWORD)lstrlenW(source), destination, (DWORD)lstrlenW(destination), paths->FullLength,
                      &record, meter);
      code = FinishRecord(&record, paths->Staged, code, &written);
      FreeRecord(&written);
    }
    /* result not examined: what stays behind goes on the next run */
    if (code != 0) DeleteFolder(paths, paths->Staged, 0, NULL);
  }
  // The user asked for it: nothing to report, and the earlier installation is as it was.
  if (meter->Cancelled) {
    LogNote("copy", "cancelled; the staged copy is deleted");
    return 0;
  }
  LogStep("copy", code == 0, code);
  if (code != 0) return CopyFailed(owner, paths, code, source, destination + lstrlenW(paths->Staged));
  return 1;
}

// The swap: two renames within one folder. Only a rename of the earlier
// installation can fail for its files being in use, and then nothing has
// changed; a failed second rename puts the earlier installation back.
DWORD ReplaceTarget(HWND owner, struct TargetPaths *paths, struct Meter *meter) {
  DWORD targetExists = paths->Present & 1;
  if (targetExists && !MoveFileExW(paths->Target, paths->Aside, 0)) {
    DWORD code = GetLastError();
    LogStep("swap: the earlier installation is set aside", 0, code);
    /* result not examined: what stays behind goes on the next run */
    DeleteFolder(paths, paths->Staged, 0, NULL);
    return ClearingFailed(owner, paths, code);
  }
  if (!MoveFileExW(paths->Staged, paths->Target, 0)) {
    DWORD code = GetLastError();
    LogStep("swap: the new installation takes its place", 0, code);
    /* results not examined: the next run puts back what stays aside */
    if (targetExists) MoveFileExW(paths->Aside, paths->Target, 0);
    DeleteFolder(paths, paths->Staged, 0, NULL);
    return CopyFailed(owner, paths, code != 0 ? code : ERROR_WRITE_FAULT, NULL, L"");
  }
  LogStep("swap", 1, 0);
  ShowProgress(meter->Watch, 50);
  // The new installation is in place, and takes in what of the earlier one
  // is not Kestrova's; an earlier one that cannot be deleted now is deleted
  // by the next run. The bar moves from 50 to 60 with the entries the
  // proof met.
  if (targetExists) {
    DWORD code;
    BeginMeasure(meter, 50, 60, paths->Examined);
    code = DeleteFolder(paths, paths->Aside, 1, meter);
    LogStep("the earlier installation is deleted", code == 0, code);
  }
  return 1;
}
