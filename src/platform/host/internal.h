// What the modules of the host backend share among themselves (not for the
// core or the tests, which use sandbox.h). Each section names the module that
// implements it.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/com.h"
#include "platform/kernel.h"
#include "platform/host/sandbox.h"

namespace host {

// --- The sandbox (platform/host/sandbox.cpp) ----------------------------------------
// The Windows the sandbox plays: read from the environment on first use and
// again by OpenSandbox; SetWindowsVersion and SetAdministrator change it.
struct WindowsSettings {
  DWORD major = 10, minor = 0, build = 19045;
  bool administrator = true;
  int dpi = 96;                // the display's pixels per inch: 96 at 100%, 144 at 150%
  bool unixFileLinks = false;  // a link to a file is the file, as Wine shows a Unix one
};
const WindowsSettings &Settings();
std::wstring UserName();  // the simulated user's name (profile folder), from $USER
// The sandbox open. The default root is opened by the first call that needs
// a sandbox, through SandboxRoot: the mapping of a path, a lock file, the
// registry file. The registry opens it before it loads.
void EnsureSandbox();

// Writes all of `data` to a descriptor; false with errno set.
bool WriteAll(int fd, const std::string &data);
// Saves are atomic: the content goes to a temporary file beside `path`, named
// for this process, which is renamed over it only once whole, so a reader,
// or a program killed meanwhile, finds the old file or the new one. False
// with errno set, and no temporary file left, when the save did not happen.
struct AtomicSave {
  bool keepMode = false;  // the new file takes the permissions of the one it replaces
  // Runs once the new file is written and closed, with its own stat; false stops the save.
  std::function<bool(const struct stat &written)> beforeRename;
};
bool WriteFileAtomically(const std::string &path, const std::string &content, const AtomicSave &how = {});
// Removes the temporary files that saves of `path` by programs since killed left beside it.
void RemoveStaleTemporaryFiles(const std::string &path);

// What each module forgets when another sandbox is opened.
void ForgetRegistry();  // merges the journal, drops the in-memory registry and its handles
void ForgetFiles();     // the folders remembered, the Windows folder
void ForgetWindows();   // windows, classes, fonts, the message queue, boxes and answers

// --- Text (platform/host/text.cpp) ------------------------------------------------------
bool DecodeUtf8(const std::string &text, std::wstring *out);
void AppendUtf8(std::string *out, const std::wstring &text);
void AppendUtf8(std::string *out, const wchar_t *text, size_t length);
size_t Utf16Length(const std::wstring &text);
wchar_t FoldCase(wchar_t c);
std::wstring Folded(const std::wstring &text);
// Appends the UTF-8 of Folded(the name `text` decodes to): two names are one
// on Windows when these are equal, and they order as the folded names do.
// False when the text is no UTF-8.
bool AppendFoldedUtf8(std::string *out, std::string_view text);
bool SameName(const std::wstring &a, const std::wstring &b);

// --- Paths (platform/host/paths.cpp) ------------------------------------------------------
// A Windows path taken apart: its volume (a drive letter, or a share) and its
// names. A plain path has "." and ".." applied and the trailing dots and
// blanks Windows drops removed; a raw one (\\?\...) keeps every name as written.
struct WindowsPath {
  wchar_t drive = 0;           // 'C', 'Z', ...; 0 for a share
  std::wstring server, share;  // for \\server\share
  std::vector<std::wstring> parts;
  bool raw = false;
  std::wstring Text() const;
};
// Parses the text only: the names need not exist or be valid. A relative
// path is read against the current directory.
DWORD ParseWindowsPath(const std::wstring &text, WindowsPath *path);
// What a mapping learnt of the host on its way, for the call to use instead
// of asking again.
struct HostEntry {
  bool known = false;  // what stands at the path, not following a link there
  bool exists = false;
  struct stat st;
  int error = 0;            // errno of looking, when nothing stands there
  bool folderSeen = false;  // the folder holding it, as SeeFolder saw it
  struct stat folder;
};
bool MapPath(std::wstring_view windowsPath, std::string *hostPath, DWORD *error, HostEntry *entry);
// The host path of a raw drive path of plain names with every name as
// written, before anything is looked up; false for any other path. Where it
// exists it is what MapPath gives.
bool ExactPlainPath(std::wstring_view windowsPath, std::string *hostPath);
// As MapPath, for a call that changes what stands there: false with
// ERROR_ACCESS_DENIED outside the sandbox (Z:, or through a link leading out).
bool MapPathForWrite(std::wstring_view windowsPath, std::string *hostPath, DWORD *error, HostEntry *entry = nullptr);
bool MayWrite(const std::string &hostPath, const HostEntry *entry = nullptr);
DWORD Win32ErrorOf(int error);
// A path made absolute against the current directory, with "." and ".."
// applied, as GetFullPathNameW gives it; empty when it cannot be read.
std::wstring FullPathName(const std::wstring &path);
std::wstring CurrentDirectory();
// The folders of a fresh profile of the Windows the settings name, by CSIDL
// (kTempFolder: the temp folder); empty for one the host does not know.
const int kTempFolder = -1;
std::wstring KnownFolder(int csidl);
const std::wstring &WindowsFolder();
bool MakeDirectories(const std::string &hostPath);
bool EnsureFolder(const std::wstring &windowsPath);

// --- Folders remembered (platform/host/folders.cpp) -------------------------------------
// Takes in the changes made to the folders remembered, then stats a host
// folder (following links): false when it is no folder. What it sees is
// what the two calls below take as `seen`.
bool SeeFolder(const std::string &folder, struct stat *seen);
// How a name stands in a host folder seen just now, from what is remembered
// of the folder: unknown when it cannot be remembered. `found` receives the
// name that differs only in case.
enum class NameIs { kUnknown, kMissing, kExact, kOtherCase };
NameIs LookUpName(const std::string &folder, const struct stat &seen, std::string_view name, std::string *found);
// The name in a host folder that a Windows name means without regard to case
// (the name itself when it is there); false when none does.
bool FindFoldedName(const std::string &folder, const struct stat &seen, std::string_view name, std::string *found);
// Whether a host folder lies inside the sandbox, whose root with its links
// resolved is realRoot: 1 inside, 0 outside, -1 when it cannot be resolved.
// `seen` is null when the folder was not just seen.
int FolderInSandbox(const std::string &folder, const struct stat *seen, const std::string &realRoot);
void ForgetFolders();

// --- Files (platform/host/files.cpp) -----------------------------------------------------
// Closes an open file handle for CloseHandle; false when it is none.
bool CloseFileHandle(HANDLE handle);

// --- COM (platform/host/com.cpp, shell_link.cpp) ----------------------------------------
// The shell link object CoCreateInstance makes (shell_link.cpp).
HRESULT CreateShellLink(const GUID &iid, void **object);
bool SameGuid(const GUID &a, const GUID &b);

// --- The fault gate (platform/host/faults.cpp) -------------------------------------------
// The gate itself (see FAULT_GATE): true when this call must fail, with *error set.
bool Fault(const char *function, DWORD *error);
// Whether the call that just passed the gate is to report success without
// doing its work (a test's "lie" fault).
bool TakeLie();
// Whether it is to do only half of its work (a test's "shorten" fault).
bool TakeShortening();
// Counts a call that cannot fail, so the call log and KillAtCall see it.
void CountCall(const char *function);
// The failure forms a gate returns. A Win32 failure: the last error set, and
// the function's failed result.
template <typename Result>
Result FailWith(DWORD error, Result result) {
  SetLastError(error);
  return result;
}
// The failed HRESULT a COM call returns for an injected error: a Win32 code
// is wrapped as Windows wraps it.
inline HRESULT FaultResult(DWORD error) {
  return FAILED(static_cast<HRESULT>(error)) ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
}

}  // namespace host

