// The setup window: its controls as laid out, the option and scope rules, OK
// running the installation with the progress bar, Cancel, closing, the item
// moved out of the temp folder, and the whole program driven as a user would.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "common/log.h"
#include "support/shell_link_file.h"
#include "support/window_fixture.h"
#include "support/refusals.h"

namespace {

using test::Click;
using test::Script;
using test::SetupWindowTest;
using test::Type;

const wchar_t kDefaultFolder[] = L"C:\\Program Files\\Kestrova";
using test::kCancelQuestion;
using test::kSuccess;

struct ControlRow {
  const wchar_t *className;
  const wchar_t *text;  // null: the folder field, checked on its own
  DWORD style;
  int x, y, width, height;
  int id;
  bool enabled;
  bool checked;
  bool font;
};

const ControlRow kLayout[] = {
    {L"STATIC", L"Specify the location of the Kestrova folder.", 0x50000000, 10, 10, 300, 25, 1001, true, false, true},
    {L"EDIT", nullptr, 0x50810080, 10, 50, 350, 25, 1001, true, false, true},
    {L"BUTTON", L"Install Noto Emoji font", 0x50010002, 10, 90, 200, 25, 1002, true, false, true},
    {L"BUTTON", L"Create shortcuts for Kestrova", 0x50010002, 10, 120, 300, 25, 1003, true, false, true},
    {L"BUTTON", L"Install without modifying the registry", 0x50010002, 10, 150, 300, 25, 1004, true, false, true},
    {L"BUTTON", L"Enable Ungoogled Kestrova mode in shortcut", 0x58010002, 10, 180, 300, 25, 1005, false, false, true},
    {L"BUTTON", L"Enable classic v60 interface mode in shortcut", 0x58010002, 10, 210, 300, 25, 1009, false, false,
     true},
    {L"BUTTON", L"Install for the current user", 0x50030009, 10, 240, 300, 25, 1010, true, true, true},
    {L"BUTTON", L"Install for all users", 0x50000009, 10, 270, 300, 25, 1011, true, false, true},
    {L"BUTTON", L"OK", 0x50030001, 90, 340, 100, 25, 1006, true, false, true},
    {L"BUTTON", L"Cancel", 0x50010000, 220, 340, 100, 25, 1007, true, false, true},
    {L"msctls_progress32", L"", 0x50000000, 10, 310, 300, 20, 1008, true, false, false},
};

TEST_F(SetupWindowTest, TheWindowHoldsItsTwelveControlsAsLaidOut) {
  ASSERT_NE(OpenWindow(), nullptr);
  host::WindowInfo window = Describe(window_);
  EXPECT_EQ(window.className, L"MyWindowClass");
  EXPECT_EQ(window.text, L"Kestrova Setup");
  EXPECT_EQ(window.style, 0x90C80000u);
  EXPECT_EQ(std::vector<int>({window.x, window.y, window.width, window.height}),
            std::vector<int>({100, 100, 400, 480}));

  std::vector<HWND> controls = Controls();
  ASSERT_EQ(controls.size(), std::size(kLayout));
  ASSERT_NE(ControlFont, nullptr);
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlRow &row = kLayout[i];
    host::WindowInfo c = Describe(controls[i]);
    std::string label = "control " + std::to_string(i + 1);
    EXPECT_EQ(c.className, row.className) << label;
    if (row.text) {
      EXPECT_EQ(c.text, row.text) << label;
    }
    EXPECT_EQ(c.style, row.style) << label;
    EXPECT_EQ(std::vector<int>({c.x, c.y, c.width, c.height}), std::vector<int>({row.x, row.y, row.width, row.height}))
        << label;
    EXPECT_EQ(c.id, row.id) << label;
    EXPECT_EQ(c.parent, window_) << label;
    EXPECT_EQ(c.enabled, row.enabled) << label;
    EXPECT_EQ(c.check == BST_CHECKED, row.checked) << label;
    EXPECT_EQ(c.font, row.font ? ControlFont : nullptr) << label;
  }
  EXPECT_EQ(FieldText(), kDefaultFolder);

  // The handles the handlers and the install procedure use.
  const HWND kept[] = {FolderEdit,        EmojiCheckBox,   ShortcutsCheckBox, NoRegistryCheckBox,
                       UngoogledCheckBox, ClassicCheckBox, CurrentUserRadio,  AllUsersRadio};
  for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(kept[i], controls[i + 1]) << "handle " << i;
  EXPECT_EQ(ProgressBar, controls[11]);
  EXPECT_EQ(Describe(ProgressBar).position, 0);
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0}));
  EXPECT_EQ(host::LiveFonts(), 1);
  EXPECT_TRUE(host::ShownBoxes().empty());
  EXPECT_FALSE(host::QuitPosted());
}

