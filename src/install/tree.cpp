// Walking, deleting and copying folder trees. Every path is raw ("\\?\"), so
// Windows changes no name, and every child path is built from its parent and
// the name the listing gave: a name that ends in a dot or a blank cannot turn
// into its parent, and nothing is ever looked up by a composed, cleaned-up name.
// No walk enters a link: the link itself is what the tree holds.
#include "install/tree.h"

#include "common/log.h"
#include "common/text.h"
#include "install/progress.h"
#include "platform/shell.h"
#include "platform/version.h"

// Whoever else has a file of the installation open may delete it.
#define SHARE_ALL (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)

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

// --- What the walks ask of an entry ----------------------------------------------------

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

// The two files at the top of every whole installation: 1 for chrome.exe,
// 2 for uninstall.exe, 0 for anything else.
static DWORD ProofFile(const WIN32_FIND_DATAW *entry) {
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  if (lstrcmpiW(entry->cFileName, L"chrome.exe") == 0) return 1;
  return lstrcmpiW(entry->cFileName, L"uninstall.exe") == 0 ? 2 : 0;
}

// Clears the read-only mark Windows would not delete past (a folder must be
// writable for its entries to go).
static DWORD MakeWritable(const WCHAR *path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return 0;
  return SetFileAttributesW(path, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY & 0xFFFF) ? 0 : GetLastError();
}

// --- The payload's own listing -------------------------------------------------------

// The names of a payload folder in one heap block: each entry a kind mark
// ('d' for a folder, 'f' otherwise), its name, terminated, and the low 32
// bits of its size in two 16-bit parts, low first (a character holds 16 bits
// on Windows); a kind of 0 ends the block. Counted first, then filled.
struct NameList {
  WCHAR *Names;  // null while counting
  DWORD Size;    // characters, the final mark included
  DWORD Used;
};

// The mark of a name already met in the listing walked.
#define NAME_MET 0x100

