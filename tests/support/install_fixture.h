// A fresh simulated Windows for one test of the program: its own sandbox, a
// payload in the working directory C:\work, and helpers to run the program
// and its steps as Windows would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "install/install.h"
#include "platform/host/sandbox.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "support/test_support.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

namespace test {

// The lines of a log file, each without its time stamp.
std::vector<std::string> LogLines(const std::wstring &file);

// Everything below a host folder by its path there ("/sub/" for a folder),
// with each file's content.
std::map<std::string, std::string> FolderContents(const std::string &hostFolder);

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts again on a fresh machine, as the next case of a table needs; a
  // derived fixture's own SetUp and TearDown run too.
  void FreshMachine() {
    TearDown();
    SetUp();
  }

  // The payload folder C:\work\Kestrova (chrome.exe, uninstall.exe,
  // locales\en-US.pak, resources\inspector\main.js) and C:\work\NotoEmoji.ttf.
  void MakePayload(const std::wstring &workFolder = L"C:\\work");
  // Runs the program with these arguments (after the program path); returns its exit code.
  int RunProgram(const std::vector<std::wstring> &arguments);
  // Runs RunInstall for the scope perUser_, watched: the positions it
  // shows land in progress_, and what did not complete in unfinished_.
  DWORD Install(const std::wstring &folder, DWORD emoji = 0, DWORD shortcuts = 0, DWORD noRegistry = 0,
                DWORD ungoogled = 0, DWORD classic = 0);
  // Whether the folder holds exactly the content of the payload (by default
  // C:\work\Kestrova) and the install record.
  bool HoldsPayload(const std::wstring &folder, const std::wstring &payload = L"C:\\work\\Kestrova");
  std::vector<std::wstring> BoxTexts();

  std::string root_;
  DWORD perUser_ = 1;
  std::vector<int> progress_;
  DWORD unfinished_ = 0;
};

// The user's name, which the profile's folders take, for the life of the
// object; then the one before.
class UserNamed {
 public:
  explicit UserNamed(const std::string &name);
  ~UserNamed();
  UserNamed(const UserNamed &) = delete;
  UserNamed &operator=(const UserNamed &) = delete;

 private:
  std::string before_;
  bool had_;
};

// The options of an installation into the folder with nothing else chosen.
InstallOptions Options(const wchar_t *folder, DWORD perUser = 1);

}  // namespace test
