// The guard: before anything is deleted, the installer proves that the
// folder is one it may clear. Any doubt refuses: a refusal costs the user a
// second try, a wrong delete costs them their files.
#include "install/guard.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "registration/lookup.h"
#include "registration/registration.h"

// A path in a message: at most 260 characters of it, and "..." for the rest.
static void AppendShownPath(WCHAR *text, DWORD capacity, const WCHAR *path) {
  DWORD length = (DWORD)lstrlenW(text);
  if (length + MAX_PATH + 4 > capacity) return;
  CopyToPath(text + length, MAX_PATH + 1, path);
  if (lstrlenW(path) > MAX_PATH) AppendToPath(text, capacity, L"...");
}

#define MESSAGE_LENGTH (2 * MAX_PATH + 1024)

// A refusal names the folder (and what it concerns, when `other` is given)
// and says what to do.
DWORD RefuseFolder(HWND owner, const char *before, const WCHAR *path, const char *middle, const WCHAR *other,
                   const char *after) {
  WCHAR text[MESSAGE_LENGTH] = {0};
  AppendAscii(text, MESSAGE_LENGTH, before);
  AppendShownPath(text, MESSAGE_LENGTH, path);
  if (other != NULL) {
    AppendAscii(text, MESSAGE_LENGTH, middle);
    AppendShownPath(text, MESSAGE_LENGTH, other);
  }
  AppendAscii(text, MESSAGE_LENGTH, after);
  LogNote("target guard", "refused");
  ShowFailure(owner, text, L"Kestrova Setup", MB_OK | MB_ICONERROR);
  return 0;
}

DWORD RefuseLink(HWND owner, const WCHAR *shown) {
  return RefuseFolder(owner, "Kestrova Setup will not clear the folder: \"", shown, NULL, NULL,
                      "\" is a link to another place (a junction or a symbolic link), and clearing it could reach "
                      "files outside the folder. Please remove the link or choose another folder, and try again.");
}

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
  for (DWORD i = 0; i < sizeof Devices / sizeof Devices[0]; i++)
    if (lstrcmpiW(base, Devices[i]) == 0) return 1;
  // COM1 to COM9 and LPT1 to LPT9.
  if (end != 4 || base[3] < L'1' || base[3] > L'9') return 0;
  base[3] = 0;
  return lstrcmpiW(base, L"COM") == 0 || lstrcmpiW(base, L"LPT") == 0;
}

// What is wrong with the names of a target text, as a message's end; null
// when nothing is. Every name is checked as typed: Windows would drop a
// trailing dot or blank, apply "." and "..", or open a device, so the folder
// cleared would not be the folder named.
static const char *BadName(const WCHAR *text) {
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
        return "\" contains a character that Windows does not allow in folder names (such as * ? < > : \" or "
               "|). Please choose another name and try again.";
    }
    length = (DWORD)(p - start);
    if (length == 0) continue;
    if (start[length - 1] == L'.' || start[length - 1] == L' ')
      return "\" has a folder name that ends in a dot or a blank, or is \".\" or \"..\", which Windows "
             "would change. Please choose another name and try again.";
    if (IsDeviceName(start, length))
      return "\" uses a name that Windows keeps for a device (such as CON, NUL, COM1 or LPT1). Please "
             "choose another name and try again.";
  }
  return NULL;
}

