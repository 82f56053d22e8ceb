// The registration an installation writes: every key and value in its place
// for each scope, Windows build and kind of user, long folders, missing keys
// and failures on the way, checked against one table of the expected tree.
#include "common/log.h"
#include "registration/registration.h"
#include "registry_dump.h"
#include "support/install_fixture.h"

namespace {

using test::Difference;
class RegistrationTest : public test::InstallTest {};
using test::Lines;

#define CLIENT L"SOFTWARE\\Clients\\StartMenuInternet\\Kestova"
#define UNINSTALL L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova"
#define APPLICATIONS L"SOFTWARE\\RegisteredApplications"
#define ICON L"{F}\\chrome.exe,0"
#define OPEN L"\"{F}\\chrome.exe\" --single-argument %1"

// Where a group of keys is written: the program identifier through the
// classes root, its copy, the client with its capabilities and uninstall
// entry below the registration root, and the registered application below the
// scope root.
enum Group { kProgramIdentifier, kClassCopy, kClient, kApplication };

// One row per registry call of the registration, in the order they are made:
// a key created or opened, or a value written into the key created last
// above it. The program identifier's paths are below the classes root; the
// others below their own root. {F} stands for the folder text; a composed text
// longer than capacity - 1 characters is not written at all.
struct Row {
  Group group;
  const wchar_t *key;
  const wchar_t *value;  // null: the row creates or opens the key only
  DWORD type;
  const wchar_t *data;
  size_t capacity;  // 0: written whatever its length
};

const Row kRows[] = {
    {kProgramIdentifier, L"Software\\Classes\\KestrovaHTM", nullptr, 0, nullptr, 0},
    {kProgramIdentifier, L"Software\\Classes\\KestrovaHTM", L"", REG_SZ, L"Kestrova HTML Document", 0},
    {kProgramIdentifier, L"Software\\Classes\\KestrovaHTM\\DefaultIcon", L"", REG_SZ, ICON, 258},
    {kProgramIdentifier, L"Software\\Classes\\KestrovaHTM\\shell\\open\\command", L"", REG_SZ, OPEN, 258},
    {kClassCopy, L"Software\\Classes\\KestrovaHTM", nullptr, 0, nullptr, 0},
    {kClassCopy, L"Software\\Classes\\KestrovaHTM", L"", REG_SZ, L"Kestrova HTML Document", 0},
    {kClassCopy, L"Software\\Classes\\KestrovaHTM\\DefaultIcon", L"", REG_SZ, ICON, 258},
    {kClassCopy, L"Software\\Classes\\KestrovaHTM\\shell\\open\\command", L"", REG_SZ, OPEN, 258},
    {kClient, CLIENT, nullptr, 0, nullptr, 0},
    {kClient, CLIENT, L"", REG_SZ, L"Kestrova", 0},
    {kClient, CLIENT L"\\shell\\open\\command", L"", REG_SZ, OPEN, 258},
    {kClient, CLIENT L"\\DefaultIcon", L"", REG_SZ, ICON, 258},
    {kClient, CLIENT L"\\Capabilities", nullptr, 0, nullptr, 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", nullptr, 0, nullptr, 0},
    {kClient, CLIENT L"\\Capabilities\\StartMenu", nullptr, 0, nullptr, 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", nullptr, 0, nullptr, 0},
    {kClient, CLIENT L"\\Capabilities", L"ApplicationDescription", REG_SZ,
     L"Kestrova is a web browser targetting legacy versions of Windows and has various other important features.", 0},
    {kClient, CLIENT L"\\Capabilities", L"ApplicationIcon", REG_SZ, ICON, 258},
    {kClient, CLIENT L"\\Capabilities", L"ApplicationName", REG_SZ, L"Kestrova", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".htm", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".html", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".pdf", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".shtml", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".svg", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".webp", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".xht", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\FileAssociations", L".xhtml", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\StartMenu", L"StartMenuInternet", REG_SZ, L"Kestova", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"http", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"https", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"irc", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"mailto", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"mms", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"news", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"nntp", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"sms", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"smsto", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"snews", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"tel", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"urn", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\Capabilities\\URLAssociations", L"webcal", REG_SZ, L"KestrovaHTM", 0},
    {kClient, CLIENT L"\\InstallInfo", nullptr, 0, nullptr, 0},
    {kClient, CLIENT L"\\InstallInfo", L"HideIconsCommand", REG_SZ, L"\"{F}\\chrome.exe\" --hide-icons", 258},
    {kClient, CLIENT L"\\InstallInfo", L"ShowIconsCommand", REG_SZ, L"\"{F}\\chrome.exe\" --show-icons", 258},
    {kClient, CLIENT L"\\InstallInfo", L"ReinstallCommand", REG_SZ, L"\"{F}\\chrome.exe\" --make-default-browser", 258},
    {kClient, CLIENT L"\\InstallInfo", L"IconsVisible", REG_DWORD, L"1", 0},
    {kClient, UNINSTALL, nullptr, 0, nullptr, 0},
    {kClient, UNINSTALL, L"DisplayIcon", REG_SZ, L"{F}\\chrome.exe", 130},
    {kClient, UNINSTALL, L"DisplayName", REG_SZ, L"Kestrova", 0},
    {kClient, UNINSTALL, L"InstallLocation", REG_SZ, L"{F}", 0},
    {kClient, UNINSTALL, L"NoModify", REG_DWORD, L"1", 0},
    {kClient, UNINSTALL, L"NoRepair", REG_DWORD, L"1", 0},
    {kClient, UNINSTALL, L"EstimatedSize", REG_DWORD, L"250000", 0},
    {kClient, UNINSTALL, L"DisplayVersion", REG_SZ, L"126.0.6478.256 R5", 0},
    {kClient, UNINSTALL, L"UninstallString", REG_SZ, L"\"{F}\\uninstall.exe\"", 130},
    {kApplication, APPLICATIONS, nullptr, 0, nullptr, 0},
    {kApplication, APPLICATIONS, L"Kestova", REG_SZ, L"Software\\Clients\\StartMenuInternet\\Kestova\\Capabilities", 0},
};

// The keys the registration owns; RegisteredApplications is shared, and only
// its value "Kestova" is the registration's.
const wchar_t *const kLocations[] = {L"Software\\Classes\\KestrovaHTM", CLIENT, UNINSTALL};

// Where each group lands in one case: "HKLM", "HKCU", or null when the group
// is not written at all.
struct Where {
  const wchar_t *programIdentifier;
  const wchar_t *classCopy;
  const wchar_t *client;
  const wchar_t *application;
};

const wchar_t *HiveOf(const Where &where, Group group) {
  switch (group) {
    case kProgramIdentifier: return where.programIdentifier;
    case kClassCopy: return where.classCopy;
    case kClient: return where.client;
    default: return where.application;
  }
}

bool IsBelow(const std::wstring &path, const std::wstring &key) {
  return path.compare(0, key.size(), key) == 0 && (path.size() == key.size() || path[key.size()] == L'\\');
}

// The row that created or opened the key a row writes to: the row itself for
// a key, and for a value the last key row of its group above it.
size_t KeyRowOf(size_t row) {
  if (kRows[row].value == nullptr) return row;
  for (size_t k = row; k-- > 0;)
    if (kRows[k].group == kRows[row].group && kRows[k].value == nullptr && IsBelow(kRows[row].key, kRows[k].key))
      return k;
  return row;
}

bool IsClientKey(size_t row) { return kRows[row].value == nullptr && std::wstring(kRows[row].key) == CLIENT; }

constexpr size_t kNoRow = SIZE_MAX;

// The text a row writes; false when it does not fit its capacity.
bool Composed(const Row &row, const std::wstring &folder, std::wstring *text) {
  *text = row.data;
  for (size_t at; (at = text->find(L"{F}")) != std::wstring::npos;) text->replace(at, 3, folder);
  return row.capacity == 0 || text->size() <= row.capacity - 1;
}

const wchar_t *LocationOf(const std::wstring &path) {
  for (const wchar_t *location : kLocations)
    if (IsBelow(path, location)) return location;
  return nullptr;
}

// A row as a label: its key, and its value's name if it writes one.
std::string RowName(size_t row) {
  std::wstring name = kRows[row].key;
  if (kRows[row].value != nullptr) name += std::wstring(L" : \"") + kRows[row].value + L"\"";
  return host::ToUtf8(name);
}

// The expected registration: the rows written in this case, less the rows
// that failed and everything that depends on them.
std::set<std::string> ExpectedTree(const Where &where, const std::wstring &folder, size_t failedRow = kNoRow) {
  std::set<std::string> lines;
  for (size_t r = 0; r < std::size(kRows); ++r) {
    const Row &row = kRows[r];
    const wchar_t *hive = HiveOf(where, row.group);
    if (hive == nullptr || r == failedRow || KeyRowOf(r) == failedRow) continue;
    // Without the client key the registration ends there.
    if (failedRow != kNoRow && IsClientKey(failedRow) && r > failedRow) continue;
    // A text too long is not written, nor the subkey it would have made.
    std::wstring data;
    if (row.value != nullptr && !Composed(row, folder, &data)) continue;
    std::wstring path = row.key;
    if (const wchar_t *location = LocationOf(path)) {
      // The key itself and every key between it and the registration's own.
      for (size_t at = std::wstring(location).size(); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        lines.insert(test::KeyLine(std::wstring(hive) + L"\\" + path.substr(0, at)));
      lines.insert(test::KeyLine(std::wstring(hive) + L"\\" + path));
    }
    if (row.value == nullptr) continue;
    lines.insert(test::ValueLine(std::wstring(hive) + L"\\" + path, row.value,
                                 row.type == REG_DWORD ? test::Number(std::stoul(data)) : test::Text(data)));
  }
  return lines;
}

bool IsApplicationValue(const std::string &line, const std::wstring &hive) {
  return test::Folded(line).rfind(test::Folded(host::ToUtf8(hive + L"\\" APPLICATIONS L" : kestova = ")), 0) == 0;
}

bool InLocation(const std::string &line, const std::wstring &hive) {
  for (const wchar_t *location : kLocations) {
    std::string l = test::Folded(host::ToUtf8(hive + L"\\" + location));
    std::string f = test::Folded(line);
    if (f.rfind(l, 0) == 0 && (f.size() == l.size() || f[l.size()] == '\\' || f[l.size()] == ' ')) return true;
  }
  return false;
}

// What the registry holds of the registration: the keys it owns, under their
// stored names below the canonical paths of their parents, and its value in
// RegisteredApplications.
std::set<std::string> ActualTree() {
  std::set<std::string> lines;
  for (const wchar_t *hive : {L"HKCU", L"HKLM"}) {
    HKEY root = std::wstring(hive) == L"HKCU" ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    for (const wchar_t *location : kLocations) {
      std::wstring path = location;
      std::wstring parent = path.substr(0, path.rfind(L'\\'));
      std::wstring stored = test::StoredName(root, parent, path.substr(parent.size() + 1));
      if (stored.empty()) continue;
      for (const auto &line :
           test::DumpTree(std::wstring(hive) + L"\\" + path, std::wstring(hive) + L"\\" + parent + L"\\" + stored))
        lines.insert(line);
    }
    std::string prefix = host::ToUtf8(std::wstring(hive) + L"\\" APPLICATIONS L" : ");
    for (const auto &line : test::DumpRegistry()) {
      if (!IsApplicationValue(line, hive)) continue;
      std::string canonical = prefix + line.substr(line.find(" : ") + 3);
      lines.insert(canonical);
    }
  }
  return lines;
}

// Everything else in the registry, which the registration must leave as it
// was but for the parent keys it creates on the way to its own.
std::set<std::string> Outside(const std::set<std::string> &registry) {
  std::set<std::string> lines;
  for (const auto &line : registry) {
    bool ours = false;
    for (const wchar_t *hive : {L"HKCU", L"HKLM"})
      ours = ours || InLocation(line, hive) || IsApplicationValue(line, hive);
    if (!ours) lines.insert(line);
  }
  return lines;
}

bool IsParentOfALocation(const std::string &line) {
  if (line.find(" : ") != std::string::npos) return false;
  for (const wchar_t *hive : {L"HKCU", L"HKLM"})
    for (const wchar_t *location : kLocations)
      if (test::Folded(host::ToUtf8(std::wstring(hive) + L"\\" + location)).rfind(test::Folded(line) + "\\", 0) == 0)
        return true;
  return false;
}

void CreateKey(HKEY root, const wchar_t *path) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(root, path, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetText(HKEY root, const wchar_t *path, const wchar_t *name, DWORD type, const std::wstring &text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(root, path, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetNumber(HKEY root, const wchar_t *path, const wchar_t *name, DWORD number) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(root, path, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The registry step of an installation on its own, for folders whose payload
// copy would not fit the 260-character limit of file paths.
void RegistryStep(const std::wstring &folder, DWORD perUser) {
  RemovePreviousRegistrations();
  RegisterBrowser(folder.c_str(), perUser);
}

void UserApplications() { CreateKey(HKEY_CURRENT_USER, L"Software\\RegisteredApplications"); }

struct Case {
  const char *what;
  DWORD perUser;
  DWORD major, minor, build;
  bool administrator;
  std::wstring folder;
  void (*prepare)();
  bool wholeInstall;  // else the registry step alone
  Where where;
};

const wchar_t *const HKLM = L"HKLM";
const wchar_t *const HKCU = L"HKCU";

TEST_F(RegistrationTest, TheRegistrationLandsWhereScopeBuildAndRightsSay) {
  const std::wstring folder140 = L"C:\\" + std::wstring(137, L'f');
  const std::wstring folder250 = L"C:\\" + std::wstring(247, L'g');
  const Case kCases[] = {
      {"per-user, Windows 10", 1, 10, 0, 19045, true, L"C:\\Browser", UserApplications, true, {HKLM, HKCU, HKCU, HKCU}},
      {"per-user, Windows 10, no RegisteredApplications of the user",
       1,
       10,
       0,
       19045,
       true,
       L"C:\\Browser",
       nullptr,
       true,
       {HKLM, HKCU, HKCU, nullptr}},
      {"per-user, build 9200", 1, 6, 2, 9200, true, L"C:\\Browser", UserApplications, true, {HKLM, HKCU, HKCU, HKCU}},
      {"per-user, build 9199", 1, 6, 2, 9199, true, L"C:\\Browser", UserApplications, true, {HKLM, HKLM, HKLM, HKCU}},
      {"per-user, Windows 7", 1, 6, 1, 7601, true, L"C:\\Browser", UserApplications, true, {HKLM, HKLM, HKLM, HKCU}},
      {"per-user, Windows XP", 1, 5, 1, 2600, true, L"C:\\Browser", nullptr, true, {HKLM, HKLM, HKLM, nullptr}},
      {"per-user, Windows 10, standard user",
       1,
       10,
       0,
       19045,
       false,
       L"C:\\Browser",
       UserApplications,
       true,
       {nullptr, HKCU, HKCU, HKCU}},
      {"per-user, Windows 7, standard user",
       1,
       6,
       1,
       7601,
       false,
       L"C:\\Browser",
       UserApplications,
       true,
       {nullptr, nullptr, nullptr, nullptr}},
      {"all users, Windows 10",
       0,
       10,
       0,
       19045,
       true,
       L"C:\\Browser",
       UserApplications,
       true,
       {HKLM, HKLM, HKLM, HKLM}},
      {"all users, Windows 7", 0, 6, 1, 7601, true, L"C:\\Browser", nullptr, true, {HKLM, HKLM, HKLM, HKLM}},
      // A whole install is refused first (the rights tests); the step alone
      // still writes nothing machine-wide.
      {"all users, standard user",
       0,
       10,
       0,
       19045,
       false,
       L"C:\\Browser",
       nullptr,
       false,
       {nullptr, nullptr, nullptr, nullptr}},
      {"all users, no RegisteredApplications",
       0,
       10,
       0,
       19045,
       true,
       L"C:\\Browser",
       [] { ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, APPLICATIONS), ERROR_SUCCESS); },
       true,
       {HKLM, HKLM, HKLM, nullptr}},
      // A failed version query counts as a current Windows: the per-user
      // registration stays with the user even on Windows 7.
      {"per-user, Windows 7, the version query fails",
       1,
       6,
       1,
       7601,
       true,
       L"C:\\Browser",
       [] {
         UserApplications();
         host::FailCall("GetVersionExW", 0, ERROR_INVALID_PARAMETER);
       },
       true,
       {HKLM, HKCU, HKCU, HKCU}},
      {"a folder of 140 characters",
       1,
       10,
       0,
       19045,
       true,
       folder140,
       UserApplications,
       true,
       {HKLM, HKCU, HKCU, HKCU}},
      {"a folder of 250 characters",
       1,
       10,
       0,
       19045,
       true,
       folder250,
       UserApplications,
       false,
       {HKLM, HKCU, HKCU, HKCU}},
      {"a folder ending in a backslash",
       0,
       10,
       0,
       19045,
       true,
       L"C:\\Browser\\",
       nullptr,
       false,
       {HKLM, HKLM, HKLM, HKLM}},
      {"the client key cannot be created",
       1,
       10,
       0,
       19045,
       true,
       L"C:\\Browser",
       [] {
         UserApplications();
         host::ClearFaults();
         host::FailCall("RegCreateKeyW", 3, ERROR_ACCESS_DENIED);
       },
       true,
       {HKLM, HKCU, nullptr, nullptr}},
      {"an earlier all-users install in another folder",
       0,
       10,
       0,
       19045,
       true,
       L"C:\\Browser",
       [] {
         const InstallOptions old = test::Options(L"C:\\Old", 0);
         ASSERT_EQ(RunInstall(nullptr, &old, nullptr), 1u);
         SetText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\KestrovaHTM\\DefaultIcon", nullptr, REG_EXPAND_SZ,
                 L"%OLD%\\chrome.exe,0");
       },
       true,
       {HKLM, HKLM, HKLM, HKLM}},
      // Classes written through the classes root go to the user's copy when
      // there is one; the uninstall entry under HKCU outlives the removal.
      {"per-user keys of an earlier version",
       1,
       10,
       0,
       19045,
       true,
       L"C:\\Browser",
       [] {
         SetText(HKEY_CURRENT_USER, L"Software\\RegisteredApplications", L"Kestova", REG_SZ, L"old");
         SetText(HKEY_CURRENT_USER, L"Software\\Classes\\KestrovaHTM", nullptr, REG_SZ, L"Old Document");
         SetText(HKEY_CURRENT_USER, L"Software\\Classes\\KestrovaHTM\\shell\\open\\command", nullptr, REG_SZ, L"old");
         SetText(HKEY_CURRENT_USER, UNINSTALL, L"EstimatedSize", REG_SZ, L"big");
         SetNumber(HKEY_CURRENT_USER, UNINSTALL, L"DisplayName", 7);
         SetText(HKEY_CURRENT_USER, UNINSTALL, L"InstallLocation", REG_SZ, L"C:\\Old");
       },
       true,
       {HKCU, HKCU, HKCU, HKCU}},
  };
  for (const Case &c : kCases) {
    FreshMachine();
    host::SetWindowsVersion(c.major, c.minor, c.build);
    if (c.prepare) c.prepare();
    host::SetAdministrator(c.administrator);
    perUser_ = c.perUser;
    auto before = test::DumpRegistry();

    if (c.wholeInstall) {
      EXPECT_EQ(Install(c.folder), 1u) << c.what;
    } else {
      RegistryStep(c.folder, c.perUser);
    }
    EXPECT_TRUE(host::ShownBoxes().empty()) << c.what;
    EXPECT_EQ(host::OpenRegistryHandles(), 0u) << c.what << ": every key is closed";
    EXPECT_EQ(Difference(ExpectedTree(c.where, c.folder), ActualTree()), "") << c.what;

    auto after = test::DumpRegistry();
    std::set<std::string> added;
    for (const auto &line : Outside(after))
      if (!Outside(before).count(line) && !IsParentOfALocation(line)) added.insert(line);
    std::set<std::string> lost;
    for (const auto &line : Outside(before))
      if (!after.count(line)) lost.insert(line);
    EXPECT_EQ(Lines(added), "") << c.what << ": written outside the registration";
    EXPECT_EQ(Lines(lost), "") << c.what << ": lost outside the registration";
    host::ClearFaults();
  }
}

// The texts spelled out once, for the plain folder, one that ends in a
// backslash, one with blanks and long ones, as a reader of the uninstall
// entry or the client sees them. A text too long for its value is left out,
// never cut: a cut path can name another file.
TEST_F(RegistrationTest, ComposedTextsAreWrittenWholeOrNotAtAll) {
  const std::wstring folder113 = L"C:\\" + std::wstring(110, L'e');
  const std::wstring folder140 = L"C:\\" + std::wstring(137, L'f');
  const std::wstring folder250 = L"C:\\" + std::wstring(247, L'g');
  std::wstring text;
  RegistryStep(L"C:\\Browser\\", 1);
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, CLIENT L"\\DefaultIcon", L"", &text));
  EXPECT_EQ(text, L"C:\\Browser\\\\chrome.exe,0");
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, CLIENT L"\\InstallInfo", L"ReinstallCommand", &text));
  EXPECT_EQ(text, L"\"C:\\Browser\\\\chrome.exe\" --make-default-browser");

  // Quoted, so that Windows does not start C:\Signed.exe instead.
  RegistryStep(L"C:\\Signed Place\\Kestrova", 1);
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, UNINSTALL, L"UninstallString", &text));
  EXPECT_EQ(text, L"\"C:\\Signed Place\\Kestrova\\uninstall.exe\"");

