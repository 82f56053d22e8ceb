// The guard: before anything is deleted, the installer proves that the
// folder is one it may clear. Any doubt refuses: a refusal costs the user a
// second try, a wrong delete costs them their files.
#include "install/guard.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "install/install.h"
#include "platform/shell.h"
#include "platform/registry.h"
#include "registration/lookup.h"
#include "registration/registration.h"

static DWORD RefuseUnreadable(HWND owner, const WCHAR *path, DWORD code);

// A refusal names the folder (and what it concerns, when `other` is given)
// and says what to do.
DWORD RefuseFolder(HWND owner, enum MessageId id, const WCHAR *path, const WCHAR *other) {
  LogNote("target guard", "refused");
  ShowMessageText(owner, id, path, other, NULL);
  return 0;
}

DWORD IsDenied(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_ELEVATION_REQUIRED;
}

// How to go on without the rights: as administrator, or in a folder of the
// user's own, which the message gives as the example.
DWORD RefuseWrite(HWND owner, const WCHAR *folder) {
  WCHAR own[MAX_PATH] = {0};
  /* result not examined: without the user's folder the example is empty */
  GetOwnFolder(own);
  return RefuseFolder(owner, IDS_NO_RIGHT_TO_WRITE, folder, own);
}

// The right to add an uninstall entry for the machine tells: only whoever
// may change HKEY_LOCAL_MACHINE has it.
DWORD MayInstallForAllUsers() {
  WCHAR path[MAX_PATH] = {0};
  HKEY key;
  LSTATUS status;
  AppendAscii(path, COUNT_OF(path), UNINSTALL_KEYS);
  status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_CREATE_SUB_KEY, &key);
  /* result not examined: the key was only opened to learn the rights */
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return !IsDenied((DWORD)status);
}

DWORD CheckScope(HWND owner, DWORD perUser) {
  WCHAR own[MAX_PATH] = {0};
  if (perUser || MayInstallForAllUsers()) return 1;
  /* result not examined: without the user's folder the example is empty */
  GetOwnFolder(own);
  return RefuseFolder(owner, IDS_ALL_USERS_RIGHTS, own, NULL);
}

DWORD RefuseLink(HWND owner, const WCHAR *shown) { return RefuseFolder(owner, IDS_LINK, shown, NULL); }

static DWORD IsSeparator(WCHAR c) { return c == L'\\' || c == L'/'; }

// Names Windows gives to devices in every folder: "C:\Kestrova\NUL" is no
// folder, whatever follows the name's first dot.
static DWORD IsDeviceName(const WCHAR *name, DWORD length) {
  static const WCHAR *const Devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
  WCHAR base[8] = {0};
  DWORD end = 0;
  while (end < length && name[end] != L'.') end++;
  while (end > 0 && name[end - 1] == L' ') end--;
  if (end == 0 || end > 7) return 0;
  for (DWORD i = 0; i < end; i++) base[i] = name[i];
  for (DWORD i = 0; i < COUNT_OF(Devices); i++)
    if (lstrcmpiW(base, Devices[i]) == 0) return 1;
  // COM1 to COM9 and LPT1 to LPT9.
  if (end != 4 || base[3] < L'1' || base[3] > L'9') return 0;
  base[3] = 0;
  return lstrcmpiW(base, L"COM") == 0 || lstrcmpiW(base, L"LPT") == 0;
}

// What is wrong with the names of a target text, as the message that says
// so; IDS_NONE when nothing is. Every name is checked as typed: Windows would drop a
// trailing dot or blank, apply "." and "..", or open a device, so the folder
// cleared would not be the folder named.
static enum MessageId BadName(const WCHAR *text) {
  const WCHAR *p = text;
  // Past the volume's "X:" or "\\" (the server and share are names too).
  if ((IsSeparator(p[0]) && IsSeparator(p[1])) || (p[0] != 0 && p[1] == L':')) p += 2;
  while (*p != 0) {
    const WCHAR *start;
    DWORD length;
    while (IsSeparator(*p)) p++;
    start = p;
    for (; *p != 0 && !IsSeparator(*p); p++) {
      if (*p < 0x20 || *p == L'<' || *p == L'>' || *p == L':' || *p == L'"' || *p == L'|' || *p == L'?' || *p == L'*')
        return IDS_FOLDER_CHARACTER;
    }
    length = (DWORD)(p - start);
    if (length == 0) continue;
    if (start[length - 1] == L'.' || start[length - 1] == L' ') return IDS_FOLDER_DOT_OR_BLANK;
    if (IsDeviceName(start, length)) return IDS_FOLDER_DEVICE;
  }
  return IDS_NONE;
}

