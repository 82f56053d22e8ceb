// The emulated file functions (platform/shell.h): files, folders, listings and
// the shell's folders, acting on the sandbox through the paths of paths.cpp.
//
// Data model: the host's own files are the state; open files and listings
// are kept in two tables of handles. A symbolic link on the host is what a
// reparse point (junction or symbolic link) is on Windows: its attributes say
// so, a listing shows it without entering it, and deleting it deletes the
// link, never what it leads to. Unless the sandbox plays Wine's Unix links
// (SetUnixFileLinks): then a link to a file is the file it leads to, and a
// link leading nowhere is not there at all.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>

#include "platform/host/internal.h"
#include "platform/shell.h"

namespace host {
namespace {

bool IsDirectory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What stands at a mapped path, not following a link there: what the mapping
// saw, else asked now. False with errno set when nothing does.
bool Look(const std::string &hostPath, const HostEntry &entry, struct stat *st) {
  if (!entry.known) return lstat(hostPath.c_str(), st) == 0;
  if (!entry.exists) {
    errno = entry.error;
    return false;
  }
  *st = entry.st;
  return true;
}

// What a call finds at a host path that stands for a link (`st`, read
// against the folder `at`): under Wine a link to a file is that file, so its
// stat replaces the link's, and a link leading nowhere is not there (false,
// errno set). Anything else stays as it is.
bool ThroughFileLink(int at, const char *hostPath, struct stat *st) {
  if (!S_ISLNK(st->st_mode) || !Settings().unixFileLinks) return true;
  struct stat target;
  if (fstatat(at, hostPath, &target, 0) != 0) {
    errno = ENOENT;
    return false;
  }
  if (!S_ISDIR(target.st_mode)) *st = target;
  return true;
}

// The path of the file a link to a file leads to, for a call that acts on it
// as Wine's would; the path itself for anything else.
std::string FileBehind(const std::string &hostPath, const struct stat &lst) {
  char real[PATH_MAX];
  if (!S_ISLNK(lst.st_mode) || !Settings().unixFileLinks || !realpath(hostPath.c_str(), real)) return hostPath;
  struct stat target;
  return stat(real, &target) == 0 && !S_ISDIR(target.st_mode) ? std::string(real) : hostPath;
}

// The attributes Windows reports for what stands at a host path (`st`, not
// following a link there); the path is read against the folder `at`.
void AttributesFrom(int at, const char *hostPath, const struct stat &st, DWORD *attributes, uint64_t *size) {
  DWORD a = 0;
  uint64_t bytes = 0;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    a = FILE_ATTRIBUTE_REPARSE_POINT;
    a |= fstatat(at, hostPath, &target, 0) == 0 && S_ISDIR(target.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                                                           : FILE_ATTRIBUTE_ARCHIVE;
  } else if (S_ISDIR(st.st_mode)) {
    a = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    a = FILE_ATTRIBUTE_ARCHIVE;
    bytes = static_cast<uint64_t>(st.st_size);
  }
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  *attributes = a;
  if (size) *size = bytes;
}

// The same for a path looked at now; false when nothing stands there.
bool AttributesOf(const std::string &hostPath, DWORD *attributes, uint64_t *size = nullptr) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0 || !ThroughFileLink(AT_FDCWD, hostPath.c_str(), &st)) return false;
  AttributesFrom(AT_FDCWD, hostPath.c_str(), st, attributes, size);
  return true;
}