// The layout at each display scale, as the program makes it: the window's
// place and size, the font's height, and each control's place and size in the
// order they are made (label, folder field, the five boxes, the two scope
// buttons, OK, Cancel, the progress bar). At 96 DPI it is the layout above;
// elsewhere each length is scaled and rounded to the nearest pixel, a half up.
struct Scale {
  int dpi;
  std::vector<int> window;
  int font;
  std::vector<std::vector<int>> controls;
};
const Scale kScales[] = {
    {96,
     {100, 100, 400, 480},
     14,
     {{10, 10, 300, 25},
      {10, 50, 350, 25},
      {10, 90, 200, 25},
      {10, 120, 300, 25},
      {10, 150, 300, 25},
      {10, 180, 300, 25},
      {10, 210, 300, 25},
      {10, 240, 300, 25},
      {10, 270, 300, 25},
      {90, 340, 100, 25},
      {220, 340, 100, 25},
      {10, 310, 300, 20}}},
    {120,
     {125, 125, 500, 600},
     18,
     {{13, 13, 375, 31},
      {13, 63, 438, 31},
      {13, 113, 250, 31},
      {13, 150, 375, 31},
      {13, 188, 375, 31},
      {13, 225, 375, 31},
      {13, 263, 375, 31},
      {13, 300, 375, 31},
      {13, 338, 375, 31},
      {113, 425, 125, 31},
      {275, 425, 125, 31},
      {13, 388, 375, 25}}},
    {144,
     {150, 150, 600, 720},
     21,
     {{15, 15, 450, 38},
      {15, 75, 525, 38},
      {15, 135, 300, 38},
      {15, 180, 450, 38},
      {15, 225, 450, 38},
      {15, 270, 450, 38},
      {15, 315, 450, 38},
      {15, 360, 450, 38},
      {15, 405, 450, 38},
      {135, 510, 150, 38},
      {330, 510, 150, 38},
      {15, 465, 450, 30}}},
    {192,
     {200, 200, 800, 960},
     28,
     {{20, 20, 600, 50},
      {20, 100, 700, 50},
      {20, 180, 400, 50},
      {20, 240, 600, 50},
      {20, 300, 600, 50},
      {20, 360, 600, 50},
      {20, 420, 600, 50},
      {20, 480, 600, 50},
      {20, 540, 600, 50},
      {180, 680, 200, 50},
      {440, 680, 200, 50},
      {20, 620, 600, 40}}},
};

std::vector<int> Rectangle(const host::WindowInfo &w) { return {w.x, w.y, w.width, w.height}; }

// The whole program opens its window, as a user starts it on a display of
// that scale (the host has no screen, so the loop ends at once).
TEST_F(SetupWindowTest, TheWindowItsControlsAndItsFontScaleWithTheDisplay) {
  for (const Scale &scale : kScales) {
    SCOPED_TRACE("at " + std::to_string(scale.dpi) + " DPI");
    FreshMachine();
    host::SetDisplayDpi(scale.dpi);
    ASSERT_EQ(RunProgram({}), 0);
    HWND window = host::FindTopLevelWindow(L"MyWindowClass");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Rectangle(Describe(window)), scale.window);
    std::vector<HWND> controls = host::ChildWindows(window);
    ASSERT_EQ(controls.size(), scale.controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
      host::WindowInfo c = Describe(controls[i]);
      EXPECT_EQ(Rectangle(c), scale.controls[i]) << "control " << i + 1 << " (" << test::Narrow(c.text) << ")";
      // Every control but the progress bar shows its text in the one font.
      EXPECT_EQ(c.font, i + 1 < controls.size() ? Describe(controls[0]).font : nullptr) << "control " << i + 1;
    }
    host::FontInfo font{};
    ASSERT_TRUE(host::DescribeFont(Describe(controls[0]).font, &font));
    EXPECT_EQ(font.height, scale.font);
    EXPECT_EQ(font.face, L"Tahoma");
    // The screen's device context, read twice (window and controls), is given back.
    EXPECT_EQ(host::ScreenDcsTaken(), 0);
  }
}

// Without the screen's device context there is no DPI to read: the window
// keeps the layout of 96 DPI rather than collapse.
TEST_F(SetupWindowTest, WithoutTheScreensContextTheLayoutStaysAt96Dpi) {
  host::SetDisplayDpi(192);
  host::FailCall("GetDC", 0, 0);
  ASSERT_EQ(RunProgram({}), 0);
  HWND window = host::FindTopLevelWindow(L"MyWindowClass");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Rectangle(Describe(window)), kScales[0].window);
  std::vector<HWND> controls = host::ChildWindows(window);
  ASSERT_EQ(controls.size(), kScales[0].controls.size());
  for (size_t i = 0; i < controls.size(); ++i)
    EXPECT_EQ(Rectangle(Describe(controls[i])), kScales[0].controls[i]) << "control " << i + 1;
  host::FontInfo font{};
  ASSERT_TRUE(host::DescribeFont(Describe(controls[0]).font, &font));
  EXPECT_EQ(font.height, 14);
}

// The title bar and the taskbar show the program's own icon: the class has
// the first icon group of the program's resources.
TEST_F(SetupWindowTest, TheWindowsClassCarriesTheProgramsIcon) {
  ASSERT_EQ(RunProgram({}), 0);
  HWND window = host::FindTopLevelWindow(L"MyWindowClass");
  ASSERT_NE(window, nullptr);
  HINSTANCE module = nullptr;
  int number = 0;
  ASSERT_TRUE(host::DescribeIcon(Describe(window).classIcon, &module, &number));
  EXPECT_NE(module, nullptr);  // the program's, not the system's
  EXPECT_EQ(number, 1);
}

TEST_F(SetupWindowTest, TheModeBoxesAreOfferedExactlyWhileShortcutsAreTicked) {
  OpenWindow();
  // Disabled boxes do not react to clicks.
  host::ClickButton(UngoogledCheckBox);
  host::ClickButton(ClassicCheckBox);
  EXPECT_FALSE(Ticked(UngoogledCheckBox));
  EXPECT_FALSE(Ticked(ClassicCheckBox));

  host::ClickButton(ShortcutsCheckBox);
  EXPECT_TRUE(Ticked(ShortcutsCheckBox));
  EXPECT_TRUE(Enabled(UngoogledCheckBox));
  EXPECT_TRUE(Enabled(ClassicCheckBox));
  host::ClickButton(UngoogledCheckBox);
  host::ClickButton(ClassicCheckBox);
  EXPECT_TRUE(Ticked(UngoogledCheckBox));
  EXPECT_TRUE(Ticked(ClassicCheckBox));

  // Unticking shortcuts drops the ungoogled mode; the classic mark stays, greyed.
  host::ClickButton(ShortcutsCheckBox);
  EXPECT_FALSE(Ticked(ShortcutsCheckBox));
  EXPECT_FALSE(Enabled(UngoogledCheckBox));
  EXPECT_FALSE(Enabled(ClassicCheckBox));
  EXPECT_FALSE(Ticked(UngoogledCheckBox));
  EXPECT_TRUE(Ticked(ClassicCheckBox));
  EXPECT_EQ(Describe(ClassicCheckBox).style, 0x58010002u);

  host::ClickButton(ShortcutsCheckBox);
  EXPECT_TRUE(Enabled(UngoogledCheckBox));
  EXPECT_TRUE(Enabled(ClassicCheckBox));
  EXPECT_FALSE(Ticked(UngoogledCheckBox));
  EXPECT_TRUE(Ticked(ClassicCheckBox));
}

