// What the setup window relies on from the window functions: a top-level
// window of a registered class and the controls the setup window makes, read
// back with the calls the program makes. Checked against the host's headless
// window layer and, under Wine, against user32 and the common controls of
// the program's own manifest.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "support/test_support.h"

namespace {

const wchar_t kClass[] = L"KestrovaConformanceWindow";
const DWORD kTopLevelStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
const DWORD kChild = WS_CHILD | WS_VISIBLE;

// What reached the window procedure.
struct Seen {
  LRESULT createAnswer = 0;  // what WM_CREATE returns
  int defaultId = 0;         // what DM_GETDEFID answers; 0: the default answer
  int creates = 0;
  int destroys = 0;
  int defaultAsked = 0;
  HWND created = nullptr;
  std::vector<std::pair<int, int>> commands;  // id and notification of each WM_COMMAND
  std::vector<HWND> senders;
  std::vector<int> activations;  // WM_ACTIVATE's state, in order
};
Seen seen;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      seen.creates++;
      seen.created = window;
      return seen.createAnswer;
    case WM_COMMAND:
      seen.commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      seen.senders.push_back(reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_DESTROY: seen.destroys++; return 0;
    case WM_ACTIVATE: seen.activations.push_back(LOWORD(wParam)); break;
    case DM_GETDEFID:
      seen.defaultAsked++;
      if (seen.defaultId != 0) return MAKELONG(seen.defaultId, DC_HASDEFID);
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The commands of buttons only: Windows' edit field also tells its parent
// when it gains and loses the focus (EN_SETFOCUS, EN_KILLFOCUS).
std::vector<std::pair<int, int>> ButtonCommands() {
  std::vector<std::pair<int, int>> commands;
  for (const auto &command : seen.commands)
    if (command.second != EN_SETFOCUS && command.second != EN_KILLFOCUS) commands.push_back(command);
  return commands;
}

std::wstring TextOf(HWND window) {
  WCHAR text[512] = {0};
  int length = GetWindowTextW(window, text, 512);
  return std::wstring(text, length > 0 ? static_cast<size_t>(length) : 0);
}

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(window, message, wParam, lParam);
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PrepareEnvironment();
    seen = Seen();
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = test::ThisModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClass;
    // Once per process: the tests of one binary share their classes.
    if (RegisterClassW(&windowClass) == 0) {
      ASSERT_EQ(GetLastError(), 1410u);  // ERROR_CLASS_ALREADY_EXISTS
    }
  }
  void TearDown() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  // Hidden unless asked: under Wine each shown window costs seconds on its
  // way out, and what is read back here does not depend on it.
  HWND Open(const wchar_t *className = kClass, DWORD style = kTopLevelStyle & ~static_cast<DWORD>(WS_VISIBLE)) {
    window_ = CreateWindowExW(0, className, L"Kestrova Setup", style, 100, 100, 400, 480, nullptr, nullptr,
                              test::ThisModule(), nullptr);
    return window_;
  }
  HWND Control(const wchar_t *className, const wchar_t *text, DWORD style, int id) {
    return CreateWindowExW(0, className, text, style, 10, 10, 300, 25, window_,
                           reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
  }
  HWND window_ = nullptr;
};

TEST_F(Window, ATopLevelWindowOfARegisteredClassRunsWmCreateInside) {
  // Class names compare without regard to case, and keep the registered spelling.
  WNDCLASSW again = {};
  again.lpfnWndProc = Procedure;
  again.hInstance = test::ThisModule();
  again.lpszClassName = L"KESTROVACONFORMANCEWINDOW";
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), 1410u);  // ERROR_CLASS_ALREADY_EXISTS

  HWND window = Open(L"kestrovaconformancewindow", kTopLevelStyle);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(seen.creates, 1);
  EXPECT_EQ(seen.created, window);
  test::WindowFacts facts = test::FactsOf(window);
  EXPECT_EQ(facts.className, kClass);
  // Windows gives every top-level window WS_CLIPSIBLINGS; the host keeps the
  // style as the program asked for it.
  EXPECT_EQ(facts.style, test::HostOrWine<DWORD>(kTopLevelStyle, kTopLevelStyle | 0x04000000));
  EXPECT_EQ(facts.id, 0);
  EXPECT_EQ(TextOf(window), L"Kestrova Setup");
  EXPECT_EQ(GetWindowTextLengthW(window), 14);
  EXPECT_TRUE(IsWindowEnabled(window));
  EXPECT_TRUE(SetWindowTextW(window, L"Kestrova Setup \u2713"));
  EXPECT_EQ(TextOf(window), L"Kestrova Setup \u2713");

  HWND box = Control(L"BUTTON", L"Install Noto Emoji font", kChild | BS_CHECKBOX, 1002);
  ASSERT_NE(box, nullptr);
  // The window and its controls go together, WM_DESTROY reaching the procedure once.
  EXPECT_TRUE(DestroyWindow(window));
  window_ = nullptr;
  EXPECT_EQ(seen.destroys, 1);
  EXPECT_EQ(GetWindowTextLengthW(window), 0);
  EXPECT_FALSE(IsWindowEnabled(box));
  EXPECT_EQ(GetDlgItem(window, 1002), nullptr);
  EXPECT_FALSE(DestroyWindow(window));
  // Windows, and the host after it, call the handle invalid; Wine refuses it
  // as it refuses another thread's window.
  EXPECT_EQ(GetLastError(), test::HostOrWine<DWORD>(1400, ERROR_ACCESS_DENIED));  // ERROR_INVALID_WINDOW_HANDLE
}

