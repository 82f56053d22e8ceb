// The setup window: a folder field, five option boxes, the install scope, a
// progress bar, OK and Cancel, all within reach of the keyboard. Everything
// runs on the one thread of the message loop; OK runs the whole installation
// inside its handler, and the copy lets the window answer as it goes.
#include "ui/setup_window.h"

#include "common/message.h"
#include "common/text.h"
#include "install/guard.h"
#include "install/install.h"
#include "platform/shell.h"
#include "registration/lookup.h"

HFONT ControlFont = NULL;
HWND FolderEdit = NULL;
HWND EmojiCheckBox = NULL;
HWND ShortcutsCheckBox = NULL;
HWND NoRegistryCheckBox = NULL;
HWND UngoogledCheckBox = NULL;
HWND ClassicCheckBox = NULL;
HWND CurrentUserRadio = NULL;
HWND AllUsersRadio = NULL;
static HWND OkButton;
// The control that had the focus when the window was last active.
static HWND Focused;
// 1 from OK until the installation is over; and while the cancel question is open.
static DWORD Installing;
static DWORD Asking;

#define CHILD (WS_CHILD | WS_VISIBLE)
#define CHECK_BOX (CHILD | BS_CHECKBOX | WS_TABSTOP)

static void GiveFont(HWND control) { SendMessageW(control, WM_SETFONT, (WPARAM)ControlFont, 1); }

static DWORD IsTicked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0; }

static void SetTick(HWND box, DWORD ticked) { SendMessageW(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0); }

// Whatever the user left in the temp folder under the product's name goes to
// the application-data folder, where it belongs. The move happens only when
// both folders are known and both names came out whole: "\Kestrova" alone
// would name an item at the root of the current drive, and a cut name another
// item altogether. It never moves the installer's own files: started in the
// temp folder (or in the item, or above it), the item is the payload, and OK
// would then find nothing to copy.
static void MoveTempItem() {
  WCHAR temp[MAX_PATH] = {0};
  WCHAR item[MAX_PATH] = {0};
  WCHAR working[MAX_PATH] = {0};
  WCHAR appData[MAX_PATH] = {0};
  DWORD length = GetTempPathW(MAX_PATH, temp);

  if (length == 0 || length >= MAX_PATH) return;
  if (FAILED(SHGetFolderPathW(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, appData)) || appData[0] == 0) return;
  // The temp folder ends with its own backslash, so two stand before the
  // name; Windows reads them as one.
  if (AppendToPath(temp, SHORT_PATH_CAPACITY, L"\\Kestrova") != STRSAFE_OK) return;
  if (AppendToPath(appData, SHORT_PATH_CAPACITY, L"\\Kestrova") != STRSAFE_OK) return;
  length = GetFullPathNameW(temp, MAX_PATH, item, NULL);
  if (length == 0 || length >= MAX_PATH) return;
  length = GetCurrentDirectoryW(MAX_PATH, working);
  if (length == 0 || length >= MAX_PATH || IsWithin(working, item) || IsWithin(item, working)) return;
  /* result not examined: mostly there is nothing to move, and an item
     already in the application-data folder is kept rather than replaced */
  MoveFileExW(temp, appData, MOVEFILE_COPY_ALLOWED);
}

// The folder of an earlier installation, as the lookup read it from the
// registered command; null when none is registered.
static const WCHAR *EarlierFolder(WCHAR *found) { return found != NULL && found[0] != 0 ? found : NULL; }

static void ProposeFolder(WCHAR *found) {
  const WCHAR *folder = EarlierFolder(found);
  if (folder != NULL) {
    SetWindowTextW(FolderEdit, folder);
    return;
  }
  // The same default as an all-users unattended run, whatever the scope.
  WCHAR *defaultFolder = MakeDefaultFolder();
  if (defaultFolder == NULL) return;  // no memory: the field stays empty for the user to fill
  SetWindowTextW(FolderEdit, defaultFolder);
  HeapFree(GetProcessHeap(), 0, defaultFolder);
}

// The controls, in the order they are made, which is the order of the tab
// key. A box or button takes the font; the progress bar, made last though it
// lies above the buttons, does not. Their texts are ASCII, widened as each
// control is made. The scope buttons are one group, in which the arrow keys
// choose; the tab key reaches the one chosen. Only OK is the default button.
// A row names its control's window class by number, a byte instead of a pointer.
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

