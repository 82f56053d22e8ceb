// The setup window on the host's headless window layer: opened as the entry
// point opens it, its controls read back and acted on as a user would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/install_fixture.h"
#include "ui/setup_window.h"

namespace test {

const wchar_t kSuccess[] = L"Kestrova setup has successfully completed.";
const wchar_t kCancelQuestion[] = L"Would you like to cancel Kestrova Setup?";

class SetupWindowTest : public InstallTest {
 protected:
  void SetUp() override;

  // Opens the window as the program opens it, for the scope given; WM_CREATE
  // runs inside.
  HWND OpenWindow(DWORD perUser = 1);
  // The window's controls in the order of their creation.
  std::vector<HWND> Controls();
  host::WindowInfo Describe(HWND control);
  std::wstring FieldText();
  bool Ticked(HWND box);
  bool Enabled(HWND control);
  HWND Button(int id) { return GetDlgItem(window_, id); }
  // A known folder of the simulated Windows (CSIDL_...).
  static std::wstring KnownFolder(int csidl);

  HWND window_ = nullptr;
};

// The command a registration writes for a folder.
std::wstring OpenCommand(const std::wstring &folder);

// A user driver (host::SetUserDriver) for the whole program: each call takes
// one step on the setup window, found as a user finds it; a step on a missing
// window or control does nothing. Once the steps run out the user is gone.
using Step = std::function<void(HWND window)>;
std::function<bool()> Script(std::vector<Step> steps);
Step Click(int id);
// The folder field shares its id with the label: it is the window's edit field.
Step Type(const std::wstring &text);
// A key pressed and let go, with Shift held around it when asked.
Step Press(WORD key, bool shift = false);
// Nothing this time: the program goes on.
Step Wait();

}  // namespace test
