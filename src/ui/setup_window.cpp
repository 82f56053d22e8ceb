// The setup window: a folder field, five option boxes, the install scope, a
// progress bar, OK and Cancel, all within reach of the keyboard. Everything
// runs on the one thread of the message loop; OK runs the whole installation
// inside its handler, and the copy lets the window answer as it goes.
#include "ui/setup_window.h"

#include "common/log.h"
#include "common/message.h"
#include "common/text.h"
#include "install/guard.h"
#include "install/install.h"
#include "platform/shell.h"
#include "registration/lookup.h"

// The setup window's class, registered and created by this name.
static const WCHAR SetupWindowClass[] = L"MyWindowClass";

HFONT ControlFont = NULL;
HWND FolderEdit = NULL;
HWND EmojiCheckBox = NULL;
HWND ShortcutsCheckBox = NULL;
HWND NoRegistryCheckBox = NULL;
HWND UngoogledCheckBox = NULL;
HWND ClassicCheckBox = NULL;
HWND CurrentUserRadio = NULL;
HWND AllUsersRadio = NULL;
HWND ProgressBar = NULL;
HWND CancelButton = NULL;
static HWND OkButton;
// The control that had the focus when the window was last active.
static HWND Focused;
// The scope the buttons show first: OK installs for the one selected then.
static DWORD FirstScope;
// The default folder proposed last; empty while the field holds another.
static WCHAR Proposed[MAX_PATH];
// 1 from OK until the installation is over; and while the cancel question is open.
static DWORD Installing;
static DWORD Asking;
// While an installation runs: Cancel may still stop it (until it is
// committed), and the user has chosen to.
static DWORD Cancellable;
static DWORD Cancelled;
// What the installation has to tell: the steps that did not complete (the
// window's own move of the temp item too), and what an update kept.
static struct InstallOutcome Outcome;

#define CHILD (WS_CHILD | WS_VISIBLE)
#define CHECK_BOX (CHILD | BS_CHECKBOX | WS_TABSTOP)

static void GiveFont(HWND control) { SendMessageW(control, WM_SETFONT, (WPARAM)ControlFont, 1); }

static DWORD IsTicked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0; }

static void SetTick(HWND box, DWORD ticked) { SendMessageW(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0); }

static DWORD TempItemStays(const char *why) {
  LogNote("temp-folder move", why);
  return 0;
}

// Whatever the user left in the temp folder under the product's name goes to
// the application-data folder, where it belongs. The move happens only when
// both folders are known and both names come out whole: "\Kestrova" alone
// would name an item at the root of the current drive, and a cut name another
// item altogether. It never moves the installer's own files: started in the
// temp folder (or in the item, or above it), the item is the payload, and OK
// would then find nothing to copy. The log says what moved, or why nothing
// did; UNFINISHED_TEMP_MOVE when an item may have stayed behind.
static DWORD MoveTempItem() {
  WCHAR temp[MAX_PATH] = {0};
  WCHAR item[MAX_PATH] = {0};
  WCHAR working[MAX_PATH] = {0};
  WCHAR appData[MAX_PATH] = {0};
  DWORD length = GetTempPathW(COUNT_OF(temp), temp);
  DWORD code;

  if (length == 0 || length >= MAX_PATH ||
      FAILED(SHGetFolderPathW(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, appData)) || appData[0] == 0)
    return TempItemStays("not done, as a folder is unknown");
  // The temp folder ends with its own backslash, so two stand before the
  // name; Windows reads them as one.
  if (!AppendWhole(temp, COUNT_OF(temp), L"\\Kestrova") || !AppendWhole(appData, COUNT_OF(appData), L"\\Kestrova")) {
    LogTooLong("temp-folder move", temp[length] == 0 ? temp : appData);
    return UNFINISHED_TEMP_MOVE;
  }
  length = GetFullPathNameW(temp, COUNT_OF(item), item, NULL);
  DWORD workingLength = GetCurrentDirectoryW(COUNT_OF(working), working);
  if (length == 0 || length >= MAX_PATH || workingLength == 0 || workingLength >= MAX_PATH)
    return TempItemStays("not done, as a folder is unknown");
  if (IsWithin(working, item) || IsWithin(item, working))
    return TempItemStays("not done, as Kestrova Setup was started there");
  // An item already in the application-data folder is kept rather than replaced.
  code = MoveFileExW(temp, appData, MOVEFILE_COPY_ALLOWED) ? 0 : GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return TempItemStays("nothing to move");
  if (code != 0) {
    LogStep("temp-folder move", 0, code);
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? 0 : UNFINISHED_TEMP_MOVE;
  }
  LogText("temp-folder move: moved to", appData);
  return 0;
}

