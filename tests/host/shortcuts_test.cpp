// The shortcut step: where the two links go, what they start and with which
// arguments, that a path is made whole or not at all, and that no failure of
// COM, the shell link object or the folder lookups stops the installation or
// leaves COM or an object behind.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "common/log.h"
#include "install/shortcuts.h"
#include "platform/com.h"
#include "support/install_fixture.h"
#include "support/shell_link_file.h"

namespace {

using test::InstallTest;

const wchar_t *const kUngoogled = test::kUngoogledArguments;
const wchar_t *const kClassic = test::kClassicArguments;

std::wstring User() {
  const char *user = std::getenv("USER");
  std::string name = user && *user ? user : "user";
  return std::wstring(name.begin(), name.end());
}

struct Links {
  std::wstring desktop, programs;
};

Links UserLinks10() {
  std::wstring profile = L"C:\\Users\\" + User();
  return {profile + L"\\Desktop\\Kestrova.lnk",
          profile + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrova.lnk"};
}
Links CommonLinks10() {
  return {L"C:\\Users\\Public\\Desktop\\Kestrova.lnk",
          L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrova.lnk"};
}

// The link at a path, parsed; a test failure when it is missing or malformed.
test::ShellLinkFile ReadLink(const std::wstring &path) {
  test::ShellLinkFile link;
  std::string why;
  EXPECT_TRUE(test::ReadShellLink(path, &link, &why)) << test::Narrow(path) << ": " << why;
  return link;
}

class ShortcutTest : public InstallTest {
 protected:
  void TearDown() override {
    // Whatever happened, COM is as the step found it and no object is left.
    EXPECT_EQ(host::ComInitializations(), 0);
    EXPECT_EQ(host::LiveComObjects(), 0);
    InstallTest::TearDown();
  }
  // A shortcut install that must end like any successful one.
  void InstallWithShortcuts(const std::wstring &folder, DWORD ungoogled = 0, DWORD classic = 0) {
    EXPECT_EQ(Install(folder, 0, 1, 1, ungoogled, classic), 1u);
    EXPECT_EQ(progress_, (std::vector<int>{10, 50, 70, 85, 100}));
    EXPECT_TRUE(host::ShownBoxes().empty());
  }
};

TEST_F(ShortcutTest, TheFlagsChooseTheArgumentsOfBothLinks) {
  struct Case {
    DWORD ungoogled, classic;
    std::wstring arguments;
  };
  const Case cases[] = {
      {0, 0, L""},
      {1, 0, kUngoogled},
      {0, 1, kClassic},
      {1, 1, std::wstring(kUngoogled) + L" " + kClassic},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "ungoogled " << c.ungoogled << ", classic " << c.classic);
    InstallWithShortcuts(L"C:\\K", c.ungoogled, c.classic);
    for (const auto &path : {UserLinks10().desktop, UserLinks10().programs}) {
      test::ShellLinkFile link = ReadLink(path);
      EXPECT_EQ(link.target, L"C:\\K\\chrome.exe");
      EXPECT_EQ(link.targetAnsi, "C:\\K\\chrome.exe");
      EXPECT_EQ(link.description, L"Kestrova Web Browser");
      EXPECT_EQ(link.arguments, c.arguments);
      // Without either flag the arguments are not set at all.
      EXPECT_EQ((link.flags & 0x20) != 0, !c.arguments.empty());
      // Nothing else is set: no working directory, icon, hotkey; a normal window.
      EXPECT_EQ(link.workingDirectory, L"");
      EXPECT_EQ(link.iconLocation, L"");
      EXPECT_EQ(link.hotKey, 0);
      EXPECT_EQ(link.showCommand, 1u);
      // The target was there when the link was made: its size is recorded.
      EXPECT_EQ(link.targetSize, 10u);  // "MZ browser"
    }
  }
}

// From the command line: each mode's switch gives both links its own
// arguments and never the other mode's.
TEST_F(ShortcutTest, EachModesSwitchAloneGivesBothLinksOnlyItsArguments) {
  struct Case {
    std::vector<std::wstring> switches;
    std::wstring arguments;
  };
  const Case kCases[] = {
      {{}, L""},
      {{L"--ungoogled"}, kUngoogled},
      {{L"--classic_theme"}, kClassic},
      {{L"--classic_theme", L"--ungoogled"}, std::wstring(kUngoogled) + L" " + kClassic},
  };
  for (const auto &c : kCases) {
    std::vector<std::wstring> arguments = {L"--silent", L"--path=C:\\K", L"--no_registry_writes", L"--shortcuts"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    SCOPED_TRACE(test::Narrow(arguments.back()));
    FreshMachine();
    EXPECT_EQ(RunProgram(arguments), 1);
    for (const auto &path : {UserLinks10().desktop, UserLinks10().programs})
      EXPECT_EQ(ReadLink(path).arguments, c.arguments) << test::Narrow(path);
  }
}

TEST_F(ShortcutTest, TheScopeAloneChoosesTheFolders) {
  struct Case {
    const char *name;
    DWORD perUser;
    DWORD major, minor, build;
    Links links, elsewhere;
  };
  std::wstring xpProfile = L"C:\\Documents and Settings\\" + User();
  Links xpUser = {xpProfile + L"\\Desktop\\Kestrova.lnk", xpProfile + L"\\Start Menu\\Programs\\Kestrova.lnk"};
  Links xpCommon = {L"C:\\Documents and Settings\\All Users\\Desktop\\Kestrova.lnk",
                    L"C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Kestrova.lnk"};
  const Case cases[] = {
      {"Windows 10, current user", 1, 10, 0, 19045, UserLinks10(), CommonLinks10()},
      {"Windows 10, all users", 0, 10, 0, 19045, CommonLinks10(), UserLinks10()},
      // The registry goes to the machine here, the links still to the user.
      {"Windows 7, current user", 1, 6, 1, 7601, UserLinks10(), CommonLinks10()},
      {"Windows XP, current user", 1, 5, 1, 2600, xpUser, xpCommon},
      {"Windows XP, all users", 0, 5, 1, 2600, xpCommon, xpUser},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FreshMachine();
    host::SetWindowsVersion(c.major, c.minor, c.build);
    perUser_ = c.perUser;
    InstallWithShortcuts(L"C:\\K", 1, 0);
    EXPECT_EQ(ReadLink(c.links.desktop).arguments, kUngoogled);
    EXPECT_EQ(ReadLink(c.links.programs).target, L"C:\\K\\chrome.exe");
    EXPECT_FALSE(test::Exists(c.elsewhere.desktop));
    EXPECT_FALSE(test::Exists(c.elsewhere.programs));
  }
}

TEST_F(ShortcutTest, WithoutTheShortcutsFlagCOMIsNeverStarted) {
  // The argument flags alone do nothing.
  EXPECT_EQ(Install(L"C:\\K", 0, 0, 1, 1, 1), 1u);
  EXPECT_EQ(host::CallCount("CoInitialize"), 0);
  EXPECT_EQ(host::CallCount("CoCreateInstance"), 0);
  for (const auto &path : {UserLinks10().desktop, UserLinks10().programs, CommonLinks10().desktop})
    EXPECT_FALSE(test::Exists(path));
}

// Both links are saved whole, each at its name, from the same target,
// arguments and description. What stands beside a link's name under the
// name a save would go to first is someone's and stays as it is: a second
// name of a user's document there, or a file of that name.
TEST_F(ShortcutTest, BothLinksAreSavedWholeAtTheirNamesAndNothingBesideThemIsTouched) {
  const std::wstring document = L"C:\\Users\\" + User() + L"\\Documents\\letter.doc";
  test::WriteFile(document, "the user's letter");
  ASSERT_TRUE(test::MakeHardLink(document, UserLinks10().desktop + L".kestrova-new"));
  test::WriteFile(UserLinks10().programs + L".kestrova-new", "a user's file of that name");
  InstallWithShortcuts(L"C:\\K", 1, 1);
  std::string letter;
  EXPECT_TRUE(test::ReadFile(document, &letter));
  EXPECT_EQ(letter, "the user's letter");
  EXPECT_TRUE(test::ReadFile(UserLinks10().desktop + L".kestrova-new", &letter));
  EXPECT_EQ(letter, "the user's letter");
  EXPECT_TRUE(test::ReadFile(UserLinks10().programs + L".kestrova-new", &letter));
  EXPECT_EQ(letter, "a user's file of that name");
  for (const auto &path : {UserLinks10().desktop, UserLinks10().programs}) {
    SCOPED_TRACE(test::Narrow(path));
    test::ShellLinkFile link = ReadLink(path);
    EXPECT_EQ(link.target, L"C:\\K\\chrome.exe");
    EXPECT_EQ(link.targetAnsi, "C:\\K\\chrome.exe");
    EXPECT_EQ(link.arguments, std::wstring(kUngoogled) + L" " + kClassic);
    EXPECT_EQ(link.description, L"Kestrova Web Browser");
  }
  for (const auto &links : {UserLinks10(), CommonLinks10()}) {
    for (const auto &path : {links.desktop, links.programs}) {
      std::wstring folder = path.substr(0, path.rfind(L'\\'));
      bool ours = path == UserLinks10().desktop || path == UserLinks10().programs;
      EXPECT_EQ(test::ListFolder(folder),
                ours ? std::vector<std::wstring>({L"Kestrova.lnk.kestrova-new", L"Kestrova.lnk"})
                     : std::vector<std::wstring>{})
          << test::Narrow(folder);
    }
  }
}

// The target is the folder and "\chrome.exe" whole, below 260 characters.
// Installed: folders the old cut at 130 characters made "\chrome.ex" and
// "\chr" of, and the longest the payload's deepest file allows. The step on
// its own (the guard refuses such folders before): a folder that leaves room
// for the name, and one that does not, which gets no link at all, not one to
// a file cut short.
TEST_F(ShortcutTest, TheTargetIsWholeOrThereIsNoLink) {
  for (size_t length : {119, 125, 231}) {
    SCOPED_TRACE(length);
    FreshMachine();
    const std::wstring folder = L"C:\\" + std::wstring(length - 3, L'k');
    InstallWithShortcuts(folder);
    EXPECT_EQ(unfinished_, 0u);
    EXPECT_EQ(ReadLink(UserLinks10().desktop).target, folder + L"\\chrome.exe");
    EXPECT_EQ(ReadLink(UserLinks10().programs).target, folder + L"\\chrome.exe");
  }
  for (size_t length : {248, 249}) {
    SCOPED_TRACE(length);
    FreshMachine();
    const std::wstring folder = L"C:\\" + std::wstring(length - 3, L'k');
    const bool fits = folder.size() + 11 < MAX_PATH;
    ASSERT_EQ(fits, length == 248);
    test::MakeFolder(folder);
    if (fits) test::WriteFile(folder + L"\\chrome.exe", "MZ browser");
    InstallOptions options = test::Options(folder.c_str());
    options.Shortcuts = 1;
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    EXPECT_EQ(WriteShortcuts(&options), fits ? 1u : 0u);
    CloseLog();
    const std::vector<std::string> lines = test::LogLines(L"C:\\setup.log");
    if (fits) {
      EXPECT_EQ(ReadLink(UserLinks10().desktop).target, folder + L"\\chrome.exe");
      EXPECT_EQ(ReadLink(UserLinks10().programs).target, folder + L"\\chrome.exe");
      EXPECT_EQ(lines.size(), 2u);
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{"shortcuts: not done, as the folder makes the path too long: " +
                                                test::Narrow(folder)});
      // COM is not even started: nothing to make.
      EXPECT_EQ(host::CallCount("CoInitialize"), 0);
    }
    EXPECT_EQ(test::ListFolder(L"C:\\Users\\" + User() + L"\\Desktop").size(), fits ? 1u : 0u);
  }
}

// A link's name goes whole into its folder, below 260 characters: a profile
// whose desktop the old cut at 130 characters left a link "Kestrova" in
// (and the Start menu none) gets both; one whose Start menu folder leaves no
// room for "\Kestrova.lnk" gets the desktop link only, and the step did not
// complete.
TEST_F(ShortcutTest, ALinkIsMadeByItsWholeNameOrNotAtAll) {
  for (size_t userLength : {103, 190}) {
    SCOPED_TRACE(userLength);
    test::UserNamed user(std::string(userLength, 'u'));
    FreshMachine();
    const Links links = UserLinks10();
    const bool programsFits = links.programs.size() < MAX_PATH;
    ASSERT_EQ(programsFits, userLength == 103);
    ASSERT_LT(links.desktop.size(), static_cast<size_t>(MAX_PATH));
    test::WriteFile(L"C:\\setup.log", "");
    OpenLog(L"C:\\setup.log");
    InstallWithShortcuts(L"C:\\K");
    CloseLog();
    EXPECT_EQ(unfinished_, programsFits ? 0u : static_cast<DWORD>(UNFINISHED_SHORTCUTS));
    EXPECT_EQ(ReadLink(links.desktop).target, L"C:\\K\\chrome.exe");
    const std::wstring programs = links.programs.substr(0, links.programs.rfind(L'\\'));
    EXPECT_EQ(test::ListFolder(programs),
              programsFits ? std::vector<std::wstring>{L"Kestrova.lnk"} : std::vector<std::wstring>{});
    const std::vector<std::string> lines = test::LogLines(L"C:\\setup.log");
    const std::string logged =
        programsFits ? "shortcut: " + test::Narrow(links.programs) + ": saved"
                     : "shortcut: not done, as the folder makes the path too long: " + test::Narrow(programs);
    EXPECT_NE(std::find(lines.begin(), lines.end(), logged), lines.end()) << logged;
  }
}

TEST_F(ShortcutTest, EachFailureEndsTheStepQuietlyAndBalanced) {
  struct Case {
    const char *call;
    int occurrence;
    bool desktop, programs;
    int saves;  // IPersistFile::Save calls, failed ones included
    int uninitializations;
  };
  // A folder that could not be looked up gets no save at all: not one to the
  // bare "\Kestrova.lnk" at the root of the current drive, nor one to
  // whatever its buffer held.
  // The install looks up the folders of Windows before the step does.
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  const int lookups = host::CallCount("SHGetFolderPathW");
  const Case cases[] = {
      {"CoInitialize", 1, false, false, 0, 0},
      {"CoCreateInstance", 1, false, false, 0, 1},
      {"QueryInterface", 1, false, false, 0, 1},
      {"SHGetFolderPathW", lookups + 1, false, true, 1, 1},  // the desktop lookup
      {"SHGetFolderPathW", lookups + 2, true, false, 1, 1},  // the Programs lookup
      {"SHGetFolderPathW", 0, false, false, 0, 1},
      {"IPersistFile::Save", 1, false, true, 2, 1},  // the second save is made anyway
      {"IPersistFile::Save", 2, true, false, 2, 1},
      // A link saved beside its name that cannot take the name goes.
      {"MoveFileExW", 2, false, true, 2, 1},  // after the swap's one
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " #" << c.occurrence);
    FreshMachine();
    host::FailCall(c.call, c.occurrence, host::RealisticError(c.call));
    InstallWithShortcuts(L"C:\\K", 1, 1);
    EXPECT_EQ(host::CallCount("IPersistFile::Save"), c.saves);
    EXPECT_EQ(test::Exists(UserLinks10().desktop), c.desktop);
    EXPECT_EQ(test::Exists(UserLinks10().programs), c.programs);
    EXPECT_FALSE(test::Exists(L"C:\\Kestrova.lnk"));
    EXPECT_FALSE(test::Exists(L"C:\\work\\Kestrova.lnk"));
    EXPECT_FALSE(test::Exists(UserLinks10().desktop + L".kestrova-new"));
    EXPECT_FALSE(test::Exists(UserLinks10().programs + L".kestrova-new"));
    EXPECT_EQ(host::CallCount("CoUninitialize"), c.uninitializations);
    EXPECT_EQ(host::ComInitializations(), 0);
    EXPECT_EQ(host::LiveComObjects(), 0);
    if (c.desktop) {
      EXPECT_EQ(ReadLink(UserLinks10().desktop).description, L"Kestrova Web Browser");
    }
  }
}

TEST_F(ShortcutTest, COMAlreadySetUpOnTheThreadIsLeftAsItWas) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  InstallWithShortcuts(L"C:\\K");
  EXPECT_EQ(host::ComInitializations(), 1);
  EXPECT_TRUE(test::Exists(UserLinks10().desktop));
  CoUninitialize();
}