  // The quoted uninstaller of a 113-character folder takes the whole 129.
  RegistryStep(folder113, 1);
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, UNINSTALL, L"UninstallString", &text));
  EXPECT_EQ(text, L"\"" + folder113 + L"\\uninstall.exe\"");

  test::WriteFile(L"C:\\setup.log", "");
  OpenLog(L"C:\\setup.log");
  RegistryStep(folder140, 1);
  CloseLog();
  EXPECT_FALSE(test::ReadText(HKEY_CURRENT_USER, UNINSTALL, L"DisplayIcon", &text)) << text;
  EXPECT_FALSE(test::ReadText(HKEY_CURRENT_USER, UNINSTALL, L"UninstallString", &text)) << text;
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, UNINSTALL, L"InstallLocation", &text));
  EXPECT_EQ(text, folder140);
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, CLIENT L"\\shell\\open\\command", L"", &text));
  EXPECT_EQ(text, L"\"" + folder140 + L"\\chrome.exe\" --single-argument %1");
  std::string log;
  ASSERT_TRUE(test::ReadFile(L"C:\\setup.log", &log));
  EXPECT_NE(log.find("registration: not written, as the folder makes it too long: "
                     "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova\\UninstallString"),
            std::string::npos)
      << log;

  RegistryStep(folder250, 1);
  EXPECT_FALSE(test::ReadText(HKEY_CURRENT_USER, CLIENT L"\\shell\\open\\command", L"", &text)) << text;
  EXPECT_FALSE(test::ReadText(HKEY_CURRENT_USER, CLIENT L"\\DefaultIcon", L"", &text)) << text;
  // The class is written over, not removed first: the earlier command goes.
  EXPECT_FALSE(test::ReadText(HKEY_CURRENT_USER, L"Software\\Classes\\KestrovaHTM\\shell\\open\\command", L"", &text))
      << text;
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, UNINSTALL, L"InstallLocation", &text));
  EXPECT_EQ(text, folder250);

  // Every text is stored with its terminator counted: 2 bytes per character and 2 more.
  const std::wstring folder200 = L"C:\\" + std::wstring(197, L'h');
  RegistryStep(folder200, 1);
  DWORD type;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::RegistryRawValue(L"HKCU\\" CLIENT L"\\InstallInfo", L"HideIconsCommand", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes.size(), 2 * (1 + 200 + 25u + 1));
}

