// The process services of the simulated Windows (platform/kernel.h): last
// error, text comparison, the heap, the command line, the version, the local
// time, handles and the named mutex.
//
// Data model: the last error per thread; the command line, given by the host
// program or a test, else read from this process's own arguments; the mutex
// handles of this process by number, each a descriptor of a lock file in the
// sandbox. The version comes from the sandbox's settings.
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

#include "platform/host/internal.h"
#include "platform/kernel.h"

namespace host {
namespace {

struct Process {
  std::wstring commandLine;
  bool commandLineSet = false;
  DWORD tickStep = 0;  // a test's clock: each GetTickCount this much later; 0: the real time
  DWORD ticks = 0;
};

Process &State() {
  static Process process;
  return process;
}

thread_local DWORD lastError = 0;

// This process's program file, as Windows names it.
std::wstring ProgramPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  return WindowsPathOf(self);
}

}  // namespace

// --- Command line ---------------------------------------------------------------

void SetCommandLine(const std::wstring &commandLine) {
  State().commandLine = commandLine;
  State().commandLineSet = true;
}

std::wstring CommandLineFromArguments(const std::vector<std::wstring> &arguments) {
  std::wstring line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring &a = arguments[i];
    if (i > 0) line += L' ';
    if (i == 0) {
      // The program path ends at the next quote, with no escapes.
      line += L'"' + a + L'"';
      continue;
    }
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) {
      line += a;
      continue;
    }
    line += L'"';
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

}  // namespace host

using host::State;

DWORD GetLastError() { return host::lastError; }
void SetLastError(DWORD error) { host::lastError = error; }

int lstrlenW(LPCWSTR text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  int c = std::wcscmp(a ? a : L"", b ? b : L"");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  std::wstring x = host::Folded(a ? a : L""), y = host::Folded(b ? b : L"");
  return x < y ? -1 : (x == y ? 0 : 1);
}

// Only what the program asks for: a text of its own, with an array of texts
// to insert. The inserts' own "%" are not read again.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD, DWORD, LPWSTR buffer, DWORD size, va_list *arguments) {
  using host::FailWith;
  FAULT_GATE("FormatMessageW", FailWith(fault_error, 0u));
  if (flags != (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY) || !source || !buffer)
    return host::FailWith(ERROR_INVALID_PARAMETER, 0u);
  const auto *inserts = reinterpret_cast<const LPCWSTR *>(arguments);
  std::wstring out;
  for (const wchar_t *p = static_cast<LPCWSTR>(source); *p;) {
    if (*p == L'\r' || *p == L'\n') {
      p += (p[0] == L'\r' && p[1] == L'\n') ? 2 : 1;
      out += L"\r\n";
    } else if (*p != L'%') {
      out += *p++;
    } else if (p[1] >= L'1' && p[1] <= L'9') {
      int number = *++p - L'0';
      if (*++p >= L'0' && *p <= L'9') number = number * 10 + (*p++ - L'0');
      // "%1!s!": a text, as without a format.
      if (*p == L'!') {
        const wchar_t *end = std::wcschr(p + 1, L'!');
        p = end ? end + 1 : p + std::wcslen(p);
      }
      out += inserts[number - 1] ? inserts[number - 1] : L"";
    } else if (p[1] == L'0') {
      break;
    } else if (p[1] == L'n') {
      out += L"\r\n";
      p += 2;
    } else if (p[1] != 0) {
      out += p[1];
      p += 2;
    } else {
      ++p;
    }
  }
  if (out.size() + 1 > size) return host::FailWith(ERROR_INSUFFICIENT_BUFFER, 0u);
  std::wmemcpy(buffer, out.c_str(), out.size() + 1);
  return static_cast<DWORD>(out.size());
}

// --- Heap -------------------------------------------------------------------------

namespace host {
namespace {

// A failed free: the block stays allocated, lost to the program as on
// Windows, but reachable here, so the sanitizers blame no leak on it.
template <typename Result>
Result FreeFailed(void *memory, DWORD error, Result result) {
  static std::vector<void *> *kept = new std::vector<void *>;
  kept->push_back(memory);
  return FailWith(error, result);
}

}  // namespace
}  // namespace host

