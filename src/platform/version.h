// The version resource of a program file: version.dll's functions, with
// which the guard reads the product a program names. On Windows these are
// the system's own; on the host (platform/host/version.cpp) they read the
// resource of a Windows program file in the sandbox.
#pragma once

#include "platform/kernel.h"

#ifdef _WIN32

#include <winver.h>

#else  // host

// The size of the block GetFileVersionInfoW fills for a program file, 0
// when it has no version resource or is none (with the reason as the last
// error); *handle is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD length, LPVOID data);
// A value of the block by its path, as "\\VarFileInfo\\Translation" or
// "\\StringFileInfo\\040904B0\\ProductName" (names compared without regard
// to case): a pointer into the block, and its length (characters for a text,
// bytes otherwise).
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, UINT *length);

#endif  // host
