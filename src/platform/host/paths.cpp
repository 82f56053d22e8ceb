// Windows paths of the emulated file system, and where they land on the host.
//
// Data model: drive C: is <root>/drive_c, laid out like a fresh Windows
// profile; Z: is the host's "/" (so a Linux working directory reads as
// Z:\...), which the program may read but not change; another letter X: is
// <root>/drive_x when that folder exists (a link there to a folder of the
// sandbox is that folder under a second letter, as subst or a share mapped
// twice gives on Windows), and a share \\server\share is
// <root>/unc/server/share. Names resolve without regard to case, as on
// Windows; new names keep the case they are given.
//
// Two forms of path, as Windows has them: a plain path is cleaned up first
// ("." and ".." applied, trailing dots and blanks dropped from every name,
// "/" read as "\") and must stay below 260 characters; a raw path
// (\\?\C:\... or \\?\UNC\server\share\...) is taken name for name as written
// and may be longer.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/shell.h"

namespace host {

DWORD Win32ErrorOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_WRITE_FAULT;
  }
}

namespace {

// Characters Windows allows in no name; wildcards only in a search pattern.
bool ForbiddenInName(wchar_t c) {
  return static_cast<uint32_t>(c) < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' ||
         c == L'*' || c == L':';
}

// The same for each character below 0x80, as a table the quick way reads.
struct AsciiForbidden {
  bool forbidden[0x80];
  AsciiForbidden() {
    for (wchar_t c = 0; c < 0x80; c++) forbidden[c] = ForbiddenInName(c);
  }
};
const AsciiForbidden kAsciiForbidden;

std::wstring CurrentDirectoryText() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return L"Z:\\";
  return WindowsPathOf(buffer);
}

// Splits the names of a plain path, cleaning them up as Windows does.
DWORD AddPlainParts(WindowsPath *path, const std::wstring &text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\\', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!path->parts.empty()) path->parts.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
    if (!part.empty()) path->parts.push_back(part);
  }
  return ERROR_SUCCESS;
}

// The names of a raw path, exactly as written: no name is changed, and "."
// and ".." are not names a folder can hold.
DWORD AddRawParts(WindowsPath *path, const std::wstring &text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\\', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      if (end == text.size()) break;  // a trailing backslash
      return ERROR_INVALID_NAME;
    }
    if (part == L"." || part == L"..") return ERROR_INVALID_NAME;
    path->parts.push_back(part);
  }
  return ERROR_SUCCESS;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Reads "server\share" from `start` on; `rest` receives where the names after
// the share begin (npos when there are none).
DWORD ParseShare(const std::wstring &text, size_t start, WindowsPath *out, size_t *rest) {
  size_t serverEnd = text.find(L'\\', start);
  if (serverEnd == std::wstring::npos || serverEnd == start) return ERROR_BAD_PATHNAME;
  size_t shareEnd = text.find(L'\\', serverEnd + 1);
  out->server = text.substr(start, serverEnd - start);
  out->share =
      text.substr(serverEnd + 1, shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd - serverEnd - 1);
  if (out->share.empty()) return ERROR_BAD_PATHNAME;
  *rest = shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd + 1;
  return ERROR_SUCCESS;
}

DWORD ParseRaw(const std::wstring &text, WindowsPath *out) {
  out->raw = true;
  if (text.compare(0, 4, L"UNC\\") == 0) {
    size_t rest;
    if (DWORD error = ParseShare(text, 4, out, &rest)) return error;
    return rest == std::wstring::npos ? ERROR_SUCCESS : AddRawParts(out, text.substr(rest));
  }
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':' && (text.size() == 2 || text[2] == L'\\')) {
    out->drive = static_cast<wchar_t>(std::towupper(text[0]));
    return text.size() <= 3 ? ERROR_SUCCESS : AddRawParts(out, text.substr(3));
  }
  // Any other object name (a device, a volume by its id) is none of ours.
  return ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::wstring WindowsPath::Text() const {
  std::wstring out = drive ? std::wstring(1, drive) + L":" : L"\\\\" + server + L"\\" + share;
  if (parts.empty() && drive) out += L"\\";
  for (const auto &p : parts) out += L"\\" + p;
  return out;
}

