// Shared pieces of the host backend's modules (not for the core or tests).
#pragma once

#include <string>

#include "platform/com.h"
#include "platform/host/sandbox.h"

namespace host {

bool DecodeUtf8(const std::string &text, std::wstring *out);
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

// A path made absolute against the current directory, with "." and ".."
// applied, as GetFullPathNameW gives it; empty when it cannot be read.
std::wstring FullPathName(const std::wstring &path);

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
