// Walking, deleting and copying folder trees. Every path is raw ("\\?\"), so
// Windows changes no name, and every child path is built from its parent and
// the name the listing gave: a name that ends in a dot or a blank cannot turn
// into its parent, and nothing is ever looked up by a composed, cleaned-up name.
// No walk enters a link: the link itself is what the tree holds.
#include "install/tree.h"

#include "common/text.h"
#include "install/progress.h"
#include "platform/shell.h"

static DWORD EndsInDotOrBlank(const WCHAR *name) {
  int length = lstrlenW(name);
  return length > 0 && (name[length - 1] == L'.' || name[length - 1] == L' ');
}

// Appends "\name" at the end of a tree path of `length` characters, so a
// deep walk never scans the path it already measured. The new length, or 0
// when it would not fit, which the walks refuse rather than cut.
static DWORD Descend(WCHAR *path, DWORD length, const WCHAR *name) {
  DWORD end = length + 1;
  while (end < TREE_PATH_LENGTH && *name != 0) path[end++] = *name++;
  if (*name != 0 || end >= TREE_PATH_LENGTH) {
    path[length] = 0;
    return 0;
  }
  path[length] = L'\\';
  path[end] = 0;
  return end;
}

// What a walk does with each entry of a folder: the path buffer holds the
// entry's path (`length` characters); 0 goes on, anything else stops the walk
// and is its result.
typedef DWORD (*EntryVisitor)(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *context);

// Every entry of a folder but "." and "..", in the listing's order. Nothing
// listed is a folder that holds nothing (a drive's root lists no "." and "..");
// a listing cut short by an error must not pass for its end, and gives that
// error. The path buffer is given back as it was.
static DWORD ForEachEntry(WCHAR *path, DWORD length, EntryVisitor visit, void *context) {
  WIN32_FIND_DATAW entry;
  HANDLE find;
  DWORD code = 0;

  if (!Descend(path, length, L"*")) return ERROR_FILENAME_EXCED_RANGE;
  find = FindFirstFileW(path, &entry);
  path[length] = 0;
  if (find == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? 0 : code;
  }
  do {
    const WCHAR *name = entry.cFileName;
    DWORD entryLength;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
    entryLength = Descend(path, length, name);
    code = entryLength != 0 ? visit(path, entryLength, &entry, context) : ERROR_FILENAME_EXCED_RANGE;
    path[length] = 0;
    if (code != 0) break;
  } while (FindNextFileW(find, &entry));
  if (code == 0) {
    code = GetLastError();
    if (code == ERROR_NO_MORE_FILES) code = 0;
  }
  /* result not examined: the listing is done either way */
  FindClose(find);
  return code;
}

// --- The proof that a tree may be deleted ------------------------------------------

static DWORD Report(struct TreeReport *report, enum TreeProblem problem, DWORD code, const WCHAR *where) {
  report->Problem = problem;
  report->Code = code;
  CopyToPath(report->Where, TREE_PATH_LENGTH, where);
  return 1;
}

// Whether another program holds the file open without leave to delete it: a
// folder holding such a file cannot be renamed or emptied on Windows, and Wine
// would rename it anyway, so it is found before anything changes.
static void ProbeInUse(const WCHAR *path, struct TreeReport *report) {
  HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    /* result not examined: only the open mattered */
    CloseHandle(file);
    return;
  }
  DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) report->InUse = 1;
}

static DWORD ExamineEntry(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *context) {
  struct TreeReport *report = (struct TreeReport *)context;
  if (EndsInDotOrBlank(entry->cFileName)) return Report(report, TREE_ODD_NAME, 0, path);
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Report(report, TREE_LINK, 0, path);
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    DWORD code = ForEachEntry(path, length, ExamineEntry, report);
    return code != 0 && report->Problem == TREE_FINE ? Report(report, TREE_UNREADABLE, code, path) : code;
  }
  if (!report->InUse) ProbeInUse(path, report);
  return 0;
}