DWORD ParseWindowsPath(const std::wstring &input, WindowsPath *out) {
  *out = WindowsPath();
  if (input.compare(0, 4, L"\\\\?\\") == 0) return ParseRaw(input.substr(4), out);
  if (input.compare(0, 4, L"\\\\.\\") == 0) return ERROR_PATH_NOT_FOUND;  // devices
  std::wstring text(input);
  for (auto &c : text)
    if (c == L'/') c = L'\\';
  if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') {
    size_t rest;
    if (DWORD error = ParseShare(text, 2, out, &rest)) return error;
    return rest == std::wstring::npos ? ERROR_SUCCESS : AddPlainParts(out, text.substr(rest));
  }
  bool hasDrive = text.size() >= 2 && text[1] == L':' && IsDriveLetter(text[0]);
  if (hasDrive && text.size() >= 3 && text[2] == L'\\') {
    out->drive = static_cast<wchar_t>(std::towupper(text[0]));
    return AddPlainParts(out, text.substr(2));
  }
  // Everything else is read against the current directory, which is absolute.
  WindowsPath current;
  if (DWORD error = ParseWindowsPath(CurrentDirectoryText(), &current)) return error;
  if (hasDrive) {
    out->drive = static_cast<wchar_t>(std::towupper(text[0]));
    if (current.drive == out->drive) out->parts = current.parts;
    return AddPlainParts(out, text.substr(2));
  }
  // Rooted on the current drive, or relative to the current directory.
  *out = current;
  if (!text.empty() && text[0] == L'\\') out->parts.clear();
  return AddPlainParts(out, text);
}

// --- Where names land on the host ----------------------------------------------------

