// Process entry: the switches, the unattended run, or the setup window and its
// message loop. The exit code is 1 when an unattended run reached RunInstall,
// whatever it returned, and 0 in every other case.
#include "install/install.h"
#include "install/text.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "ui/setup_window.h"

// Program Files followed by "\Kestrova", in a new zero-filled heap buffer of
// 260 characters; null when memory is exhausted.
static WCHAR *MakeDefaultFolder() {
  WCHAR *folder = (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR));
  if (folder == NULL) return NULL;
  /* result not examined: on failure the folder is "\Kestrova" alone */
  SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, folder);
  /* result not examined: a cut suffix is accepted */
  AppendToPath(folder, 130, L"\\Kestrova");
  return folder;
}

static int MemoryExhausted() {
  MessageBoxA(NULL, "Failed to allocate memory.", "Kestrova Setup", MB_ICONERROR);
  return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  InstallOptions options = {NULL, 0, 0, 0, 0, 0};
  DWORD unattended = 0;
  DWORD folderFromArgument = 0;
  WCHAR *defaultFolder = NULL;
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  int i;

  // Without the arguments there is no telling whether an unattended run was
  // meant; the splitter fails only when memory is exhausted.
  if (arguments == NULL) return MemoryExhausted();

  // Every switch is a substring test, case-sensitive, on every argument; one
  // argument may carry several. The folder is decided by whichever of
  // "--path=" and "--system-level" comes first.
  for (i = 1; i < count; i++) {
    WCHAR *argument = arguments[i];
    if (ContainsText(argument, L"--silent")) unattended = 1;
    if (ContainsText(argument, L"--path=") && lstrlenW(argument) > 7 && options.TargetFolder == NULL) {
      options.TargetFolder = argument + 7;
      folderFromArgument = 1;
    }
    if (ContainsText(argument, L"--system-level")) {
      PerUserInstall = 0;
      if (options.TargetFolder == NULL) {
        defaultFolder = MakeDefaultFolder();
        if (defaultFolder == NULL) {
          LocalFree(arguments);
          return MemoryExhausted();
        }
        options.TargetFolder = defaultFolder;
      }
    }
    if (ContainsText(argument, L"--install_emoji")) options.InstallEmoji = 1;
    if (ContainsText(argument, L"--shortcuts")) options.Shortcuts = 1;
    if (ContainsText(argument, L"--no_registry_writes")) options.NoRegistryWrites = 1;
    if (ContainsText(argument, L"--ungoogled")) options.Ungoogled = 1;
    if (ContainsText(argument, L"--classic_theme")) options.ClassicTheme = 1;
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
    if (!folderFromArgument && defaultFolder != NULL) HeapFree(GetProcessHeap(), 0, defaultFolder);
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
