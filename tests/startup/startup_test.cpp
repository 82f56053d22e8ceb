// The setup program's own start-up under Windows: what reaches wWinMain, the
// exit code, the memory functions the compiler calls on its own, and a frame
// larger than a page. Exits with ALL_PASSED when all holds, else with the
// number of the first check that failed.
#include <windows.h>
#include <string.h>

// The test starts itself with these exact command lines; a started copy finds
// its case by its command line and exits with 100 plus the case's index when
// wWinMain received what it should.
// Not 0, which a start-up that lost wWinMain's result would give.
#define ALL_PASSED 200

#define NO_SHOW 0xFFFF
struct StartCase {
  const WCHAR *CommandLine;
  const WCHAR *Arguments;  // the command line after the program's name
  WORD Show;               // given in the start-up information, or NO_SHOW
  int ExpectedShow;
};
static const StartCase Cases[] = {
    {L"startup_test.exe", L"", NO_SHOW, SW_SHOWDEFAULT},
    {L"startup_test.exe --silent \"--path=C:\\a b\"", L"--silent \"--path=C:\\a b\"", NO_SHOW, SW_SHOWDEFAULT},
    {L"\"C:\\Program Files\\Kestrova Setup\\startup_test.exe\" --system-level", L"--system-level", NO_SHOW,
     SW_SHOWDEFAULT},
    // The closing quote ends the name even without a blank after it.
    {L"\"C:\\setup\\startup_test.exe\"--silent x", L"--silent x", NO_SHOW, SW_SHOWDEFAULT},
    // Blanks after the name are skipped, those at the end kept.
    {L"startup_test.exe \t  two words  ", L"two words  ", NO_SHOW, SW_SHOWDEFAULT},
    {L"\"C:\\unclosed name\\startup_test.exe --silent", L"", NO_SHOW, SW_SHOWDEFAULT},
    {L"startup_test.exe minimised", L"minimised", SW_SHOWMINNOACTIVE, SW_SHOWMINNOACTIVE},
    {L"startup_test.exe hidden", L"hidden", SW_HIDE, SW_HIDE},
};
#define CASE_COUNT (sizeof Cases / sizeof Cases[0])

// Called through pointers the compiler cannot see through, so that the calls
// reach the start-up's own functions instead of being expanded in place.
static void *(*volatile Fill)(void *, int, size_t) = memset;
static void *(*volatile Copy)(void *, const void *, size_t) = memcpy;
static void *(*volatile Move)(void *, const void *, size_t) = memmove;
static int (*volatile Compare)(const void *, const void *, size_t) = memcmp;

// A global set by a function call is set by a constructor that the start-up runs.
static DWORD StartedAt = GetTickCount() | 1;

static int IsSameText(const WCHAR *a, const WCHAR *b) { return lstrcmpW(a, b) == 0; }

static int IsSameBytes(const unsigned char *a, const char *b, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (a[i] != (unsigned char)b[i]) return 0;
  return 1;
}

// 64 KB of locals. On Windows, without the probe of each page on the way, the
// first write would land beyond the stack's guard page and end the process;
// Wine commits its stacks whole, so there the check shows only that the probe
// is linked and comes back.
__attribute__((noinline)) static int TouchLargeFrame(int value) {
  volatile unsigned char block[64 * 1024];
  block[sizeof block - 1] = (unsigned char)value;
  block[0] = (unsigned char)(value + 1);
  return block[0] + block[sizeof block - 1];
}

static int StartCopy(DWORD index) {
  WCHAR self[MAX_PATH];
  WCHAR commandLine[200];
  STARTUPINFOW startup = {};
  PROCESS_INFORMATION process;
  DWORD exitCode = 0;

  if (GetModuleFileNameW(NULL, self, MAX_PATH) == 0) return 0;
  lstrcpyW(commandLine, Cases[index].CommandLine);
  startup.cb = sizeof startup;
  if (Cases[index].Show != NO_SHOW) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = Cases[index].Show;
  }
  if (!CreateProcessW(self, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode == 100 + index;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR arguments, int show) {
  unsigned char block[16];
  DWORD i;

  for (i = 0; i < CASE_COUNT; i++)
    if (IsSameText(GetCommandLineW(), Cases[i].CommandLine))
      return IsSameText(arguments, Cases[i].Arguments) && show == Cases[i].ExpectedShow ? (int)(100 + i) : 1;

  if (instance != GetModuleHandleW(NULL) || previous != NULL) return 2;
  if (StartedAt == 0) return 3;
  for (i = 0; i < CASE_COUNT; i++)
    if (!StartCopy(i)) return (int)(10 + i);

  // memset: exactly the bytes asked for, with the value taken as a byte.
  if (Fill(block, 'a', sizeof block) != block) return 30;
  Fill(block + 4, 0x100 + 'b', 8);
  if (!IsSameBytes(block, "aaaabbbbbbbbaaaa", 16)) return 31;
  Fill(block, 'c', 0);
  if (block[0] != 'a') return 32;

  // memcpy and memmove, also over themselves in both directions.
  if (Copy(block, "0123456789abcdef", 16) != block || !IsSameBytes(block, "0123456789abcdef", 16)) return 33;
  if (Move(block + 2, block, 8) != block + 2 || !IsSameBytes(block, "0101234567abcdef", 16)) return 34;
  Copy(block, "0123456789abcdef", 16);
  if (Move(block, block + 2, 8) != block || !IsSameBytes(block, "2345678989abcdef", 16)) return 35;
  Copy(block, "0123456789abcdef", 16);
  Move(block + 1, block, 15);
  if (!IsSameBytes(block, "00123456789abcde", 16)) return 36;
  Move(block, block, 16);
  Move(block + 3, block, 0);
  if (!IsSameBytes(block, "00123456789abcde", 16)) return 37;

  // memcmp: the sign of the first differing byte, taken unsigned.
  if (Compare("abc", "abc", 3) != 0 || Compare("abc", "abd", 2) != 0 || Compare("x", "y", 0) != 0) return 40;
  if (Compare("abc", "abd", 3) >= 0 || Compare("abd", "abc", 3) <= 0) return 41;
  if (Compare("\x80", "\x01", 1) <= 0 || Compare("\x01", "\x80", 1) >= 0) return 42;

  if (TouchLargeFrame(7) != 15) return 50;
  return ALL_PASSED;
}