// Windows gives the screen's own DPI only to a program that declares it can
// scale (the manifest; XP gives it to every program). Every window of the
// session shares it, so it is read from the screen; without that the layout
// stays at 96.
int ScreenDpi() {
  HDC screen = GetDC(NULL);
  if (screen == NULL) return 96;
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  /* result not examined: a context not given back is all the same no longer used */
  ReleaseDC(NULL, screen);
  return dpi;
}

// Rounded to the nearest pixel, as MulDiv rounds.
int ScaleToDpi(int length, int dpi) { return (length * dpi + 48) / 96; }

// The folder of an earlier installation, as the lookup read it from the
// registered command; null when none is registered.
static const WCHAR *EarlierFolder(WCHAR *found) { return found != NULL && found[0] != 0 ? found : NULL; }

// A folder for the scope where none is registered: Program Files for all
// users, and for the current user too where this process may write there;
// otherwise the user's own folder, which a standard user (and on Vista and
// later an administrator who did not start the program elevated) may write
// to, so that OK works without typing. Kept, to tell whether the user has
// typed over it since.
static void ProposeDefault(DWORD perUser) {
  /* results not examined: a folder that is unknown or does not fit leaves the field empty */
  if (!perUser || MayInstallForAllUsers()) {
    GetProgramFilesFolder(Proposed);
  } else {
    GetOwnFolder(Proposed);
  }
  SetWindowTextW(FolderEdit, Proposed);
}

static void ProposeFolder(WCHAR *found) {
  const WCHAR *folder = EarlierFolder(found);
  if (folder == NULL) {
    ProposeDefault(FirstScope);
    return;
  }
  SetWindowTextW(FolderEdit, folder);
}

// Whether the field still holds the default folder proposed last.
static DWORD IsProposedDefault() {
  WCHAR text[MAX_PATH] = {0};
  if (Proposed[0] == 0 || GetWindowTextLengthW(FolderEdit) >= MAX_PATH) return 0;
  GetWindowTextW(FolderEdit, text, COUNT_OF(text));
  return lstrcmpW(text, Proposed) == 0;
}

// The controls, in the order they are made, which is the order of the tab
// key. A box or button takes the font; the progress bar, made last though it
// lies above the buttons, does not. Their texts are ASCII, widened as each
// control is made. The scope buttons are one group, in which the arrow keys
// choose; the tab key reaches the one chosen. Only OK is the default button.
// A row names its control's window class by number, a byte instead of a
// pointer. The places and sizes are at 96 DPI, scaled as the control is made.
enum ControlClass { A_STATIC, AN_EDIT, A_BUTTON, A_PROGRESS_BAR };
static const WCHAR *const ClassNames[] = {L"STATIC", L"EDIT", L"BUTTON", L"msctls_progress32"};

struct ControlRow {
  const char *Text;
  DWORD Style;
  short X, Y, Width, Height;
  short Id;
  BYTE Class;
  HWND *Kept;  // where its handle is kept, or null
};

