// The emulated file system: how Windows paths map onto the sandbox.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fonts.h"
#include "platform/host/sandbox.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace {

// One Windows path and where the sandbox puts it; `host` is relative to the sandbox root when it
// begins with "/drive_" or "/unc", and an absolute host path otherwise.
struct MappingCase {
  const wchar_t *windows;
  const char *host;  // below the sandbox root, or absolute
};

TEST(HostFiles, WindowsPathsMapOntoTheSandbox) {
  test::PrepareEnvironment();
  const std::string root = host::SandboxRoot();
  // A share exists when its folder does.
  std::filesystem::create_directories(root + "/unc/server/share");
  // The cases cover a lower-case drive letter, forward slashes, "." and ".." segments, trailing
  // dots and spaces, a UNC share under "/unc", and Z: as the host's own tree.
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
    // For example, "/tmp" from Z:\tmp is used as it stands, while "/drive_c" becomes root +
    // "/drive_c".
    std::string expected =
        c.host[0] == '/' && std::string(c.host).rfind("/drive_", 0) != 0 && std::string(c.host).rfind("/unc", 0) != 0
            ? c.host
            : root + c.host;
    EXPECT_EQ(mapped, expected) << test::Narrow(c.windows);
  }
  // Existing names resolve without regard to case.
  std::string mapped;
  // "PROGRAM FILES" matches the existing "Program Files" whatever its case, while "new" does not
  // exist and keeps the case it was given.
  ASSERT_TRUE(host::MapPath(L"C:\\PROGRAM FILES\\new", &mapped));
  EXPECT_EQ(mapped, root + "/drive_c/Program Files/new");
  // A drive that does not exist, and paths of 260 characters or more, map nowhere.
  DWORD error = 0;
  EXPECT_FALSE(host::MapPath(L"Q:\\x", &mapped, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // "C:\" plus 257 characters is 260 characters, the first length refused.
  EXPECT_FALSE(host::MapPath(L"C:\\" + std::wstring(257, L'a'), &mapped, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // 3 + 256 = 259 characters, one below the limit, still maps.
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
  // A relative name resolves against the new working directory, so "Fonts" here means
  // C:\Windows\Fonts.
  EXPECT_TRUE(test::IsFolder(L"Fonts"));
  // Restores the directory the test began in, so later tests do not start in C:\Windows.
  ASSERT_TRUE(host::SetCurrentDirectoryTo(host::WindowsPathOf(cwd)));
}

TEST(HostFiles, OlderWindowsHasItsOwnProfileFolders) {
  test::PrepareEnvironment();
  // Version 5.1 build 2600 selects the older profile layout; the next folder request must then lie
  // under Documents and Settings and exist.
  host::SetWindowsVersion(5, 1, 2600);
  WCHAR path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path).find(L"C:\\Documents and Settings\\"), 0u);
  EXPECT_TRUE(test::IsFolder(path));
  host::SetWindowsVersion(10, 0, 19045);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path).find(L"C:\\Users\\"), 0u);
}

