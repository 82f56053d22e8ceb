// Shell folders and file operations, and the few process services beside them
// (command line, heap, version, last error). On Windows these are the system's
// kernel32/shell32/ole32/gdi32 functions; on the host they act on the sandbox
// (platform/host/files.cpp, platform/host/system.cpp).
#pragma once

#include "platform/types.h"

#ifdef _WIN32

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#else  // host

// --- Process and text services ---------------------------------------------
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

// --- Files -----------------------------------------------------------------
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  DWORD ftCreationTime[2];
  DWORD ftLastAccessTime[2];
  DWORD ftLastWriteTime[2];
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW *LPWIN32_FIND_DATAW;
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

DWORD GetCurrentDirectoryW(DWORD length, LPWSTR buffer);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR source, LPCWSTR destination, DWORD flags);
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT length);
DWORD GetTempPathW(DWORD length, LPWSTR buffer);

// SHFileOperationW
#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004
#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400
#define FOF_NO_UI (FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR)
typedef WORD FILEOP_FLAGS;
struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
};
typedef SHFILEOPSTRUCTW *LPSHFILEOPSTRUCTW;
int SHFileOperationW(LPSHFILEOPSTRUCTW operation);

// Known folders
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_PROGRAM_FILES 0x0026
#define SHGFP_TYPE_CURRENT 0
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Fonts
int AddFontResourceW(LPCWSTR fileName);

#endif  // host