static WCHAR KindOf(const WIN32_FIND_DATAW *entry) {
  return (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L'd' : L'f';
}

static DWORD ListEntry(WCHAR *, DWORD, const WIN32_FIND_DATAW *entry, void *context) {
  struct NameList *list = (struct NameList *)context;
  DWORD length = (DWORD)lstrlenW(entry->cFileName) + 4;
  if (list->Names == NULL) {
    list->Size += length;
  } else if (list->Used + length < list->Size) {
    WCHAR *p = list->Names + list->Used;
    p[0] = KindOf(entry);
    CopyToPath(p + 1, length - 3, entry->cFileName);
    p += length - 2;
    p[0] = (WCHAR)(entry->nFileSizeLow & 0xFFFF);
    p[1] = (WCHAR)(entry->nFileSizeLow >> 16);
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

// The payload's entry of this kind whose name Windows reads as the entry's.
static WCHAR *FindListed(WCHAR *names, const WIN32_FIND_DATAW *entry) {
  for (WCHAR *p = names; names != NULL && *p != 0; p += lstrlenW(p + 1) + 4)
    if ((*p & 0xFF) == KindOf(entry) && lstrcmpiW(p + 1, entry->cFileName) == 0) return p;
  return NULL;
}

// A version folder's name: four numbers with dots between, as
// "126.0.6478.256", each a part a version can have: up to 65535, and
// without a leading zero but for 0 itself.
static DWORD IsVersionName(const WCHAR *name) {
  DWORD dots = 0;
  DWORD digits = 0;
  DWORD value = 0;
  for (;; name++) {
    if (*name >= L'0' && *name <= L'9') {
      if (digits++ == 1 && value == 0) return 0;
      value = value * 10 + (DWORD)(*name - L'0');
      if (value > 65535) return 0;
    } else if ((*name == L'.' || *name == 0) && digits != 0) {
      if (*name == 0) return dots == 3;
      dots++;
      digits = value = 0;
    } else {
      return 0;
    }
  }
}

// --- Judging an installation, entry by entry -------------------------------------------

// What a walk does with the entries it accepts: a proof stops at the first it
// does not; a record and a delete pass those by, and keeping moves what a
// delete passed by into the new installation.
enum WalkAction { WALK_PROVE, WALK_RECORD, WALK_DELETE, WALK_KEEP };

struct Walk {
  enum WalkAction Action;
  struct Record *Record;        // the installation's record, or null: the payload's rules judge
  struct RecordWriter *Writer;  // WALK_RECORD: where the accepted entries go
  WCHAR *Payload;               // a path buffer of TREE_PATH_LENGTH: the payload folder beside the one walked
  DWORD Proofs;                 // chrome.exe (1) and uninstall.exe (2) at the top
  DWORD Shorter;                // files shorter than the payload's (1 to begin with: none may be)
  DWORD Unlike;                 // entries not the payload's own at the same place and size, or passed by
  struct TreeReport *Report;
  DWORD Earlier;            // WALK_PROVE: an earlier installation, whose entries not its own are kept
  DWORD Foreign;            // what stands at the record's name is none of ours: an entry like any other
  const WCHAR *Name;        // the name of the folder walked, when open: a file's own name begins so
  DWORD RootLength;         // the length of the folder's raw path
  struct Keeping *Keeping;  // WALK_KEEP: where kept entries go
  WCHAR *Into;              // WALK_KEEP: a path buffer of TREE_PATH_LENGTH, the new installation's beside it
  DWORD Stayed;             // WALK_KEEP: kept entries that could not be moved
  struct Meter *Meter;      // null: the walk is not measured
};

// One folder of a walk, and the payload folder's names beside it.
struct Level {
  struct Walk *Walk;
  WCHAR *Names;
  DWORD PayloadLength;
  DWORD Top;
  DWORD IntoLength;
};

static DWORD Report(struct TreeReport *report, enum TreeProblem problem, DWORD code, const WCHAR *where) {
  report->Problem = problem;
  report->Code = code;
  CopyToPath(report->Where, COUNT_OF(report->Where), where);
  return 1;
}

// The first entry that is not a copy of the payload's is named when the
// folder turns out to be neither a copy nor a whole installation.
static void Unlike(struct Walk *walk, const WCHAR *path) {
  if (walk->Unlike++ == 0 && walk->Action == WALK_PROVE)
    CopyToPath(walk->Report->Where, COUNT_OF(walk->Report->Where), path);
}

// The payload's rules: the payload has the entry at the same place, or, at
// the top, the entry is a version folder and the payload has one of its own
// to compare its content with. A second name that Windows reads as one
// already met (LOCALES beside locales, made by another system) is not the
// payload's. For a folder, the payload folder beside it is descended into.
static DWORD IsInPayload(struct Level *level, const WCHAR *path, const WIN32_FIND_DATAW *entry, DWORD *payloadLength) {
  struct Walk *walk = level->Walk;
  const WCHAR *name = entry->cFileName;
  WCHAR *found = FindListed(level->Names, entry);

  if (found != NULL) {
    if (*found & NAME_MET) return 0;
    *found |= NAME_MET;
    found += lstrlenW(found + 1) + 2;
    DWORD size = found[0] | (DWORD)found[1] << 16;
    // A copy cut short leaves one file shorter than the payload's.
    if (size != entry->nFileSizeLow && (entry->nFileSizeLow > size || walk->Shorter++ != 0)) Unlike(walk, path);
  } else if (level->Top && KindOf(entry) == L'd' && IsVersionName(name)) {
    name = NULL;
    for (WCHAR *p = level->Names; level->Names != NULL && *p != 0 && name == NULL; p += lstrlenW(p + 1) + 4)
      if ((*p & 0xFF) == L'd' && IsVersionName(p + 1)) name = p + 1;
    if (name == NULL) return 0;
    Unlike(walk, path);
  } else {
    return 0;
  }
  if (level->Top) walk->Proofs |= ProofFile(entry);
  if (KindOf(entry) != L'd') return 1;
  *payloadLength = Descend(walk->Payload, level->PayloadLength, name);
  return *payloadLength != 0;
}

static DWORD WalkFolder(WCHAR *path, DWORD length, struct Level *level);

// An entry a record or a delete passes by stays, and keeps the record.
static DWORD Pass(struct Walk *walk) {
  walk->Unlike++;
  return 0;
}

// A file's facts, and whether the name it was reached by is its own (*own):
// 0, or the Win32 error that left them unknown, and unknown is not deleted.
static DWORD FactsOf(const WCHAR *path, const struct Walk *walk, FileFacts *facts, DWORD *own) {
  DWORD code = 0;
  HANDLE file = CreateFileW(path, 0, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  if (!GetFileInformationByHandle(file, facts)) code = GetLastError();
  if (code == 0) code = IsOwnName(file, walk->Name, path, walk->RootLength, own);
  /* result not examined: the file was only asked */
  CloseHandle(file);
  return code;
}

// "<target>.kestrova-kept", with a number after it from the second on: its length.
static DWORD KeptFolder(WCHAR *path, const struct Walk *walk, DWORD number) {
  CopyToPath(path, TREE_PATH_LENGTH, walk->Keeping->Target);
  AppendAscii(path, TREE_PATH_LENGTH, ".kestrova-kept");
  if (number != 0) AppendDecimal(path, TREE_PATH_LENGTH, number);
  return (DWORD)lstrlenW(path);
}
#define KEPT_FOLDERS 100

static DWORD IsTaken(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

// A raw path as users read it, from a copy in `shown` (TREE_PATH_LENGTH).
static const WCHAR *Shown(WCHAR *shown, const WCHAR *raw) {
  CopyToPath(shown, TREE_PATH_LENGTH, raw);
  return ShownPath(shown);
}

// An entry kept at `where`; `beside`: the length of the kept folder it lies
// in there, 0 when it lies in the new installation, or (`where` null) it
// stayed where it was. The log names the first 20.
static DWORD Kept(struct Walk *walk, WCHAR *where, DWORD beside) {
  struct Keeping *keeping = walk->Keeping;
  WCHAR shown[TREE_PATH_LENGTH];
  if (where == NULL) {
    walk->Unlike++;
    walk->Stayed++;
  } else if (keeping->Entries < 20) {
    LogText("kept", Shown(shown, where));
  }
  ++keeping->Entries;
  if (beside != 0) {
    ++keeping->Beside;
    where[beside] = 0;
    if (keeping->Folder[0] == 0) CopyToPath(keeping->Folder, COUNT_OF(keeping->Folder), Shown(shown, where));
  }
  return 0;
}

// The folders of a path beside the target from its kept folder down (the
// separator at `from` on), each made, or there already as a folder of its
// own: a link there would lead the kept entry elsewhere. 0, a code IsTaken
// reads when something else stands in the way, or the error that stopped it.
static DWORD MakeKeptFolders(WCHAR *path, DWORD from) {
  for (DWORD i = from; path[i] != 0; i++) {
    DWORD code = 0;
    if (path[i] != L'\\') continue;
    path[i] = 0;
    if (!CreateDirectoryW(path, NULL)) code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) {
      DWORD attributes = GetFileAttributesW(path);
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        code = GetLastError();
      } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY) {
        code = 0;
      }
    }
    path[i] = L'\\';
    if (code != 0) return code;
  }
  return 0;
}

// Moves an entry kept to its place in the new installation (walk->Into),
// or, where that holds one already, to its place in the first kept folder
// beside it where it is free. A file moves only by its own name: through a
// link, the file the link leads to would move. One that cannot stays.
static DWORD MoveKept(WCHAR *path, const WIN32_FIND_DATAW *entry, struct Walk *walk) {
  WCHAR beside[TREE_PATH_LENGTH];
  FileFacts facts;
  DWORD own = 1;
  DWORD code = 0;
  if (!(entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (code = FactsOf(path, walk, &facts, &own)) != 0)
    return code;
  if (!own) {
    LogText("kept where it is, not moved through a link", Shown(beside, path));
    return Kept(walk, NULL, 0);
  }
  // Only where nothing stands: whatever stands there is the new installation's.
  if (GetFileAttributesW(walk->Into) != INVALID_FILE_ATTRIBUTES) {
    code = ERROR_ALREADY_EXISTS;
  } else if ((code = GetLastError()) == ERROR_FILE_NOT_FOUND) {
    if (MoveFileExW(path, walk->Into, 0)) return Kept(walk, walk->Into, 0);
    code = GetLastError();
  }
  for (DWORD number = 0; IsTaken(code) && number < KEPT_FOLDERS; number++) {
    DWORD length = KeptFolder(beside, walk, number);
    code = AppendToPath(beside, COUNT_OF(beside), path + walk->RootLength) == STRSAFE_OK
               ? MakeKeptFolders(beside, length)
               : ERROR_FILENAME_EXCED_RANGE;
    if (code == 0) code = MoveFileExW(path, beside, 0) ? 0 : GetLastError();
    if (code == 0) return Kept(walk, beside, length);
  }
  return code;
}

// An entry a delete passed by, kept. A folder of the record's whose place in
// the new installation is a folder too is gone into, and its entries are
// kept so; emptied, it goes.
static DWORD KeepEntry(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, struct Level *level) {
  struct Walk *walk = level->Walk;
  struct Level inner = {walk, NULL, 0, 0, 0};
  DWORD stayed = walk->Unlike;
  DWORD ours = 0;
  DWORD code = 0;
  inner.IntoLength = Descend(walk->Into, level->IntoLength, entry->cFileName);
  if (inner.IntoLength == 0) return Kept(walk, NULL, 0);
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    ours = IsInRecord(walk->Record, path, entry, NULL);
    code = walk->Record->Code;
  }
  if (ours) {
    DWORD attributes = GetFileAttributesW(walk->Into);
    if (attributes == INVALID_FILE_ATTRIBUTES && (code = GetLastError()) == ERROR_FILE_NOT_FOUND) code = 0;
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY) {
      code = WalkFolder(path, length, &inner);
      walk->Into[level->IntoLength] = 0;
      if (code != 0 || walk->Unlike != stayed) return code;
      return RemoveDirectoryW(path) ? 0 : GetLastError();
    }
  }
  if (code == 0) code = MoveKept(path, entry, walk);
  walk->Into[level->IntoLength] = 0;
  return code;
}

static DWORD WalkEntry(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *context) {
  struct Level *level = (struct Level *)context;
  struct Walk *walk = level->Walk;
  struct Level inner = {walk, NULL, level->PayloadLength, 0, 0};
  DWORD attributes = entry->dwFileAttributes;
  DWORD file = !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  DWORD unlike = walk->Unlike;
  FileFacts facts;
  DWORD own = 0;
  DWORD ours;
  DWORD code;

  // Over a large installation the window must answer as the walk goes; a
  // proof, which changes nothing, may stop for the user's cancel.
  if (walk->Meter != NULL && Measure(walk->Meter, 1, 1) && walk->Action == WALK_PROVE) return ERROR_REQUEST_ABORTED;
  // The record is the installation's own, and goes last; what stands at its
  // name and is none of ours is an entry like any other.
  if (level->Top && file && !walk->Foreign && lstrcmpiW(entry->cFileName, RECORD_NAME) == 0) return 0;
  // Windows would read such a name as another, and a link leads elsewhere:
  // a proof refuses them, and nothing else touches them.
  code = EndsInDotOrBlank(entry->cFileName);
  if (code || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (walk->Action == WALK_KEEP) return Kept(walk, NULL, 0);
    if (walk->Action != WALK_PROVE) return Pass(walk);
    return Report(walk->Report, code ? TREE_ODD_NAME : TREE_LINK, 0, path);
  }
  if (walk->Action == WALK_KEEP) return KeepEntry(path, length, entry, level);
  // A file is known by its facts where the record keeps them, and wherever
  // it is to be recorded or deleted.
  if (file && (walk->Action != WALK_PROVE || (walk->Record != NULL && walk->Record->Version == 2 && !walk->Earlier))) {
    code = FactsOf(path, walk, &facts, &own);
    if (code != 0) return walk->Action == WALK_PROVE ? Report(walk->Report, TREE_UNREADABLE, code, path) : code;
  }
  // In an earlier installation every entry is examined, and what is not its own is kept.
  if (walk->Earlier) {
    ours = 1;
  } else if (walk->Record != NULL) {
    ours = IsInRecord(walk->Record, path, entry, own ? &facts : NULL);
    // Unknown is neither deleted nor kept.
    if (!ours && (code = walk->Record->Code) != 0)
      return walk->Action == WALK_PROVE ? Report(walk->Report, TREE_UNREADABLE, code, path) : code;
  } else {
    ours = IsInPayload(level, path, entry, &inner.PayloadLength);
  }
  // A file is acted on only by its own name, never through a link.
  if (!ours || (file && walk->Action != WALK_PROVE && !own)) {
    if (walk->Action != WALK_PROVE) return Pass(walk);
    return Report(walk->Report, TREE_FOREIGN, 0, path);
  }
  if (walk->Action == WALK_RECORD && (code = RecordEntry(walk->Writer, path, entry, file ? &facts : NULL)) != 0)
    return code;
  if (walk->Action == WALK_DELETE && (code = MakeWritable(path, attributes)) != 0) return code;
  if (!file) {
    code = WalkFolder(path, length, &inner);
    walk->Payload[level->PayloadLength] = 0;
    // A folder keeping what is not ours stays with it.
    if (code != 0 || walk->Action != WALK_DELETE || walk->Unlike != unlike) return code;
    return RemoveDirectoryW(path) ? 0 : GetLastError();
  }
  if (walk->Action == WALK_DELETE) return DeleteFileW(path) ? 0 : GetLastError();
  if (walk->Action == WALK_PROVE && !walk->Report->InUse) ProbeInUse(path, walk->Report);
  return 0;
}

// The entries of one folder; under the payload's rules, beside the payload
// folder that `level` names. A listing that fails stops a proof as
// unreadable, and any other walk with its error.
static DWORD WalkFolder(WCHAR *path, DWORD length, struct Level *level) {
  struct Walk *walk = level->Walk;
  DWORD code;
  if (walk->Record == NULL && !walk->Earlier) level->Names = ListNames(walk->Payload);
  code = ForEachEntry(path, length, WalkEntry, level);
  if (level->Names != NULL) HeapFree(GetProcessHeap(), 0, level->Names);
  if (code != 0 && walk->Action == WALK_PROVE && walk->Report->Problem == TREE_FINE)
    return Report(walk->Report, TREE_UNREADABLE, code, path);
  return code;
}

// The walk descends into a path buffer of the payload's of its own.
static DWORD WalkTree(WCHAR *path, DWORD length, struct Walk *walk, const WCHAR *payload) {
  WCHAR folder[TREE_PATH_LENGTH];
  struct Level top = {walk, NULL, 0, 1, 0};
  CopyToPath(folder, COUNT_OF(folder), payload);
  walk->Payload = folder;
  top.PayloadLength = (DWORD)lstrlenW(folder);
  if (walk->Into != NULL) top.IntoLength = (DWORD)lstrlenW(walk->Into);
  return WalkFolder(path, length, &top);
}

// --- Which installations are earlier ones of Kestrova -----------------------------------

#define PRODUCT_LENGTH 128

// The product a program file's version resource names, in its first
// language; 0 when it names none.
static DWORD ProductOf(const WCHAR *file, WCHAR *product) {
  WCHAR key[] = L"\\StringFileInfo\\00000000\\ProductName";
  DWORD ignored;
  DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  WORD *translation;
  WCHAR *text;
  UINT length;
  void *data = size != 0 ? HeapAlloc(GetProcessHeap(), 0, size) : NULL;
  product[0] = 0;
  if (data == NULL) return 0;
  if (GetFileVersionInfoW(file, 0, size, data) &&
      VerQueryValueW(data, L"\\VarFileInfo\\Translation", (LPVOID *)&translation, &length) && length >= 4) {
    DWORD language = (DWORD)translation[0] << 16 | translation[1];
    for (int i = 0; i < 8; i++) key[16 + i] = L"0123456789ABCDEF"[(language >> (28 - 4 * i)) & 15];
    if (VerQueryValueW(data, key, (LPVOID *)&text, &length) && length > 1) CopyToPath(product, PRODUCT_LENGTH, text);
  }
  HeapFree(GetProcessHeap(), 0, data);
  return product[0] != 0;
}

// Whether chrome.exe and uninstall.exe at the folder's top name the product
// the payload's chrome.exe names.
static DWORD IsSameProduct(WCHAR *path, DWORD length, const WCHAR *payload) {
  static const WCHAR *const Programs[] = {L"chrome.exe", L"uninstall.exe"};
  WCHAR file[TREE_PATH_LENGTH];
  WCHAR product[PRODUCT_LENGTH];
  WCHAR named[PRODUCT_LENGTH];
  DWORD same = 1;
  CopyToPath(file, COUNT_OF(file), payload);
  if (!Descend(file, (DWORD)lstrlenW(file), Programs[0]) || !ProductOf(file, product)) return 0;
  for (DWORD i = 0; i < COUNT_OF(Programs) && same; i++) {
    same = Descend(path, length, Programs[i]) && ProductOf(path, named) && lstrcmpW(named, product) == 0;
    path[length] = 0;
  }
  return same;
}

DWORD ExamineTree(WCHAR *path, DWORD length, const WCHAR *payload, DWORD staged, struct Meter *meter,
                  struct TreeReport *report) {
  WCHAR name[OPEN_NAME_LENGTH] = {0};
  struct Record record;
  struct Walk walk = {WALK_PROVE, NULL, NULL, NULL, 0, !staged, 0, report};
  DWORD state = ReadRecord(&record, path);
  DWORD code = state == RECORD_UNKNOWN ? record.Code : 0;

  // A record another program holds open keeps the folder from being
  // renamed or emptied, as any file of it would; a delete reads it again.
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    report->InUse = 1;
    return 1;
  }
  walk.Foreign = state == RECORD_FOREIGN;
  if (state == RECORD_WHOLE) walk.Record = &record;
  // A copy of the run's own is never an earlier installation.
  if (code == 0 && !staged) {
    walk.Earlier = state == RECORD_WHOLE
                       ? IsListedAtTop(&record, "chrome.exe") && IsListedAtTop(&record, "uninstall.exe")
                       : IsSameProduct(path, length, payload);
  }
  // Files are known by their facts where the record keeps them.
  if (code == 0 && state == RECORD_WHOLE && record.Version == 2 && !walk.Earlier) code = FolderName(path, name);
  if (code != 0) {
    FreeRecord(&record);
    return !Report(report, TREE_UNREADABLE, code, path);
  }
  walk.Name = name;
  walk.RootLength = length;
  walk.Meter = meter;
  WalkTree(path, length, &walk, payload);
  FreeRecord(&record);
  // Without a record: a whole installation, or a copy of the payload.
  if (report->Problem == TREE_FINE && !walk.Earlier && walk.Proofs != 3 && walk.Unlike != 0)
    report->Problem = TREE_FOREIGN;
  return report->Problem == TREE_FINE;
}