// What the boxes show is what the links get: the boxes as the user leaves
// them when OK is clicked, read back from both saved links.
TEST_F(SetupWindowTest, TheModeBoxesReachBothLinksAsTheirArguments) {
  const std::wstring both = std::wstring(test::kUngoogledArguments) + L" " + test::kClassicArguments;
  const struct {
    const char *what;
    std::vector<int> clicks;
    bool links;
    std::wstring arguments;
    bool allUsers;
  } kCases[] = {
      {"shortcuts alone", {IDC_SHORTCUTS}, true, L"", false},
      {"the ungoogled mode", {IDC_SHORTCUTS, IDC_UNGOOGLED}, true, test::kUngoogledArguments, false},
      {"the classic mode", {IDC_SHORTCUTS, IDC_CLASSIC}, true, test::kClassicArguments, false},
      {"both modes, whichever is ticked first", {IDC_SHORTCUTS, IDC_CLASSIC, IDC_UNGOOGLED}, true, both, false},
      {"a mode ticked and unticked again",
       {IDC_SHORTCUTS, IDC_UNGOOGLED, IDC_CLASSIC, IDC_UNGOOGLED},
       true,
       test::kClassicArguments,
       false},
      {"modes clicked before shortcuts stay off", {IDC_UNGOOGLED, IDC_CLASSIC, IDC_SHORTCUTS}, true, L"", false},
      {"shortcuts off and on again keep the classic mode alone",
       {IDC_SHORTCUTS, IDC_UNGOOGLED, IDC_CLASSIC, IDC_SHORTCUTS, IDC_SHORTCUTS},
       true,
       test::kClassicArguments,
       false},
      {"a classic mark left without shortcuts makes no link",
       {IDC_SHORTCUTS, IDC_CLASSIC, IDC_SHORTCUTS},
       false,
       L"",
       false},
      {"both modes for all users", {IDC_ALL_USERS, IDC_SHORTCUTS, IDC_UNGOOGLED, IDC_CLASSIC}, true, both, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    OpenWindow();
    host::TypeText(FolderEdit, L"C:\\K");
    for (int id : c.clicks) host::ClickButton(Button(id));
    host::ClickButton(Button(IDC_OK));
    ASSERT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
    const int desktop = c.allUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY;
    const int programs = c.allUsers ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
    for (int folder : {desktop, programs}) {
      std::wstring path = KnownFolder(folder) + L"\\Kestrova.lnk";
      SCOPED_TRACE(test::Narrow(path));
      if (!c.links) {
        EXPECT_FALSE(test::Exists(path));
        continue;
      }
      test::ShellLinkFile link;
      std::string why;
      ASSERT_TRUE(test::ReadShellLink(path, &link, &why)) << why;
      EXPECT_EQ(link.target, L"C:\\K\\chrome.exe");
      EXPECT_EQ(link.arguments, c.arguments);
    }
  }
}

TEST_F(SetupWindowTest, TheOtherBoxesToggleOnEveryCommand) {
  OpenWindow();
  for (HWND box : {EmojiCheckBox, NoRegistryCheckBox}) {
    host::ClickButton(box);
    EXPECT_TRUE(Ticked(box));
    host::ClickButton(box);
    EXPECT_FALSE(Ticked(box));
    // A command carrying the box's id toggles it whatever its notification.
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(Describe(box).id, BN_DOUBLECLICKED), reinterpret_cast<LPARAM>(box));
    EXPECT_TRUE(Ticked(box));
  }
  // Ids without a handler change nothing.
  for (int id : {1001, 1008, 1012, 0}) SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  EXPECT_FALSE(host::QuitPosted());
  EXPECT_TRUE(host::ShownBoxes().empty());
}

TEST_F(SetupWindowTest, TheScopeButtonsChooseOneScope) {
  OpenWindow();
  struct Step {
    HWND *button;
    WORD code;
    bool currentUser;  // which button shows as selected afterwards: OK installs for it
  };
  const Step kSteps[] = {
      {&AllUsersRadio, BN_CLICKED, false},
      {&AllUsersRadio, BN_CLICKED, false},           // the selected one again: no change
      {&CurrentUserRadio, BN_DOUBLECLICKED, false},  // a double click is not a choice
      {&CurrentUserRadio, BN_CLICKED, true},
      {&AllUsersRadio, BN_DOUBLECLICKED, true},
  };
  for (const auto &step : kSteps) {
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(Describe(*step.button).id, step.code),
                 reinterpret_cast<LPARAM>(*step.button));
    EXPECT_EQ(Ticked(CurrentUserRadio), step.currentUser);
    EXPECT_EQ(Ticked(AllUsersRadio), !step.currentUser);
  }
}

