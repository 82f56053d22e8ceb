#include "support/window_fixture.h"

#include <memory>

namespace test {

void SetupWindowTest::SetUp() {
  InstallTest::SetUp();
  window_ = nullptr;
  ControlFont = nullptr;
  FolderEdit = EmojiCheckBox = ShortcutsCheckBox = NoRegistryCheckBox = nullptr;
  UngoogledCheckBox = ClassicCheckBox = CurrentUserRadio = AllUsersRadio = nullptr;
}

HWND SetupWindowTest::OpenWindow() {
  static int module;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = SetupWindowProc;
  windowClass.hInstance = reinterpret_cast<HINSTANCE>(&module);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = L"MyWindowClass";
  RegisterClassW(&windowClass);  // a second window of the same test finds it registered
  window_ = CreateWindowExW(0, L"MyWindowClass", L"Kestrova Setup", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                            100, 100, 400, 480, nullptr, nullptr, reinterpret_cast<HINSTANCE>(&module), nullptr);
  return window_;
}

std::vector<HWND> SetupWindowTest::Controls() { return host::ChildWindows(window_); }

host::WindowInfo SetupWindowTest::Describe(HWND control) {
  host::WindowInfo info{};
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