using host::FailWith;

HANDLE GetProcessHeap() {
  static int heap;
  return &heap;
}

// HeapAlloc sets no last error when it fails.
LPVOID HeapAlloc(HANDLE, DWORD flags, SIZE_T bytes) {
  FAULT_GATE("HeapAlloc", nullptr);
  void *memory = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  return memory;
}

BOOL HeapFree(HANDLE, DWORD, LPVOID memory) {
  FAULT_GATE("HeapFree", host::FreeFailed(memory, fault_error, FALSE));
  std::free(memory);
  return TRUE;
}

// Gives back the block it could not free.
HANDLE LocalFree(HANDLE memory) {
  FAULT_GATE("LocalFree", host::FreeFailed(memory, fault_error, memory));
  std::free(memory);
  return nullptr;
}

// --- Version ----------------------------------------------------------------------

DWORD GetVersion() {
  const host::WindowsSettings &s = host::Settings();
  // Low byte major, next byte minor, high word build; top bit clear on NT.
  return (s.major & 0xFF) | ((s.minor & 0xFF) << 8) | ((s.build & 0x7FFF) << 16);
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  FAULT_GATE("GetVersionExW", FailWith(fault_error, FALSE));
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW) - sizeof(info->szCSDVersion) + 128 * 2)
    return FailWith(ERROR_INSUFFICIENT_BUFFER, FALSE);
  const host::WindowsSettings &s = host::Settings();
  info->dwMajorVersion = s.major;
  info->dwMinorVersion = s.minor;
  info->dwBuildNumber = s.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

// --- Command line -------------------------------------------------------------------

