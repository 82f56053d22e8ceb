// Rights: a standard user's install that Windows would refuse is refused
// before anything changes, in words that name the folder and say how to go
// on; errors name what they concern; and a success whose later steps did not
// all complete says which.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "common/log.h"
#include "registration/registration.h"
#include "support/install_fixture.h"

namespace {

class RightsTest : public test::InstallTest {};

// The user's own example folder, as the messages show it.
std::wstring OwnFolder() {
  wchar_t local[MAX_PATH] = {0};
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
  return std::wstring(local) + L"\\Kestrova";
}

std::wstring WayOn() {
  return L". Please start Kestrova Setup as administrator, or install for the current user into a folder of your "
         L"own, for example " +
         OwnFolder() + L", and try again.";
}

std::wstring NoRightTo(const std::wstring &folder) {
  return L"Kestrova Setup has no right to write to \"" + folder + L"\"" + WayOn();
}

std::wstring AllUsersRefused() { return L"Installing Kestrova for all users needs administrator rights" + WayOn(); }

struct RightsCase {
  const char *what;
  const wchar_t *folder;
  DWORD perUser;
  bool earlier;  // an earlier installation there, made by an administrator
  std::wstring (*message)(const std::wstring &folder);
  // Beside it, what runs cut short left: an earlier installation set aside
  // and a copy staged, which a run that goes on deletes.
  bool leftovers = false;
};

const RightsCase kRightsCases[] = {
    {"a standard user into Program Files", L"C:\\Program Files\\Kestrova", 1, false, NoRightTo},
    {"a standard user updating Program Files", L"C:\\Program Files\\Kestrova", 1, true, NoRightTo},
    {"all users without rights", L"C:\\K", 0, false, [](const std::wstring &) { return AllUsersRefused(); }},
    {"all users without rights, over an earlier installation", L"C:\\Program Files\\Kestrova", 0, true,
     [](const std::wstring &) { return AllUsersRefused(); }},
    {"all users without rights, beside leftovers of earlier runs", L"C:\\K", 0, true,
     [](const std::wstring &) { return AllUsersRefused(); }, true},
};

TEST_F(RightsTest, AnInstallWithoutTheRightsIsRefusedBeforeAnythingChanges) {
  for (const auto &c : kRightsCases) {
    FreshMachine();
    if (c.earlier) {
      ASSERT_EQ(Install(c.folder), 1u) << c.what;
    }
    if (c.leftovers) {
      const std::string target = root_ + "/drive_c/K";
      std::filesystem::copy(target, target + ".kestrova-old", std::filesystem::copy_options::recursive);
      std::filesystem::create_directory(target + ".kestrova-new");
      std::filesystem::copy(target + "/uninstall.exe", target + ".kestrova-new/uninstall.exe");
    }
    std::map<std::string, std::string> drive = test::FolderContents(root_ + "/drive_c");
    std::string registry = host::RegistryText();
    host::SetAdministrator(false);
    perUser_ = c.perUser;
    host::ClearShownBoxes();
    EXPECT_EQ(Install(c.folder), 0u) << c.what;
    perUser_ = 1;
    ASSERT_EQ(host::ShownBoxes().size(), 1u) << c.what;
    EXPECT_EQ(host::ShownBoxes()[0].caption, L"Kestrova Setup") << c.what;
    EXPECT_EQ(host::ShownBoxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR)) << c.what;
    EXPECT_EQ(host::ShownBoxes()[0].text, c.message(c.folder)) << c.what;
    // Nothing changed: every file on the drive, and the registry.
    EXPECT_EQ(test::FolderContents(root_ + "/drive_c"), drive) << c.what;
    EXPECT_EQ(host::RegistryText(), registry) << c.what;
  }
}

// An administrator is never refused, and a standard user's own folder takes
// the installation for the current user.
TEST_F(RightsTest, RightsRefuseOnlyWhatWindowsWould) {
  perUser_ = 0;
  EXPECT_EQ(Install(L"C:\\Program Files\\Kestrova"), 1u);
  perUser_ = 1;
  EXPECT_TRUE(HoldsPayload(L"C:\\Program Files\\Kestrova"));
  host::SetAdministrator(false);
  host::ClearShownBoxes();
  EXPECT_EQ(Install(OwnFolder()), 1u);
  EXPECT_TRUE(HoldsPayload(OwnFolder()));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{});
}

TEST_F(RightsTest, AnUnattendedRunWithoutTheRightsEndsWith1603AndLogsWhy) {
  host::SetAdministrator(false);
  for (const auto &run : std::vector<std::vector<std::wstring>>{
           {L"--silent", L"--path=C:\\Program Files\\Kestrova", L"--no_message_boxes", L"--log=C:\\setup.log"},
           {L"--silent", L"--system-level", L"--path=C:\\K", L"--no_message_boxes", L"--log=C:\\setup.log"}}) {
    test::RemoveTree(L"C:\\setup.log");
    EXPECT_EQ(RunProgram(run), 1603) << test::Narrow(run[1]);
    std::vector<std::string> lines = test::LogLines(L"C:\\setup.log");
    std::string message =
        "message (not shown): " +
        test::Narrow(run[1] == L"--system-level" ? AllUsersRefused() : NoRightTo(L"C:\\Program Files\\Kestrova"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), message), lines.end()) << test::Narrow(run[1]);
    EXPECT_FALSE(test::Exists(L"C:\\K"));
    EXPECT_FALSE(test::Exists(L"C:\\Program Files\\Kestrova"));
  }
}