// A standard user (KESTROVA_SETUP_ADMIN=0) may read but not change the
// Windows folder and Program Files, whatever the name reaching them; the
// user's own folders stay writable.
TEST(HostFiles, AStandardUserMayNotChangeWhatWindowsKeeps) {
  test::PrepareEnvironment();
  // Created while still an administrator, so that a standard user later meets an existing folder
  // inside Program Files.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Program Files\\Earlier", nullptr));
  test::WriteFile(L"C:\\Program Files\\Earlier\\chrome.exe", "MZ");
  host::SetAdministrator(false);
  // The same protected places reached through another case, a "\\?\" prefix, a sibling name with a
  // suffix, and a subfolder of an existing installation are all denied alike.
  for (const wchar_t *path : {L"C:\\Program Files\\Kestrova", L"c:\\PROGRAM FILES\\Kestrova",
                              L"\\\\?\\C:\\Program Files\\Kestrova.kestrova-new", L"C:\\Windows\\Kestrova",
                              L"C:\\Program Files\\Earlier\\locales"}) {
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(path, nullptr)) << test::Narrow(path);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << test::Narrow(path);
  }
  SetLastError(0);
  EXPECT_FALSE(DeleteFileW(L"C:\\Program Files\\Earlier\\chrome.exe"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(L"C:\\Program Files\\Earlier", L"C:\\Earlier", 0));
  EXPECT_EQ(CreateFileW(L"C:\\Windows\\Fonts\\NotoEmoji.ttf", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(test::IsFolder(L"C:\\Program Files\\Earlier"));
  // Reading stays allowed: a read-only open of the same file succeeds.
  HANDLE read = CreateFileW(L"C:\\Program Files\\Earlier\\chrome.exe", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(read, INVALID_HANDLE_VALUE);
  CloseHandle(read);
  WCHAR local[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
  // The user's own local application data, and a new folder at the drive's root, remain writable
  // for a standard user.
  EXPECT_TRUE(CreateDirectoryW((std::wstring(local) + L"\\Kestrova").c_str(), nullptr));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\Kestrova", nullptr));
  // With administrator rights back, the very path refused above can be created, so the refusal
  // came from the standard-user setting alone.
  host::SetAdministrator(true);
  EXPECT_TRUE(CreateDirectoryW(L"C:\\Program Files\\Kestrova", nullptr));
}

TEST(HostFiles, FontsAreOfferedUntilWindowsRestarts) {
  test::PrepareEnvironment();
  std::wstring folder = test::ScratchFolder(L"fonts");
  // The explicit length of 8 keeps the embedded zero bytes, which a plain C string would cut off
  // at the first one.
  test::WriteFile(folder + L"\\real.ttf", std::string("\0\1\0\0rest", 8));
  test::WriteFile(folder + L"\\fake.ttf", "not a font");
  // Content that is not a font and a file that does not exist are both refused with 0, and neither
  // is added to the session list.
  EXPECT_EQ(AddFontResourceW((folder + L"\\fake.ttf").c_str()), 0);
  EXPECT_EQ(AddFontResourceW((folder + L"\\missing.ttf").c_str()), 0);
  // Named in another case, the file is still found, and the list records it by the name it has on
  // disk, "real.ttf".
  EXPECT_EQ(AddFontResourceW((folder + L"\\REAL.ttf").c_str()), 1);
  auto fonts = host::SessionFonts();
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0], folder + L"\\real.ttf");
  // A restart empties the list: added fonts last only for the session.
  host::RestartWindows();
  EXPECT_TRUE(host::SessionFonts().empty());
}

TEST(HostFiles, AFailedCallFailsInItsOwnWay) {
  test::PrepareEnvironment();
  // The third argument is the error each failed call reports. With occurrence 1, only the first
  // HeapAlloc fails, and the next allocation succeeds.
  host::FailCall("GetCurrentDirectoryW", 0, ERROR_ACCESS_DENIED);
  // The HRESULT is passed through a DWORD. SHGetFolderPathW returns it as its result and leaves
  // the buffer empty.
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

namespace {

// Gives 0 for success and the last error otherwise, so one comparison checks both that a call
// failed and why. A call that wrongly succeeds yields 0, not the denial.
DWORD ErrorOf(BOOL result) { return result ? 0 : GetLastError(); }

// The host program never writes outside its sandbox: Z: (the Linux tree)
// and whatever a link leads to outside may be read, not changed. A file
// moved out of Z: into the sandbox, as the font beside the payload is, is
// copied and stays where it was, as Windows moves a file off a read-only disk.
TEST(HostFiles, NothingOutsideTheSandboxChanges) {
  test::PrepareEnvironment();
  // The process id keeps concurrent runs apart; the removal that follows clears what an earlier
  // aborted run left.
  std::string outside = "/tmp/kestrova-outside-" + std::to_string(getpid());
  std::filesystem::remove_all(outside);
  std::filesystem::create_directories(outside + "/folder");
  { std::ofstream(outside + "/file.txt") << "outside"; }
  { std::ofstream(outside + "/font.ttf") << "font"; }
  std::wstring z = L"Z:" + host::FromUtf8(outside);
  for (auto &c : z)
    if (c == L'/') c = L'\\';
  std::wstring scratch = test::ScratchFolder(L"outside");
  // The link is made from the host side, in the folder the scratch folder maps to, so `link` names
  // it as a Windows path that leads outside the sandbox.
  std::filesystem::create_directory_symlink(outside, host::SandboxRoot() + "/drive_c/kestrova-tests/outside/link");
  std::wstring link = scratch + L"\\link";

  // Both routes outside, Z: and the link, must refuse every change with ERROR_ACCESS_DENIED.
  for (const std::wstring &base : {z, link}) {
    std::string label = test::Narrow(base);
    const DWORD denied = ERROR_ACCESS_DENIED;
    EXPECT_EQ(ErrorOf(CreateDirectoryW((base + L"\\new").c_str(), nullptr)), denied) << label;
    EXPECT_EQ(ErrorOf(DeleteFileW((base + L"\\file.txt").c_str())), denied) << label;
    EXPECT_EQ(ErrorOf(RemoveDirectoryW((base + L"\\folder").c_str())), denied) << label;
    EXPECT_EQ(ErrorOf(SetFileAttributesW((base + L"\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY)), denied) << label;
    // The source resolves inside the sandbox; only the destination lies outside, so the denial is
    // about writing there.
    EXPECT_EQ(
        ErrorOf(CopyFileW((scratch + L"\\..\\..\\Windows\\win.ini").c_str(), (base + L"\\copy.txt").c_str(), FALSE)),
        denied)
        << label;
    // Moving a folder out of the outside tree would remove it there, so the move is denied.
    EXPECT_EQ(ErrorOf(MoveFileExW((base + L"\\folder").c_str(), (scratch + L"\\moved").c_str(), 0)), denied) << label;
    // OPEN_ALWAYS with append access could create or extend the file; both are refused.
    HANDLE file = CreateFileW((base + L"\\file.txt").c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << label;
    // Reading is fine.
    EXPECT_NE(GetFileAttributesW((base + L"\\file.txt").c_str()), INVALID_FILE_ATTRIBUTES) << label;
  }
  // The link itself lies in the sandbox: deleting it deletes the link only.
  EXPECT_TRUE(RemoveDirectoryW(link.c_str()));
  // A file moves out of Z: into the sandbox.
  EXPECT_TRUE(MoveFileExW((z + L"\\font.ttf").c_str(), (scratch + L"\\font.ttf").c_str(), MOVEFILE_COPY_ALLOWED));
  // With MOVEFILE_COPY_ALLOWED the file arrives in the sandbox, and the next check shows it is
  // still in its outside place.
  EXPECT_TRUE(test::Exists(scratch + L"\\font.ttf"));
  EXPECT_TRUE(std::filesystem::exists(outside + "/font.ttf"));

  std::string content;
  // `>>` reads a single word, which is enough because the file holds only "outside".
  std::ifstream(outside + "/file.txt") >> content;
  EXPECT_EQ(content, "outside");
  EXPECT_TRUE(std::filesystem::is_directory(outside + "/folder"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/new"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/copy.txt"));
  std::filesystem::remove_all(outside);
}

}  // namespace
