// The setup window during the long steps, through the program's own message
// loop: the window answers between the files and during a large file, the
// bar follows the proof of an earlier installation from 10 to 20, the bytes
// copied from 20 to 50 and the deletion of the earlier installation from 50
// to 60, the choices are disabled, and Cancel (the button, Esc or the close
// button) stops the proof or the copy, keeping the earlier installation
// byte for byte.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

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

// Every file below a host folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string &folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string relative = entry.path().string().substr(folder.size());
    if (!entry.is_regular_file()) {
      files[relative] = "(folder)";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    files[relative] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

class WindowCopyTest : public SetupWindowTest {
 protected:
  // A payload of many files: `count` small ones in two folders and, when
  // asked, one of `bigMegabytes`.
  void ManyFiles(int count, int bigMegabytes = 0) {
    for (const wchar_t *folder : {L"C:\\work\\Kestrova\\a", L"C:\\work\\Kestrova\\b"}) test::MakeFolder(folder);
    for (int i = 0; i < count; i++)
      test::WriteFile(
          std::wstring(i % 2 ? L"C:\\work\\Kestrova\\a\\" : L"C:\\work\\Kestrova\\b\\") + std::to_wstring(i) + L".dat",
          std::string(1000 + i, 'x'));
    if (bigMegabytes > 0)
      test::WriteFile(L"C:\\work\\Kestrova\\big.dat", std::string(static_cast<size_t>(bigMegabytes) << 20, 'b'));
  }
  // A step that notes what the window shows while the copy runs.
  Step Note() {
    return [this](HWND window) {
      positions_.push_back(Describe(ProgressBar).position);
      // Installing, and Cancel may still stop it.
      copying_.push_back(Enabled(CancelButton) && !Enabled(GetDlgItem(window, IDC_OK)));
    };
  }
  // The earlier installation at C:\K, as a first run leaves it.
  void EarlierInstallation() {
    test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", "MZ the earlier browser");
    ASSERT_EQ(Install(L"C:\\K"), 1u);
    MakePayload();
    earlier_ = Snapshot(root_ + "/drive_c/K");
    ASSERT_FALSE(earlier_.empty());
  }
  // A user who takes the steps of `before`, one a look, then waits until
  // the bar stands at `low` or above but below `high`, and takes the steps
  // of `after` from that look on.
  std::function<bool()> OnceTheBarIn(std::vector<Step> before, int low, int high, std::vector<Step> after) {
    auto next = std::make_shared<size_t>(0);
    return [this, before, low, high, after, next]() {
      HWND window = host::FindTopLevelWindow(L"MyWindowClass");
      size_t step = *next;
      if (step >= before.size() + after.size()) return false;
      if (step == before.size()) {
        int position = Describe(ProgressBar).position;
        if (position < low || position >= high) return true;
      }
      (step < before.size() ? before[step] : after[step - before.size()])(window);
      ++*next;
      return true;
    };
  }
  std::vector<int> positions_;
  std::vector<DWORD> copying_;
  std::map<std::string, std::string> earlier_;
};

TEST_F(WindowCopyTest, TheWindowAnswersBetweenTheFilesAndTheBarFollowsTheBytes) {
  ManyFiles(60);
  // Forty milliseconds pass between any two looks at the clock: the window
  // answers at every report of the copy, after every file among them.
  host::SetTickStep(40);
  std::vector<Step> steps = {Type(L"C:\\K"), Click(IDC_OK)};
  for (int i = 0; i < 80; i++) steps.push_back(Note());
  host::SetUserDriver(Script(steps));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));

  // The window answered during the copy, once a file or more.
  long during = std::count(copying_.begin(), copying_.end(), 1u);
  EXPECT_GE(during, 60);
  // The bar rose with the bytes, from 10 to 50, and went on from there.
  std::vector<int> history = host::ProgressHistory(ProgressBar);
  ASSERT_GE(history.size(), 6u);
  EXPECT_EQ(std::vector<int>(history.begin(), history.begin() + 2), std::vector<int>({0, 10}));
  EXPECT_EQ(std::vector<int>(history.end() - 4, history.end()), std::vector<int>({50, 70, 85, 100}));
  std::vector<int> copy(history.begin() + 1, history.end() - 3);
  EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end()));
  std::sort(copy.begin(), copy.end());
  copy.erase(std::unique(copy.begin(), copy.end()), copy.end());
  EXPECT_GE(copy.size(), 20u) << "the bar took too few positions";
  for (int position : positions_) {
    EXPECT_GE(position, 10);
    EXPECT_LE(position, 50);
  }
}

