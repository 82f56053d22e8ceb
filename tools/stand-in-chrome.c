/* A stand-in for the browser in sample payloads: when started it appends its
   own command line (UTF-8, one line per start) to chrome-args.txt beside
   itself, so tests can see what a shortcut or registered command passed. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (length > 0 && path[length - 1] != L'\\') length--;
  lstrcpyW(path + length, L"chrome-args.txt");
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  char text[4096];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, text, sizeof text - 2, NULL, NULL);
  if (bytes > 0) {
    DWORD written;
    text[bytes - 1] = '\n';
    WriteFile(file, text, (DWORD)bytes, &written, NULL);
  }
  CloseHandle(file);
  return 0;
}
