// What the emulator remembers of host folders, so that a lookup costs as
// little in a folder of ten thousand names as in one of ten: the names of a
// folder by their case-folded form (Windows finds "CHROME.EXE" as
// "chrome.exe"), and whether a folder lies inside the sandbox.
//
// Data model: a folder is known by its device and inode, not by a path, so a
// folder renamed or reached through a link is still the one remembered. Every
// folder remembered is watched (inotify): the kernel queues each name created,
// deleted or moved in it, by this process or any other, and each move or
// delete of the folder itself, at the moment it happens. The queue is read
// before every answer, so no answer is older than the last change made before
// it was asked. A move of any watched folder may have carried a folder out of
// the sandbox, so every verdict goes with it. Without inotify, or past its
// limit of watches, nothing is remembered and every lookup reads the folder.
#include <dirent.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/host/internal.h"

namespace host {
namespace {

struct FolderKey {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderKey &other) const { return device == other.device && inode == other.inode; }
};

struct FolderKeyHash {
  size_t operator()(const FolderKey &key) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(key.inode) ^ static_cast<uint64_t>(key.device) << 40);
  }
};

FolderKey KeyOf(const struct stat &st) { return {st.st_dev, st.st_ino}; }

struct Folder {
  int watch;
  bool listed = false;     // names read; kept up to date from then on
  bool inSandbox = false;  // known to lie inside the sandbox
  // Folded name (AppendFoldedUtf8) -> the names on disk that fold to it (more
  // than one only where something other than Windows made them), in the
  // order found, each ended by a NUL, which no host name holds: the one
  // name most folders have is a single short string.
  std::unordered_map<std::string, std::string> names;
};

struct FolderState {
  int notify = -1;
  bool unavailable = false;
  std::unordered_map<FolderKey, Folder, FolderKeyHash> folders;
  std::unordered_map<int, FolderKey> watches;
};

// Never destroyed: a process that remembered ten thousand names ends
// without freeing them one by one.
FolderState &State() {
  static FolderState *state = new FolderState;
  return *state;
}

const uint32_t kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The folded form of a name, in a buffer reused from call to call: a
// lookup allocates nothing.
const std::string *FoldedKey(std::string_view name) {
  thread_local std::string key;
  key.clear();
  return AppendFoldedUtf8(&key, name) ? &key : nullptr;
}

// Where a name stands among the names of one folded form; npos when it is not there.
size_t FindAmong(const std::string &same, std::string_view name) {
  for (size_t at = 0; at < same.size();) {
    size_t end = same.find('\0', at);
    if (std::string_view(same).substr(at, end - at) == name) return at;
    at = end + 1;
  }
  return std::string::npos;
}

void AddName(Folder *folder, std::string_view name) {
  // A name that is no UTF-8 has no Windows form to be found by.
  const std::string *key = FoldedKey(name);
  if (!key) return;
  std::string &same = folder->names[*key];
  if (FindAmong(same, name) != std::string::npos) return;
  same += name;
  same += '\0';
}

void RemoveName(Folder *folder, std::string_view name) {
  const std::string *key = FoldedKey(name);
  if (!key) return;
  auto it = folder->names.find(*key);
  if (it == folder->names.end()) return;
  size_t at = FindAmong(it->second, name);
  if (at != std::string::npos) it->second.erase(at, name.size() + 1);
  if (it->second.empty()) folder->names.erase(it);
}

void ClearVerdicts() {
  for (auto &entry : State().folders) entry.second.inSandbox = false;
}

void Apply(const inotify_event &event) {
  FolderState &s = State();
  if (event.mask & IN_Q_OVERFLOW) {
    // Changes were lost: nothing remembered can be trusted.
    ForgetFolders();
    return;
  }
  auto watch = s.watches.find(event.wd);
  if (watch == s.watches.end()) return;
  auto folder = s.folders.find(watch->second);
  if (event.mask & IN_IGNORED) {
    // The folder is gone (or its file system): its inode may be reused.
    if (folder != s.folders.end()) s.folders.erase(folder);
    s.watches.erase(watch);
    return;
  }
  if (event.mask & IN_MOVE_SELF) ClearVerdicts();
  if (folder == s.folders.end() || !folder->second.listed || event.len == 0) return;
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) AddName(&folder->second, event.name);
  if (event.mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(&folder->second, event.name);
}

