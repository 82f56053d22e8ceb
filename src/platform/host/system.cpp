// Process services of the simulated Windows: the sandbox and its settings,
// last error, heap, version, command line and message boxes.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/internal.h"
#include "platform/kernel.h"
#include "platform/window.h"

namespace host {
namespace {

// Process-wide settings of the simulated Windows, reached only through State(): the reported
// version, the administrator switch, the command line, every message box shown with its answer, a
// queue of scripted answers that ShowBox takes from the front, and whether boxes are echoed to
// stderr.
struct SystemState {
  std::string root;
  DWORD major = 10, minor = 0, build = 19045;
  bool administrator = true;
  std::wstring commandLine;
  // This flag tells "never set" apart from "set to empty", so GetCommandLineW rebuilds the line
  // from the process's own arguments only once, and an empty line set by a test stays empty.
  bool commandLineSet = false;
  std::vector<ShownBox> boxes;
  std::vector<int> answers;
  bool quiet = false;
};

// A function-local static is built on its first call, so code that runs before main still reaches
// an initialized state.
SystemState &State() {
  static SystemState state;
  return state;
}

// Each thread keeps its own last error, so one thread's SetLastError never overwrites what another
// thread reads.
thread_local DWORD lastError = 0;

// The defaults are restored first, so reopening a sandbox drops an earlier SetWindowsVersion or
// SetAdministrator before the environment applies. A value that does not parse as three numbers,
// such as "10.0" (sscanf returns 2), keeps 10.0.19045 and prints a warning.
void ReadEnvironmentSettings(SystemState &s) {
  s.major = 10;
  s.minor = 0;
  s.build = 19045;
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
  s.administrator = true;
  // Any value other than the exact text "0", such as "no" or "false", keeps administrator rights.
  if (const char *v = std::getenv("KESTROVA_SETUP_ADMIN")) s.administrator = std::strcmp(v, "0") != 0;
}

}  // namespace

// The root comes from the explicit variable, then XDG_DATA_HOME, then HOME/.local/share, with /tmp
// used when HOME is unset or empty; a variable set to nothing counts as unset.
std::string DefaultSandboxRoot() {
  if (const char *v = std::getenv("KESTROVA_SETUP_ROOT"); v && *v) return v;
  if (const char *v = std::getenv("XDG_DATA_HOME"); v && *v) return std::string(v) + "/kestrova-setup";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/kestrova-setup";
}

// Trailing slashes are trimmed so "/a/b/" and "/a/b" give the same root and root + "/locks" has no
// doubled slash, while "/" keeps its slash. The cached state of any earlier sandbox is dropped
// before EnsureSandbox runs against the new root.
void OpenSandbox(const std::string &root) {
  SystemState &s = State();
  s.root = root;
  while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
  ReadEnvironmentSettings(s);
  s.boxes.clear();
  s.answers.clear();
  ClearFaults();
  ForgetRegistry();
  ForgetFiles();
  ForgetWindows();
  EnsureSandbox();
  SetWindowsFolder(L"C:\\Windows");
}

// Opens the default sandbox on first use; later calls return the same root until OpenSandbox is
// called again.
const std::string &SandboxRoot() {
  if (State().root.empty()) OpenSandbox(DefaultSandboxRoot());
  return State().root;
}

// Takes effect at once, but the next OpenSandbox restores the defaults and the environment's
// version.
void SetWindowsVersion(DWORD major, DWORD minor, DWORD build) {
  SystemState &s = State();
  s.major = major;
  s.minor = minor;
  s.build = build;
}

void SetAdministrator(bool administrator) { State().administrator = administrator; }
bool IsAdministrator() { return State().administrator; }

std::wstring UserName() {
  const char *user = std::getenv("USER");
  return FromUtf8(user && *user ? user : "user");
}

// The temporary sits beside the target and carries the process id, so two processes never share
// one. rename swaps it in as one step: a reader sees the old content or the new, never a partial
// file. On any failure the temporary is removed and the original is left as it was.
bool WriteFileAtomically(const std::string &path, const std::string &content) {
  std::string temporary = path + ".tmp." + std::to_string(getpid());
  FILE *f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // ok is tested after each call, so fflush and fclose still run after a short write and the FILE
  // is always closed.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// --- Command line ---------------------------------------------------------------

void SetCommandLine(const std::wstring &commandLine) {
  State().commandLine = commandLine;
  State().commandLineSet = true;
}

// Builds the line so that SplitCommandLine gives back the same arguments. Example: a\"b becomes
// "a\\\"b": the backslash before the quote is doubled and the quote gets its own backslash, and
// the splitter reads three backslashes plus a quote as one backslash and a literal quote.
std::wstring CommandLineFromArguments(const std::vector<std::wstring> &arguments) {
  std::wstring line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring &a = arguments[i];
    if (i > 0) line += L' ';
    // The program path is quoted without escaping, because the splitter reads it up to the next
    // quote.
    if (i == 0) {
      // The program path ends at the next quote, with no escapes.
      line += L'"' + a + L'"';
      continue;
    }
    // An argument with no blank, tab or quote goes in bare; an empty argument falls through and is
    // written as "" so it still counts as one.
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    line += L'"';
    // Holds a run of backslashes not yet written, because only the character after the run decides
    // whether they are doubled.
    size_t backslashes = 0;
    for (wchar_t c : a) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') {
        line.append(backslashes * 2 + 1, L'\\');
      } else {
        line.append(backslashes, L'\\');
      }
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

// --- Message boxes --------------------------------------------------------------

const std::vector<ShownBox> &ShownBoxes() { return State().boxes; }
void ClearShownBoxes() { State().boxes.clear(); }
void ScriptAnswers(const std::vector<int> &answers) { State().answers = answers; }
void SetBoxesQuiet(bool quiet) { State().quiet = quiet; }

// Scripted answers are used in order, one per box; without them the default button answers. Every
// box is recorded with the answer it got.
int ShowBox(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type) {
  SystemState &s = State();
  int answer;
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.erase(s.answers.begin());
  } else {
    // Nobody to ask: the box takes its default button.
    bool second = (type & 0xF00) == MB_DEFBUTTON2;
    // Example: MB_YESNO | MB_DEFBUTTON2 gives IDNO; button sets other than yes/no and OK/Cancel,
    // such as MB_YESNOCANCEL, answer IDOK.
    switch (type & 0xF) {
      case MB_YESNO: answer = second ? IDNO : IDYES; break;
      case MB_OKCANCEL: answer = second ? IDCANCEL : IDOK; break;
      default: answer = IDOK; break;
    }
  }
  s.boxes.push_back({owner, caption, text, type, answer});
  // Being quiet stops only the echo; the box is still recorded and answered.
  if (!s.quiet) std::fprintf(stderr, "[%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
  return answer;
}

}  // namespace host

using host::State;

DWORD GetLastError() { return host::lastError; }
void SetLastError(DWORD error) { host::lastError = error; }

// A null pointer counts as length 0.
int lstrlenW(LPCWSTR text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

// A null string compares as empty, and the result is narrowed to -1, 0 or 1.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  int c = std::wcscmp(a ? a : L"", b ? b : L"");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Compares the upper-case forms, so "abc" equals "ABC"; order follows the folded values, so "a"
// sorts before "_" because 'A' (0x41) is below '_' (0x5F).
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  std::wstring x = host::Folded(a ? a : L""), y = host::Folded(b ? b : L"");
  return x < y ? -1 : (x == y ? 0 : 1);
}

// --- Heap -------------------------------------------------------------------------

HANDLE GetProcessHeap() {
  // The address of a static int serves as a fixed non-null handle; HeapAlloc and HeapFree ignore
  // which heap they are given.
  static int heap;
  return &heap;
}

LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  HOST_FAULT_GATE("HeapAlloc") return nullptr;
  // A zero-byte request allocates one byte, so a successful call returns a pointer that HeapFree
  // can release. Only HEAP_ZERO_MEMORY is honoured, through calloc.
  void *memory = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  return memory;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID memory) {
  std::free(memory);
  return TRUE;
}