static const ControlRow Controls[] = {
    {"Specify the location of the Kestrova folder.", CHILD, 10, 10, 300, 25, IDC_FOLDER_LABEL, A_STATIC, NULL},
    {NULL, CHILD | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 10, 50, 350, 25, IDC_FOLDER_EDIT, AN_EDIT, &FolderEdit},
    {"Install Noto Emoji font", CHECK_BOX, 10, 90, 200, 25, IDC_EMOJI, A_BUTTON, &EmojiCheckBox},
    {"Create shortcuts for Kestrova", CHECK_BOX, 10, 120, 300, 25, IDC_SHORTCUTS, A_BUTTON, &ShortcutsCheckBox},
    {"Install without modifying the registry", CHECK_BOX, 10, 150, 300, 25, IDC_NO_REGISTRY, A_BUTTON,
     &NoRegistryCheckBox},
    // The two modes live in the shortcuts: they are offered only with them.
    {"Enable Ungoogled Kestrova mode in shortcut", CHECK_BOX | WS_DISABLED, 10, 180, 300, 25, IDC_UNGOOGLED, A_BUTTON,
     &UngoogledCheckBox},
    {"Enable classic v60 interface mode in shortcut", CHECK_BOX | WS_DISABLED, 10, 210, 300, 25, IDC_CLASSIC, A_BUTTON,
     &ClassicCheckBox},
    {"Install for the current user", CHILD | BS_AUTORADIOBUTTON | WS_GROUP, 10, 240, 300, 25, IDC_CURRENT_USER,
     A_BUTTON, &CurrentUserRadio},
    {"Install for all users", CHILD | BS_AUTORADIOBUTTON, 10, 270, 300, 25, IDC_ALL_USERS, A_BUTTON, &AllUsersRadio},
    {"OK", CHILD | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 90, 340, 100, 25, IDC_OK, A_BUTTON, &OkButton},
    {"Cancel", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 220, 340, 100, 25, IDC_CANCEL, A_BUTTON, &CancelButton},
    {NULL, CHILD, 10, 310, 300, 20, IDC_PROGRESS, A_PROGRESS_BAR, &ProgressBar},
};

// The rows of the choices in Controls: from the folder field to OK, and
// Cancel after them.
#define FIRST_CHOICE_ROW 1
#define CANCEL_ROW 10

