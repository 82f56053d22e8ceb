// Process entry: the switches, the unattended run, or the setup window and its
// message loop. The exit code is 1 when an unattended run reached RunInstall,
// whatever it returned, and 0 in every other case.
#include "install/install.h"
#include "app/switches.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "ui/setup_window.h"

static int MemoryExhausted() {
  MessageBoxA(NULL, "Failed to allocate memory.", "Kestrova Setup", MB_ICONERROR);
  return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  InstallOptions options = {NULL, 0, 0, 0, 0, 0};
  DWORD unattended = 0;
  WCHAR *defaultFolder = NULL;
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);

  // Without the arguments there is no telling whether an unattended run was
  // meant; the splitter fails only when memory is exhausted.
  if (arguments == NULL) return MemoryExhausted();

  if (!ReadSwitches(count, arguments, &options, &unattended, &defaultFolder)) {
    LocalFree(arguments);
    return MemoryExhausted();
  }

  if (unattended) {
    if (options.TargetFolder == NULL) {
      MessageBoxA(NULL, "Failed to specify a valid path for unattended mode. Please provide a valid path and try again.",
                  "Kestrova Setup", MB_ICONERROR);
      LocalFree(arguments);
      return 0;
    }
    /* result not examined: the exit code says only that the install ran */
    RunInstall(NULL, options.TargetFolder, options.InstallEmoji, options.Shortcuts, options.NoRegistryWrites,
               options.Ungoogled, options.ClassicTheme);
    if (defaultFolder != NULL) HeapFree(GetProcessHeap(), 0, defaultFolder);
    LocalFree(arguments);
    return 1;
  }

  // The window collects its own choices; only the scope carries over.
  if (defaultFolder != NULL) HeapFree(GetProcessHeap(), 0, defaultFolder);
  LocalFree(arguments);

  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = SetupWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(NULL, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = L"MyWindowClass";
  /* result not examined: a failure shows as the window's failure below */
  RegisterClassW(&windowClass);

  // Without a window the message loop would wait for ever.
  if (CreateWindowExW(0, L"MyWindowClass", L"Kestrova Setup", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100,
                      100, 400, 480, NULL, NULL, instance, NULL) == NULL) {
    MessageBoxA(NULL, "Failed to create the setup window.", "Kestrova Setup", MB_ICONERROR);
    return 0;
  }

  MSG message = {0};
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return (int)message.wParam;
}