TEST_F(WindowCopyTest, ALargeFileAnswersAsItsBytesGo) {
  // One file of 6 MB among a few small ones: the copy tells of each megabyte
  // it writes, and the bar climbs meanwhile by the big file's share.
  ManyFiles(4, 6);
  host::SetTickStep(40);
  std::vector<Step> steps = {Type(L"C:\\K"), Click(IDC_OK)};
  for (int i = 0; i < 40; i++) steps.push_back(Note());
  host::SetUserDriver(Script(steps));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  std::vector<int> during;
  for (size_t i = 0; i < positions_.size(); i++)
    if (copying_[i] && positions_[i] > 12 && positions_[i] < 48) during.push_back(positions_[i]);
  // 6 MB in megabytes: some five positions between the ends.
  EXPECT_GE(during.size(), 4u);
}

TEST_F(WindowCopyTest, TheWindowLooksAtItsMessagesOnlyEveryThirtyMilliseconds) {
  // With 40 ms between two looks at the clock the window answers at every
  // report of the copy, at least once a file; with 3 ms, at every tenth.
  // Unattended there is no window, and nothing to answer.
  std::map<DWORD, int> looks;
  for (DWORD step : {40u, 3u, 0u}) {
    FreshMachine();
    ManyFiles(200);
    host::SetTickStep(step != 0 ? step : 40);
    host::ClearFaults();
    if (step != 0) {
      host::SetUserDriver(Script({Type(L"C:\\K"), Click(IDC_OK)}));
      EXPECT_EQ(RunProgram({}), 0);
    } else {
      EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\K"}), 1);
    }
    EXPECT_TRUE(HoldsPayload(L"C:\\K"));
    looks[step] = host::CallCount("PeekMessageW");
  }
  EXPECT_GE(looks[40], 200);
  EXPECT_GE(looks[3], looks[40] / 12);
  EXPECT_LE(looks[3], looks[40] / 8);
  EXPECT_EQ(looks[0], 0);
}

TEST_F(WindowCopyTest, WhileInstallingOnlyCancelIsOfferedAndOkStartsNoSecondInstall) {
  ManyFiles(30);
  host::SetTickStep(40);
  std::map<std::string, bool> enabled;
  HWND focus = nullptr;
  host::SetUserDriver(Script({Type(L"C:\\K"), Click(IDC_SHORTCUTS), Click(IDC_OK),
                              [&](HWND window) {
                                const std::map<std::string, HWND> controls = {{"folder", FolderEdit},
                                                                              {"emoji", EmojiCheckBox},
                                                                              {"shortcuts", ShortcutsCheckBox},
                                                                              {"no-registry", NoRegistryCheckBox},
                                                                              {"ungoogled", UngoogledCheckBox},
                                                                              {"classic", ClassicCheckBox},
                                                                              {"current user", CurrentUserRadio},
                                                                              {"all users", AllUsersRadio},
                                                                              {"OK", GetDlgItem(window, IDC_OK)},
                                                                              {"Cancel", CancelButton}};
                                for (const auto &control : controls) enabled[control.first] = Enabled(control.second);
                                focus = GetFocus();
                              },
                              // OK pressed as Windows lets a program press even a disabled button, and
                              // Enter: no second installation starts.
                              [](HWND window) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_OK, BN_CLICKED), 0); },
                              Press(VK_RETURN)}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(enabled, (std::map<std::string, bool>{{"folder", false},
                                                  {"emoji", false},
                                                  {"shortcuts", false},
                                                  {"no-registry", false},
                                                  {"ungoogled", false},
                                                  {"classic", false},
                                                  {"current user", false},
                                                  {"all users", false},
                                                  {"OK", false},
                                                  {"Cancel", true}}));
  EXPECT_EQ(focus, CancelButton);
  EXPECT_EQ(host::CallCount("CreateMutexW"), 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  // The installation over, Cancel is no longer offered either.
  EXPECT_FALSE(Enabled(CancelButton));
}

