// The emulated registry: what only the host models (the merged classes view,
// administrator rights, the registry file) and how it keeps what it stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/host/sandbox.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

// A file that does not open yields an empty string, since the stream gives no characters.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary mode writes the content byte for byte, with no newline translation, over any earlier
// file.
void WriteAll(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Gives each test its own sandbox folder, named from the run's random seed and the test name, so
// tests never share a registry file.
class HostRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = "/tmp/kestrova-registry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clearing first removes anything left by an earlier run with the same seed and name, so no
    // old registry.reg is loaded.
    std::filesystem::remove_all(root_);
    host::OpenSandbox(root_);
    host::SetBoxesQuiet(true);
  }
  void TearDown() override {
    // Administrator rights are restored because WithoutAdministratorRightsTheMachineIsReadOnly
    // turns them off.
    host::SetAdministrator(true);
    std::filesystem::remove_all(root_);
  }
  // Starts again on a fresh sandbox, as the next case of a table needs.
  void FreshMachine() {
    // TearDown before SetUp, so the same root name is cleared and then opened again.
    TearDown();
    SetUp();
  }
  std::string root_;
};

TEST_F(HostRegistry, ClassesRootReadsThePerUserCopyFirst) {
  ASSERT_EQ(RegSetValueW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Both", REG_SZ, L"machine", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\Both", REG_SZ, L"user", 0), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\MachineOnly", REG_SZ, L"machine", 0), ERROR_SUCCESS);
  std::wstring text;
  // The lookup spells the name in lower case, so it also checks that names match without regard to
  // case.
  ASSERT_TRUE(test::ReadText(HKEY_CLASSES_ROOT, L"both", L"", &text));
  EXPECT_EQ(text, L"user");
  ASSERT_TRUE(test::ReadText(HKEY_CLASSES_ROOT, L"MachineOnly", L"", &text));
  EXPECT_EQ(text, L"machine");
  // The merged view lists each name once.
  HKEY classes;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &classes), ERROR_SUCCESS);
  auto names = test::SubkeyNames(classes);
  // Exactly one "Both" shows that the merged listing does not name the machine's and the user's
  // copy separately, and that the stored case comes back.
  EXPECT_EQ(std::count(names.begin(), names.end(), L"Both"), 1);
  RegCloseKey(classes);
}

