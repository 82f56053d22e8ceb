/* Acts as the user on windows of another program under Wine, for end-to-end
   tests: waits for a top-level window by its caption or class, reports its
   text and its controls, types into fields and presses buttons.

     wine-driver wait CAPTION [SECONDS]        prints the window's text (message boxes: their message)
     wine-driver press CAPTION BUTTON [SECONDS] waits, then clicks the button with that text
     wine-driver controls CLASS [SECONDS]      one line per child: class|id|style|x|y|width|height|enabled|checked|text
     wine-driver click CLASS ID                clicks the control with that id
     wine-driver type CLASS ID TEXT            sets the text of the control with that id
     wine-driver gone CAPTION [SECONDS]        waits until no such window is left
     wine-driver version                       prints the Windows version: major.minor.build
     wine-driver addfont PATH                  offers a font file to programs; prints how many fonts it held
   Exit code 0 on success, 1 when the window or control was not found in time. */
#include <windows.h>
#include <stdio.h>

static HWND found;
static const WCHAR *wantedCaption;

static BOOL CALLBACK FindByCaption(HWND window, LPARAM unused) {
  WCHAR caption[512];
  (void)unused;
  if (!IsWindowVisible(window)) return TRUE;
  GetWindowTextW(window, caption, 512);
  if (lstrcmpW(caption, wantedCaption) == 0) {
    found = window;
    return FALSE;
  }
  return TRUE;
}

static HWND WaitForWindow(const WCHAR *caption, const WCHAR *className, int seconds) {
  for (int i = 0; i <= seconds * 20; i++) {
    HWND window = NULL;
    if (className != NULL) {
      window = FindWindowW(className, NULL);
    } else {
      found = NULL;
      wantedCaption = caption;
      EnumWindows(FindByCaption, 0);
      window = found;
    }
    if (window != NULL) return window;
    if (i < seconds * 20) Sleep(50);
  }
  return NULL;
}

/* The child with this id; for typing, the edit field of that id (the label
   beside it may share it). */
static int wantedId;
static int wantEdit;
static HWND foundControl;
static BOOL CALLBACK FindControl(HWND child, LPARAM unused) {
  WCHAR className[64];
  (void)unused;
  GetClassNameW(child, className, 64);
  if (GetDlgCtrlID(child) == wantedId && (!wantEdit || lstrcmpiW(className, L"Edit") == 0)) {
    foundControl = child;
    return FALSE;
  }
  return TRUE;
}

