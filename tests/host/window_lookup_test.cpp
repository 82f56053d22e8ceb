// The folder the setup window proposes, for each state of the registered
// browser clients: an earlier installation's folder, or the default one.
#include "support/window_fixture.h"

namespace {

using test::OpenCommand;
using test::SetupWindowTest;

const wchar_t kDefaultFolder[] = L"C:\\Program Files\\Kestrova";

struct Client {
  HKEY root;
  std::wstring name;
  std::wstring command;  // empty: the client has no open command
  bool keyWithoutValue = false;  // the key shell\open\command stands, without its value
};

struct ProposalCase {
  const char *what;
  std::vector<Client> clients;
  std::wstring proposed;
};

TEST_F(SetupWindowTest, TheFieldProposesTheEarlierInstallationsFolderOrTheDefault) {
  const HKEY user = HKEY_CURRENT_USER;
  const HKEY machine = HKEY_LOCAL_MACHINE;
  const std::wstring longCommand = L"\"C:\\" + std::wstring(244, L'k') + L"\\chrome.exe\"";  // 260 characters
  const std::wstring longName = std::wstring(120, L'x') + L"Kestova";
  const std::wstring longestName = L"Kestrova" + std::wstring(247, L'y');  // 255, the most a key name holds
  const std::wstring unicodeFolder = L"C:\\Program Files\\K\u00e9strova \u2713 \U0001F310";
  const ProposalCase kCases[] = {
      {"nothing registered", {}, kDefaultFolder},
      {"another browser only", {{user, L"Other", OpenCommand(L"C:\\Other")}}, kDefaultFolder},
      {"our own registration for the current user",
       {{user, L"Kestova", OpenCommand(L"C:\\Users\\me\\Kestrova")}}, L"C:\\Users\\me\\Kestrova"},
      {"our own machine-wide registration", {{machine, L"Kestova", OpenCommand(L"D:\\Apps\\Kestrova")}},
       L"D:\\Apps\\Kestrova"},
      {"per-user and machine-wide: the per-user one wins",
       {{machine, L"Kestova", OpenCommand(L"C:\\Machine")}, {user, L"Kestova", OpenCommand(L"C:\\User")}},
       L"C:\\User"},
      {"a per-user client without a command gives way",
       {{user, L"Kestova", L""}, {machine, L"Kestova", OpenCommand(L"C:\\Machine")}}, L"C:\\Machine"},
      {"a per-user open command key without its value gives way",
       {{user, L"Kestova", L"", true}, {machine, L"Kestova", OpenCommand(L"C:\\Machine")}}, L"C:\\Machine"},
      {"an earlier version's client name", {{user, L"Kestrova Browser 1.2", OpenCommand(L"D:\\Old")}}, L"D:\\Old"},
      {"a name differing only in case is another program's", {{user, L"kestrova", OpenCommand(L"C:\\K")}},
       kDefaultFolder},
      // The first character goes only when it is the opening quote.
      {"an unquoted command", {{user, L"Kestova", L"C:\\K\\chrome.exe"}}, L"C:\\K"},
      {"an unquoted command with arguments", {{user, L"Kestova", L"C:\\K\\chrome.exe --single-argument %1"}},
       L"C:\\K"},
      // The lookup cuts at the last backslash, inside the arguments here: the
      // folder is that of the quoted program.
      {"a backslash in the arguments", {{user, L"Kestova", L"\"C:\\K\\chrome.exe\" --dir=D:\\x"}}, L"C:\\K"},
      {"a quoted program without a folder, a backslash in the arguments",
       {{user, L"Kestova", L"\"chrome.exe\" --dir=D:\\x"}}, kDefaultFolder},
      {"a command without a backslash", {{user, L"Kestova", L"chrome.exe"}}, kDefaultFolder},
      {"a lone quote", {{user, L"Kestova", L"\""}}, kDefaultFolder},
      {"a folder at a drive's root", {{user, L"Kestova", OpenCommand(L"E:")}}, L"E:"},
      {"blanks and letters beyond ASCII", {{user, L"Kestova", OpenCommand(unicodeFolder)}}, unicodeFolder},
      {"an over-long command", {{user, L"Kestova", longCommand}}, kDefaultFolder},
      {"an over-long command passed over for the next client",
       {{user, L"Kestova", longCommand}, {user, L"KestrovaOld", OpenCommand(L"C:\\Next")}}, L"C:\\Next"},
      {"a client name of 127 characters", {{user, longName, OpenCommand(L"C:\\Long")}}, L"C:\\Long"},
      {"a client name of 255 characters", {{machine, longestName, OpenCommand(L"C:\\Longest")}}, L"C:\\Longest"},
  };
  for (const auto &c : kCases) {
    test::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Clients");
    test::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Clients\\StartMenuInternet");
    for (const auto &client : c.clients) {
      RegisterClient(client.root, client.name, client.command);
      if (client.keyWithoutValue) {
        HKEY command;
        ASSERT_EQ(RegCreateKeyW(client.root,
                                (L"Software\\Clients\\StartMenuInternet\\" + client.name + L"\\shell\\open\\command").c_str(),
                                &command),
                  ERROR_SUCCESS);
        RegCloseKey(command);
      }
    }
    std::string before = host::RegistryText();
    ASSERT_NE(OpenWindow(), nullptr) << c.what;
    EXPECT_EQ(FieldText(), c.proposed) << c.what;
    EXPECT_EQ(host::RegistryText(), before) << c.what << ": opening the window only reads the registry";
    DestroyWindow(window_);
  }
}

TEST_F(SetupWindowTest, NoMemoryForTheDefaultFolderLeavesTheFieldEmpty) {
  // The lookup finds nothing and allocates nothing; the default folder is the
  // first allocation of the window.
  host::ClearFaults();
  host::FailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  ASSERT_NE(OpenWindow(), nullptr);
  EXPECT_EQ(FieldText(), L"");
}

TEST_F(SetupWindowTest, AReinstallProposesTheFolderOfTheLastInstall) {
  OpenWindow();
  host::TypeText(FolderEdit, L"C:\\Custom Place\\Kestrova");
  host::ClickButton(Button(IDC_OK));
  ASSERT_TRUE(HoldsPayload(L"C:\\Custom Place\\Kestrova"));
  DestroyWindow(window_);
  // Until the registration step writes the client key, write it as it will.
  std::wstring command;
  if (!test::ReadText(HKEY_CURRENT_USER, L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova\\shell\\open\\command", L"",
                      &command))
    RegisterClient(HKEY_CURRENT_USER, L"Kestova", OpenCommand(L"C:\\Custom Place\\Kestrova"));

  OpenWindow();
  EXPECT_EQ(FieldText(), L"C:\\Custom Place\\Kestrova");
}

}  // namespace