// Where no installation is registered, the folder proposed is one the user
// may write to: Program Files only for whoever may install for all users,
// else the user's own folder; the scope buttons carry a proposal the user
// has not typed over along.
TEST_F(SetupWindowTest, TheProposedFolderIsOneTheUserMayWriteTo) {
  const std::wstring programFiles = L"C:\\Program Files\\Kestrova";
  const std::wstring own = KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Kestrova";
  const struct {
    const char *what;
    bool administrator;
    DWORD perUser;  // the scope the window starts with
    std::wstring first, allUsers, currentUser;
  } kCases[] = {
      {"a standard user", false, 1, own, programFiles, own},
      {"an administrator (elevated)", true, 1, programFiles, programFiles, programFiles},
      {"a standard user after --system-level", false, 0, programFiles, programFiles, own},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    host::SetAdministrator(c.administrator);
    OpenWindow(c.perUser);
    EXPECT_EQ(FieldText(), c.first);
    host::ClickButton(AllUsersRadio);
    EXPECT_EQ(FieldText(), c.allUsers);
    host::ClickButton(CurrentUserRadio);
    EXPECT_EQ(FieldText(), c.currentUser);
    // What the user typed stays, whatever the scope.
    SetWindowTextW(FolderEdit, L"C:\\Mine");
    host::ClickButton(AllUsersRadio);
    host::ClickButton(CurrentUserRadio);
    EXPECT_EQ(FieldText(), L"C:\\Mine");
    DestroyWindow(window_);
  }
  // The folder of an earlier installation stays too.
  FreshMachine();
  host::SetAdministrator(false);
  ASSERT_EQ(Install(L"C:\\Earlier"), 1u);
  OpenWindow();
  EXPECT_EQ(FieldText(), L"C:\\Earlier");
  host::ClickButton(AllUsersRadio);
  EXPECT_EQ(FieldText(), L"C:\\Earlier");
}

// A standard user's first click, on OK, installs.
TEST_F(SetupWindowTest, AStandardUserInstallsIntoTheProposedFolderWithoutTyping) {
  host::SetAdministrator(false);
  host::SetUserDriver(Script({Click(IDC_OK)}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_TRUE(HoldsPayload(KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Kestrova"));
}

TEST_F(SetupWindowTest, AnAllUsersStartShowsAllUsersSelected) {
  // As after "--system-level" without "--silent": the buttons show the scope
  // that OK will install for.
  OpenWindow(0);
  EXPECT_FALSE(Ticked(CurrentUserRadio));
  EXPECT_TRUE(Ticked(AllUsersRadio));
  host::ClickButton(CurrentUserRadio);
  EXPECT_TRUE(Ticked(CurrentUserRadio));
  EXPECT_FALSE(Ticked(AllUsersRadio));
}

TEST_F(SetupWindowTest, OkInstallsWithTheChosenOptionsAndEndsTheLoop) {
  OpenWindow();
  host::TypeText(FolderEdit, L"C:\\K");
  host::ClickButton(ShortcutsCheckBox);
  host::ClickButton(EmojiCheckBox);
  host::ClickButton(Button(IDC_OK));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_TRUE(test::Exists(L"C:\\Windows\\Fonts\\NotoEmoji.ttf"));
  // Every position in order, the first being the bar's own at creation.
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0, 10, 50, 70, 85, 100}));

  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  const host::ShownBox &box = host::ShownBoxes()[0];
  EXPECT_EQ(box.owner, window_);
  EXPECT_EQ(box.caption, L"Kestrova Setup");
  EXPECT_EQ(box.text, kSuccess);
  EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
  int code = -1;
  EXPECT_TRUE(host::QuitPosted(&code));
  EXPECT_EQ(code, 0);
  // The process ends with the loop; the window and its font are left to it.
  host::WindowInfo info;
  EXPECT_TRUE(host::DescribeWindow(window_, &info));
  EXPECT_EQ(host::LiveFonts(), 1);
}

TEST_F(SetupWindowTest, TheRegistryBoxKeepsTheRegistryAsItWas) {
  OpenWindow();
  host::TypeText(FolderEdit, L"C:\\K");
  host::ClickButton(NoRegistryCheckBox);
  std::string before = host::RegistryText();
  host::ClickButton(Button(IDC_OK));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_EQ(host::RegistryText(), before);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
}

TEST_F(SetupWindowTest, AFailedInstallKeepsTheWindowAndItsChoicesForAnotherTry) {
  test::MakeFolder(L"C:\\Mine");
  test::WriteFile(L"C:\\Mine\\letter.txt", "keep me");
  OpenWindow();
  host::TypeText(FolderEdit, L"C:\\Mine");
  host::ClickButton(ShortcutsCheckBox);
  host::ClickButton(Button(IDC_OK));
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].owner, window_);
  EXPECT_NE(host::ShownBoxes()[0].text.find(L"C:\\Mine"), std::wstring::npos);
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0, 10, 0}));
  EXPECT_FALSE(host::QuitPosted());
  EXPECT_EQ(FieldText(), L"C:\\Mine");
  EXPECT_TRUE(Ticked(ShortcutsCheckBox));
  EXPECT_TRUE(Enabled(UngoogledCheckBox));
  EXPECT_TRUE(test::Exists(L"C:\\Mine\\letter.txt"));

  // A second OK runs the whole installation again with the current choices.
  host::ClearShownBoxes();
  host::TypeText(FolderEdit, L"C:\\K");
  host::ClickButton(Button(IDC_OK));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0, 10, 0, 10, 50, 70, 85, 100}));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_TRUE(host::QuitPosted());
}

TEST_F(SetupWindowTest, TheFolderTextReachesTheInstallExactlyAsTyped) {
  const std::wstring tooLong = L"C:\\" + std::wstring(597, L'a');
  const struct {
    std::wstring typed;
    std::wstring says;  // the whole message
  } kCases[] = {
      {L"", test::Refusal(test::Refused::kNoFolder, L"")},
      {L"Kestrova", test::Refusal(test::Refused::kNotFull, L"Kestrova")},
      // Not trimmed.
      {L" C:\\K", test::Refusal(test::Refused::kNotFull, L" C:\\K")},
      // Not cut to fit anything: the install sees all 300 characters.
      {tooLong, test::Refusal(test::Refused::kTooLong, tooLong.substr(0, 520) + L"...")},
  };
  OpenWindow();
  for (const auto &c : kCases) {
    SCOPED_TRACE(test::Narrow(c.typed));
    host::ClearShownBoxes();
    host::TypeText(FolderEdit, c.typed);
    host::ClickButton(Button(IDC_OK));
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    EXPECT_EQ(host::ShownBoxes()[0].text, c.says);
    EXPECT_EQ(host::ShownBoxes()[0].owner, window_);
    EXPECT_FALSE(host::QuitPosted());
  }
}