LPWSTR GetCommandLineW() {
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
    if (arguments.empty()) arguments.push_back(host::ProgramPath());
    s.commandLine = host::CommandLineFromArguments(arguments);
    s.commandLineSet = true;
  }
  return s.commandLine.data();
}

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits by the Windows rules: the program path ends at its closing quote (or
// the first blank) with no escapes; later, 2n backslashes before a quote give
// n backslashes and a quote that toggles quoting, 2n+1 give n backslashes and
// a literal quote, other backslashes are literal, and a quote right after a
// closing quote inside a quoted part is a literal quote.
std::vector<std::wstring> SplitCommandLine(const wchar_t *s) {
  std::vector<std::wstring> out;
  std::wstring program;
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
    while (*s && (quoted || !IsBlank(*s))) {
      if (*s == L'\\') {
        size_t n = 0;
        while (*s == L'\\') {
          ++n;
          ++s;
        }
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

LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *count) {
  FAULT_GATE("CommandLineToArgvW", FailWith(fault_error, nullptr));
  if (!count) return FailWith(ERROR_INVALID_PARAMETER, nullptr);
  std::vector<std::wstring> parts;
  if (!commandLine || !*commandLine) {
    parts.push_back(host::ProgramPath());
  } else {
    parts = SplitCommandLine(commandLine);
  }
  // One block, freed with LocalFree: the pointer array, then the texts.
  size_t bytes = (parts.size() + 1) * sizeof(LPWSTR);
  for (const auto &p : parts) bytes += (p.size() + 1) * sizeof(WCHAR);
  auto *block = static_cast<unsigned char *>(std::calloc(1, bytes));
  if (!block) return FailWith(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  auto *argv = reinterpret_cast<LPWSTR *>(block);
  auto *text = reinterpret_cast<WCHAR *>(block + (parts.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < parts.size(); ++i) {
    argv[i] = text;
    std::wmemcpy(text, parts[i].c_str(), parts[i].size() + 1);
    text += parts[i].size() + 1;
  }
  argv[parts.size()] = nullptr;
  *count = static_cast<int>(parts.size());
  return argv;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR out, int size, LPCSTR, BOOL *) {
  FAULT_GATE("WideCharToMultiByte", FailWith(fault_error, 0));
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

void host::SetTickStep(DWORD milliseconds) {
  host::State().tickStep = milliseconds;
  host::State().ticks = 0;
}

// The milliseconds since the process started stand for those since Windows
// started; a test's clock moves by its step at every call instead.
DWORD GetTickCount() {
  host::Process &process = host::State();
  if (process.tickStep != 0) return process.ticks += process.tickStep;
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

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
// process the owner may wait for it again, as a Windows thread may. While
// the mutex is owned its file holds a mark, which a release clears: a mark
// found by the next owner was left by a process that ended owning it, and
// that wait reports WAIT_ABANDONED, as Windows does to the thread that takes
// over an abandoned mutex.

namespace host {
namespace {

struct Mutex {
  std::string name;
  int fd = -1;
};

struct MutexState {
  std::map<uintptr_t, Mutex> handles;
  std::map<std::string, int> owned;  // by name: how often this process waited for it
  std::vector<int> parked;           // descriptors of owned mutexes whose handles were closed
  uintptr_t next = 0x6000;
};

MutexState &Mutexes() {
  static MutexState state;
  return state;
}

std::string LockFile(const std::wstring &name) {
  std::string file = SandboxRoot() + "/locks/";
  for (char c : ToUtf8(name)) file += (c == '/' || c == '\\') ? '_' : c;
  return file;
}

}  // namespace
}  // namespace host

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  FAULT_GATE("CreateMutexW", FailWith(fault_error, nullptr));
  // Only what the program uses: named, not owned at first.
  if (!name || !*name || initialOwner) return FailWith(ERROR_INVALID_PARAMETER, nullptr);
  std::string file = host::LockFile(name);
  host::MakeDirectories(host::SandboxRoot() + "/locks");
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FailWith(host::Win32ErrorOf(errno), nullptr);
  auto &state = host::Mutexes();
  uintptr_t handle = state.next += 4;
  state.handles[handle] = {file, fd};
  return FailWith(ERROR_SUCCESS, reinterpret_cast<HANDLE>(handle));
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  FAULT_GATE("WaitForSingleObject", FailWith(fault_error, WAIT_FAILED));
  auto &state = host::Mutexes();
  auto it = state.handles.find(reinterpret_cast<uintptr_t>(object));
  if (it == state.handles.end()) return FailWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
  int &depth = state.owned[it->second.name];
  if (depth > 0) {
    ++depth;
    return WAIT_OBJECT_0;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (flock(it->second.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return FailWith(host::Win32ErrorOf(errno), WAIT_FAILED);
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  depth = 1;
  struct stat st;
  if (fstat(it->second.fd, &st) == 0 && st.st_size > 0) return WAIT_ABANDONED;
  // A mark that cannot be written only hides a later abandonment.
  [[maybe_unused]] ssize_t marked = pwrite(it->second.fd, "owned", 5, 0);
  return WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE mutex) {
  FAULT_GATE("ReleaseMutex", FailWith(fault_error, FALSE));
  auto &state = host::Mutexes();
  auto it = state.handles.find(reinterpret_cast<uintptr_t>(mutex));
  if (it == state.handles.end()) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  int &depth = state.owned[it->second.name];
  if (depth == 0) return FailWith(ERROR_NOT_OWNER, FALSE);
  if (--depth == 0) {
    [[maybe_unused]] int cleared = ftruncate(it->second.fd, 0);
    // The lock belongs to whichever of this process's descriptors took it.
    for (auto &entry : state.handles)
      if (entry.second.name == it->second.name) flock(entry.second.fd, LOCK_UN);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  FAULT_GATE("CloseHandle", FailWith(fault_error, FALSE));
  if (host::CloseFileHandle(handle)) return TRUE;
  auto &state = host::Mutexes();
  auto it = state.handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == state.handles.end()) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  // Closing keeps an owned mutex owned until the process ends, as on Windows
  // (the lock goes with the last descriptor of this process).
  bool last = true;
  for (auto &entry : state.handles)
    if (entry.first != it->first && entry.second.name == it->second.name) last = false;
  if (!last || state.owned[it->second.name] == 0) {
    close(it->second.fd);
  } else {
    state.parked.push_back(it->second.fd);
  }
  state.handles.erase(it);
  return TRUE;
}
