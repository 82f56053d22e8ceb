// The emulated file system: Windows paths mapped onto the sandbox.
//
// Data model: drive C: is <root>/drive_c, laid out like a fresh Windows
// profile; Z: is the host's "/" (so a Linux working directory reads as
// Z:\...); another letter X: is <root>/drive_x when that folder exists, and a
// share \\server\share is <root>/unc/server/share. Names resolve without
// regard to case, as on Windows; new names keep the case they are given.
// Paths of 260 characters or more fail as they do for a Windows program
// without long-path support.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <cwctype>

#include "platform/host/internal.h"
#include "platform/shell.h"

namespace host {
namespace {

struct FilesState {
  std::string preparedRoot;  // the root whose layout exists
};

FilesState &Files() {
  static FilesState state;
  return state;
}

DWORD Win32ErrorOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EROFS: return 19;  // ERROR_WRITE_PROTECT
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_WRITE_FAULT;
  }
}

bool MakeDirectories(const std::string &path) {
  std::string partial;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    partial = path.substr(0, end);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    start = end + 1;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string &path, struct stat *st = nullptr) {
  struct stat local;
  return stat(path.c_str(), st ? st : &local) == 0;
}

bool IsDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `directory` that `name` means on Windows: the exact name when
// it exists, else one that differs only in case, else `name` as given.
std::string ResolveChild(const std::string &directory, const std::string &name) {
  std::string exact = directory + (directory == "/" ? "" : "/") + name;
  if (Exists(exact)) return exact;
  std::wstring wanted = FromUtf8(name);
  if (DIR *d = opendir(directory.c_str())) {
    while (dirent *e = readdir(d)) {
      std::wstring candidate;
      if (!DecodeUtf8(e->d_name, &candidate)) continue;
      if (SameName(candidate, wanted)) {
        std::string found = directory + (directory == "/" ? "" : "/") + e->d_name;
        closedir(d);
        return found;
      }
    }
    closedir(d);
  }
  return exact;
}

// A Windows path taken apart: its volume (a drive letter, or a share) and its
// components, with "." and ".." applied and trailing dots and blanks dropped
// from each name, as Windows does.
struct WindowsPath {
  wchar_t drive = 0;           // 'C', 'Z', ...; 0 for a share
  std::wstring server, share;  // for \\server\share
  std::vector<std::wstring> parts;

  std::wstring Text() const {
    std::wstring out = drive ? std::wstring(1, drive) + L":" : L"\\\\" + server + L"\\" + share;
    if (parts.empty() && drive) out += L"\\";
    for (const auto &p : parts) out += L"\\" + p;
    return out;
  }
};

void AddParts(WindowsPath *path, const std::wstring &text) {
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
}

std::wstring CurrentDirectoryText();

bool ParseWindowsPath(const std::wstring &input, WindowsPath *out, DWORD *error) {
  std::wstring text(input);
  for (auto &c : text)
    if (c == L'/') c = L'\\';
  if (text.compare(0, 4, L"\\\\?\\") == 0) text.erase(0, 4);
  *out = WindowsPath();
  if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') {
    size_t serverEnd = text.find(L'\\', 2);
    if (serverEnd == std::wstring::npos || serverEnd == 2) {
      *error = ERROR_BAD_PATHNAME;
      return false;
    }
    size_t shareEnd = text.find(L'\\', serverEnd + 1);
    out->server = text.substr(2, serverEnd - 2);
    out->share = text.substr(serverEnd + 1, shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd - serverEnd - 1);
    if (out->share.empty()) {
      *error = ERROR_BAD_PATHNAME;
      return false;
    }
    if (shareEnd != std::wstring::npos) AddParts(out, text.substr(shareEnd));
    return true;
  }
  bool hasDrive = text.size() >= 2 && text[1] == L':' && std::iswalpha(text[0]);
  if (hasDrive && text.size() >= 3 && text[2] == L'\\') {
    out->drive = static_cast<wchar_t>(std::towupper(text[0]));
    AddParts(out, text.substr(2));
    return true;
  }
  // Everything else is read against the current directory, which is absolute.
  WindowsPath current;
  if (!ParseWindowsPath(CurrentDirectoryText(), &current, error)) return false;
  if (hasDrive) {
    out->drive = static_cast<wchar_t>(std::towupper(text[0]));
    if (current.drive == out->drive) out->parts = current.parts;
    AddParts(out, text.substr(2));
    return true;
  }
  // Rooted on the current drive, or relative to the current directory.
  *out = current;
  if (!text.empty() && text[0] == L'\\') out->parts.clear();
  AddParts(out, text);
  return true;
}