// The setup window scales its layout by the screen's DPI, which a prefix or
// a sandbox as made reports as 96 (100%) both ways; the context goes back.
TEST_F(Window, TheScreensContextGivesTheDisplaysDpi) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// The window's class takes the program's icon by its number (the program's
// resources, which this test program carries too); asked again, the icon is
// the one already loaded.
TEST_F(Window, AModulesIconByNumberIsLoadedOnceAndShared) {
  HICON icon = LoadIconW(test::ThisModule(), MAKEINTRESOURCEW(1));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconW(test::ThisModule(), MAKEINTRESOURCEW(1)), icon);
}

TEST_F(Window, WmCreateAnsweringMinusOneFailsTheCreation) {
  seen.createAnswer = -1;
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(seen.creates, 1);
  // The host ends the window as DestroyWindow does, WM_DESTROY included;
  // Wine ends it without. The setup window's WM_CREATE never fails.
  EXPECT_EQ(seen.destroys, test::HostOrWine(1, 0));
}

TEST_F(Window, AnUnknownClassOrAChildWithoutParentMakesNoWindow) {
  EXPECT_EQ(Open(L"KestrovaNoSuchClass"), nullptr);
  // The host gives Windows' ERROR_CANNOT_FIND_WND_CLASS, Wine
  // ERROR_CLASS_DOES_NOT_EXIST; the program only sees that no window came.
  EXPECT_EQ(GetLastError(), test::HostOrWine<DWORD>(1407, 1411));
  EXPECT_EQ(CreateWindowExW(0, L"BUTTON", L"OK", kChild | BS_DEFPUSHBUTTON, 0, 0, 10, 10, nullptr,
                            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(1006)), nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), 1406u);  // ERROR_TLW_WITH_WSCHILD
}

// The setup window's twelve controls, made as it makes them.
struct ControlRow {
  const wchar_t *className;  // as the program passes it
  const wchar_t *text;
  DWORD style;
  int id;
  const wchar_t *reported;  // the class name Windows reports
};