// Each registry call of the registration failed in turn: every call but the
// closing of a key is the row of the table at the same position, and only
// what depends on it is missing. A failed close costs nothing written; its
// key stays open.
TEST_F(RegistrationTest, EachFailedRowCostsOnlyWhatDependsOnIt) {
  const Where where = {HKLM, HKCU, HKCU, HKCU};
  const std::wstring folder = L"C:\\Browser";
  HKEY registrationRoot, scopeRoot;
  ChooseRegistryRoots(1, &registrationRoot, &scopeRoot);
  ASSERT_EQ(registrationRoot, HKEY_CURRENT_USER);
  UserApplications();
  host::ClearFaults();
  host::LogCalls(true);
  RegisterBrowser(folder.c_str(), 1);
  const std::vector<std::string> calls = host::CallLog();
  host::LogCalls(false);
  // The registration asks the Windows version first, for its roots.
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(calls[0], "GetVersionExW");
  ASSERT_EQ(std::count_if(calls.begin() + 1, calls.end(), [](const std::string &c) { return c != "RegCloseKey"; }),
            static_cast<long>(std::size(kRows)))
      << "one registry call per row";
  ASSERT_EQ(Difference(ExpectedTree(where, folder), ActualTree()), "");

  size_t row = kNoRow;
  for (size_t n = 2; n <= calls.size(); ++n) {
    const bool close = calls[n - 1] == "RegCloseKey";
    if (!close) ++row;
    const std::string label = (close ? "the close after writing " : "writing ") + RowName(row) + " failed";
    FreshMachine();
    UserApplications();
    host::ClearFaults();
    host::FailNthCall(static_cast<long>(n));
    RegisterBrowser(folder.c_str(), 1);
    EXPECT_EQ(Difference(ExpectedTree(where, folder, close ? kNoRow : row), ActualTree()), "") << label;
    EXPECT_EQ(host::OpenRegistryHandles(), close ? 1u : 0u) << label;
  }
}