TEST_F(ShortcutTest, AnEarlierLinkIsReplaced) {
  InstallWithShortcuts(L"C:\\K", 1, 0);
  ASSERT_EQ(ReadLink(UserLinks10().desktop).arguments, kUngoogled);
  InstallWithShortcuts(L"C:\\K", 0, 1);
  EXPECT_EQ(ReadLink(UserLinks10().desktop).arguments, kClassic);
  EXPECT_EQ(ReadLink(UserLinks10().programs).arguments, kClassic);
}

// A Kestrova.lnk that is no shell link is the user's own and stays as it is;
// one that is a second name of another file (a hard link) is replaced by a
// new file, and the other name keeps its bytes. The step says what it left.
TEST_F(ShortcutTest, WhatIsNoShellLinkStaysAndASecondNameKeepsItsBytes) {
  const std::string desktop = root_ + "/drive_c/Users/" + test::Narrow(User()) + "/Desktop/Kestrova.lnk";
  const std::string documents = root_ + "/drive_c/Users/" + test::Narrow(User()) + "/Documents";
  struct Case {
    const char *what;
    std::function<void()> prepare;
    bool replaced;
  };
  const Case cases[] = {
      {"a user's own file", [] { test::WriteFile(UserLinks10().desktop, "my notes, not a link"); }, false},
      {"an empty file", [] { test::WriteFile(UserLinks10().desktop, ""); }, false},
      {"a folder",
       [] {
         test::MakeFolder(UserLinks10().desktop);
         test::WriteFile(UserLinks10().desktop + L"\\inside.txt", "mine");
       },
       false},
      {"a second name of a user's document",
       [&] {
         std::filesystem::create_directories(documents);
         test::WriteFile(L"C:\\Users\\" + User() + L"\\Documents\\thesis.doc", "the thesis");
         std::filesystem::create_hard_link(documents + "/thesis.doc", desktop);
       },
       false},
      // The link is saved beside its name first, under a name where nothing stands.
      {"a user's file at the link's temporary name",
       [] {
         test::WriteFile(UserLinks10().desktop + L".kestrova-new", "mine, named so by chance");
         test::WriteFile(UserLinks10().desktop + L".kestrova-new1", "mine too");
       },
       true},
      {"a second name of a link kept elsewhere",
       [&] {
         InstallWithShortcuts(L"C:\\K", 1, 0);
         std::filesystem::create_directories(documents);
         std::filesystem::create_hard_link(desktop, documents + "/kept.lnk");
       },
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    std::filesystem::create_directories(documents);
    c.prepare();
    std::map<std::string, std::string> before = test::FolderContents(root_ + "/drive_c/Users");
    InstallWithShortcuts(L"C:\\K", 0, 1);
    std::map<std::string, std::string> after = test::FolderContents(root_ + "/drive_c/Users");
    for (const auto &entry : before) {
      auto endsIn = [&](const std::string &end) {
        return entry.first.size() >= end.size() &&
               entry.first.compare(entry.first.size() - end.size(), end.size(), end) == 0;
      };
      bool isDesktopLink = endsIn("/Desktop/Kestrova.lnk");
      bool isProgramsLink = endsIn("/Programs/Kestrova.lnk");
      if (isProgramsLink || (isDesktopLink && c.replaced)) continue;
      EXPECT_EQ(after[entry.first], entry.second) << entry.first;
    }
    EXPECT_EQ(ReadLink(UserLinks10().programs).arguments, kClassic);
    if (c.replaced) {
      EXPECT_EQ(ReadLink(UserLinks10().desktop).arguments, kClassic);
    }
    // No name saved beside is left, and none was taken from anyone.
    for (const auto &entry : after)
      if (entry.first.find("/Kestrova.lnk.kestrova-new") != std::string::npos)
        EXPECT_EQ(before.count(entry.first), 1u) << entry.first;
  }
}

TEST_F(ShortcutTest, ATargetOnAShareIsANetworkLink) {
  std::filesystem::create_directories(root_ + "/unc/server/share");
  InstallWithShortcuts(L"\\\\server\\share\\K");
  test::ShellLinkFile link = ReadLink(UserLinks10().desktop);
  EXPECT_TRUE(link.onShare);
  EXPECT_EQ(link.target, L"\\\\server\\share\\K\\chrome.exe");
}

TEST_F(ShortcutTest, LettersBeyondTheCodePageKeepTheirUnicodeCopy) {
  std::wstring folder = L"C:\\Kestrová \u4e2d\U0001F600";
  InstallWithShortcuts(folder);
  test::ShellLinkFile link = ReadLink(UserLinks10().desktop);
  EXPECT_EQ(link.target, folder + L"\\chrome.exe");
  EXPECT_EQ(link.targetAnsi, "C:\\Kestrov\xe1 ??\\chrome.exe");
}

}  // namespace