const DWORD kBox = kChild | BS_CHECKBOX | WS_TABSTOP;
const ControlRow kControls[] = {
    {L"STATIC", L"Specify the location of the Kestrova folder.", kChild, 1001, L"Static"},
    {L"EDIT", nullptr, kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 1001, L"Edit"},
    {L"BUTTON", L"Install Noto Emoji font", kBox, 1002, L"Button"},
    {L"BUTTON", L"Create shortcuts for Kestrova", kBox, 1003, L"Button"},
    {L"BUTTON", L"Install without modifying the registry", kBox, 1004, L"Button"},
    {L"BUTTON", L"Enable Ungoogled Kestrova mode in shortcut", kBox | WS_DISABLED, 1005, L"Button"},
    {L"BUTTON", L"Enable classic v60 interface mode in shortcut", kBox | WS_DISABLED, 1009, L"Button"},
    {L"BUTTON", L"Install for the current user", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 1010, L"Button"},
    {L"BUTTON", L"Install for all users", kChild | BS_AUTORADIOBUTTON, 1011, L"Button"},
    {L"BUTTON", L"OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 1006, L"Button"},
    {L"BUTTON", L"Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 1007, L"Button"},
    {L"msctls_progress32", nullptr, kChild, 1008, L"msctls_progress32"},
};

void InitProgressClass() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  ASSERT_TRUE(InitCommonControlsEx(&controls));
}

TEST_F(Window, TheSetupWindowsControlsReadBackAsWindowsReportsThem) {
  InitProgressClass();
  ASSERT_NE(Open(), nullptr);
  HFONT font = CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  ASSERT_NE(font, nullptr);
  std::vector<HWND> controls;
  for (const auto &row : kControls) {
    SCOPED_TRACE(row.id);
    HWND control = Control(row.className, row.text, row.style, row.id);
    ASSERT_NE(control, nullptr);
    controls.push_back(control);
    test::WindowFacts facts = test::FactsOf(control);
    // Windows names a system control by the spelling its class was
    // registered with; the host's record keeps the name the program passed.
    EXPECT_EQ(facts.className, test::HostOrWine<std::wstring>(row.className, row.reported));
    // An edit field draws its border itself: Windows takes WS_BORDER off its
    // style, the host keeps it.
    DWORD reportedStyle =
        row.id == 1001 && row.text == nullptr ? row.style & ~static_cast<DWORD>(WS_BORDER) : row.style;
    EXPECT_EQ(facts.style, test::HostOrWine<DWORD>(row.style, reportedStyle));
    EXPECT_EQ(facts.id, row.id);
    EXPECT_EQ(TextOf(control), row.text != nullptr ? row.text : L"");
    EXPECT_EQ(GetWindowTextLengthW(control), static_cast<int>(std::wstring(row.text ? row.text : L"").size()));
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, (row.style & WS_DISABLED) == 0);
    if (std::wstring(row.className) == L"BUTTON") {
      EXPECT_EQ(Send(control, BM_GETCHECK), BST_UNCHECKED);
    }
    if (std::wstring(row.className) != L"msctls_progress32") {
      Send(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
      EXPECT_EQ(reinterpret_cast<HFONT>(Send(control, WM_GETFONT)), font);
    }
  }
  // The label and the folder field share an id: the first made is found.
  EXPECT_EQ(GetDlgItem(window_, 1001), controls[0]);
  for (size_t i = 2; i < controls.size(); ++i) EXPECT_EQ(GetDlgItem(window_, kControls[i].id), controls[i]);
  EXPECT_EQ(GetDlgItem(window_, 1012), nullptr);
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_TRUE(DeleteObject(font));
}

TEST_F(Window, CheckStatesAreSetAndReadAndAClickReportsToTheParent) {
  ASSERT_NE(Open(), nullptr);
  HWND box = Control(L"BUTTON", L"Create shortcuts for Kestrova", kChild | BS_CHECKBOX, 1003);
  HWND radio = Control(L"BUTTON", L"Install for the current user", kChild | BS_RADIOBUTTON, 1010);
  HWND disabled =
      Control(L"BUTTON", L"Enable Ungoogled Kestrova mode in shortcut", kChild | BS_CHECKBOX | WS_DISABLED, 1005);
  for (HWND button : {box, radio}) {
    Send(button, BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Send(button, BM_GETCHECK), BST_CHECKED);
  }
  // Windows lets the tab key reach a radio button while it is checked.
  EXPECT_EQ(test::FactsOf(radio).style, kChild | BS_RADIOBUTTON | WS_TABSTOP);
  for (HWND button : {box, radio}) {
    Send(button, BM_SETCHECK, BST_UNCHECKED);
    EXPECT_EQ(Send(button, BM_GETCHECK), BST_UNCHECKED);
  }
  EXPECT_EQ(test::FactsOf(radio).style, kChild | BS_RADIOBUTTON);

  // A click on a box that is not automatic only tells the parent: the
  // program sets the mark itself.
  seen.commands.clear();
  seen.senders.clear();
  Send(box, BM_CLICK);
  EXPECT_EQ(seen.commands, (std::vector<std::pair<int, int>>{{1003, BN_CLICKED}}));
  EXPECT_EQ(seen.senders, std::vector<HWND>{box});
  EXPECT_EQ(Send(box, BM_GETCHECK), BST_UNCHECKED);
  // The host's BM_CLICK is a user's click, which a disabled box does not
  // take; Wine's presses the button whatever its state. The setup window's
  // handlers do not look at the state: only the user's click keeps a greyed
  // mode box unticked.
  seen.commands.clear();
  Send(disabled, BM_CLICK);
  EXPECT_EQ(seen.commands,
            test::HostOrWine(std::vector<std::pair<int, int>>{}, std::vector<std::pair<int, int>>{{1005, BN_CLICKED}}));
}

TEST_F(Window, EnableWindowChangesTheStyleAndReportsTheStateBefore) {
  ASSERT_NE(Open(), nullptr);
  HWND box =
      Control(L"BUTTON", L"Enable classic v60 interface mode in shortcut", kChild | BS_CHECKBOX | WS_DISABLED, 1009);
  EXPECT_FALSE(IsWindowEnabled(box));
  EXPECT_NE(EnableWindow(box, TRUE), FALSE);  // it was disabled
  EXPECT_TRUE(IsWindowEnabled(box));
  EXPECT_EQ(test::FactsOf(box).style, kChild | BS_CHECKBOX);
  EXPECT_EQ(EnableWindow(box, TRUE), FALSE);
  EXPECT_EQ(EnableWindow(box, FALSE), FALSE);
  EXPECT_FALSE(IsWindowEnabled(box));
  EXPECT_EQ(test::FactsOf(box).style, kChild | BS_CHECKBOX | WS_DISABLED);
  EXPECT_NE(EnableWindow(box, FALSE), FALSE);
  // A disabled box keeps its mark.
  Send(box, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(Send(box, BM_GETCHECK), BST_CHECKED);
}

TEST_F(Window, TheProgressBarKeepsItsPositionWithinZeroToHundred) {
  InitProgressClass();
  ASSERT_NE(Open(), nullptr);
  HWND bar = Control(L"msctls_progress32", nullptr, kChild, 1008);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Send(bar, PBM_GETPOS), 0);
  const struct {
    int set, previous, position;
  } kSteps[] = {{10, 0, 10}, {50, 10, 50}, {100, 50, 100}, {0, 100, 0}, {150, 0, 100}, {-5, 100, 0}};
  for (const auto &step : kSteps) {
    SCOPED_TRACE(step.set);
    EXPECT_EQ(Send(bar, PBM_SETPOS, static_cast<WPARAM>(step.set)), step.previous);
    EXPECT_EQ(Send(bar, PBM_GETPOS), step.position);
  }
}

TEST_F(Window, AFieldsTextReadsBackWholeOrCutToTheBuffer) {
  ASSERT_NE(Open(), nullptr);
  HWND field = Control(L"EDIT", nullptr, kChild | WS_BORDER | ES_AUTOHSCROLL, 1001);
  ASSERT_NE(field, nullptr);
  const std::wstring typed = L"C:\\" + std::wstring(297, L'a');  // longer than any path
  seen.commands.clear();
  EXPECT_TRUE(SetWindowTextW(field, typed.c_str()));
  // Windows' edit field tells its parent of the new text (EN_UPDATE, then
  // EN_CHANGE); the host's does not. The setup window answers no command of
  // the field's id, which the label shares.
  const int kUpdate = 0x0400, kChange = 0x0300;
  EXPECT_EQ(seen.commands, test::HostOrWine(std::vector<std::pair<int, int>>{},
                                            std::vector<std::pair<int, int>>{{1001, kUpdate}, {1001, kChange}}));
  EXPECT_EQ(GetWindowTextLengthW(field), 300);
  std::vector<WCHAR> whole(301, L'x');
  EXPECT_EQ(GetWindowTextW(field, whole.data(), 301), 300);
  EXPECT_EQ(std::wstring(whole.data()), typed);
  WCHAR cut[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(GetWindowTextW(field, cut, 4), 3);
  EXPECT_EQ(std::wstring(cut), L"C:\\");
  const std::wstring wide = L"C:\\K\u00e9strova \u4e2d\U0001F310";
  EXPECT_TRUE(SetWindowTextW(field, wide.c_str()));
  EXPECT_EQ(TextOf(field), wide);
  EXPECT_TRUE(SetWindowTextW(field, L""));
  EXPECT_EQ(GetWindowTextLengthW(field), 0);
}

TEST_F(Window, TheCommonControlsRegisterTheProgressBarsClass) {
  INITCOMMONCONTROLSEX wrong = {sizeof wrong - 1, ICC_PROGRESS_CLASS};
  EXPECT_FALSE(InitCommonControlsEx(&wrong));
  InitProgressClass();
  ASSERT_NE(Open(), nullptr);
  EXPECT_NE(Control(L"msctls_progress32", nullptr, kChild, 1008), nullptr);
}

// A window built as the setup window is, with the keys delivered as the
// program's message loop delivers them.
class Keys : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    InitProgressClass();
    ASSERT_NE(Open(), nullptr);
    for (const auto &row : kControls) controls_.push_back(Control(row.className, row.text, row.style, row.id));
    // The current-user button is chosen, as the setup window chooses it.
    Send(Item(1010), BM_SETCHECK, BST_CHECKED);
    SetFocus(Field());
    ASSERT_EQ(GetFocus(), Field());
    seen.commands.clear();
    seen.senders.clear();
  }
  HWND Field() { return controls_[1]; }
  HWND Item(int id) { return GetDlgItem(window_, id); }
  int FocusId() { return GetFocus() == nullptr ? 0 : test::FactsOf(GetFocus()).id; }
  // The key goes down and up as the message loop hands it on: to the
  // control with the focus, or the window itself when none has it.
  void Key(WPARAM key, bool shift = false) {
    test::HoldShift(shift);
    HWND to = GetFocus() != nullptr ? GetFocus() : window_;
    MSG down = {to, WM_KEYDOWN, key, 1};
    EXPECT_TRUE(IsDialogMessageW(window_, &down));
    MSG up = {GetFocus() != nullptr ? GetFocus() : window_, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)};
    EXPECT_TRUE(IsDialogMessageW(window_, &up));
    test::HoldShift(false);
    // What the keys left in the queue (Windows' characters) goes the same way.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(window_, &message)) DispatchMessageW(&message);
  }
  bool IsDefault(int id) { return (test::FactsOf(Item(id)).style & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }
  std::vector<HWND> controls_;
};