TEST_F(HostRegistry, ClassesRootWritesWhereTheKeyLives) {
  // A new key lands in the machine's classes...
  HKEY key;
  // Neither hive has this key, so the create goes to the machine's classes, as the two KeyExists
  // checks below require.
  ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"KestrovaHTM", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(key, L"DefaultIcon", REG_SZ, L"icon", 0), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(test::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\KestrovaHTM\\DefaultIcon"));
  EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\KestrovaHTM"));
  // ...and writes to a key the user has go to the user's copy.
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\Mine", REG_SZ, L"user", 0), ERROR_SUCCESS);
  // The user already has Mine, so opening it through the classes root and writing below it must
  // stay in HKCU.
  ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"Mine", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(key, L"shell\\open\\command", REG_SZ, L"cmd", 0), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(test::KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Mine\\shell\\open\\command"));
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Mine"));
  // A delete removes the copy a read would see.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"KestrovaHTM\\DefaultIcon"), ERROR_SUCCESS);
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\KestrovaHTM\\DefaultIcon"));
}

TEST_F(HostRegistry, WithoutAdministratorRightsTheMachineIsReadOnly) {
  ASSERT_EQ(RegSetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Existing", REG_SZ, L"before", 0), ERROR_SUCCESS);
  host::SetAdministrator(false);
  HKEY key = nullptr;
  // Both a direct machine create and a classes-root create of a new name, which would land in the
  // machine copy, must be refused.
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"KestrovaHTM", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Existing"), ERROR_ACCESS_DENIED);
  // An existing machine key still opens, for reading only.
  ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Existing", &key), ERROR_SUCCESS);
  // The handle opened above refuses writes; the read below confirms the text is unchanged.
  EXPECT_EQ(RegSetValueW(key, nullptr, REG_SZ, L"after", 0), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  std::wstring text;
  ASSERT_TRUE(test::ReadText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Existing", L"", &text));
  EXPECT_EQ(text, L"before");
  // The user's own keys stay writable.
  EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Mine", REG_SZ, L"ok", 0), ERROR_SUCCESS);
}

TEST_F(HostRegistry, TheFileIsAReadableRegFileInAStableOrder) {
  const DWORD one = 1;
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\zeta", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Alpha", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"Second", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4), ERROR_SUCCESS);
  // The text mixes a backslash, quotes, Latin, CJK and a character outside the basic plane, to
  // exercise escaping and UTF-8 in the file.
  ASSERT_EQ(RegSetValueW(key, nullptr, REG_SZ, L"C:\\Path \"quoted\" ä 漢字 😀", 0), ERROR_SUCCESS);
  const BYTE raw[] = {0xde, 0xad};
  ASSERT_EQ(RegSetValueExW(key, L"Raw", 0, REG_BINARY, raw, 2), ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_TRUE(host::SaveRegistry());
  std::string text = ReadAll(root_ + "/registry.reg");
  // rfind at position 0 checks that the header is the very start of the file.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0u);
  // Values appear in the order they were set, with backslashes and quotes escaped in the text and
  // the binary bytes as comma-separated hex.
  size_t alpha = text.find(
      "[HKEY_CURRENT_USER\\Software\\Alpha]\n"
      "\"Second\"=dword:00000001\n"
      "@=\"C:\\\\Path \\\"quoted\\\" ä 漢字 😀\"\n"
      "\"Raw\"=hex:de,ad\n");
  EXPECT_NE(alpha, std::string::npos) << text;
  size_t zeta = text.find("[HKEY_CURRENT_USER\\Software\\zeta]\n");
  EXPECT_NE(zeta, std::string::npos) << text;
  // Alpha must come first although zeta was created first, so the file's key order does not follow
  // creation.
  EXPECT_LT(alpha, zeta);

  // Stored as Windows stores it: UTF-16LE with one terminator, the emoji as a pair.
  DWORD type;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::RegistryRawValue(L"HKEY_CURRENT_USER\\Software\\Alpha", L"", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // std::wstring here counts code points, so the prefix is counted once, the character outside the
  // basic plane adds 2 UTF-16 units and the terminator 1; the total is doubled for bytes.
  EXPECT_EQ(bytes.size(), 2u * (std::wstring(L"C:\\Path \"quoted\" ä 漢字 ").size() + 2 + 1));

  // What is saved loads back into the same registry.
  host::OpenSandbox(root_);
  EXPECT_EQ(host::RegistryText(), text);
}

TEST_F(HostRegistry, ValuesTheQuotedFormCannotCarryKeepTheirBytes) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Odd", &key), ERROR_SUCCESS);
  // A newline cannot appear in the quoted form, so this REG_SZ must be saved as hex(1) bytes.
  const WCHAR lines[] = L"one\ntwo";
  ASSERT_EQ(RegSetValueExW(key, L"Lines", 0, REG_SZ, reinterpret_cast<const BYTE *>(lines), sizeof lines), 0);
  const DWORD big = 0xFFFFFFFF;
  // Only 2 of the 4 bytes are passed, a size dword: cannot express, so the value is kept as
  // hex(4):ff,ff.
  ASSERT_EQ(RegSetValueExW(key, L"Short", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&big), 2), 0);
  const WCHAR expand[] = L"%SystemRoot%";
  // Only the round trip below checks this value.
  ASSERT_EQ(RegSetValueExW(key, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(expand), sizeof expand), 0);
  RegCloseKey(key);
  std::string before = host::RegistryText();
  EXPECT_NE(before.find("\"Lines\"=hex(1):6f,00,6e,00,65,00,0a,00"), std::string::npos) << before;
  EXPECT_NE(before.find("\"Short\"=hex(4):ff,ff"), std::string::npos) << before;
  host::OpenSandbox(root_);
  // Identical text after reloading shows that the hex forms load back to the same types and bytes.
  EXPECT_EQ(host::RegistryText(), before);
  std::wstring text;
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, L"Software\\Odd", L"Lines", &text));
  EXPECT_EQ(text, L"one\ntwo");
}

// One malformed registry file and the text its load error must contain to locate the fault.
struct BrokenFile {
  const char *content;
  const char *where;
};

TEST_F(HostRegistry, AFileThatDoesNotParseIsRefusedAndKept) {
  // One rule broken per case: wrong header, value before any key, bad dword digits, unclosed
  // quote, unsupported hive, continuation backslash at end of file, key deletion line.
  const BrokenFile kBroken[] = {
      {"REGEDIT4\n", "line 1"},
      {"Windows Registry Editor Version 5.00\n\n\"orphan\"=\"x\"\n", "line 3"},
      {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n@=dword:xyz\n", "line 4"},
      {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"unterminated\n", "line 4"},
      {"Windows Registry Editor Version 5.00\n\n[HKEY_USERS\\A]\n", "line 3"},
      {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\\\n", "line 4"},
      {"Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\A]\n", "line 3"},
  };
  for (const auto &broken : kBroken) {
    WriteAll(root_ + "/registry.reg", broken.content);
    // The sandbox is opened again before each load, so every case starts from the file just
    // written.
    host::OpenSandbox(root_);
    std::string error;
    EXPECT_FALSE(host::RegistryLoad(&error)) << broken.content;
    // The error must name both the file's path and the failing line.
    EXPECT_NE(error.find(root_ + "/registry.reg"), std::string::npos) << error;
    EXPECT_NE(error.find(broken.where), std::string::npos) << error;
  }
  // The program itself stops before touching anything, and the file stays:
  // started beside a payload, a program that went on would install it.
  const std::string content = kBroken[2].content;
  WriteAll(root_ + "/registry.reg", content);
  std::filesystem::create_directories(root_ + "/drive_c/work/Kestrova");
  WriteAll(root_ + "/drive_c/work/Kestrova/chrome.exe", "MZ");
  WriteAll(root_ + "/drive_c/work/Kestrova/uninstall.exe", "MZ");
  std::string command = "cd " + root_ + "/drive_c/work && KESTROVA_SETUP_ROOT=" + root_ + " " + KESTROVA_SETUP_BINARY +
                        " --silent '--path=C:\\Kestrova' > " + root_ + "/out.txt 2>&1";
  int status = std::system(command.c_str());
  // Exit code 3 means a refusal: the output must name registry.reg, the file must stay byte for
  // byte the same, and no install folder may appear.
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_NE(ReadAll(root_ + "/out.txt").find("registry.reg"), std::string::npos);
  EXPECT_EQ(ReadAll(root_ + "/registry.reg"), content);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/drive_c/Kestrova"));
}

// Whatever stands where the file or its journal goes, a change the disk does
// not take is not made, and the call says so.
TEST_F(HostRegistry, ASaveThatFailsChangesNothing) {
  // Two cases: the main file is blocked, or only the journal is blocked while the main file stays.
  for (const char *blocked : {"/registry.reg", "/registry.reg.journal"}) {
    FreshMachine();
    ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Kept", REG_SZ, L"yes", 0), ERROR_SUCCESS);
    ASSERT_TRUE(host::SaveRegistry());
    // Something the save cannot replace stands where the file goes.
    std::string file = root_ + "/registry.reg";
    std::string path = root_ + blocked;
    // The saved file moves aside; in the journal case a copy is put back, so only the journal path
    // is blocked.
    std::filesystem::rename(file, root_ + "/saved.reg");
    if (path != file) std::filesystem::copy_file(root_ + "/saved.reg", file);
    // A non-empty folder at that path cannot be replaced or opened as a file, so every write there
    // fails.
    std::filesystem::create_directories(path + "/blocker");
    EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Lost", REG_SZ, L"no", 0), ERROR_REGISTRY_IO_FAILED)
        << blocked;
    // A delete must fail the same way, and neither change may be visible afterwards.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kept"), ERROR_REGISTRY_IO_FAILED) << blocked;
    EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, L"Software\\Lost")) << blocked;
    EXPECT_TRUE(test::KeyExists(HKEY_CURRENT_USER, L"Software\\Kept")) << blocked;
    std::filesystem::remove_all(path);
    // Only the file case needs the file restored; in the journal case it was never removed.
    if (!std::filesystem::exists(file)) std::filesystem::rename(root_ + "/saved.reg", file);
    EXPECT_EQ(RegSetValueW(HKEY_CURRENT_USER, L"Software\\Later", REG_SZ, L"yes", 0), ERROR_SUCCESS) << blocked;
    // A failed save must not leave .tmp. files in the root.
    for (const auto &entry : std::filesystem::directory_iterator(root_))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << "temporary file left behind";
  }
}

TEST_F(HostRegistry, AnyCallCanBeMadeToFail) {
  // The second RegCreateKeyW call fails with ERROR_ACCESS_DENIED; calls before and after it
  // succeed, as the three results show.
  host::FailCall("RegCreateKeyW", 2, ERROR_ACCESS_DENIED);
  HKEY key;
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\First", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Second", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Third", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, L"Software\\Second"));
  // The failed call still counts, so three calls give 3.
  EXPECT_EQ(host::CallCount("RegCreateKeyW"), 3);
  // Faults are cleared here, since this fixture's TearDown does not clear them.
  host::ClearFaults();
}

}  // namespace
