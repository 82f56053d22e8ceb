/* Acts as the user on windows of another program under Wine, for end-to-end
   tests: waits for a window, reports its text and its controls, types into
   fields, presses buttons and closes windows.

   Message boxes (dialog windows), found by their caption:
     wine-driver wait CAPTION [SECONDS]          prints the box's message
     wine-driver press CAPTION BUTTON [SECONDS]  waits, prints the message, then clicks the button with that text
     wine-driver gone CAPTION [SECONDS]          waits until no such box is left
   A top-level window, found by its class:
     wine-driver window CLASS [SECONDS]          class|style|exstyle|x|y|width|height|enabled|caption
     wine-driver controls CLASS [SECONDS]        one line per child:
                                                 class|id|style|x|y|width|height|enabled|state|border|text
                                                 (state: a button's check state, a progress bar's
                                                 position/low-high, else -)
     wine-driver text CLASS ID                   prints the text of the control with that id
     wine-driver click CLASS ID                  clicks the control with that id; returns when its window has
                                                 handled the click
     wine-driver push CLASS ID                   clicks it and returns at once: for buttons that open a
                                                 message box or end the program
     wine-driver type CLASS ID TEXT              sets the text of the control with that id
     wine-driver close CLASS                     the title bar's close button
     wine-driver focus CLASS                     prints the control with the keyboard focus: id|class, or
                                                 "window" when the window itself has it, "-" when nothing has
     wine-driver key CLASS KEY...                types keys as the keyboard does (SendInput), the window in
                                                 front: tab, shift+tab, enter, esc, space, up, down, left, right
     wine-driver poll CLASS SECONDS [MS]         prints "polling", then asks the window WM_NULL (answer within
                                                 200 ms) and its progress bar's position, a poll each MS ms
                                                 (50 when not given; one that waits stands for one each MS ms
                                                 it waited, so the count measures time), until a message box
                                                 shows, the window goes or the time is up; prints
                                                 polls=N answered=N hung=N slowest=MS(at POSITION)
                                                 positions=P,P,... (each change of the bar); with MS given,
                                                 before that a line per poll: poll POLLS ANSWERED HUNG POSITION
                                                 (what it stands for, and the bar after it)
     wine-driver moving CLASS SECONDS [LOW HIGH] waits until the progress bar stands above LOW and below HIGH
                                                 (10 and 50 when not given: the copy is under way); prints
                                                 the position
     wine-driver measure CLASS                   one line per child, measured inside the window's process
                                                 with the control's own font (wine-measure.c, whose DLL must
                                                 lie beside this program):
                                                 id|class|font height|font face|text width|text height|
                                                 ideal width|ideal height|room width|room height
     wine-driver icon CLASS                      the class's icons as the title bar and the taskbar take them:
                                                 class WxH small WxH (also through wine-measure.dll)
   Other:
     wine-driver hold FILE SECONDS               opens FILE without leave to delete it, prints "held", and keeps
                                                 it open that long, as a running program keeps its files
     wine-driver turn SECONDS                    takes the machine's turn to install (the installer's named
                                                 mutex), prints "held", and keeps it that long
     wine-driver watch SECONDS                   for that long, prints every visible message box or setup window
                                                 that appears ("box CAPTION" or "window CAPTION"), once each
     wine-driver version                         prints the Windows version: major.minor.build
     wine-driver fileversion FILE                the file's version resource as Windows reads it: the fixed
                                                 file and product versions, then one line NAME=TEXT per text
     wine-driver fileicon FILE                   the file's first icon group, as Explorer reads it, and the
                                                 image Windows picks from it for 16, 32, 48 and 256 pixels:
                                                 group N: 16=WxH 32=WxH 48=WxH 256=WxH
     wine-driver dpi                             the display's DPI (LOGPIXELSY of the screen)
     wine-driver addfont PATH                    offers a font file to programs; prints how many fonts it held
   Where a label shares its id with an edit field, ID names the field. Places
   and sizes are the screen's own pixels, whatever the display's DPI.
   Exit code 0 on success, 1 when the window or control was not found in time. */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

static HWND found;
static const WCHAR *wantedCaption;

/* A message box has the dialog class; the window that owns it may carry the
   same caption. */
static BOOL CALLBACK FindBox(HWND window, LPARAM unused) {
  WCHAR caption[512], className[64];
  (void)unused;
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameW(window, className, 64);
  if (lstrcmpW(className, L"#32770") != 0) return TRUE;
  GetWindowTextW(window, caption, 512);
  if (lstrcmpW(caption, wantedCaption) == 0) {
    found = window;
    return FALSE;
  }
  return TRUE;
}