TEST_F(Keys, TheTabKeyGoesRoundTheControlsThatTakeIt) {
  // The disabled mode boxes are passed over; of the scope buttons only the
  // chosen one is a stop; the label and the bar are none.
  const struct {
    bool shift;
    int focus;
    bool okDefault, cancelDefault;  // the push button the focus is on becomes the default one
  } kSteps[] = {
      {false, 1002, false, false}, {false, 1003, false, false}, {false, 1004, false, false},
      {false, 1010, false, false}, {false, 1006, true, false},  {false, 1007, false, true},
      {false, 1001, false, false}, {true, 1007, false, true},   {true, 1006, true, false},
      {true, 1010, false, false},  {true, 1004, false, false},
  };
  for (const auto &step : kSteps) {
    Key(VK_TAB, step.shift);
    SCOPED_TRACE(step.focus);
    EXPECT_EQ(FocusId(), step.focus);
    EXPECT_EQ(IsDefault(1006), step.okDefault);
    EXPECT_EQ(IsDefault(1007), step.cancelDefault);
  }
  EXPECT_EQ(ButtonCommands(), (std::vector<std::pair<int, int>>{}));

  // Offered again, the mode boxes are stops again; the other scope button,
  // once chosen, is the group's stop.
  EnableWindow(Item(1005), TRUE);
  Send(Item(1010), BM_SETCHECK, BST_UNCHECKED);
  Send(Item(1011), BM_SETCHECK, BST_CHECKED);
  std::vector<int> order;
  for (int i = 0; i < 5; i++) {
    Key(VK_TAB);
    order.push_back(FocusId());
  }
  EXPECT_EQ(order, (std::vector<int>{1005, 1011, 1006, 1007, 1001}));
}