DWORD ExamineTree(WCHAR *path, DWORD length, struct TreeReport *report) {
  DWORD code = ForEachEntry(path, length, ExamineEntry, report);
  if (code != 0 && report->Problem == TREE_FINE) Report(report, TREE_UNREADABLE, code, path);
  return report->Problem == TREE_FINE;
}

// --- Deleting ------------------------------------------------------------------------

// The two files that prove a folder is Kestrova's go last, so a delete cut
// short still leaves a folder the next run recognises and finishes.
static const WCHAR *const ProofFiles[] = {L"chrome.exe", L"uninstall.exe"};

// 1 for chrome.exe, 2 for uninstall.exe, 0 for anything else.
static DWORD ProofFile(const WIN32_FIND_DATAW *entry) {
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  if (lstrcmpiW(entry->cFileName, ProofFiles[0]) == 0) return 1;
  return lstrcmpiW(entry->cFileName, ProofFiles[1]) == 0 ? 2 : 0;
}

// Clears the read-only mark Windows would not delete past (a folder must be
// writable for its entries to go).
static DWORD MakeWritable(const WCHAR *path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return 0;
  return SetFileAttributesW(path, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY & 0xFFFF) ? 0 : GetLastError();
}

static DWORD DeleteFolderTree(WCHAR *path, DWORD length, DWORD attributes, DWORD keepProofs);

// A link to a folder goes as the link: what it leads to stays.
static DWORD DeleteEntry(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *keepProofs) {
  DWORD attributes = entry->dwFileAttributes;
  DWORD code;
  if (keepProofs != NULL && ProofFile(entry)) return 0;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY)
    return DeleteFolderTree(path, length, attributes, 0);
  code = MakeWritable(path, attributes);
  if (code != 0) return code;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path) ? 0 : GetLastError();
  return DeleteFileW(path) ? 0 : GetLastError();
}

// Bottom-up: every entry, then the folder itself. It stops at the first
// failure, leaving the rest as it was.
static DWORD DeleteFolderTree(WCHAR *path, DWORD length, DWORD attributes, DWORD keepProofs) {
  static const DWORD keep = 1;
  DWORD code = MakeWritable(path, attributes);
  if (code == 0) code = ForEachEntry(path, length, DeleteEntry, keepProofs ? (void *)&keep : NULL);
  for (int i = 0; keepProofs && code == 0 && i < 2; i++) {
    WIN32_FIND_DATAW proof;
    DWORD proofLength = Descend(path, length, ProofFiles[i]);
    if (proofLength == 0) {
      code = ERROR_FILENAME_EXCED_RANGE;
    } else if ((proof.dwFileAttributes = GetFileAttributesW(path)) != INVALID_FILE_ATTRIBUTES) {
      code = DeleteEntry(path, proofLength, &proof, NULL);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      code = GetLastError();
    }
    path[length] = 0;
  }
  if (code != 0) return code;
  return RemoveDirectoryW(path) ? 0 : GetLastError();
}

DWORD DeleteTree(WCHAR *path, DWORD length) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  return DeleteFolderTree(path, length, attributes, 1);
}

// --- Creating and copying ------------------------------------------------------------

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

struct CopyPlace {
  WCHAR *Destination;  // a path buffer of TREE_PATH_LENGTH
  DWORD DestinationLength;
  DWORD FinalLength;  // the length the destination folder will have once in place
};