// The Windows form of the host's working directory.
std::wstring CurrentDirectoryText() {
  char buffer[8192];
  if (!getcwd(buffer, sizeof buffer)) return L"Z:\\";
  return WindowsPathOf(buffer);
}

// Known folders, as a fresh profile of the reported Windows version has them.
std::wstring KnownFolder(int csidl) {
  std::wstring user = UserName();
  bool old = (GetVersion() & 0xFF) < 6;
  std::wstring profile = old ? L"C:\\Documents and Settings\\" + user : L"C:\\Users\\" + user;
  std::wstring common = old ? L"C:\\Documents and Settings\\All Users" : L"C:\\ProgramData\\Microsoft\\Windows";
  std::wstring roaming = old ? profile + L"\\Application Data" : profile + L"\\AppData\\Roaming";
  std::wstring startMenu = old ? profile + L"\\Start Menu" : roaming + L"\\Microsoft\\Windows\\Start Menu";
  switch (csidl) {
    case CSIDL_PROGRAM_FILES: return L"C:\\Program Files";
    case CSIDL_APPDATA: return roaming;
    case CSIDL_DESKTOPDIRECTORY: return profile + L"\\Desktop";
    case CSIDL_PROGRAMS: return startMenu + L"\\Programs";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return old ? common + L"\\Desktop" : L"C:\\Users\\Public\\Desktop";
    case CSIDL_COMMON_PROGRAMS: return common + L"\\Start Menu\\Programs";
    case -1: return old ? profile + L"\\Local Settings\\Temp" : profile + L"\\AppData\\Local\\Temp";
    default: return L"";
  }
}

std::wstring &WindowsFolder() {
  static std::wstring folder = L"C:\\Windows";
  return folder;
}

bool EnsureFolder(const std::wstring &windowsPath) {
  std::string hostPath;
  if (!MapPath(windowsPath, &hostPath)) return false;
  return IsDirectory(hostPath) || MakeDirectories(hostPath);
}

// Copies one file's bytes and its modification time, as Windows keeps it.
DWORD CopyFileContent(const std::string &from, const std::string &to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Win32ErrorOf(errno);
  struct stat st;
  fstat(in, &st);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, (st.st_mode & 0777) | 0600);
  if (out < 0) {
    DWORD e = Win32ErrorOf(errno);
    close(in);
    return e;
  }
  DWORD result = 0;
  off_t left = st.st_size;
  bool fallback = false;
  while (left > 0 && !fallback) {
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      fallback = true;
    } else if (n < 0) {
      result = Win32ErrorOf(errno);
      break;
    } else if (n == 0) {
      break;
    } else {
      left -= n;
    }
  }
  if (fallback) {
    static char buffer[1 << 16];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, static_cast<size_t>(n)) != n) {
        result = Win32ErrorOf(errno ? errno : ENOSPC);
        break;
      }
    }
    if (n < 0) result = Win32ErrorOf(errno);
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  if (close(out) != 0 && result == 0) result = Win32ErrorOf(errno);
  close(in);
  return result;
}

// Copies a file or a folder tree onto `to`, merging into folders that exist
// and replacing files, as the shell does without asking. `length` is the
// length of `to` as a Windows path: entries that would reach 260 characters
// fail, as they do for a Windows program.
DWORD CopyTree(const std::string &from, const std::string &to, size_t length) {
  if (length >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  struct stat st;
  if (stat(from.c_str(), &st) != 0) return Win32ErrorOf(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (IsDirectory(to)) return ERROR_ACCESS_DENIED;
    return CopyFileContent(from, to);
  }
  if (!IsDirectory(to) && mkdir(to.c_str(), 0755) != 0) return Win32ErrorOf(errno);
  DIR *d = opendir(from.c_str());
  if (!d) return Win32ErrorOf(errno);
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  for (const auto &name : names)
    if (DWORD e = CopyTree(from + "/" + name, ResolveChild(to, name), length + 1 + Utf16Length(FromUtf8(name))))
      return e;
  return 0;
}

DWORD DeleteTree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Win32ErrorOf(errno);
  if (S_ISDIR(st.st_mode)) {
    DIR *d = opendir(path.c_str());
    if (!d) return Win32ErrorOf(errno);
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    DWORD first = 0;
    for (const auto &name : names)
      if (DWORD e = DeleteTree(path + "/" + name); e && !first) first = e;
    if (first) return first;
    return rmdir(path.c_str()) == 0 ? 0 : Win32ErrorOf(errno);
  }
  return unlink(path.c_str()) == 0 ? 0 : Win32ErrorOf(errno);
}