TEST_F(SetupWindowTest, NoMemoryForTheFolderTextMakesOkDoNothing) {
  OpenWindow();
  host::TypeText(FolderEdit, L"C:\\K");
  host::ClearFaults();
  host::FailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  host::ClickButton(Button(IDC_OK));
  EXPECT_TRUE(host::ShownBoxes().empty());
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0}));
  EXPECT_FALSE(test::Exists(L"C:\\K"));
  EXPECT_FALSE(host::QuitPosted());
  // The next click has the memory.
  host::ClickButton(Button(IDC_OK));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(SetupWindowTest, CancelAsksFirstAndNoKeepsTheWindow) {
  OpenWindow();
  host::ScriptAnswers({IDNO});
  host::ClickButton(Button(IDC_CANCEL));
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  const host::ShownBox &box = host::ShownBoxes()[0];
  EXPECT_EQ(box.owner, window_);
  EXPECT_EQ(box.caption, L"Kestrova Setup");
  EXPECT_EQ(box.text, kCancelQuestion);
  EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO));
  EXPECT_FALSE(host::QuitPosted());
  EXPECT_EQ(host::LiveFonts(), 1);

  host::ScriptAnswers({IDYES});
  host::ClickButton(Button(IDC_CANCEL));
  int code = -1;
  EXPECT_TRUE(host::QuitPosted(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host::LiveFonts(), 0);
  EXPECT_FALSE(test::Exists(L"C:\\Program Files\\Kestrova\\chrome.exe"));
  // Should the window still end, its font is not deleted a second time.
  EXPECT_EQ(ControlFont, nullptr);
  DestroyWindow(window_);
  EXPECT_EQ(host::LiveFonts(), 0);
}