/* A window counts once it is visible: before that it may still be making its
   controls. */
static HWND FindNow(const WCHAR *caption, const WCHAR *className) {
  if (className != NULL) {
    HWND window = FindWindowW(className, NULL);
    return window != NULL && IsWindowVisible(window) ? window : NULL;
  }
  found = NULL;
  wantedCaption = caption;
  EnumWindows(FindBox, 0);
  return found;
}

static HWND WaitForWindow(const WCHAR *caption, const WCHAR *className, int seconds) {
  for (int i = 0; i <= seconds * 20; i++) {
    HWND window = FindNow(caption, className);
    if (window != NULL) return window;
    if (i < seconds * 20) Sleep(50);
  }
  return NULL;
}

/* A control's text, asked of the control itself: GetWindowText does not ask
   a window of another process, and an edit field keeps its text to itself. */
static void ControlText(HWND control, WCHAR *text, int size) {
  DWORD_PTR copied = 0;
  text[0] = 0;
  if (!SendMessageTimeoutW(control, WM_GETTEXT, (WPARAM)size, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &copied))
    text[0] = 0;
  text[size - 1] = 0;
}

/* The child with this id; an edit field before anything else that shares it. */
static int wantedId;
static HWND foundControl;
static HWND foundEdit;
static BOOL CALLBACK FindControl(HWND child, LPARAM unused) {
  WCHAR className[64];
  (void)unused;
  if (GetDlgCtrlID(child) != wantedId) return TRUE;
  GetClassNameW(child, className, 64);
  if (lstrcmpiW(className, L"Edit") == 0 && foundEdit == NULL) foundEdit = child;
  if (foundControl == NULL) foundControl = child;
  return TRUE;
}

