// Target preparation and payload transfer: the only steps whose failure stops
// an installation. The installer clears the target folder before copying, so
// it first makes sure the folder is one it may clear and that the payload is
// there to copy: a refusal must never cost the user any data.
#include "install/install.h"
#include "install/text.h"
#include "platform/shell.h"
#include "platform/window.h"

static const WCHAR SetupCaption[] = L"Kestrova Setup";

void ShowWin32Error(HWND owner, DWORD code) {
  WCHAR *text = FormatWin32Error(code);
  if (text == NULL) {
    MessageBoxA(owner, "Failed to allocate memory.", "Kestrova Setup", MB_ICONERROR);
    return;
  }
  MessageBoxW(owner, text, L"Error", MB_ICONERROR);
  HeapFree(GetProcessHeap(), 0, text);
}

// --- The guard -----------------------------------------------------------------

static int IsSeparator(WCHAR c) { return c == L'\\' || c == L'/'; }

// How many folder names an absolute path has below its drive or share root,
// after "." and ".." and the trailing dots and blanks Windows drops; -1 when
// the text is not an absolute path (X:\... or \\server\share\...).
static int NamesBelowRoot(const WCHAR *path) {
  const WCHAR *p;
  int depth = 0;
  if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
      IsSeparator(path[2])) {
    p = path + 3;
  } else if (IsSeparator(path[0]) && IsSeparator(path[1])) {
    p = path + 2;
    for (int part = 0; part < 2; part++) {  // server, then share
      const WCHAR *start = p;
      while (*p != 0 && !IsSeparator(*p)) p++;
      if (p == start) return -1;
      if (*p != 0) p++;
    }
  } else {
    return -1;
  }
  while (*p != 0) {
    const WCHAR *start = p;
    while (*p != 0 && !IsSeparator(*p)) p++;
    const WCHAR *end = p;
    while (end > start && (end[-1] == L'.' || end[-1] == L' ')) end--;
    int dots = 0;
    for (const WCHAR *q = start; q < p && *q == L'.'; q++) dots++;
    if (dots == 2 && p - start == 2) {
      if (depth > 0) depth--;
    } else if (end > start) {
      depth++;
    }
    if (*p != 0) p++;
  }
  return depth;
}

static DWORD RefuseTarget(HWND owner, const WCHAR *before, const WCHAR *TargetFolder, const WCHAR *after) {
  WCHAR text[1024] = {0};
  WCHAR shown[264] = {0};
  CopyToPath(shown, 261, TargetFolder);
  if (lstrlenW(TargetFolder) > 260) AppendToPath(shown, 264, L"...");
  CopyToPath(text, 1024, before);
  AppendToPath(text, 1024, shown);
  AppendToPath(text, 1024, after);
  MessageBoxW(owner, text, SetupCaption, MB_OK | MB_ICONERROR);
  return 0;
}

