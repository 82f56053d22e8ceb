// Process services: last error, text comparison, the heap, the command line,
// the Windows version, handles and the named mutex. On Windows these are
// kernel32's (and shell32's command-line splitter); on the host they are the
// emulated process of platform/host/kernel.cpp.
#pragma once

#include "platform/types.h"

#ifdef _WIN32

#include <shellapi.h>

#else  // host

DWORD GetLastError();
void SetLastError(DWORD error);
int lstrlenW(LPCWSTR text);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);

LPWSTR GetCommandLineW();
LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *count);
HANDLE LocalFree(HANDLE memory);

#define HEAP_ZERO_MEMORY 0x00000008
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW *LPOSVERSIONINFOW;
#define VER_PLATFORM_WIN32_NT 2
DWORD GetVersion();
BOOL GetVersionExW(LPOSVERSIONINFOW info);

// Text from UTF-16 (on the host: the program's wide characters) to UTF-8,
// the terminator included when the length given is -1.
#define CP_UTF8 65001
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int size, LPCSTR defaultChar,
                        BOOL *usedDefault);

// A message from a text of the caller's, its inserts %1 to %99 taken from an
// array of texts: "%%" is a percent sign, "%n" and every line break (a lone
// CR or LF too) become CR LF, "%0" ends the message there. The characters
// written, the terminator left out; 0 when the buffer is too small
// (ERROR_INSUFFICIENT_BUFFER).
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list *arguments);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME *LPSYSTEMTIME;
void GetLocalTime(LPSYSTEMTIME time);

// Milliseconds since Windows started, wrapping after 49.7 days.
DWORD GetTickCount();

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
BOOL CloseHandle(HANDLE handle);

// A mutex with a name is one object for every process of the session (or of
// the machine, with "Global\\"); the thread that waits for it owns it.
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
BOOL ReleaseMutex(HANDLE mutex);

#endif  // host
