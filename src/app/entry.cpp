// Process entry: the switches, the unattended run, or the setup window and its
// message loop. The exit code tells deployment tools what happened: 1 after
// an unattended installation that completed, 1603 after one that failed,
// 1618 after one that waited in vain for another installation to end, and 0
// in every other case.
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

// The setup window's class, registered and created by this name.
static const WCHAR SetupWindowClass[] = L"MyWindowClass";

static int Finish(int exitCode) {
  WCHAR text[16] = {0};
  AppendDecimal(text, 16, (DWORD)exitCode);
  LogText("exit code", text);
  CloseLog();
  return exitCode;
}

static int MemoryExhausted() {
  ShowSetupMessage(NULL, "Failed to allocate memory.", MB_ICONERROR);
  return Finish(0);
}

static void AppendFlag(WCHAR *text, DWORD capacity, const char *name, DWORD value) {
  AppendAscii(text, capacity, name);
  AppendAscii(text, capacity, value ? " 1" : " 0");
}

// What the program is, where it runs, and what it was told.
static void LogStart(const InstallOptions *options, const struct RunChoices *run) {
  WCHAR text[MAX_PATH + 256] = {0};
  OSVERSIONINFOW version = {0};
  version.dwOSVersionInfoSize = sizeof version;
  AppendAscii(text, MAX_PATH + 256, "Kestrova Setup " KESTROVA_DISPLAY_VERSION " on Windows ");
  if (GetVersionExW(&version)) {
    AppendDecimal(text, MAX_PATH + 256, version.dwMajorVersion);
    AppendAscii(text, MAX_PATH + 256, ".");
    AppendDecimal(text, MAX_PATH + 256, version.dwMinorVersion);
    AppendAscii(text, MAX_PATH + 256, ".");
    AppendDecimal(text, MAX_PATH + 256, version.dwBuildNumber);
  }
  LogText("start", text);
  text[0] = 0;
  AppendAscii(text, MAX_PATH + 256, run->Unattended ? "unattended" : "setup window");
  AppendAscii(text, MAX_PATH + 256, PerUserInstall ? ", for the current user" : ", for all users");
  AppendFlag(text, MAX_PATH + 256, ", install_emoji", options->InstallEmoji);
  AppendFlag(text, MAX_PATH + 256, ", shortcuts", options->Shortcuts);
  AppendFlag(text, MAX_PATH + 256, ", no_registry_writes", options->NoRegistryWrites);
  AppendFlag(text, MAX_PATH + 256, ", ungoogled", options->Ungoogled);
  AppendFlag(text, MAX_PATH + 256, ", classic_theme", options->ClassicTheme);
  AppendFlag(text, MAX_PATH + 256, ", no_message_boxes", run->NoMessageBoxes);
  LogText("switches", text);
  LogText("folder", options->TargetFolder != NULL ? options->TargetFolder : L"(none)");
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  InstallOptions options = {NULL, 0, 0, 0, 0, 0};
  struct RunChoices run = {0, NULL, NULL, 0};
  int count = 0;
  LPWSTR *arguments;
  DWORD read;

  PerUserInstall = 1;
  arguments = CommandLineToArgvW(GetCommandLineW(), &count);

  // Without the arguments there is no telling whether an unattended run was
  // meant; the splitter fails only when memory is exhausted.
  if (arguments == NULL) return MemoryExhausted();

  read = ReadSwitches(count, arguments, &options, &run);
  // Only a run nobody watches may go without its boxes.
  NoMessageBoxes = run.Unattended && run.NoMessageBoxes;
  // A log in the payload or in the target would be written into what is
  // installed: it is refused before it is opened. The window's own target
  // is checked when OK is pressed.
  if (!CheckLogPlace(NULL, run.LogFile, run.Unattended ? options.TargetFolder : NULL)) {
    LocalFree(arguments);
    return run.Unattended ? EXIT_INSTALL_FAILED : 0;
  }
  OpenLog(run.LogFile);
  LogStart(&options, &run);
  if (!read) {
    LocalFree(arguments);
    return MemoryExhausted();
  }

  if (run.Unattended) {
    DWORD installed;
    if (options.TargetFolder == NULL) {
      ShowSetupMessage(NULL,
                       "Failed to specify a valid path for unattended mode. Please provide a valid path and try again.",
                       MB_ICONERROR);
      LocalFree(arguments);
      return Finish(0);
    }
    installed = RunInstall(NULL, options.TargetFolder, options.InstallEmoji, options.Shortcuts,
                           options.NoRegistryWrites, options.Ungoogled, options.ClassicTheme);
    if (run.DefaultFolder != NULL) HeapFree(GetProcessHeap(), 0, run.DefaultFolder);
    LocalFree(arguments);
    return Finish(installed == 1 ? 1 : installed == INSTALL_BUSY ? EXIT_INSTALL_BUSY : EXIT_INSTALL_FAILED);
  }

  // The window collects its own choices; only the scope and the log carry
  // over. The log's name lives in the arguments, which stay until the end.
  if (run.DefaultFolder != NULL) HeapFree(GetProcessHeap(), 0, run.DefaultFolder);

  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = SetupWindowProc;
  windowClass.hInstance = instance;
  // The program's icon, for the title bar and the taskbar; Windows takes the
  // title bar's small one from the same icon group.
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(NULL, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = SetupWindowClass;
  /* result not examined: a failure shows as the window's failure below */
  RegisterClassW(&windowClass);

  // The progress bar's class is the common controls': Windows registers it
  // only when asked.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  /* result not examined: without it the window has no bar, and installs all the same */
  InitCommonControlsEx(&controls);

  // Without a window the message loop would wait for ever. Its place and
  // size are at 96 DPI, as its controls' are.
  int dpi = ScreenDpi();
  HWND window = CreateWindowExW(0, SetupWindowClass, SETUP_CAPTION, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                                ScaleToDpi(100, dpi), ScaleToDpi(100, dpi), ScaleToDpi(400, dpi), ScaleToDpi(480, dpi),
                                NULL, NULL, instance, NULL);
  if (window == NULL) {
    ShowSetupMessage(NULL, "Failed to create the setup window.", MB_ICONERROR);
    LocalFree(arguments);
    return Finish(0);
  }

  // The dialog keys: Tab, Shift+Tab and the arrow keys move the focus, Enter
  // presses OK and Esc Cancel.
  MSG message = {0};
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  LocalFree(arguments);
  return Finish((int)message.wParam);
}