static HWND ControlById(HWND window, int id) {
  wantedId = id;
  foundControl = NULL;
  foundEdit = NULL;
  EnumChildWindows(window, FindControl, 0);
  return foundEdit != NULL ? foundEdit : foundControl;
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
    ControlText(child, text, 2048);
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
  ControlText(child, text, 256);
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

/* An edit field takes WS_BORDER off its style when it is created and draws
   the border itself, inside its client area: its text rectangle then starts
   below the top edge. 1 when it draws one, 0 when not, - for other controls. */
static char DrawnBorder(HWND control, const WCHAR *className) {
  RECT text = {0, 0, 0, 0};
  if (lstrcmpiW(className, L"Edit") != 0) return '-';
  SendMessageW(control, EM_GETRECT, 0, (LPARAM)&text);
  return text.top > 0 ? '1' : '0';
}

static void PrintState(HWND control, const WCHAR *className) {
  if (lstrcmpiW(className, L"Button") == 0) {
    printf("%d", (int)SendMessageW(control, BM_GETCHECK, 0, 0));
  } else if (lstrcmpiW(className, L"msctls_progress32") == 0) {
    printf("%d/%d-%d", (int)SendMessageW(control, PBM_GETPOS, 0, 0), (int)SendMessageW(control, PBM_GETRANGE, TRUE, 0),
           (int)SendMessageW(control, PBM_GETRANGE, FALSE, 0));
  } else {
    printf("-");
  }
}

static BOOL CALLBACK PrintControl(HWND child, LPARAM parent) {
  WCHAR className[64], text[1024];
  RECT rect;
  POINT corner;
  if (GetParent(child) != (HWND)parent) return TRUE;
  GetClassNameW(child, className, 64);
  ControlText(child, text, 1024);
  GetWindowRect(child, &rect);
  corner.x = rect.left;
  corner.y = rect.top;
  ScreenToClient((HWND)parent, &corner);
  PrintUtf8(className);
  printf("|%d|0x%08lX|%ld|%ld|%ld|%ld|%d|", GetDlgCtrlID(child), (unsigned long)GetWindowLongW(child, GWL_STYLE),
         corner.x, corner.y, rect.right - rect.left, rect.bottom - rect.top, IsWindowEnabled(child) ? 1 : 0);
  PrintState(child, className);
  printf("|%c|", DrawnBorder(child, className));
  PrintUtf8(text);
  printf("\n");
  return TRUE;
}

static void PrintTopWindow(HWND window) {
  WCHAR className[64], caption[512];
  RECT rect;
  GetClassNameW(window, className, 64);
  GetWindowTextW(window, caption, 512);
  GetWindowRect(window, &rect);
  PrintUtf8(className);
  printf("|0x%08lX|0x%08lX|%ld|%ld|%ld|%ld|%d|", (unsigned long)GetWindowLongW(window, GWL_STYLE),
         (unsigned long)GetWindowLongW(window, GWL_EXSTYLE), rect.left, rect.top, rect.right - rect.left,
         rect.bottom - rect.top, IsWindowEnabled(window) ? 1 : 0);
  PrintUtf8(caption);
  printf("\n");
}

static int Seconds(int argc, WCHAR **argv, int index) {
  int seconds = argc > index ? _wtoi(argv[index]) : 30;
  return seconds > 0 ? seconds : 30;
}

/* Every visible dialog or setup window, printed the first time it is seen. */
static HWND seen[64];
static int seenCount;

static BOOL CALLBACK NoteWindow(HWND window, LPARAM unused) {
  WCHAR caption[512], className[64];
  (void)unused;
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameW(window, className, 64);
  if (lstrcmpW(className, L"#32770") != 0 && lstrcmpW(className, L"MyWindowClass") != 0) return TRUE;
  for (int i = 0; i < seenCount; i++)
    if (seen[i] == window) return TRUE;
  if (seenCount < 64) seen[seenCount++] = window;
  GetWindowTextW(window, caption, 512);
  printf(lstrcmpW(className, L"#32770") == 0 ? "box " : "window ");
  PrintUtf8(caption);
  printf("\n");
  fflush(stdout);
  return TRUE;
}

/* What Explorer's Details and inventory tools show of a program, through
   the same functions they read it with. */
static int PrintFileVersion(const WCHAR *path) {
  static BYTE info[16384];
  static const WCHAR *const names[] = {L"ProductName",  L"FileDescription",  L"FileVersion",   L"ProductVersion",
                                       L"InternalName", L"OriginalFilename", L"LegalCopyright"};
  DWORD unused = 0, size = GetFileVersionInfoSizeW(path, &unused);
  VS_FIXEDFILEINFO *fixed = NULL;
  WORD *translation = NULL;
  UINT length = 0;
  if (size == 0 || size > sizeof info || !GetFileVersionInfoW(path, 0, size, info)) return 1;
  if (!VerQueryValueW(info, L"\\", (void **)&fixed, &length) || length < sizeof *fixed) return 1;
  printf("file %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
         HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  printf("product %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
         HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
  if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void **)&translation, &length) || length < 4) return 1;
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
    WCHAR query[128];
    WCHAR *text = NULL;
    swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], names[i]);
    if (!VerQueryValueW(info, query, (void **)&text, &length)) continue;
    PrintUtf8(names[i]);
    printf("=");
    PrintUtf8(text);
    printf("\n");
  }
  return 0;
}

/* The control with the keyboard focus in the window's thread. */
static HWND FocusOf(HWND window) {
  GUITHREADINFO info;
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info)) return NULL;
  return info.hwndFocus;
}

static void PrintFocus(HWND window) {
  HWND focus = FocusOf(window);
  WCHAR className[64];
  if (focus == NULL) {
    printf("-\n");
  } else if (focus == window) {
    printf("window\n");
  } else {
    GetClassNameW(focus, className, 64);
    printf("%d|", GetDlgCtrlID(focus));
    PrintUtf8(className);
    printf("\n");
  }
}

/* Keys as the keyboard gives them: to the window in front, whose thread
   reads the keys held (Shift) as it takes them. */