// What could not be moved out of the folder without acting on another file
// stays there, and the folder is kept as it is beside the target, under the
// first kept folder's name free. A record of ours there goes, as it proves
// nothing of a folder kept (`record`: the record's name holds one).
static DWORD KeepWhole(WCHAR *path, DWORD length, struct Walk *walk, DWORD record) {
  WCHAR kept[TREE_PATH_LENGTH];
  WCHAR shown[TREE_PATH_LENGTH];
  DWORD keptLength = 0;
  DWORD code = ERROR_ALREADY_EXISTS;
  for (DWORD number = 0; IsTaken(code) && number < KEPT_FOLDERS; number++) {
    keptLength = KeptFolder(kept, walk, number);
    code = MoveFileExW(path, kept, 0) ? 0 : GetLastError();
  }
  LogStep("kept as it is: what stays of the earlier installation", code == 0, code);
  if (code != 0) return code;
  LogText("kept", Shown(shown, kept));
  walk->Keeping->Beside += walk->Stayed;
  if (walk->Keeping->Folder[0] == 0) CopyToPath(walk->Keeping->Folder, COUNT_OF(walk->Keeping->Folder), shown);
  /* result not examined: a record left there proves nothing */
  if (record && Descend(kept, keptLength, RECORD_NAME)) DeleteFileW(kept);
  path[length] = 0;
  return 0;
}

