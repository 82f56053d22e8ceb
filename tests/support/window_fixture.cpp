#include "support/window_fixture.h"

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

}  // namespace test