TEST_F(WindowCopyTest, AfterTheCopyTheInstallRunsToItsEndWhateverTheUserPresses) {
  ManyFiles(10);
  bool cancelOffered = true;
  bool windowThere = false;
  host::SetBoxWatcher([&](const host::ShownBox &box) {
    if (box.text != kSuccess) return;
    // While the success message is open, the window's messages are handled
    // by the box: Cancel, Esc and the close button reach the window.
    HWND window = host::FindTopLevelWindow(L"MyWindowClass");
    cancelOffered = Enabled(CancelButton);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(CancelButton));
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
    SendMessageW(window, WM_CLOSE, 0, 0);
    windowThere = host::FindTopLevelWindow(L"MyWindowClass") != nullptr;
  });
  host::SetUserDriver(Script({Type(L"C:\\K"), Click(IDC_OK)}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_FALSE(cancelOffered);
  EXPECT_TRUE(windowThere);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(WindowCopyTest, CancelDuringTheCopyKeepsTheEarlierInstallationAndEndsTheProgram) {
  // The cancel comes between the files, or inside the big one's bytes.
  const Step kCancelButton = Click(IDC_CANCEL);
  const Step kEsc = Press(VK_ESCAPE);
  const Step kClose = [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); };
  const struct {
    const char *what;
    Step cancel;
    int waits;  // pumps before it
    int bigMegabytes;
    int answer;
  } kCases[] = {
      {"Cancel, between files", kCancelButton, 5, 0, IDYES},
      {"Esc, between files", kEsc, 5, 0, IDYES},
      {"the close button, between files", kClose, 5, 0, IDYES},
      {"Cancel, during a large file", kCancelButton, 4, 8, IDYES},
      {"Cancel answered No", kCancelButton, 5, 0, IDNO},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    ManyFiles(40, c.bigMegabytes);
    EarlierInstallation();
    std::string registry = host::RegistryText();
    host::ClearShownBoxes();
    host::SetTickStep(40);
    host::ScriptAnswers({c.answer});
    // Counted from the copy's first answer: the proof before it answers too.
    std::vector<Step> steps;
    for (int i = 0; i < c.waits; i++) steps.push_back(Wait());
    steps.push_back(Note());
    steps.push_back(c.cancel);
    host::SetUserDriver(OnceTheBarIn({Type(L"C:\\K"), Click(IDC_OK)}, 20, 50, steps));
    EXPECT_EQ(RunProgram({}), 0);
    ASSERT_EQ(copying_.size(), 1u);
    EXPECT_EQ(copying_[0], 1u) << "the cancel came after the copy";
    EXPECT_GE(positions_[0], 20) << "the cancel came before the copy";
    positions_.clear();
    copying_.clear();
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
    if (c.answer == IDNO) {
      EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kCancelQuestion, kSuccess}));
      EXPECT_TRUE(HoldsPayload(L"C:\\K"));
      continue;
    }
    // Asked once, nothing more said; the earlier installation byte for byte,
    // nothing registered, the bar back at 0, and the program ended.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kCancelQuestion}));
    EXPECT_TRUE(Snapshot(root_ + "/drive_c/K") == earlier_) << "the earlier installation changed";
    EXPECT_EQ(host::RegistryText(), registry);
    EXPECT_EQ(host::ProgressHistory(ProgressBar).back(), 0);
    EXPECT_EQ(host::LiveFonts(), 0);
  }
}

TEST_F(WindowCopyTest, CancelPressedAgainWhileTheQuestionIsOpenAsksNothingMore) {
  ManyFiles(20);
  host::SetTickStep(40);
  host::ScriptAnswers({IDNO});
  int questions = 0;
  host::SetBoxWatcher([&](const host::ShownBox &box) {
    if (box.text != kCancelQuestion || ++questions > 1) return;
    // As a program may press a button of a disabled window, and as the close
    // button would.
    HWND window = host::FindTopLevelWindow(L"MyWindowClass");
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(CancelButton));
    SendMessageW(window, WM_CLOSE, 0, 0);
  });
  host::SetUserDriver(Script({Type(L"C:\\K"), Click(IDC_OK), Wait(), Click(IDC_CANCEL)}));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kCancelQuestion, kSuccess}));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
}