// The errors that tell a Win32 code keep it on their first line and say, on
// the next, what they concern and what to do.
TEST_F(RightsTest, ErrorsNameWhatTheyConcern) {
  test::MakeFolder(L"C:\\elsewhere");
  ASSERT_TRUE(host::SetCurrentDirectoryTo(L"C:\\elsewhere"));
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Error. Win32 error code is 3\r\nKestrova Setup found no folder "
                                                  L"Kestrova to install in \"C:\\elsewhere\". Please start Kestrova "
                                                  L"Setup in the folder where Kestrova was unpacked."});
  ASSERT_TRUE(host::SetCurrentDirectoryTo(L"C:\\work"));

  // The copy names the file it stopped at, and a full disk the space needed.
  host::ClearShownBoxes();
  host::FailCall("CopyFileExW", 1, ERROR_WRITE_PROTECT);
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  ASSERT_EQ(host::ShownBoxes().size(), 1u);
  EXPECT_EQ(host::ShownBoxes()[0].caption, L"Error");
  const std::wstring &copy = host::ShownBoxes()[0].text;
  const std::wstring start = L"Error. Win32 error code is 19\r\nKestrova Setup could not copy \"C:\\K\\";
  EXPECT_EQ(copy.substr(0, start.size()), start) << test::Narrow(copy);
  EXPECT_EQ(copy.substr(copy.size() - 2), L"\".");
  // The file named is the payload's file the copy stopped at, where it goes.
  size_t open = copy.find(L'"');
  std::wstring named = copy.substr(open + 1, copy.size() - 2 - open - 1);
  std::wstring inPayload = L"C:\\work\\Kestrova" + named.substr(4);
  EXPECT_TRUE(test::Exists(inPayload)) << test::Narrow(named);
  EXPECT_GT(named.size(), 5u);

  host::ClearFaults();
  host::ClearShownBoxes();
  host::FailCall("CopyFileExW", 2, ERROR_DISK_FULL);
  EXPECT_EQ(Install(L"C:\\K"), 0u);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Error. Win32 error code is 112\r\nThere is not enough free space "
                                                  L"for \"C:\\K\": Kestrova needs 1 MB. Please free some space or "
                                                  L"choose another drive, and try again."});
  EXPECT_FALSE(test::Exists(L"C:\\K"));
}

// What a run cut short left beside the folder, which this run must clear
// first, cannot go: for the user's rights the message says so, names the
// folder and both ways on; otherwise (a file held open) the browser is
// likely running. Nothing changes either way.
TEST_F(RightsTest, LeftoversThatCannotGoForRightsGetTheRightsMessage) {
  const std::wstring clearing =
      L"Clearing of target directory failed. Kestrova is likely running or a file permission issue is "
      L"occurring.\r\nCheck Task Manager's Processes tab for instances of chrome.exe, close them and try again.";
  // An installation made elsewhere and moved to one of the target's forms.
  const auto leave = [this](const std::wstring &form) {
    ASSERT_EQ(Install(L"C:\\S"), 1u);
    ASSERT_TRUE(MoveFileExW(L"C:\\S", (L"C:\\K" + form).c_str(), 0));
  };
  const struct {
    const char *what;
    std::function<void()> prepare;
    const char *call;  // failing at every call from the run's start
  } kCases[] = {
      {"a copy left staged",
       [&] {
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         leave(L".kestrova-new");
       },
       "DeleteFileW"},
      {"an installation set aside, none at the folder", [&] { leave(L".kestrova-old"); }, "MoveFileExW"},
      {"every name to set aside under taken",
       [&] {
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         leave(L".kestrova-old");
         for (int i = 1; i <= 9; i++) leave(L".kestrova-old" + std::to_wstring(i));
       },
       "DeleteFileW"},
  };
  for (const auto &c : kCases) {
    for (DWORD error : {static_cast<DWORD>(ERROR_ACCESS_DENIED), static_cast<DWORD>(ERROR_SHARING_VIOLATION)}) {
      SCOPED_TRACE(testing::Message() << c.what << ", error " << error);
      FreshMachine();
      c.prepare();
      const std::map<std::string, std::string> before = test::FolderContents(root_ + "/drive_c");
      host::ClearShownBoxes();
      host::FailCall(c.call, 0, error);
      EXPECT_EQ(Install(L"C:\\K"), 0u);
      host::ClearFaults();
      EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{error == ERROR_ACCESS_DENIED ? NoRightTo(L"C:\\K") : clearing});
      EXPECT_EQ(test::FolderContents(root_ + "/drive_c"), before);
    }
  }
}

}  // namespace

namespace {

// The log names each key and file a later step did not complete; the run
// still exits with 1.
TEST_F(RightsTest, TheLogNamesWhatTheLaterStepsDidNotComplete) {
  host::FailCall("RegSetValueExW", 1, ERROR_ACCESS_DENIED);
  host::FailCall("AddFontResourceW", 1, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\K", L"--install_emoji", L"--log=C:\\setup.log"}), 1);
  std::vector<std::string> lines = test::LogLines(L"C:\\setup.log");
  for (const char *line : {"registration: not written, Win32 error code 5: "
                           "HKCU\\SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\Capabilities\\ApplicationDescription",
                           "font: not completed: C:\\Windows\\Fonts\\NotoEmoji.ttf"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

}  // namespace