// The error of a failed lookup: a missing name, or a missing folder on the way.
DWORD MissingError(const std::string &hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  return IsDirectory(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The error of a call on a host path that just failed with errno.
DWORD ErrorAt(const std::string &hostPath) { return errno == ENOENT ? MissingError(hostPath) : Win32ErrorOf(errno); }

// A link has no permissions of its own.
bool IsReadOnly(const struct stat &st) { return !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Opening a file writes where a link there leads, which must be inside the
// sandbox too; a link leading nowhere would make its file wherever it points.
bool LeadsInside(const std::string &hostPath, const struct stat &st) {
  if (!S_ISLNK(st.st_mode)) return true;
  char real[PATH_MAX];
  return realpath(hostPath.c_str(), real) && MayWrite(real);
}

// A host time as Windows counts it: 100-nanosecond steps since 1601.
FILETIME FileTimeOf(const struct timespec &time) {
  const uint64_t kSince1601 = 11644473600ull;
  uint64_t steps = (static_cast<uint64_t>(time.tv_sec) + kSince1601) * 10000000ull + time.tv_nsec / 100;
  return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

// The name of a real host path from the root of its volume: "\folder\file"
// on a drive of the sandbox, "\server\share\..." on a share, the whole
// host path outside them.
std::wstring VolumeName(const std::string &path) {
  char real[PATH_MAX];
  std::string root = realpath(SandboxRoot().c_str(), real) ? std::string(real) : SandboxRoot();
  std::string rest = path;
  if (path.compare(0, root.size() + 5, root + "/unc/") == 0) {
    rest = path.substr(root.size() + 4);
  } else if (path.compare(0, root.size() + 7, root + "/drive_") == 0 && path.size() >= root.size() + 8 &&
             (path.size() == root.size() + 8 || path[root.size() + 8] == '/')) {
    rest = path.substr(root.size() + 8);
  }
  std::wstring name;
  for (wchar_t c : FromUtf8(rest)) name += c == L'/' ? L'\\' : c;
  return name.empty() ? L"\\" : name;
}

mode_t CreationMask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

// Told of a copy's bytes: before the first (0) and after each chunk; false
// stops the copy with ERROR_REQUEST_ABORTED.
using CopyWatch = std::function<bool(off_t copied, off_t size)>;
// The chunk after which a watched copy reports, as Windows' copy reports at
// most every megabyte.
const off_t kCopyChunk = 1 << 20;

// Copies one file's bytes, permissions and modification time, as Windows
// keeps them. `exclusive`: the copy makes a new file and fails with
// ERROR_FILE_EXISTS when one stands there.
DWORD CopyFileContent(const std::string &from, const std::string &to, bool exclusive = false, int in = -1,
                      const CopyWatch *watch = nullptr) {
  if (in < 0) in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Win32ErrorOf(errno);
  struct stat st;
  fstat(in, &st);
  if (S_ISDIR(st.st_mode)) {
    close(in);
    return ERROR_ACCESS_DENIED;
  }
  mode_t mode = st.st_mode & 0777;
  int out = exclusive ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)
                      : open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    DWORD e = exclusive && errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorOf(errno);
    close(in);
    return e;
  }
  DWORD result = ERROR_SUCCESS;
  off_t left = st.st_size;
  bool fallback = false;
  if (watch && !(*watch)(0, st.st_size)) result = ERROR_REQUEST_ABORTED;
  while (left > 0 && !fallback && result == ERROR_SUCCESS) {
    off_t chunk = watch ? std::min(left, kCopyChunk) : left;
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(chunk), 0);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      fallback = true;
    } else if (n < 0) {
      result = Win32ErrorOf(errno);
    } else if (n == 0) {
      break;
    } else {
      left -= n;
      if (watch && !(*watch)(st.st_size - left, st.st_size)) result = ERROR_REQUEST_ABORTED;
    }
  }
  if (fallback) {
    static char buffer[1 << 16];
    ssize_t n;
    while (result == ERROR_SUCCESS && (n = read(in, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, static_cast<size_t>(n)) != n) {
        result = Win32ErrorOf(errno ? errno : ENOSPC);
      } else if (watch && !(*watch)(lseek(out, 0, SEEK_CUR), st.st_size)) {
        result = ERROR_REQUEST_ABORTED;
      }
    }
    if (result == ERROR_SUCCESS && n < 0) result = Win32ErrorOf(errno);
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  // A new file has its mode already, unless the creation mask took some away.
  if (!exclusive || (mode & CreationMask()) != 0) fchmod(out, mode);
  if (close(out) != 0 && result == ERROR_SUCCESS) result = Win32ErrorOf(errno);
  close(in);
  return result;
}

// Wildcards of the last name: * and ?, without regard to case.
bool Matches(const wchar_t *pattern, const wchar_t *name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == L'*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
  if (*name == 0) return false;
  if (*pattern != L'?' && FoldCase(*pattern) != FoldCase(*name)) return false;
  return Matches(pattern + 1, name + 1);
}

// --- Handles of open files ---------------------------------------------------------

// Windows checks every open against the others of the same file: what the
// new one asks must be shared by those open, and what they do must be shared
// by the new one. Within this process the host does the same.
struct OpenFile {
  int fd;
  dev_t device;
  ino_t inode;
  DWORD access;  // reading, writing, deleting
  DWORD share;
  std::string path;  // the host path of what was opened
  bool itself;       // a link opened as itself, not what it leads to
};

const DWORD kRead = 1, kWrite = 2, kDelete = 4;

DWORD AccessKinds(DWORD access) {
  DWORD kinds = 0;
  if (access & GENERIC_READ) kinds |= kRead;
  if (access & (GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA)) kinds |= kWrite;
  if (access & DELETE) kinds |= kDelete;
  return kinds;
}

DWORD ShareKinds(DWORD share) {
  return ((share & FILE_SHARE_READ) ? kRead : 0) | ((share & FILE_SHARE_WRITE) ? kWrite : 0) |
         ((share & FILE_SHARE_DELETE) ? kDelete : 0);
}

std::map<uintptr_t, OpenFile> &OpenFiles() {
  static std::map<uintptr_t, OpenFile> files;
  return files;
}

uintptr_t NextHandle() {
  static uintptr_t next = 0x3000;
  return next += 4;
}

// Whether an open asking `access` and sharing `share` fits those already open.
bool SharingAllows(const std::string &hostPath, DWORD access, DWORD share) {
  if (OpenFiles().empty()) return true;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return true;
  for (const auto &entry : OpenFiles()) {
    const OpenFile &open = entry.second;
    if (open.device != st.st_dev || open.inode != st.st_ino) continue;
    if ((access & ~open.share) != 0 || (open.access & ~share) != 0) return false;
  }
  return true;
}

}  // namespace