namespace {

struct PathState {
  std::string realRoot;  // the sandbox root with its links resolved
  std::wstring windowsFolder = L"C:\\Windows";
  std::wstring programFiles = L"C:\\Program Files";
};

PathState &Paths() {
  static PathState state;
  return state;
}

bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Child(const std::string &directory, const std::string &name) {
  return directory + (directory == "/" ? "" : "/") + name;
}

// The entry of `directory` that `name` means on Windows: the exact name when
// it exists, else one that differs only in case, else `name` as given.
std::string ResolveChild(const std::string &directory, const std::string &name) {
  std::string exact = Child(directory, name);
  if (Exists(exact)) return exact;
  struct stat seen;
  std::string found;
  if (!SeeFolder(directory, &seen) || !FindFoldedName(directory, seen, name, &found)) return exact;
  return Child(directory, found);
}

// The length of WindowsPath::Text() in UTF-16 units, without making it.
size_t TextLength(const WindowsPath &path) {
  size_t length = path.drive ? 2 : 2 + Utf16Length(path.server) + 1 + Utf16Length(path.share);
  if (path.parts.empty() && path.drive) length++;
  for (const auto &part : path.parts) length += 1 + Utf16Length(part);
  return length;
}

// Where a drive's names land: the host's "/" for Z:, a folder of the sandbox
// for the rest.
const std::string &DriveBase(wchar_t drive) {
  static std::string root;
  static std::string bases[26];
  if (root != SandboxRoot()) {
    root = SandboxRoot();
    for (auto &base : bases) base.clear();
  }
  std::string &base = bases[drive - L'A'];
  if (base.empty()) base = drive == L'Z' ? "/" : root + "/drive_" + static_cast<char>(std::tolower(drive));
  return base;
}

// A path with every name as written, made in the caller's own host path (so
// a caller that keeps its string allocates nothing): where the drive's base
// ends, where the folder of its last name ends, and whether it has names at all.
struct ExactPath {
  std::string *path;
  size_t baseLength = 0, parentLength = 0;
  bool named = false;
};

void AddName(ExactPath *exact, const wchar_t *name, size_t length) {
  std::string &path = *exact->path;
  exact->parentLength = path.size();
  if (path.size() > 1) path += '/';
  AppendUtf8(&path, name, length);
  exact->named = true;
}

// The quick ways to a path's entry: a call that makes a name asks the folder
// first, as the name is most likely new and the folder is seen anyway for
// the sandbox check; else the path exists exactly as written, or names a new
// entry in a folder that does. False when the names must be resolved one by
// one. The path becomes the entry's host path.
bool LocateQuickly(const ExactPath &exact, bool creating, HostEntry *entry) {
  if (!exact.named) return false;
  std::string &path = *exact.path;
  size_t leafStart = exact.parentLength + (exact.parentLength > 1 ? 1 : 0);
  thread_local std::string parent;
  parent.assign(path, 0, exact.parentLength);
  std::string_view leaf(path.data() + leafStart, path.size() - leafStart);
  std::string found;
  if (creating && SeeFolder(parent, &entry->folder)) {
    entry->folderSeen = true;
    switch (LookUpName(parent, entry->folder, leaf, &found)) {
      case NameIs::kExact: return true;
      case NameIs::kOtherCase: path.replace(leafStart, std::string::npos, found); return true;
      case NameIs::kMissing:
        entry->known = true;
        entry->error = ENOENT;
        return true;
      case NameIs::kUnknown: break;
    }
  }
  if (lstat(path.c_str(), &entry->st) == 0) {
    entry->known = entry->exists = true;
    return true;
  }
  int missing = errno;
  if (!entry->folderSeen && !SeeFolder(parent, &entry->folder)) return false;
  entry->folderSeen = true;
  entry->error = missing;
  entry->known = !FindFoldedName(parent, entry->folder, leaf, &found);
  if (!entry->known) path.replace(leafStart, std::string::npos, found);
  return true;
}

// The folders of the last paths mapped the quick way: a walk names the same
// folders call after call, so a path in or below one of them converts only
// the names after it. The conversion is text alone; only another sandbox
// changes it.
struct RecentFolder {
  std::wstring text;  // the raw path up to the backslash before its last name, with it
  std::string path;   // the folder's host path
  size_t baseLength = 0;
  unsigned long used = 0;
};

struct RecentFolders {
  RecentFolder slots[4];
  unsigned long clock = 0;
};

RecentFolders &Recent() {
  static RecentFolders recent;
  return recent;
}

// The recent folder `text` names an entry in (or below), or null.
RecentFolder *RecentFolderOf(std::wstring_view text) {
  RecentFolders &recent = Recent();
  for (RecentFolder &slot : recent.slots) {
    size_t size = slot.text.size();
    if (size != 0 && text.size() > size && std::wmemcmp(text.data(), slot.text.data(), size) == 0) {
      slot.used = ++recent.clock;
      return &slot;
    }
  }
  return nullptr;
}

void RememberFolder(std::wstring_view text, size_t textLength, const ExactPath &exact) {
  RecentFolders &recent = Recent();
  RecentFolder *oldest = &recent.slots[0];
  for (RecentFolder &slot : recent.slots)
    if (slot.used < oldest->used) oldest = &slot;
  oldest->text.assign(text.data(), textLength);
  oldest->path.assign(*exact.path, 0, exact.parentLength);
  oldest->baseLength = exact.baseLength;
  oldest->used = ++recent.clock;
}

void ForgetRecentFolders() {
  for (RecentFolder &slot : Recent().slots) {
    slot.text.clear();
    slot.used = 0;
  }
}

// Converts one name at `out`; false for a name the general way must take:
// empty, "." or "..", or holding a character Windows forbids or one beyond 0xFFFF.
bool ConvertName(const wchar_t *name, size_t size, char **at) {
  if (size == 0 || (name[0] == L'.' && (size == 1 || (size == 2 && name[1] == L'.')))) return false;
  char *out = *at;
  for (const wchar_t *p = name, *stop = name + size; p != stop; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);  // NOLINT(bugprone-signed-char-misuse): wchar_t holds code points
    if (c < 0x80) {
      if (kAsciiForbidden.forbidden[c]) return false;
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      return false;
    }
  }
  *at = out;
  return true;
}

