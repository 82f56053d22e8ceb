// Fault injection: the one gate (FAULT_GATE in internal.h) that every
// emulated Windows function that can fail passes first. A test names the
// call to fail (and which occurrence), or the n-th call of any kind; the
// function then fails in its own way with that error.
#include <csignal>
#include <functional>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/host/internal.h"

namespace host {
namespace {

struct Rule {
  std::string function;
  int occurrence;  // 1-based; 0 = every call
  DWORD error;
  bool lie;      // report success without doing the work
  bool shorten;  // report success having done only part of the work
};

struct FaultState {
  std::vector<Rule> rules;
  struct Action {
    std::string function;
    int occurrence;
    std::function<void()> act;
  };
  std::vector<Action> actions;
  long failNth = 0;
  long killAt = 0;  // the call at which the process dies, as a power cut would end it
  long calls = 0;
  bool logging = false;
  bool lying = false;       // the call that last passed the gate is to lie
  bool shortening = false;  // or to do only part of its work
  std::vector<std::string> log;
  std::map<std::string, int, std::less<>> counts;
  // Each caller names its function with one literal: its count is found by
  // the literal's address, without making a string each call.
  std::unordered_map<const char *, int *> countOf;
};

FaultState &State() {
  static FaultState state;
  return state;
}

// What a call realistically fails with when the test does not say.
struct RealisticFailure {
  const char *function;
  DWORD error;
};
const RealisticFailure kRealistic[] = {
    {"RemoveDirectoryW", ERROR_SHARING_VIOLATION},
    {"DeleteFileW", ERROR_SHARING_VIOLATION},
    {"CopyFileW", ERROR_DISK_FULL},
    {"CopyFileExW", ERROR_DISK_FULL},
    {"CreateDirectoryW", ERROR_ACCESS_DENIED},
    {"CreateFileW", ERROR_SHARING_VIOLATION},
    {"WriteFile", ERROR_DISK_FULL},
    {"FindFirstFileW", ERROR_ACCESS_DENIED},
    {"FindNextFileW", ERROR_NOT_ENOUGH_MEMORY},
    {"GetFullPathNameW", ERROR_NOT_ENOUGH_MEMORY},
    {"GetLongPathNameW", ERROR_ACCESS_DENIED},
    {"CreateMutexW", ERROR_NOT_ENOUGH_MEMORY},
    {"WaitForSingleObject", ERROR_INVALID_HANDLE},
    {"MoveFileExW", ERROR_SHARING_VIOLATION},
    {"GetCurrentDirectoryW", ERROR_NOT_ENOUGH_MEMORY},
    {"GetFileAttributesW", ERROR_ACCESS_DENIED},
    {"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY},
    {"CommandLineToArgvW", ERROR_NOT_ENOUGH_MEMORY},
    {"GetVersionExW", ERROR_INVALID_PARAMETER},
    {"GetWindowsDirectoryW", ERROR_NOT_ENOUGH_MEMORY},
    {"GetTempPathW", ERROR_NOT_ENOUGH_MEMORY},
    {"SHGetFolderPathW", static_cast<DWORD>(E_FAIL)},
    {"CoInitialize", static_cast<DWORD>(E_OUTOFMEMORY)},
    {"CoCreateInstance", static_cast<DWORD>(REGDB_E_CLASSNOTREG)},
    {"QueryInterface", static_cast<DWORD>(E_NOINTERFACE)},
    {"IPersistFile::Save", static_cast<DWORD>(E_ACCESSDENIED)},
    {"AddFontResourceW", ERROR_FILE_NOT_FOUND},
    {"CreateWindowExW", ERROR_NOT_ENOUGH_MEMORY},
    {"RegisterClassW", ERROR_NOT_ENOUGH_MEMORY},
    {"RegCloseKey", ERROR_INVALID_HANDLE},
    {"HeapFree", ERROR_INVALID_PARAMETER},
    {"LocalFree", ERROR_INVALID_HANDLE},
    {"MessageBoxW", ERROR_NOT_ENOUGH_MEMORY},
    {"MessageBoxA", ERROR_NOT_ENOUGH_MEMORY},
    {"PostMessageW", ERROR_NOT_ENOUGH_QUOTA},
    {"GetMessageW", ERROR_INVALID_WINDOW_HANDLE},
    {"GetDlgItem", ERROR_CONTROL_ID_NOT_FOUND},
    {"SetWindowTextW", ERROR_NOT_ENOUGH_MEMORY},
    {"GetWindowTextW", ERROR_INVALID_WINDOW_HANDLE},
    {"GetWindowTextLengthW", ERROR_INVALID_WINDOW_HANDLE},
    {"DestroyWindow", ERROR_INVALID_WINDOW_HANDLE},
    {"LoadCursorW", ERROR_NOT_ENOUGH_MEMORY},
};

}  // namespace

DWORD RealisticError(const char *function) {
  for (const auto &r : kRealistic)
    if (std::strcmp(r.function, function) == 0) return r.error;
  return ERROR_ACCESS_DENIED;  // registry and the rest: denied is the common real failure
}

void FailCall(const char *function, int occurrence, DWORD error) {
  State().rules.push_back({function, occurrence, error, false, false});
}

void LieCall(const char *function, int occurrence) { State().rules.push_back({function, occurrence, 0, true, false}); }

void ShortenCall(const char *function, int occurrence) {
  State().rules.push_back({function, occurrence, 0, false, true});
}

void CountCall(const char *function) {
  DWORD ignored;
  (void)Fault(function, &ignored);
}

bool TakeLie() {
  bool lying = State().lying;
  State().lying = false;
  return lying;
}

bool TakeShortening() {
  bool shortening = State().shortening;
  State().shortening = false;
  return shortening;
}

void WhenCalled(const char *function, int occurrence, std::function<void()> act) {
  State().actions.push_back({function, occurrence, std::move(act)});
}

void FailNthCall(long n) { State().failNth = n; }

void KillAtCall(long n) { State().killAt = n; }

void ClearFaults() {
  FaultState &s = State();
  s.rules.clear();
  s.actions.clear();
  s.failNth = 0;
  s.calls = 0;
  s.log.clear();
  s.counts.clear();
  s.countOf.clear();
}

long CallsMade() { return State().calls; }
const std::vector<std::string> &CallLog() { return State().log; }
void LogCalls(bool on) { State().logging = on; }

int CallCount(const char *function) {
  auto it = State().counts.find(std::string_view(function));
  return it == State().counts.end() ? 0 : it->second;
}

bool Fault(const char *function, DWORD *error) {
  FaultState &s = State();
  s.lying = false;
  s.shortening = false;
  ++s.calls;
  int *&counter = s.countOf[function];
  if (!counter) {
    auto it = s.counts.find(std::string_view(function));
    if (it == s.counts.end()) it = s.counts.emplace(function, 0).first;
    counter = &it->second;
  }
  int count = ++*counter;
  if (s.killAt != 0 && s.calls == s.killAt) std::raise(SIGKILL);
  if (s.logging) s.log.push_back(function);
  for (const auto &action : s.actions)
    if (action.function == function && (action.occurrence == 0 || action.occurrence == count)) action.act();
  if (s.failNth != 0 && s.calls == s.failNth) {
    *error = RealisticError(function);
    return true;
  }
  for (const auto &rule : s.rules) {
    if (rule.function == function && (rule.occurrence == 0 || rule.occurrence == count)) {
      if (rule.lie || rule.shorten) {
        s.lying = rule.lie;
        s.shortening = rule.shorten;
        return false;
      }
      *error = rule.error;
      return true;
    }
  }
  return false;
}

}  // namespace host