// Wildcards of the last name: * and ?, without regard to case.
bool Matches(const wchar_t *pattern, const wchar_t *name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == L'*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
  if (*name == 0) return false;
  if (*pattern != L'?' && FoldCase(*pattern) != FoldCase(*name)) return false;
  return Matches(pattern + 1, name + 1);
}

// A double-NUL list of paths.
std::vector<std::wstring> PathList(LPCWSTR list) {
  std::vector<std::wstring> out;
  if (!list) return out;
  while (*list) {
    out.emplace_back(list);
    list += out.back().size() + 1;
  }
  return out;
}

DWORD CopyEntry(const std::wstring &source, const std::wstring &destination) {
  size_t slash = source.find_last_of(L"\\/");
  std::wstring last = slash == std::wstring::npos ? source : source.substr(slash + 1);
  std::string to;
  DWORD error = 0;
  if (last.find_first_of(L"*?") != std::wstring::npos) {
    // "dir\*": the matching entries go into the destination, created if need be.
    std::string from;
    if (!MapPath(slash == std::wstring::npos ? L"." : source.substr(0, slash), &from, &error)) return error;
    if (!IsDirectory(from)) return ERROR_PATH_NOT_FOUND;
    if (!MapPath(destination, &to, &error)) return error;
    if (!MakeDirectories(to)) return Win32ErrorOf(errno);
    DIR *d = opendir(from.c_str());
    if (!d) return Win32ErrorOf(errno);
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
      std::wstring name = FromUtf8(e->d_name);
      if (name != L"." && name != L".." && Matches(last.c_str(), name.c_str())) names.push_back(e->d_name);
    }
    closedir(d);
    size_t length = Utf16Length(WindowsPathOf(to));
    for (const auto &name : names)
      if (DWORD e = CopyTree(from + "/" + name, ResolveChild(to, name), length + 1 + Utf16Length(FromUtf8(name))))
        return e;
    return 0;
  }
  std::string from;
  if (!MapPath(source, &from, &error)) return error;
  if (!Exists(from)) return ERROR_FILE_NOT_FOUND;
  if (!MapPath(destination, &to, &error)) return error;
  if (IsDirectory(to)) {
    // Into an existing folder; a missing destination becomes the copy itself.
    size_t hostSlash = from.find_last_of('/');
    to = ResolveChild(to, from.substr(hostSlash + 1));
  } else {
    size_t hostSlash = to.find_last_of('/');
    if (hostSlash != std::string::npos && hostSlash > 0 && !MakeDirectories(to.substr(0, hostSlash)))
      return Win32ErrorOf(errno);
  }
  return CopyTree(from, to, Utf16Length(WindowsPathOf(to)));
}

}  // namespace

// --- Sandbox layout and path mapping --------------------------------------------------

void EnsureSandbox() {
  const std::string &root = SandboxRoot();
  if (Files().preparedRoot == root) return;
  Files().preparedRoot = root;
  MakeDirectories(root + "/drive_c");
  for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_APPDATA, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,
                    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, -1})
    EnsureFolder(KnownFolder(csidl));
  EnsureFolder(WindowsFolder() + L"\\Fonts");
}

bool MapPath(const std::wstring &windowsPath, std::string *hostPath, DWORD *error) {
  DWORD local;
  if (!error) error = &local;
  WindowsPath path;
  if (!ParseWindowsPath(windowsPath, &path, error)) return false;
  if (Utf16Length(path.Text()) >= MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  std::string base;
  if (!path.drive) {
    base = SandboxRoot() + "/unc/" + ToUtf8(path.server) + "/" + ToUtf8(path.share);
  } else if (path.drive == L'Z') {
    base = "/";
  } else {
    base = SandboxRoot() + "/drive_" + static_cast<char>(std::tolower(path.drive));
  }
  if (!IsDirectory(base)) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::string out = base;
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
  DWORD error;
  return ParseWindowsPath(path, &parsed, &error) ? parsed.Text() : std::wstring();
}

void SetWindowsFolder(const std::wstring &folder) {
  WindowsFolder() = folder;
  EnsureFolder(folder + L"\\Fonts");
}

bool SetCurrentDirectoryTo(const std::wstring &windowsPath) {
  std::string hostPath;
  return MapPath(windowsPath, &hostPath) && chdir(hostPath.c_str()) == 0;
}

// --- Fonts offered to programs ---------------------------------------------------------
// Kept in <root>/fonts.txt for the current session of the simulated Windows.

namespace {
std::string FontsFile() { return SandboxRoot() + "/fonts.txt"; }
}  // namespace

std::vector<std::wstring> SessionFonts() {
  std::vector<std::wstring> fonts;
  std::ifstream in(FontsFile());
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) fonts.push_back(FromUtf8(line));
  return fonts;
}