TEST_F(Keys, TheArrowKeysChooseWithinTheScopeGroup) {
  SetFocus(Item(1010));
  const struct {
    WPARAM key;
    int focus;  // focused, chosen, and the only stop of the group
  } kSteps[] = {{VK_DOWN, 1011}, {VK_DOWN, 1010}, {VK_UP, 1011}, {VK_RIGHT, 1010}, {VK_LEFT, 1011}};
  for (const auto &step : kSteps) {
    seen.commands.clear();
    Key(step.key);
    SCOPED_TRACE(step.focus);
    EXPECT_EQ(FocusId(), step.focus);
    int other = step.focus == 1010 ? 1011 : 1010;
    EXPECT_EQ(Send(Item(step.focus), BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(Send(Item(other), BM_GETCHECK), BST_UNCHECKED);
    EXPECT_TRUE(test::FactsOf(Item(step.focus)).style & WS_TABSTOP);
    EXPECT_FALSE(test::FactsOf(Item(other)).style & WS_TABSTOP);
    // The parent hears of the choice, as of a click.
    EXPECT_EQ(ButtonCommands(), (std::vector<std::pair<int, int>>{{step.focus, BN_CLICKED}}));
  }
  // Elsewhere the arrow keys leave the focus where it is: an edit field
  // keeps them, and a window that is not a dialog does not move between boxes.
  for (HWND control : {Field(), Item(1003), Item(1006)}) {
    SetFocus(control);
    Key(VK_DOWN);
    EXPECT_EQ(GetFocus(), control);
  }
}

TEST_F(Keys, EnterPressesTheDefaultButtonAndEscAsksForCancel) {
  struct Case {
    const char *what;
    int defaultId;  // DM_GETDEFID's answer, 0 for none
    bool okEnabled;
    int focusId;  // where the focus is
    WPARAM key;
    std::pair<int, int> command;  // {0, 0}: nothing
    bool fromButton;              // the command carries the button's handle
  };
  const Case kCases[] = {
      {"Enter: the id the window names", 1006, true, 1001, VK_RETURN, {1006, BN_CLICKED}, true},
      {"Enter from a box", 1006, true, 1003, VK_RETURN, {1006, BN_CLICKED}, true},
      {"Enter without an answer: IDOK", 0, true, 1001, VK_RETURN, {IDOK, 0}, false},
      {"Enter on a disabled default button: nothing", 1006, false, 1001, VK_RETURN, {0, 0}, false},
      {"Enter with the focus on Cancel, which is not the default",
       1006,
       true,
       1007,
       VK_RETURN,
       {1006, BN_CLICKED},
       true},
      {"Esc: IDCANCEL", 1006, true, 1001, VK_ESCAPE, {IDCANCEL, 0}, false},
      {"Esc on a button", 1006, true, 1006, VK_ESCAPE, {IDCANCEL, 0}, false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    seen.defaultId = c.defaultId;
    EnableWindow(Item(1006), c.okEnabled);
    SetFocus(c.focusId == 1001 ? Field() : Item(c.focusId));
    seen.commands.clear();
    seen.senders.clear();
    Key(c.key);
    std::vector<std::pair<int, int>> expected;
    if (c.command.first != 0) expected.push_back(c.command);
    ASSERT_EQ(ButtonCommands(), expected);
    if (!expected.empty()) {
      EXPECT_EQ(seen.senders.back(), c.fromButton ? Item(c.command.first) : nullptr);
    }
  }
  // Once the tab key has made Cancel the default button, Enter presses it.
  EnableWindow(Item(1006), TRUE);
  SetFocus(Item(1006));
  Key(VK_TAB);
  ASSERT_EQ(FocusId(), 1007);
  seen.commands.clear();
  Key(VK_RETURN);
  EXPECT_EQ(ButtonCommands(), (std::vector<std::pair<int, int>>{{1007, BN_CLICKED}}));
}

TEST_F(Keys, TheSpaceBarPressesTheButtonWithTheFocus) {
  for (int id : {1002, 1007, 1006}) {
    SetFocus(Item(id));
    seen.commands.clear();
    Key(VK_SPACE);
    EXPECT_EQ(ButtonCommands(), (std::vector<std::pair<int, int>>{{id, BN_CLICKED}})) << id;
  }
  // A box that is not automatic only tells the parent.
  EXPECT_EQ(Send(Item(1002), BM_GETCHECK), BST_UNCHECKED);
}

TEST_F(Keys, AControlDisabledLosesTheFocusAndTheKeysThenGoToTheWindow) {
  SetFocus(Item(1006));
  EXPECT_EQ(SetFocus(Item(1007)), Item(1006));
  EnableWindow(Item(1007), FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  Key(VK_ESCAPE);
  EXPECT_EQ(ButtonCommands(), (std::vector<std::pair<int, int>>{{IDCANCEL, 0}}));
  // From nowhere the tab key starts at the first stop.
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), Field());
  EXPECT_TRUE(IsChild(window_, Field()));
  EXPECT_FALSE(IsChild(Field(), window_));
  EXPECT_FALSE(IsChild(window_, nullptr));
}

TEST_F(Window, AWindowMadeVisibleIsActiveAndItsDefaultTakesTheFocus) {
  HWND window = Open(kClass, kTopLevelStyle);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(seen.activations, std::vector<int>{WA_ACTIVE});
  EXPECT_EQ(GetFocus(), window);
}

TEST_F(Window, PeekMessageTakesWhatWaitsInOrderWithoutWaiting) {
  ASSERT_NE(Open(), nullptr);
  MSG message;
  // What waits from the window's making goes first.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PostMessageW(window_, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(window_, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 1));
  for (UINT expected : {WM_USER + 1, WM_USER + 2}) {
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, expected);
    EXPECT_EQ(message.hwnd, window_);
  }
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  // The quit message comes once, with its code.
  PostQuitMessage(7);
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
