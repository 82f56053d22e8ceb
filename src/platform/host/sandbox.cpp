// The sandbox the simulated Windows lives in: its root folder, the settings
// of the Windows it plays (version, administrator rights, the user), the
// profile laid out in it, and the one way its own files are saved.
//
// Data model: one root, or none until the first call opens the default one;
// the settings, read from the environment on first use and again whenever a
// root is opened. Opening a root goes in a fixed order: every module forgets
// what it held of the earlier root, then the root and the settings are taken,
// then the profile is laid out, which needs nothing but those two.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/internal.h"
#include "platform/shell.h"

namespace host {
namespace {

struct Sandbox {
  std::string root;  // empty: none opened yet
  WindowsSettings settings;
  bool settingsRead = false;
};

Sandbox &State() {
  static Sandbox sandbox;
  return sandbox;
}

void ReadSettings() {
  WindowsSettings &s = State().settings;
  s = WindowsSettings();
  if (const char *v = std::getenv("KESTROVA_SETUP_WINVER")) {
    unsigned major = 0, minor = 0, build = 0;
    if (std::sscanf(v, "%u.%u.%u", &major, &minor, &build) == 3) {
      s.major = major;
      s.minor = minor;
      s.build = build;
    } else {
      std::fprintf(stderr, "kestrova-setup: KESTROVA_SETUP_WINVER=%s is not major.minor.build; using 10.0.19045\n", v);
    }
  }
  if (const char *v = std::getenv("KESTROVA_SETUP_ADMIN")) s.administrator = std::strcmp(v, "0") != 0;
  if (const char *v = std::getenv("KESTROVA_SETUP_DPI")) {
    int dpi = std::atoi(v);
    if (dpi >= 48 && dpi <= 480) {
      s.dpi = dpi;
    } else {
      std::fprintf(stderr, "kestrova-setup: KESTROVA_SETUP_DPI=%s is no display DPI (48 to 480); using 96\n", v);
    }
  }
  if (const char *v = std::getenv("KESTROVA_SETUP_UNIX_LINKS")) s.unixFileLinks = std::strcmp(v, "1") == 0;
  State().settingsRead = true;
}

WindowsSettings &Writable() {
  if (!State().settingsRead) ReadSettings();
  return State().settings;
}

// A fresh profile of the Windows the settings name: drive C:, the known
// folders of Windows, of the user and of all users, and the temp folder. A
// lookup of one finds it there, and changes nothing.
void LayOutProfile() {
  if (State().root.empty()) return;
  MakeDirectories(State().root + "/drive_c");
  for (int csidl : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_FONTS, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILES_COMMON,
                    CSIDL_PROFILE, CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_DESKTOPDIRECTORY,
                    CSIDL_STARTMENU, CSIDL_PROGRAMS, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DOCUMENTS,
                    CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_STARTMENU, CSIDL_COMMON_PROGRAMS, kTempFolder})
    EnsureFolder(KnownFolder(csidl));
}

// The name a save of `path` by this process writes first.
std::string TemporaryFileOf(const std::string &path) { return path + ".tmp." + std::to_string(getpid()); }

}  // namespace

std::string DefaultSandboxRoot() {
  if (const char *v = std::getenv("KESTROVA_SETUP_ROOT"); v && *v) return v;
  if (const char *v = std::getenv("XDG_DATA_HOME"); v && *v) return std::string(v) + "/kestrova-setup";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/kestrova-setup";
}

void OpenSandbox(const std::string &root) {
  // What the modules held of the earlier root goes first; the registry's
  // journal is merged into its own file on the way, as at a program's end.
  ClearFaults();
  ForgetRegistry();
  ForgetFiles();
  ForgetWindows();
  Sandbox &s = State();
  s.root = root;
  while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
  ReadSettings();
  LayOutProfile();
}

const std::string &SandboxRoot() {
  if (State().root.empty()) OpenSandbox(DefaultSandboxRoot());
  return State().root;
}

void EnsureSandbox() { (void)SandboxRoot(); }

const WindowsSettings &Settings() { return Writable(); }

void SetWindowsVersion(DWORD major, DWORD minor, DWORD build) {
  WindowsSettings &s = Writable();
  s.major = major;
  s.minor = minor;
  s.build = build;
  LayOutProfile();
}

void SetAdministrator(bool administrator) { Writable().administrator = administrator; }
void SetDisplayDpi(int dpi) { Writable().dpi = dpi; }
bool IsAdministrator() { return Settings().administrator; }
void SetUnixFileLinks(bool unix) { Writable().unixFileLinks = unix; }

std::wstring UserName() {
  const char *user = std::getenv("USER");
  return FromUtf8(user && *user ? user : "user");
}

// --- Saving the sandbox's own files ------------------------------------------------

bool WriteAll(int fd, const std::string &data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteFileAtomically(const std::string &path, const std::string &content, const AtomicSave &how) {
  std::string temporary = TemporaryFileOf(path);
  struct stat old;
  bool keepMode = how.keepMode && stat(path.c_str(), &old) == 0;
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat written;
  bool ok = (!keepMode || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, content) && fstat(fd, &written) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && (!how.beforeRename || how.beforeRename(written));
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;  // the caller's reason, not the tidying's
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

// A save cut short by a killed program leaves its temporary file; the file
// itself is whole either way, so the leftover only needs tidying. Only the
// files of processes that are gone are taken: another program may be saving.
void RemoveStaleTemporaryFiles(const std::string &path) {
  std::string folder = path.substr(0, path.find_last_of('/'));
  std::string prefix = path.substr(folder.size() + 1) + ".tmp.";
  DIR *d = opendir(folder.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    int pid = std::atoi(name.c_str() + prefix.size());
    std::string stale = folder;
    stale += '/';
    stale += name;
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) std::remove(stale.c_str());
  }
  closedir(d);
}

}  // namespace host
