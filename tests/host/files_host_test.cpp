// The emulated file system: how Windows paths map onto the sandbox.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/sandbox.h"
#include "platform/shell.h"
#include "support/test_support.h"

namespace {

struct MappingCase {
  const wchar_t *windows;
  const char *host;  // below the sandbox root, or absolute
};

TEST(HostFiles, WindowsPathsMapOntoTheSandbox) {
  test::PrepareEnvironment();
  const std::string root = host::SandboxRoot();
  // A share exists when its folder does.
  std::filesystem::create_directories(root + "/unc/server/share");
  const MappingCase kCases[] = {
      {L"C:\\", "/drive_c"},
      {L"c:\\Program Files\\Kestrova", "/drive_c/Program Files/Kestrova"},
      {L"C:/Program Files/./x/../Kestrova\\", "/drive_c/Program Files/Kestrova"},
      {L"C:\\Program Files\\Kestrova. .", "/drive_c/Program Files/Kestrova"},
      {L"\\\\server\\share\\dir", "/unc/server/share/dir"},
      {L"Z:\\tmp", "/tmp"},
  };
  for (const auto &c : kCases) {
    std::string mapped;
    ASSERT_TRUE(host::MapPath(c.windows, &mapped)) << test::Narrow(c.windows);
    std::string expected = c.host[0] == '/' && std::string(c.host).rfind("/drive_", 0) != 0 &&
                                   std::string(c.host).rfind("/unc", 0) != 0
                               ? c.host
                               : root + c.host;
    EXPECT_EQ(mapped, expected) << test::Narrow(c.windows);
  }
  // Existing names resolve without regard to case.
  std::string mapped;
  ASSERT_TRUE(host::MapPath(L"C:\\PROGRAM FILES\\new", &mapped));
  EXPECT_EQ(mapped, root + "/drive_c/Program Files/new");
  // A drive that does not exist, and paths of 260 characters or more, map nowhere.
  DWORD error = 0;
  EXPECT_FALSE(host::MapPath(L"Q:\\x", &mapped, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(host::MapPath(L"C:\\" + std::wstring(257, L'a'), &mapped, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(host::MapPath(L"C:\\" + std::wstring(256, L'a'), &mapped, &error));
}

TEST(HostFiles, TheWorkingDirectoryReadsAsAWindowsPath) {
  test::PrepareEnvironment();
  std::string cwd = std::filesystem::current_path().string();
  WCHAR buffer[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
  if (cwd.rfind(host::SandboxRoot(), 0) != 0) {
    std::wstring expected = L"Z:" + host::FromUtf8(cwd);
    for (auto &c : expected)
      if (c == L'/') c = L'\\';
    EXPECT_EQ(std::wstring(buffer), expected);
  }
  ASSERT_TRUE(host::SetCurrentDirectoryTo(L"C:\\Windows"));
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(std::wstring(buffer), L"C:\\Windows");
  EXPECT_TRUE(test::IsFolder(L"Fonts"));
  ASSERT_TRUE(host::SetCurrentDirectoryTo(host::WindowsPathOf(cwd)));
}

TEST(HostFiles, OlderWindowsHasItsOwnProfileFolders) {
  test::PrepareEnvironment();
  host::SetWindowsVersion(5, 1, 2600);
  WCHAR path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path).find(L"C:\\Documents and Settings\\"), 0u);
  EXPECT_TRUE(test::IsFolder(path));
  host::SetWindowsVersion(10, 0, 19045);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path).find(L"C:\\Users\\"), 0u);
}

TEST(HostFiles, FontsAreOfferedUntilWindowsRestarts) {
  test::PrepareEnvironment();
  std::wstring folder = test::ScratchFolder(L"fonts");
  test::WriteFile(folder + L"\\real.ttf", std::string("\0\1\0\0rest", 8));
  test::WriteFile(folder + L"\\fake.ttf", "not a font");
  EXPECT_EQ(AddFontResourceW((folder + L"\\fake.ttf").c_str()), 0);
  EXPECT_EQ(AddFontResourceW((folder + L"\\missing.ttf").c_str()), 0);
  EXPECT_EQ(AddFontResourceW((folder + L"\\REAL.ttf").c_str()), 1);
  auto fonts = host::SessionFonts();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0], folder + L"\\real.ttf");
  host::RestartWindows();
  EXPECT_TRUE(host::SessionFonts().empty());
}

TEST(HostFiles, AFailedCallFailsInItsOwnWay) {
  test::PrepareEnvironment();
  host::FailCall("GetCurrentDirectoryW", 0, ERROR_ACCESS_DENIED);
  host::FailCall("SHGetFolderPathW", 0, static_cast<DWORD>(E_FAIL));
  host::FailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  WCHAR buffer[MAX_PATH] = {0};
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer), E_FAIL);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 16), nullptr);
  void *second = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 16);
  EXPECT_NE(second, nullptr);
  HeapFree(GetProcessHeap(), 0, second);
  host::ClearFaults();
  EXPECT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
}

}  // namespace