static void PrintUtf8(const WCHAR *text) {
  char buffer[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  if (n > 0) fwrite(buffer, 1, (size_t)(n - 1), stdout);
}

/* The text a message box shows is its static control's. */
static BOOL CALLBACK PrintStatic(HWND child, LPARAM unused) {
  WCHAR className[64], text[2048];
  (void)unused;
  GetClassNameW(child, className, 64);
  if (lstrcmpiW(className, L"Static") == 0) {
    GetWindowTextW(child, text, 2048);
    if (text[0] != 0) {
      PrintUtf8(text);
      printf("\n");
    }
  }
  return TRUE;
}

static const WCHAR *wantedButton;
static HWND foundButton;
static BOOL CALLBACK FindButton(HWND child, LPARAM unused) {
  WCHAR text[256];
  (void)unused;
  GetWindowTextW(child, text, 256);
  /* "&Yes" and "Yes" both match "Yes" */
  WCHAR plain[256];
  int j = 0;
  for (int i = 0; text[i] != 0 && j < 255; i++)
    if (text[i] != L'&') plain[j++] = text[i];
  plain[j] = 0;
  if (lstrcmpiW(plain, wantedButton) == 0) {
    foundButton = child;
    return FALSE;
  }
  return TRUE;
}

static BOOL CALLBACK PrintControl(HWND child, LPARAM parent) {
  WCHAR className[64], text[1024];
  RECT rect;
  POINT corner;
  if (GetParent(child) != (HWND)parent) return TRUE;
  GetClassNameW(child, className, 64);
  GetWindowTextW(child, text, 1024);
  GetWindowRect(child, &rect);
  corner.x = rect.left;
  corner.y = rect.top;
  ScreenToClient((HWND)parent, &corner);
  PrintUtf8(className);
  printf("|%d|0x%08lX|%ld|%ld|%ld|%ld|%d|%d|", GetDlgCtrlID(child), (unsigned long)GetWindowLongW(child, GWL_STYLE),
         corner.x, corner.y, rect.right - rect.left, rect.bottom - rect.top, IsWindowEnabled(child) ? 1 : 0,
         (int)SendMessageW(child, BM_GETCHECK, 0, 0));
  PrintUtf8(text);
  printf("\n");
  return TRUE;
}

int wmain(int argc, WCHAR **argv) {
  if (argc < 2) return 2;
  const WCHAR *command = argv[1];
  if (lstrcmpW(command, L"addfont") == 0 && argc > 2) {
    int added = AddFontResourceW(argv[2]);
    printf("%d\n", added);
    return added > 0 ? 0 : 1;
  }
  if (lstrcmpW(command, L"version") == 0) {
    DWORD version = GetVersion();
    printf("%lu.%lu.%lu\n", (unsigned long)LOBYTE(LOWORD(version)), (unsigned long)HIBYTE(LOWORD(version)),
           (unsigned long)HIWORD(version));
    return 0;
  }
  if (lstrcmpW(command, L"wait") == 0 || lstrcmpW(command, L"press") == 0) {
    int seconds = _wtoi(argc > (lstrcmpW(command, L"press") == 0 ? 4 : 3) ? argv[lstrcmpW(command, L"press") == 0 ? 4 : 3] : L"30");
    HWND window = WaitForWindow(argv[2], NULL, seconds ? seconds : 30);
    if (window == NULL) {
      fprintf(stderr, "wine-driver: no window \"%ls\"\n", argv[2]);
      return 1;
    }
    if (lstrcmpW(command, L"wait") == 0) {
      EnumChildWindows(window, PrintStatic, 0);
      return 0;
    }
    wantedButton = argv[3];
    for (int i = 0; i < 100 && foundButton == NULL; i++) {
      EnumChildWindows(window, FindButton, 0);
      if (foundButton == NULL) Sleep(50);
    }
    if (foundButton == NULL) {
      fprintf(stderr, "wine-driver: no button \"%ls\"\n", argv[3]);
      return 1;
    }
    EnumChildWindows(window, PrintStatic, 0);
    PostMessageW(foundButton, BM_CLICK, 0, 0);
    return 0;
  }
  if (lstrcmpW(command, L"gone") == 0) {
    int seconds = argc > 3 ? _wtoi(argv[3]) : 30;
    for (int i = 0; i < seconds * 20; i++) {
      if (WaitForWindow(argv[2], NULL, 0) == NULL) return 0;
      Sleep(50);
    }
    return 1;
  }
  HWND window = WaitForWindow(NULL, argv[2], 30);
  if (window == NULL) {
    fprintf(stderr, "wine-driver: no window of class \"%ls\"\n", argv[2]);
    return 1;
  }
  if (lstrcmpW(command, L"controls") == 0) {
    EnumChildWindows(window, PrintControl, (LPARAM)window);
    return 0;
  }
  if (argc < 4) return 2;
  wantedId = _wtoi(argv[3]);
  wantEdit = lstrcmpW(command, L"type") == 0;
  EnumChildWindows(window, FindControl, 0);
  HWND control = foundControl;
  if (control == NULL) return 1;
  if (lstrcmpW(command, L"click") == 0) {
    PostMessageW(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (lstrcmpW(command, L"type") == 0 && argc > 4) {
    SendMessageW(control, WM_SETTEXT, 0, (LPARAM)argv[4]);
    return 0;
  }
  return 2;
}