// The raw form of a full path: "\\?\C:\..." or "\\?\UNC\server\share\...".
static void MakeRaw(WCHAR *raw, const WCHAR *full, const WCHAR *suffix) {
  if (IsSeparator(full[0]) && IsSeparator(full[1])) {
    CopyToPath(raw, RAW_PATH_LENGTH, L"\\\\?\\UNC");
    AppendToPath(raw, RAW_PATH_LENGTH, full + 1);
  } else {
    CopyToPath(raw, RAW_PATH_LENGTH, L"\\\\?\\");
    AppendToPath(raw, RAW_PATH_LENGTH, full);
  }
  AppendToPath(raw, RAW_PATH_LENGTH, suffix);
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

// The path as the file system knows it: full, with the long names of the
// folders that exist (an 8.3 name and its long name are one folder), and no
// separator at its end. Compared without regard to case, two of these name
// the same place exactly when they are equal.
static void CanonicalPath(const WCHAR *text, WCHAR *out) {
  WCHAR full[MAX_PATH] = {0};
  DWORD length = GetFullPathNameW(text, MAX_PATH, full, NULL);
  DWORD root = 3;  // "C:\"

  out[0] = 0;
  if (length == 0 || length >= MAX_PATH) {
    CopyToPath(out, MAX_PATH, text);
    return;
  }
  if (IsSeparator(full[0]) && IsSeparator(full[1])) {
    // "\\server\share\"
    for (root = 2; root < length && !IsSeparator(full[root]); root++) continue;
    for (root++; root < length && !IsSeparator(full[root]); root++) continue;
    root++;
  }
  while (length > root && IsSeparator(full[length - 1])) full[--length] = 0;
  // The longest part that exists gets its long names; the rest stays as typed.
  for (DWORD cut = length; cut >= root && cut > 0; cut--) {
    DWORD end = cut == root ? root : cut;
    WCHAR saved;
    if (cut != length && cut != root && !IsSeparator(full[cut])) continue;
    saved = full[end];
    full[end] = 0;
    DWORD got = GetLongPathNameW(full, out, MAX_PATH);
    full[end] = saved;
    if (got != 0 && got < MAX_PATH) {
      int outLength = lstrlenW(out);
      const WCHAR *rest = full + end;
      while (outLength > 0 && IsSeparator(out[outLength - 1])) out[--outLength] = 0;
      while (IsSeparator(*rest)) rest++;
      if (*rest != 0 || (DWORD)outLength < root) AppendToPath(out, MAX_PATH, L"\\");
      AppendToPath(out, MAX_PATH, rest);
      return;
    }
  }
  CopyToPath(out, MAX_PATH, full);
}

// Whether `inner` is `outer` or lies inside it (both canonical).
static DWORD Within(const WCHAR *inner, const WCHAR *outer) {
  WCHAR head[MAX_PATH] = {0};
  DWORD length = (DWORD)lstrlenW(outer);
  if ((DWORD)lstrlenW(inner) < length) return 0;
  CopyToPath(head, length + 1, inner);
  if (lstrcmpiW(head, outer) != 0) return 0;
  return inner[length] == 0 || IsSeparator(inner[length]) || IsSeparator(outer[length - 1]);
}

DWORD CheckTarget(HWND owner, const WCHAR *TargetFolder, struct TargetPaths *paths) {
  WCHAR target[MAX_PATH] = {0};
  WCHAR working[MAX_PATH] = {0};
  const char *bad;
  DWORD length;

  if (TargetFolder[0] == 0) {
    return RefuseFolder(owner, "No installation folder was given.", L"", NULL, NULL,
                        " Please enter the full path of a folder for Kestrova, for example "
                        "C:\\Program Files\\Kestrova, and try again.");
  }
  // "\\?\" and "\\.\" reach past everything Windows checks in a path.
  if (IsSeparator(TargetFolder[0]) && IsSeparator(TargetFolder[1]) &&
      (TargetFolder[2] == L'?' || TargetFolder[2] == L'.') && IsSeparator(TargetFolder[3])) {
    return RefuseFolder(owner, "The installation folder \"", TargetFolder, NULL, NULL,
                        "\" is written in a form that Kestrova Setup does not accept. Please enter a plain "
                        "path, for example C:\\Program Files\\Kestrova, and try again.");
  }
  if (lstrlenW(TargetFolder) >= MAX_PATH) {
    return RefuseFolder(owner, "The installation folder \"", TargetFolder, NULL, NULL,
                        "\" is too long: Windows paths must stay below 260 characters. Please choose a "
                        "shorter path and try again.");
  }
  if (!((TargetFolder[0] != 0 && TargetFolder[1] == L':' && IsSeparator(TargetFolder[2])) ||
        (IsSeparator(TargetFolder[0]) && IsSeparator(TargetFolder[1])))) {
    return RefuseFolder(owner, "The installation folder \"", TargetFolder, NULL, NULL,
                        "\" is not a full path. Please enter a path that starts with a drive letter, for "
                        "example C:\\Program Files\\Kestrova, and try again.");
  }
  bad = BadName(TargetFolder);
  if (bad != NULL) return RefuseFolder(owner, "The installation folder \"", TargetFolder, NULL, NULL, bad);
  length = GetFullPathNameW(TargetFolder, MAX_PATH, paths->Full, NULL);
  if (length == 0 || length >= MAX_PATH) {
    return RefuseFolder(owner, "The installation folder \"", TargetFolder, NULL, NULL,
                        "\" is not a full path. Please enter a path that starts with a drive letter, for "
                        "example C:\\Program Files\\Kestrova, and try again.");
  }
  while (length > 3 && IsSeparator(paths->Full[length - 1])) paths->Full[--length] = 0;
  paths->FullLength = length;
  if (NamesBelowRoot(paths->Full) == 0) {
    return RefuseFolder(owner, "\"", TargetFolder, NULL, NULL,
                        "\" is the root of a drive or share. Kestrova Setup empties the installation folder "
                        "before copying, so Kestrova needs a folder of its own, for example "
                        "C:\\Program Files\\Kestrova. Please choose one and try again.");
  }
  // The new installation is staged beside the target under a longer name.
  if (length + 13 >= MAX_PATH) {
    return RefuseFolder(owner, "The installation folder \"", TargetFolder, NULL, NULL,
                        "\" is too long: Windows paths must stay below 260 characters. Please choose a "
                        "shorter path and try again.");
  }
  MakeRaw(paths->Target, paths->Full, L"");
  MakeRaw(paths->Staged, paths->Full, L".kestrova-new");
  MakeRaw(paths->Aside, paths->Full, L".kestrova-old");

  // Clearing the folder the installer was started from, or one around it,
  // would delete the payload and the font before they are copied.
  CanonicalPath(paths->Full, target);
  CanonicalPath(paths->WorkingFolder, working);
  for (int form = 0; form < 3; form++) {
    WCHAR own[MAX_PATH] = {0};
    CopyToPath(own, MAX_PATH, target);
    if (form == 1) AppendToPath(own, MAX_PATH, L".kestrova-new");
    if (form == 2) AppendToPath(own, MAX_PATH, L".kestrova-old");
    if (Within(own, working) || Within(working, own)) {
      return RefuseFolder(owner, "The installation folder \"", TargetFolder,
                          "\" and the folder Kestrova Setup was started from, \"", paths->WorkingFolder,
                          "\", which holds the files to install, overlap. Please choose a folder outside it, "
                          "or start Kestrova Setup from the folder Kestrova was unpacked in, and try again.");
    }
  }
  return 1;
}

// Anything that cannot be read might be anything: it is not deleted.
static DWORD RefuseUnreadable(HWND owner, const WCHAR *path, DWORD code) {
  WCHAR shown[TREE_PATH_LENGTH] = {0};
  WCHAR number[16] = {0};
  AppendDecimal(number, 16, code);
  CopyToPath(shown, TREE_PATH_LENGTH, path);
  return RefuseFolder(owner, "Kestrova Setup could not examine \"", ShownPath(shown), "\" (Win32 error code ", number,
                      "). It deletes nothing it has not examined. Please check that the folder can be read, or "
                      "choose another one, and try again.");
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

// Whether a registered Kestrova is installed at this folder: the uninstall
// entry's folder, or the folder of the registered browser client.
static DWORD IsRegisteredLocation(const WCHAR *target) {
  static const HKEY Roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  WCHAR folder[MAX_PATH] = {0};
  WCHAR canonical[MAX_PATH];
  WCHAR *found;
  DWORD registered = 0;

  for (int i = 0; i < 2 && !registered; i++) {
    HKEY key;
    DWORD type = 0;
    DWORD size = (MAX_PATH - 1) * sizeof(WCHAR);
    if (RegOpenKeyExW(Roots[i], UninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    folder[0] = 0;
    if (RegQueryValueExW(key, L"InstallLocation", NULL, &type, (BYTE *)folder, &size) == ERROR_SUCCESS &&
        type == REG_SZ && folder[0] != 0) {
      folder[MAX_PATH - 1] = 0;
      CanonicalPath(folder, canonical);
      registered = lstrcmpiW(canonical, target) == 0;
    }
    /* result not examined: the key was only read */
    RegCloseKey(key);
  }
  found = registered ? NULL : FindExistingInstallation();
  if (found != NULL) {
    // The registered command starts with a quote before the folder.
    CanonicalPath(found[0] == L'"' ? found + 1 : found, canonical);
    registered = found[0] != 0 && lstrcmpiW(canonical, target) == 0;
    HeapFree(GetProcessHeap(), 0, found);
  }
  return registered;
}

DWORD ProveKestrova(HWND owner, const WCHAR *folder, const struct TargetPaths *paths, DWORD *inUse) {
  struct TreeReport report = {TREE_FINE};
  WCHAR path[TREE_PATH_LENGTH] = {0};
  WCHAR payload[TREE_PATH_LENGTH] = {0};
  WCHAR canonical[MAX_PATH];
  const WCHAR *shown;

  CopyToPath(path, TREE_PATH_LENGTH, folder);
  if (!ExamineTree(path, (DWORD)lstrlenW(path), &report)) {
    if (report.Problem == TREE_UNREADABLE) return RefuseUnreadable(owner, report.Where, report.Code);
    shown = ShownPath(report.Where);
    if (report.Problem == TREE_LINK) return RefuseLink(owner, shown);
    return RefuseFolder(owner, "Kestrova Setup will not clear the folder: \"", shown, NULL, NULL,
                        "\" has a name that ends in a dot or a blank, which Windows would read as another name. "
                        "Please rename or remove it, or choose another folder, and try again.");
  }
  *inUse = report.InUse;

  CanonicalPath(paths->Full, canonical);
  if (IsRegisteredLocation(canonical) || TopLevelIsKestrova(folder, paths->Payload)) return 1;
  CopyToPath(payload, TREE_PATH_LENGTH, paths->Payload);
  path[0] = 0;
  CopyToPath(path, TREE_PATH_LENGTH, folder);
  if (TreeWithinPayload(path, (DWORD)lstrlenW(path), payload, (DWORD)lstrlenW(payload), report.Where)) return 1;
  CopyToPath(path, TREE_PATH_LENGTH, folder);
  return RefuseFolder(owner, "The folder \"", ShownPath(path),
                      "\" holds files that are not part of Kestrova, such as \"", ShownPath(report.Where),
                      "\". Kestrova Setup empties the installation folder before copying and will not delete "
                      "them. Please choose a new or empty folder, or the folder of an earlier Kestrova "
                      "installation, and try again.");
}
