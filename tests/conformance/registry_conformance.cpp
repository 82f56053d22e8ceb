// What the program relies on from the registry, checked against the host
// backend and, under Wine, against the real functions. Where Wine differs
// from Windows (the merged classes view) both outcomes are asserted.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "platform/registry.h"
#include "support/test_support.h"

namespace {

const wchar_t kBase[] = L"Software\\KestrovaConformance";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PrepareEnvironment();
    test::DeleteKeyTree(HKEY_CURRENT_USER, kBase);
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, kBase, &base_), ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(base_);
    test::DeleteKeyTree(HKEY_CURRENT_USER, kBase);
  }
  std::wstring Path(const std::wstring &sub) { return std::wstring(kBase) + L"\\" + sub; }
  HKEY base_ = nullptr;
};

TEST_F(Registry, CreateMakesEveryMissingKeyAndNamesIgnoreCase) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(base_, L"One\\Two\\Three", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(test::KeyExists(HKEY_CURRENT_USER, Path(L"one\\TWO")));
  EXPECT_TRUE(test::KeyExists(HKEY_CURRENT_USER, L"SOFTWARE\\kestrovaconformance\\ONE\\two\\three"));
  // Names keep the case they were created with.
  HKEY one;
  ASSERT_EQ(RegOpenKeyExW(base_, L"ONE", 0, KEY_READ, &one), ERROR_SUCCESS);
  EXPECT_EQ(test::SubkeyNames(one), std::vector<std::wstring>{L"Two"});
  RegCloseKey(one);
  // Creating an existing key under another case opens it.
  ASSERT_EQ(RegCreateKeyW(base_, L"ONE\\two", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(base_, L"One", 0, KEY_READ, &one), ERROR_SUCCESS);
  EXPECT_EQ(test::SubkeyNames(one).size(), 1u);
  RegCloseKey(one);
}

TEST_F(Registry, OpenFindsOnlyExistingKeys) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(base_, L"Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyW(base_, L"Missing\\Deeper", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, Path(L"Missing")));
  ASSERT_EQ(RegCreateKeyW(base_, L"Present", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyW(base_, L"present", &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, DeleteIsNeverRecursive) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(base_, L"Parent\\Child", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(RegDeleteKeyW(HKEY_CURRENT_USER, Path(L"Parent").c_str()), ERROR_SUCCESS);
  EXPECT_TRUE(test::KeyExists(HKEY_CURRENT_USER, Path(L"Parent\\Child")));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, Path(L"PARENT\\child").c_str()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, Path(L"Parent").c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(test::KeyExists(HKEY_CURRENT_USER, Path(L"Parent")));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, Path(L"Parent").c_str()), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerationIsDenseAndShiftsAfterADelete) {
  for (const wchar_t *name : {L"Charlie", L"alpha", L"Bravo"}) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyW(base_, name, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(test::SubkeyNames(base_), (std::vector<std::wstring>{L"alpha", L"Bravo", L"Charlie"}));

  WCHAR name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyExW(base_, 3, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // The terminator must fit too: "Bravo" needs 6.
  length = 5;
  EXPECT_EQ(RegEnumKeyExW(base_, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  length = 6;
  EXPECT_EQ(RegEnumKeyExW(base_, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"Bravo");
  EXPECT_EQ(length, 5u);

  ASSERT_EQ(RegDeleteKeyW(base_, L"alpha"), ERROR_SUCCESS);
  length = 16;
  ASSERT_EQ(RegEnumKeyExW(base_, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"Bravo");
  length = 16;
  EXPECT_EQ(RegEnumKeyExW(base_, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, SetValueStoresTheWholeTextWithItsTerminator) {
  const WCHAR text[] = L"\"C:\\Browser\\chrome.exe\" --single-argument %1";
  // The length passed plays no part.
  ASSERT_EQ(RegSetValueW(base_, L"shell\\open\\command", REG_SZ, text, 3), ERROR_SUCCESS);
  std::wstring read;
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, Path(L"shell\\open\\command"), L"", &read));
  EXPECT_EQ(read, text);

  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(base_, L"shell\\open\\command", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, (std::wcslen(text) + 1) * sizeof(WCHAR));
  RegCloseKey(key);

  // Without a path the key's own unnamed value is set.
  ASSERT_EQ(RegSetValueW(base_, nullptr, REG_SZ, L"Kestrova", 0), ERROR_SUCCESS);
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, kBase, L"", &read));
  EXPECT_EQ(read, L"Kestrova");
}

TEST_F(Registry, QueryValueReadsTheUnnamedValueOfASubkey) {
  const WCHAR text[] = L"\"C:\\K\\chrome.exe\"";
  ASSERT_EQ(RegSetValueW(base_, L"shell\\open\\command", REG_SZ, text, 0), ERROR_SUCCESS);
  const LONG needed = static_cast<LONG>((std::wcslen(text) + 1) * sizeof(WCHAR));

  LONG size = 0;
  EXPECT_EQ(RegQueryValueW(base_, L"shell\\open\\command", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, needed);

  WCHAR buffer[260];
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueW(base_, L"SHELL\\Open\\Command", buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, text);

  size = needed - static_cast<LONG>(sizeof(WCHAR));
  EXPECT_EQ(RegQueryValueW(base_, L"shell\\open\\command", buffer, &size), ERROR_MORE_DATA);

  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueW(base_, L"shell\\open\\missing", buffer, &size), ERROR_FILE_NOT_FOUND);

  // A key that exists without an unnamed value reads as the empty text.
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(base_, L"empty", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  size = sizeof buffer;
  buffer[0] = L'x';
  EXPECT_EQ(RegQueryValueW(base_, L"empty", buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(buffer[0], 0);
}

// A text stored without its terminator (another program wrote it so) is
// given as stored: a buffer it fills exactly gets no terminator, with success,
// and nothing is written past the size given.
TEST_F(Registry, QueryValueGivesATextWithoutTerminatorAsStored) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(base_, L"bare", &key), ERROR_SUCCESS);
  // Three characters counted, and no terminator after them.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(L"abcd"), 3 * sizeof(WCHAR)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const LONG stored = 3 * sizeof(WCHAR);

  LONG size = 0;
  EXPECT_EQ(RegQueryValueW(base_, L"bare", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, stored);

  WCHAR buffer[8];
  std::wmemset(buffer, L'#', 8);
  size = stored - static_cast<LONG>(sizeof(WCHAR));
  EXPECT_EQ(RegQueryValueW(base_, L"bare", buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, stored);
  EXPECT_EQ(std::wstring(buffer, 8), L"########");

  size = stored;
  EXPECT_EQ(RegQueryValueW(base_, L"bare", buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, stored);
  EXPECT_EQ(std::wstring(buffer, 8), L"abc#####");
}

TEST_F(Registry, SetValueExKeepsExactlyTheBytesGiven) {
  const DWORD one = 1, size = 250000;
  ASSERT_EQ(RegSetValueExW(base_, L"NoModify", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(base_, L"EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&size), sizeof size),
            ERROR_SUCCESS);
  DWORD read = 0;
  ASSERT_TRUE(test::ReadNumber(HKEY_CURRENT_USER, kBase, L"nomodify", &read));
  EXPECT_EQ(read, 1u);
  ASSERT_TRUE(test::ReadNumber(HKEY_CURRENT_USER, kBase, L"EstimatedSize", &read));
  EXPECT_EQ(read, 250000u);

  // Text counted without its terminator: Windows NT counts it when the
  // character after the text is one, which the documentation does not
  // promise (the caller is to count it). The emulator keeps the bytes given,
  // so a program that leaves the terminator out shows on the host.
  const WCHAR text[] = L"abc";
  ASSERT_EQ(RegSetValueExW(base_, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), 3 * sizeof(WCHAR)),
            ERROR_SUCCESS);
  DWORD type = 0, bytes = 0;
  ASSERT_EQ(RegQueryValueExW(base_, L"Bare", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, test::HostOrWine<DWORD>(3 * sizeof(WCHAR), 4 * sizeof(WCHAR)));
  // Other data keeps exactly its bytes.
  const BYTE raw[] = {1, 0, 0, 2, 0};
  ASSERT_EQ(RegSetValueExW(base_, L"Raw", 0, REG_BINARY, raw, sizeof raw), ERROR_SUCCESS);
  BYTE back[8] = {0};
  bytes = sizeof back;
  ASSERT_EQ(RegQueryValueExW(base_, L"Raw", nullptr, &type, back, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(bytes, sizeof raw);
  EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);

  // Writing again replaces the value.
  const WCHAR longer[] = L"abcdef";
  ASSERT_EQ(RegSetValueExW(base_, L"BARE", 0, REG_SZ, reinterpret_cast<const BYTE *>(longer), sizeof longer),
            ERROR_SUCCESS);
  std::wstring readText;
  ASSERT_TRUE(test::ReadText(HKEY_CURRENT_USER, kBase, L"Bare", &readText));
  EXPECT_EQ(readText, L"abcdef");
}

TEST_F(Registry, AReadOnlyKeyRefusesWrites) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kBase, 0, KEY_READ, &key), ERROR_SUCCESS);
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(key, L"X", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one),
            ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(Registry, ClassesRootReachesTheClassesOfTheMachine) {
  const std::wstring name = L"KestrovaConformanceClass";
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + name).c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(test::KeyExists(HKEY_CLASSES_ROOT, name));
  ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, (name + L"\\DefaultIcon").c_str(), REG_SZ, L"icon", 0), ERROR_SUCCESS);
  std::wstring read;
  EXPECT_TRUE(test::ReadText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + name + L"\\DefaultIcon", L"", &read));
  EXPECT_EQ(read, L"icon");
  test::DeleteKeyTree(HKEY_CLASSES_ROOT, name);
  EXPECT_FALSE(test::KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + name));
}

// Windows merges the user's classes over the machine's in HKEY_CLASSES_ROOT,
// and the host follows it; Wine keeps HKEY_CLASSES_ROOT as the machine's
// classes alone.
TEST_F(Registry, ClassesRootReadsTheUsersCopyOfAClassFirst) {
  const std::wstring name = L"KestrovaConformanceBoth";
  ASSERT_EQ(RegSetValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + name).c_str(), REG_SZ, L"machine", 0),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + name).c_str(), REG_SZ, L"user", 0),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + name + L"Mine").c_str(), REG_SZ, L"user", 0),
            ERROR_SUCCESS);
  std::wstring read;
  EXPECT_TRUE(test::ReadText(HKEY_CLASSES_ROOT, name, L"", &read));
  EXPECT_EQ(read, test::HostOrWine<std::wstring>(L"user", L"machine"));
  // A class the user alone has.
  EXPECT_EQ(test::KeyExists(HKEY_CLASSES_ROOT, name + L"Mine"), test::HostOrWine(true, false));
  test::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Classes\\" + name);
  test::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\Classes\\" + name + L"Mine");
  test::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + name);
}

}  // namespace