TEST_F(RegistrationTest, WithoutRegistryWritesTheRegistryIsNotTouched) {
  auto before = host::RegistryText();
  host::ClearFaults();
  ASSERT_EQ(Install(L"C:\\Browser", 0, 0, 1), 1u);
  for (const char *call : {"RegOpenKeyExW", "RegOpenKeyW", "RegCreateKeyW", "RegEnumKeyExW", "RegSetValueW",
                           "RegSetValueExW", "RegDeleteKeyW", "GetVersionExW"})
    EXPECT_EQ(host::CallCount(call), 0) << call;
  EXPECT_EQ(host::RegistryText(), before);
}

// The client's name is the one the lookup and the removal look for, letter for letter.
TEST_F(RegistrationTest, TheClientKeyIsNamedKestova) {
  ASSERT_EQ(Install(L"C:\\Browser"), 1u);
  HKEY clients;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Clients\\StartMenuInternet", 0, KEY_READ, &clients), 0);
  EXPECT_EQ(test::SubkeyNames(clients), std::vector<std::wstring>{L"Kestova"});
  RegCloseKey(clients);
  EXPECT_EQ(test::StoredName(HKEY_CURRENT_USER, L"Software\\Classes", L"KestrovaHTM"), L"KestrovaHTM");
  EXPECT_EQ(
      test::StoredName(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", L"Kestrova"),
      L"Kestrova");
}

}  // namespace
