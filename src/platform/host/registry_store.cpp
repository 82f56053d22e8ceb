// The registry on disk: registry.reg and its journal (see registry_store.h).
//
// Journal layout: the .reg header and a comment line, then one block per
// change:
//
//   ; change
//   [HKEY_CURRENT_USER\Software\Example]
//   "Name"="value"
//   ; end 1b2c3d4e
//
// The last line holds a checksum of the lines between, so a block cut short
// (a program killed in its write, a full disk) is recognised and passed over,
// and the next block still starts on a line of its own.
//
// A merge writes the new registry.reg to a temporary file, then notes in the
// journal "; merged into" that file (device, inode, size, time of change: a
// rename keeps them all), renames it over registry.reg and removes the
// journal. A merge stopped before the rename leaves the old file, which the
// journal still applies to; one stopped after it leaves a journal that names
// the file there, whose changes are not applied twice. Any other file, an
// earlier one or one edited by someone else meanwhile, gets the journal's
// changes on top.
#include "platform/host/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/internal.h"

namespace host {
namespace reg {
namespace {

// One version of registry.reg, as a merge names it in the journal (a rename
// keeps all four), and as this program last saw it.
struct FileId {
  unsigned long long device = 0, inode = 0;
  long long size = 0, modified = 0;  // modified: nanoseconds
  bool operator==(const FileId &o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified;
  }
};

FileId IdOf(const struct stat &st) {
  FileId id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return id;
}

const char kChangeLine[] = "; change";
const char kEndLine[] = "; end ";
const char kMergedLine[] = "; merged into ";
// A journal below this size is not worth a merge before the program ends.
const size_t kDefaultJournalLimit = 1 << 20;

struct Store {
  bool open = false;
  std::string path;     // as named: <root>/registry.reg
  std::string file;     // what is written: the final target of a link
  std::string journal;  // beside the file
  FileId fileId;        // the file as this program last read or wrote it
  unsigned long long journalInode = 0;
  long long journalSize = 0;  // the journal as this program last left it; 0: none
  // The disk holds changes of other programs that memory lacks: a merge
  // must then read the file and the journal instead of writing memory.
  bool diverged = false;
  long long mergeAt = 0;
};

Store &TheStore() {
  static Store store;
  return store;
}

size_t &JournalLimit() {
  static size_t limit = kDefaultJournalLimit;
  return limit;
}

std::string ErrorText() { return std::strerror(errno); }

// FNV-1a: enough to tell a whole block from one cut short.
uint32_t Checksum(const char *data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 16777619u;
  }
  return hash;
}

std::string Header(const Store &s) {
  return std::string(kFileHeader) + "\n; changes to " + s.file.substr(s.file.find_last_of('/') + 1) +
         ", merged into it when the program ends\n";
}

std::string Trailer(const FileId &id) {
  char line[160];
  std::snprintf(line, sizeof line, "%sdevice %llu inode %llu size %lld time %lld\n", kMergedLine, id.device, id.inode,
                id.size, id.modified);
  return line;
}

bool ReadAll(int fd, std::string *text) {
  text->clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

// Opens and locks the journal, making sure the lock holds the journal that is
// there now and not one that a merge removed meanwhile. -1 with errno set.
int OpenLocked(const std::string &journal, int flags, int operation) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = open(journal.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat held, named;
    if (flock(fd, operation) == 0 && fstat(fd, &held) == 0 && stat(journal.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// The changes of a journal applied in order to the registry read from the
// file `file`; those a completed merge already wrote into that file are
// passed over, and so are blocks cut short or damaged. A whole block that
// does not apply means the journal is not ours to trust.
bool ApplyJournal(const Store &s, const std::string &text, const FileId &file, Hives *hives, std::string *error) {
  const std::string header = Header(s);
  if (text.compare(0, header.size(), header) != 0) return true;  // empty, its header cut short, or not ours
  const std::string merged = Trailer(file);
  const size_t endLength = std::strlen(kEndLine);
  struct Block {
    size_t start, length;
  };
  std::vector<Block> blocks;
  size_t body = std::string::npos;
  for (size_t next = header.size(); next < text.size();) {
    size_t end = text.find('\n', next);
    if (end == std::string::npos) break;  // a last line without its newline was cut short
    size_t length = end - next;
    if (text.compare(next, length, kChangeLine) == 0) {
      body = end + 1;
    } else if (text.compare(next, length + 1, merged) == 0) {
      blocks.clear();  // in the file already
      body = std::string::npos;
    } else if (body != std::string::npos && length == endLength + 8 && text.compare(next, endLength, kEndLine) == 0) {
      char *stop = nullptr;
      std::string digits = text.substr(next + endLength, 8);
      unsigned long sum = std::strtoul(digits.c_str(), &stop, 16);
      if (stop == digits.c_str() + 8 && sum == Checksum(text.data() + body, next - body))
        blocks.push_back({body, next - body});
      body = std::string::npos;
    }
    next = end + 1;
  }
  for (const Block &b : blocks) {
    std::string why;
    if (!ApplyFragment(text.substr(b.start, b.length), hives, &why)) {
      *error = "the change at byte " + std::to_string(b.start) + " does not apply (" + why + ")";
      return false;
    }
  }
  return true;
}

bool ReadFile(const std::string &path, std::string *text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadAll(fd, text);
  close(fd);
  return ok;
}

std::string LinkText(const std::string &path) {
  char target[PATH_MAX];
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
}

// Reads the file and the journal; `lock` is the journal held shared, or -1
// when there was no journal.
LSTATUS ReadStore(Store &s, int lock, Loaded *loaded, std::string *error) {
  auto refuse = [&](LSTATUS status, const std::string &what) {
    *error = "the registry file " + s.path + " " + what;
    return status;
  };
  // Not blocking: a named pipe in its place must not hang the program.
  int fd = open(s.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(ERROR_REGISTRY_IO_FAILED, "cannot be opened (" + ErrorText() + ")");
  struct stat st = {};
  std::string text;
  bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, &text);
  int readError = errno;
  close(fd);
  if (S_ISDIR(st.st_mode)) return refuse(ERROR_REGISTRY_IO_FAILED, "is a folder, not a file");
  errno = readError;
  if (!read && st.st_mode != 0 && !S_ISREG(st.st_mode)) return refuse(ERROR_REGISTRY_IO_FAILED, "is not a plain file");
  if (!read) return refuse(ERROR_REGISTRY_IO_FAILED, "cannot be read (" + ErrorText() + ")");
  // A file without any write permission is read-only, for an administrator too,
  // as Windows keeps the read-only attribute.
  if ((st.st_mode & 0222) == 0) return refuse(ERROR_REGISTRY_IO_FAILED, "is read-only");
  if (access(s.file.c_str(), W_OK) != 0)
    return refuse(ERROR_REGISTRY_IO_FAILED, "cannot be written (" + ErrorText() + ")");
  std::string folder = s.file.substr(0, s.file.find_last_of('/'));
  if (access(folder.empty() ? "/" : folder.c_str(), W_OK | X_OK) != 0)
    return refuse(ERROR_REGISTRY_IO_FAILED, "cannot be replaced: its folder cannot be written (" + ErrorText() + ")");
  std::string why;
  if (!ParseFile(text, &loaded->hives, &why)) return refuse(ERROR_REGISTRY_CORRUPT, "cannot be read (" + why + ")");
  s.fileId = IdOf(st);
  s.mergeAt = static_cast<long long>(std::max(JournalLimit(), text.size()));

  std::string journal;
  if (lock < 0) return ERROR_SUCCESS;
  if (!ReadAll(lock, &journal)) {
    *error = "the registry journal " + s.journal + " cannot be read (" + ErrorText() + ")";
    return ERROR_REGISTRY_IO_FAILED;
  }
  if (!ApplyJournal(s, journal, s.fileId, &loaded->hives, &why)) {
    *error = "the registry journal " + s.journal + " cannot be read (" + why + ")";
    return ERROR_REGISTRY_CORRUPT;
  }
  struct stat held;
  if (fstat(lock, &held) == 0) {
    s.journalInode = held.st_ino;
    s.journalSize = static_cast<long long>(journal.size());
  }
  return ERROR_SUCCESS;
}

// Writes `text` as the new registry.reg, atomically and with the file's
// permissions; before the rename the journal (`journal`, or -1 for none)
// notes the new file as the one its changes went into.
bool Replace(Store &s, int journal, const std::string &text) {
  AtomicSave how;
  how.keepMode = true;
  FileId written;
  how.beforeRename = [&](const struct stat &st) {
    written = IdOf(st);
    return journal < 0 || WriteAll(journal, Trailer(written));
  };
  if (!WriteFileAtomically(s.file, text, how)) return false;
  s.fileId = written;
  return true;
}

// The journal's own state: whether it holds changes, and whether a merge
// already wrote them into the file there now.
bool Stale(const Store &s, int fd, long long size, const FileId &file) {
  std::string header = Header(s);
  std::string start(header.size(), '\0');
  if (size < static_cast<long long>(header.size()) ||
      pread(fd, &start[0], header.size(), 0) != static_cast<ssize_t>(header.size()) || start != header)
    return true;
  std::string merged = Trailer(file);
  std::string tail(merged.size(), '\0');
  return size >= static_cast<long long>(merged.size()) &&
         pread(fd, &tail[0], merged.size(), size - static_cast<long long>(merged.size())) ==
             static_cast<ssize_t>(merged.size()) &&
         tail == merged;
}

bool Append(Store &s, int fd, const std::string &fragment, const Hives &memory) {
  struct stat file, journal;
  if (fstat(fd, &journal) != 0) return false;
  long long size = journal.st_size;
  if (stat(s.file.c_str(), &file) != 0) {
    if (errno != ENOENT) return false;
    // No registry.reg yet: the journal starts from the registry as this program has it.
    if (ftruncate(fd, 0) != 0 || !Replace(s, -1, Serialise(memory)) || stat(s.file.c_str(), &file) != 0) return false;
    size = 0;
    s.journalSize = 0;
    s.diverged = false;
    s.mergeAt = static_cast<long long>(std::max(JournalLimit(), static_cast<size_t>(file.st_size)));
  }
  if (!S_ISREG(file.st_mode)) return false;
  FileId current = IdOf(file);
  if (size > 0 && Stale(s, fd, size, current)) {
    if (ftruncate(fd, 0) != 0) return false;
    size = 0;
  }
  bool asLeft = current == s.fileId &&
                (size == 0 ? s.journalSize == 0 : size == s.journalSize && journal.st_ino == s.journalInode);
  if (!asLeft) s.diverged = true;
  std::string data = size == 0 ? Header(s) : std::string();
  // After a write cut short, the torn last line is spoilt rather than ended:
  // should it be a whole end line but for its newline, the block it ends must
  // not come to life.
  char last = '\n';
  if (size > 0 && pread(fd, &last, 1, size - 1) != 1) return false;
  if (last != '\n') data += " (cut short)";
  char end[32];
  std::snprintf(end, sizeof end, "%s%08x\n", kEndLine, Checksum(fragment.data(), fragment.size()));
  data += "\n";
  data += kChangeLine;
  data += "\n";
  data += fragment;
  data += end;
  if (!WriteAll(fd, data)) {
    // Tidying only: a block cut short is passed over when read.
    [[maybe_unused]] int tidied = ftruncate(fd, size);
    return false;
  }
  s.fileId = current;
  s.journalInode = journal.st_ino;
  s.journalSize = size + static_cast<long long>(data.size());
  return true;
}

bool Merge(Store &s, int fd, const Hives &memory, std::string *error) {
  std::string text;
  struct stat journal;
  if (!ReadAll(fd, &text) || fstat(fd, &journal) != 0) {
    *error = "the registry journal " + s.journal + " cannot be read (" + ErrorText() + ")";
    return false;
  }
  struct stat file;
  if (stat(s.file.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
    *error = "the registry file " + s.file + " is gone or no longer a file";
    return false;
  }
  FileId current = IdOf(file);
  if (Stale(s, fd, static_cast<long long>(text.size()), current)) {
    unlink(s.journal.c_str());
    s.journalSize = 0;
    return true;
  }
  std::string merged;
  if (!s.diverged && current == s.fileId && static_cast<long long>(text.size()) == s.journalSize &&
      journal.st_ino == s.journalInode) {
    merged = Serialise(memory, static_cast<size_t>(current.size));
  } else {
    // Others changed the registry too: the file as it is now and every
    // change of the journal, in the order they were made.
    std::string base, why;
    Hives hives;
    if (!ReadFile(s.file, &base) || !ParseFile(base, &hives, &why) || !ApplyJournal(s, text, current, &hives, &why)) {
      *error = "the registry file " + s.file + " cannot be merged with its journal (" +
               (why.empty() ? ErrorText() : why) + ")";
      return false;
    }
    merged = Serialise(hives, base.size());
    s.diverged = true;
  }
  if (!Replace(s, fd, merged)) {
    *error = "the registry file " + s.file + " cannot be written (" + ErrorText() + ")";
    return false;
  }
  // Should this fail, the journal names the file it went into.
  unlink(s.journal.c_str());
  s.journalInode = 0;
  s.journalSize = 0;
  s.mergeAt = static_cast<long long>(std::max(JournalLimit(), merged.size()));
  return true;
}

}  // namespace

LSTATUS LoadStore(const std::string &path, Loaded *loaded, std::string *error) {
  CloseStore();
  Store &s = TheStore();
  s.path = path;
  s.file = path;
  loaded->fresh = false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *error = "the registry file " + path + " cannot be examined (" + ErrorText() + ")";
      return ERROR_REGISTRY_IO_FAILED;
    }
    s.journal = s.file + ".journal";
    s.mergeAt = static_cast<long long>(JournalLimit());
    RemoveStaleTemporaryFiles(s.file);
    s.open = true;
    loaded->fresh = true;
    loaded->hives = EmptyHives();
    return ERROR_SUCCESS;
  }
  if (S_ISLNK(st.st_mode)) {
    // Written through: the atomic save happens beside the final target, so
    // the link stays a link.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
      *error = "the registry file " + path + " is a link to " + LinkText(path) +
               (errno == ENOENT ? ", which does not exist" : ", which cannot be followed (" + ErrorText() + ")");
      return ERROR_REGISTRY_IO_FAILED;
    }
    s.file = resolved;
  }
  s.journal = s.file + ".journal";
  // Held shared while reading, so no merge replaces the file between the
  // file and its journal.
  int lock = OpenLocked(s.journal, O_RDONLY, LOCK_SH);
  LSTATUS status = ReadStore(s, lock, loaded, error);
  if (lock >= 0) close(lock);
  if (status != ERROR_SUCCESS) {
    CloseStore();
    return status;
  }
  RemoveStaleTemporaryFiles(s.file);
  s.open = true;
  return ERROR_SUCCESS;
}

bool RecordChange(const std::string &fragment, const Hives &memory) {
  Store &s = TheStore();
  if (!s.open) return false;
  int fd = OpenLocked(s.journal, O_RDWR | O_APPEND | O_CREAT, LOCK_EX);
  if (fd < 0) return false;
  bool ok = Append(s, fd, fragment, memory);
  close(fd);
  return ok;
}

void MergeWhenDue(const Hives &memory) {
  Store &s = TheStore();
  if (!s.open || s.journalSize < s.mergeAt) return;
  std::string error;
  // Failing here loses nothing: the journal keeps the changes. Try again
  // when it has grown as much once more.
  if (!MergeJournal(memory, &error)) s.mergeAt = s.journalSize * 2;
}

bool MergeJournal(const Hives &memory, std::string *error) {
  Store &s = TheStore();
  if (!s.open) return true;
  int fd = OpenLocked(s.journal, O_RDWR | O_APPEND, LOCK_EX);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = "the registry journal " + s.journal + " cannot be opened (" + ErrorText() + ")";
    return false;
  }
  bool ok = Merge(s, fd, memory, error);
  close(fd);
  return ok;
}

void CloseStore() { TheStore() = Store(); }

std::string JournalPathOf(const std::string &registryPath) {
  const Store &s = TheStore();
  if (s.open && s.path == registryPath) return s.journal;
  return registryPath + ".journal";
}

void SetJournalLimit(size_t bytes) { JournalLimit() = bytes ? bytes : kDefaultJournalLimit; }

}  // namespace reg
}  // namespace host