// Most paths an installer passes are raw drive paths of plain names
// ("\\?\C:\Program Files\App\app.exe"): they are mapped straight from their
// text, in one pass over it. False for any other path, which takes the general way.
bool PlainRawPath(std::wstring_view text, ExactPath *exact) {
  if (text.size() < 6 || text.compare(0, 4, L"\\\\?\\") != 0 || !IsDriveLetter(text[4]) || text[5] != L':' ||
      (text.size() > 6 && text[6] != L'\\'))
    return false;
  std::string &path = *exact->path;
  size_t start = 7;
  RecentFolder *recent = RecentFolderOf(text);
  if (recent) {
    path = recent->path;
    exact->baseLength = recent->baseLength;
    start = recent->text.size();
  } else {
    path = DriveBase(static_cast<wchar_t>(std::towupper(text[4])));
    exact->baseLength = path.size();
  }
  // Room for the longest form: three bytes a character (a character beyond
  // 0xFFFF is none of this way's), one for each backslash.
  size_t known = path.size();
  path.resize(known + 3 * (text.size() - start) + 1);
  char *const first = &path[0];
  char *out = first + known;
  size_t lastStart = start;
  while (start < text.size()) {
    size_t end = text.find(L'\\', start);
    if (end == std::wstring_view::npos) end = text.size();
    exact->parentLength = static_cast<size_t>(out - first);
    if (out - first > 1) *out++ = '/';
    if (!ConvertName(text.data() + start, end - start, &out)) return false;
    exact->named = true;
    lastStart = start;
    start = end + 1;
  }
  path.resize(static_cast<size_t>(out - first));
  // The length Windows counts: the drive, every name with its backslash,
  // and for the drive alone its backslash.
  size_t length = !exact->named ? 3 : text.size() - 4 - (text.back() == L'\\' ? 1 : 0);
  if (length >= 32767u) return false;
  if (exact->named && (!recent || lastStart != recent->text.size())) RememberFolder(text, lastStart, *exact);
  return true;
}