static void Press(WORD key, int shift) {
  INPUT inputs[4];
  int n = 0;
  ZeroMemory(inputs, sizeof inputs);
  if (shift) inputs[n++].ki.wVk = VK_SHIFT;
  inputs[n++].ki.wVk = key;
  inputs[n].ki.wVk = key;
  inputs[n++].ki.dwFlags = KEYEVENTF_KEYUP;
  if (shift) {
    inputs[n].ki.wVk = VK_SHIFT;
    inputs[n++].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  for (int i = 0; i < n; i++) inputs[i].type = INPUT_KEYBOARD;
  SendInput((UINT)n, inputs, sizeof inputs[0]);
}

static const struct {
  const WCHAR *name;
  WORD key;
  int shift;
} KeyNames[] = {{L"tab", VK_TAB, 0},    {L"shift+tab", VK_TAB, 1}, {L"enter", VK_RETURN, 0},
                {L"esc", VK_ESCAPE, 0}, {L"space", VK_SPACE, 0},   {L"up", VK_UP, 0},
                {L"down", VK_DOWN, 0},  {L"left", VK_LEFT, 0},     {L"right", VK_RIGHT, 0}};

static int TypeKeys(HWND window, int count, WCHAR **names) {
  SetForegroundWindow(window);
  for (int i = 0; i < count; i++) {
    int found = 0;
    for (unsigned k = 0; k < sizeof KeyNames / sizeof KeyNames[0] && !found; k++) {
      if (lstrcmpiW(names[i], KeyNames[k].name) != 0) continue;
      Press(KeyNames[k].key, KeyNames[k].shift);
      found = 1;
    }
    if (!found) {
      fprintf(stderr, "wine-driver: no key \"%ls\"\n", names[i]);
      return 2;
    }
    /* Each key is taken before the next. */
    Sleep(150);
  }
  return 0;
}

static HWND ProgressBarOf(HWND window) { return FindWindowExW(window, NULL, L"msctls_progress32", NULL); }

static BOOL CALLBACK AnyBox(HWND window, LPARAM found) {
  WCHAR className[64];
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameW(window, className, 64);
  if (lstrcmpW(className, L"#32770") != 0) return TRUE;
  *(int *)found = 1;
  return FALSE;
}

/* Whether the window answers while it installs: Windows calls a window hung
   that has not looked at its messages for 5 s, and offers to end it. */
static void Poll(HWND window, int seconds, int period, int each) {
  int polls = 0, answered = 0, hung = 0, positions[128], count = 0, slowestAt = -1;
  DWORD slowest = 0, start = GetTickCount();
  HWND bar = ProgressBarOf(window);
  printf("polling\n");
  fflush(stdout);
  while (GetTickCount() - start < (DWORD)seconds * 1000 && IsWindow(window)) {
    int box = 0;
    DWORD_PTR result = 0, before, took;
    EnumWindows(AnyBox, (LPARAM)&box);
    if (box) break;
    before = GetTickCount();
    BOOL answers = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 200, &result) != 0;
    int stands, isHung, position = -1;
    took = GetTickCount() - before;
    stands = 1 + (int)(took / (DWORD)period);
    isHung = IsHungAppWindow(window) != 0;
    polls += stands;
    if (answers) answered += stands;
    hung += isHung;
    if (bar != NULL && SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 200, &result)) {
      position = (int)result;
      if ((count == 0 || positions[count - 1] != position) && count < 128) positions[count++] = position;
      if (took > slowest) slowestAt = position;
    }
    if (each) printf("poll %d %d %d %d\n", stands, answers ? stands : 0, isHung, position);
    if (took > slowest) slowest = (DWORD)took;
    Sleep(took < (DWORD)period ? (DWORD)period - (DWORD)took : 0);
  }
  printf("polls=%d answered=%d hung=%d slowest=%lu(at %d) positions=", polls, answered, hung, (unsigned long)slowest,
         slowestAt);
  for (int i = 0; i < count; i++) printf(i ? ",%d" : "%d", positions[i]);
  printf("\n");
}

/* An icon's width and height, "WxH", or "none". */
static void PrintIcon(HICON icon) {
  ICONINFO info;
  BITMAP colour = {0};
  if (icon == NULL || !GetIconInfo(icon, &info)) {
    printf("none");
    return;
  }
  if (info.hbmColor != NULL) GetObjectW(info.hbmColor, sizeof colour, &colour);
  printf("%ldx%ld", (long)colour.bmWidth, (long)colour.bmHeight);
  if (info.hbmColor != NULL) DeleteObject(info.hbmColor);
  if (info.hbmMask != NULL) DeleteObject(info.hbmMask);
}

/* A file's icon as Explorer reads it: the first icon group, and the image
   Windows picks from it for each size, as the icon it makes of it. */
static BOOL CALLBACK FirstGroup(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found) {
  (void)module;
  (void)type;
  *(LPWSTR *)found = IS_INTRESOURCE(name) ? name : NULL;
  return FALSE;
}