static LRESULT CreateControls(HWND window) {
  Installing = 0;
  Asking = 0;
  Proposed[0] = 0;
  Outcome.Unfinished = MoveTempItem();
  WCHAR *found = FindExistingInstallation();

  // The font scales with the controls, so that its text keeps its room. A
  // failed font leaves the controls in the system font.
  int dpi = ScreenDpi();
  ControlFont =
      CreateFontW(ScaleToDpi(14, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");

  for (DWORD i = 0; i < COUNT_OF(Controls); i++) {
    const ControlRow *row = &Controls[i];
    WCHAR text[64] = {0};
    if (row->Text != NULL) AppendAscii(text, COUNT_OF(text), row->Text);
    HWND control = CreateWindowExW(0, ClassNames[row->Class], text, row->Style, ScaleToDpi(row->X, dpi),
                                   ScaleToDpi(row->Y, dpi), ScaleToDpi(row->Width, dpi), ScaleToDpi(row->Height, dpi),
                                   window, (HMENU)(ULONG_PTR)row->Id, NULL, NULL);
    if (row->Kept != NULL) *row->Kept = control;
    if (row->Id != IDC_PROGRESS) GiveFont(control);
    // The folder is proposed as soon as its field exists.
    if (row->Id == IDC_FOLDER_EDIT && row->Kept != NULL) ProposeFolder(found);
  }
  if (found != NULL) HeapFree(GetProcessHeap(), 0, found);
  // The folder field has the focus when the window is first active.
  Focused = FolderEdit;
  // The buttons show the scope in force: "--system-level" has already chosen
  // all users, and OK installs for whichever is selected here.
  SetTick(FirstScope ? CurrentUserRadio : AllUsersRadio, 1);
  // The bar keeps its default range of 0 to 100, the positions RunInstall reports.
  SendMessageW(ProgressBar, PBM_SETPOS, 0, 0);
  return 0;
}

// The two mode boxes only change the shortcuts, so they are offered exactly
// while the shortcut box is ticked. Unticking it also unticks the ungoogled
// box; the classic box keeps its mark for when shortcuts come back.
static void ToggleShortcuts() {
  DWORD ticked = !IsTicked(ShortcutsCheckBox);
  EnableWindow(UngoogledCheckBox, ticked);
  EnableWindow(ClassicCheckBox, ticked);
  SetTick(ShortcutsCheckBox, ticked);
  if (!ticked) SetTick(UngoogledCheckBox, 0);
}

static void Toggle(HWND box) { SetTick(box, !IsTicked(box)); }

// A default folder the user has not typed over follows the scope.
static void ChooseScope(DWORD perUser) {
  SetTick(CurrentUserRadio, perUser);
  SetTick(AllUsersRadio, !perUser);
  if (IsProposedDefault()) ProposeDefault(perUser);
}

// The choices, from the folder field to OK, disabled while an installation
// runs so that no second one can start; enabled again as they were, the mode
// boxes (made disabled) with the shortcut box. Cancel stays, or is back.
static void EnableChoices(BOOL enable) {
  for (DWORD i = FIRST_CHOICE_ROW; i <= CANCEL_ROW; i++)
    EnableWindow(*Controls[i].Kept,
                 i == CANCEL_ROW || (enable && (!(Controls[i].Style & WS_DISABLED) || IsTicked(ShortcutsCheckBox))));
}

static void DeleteControlFont() {
  // Deleted once, whichever of Cancel and the window's end comes first.
  if (ControlFont != NULL) DeleteObject(ControlFont);
  ControlFont = NULL;
}

static void EndProgram() {
  DeleteControlFont();
  PostQuitMessage(0);
}

// The success box, and a line naming the later steps that did not complete,
// whose keys and files the log names: the installation has succeeded.
static void ShowCompleted(HWND window, const struct InstallOutcome *outcome) {
  static const char *const Steps[] = {"registration", "emoji font", "shortcuts", "temp-folder move"};
  WCHAR steps[64] = {0};
  WCHAR inFolder[16] = {0};
  WCHAR beside[16] = {0};
  const WCHAR *inserts[MESSAGE_INSERTS] = {steps, inFolder, beside, outcome->KeptFolder};
  int id = outcome->Unfinished != 0 ? IDS_COMPLETED_UNFINISHED : IDS_COMPLETED;
  for (DWORD i = 0; i < COUNT_OF(Steps); i++) {
    if (!(outcome->Unfinished & (1u << i))) continue;
    /* results not examined: the names and numbers fit */
    if (steps[0] != 0) AppendAscii(steps, COUNT_OF(steps), ", ");
    AppendAscii(steps, COUNT_OF(steps), Steps[i]);
  }
  // What of the earlier installation was kept, and where.
  if (outcome->Kept != 0) {
    AppendDecimal(inFolder, COUNT_OF(inFolder), outcome->Kept - outcome->KeptBeside);
    AppendDecimal(beside, COUNT_OF(beside), outcome->KeptBeside);
    id += outcome->KeptBeside != 0 ? IDS_COMPLETED_KEPT_BESIDE - IDS_COMPLETED : IDS_COMPLETED_KEPT - IDS_COMPLETED;
  }
  ShowMessageInserts(window, (enum MessageId)id, inserts);
}

// What waits for the window during a long step: input, painting, and the
// messages other programs send to see whether it still answers. Keys go
// through the dialog keys as in the message loop.
static void AnswerMessages(HWND window) {
  MSG message;
  while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
    // The quit message is the message loop's: it goes back for the loop.
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);
      return;
    }
    if (!IsDialogMessageW(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// How the window watches the installation it runs.
static void ShowPosition(void *, int position) { SendMessageW(ProgressBar, PBM_SETPOS, (WPARAM)position, 0); }

static DWORD Answer(void *window) {
  AnswerMessages((HWND)window);
  return Cancelled;
}

// The new installation is whole: it runs to its end, and Cancel can no
// longer stop it.
static void Committed(void *) {
  Cancellable = 0;
  EnableWindow(CancelButton, FALSE);
}

static void Completed(void *, const struct InstallOutcome *outcome) {
  DWORD unfinished = Outcome.Unfinished;
  Outcome = *outcome;
  Outcome.Unfinished |= unfinished;
}

// The installation runs here, on the window's thread. While it copies the
// payload the window answers, Cancel included; the rest of the time only
// RunInstall's own message boxes, which it owns and which disable it meanwhile.
static void Install(HWND window) {
  // The window answers during the copy: OK pressed again is not a second installation.
  if (Installing) return;
  int length = GetWindowTextLengthW(FolderEdit);
  WCHAR *folder =
      (WCHAR *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)length * sizeof(WCHAR) + sizeof(WCHAR));
  // No memory for the folder: the click does nothing, and the user may try again.
  if (folder == NULL) return;
  // Exactly as typed: the install procedure decides what it accepts.
  GetWindowTextW(FolderEdit, folder, length + 1);

  const struct InstallOptions options = {folder,
                                         IsTicked(CurrentUserRadio),
                                         IsTicked(EmojiCheckBox),
                                         IsTicked(ShortcutsCheckBox),
                                         IsTicked(NoRegistryCheckBox),
                                         IsTicked(UngoogledCheckBox),
                                         IsTicked(ClassicCheckBox)};
  const struct InstallWatch watch = {window, ShowPosition, Answer, Committed, Completed};
  Installing = 1;
  Cancellable = 1;
  Cancelled = 0;
  EnableChoices(FALSE);
  SetFocus(CancelButton);
  DWORD installed = RunInstall(window, &options, &watch);
  HeapFree(GetProcessHeap(), 0, folder);
  if (installed == INSTALL_DONE) {
    ShowCompleted(window, &Outcome);
    PostQuitMessage(0);
    return;
  }
  // Cancelled: the program ends as Cancel ends it.
  if (installed == INSTALL_CANCELLED) {
    EndProgram();
    return;
  }
  // RunInstall has said what failed; every choice stays for another try.
  Installing = 0;
  Cancellable = 0;
  EnableChoices(TRUE);
  SetFocus(FolderEdit);
}

// Before an installation, and during it until it is committed, Cancel ends
// the program, after the question; once committed the installation runs to
// its end. One question at a time: Cancel pressed again while it is open
// asks nothing more.
static void Cancel(HWND window) {
  if ((Installing && !Cancellable) || Asking) return;
  Asking = 1;
  int answer = ShowMessageText(window, IDS_CANCEL_QUESTION, NULL, NULL, NULL);
  Asking = 0;
  if (answer != IDYES) return;
  // The installation stops, changing nothing, and then the program ends.
  if (Installing) {
    Cancelled = 1;
    return;
  }
  EndProgram();
}

static LRESULT Command(HWND window, WORD id, WORD code) {
  switch (id) {
    case IDC_EMOJI: Toggle(EmojiCheckBox); break;
    case IDC_SHORTCUTS: ToggleShortcuts(); break;
    case IDC_NO_REGISTRY: Toggle(NoRegistryCheckBox); break;
    case IDC_UNGOOGLED: Toggle(UngoogledCheckBox); break;
    case IDC_CLASSIC: Toggle(ClassicCheckBox); break;
    case IDC_OK: Install(window); break;
    // Esc sends IDCANCEL.
    case IDC_CANCEL:
    case IDCANCEL: Cancel(window); break;
    // A radio button also reports double clicks; only a click chooses.
    case IDC_CURRENT_USER:
      if (code == BN_CLICKED) ChooseScope(1);
      break;
    case IDC_ALL_USERS:
      if (code == BN_CLICKED) ChooseScope(0);
      break;
    default: break;
  }
  return 0;
}

LRESULT CALLBACK SetupWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: return CreateControls(window);
    case WM_COMMAND: return Command(window, LOWORD(wParam), HIWORD(wParam));
    // Enter presses OK, unless the tab key has made Cancel the default button.
    case DM_GETDEFID: return MAKELONG(IDC_OK, DC_HASDEFID);
    // As a dialog keeps it: the control that had the focus has it again when
    // the window is active again (after a message box), the folder field at first.
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        SetFocus(Focused);
      } else if (GetFocus() != NULL) {
        Focused = GetFocus();
      }
      return 0;
    case WM_CLOSE:
      // While installing the close button is Cancel; before, it ends the
      // program without a question.
      if (Installing) {
        Cancel(window);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_DESTROY:
      DeleteControlFont();
      ProgressBar = NULL;
      CancelButton = NULL;
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND OpenSetupWindow(HINSTANCE instance, DWORD perUser) {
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

  FirstScope = perUser;
  // Its place and size are at 96 DPI, as its controls' are.
  int dpi = ScreenDpi();
  return CreateWindowExW(0, SetupWindowClass, SETUP_CAPTION, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                         ScaleToDpi(100, dpi), ScaleToDpi(100, dpi), ScaleToDpi(400, dpi), ScaleToDpi(480, dpi), NULL,
                         NULL, instance, NULL);
}