TEST_F(SetupWindowTest, ClosingTheWindowAsksNothingAndEndsTheLoop) {
  OpenWindow();
  SendMessageW(window_, WM_CLOSE, 0, 0);
  host::WindowInfo info;
  EXPECT_FALSE(host::DescribeWindow(window_, &info));
  EXPECT_TRUE(host::ShownBoxes().empty());
  int code = -1;
  EXPECT_TRUE(host::QuitPosted(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host::LiveFonts(), 0);
  EXPECT_EQ(ProgressBar, nullptr);
}

// --- The item moved out of the temp folder ---------------------------------------

class TempItemTest : public SetupWindowTest {
 protected:
  std::wstring Temp() {
    WCHAR path[MAX_PATH] = {0};
    GetTempPathW(MAX_PATH, path);
    return path;  // ends with a backslash
  }
  std::wstring AppData() { return KnownFolder(CSIDL_APPDATA); }
};

TEST_F(TempItemTest, TheTempItemMovesToTheApplicationDataFolder) {
  struct Case {
    const char *what;
    bool folderInTemp, fileInTemp, inAppData;
    const char *expectInAppData;  // content of AppData\Kestrova\x or the file itself
    bool tempKept;
    const char *logged;  // the log's line, after "temp-folder move: "; null: what moved where
  };
  const Case kCases[] = {
      {"a folder", true, false, false, "from temp", false, nullptr},
      {"a file", false, true, false, "from temp", false, nullptr},
      {"one already in application data is not replaced", true, false, true, "already there", true,
       "failed, Win32 error code 183"},
      {"nothing to move", false, false, false, nullptr, false, "nothing to move"},
  };
  for (const auto &c : kCases) {
    test::RemoveTree(Temp() + L"Kestrova");
    test::RemoveTree(AppData() + L"\\Kestrova");
    if (c.folderInTemp) {
      test::MakeFolder(Temp() + L"Kestrova");
      test::WriteFile(Temp() + L"Kestrova\\x", "from temp");
    }
    if (c.fileInTemp) test::WriteFile(Temp() + L"Kestrova", "from temp");
    if (c.inAppData) {
      test::MakeFolder(AppData() + L"\\Kestrova");
      test::WriteFile(AppData() + L"\\Kestrova\\x", "already there");
    }
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    ASSERT_NE(OpenWindow(), nullptr) << c.what;
    CloseLog();
    const std::string logged = c.logged ? c.logged : "moved to: " + test::Narrow(AppData()) + "\\Kestrova";
    EXPECT_EQ(test::LogLines(L"C:\\setup.log"), std::vector<std::string>{"temp-folder move: " + logged}) << c.what;
    std::string content;
    std::wstring moved = AppData() + L"\\Kestrova" + (c.fileInTemp ? L"" : L"\\x");
    if (c.expectInAppData) {
      EXPECT_TRUE(test::ReadFile(moved, &content)) << c.what;
      EXPECT_EQ(content, c.expectInAppData) << c.what;
    } else {
      EXPECT_FALSE(test::Exists(AppData() + L"\\Kestrova")) << c.what;
    }
    EXPECT_EQ(test::Exists(Temp() + L"Kestrova"), c.tempKept) << c.what;
    DestroyWindow(window_);
  }
}

// Started in the temp folder, the item there is the payload itself: the
// move would take it away, and OK would then find nothing to copy. Started
// in the item, or in a folder above the temp folder, the same: the item
// stays where the installer was started from.
TEST_F(TempItemTest, TheInstallersOwnFilesStayInTheTempFolder) {
  const std::wstring temp = Temp().substr(0, Temp().size() - 1);
  for (const std::wstring &working :
       {temp, temp + L"\\Kestrova", temp + L"\\Kestrova\\locales", std::wstring(L"C:\\")}) {
    SCOPED_TRACE(test::Narrow(working));
    FreshMachine();
    MakePayload(temp);
    ASSERT_TRUE(host::SetCurrentDirectoryTo(working));
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    ASSERT_NE(OpenWindow(), nullptr);
    CloseLog();
    EXPECT_EQ(test::LogLines(L"C:\\setup.log"),
              std::vector<std::string>{"temp-folder move: not done, as Kestrova Setup was started there"});
    EXPECT_TRUE(test::Exists(temp + L"\\Kestrova\\chrome.exe"));
    EXPECT_FALSE(test::Exists(AppData() + L"\\Kestrova"));
    DestroyWindow(window_);
  }
  // Started in the temp folder, the window installs from it.
  ASSERT_TRUE(host::SetCurrentDirectoryTo(temp));
  ASSERT_NE(OpenWindow(), nullptr);
  host::TypeText(FolderEdit, L"C:\\K");
  host::ClearShownBoxes();
  host::ClickButton(Button(IDC_OK));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Kestrova setup has successfully completed."});
  EXPECT_TRUE(HoldsPayload(L"C:\\K", temp + L"\\Kestrova"));
}

TEST_F(TempItemTest, NothingMovesWhenAFolderIsUnknown) {
  // Without the temp folder "\Kestrova" would name C:\Kestrova; without the
  // application-data folder the item would land there.
  test::MakeFolder(L"C:\\Kestrova");
  test::WriteFile(L"C:\\Kestrova\\mine.txt", "mine");
  test::MakeFolder(Temp() + L"Kestrova");
  for (const char *call : {"GetTempPathW", "SHGetFolderPathW"}) {
    host::ClearFaults();
    host::FailCall(call, 1, host::RealisticError(call));
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    ASSERT_NE(OpenWindow(), nullptr) << call;
    CloseLog();
    host::ClearFaults();
    EXPECT_EQ(test::LogLines(L"C:\\setup.log"),
              std::vector<std::string>{"temp-folder move: not done, as a folder is unknown"})
        << call;
    EXPECT_TRUE(test::Exists(L"C:\\Kestrova\\mine.txt")) << call;
    EXPECT_TRUE(test::Exists(Temp() + L"Kestrova")) << call;
    EXPECT_FALSE(test::Exists(AppData() + L"\\Kestrova")) << call;
    EXPECT_EQ(FieldText(), kDefaultFolder) << call;
    DestroyWindow(window_);
  }
}

// The item moves only by its whole name, within 260 characters: a user name
// the old cut at 130 characters stopped moves it; one so long that
// "\Kestrova" no longer fits after the temp folder moves nothing, not even
// an item at the name cut short, and the log says why.
TEST_F(TempItemTest, TheItemMovesByItsWholeNameOrNotAtAll) {
  for (size_t userLength : {93, 222}) {
    SCOPED_TRACE(userLength);
    test::UserNamed user(std::string(userLength, 'u'));
    FreshMachine();
    const std::wstring temp = Temp();
    const bool fits = temp.size() + 9 < MAX_PATH;
    ASSERT_EQ(fits, userLength == 93);
    ASSERT_LT(AppData().size() + 9, static_cast<size_t>(MAX_PATH));
    test::WriteFile(temp + L"Kestro", "the user's own");
    // Beyond 259 characters only the host's own file functions reach it.
    std::string hostTemp;
    ASSERT_TRUE(host::MapPath(temp, &hostTemp));
    std::ofstream(hostTemp + "/Kestrova") << "the item";
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    ASSERT_NE(OpenWindow(), nullptr);
    CloseLog();
    DestroyWindow(window_);
    EXPECT_TRUE(test::Exists(temp + L"Kestro"));
    EXPECT_EQ(std::ifstream(hostTemp + "/Kestrova").good(), !fits);
    std::string moved;
    EXPECT_EQ(test::ReadFile(AppData() + L"\\Kestrova", &moved), fits);
    EXPECT_EQ(test::IsFolder(AppData() + L"\\Kestrova"), false);
    const std::string logged =
        fits ? "temp-folder move: moved to: " + test::Narrow(AppData()) + "\\Kestrova"
             : "temp-folder move: not done, as the folder makes the path too long: " + test::Narrow(temp);
    EXPECT_EQ(test::LogLines(L"C:\\setup.log"), std::vector<std::string>{logged});
  }
}

// Long folders, each where one of the paths an install composes would have
// been cut: every path is made whole, below 260 characters, or not at all.
// What the old cut at 130 characters lost is whole now; a path that would
// pass 259 characters is not made, the log says why, and the success box
// names the step on its second line. The Start menu's folder is longer than
// the desktop's, the temp folder than the application-data folder.
TEST_F(SetupWindowTest, APathIsMadeWholeOrNotAtAllAndTheSuccessBoxSaysWhich) {
  struct Case {
    const char *what;
    size_t user, windows, target;  // lengths: the user's name, the Windows and the installation folders
    bool desktop, programs, font, moved;
    // Lines the log has; "{desktop}", "{programs}", "{windows}" and "{temp}" stand for those folders.
    std::vector<std::string> logged;
    const wchar_t *unfinished;  // the success box's second line, or null
  };
  const Case kCases[] = {
      {"folders the old cut shortened",
       60,
       112,
       200,
       true,
       true,
       true,
       true,
       {"shortcut: {programs}\\Kestrova.lnk: saved", "font: moved into the fonts folder: ok"},
       nullptr},
      {"a Start menu folder without room for the link's name",
       190,
       10,
       10,
       true,
       false,
       true,
       true,
       {"shortcut: not done, as the folder makes the path too long: {programs}"},
       L"Did not complete: shortcuts."},
      {"a Windows folder without room for the font's name",
       8,
       245,
       10,
       true,
       true,
       false,
       true,
       {"font: not done, as the folder makes the path too long: {windows}"},
       L"Did not complete: emoji font."},
      // The Start menu's folder is past 259 characters itself, which Windows
      // does not hand out; the desktop link is saved under a longer name
      // first, which Windows refuses past 259 (ERROR_FILENAME_EXCED_RANGE).
      {"a temp folder without room for the item's name",
       222,
       10,
       10,
       false,
       false,
       true,
       false,
       {"temp-folder move: not done, as the folder makes the path too long: {temp}",
        "shortcuts: a folder for a link is unknown", "shortcut: {desktop}\\Kestrova.lnk: failed, error 0x800700CE"},
       L"Did not complete: shortcuts, temp-folder move."},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    test::UserNamed user(std::string(c.user, 'u'));
    FreshMachine();
    const std::wstring windows = c.windows == 10 ? L"C:\\Windows" : L"C:\\" + std::wstring(c.windows - 3, L'w');
    host::SetWindowsFolder(windows);
    const std::wstring folder = L"C:\\" + std::wstring(c.target - 3, L'k');
    const std::wstring profile = L"C:\\Users\\" + std::wstring(c.user, L'u');
    const std::wstring desktop = profile + L"\\Desktop";
    const std::wstring programs = profile + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    WCHAR tempPath[MAX_PATH] = {0};
    ASSERT_NE(GetTempPathW(MAX_PATH, tempPath), 0u);
    const std::wstring temp = tempPath;
    std::string hostTemp;
    ASSERT_TRUE(host::MapPath(temp, &hostTemp));
    std::ofstream(hostTemp + "/Kestrova") << "the item";

    // Without the registration, whose uninstall entry keeps to 130 characters.
    host::SetUserDriver(
        Script({Click(IDC_EMOJI), Click(IDC_SHORTCUTS), Click(IDC_NO_REGISTRY), Type(folder), Click(IDC_OK)}));
    EXPECT_EQ(RunProgram({L"--log=C:\\setup.log"}), 0);
    EXPECT_TRUE(HoldsPayload(folder));
    const std::wstring box = c.unfinished ? std::wstring(kSuccess) + L"\r\n" + c.unfinished : kSuccess;
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{box});

    // Each link where it fits, starting the whole target; nothing else in
    // either folder, looked at with the host's own functions, which reach
    // past 259 characters.
    for (const auto &[linkFolder, made] : {std::pair{desktop, c.desktop}, std::pair{programs, c.programs}}) {
      // A folder Windows does not hand out may not even be there.
      std::string hostFolder;
      std::vector<std::string> names;
      if (host::MapPath(linkFolder, &hostFolder) && std::filesystem::is_directory(hostFolder))
        for (const auto &entry : std::filesystem::directory_iterator(hostFolder))
          names.push_back(entry.path().filename().string());
      EXPECT_EQ(names, made ? std::vector<std::string>{"Kestrova.lnk"} : std::vector<std::string>{})
          << test::Narrow(linkFolder);
      test::ShellLinkFile link;
      std::string why;
      if (made) {
        ASSERT_TRUE(test::ReadShellLink(linkFolder + L"\\Kestrova.lnk", &link, &why)) << why;
        EXPECT_EQ(link.target, folder + L"\\chrome.exe");
      }
    }
    // The font moved whole or not at all, and offered only where it is.
    EXPECT_EQ(test::ListFolder(windows + L"\\Fonts"),
              c.font ? std::vector<std::wstring>{L"NotoEmoji.ttf"} : std::vector<std::wstring>{});
    EXPECT_EQ(test::Exists(L"C:\\work\\NotoEmoji.ttf"), !c.font);
    EXPECT_EQ(host::SessionFonts(),
              c.font ? std::vector<std::wstring>{windows + L"\\Fonts\\NotoEmoji.ttf"} : std::vector<std::wstring>{});
    // The temp item moved whole or stayed.
    EXPECT_EQ(std::ifstream(hostTemp + "/Kestrova").good(), !c.moved);
    EXPECT_EQ(test::Exists(KnownFolder(CSIDL_APPDATA) + L"\\Kestrova"), c.moved);

    const std::vector<std::string> lines = test::LogLines(L"C:\\setup.log");
    for (std::string logged : c.logged) {
      for (const auto &[mark, path] :
           {std::pair{std::string("{desktop}"), desktop}, std::pair{std::string("{programs}"), programs},
            std::pair{std::string("{windows}"), windows}, std::pair{std::string("{temp}"), temp}})
        if (size_t at = logged.find(mark); at != std::string::npos) logged.replace(at, mark.size(), test::Narrow(path));
      EXPECT_NE(std::find(lines.begin(), lines.end(), logged), lines.end()) << logged;
    }
  }
}