bool CloseFileHandle(HANDLE handle) {
  auto it = OpenFiles().find(reinterpret_cast<uintptr_t>(handle));
  if (it == OpenFiles().end()) return false;
  if (it->second.fd >= 0) close(it->second.fd);
  OpenFiles().erase(it);
  return true;
}

}  // namespace host

using namespace host;

// What stands at a path argument, not following a link there, as the mapping
// saw it or asked now.
struct Found {
  std::string hostPath;
  struct stat st;
};

// ERROR_SUCCESS with what stands at the path, or the error Windows gives for
// a path that maps nowhere (or, `forWrite`, outside the sandbox) or where
// nothing stands.
DWORD LookAt(LPCWSTR path, bool forWrite, Found *found) {
  if (!path) return ERROR_INVALID_PARAMETER;
  DWORD error = ERROR_INVALID_PARAMETER;
  HostEntry entry;
  bool mapped = forWrite ? MapPathForWrite(path, &found->hostPath, &error, &entry)
                         : MapPath(path, &found->hostPath, &error, &entry);
  if (!mapped) return error;
  if (!Look(found->hostPath, entry, &found->st)) return ErrorAt(found->hostPath);
  // What a call does through a link to a file, it does to that file.
  struct stat link = found->st;
  if (!ThroughFileLink(AT_FDCWD, found->hostPath.c_str(), &found->st)) return ErrorAt(found->hostPath);
  found->hostPath = FileBehind(found->hostPath, link);
  if (forWrite && !MayWrite(found->hostPath)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Maps a path argument with `map` (MapPath or MapPathForWrite), keeping what
// the mapping saw in `entry` (or nullptr), or fails the call with the error
// Windows gives.
#define MAP_OR_FAIL(path, hostPath, entry, failed, map)                                                \
  do {                                                                                                 \
    DWORD map_error = ERROR_INVALID_PARAMETER;                                                         \
    if (!(path) || !map((path), &(hostPath), &map_error, (entry))) return FailWith(map_error, failed); \
  } while (0)

DWORD GetCurrentDirectoryW(DWORD length, LPWSTR buffer) {
  FAULT_GATE("GetCurrentDirectoryW", FailWith(fault_error, 0));
  std::wstring cwd = CurrentDirectory();
  if (cwd.size() + 1 > length || !buffer) return static_cast<DWORD>(cwd.size() + 1);
  std::wmemcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return static_cast<DWORD>(cwd.size());
}

DWORD GetFileAttributesW(LPCWSTR path) {
  FAULT_GATE("GetFileAttributesW", FailWith(fault_error, INVALID_FILE_ATTRIBUTES));
  thread_local Found at;
  if (DWORD error = LookAt(path, false, &at)) return FailWith(error, INVALID_FILE_ATTRIBUTES);
  DWORD attributes;
  AttributesFrom(AT_FDCWD, at.hostPath.c_str(), at.st, &attributes, nullptr);
  return attributes;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  FAULT_GATE("GetFileAttributesExW", FailWith(fault_error, FALSE));
  if (level != GetFileExInfoStandard || !information) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  thread_local Found at;
  if (DWORD error = LookAt(path, false, &at)) return FailWith(error, FALSE);
  DWORD attributes;
  uint64_t size;
  AttributesFrom(AT_FDCWD, at.hostPath.c_str(), at.st, &attributes, &size);
  auto *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(information);
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = attributes;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  FAULT_GATE("SetFileAttributesW", FailWith(fault_error, FALSE));
  Found at;
  if (DWORD error = LookAt(path, true, &at)) return FailWith(error, FALSE);
  if (S_ISLNK(at.st.st_mode)) return TRUE;  // a link has no permissions of its own
  mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (at.st.st_mode & ~0222) : (at.st.st_mode | S_IWUSR);
  if (chmod(at.hostPath.c_str(), mode & 07777) != 0) return FailWith(Win32ErrorOf(errno), FALSE);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  FAULT_GATE("CreateDirectoryW", FailWith(fault_error, FALSE));
  std::string hostPath;
  MAP_OR_FAIL(path, hostPath, nullptr, FALSE, MapPathForWrite);
  if (mkdir(hostPath.c_str(), 0755) != 0)
    return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorOf(errno), FALSE);
  return TRUE;
}

// A folder, or a link to one (the link goes, not what it leads to).
BOOL RemoveDirectoryW(LPCWSTR path) {
  FAULT_GATE("RemoveDirectoryW", FailWith(fault_error, FALSE));
  Found at;
  if (DWORD error = LookAt(path, true, &at)) return FailWith(error, FALSE);
  if (S_ISLNK(at.st.st_mode)) {
    if (!IsDirectory(at.hostPath)) return FailWith(ERROR_DIRECTORY, FALSE);
    if (unlink(at.hostPath.c_str()) != 0) return FailWith(Win32ErrorOf(errno), FALSE);
    return TRUE;
  }
  if (rmdir(at.hostPath.c_str()) != 0) return FailWith(errno == ENOTDIR ? ERROR_DIRECTORY : Win32ErrorOf(errno), FALSE);
  return TRUE;
}

// A file, or a link to one; a read-only file stays, as on Windows.
BOOL DeleteFileW(LPCWSTR path) {
  FAULT_GATE("DeleteFileW", FailWith(fault_error, FALSE));
  thread_local Found at;
  if (DWORD error = LookAt(path, true, &at)) return FailWith(error, FALSE);
  if ((S_ISLNK(at.st.st_mode) && IsDirectory(at.hostPath)) || S_ISDIR(at.st.st_mode) || IsReadOnly(at.st))
    return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (!SharingAllows(at.hostPath, kDelete, kRead | kWrite | kDelete)) return FailWith(ERROR_SHARING_VIOLATION, FALSE);
  if (unlink(at.hostPath.c_str()) != 0) return FailWith(Win32ErrorOf(errno), FALSE);
  return TRUE;
}

namespace host {
namespace {

BOOL CopyOneFile(LPCWSTR source, LPCWSTR destination, BOOL failIfExists, const CopyWatch *watch) {
  const bool shorten = TakeShortening();
  // Kept from call to call: copying many small files allocates nothing.
  thread_local std::string from, to;
  HostEntry in, out;
  // A source is most often there exactly as written: opening it so is the
  // lookup, and only a source not found so is looked up name by name.
  int opened = -1;
  if (!source || !ExactPlainPath(source, &from) || (opened = open(from.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
    MAP_OR_FAIL(source, from, &in, FALSE, MapPath);
  DWORD error = ERROR_INVALID_PARAMETER;
  if (!destination || !MapPathForWrite(destination, &to, &error, &out)) {
    if (opened >= 0) close(opened);
    return FailWith(error, FALSE);
  }
  struct stat st;
  bool seen = opened >= 0 || (in.known && in.exists && !S_ISLNK(in.st.st_mode));
  if (!seen && stat(from.c_str(), &st) != 0) return FailWith(ErrorAt(from), FALSE);
  if (Look(to, out, &st)) {
    DWORD refused = failIfExists                                                    ? ERROR_FILE_EXISTS
                    : S_ISDIR(st.st_mode) || IsReadOnly(st) || !LeadsInside(to, st) ? ERROR_ACCESS_DENIED
                                                                                    : 0;
    if (refused) {
      if (opened >= 0) close(opened);
      return FailWith(refused, FALSE);
    }
  }
  // Without leave to replace, the new file is made only where none stands,
  // whatever appears there meanwhile.
  if (DWORD error = CopyFileContent(from, to, failIfExists, opened, watch)) {
    if (error != ERROR_ACCESS_DENIED && error != ERROR_FILE_EXISTS) unlink(to.c_str());
    return FailWith(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, FALSE);
  }
  if (shorten && stat(to.c_str(), &st) == 0) {
    // A test's fault: the copy keeps only its first half, and still succeeds.
    [[maybe_unused]] int cut = truncate(to.c_str(), st.st_size / 2);
  }
  return TRUE;
}

}  // namespace
}  // namespace host

BOOL CopyFileW(LPCWSTR source, LPCWSTR destination, BOOL failIfExists) {
  FAULT_GATE("CopyFileW", FailWith(fault_error, FALSE));
  if (TakeLie()) return TRUE;
  return host::CopyOneFile(source, destination, failIfExists, nullptr);
}

// The progress routine hears of the file's start and of every megabyte; the
// cancel flag is read as often. A cancelled copy leaves no new file.
BOOL CopyFileExW(LPCWSTR source, LPCWSTR destination, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel,
                 DWORD flags) {
  FAULT_GATE("CopyFileExW", FailWith(fault_error, FALSE));
  if (TakeLie()) return TRUE;
  if (!progress && !cancel) return host::CopyOneFile(source, destination, flags & COPY_FILE_FAIL_IF_EXISTS, nullptr);
  bool quiet = !progress;
  host::CopyWatch watch = [&](off_t copied, off_t size) {
    if (cancel && *cancel) return false;
    if (quiet) return true;
    LARGE_INTEGER total, done;
    total.QuadPart = size;
    done.QuadPart = copied;
    DWORD answer = progress(total, done, total, done, 1, copied == 0 ? CALLBACK_STREAM_SWITCH : CALLBACK_CHUNK_FINISHED,
                            nullptr, nullptr, data);
    quiet = answer == PROGRESS_QUIET;
    return answer == PROGRESS_CONTINUE || answer == PROGRESS_QUIET;
  };
  return host::CopyOneFile(source, destination, flags & COPY_FILE_FAIL_IF_EXISTS, &watch);
}

// Within a volume a file or folder is renamed; across volumes a file may be
// copied and deleted, a folder may not. What lies outside the sandbox may be
// read, so a file may move out of it into the sandbox (the font beside the
// payload does), but nothing moves there.
BOOL MoveFileExW(LPCWSTR source, LPCWSTR destination, DWORD flags) {
  FAULT_GATE("MoveFileExW", FailWith(fault_error, FALSE));
  std::string from, to;
  MAP_OR_FAIL(source, from, nullptr, FALSE, MapPath);
  MAP_OR_FAIL(destination, to, nullptr, FALSE, MapPathForWrite);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return FailWith(ErrorAt(from), FALSE);
  // Through a link Wine shows as a file, the file it leads to moves.
  struct stat link = st;
  if (!ThroughFileLink(AT_FDCWD, from.c_str(), &st)) return FailWith(ErrorAt(from), FALSE);
  from = FileBehind(from, link);
  if (!MayWrite(from) && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  struct stat existing;
  if (lstat(to.c_str(), &existing) == 0 && from != to) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(existing.st_mode) || S_ISDIR(st.st_mode))
      return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  }
  size_t slash = to.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !IsDirectory(to.substr(0, slash)))
    return FailWith(ERROR_PATH_NOT_FOUND, FALSE);
  WindowsPath a, b;
  ParseWindowsPath(source, &a);
  ParseWindowsPath(destination, &b);
  bool sameVolume = a.drive == b.drive && SameName(a.server, b.server) && SameName(a.share, b.share);
  if (sameVolume && MayWrite(from) && rename(from.c_str(), to.c_str()) == 0) return TRUE;
  if (sameVolume && MayWrite(from) && errno != EXDEV) return FailWith(Win32ErrorOf(errno), FALSE);
  if (S_ISDIR(st.st_mode) || !(flags & MOVEFILE_COPY_ALLOWED)) return FailWith(ERROR_NOT_SAME_DEVICE, FALSE);
  if (DWORD e = CopyFileContent(from, to)) {
    unlink(to.c_str());
    return FailWith(e, FALSE);
  }
  // A copy whose original cannot be deleted is a move all the same, the
  // original left as it was: so Windows moves a file off a read-only disk,
  // and so the font moves out of Z:, which the program may not change.
  if (MayWrite(from)) unlink(from.c_str());
  return TRUE;
}

// Opens or creates a file. Sharing is checked among this process's own
// handles; a file another program holds open is a fault a test injects.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags,
                   HANDLE) {
  FAULT_GATE("CreateFileW", FailWith(fault_error, INVALID_HANDLE_VALUE));
  std::string hostPath;
  HostEntry entry;
  bool writes = (access & (GENERIC_WRITE | FILE_APPEND_DATA | FILE_WRITE_DATA)) != 0 || creation != OPEN_EXISTING;
  if (writes) {
    MAP_OR_FAIL(path, hostPath, &entry, INVALID_HANDLE_VALUE, MapPathForWrite);
  } else {
    MAP_OR_FAIL(path, hostPath, &entry, INVALID_HANDLE_VALUE, MapPath);
  }
  struct stat st;
  bool exists = Look(hostPath, entry, &st);
  // A link to a file that Wine shows as the file opens that file; one leading nowhere is not there.
  if (exists && S_ISLNK(st.st_mode) && Settings().unixFileLinks) {
    struct stat link = st;
    exists = ThroughFileLink(AT_FDCWD, hostPath.c_str(), &st);
    if (exists) hostPath = FileBehind(hostPath, link);
  }
  if (exists && writes && !LeadsInside(hostPath, st)) return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (exists && S_ISDIR(st.st_mode) && !(flags & FILE_FLAG_BACKUP_SEMANTICS))
    return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if ((creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING) && !exists)
    return FailWith(MissingError(hostPath), INVALID_HANDLE_VALUE);
  if (creation == CREATE_NEW && exists) return FailWith(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
  if (exists && writes && (access & (GENERIC_WRITE | FILE_APPEND_DATA | FILE_WRITE_DATA)) && IsReadOnly(st))
    return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (exists && !SharingAllows(hostPath, AccessKinds(access), ShareKinds(share)))
    return FailWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  int fd = -1;
  if (!(exists && S_ISDIR(st.st_mode))) {
    int mode = O_CLOEXEC;
    bool writing = (access & (GENERIC_WRITE | FILE_APPEND_DATA | FILE_WRITE_DATA)) != 0;
    mode |= writing ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if ((access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | FILE_WRITE_DATA))) mode |= O_APPEND;
    if (creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING) mode |= O_CREAT;
    if (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) mode |= O_TRUNC;
    // Only asking to delete or to read attributes needs no access to the bytes.
    if (!writing && !(access & GENERIC_READ) && exists) mode = O_PATH | O_CLOEXEC;
    fd = open(hostPath.c_str(), mode, 0644);
    if (fd < 0) return FailWith(ErrorAt(hostPath), INVALID_HANDLE_VALUE);
  }
  // The handle is of what the name leads to, unless it asks for the link itself.
  struct stat opened;
  bool itself = (flags & FILE_FLAG_OPEN_REPARSE_POINT) || stat(hostPath.c_str(), &opened) != 0;
  if (itself) lstat(hostPath.c_str(), &opened);
  uintptr_t handle = NextHandle();
  OpenFiles()[handle] = {fd, opened.st_dev, opened.st_ino, AccessKinds(access), ShareKinds(share), hostPath, itself};
  // Windows says whether the file was there before.
  SetLastError(exists && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(handle);
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
  // Windows empties the count before any check.
  if (written) *written = 0;
  FAULT_GATE("WriteFile", FailWith(fault_error, FALSE));
  if (TakeLie()) {
    // A test's fault: every byte counted as written, none stored.
    if (written) *written = size;
    return TRUE;
  }
  auto it = OpenFiles().find(reinterpret_cast<uintptr_t>(file));
  if (it == OpenFiles().end() || it->second.fd < 0) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  const char *bytes = static_cast<const char *>(data);
  DWORD done = 0;
  while (done < size) {
    ssize_t n = write(it->second.fd, bytes + done, size - done);
    if (n <= 0) {
      if (written) *written = done;
      return FailWith(Win32ErrorOf(n < 0 ? errno : ENOSPC), FALSE);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD got, LPOVERLAPPED) {
  // Windows empties the count before any check.
  if (got) *got = 0;
  FAULT_GATE("ReadFile", FailWith(fault_error, FALSE));
  auto it = OpenFiles().find(reinterpret_cast<uintptr_t>(file));
  if (it == OpenFiles().end()) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (it->second.fd < 0 || !(it->second.access & kRead)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  char *bytes = static_cast<char *>(data);
  DWORD done = 0;
  // At the end of the file a read succeeds with what is left, down to nothing.
  while (done < size) {
    ssize_t n = read(it->second.fd, bytes + done, size - done);
    if (n < 0) {
      if (got) *got = done;
      return FailWith(Win32ErrorOf(errno), FALSE);
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (got) *got = done;
  return TRUE;
}

// The volume serial number and the file index of Windows are the host's
// device and inode: two names, links or drive letters reach the same file
// exactly when these are equal.
// Its attributes, size and time are what the file holds now.
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  FAULT_GATE("GetFileInformationByHandle", FailWith(fault_error, FALSE));
  auto it = OpenFiles().find(reinterpret_cast<uintptr_t>(file));
  if (it == OpenFiles().end()) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (!information) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  const OpenFile &open = it->second;
  struct stat st;
  int got = open.itself    ? lstat(open.path.c_str(), &st)
            : open.fd >= 0 ? fstat(open.fd, &st)
                           : stat(open.path.c_str(), &st);
  if (got != 0) return FailWith(Win32ErrorOf(errno), FALSE);
  DWORD attributes;
  uint64_t size;
  AttributesFrom(AT_FDCWD, open.path.c_str(), st, &attributes, &size);
  std::memset(information, 0, sizeof *information);
  information->dwFileAttributes = attributes;
  information->ftLastWriteTime = FileTimeOf(st.st_mtim);
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  const uint64_t index = static_cast<uint64_t>(open.inode);
  information->dwVolumeSerialNumber = static_cast<DWORD>(open.device);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

// The name is the file's own from the root of the volume it lies on: on the
// host, of the real path, which on Windows is the path it was opened by
// (another letter for a folder, as subst gives, names the folder's own
// path); a file outside the sandbox's drives is named by its whole host path,
// as Wine names one outside its drives.
NTSTATUS NtQueryInformationFile(HANDLE file, PIO_STATUS_BLOCK status, LPVOID information, ULONG length,
                                FILE_INFORMATION_CLASS kind) {
  FAULT_GATE("NtQueryInformationFile", static_cast<NTSTATUS>(0xC0000001L));
  auto it = OpenFiles().find(reinterpret_cast<uintptr_t>(file));
  if (it == OpenFiles().end()) return STATUS_INVALID_HANDLE;
  if (kind != FileNameInformation || !status || !information) return STATUS_INVALID_PARAMETER;
  if (length < sizeof(ULONG)) return STATUS_INFO_LENGTH_MISMATCH;
  const OpenFile &open = it->second;
  char real[PATH_MAX];
  std::string path = open.path;
  if (open.itself) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && realpath(path.substr(0, slash).c_str(), real)) path = real + path.substr(slash);
  } else if (realpath(path.c_str(), real)) {
    path = real;
  }
  std::wstring name = VolumeName(path);
  auto *out = static_cast<FILE_NAME_INFORMATION *>(information);
  const size_t room = (length - offsetof(FILE_NAME_INFORMATION, FileName)) / sizeof(WCHAR);
  out->FileNameLength = static_cast<ULONG>(name.size() * sizeof(WCHAR));
  std::wmemcpy(out->FileName, name.data(), std::min(room, name.size()));
  status->Status = name.size() <= room ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
  status->Information = (offsetof(FILE_NAME_INFORMATION, FileName) + std::min(room, name.size()) * sizeof(WCHAR));
  return status->Status;
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD length, LPWSTR buffer, LPWSTR *filePart) {
  FAULT_GATE("GetFullPathNameW", FailWith(fault_error, 0));
  if (!path || !*path) return FailWith(ERROR_INVALID_NAME, 0);
  std::wstring full;
  std::wstring text(path);
  if (text.compare(0, 4, L"\\\\?\\") == 0) {
    full = text;  // taken as it stands
  } else {
    // Only text: the names need not exist, nor be valid.
    WindowsPath parsed;
    DWORD error = ParseWindowsPath(text, &parsed);
    if (error == ERROR_BAD_PATHNAME) {
      // "\\server" alone: no share to read it against, so it stays as written.
      parsed = WindowsPath();
      full = text;
      for (auto &c : full)
        if (c == L'/') c = L'\\';
    } else if (error != ERROR_SUCCESS) {
      return FailWith(error, 0);
    } else {
      full = parsed.Text();
    }
    wchar_t last = text.back();
    if ((last == L'\\' || last == L'/') && !parsed.parts.empty()) full += L'\\';
  }
  if (full.size() + 1 > length || !buffer) return static_cast<DWORD>(full.size() + 1);
  std::wmemcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart) {
    size_t slash = full.find_last_of(L'\\');
    *filePart = slash == std::wstring::npos || slash + 1 == full.size() ? nullptr : buffer + slash + 1;
  }
  return static_cast<DWORD>(full.size());
}

// The host keeps no short names: every existing name is already long. The
// names come back as the folder holds them.
DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD length) {
  FAULT_GATE("GetLongPathNameW", FailWith(fault_error, 0));
  if (!path) return FailWith(ERROR_INVALID_PARAMETER, 0);
  std::string hostPath;
  MAP_OR_FAIL(path, hostPath, nullptr, 0, MapPath);
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) return FailWith(MissingError(hostPath), 0);
  std::wstring text(path);
  std::wstring out;
  if (text.compare(0, 4, L"\\\\?\\") == 0) {
    out = text;
  } else {
    out = WindowsPathOf(hostPath);
    if (hostPath.compare(0, SandboxRoot().size() + 5, SandboxRoot() + "/unc/") == 0) {
      WindowsPath parsed;
      ParseWindowsPath(text, &parsed);
      out = parsed.Text();
    }
  }
  if (out.size() + 1 > length || !buffer) return static_cast<DWORD>(out.size() + 1);
  std::wmemcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<DWORD>(out.size());
}

namespace {

UINT CopyOut(const std::wstring &text, LPWSTR buffer, UINT length) {
  if (!buffer || text.size() + 1 > length) return static_cast<UINT>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

}  // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT length) {
  FAULT_GATE("GetWindowsDirectoryW", FailWith(fault_error, 0));
  return CopyOut(WindowsFolder(), buffer, length);
}

DWORD GetTempPathW(DWORD length, LPWSTR buffer) {
  FAULT_GATE("GetTempPathW", FailWith(fault_error, 0));
  std::wstring temp = KnownFolder(kTempFolder);
  EnsureFolder(temp);
  return CopyOut(temp + L"\\", buffer, length);
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  FAULT_GATE("SHGetFolderPathW", FaultResult(fault_error));
  std::wstring text = KnownFolder(folder & 0xFF);
  if (text.empty() || !path) return E_INVALIDARG;
  // The caller's buffer holds MAX_PATH characters: a folder whose path does
  // not fit is not handed out (a profile of a very long user name).
  if (text.size() >= MAX_PATH) {
    path[0] = 0;
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  EnsureFolder(text);
  std::wmemcpy(path, text.c_str(), text.size() + 1);
  return S_OK;
}

// --- Folder listings ---------------------------------------------------------------------

namespace {

// An entry as the folder holds it; its Windows name is made only when a
// listing call hands it out.
struct FoundEntry {
  std::string name;  // the host's name
  std::string key;   // the order of the listing: "" for ".", "." for "..", else "." and the folded name
  DWORD attributes;
  uint64_t size;
};

struct FindState {
  std::vector<FoundEntry> entries;
  size_t next = 0;
};

std::map<uintptr_t, FindState> &Finds() {
  static std::map<uintptr_t, FindState> finds;
  return finds;
}

// The Windows name of a host name, in a buffer kept from call to call: UTF-8
// decoded, anything else taken as Latin-1 so nothing is dropped (FromUtf8).
const std::wstring &WindowsName(const std::string &name) {
  thread_local std::wstring wide;
  if (!DecodeUtf8(name, &wide)) {
    wide.clear();
    for (unsigned char b : name) wide.push_back(static_cast<wchar_t>(b));
  }
  return wide;
}

void Fill(const FoundEntry &entry, LPWIN32_FIND_DATAW data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = entry.attributes;
  data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry.size);
  // A link says which kind it is, as Windows does in the reserved field.
  if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
  const std::wstring &name = WindowsName(entry.name);
  std::wmemcpy(data->cFileName, name.c_str(), std::min<size_t>(name.size(), MAX_PATH - 1));
}

}  // namespace

// The names of a folder that match the last name of the pattern, sorted as
// NTFS lists them (without regard to case); a folder lists "." and ".." first
// unless it is a drive's root.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  FAULT_GATE("FindFirstFileW", FailWith(fault_error, INVALID_HANDLE_VALUE));
  if (!pattern || !data) return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::wstring text(pattern);
  bool raw = text.compare(0, 4, L"\\\\?\\") == 0;
  size_t slash = raw ? text.find_last_of(L'\\') : text.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : text.substr(0, slash + 1);
  std::wstring last = slash == std::wstring::npos ? text : text.substr(slash + 1);
  std::string hostFolder;
  MAP_OR_FAIL(folder.c_str(), hostFolder, nullptr, INVALID_HANDLE_VALUE, MapPath);
  FindState state;
  bool wild = last.find_first_of(L"*?") != std::wstring::npos;
  if (!wild) {
    // One name: the entry itself, if it is there.
    std::string hostPath;
    FoundEntry entry{"", "", 0, 0};
    if (last.empty()) return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    if (!MapPath(text, &hostPath) || !AttributesOf(hostPath, &entry.attributes, &entry.size))
      return FailWith(MissingError(hostPath.empty() ? hostFolder + "/x" : hostPath), INVALID_HANDLE_VALUE);
    entry.name = hostPath.substr(hostPath.find_last_of('/') + 1);
    state.entries.push_back(std::move(entry));
  } else {
    DIR *d = opendir(hostFolder.c_str());
    if (!d) {
      DWORD error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorOf(errno);
      return FailWith(error, INVALID_HANDLE_VALUE);
    }
    WindowsPath parsed;
    ParseWindowsPath(folder, &parsed);
    bool everything = last == L"*";
    std::string name;
    while (dirent *e = readdir(d)) {
      name.assign(e->d_name);
      bool dots = name == "." || name == "..";
      // A drive's root lists no "." and "..", every other folder does.
      if (dots && parsed.parts.empty()) continue;
      if (!everything && !Matches(last.c_str(), WindowsName(name).c_str())) continue;
      FoundEntry entry{name, "", FILE_ATTRIBUTE_DIRECTORY, 0};
      struct stat st;
      if (!dots) {
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Wine lists no link that leads nowhere, and a link to a file as that file.
        if (!ThroughFileLink(dirfd(d), e->d_name, &st)) continue;
        AttributesFrom(dirfd(d), e->d_name, st, &entry.attributes, &entry.size);
      }
      // "." and ".." come first, then the rest by their upper-case form
      // (compared as UTF-8, which orders as the characters do).
      if (dots) {
        entry.key = name.substr(1);
      } else {
        entry.key = ".";
        if (!AppendFoldedUtf8(&entry.key, name)) {
          entry.key = ".";
          AppendUtf8(&entry.key, Folded(WindowsName(name)));
        }
      }
      state.entries.push_back(std::move(entry));
    }
    closedir(d);
    // Names that differ only in case (made by something other than Windows)
    // keep one order from listing to listing.
    std::sort(state.entries.begin(), state.entries.end(), [](const FoundEntry &a, const FoundEntry &b) {
      int order = a.key.compare(b.key);
      return order != 0 ? order < 0 : a.name < b.name;
    });
  }
  if (state.entries.empty()) return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  Fill(state.entries[0], data);
  state.next = 1;
  uintptr_t handle = NextHandle();
  Finds()[handle] = std::move(state);
  return reinterpret_cast<HANDLE>(handle);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  FAULT_GATE("FindNextFileW", FailWith(fault_error, FALSE));
  auto it = Finds().find(reinterpret_cast<uintptr_t>(find));
  if (it == Finds().end() || !data) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  if (it->second.next >= it->second.entries.size()) return FailWith(ERROR_NO_MORE_FILES, FALSE);
  Fill(it->second.entries[it->second.next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  FAULT_GATE("FindClose", FailWith(fault_error, FALSE));
  if (Finds().erase(reinterpret_cast<uintptr_t>(find))) return TRUE;
  return FailWith(ERROR_INVALID_HANDLE, FALSE);
}