// The raw form of a full path: "\\?\C:\..." or "\\?\UNC\server\share\...".
static void MakeRaw(WCHAR *raw, const WCHAR *full) {
  if (IsSeparator(full[0]) && IsSeparator(full[1])) {
    CopyToPath(raw, RAW_PATH_LENGTH, L"\\\\?\\UNC");
    AppendToPath(raw, RAW_PATH_LENGTH, full + 1);
  } else {
    CopyToPath(raw, RAW_PATH_LENGTH, L"\\\\?\\");
    AppendToPath(raw, RAW_PATH_LENGTH, full);
  }
}

// How many folder names a full path has below its drive or share.
static DWORD NamesBelowRoot(const WCHAR *full) {
  DWORD names = 0;
  DWORD separators = 0;
  const WCHAR *p = full;
  DWORD share = IsSeparator(full[0]) && IsSeparator(full[1]);
  if (share) p += 2;
  for (; *p != 0; p++) {
    if (!IsSeparator(*p)) continue;
    separators++;
    if (p[1] != 0 && !IsSeparator(p[1]) && separators > share) names++;
  }
  return names;
}

DWORD IsWithin(const WCHAR *inner, const WCHAR *outer) {
  WCHAR head[MAX_PATH] = {0};
  DWORD length = (DWORD)lstrlenW(outer);
  if ((DWORD)lstrlenW(inner) < length) return 0;
  CopyToPath(head, length + 1, inner);
  if (lstrcmpiW(head, outer) != 0) return 0;
  return inner[length] == 0 || IsSeparator(inner[length]) || IsSeparator(outer[length - 1]);
}

// The full path Windows reads a text as, without a separator at its end (a
// drive's root keeps its own); empty when it cannot be read.
static void FullText(const WCHAR *text, WCHAR *out) {
  DWORD length = GetFullPathNameW(text, MAX_PATH, out, NULL);
  if (length >= MAX_PATH) length = 0;
  out[length] = 0;
  while (length > 3 && IsSeparator(out[length - 1])) out[--length] = 0;
}

// The volume and index of what stands at a path, whichever name, link or
// drive letter reaches it: 0, or the Win32 error that kept it unknown.
static DWORD Identity(const WCHAR *path, DWORD *id) {
  BY_HANDLE_FILE_INFORMATION information = {0};
  HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, NULL);
  DWORD known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
  DWORD code = known ? 0 : GetLastError();
  /* result not examined: the handle was only asked */
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  id[0] = information.dwVolumeSerialNumber;
  id[1] = information.nFileIndexHigh;
  id[2] = information.nFileIndexLow;
  // A failure that gives no reason is no identity either.
  return known || code != 0 ? code : ERROR_INVALID_DATA;
}

