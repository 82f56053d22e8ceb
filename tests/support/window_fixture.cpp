/*
 * Helpers that read the setup window's controls back through host::DescribeWindow, and user steps
 * that Script plays one per call. Script's closure shares a position counter across its copies and
 * looks up the window by class each time, so it returns false once every step has run.
 */
#include "support/window_fixture.h"

#include <memory>

namespace test {

void SetupWindowTest::SetUp() {
  InstallTest::SetUp();
  window_ = nullptr;
  ControlFont = nullptr;
  // Cleared so handles left by an earlier test's window are never taken for this one's.
  FolderEdit = EmojiCheckBox = ShortcutsCheckBox = NoRegistryCheckBox = nullptr;
  UngoogledCheckBox = ClassicCheckBox = CurrentUserRadio = AllUsersRadio = nullptr;
}

HWND SetupWindowTest::OpenWindow(DWORD perUser) {
  static int module;
  window_ = OpenSetupWindow(reinterpret_cast<HINSTANCE>(&module), perUser);
  return window_;
}

std::vector<HWND> SetupWindowTest::Controls() { return host::ChildWindows(window_); }

host::WindowInfo SetupWindowTest::Describe(HWND control) {
  host::WindowInfo info{};
  // A failed lookup is flagged but still returns the zeroed info, so Ticked and Enabled then read
  // false.
  EXPECT_TRUE(host::DescribeWindow(control, &info));
  return info;
}

std::wstring SetupWindowTest::FieldText() { return Describe(FolderEdit).text; }

bool SetupWindowTest::Ticked(HWND box) { return Describe(box).check == BST_CHECKED; }

bool SetupWindowTest::Enabled(HWND control) { return Describe(control).enabled; }

std::wstring SetupWindowTest::KnownFolder(int csidl) {
  WCHAR path[MAX_PATH] = {0};
  SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring OpenCommand(const std::wstring &folder) { return L"\"" + folder + L"\\chrome.exe\" --single-argument %1"; }

std::function<bool()> Script(std::vector<Step> steps) {
  // Held by pointer, so every copy of the returned function advances the same position.
  auto next = std::make_shared<size_t>(0);
  return [steps, next]() {
    if (*next >= steps.size()) return false;
    steps[(*next)++](host::FindTopLevelWindow(L"MyWindowClass"));
    return true;
  };
}

Step Click(int id) {
  return [id](HWND window) { host::ClickButton(GetDlgItem(window, id)); };
}

Step Type(const std::wstring &text) {
  return [text](HWND window) {
    for (HWND child : host::ChildWindows(window)) {
      host::WindowInfo info;
      // Types into every EDIT child, not only the first.
      if (host::DescribeWindow(child, &info) && info.className == L"EDIT") host::TypeText(child, text);
    }
  };
}

Step Press(WORD key, bool shift) {
  return [key, shift](HWND) { host::PressKey(key, shift); };
}

Step Wait() {
  return [](HWND) {};
}

}  // namespace test