// A large file's bytes as Windows copies them: the window answers meanwhile,
// and a cancel stops the copy, which then deletes the file it began.
static DWORD CALLBACK CopiedBytes(LARGE_INTEGER, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                  HANDLE, HANDLE, LPVOID) {
  return ReportCopied((ULONGLONG)copied.QuadPart, 0) ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

static DWORD CopyEntry(WCHAR *source, DWORD sourceLength, const WIN32_FIND_DATAW *entry, void *context) {
  struct CopyPlace *place = (struct CopyPlace *)context;
  WCHAR *destination = place->Destination;
  DWORD length = Descend(destination, place->DestinationLength, entry->cFileName);
  DWORD finalLength = place->FinalLength + (length - place->DestinationLength);
  DWORD code = 0;

  // A name that would reach 260 characters where it ends up fails the copy:
  // Windows without long paths could not open it there.
  if (length == 0 || finalLength >= MAX_PATH) {
    code = ERROR_FILENAME_EXCED_RANGE;
  } else if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    struct CopyPlace inner = {destination, length, finalLength};
    code = CreateDirectoryW(destination, NULL) ? 0 : GetLastError();
    if (code == 0) code = ForEachEntry(source, sourceLength, CopyEntry, &inner);
  } else if (!CopyFileExW(source, destination, CopiedBytes, NULL, NULL, COPY_FILE_FAIL_IF_EXISTS)) {
    code = GetLastError();
    // A failure must never read as success.
    if (code == 0) code = ERROR_WRITE_FAULT;
  } else {
    // A copy that reports success is not taken at its word.
    WIN32_FILE_ATTRIBUTE_DATA copied;
    if (!GetFileAttributesExW(destination, GetFileExInfoStandard, &copied) ||
        copied.nFileSizeLow != entry->nFileSizeLow || copied.nFileSizeHigh != entry->nFileSizeHigh) {
      code = ERROR_WRITE_FAULT;
    } else if (ReportCopied(((ULONGLONG)entry->nFileSizeHigh << 32) | entry->nFileSizeLow, 1)) {
      // Between files too: not every copy tells its progress routine of a file.
      code = ERROR_REQUEST_ABORTED;
    }
  }
  destination[place->DestinationLength] = 0;
  return code;
}

DWORD CopyTree(WCHAR *source, DWORD sourceLength, WCHAR *destination, DWORD destinationLength, DWORD finalLength) {
  struct CopyPlace place = {destination, destinationLength, finalLength};
  return ForEachEntry(source, sourceLength, CopyEntry, &place);
}

static DWORD CountBytes(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *bytes) {
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ForEachEntry(path, length, CountBytes, bytes);
  *(ULONGLONG *)bytes += ((ULONGLONG)entry->nFileSizeHigh << 32) | entry->nFileSizeLow;
  return 0;
}

DWORD TreeBytes(WCHAR *path, DWORD length, ULONGLONG *bytes) {
  *bytes = 0;
  return ForEachEntry(path, length, CountBytes, bytes);
}

// --- Comparing with the payload's own listing ----------------------------------------

// The names of a payload folder in one heap block: each entry a kind mark
// ('d' for a folder, 'f' otherwise) and its name, terminated; an empty name
// ends the block. Counted first, then filled.
struct NameList {
  WCHAR *Names;  // null while counting
  DWORD Size;    // characters, the final terminator included
  DWORD Used;
};

static WCHAR KindOf(const WIN32_FIND_DATAW *entry) {
  return (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L'd' : L'f';
}

static DWORD ListEntry(WCHAR *, DWORD, const WIN32_FIND_DATAW *entry, void *context) {
  struct NameList *list = (struct NameList *)context;
  DWORD length = (DWORD)lstrlenW(entry->cFileName) + 2;
  if (list->Names == NULL) {
    list->Size += length;
  } else if (list->Used + length < list->Size) {
    list->Names[list->Used] = KindOf(entry);
    CopyToPath(list->Names + list->Used + 1, length - 1, entry->cFileName);
    list->Used += length;
  }
  return 0;
}

// Null when the folder cannot be listed or memory runs out: then nothing
// counts as the payload's, and more is refused, never more accepted.
static WCHAR *ListNames(WCHAR *folder) {
  struct NameList list = {NULL, 1, 0};
  DWORD length = (DWORD)lstrlenW(folder);
  if (ForEachEntry(folder, length, ListEntry, &list) != 0) return NULL;
  list.Names = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, list.Size * sizeof(WCHAR));
  if (list.Names != NULL && ForEachEntry(folder, length, ListEntry, &list) != 0) {
    HeapFree(GetProcessHeap(), 0, list.Names);
    return NULL;
  }
  return list.Names;
}

