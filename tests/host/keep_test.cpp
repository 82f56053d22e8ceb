// Updates of an earlier installation that holds entries not Kestrova's: they
// are kept, at their place in the new installation or beside it, and said
// so; what is not an earlier installation is refused as before. Through the
// setup window, with a canary beside the target compared byte for byte.
#include <filesystem>
#include <functional>
#include <map>

#include "common/log.h"
#include "support/refusals.h"
#include "support/window_fixture.h"

namespace {

using test::SetupWindowTest;

// An entry kept: where it was in the earlier installation (below C:\K), and
// where it must be afterwards, with the bytes it had; and what the log names
// as kept, when that is a folder moved whole with it (else `after`).
struct Kept {
  std::wstring before;
  std::wstring after;
  std::wstring named;
};

struct Update {
  const char *what;
  std::function<void()> prepare;  // lays out the earlier installation at C:\K and changes the payload
  std::vector<Kept> kept;
  unsigned entries;     // the entries kept, a folder kept whole counting once
  const wchar_t *line;  // the success box's line, after its first
};

class KeepTest : public SetupWindowTest {
 protected:
  // The payload's two programs name the product Kestrova, as the browser's do.
  void VersionPayload(const std::wstring &product = L"Kestrova") {
    test::WriteFile(L"C:\\work\\Kestrova\\chrome.exe", test::VersionedProgram(product, "the browser"));
    test::WriteFile(L"C:\\work\\Kestrova\\uninstall.exe", test::VersionedProgram(product, "its uninstaller"));
  }
  // An earlier installation made before records: the payload as it is now.
  void CopyPayloadTo(const std::wstring &folder) {
    std::string host;
    ASSERT_TRUE(host::MapPath(L"C:\\", &host));
    std::filesystem::copy(host + "/work/Kestrova", host + "/" + test::Narrow(folder.substr(3)),
                          std::filesystem::copy_options::recursive);
  }
  // Installs through the window, with a log; gives the log's lines.
  std::vector<std::string> InstallThroughWindow() {
    OpenLog(L"C:\\keep.log");
    OpenWindow();
    host::TypeText(FolderEdit, L"C:\\K");
    host::ClickButton(Button(IDC_OK));
    CloseLog();
    return test::LogLines(L"C:\\keep.log");
  }
  std::map<std::string, std::string> Contents(const std::wstring &folder) {
    std::string host;
    if (!host::MapPath(folder, &host) || !std::filesystem::is_directory(host)) return {};
    return test::FolderContents(host);
  }
};

bool Logged(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const wchar_t kInFolder[] = L"\r\nEntries kept that are not part of Kestrova: ";

TEST_F(KeepTest, AnUpdateKeepsWhatIsNotKestrovasAndSaysWhere) {
  const Update kUpdates[] = {
      {"made before records, its version dropped a top-level file",
       [this] {
         VersionPayload();
         test::WriteFile(L"C:\\work\\Kestrova\\chrome_proxy.exe", "an older proxy");
         CopyPayloadTo(L"C:\\K");
         std::filesystem::remove(root_ + "/drive_c/work/Kestrova/chrome_proxy.exe");
       },
       {{L"chrome_proxy.exe", L"C:\\K\\chrome_proxy.exe"}},
       1,
       L"1 in the installation folder."},
      {"made before records, its version folder held a file the new one lacks",
       [this] {
         VersionPayload();
         test::MakeFolder(L"C:\\work\\Kestrova\\126.0.6478.256");
         test::WriteFile(L"C:\\work\\Kestrova\\126.0.6478.256\\chrome.dll", "the library");
         CopyPayloadTo(L"C:\\K");
         std::filesystem::rename(root_ + "/drive_c/K/126.0.6478.256", root_ + "/drive_c/K/125.0.6422.141");
         test::WriteFile(L"C:\\K\\125.0.6422.141\\old.dll", "an older library");
       },
       {{L"125.0.6422.141\\old.dll", L"C:\\K\\125.0.6422.141\\old.dll", L"C:\\K\\125.0.6422.141"}},
       1,
       L"1 in the installation folder."},
      {"recorded, and a debug.log since",
       [this] {
         VersionPayload();
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         test::WriteFile(L"C:\\K\\debug.log", "[0101/000000.000:INFO] the browser's log");
       },
       {{L"debug.log", L"C:\\K\\debug.log"}},
       1,
       L"1 in the installation folder."},
      {"recorded, and a crash-report folder since",
       [this] {
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         test::MakeFolder(L"C:\\K\\Crashpad");
         test::MakeFolder(L"C:\\K\\Crashpad\\reports");
         test::WriteFile(L"C:\\K\\Crashpad\\reports\\a1b2.dmp", "a crash");
         test::WriteFile(L"C:\\K\\Crashpad\\settings.dat", "settings");
       },
       {{L"Crashpad\\reports\\a1b2.dmp", L"C:\\K\\Crashpad\\reports\\a1b2.dmp", L"C:\\K\\Crashpad"},
        {L"Crashpad\\settings.dat", L"C:\\K\\Crashpad\\settings.dat", L"C:\\K\\Crashpad"}},
       1,
       L"1 in the installation folder."},
      {"recorded, and a user's file in locales",
       [this] {
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         test::WriteFile(L"C:\\K\\locales\\notes.txt", "the user's notes");
       },
       {{L"locales\\notes.txt", L"C:\\K\\locales\\notes.txt"}},
       1,
       L"1 in the installation folder."},
      {"recorded, one of its files written over: the new payload has that path",
       [this] {
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         test::WriteFile(L"C:\\K\\locales\\en-US.pak", "the user's own translation");
         test::WriteFile(L"C:\\K\\uninstall.exe", "MZ the user's own");
       },
       {{L"locales\\en-US.pak", L"C:\\K.kestrova-kept\\locales\\en-US.pak"},
        {L"uninstall.exe", L"C:\\K.kestrova-kept\\uninstall.exe"}},
       2,
       L"0 in the installation folder, 2 in \"C:\\K.kestrova-kept\"."},
      {"recorded, a file added and one written over",
       [this] {
         ASSERT_EQ(Install(L"C:\\K"), 1u);
         test::WriteFile(L"C:\\K\\debug.log", "a log");
         test::WriteFile(L"C:\\K\\chrome.exe", "MZ patched by the user");
       },
       {{L"debug.log", L"C:\\K\\debug.log"}, {L"chrome.exe", L"C:\\K.kestrova-kept\\chrome.exe"}},
       2,
       L"1 in the installation folder, 1 in \"C:\\K.kestrova-kept\"."},
  };
  for (const auto &u : kUpdates) {
    SCOPED_TRACE(u.what);
    FreshMachine();
    test::MakeFolder(L"C:\\canary");
    test::WriteFile(L"C:\\canary\\canary.txt", "beside the target");
    u.prepare();
    std::map<std::wstring, std::string> bytes;
    for (const auto &k : u.kept) ASSERT_TRUE(test::ReadFile(L"C:\\K\\" + k.before, &bytes[k.before]));
    auto canary = Contents(L"C:\\canary");
    host::ClearShownBoxes();

    std::vector<std::string> log = InstallThroughWindow();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{test::kSuccess + std::wstring(kInFolder) + u.line});
    EXPECT_EQ(Contents(L"C:\\canary"), canary);
    // The new installation, and beside its entries only what was kept.
    auto target = Contents(L"C:\\K");
    auto beside = Contents(L"C:\\K.kestrova-kept");
    for (const auto &k : u.kept) {
      std::string now;
      EXPECT_TRUE(test::ReadFile(k.after, &now)) << test::Narrow(k.after);
      EXPECT_EQ(now, bytes[k.before]) << test::Narrow(k.after);
      const std::wstring &named = k.named.empty() ? k.after : k.named;
      EXPECT_TRUE(Logged(log, "kept: " + test::Narrow(named))) << test::Narrow(named);
      std::string path = "/" + test::Narrow(k.after.substr(k.after.find(L'\\', 3) + 1));
      std::replace(path.begin(), path.end(), '\\', '/');
      (k.after.rfind(L"C:\\K\\", 0) == 0 ? target : beside).erase(path);
    }
    target.erase("/kestrova-setup.record");
    auto payload = Contents(L"C:\\work\\Kestrova");
    for (auto it = target.begin(); it != target.end();)
      it = it->second.empty() && it->first.back() == '/' && payload.count(it->first) == 0 ? target.erase(it) : ++it;
    EXPECT_EQ(target, payload);
    for (const auto &entry : beside) EXPECT_EQ(entry.first.back(), '/') << entry.first;
    EXPECT_TRUE(Logged(log, "entries kept: " + std::to_string(u.entries)));
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-old"));
    EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-new"));
  }
}

// A folder with the browser's two file names whose programs name another
// product, or none, is no earlier installation: the strict proof alone
// judges it, and refuses what is not Kestrova's; nothing changes.
TEST_F(KeepTest, AnotherProgramsFolderWithTheSameFileNamesIsRefused) {
  struct Case {
    const char *what;
    std::wstring product;  // of the folder's programs; the payload's name Kestrova
  };
  for (const Case &c : {Case{"another product", L"Another Browser"}, Case{"no version resource", L""}}) {
    SCOPED_TRACE(c.what);
    FreshMachine();
    VersionPayload();
    CopyPayloadTo(L"C:\\K");
    test::WriteFile(L"C:\\K\\chrome.exe", test::VersionedProgram(c.product, "another browser"));
    test::WriteFile(L"C:\\K\\uninstall.exe", test::VersionedProgram(c.product, "its uninstaller"));
    test::WriteFile(L"C:\\K\\profile.dat", "the other browser's profile");
    auto before = Contents(L"C:\\");
    host::ClearShownBoxes();
    InstallThroughWindow();
    EXPECT_EQ(BoxTexts(),
              std::vector<std::wstring>{test::Refusal(test::Refused::kForeign, L"C:\\K", L"C:\\K\\profile.dat")});
    auto after = Contents(L"C:\\");
    after.erase("/keep.log");
    before.erase("/keep.log");
    EXPECT_TRUE(after == before);
  }
}

// A second update over the first keeps again what the first kept in the
// installation, once, and leaves what it kept beside it there.
TEST_F(KeepTest, ASecondUpdateKeepsWhatTheFirstKeptOnce) {
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  test::WriteFile(L"C:\\K\\debug.log", "a log");
  test::WriteFile(L"C:\\K\\locales\\en-US.pak", "the user's translation");
  ASSERT_EQ(Install(L"C:\\K"), 1u);
  host::ClearShownBoxes();
  InstallThroughWindow();
  EXPECT_EQ(BoxTexts(),
            std::vector<std::wstring>{test::kSuccess + std::wstring(kInFolder) + L"1 in the installation folder."});
  std::string text;
  EXPECT_TRUE(test::ReadFile(L"C:\\K\\debug.log", &text));
  EXPECT_EQ(text, "a log");
  EXPECT_TRUE(test::ReadFile(L"C:\\K.kestrova-kept\\locales\\en-US.pak", &text));
  EXPECT_EQ(text, "the user's translation");
  EXPECT_TRUE(HoldsPayload(L"C:\\K") == false);  // debug.log beside the payload's entries
  auto target = Contents(L"C:\\K");
  EXPECT_EQ(target.size(), Contents(L"C:\\work\\Kestrova").size() + 2);
  EXPECT_EQ(Contents(L"C:\\K.kestrova-kept").size(), 2u);
  EXPECT_FALSE(test::Exists(L"C:\\K.kestrova-kept1"));
}

}  // namespace