static int PrintFileIcon(const WCHAR *path) {
  static const int sizes[] = {16, 32, 48, 256};
  HMODULE module = LoadLibraryExW(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
  LPWSTR group = NULL;
  HRSRC found;
  BYTE *directory;
  if (module == NULL) return 1;
  EnumResourceNamesW(module, (LPCWSTR)RT_GROUP_ICON, FirstGroup, (LONG_PTR)&group);
  found = group != NULL ? FindResourceW(module, group, (LPCWSTR)RT_GROUP_ICON) : NULL;
  directory = found != NULL ? (BYTE *)LockResource(LoadResource(module, found)) : NULL;
  if (directory == NULL) {
    printf("no icon group\n");
    return 1;
  }
  printf("group %u:", (unsigned)(ULONG_PTR)group);
  for (unsigned i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
    int id = LookupIconIdFromDirectoryEx(directory, TRUE, sizes[i], sizes[i], LR_DEFAULTCOLOR);
    HRSRC image = id != 0 ? FindResourceW(module, MAKEINTRESOURCEW(id), (LPCWSTR)RT_ICON) : NULL;
    BYTE *bits = image != NULL ? (BYTE *)LockResource(LoadResource(module, image)) : NULL;
    HICON icon = bits != NULL ? CreateIconFromResourceEx(bits, SizeofResource(module, image), TRUE, 0x00030000, 0, 0,
                                                         LR_DEFAULTCOLOR)
                              : NULL;
    printf(" %d=", sizes[i]);
    PrintIcon(icon);
    if (icon != NULL) DestroyIcon(icon);
  }
  printf("\n");
  return 0;
}

/* What only the window's own process can read: its controls' fonts and its
   class's icons (wine-measure.c, whose DLL lies beside this program). The
   hook runs there as the window's thread takes the message, and writes into
   shared memory; `what` is 0 for the controls, 1 for the icons. */
static int Measure(HWND window, WPARAM what) {
  HMODULE module = LoadLibraryW(L"wine-measure.dll");
  HOOKPROC hook = module != NULL ? (HOOKPROC)(void (*)(void))GetProcAddress(module, "MeasureHook") : NULL;
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 65536, L"KestrovaWineMeasure");
  char *shared = mapping != NULL ? (char *)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 65536) : NULL;
  HHOOK hooked =
      hook != NULL ? SetWindowsHookExW(WH_CALLWNDPROC, hook, module, GetWindowThreadProcessId(window, NULL)) : NULL;
  DWORD_PTR result = 0;
  int measured = hooked != NULL && shared != NULL &&
                 SendMessageTimeoutW(window, RegisterWindowMessageW(L"KestrovaWineMeasure"), what, 0, SMTO_NORMAL,
                                     10000, &result) != 0 &&
                 shared[0] != 0;
  if (measured) fputs(shared, stdout);
  if (hooked != NULL) UnhookWindowsHookEx(hooked);
  if (shared != NULL) UnmapViewOfFile(shared);
  if (mapping != NULL) CloseHandle(mapping);
  if (!measured)
    fprintf(stderr, "wine-driver: the window could not be measured (wine-measure.dll %s)\n",
            module != NULL ? "loaded" : "missing");
  return measured ? 0 : 1;
}