// Takes in every change queued since the last answer.
void ReadChanges() {
  FolderState &s = State();
  alignas(inotify_event) static char buffer[64 * 1024];
  while (s.notify >= 0) {
    ssize_t got = read(s.notify, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got && s.notify >= 0;) {
      const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
      Apply(*event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // A read takes every event that fits: room left for one more means the
    // queue was empty.
    if (static_cast<size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) return;
  }
}

// The folder remembered for what stands at `path` (whose stat is `st`),
// watched from now on; null when it cannot be watched.
Folder *Remember(const std::string &path, const struct stat &st) {
  FolderState &s = State();
  auto known = s.folders.find(KeyOf(st));
  if (known != s.folders.end()) return &known->second;
  if (s.unavailable) return nullptr;
  if (s.notify < 0) {
    s.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.notify < 0) {
      s.unavailable = true;
      return nullptr;
    }
  }
  int watch = inotify_add_watch(s.notify, path.c_str(), kWatched);
  if (watch < 0) return nullptr;
  // The watch must be on the folder that was asked about, not on one that
  // took its path meanwhile.
  struct stat now;
  if (stat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino ||
      s.watches.count(watch) != 0) {
    if (s.watches.count(watch) == 0) inotify_rm_watch(s.notify, watch);
    return nullptr;
  }
  s.watches[watch] = KeyOf(st);
  Folder &folder = s.folders[KeyOf(st)];
  folder.watch = watch;
  return &folder;
}

void List(const std::string &path, Folder *folder) {
  DIR *d = opendir(path.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) AddName(folder, e->d_name);
  }
  closedir(d);
  folder->listed = true;
}

}  // namespace

bool SeeFolder(const std::string &folder, struct stat *st) {
  ReadChanges();
  return stat(folder.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

NameIs LookUpName(const std::string &folderPath, const struct stat &seen, std::string_view name, std::string *found) {
  Folder *folder = Remember(folderPath, seen);
  if (folder && !folder->listed) List(folderPath, folder);
  if (!folder || !folder->listed) return NameIs::kUnknown;
  const std::string *key = FoldedKey(name);
  if (!key) return NameIs::kUnknown;
  auto it = folder->names.find(*key);
  if (it == folder->names.end() || it->second.empty()) return NameIs::kMissing;
  if (FindAmong(it->second, name) != std::string::npos) return NameIs::kExact;
  found->assign(it->second.c_str());  // the first found
  return NameIs::kOtherCase;
}

bool FindFoldedName(const std::string &folderPath, const struct stat &seen, std::string_view name, std::string *found) {
  switch (LookUpName(folderPath, seen, name, found)) {
    case NameIs::kMissing: return false;
    case NameIs::kExact: found->assign(name); return true;
    case NameIs::kOtherCase: return true;
    case NameIs::kUnknown: break;
  }
  // Not remembered: the folder is read for this lookup alone.
  std::wstring wanted = FromUtf8(std::string(name));
  bool matched = false;
  if (DIR *d = opendir(folderPath.c_str())) {
    while (dirent *e = readdir(d)) {
      std::wstring candidate;
      if (DecodeUtf8(e->d_name, &candidate) && SameName(candidate, wanted)) {
        *found = e->d_name;
        matched = true;
        break;
      }
    }
    closedir(d);
  }
  return matched;
}

namespace {

// Where a folder is with every link resolved: 1 below the root, 0 elsewhere,
// -1 when it cannot be resolved (a missing folder on the way).
int Resolve(const std::string &folder, const std::string &realRoot, std::string *resolved) {
  char real[PATH_MAX];
  if (!realpath(folder.c_str(), real)) return -1;
  *resolved = real;
  return resolved->compare(0, realRoot.size(), realRoot) == 0 &&
         (resolved->size() == realRoot.size() || (*resolved)[realRoot.size()] == '/');
}

// Watches the folder and each folder above it up to the root, so that a move
// of any of them, which could carry the folder out, is heard of.
bool WatchUpToRoot(const std::string &resolved, const std::string &realRoot) {
  std::string path = resolved;
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !Remember(path, st)) return false;
    if (path.size() <= realRoot.size()) return true;
    path.erase(path.find_last_of('/'));
    if (path.empty()) return true;
  }
}

}  // namespace

int FolderInSandbox(const std::string &folder, const struct stat *seen, const std::string &realRoot) {
  struct stat st;
  bool present = seen ? (st = *seen, true) : SeeFolder(folder, &st);
  if (present) {
    auto known = State().folders.find(KeyOf(st));
    if (known != State().folders.end() && known->second.inSandbox) return 1;
  }
  std::string resolved;
  int inside = Resolve(folder, realRoot, &resolved);
  if (inside != 1 || !present || !WatchUpToRoot(resolved, realRoot)) return inside;
  // Remembered only if the folder still resolves where it did once every
  // folder on the way is watched: a move before the watches is seen here,
  // and one after them is in the queue.
  ReadChanges();
  std::string again;
  struct stat now;
  auto known = State().folders.find(KeyOf(st));
  if (Resolve(folder, realRoot, &again) == 1 && again == resolved && known != State().folders.end() &&
      stat(resolved.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    known->second.inSandbox = true;
  return 1;
}

void ForgetFolders() {
  FolderState &s = State();
  if (s.notify >= 0) close(s.notify);
  s.notify = -1;
  s.folders.clear();
  s.watches.clear();
}

}  // namespace host
