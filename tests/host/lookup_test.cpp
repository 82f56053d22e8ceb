// Finding the folder of an earlier installation through its registered client.
#include "support/install_fixture.h"
#include "registration/lookup.h"

namespace {

using test::InstallTest;

const wchar_t kClients[] = L"Software\\Clients\\StartMenuInternet\\";

// How a client's open command stands in the registry.
enum Open {
  kWritten,          // the command given, or no open command key when it is empty
  kKeyWithoutValue,  // the key shell\open\command without its value
  kEmptyValue,       // the key with the empty text as its value
};

struct Client {
  HKEY root;
  std::wstring name;
  std::wstring command;
  Open open = kWritten;
};

struct LookupCase {
  const char *what;
  std::vector<Client> clients;
  const wchar_t *found;  // null: nothing found
};

std::wstring Quoted(const std::wstring &folder) { return L"\"" + folder + L"\\chrome.exe\" --single-argument %1"; }

TEST_F(InstallTest, TheLookupProposesTheFirstReadableClientsFolder) {
  const std::wstring c259 = L"\"C:\\" + std::wstring(243, L'k') + L"\\chrome.exe\"";  // 259 characters
  const std::wstring c260 = L"\"C:\\" + std::wstring(244, L'k') + L"\\chrome.exe\"";
  const std::wstring c259Folder = c259.substr(0, c259.rfind(L'\\'));
  const std::wstring longName = std::wstring(120, L'x') + L"Kestova";
  const LookupCase kCases[] = {
      {"nothing registered", {}, nullptr},
      {"another browser only", {{HKEY_CURRENT_USER, L"Other", Quoted(L"C:\\Other")}}, nullptr},
      {"our machine-wide registration", {{HKEY_LOCAL_MACHINE, L"Kestova", Quoted(L"C:\\Program Files\\Kestrova")}},
       L"\"C:\\Program Files\\Kestrova"},
      {"per-user wins over machine-wide",
       {{HKEY_LOCAL_MACHINE, L"Kestova", Quoted(L"C:\\Machine")}, {HKEY_CURRENT_USER, L"Kestova", Quoted(L"C:\\User")}},
       L"\"C:\\User"},
      {"a per-user client without a command",
       {{HKEY_CURRENT_USER, L"Kestova", L""}, {HKEY_LOCAL_MACHINE, L"Kestova", Quoted(L"C:\\Machine")}},
       L"\"C:\\Machine"},
      // Windows reads a missing default value as the empty text: such a
      // client has no command either, and must not hide the next one.
      {"a per-user open command key without its value",
       {{HKEY_CURRENT_USER, L"Kestova", L"", kKeyWithoutValue}, {HKEY_LOCAL_MACHINE, L"Kestova", Quoted(L"C:\\Machine")}},
       L"\"C:\\Machine"},
      {"a per-user open command that is empty",
       {{HKEY_CURRENT_USER, L"Kestova", L"", kEmptyValue}, {HKEY_LOCAL_MACHINE, L"Kestova", Quoted(L"C:\\Machine")}},
       L"\"C:\\Machine"},
      {"an empty open command alone", {{HKEY_CURRENT_USER, L"Kestova", L"", kKeyWithoutValue}}, nullptr},
      {"an earlier version's client name", {{HKEY_CURRENT_USER, L"Kestrova Browser 1.2", Quoted(L"D:\\Old")}},
       L"\"D:\\Old"},
      {"the name in another case", {{HKEY_CURRENT_USER, L"kestrova", Quoted(L"C:\\K")}}, nullptr},
      {"an unquoted command", {{HKEY_CURRENT_USER, L"Kestova", L"C:\\K\\chrome.exe"}}, L"C:\\K"},
      {"a backslash in the arguments", {{HKEY_CURRENT_USER, L"Kestova", L"\"C:\\K\\chrome.exe\" --dir=D:\\x"}},
       L"\"C:\\K\\chrome.exe\" --dir=D:"},
      {"a command without a backslash", {{HKEY_CURRENT_USER, L"Kestova", L"chrome.exe"}}, L""},
      {"a command of 259 characters", {{HKEY_CURRENT_USER, L"Kestova", c259}}, c259Folder.c_str()},
      {"a command of 260 characters", {{HKEY_CURRENT_USER, L"Kestova", c260}}, nullptr},
      {"a long command passed over for the next",
       {{HKEY_CURRENT_USER, L"Kestova", c260}, {HKEY_CURRENT_USER, L"KestrovaOld", Quoted(L"C:\\Next")}},
       L"\"C:\\Next"},
      {"a client name of 127 characters", {{HKEY_CURRENT_USER, longName, Quoted(L"C:\\Long")}}, L"\"C:\\Long"},
  };
  for (const auto &c : kCases) {
    test::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Clients");
    test::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Clients\\StartMenuInternet");
    for (const auto &client : c.clients) {
      HKEY key;
      ASSERT_EQ(RegCreateKeyW(client.root, (kClients + client.name).c_str(), &key), ERROR_SUCCESS);
      if (client.open == kKeyWithoutValue) {
        HKEY command;
        ASSERT_EQ(RegCreateKeyW(key, L"shell\\open\\command", &command), ERROR_SUCCESS);
        RegCloseKey(command);
      } else if (client.open == kEmptyValue || !client.command.empty()) {
        ASSERT_EQ(RegSetValueW(key, L"shell\\open\\command", REG_SZ, client.command.c_str(), 0), ERROR_SUCCESS);
      }
      RegCloseKey(key);
    }
    std::string before = host::RegistryText();
    WCHAR *found = FindExistingInstallation();
    if (c.found == nullptr) {
      EXPECT_EQ(found, nullptr) << c.what;
    } else {
      ASSERT_NE(found, nullptr) << c.what;
      EXPECT_EQ(std::wstring(found), c.found) << c.what;
    }
    if (found) HeapFree(GetProcessHeap(), 0, found);
    EXPECT_EQ(host::RegistryText(), before) << c.what << ": the lookup must only read";
  }
}

TEST_F(InstallTest, TheLookupSurvivesFailuresOfItsCalls) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Clients\\StartMenuInternet\\Kestova", &key), 0);
  ASSERT_EQ(RegSetValueW(key, L"shell\\open\\command", REG_SZ, Quoted(L"C:\\User").c_str(), 0), 0);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, L"Software\\Clients\\StartMenuInternet\\Kestova", &key), 0);
  ASSERT_EQ(RegSetValueW(key, L"shell\\open\\command", REG_SZ, Quoted(L"C:\\Machine").c_str(), 0), 0);
  RegCloseKey(key);
  struct {
    const char *call;
    int occurrence;
    const wchar_t *found;
  } kFaults[] = {
      {"RegOpenKeyExW", 1, L"\"C:\\Machine"},  // the user's root does not open
      {"RegEnumKeyExW", 1, L"\"C:\\Machine"},  // the user's enumeration stops
      {"RegOpenKeyExW", 3, L"\"C:\\Machine"},  // the user's client does not open
      {"HeapAlloc", 1, L"\"C:\\Machine"},      // no memory for the user's command
      {"RegQueryValueW", 1, L"\"C:\\Machine"},
      {"RegOpenKeyExW", 0, nullptr},  // nothing opens
  };
  for (const auto &f : kFaults) {
    host::ClearFaults();
    host::FailCall(f.call, f.occurrence, ERROR_ACCESS_DENIED);
    WCHAR *found = FindExistingInstallation();
    if (f.found == nullptr) {
      EXPECT_EQ(found, nullptr) << f.call;
    } else {
      ASSERT_NE(found, nullptr) << f.call << " " << f.occurrence;
      EXPECT_EQ(std::wstring(found), f.found) << f.call << " " << f.occurrence;
      HeapFree(GetProcessHeap(), 0, found);
    }
  }
  host::ClearFaults();
}

}  // namespace