TEST_F(WindowCopyTest, TheWindowAnswersThroughTheProofTheCopyAndTheDeletionOfAnEarlierInstallation) {
  ManyFiles(60);
  EarlierInstallation();
  host::SetTickStep(40);
  std::vector<Step> steps = {Type(L"C:\\K"), Click(IDC_OK)};
  for (int i = 0; i < 600; i++) steps.push_back(Note());
  host::SetUserDriver(Script(steps));
  EXPECT_EQ(RunProgram({}), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kSuccess}));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));

  // The bar rose through each step's range, never back; each step showed
  // several positions within its own.
  std::vector<int> history = host::ProgressHistory(ProgressBar);
  EXPECT_TRUE(std::is_sorted(history.begin(), history.end()));
  ASSERT_GE(history.size(), 4u);
  EXPECT_EQ(std::vector<int>(history.end() - 3, history.end()), std::vector<int>({70, 85, 100}));
  const struct {
    const char *step;
    int low, high;
  } kRanges[] = {{"the proof", 11, 20}, {"the copy", 21, 50}, {"the deletion", 51, 61}};
  for (const auto &range : kRanges) {
    std::vector<int> within;
    std::copy_if(history.begin(), history.end(), std::back_inserter(within),
                 [&](int position) { return position >= range.low && position < range.high; });
    EXPECT_GE(within.size(), 4u) << range.step << " showed too few positions";
  }
  // Cancel is offered while the proof and the copy run, and no longer while
  // the earlier installation is deleted; the window answered all along.
  const struct {
    const char *step;
    int low, high;
    DWORD cancellable;
  } kSteps[] = {{"the proof", 10, 20, 1}, {"the copy", 20, 50, 1}, {"the deletion", 50, 61, 0}};
  for (const auto &step : kSteps) {
    int answered = 0;
    for (size_t i = 0; i < positions_.size(); i++) {
      if (positions_[i] < step.low || positions_[i] >= step.high) continue;
      answered++;
      EXPECT_EQ(copying_[i], step.cancellable) << step.step << " at " << positions_[i];
    }
    EXPECT_GE(answered, 20) << step.step;
  }
}

TEST_F(WindowCopyTest, CancelDuringTheProofKeepsTheEarlierInstallationAndChangesNothing) {
  const Step kClose = [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); };
  const struct {
    const char *what;
    Step cancel;
    int answer;
  } kCases[] = {
      {"Cancel", Click(IDC_CANCEL), IDYES},
      {"Esc", Press(VK_ESCAPE), IDYES},
      {"the close button", kClose, IDYES},
      {"Cancel answered No", Click(IDC_CANCEL), IDNO},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    ManyFiles(40);
    EarlierInstallation();
    // Beside the target, and no part of any installation.
    test::MakeFolder(L"C:\\canary");
    test::WriteFile(L"C:\\canary\\canary.txt", "beside the target");
    test::WriteFile(L"C:\\K.canary", "a file named like the target");
    const auto canary = Snapshot(root_ + "/drive_c/canary");
    std::string registry = host::RegistryText();
    host::ClearShownBoxes();
    host::SetTickStep(40);
    host::ScriptAnswers({c.answer});
    host::ClearFaults();
    // The proof's first answer, a few entries in.
    host::SetUserDriver(OnceTheBarIn({Type(L"C:\\K"), Click(IDC_OK)}, 10, 20, {Wait(), Wait(), Note(), c.cancel}));
    EXPECT_EQ(RunProgram({}), 0);
    ASSERT_EQ(positions_.size(), 1u);
    EXPECT_LT(positions_[0], 20) << "the cancel came after the proof";
    EXPECT_EQ(copying_[0], 1u);
    positions_.clear();
    copying_.clear();
    EXPECT_EQ(Snapshot(root_ + "/drive_c/canary"), canary);
    std::string text;
    EXPECT_TRUE(test::ReadFile(L"C:\\K.canary", &text) && text == "a file named like the target");
    if (c.answer == IDNO) {
      EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kCancelQuestion, kSuccess}));
      EXPECT_TRUE(HoldsPayload(L"C:\\K"));
      continue;
    }
    // Asked once, nothing more said (no refusal of what the proof had not
    // seen yet); the earlier installation byte for byte, nothing staged,
    // nothing registered, the bar back at 0, and the program ended.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({kCancelQuestion}));
    EXPECT_TRUE(Snapshot(root_ + "/drive_c/K") == earlier_) << "the earlier installation changed";
    // The proof stopped there: nothing was copied.
    EXPECT_EQ(host::CallCount("CopyFileExW"), 0);
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
    EXPECT_EQ(host::RegistryText(), registry);
    EXPECT_EQ(host::ProgressHistory(ProgressBar).back(), 0);
  }
}

}  // namespace