// --- The whole program, driven as a user would ---------------------------------------

TEST_F(SetupWindowTest, TheProgramInstallsFromTheWindowAndExitsWithZero) {
  host::SetUserDriver(Script({Click(IDC_SHORTCUTS), Type(L"C:\\Custom"), Click(IDC_OK)}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_TRUE(HoldsPayload(L"C:\\Custom"));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0, 10, 50, 70, 85, 100}));
  EXPECT_FALSE(host::QuitPosted());  // the loop took it
}

TEST_F(SetupWindowTest, TheProgramEndsWithZeroOnCancelAndOnClose) {
  host::ScriptAnswers({IDNO, IDYES});
  host::SetUserDriver(Script({Click(IDC_CANCEL), Click(IDC_CANCEL)}));
  EXPECT_EQ(RunProgram({L"--shortcuts"}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kCancelQuestion, kCancelQuestion}));
  EXPECT_EQ(host::LiveFonts(), 0);

  FreshMachine();
  host::SetUserDriver(Script({[](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_TRUE(host::ShownBoxes().empty());
  EXPECT_EQ(host::FindTopLevelWindow(L"MyWindowClass"), nullptr);
  EXPECT_EQ(host::LiveFonts(), 0);
  EXPECT_FALSE(test::Exists(L"C:\\Program Files\\Kestrova"));
}

TEST_F(SetupWindowTest, AnAllUsersStartInstallsForAllUsersFromTheWindow) {
  bool allUsersShown = false;
  host::SetUserDriver(Script({[&](HWND) { allUsersShown = Ticked(AllUsersRadio) && !Ticked(CurrentUserRadio); },
                              Type(L"C:\\K"), Click(IDC_OK)}));
  EXPECT_EQ(RunProgram({L"--system-level"}), 0);
  EXPECT_TRUE(allUsersShown);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  // Registered for all users.
  EXPECT_TRUE(
      test::KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova"));
  EXPECT_FALSE(
      test::KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova"));
}

TEST_F(SetupWindowTest, WithoutAScreenTheHostProgramSaysSoAndExitsWithZero) {
  std::string command = std::string("cd / && KESTROVA_SETUP_ROOT=") + root_ + " timeout 60 " + KESTROVA_SETUP_BINARY +
                        " --shortcuts > " + root_ + "/out.txt 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(root_ + "/out.txt");
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("no screen"), std::string::npos) << out;
  for (const char *word : {"--silent", "--path=", "--system-level", "--shortcuts"})
    EXPECT_NE(out.find(word), std::string::npos) << word << " in: " << out;
}

// Every call the program makes from its start through WM_CREATE, a full
// install from OK and the end of the loop, failed once: no crash, exit code 0,
// success said only for a complete copy, nothing touched outside the target.
TEST_F(SetupWindowTest, EveryCallOfTheWindowedProgramCanFailSafely) {
  auto run = [&]() {
    host::SetUserDriver(Script({Click(IDC_SHORTCUTS), Click(IDC_EMOJI), Type(L"C:\\K"), Click(IDC_OK)}));
    return RunProgram({});
  };
  host::ClearFaults();
  ASSERT_EQ(run(), 0);
  ASSERT_TRUE(HoldsPayload(L"C:\\K"));
  const long calls = host::CallsMade();
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls; ++n) {
    FreshMachine();
    test::MakeFolder(L"C:\\Mine");
    test::WriteFile(L"C:\\Mine\\letter.txt", "keep me");
    host::ClearFaults();
    host::LogCalls(true);
    host::FailNthCall(n);
    int code = run();
    std::string failed = n <= static_cast<long>(host::CallLog().size()) ? host::CallLog()[n - 1] : "(none)";
    host::LogCalls(false);
    host::ClearFaults();
    std::string label = "fault " + std::to_string(n) + " in " + failed;
    EXPECT_EQ(code, 0) << label;
    std::vector<std::wstring> texts = BoxTexts();
    bool success = std::find(texts.begin(), texts.end(), kSuccess) != texts.end();
    if (success) {
      EXPECT_TRUE(HoldsPayload(L"C:\\K")) << label;
    }
    // Failing without a word is only for an OK that never ran (no button, no
    // memory for the folder text): then nothing was installed. The word
    // itself may fail to show: the one fault of the run was then the box
    // that announced a complete install.
    if (!success && failed == "MessageBoxW") {
      EXPECT_TRUE(HoldsPayload(L"C:\\K")) << label;
    } else if (!success) {
      EXPECT_TRUE(!texts.empty() || !test::Exists(L"C:\\K")) << label << ": nothing said";
    }
    EXPECT_TRUE(test::Exists(L"C:\\Mine\\letter.txt")) << label;
    EXPECT_TRUE(test::Exists(L"C:\\work\\Kestrova\\chrome.exe")) << label;
    EXPECT_LE(host::LiveFonts(), 1) << label;
  }
  std::printf("window fault sweep: %ld injected faults\n", calls);
}

}  // namespace

// Without administrator rights the all-users button's install is refused
// before anything changes, and the window stays for another try.
TEST_F(SetupWindowTest, TheAllUsersButtonWithoutRightsIsRefusedBeforeAnythingChanges) {
  wchar_t local[MAX_PATH] = {0};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
  host::SetAdministrator(false);
  OpenWindow();
  host::TypeText(FolderEdit, L"C:\\K");
  host::ClickButton(AllUsersRadio);
  std::string registry = host::RegistryText();
  host::ClickButton(Button(IDC_OK));
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].owner, window_);
  EXPECT_EQ(host::ShownBoxes()[0].text,
            L"Installing Kestrova for all users needs administrator rights. Please start Kestrova Setup as "
            L"administrator, or install for the current user into a folder of your own, for example " +
                std::wstring(local) + L"\\Kestrova, and try again.");
  EXPECT_FALSE(test::Exists(L"C:\\K"));
  EXPECT_EQ(host::RegistryText(), registry);
  EXPECT_FALSE(host::QuitPosted());
  EXPECT_EQ(host::ProgressHistory(ProgressBar), std::vector<int>({0, 10, 0}));
}