DWORD DeleteTree(WCHAR *path, DWORD length, const WCHAR *payload, struct Keeping *keeping, struct Meter *meter) {
  WCHAR name[OPEN_NAME_LENGTH] = {0};
  WCHAR into[TREE_PATH_LENGTH] = {0};
  struct Record record = {NULL};
  struct RecordWriter writer;
  struct Walk walk = {WALK_RECORD, NULL, &writer, NULL, 0, 0, 0, NULL};
  DWORD attributes = GetFileAttributesW(path);
  DWORD code = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : MakeWritable(path, attributes);
  DWORD state = RECORD_UNKNOWN;

  walk.Name = name;
  walk.RootLength = length;
  walk.Keeping = keeping;
  walk.Meter = meter;
  if (code == 0) code = FolderName(path, name);
  if (code == 0 && (state = ReadRecord(&record, path)) == RECORD_UNKNOWN) code = record.Code;
  // What stands at the record's name and is none of ours is kept first,
  // which leaves the name to the record; one that cannot be moved keeps the
  // whole folder as it is.
  if (code == 0 && state == RECORD_FOREIGN) {
    WIN32_FIND_DATAW entry;
    if (keeping == NULL) return ERROR_FILE_EXISTS;
    walk.Into = into;
    CopyToPath(into, COUNT_OF(into), keeping->Target);
    if (!Descend(into, (DWORD)lstrlenW(into), RECORD_NAME) || !Descend(path, length, RECORD_NAME)) {
      code = ERROR_FILENAME_EXCED_RANGE;
    } else {
      entry.dwFileAttributes = GetFileAttributesW(path);
      code = entry.dwFileAttributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : MoveKept(path, &entry, &walk);
    }
    path[length] = 0;
    if (code == 0 && walk.Stayed != 0) return KeepWhole(path, length, &walk, 0);
  }
  if (code == 0 && state != RECORD_WHOLE) {
    // Recorded first, then deleted: each entry walked twice.
    if (meter != NULL) meter->Total *= 2;
    code = StartRecord(&writer, path);
    if (code == 0) code = FinishRecord(&writer, path, WalkTree(path, length, &walk, payload), &record);
  }
  if (code == 0) {
    walk.Action = WALK_DELETE;
    walk.Record = &record;
    walk.Unlike = 0;
    code = WalkTree(path, length, &walk, payload);
  }
  // What was passed by is kept; with anything left, the record stays to
  // prove the rest next time.
  if (code == 0 && walk.Unlike != 0) {
    walk.Action = WALK_KEEP;
    walk.Unlike = 0;
    walk.Into = into;
    if (keeping == NULL) {
      code = ERROR_DIR_NOT_EMPTY;
    } else {
      CopyToPath(into, COUNT_OF(into), keeping->Target);
      code = WalkTree(path, length, &walk, payload);
    }
  }
  FreeRecord(&record);
  if (code == 0 && walk.Unlike != 0) return KeepWhole(path, length, &walk, 1);
  if (code == 0) {
    Descend(path, length, RECORD_NAME);
    code = DeleteFileW(path) ? 0 : GetLastError();
    path[length] = 0;
  }
  if (code != 0) return code;
  return RemoveDirectoryW(path) ? 0 : GetLastError();
}

