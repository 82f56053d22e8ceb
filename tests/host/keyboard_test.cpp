// The setup window from the keyboard, through the program's own message loop:
// the focus at the start and after a message box, the tab order, the space
// bar on the boxes, the arrow keys on the scope, Enter and Esc.
#include <map>

#include "support/window_fixture.h"

namespace {

using test::Click;
using test::Press;
using test::Script;
using test::SetupWindowTest;
using test::Step;
using test::Type;
using test::Wait;

using test::kCancelQuestion;
using test::kSuccess;

class KeyboardTest : public SetupWindowTest {
 protected:
  // The control with the focus, by the name of its handle kept.
  std::string FocusName() {
    const std::map<HWND, std::string> names = {{FolderEdit, "folder"},
                                               {EmojiCheckBox, "emoji"},
                                               {ShortcutsCheckBox, "shortcuts"},
                                               {NoRegistryCheckBox, "no-registry"},
                                               {UngoogledCheckBox, "ungoogled"},
                                               {ClassicCheckBox, "classic"},
                                               {CurrentUserRadio, "current user"},
                                               {AllUsersRadio, "all users"},
                                               {CancelButton, "Cancel"},
                                               {ProgressBar, "bar"}};
    HWND focus = GetFocus();
    if (focus == nullptr) return "(none)";
    if (focus == GetDlgItem(host::FindTopLevelWindow(L"MyWindowClass"), IDC_OK)) return "OK";
    auto it = names.find(focus);
    return it != names.end() ? it->second : "(other)";
  }
  // A step that notes where the focus is.
  Step Note() {
    return [this](HWND) { seen_.push_back(FocusName()); };
  }
  std::vector<std::string> seen_;
};

TEST_F(KeyboardTest, TheFolderFieldHasTheFocusWhenTheWindowOpens) {
  ASSERT_NE(OpenWindow(), nullptr);
  EXPECT_EQ(host::ActiveWindow(), window_);
  EXPECT_EQ(FocusName(), "folder");
}

TEST_F(KeyboardTest, TheTabKeyGoesRoundTheChoicesInTheirOrder) {
  std::vector<Step> steps;
  auto tab = [&](int times, bool shift) {
    for (int i = 0; i < times; i++) {
      steps.push_back(Press(VK_TAB, shift));
      steps.push_back(Note());
    }
  };
  tab(7, false);
  tab(3, true);
  // With shortcuts ticked the two mode boxes are stops too.
  steps.push_back(Click(IDC_SHORTCUTS));
  steps.push_back([](HWND) { SetFocus(ShortcutsCheckBox); });
  tab(4, false);
  host::SetUserDriver(Script(steps));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(seen_, (std::vector<std::string>{"emoji", "shortcuts", "no-registry", "current user", "OK", "Cancel",
                                             "folder", "Cancel", "OK", "current user", "no-registry", "ungoogled",
                                             "classic", "current user"}));
  EXPECT_TRUE(host::ShownBoxes().empty());
}

TEST_F(KeyboardTest, TheSpaceBarTicksABoxAndTheArrowKeysChooseTheScope) {
  bool ticked = false;
  bool offered = false;
  std::vector<bool> scopes;
  Step scope = [&](HWND) { scopes.push_back(Ticked(CurrentUserRadio)); };
  host::SetUserDriver(Script({Press(VK_TAB), Press(VK_TAB), Press(VK_SPACE),
                              [&](HWND) {
                                ticked = Ticked(ShortcutsCheckBox);
                                offered = Enabled(UngoogledCheckBox) && Enabled(ClassicCheckBox);
                              },
                              Press(VK_TAB), Press(VK_TAB), Press(VK_TAB), Press(VK_TAB), Note(), Press(VK_DOWN), scope,
                              Note(), Press(VK_DOWN), scope, Press(VK_UP), scope, Note()}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(offered);
  EXPECT_EQ(seen_, (std::vector<std::string>{"current user", "all users", "all users"}));
  EXPECT_EQ(scopes, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(Ticked(AllUsersRadio));
  EXPECT_FALSE(Ticked(CurrentUserRadio));
}

TEST_F(KeyboardTest, EnterInstallsAndEscAsksToCancel) {
  const struct {
    const char *what;
    std::vector<Step> steps;
    std::vector<int> answers;
    std::vector<std::wstring> boxes;
    bool installed;
  } kCases[] = {
      {"Enter in the folder field", {Type(L"C:\\K"), Press(VK_RETURN)}, {}, {kSuccess}, true},
      {"Enter on a box", {Type(L"C:\\K"), Press(VK_TAB), Press(VK_RETURN)}, {}, {kSuccess}, true},
      {"Esc answered No, then Enter",
       {Type(L"C:\\K"), Press(VK_ESCAPE), Press(VK_RETURN)},
       {IDNO},
       {kCancelQuestion, kSuccess},
       true},
      {"Esc answered Yes", {Type(L"C:\\K"), Press(VK_ESCAPE)}, {IDYES}, {kCancelQuestion}, false},
      // The tab key makes Cancel the default button on its way.
      {"Enter on Cancel", {Type(L"C:\\K"), Press(VK_TAB, true), Press(VK_RETURN)}, {IDYES}, {kCancelQuestion}, false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    host::ScriptAnswers(c.answers);
    host::SetUserDriver(Script(c.steps));
    EXPECT_EQ(RunProgram({}), 0);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(HoldsPayload(L"C:\\K"), c.installed);
  }
}

TEST_F(KeyboardTest, AMessageBoxGivesTheFocusBackWhereItWas) {
  // No keeps the window as it was, the focus on the box it was on; a refused
  // folder brings it to the folder field, to mend it.
  host::ScriptAnswers({IDNO, IDOK, IDNO});
  host::SetUserDriver(Script({Press(VK_TAB), Press(VK_ESCAPE), Note(), Type(L"Kestrova"), Press(VK_RETURN), Note(),
                              [](HWND) { SetFocus(EmojiCheckBox); }, Press(VK_ESCAPE), Note()}));
  EXPECT_EQ(RunProgram({}), 0);
  ASSERT_EQ(host::ShownBoxes().size(), 3u);
  EXPECT_EQ(seen_, (std::vector<std::string>{"emoji", "folder", "emoji"}));
}

}  // namespace
