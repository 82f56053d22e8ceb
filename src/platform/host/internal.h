// Shared pieces of the host backend's modules (not for the core or tests).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/com.h"
#include "platform/host/sandbox.h"

namespace host {

bool DecodeUtf8(const std::string &text, std::wstring *out);
void AppendUtf8(std::string *out, const std::wstring &text);
void AppendUtf8(std::string *out, const wchar_t *text, size_t length);
size_t Utf16Length(const std::wstring &text);
wchar_t FoldCase(wchar_t c);
std::wstring Folded(const std::wstring &text);
bool SameName(const std::wstring &a, const std::wstring &b);

// Sandbox state shared by the modules.
void EnsureSandbox();         // opens the default root on first use, lays out the profile
std::wstring UserName();      // the simulated user's name (profile folder)
void ForgetRegistry();        // merges the journal, drops the in-memory registry and its handles
void ForgetFiles();  // the sandbox layout is made again on next use
void ForgetWindows();

// --- Paths (platform/host/paths.cpp) ---------------------------------------------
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
  int error = 0;  // errno of looking, when nothing stands there
  bool folderSeen = false;  // the folder holding it, as SeeFolder saw it
  struct stat folder;
};
// `creating`: the call is likely to make the name, so the folder is asked first.
bool MapParsedPath(const WindowsPath &path, std::string *hostPath, DWORD *error, HostEntry *entry = nullptr,
                   bool creating = false);
bool MapPath(const std::wstring &windowsPath, std::string *hostPath, DWORD *error, HostEntry *entry);
// The host path of a raw drive path of plain names with every name as
// written, before anything is looked up; false for any other path. Where it
// exists it is what MapPath gives.
bool ExactPlainPath(const std::wstring &windowsPath, std::string *hostPath);
// As MapPath, for a call that changes what stands there: false with
// ERROR_ACCESS_DENIED outside the sandbox (Z:, or through a link leading out).
bool MapPathForWrite(const std::wstring &windowsPath, std::string *hostPath, DWORD *error,
                     HostEntry *entry = nullptr);
bool MayWrite(const std::string &hostPath, const HostEntry *entry = nullptr);
// The entry of a host folder that a Windows name means (without regard to case).
std::string ResolveChild(const std::string &directory, const std::string &name);
DWORD Win32ErrorOf(int error);

// --- Folders remembered (platform/host/folders.cpp) -------------------------------------
// Takes in the changes made to the folders remembered, then stats a host
// folder (following links): false when it is no folder. What it sees is
// what the two calls below take as `seen`.
bool SeeFolder(const std::string &folder, struct stat *seen);
// How a name stands in a host folder seen just now, from what is remembered
// of the folder: unknown when it cannot be remembered. `found` receives the
// name that differs only in case.
enum class NameIs { kUnknown, kMissing, kExact, kOtherCase };
NameIs LookUpName(const std::string &folder, const struct stat &seen, const std::string &name, std::string *found);
// The name in a host folder that a Windows name means without regard to case
// (the name itself when it is there); false when none does.
bool FindFoldedName(const std::string &folder, const struct stat &seen, const std::string &name,
                    std::string *found);
// Whether a host folder lies inside the sandbox, whose root with its links
// resolved is realRoot: 1 inside, 0 outside, -1 when it cannot be resolved.
// `seen` is null when the folder was not just seen.
int FolderInSandbox(const std::string &folder, const struct stat *seen, const std::string &realRoot);
void ForgetFolders();
// A path made absolute against the current directory, with "." and ".."
// applied, as GetFullPathNameW gives it; empty when it cannot be read.
std::wstring FullPathName(const std::wstring &path);
std::wstring CurrentDirectory();
// The folders of the simulated user's profile, by CSIDL (kTempFolder: the temp folder).
const int kTempFolder = -1;
std::wstring KnownFolder(int csidl);
const std::wstring &WindowsFolder();
bool MakeDirectories(const std::string &hostPath);
bool EnsureFolder(const std::wstring &windowsPath);

// Whether the call that just passed the gate is to report success without
// doing its work (a test's "lie" fault).
bool TakeLie();

// Open file handles (platform/host/files.cpp): CloseHandle closes them.
bool CloseFileHandle(HANDLE handle);

// The shell link object CoCreateInstance makes (platform/host/shell_link.cpp).
HRESULT CreateShellLink(const GUID &iid, void **object);
bool SameGuid(const GUID &a, const GUID &b);
// The failed HRESULT a COM call returns for an injected error: a Win32 code
// is wrapped as Windows wraps it.
inline HRESULT FaultResult(DWORD error) {
  return FAILED(static_cast<HRESULT>(error)) ? static_cast<HRESULT>(error) : HRESULT_FROM_WIN32(error);
}

// Records and answers a message box (platform/host/system.cpp).
int ShowBox(HWND owner, const std::wstring &text, const std::wstring &caption, UINT type);

// Writes a file atomically: a temporary file in the same folder, then a rename.
bool WriteFileAtomically(const std::string &path, const std::string &content);

}  // namespace host

// The fault gate every emulated function passes first. FAIL_AS states what the
// function returns when the gate fails it (the error is in `fault_error`).
#define HOST_FAULT_GATE(name) \
  DWORD fault_error = 0;      \
  if (::host::Fault(name, &fault_error))
