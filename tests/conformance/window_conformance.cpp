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
  int creates = 0;
  int destroys = 0;
  HWND created = nullptr;
  std::vector<std::pair<int, int>> commands;  // id and notification of each WM_COMMAND
  std::vector<HWND> senders;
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
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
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

const ControlRow kControls[] = {
    {L"STATIC", L"Specify the location of the Kestrova folder.", kChild, 1001, L"Static"},
    {L"EDIT", nullptr, kChild | WS_BORDER | ES_AUTOHSCROLL, 1001, L"Edit"},
    {L"BUTTON", L"Install Noto Emoji font", kChild | BS_CHECKBOX, 1002, L"Button"},
    {L"BUTTON", L"Create shortcuts for Kestrova", kChild | BS_CHECKBOX, 1003, L"Button"},
    {L"BUTTON", L"Install without modifying the registry", kChild | BS_CHECKBOX, 1004, L"Button"},
    {L"BUTTON", L"Enable Ungoogled Kestrova mode in shortcut", kChild | BS_CHECKBOX | WS_DISABLED, 1005, L"Button"},
    {L"BUTTON", L"Enable classic v60 interface mode in shortcut", kChild | BS_CHECKBOX | WS_DISABLED, 1009, L"Button"},
    {L"BUTTON", L"Install for the current user", kChild | BS_RADIOBUTTON, 1010, L"Button"},
    {L"BUTTON", L"Install for all users", kChild | BS_RADIOBUTTON, 1011, L"Button"},
    {L"BUTTON", L"OK", kChild | BS_DEFPUSHBUTTON, 1006, L"Button"},
    {L"BUTTON", L"Cancel", kChild | BS_DEFPUSHBUTTON, 1007, L"Button"},
    {L"msctls_progress32", nullptr, kChild, 1008, L"msctls_progress32"},
};

TEST_F(Window, TheSetupWindowsControlsReadBackAsWindowsReportsThem) {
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
  // Windows lets the tab key reach a radio button while it is checked; the
  // host does not model the tab key.
  EXPECT_EQ(test::FactsOf(radio).style,
            test::HostOrWine<DWORD>(kChild | BS_RADIOBUTTON, kChild | BS_RADIOBUTTON | WS_TABSTOP));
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

}  // namespace