static LRESULT CreateControls(HWND window) {
  Installing = 0;
  Asking = 0;
  MoveTempItem();
  WCHAR *found = FindExistingInstallation();

  // A failed font leaves the controls in the system font.
  ControlFont = CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");

  for (DWORD i = 0; i < COUNT_OF(Controls); i++) {
    const ControlRow *row = &Controls[i];
    WCHAR text[64] = {0};
    if (row->Text != NULL) AppendAscii(text, 64, row->Text);
    HWND control = CreateWindowExW(0, ClassNames[row->Class], text, row->Style, row->X, row->Y, row->Width, row->Height,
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
  SetTick(PerUserInstall ? CurrentUserRadio : AllUsersRadio, 1);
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

static void ChooseScope(DWORD perUser) {
  SetTick(CurrentUserRadio, perUser);
  SetTick(AllUsersRadio, !perUser);
  PerUserInstall = perUser;
}

// The choices, from the folder field to OK, disabled while an installation
// runs so that no second one can start; enabled again as they were, the mode
// boxes (made disabled) with the shortcut box. Cancel stays, or is back.
static void EnableChoices(BOOL enable) {
  for (DWORD i = 1; i <= 10; i++)
    EnableWindow(*Controls[i].Kept,
                 i == 10 || (enable && (!(Controls[i].Style & WS_DISABLED) || IsTicked(ShortcutsCheckBox))));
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

// The success box, and a line for the later steps that did not complete,
// whose keys and files the log names: the installation has succeeded.
static void ShowCompleted(HWND window) {
  static const char *const Steps[] = {"registration", "emoji font", "shortcuts"};
  WCHAR text[512] = {0};
  const char *separator = "\nDid not complete: ";
  /* results not examined: the texts fit */
  AppendAscii(text, 512, "Kestrova setup has successfully completed.");
  for (DWORD i = 0; i < 3; i++) {
    if (!(UnfinishedSteps & (1u << i))) continue;
    AppendAscii(text, 512, separator);
    AppendAscii(text, 512, Steps[i]);
    separator = ", ";
  }
  if (UnfinishedSteps != 0) AppendAscii(text, 512, ".");
  // What of the earlier installation was kept, and where.
  if (KeptEntries != 0) {
    AppendAscii(text, 512, "\nEntries kept that are not part of Kestrova: ");
    if (KeptEntries != KeptBeside) {
      AppendDecimal(text, 512, KeptEntries - KeptBeside);
      AppendAscii(text, 512, KeptBeside != 0 ? " in the installation folder, " : " in the installation folder");
    }
    if (KeptBeside != 0) {
      AppendDecimal(text, 512, KeptBeside);
      AppendAscii(text, 512, " in \"");
      AppendToPath(text, 512, KeptFolder);
      AppendAscii(text, 512, "\"");
    }
    AppendAscii(text, 512, ".");
  }
  ShowMessage(window, text, SETUP_CAPTION, MB_OK);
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

  Installing = 1;
  EnableChoices(FALSE);
  SetFocus(CancelButton);
  DWORD installed = RunInstall(window, folder, IsTicked(EmojiCheckBox), IsTicked(ShortcutsCheckBox),
                               IsTicked(NoRegistryCheckBox), IsTicked(UngoogledCheckBox), IsTicked(ClassicCheckBox));
  HeapFree(GetProcessHeap(), 0, folder);
  if (installed == 1) {
    ShowCompleted(window);
    PostQuitMessage(0);
    return;
  }
  // Cancelled during the copy: the program ends as Cancel ends it.
  if (CopyCancelled) {
    EndProgram();
    return;
  }
  // RunInstall has said what failed; every choice stays for another try.
  Installing = 0;
  EnableChoices(TRUE);
  SetFocus(FolderEdit);
}

// Before and during the copy Cancel ends the program, after the question;
// once the copy is over the installation runs to its end. One question at a
// time: Cancel pressed again while it is open asks nothing more.
static void Cancel(HWND window) {
  if ((Installing && !Copying) || Asking) return;
  Asking = 1;
  int answer = ShowSetupMessage(window, "Would you like to cancel Kestrova Setup?", MB_YESNO);
  Asking = 0;
  if (answer != IDYES) return;
  // The copy stops, deletes what it staged, and the installation ends.
  if (Installing) {
    CopyCancelled = 1;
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
