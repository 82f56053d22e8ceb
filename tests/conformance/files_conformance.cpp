// What the program relies on from the shell and file functions, checked
// against the host backend and, under Wine, against the real functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/com.h"
#include "platform/shell.h"
#include "platform/version.h"
#include "support/test_support.h"

namespace {

// A small tree: top.txt, sub\inner.txt, sub\deeper\leaf.txt.
void MakeTree(const std::wstring &folder) {
  ASSERT_TRUE(test::MakeFolder(folder));
  test::WriteFile(folder + L"\\top.txt", "top");
  ASSERT_TRUE(test::MakeFolder(folder + L"\\sub"));
  test::WriteFile(folder + L"\\sub\\inner.txt", "inner");
  ASSERT_TRUE(test::MakeFolder(folder + L"\\sub\\deeper"));
  test::WriteFile(folder + L"\\sub\\deeper\\leaf.txt", "leaf");
}

void ExpectTree(const std::wstring &folder) {
  std::string content;
  ASSERT_TRUE(test::ReadFile(folder + L"\\top.txt", &content)) << test::Narrow(folder);
  EXPECT_EQ(content, "top");
  ASSERT_TRUE(test::ReadFile(folder + L"\\sub\\deeper\\leaf.txt", &content));
  EXPECT_EQ(content, "leaf");
}

DWORD LastErrorOf(BOOL result) { return result ? 0 : GetLastError(); }

// The raw form of a path: Windows then changes no name in it.
std::wstring Raw(const std::wstring &path) { return L"\\\\?\\" + path; }

// A character beyond the BMP is one WCHAR on the host, whose WCHAR holds it
// whole, and two UTF-16 units on Windows; every length and every cut counts
// it so. The program's cuts to a capacity keep one character more on the
// host, and on Windows a cut can fall between the two units, keeping the
// first alone.
TEST(Text, ACharacterBeyondTheBmpCountsOnceOnTheHostAndTwiceOnWindows) {
  const WCHAR emoji[] = L"\U0001F600";
  EXPECT_EQ(lstrlenW(emoji), test::HostOrWine(1, 2));
  EXPECT_EQ(lstrlenW(L"C:\\\U0001F600\\K"), test::HostOrWine(6, 7));

  WCHAR cut[8];
  std::wmemset(cut, L'#', 8);
  CopyToPath(cut, 4, L"ab\U0001F600c");
  EXPECT_EQ(std::wstring(cut), test::HostOrWine<std::wstring>(L"ab\U0001F600", std::wstring(L"ab") + emoji[0]));
  EXPECT_EQ(cut[4], L'#');
}

TEST(Files, CopyFileCopiesOneFileAndKeepsAnExistingOne) {
  std::wstring scratch = test::ScratchFolder(L"copy-file");
  test::WriteFile(scratch + L"\\a.txt", "payload");
  ASSERT_TRUE(CopyFileW((scratch + L"\\a.txt").c_str(), (scratch + L"\\b.txt").c_str(), TRUE));
  std::string content;
  ASSERT_TRUE(test::ReadFile(scratch + L"\\b.txt", &content));
  EXPECT_EQ(content, "payload");
  test::WriteFile(scratch + L"\\c.txt", "other");
  EXPECT_EQ(LastErrorOf(CopyFileW((scratch + L"\\c.txt").c_str(), (scratch + L"\\b.txt").c_str(), TRUE)),
            static_cast<DWORD>(ERROR_FILE_EXISTS));
  ASSERT_TRUE(test::ReadFile(scratch + L"\\b.txt", &content));
  EXPECT_EQ(content, "payload");
  EXPECT_EQ(LastErrorOf(CopyFileW((scratch + L"\\none").c_str(), (scratch + L"\\d.txt").c_str(), TRUE)),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(LastErrorOf(CopyFileW((scratch + L"\\a.txt").c_str(), (scratch + L"\\none\\d.txt").c_str(), TRUE)),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// What a copy told its progress routine, and when to answer it with a cancel.
struct Told {
  std::vector<std::pair<long long, long long>> bytes;  // file size and bytes copied, each call
  std::vector<DWORD> reasons;
  long long cancelFrom = -1;  // PROGRESS_CANCEL once this many bytes are copied
};

DWORD CALLBACK Progress(LARGE_INTEGER size, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD reason,
                        HANDLE, HANDLE, LPVOID data) {
  Told *told = static_cast<Told *>(data);
  told->bytes.push_back({size.QuadPart, copied.QuadPart});
  told->reasons.push_back(reason);
  return told->cancelFrom >= 0 && copied.QuadPart >= told->cancelFrom ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

TEST(Files, CopyFileExTellsItsProgressRoutineAndStopsOnACancel) {
  std::wstring scratch = test::ScratchFolder(L"copy-file-ex");
  const long long size = 3 << 20;
  test::WriteFile(scratch + L"\\big.bin", std::string(static_cast<size_t>(size), 'k'));
  const std::wstring big = scratch + L"\\big.bin";

  Told told;
  ASSERT_TRUE(
      CopyFileExW(big.c_str(), (scratch + L"\\copy.bin").c_str(), Progress, &told, nullptr, COPY_FILE_FAIL_IF_EXISTS));
  std::string content;
  ASSERT_TRUE(test::ReadFile(scratch + L"\\copy.bin", &content));
  EXPECT_EQ(content.size(), static_cast<size_t>(size));
  // Windows tells the routine of the file's start and of each chunk copied,
  // the last with the whole file; Wine 8 calls no progress routine at all,
  // so under it the copy answers the window only between its files.
  if (test::OnHost()) {
    ASSERT_GE(told.bytes.size(), 3u);
    EXPECT_EQ(told.bytes.front(), std::make_pair(size, 0LL));
    EXPECT_EQ(told.reasons.front(), static_cast<DWORD>(CALLBACK_STREAM_SWITCH));
    EXPECT_EQ(told.bytes.back(), std::make_pair(size, size));
    EXPECT_EQ(told.reasons.back(), static_cast<DWORD>(CALLBACK_CHUNK_FINISHED));
    EXPECT_TRUE(std::is_sorted(told.bytes.begin(), told.bytes.end()));
  } else {
    EXPECT_TRUE(told.bytes.empty());
  }
  // Without leave to replace, an existing file stays.
  EXPECT_EQ(LastErrorOf(CopyFileExW(big.c_str(), (scratch + L"\\copy.bin").c_str(), Progress, &told, nullptr,
                                    COPY_FILE_FAIL_IF_EXISTS)),
            static_cast<DWORD>(ERROR_FILE_EXISTS));

  // A cancel after the first chunk stops the copy and leaves no new file.
  Told cancelled;
  cancelled.cancelFrom = 1;
  BOOL copied = CopyFileExW(big.c_str(), (scratch + L"\\cancelled.bin").c_str(), Progress, &cancelled, nullptr,
                            COPY_FILE_FAIL_IF_EXISTS);
  EXPECT_EQ(LastErrorOf(copied), test::HostOrWine<DWORD>(ERROR_REQUEST_ABORTED, 0));
  EXPECT_EQ(test::Exists(scratch + L"\\cancelled.bin"), !test::OnHost());
  if (test::OnHost()) {
    EXPECT_EQ(cancelled.bytes.size(), 2u);
  }
}

TEST(Files, AReadOnlyFileIsNotDeletedUntilItsMarkIsCleared) {
  std::wstring scratch = test::ScratchFolder(L"read-only");
  std::wstring file = scratch + L"\\kept.dll";
  test::WriteFile(file, "x");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(LastErrorOf(DeleteFileW(file.c_str())), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(test::Exists(file));
  // A copy keeps the mark.
  ASSERT_TRUE(CopyFileW(file.c_str(), (scratch + L"\\copy.dll").c_str(), TRUE));
  EXPECT_TRUE(GetFileAttributesW((scratch + L"\\copy.dll").c_str()) & FILE_ATTRIBUTE_READONLY);
  for (const wchar_t *name : {L"\\kept.dll", L"\\copy.dll"}) {
    ASSERT_TRUE(SetFileAttributesW((scratch + name).c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW((scratch + name).c_str()));
  }
  EXPECT_FALSE(test::Exists(file));
}

TEST(Files, DeleteFileTakesFilesOnly) {
  std::wstring scratch = test::ScratchFolder(L"delete-file");
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\folder"));
  EXPECT_EQ(LastErrorOf(DeleteFileW((scratch + L"\\folder").c_str())), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(LastErrorOf(DeleteFileW((scratch + L"\\none").c_str())), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(LastErrorOf(DeleteFileW((scratch + L"\\none\\x").c_str())), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  test::WriteFile(scratch + L"\\file.txt", "x");
  EXPECT_EQ(LastErrorOf(RemoveDirectoryW((scratch + L"\\file.txt").c_str())), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(DeleteFileW((scratch + L"\\FILE.txt").c_str()));
}

TEST(Files, CreateDirectoryMakesOneFolder) {
  std::wstring scratch = test::ScratchFolder(L"create-folder");
  EXPECT_TRUE(CreateDirectoryW((scratch + L"\\new").c_str(), nullptr));
  EXPECT_EQ(LastErrorOf(CreateDirectoryW((scratch + L"\\NEW").c_str(), nullptr)),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(LastErrorOf(CreateDirectoryW((scratch + L"\\a\\b").c_str(), nullptr)),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A plain path drops the trailing dots and blanks of its names, so
// "folder\..." is not the entry "..." the folder lists; the raw form keeps
// every name and reaches exactly that entry.
TEST(Files, RawPathsKeepEveryNameAsWritten) {
  std::wstring scratch = test::ScratchFolder(L"raw-names");
  ASSERT_TRUE(CreateDirectoryW(Raw(scratch + L"\\dots...").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Raw(scratch + L"\\blank ").c_str(), nullptr));
  test::WriteFile(scratch + L"\\VERSION", "plain");
  HANDLE file = CreateFileW(Raw(scratch + L"\\VERSION.").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  std::vector<std::wstring> names = test::ListFolder(Raw(scratch));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"VERSION", L"VERSION.", L"blank ", L"dots..."}));
  // The plain forms name other things: VERSION. is VERSION, dots... is dots.
  EXPECT_EQ(GetFileAttributesW((scratch + L"\\dots...").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(test::IsFolder(Raw(scratch + L"\\dots...")));
  std::string content;
  ASSERT_TRUE(test::ReadFile(scratch + L"\\VERSION.", &content));
  EXPECT_EQ(content, "plain");
  // Each goes by its raw name alone.
  EXPECT_TRUE(RemoveDirectoryW(Raw(scratch + L"\\dots...").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(Raw(scratch + L"\\blank ").c_str()));
  EXPECT_TRUE(DeleteFileW(Raw(scratch + L"\\VERSION.").c_str()));
  ASSERT_TRUE(test::ReadFile(scratch + L"\\VERSION", &content));
}

TEST(Files, FullPathNamesAreTextOnly) {
  std::wstring scratch = test::ScratchFolder(L"full-path");
  WCHAR full[MAX_PATH];
  WCHAR *name = nullptr;
  ASSERT_GT(GetFullPathNameW((scratch + L"\\a\\.\\b\\..\\c. .").c_str(), MAX_PATH, full, &name), 0u);
  EXPECT_EQ(std::wstring(full), scratch + L"\\a\\c");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::wstring(name), L"c");
  // A name Windows does not allow stays in the text; only a lookup fails.
  ASSERT_GT(GetFullPathNameW(L"C:\\Dat?", MAX_PATH, full, nullptr), 0u);
  EXPECT_EQ(std::wstring(full), L"C:\\Dat?");
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(L"C:\\Dat?"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  // The working directory completes a relative path.
  WCHAR current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  ASSERT_GT(GetFullPathNameW(L"relative", MAX_PATH, full, nullptr), 0u);
  std::wstring expected = current;
  if (expected.back() != L'\\') expected += L'\\';
  EXPECT_EQ(std::wstring(full), expected + L"relative");
}

TEST(Files, LongPathNamesNeedAnExistingPath) {
  std::wstring scratch = test::ScratchFolder(L"long-path");
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\Long Folder Name"));
  WCHAR out[MAX_PATH];
  DWORD length = GetLongPathNameW((scratch + L"\\long folder name").c_str(), out, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(lstrcmpiW(out, (scratch + L"\\Long Folder Name").c_str()), 0);
  SetLastError(0);
  EXPECT_EQ(GetLongPathNameW((scratch + L"\\missing").c_str(), out, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, AFolderIsRenamedWithinItsVolume) {
  std::wstring scratch = test::ScratchFolder(L"rename-folder");
  MakeTree(scratch + L"\\Kestrova");
  ASSERT_TRUE(MoveFileExW(Raw(scratch + L"\\Kestrova").c_str(), Raw(scratch + L"\\Kestrova.kestrova-old").c_str(), 0));
  ExpectTree(scratch + L"\\Kestrova.kestrova-old");
  EXPECT_FALSE(test::Exists(scratch + L"\\Kestrova"));
  MakeTree(scratch + L"\\Other");
  EXPECT_EQ(LastErrorOf(MoveFileExW((scratch + L"\\Other").c_str(), (scratch + L"\\Kestrova.kestrova-old").c_str(), 0)),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ExpectTree(scratch + L"\\Other");
}

// What the installer asks before it renames or deletes an earlier
// installation: whether another program holds one of its files open without
// leave to delete it.
TEST(Files, AFileHeldOpenWithoutLeaveToDeleteIsInUse) {
  std::wstring scratch = test::ScratchFolder(L"in-use");
  std::wstring file = scratch + L"\\chrome.exe";
  test::WriteFile(file, "running");
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const DWORD everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE probe = CreateFileW(file.c_str(), DELETE, everything, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(probe, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(LastErrorOf(DeleteFileW(file.c_str())), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(CloseHandle(held));
  probe = CreateFileW(file.c_str(), DELETE, everything, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(probe, INVALID_HANDLE_VALUE);
  CloseHandle(probe);
  // Opened with leave to delete, the file is not in the way.
  held = CreateFileW(file.c_str(), GENERIC_READ, everything, nullptr, OPEN_EXISTING, 0, nullptr);
  probe = CreateFileW(file.c_str(), DELETE, everything, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(probe, INVALID_HANDLE_VALUE);
  CloseHandle(probe);
  CloseHandle(held);
}

TEST(Files, AFileOpenedToAppendGrowsAtItsEnd) {
  std::wstring scratch = test::ScratchFolder(L"append");
  std::wstring file = scratch + L"\\setup.log";
  for (const char *line : {"first\n", "second\n"}) {
    HANDLE log = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(log, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr));
    EXPECT_EQ(written, static_cast<DWORD>(std::strlen(line)));
    CloseHandle(log);
  }
  std::string content;
  ASSERT_TRUE(test::ReadFile(file, &content));
  EXPECT_EQ(content, "first\nsecond\n");
}

TEST(Files, RemoveDirectoryReportsAFolderThatIsNotEmpty) {
  std::wstring scratch = test::ScratchFolder(L"rmdir");
  MakeTree(scratch + L"\\Full");
  SetLastError(0);
  EXPECT_FALSE(RemoveDirectoryW((scratch + L"\\Full").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW((scratch + L"\\Gone").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\Empty"));
  EXPECT_TRUE(RemoveDirectoryW((scratch + L"\\EMPTY").c_str()));
}

TEST(Files, AttributesTellFoldersFilesAndNothing) {
  std::wstring scratch = test::ScratchFolder(L"attributes");
  test::WriteFile(scratch + L"\\File.txt", "x");
  EXPECT_TRUE(GetFileAttributesW(scratch.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  DWORD file = GetFileAttributesW((scratch + L"\\file.TXT").c_str());
  ASSERT_NE(file, INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(file & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW((scratch + L"\\none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW((scratch + L"\\none\\deeper").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, MoveFailsWhenTheDestinationExists) {
  std::wstring scratch = test::ScratchFolder(L"move");
  test::WriteFile(scratch + L"\\a.ttf", "font");
  ASSERT_TRUE(MoveFileExW((scratch + L"\\a.ttf").c_str(), (scratch + L"\\b.ttf").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(test::Exists(scratch + L"\\a.ttf"));
  test::WriteFile(scratch + L"\\c.ttf", "other");
  EXPECT_FALSE(MoveFileExW((scratch + L"\\c.ttf").c_str(), (scratch + L"\\b.ttf").c_str(), MOVEFILE_COPY_ALLOWED));
  std::string content;
  ASSERT_TRUE(test::ReadFile(scratch + L"\\b.ttf", &content));
  EXPECT_EQ(content, "font");
  EXPECT_FALSE(MoveFileExW((scratch + L"\\missing").c_str(), (scratch + L"\\d").c_str(), MOVEFILE_COPY_ALLOWED));
  // Folders move on one volume.
  MakeTree(scratch + L"\\Folder");
  ASSERT_TRUE(MoveFileExW((scratch + L"\\Folder").c_str(), (scratch + L"\\Moved").c_str(), MOVEFILE_COPY_ALLOWED));
  ExpectTree(scratch + L"\\Moved");
}

TEST(Files, ListingsShowDotEntriesAndEveryName) {
  std::wstring scratch = test::ScratchFolder(L"listing");
  test::WriteFile(scratch + L"\\chrome.exe", "x");
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\locales"));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((scratch + L"\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"chrome.exe", L"locales"}));
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\empty"));
  find = FindFirstFileW((scratch + L"\\empty\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);  // "." and ".."
  FindClose(find);
  EXPECT_EQ(FindFirstFileW((scratch + L"\\none\\*").c_str(), &data), INVALID_HANDLE_VALUE);
}

TEST(Files, CurrentDirectoryReportsTheLengthItNeeds) {
  WCHAR buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  ASSERT_GT(length, 2u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(buffer[1], L':');
  EXPECT_EQ(GetCurrentDirectoryW(2, buffer), length + 1);
  EXPECT_TRUE(test::IsFolder(buffer));
}

TEST(Files, KnownFoldersExistWithoutATrailingBackslash) {
  // The shortcut folders, the default folder's, and every folder the guard
  // keeps a target away from.
  for (int folder : {CSIDL_PROGRAM_FILES, CSIDL_APPDATA, CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,
                     CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS, CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_FONTS,
                     CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROFILE, CSIDL_PERSONAL, CSIDL_LOCAL_APPDATA, CSIDL_STARTMENU,
                     CSIDL_COMMON_DOCUMENTS, CSIDL_COMMON_APPDATA, CSIDL_COMMON_STARTMENU}) {
    WCHAR path[MAX_PATH] = {0};
    ASSERT_EQ(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << folder;
    std::wstring text = path;
    ASSERT_GT(text.size(), 3u);
    EXPECT_NE(text.back(), L'\\') << test::Narrow(text);
    EXPECT_TRUE(test::IsFolder(text)) << test::Narrow(text);
  }
  WCHAR temp[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(length, 3u);
  EXPECT_EQ(temp[length - 1], L'\\');
  WCHAR windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 2u);
  EXPECT_TRUE(test::IsFolder(std::wstring(windows) + L"\\Fonts"));
}

// What the install record is read with: the bytes there are, and at the
// end a read that succeeds with nothing.
TEST(Files, AReadGivesTheBytesThereAreAndNothingPastTheEnd) {
  std::wstring scratch = test::ScratchFolder(L"read");
  std::wstring file = scratch + L"\\record";
  test::WriteFile(file, "record");
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  DWORD read = 99;
  ASSERT_TRUE(ReadFile(handle, buffer, 4, &read, nullptr));
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(std::string(buffer, 5), "reco#");
  ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "rd");
  read = 99;
  EXPECT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);
  CloseHandle(handle);
  // A handle without leave to read reads nothing.
  handle = CreateFileW(file.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  read = 99;
  EXPECT_EQ(LastErrorOf(ReadFile(handle, buffer, sizeof buffer, &read, nullptr)),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read, 0u);
  CloseHandle(handle);
}

// The identity the guard compares folders by: what stands at a path, however
// it is named, has one volume and index; another file has another.
TEST(Files, AFileOrFolderHasOneIdentityUnderEveryName) {
  std::wstring scratch = test::ScratchFolder(L"identity");
  ASSERT_TRUE(test::MakeFolder(scratch + L"\\Same"));
  test::WriteFile(scratch + L"\\Same\\a.txt", "a");
  test::WriteFile(scratch + L"\\b.txt", "a");
  ASSERT_TRUE(test::MakeHardLink(scratch + L"\\b.txt", scratch + L"\\second name.txt"));
  auto identity = [](const std::wstring &path) {
    std::vector<DWORD> id;
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << test::Narrow(path);
    BY_HANDLE_FILE_INFORMATION information;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information))
      id = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    CloseHandle(handle);
    EXPECT_EQ(id.size(), 3u) << test::Narrow(path);
    return id;
  };
  EXPECT_EQ(identity(scratch + L"\\Same"), identity(scratch + L"\\SAME\\"));
  EXPECT_EQ(identity(scratch + L"\\Same"), identity(scratch + L"\\b.txt\\..\\Same"));
  EXPECT_EQ(identity(scratch + L"\\Same"), identity(L"\\\\?\\" + scratch + L"\\Same"));
  EXPECT_NE(identity(scratch + L"\\Same"), identity(scratch));
  EXPECT_EQ(identity(scratch + L"\\Same\\a.txt"), identity(scratch + L"\\same\\A.TXT"));
  EXPECT_NE(identity(scratch + L"\\Same\\a.txt"), identity(scratch + L"\\b.txt"));
  EXPECT_EQ(identity(scratch + L"\\b.txt"), identity(scratch + L"\\second name.txt"));
  // A folder opens only with backup semantics.
  EXPECT_EQ(CreateFileW((scratch + L"\\Same").c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// What the installer reads of an open file to tell it from any other put at
// its name: its identity, size and last-write time, and the name the system
// gives it, from the root of its volume.
struct OpenFacts {
  bool opened = false;
  BY_HANDLE_FILE_INFORMATION information{};
  std::wstring name;
};

OpenFacts FactsOf(const std::wstring &path, DWORD flags = 0) {
  OpenFacts facts;
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return facts;
  facts.opened = GetFileInformationByHandle(handle, &facts.information) != 0;
  facts.name = test::NameOfOpenFile(handle);
  CloseHandle(handle);
  return facts;
}

std::vector<DWORD> IdentityOf(const OpenFacts &facts) {
  return {facts.information.dwVolumeSerialNumber, facts.information.nFileIndexHigh, facts.information.nFileIndexLow};
}

// The path below its drive, as the name of an open file reads: "\a\b" for C:\a\b.
std::wstring BelowDrive(const std::wstring &path) { return path.substr(path.compare(0, 4, L"\\\\?\\") == 0 ? 6 : 2); }

bool IsSameText(const std::wstring &a, const std::wstring &b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// A file, a folder and a second name of a file are each named by the path
// they were opened by; and a file's facts follow what is written into it.
TEST(Files, AnOpenFileIsNamedByThePathItWasOpenedBy) {
  std::wstring scratch = test::ScratchFolder(L"open-name");
  test::WriteFile(scratch + L"\\file.txt", "1234");
  ASSERT_TRUE(test::MakeHardLink(scratch + L"\\file.txt", scratch + L"\\second.txt"));
  for (const std::wstring &path :
       {scratch + L"\\file.txt", Raw(scratch + L"\\file.txt"), scratch, scratch + L"\\second.txt"}) {
    OpenFacts facts = FactsOf(path);
    ASSERT_TRUE(facts.opened) << test::Narrow(path);
    EXPECT_TRUE(IsSameText(facts.name, BelowDrive(path))) << test::Narrow(facts.name) << " " << test::Narrow(path);
  }
  OpenFacts before = FactsOf(scratch + L"\\file.txt");
  EXPECT_EQ(before.information.nFileSizeLow, 4u);
  EXPECT_FALSE(before.information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FactsOf(scratch).information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // Written again at the same size a while later: the same file, another time.
  test::Pause(50);
  HANDLE file = CreateFileW((scratch + L"\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abcd", 4, &written, nullptr));
  CloseHandle(file);
  OpenFacts after = FactsOf(scratch + L"\\file.txt");
  EXPECT_EQ(IdentityOf(after), IdentityOf(before));
  EXPECT_EQ(after.information.nFileSizeLow, 4u);
  EXPECT_NE(
      std::make_pair(after.information.ftLastWriteTime.dwHighDateTime, after.information.ftLastWriteTime.dwLowDateTime),
      std::make_pair(before.information.ftLastWriteTime.dwHighDateTime,
                     before.information.ftLastWriteTime.dwLowDateTime));
  // A name too long for the room given is cut, and says so.
  file = CreateFileW(scratch.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  union {
    FILE_NAME_INFORMATION information;
    WCHAR room[4];
  } small;
  IO_STATUS_BLOCK status;
  EXPECT_EQ(NtQueryInformationFile(file, &status, &small, sizeof small, FileNameInformation), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(small.information.FileNameLength, BelowDrive(scratch).size() * sizeof(WCHAR));
  CloseHandle(file);
}

// Wine 8 shows a Unix symbolic link to a file as the file it leads to: the
// same attributes (no reparse point), size, time and identity, even opened
// as a reparse point. Only the name the system gives the open file tells:
// it is the name of the file the link leads to.
TEST(Files, AUnixLinkToAFileLooksLikeTheFileItLeadsTo) {
  const std::wstring folder = test::UnixLinks();
  const std::wstring link = folder + L"\\links\\look.txt";
  const std::wstring user = folder + L"\\user\\look.txt";
  EXPECT_EQ(GetFileAttributesW(link.c_str()), GetFileAttributesW(user.c_str()));
  EXPECT_FALSE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\links\\look*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  EXPECT_EQ(found.dwFileAttributes, GetFileAttributesW(user.c_str()));
  EXPECT_EQ(found.nFileSizeLow, 19u);  // "the user's look.txt"
  OpenFacts userFacts = FactsOf(user);
  ASSERT_TRUE(userFacts.opened);
  EXPECT_TRUE(IsSameText(userFacts.name, BelowDrive(user))) << test::Narrow(userFacts.name);
  for (DWORD flags : {0, FILE_FLAG_OPEN_REPARSE_POINT}) {
    OpenFacts linkFacts = FactsOf(link, flags);
    ASSERT_TRUE(linkFacts.opened) << flags;
    EXPECT_EQ(IdentityOf(linkFacts), IdentityOf(userFacts)) << flags;
    EXPECT_EQ(linkFacts.information.nFileSizeLow, 19u) << flags;
    EXPECT_EQ(linkFacts.information.ftLastWriteTime.dwLowDateTime, userFacts.information.ftLastWriteTime.dwLowDateTime);
    EXPECT_TRUE(IsSameText(linkFacts.name, userFacts.name)) << test::Narrow(linkFacts.name);
  }
  test::PlayUnixLinks(false);
}

// Whatever Wine does through a Unix link to a file, it does to the file the
// link leads to: a delete deletes that file and a move moves it, within the
// folder or to another, leaving the link behind leading nowhere, which is
// then listed no more; a change of attributes changes it. Opening it to
// delete succeeds, as for any file.
TEST(Files, WhatIsDoneThroughAUnixLinkToAFileIsDoneToThatFile) {
  const std::wstring folder = test::UnixLinks();
  const std::wstring links = folder + L"\\links\\";
  const std::wstring user = folder + L"\\user\\";
  std::string content;
  HANDLE file =
      CreateFileW((links + L"delete.txt").c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(test::Exists(user + L"delete.txt"));

  EXPECT_TRUE(DeleteFileW((links + L"delete.txt").c_str()));
  EXPECT_FALSE(test::Exists(user + L"delete.txt"));
  EXPECT_FALSE(test::Exists(links + L"delete.txt"));

  EXPECT_TRUE(MoveFileExW((links + L"move.txt").c_str(), (links + L"moved.txt").c_str(), 0));
  EXPECT_FALSE(test::Exists(user + L"move.txt"));
  ASSERT_TRUE(test::ReadFile(links + L"moved.txt", &content));
  EXPECT_EQ(content, "the user's move.txt");
  EXPECT_FALSE(test::Exists(links + L"move.txt"));

  ASSERT_TRUE(test::MakeFolder(folder + L"\\other"));
  EXPECT_TRUE(MoveFileExW((links + L"away.txt").c_str(), (folder + L"\\other\\away.txt").c_str(), 0));
  EXPECT_FALSE(test::Exists(user + L"away.txt"));
  ASSERT_TRUE(test::ReadFile(folder + L"\\other\\away.txt", &content));
  EXPECT_EQ(content, "the user's away.txt");

  EXPECT_TRUE(SetFileAttributesW((links + L"mark.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesW((user + L"mark.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SetFileAttributesW((user + L"mark.txt").c_str(), FILE_ATTRIBUTE_NORMAL));

  EXPECT_EQ(LastErrorOf(RemoveDirectoryW((links + L"folder.txt").c_str())), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(test::Exists(user + L"folder.txt"));

  // The links left behind lead nowhere and are not listed; the others are.
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((links + L"*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"folder.txt", L"look.txt", L"mark.txt", L"moved.txt"}));
  test::PlayUnixLinks(false);
}

// The product a program file's version resource names, read as the
// installer reads it; empty, with the reason as the last error, when none.
std::wstring ProductOf(const std::wstring &file) {
  DWORD handle = 7;
  SetLastError(0);
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0) return L"";
  std::vector<char> block(size, '#');
  EXPECT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
  WORD *translation = nullptr;
  UINT length = 0;
  EXPECT_TRUE(
      VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID *>(&translation), &length));
  EXPECT_EQ(length, 4u);
  if (translation == nullptr || translation[0] != 0x409 || translation[1] != 1200) return L"?";
  WCHAR *product = nullptr;
  // Names are compared without regard to case.
  if (!VerQueryValueW(block.data(), L"\\stringfileinfo\\040904b0\\PRODUCTNAME", reinterpret_cast<LPVOID *>(&product),
                      &length))
    return L"!";
  EXPECT_EQ(length, std::wstring(product).size() + 1);
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\CompanyName",
                              reinterpret_cast<LPVOID *>(&product), &length));
  EXPECT_EQ(GetLastError(), 1813u);  // ERROR_RESOURCE_TYPE_NOT_FOUND
  return product;
}

// The version functions read the product a program file names, in raw
// paths too; a file without a version resource, or no program at all, names
// none (ERROR_RESOURCE_DATA_NOT_FOUND), and a missing one is not found.
TEST(Files, AProgramFileNamesItsProductInItsVersionResource) {
  std::wstring scratch = test::ScratchFolder(L"version");
  test::WriteFile(scratch + L"\\chrome.exe", test::VersionedProgram(L"Kestrova", "the browser"));
  test::WriteFile(scratch + L"\\other.exe", test::VersionedProgram(L"Another Browser"));
  test::WriteFile(scratch + L"\\none.exe", test::VersionedProgram(L"", "no resource"));
  test::WriteFile(scratch + L"\\text.exe", "MZ browser");
  EXPECT_EQ(ProductOf(scratch + L"\\chrome.exe"), L"Kestrova");
  EXPECT_EQ(ProductOf(Raw(scratch + L"\\chrome.exe")), L"Kestrova");
  EXPECT_EQ(ProductOf(scratch + L"\\other.exe"), L"Another Browser");
  for (const wchar_t *name : {L"\\none.exe", L"\\text.exe"}) {
    EXPECT_EQ(ProductOf(scratch + name), L"") << test::Narrow(name);
    EXPECT_EQ(GetLastError(), 1812u) << test::Narrow(name);  // ERROR_RESOURCE_DATA_NOT_FOUND
  }
  EXPECT_EQ(ProductOf(scratch + L"\\missing.exe"), L"");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A shell link is saved into the file at its name: a second name of that
// file gets the link too. (So the installer saves beside and renames.)
TEST(Files, ASavedLinkGoesThroughASecondNameOfItsFile) {
  std::wstring scratch = test::ScratchFolder(L"link-save");
  test::WriteFile(scratch + L"\\document.txt", "a document");
  ASSERT_TRUE(test::MakeHardLink(scratch + L"\\document.txt", scratch + L"\\Kestrova.lnk"));
  // The link's target is there, as the installer's always is: Windows may
  // answer S_FALSE for a target it cannot find.
  test::WriteFile(scratch + L"\\chrome.exe", "MZ browser");
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkW *link = nullptr;
  IPersistFile *file = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void **>(&link)),
            S_OK);
  EXPECT_EQ(link->SetPath((scratch + L"\\chrome.exe").c_str()), S_OK);
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)), S_OK);
  EXPECT_EQ(file->Save((scratch + L"\\Kestrova.lnk").c_str(), TRUE), S_OK);
  file->Release();
  link->Release();
  CoUninitialize();
  std::string document;
  ASSERT_TRUE(test::ReadFile(scratch + L"\\document.txt", &document));
  ASSERT_GE(document.size(), 20u);
  EXPECT_EQ(document.compare(0, 4, std::string("\x4C\0\0\0", 4)), 0);
}

}  // namespace