int wmain(int argc, WCHAR **argv) {
  if (argc < 2) return 2;
  const WCHAR *command = argv[1];
  /* Sizes and places in the screen's own pixels, whatever the display's DPI:
     a program unaware of it would see those of a DPI-aware window scaled
     back to 96. SetProcessDPIAware is Vista's; XP has no such scaling. */
  {
    FARPROC aware = GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDPIAware");
    if (aware != NULL) ((BOOL(WINAPI *)(void))(void (*)(void))aware)();
  }
  if (lstrcmpW(command, L"dpi") == 0) {
    HDC screen = GetDC(NULL);
    printf("%d\n", GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(NULL, screen);
    return 0;
  }
  if (lstrcmpW(command, L"hold") == 0 && argc > 3) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep((DWORD)Seconds(argc, argv, 3) * 1000);
    CloseHandle(file);
    return 0;
  }
  if (lstrcmpW(command, L"turn") == 0) {
    HANDLE mutex = CreateMutexW(NULL, FALSE, L"Global\\KestrovaSetup");
    if (mutex == NULL || WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep((DWORD)Seconds(argc, argv, 2) * 1000);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  if (lstrcmpW(command, L"watch") == 0) {
    for (int i = 0; i < Seconds(argc, argv, 2) * 20; i++) {
      EnumWindows(NoteWindow, 0);
      Sleep(50);
    }
    return 0;
  }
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
  if (argc < 3) return 2;
  if (lstrcmpW(command, L"fileversion") == 0) return PrintFileVersion(argv[2]);
  if (lstrcmpW(command, L"fileicon") == 0) return PrintFileIcon(argv[2]);
  if (lstrcmpW(command, L"wait") == 0 || lstrcmpW(command, L"press") == 0) {
    int press = lstrcmpW(command, L"press") == 0;
    if (press && argc < 4) return 2;
    HWND box = WaitForWindow(argv[2], NULL, Seconds(argc, argv, press ? 4 : 3));
    if (box == NULL) {
      fprintf(stderr, "wine-driver: no message box \"%ls\"\n", argv[2]);
      return 1;
    }
    if (!press) {
      EnumChildWindows(box, PrintStatic, 0);
      return 0;
    }
    wantedButton = argv[3];
    for (int i = 0; i < 100 && foundButton == NULL; i++) {
      EnumChildWindows(box, FindButton, 0);
      if (foundButton == NULL) Sleep(50);
    }
    if (foundButton == NULL) {
      fprintf(stderr, "wine-driver: no button \"%ls\"\n", argv[3]);
      return 1;
    }
    EnumChildWindows(box, PrintStatic, 0);
    PostMessageW(foundButton, BM_CLICK, 0, 0);
    return 0;
  }
  if (lstrcmpW(command, L"gone") == 0) {
    int seconds = Seconds(argc, argv, 3);
    for (int i = 0; i < seconds * 20; i++) {
      if (FindNow(argv[2], NULL) == NULL) return 0;
      Sleep(50);
    }
    return 1;
  }

  int seconds = lstrcmpW(command, L"window") == 0 || lstrcmpW(command, L"controls") == 0 ? Seconds(argc, argv, 3) : 30;
  if (lstrcmpW(command, L"poll") == 0 || lstrcmpW(command, L"moving") == 0) seconds = 30;
  HWND window = WaitForWindow(NULL, argv[2], seconds);
  if (window == NULL) {
    fprintf(stderr, "wine-driver: no window of class \"%ls\"\n", argv[2]);
    return 1;
  }
  if (lstrcmpW(command, L"window") == 0) {
    PrintTopWindow(window);
    return 0;
  }
  if (lstrcmpW(command, L"controls") == 0) {
    EnumChildWindows(window, PrintControl, (LPARAM)window);
    return 0;
  }
  if (lstrcmpW(command, L"measure") == 0) return Measure(window, 0);
  if (lstrcmpW(command, L"icon") == 0) return Measure(window, 1);
  if (lstrcmpW(command, L"close") == 0) {
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (lstrcmpW(command, L"focus") == 0) {
    PrintFocus(window);
    return 0;
  }
  if (lstrcmpW(command, L"key") == 0) return argc > 3 ? TypeKeys(window, argc - 3, argv + 3) : 2;
  if (lstrcmpW(command, L"poll") == 0) {
    Poll(window, Seconds(argc, argv, 3), argc > 4 && _wtoi(argv[4]) > 0 ? _wtoi(argv[4]) : 50, argc > 4);
    return 0;
  }
  if (lstrcmpW(command, L"moving") == 0) {
    HWND bar = ProgressBarOf(window);
    DWORD start = GetTickCount();
    int low = argc > 5 ? _wtoi(argv[4]) : 10, high = argc > 5 ? _wtoi(argv[5]) : 50;
    while (bar != NULL && GetTickCount() - start < (DWORD)Seconds(argc, argv, 3) * 1000) {
      DWORD_PTR position = 0;
      if (SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 1000, &position) && (int)position > low &&
          (int)position < high) {
        printf("%d\n", (int)position);
        return 0;
      }
      Sleep(20);
    }
    return 1;
  }
  if (argc < 4) return 2;
  HWND control = ControlById(window, _wtoi(argv[3]));
  if (control == NULL) {
    fprintf(stderr, "wine-driver: no control %ls\n", argv[3]);
    return 1;
  }
  if (lstrcmpW(command, L"text") == 0) {
    WCHAR text[1024];
    ControlText(control, text, 1024);
    PrintUtf8(text);
    printf("\n");
    return 0;
  }
  if (lstrcmpW(command, L"click") == 0) {
    SendMessageW(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (lstrcmpW(command, L"push") == 0) {
    PostMessageW(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (lstrcmpW(command, L"type") == 0 && argc > 4) {
    SendMessageW(control, WM_SETTEXT, 0, (LPARAM)argv[4]);
    return 0;
  }
  return 2;
}
