// Walking, deleting and copying folder trees. Every path is raw ("\\?\"), so
// Windows changes no name, and every child path is built from its parent and
// the name the listing gave: a name that ends in a dot or a blank cannot turn
// into its parent, and nothing is ever looked up by a composed, cleaned-up name.
// No walk enters a link: the link itself is what the tree holds.
#include "install/target.h"

#include "common/text.h"
#include "platform/shell.h"

static DWORD IsDots(const WCHAR *name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

DWORD EndsInDotOrBlank(const WCHAR *name) {
  int length = lstrlenW(name);
  return length > 0 && (name[length - 1] == L'.' || name[length - 1] == L' ');
}

// Appends "\name" to a tree path; 0 when it would not fit, which the walks
// refuse rather than cut.
static DWORD Descend(WCHAR *path, DWORD length, const WCHAR *name) {
  path[length] = 0;
  return AppendToPath(path, TREE_PATH_LENGTH, L"\\") == STRSAFE_OK &&
         AppendToPath(path, TREE_PATH_LENGTH, name) == STRSAFE_OK;
}

// Opens the listing of a folder. Nothing listed is only a folder that holds
// nothing (a drive's root has no "." and ".."); the caller then has no handle.
static DWORD OpenListing(WCHAR *path, DWORD length, HANDLE *find, WIN32_FIND_DATAW *entry) {
  DWORD code = 0;
  if (!Descend(path, length, L"*")) return ERROR_FILENAME_EXCED_RANGE;
  *find = FindFirstFileW(path, entry);
  if (*find == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) code = 0;
  }
  path[length] = 0;
  return code;
}

// The next entry; 0 with *more cleared at the end, or the error that cut the
// listing short, which must not pass for its end.
static DWORD NextEntry(HANDLE find, WIN32_FIND_DATAW *entry, DWORD *more) {
  *more = FindNextFileW(find, entry) ? 1 : 0;
  if (*more) return 0;
  DWORD code = GetLastError();
  return code == ERROR_NO_MORE_FILES ? 0 : (code != 0 ? code : ERROR_NO_MORE_FILES);
}

static void Report(struct TreeReport *report, enum TreeProblem problem, DWORD code, const WCHAR *where) {
  report->Problem = problem;
  report->Code = code;
  CopyToPath(report->Where, TREE_PATH_LENGTH, where);
}

// Whether another program holds the file open without leave to delete it: a
// folder holding such a file cannot be renamed or emptied on Windows, and Wine
// would rename it anyway, so it is found before anything changes.
static void ProbeInUse(const WCHAR *path, struct TreeReport *report) {
  HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    /* result not examined: only the open mattered */
    CloseHandle(file);
    return;
  }
  DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    report->InUse = 1;
    CopyToPath(report->InUsePath, TREE_PATH_LENGTH, path);
  }
}

DWORD ExamineTree(WCHAR *path, DWORD length, struct TreeReport *report) {
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD more = 1;
  DWORD code = OpenListing(path, length, &find, &entry);

  if (code != 0) {
    Report(report, TREE_UNREADABLE, code, path);
    return 0;
  }
  if (find == INVALID_HANDLE_VALUE) return 1;
  do {
    if (IsDots(entry.cFileName)) continue;
    if (!Descend(path, length, entry.cFileName)) {
      Report(report, TREE_UNREADABLE, ERROR_FILENAME_EXCED_RANGE, path);
    } else if (EndsInDotOrBlank(entry.cFileName)) {
      Report(report, TREE_ODD_NAME, 0, path);
    } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      Report(report, TREE_LINK, 0, path);
    } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      /* result not examined: the report says what it found */
      ExamineTree(path, (DWORD)lstrlenW(path), report);
    } else if (!report->InUse) {
      ProbeInUse(path, report);
    }
    path[length] = 0;
    if (report->Problem != TREE_FINE) break;
  } while ((code = NextEntry(find, &entry, &more)) == 0 && more);
  if (code != 0 && report->Problem == TREE_FINE) Report(report, TREE_UNREADABLE, code, path);
  /* result not examined: the listing was read to its end or its error */
  FindClose(find);
  return report->Problem == TREE_FINE;
}

// Clears the read-only mark Windows would not delete past.
static DWORD MakeWritable(const WCHAR *path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return 0;
  return SetFileAttributesW(path, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY & 0xFFFF) ? 0 : GetLastError();
}

static DWORD DeleteEntry(WCHAR *path, DWORD attributes) {
  DWORD code = MakeWritable(path, attributes);
  if (code != 0) return code;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A link to a folder goes as the link: what it leads to stays.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryW(path) ? 0 : GetLastError();
    return DeleteTree(path, (DWORD)lstrlenW(path));
  }
  return DeleteFileW(path) ? 0 : GetLastError();
}

// The two files that prove a folder is Kestrova's go last, so a delete cut
// short still leaves a folder the next run recognises and finishes.
static const WCHAR *const ProofFiles[] = {L"chrome.exe", L"uninstall.exe"};

