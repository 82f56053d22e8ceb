// Process entry: the switches, then the unattended run or the setup window
// and its message loop. The exit code tells deployment tools what happened:
// 1 after an unattended installation that completed, 1603 after one that
// failed, 1618 after one that waited in vain for another installation to
// end, and 0 in every other case.
#include "app/switches.h"
#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "common/version.h"
#include "install/guard.h"
#include "install/install.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "ui/setup_window.h"

// The code installers report for "fatal error during installation"
// (ERROR_INSTALL_FAILURE), which deployment tools read as a failure, and
// the one for "another installation is already in progress"
// (ERROR_INSTALL_ALREADY_RUNNING), which they retry later.
#define EXIT_INSTALL_FAILED 1603
#define EXIT_INSTALL_BUSY 1618

static DWORD HasFolder(const struct InstallOptions *options) {
  return options->TargetFolder != NULL && options->TargetFolder[0] != 0;
}

// What the program is, where it runs, and what it was told.
static void LogStart(const struct CommandLine *line) {
  WCHAR text[MAX_PATH] = {0};
  OSVERSIONINFOW version = {0};
  version.dwOSVersionInfoSize = sizeof version;
  /* results not examined: the line fits */
  AppendAscii(text, COUNT_OF(text), "Kestrova Setup " KESTROVA_DISPLAY_VERSION " on Windows ");
  if (GetVersionExW(&version)) {
    AppendDecimal(text, COUNT_OF(text), version.dwMajorVersion);
    AppendAscii(text, COUNT_OF(text), ".");
    AppendDecimal(text, COUNT_OF(text), version.dwMinorVersion);
    AppendAscii(text, COUNT_OF(text), ".");
    AppendDecimal(text, COUNT_OF(text), version.dwBuildNumber);
  }
  LogText("start", text);
  text[0] = 0;
  AppendAscii(text, COUNT_OF(text), line->Unattended ? "unattended" : "setup window");
  AppendAscii(text, COUNT_OF(text), line->Options.PerUser ? ", for the current user" : ", for all users");
  AppendFlags(text, COUNT_OF(text), line);
  LogText("switches", text);
  // An empty folder is the default one, which "--system-level" made before
  // the log was open: Program Files left no room for its name.
  if (!HasFolder(&line->Options)) {
    if (line->Options.TargetFolder != NULL) LogTooLong("default folder", NULL);
    LogNote("folder", "(none)");
    return;
  }
  LogText("folder", line->Options.TargetFolder);
}

static void LogExitCode(int exitCode) {
  WCHAR text[16] = {0};
  AppendDecimal(text, COUNT_OF(text), (DWORD)exitCode);
  LogText("exit code", text);
}

static int MemoryExhausted() {
  ShowMessageText(NULL, IDS_NO_MEMORY, NULL, NULL, NULL);
  return 0;
}

static int RunUnattended(const struct InstallOptions *options) {
  DWORD installed;
  if (!HasFolder(options)) {
    ShowMessageText(NULL, IDS_NO_UNATTENDED_PATH, NULL, NULL, NULL);
    return 0;
  }
  installed = RunInstall(NULL, options, NULL);
  if (installed == INSTALL_BUSY) return EXIT_INSTALL_BUSY;
  return installed == INSTALL_DONE ? 1 : EXIT_INSTALL_FAILED;
}

// The window collects its own choices; only the scope carries over into it.
static int RunSetupWindow(HINSTANCE instance, DWORD perUser) {
  MSG message = {0};
  HWND window = OpenSetupWindow(instance, perUser);
  // Without a window the message loop would wait for ever.
  if (window == NULL) {
    ShowMessageText(NULL, IDS_NO_WINDOW, NULL, NULL, NULL);
    return 0;
  }
  // The dialog keys: Tab, Shift+Tab and the arrow keys move the focus, Enter
  // presses OK and Esc Cancel.
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return (int)message.wParam;
}

// One way out, which frees what was taken. The log's name lives in the
// arguments, so they stay until the log is closed.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  struct CommandLine line = {{NULL}};
  int count = 0;
  int exitCode = 0;
  // The splitter fails only when memory is exhausted; without the arguments
  // there is no telling whether an unattended run was meant.
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  DWORD read = arguments != NULL && ReadSwitches(count, arguments, &line);

  // Only a run nobody watches may go without its boxes. A log in the payload
  // or the target would be written into what is installed: it is refused
  // before it is opened (the window's target is checked when OK is pressed).
  g_NoMessageBoxes = line.Unattended && line.NoMessageBoxes;
  if (!CheckLogPlace(NULL, line.LogFile, line.Unattended ? line.Options.TargetFolder : NULL)) {
    exitCode = line.Unattended ? EXIT_INSTALL_FAILED : 0;
  } else {
    OpenLog(line.LogFile);
    LogStart(&line);
    exitCode = !read             ? MemoryExhausted()
               : line.Unattended ? RunUnattended(&line.Options)
                                 : RunSetupWindow(instance, line.Options.PerUser);
    LogExitCode(exitCode);
    CloseLog();
  }
  if (line.DefaultFolder != NULL) HeapFree(GetProcessHeap(), 0, line.DefaultFolder);
  if (arguments != NULL) LocalFree(arguments);
  return exitCode;
}