static DWORD IsSameId(const DWORD *a, const DWORD *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The first path where something stands that could not be identified, and
// why. Under another name it may be the very folder it is compared with:
// once nothing else has refused the target, it is refused for this.
struct Doubt {
  DWORD Code;
  WCHAR Path[FORM_PATH_LENGTH];
};

// The name of a machine ("\\server", above its shares) or of a device
// ("\\.\NUL", as Windows reads "C:\Logs\NUL"; "\\?\C:"): no folder, and in none.
static DWORD IsMachineOrDevice(const WCHAR *path) {
  if (!IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  path += 2;
  if ((path[0] == L'.' || path[0] == L'?') && IsSeparator(path[1])) path += 2;
  for (; *path != 0; path++)
    if (IsSeparator(*path)) return 0;
  return 1;
}

// 1 when what stands at the path is identified. Only a path that reaches no
// folder leaves no doubt: nothing there, a name Windows does not allow, one
// too long to open (every folder these checks compare has a shorter one), a
// machine or a device.
static DWORD IsKnown(const WCHAR *path, DWORD *id, struct Doubt *doubt) {
  DWORD code = Identity(path, id);
  if (code == 0) return 1;
  if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_INVALID_NAME &&
      code != ERROR_FILENAME_EXCED_RANGE && !IsMachineOrDevice(path) && doubt->Code == 0) {
    doubt->Code = code;
    CopyToPath(doubt->Path, COUNT_OF(doubt->Path), path);
  }
  return 0;
}

// What stands at a path and at each folder above it that can be opened,
// nearest first, each by its identity.
#define CHAIN_LENGTH 32
struct Chain {
  DWORD Count;
  DWORD Ids[CHAIN_LENGTH][3];
};

static void ChainOf(const WCHAR *full, struct Chain *chain, struct Doubt *doubt) {
  WCHAR path[MAX_PATH];
  CopyToPath(path, MAX_PATH, full);
  chain->Count = 0;
  for (WCHAR *end = path + lstrlenW(path);;) {
    if (chain->Count < CHAIN_LENGTH && IsKnown(path, chain->Ids[chain->Count], doubt)) chain->Count++;
    // Up to the folder above: "C:\" keeps its separator, "\\server" is none.
    while (end > path && !IsSeparator(end[-1])) end--;
    if (end - path > 3) {
      end--;
    } else if (end - path != 3 || path[1] != L':' || *end == 0) {
      return;
    }
    *end = 0;
    if (IsMachineOrDevice(path)) return;
  }
}

// Whether `inner` (a full path, and the chain of what stands there) is
// `outer` or lies inside it: by their texts, or by what `outer` is, when it
// is what stands at `inner` or at a folder above it. Another drive letter or
// share for the same folder (subst, a share mapped twice), an 8.3 name or a
// link then tells the same as the text.
static DWORD IsHolding(const WCHAR *outer, const WCHAR *inner, const struct Chain *chain, struct Doubt *doubt) {
  DWORD id[3];
  if (IsWithin(inner, outer)) return 1;
  if (!IsKnown(outer, id, doubt)) return 0;
  for (DWORD i = 0; i < chain->Count; i++)
    if (IsSameId(chain->Ids[i], id)) return 1;
  return 0;
}

void AppendForm(WCHAR *path, DWORD capacity, int form) {
  if (form == 0) return;
  AppendAscii(path, capacity, form == STAGED_FORM ? ".kestrova-new" : ".kestrova-old");
  if (form > FIRST_ASIDE) AppendDecimal(path, capacity, (DWORD)(form - FIRST_ASIDE));
}

// The folders Windows and the shell keep, for itself, for every program or
// for the user: a target that is one or holds one would replace it with
// Kestrova, however empty it is now. Those the running Windows lacks are
// passed over; the system folders and the fonts lie in the Windows folder, and
// a 32-bit program's Program Files is the x86 one.
static const BYTE SystemFolders[] = {
    CSIDL_WINDOWS,        CSIDL_PROGRAM_FILES,           CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROFILE,        CSIDL_DESKTOPDIRECTORY,        CSIDL_PERSONAL,
    CSIDL_APPDATA,        CSIDL_LOCAL_APPDATA,           CSIDL_STARTMENU,
    CSIDL_PROGRAMS,       CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS,
    CSIDL_COMMON_APPDATA, CSIDL_COMMON_STARTMENU,        CSIDL_COMMON_PROGRAMS,
};
#define SYSTEM_FOLDERS (COUNT_OF(SystemFolders))

// The temp folder comes last. Nothing may lie inside the Windows folder,
// which comes first; a target that holds another such folder holds it as
// an entry, which no proof of Kestrova's passes.
static DWORD CheckSystemFolders(HWND owner, const WCHAR *targetFolder, const WCHAR *full, const struct Chain *target,
                                struct Doubt *doubt) {
  DWORD own[3];
  DWORD known = IsKnown(full, own, doubt);
  for (DWORD i = 0; i <= SYSTEM_FOLDERS; i++) {
    WCHAR folder[MAX_PATH] = {0};
    DWORD id[3];
    DWORD length;
    if (i < SYSTEM_FOLDERS) {
      if (FAILED(SHGetFolderPathW(NULL, SystemFolders[i] | CSIDL_FLAG_DONT_VERIFY, NULL, SHGFP_TYPE_CURRENT, folder)))
        continue;
    } else if (GetTempPathW(COUNT_OF(folder), folder) >= MAX_PATH) {
      continue;
    }
    // The temp folder ends in a separator, and only that one.
    length = (DWORD)lstrlenW(folder);
    if (i == SYSTEM_FOLDERS && length > 3) folder[--length] = 0;
    if (length != 0 && (IsWithin(folder, full) || (known && IsKnown(folder, id, doubt) && IsSameId(id, own)) ||
                        (i == 0 && IsHolding(folder, full, target, doubt)))) {
      return RefuseFolder(owner, IDS_FOLDER_SYSTEM, targetFolder, folder);
    }
  }
  return 1;
}

// What is wrong with the target as typed, as the message that says so;
// IDS_NONE when nothing is. Fills the full path and the raw forms on the way.
static enum MessageId TargetProblem(const WCHAR *folder, struct TargetPaths *paths) {
  const WCHAR *p = folder;
  DWORD length = (DWORD)lstrlenW(folder);
  // "\\?\" and "\\.\" reach past everything Windows checks in a path.
  if (IsSeparator(p[0]) && IsSeparator(p[1]) && (p[2] == L'?' || p[2] == L'.') && IsSeparator(p[3]))
    return IDS_FOLDER_FORM;
  if (length >= MAX_PATH) return IDS_FOLDER_TOO_LONG;
  if (!((p[0] != 0 && p[1] == L':' && IsSeparator(p[2])) || (IsSeparator(p[0]) && IsSeparator(p[1]))))
    return IDS_FOLDER_NOT_FULL;
  enum MessageId bad = BadName(folder);
  if (bad != IDS_NONE) return bad;
  length = GetFullPathNameW(folder, COUNT_OF(paths->Full), paths->Full, NULL);
  if (length == 0 || length >= MAX_PATH) return IDS_FOLDER_NOT_FULL;
  while (length > 3 && IsSeparator(paths->Full[length - 1])) paths->Full[--length] = 0;
  paths->FullLength = length;
  if (NamesBelowRoot(paths->Full) == 0) return IDS_FOLDER_ROOT;
  // The new installation is staged beside the target under a longer name.
  if (length + STAGED_ENDING_LENGTH >= MAX_PATH) return IDS_FOLDER_TOO_LONG;
  MakeRaw(paths->Target, paths->Full);
  CopyToPath(paths->Staged, COUNT_OF(paths->Staged), paths->Target);
  AppendForm(paths->Staged, COUNT_OF(paths->Staged), STAGED_FORM);
  return IDS_NONE;
}

// Whether the target, in any of its forms, and the folder the installer was
// started from overlap: clearing it would delete the payload and the font
// before they are copied.
static DWORD OverlapsWorkingFolder(const struct TargetPaths *paths, const struct Chain *target, struct Doubt *doubt) {
  struct Chain working;
  ChainOf(paths->WorkingFolder, &working, doubt);
  for (int form = 0; form < FORMS; form++) {
    WCHAR own[FORM_PATH_LENGTH] = {0};
    CopyToPath(own, COUNT_OF(own), paths->Full);
    AppendForm(own, COUNT_OF(own), form);
    // Each form lies beside the target: inside the working folder only
    // when the target does, or when it is that folder.
    if (IsWithin(own, paths->WorkingFolder) || IsHolding(own, paths->WorkingFolder, &working, doubt) ||
        (form == 0 && IsHolding(paths->WorkingFolder, own, target, doubt)))
      return 1;
  }
  return 0;
}

DWORD CheckTarget(HWND owner, const WCHAR *targetFolder, struct TargetPaths *paths) {
  struct Chain target;
  struct Doubt doubt = {0};
  enum MessageId problem;

  if (targetFolder[0] == 0) return RefuseFolder(owner, IDS_NO_FOLDER, NULL, NULL);
  problem = TargetProblem(targetFolder, paths);
  if (problem != IDS_NONE) return RefuseFolder(owner, problem, targetFolder, NULL);
  ChainOf(paths->Full, &target, &doubt);
  if (OverlapsWorkingFolder(paths, &target, &doubt))
    return RefuseFolder(owner, IDS_FOLDER_HOLDS_PAYLOAD, targetFolder, paths->WorkingFolder);
  if (!CheckSystemFolders(owner, targetFolder, paths->Full, &target, &doubt)) return 0;
  return doubt.Code == 0 ? 1 : RefuseUnreadable(owner, doubt.Path, doubt.Code);
}

DWORD CheckLogPlace(HWND owner, const WCHAR *log, const WCHAR *target) {
  WCHAR full[MAX_PATH];
  WCHAR place[FORM_PATH_LENGTH];
  struct Chain chain;
  struct Doubt doubt = {0};
  if (log == NULL || log[0] == 0) return 1;
  FullText(log, full);
  ChainOf(full, &chain, &doubt);
  for (int i = 0; i < 2 + (target != NULL ? FORMS : 0); i++) {
    // Read against the working directory: the payload and the font.
    FullText(i == 0 ? L"Kestrova" : i == 1 ? L"NotoEmoji.ttf" : target, place);
    // A drive's root is refused as a target in its own words.
    if (i >= 2 && place[3] == 0) continue;
    if (i >= 2) AppendForm(place, COUNT_OF(place), i - 2);
    if (place[0] != 0 && IsHolding(place, full, &chain, &doubt)) {
      return RefuseFolder(owner, IDS_LOG_PLACE, log, place);
    }
  }
  return doubt.Code == 0 ? 1 : RefuseUnreadable(owner, doubt.Path, doubt.Code);
}

// Anything that cannot be read might be anything: it is not deleted.
static DWORD RefuseUnreadable(HWND owner, const WCHAR *path, DWORD code) {
  WCHAR shown[TREE_PATH_LENGTH] = {0};
  WCHAR number[16] = {0};
  AppendDecimal(number, COUNT_OF(number), code);
  CopyToPath(shown, COUNT_OF(shown), path);
  return RefuseFolder(owner, IDS_UNREADABLE, ShownPath(shown), number);
}

int Presence(HWND owner, const WCHAR *path, DWORD *attributes) {
  DWORD code;
  *attributes = GetFileAttributesW(path);
  if (*attributes != INVALID_FILE_ATTRIBUTES) return 1;
  code = GetLastError();
  // Only these mean that nothing stands there; anything else is a doubt.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return 0;
  RefuseUnreadable(owner, path, code);
  return -1;
}

// Whether the folder is the one the registration names, to say so in a
// refusal: the registration picks the folder the window proposes, and proves
// nothing about what it holds.
static DWORD IsRegistered(const WCHAR *folder) {
  WCHAR *found = FindExistingInstallation();
  DWORD a[3];
  DWORD b[3];
  DWORD registered;
  if (found == NULL) return 0;
  // Both exist: what they are tells, whatever their names.
  registered = Identity(found, a) == 0 && Identity(folder, b) == 0 && IsSameId(a, b);
  HeapFree(GetProcessHeap(), 0, found);
  return registered;
}

DWORD ProveKestrova(HWND owner, const WCHAR *folder, DWORD staged, const struct TargetPaths *paths, struct Meter *meter,
                    DWORD *inUse) {
  struct TreeReport report = {TREE_FINE};
  WCHAR path[TREE_PATH_LENGTH] = {0};
  const WCHAR *shown;
  const WCHAR *shownFolder;

  CopyToPath(path, TREE_PATH_LENGTH, folder);
  if (ExamineTree(path, (DWORD)lstrlenW(path), paths->Payload, staged, meter, &report)) {
    *inUse = report.InUse;
    return 1;
  }
  // The user asked for it: nothing to refuse, and nothing has changed.
  if (meter->Cancelled) {
    LogNote("target guard", "cancelled");
    return 0;
  }
  if (report.Problem == TREE_UNREADABLE) return RefuseUnreadable(owner, report.Where, report.Code);
  shown = ShownPath(report.Where);
  if (report.Problem == TREE_LINK) return RefuseLink(owner, shown);
  if (report.Problem == TREE_ODD_NAME) return RefuseFolder(owner, IDS_ODD_NAME, shown, NULL);
  // A registered folder's refusal says so first.
  shownFolder = ShownPath(path);
  return RefuseFolder(owner, IsRegistered(shownFolder) ? IDS_REGISTERED_FOREIGN : IDS_FOREIGN, shownFolder, shown);
}