// The fault gate, the first statement of every emulated function that can
// fail on Windows:
//
//   FAULT_GATE("DeleteFileW", FailWith(fault_error, FALSE));
//
// Every pass is counted (CallCount, the call log, FailNthCall, KillAtCall).
// When a test's fault falls on the call, the function returns `failure` at
// once, in its own failure form, made from `fault_error` (the Win32 error or
// HRESULT the fault asks for): FailWith for a failed result with the last
// error set, the error itself for a registry status, FaultResult for an
// HRESULT, a bare null or FALSE where Windows gives no reason (HeapAlloc,
// GDI's CreateFontW, GetSysColorBrush and DeleteObject).
//
// Functions that cannot fail on Windows do not pass it: GetLastError,
// SetLastError, lstrlenW, lstrcmpW, lstrcmpiW, GetCommandLineW,
// GetProcessHeap, GetVersion, GetTickCount and GetLocalTime of the kernel; of
// the window layer PostQuitMessage, EnableWindow, IsWindowEnabled, GetFocus
// and IsChild, GDI's GetDeviceCaps and ReleaseDC on the screen's DC, and DefWindowProcW, SendMessageW,
// DispatchMessageW, TranslateMessage and IsDialogMessageW, whose result is the window's own answer. CoUninitialize,
// PeekMessageW and the shell link's AddRef and Release cannot fail either, but are counted (CountCall) so that a test
// sees where they come.
#define FAULT_GATE(name, failure) \
  if (DWORD fault_error = 0; ::host::Fault(name, &fault_error)) return (failure)
