// Removal of earlier registrations: registry states before, and what must be
// gone and what must stay after. Every state also checks that the removal
// comes to an end and closes what it opened.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "registration/registration.h"
#include "registry_dump.h"
#include "support/install_fixture.h"

namespace {

class RemovalTest : public test::InstallTest {};

#define CLIENTS L"SOFTWARE\\Clients\\StartMenuInternet"
#define UNINSTALL L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova"

void Key(HKEY root, const std::wstring &path, const wchar_t *value = L"x") {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(root, path.c_str(), &key), ERROR_SUCCESS) << test::Narrow(path);
  if (value != nullptr) {
    std::wstring text = value;
    ASSERT_EQ(RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

void ClassCopy(HKEY root, const std::wstring &name) {
  Key(root, L"Software\\Classes\\" + name + L"\\DefaultIcon");
  Key(root, L"Software\\Classes\\" + name + L"\\shell\\open\\command");
  Key(root, L"Software\\Classes\\" + name);
}

// Every key of the removal list for one client name: the client key with its
// subkeys, and the class key of the same name below Software\Classes.
void Client(HKEY root, const std::wstring &name) {
  const std::wstring client = CLIENTS L"\\" + name;
  for (const wchar_t *sub :
       {L"\\Capabilities\\FileAssociations", L"\\Capabilities\\StartMenu", L"\\Capabilities\\URLAssociations",
        L"\\DefaultIcon", L"\\InstallInfo", L"\\shell\\open\\command"})
    Key(root, client + sub);
  Key(root, client);
  ClassCopy(root, name);
}

void Uninstall(HKEY root) { Key(root, UNINSTALL); }

// Whether a dump line is the key `path` ("HKCU\..."), a value of it, or below it.
bool Under(const std::string &line, const std::wstring &path) {
  std::string p = test::Folded(host::ToUtf8(path));
  std::string l = test::Folded(line);
  // A value line is "key : name = data"; a blank alone may go on a key's name.
  return l.rfind(p, 0) == 0 && (l.size() == p.size() || l[p.size()] == '\\' || l.compare(p.size(), 3, " : ") == 0);
}

// Runs the removal on a thread of its own. A removal that never ends would
// hang the whole suite, and its thread would go on using the registry the
// next test builds, so the test binary stops there with the reason.
bool RemovalEnds(const char *what) {
  std::promise<void> ended;
  std::future<void> done = ended.get_future();
  std::thread([&ended] {
    RemovePreviousRegistrations();
    ended.set_value();
  }).detach();
  if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  std::fprintf(stderr, "%s: the removal did not come to an end\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

struct State {
  const char *what;
  bool administrator;
  void (*prepare)();
  // Keys that must be gone afterwards, each with everything below it ("HKCU\...", "HKLM\...").
  std::vector<std::wstring> removed;
};

const std::wstring Name99 = L"Kestrova" + std::wstring(91, L'9');
const std::wstring Name100 = L"A" + std::wstring(91, L'0') + L"Kestrova";

TEST_F(RemovalTest, RemovalTakesExactlyTheListedKeysOfMatchingClients) {
  const State kStates[] = {
      {"nothing registered", true, [] {}, {L"HKLM\\" UNINSTALL}},
      {"neither root has client keys: the machine-wide uninstall entry stays",
       true,
       [] {
         ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, CLIENTS), ERROR_SUCCESS);
         Uninstall(HKEY_LOCAL_MACHINE);
       },
       {}},
      {"only the machine has client keys, none matching: only the uninstall entry goes",
       true,
       [] {
         Client(HKEY_LOCAL_MACHINE, L"Other Browser");
         Uninstall(HKEY_LOCAL_MACHINE);
         Uninstall(HKEY_CURRENT_USER);
       },
       {L"HKLM\\" UNINSTALL}},
      {"an uninstall entry with a subkey stays",
       true,
       [] {
         Uninstall(HKEY_LOCAL_MACHINE);
         Key(HKEY_LOCAL_MACHINE, UNINSTALL L"\\Extra");
       },
       {}},
      {"one earlier per-user install: removed under HKCU only",
       true,
       [] {
         Client(HKEY_CURRENT_USER, L"Kestova");
         ClassCopy(HKEY_LOCAL_MACHINE, L"Kestova");
         Uninstall(HKEY_CURRENT_USER);
       },
       {L"HKCU\\" CLIENTS L"\\Kestova", L"HKCU\\Software\\Classes\\Kestova"}},
      {"one earlier machine-wide install: removed under HKLM and through the classes root",
       true,
       [] {
         Client(HKEY_LOCAL_MACHINE, L"Kestova");
         ClassCopy(HKEY_CURRENT_USER, L"Kestova");
         Uninstall(HKEY_LOCAL_MACHINE);
       },
       {L"HKLM\\" CLIENTS L"\\Kestova", L"HKLM\\SOFTWARE\\Classes\\Kestova", L"HKCU\\Software\\Classes\\Kestova",
        L"HKLM\\" UNINSTALL}},
      // Either product name anywhere in the name, letter for letter. Key names
      // fold case, so "kestrova" beside "Kestrova" would be the same key: the
      // names that must stay hold the product names in another case and
      // differ from every matching name in more than case.
      {"matching clients next to each other, among ones that do not match",
       true,
       [] {
         for (const wchar_t *name :
              {L"Alpha", L"Kestova", L"Kestrova", L"Kestrova Beta", L"My Kestova Build", L"OldKestrova",
               L"kestrova lite", L"KESTOVA Portable", L"my kestrova build", L"Zeta"})
           Client(HKEY_CURRENT_USER, name);
         for (const wchar_t *name : {L"Kestova", L"kestova lite", L"The KESTROVA"}) Client(HKEY_LOCAL_MACHINE, name);
       },
       {L"HKCU\\" CLIENTS L"\\Kestova", L"HKCU\\Software\\Classes\\Kestova", L"HKCU\\" CLIENTS L"\\Kestrova",
        L"HKCU\\Software\\Classes\\Kestrova", L"HKCU\\" CLIENTS L"\\Kestrova Beta",
        L"HKCU\\Software\\Classes\\Kestrova Beta", L"HKCU\\" CLIENTS L"\\My Kestova Build",
        L"HKCU\\Software\\Classes\\My Kestova Build", L"HKCU\\" CLIENTS L"\\OldKestrova",
        L"HKCU\\Software\\Classes\\OldKestrova", L"HKLM\\" CLIENTS L"\\Kestova", L"HKLM\\SOFTWARE\\Classes\\Kestova",
        L"HKLM\\" UNINSTALL}},
      // 100 characters do not fit the name buffer: that pass ends there, and
      // the clients after it in the enumeration are not looked at.
      {"a 99-character name is removed; a 100-character one ends the pass",
       true,
       [] {
         Client(HKEY_CURRENT_USER, Name99);
         Client(HKEY_LOCAL_MACHINE, Name100);
         Client(HKEY_LOCAL_MACHINE, L"Kestrova");
       },
       {L"HKCU\\" CLIENTS L"\\" + Name99, L"HKCU\\Software\\Classes\\" + Name99, L"HKLM\\" UNINSTALL}},
      {"keys left partly by an earlier version",
       true,
       [] {
         Key(HKEY_CURRENT_USER, CLIENTS L"\\Kestova\\shell\\open\\command");
         Key(HKEY_CURRENT_USER, CLIENTS L"\\Kestova\\InstallInfo", nullptr);
         Key(HKEY_CURRENT_USER, CLIENTS L"\\Kestova\\capabilities\\startmenu");
         Key(HKEY_CURRENT_USER, L"Software\\Classes\\Kestova\\DefaultIcon");
       },
       {L"HKCU\\" CLIENTS L"\\Kestova", L"HKCU\\Software\\Classes\\Kestova", L"HKLM\\" UNINSTALL}},
      // A key of someone else's below the client keeps the keys above it; the
      // pass still ends and reaches the client after it.
      {"a foreign subkey under a matching client",
       true,
       [] {
         Client(HKEY_CURRENT_USER, L"Kestova");
         Key(HKEY_CURRENT_USER, CLIENTS L"\\Kestova\\shell\\print\\command");
         Client(HKEY_CURRENT_USER, L"Kestrova");
       },
       {L"HKCU\\" CLIENTS L"\\Kestova\\Capabilities", L"HKCU\\" CLIENTS L"\\Kestova\\DefaultIcon",
        L"HKCU\\" CLIENTS L"\\Kestova\\InstallInfo", L"HKCU\\" CLIENTS L"\\Kestova\\shell\\open",
        L"HKCU\\Software\\Classes\\Kestova", L"HKCU\\" CLIENTS L"\\Kestrova", L"HKCU\\Software\\Classes\\Kestrova",
        L"HKLM\\" UNINSTALL}},
      {"a foreign subkey under a matching machine-wide client",
       true,
       [] {
         Client(HKEY_LOCAL_MACHINE, L"Kestova");
         Key(HKEY_LOCAL_MACHINE, CLIENTS L"\\Kestova\\Vendor");
         Client(HKEY_LOCAL_MACHINE, L"Kestova 2");
       },
       {L"HKLM\\" CLIENTS L"\\Kestova\\Capabilities", L"HKLM\\" CLIENTS L"\\Kestova\\DefaultIcon",
        L"HKLM\\" CLIENTS L"\\Kestova\\InstallInfo", L"HKLM\\" CLIENTS L"\\Kestova\\shell",
        L"HKLM\\SOFTWARE\\Classes\\Kestova", L"HKLM\\" CLIENTS L"\\Kestova 2", L"HKLM\\SOFTWARE\\Classes\\Kestova 2",
        L"HKLM\\" UNINSTALL}},
      // A standard user may not delete machine-wide keys: every one stays,
      // and the pass still ends; the user's own are removed.
      {"machine-wide clients without administrator rights",
       false,
       [] {
         Client(HKEY_LOCAL_MACHINE, L"Kestova");
         Client(HKEY_LOCAL_MACHINE, L"Kestrova");
         Uninstall(HKEY_LOCAL_MACHINE);
         Client(HKEY_CURRENT_USER, L"Kestova");
       },
       {L"HKCU\\" CLIENTS L"\\Kestova", L"HKCU\\Software\\Classes\\Kestova"}},
      {"the registration's other keys and values are not the removal's",
       true,
       [] {
         Client(HKEY_CURRENT_USER, L"Kestova");
         Key(HKEY_CURRENT_USER, L"Software\\Classes\\KestrovaHTM\\shell\\open\\command");
         Key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\KestrovaHTM\\DefaultIcon");
         Uninstall(HKEY_CURRENT_USER);
         HKEY applications;
         ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", &applications), 0);
         ASSERT_EQ(RegSetValueExW(applications, L"Kestova", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"x"),
                                  2 * sizeof(WCHAR)),
                   0);
         RegCloseKey(applications);
       },
       {L"HKCU\\" CLIENTS L"\\Kestova", L"HKCU\\Software\\Classes\\Kestova", L"HKLM\\" UNINSTALL}},
  };
  for (const State &s : kStates) {
    FreshMachine();
    s.prepare();
    host::SetAdministrator(s.administrator);
    auto before = test::DumpRegistry();

    ASSERT_TRUE(RemovalEnds(s.what));
    EXPECT_EQ(host::OpenRegistryHandles(), 0u) << s.what;

    std::set<std::string> expected;
    for (const auto &line : before) {
      bool gone = false;
      for (const auto &path : s.removed) gone = gone || Under(line, path);
      if (!gone) expected.insert(line);
    }
    // Missing: removed though it should stay; unexpected: still there though it should be gone.
    EXPECT_EQ(test::Difference(expected, test::DumpRegistry()), "") << s.what;
  }
}

// The removal's part in a reinstall: installing twice leaves the same tree as
// installing once, in either scope and on either side of build 9200.
TEST_F(RemovalTest, InstallingTwiceGivesTheTreeOfOneInstall) {
  struct Case {
    const char *what;
    DWORD perUser;
    DWORD major, minor, build;
  } const kCases[] = {
      {"per-user, Windows 10", 1, 10, 0, 19045},
      {"per-user, Windows 7", 1, 6, 1, 7601},
      {"all users, Windows 10", 0, 10, 0, 19045},
      {"all users, Windows XP", 0, 5, 1, 2600},
  };
  for (const Case &c : kCases) {
    FreshMachine();
    host::SetWindowsVersion(c.major, c.minor, c.build);
    perUser_ = c.perUser;
    ASSERT_EQ(Install(L"C:\\Browser"), 1u) << c.what;
    auto once = test::DumpRegistry();

    FreshMachine();
    host::SetWindowsVersion(c.major, c.minor, c.build);
    perUser_ = c.perUser;
    ASSERT_EQ(Install(L"C:\\Old Browser"), 1u) << c.what;
    ASSERT_EQ(Install(L"C:\\Browser"), 1u) << c.what;
    auto twice = test::DumpRegistry();

    // The program identifier is written through the classes root. The first
    // install creates it machine-wide; once the per-user copy exists, the
    // second install writes there, and the machine copy, which the user's
    // copy hides, keeps the first folder. What programs read is the new one.
    std::wstring icon;
    ASSERT_TRUE(test::ReadText(HKEY_CLASSES_ROOT, L"KestrovaHTM\\DefaultIcon", L"", &icon)) << c.what;
    EXPECT_EQ(icon, L"C:\\Browser\\chrome.exe,0") << c.what;
    auto hidden = [&](const std::string &line) {
      return c.perUser && test::Folded(line).rfind("hklm\\software\\classes\\kestrovahtm\\", 0) == 0 &&
             test::KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\KestrovaHTM");
    };
    for (auto *tree : {&once, &twice})
      for (auto line = tree->begin(); line != tree->end();) line = hidden(*line) ? tree->erase(line) : std::next(line);
    // Unexpected: left by the first install.
    EXPECT_EQ(test::Difference(once, twice), "") << c.what;
  }
}

}  // namespace
