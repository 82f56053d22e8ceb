// Unattended runs as deployment tools make them: the exit code tells success
// (1) from failure (1603), "--no_message_boxes" keeps a run nobody watches
// from waiting on a box, and "--log=" says what happened.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/switches.h"
#include "support/install_fixture.h"

namespace {

class DeploymentTest : public test::InstallTest {};

const std::wstring kClearing =
    L"Clearing of target directory failed. Kestrova is likely running or a file permission issue is occurring.\r\n"
    L"Check Task Manager's Processes tab for instances of chrome.exe, close them and try again.";

struct UnattendedRun {
  const char *what;
  std::vector<std::wstring> arguments;  // after --silent
  void (*prepare)();
  int exitCode;
  const wchar_t *message;  // part of the one message the run shows; null: none
  const char *logged;      // a line the log has, besides the start, the switches and the exit code
};

bool HasLine(const std::vector<std::string> &lines, const std::string &start) {
  for (const auto &line : lines)
    if (line.compare(0, start.size(), start) == 0) return true;
  return false;
}

HANDLE held = INVALID_HANDLE_VALUE;

TEST_F(DeploymentTest, UnattendedRunsTellDeploymentToolsWhatHappened) {
  const UnattendedRun kRuns[] = {
      {"success", {L"--path=C:\\K"}, nullptr, 1, nullptr, "copy: ok"},
      {"a folder of the user's",
       {L"--path=C:\\Mine"},
       [] {
         test::MakeFolder(L"C:\\Mine");
         test::WriteFile(L"C:\\Mine\\letter.txt", "keep me");
       },
       1603,
       L"holds files that are not part of Kestrova",
       "target guard: refused"},
      {"not a full path", {L"--path=Kestrova"}, nullptr, 1603, L"is not a full path", "target guard: refused"},
      {"the root of a drive", {L"--path=C:\\"}, nullptr, 1603, L"is the root of a drive", "target guard: refused"},
      {"a missing payload",
       {L"--path=C:\\K"},
       [] { test::RemoveTree(L"C:\\work\\Kestrova"); },
       1603,
       L"Error. Win32 error code is 3",
       "message"},
      {"a full disk",
       {L"--path=C:\\K"},
       [] { host::FailCall("CopyFileExW", 2, ERROR_DISK_FULL); },
       1603,
       L"Error. Win32 error code is 112",
       "copy: failed, Win32 error code 112"},
      {"an earlier installation in use",
       {L"--path=C:\\K"},
       [] {
         const InstallOptions options = test::Options(L"C:\\K");
         ASSERT_EQ(RunInstall(nullptr, &options, nullptr), 1u);
         held = CreateFileW(L"C:\\K\\chrome.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       1603,
       kClearing.c_str(),
       "target guard: a file of the earlier installation is in use"},
  };
  for (const auto &r : kRuns) {
    for (int quiet = 0; quiet < 2; quiet++) {
      for (int logged = 0; logged < 2; logged++) {
        std::string label = std::string(r.what) + (quiet ? ", no boxes" : "") + (logged ? ", logged" : "");
        FreshMachine();
        if (r.prepare) r.prepare();
        host::ClearShownBoxes();
        std::vector<std::wstring> arguments{L"--silent"};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        if (quiet) arguments.push_back(L"--no_message_boxes");
        if (logged) arguments.push_back(L"--log=C:\\logs\\setup.log");
        test::MakeFolder(L"C:\\logs");
        EXPECT_EQ(RunProgram(arguments), r.exitCode) << label;
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
        host::ClearFaults();

        size_t boxes = r.message != nullptr && !quiet ? 1 : 0;
        ASSERT_EQ(host::ShownBoxes().size(), boxes) << label;
        if (boxes) {
          EXPECT_NE(host::ShownBoxes()[0].text.find(r.message), std::wstring::npos) << label;
          EXPECT_EQ(host::ShownBoxes()[0].owner, nullptr) << label;
        }
        std::vector<std::string> lines = test::LogLines(L"C:\\logs\\setup.log");
        if (!logged) {
          EXPECT_TRUE(lines.empty()) << label;
          continue;
        }
        ASSERT_GE(lines.size(), 4u) << label;
        EXPECT_EQ(lines[0].rfind("start: Kestrova Setup 126.0.6478.256 R5 on Windows 10.0.19045", 0), 0u) << label;
        EXPECT_TRUE(HasLine(lines, "switches: unattended, for the current user")) << label;
        EXPECT_TRUE(HasLine(lines, r.logged)) << label << ": no line " << r.logged;
        if (r.message != nullptr) {
          std::string shown = quiet ? "message (not shown): " : "message: ";
          // The line break, CR LF, is one blank in the log.
          std::string text = test::Narrow(r.message);
          text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
          for (auto &c : text)
            if (c == '\n') c = ' ';
          bool found = false;
          for (const auto &line : lines)
            found = found || (line.rfind(shown, 0) == 0 && line.find(text) != std::string::npos);
          EXPECT_TRUE(found) << label << ": the message is not in the log";
        }
        EXPECT_EQ(lines.back(), "exit code: " + std::to_string(r.exitCode)) << label;
      }
    }
  }
}

std::string UserName() {
  const char *user = std::getenv("USER");
  return user && *user ? user : "user";
}

// The log of a reinstall for the current user with every step, line by line.
TEST_F(DeploymentTest, TheLogOfASuccessfulRunListsEveryStep) {
  ASSERT_EQ(RunProgram({L"--silent", L"--path=C:\\K", L"--no_registry_writes"}), 1);  // an earlier installation
  ASSERT_EQ(RunProgram({L"--silent", L"--path=C:\\K", L"--install_emoji", L"--shortcuts", L"--log=setup.log"}), 1);
  const std::string profile = "C:\\Users\\" + UserName();
  const std::vector<std::string> kLines = {
      "start: Kestrova Setup 126.0.6478.256 R5 on Windows 10.0.19045",
      "switches: unattended, for the current user, install_emoji 1, shortcuts 1, no_registry_writes 0, ungoogled 0, "
      "classic_theme 0, no_message_boxes 0",
      "folder: C:\\K",
      "payload: C:\\work\\Kestrova",
      "target guard: an earlier installation of Kestrova",
      "copy: ok",
      "swap: ok",
      "the earlier installation is deleted: ok",
      "removal of earlier registrations: 0 keys deleted",
      // A fresh profile has no RegisteredApplications key of the user's,
      // which is opened, never created: the key and its value are not needed.
      "registration: 55 written, 2 not needed (absent), 0 failed",
      "font: moved into the fonts folder: ok",
      "font: offered to programs: ok",
      "shortcut: " + profile + "\\Desktop\\Kestrova.lnk: saved",
      "shortcut: " + profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrova.lnk: saved",
      "exit code: 1",
  };
  std::vector<std::string> lines = test::LogLines(L"C:\\work\\setup.log");
  EXPECT_EQ(lines, kLines);
  // A second run appends.
  ASSERT_EQ(RunProgram({L"--silent", L"--path=C:\\K", L"--log=setup.log"}), 1);
  EXPECT_EQ(test::LogLines(L"C:\\work\\setup.log").size(), lines.size() + 11);
}

// The registration's line counts what was written, what was not needed (and
// why, in a word) and what failed, and every failure has a line of its own
// with its Win32 error code; a key's line counts the rows it took with it.
TEST_F(DeploymentTest, TheRegistrationsLineCountsAndItsFailuresAreNamed) {
  const std::string client = "HKCU\\SOFTWARE\\Clients\\StartMenuInternet\\Kestova";
  const struct {
    const char *what;
    void (*prepare)();
    std::vector<std::string> lines;  // the registration's
  } kCases[] = {
      {"a normal install for the current user", nullptr, {"registration: 55 written, 2 not needed (absent), 0 failed"}},
      {"the user's RegisteredApplications there",
       [] {
         HKEY key;
         ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", &key), ERROR_SUCCESS);
         RegCloseKey(key);
       },
       {"registration: 57 written, 0 not needed, 0 failed"}},
      // Windows puts a new class machine-wide; the user's copy stands for it.
      {"a standard user",
       [] { host::SetAdministrator(false); },
       {"registration: 51 written, 6 not needed (machine-wide, absent), 0 failed"}},
      // The fourth key is the client's capabilities; with its three values
      // not tried, the first named value written is the first file type's.
      {"the capabilities key and a value failing",
       [] {
         host::FailCall("RegCreateKeyW", 4, ERROR_ACCESS_DENIED);
         host::FailCall("RegSetValueExW", 1, ERROR_REGISTRY_IO_FAILED);
       },
       {"registration: not written, Win32 error code 5, nor the 3 rows that need it: " + client + "\\Capabilities",
        "registration: not written, Win32 error code 1016: " + client + "\\Capabilities\\FileAssociations\\.htm",
        "registration: 50 written, 2 not needed (absent), 5 failed"}},
      // Without the client key there is no point in the rows after it.
      {"the client key failing",
       [] { host::FailCall("RegCreateKeyW", 3, ERROR_ACCESS_DENIED); },
       {"registration: not written, Win32 error code 5, nor the 48 rows that need it: " + client,
        "registration: 8 written, 0 not needed, 49 failed"}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    if (c.prepare) c.prepare();
    ASSERT_EQ(RunProgram({L"--silent", L"--path=C:\\K", L"--log=C:\\setup.log"}), 1);
    host::ClearFaults();
    // The whole log, line by line: the registration's lines between the removal and the end.
    std::vector<std::string> expected = {
        "start: Kestrova Setup 126.0.6478.256 R5 on Windows 10.0.19045",
        "switches: unattended, for the current user, install_emoji 0, shortcuts 0, no_registry_writes 0, ungoogled "
        "0, classic_theme 0, no_message_boxes 0",
        "folder: C:\\K",
        "payload: C:\\work\\Kestrova",
        "target guard: nothing there yet",
        "copy: ok",
        "swap: ok",
        "removal of earlier registrations: 0 keys deleted",
    };
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("exit code: 1");
    EXPECT_EQ(test::LogLines(L"C:\\setup.log"), expected);
  }
}

// A log that cannot be written (its folder missing, a folder in its place,
// outside the sandbox, writes failing) changes neither the install nor the
// exit code.
TEST_F(DeploymentTest, ALogThatCannotBeWrittenChangesNothing) {
  const struct {
    const wchar_t *log;
    void (*prepare)();
  } kLogs[] = {
      {L"--log=C:\\missing\\setup.log", nullptr},
      {L"--log=C:\\folder", [] { test::MakeFolder(L"C:\\folder"); }},
      {L"--log=Z:\\tmp\\kestrova-setup-test.log", nullptr},
      // The log's first line, its start, cannot be written.
      {L"--log=C:\\setup.log", [] { host::FailCall("WriteFile", 1, ERROR_DISK_FULL); }},
      {L"--log=C:\\setup.log",
       [] {
         test::WriteFile(L"C:\\setup.log", "read-only");
         SetFileAttributesW(L"C:\\setup.log", FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const auto &l : kLogs) {
    std::string label = test::Narrow(l.log);
    FreshMachine();
    if (l.prepare) l.prepare();
    EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\K", l.log}), 1) << label;
    host::ClearFaults();
    EXPECT_TRUE(HoldsPayload(L"C:\\K")) << label;
    EXPECT_TRUE(host::ShownBoxes().empty()) << label;
    EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\Users", l.log, L"--no_message_boxes"}), 1603) << label;
  }
  struct stat st;
  EXPECT_NE(stat("/tmp/kestrova-setup-test.log", &st), 0);
}

// New switches follow the old rule: a substring of any argument, the first
// "--log=" counting, and a folder text holding a switch sets it.
TEST_F(DeploymentTest, TheNewSwitchesMatchAsSubstringsToo) {
  EXPECT_EQ(RunProgram({L"--silent", L"--path=C:\\K--log=folder.log", L"--log=second.log"}), 1);
  EXPECT_TRUE(HoldsPayload(L"C:\\K--log=folder.log"));
  EXPECT_FALSE(test::LogLines(L"C:\\work\\folder.log").empty());
  EXPECT_FALSE(test::Exists(L"C:\\work\\second.log"));
  // A folder text holding "--no_message_boxes": no boxes for its refusal.
  EXPECT_EQ(RunProgram({L"--silent", L"--path=--no_message_boxes"}), 1603);
  EXPECT_TRUE(host::ShownBoxes().empty());
  EXPECT_EQ(RunProgram({L"--silent", L"x--no_message_boxesx", L"--path=relative"}), 1603);
  EXPECT_TRUE(host::ShownBoxes().empty());
  // Each switch alone sets only its own choice: none holds another's text.
  const wchar_t *const kSwitches[] = {L"--silent",          L"--path=X",        L"--system-level",
                                      L"--install_emoji",   L"--shortcuts",     L"--no_registry_writes",
                                      L"--ungoogled",       L"--classic_theme", L"--log=X",
                                      L"--no_message_boxes"};
  for (size_t i = 0; i < sizeof kSwitches / sizeof kSwitches[0]; i++) {
    std::wstring argument = kSwitches[i];
    std::vector<LPWSTR> argv{const_cast<LPWSTR>(L"setup.exe"), argument.data()};
    CommandLine line = {};
    ASSERT_TRUE(ReadSwitches(2, argv.data(), &line));
    const InstallOptions &options = line.Options;
    const DWORD set[] = {line.Unattended,         options.TargetFolder != nullptr && line.DefaultFolder == nullptr,
                         options.PerUser == 0,    options.InstallEmoji,
                         options.Shortcuts,       options.NoRegistryWrites,
                         options.Ungoogled,       options.ClassicTheme,
                         line.LogFile != nullptr, line.NoMessageBoxes};
    for (size_t j = 0; j < sizeof set / sizeof set[0]; j++)
      EXPECT_EQ(set[j] != 0, i == j) << test::Narrow(argument) << " sets choice " << j;
    if (line.DefaultFolder) HeapFree(GetProcessHeap(), 0, line.DefaultFolder);
  }
}

}  // namespace
