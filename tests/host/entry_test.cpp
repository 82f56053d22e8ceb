// The command line: which switches start an unattended run, which folder it
// installs to, and the exit codes.
#include <functional>

#include "support/install_fixture.h"
#include "support/refusals.h"
#include "ui/setup_window.h"

namespace {

class EntryTest : public test::InstallTest {};

struct SwitchCase {
  std::vector<std::wstring> arguments;
  const wchar_t *installedAt;  // null: nothing installed
  DWORD perUser;
  int exitCode;
};

TEST_F(EntryTest, SwitchesDecideTheFolderTheScopeAndTheExitCode) {
  const std::wstring programFiles = L"C:\\Program Files\\Kestrova";
  const SwitchCase kCases[] = {
      {{L"--silent", L"--path=C:\\K"}, L"C:\\K", 1, 1},
      {{L"--path=C:\\K", L"--silent"}, L"C:\\K", 1, 1},
      {{L"--silent", L"--path=C:\\D", L"--path=C:\\E"}, L"C:\\D", 1, 1},
      {{L"--silent", L"--system-level"}, programFiles.c_str(), 0, 1},
      {{L"--silent", L"--system-level", L"--path=C:\\X"}, programFiles.c_str(), 0, 1},
      {{L"--silent", L"--path=C:\\X", L"--system-level"}, L"C:\\X", 0, 1},
      {{L"x--silentX", L"--path=C:\\Sub"}, L"C:\\Sub", 1, 1},
      // Everything after the first seven characters is the folder: refused.
      {{L"--silent", L"x--path=C:\\Y"}, L"=C:\\Y", 1, 1603},
      {{L"--silent", L"--path=C:\\My Apps\\K"}, L"C:\\My Apps\\K", 1, 1},
      // A switch inside the folder's text counts too.
      {{L"--silent", L"--path=C:\\--system-level"}, L"C:\\--system-level", 0, 1},
  };
  for (const auto &c : kCases) {
    const wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova";
    test::RemoveTree(L"C:\\K");
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) test::DeleteKeyTree(root, kUninstall);
    host::ClearShownBoxes();
    int code = RunProgram(c.arguments);
    std::string label = test::Narrow(c.arguments.back());
    EXPECT_EQ(code, c.exitCode) << label;
    // The scope shows in where the installation registered itself.
    if (code == 1) {
      EXPECT_EQ(test::KeyExists(HKEY_CURRENT_USER, kUninstall), c.perUser == 1) << label;
      EXPECT_EQ(test::KeyExists(HKEY_LOCAL_MACHINE, kUninstall), c.perUser == 0) << label;
    }
    if (std::wstring(c.installedAt)[0] == L'=') {
      // Not a full path: refused with a message, and the failure's exit code.
      ASSERT_EQ(host::ShownBoxes().size(), 1u) << label;
      EXPECT_TRUE(test::IsRefusal(host::ShownBoxes()[0].text, test::Refused::kNotFull));
    } else {
      EXPECT_TRUE(HoldsPayload(c.installedAt)) << label;
      EXPECT_TRUE(host::ShownBoxes().empty()) << label;
    }
  }
}

TEST_F(EntryTest, SilentWithoutAFolderSaysSoAndExitsWithZero) {
  for (const auto &arguments : std::vector<std::vector<std::wstring>>{{L"--silent"}, {L"--silent", L"--path="}}) {
    host::ClearShownBoxes();
    EXPECT_EQ(RunProgram(arguments), 0);
    ASSERT_EQ(host::ShownBoxes().size(), 1u);
    const auto &box = host::ShownBoxes()[0];
    EXPECT_EQ(box.caption, L"Kestrova Setup");
    EXPECT_EQ(box.text,
              L"Failed to specify a valid path for unattended mode. Please provide a valid path and try again.");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(box.owner, nullptr);
  }
  EXPECT_FALSE(test::Exists(L"C:\\Program Files\\Kestrova"));
}

TEST_F(EntryTest, NoMemoryForTheDefaultFolderEndsTheProgram) {
  host::FailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RunProgram({L"--silent", L"--system-level"}), 0);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].text, L"Failed to allocate memory.");
  EXPECT_FALSE(test::Exists(L"C:\\Program Files\\Kestrova"));
}

TEST_F(EntryTest, AFailedUnattendedInstallExitsWith1603) {
  test::MakeFolder(L"C:\\Mine");
  test::WriteFile(L"C:\\Mine\\letter.txt", "keep me");
  EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\Mine"}), 1603);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].owner, nullptr);
  EXPECT_TRUE(test::Exists(L"C:\\Mine\\letter.txt"));
}

TEST_F(EntryTest, WithoutSilentTheWindowRunsAndTheExitCodeIsZero) {
  // The host has no screen: the loop ends at once, as when the window closes.
  EXPECT_EQ(RunProgram({L"--path=C:\\K", L"--shortcuts"}), 0);
  EXPECT_FALSE(test::Exists(L"C:\\K"));
  EXPECT_NE(host::FindTopLevelWindow(L"MyWindowClass"), nullptr);
}

// "--no_message_boxes" is for a run nobody watches. With the window a user
// is there to read every box: the refusal of a folder and the success alike.
TEST_F(EntryTest, WithTheWindowNoMessageBoxesStillShowsTheBoxes) {
  // The folder field shares its id with its label: it is the window's edit field.
  auto type = [](HWND window, const wchar_t *text) {
    for (HWND child : host::ChildWindows(window)) {
      host::WindowInfo info;
      if (host::DescribeWindow(child, &info) && info.className == L"EDIT") host::TypeText(child, text);
    }
  };
  const std::vector<std::function<void(HWND)>> kSteps = {
      [&](HWND window) { type(window, L"Kestrova"); },
      [](HWND window) { host::ClickButton(GetDlgItem(window, IDC_OK)); },
      [&](HWND window) { type(window, L"C:\\K"); },
      [](HWND window) { host::ClickButton(GetDlgItem(window, IDC_OK)); },
  };
  size_t next = 0;
  host::SetUserDriver([&] {
    if (next >= kSteps.size()) return false;
    kSteps[next++](host::FindTopLevelWindow(L"MyWindowClass"));
    return true;
  });
  EXPECT_EQ(RunProgram({L"--no_message_boxes", L"--log=C:\\setup.log"}), 0);
  EXPECT_EQ(next, kSteps.size());
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>({test::Refusal(test::Refused::kNotFull, L"Kestrova"),
                                                   L"Kestrova setup has successfully completed."}));
  EXPECT_TRUE(HoldsPayload(L"C:\\K"));
  std::string log;
  ASSERT_TRUE(test::ReadFile(L"C:\\setup.log", &log));
  EXPECT_NE(log.find("no_message_boxes 1"), std::string::npos) << log;
  EXPECT_EQ(log.find("(not shown)"), std::string::npos) << log;
  host::SetUserDriver(nullptr);
}

}  // namespace