// --- Creating and copying ------------------------------------------------------------

// Creates the folders above a path that are missing, as the shell's copy
// did: the user may name a folder in a folder that does not exist yet.
DWORD MakeParentFolders(const WCHAR *path) {
  WCHAR parent[RAW_PATH_LENGTH] = {0};
  int length = lstrlenW(path);
  int start = 4;  // past "\\?\"

  CopyToPath(parent, COUNT_OF(parent), path);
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
  struct RecordWriter *Record;
  struct Meter *Progress;
};

// A large file's bytes as Windows copies them: the window answers meanwhile,
// and a cancel stops the copy, which then deletes the file it began.
static DWORD CALLBACK CopiedBytes(LARGE_INTEGER, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                  HANDLE, HANDLE, LPVOID meter) {
  return Measure((struct Meter *)meter, (ULONGLONG)copied.QuadPart, 0) ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

// A copy that reports success is not taken at its word: the copy's facts,
// which the record keeps, must show the source's size.
static DWORD CopiedFacts(const WCHAR *destination, const WIN32_FIND_DATAW *entry, FileFacts *facts) {
  DWORD known;
  HANDLE file = CreateFileW(destination, 0, SHARE_ALL, NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (file == INVALID_HANDLE_VALUE) return ERROR_WRITE_FAULT;
  known = GetFileInformationByHandle(file, facts);
  /* result not examined: the copy was only asked */
  CloseHandle(file);
  if (!known || facts->nFileSizeLow != entry->nFileSizeLow || facts->nFileSizeHigh != entry->nFileSizeHigh)
    return ERROR_WRITE_FAULT;
  return 0;
}

static DWORD CopyEntry(WCHAR *source, DWORD sourceLength, const WIN32_FIND_DATAW *entry, void *context) {
  struct CopyPlace *place = (struct CopyPlace *)context;
  WCHAR *destination = place->Destination;
  DWORD length = Descend(destination, place->DestinationLength, entry->cFileName);
  DWORD finalLength = place->FinalLength + (length - place->DestinationLength);
  FileFacts facts;
  DWORD code = 0;

  // A name that would reach 260 characters where it ends up fails the copy:
  // Windows without long paths could not open it there.
  if (length == 0 || finalLength >= MAX_PATH) {
    code = ERROR_FILENAME_EXCED_RANGE;
  } else if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    struct CopyPlace inner = {destination, length, finalLength, place->Record, place->Progress};
    // What the record cannot list is not copied.
    code = RecordEntry(place->Record, destination, entry, NULL);
    if (code == 0) code = CreateDirectoryW(destination, NULL) ? 0 : GetLastError();
    if (code == 0) code = ForEachEntry(source, sourceLength, CopyEntry, &inner);
  } else if (!CopyFileExW(source, destination, CopiedBytes, place->Progress, NULL, COPY_FILE_FAIL_IF_EXISTS)) {
    code = GetLastError();
    // A failure must never read as success.
    if (code == 0) code = ERROR_WRITE_FAULT;
  } else if ((code = CopiedFacts(destination, entry, &facts)) == 0 &&
             (code = RecordEntry(place->Record, destination, entry, &facts)) == 0 &&
             Measure(place->Progress, ((ULONGLONG)entry->nFileSizeHigh << 32) | entry->nFileSizeLow, 1)) {
    // Between files too: not every copy tells its progress routine of a file.
    code = ERROR_REQUEST_ABORTED;
  }
  // A failure leaves the path of the entry it concerns, to be named.
  if (code == 0) destination[place->DestinationLength] = 0;
  return code;
}

DWORD CopyTree(WCHAR *source, DWORD sourceLength, WCHAR *destination, DWORD destinationLength, DWORD finalLength,
               struct RecordWriter *record, struct Meter *meter) {
  struct CopyPlace place = {destination, destinationLength, finalLength, record, meter};
  return ForEachEntry(source, sourceLength, CopyEntry, &place);
}

struct Counting {
  struct TreeSize *Size;
  struct Meter *Meter;
};

static DWORD CountEntry(WCHAR *path, DWORD length, const WIN32_FIND_DATAW *entry, void *context) {
  struct Counting *counting = (struct Counting *)context;
  counting->Size->Entries++;
  // Tens of thousands of entries take Wine longer than a window may keep
  // others waiting; the count moves nothing.
  /* result not examined: the step measured next sees a cancel */
  if (counting->Meter != NULL) Measure(counting->Meter, 0, 0);
  if (entry->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ForEachEntry(path, length, CountEntry, counting);
  counting->Size->Bytes += ((ULONGLONG)entry->nFileSizeHigh << 32) | entry->nFileSizeLow;
  return 0;
}

DWORD MeasureTree(WCHAR *path, DWORD length, struct TreeSize *size, struct Meter *meter) {
  struct Counting counting = {size, meter};
  size->Bytes = size->Entries = 0;
  return ForEachEntry(path, length, CountEntry, &counting);
}

// --- Paths in messages ---------------------------------------------------------------

const WCHAR *ShownPath(WCHAR *raw) {
  if (raw[0] != L'\\' || raw[1] != L'\\' || raw[2] != L'?' || raw[3] != L'\\') return raw;
  if (raw[4] == L'U' && raw[5] == L'N' && raw[6] == L'C' && raw[7] == L'\\') {
    raw[6] = L'\\';
    return raw + 6;
  }
  return raw + 4;
}