void RestartWindows() { std::remove(FontsFile().c_str()); }
void ForgetFiles() { Files().preparedRoot.clear(); }

}  // namespace host

using namespace host;

#define FILE_CALL(name, failed) \
  HOST_FAULT_GATE(name) {       \
    SetLastError(fault_error);  \
    return failed;              \
  }                             \
  EnsureSandbox()

DWORD GetCurrentDirectoryW(DWORD length, LPWSTR buffer) {
  FILE_CALL("GetCurrentDirectoryW", 0);
  std::wstring cwd = CurrentDirectoryText();
  if (cwd.size() + 1 > length || !buffer) return static_cast<DWORD>(cwd.size() + 1);
  std::wmemcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return static_cast<DWORD>(cwd.size());
}

DWORD GetFileAttributesW(LPCWSTR path) {
  FILE_CALL("GetFileAttributesW", INVALID_FILE_ATTRIBUTES);
  std::string hostPath;
  DWORD error;
  if (!path || !MapPath(path, &hostPath, &error)) {
    SetLastError(path ? error : ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorOf(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  FILE_CALL("RemoveDirectoryW", FALSE);
  std::string hostPath;
  DWORD error;
  if (!path || !MapPath(path, &hostPath, &error)) {
    SetLastError(path ? error : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (rmdir(hostPath.c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : Win32ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR source, LPCWSTR destination, DWORD flags) {
  FILE_CALL("MoveFileExW", FALSE);
  std::string from, to;
  DWORD error;
  if (!source || !destination) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!MapPath(source, &from, &error) || !MapPath(destination, &to, &error)) {
    SetLastError(error);
    return FALSE;
  }
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    SetLastError(Win32ErrorOf(errno));
    return FALSE;
  }
  if (Exists(to) && !(flags & MOVEFILE_REPLACE_EXISTING)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  size_t slash = to.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !IsDirectory(to.substr(0, slash))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  WindowsPath a, b;
  ParseWindowsPath(source, &a, &error);
  ParseWindowsPath(destination, &b, &error);
  bool sameVolume = a.drive == b.drive && SameName(a.server, b.server) && SameName(a.share, b.share);
  if (sameVolume && rename(from.c_str(), to.c_str()) == 0) return TRUE;
  if (sameVolume && errno != EXDEV) {
    SetLastError(Win32ErrorOf(errno));
    return FALSE;
  }
  // Another volume: a file may move by copy and delete, a folder may not.
  if (S_ISDIR(st.st_mode) || !(flags & MOVEFILE_COPY_ALLOWED)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (DWORD e = CopyFileContent(from, to)) {
    unlink(to.c_str());
    SetLastError(e);
    return FALSE;
  }
  if (unlink(from.c_str()) != 0) {
    DWORD e = Win32ErrorOf(errno);
    unlink(to.c_str());
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

namespace {

UINT CopyOut(const std::wstring &text, LPWSTR buffer, UINT length) {
  if (!buffer || text.size() + 1 > length) return static_cast<UINT>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

}  // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT length) {
  FILE_CALL("GetWindowsDirectoryW", 0);
  return CopyOut(WindowsFolder(), buffer, length);
}

DWORD GetTempPathW(DWORD length, LPWSTR buffer) {
  FILE_CALL("GetTempPathW", 0);
  std::wstring temp = KnownFolder(-1);
  EnsureFolder(temp);
  return CopyOut(temp + L"\\", buffer, length);
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  HOST_FAULT_GATE("SHGetFolderPathW") return static_cast<HRESULT>(fault_error);
  EnsureSandbox();
  std::wstring text = KnownFolder(folder & 0xFF);
  if (text.empty() || !path) return E_INVALIDARG;
  EnsureFolder(text);
  std::wmemcpy(path, text.c_str(), text.size() + 1);
  return S_OK;
}

int SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  HOST_FAULT_GATE("SHFileOperationW") {
    SetLastError(fault_error);
    return static_cast<int>(fault_error);
  }
  EnsureSandbox();
  if (!operation) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> sources = PathList(operation->pFrom);
  if (sources.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  DWORD result = 0;
  if (operation->wFunc == FO_DELETE) {
    for (const auto &source : sources) {
      std::string hostPath;
      if (!MapPath(source, &hostPath, &result)) break;
      struct stat st;
      if (lstat(hostPath.c_str(), &st) != 0) {
        result = ERROR_FILE_NOT_FOUND;
        break;
      }
      if ((result = DeleteTree(hostPath)) != 0) break;
    }
  } else if (operation->wFunc == FO_COPY) {
    std::vector<std::wstring> destinations = PathList(operation->pTo);
    // An empty destination is the current directory, as for the shell.
    std::wstring destination = destinations.empty() ? CurrentDirectoryText() : destinations[0];
    for (const auto &source : sources)
      if ((result = CopyEntry(source, destination)) != 0) break;
  } else {
    result = ERROR_INVALID_PARAMETER;
  }
  SetLastError(result);
  return static_cast<int>(result);
}

int AddFontResourceW(LPCWSTR fileName) {
  HOST_FAULT_GATE("AddFontResourceW") {
    SetLastError(fault_error);
    return 0;
  }
  EnsureSandbox();
  std::string hostPath;
  DWORD error;
  if (!fileName || !MapPath(fileName, &hostPath, &error)) return 0;
  // Only a TrueType/OpenType file or collection is a font.
  unsigned char magic[4] = {0, 0, 0, 0};
  FILE *f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return 0;
  size_t got = std::fread(magic, 1, 4, f);
  std::fclose(f);
  static const unsigned char kMagics[][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
  bool font = false;
  for (const auto &m : kMagics) font = font || (got == 4 && std::memcmp(magic, m, 4) == 0);
  if (!font) return 0;
  std::wstring full = WindowsPathOf(hostPath);
  std::vector<std::wstring> fonts = SessionFonts();
  bool known = false;
  for (const auto &existing : fonts) known = known || SameName(existing, full);
  if (!known) {
    std::string content;
    for (const auto &existing : fonts) content += ToUtf8(existing) + "\n";
    content += ToUtf8(full) + "\n";
    if (!WriteFileAtomically(FontsFile(), content)) return 0;
  }
  return 1;
}

// --- Folder listings ---------------------------------------------------------------------

namespace {

struct FindState {
  std::vector<std::pair<std::wstring, DWORD>> entries;  // name, attributes
  size_t next = 0;
};

std::map<uintptr_t, FindState> &Finds() {
  static std::map<uintptr_t, FindState> finds;
  return finds;
}

void Fill(const std::pair<std::wstring, DWORD> &entry, LPWIN32_FIND_DATAW data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = entry.second;
  std::wstring name = entry.first.substr(0, MAX_PATH - 1);
  std::wmemcpy(data->cFileName, name.c_str(), name.size() + 1);
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  FILE_CALL("FindFirstFileW", INVALID_HANDLE_VALUE);
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring text(pattern);
  size_t slash = text.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : text.substr(0, slash + 1);
  std::wstring last = slash == std::wstring::npos ? text : text.substr(slash + 1);
  std::string hostFolder;
  DWORD error;
  if (!MapPath(folder, &hostFolder, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  DIR *d = opendir(hostFolder.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FindState state;
  WindowsPath parsed;
  ParseWindowsPath(folder, &parsed, &error);
  while (dirent *e = readdir(d)) {
    std::wstring name = FromUtf8(e->d_name);
    // A drive's root lists no "." and "..", every other folder does.
    if ((name == L"." || name == L"..") && parsed.parts.empty()) continue;
    if (!Matches(last.c_str(), name.c_str())) continue;
    struct stat st;
    std::string full = hostFolder + "/" + e->d_name;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) attributes = FILE_ATTRIBUTE_DIRECTORY;
    state.entries.push_back({name, attributes});
  }
  closedir(d);
  std::sort(state.entries.begin(), state.entries.end(),
            [](const auto &a, const auto &b) { return Folded(a.first) < Folded(b.first); });
  if (state.entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Fill(state.entries[0], data);
  state.next = 1;
  static uintptr_t nextHandle = 0x2000;
  uintptr_t handle = (nextHandle += 4);
  Finds()[handle] = std::move(state);
  return reinterpret_cast<HANDLE>(handle);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  FILE_CALL("FindNextFileW", FALSE);
  auto it = Finds().find(reinterpret_cast<uintptr_t>(find));
  if (it == Finds().end() || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.next >= it->second.entries.size()) {
    SetLastError(18);  // ERROR_NO_MORE_FILES
    return FALSE;
  }
  Fill(it->second.entries[it->second.next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  return Finds().erase(reinterpret_cast<uintptr_t>(find)) ? TRUE : FALSE;
}