// Returns null, which Windows uses as the sign of success.
HANDLE LocalFree(HANDLE memory) {
  std::free(memory);
  return nullptr;
}

// --- Version ----------------------------------------------------------------------

DWORD GetVersion() {
  // Example: 10.0.19045 packs as 0x4A65000A, with 19045 = 0x4A65 in the high word and 10 in the
  // low byte.
  host::EnsureSandbox();
  const auto &s = State();
  // Low byte major, next byte minor, high word build; top bit clear on NT.
  return (s.major & 0xFF) | ((s.minor & 0xFF) << 8) | ((s.build & 0x7FFF) << 16);
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  HOST_FAULT_GATE("GetVersionExW") {
    SetLastError(fault_error);
    return FALSE;
  }
  host::EnsureSandbox();
  // The size must cover the fixed fields plus 128 two-byte characters of szCSDVersion; a smaller
  // size or a null pointer fails. Of that field, only the first character is written, which leaves
  // it empty.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW) - sizeof(info->szCSDVersion) + 128 * 2) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto &s = State();
  info->dwMajorVersion = s.major;
  info->dwMinorVersion = s.minor;
  info->dwBuildNumber = s.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

// --- Command line -------------------------------------------------------------------

LPWSTR GetCommandLineW() {
  // The line is built once and cached; the returned pointer points into the stored string and
  // stays valid until SetCommandLine stores another line.
  auto &s = State();
  if (!s.commandLineSet) {
    // Not set by main or a test: rebuild it from this process's own arguments.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::wstring> arguments;
    std::string current;
    for (char c : raw) {
      if (c == 0) {
        arguments.push_back(host::FromUtf8(current));
        current.clear();
      } else {
        current += c;
      }
    }
    // When /proc gives nothing, a fixed program name is used, so the line is never empty.
    if (arguments.empty()) arguments.push_back(L"kestrova-setup");
    s.commandLine = host::CommandLineFromArguments(arguments);
    s.commandLineSet = true;
  }
  return s.commandLine.data();
}

namespace {

// Only space and tab separate arguments.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits by the Windows rules: the program path ends at its closing quote (or
// the first blank) with no escapes; later, 2n backslashes before a quote give
// n backslashes and a quote that toggles quoting, 2n+1 give n backslashes and
// a literal quote, other backslashes are literal, and a quote right after a
// closing quote inside a quoted part is a literal quote.
std::vector<std::wstring> SplitCommandLine(const wchar_t *s) {
  std::vector<std::wstring> out;
  std::wstring program;
  // Example: "C:\a b\x.exe" -q gives the program C:\a b\x.exe; the closing quote is skipped, and
  // backslashes in the path are kept as they are.
  if (*s == L'"') {
    ++s;
    while (*s && *s != L'"') program += *s++;
    if (*s == L'"') ++s;
  } else {
    while (*s && !IsBlank(*s)) program += *s++;
  }
  out.push_back(program);
  while (IsBlank(*s)) ++s;
  while (*s) {
    std::wstring arg;
    bool quoted = false;
    // Inside quotes, blanks are part of the argument.
    while (*s && (quoted || !IsBlank(*s))) {
      if (*s == L'\\') {
        size_t n = 0;
        while (*s == L'\\') {
          ++n;
          ++s;
        }
        // With an even run, the quote is not consumed, so the next pass toggles quoting with it:
        // \\" gives one backslash and opens or closes quoting, while \\\" gives one backslash and
        // a literal quote.
        if (*s == L'"') {
          arg.append(n / 2, L'\\');
          if (n % 2) {
            arg += L'"';
            ++s;
          }
        } else {
          arg.append(n, L'\\');
        }
        continue;
      }
      if (*s == L'"') {
        ++s;
        // Example: "a""b" gives a"b: the doubled quote adds one quote and ends quoting, and the
        // final quote then opens quoting again.
        if (quoted && *s == L'"') {
          arg += L'"';
          ++s;
          quoted = false;
          continue;
        }
        quoted = !quoted;
        continue;
      }
      arg += *s++;
    }
    out.push_back(arg);
    while (IsBlank(*s)) ++s;
  }
  return out;
}

}  // namespace

// A null or empty line gives one argument, the Windows form of this executable's path.
LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *count) {
  HOST_FAULT_GATE("CommandLineToArgvW") {
    SetLastError(fault_error);
    return nullptr;
  }
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> parts;
  if (!commandLine || !*commandLine) {
    char self[4096];
    // readlink adds no terminator, so the size leaves room for one; on failure (n = -1) the path
    // is empty.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    parts.push_back(host::WindowsPathOf(self));
  } else {
    parts = SplitCommandLine(commandLine);
  }
  // One block, freed with LocalFree: the pointer array, then the texts.
  size_t bytes = (parts.size() + 1) * sizeof(LPWSTR);
  for (const auto &p : parts) bytes += (p.size() + 1) * sizeof(WCHAR);
  // Everything goes into one calloc block, so the caller's single LocalFree releases both the
  // pointer array and the texts. Example: for "a" and "bc" the block holds 3 pointers, then 2
  // WCHARs, then 3 WCHARs.
  auto *block = static_cast<unsigned char *>(std::calloc(1, bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto *argv = reinterpret_cast<LPWSTR *>(block);
  auto *text = reinterpret_cast<WCHAR *>(block + (parts.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < parts.size(); ++i) {
    argv[i] = text;
    std::wmemcpy(text, parts[i].c_str(), parts[i].size() + 1);
    text += parts[i].size() + 1;
  }
  // A null entry ends the array, as in argv, and *count gives the number of entries before it.
  argv[parts.size()] = nullptr;
  *count = static_cast<int>(parts.size());
  return argv;
}

// --- Message boxes ---------------------------------------------------------------------

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // A null text shows as empty and a null caption as "Error".
  return host::ShowBox(owner, text ? text : L"", caption ? caption : L"Error", type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return host::ShowBox(owner, host::FromUtf8(text ? text : ""), host::FromUtf8(caption ? caption : "Error"), type);
}

// Only CP_UTF8 is handled. Example: L"hé" with length -1 is converted with its terminator into 4
// bytes (h, C3 A9, NUL); size 0 returns 4, and size 3 fails with ERROR_INSUFFICIENT_BUFFER.
int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR out, int size, LPCSTR, BOOL *) {
  HOST_FAULT_GATE("WideCharToMultiByte") {
    SetLastError(fault_error);
    return 0;
  }
  if (codePage != CP_UTF8 || !text || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring wide = length < 0 ? std::wstring(text) + L'\0' : std::wstring(text, static_cast<size_t>(length));
  std::string bytes = host::ToUtf8(wide);
  if (size == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // As many bytes as asked for: the terminator only when it was in the text.
  std::copy(bytes.begin(), bytes.end(), out);
  return static_cast<int>(bytes.size());
}

// Milliseconds are always 0, since time() counts whole seconds.
void GetLocalTime(LPSYSTEMTIME time) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = 0;
}

// --- Handles and the named mutex ---------------------------------------------------------
// A named mutex is a lock file in the sandbox, so every process of the
// simulated Windows sees the same one and a process that ends releases it, as
// Windows releases (abandons) the mutex of a thread that ends. Within this
// process the owner may wait for it again, as a Windows thread may.

namespace host {
namespace {

// name holds the lock file's path, not the Windows name. Every handle opened for one name carries
// the same path, which keys the ownership count.
struct Mutex {
  std::string name;
  int fd = -1;
};

// Each new handle is 4 above the last, the first being 0x6004; owned counts waits per lock file,
// not per handle.
struct MutexState {
  std::map<uintptr_t, Mutex> handles;
  std::map<std::string, int> owned;  // by name: how often this process waited for it
  std::vector<int> parked;            // descriptors of owned mutexes whose handles were closed
  uintptr_t next = 0x6000;
};

MutexState &Mutexes() {
  static MutexState state;
  return state;
}

// Slashes and backslashes become '_', so a name such as Local\App stays a single file,
// locks/Local_App, directly under locks.
std::string LockFile(const std::wstring &name) {
  std::string file = SandboxRoot() + "/locks/";
  for (char c : ToUtf8(name)) file += (c == '/' || c == '\\') ? '_' : c;
  return file;
}

}  // namespace
}  // namespace host

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  HOST_FAULT_GATE("CreateMutexW") {
    SetLastError(fault_error);
    return nullptr;
  }
  host::EnsureSandbox();
  if (!name || !*name || initialOwner) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only what the program uses: named, not owned at first
    return nullptr;
  }
  std::string file = host::LockFile(name);
  // The locks folder is made before open. Each CreateMutexW opens its own descriptor of the shared
  // file, even when that file already exists.
  host::MakeDirectories(host::SandboxRoot() + "/locks");
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    SetLastError(host::Win32ErrorOf(errno));
    return nullptr;
  }
  auto &state = host::Mutexes();
  uintptr_t handle = state.next += 4;
  state.handles[handle] = {file, fd};
  SetLastError(0);
  return reinterpret_cast<HANDLE>(handle);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  HOST_FAULT_GATE("WaitForSingleObject") {
    SetLastError(fault_error);
    return WAIT_FAILED;
  }
  auto &state = host::Mutexes();
  auto it = state.handles.find(reinterpret_cast<uintptr_t>(object));
  if (it == state.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // Ownership is counted per name across all of this process's handles. Without this, a second
  // handle's flock would block against this process's own lock, since flock locks belong to each
  // open descriptor.
  int &depth = state.owned[it->second.name];
  if (depth > 0) {
    ++depth;
    return WAIT_OBJECT_0;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Polls a non-blocking flock every 5 ms. A timeout of 0 tries once, and INFINITE waits for good.
  // The kernel drops another process's lock when that process ends.
  while (flock(it->second.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      SetLastError(host::Win32ErrorOf(errno));
      return WAIT_FAILED;
    }
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  depth = 1;
  return WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE mutex) {
  HOST_FAULT_GATE("ReleaseMutex") {
    SetLastError(fault_error);
    return FALSE;
  }
  auto &state = host::Mutexes();
  auto it = state.handles.find(reinterpret_cast<uintptr_t>(mutex));
  if (it == state.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int &depth = state.owned[it->second.name];
  if (depth == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // The lock is dropped only when the count reaches 0, and then on every descriptor of the name,
  // because the one that took it is not tracked.
  if (--depth == 0) {
    // The lock belongs to whichever of this process's descriptors took it.
    for (auto &entry : state.handles)
      if (entry.second.name == it->second.name) flock(entry.second.fd, LOCK_UN);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  HOST_FAULT_GATE("CloseHandle") {
    SetLastError(fault_error);
    return FALSE;
  }
  // File handles are tried first; only handles unknown there are looked up as mutexes.
  if (host::CloseFileHandle(handle)) return TRUE;
  auto &state = host::Mutexes();
  auto it = state.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == state.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Closing keeps an owned mutex owned until the process ends, as on Windows
  // (the lock goes with the last descriptor of this process).
  bool last = true;
  for (auto &entry : state.handles)
    if (entry.first != it->first && entry.second.name == it->second.name) last = false;
  // If this is the last handle of a name this process owns, its descriptor is parked open instead
  // of closed, so the lock holds until the process ends.
  if (!last || state.owned[it->second.name] == 0) {
    close(it->second.fd);
  } else {
    state.parked.push_back(it->second.fd);
  }
  state.handles.erase(it);
  return TRUE;
}
