// The folder of an earlier installation, found through its registered browser
// client: what the lookup returns for each state of the clients, and the
// folder the setup window proposes from it (or the default one).
#include <algorithm>

#include "common/log.h"
#include "registration/lookup.h"
#include "support/window_fixture.h"
#include "support/refusals.h"

namespace {

using test::OpenCommand;
using test::SetupWindowTest;

const wchar_t kClients[] = L"Software\\Clients\\StartMenuInternet\\";
const wchar_t kDefaultFolder[] = L"C:\\Program Files\\Kestrova";

// How a client's open command stands in the registry.
enum Open {
  kWritten,          // the command given, or no open command key when it is empty
  kKeyWithoutValue,  // the key shell\open\command without its value
  kEmptyValue,       // the key with the empty text as its value
  kUnterminated,     // the command stored without its terminator, as another program may write it
};

struct Client {
  HKEY root;
  std::wstring name;
  std::wstring command;
  Open open = kWritten;
};

void WriteClient(const Client &client) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(client.root, (kClients + client.name).c_str(), &key), ERROR_SUCCESS);
  if (client.open == kKeyWithoutValue) {
    HKEY command;
    ASSERT_EQ(RegCreateKeyW(key, L"shell\\open\\command", &command), ERROR_SUCCESS);
    RegCloseKey(command);
  } else if (client.open == kUnterminated) {
    HKEY command;
    ASSERT_EQ(RegCreateKeyW(key, L"shell\\open\\command", &command), ERROR_SUCCESS);
    // A character follows the count, so that no terminator is taken along.
    const std::wstring stored = client.command + L"x";
    ASSERT_EQ(RegSetValueExW(command, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(stored.c_str()),
                             static_cast<DWORD>(client.command.size() * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(command);
  } else if (client.open == kEmptyValue || !client.command.empty()) {
    ASSERT_EQ(RegSetValueW(key, L"shell\\open\\command", REG_SZ, client.command.c_str(), 0), ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

struct LookupCase {
  const char *what;
  std::vector<Client> clients;
  const wchar_t *found;   // the folder FindExistingInstallation returns; null: none
  std::wstring proposed;  // the setup window's folder field
};

TEST_F(SetupWindowTest, TheLookupFindsTheFirstReadableClientAndTheWindowProposesItsFolder) {
  const HKEY user = HKEY_CURRENT_USER;
  const HKEY machine = HKEY_LOCAL_MACHINE;
  const std::wstring c259 = L"\"C:\\" + std::wstring(243, L'k') + L"\\chrome.exe\"";  // 259 characters
  const std::wstring c260 = L"\"C:\\" + std::wstring(244, L'k') + L"\\chrome.exe\"";
  const std::wstring c259Found = c259.substr(1, c259.rfind(L'\\') - 1);
  const std::wstring longName = std::wstring(120, L'x') + L"Kestova";
  const std::wstring longestName = L"Kestrova" + std::wstring(247, L'y');  // 255, the most a key name holds
  const std::wstring unicodeFolder = L"C:\\Program Files\\K\u00e9strova \u2713 \U0001F310";
  const LookupCase kCases[] = {
      {"nothing registered", {}, nullptr, kDefaultFolder},
      {"another browser only", {{user, L"Other", OpenCommand(L"C:\\Other")}}, nullptr, kDefaultFolder},
      {"our own registration for the current user",
       {{user, L"Kestova", OpenCommand(L"C:\\Users\\me\\Kestrova")}},
       L"C:\\Users\\me\\Kestrova",
       L"C:\\Users\\me\\Kestrova"},
      {"our own machine-wide registration",
       {{machine, L"Kestova", OpenCommand(L"D:\\Apps\\Kestrova")}},
       L"D:\\Apps\\Kestrova",
       L"D:\\Apps\\Kestrova"},
      {"per-user and machine-wide: the per-user one wins",
       {{machine, L"Kestova", OpenCommand(L"C:\\Machine")}, {user, L"Kestova", OpenCommand(L"C:\\User")}},
       L"C:\\User",
       L"C:\\User"},
      {"a per-user client without a command gives way",
       {{user, L"Kestova", L""}, {machine, L"Kestova", OpenCommand(L"C:\\Machine")}},
       L"C:\\Machine",
       L"C:\\Machine"},
      // Windows reads a missing default value as the empty text: such a
      // client has no command either, and must not hide the next one.
      {"a per-user open command key without its value gives way",
       {{user, L"Kestova", L"", kKeyWithoutValue}, {machine, L"Kestova", OpenCommand(L"C:\\Machine")}},
       L"C:\\Machine",
       L"C:\\Machine"},
      {"a per-user open command that is empty gives way",
       {{user, L"Kestova", L"", kEmptyValue}, {machine, L"Kestova", OpenCommand(L"C:\\Machine")}},
       L"C:\\Machine",
       L"C:\\Machine"},
      {"an empty open command alone", {{user, L"Kestova", L"", kKeyWithoutValue}}, nullptr, kDefaultFolder},
      {"an earlier version's client name",
       {{user, L"Kestrova Browser 1.2", OpenCommand(L"D:\\Old")}},
       L"D:\\Old",
       L"D:\\Old"},
      {"a name differing only in case is another program's",
       {{user, L"kestrova", OpenCommand(L"C:\\K")}},
       nullptr,
       kDefaultFolder},
      // The first character goes only when it is the opening quote.
      {"an unquoted command", {{user, L"Kestova", L"C:\\K\\chrome.exe"}}, L"C:\\K", L"C:\\K"},
      {"an unquoted command with arguments",
       {{user, L"Kestova", L"C:\\K\\chrome.exe --single-argument %1"}},
       L"C:\\K",
       L"C:\\K"},
      // The folder is that of the quoted program: a backslash in the
      // arguments plays no part.
      {"a backslash in the arguments", {{user, L"Kestova", L"\"C:\\K\\chrome.exe\" --dir=D:\\x"}}, L"C:\\K", L"C:\\K"},
      {"a quoted program without a folder, a backslash in the arguments",
       {{user, L"Kestova", L"\"chrome.exe\" --dir=D:\\x"}},
       nullptr,
       kDefaultFolder},
      {"a command without a backslash", {{user, L"Kestova", L"chrome.exe"}}, nullptr, kDefaultFolder},
      {"a lone quote", {{user, L"Kestova", L"\""}}, nullptr, kDefaultFolder},
      {"a folder at a drive's root", {{user, L"Kestova", OpenCommand(L"E:")}}, L"E:", L"E:"},
      {"blanks and letters beyond ASCII",
       {{user, L"Kestova", OpenCommand(unicodeFolder)}},
       unicodeFolder.c_str(),
       unicodeFolder},
      {"a command of 259 characters", {{user, L"Kestova", c259}}, c259Found.c_str(), c259Found},
      {"a command of 260 characters", {{user, L"Kestova", c260}}, nullptr, kDefaultFolder},
      {"an over-long command passed over for the next client",
       {{user, L"Kestova", c260}, {user, L"KestrovaOld", OpenCommand(L"C:\\Next")}},
       L"C:\\Next",
       L"C:\\Next"},
      // 520 bytes fill the lookup's buffer exactly, with success and no
      // terminator: that text is passed over, not read past.
      {"a command of 260 characters without its terminator alone",
       {{user, L"Kestova", c260, kUnterminated}},
       nullptr,
       kDefaultFolder},
      {"a command of 260 characters without its terminator passed over for the next client",
       {{user, L"Kestova", c260, kUnterminated}, {user, L"KestrovaOld", OpenCommand(L"C:\\Next")}},
       L"C:\\Next",
       L"C:\\Next"},
      {"a command of 259 characters without its terminator",
       {{user, L"Kestova", c259, kUnterminated}},
       c259Found.c_str(),
       c259Found},
      {"a client name of 127 characters", {{user, longName, OpenCommand(L"C:\\Long")}}, L"C:\\Long", L"C:\\Long"},
      {"a client name of 255 characters",
       {{machine, longestName, OpenCommand(L"C:\\Longest")}},
       L"C:\\Longest",
       L"C:\\Longest"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    test::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Clients");
    test::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Clients\\StartMenuInternet");
    for (const auto &client : c.clients) WriteClient(client);
    std::string before = host::RegistryText();

    WCHAR *found = FindExistingInstallation();
    if (c.found == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::wstring(found), c.found);
    }
    if (found) HeapFree(GetProcessHeap(), 0, found);

    ASSERT_NE(OpenWindow(), nullptr);
    EXPECT_EQ(FieldText(), c.proposed);
    DestroyWindow(window_);
    EXPECT_EQ(host::RegistryText(), before) << "the lookup and the window only read the registry";
  }
}

TEST_F(SetupWindowTest, TheLookupSurvivesFailuresOfItsCalls) {
  WriteClient({HKEY_CURRENT_USER, L"Kestova", OpenCommand(L"C:\\User")});
  WriteClient({HKEY_LOCAL_MACHINE, L"Kestova", OpenCommand(L"C:\\Machine")});
  struct {
    const char *call;
    int occurrence;
    const wchar_t *found;
  } kFaults[] = {
      {"RegOpenKeyExW", 1, L"C:\\Machine"},                                  // the user's root does not open
      {"RegEnumKeyExW", 1, L"C:\\Machine"},                                  // the user's enumeration stops
      {"RegOpenKeyExW", 3, L"C:\\Machine"},                                  // the user's client does not open
      {"HeapAlloc", 1, L"C:\\Machine"},                                      // no memory for the user's command
      {"RegQueryValueW", 1, L"C:\\Machine"}, {"RegOpenKeyExW", 0, nullptr},  // nothing opens
  };
  for (const auto &f : kFaults) {
    SCOPED_TRACE(testing::Message() << f.call << " #" << f.occurrence);
    host::ClearFaults();
    host::FailCall(f.call, f.occurrence, ERROR_ACCESS_DENIED);
    WCHAR *found = FindExistingInstallation();
    if (f.found == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::wstring(found), f.found);
      HeapFree(GetProcessHeap(), 0, found);
    }
  }
  host::ClearFaults();
}

TEST_F(SetupWindowTest, TheDefaultFolderNeedsNoMemory) {
  // The lookup finds nothing and allocates nothing, and the default folder
  // is composed in the window's own buffer.
  host::ClearFaults();
  host::FailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  ASSERT_NE(OpenWindow(), nullptr);
  EXPECT_EQ(FieldText(), L"C:\\Program Files\\Kestrova");
}

// Program Files and "\Kestrova", whole, within 259 characters: the same
// default for an unattended all-users run and the window's proposal. Lengths
// the old cut at 130 characters shortened to "\Kestrov", "\" or nothing are
// whole now (the last, Program Files itself, the guard refused). A default of
// 246 characters and more the guard refuses as too long for its staged copy;
// past 259 there is none: the field stays empty, an unattended run is told
// it has no folder, and the log says why.
TEST_F(SetupWindowTest, TheDefaultFolderIsProgramFilesAndTheWholeNameOrNone) {
  const std::wstring kNoFolder =
      L"Failed to specify a valid path for unattended mode. Please provide a valid path and try again.";
  const struct {
    size_t length;  // of the Program Files folder
    int exitCode;   // of "--silent --system-level"
  } kCases[] = {
      {16, 1},  // C:\Program Files
      {121, 1}, {128, 1}, {129, 1}, {200, 1}, {237, 1603}, {250, 1603}, {251, 0}, {255, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.length);
    FreshMachine();
    const std::wstring programFiles =
        c.length == 16 ? L"C:\\Program Files" : L"C:\\" + std::wstring(c.length - 3, L'p');
    ASSERT_EQ(programFiles.size(), c.length);
    host::SetProgramFilesFolder(programFiles);
    // Another program's, named short to fit beside the longest.
    test::MakeFolder(programFiles + L"\\O");
    test::WriteFile(programFiles + L"\\O\\o", "MZ other");
    const std::wstring expected = c.exitCode == 0 ? L"" : programFiles + L"\\Kestrova";
    const std::string tooLong =
        "default folder: not done, as the folder makes the path too long: " + test::Narrow(programFiles);

    test::WriteFile(L"C:\\window.log", "");
    OpenLog(L"C:\\window.log");
    ASSERT_NE(OpenWindow(), nullptr);
    CloseLog();
    EXPECT_EQ(FieldText(), expected);
    DestroyWindow(window_);
    const std::vector<std::string> windowLog = test::LogLines(L"C:\\window.log");
    EXPECT_EQ(std::count(windowLog.begin(), windowLog.end(), tooLong), c.exitCode == 0 ? 1 : 0);

    host::ClearShownBoxes();
    EXPECT_EQ(RunProgram({L"--silent", L"--system-level", L"--log=C:\\setup.log"}), c.exitCode);
    const std::vector<std::string> log = test::LogLines(L"C:\\setup.log");
    ASSERT_EQ(BoxTexts().size(), c.exitCode == 1 ? 0u : 1u);
    if (c.exitCode == 1) {
      EXPECT_TRUE(HoldsPayload(expected));
    } else if (c.exitCode == 1603) {
      // Its copy would pass 259 characters: in the payload's deepest file
      // (246 characters), or staged beside it (259).
      if (c.length == 237) {
        EXPECT_EQ(BoxTexts()[0].rfind(L"Error. Win32 error code is 206\r\n", 0), 0u) << test::Narrow(BoxTexts()[0]);
      } else {
        EXPECT_EQ(BoxTexts()[0], test::Refusal(test::Refused::kTooLong, expected));
      }
      EXPECT_FALSE(test::Exists(expected));
    } else {
      EXPECT_EQ(BoxTexts()[0], kNoFolder);
      // The default was made before the log was open: the log says so after the switches.
      ASSERT_GE(log.size(), 4u);
      EXPECT_EQ(log[2], "default folder: not done, as the folder makes the path too long");
      EXPECT_EQ(log[3], "folder: (none)");
    }
    // Nothing was made at Program Files itself, nor at a name cut short.
    std::vector<std::wstring> inProgramFiles = test::ListFolder(programFiles);
    inProgramFiles.erase(std::remove(inProgramFiles.begin(), inProgramFiles.end(), L"Common Files"),
                         inProgramFiles.end());
    const std::vector<std::wstring> expectedThere =
        c.exitCode == 1 ? std::vector<std::wstring>{L"Kestrova", L"O"} : std::vector<std::wstring>{L"O"};
    EXPECT_EQ(inProgramFiles, expectedThere);
    std::string other;
    EXPECT_TRUE(test::ReadFile(programFiles + L"\\O\\o", &other));
  }
}

// The whole round trip: the registration of an install from the window
// writes the open command that the next window reads back, wherever the
// scope and the Windows version put it.
TEST_F(SetupWindowTest, AReinstallProposesTheFolderOfTheLastInstall) {
  const std::wstring folder = L"C:\\Custom Place\\Kestrova";
  const struct {
    const char *what;
    int scopeButton;
    DWORD major, minor, build;
    HKEY registered;
  } kCases[] = {
      {"current user, Windows 10", IDC_CURRENT_USER, 10, 0, 19045, HKEY_CURRENT_USER},
      {"all users, Windows 10", IDC_ALL_USERS, 10, 0, 19045, HKEY_LOCAL_MACHINE},
      {"current user, Windows 7", IDC_CURRENT_USER, 6, 1, 7601, HKEY_LOCAL_MACHINE},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    host::SetWindowsVersion(c.major, c.minor, c.build);
    OpenWindow();
    ASSERT_EQ(FieldText(), kDefaultFolder);
    host::TypeText(FolderEdit, folder);
    host::ClickButton(Button(c.scopeButton));
    host::ClickButton(Button(IDC_OK));
    ASSERT_TRUE(HoldsPayload(folder));
    DestroyWindow(window_);

    std::wstring command;
    EXPECT_TRUE(test::ReadText(c.registered, std::wstring(kClients) + L"Kestova\\shell\\open\\command", L"", &command));
    EXPECT_EQ(command, OpenCommand(folder));
    OpenWindow();
    EXPECT_EQ(FieldText(), folder);
    DestroyWindow(window_);
  }
}

}  // namespace

namespace {

using test::SetupWindowTest;

// A registration names a folder the user has since taken for their own: the
// window proposes it, and OK refuses it, saying the folder no longer looks
// like an installation; nothing of it is deleted. The command's arguments
// hold a backslash: the window and the guard both read the folder of the
// quoted program from it.
TEST_F(SetupWindowTest, AStaleRegisteredFolderIsProposedAndRefused) {
  test::MakeFolder(L"C:\\Stale");
  test::WriteFile(L"C:\\Stale\\thesis.docx", "the thesis");
  test::WriteFile(L"C:\\Stale\\chrome.exe", "MZ browser");
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Clients\\StartMenuInternet\\Kestova", &key), ERROR_SUCCESS);
  const std::wstring command = L"\"C:\\Stale\\chrome.exe\" --user-data-dir=D:\\Profiles\\x %1";
  ASSERT_EQ(RegSetValueW(key, L"shell\\open\\command", REG_SZ, command.c_str(), 0), ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_NE(OpenWindow(), nullptr);
  EXPECT_EQ(FieldText(), L"C:\\Stale");
  host::ClearShownBoxes();
  host::ClickButton(Button(IDC_OK));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{
                            test::Refusal(test::Refused::kNoLongerKestrova, L"C:\\Stale", L"C:\\Stale\\thesis.docx")});
  EXPECT_FALSE(host::QuitPosted());
  std::string thesis;
  EXPECT_TRUE(test::ReadFile(L"C:\\Stale\\thesis.docx", &thesis));
  EXPECT_EQ(thesis, "the thesis");
  EXPECT_TRUE(test::Exists(L"C:\\Stale\\chrome.exe"));
  DestroyWindow(window_);
}

}  // namespace