// Whether the folder's top level looks like Kestrova's: empty, an earlier
// installation of any version (it has chrome.exe), or the remains of an
// interrupted copy (only names the payload has too).
static DWORD HoldsOnlyKestrova(const WCHAR *TargetFolder, const WCHAR *PayloadFolder) {
  WCHAR pattern[MAX_PATH + 4] = {0};
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD foreign = 0;
  DWORD length = (DWORD)lstrlenW(TargetFolder);

  CopyToPath(pattern, MAX_PATH + 4, TargetFolder);
  if (length > 0 && IsSeparator(TargetFolder[length - 1])) {
    AppendToPath(pattern, MAX_PATH + 4, L"*");
  } else {
    AppendToPath(pattern, MAX_PATH + 4, L"\\*");
  }
  find = FindFirstFileW(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    WCHAR inPayload[MAX_PATH] = {0};
    if (lstrcmpW(entry.cFileName, L".") == 0 || lstrcmpW(entry.cFileName, L"..") == 0) continue;
    if (lstrcmpiW(entry.cFileName, L"chrome.exe") == 0 && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      FindClose(find);
      return 1;
    }
    CopyToPath(inPayload, MAX_PATH, PayloadFolder);
    AppendToPath(inPayload, MAX_PATH, L"\\");
    if (AppendToPath(inPayload, MAX_PATH, entry.cFileName) != STRSAFE_OK ||
        GetFileAttributesW(inPayload) == INVALID_FILE_ATTRIBUTES) {
      foreign = 1;
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return !foreign;
}

DWORD CheckTarget(HWND owner, const WCHAR *TargetFolder, const WCHAR *PayloadFolder) {
  DWORD attributes;
  int names;

  if (TargetFolder[0] == 0) {
    return RefuseTarget(owner, L"No installation folder was given.", L"",
                        L" Please enter the full path of a folder for Kestrova, for example "
                        L"C:\\Program Files\\Kestrova, and try again.");
  }
  if (lstrlenW(TargetFolder) >= MAX_PATH) {
    return RefuseTarget(owner, L"The installation folder \"", TargetFolder,
                        L"\" is too long: Windows paths must stay below 260 characters. "
                        L"Please choose a shorter path and try again.");
  }
  names = NamesBelowRoot(TargetFolder);
  if (names < 0) {
    return RefuseTarget(owner, L"The installation folder \"", TargetFolder,
                        L"\" is not a full path. Please enter a path that starts with a drive letter, "
                        L"for example C:\\Program Files\\Kestrova, and try again.");
  }
  if (names == 0) {
    return RefuseTarget(owner, L"\"", TargetFolder,
                        L"\" is the root of a drive or share. Kestrova Setup empties the installation "
                        L"folder before copying, so Kestrova needs a folder of its own, for example "
                        L"C:\\Program Files\\Kestrova. Please choose one and try again.");
  }
  attributes = GetFileAttributesW(TargetFolder);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return RefuseTarget(owner, L"\"", TargetFolder,
                        L"\" is a file, not a folder. Kestrova Setup will not delete it. "
                        L"Please choose a folder for Kestrova and try again.");
  }
  if (!HoldsOnlyKestrova(TargetFolder, PayloadFolder)) {
    return RefuseTarget(owner, L"The folder \"", TargetFolder,
                        L"\" holds files that are not part of Kestrova. Kestrova Setup empties the "
                        L"installation folder before copying and will not delete them. Please choose "
                        L"a new or empty folder, or the folder of an earlier Kestrova installation, "
                        L"and try again.");
  }
  return 1;
}

// The payload folder "Kestrova" in the working directory, checked before
// anything is deleted. SourceList receives its path.
DWORD LocatePayload(HWND owner, WCHAR *SourceList) {
  DWORD length = GetCurrentDirectoryW(MAX_PATH, SourceList);
  DWORD attributes;
  // Room the copy source needs after the folder: "\*" from Vista on.
  DWORD wildcard = LOBYTE(LOWORD(GetVersion())) >= 6 ? 2 : 0;

  if (length == 0) {
    ShowWin32Error(owner, GetLastError());
    return 0;
  }
  // A working directory that does not fit leaves the buffer unset; the copy
  // would then read from the drive's root.
  if (length >= MAX_PATH || AppendToPath(SourceList, MAX_PATH, L"\\Kestrova") != STRSAFE_OK ||
      (DWORD)lstrlenW(SourceList) + wildcard > MAX_PATH - 1) {
    ShowWin32Error(owner, ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  attributes = GetFileAttributesW(SourceList);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ShowWin32Error(owner, ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return 1;
}

// --- Clearing and copying -------------------------------------------------------

static DWORD ClearingFailed(HWND owner) {
  MessageBoxW(owner,
              L"Clearing of target directory failed. Kestrova is likely running or a file permission "
              L"issue is occurring.\nCheck Task Manager's Processes tab for instances of chrome.exe, "
              L"close them and try again.",
              SetupCaption, MB_OK);
  return 0;
}

DWORD ClearTarget(HWND owner, const WCHAR *TargetFolder, WCHAR *TargetList) {
  SHFILEOPSTRUCTW operation = {0};

  CopyToPath(TargetList, MAX_PATH, TargetFolder);
  if (GetFileAttributesW(TargetFolder) == INVALID_FILE_ATTRIBUTES) return 1;

  operation.wFunc = FO_DELETE;
  operation.pFrom = TargetList;  // the second terminator stays from the zero fill
  operation.fFlags = FOF_NO_UI;
  if (SHFileOperationW(&operation) != 0) return ClearingFailed(owner);

  // The delete may report success and leave the folder behind, with files
  // still in use; only "not empty" counts as a failure here.
  SetLastError(0);
  /* result not examined: normally the folder is already gone */
  RemoveDirectoryW(TargetFolder);
  if (GetLastError() == ERROR_DIR_NOT_EMPTY) return ClearingFailed(owner);
  return 1;
}

DWORD TransferPayload(HWND owner, WCHAR *TargetList, WCHAR *SourceList) {
  SHFILEOPSTRUCTW operation = {0};
  int result;
  DWORD code;

  // From Vista on the payload's entries are copied into the target; before,
  // the payload folder itself is copied to the target's name, which the
  // clearing freed. Either way the target holds the payload's content.
  if (LOBYTE(LOWORD(GetVersion())) >= 6) {
    /* fits: checked before clearing */
    AppendToPath(SourceList, MAX_PATH, L"\\*");
  }
  operation.wFunc = FO_COPY;
  operation.pFrom = SourceList;
  operation.pTo = TargetList;
  operation.fFlags = FOF_NO_UI;
  result = SHFileOperationW(&operation);
  if (result != 0) {
    code = GetLastError();
    // The shell does not always set a last error; "code 0" would read as success.
    if (code == 0) code = (DWORD)result;
    ShowWin32Error(owner, code);
    return 0;
  }
  return 1;
}