static DWORD Listed(const WCHAR *names, const WIN32_FIND_DATAW *entry) {
  for (const WCHAR *p = names; names != NULL && *p != 0; p += lstrlenW(p) + 1)
    if (*p == KindOf(entry) && lstrcmpiW(p + 1, entry->cFileName) == 0) return 1;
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

struct TopLevel {
  const WCHAR *Names;
  DWORD Proofs;  // 1 for chrome.exe, 2 for uninstall.exe
};

static DWORD TopLevelEntry(WCHAR *, DWORD, const WIN32_FIND_DATAW *entry, void *context) {
  struct TopLevel *top = (struct TopLevel *)context;
  top->Proofs |= ProofFile(entry);
  return ProofFile(entry) || Listed(top->Names, entry) || IsVersionFolder(entry) ? 0 : 1;
}

DWORD TopLevelIsKestrova(const WCHAR *folder, const WCHAR *payload) {
  WCHAR path[TREE_PATH_LENGTH] = {0};
  struct TopLevel top = {NULL, 0};
  DWORD code;

  CopyToPath(path, TREE_PATH_LENGTH, payload);
  top.Names = ListNames(path);
  CopyToPath(path, TREE_PATH_LENGTH, folder);
  code = ForEachEntry(path, (DWORD)lstrlenW(path), TopLevelEntry, &top);
  if (top.Names != NULL) HeapFree(GetProcessHeap(), 0, (LPVOID)top.Names);
  return code == 0 && top.Proofs == 3;
}

struct PayloadPlace {
  WCHAR *Payload;  // a path buffer of TREE_PATH_LENGTH
  DWORD PayloadLength;
  const WCHAR *Names;
  WCHAR *Foreign;  // the first entry the payload lacks
};

static DWORD WithinEntry(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *context) {
  struct PayloadPlace *place = (struct PayloadPlace *)context;
  DWORD within = Listed(place->Names, entry);
  if (within && (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DWORD payloadLength = Descend(place->Payload, place->PayloadLength, entry->cFileName);
    within = payloadLength != 0 && TreeWithinPayload(path, length, place->Payload, payloadLength, place->Foreign);
    place->Payload[place->PayloadLength] = 0;
    return !within;
  }
  if (!within) CopyToPath(place->Foreign, TREE_PATH_LENGTH, path);
  return !within;
}

DWORD TreeWithinPayload(WCHAR *path, DWORD length, WCHAR *payload, DWORD payloadLength, WCHAR *foreign) {
  struct PayloadPlace place = {payload, payloadLength, ListNames(payload), foreign};
  DWORD code;
  foreign[0] = 0;
  code = ForEachEntry(path, length, WithinEntry, &place);
  if (place.Names != NULL) HeapFree(GetProcessHeap(), 0, (LPVOID)place.Names);
  // A listing that failed names the folder itself.
  if (code != 0 && foreign[0] == 0) CopyToPath(foreign, TREE_PATH_LENGTH, path);
  return code == 0;
}

// --- Paths in messages ---------------------------------------------------------------

// --- Paths in messages ---------------------------------------------------------------

const WCHAR *ShownPath(WCHAR *raw) {
  if (raw[0] != L'\\' || raw[1] != L'\\' || raw[2] != L'?' || raw[3] != L'\\') return raw;
  if (raw[4] == L'U' && raw[5] == L'N' && raw[6] == L'C' && raw[7] == L'\\') {
    raw[6] = L'\\';
    return raw + 6;
  }
  return raw + 4;
}