bool MapPlainRawPath(std::wstring_view text, bool creating, HostEntry *entry, std::string *hostPath) {
  ExactPath exact{hostPath};
  if (!PlainRawPath(text, &exact)) return false;
  if (exact.named) return LocateQuickly(exact, creating, entry);
  struct stat st;
  return stat(hostPath->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Maps a parsed path: the quick ways first, else name by name without regard
// to case; the names from the first missing one on are taken as written.
bool MapParsedPath(const WindowsPath &path, std::string *hostPath, DWORD *error, HostEntry *entry, bool creating) {
  HostEntry local;
  if (!entry) entry = &local;
  *entry = HostEntry();
  // A program without long-path support reaches 259 characters at most;
  // the raw form goes further, as on Windows.
  if (TextLength(path) >= (path.raw ? 32767u : MAX_PATH)) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  for (const auto &part : path.parts)
    for (wchar_t c : part)
      if (ForbiddenInName(c)) {
        *error = ERROR_INVALID_NAME;
        return false;
      }
  ExactPath exact{hostPath};
  if (!path.drive) {
    *hostPath = SandboxRoot() + "/unc/" + ToUtf8(path.server) + "/" + ToUtf8(path.share);
  } else {
    *hostPath = DriveBase(path.drive);
  }
  exact.baseLength = hostPath->size();
  for (const auto &part : path.parts) AddName(&exact, part.data(), part.size());
  if (LocateQuickly(exact, creating, entry)) return true;
  std::string out = hostPath->substr(0, exact.baseLength);
  struct stat st;
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  bool resolving = true;
  for (const auto &part : path.parts) {
    std::string name = ToUtf8(part);
    if (resolving) {
      out = ResolveChild(out, name);
      resolving = Exists(out);
    } else {
      out += "/" + name;
    }
  }
  *hostPath = out;
  return true;
}

// A path that maps nowhere leaves no host path behind.
bool MapAnyPath(std::wstring_view windowsPath, std::string *hostPath, DWORD *error, HostEntry *entry, bool creating) {
  DWORD ignored;
  if (!error) error = &ignored;
  HostEntry local;
  if (!entry) entry = &local;
  *entry = HostEntry();
  if (MapPlainRawPath(windowsPath, creating, entry, hostPath)) return true;
  WindowsPath path;
  if ((*error = ParseWindowsPath(std::wstring(windowsPath), &path)) == ERROR_SUCCESS &&
      MapParsedPath(path, hostPath, error, entry, creating))
    return true;
  hostPath->clear();
  return false;
}

}  // namespace

bool ExactPlainPath(std::wstring_view windowsPath, std::string *hostPath) {
  ExactPath exact{hostPath};
  return PlainRawPath(windowsPath, &exact) && exact.named;
}

bool MapPath(const std::wstring &windowsPath, std::string *hostPath, DWORD *error) {
  return MapAnyPath(windowsPath, hostPath, error, nullptr, false);
}

bool MapPath(std::wstring_view windowsPath, std::string *hostPath, DWORD *error, HostEntry *entry) {
  return MapAnyPath(windowsPath, hostPath, error, entry, false);
}

namespace {

// What Windows keeps from a standard user (KESTROVA_SETUP_ADMIN=0): the
// Windows folder and Program Files, and everything in them, wherever a name
// or a link reaches them from. The folder holding the entry is resolved.
bool KeptFromUser(const std::string &hostPath) {
  if (IsAdministrator()) return false;
  size_t slash = hostPath.find_last_of('/');
  char real[PATH_MAX];
  if (slash == std::string::npos || !realpath(hostPath.substr(0, slash == 0 ? 1 : slash).c_str(), real)) return false;
  std::string path = std::string(real) + hostPath.substr(slash);
  for (const std::wstring &folder : {Paths().windowsFolder, Paths().programFiles}) {
    std::string mapped;
    DWORD error;
    char kept[PATH_MAX];
    if (!MapPath(folder, &mapped, &error) || !realpath(mapped.c_str(), kept)) continue;
    std::string within = std::string(kept) + "/";
    if (path == kept || path.compare(0, within.size(), within) == 0) return true;
  }
  return false;
}

bool InSandbox(const std::string &hostPath, const HostEntry *entry) {
  if (Paths().realRoot.empty()) {
    char real[PATH_MAX];
    if (!realpath(SandboxRoot().c_str(), real)) return false;
    Paths().realRoot = real;
  }
  // The folder the entry is in, with every link on the way resolved; the
  // entry itself may be a link, which is changed, not followed. A missing
  // folder fails the call on its own.
  size_t slash = hostPath.find_last_of('/');
  thread_local std::string folder;
  folder.assign(hostPath, 0, slash == 0 ? 1 : slash);
  return FolderInSandbox(folder, entry && entry->folderSeen ? &entry->folder : nullptr, Paths().realRoot) != 0;
}

}  // namespace

// Only the sandbox may change: Z: and anything a link leads to outside it
// are read-only to the program, so no fault of it can reach the machine.
// Within it, a standard user may not change what Windows keeps.
bool MayWrite(const std::string &hostPath, const HostEntry *entry) {
  return InSandbox(hostPath, entry) && !KeptFromUser(hostPath);
}

bool MapPathForWrite(std::wstring_view windowsPath, std::string *hostPath, DWORD *error, HostEntry *entry) {
  HostEntry local;
  if (!entry) entry = &local;
  DWORD ignored;
  if (!error) error = &ignored;
  if (!MapAnyPath(windowsPath, hostPath, error, entry, true)) return false;
  if (MayWrite(*hostPath, entry)) return true;
  *error = ERROR_ACCESS_DENIED;
  return false;
}

std::wstring WindowsPathOf(const std::string &hostPath) {
  const std::string &root = SandboxRoot();
  std::string path = hostPath;
  std::wstring prefix = L"Z:";
  if (path.compare(0, root.size() + 7, root + "/drive_") == 0 && path.size() >= root.size() + 8 &&
      (path.size() == root.size() + 8 || path[root.size() + 8] == '/')) {
    prefix = std::wstring(1, static_cast<wchar_t>(std::toupper(path[root.size() + 7]))) + L":";
    path = path.substr(root.size() + 8);
  }
  std::wstring out = prefix;
  for (wchar_t c : FromUtf8(path)) out += c == L'/' ? L'\\' : c;
  if (out.size() == 2) out += L'\\';
  return out;
}

std::wstring FullPathName(const std::wstring &path) {
  WindowsPath parsed;
  return ParseWindowsPath(path, &parsed) == ERROR_SUCCESS ? parsed.Text() : std::wstring();
}

// --- The profile of the simulated Windows --------------------------------------------

// Known folders, as a fresh profile of the Windows the settings name has them.
std::wstring KnownFolder(int csidl) {
  std::wstring user = UserName();
  bool old = Settings().major < 6;
  std::wstring profile = old ? L"C:\\Documents and Settings\\" + user : L"C:\\Users\\" + user;
  std::wstring common = old ? L"C:\\Documents and Settings\\All Users" : L"C:\\ProgramData\\Microsoft\\Windows";
  std::wstring roaming = old ? profile + L"\\Application Data" : profile + L"\\AppData\\Roaming";
  std::wstring startMenu = old ? profile + L"\\Start Menu" : roaming + L"\\Microsoft\\Windows\\Start Menu";
  std::wstring local = old ? profile + L"\\Local Settings\\Application Data" : profile + L"\\AppData\\Local";
  // The host plays a 32-bit program: the x86 folders are the plain ones.
  switch (csidl) {
    case CSIDL_WINDOWS: return Paths().windowsFolder;
    case CSIDL_SYSTEM:
    case CSIDL_SYSTEMX86: return Paths().windowsFolder + L"\\System32";
    case CSIDL_FONTS: return Paths().windowsFolder + L"\\Fonts";
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86: return Paths().programFiles;
    case CSIDL_PROGRAM_FILES_COMMON:
    case CSIDL_PROGRAM_FILES_COMMONX86: return Paths().programFiles + L"\\Common Files";
    case CSIDL_PROFILE: return profile;
    case CSIDL_PERSONAL: return old ? profile + L"\\My Documents" : profile + L"\\Documents";
    case CSIDL_APPDATA: return roaming;
    case CSIDL_LOCAL_APPDATA: return local;
    case CSIDL_DESKTOPDIRECTORY: return profile + L"\\Desktop";
    case CSIDL_STARTMENU: return startMenu;
    case CSIDL_PROGRAMS: return startMenu + L"\\Programs";
    case CSIDL_COMMON_APPDATA: return old ? common + L"\\Application Data" : L"C:\\ProgramData";
    case CSIDL_COMMON_DOCUMENTS: return old ? common + L"\\Documents" : L"C:\\Users\\Public\\Documents";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return old ? common + L"\\Desktop" : L"C:\\Users\\Public\\Desktop";
    case CSIDL_COMMON_STARTMENU: return common + L"\\Start Menu";
    case CSIDL_COMMON_PROGRAMS: return common + L"\\Start Menu\\Programs";
    case kTempFolder: return old ? profile + L"\\Local Settings\\Temp" : local + L"\\Temp";
    default: return L"";
  }
}

const std::wstring &WindowsFolder() { return Paths().windowsFolder; }

bool MakeDirectories(const std::string &path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string partial = path.substr(0, end);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    start = end + 1;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows' own folders are there whoever the user is.
bool EnsureFolder(const std::wstring &windowsPath) {
  std::string hostPath;
  DWORD error;
  if (!MapPath(windowsPath, &hostPath, &error) || !InSandbox(hostPath, nullptr)) return false;
  struct stat st;
  return (stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || MakeDirectories(hostPath);
}

void ForgetFiles() {
  ForgetFolders();
  ForgetRecentFolders();
  Paths().realRoot.clear();
  Paths().windowsFolder = L"C:\\Windows";
  Paths().programFiles = L"C:\\Program Files";
}

void SetWindowsFolder(const std::wstring &folder) {
  Paths().windowsFolder = folder;
  EnsureFolder(folder + L"\\Fonts");
}

void SetProgramFilesFolder(const std::wstring &folder) {
  Paths().programFiles = folder;
  EnsureFolder(folder);
}

bool MapDriveLetter(wchar_t letter, const std::wstring &folder) {
  std::string hostPath;
  struct stat st;
  if (letter < L'D' || letter > L'Y' || !MapPath(folder, &hostPath) || stat(hostPath.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode) || !MayWrite(hostPath + "/x"))
    return false;
  std::string drive = DriveBase(letter);
  return symlink(hostPath.c_str(), drive.c_str()) == 0;
}

bool SetCurrentDirectoryTo(const std::wstring &windowsPath) {
  std::string hostPath;
  return MapPath(windowsPath, &hostPath) && chdir(hostPath.c_str()) == 0;
}

std::wstring CurrentDirectory() { return CurrentDirectoryText(); }

}  // namespace host