// The later steps do not stop an installation; the success box says which
// of them did not complete.
TEST_F(SetupWindowTest, TheSuccessBoxSaysWhichStepsDidNotComplete) {
  struct Case {
    const char *what;
    void (*fault)();
    const wchar_t *line;  // after the success text
  };
  const Case kCases[] = {
      {"a registry write", [] { host::FailCall("RegSetValueExW", 3, ERROR_ACCESS_DENIED); },
       L"\r\nDid not complete: registration."},
      {"the links", [] { host::FailCall("CoCreateInstance", 1, static_cast<DWORD>(E_FAIL)); },
       L"\r\nDid not complete: shortcuts."},
      {"the font and the links",
       [] {
         host::FailCall("AddFontResourceW", 1, ERROR_FILE_NOT_FOUND);
         host::FailCall("CoCreateInstance", 1, static_cast<DWORD>(E_FAIL));
       },
       L"\r\nDid not complete: emoji font, shortcuts."},
      {"nothing", [] {}, L""},
  };
  for (const auto &c : kCases) {
    FreshMachine();
    OpenWindow();
    host::TypeText(FolderEdit, L"C:\\K");
    host::ClickButton(ShortcutsCheckBox);
    host::ClickButton(EmojiCheckBox);
    c.fault();
    host::ClickButton(Button(IDC_OK));
    host::ClearFaults();
    EXPECT_TRUE(HoldsPayload(L"C:\\K")) << c.what;
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{kSuccess + std::wstring(c.line)}) << c.what;
  }
}