static DWORD IsProofFile(const WIN32_FIND_DATAW *entry) {
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  return lstrcmpiW(entry->cFileName, ProofFiles[0]) == 0 || lstrcmpiW(entry->cFileName, ProofFiles[1]) == 0;
}

static DWORD DeleteProofFiles(WCHAR *path, DWORD length) {
  for (int i = 0; i < 2; i++) {
    DWORD attributes;
    if (!Descend(path, length, ProofFiles[i])) return ERROR_FILENAME_EXCED_RANGE;
    attributes = GetFileAttributesW(path);
    DWORD code = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : DeleteEntry(path, attributes);
    path[length] = 0;
    if (code != 0 && code != ERROR_FILE_NOT_FOUND) return code;
  }
  return 0;
}

// Bottom-up: every entry, then the folder itself. It stops at the first
// failure, leaving the rest as it was.
DWORD DeleteTree(WCHAR *path, DWORD length) {
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD more = 1;
  DWORD attributes = GetFileAttributesW(path);
  DWORD code;

  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  // A folder must be writable for its entries to go.
  code = MakeWritable(path, attributes);
  if (code == 0) code = OpenListing(path, length, &find, &entry);
  if (code != 0) return code;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (IsDots(entry.cFileName) || IsProofFile(&entry)) continue;
      if (!Descend(path, length, entry.cFileName)) {
        code = ERROR_FILENAME_EXCED_RANGE;
        break;
      }
      code = DeleteEntry(path, entry.dwFileAttributes);
      path[length] = 0;
      if (code != 0) break;
    } while ((code = NextEntry(find, &entry, &more)) == 0 && more);
    /* result not examined: the listing is done either way */
    FindClose(find);
  }
  if (code == 0) code = DeleteProofFiles(path, length);
  if (code != 0) return code;
  return RemoveDirectoryW(path) ? 0 : GetLastError();
}

// Creates the folders above a path that are missing, as the shell's copy
// did: the user may name a folder in a folder that does not exist yet.
DWORD MakeParentFolders(const WCHAR *path) {
  WCHAR parent[RAW_PATH_LENGTH] = {0};
  int length = lstrlenW(path);
  int start = 4;  // past "\\?\"

  CopyToPath(parent, RAW_PATH_LENGTH, path);
  // The volume is no folder to make: "C:\" or "UNC\server\share\".
  for (int separators = parent[4] == L'U' ? 3 : 1; start < length && separators > 0; start++)
    if (parent[start] == L'\\') separators--;
  for (int i = start; i < length; i++) {
    if (parent[i] != L'\\') continue;
    parent[i] = 0;
    if (!CreateDirectoryW(parent, NULL)) {
      DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS) return code;
    }
    parent[i] = L'\\';
  }
  return 0;
}

// Copies a folder's entries into a new, empty folder, checking each file arrived
// whole: a copy that reports success is not taken at its word. finalLength is
// the length the destination will have once in place; a name that would
// reach 260 characters there fails the copy, as Windows without long paths
// could not open it.
DWORD CopyTree(WCHAR *source, DWORD sourceLength, WCHAR *destination, DWORD destinationLength, DWORD finalLength) {
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD more = 1;
  DWORD code;

  code = OpenListing(source, sourceLength, &find, &entry);
  if (code != 0 || find == INVALID_HANDLE_VALUE) return code;
  do {
    DWORD nameLength = (DWORD)lstrlenW(entry.cFileName);
    if (IsDots(entry.cFileName)) continue;
    if (finalLength + 1 + nameLength >= MAX_PATH || !Descend(source, sourceLength, entry.cFileName) ||
        !Descend(destination, destinationLength, entry.cFileName)) {
      code = ERROR_FILENAME_EXCED_RANGE;
    } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      code = CreateDirectoryW(destination, NULL) ? 0 : GetLastError();
      if (code == 0) {
        code = CopyTree(source, (DWORD)lstrlenW(source), destination, (DWORD)lstrlenW(destination),
                        finalLength + 1 + nameLength);
      }
    } else if (!CopyFileW(source, destination, TRUE)) {
      code = GetLastError();
      // A failure must never read as success.
      if (code == 0) code = ERROR_WRITE_FAULT;
    } else {
      WIN32_FILE_ATTRIBUTE_DATA copied;
      if (!GetFileAttributesExW(destination, GetFileExInfoStandard, &copied) ||
          copied.nFileSizeLow != entry.nFileSizeLow || copied.nFileSizeHigh != entry.nFileSizeHigh) {
        code = ERROR_WRITE_FAULT;
      }
    }
    source[sourceLength] = 0;
    destination[destinationLength] = 0;
    if (code != 0) break;
  } while ((code = NextEntry(find, &entry, &more)) == 0 && more);
  /* result not examined: the listing is done either way */
  FindClose(find);
  return code;
}

// --- Comparing with the payload's own listing ----------------------------------------

