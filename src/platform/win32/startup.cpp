// The program's own start-up, in place of the C runtime's. The program calls
// no C library function and has no thread-local data, so the start-up only
// hands wWinMain what Windows gives every GUI program and ends the process
// with its result; the runtime's start-up, its TLS callbacks,
// pseudo-relocations and unwind tables were a third of the executable.
#include "platform/types.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

// The command line after the program's name, as WinMain has always received
// it: a quoted name ends at its closing quote, an unquoted one at the first
// blank, and the blanks after the name are not part of the arguments.
static LPWSTR SkipProgramName(LPWSTR line) {
  if (*line == L'"') {
    do ++line;
    while (*line != 0 && *line != L'"');
    if (*line == L'"') ++line;
  } else {
    while (*line > L' ') ++line;
  }
  while (*line != 0 && *line <= L' ') ++line;
  return line;
}

// Constructors of globals, should the program ever have one (a global set from
// a function call): the linker gathers them between a -1 and a null, and the
// runtime ran them from the last to the first. A global that needs a
// destructor would need atexit, which is not there: such a program does not
// link.
extern "C" void (*__CTOR_LIST__[])();

static void RunConstructors() {
  DWORD count = 0;
  while (__CTOR_LIST__[count + 1] != NULL) count++;
  for (; count != 0; count--) __CTOR_LIST__[count]();
}

// The linker's name for the start of the program's own image: its module
// handle, as GetModuleHandleW(NULL) would give it, without the import.
extern "C" IMAGE_DOS_HEADER __ImageBase;

// x86 Windows enters a program with its stack aligned to 4 bytes only.
extern "C" __attribute__((force_align_arg_pointer, noreturn)) void KestrovaStartup() {
  STARTUPINFOW startup;
  RunConstructors();
  GetStartupInfoW(&startup);
  // The show value the starting program asked for (a shortcut set to start
  // minimised), else the default.
  int show = startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : SW_SHOWDEFAULT;
  ExitProcess((UINT)wWinMain((HINSTANCE)&__ImageBase, NULL, SkipProgramName(GetCommandLineW()), show));
}