// A folder's names in one heap block: each entry a kind mark ('d' for a
// folder, 'f' otherwise) and its name, terminated; an empty name ends the
// block. Null when the folder cannot be listed or memory runs out.
static WCHAR *ListNames(const WCHAR *folder) {
  WCHAR path[TREE_PATH_LENGTH] = {0};
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD length = (DWORD)lstrlenW(folder);
  DWORD size = 1;
  WCHAR *names = NULL;

  CopyToPath(path, TREE_PATH_LENGTH, folder);
  // Two passes: the size, then the names.
  for (int pass = 0; pass < 2; pass++) {
    DWORD more = 1;
    DWORD used = 0;
    if (OpenListing(path, length, &find, &entry) != 0) break;
    if (pass == 1) {
      names = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size * sizeof(WCHAR));
      if (names == NULL) break;
    }
    if (find == INVALID_HANDLE_VALUE) {
      if (pass == 0) continue;
      break;
    }
    // A listing cut short lists fewer names: more is refused, nothing more accepted.
    do {
      DWORD nameLength = (DWORD)lstrlenW(entry.cFileName);
      if (IsDots(entry.cFileName)) continue;
      if (pass == 0) {
        size += nameLength + 2;
      } else if (used + nameLength + 2 < size) {
        names[used] = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L'd' : L'f';
        CopyToPath(names + used + 1, nameLength + 1, entry.cFileName);
        used += nameLength + 2;
      }
    } while (NextEntry(find, &entry, &more) == 0 && more);
    /* result not examined: the listing is done either way */
    FindClose(find);
  }
  return names;
}

static DWORD Listed(const WCHAR *names, const WIN32_FIND_DATAW *entry) {
  WCHAR kind = (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L'd' : L'f';
  for (const WCHAR *p = names; names != NULL && *p != 0; p += lstrlenW(p) + 1)
    if (*p == kind && lstrcmpiW(p + 1, entry->cFileName) == 0) return 1;
  return 0;
}

// A folder of a version: digits and dots, as "126.0.6478.256".
static DWORD IsVersionFolder(const WIN32_FIND_DATAW *entry) {
  DWORD digits = 0;
  if (!(entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  for (const WCHAR *p = entry->cFileName; *p != 0; p++) {
    if (*p >= L'0' && *p <= L'9') {
      digits++;
    } else if (*p != L'.') {
      return 0;
    }
  }
  return digits > 0;
}

DWORD TopLevelIsKestrova(const WCHAR *folder, const WCHAR *payload) {
  WCHAR path[TREE_PATH_LENGTH] = {0};
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD more = 1;
  DWORD proofs = 0;
  DWORD foreign = 0;
  DWORD code = 0;
  DWORD length = (DWORD)lstrlenW(folder);
  WCHAR *names;

  CopyToPath(path, TREE_PATH_LENGTH, folder);
  if (OpenListing(path, length, &find, &entry) != 0 || find == INVALID_HANDLE_VALUE) return 0;
  names = ListNames(payload);
  do {
    if (IsDots(entry.cFileName)) continue;
    if (IsProofFile(&entry)) {
      proofs |= lstrcmpiW(entry.cFileName, ProofFiles[0]) == 0 ? 1 : 2;
    } else if (!Listed(names, &entry) && !IsVersionFolder(&entry)) {
      foreign = 1;
    }
  } while (!foreign && (code = NextEntry(find, &entry, &more)) == 0 && more);
  if (code != 0) foreign = 1;
  /* result not examined: the listing is done either way */
  FindClose(find);
  if (names != NULL) HeapFree(GetProcessHeap(), 0, names);
  return !foreign && proofs == 3;
}

DWORD TreeWithinPayload(WCHAR *path, DWORD length, WCHAR *payload, DWORD payloadLength, WCHAR *foreign) {
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD more = 1;
  DWORD within = 1;
  DWORD code = 0;
  WCHAR *names;

  if (OpenListing(path, length, &find, &entry) != 0) {
    CopyToPath(foreign, TREE_PATH_LENGTH, path);
    return 0;
  }
  if (find == INVALID_HANDLE_VALUE) return 1;
  names = ListNames(payload);
  do {
    if (IsDots(entry.cFileName)) continue;
    if (!Descend(path, length, entry.cFileName) || !Listed(names, &entry)) {
      CopyToPath(foreign, TREE_PATH_LENGTH, path);
      within = 0;
    } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!Descend(payload, payloadLength, entry.cFileName)) {
        CopyToPath(foreign, TREE_PATH_LENGTH, path);
        within = 0;
      } else {
        within = TreeWithinPayload(path, (DWORD)lstrlenW(path), payload, (DWORD)lstrlenW(payload), foreign);
      }
      payload[payloadLength] = 0;
    }
    path[length] = 0;
  } while (within && (code = NextEntry(find, &entry, &more)) == 0 && more);
  if (code != 0 && within) {
    CopyToPath(foreign, TREE_PATH_LENGTH, path);
    within = 0;
  }
  /* result not examined: the listing is done either way */
  FindClose(find);
  if (names != NULL) HeapFree(GetProcessHeap(), 0, names);
  return within;
}
